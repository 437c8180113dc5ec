// zep3dsrc: the element, its properties and its state changes. Opening the board happens on
// NULL→READY and closing on READY→NULL; the stream runs while PLAYING (the streaming thread
// starts it in create once the board sees a camera picture; PLAYING→PAUSED stops it).
#include "zep3d_src.h"

#include <gst/video/video.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "board_opener.h"
#include "board_watch.h"
#include "frame_stream.h"
#include "src_format.h"

GST_DEBUG_CATEGORY_STATIC(zep3d_src_debug);
#define GST_CAT_DEFAULT zep3d_src_debug

namespace {

using zep3d::gst::BoardClass;
using zep3d::gst::FrameFormat;
using zep3d::gst::Outcome;

constexpr gint kAnyBoard = -1;
constexpr guint kDefaultTimeout = 5;
constexpr guint kMaxTimeout = 3600;
// Frames of the wrong length in a row after which the board is taken to be broken.
constexpr int kMaxBadFramesInRow = 10;

enum Property {
    kPropBoard = 1,
    kPropPosition,
    kPropClass,
    kPropDeviceDir,
    kPropPictureType,
    kPropTimeout,
    kPropFramesDropped,
    kPropFramesDelivered,
};

// Property values; guarded by the object lock.
struct Settings {
    gint board = kAnyBoard;
    guint position = 0;
    BoardClass boardClass = BoardClass::kAny;
    std::string deviceDir;
    gint pictureType = zep3d::gst::kPictureTypeUyvy;
    guint timeout = kDefaultTimeout;
};

// Everything of one element beyond GObject. The board, its watch and its stream are made on
// NULL→READY and dropped on READY→NULL (state-change thread); in between the streaming thread
// uses them while PLAYING and the state-change thread only while the streaming thread waits.
struct ElementState {
    Settings settings;
    std::atomic<guint64> framesDropped{0};
    std::atomic<guint64> framesDelivered{0};

    std::unique_ptr<zep3d::gst::OpenedBoard> opened;
    std::unique_ptr<zep3d::gst::BoardWatch> watch;
    std::unique_ptr<zep3d::gst::FrameStream> stream;

    // Held by create for its whole run: a state change that stops the stream takes it after
    // cancelling the board watch, so it never touches the board while create does.
    std::mutex streaming;
    // Streaming thread (and state changes holding `streaming`).
    bool monitoring = false;
    std::optional<FrameFormat> negotiated;  // what the caps downstream say (object lock)
    FrameFormat wanted;                     // what the next negotiation sends
    bool discont = true;
    int badFramesInRow = 0;
    guint64 offset = 0;
};

}  // namespace

struct _Zep3dSrc {
    GstPushSrc parent;
    ElementState state;
};

G_DEFINE_TYPE_WITH_CODE(Zep3dSrc, zep3d_src, GST_TYPE_PUSH_SRC,
                        GST_DEBUG_CATEGORY_INIT(zep3d_src_debug, "zep3dsrc", 0,
                                                "ZEP3D board source"))

namespace {

ElementState& State(gpointer object) { return ZEP3D_SRC(object)->state; }

GType BoardClassType() {
    static GType type = 0;
    if (g_once_init_enter(&type)) {
        static const GEnumValue values[] = {
            {static_cast<gint>(BoardClass::kAny), "Whichever class the device directory holds",
             "any"},
            {static_cast<gint>(BoardClass::kPrimary), "Primary interface class", "primary"},
            {static_cast<gint>(BoardClass::kSinglePair), "Single-pair interface class",
             "single-pair"},
            {0, nullptr, nullptr},
        };
        g_once_init_leave(&type, g_enum_register_static("Zep3dBoardClass", values));
    }
    return type;
}

GType PictureTypeType() {
    static GType type = 0;
    if (g_once_init_enter(&type)) {
        static const GEnumValue values[] = {
            {zep3d::gst::kPictureTypeUyvy, "UYVY: U Y0 V Y1 (code 0)", "uyvy"},
            {zep3d::gst::kPictureTypeUyvy16, "UYVY-16: U Y0 V Y1, 16-bit input (code 8)",
             "uyvy-16"},
            {zep3d::gst::kPictureTypeYuy2, "YUY2: Y0 U Y1 V (code 3)", "yuy2"},
            {zep3d::gst::kPictureTypeYuy216, "YUY2-16: Y0 U Y1 V, 16-bit input (code 10)",
             "yuy2-16"},
            {0, nullptr, nullptr},
        };
        g_once_init_leave(&type, g_enum_register_static("Zep3dPictureType", values));
    }
    return type;
}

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

// ---- Properties ----

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* spec) {
    Settings& settings = State(object).settings;
    GST_OBJECT_LOCK(object);
    switch (id) {
        case kPropBoard:
            settings.board = g_value_get_int(value);
            break;
        case kPropPosition:
            settings.position = g_value_get_uint(value);
            break;
        case kPropClass:
            settings.boardClass = static_cast<BoardClass>(g_value_get_enum(value));
            break;
        case kPropDeviceDir: {
            const gchar* dir = g_value_get_string(value);
            settings.deviceDir = dir != nullptr ? dir : "";
            break;
        }
        case kPropPictureType:
            settings.pictureType = g_value_get_enum(value);
            break;
        case kPropTimeout:
            settings.timeout = g_value_get_uint(value);
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
            break;
    }
    GST_OBJECT_UNLOCK(object);
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* spec) {
    ElementState& state = State(object);
    GST_OBJECT_LOCK(object);
    switch (id) {
        case kPropBoard:
            g_value_set_int(value, state.settings.board);
            break;
        case kPropPosition:
            g_value_set_uint(value, state.settings.position);
            break;
        case kPropClass:
            g_value_set_enum(value, static_cast<gint>(state.settings.boardClass));
            break;
        case kPropDeviceDir:
            g_value_set_string(value, state.settings.deviceDir.empty()
                                          ? nullptr
                                          : state.settings.deviceDir.c_str());
            break;
        case kPropPictureType:
            g_value_set_enum(value, state.settings.pictureType);
            break;
        case kPropTimeout:
            g_value_set_uint(value, state.settings.timeout);
            break;
        case kPropFramesDropped:
            g_value_set_uint64(value, state.framesDropped.load(std::memory_order_relaxed));
            break;
        case kPropFramesDelivered:
            g_value_set_uint64(value, state.framesDelivered.load(std::memory_order_relaxed));
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
            break;
    }
    GST_OBJECT_UNLOCK(object);
}

void InstallProperties(GObjectClass* object) {
    constexpr auto kReady = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                                     GST_PARAM_MUTABLE_READY);
    constexpr auto kPlaying = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                                       GST_PARAM_MUTABLE_PLAYING);
    constexpr auto kCounter = static_cast<GParamFlags>(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS);
    g_object_class_install_property(
        object, kPropBoard,
        g_param_spec_int("board", "Board number",
                         "Number of the board to stream (as its status reports it); -1 picks the "
                         "board by position instead. Read when the element goes to READY",
                         kAnyBoard, G_MAXUINT16, kAnyBoard, kReady));
    g_object_class_install_property(
        object, kPropPosition,
        g_param_spec_uint("position", "Device position",
                          "Position of the board in its class folder of the device directory "
                          "(0 is the first), used when board is -1. Read when the element goes "
                          "to READY",
                          0, G_MAXUINT16, 0, kReady));
    g_object_class_install_property(
        object, kPropClass,
        g_param_spec_enum("class", "Interface class",
                          "Interface class the board must be of; any takes the class the device "
                          "directory holds. Read when the element goes to READY",
                          BoardClassType(), static_cast<gint>(BoardClass::kAny), kReady));
    g_object_class_install_property(
        object, kPropDeviceDir,
        g_param_spec_string("device-dir", "Device directory",
                            "Directory the boards are found in; unset: $ZEP3D_DEVICE_DIR, else "
                            "$XDG_RUNTIME_DIR/zep3d. One directory per process. Read when the "
                            "element goes to READY",
                            nullptr, kReady));
    g_object_class_install_property(
        object, kPropPictureType,
        g_param_spec_enum("picture-type", "Picture type",
                          "Picture type the board is set to; it gives the byte order of the "
                          "frames (UYVY or YUY2)",
                          PictureTypeType(), zep3d::gst::kPictureTypeUyvy, kPlaying));
    g_object_class_install_property(
        object, kPropTimeout,
        g_param_spec_uint("timeout", "Time-out",
                          "Seconds to wait for the camera picture, for a frame and for each "
                          "board call before the element fails with an error; 0 waits for ever",
                          0, kMaxTimeout, kDefaultTimeout, kPlaying));
    g_object_class_install_property(
        object, kPropFramesDropped,
        g_param_spec_uint64("frames-dropped", "Frames dropped",
                            "Frames lost since the element started: dropped by the board (its "
                            "frame headers count them) or discarded here for a wrong length",
                            0, G_MAXUINT64, 0, kCounter));
    g_object_class_install_property(
        object, kPropFramesDelivered,
        g_param_spec_uint64("frames-delivered", "Frames delivered",
                            "Frames pushed downstream since the element started", 0, G_MAXUINT64, 0,
                            kCounter));
}

// ---- Errors ----

// Posts an element error (unless the failure came from a flush) and ends the stream.
GstFlowReturn StreamFailed(Zep3dSrc* self, Outcome outcome, const std::string& message) {
    if (outcome == Outcome::kCancelled) return GST_FLOW_FLUSHING;
    GST_ELEMENT_ERROR(self, RESOURCE, READ, ("%s", message.c_str()), (nullptr));
    return GST_FLOW_ERROR;
}

// ---- State changes ----

bool OpenBoard(Zep3dSrc* self) {
    ElementState& state = self->state;
    const Settings settings = SettingsOf(self);
    zep3d::gst::BoardRequest request;
    if (settings.board != kAnyBoard) request.boardNumber = static_cast<uint32_t>(settings.board);
    request.position = settings.position;
    request.boardClass = settings.boardClass;
    request.deviceDir = settings.deviceDir;
    std::string message;
    zep3d::gst::OpenFailure failure{};
    state.opened = zep3d::gst::OpenBoard(request, message, failure);
    if (!state.opened) {
        switch (failure) {
            case zep3d::gst::OpenFailure::kNotFound:
                GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND, ("%s", message.c_str()), (nullptr));
                break;
            case zep3d::gst::OpenFailure::kBusy:
                GST_ELEMENT_ERROR(self, RESOURCE, BUSY, ("%s", message.c_str()), (nullptr));
                break;
            case zep3d::gst::OpenFailure::kSettings:
                GST_ELEMENT_ERROR(self, RESOURCE, SETTINGS, ("%s", message.c_str()), (nullptr));
                break;
            case zep3d::gst::OpenFailure::kFailed:
                GST_ELEMENT_ERROR(self, RESOURCE, OPEN_READ, ("%s", message.c_str()), (nullptr));
                break;
        }
        return false;
    }
    zep3d::client::Board& board = state.opened->board();
    GST_INFO_OBJECT(self, "opened %s through library build %d", board.name().c_str(),
                    board.library().slot);
    state.watch = std::make_unique<zep3d::gst::BoardWatch>(board.library());
    state.stream = std::make_unique<zep3d::gst::FrameStream>(board, *state.watch);
    return true;
}

void CloseBoard(Zep3dSrc* self) {
    ElementState& state = self->state;
    state.stream.reset();
    state.watch.reset();
    state.opened.reset();
}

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
    if (transition == GST_STATE_CHANGE_NULL_TO_READY && !OpenBoard(self)) {
        return GST_STATE_CHANGE_FAILURE;
    }
    if (transition == GST_STATE_CHANGE_PAUSED_TO_PLAYING) state.watch->Resume();
    const GstStateChangeReturn result =
        GST_ELEMENT_CLASS(zep3d_src_parent_class)->change_state(element, transition);
    if (result == GST_STATE_CHANGE_FAILURE) {
        if (transition == GST_STATE_CHANGE_NULL_TO_READY) CloseBoard(self);
        return result;
    }
    switch (transition) {
        case GST_STATE_CHANGE_PLAYING_TO_PAUSED: {
            // A live source's create goes on in PAUSED: end its waits (a stuck transfer gets
            // the bus reset), wait until it has left, then stop the stream.
            state.watch->Cancel();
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

// ---- Base source ----

gboolean Start(GstBaseSrc* base) {
    ElementState& state = State(base);
    state.watch->Resume();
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

gboolean Unlock(GstBaseSrc* base) {
    if (auto& watch = State(base).watch) watch->Cancel();
    return TRUE;
}

gboolean UnlockStop(GstBaseSrc* base) {
    if (auto& watch = State(base).watch) watch->Resume();
    return TRUE;
}

GstCaps* GetCaps(GstBaseSrc* base, GstCaps* filter) {
    Zep3dSrc* self = ZEP3D_SRC(base);
    const std::optional<FrameFormat> negotiated = NegotiatedOf(self);
    GstCaps* caps = nullptr;
    if (negotiated) {
        caps = zep3d::gst::CapsOf(*negotiated);
    } else {
        caps = zep3d::gst::CapsOfFormatOnly(
            zep3d::gst::FormatOfPictureType(SettingsOf(self).pictureType));
    }
    if (filter != nullptr) {
        GstCaps* both = gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(caps);
        caps = both;
    }
    return caps;
}

// The caps come with the first frame header: until then there is nothing to negotiate.
gboolean Negotiate(GstBaseSrc* base) {
    ElementState& state = State(base);
    if (state.wanted.format == GST_VIDEO_FORMAT_UNKNOWN) return TRUE;
    GstCaps* caps = zep3d::gst::CapsOf(state.wanted);
    if (caps == nullptr) return FALSE;
    GstCaps* accepted = gst_pad_peer_query_caps(GST_BASE_SRC_PAD(base), caps);
    const bool acceptable = accepted == nullptr || !gst_caps_is_empty(accepted);
    if (accepted != nullptr) gst_caps_unref(accepted);
    gboolean result = FALSE;
    if (acceptable && gst_base_src_set_caps(base, caps)) {
        SetNegotiated(base, state.wanted);
        result = TRUE;
    }
    gst_caps_unref(caps);
    return result;
}

gboolean DecideAllocation(GstBaseSrc* base, GstQuery* query) {
    const std::optional<FrameFormat> negotiated = NegotiatedOf(base);
    if (!negotiated) return TRUE;  // no caps yet: no frame size, no pool
    return zep3d::gst::DecideAllocation(query, *negotiated) ? TRUE : FALSE;
}

gboolean Query(GstBaseSrc* base, GstQuery* query) {
    if (GST_QUERY_TYPE(query) == GST_QUERY_LATENCY) {
        // A frame is ready one frame interval after its exposure began, and the board holds
        // only that one frame.
        const std::optional<FrameFormat> negotiated = NegotiatedOf(base);
        const GstClockTime frame =
            negotiated ? zep3d::gst::FrameDuration(negotiated->fpsCentis) : GST_CLOCK_TIME_NONE;
        if (GST_CLOCK_TIME_IS_VALID(frame)) {
            gst_query_set_latency(query, TRUE, frame, frame);
        } else {
            gst_query_set_latency(query, TRUE, 0, GST_CLOCK_TIME_NONE);  // no frame seen yet
        }
        return TRUE;
    }
    return GST_BASE_SRC_CLASS(zep3d_src_parent_class)->query(base, query);
}

// The pipeline's running time now; GST_CLOCK_TIME_NONE without a clock.
GstClockTime RunningTimeNow(Zep3dSrc* self) {
    GstClock* clock = gst_element_get_clock(GST_ELEMENT(self));
    if (clock == nullptr) return GST_CLOCK_TIME_NONE;
    const GstClockTime now = gst_clock_get_time(clock);
    gst_object_unref(clock);
    const GstClockTime base = gst_element_get_base_time(GST_ELEMENT(self));
    return now > base ? now - base : 0;
}

// Sends caps for `format` before the frame is read into a buffer of the new size.
GstFlowReturn Renegotiate(Zep3dSrc* self, const FrameFormat& format) {
    ElementState& state = self->state;
    const std::optional<FrameFormat> before = NegotiatedOf(self);
    const bool rateChanged = !before || before->fpsCentis != format.fpsCentis;
    state.wanted = format;
    if (!gst_base_src_negotiate(GST_BASE_SRC(self))) {
        if (state.watch->cancelled()) return GST_FLOW_FLUSHING;
        GST_ELEMENT_ERROR(self, STREAM, FORMAT,
                          ("Downstream does not accept %s frames of %u x %u",
                           gst_video_format_to_string(format.format), format.width, format.height),
                          (nullptr));
        return GST_FLOW_NOT_NEGOTIATED;
    }
    GST_INFO_OBJECT(self, "frames of %u x %u at %u.%02u/s", format.width, format.height,
                    format.fpsCentis / 100, format.fpsCentis % 100);
    if (rateChanged) {
        // The latency is one frame interval: let the pipeline ask again.
        gst_element_post_message(GST_ELEMENT(self), gst_message_new_latency(GST_OBJECT(self)));
    }
    return GST_FLOW_OK;
}

// Reads the ready frame into a buffer of the pool. `buffer` is set on success only.
Outcome ReadIntoBuffer(Zep3dSrc* self, const FrameFormat& format, GstBuffer*& buffer,
                       std::string& message) {
    ElementState& state = self->state;
    GstBufferPool* pool = gst_base_src_get_buffer_pool(GST_BASE_SRC(self));
    if (pool == nullptr) {
        message = "No buffer pool for the frames";
        return Outcome::kFailed;
    }
    GstBuffer* fresh = nullptr;
    const GstFlowReturn acquired = gst_buffer_pool_acquire_buffer(pool, &fresh, nullptr);
    gst_object_unref(pool);
    if (acquired != GST_FLOW_OK) return Outcome::kCancelled;  // the pool is flushing
    const auto request =
        static_cast<uint32_t>(zep3d::gst::RequestBytes(format.width, format.height));
    GstMapInfo map;
    if (!gst_buffer_map(fresh, &map, GST_MAP_WRITE) || map.size < request) {
        if (map.memory != nullptr) gst_buffer_unmap(fresh, &map);
        gst_buffer_unref(fresh);
        message = "A pool buffer cannot hold a frame";
        return Outcome::kFailed;
    }
    const Outcome outcome = state.stream->ReadFrame(map.data, request, message);
    gst_buffer_unmap(fresh, &map);
    if (outcome != Outcome::kOk) {
        gst_buffer_unref(fresh);
        return outcome;
    }
    gst_buffer_set_size(fresh,
                        static_cast<gssize>(zep3d::gst::FrameBytes(format.width, format.height)));
    buffer = fresh;
    return Outcome::kOk;
}

GstFlowReturn Create(GstPushSrc* push, GstBuffer** out) {
    Zep3dSrc* self = ZEP3D_SRC(push);
    ElementState& state = self->state;
    std::lock_guard hold(state.streaming);
    const Settings settings = SettingsOf(self);
    state.stream->SetTimeout(std::chrono::seconds(settings.timeout));
    std::string message;
    if (!state.monitoring) {
        const Outcome started = state.stream->Start(message);
        if (started != Outcome::kOk) return StreamFailed(self, started, message);
        state.monitoring = true;
        state.discont = true;
    }
    for (;;) {
        Outcome outcome = state.stream->WaitForFrame(message);
        if (outcome != Outcome::kOk) return StreamFailed(self, outcome, message);
        // The frame was taken when the board reported it ready.
        const GstClockTime taken = RunningTimeNow(self);

        zep3d::gst::FrameHeader header;
        outcome = state.stream->ReadHeader(header, message);
        if (outcome == Outcome::kOk) {
            const FrameFormat format{zep3d::gst::FormatOfPictureType(settings.pictureType),
                                     header.width, header.height, header.fpsCentis};
            if (NegotiatedOf(self) != format) {
                const GstFlowReturn negotiated = Renegotiate(self, format);
                if (negotiated != GST_FLOW_OK) return negotiated;
            }
            if (header.dropped > 0) {
                state.framesDropped.fetch_add(header.dropped, std::memory_order_relaxed);
                state.discont = true;
            }
            GstBuffer* buffer = nullptr;
            outcome = ReadIntoBuffer(self, format, buffer, message);
            if (outcome == Outcome::kOk) {
                state.badFramesInRow = 0;
                GST_BUFFER_PTS(buffer) = taken;
                GST_BUFFER_DTS(buffer) = taken;
                GST_BUFFER_DURATION(buffer) = zep3d::gst::FrameDuration(format.fpsCentis);
                GST_BUFFER_OFFSET(buffer) = state.offset;
                GST_BUFFER_OFFSET_END(buffer) = ++state.offset;
                if (state.discont) GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
                state.discont = false;
                state.framesDelivered.fetch_add(1, std::memory_order_relaxed);
                *out = buffer;
                return GST_FLOW_OK;
            }
            if (outcome == Outcome::kBadFrame) {
                state.framesDropped.fetch_add(1, std::memory_order_relaxed);
            }
        }
        if (outcome != Outcome::kBadFrame) return StreamFailed(self, outcome, message);
        state.discont = true;
        if (++state.badFramesInRow > kMaxBadFramesInRow) {
            return StreamFailed(
                self, Outcome::kFailed,
                message + " (" + std::to_string(state.badFramesInRow) + " bad frames in a row)");
        }
        GST_ELEMENT_WARNING(self, STREAM, DECODE, ("%s", message.c_str()), (nullptr));
    }
}

void Finalize(GObject* object) {
    std::destroy_at(&ZEP3D_SRC(object)->state);
    G_OBJECT_CLASS(zep3d_src_parent_class)->finalize(object);
}

}  // namespace

static void zep3d_src_init(Zep3dSrc* self) {
    std::construct_at(&self->state);
    gst_base_src_set_live(GST_BASE_SRC(self), TRUE);
    gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_TIME);
}

static void zep3d_src_class_init(Zep3dSrcClass* klass) {
    GObjectClass* object = G_OBJECT_CLASS(klass);
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    GstBaseSrcClass* base = GST_BASE_SRC_CLASS(klass);
    GstPushSrcClass* push = GST_PUSH_SRC_CLASS(klass);

    object->set_property = SetProperty;
    object->get_property = GetProperty;
    object->finalize = Finalize;
    InstallProperties(object);
    gst_type_mark_as_plugin_api(BoardClassType(), static_cast<GstPluginAPIFlags>(0));
    gst_type_mark_as_plugin_api(PictureTypeType(), static_cast<GstPluginAPIFlags>(0));

    GstCaps* caps = zep3d::gst::TemplateCaps();
    gst_element_class_add_pad_template(
        element, gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, caps));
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
