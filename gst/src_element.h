// SPDX-License-Identifier: LGPL-2.1-or-later
// What the parts of zep3dsrc share: its settings, its state beyond GObject, and what each part
// (element and state changes, properties, negotiation, the streaming loop) gives the others.
#pragma once

#include <gst/base/gstpushsrc.h>
#include <gst/gst.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "board_opener.h"
#include "frame_stream.h"
#include "src_format.h"
#include "zep3d_src.h"

GST_DEBUG_CATEGORY_EXTERN(zep3d_src_debug);
#define GST_CAT_DEFAULT zep3d_src_debug

namespace zep3d::gst {

inline constexpr gint kAnyBoard = -1;
inline constexpr guint kDefaultTimeout = 5;
inline constexpr guint kMaxTimeout = 3600;

// Property values; guarded by the object lock.
struct Settings {
    gint board = kAnyBoard;
    guint position = 0;
    BoardClass boardClass = BoardClass::kAny;
    std::string deviceDir;
    gint pictureType = ZEP3D_PICTURE_UYVY;
    guint timeout = kDefaultTimeout;
};

// Everything of one element beyond GObject. The board (with its session) and its stream are made on
// NULL→READY and dropped on READY→NULL (state-change thread); in between the streaming thread
// uses them while PLAYING and the state-change thread only while the streaming thread waits.
struct ElementState {
    Settings settings;
    std::atomic<guint64> framesDropped{0};
    std::atomic<guint64> framesDelivered{0};

    std::unique_ptr<zep3d::gst::OpenedBoard> opened;
    std::unique_ptr<zep3d::gst::FrameStream> stream;

    // Held by create while it runs (not while it is suspended): a state change that stops the
    // stream takes it after cancelling the board's session, so it never touches the board while
    // create does.
    std::mutex streaming;
    // Why the board's session is cancelled. `pausing` (PLAYING→PAUSED until PLAYING again) suspends
    // create, which waits on `resumed` without the board; `flushing` (unlock until unlock_stop)
    // makes create return. A live source's create is not unlocked for a pause, and returning
    // FLUSHING outside a flush would leave its task paused for good.
    std::mutex suspendMutex;
    std::condition_variable resumed;
    bool pausing = false;   // suspendMutex
    bool flushing = false;  // suspendMutex
    // Streaming thread (and state changes holding `streaming`).
    bool monitoring = false;
    std::optional<FrameFormat> negotiated;  // what the caps downstream say (object lock)
    FrameFormat wanted;                     // what the next negotiation sends
    bool discont = true;
    int badFramesInRow = 0;
    guint64 offset = 0;
};

}  // namespace zep3d::gst

struct _Zep3dSrc {
    GstPushSrc parent;
    zep3d::gst::ElementState state;
};

namespace zep3d::gst {

inline ElementState& State(gpointer object) { return ZEP3D_SRC(object)->state; }
Settings SettingsOf(Zep3dSrc* self);
// Queries read the negotiated format from any thread; the streaming thread writes it.
std::optional<FrameFormat> NegotiatedOf(gpointer self);
void SetNegotiated(gpointer self, std::optional<FrameFormat> format);
// The base class of the element (for chaining up).
GstBaseSrcClass* BaseClass();

// Sets why create must leave the board (pausing, flushing) and cancels or resumes the board's
// session to match; wakes a suspended create.
void SetPausing(ElementState& state, bool pausing);
void SetFlushing(ElementState& state, bool flushing);

// src_properties.cpp
void InstallProperties(GObjectClass* object);

// src_negotiation.cpp: caps come with the first frame header and follow every change.
GstCaps* GetCaps(GstBaseSrc* base, GstCaps* filter);
gboolean Negotiate(GstBaseSrc* base);
gboolean DecideAllocation(GstBaseSrc* base, GstQuery* query);
gboolean Query(GstBaseSrc* base, GstQuery* query);
GstFlowReturn Renegotiate(Zep3dSrc* self, const FrameFormat& format);

// src_create.cpp: the streaming loop.
GstFlowReturn Create(GstPushSrc* push, GstBuffer** out);

}  // namespace zep3d::gst
