// SPDX-License-Identifier: LGPL-2.1-or-later
// zep3dsrc: the element and its state changes. Opening the board happens on NULL→READY and
// closing on READY→NULL; the stream runs while PLAYING (the streaming thread starts it in create
// once the board sees a camera picture; PLAYING→PAUSED stops it).
#include <memory>

#include "src_element.h"

// Registers a live push source and carries it through its life: the board is opened before the
// parent class handles NULL→READY and closed after it has handled READY→NULL. Two flags, pausing
// and flushing, follow the state changes and the base class's unlock calls; together they decide
// whether the board session is cancelled or resumed. On PLAYING→PAUSED the session is cancelled
// before the streaming mutex is taken to stop the stream. The object lock guards the settings and
// the negotiated format, suspendMutex the two flags.
GST_DEBUG_CATEGORY(zep3d_src_debug);

G_DEFINE_TYPE_WITH_CODE(Zep3dSrc, zep3d_src, GST_TYPE_PUSH_SRC,
                        GST_DEBUG_CATEGORY_INIT(zep3d_src_debug, "zep3dsrc", 0,
                                                "ZEP3D board source"))

namespace zep3d::gst {

// The parent class pointer is static to this file, so code elsewhere reaches the base
// implementations through this function.
GstBaseSrcClass* BaseClass() { return GST_BASE_SRC_CLASS(zep3d_src_parent_class); }

// Returns a copy taken under the lock, so the caller can go on to open the board without holding
// it.
Settings SettingsOf(Zep3dSrc* self) {
    GST_OBJECT_LOCK(self);
    Settings settings = self->state.settings;
    GST_OBJECT_UNLOCK(self);
    return settings;
}

// Queries read the negotiated format from any thread; the streaming thread writes it.
std::optional<FrameFormat> NegotiatedOf(gpointer self) {
    GST_OBJECT_LOCK(self);
    std::optional<FrameFormat> format = State(self).negotiated;
    GST_OBJECT_UNLOCK(self);
    return format;
}

void SetNegotiated(gpointer self, std::optional<FrameFormat> format) {
    GST_OBJECT_LOCK(self);
    State(self).negotiated = format;
    GST_OBJECT_UNLOCK(self);
}

namespace {

// Call with suspendMutex held. The session resumes only when both flags are clear: if flushing
// ends while pausing is still true, this cancels again. Without an open board there is no session
// to tell.
void UpdateWatch(ElementState& state) {
    if (!state.opened) return;
    if (state.pausing || state.flushing) {
        state.opened->Session().Cancel();
    } else {
        state.opened->Session().Resume();
    }
}

}  // namespace

// Flag and session change under one lock, so two threads setting different flags cannot leave the
// session resumed while a flag is set. Waiters are notified after the unlock, so they do not wake
// only to block on the mutex.
void SetPausing(ElementState& state, bool pausing) {
    {
        std::lock_guard lock(state.suspendMutex);
        state.pausing = pausing;
        UpdateWatch(state);
    }
    state.resumed.notify_all();
}

void SetFlushing(ElementState& state, bool flushing) {
    {
        std::lock_guard lock(state.suspendMutex);
        state.flushing = flushing;
        UpdateWatch(state);
    }
    state.resumed.notify_all();
}

namespace {

bool OpenTheBoard(Zep3dSrc* self) {
    ElementState& state = self->state;
    const Settings settings = SettingsOf(self);
    BoardRequest request;
    if (settings.board != kAnyBoard) request.boardNumber = static_cast<uint32_t>(settings.board);
    request.position = settings.position;
    request.boardClass = settings.boardClass;
    request.deviceDir = settings.deviceDir;
    request.timeout = std::chrono::seconds(settings.timeout);
    std::string message;
    OpenFailure failure{};
    state.opened = OpenBoard(request, message, failure);
    if (!state.opened) {
        // Each kind of failure gets its own resource error code on the bus, so an application can
        // tell a busy board from a missing one.
        switch (failure) {
            case OpenFailure::kNotFound:
                GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND, ("%s", message.c_str()), (nullptr));
                break;
            case OpenFailure::kBusy:
                GST_ELEMENT_ERROR(self, RESOURCE, BUSY, ("%s", message.c_str()), (nullptr));
                break;
            case OpenFailure::kSettings:
                GST_ELEMENT_ERROR(self, RESOURCE, SETTINGS, ("%s", message.c_str()), (nullptr));
                break;
            case OpenFailure::kFailed:
                GST_ELEMENT_ERROR(self, RESOURCE, OPEN_READ, ("%s", message.c_str()), (nullptr));
                break;
        }
        return false;
    }
    zep3d::client::BoardSession& session = state.opened->Session();
    GST_INFO_OBJECT(self, "opened %s through library build %d", session.Name().c_str(),
                    session.GetLibrary().slot);
    state.stream = std::make_unique<FrameStream>(session);
    return true;
}

// Undoes OpenTheBoard in reverse, because the stream works on the session that state.opened owns.
void CloseBoard(Zep3dSrc* self) {
    ElementState& state = self->state;
    state.stream.reset();
    state.opened.reset();
}

// Both callers hold state.streaming. The monitoring flag makes a second call do nothing, so Stop
// may follow a PLAYING→PAUSED that already stopped the stream. The timeout is read afresh, so a
// setting changed since opening applies to the stop.
void StopMonitoring(Zep3dSrc* self) {
    ElementState& state = self->state;
    if (!state.monitoring) return;
    state.stream->SetTimeout(std::chrono::seconds(SettingsOf(self).timeout));
    state.stream->Stop();
    state.monitoring = false;
}

GstStateChangeReturn ChangeState(GstElement* element, GstStateChange transition) {
    Zep3dSrc* self = ZEP3D_SRC(element);
    ElementState& state = self->state;
    if (transition == GST_STATE_CHANGE_NULL_TO_READY && !OpenTheBoard(self)) {
        return GST_STATE_CHANGE_FAILURE;
    }
    // Cleared before the parent handles the change, so the session is already resumed when the
    // element enters PLAYING.
    if (transition == GST_STATE_CHANGE_PAUSED_TO_PLAYING) SetPausing(state, false);
    // GstBaseSrc runs Start inside this call on READY→PAUSED and Stop on PAUSED→READY, so the
    // board must be open before them and may close only afterwards.
    const GstStateChangeReturn result =
        GST_ELEMENT_CLASS(zep3d_src_parent_class)->change_state(element, transition);
    if (result == GST_STATE_CHANGE_FAILURE) {
        // The element stays in NULL after this failure, so no READY→NULL will come to close the
        // board opened above.
        if (transition == GST_STATE_CHANGE_NULL_TO_READY) CloseBoard(self);
        return result;
    }
    switch (transition) {
        case GST_STATE_CHANGE_PLAYING_TO_PAUSED: {
            // A live source's create goes on in PAUSED: end its waits (a stuck transfer gets
            // the bus reset), wait until it has left, then stop the stream.
            SetPausing(state, true);
            // Locking before SetPausing could block here behind a create whose wait nothing ends.
            std::lock_guard hold(state.streaming);
            StopMonitoring(self);
            break;
        }
        case GST_STATE_CHANGE_READY_TO_NULL:
            CloseBoard(self);
            break;
        default:
            break;
    }
    return result;
}

// Resets what an earlier run left behind. If both flags were set, clearing pausing still leaves
// the session cancelled, and clearing flushing then resumes it.
gboolean Start(GstBaseSrc* base) {
    ElementState& state = State(base);
    SetPausing(state, false);
    SetFlushing(state, false);
    state.monitoring = false;
    SetNegotiated(base, std::nullopt);
    state.wanted = FrameFormat{};
    state.discont = true;
    state.badFramesInRow = 0;
    state.offset = 0;
    state.framesDropped = 0;
    state.framesDelivered = 0;
    return TRUE;
}

gboolean Stop(GstBaseSrc* base) {
    std::lock_guard hold(State(base).streaming);  // the streaming task has ended already
    StopMonitoring(ZEP3D_SRC(base));
    return TRUE;
}

// The base class calls this from another thread to make a blocked create return. The session stays
// cancelled until UnlockStop, and beyond it while pausing is set.
gboolean Unlock(GstBaseSrc* base) {
    SetFlushing(State(base), true);
    return TRUE;
}

gboolean UnlockStop(GstBaseSrc* base) {
    SetFlushing(State(base), false);
    return TRUE;
}

void Finalize(GObject* object) {
    // GObject runs no C++ destructors, so this balances the construct_at in zep3d_src_init. It
    // comes before chaining up, while the parent's part of the instance is still intact.
    std::destroy_at(&ZEP3D_SRC(object)->state);
    G_OBJECT_CLASS(zep3d_src_parent_class)->finalize(object);
}

}  // namespace
}  // namespace zep3d::gst

static void zep3d_src_init(Zep3dSrc* self) {
    // GObject hands over zeroed memory without running constructors, so state must be constructed
    // before anything uses its mutexes.
    std::construct_at(&self->state);
    // As a live source it reports NO_PREROLL on the way to PAUSED, so a pipeline does not wait
    // there for a first buffer.
    gst_base_src_set_live(GST_BASE_SRC(self), TRUE);
    gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_TIME);
}

static void zep3d_src_class_init(Zep3dSrcClass* klass) {
    using namespace zep3d::gst;
    GObjectClass* object = G_OBJECT_CLASS(klass);
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    GstBaseSrcClass* base = GST_BASE_SRC_CLASS(klass);
    GstPushSrcClass* push = GST_PUSH_SRC_CLASS(klass);

    object->finalize = Finalize;
    InstallProperties(object);

    GstCaps* caps = TemplateCaps();
    gst_element_class_add_pad_template(
        element, gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, caps));
    // The pad template holds its own reference, so the one from TemplateCaps is released here.
    gst_caps_unref(caps);
    gst_element_class_set_static_metadata(
        element, "ZEP3D board source", "Source/Video",
        "Live video from a ZEP3D camera interface board: packed 4:2:2 monitor frames in the "
        "board's byte order, timestamped when the board reports them ready",
        "ZEP3D SDK");
    element->change_state = ChangeState;

    base->start = Start;
    base->stop = Stop;
    base->unlock = Unlock;
    base->unlock_stop = UnlockStop;
    base->get_caps = GetCaps;
    base->negotiate = Negotiate;
    base->decide_allocation = DecideAllocation;
    base->query = Query;
    push->create = Create;
}
