// SPDX-License-Identifier: LGPL-2.1-or-later
// The traffic of a process's builds to its boards. Several builds reach the boards at once, and
// the enumeration of any build talks to every board: it opens each one and asks for its status
// over the board's command pipes. A board answers commands in the order they come, whoever sent
// them, so an enumeration's question and a call of the build that holds the board, made at the
// same time, would take each other's answers: the board then looks absent to the one and out of
// step to the other. The gate lets the calls to open boards run together and an enumeration
// run alone; an enumeration that waits goes before the calls that come after it, so streams
// that never pause cannot keep it out.
#pragma once

#include <condition_variable>
#include <mutex>

namespace zep3d::client {

class BoardTraffic {
public:
    // Held while a call to an open board runs. A thread that holds one already (a call made
    // from inside a call) passes at once.
    class CallHold {
    public:
        explicit CallHold(BoardTraffic& gate);
        ~CallHold();
        CallHold(const CallHold&) = delete;
        CallHold& operator=(const CallHold&) = delete;

    private:
        BoardTraffic* gate_;  // null when the thread held a call already
    };

    // Held while an enumeration runs: no call to an open board runs meanwhile. Never taken by
    // a thread inside a call (it would wait for itself).
    class SurveyHold {
    public:
        explicit SurveyHold(BoardTraffic& gate);
        ~SurveyHold();
        SurveyHold(const SurveyHold&) = delete;
        SurveyHold& operator=(const SurveyHold&) = delete;

    private:
        BoardTraffic& gate_;
    };

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int calls_ = 0;
    int surveysWaiting_ = 0;
    bool surveying_ = false;
};

}  // namespace zep3d::client
