// SPDX-License-Identifier: LGPL-2.1-or-later
// zep3dsrc: its properties, their enum types and their descriptions.
#include "src_element.h"

#include "client/limits.h"

namespace zep3d::gst {
namespace {

// The ids by which GObject tells SetProperty and GetProperty what is meant. They start at 1
// because GObject reserves 0. The two frame counters are read-only and so have a case in
// GetProperty alone.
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

// Registers the enum on the first call and returns the same type afterwards. Threads that arrive
// during the registration wait in g_once_init_enter until the type is set.
GType BoardClassType() {
    static GType type = 0;
    if (g_once_init_enter(&type)) {
        // Must be static: GObject keeps a pointer to this table instead of copying it. The entry
        // with null names ends the table.
        static const GEnumValue values[] = {
            {static_cast<gint>(BoardClass::kAny), "Whichever class the device directory holds",
             "any"},
            {static_cast<gint>(BoardClass::kPrimary), "Primary interface class", "primary"},
            {static_cast<gint>(BoardClass::kSinglePair), "Single-pair interface class",
             "single-pair"},
            {0, nullptr, nullptr},
        };
        // Publishes the type and releases the waiting threads; without it they would block for
        // good.
        g_once_init_leave(&type, g_enum_register_static("Zep3dBoardClass", values));
    }
    return type;
}

// Works like BoardClassType. The enum values are the board's own picture codes, so SetProperty
// stores them without a mapping and FormatOfPictureType can compare them directly.
GType PictureTypeType() {
    static GType type = 0;
    if (g_once_init_enter(&type)) {
        static const GEnumValue values[] = {
            {ZEP3D_PICTURE_UYVY, "UYVY: U Y0 V Y1 (code 0)", "uyvy"},
            {ZEP3D_PICTURE_UYVY16, "UYVY-16: U Y0 V Y1, 16-bit input (code 8)", "uyvy-16"},
            {ZEP3D_PICTURE_YUY2, "YUY2: Y0 U Y1 V (code 3)", "yuy2"},
            {ZEP3D_PICTURE_YUY216, "YUY2-16: Y0 U Y1 V, 16-bit input (code 10)", "yuy2-16"},
            {0, nullptr, nullptr},
        };
        g_once_init_leave(&type, g_enum_register_static("Zep3dPictureType", values));
    }
    return type;
}

// Only stores the value; no board call is made here. GObject has already checked the value against
// the property's spec, so the ranges are not tested again. The object lock keeps a reader on
// another thread from seeing a half-written setting, above all the string.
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
            // A null string is a valid way to unset the property, but std::string must not be
            // assigned a null pointer.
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
            // Unset is given back as null, which matches the default in the spec. GValue copies
            // the text, so nothing points into deviceDir after the lock is released.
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
            // Create adds to the counters without the object lock, so they are atomics. Relaxed
            // order is enough for a lone count, but the two counters read one after the other may
            // belong to different moments.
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

}  // namespace

void InstallProperties(GObjectClass* object) {
    // Both handlers must be in place before the first install: GObject refuses a writable property
    // without a setter and a readable one without a getter.
    object->set_property = SetProperty;
    object->get_property = GetProperty;
    // Marks the enum as part of the plugin's interface, so that GStreamer's documentation tools
    // describe it with the element.
    gst_type_mark_as_plugin_api(BoardClassType(), static_cast<GstPluginAPIFlags>(0));
    gst_type_mark_as_plugin_api(PictureTypeType(), static_cast<GstPluginAPIFlags>(0));
    // The mutable flags only tell applications when a change is useful; SetProperty accepts one in
    // any state. Static strings mean that GObject keeps the pointers, so names and descriptions
    // must be literals.
    constexpr auto kReady = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                                     GST_PARAM_MUTABLE_READY);
    constexpr auto kPlaying = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                                       GST_PARAM_MUTABLE_PLAYING);
    // Without the write flag GObject turns a set away before it reaches SetProperty.
    constexpr auto kCounter = static_cast<GParamFlags>(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS);
    // The defaults in these specs are not applied to a new element, because no property is a
    // construct one. The initial values come from Settings, so a default changed in one place must
    // be changed in the other.
    g_object_class_install_property(
        object, kPropBoard,
        g_param_spec_int("board", "Board number",
                         "Number of the board to stream (as its status reports it); -1 picks the "
                         "board by position instead. Read when the element goes to READY",
                         kAnyBoard, client::kLargestBoardNumber, kAnyBoard, kReady));
    g_object_class_install_property(
        object, kPropPosition,
        g_param_spec_uint("position", "Device position",
                          "Position of the board in its class folder of the device directory "
                          "(0 is the first), used when board is -1. Read when the element goes "
                          "to READY",
                          0, client::kLargestPosition, 0, kReady));
    // The default must be one of the values registered in BoardClassType, or GObject rejects the
    // spec.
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
                            "/dev/zep3d where the udev rule links real boards, else "
                            "$XDG_RUNTIME_DIR/zep3d. One directory per process. Read when the "
                            "element goes to READY",
                            nullptr, kReady));
    // Create reads this setting anew on each pass. Going from uyvy to yuy2 changes the frame
    // format and so brings new caps; going from uyvy to uyvy-16 leaves the format, and with it the
    // caps, the same.
    g_object_class_install_property(
        object, kPropPictureType,
        g_param_spec_enum("picture-type", "Picture type",
                          "Picture type the board is set to; it gives the byte order of the "
                          "frames (UYVY or YUY2)",
                          PictureTypeType(), ZEP3D_PICTURE_UYVY, kPlaying));
    // A new value reaches the stream at the top of Create's next pass, where it is handed to
    // SetTimeout.
    g_object_class_install_property(
        object, kPropTimeout,
        g_param_spec_uint("timeout", "Time-out",
                          "Seconds to wait for the camera picture, for a frame and for each "
                          "board call before the element fails with an error; 0 waits for ever",
                          0, kMaxTimeout, kDefaultTimeout, kPlaying));
    // A header that reports 3 dropped frames adds 3, and a frame of the wrong length adds 1,
    // making 4. A header of zero size adds nothing.
    g_object_class_install_property(
        object, kPropFramesDropped,
        g_param_spec_uint64("frames-dropped", "Frames dropped",
                            "Frames lost since the element started: dropped by the board (its "
                            "frame headers count them) or discarded here for a wrong length",
                            0, G_MAXUINT64, 0, kCounter));
    // Counted in Deliver, when the buffer is stamped and just before Create returns it to the base
    // class.
    g_object_class_install_property(
        object, kPropFramesDelivered,
        g_param_spec_uint64("frames-delivered", "Frames delivered",
                            "Frames pushed downstream since the element started", 0, G_MAXUINT64, 0,
                            kCounter));
}

}  // namespace zep3d::gst
