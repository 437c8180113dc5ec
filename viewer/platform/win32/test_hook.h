// SPDX-License-Identifier: LGPL-2.1-or-later
// The Win32 backend's opening for a test build: a program built for the Windows viewer test
// registers a hook, which the window system starts once it is up and keeps while it lives. The
// program that ships registers none, so it holds no test code.
#pragma once

#include <memory>

namespace zep3d::viewer::ui {

class TestHook {
public:
    virtual ~TestHook() = default;
};

using TestHookFactory = std::unique_ptr<TestHook> (*)();

// Called by a static object of the test build, before main.
void RegisterTestHook(TestHookFactory factory);
// The registered hook, started; null without one (or when it declines to run).
std::unique_ptr<TestHook> StartTestHook();

}  // namespace zep3d::viewer::ui
