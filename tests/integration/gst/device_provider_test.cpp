// SPDX-License-Identifier: LGPL-2.1-or-later
// zep3ddeviceprovider over simulated boards: a device monitor lists them with their numbers,
// classes and pictures, follows a board unplugged and plugged again, names the holder of a held
// board, and a device's element streams its board; gst-device-monitor-1.0 prints them too.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "client/library.h"
#include "gst_harness.h"

namespace zep3d::gst::test {
namespace {

// How long a started monitor may take to notice a board coming, going or being taken: the
// provider looks every half second.
constexpr auto kNoticeBound = 5s;

// The kernel keeps at most 15 characters of a program's name in comm, so a long test binary name
// comes back cut; getline drops the trailing newline. The held-board test builds its expected
// holder text from this.
std::string ThisProgram() {
    std::string name;
    std::getline(std::ifstream("/proc/self/comm"), name);
    return name;
}

// A field that is absent or not a string gives an empty string, since building a std::string from
// null is undefined. A device with no holder field therefore reads the same as one with an empty
// holder.
std::string Text(const GstStructure* structure, const char* field) {
    const gchar* value = gst_structure_get_string(structure, field);
    return value != nullptr ? value : "";
}

// What a device shows of its board.
struct Shown {
    std::string name;
    // The zeros here and below stay when the device does not carry the value.
    guint board = 0;
    guint position = 0;
    std::string cls;
    std::string directory;
    std::string holder;
    int width = 0;
    int height = 0;
};

// Copies everything out of the device, so the result stays valid after the device is released. The
// name, the properties and the caps are handed over by GStreamer and are freed here; the device
// itself is only borrowed.
Shown ShownOf(GstDevice* device) {
    Shown shown;
    gchar* name = gst_device_get_display_name(device);
    shown.name = name;
    g_free(name);
    GstStructure* properties = gst_device_get_properties(device);
    gst_structure_get_uint(properties, "zep3d.board", &shown.board);
    gst_structure_get_uint(properties, "zep3d.position", &shown.position);
    shown.cls = Text(properties, "zep3d.class");
    shown.directory = Text(properties, "zep3d.device-dir");
    shown.holder = Text(properties, "zep3d.holder");
    gst_structure_free(properties);
    GstCaps* caps = gst_device_get_caps(device);
    // This structure belongs to the caps, so the caps are released only after the last read from
    // it.
    const GstStructure* first = gst_caps_get_structure(caps, 0);
    // Caps may hold a range instead of one fixed width. Only a plain int is read, so otherwise
    // width and height both stay 0, which the held-board test relies on.
    if (gst_structure_has_field_typed(first, "width", G_TYPE_INT)) {
        gst_structure_get_int(first, "width", &shown.width);
        gst_structure_get_int(first, "height", &shown.height);
    }
    gst_caps_unref(caps);
    return shown;
}

// Adds a device monitor to the pipeline fixture. Without Start, each Devices call probes the
// providers afresh; after Start the monitor tracks the boards itself and posts messages that Next
// waits for.
class DeviceProvider : public GstPipelineTest {
protected:
    void SetUp() override {
        monitor_ = gst_device_monitor_new();
        // The filter has to be in place before the monitor starts. Null caps put no limit on the
        // formats.
        gst_device_monitor_add_filter(monitor_, "Video/Source", nullptr);
    }
    void TearDown() override {
        // Stop is paired with a start that succeeded; tests that merely probe skip it.
        if (started_) gst_device_monitor_stop(monitor_);
        for (GstDevice* device : devices_) gst_object_unref(device);
        gst_object_unref(monitor_);
        // The base comes last: it stops the pipeline, then takes the simulated boards away.
        GstPipelineTest::TearDown();
    }

    // The monitor's devices now (probed when it is not started), by position.
    std::vector<GstDevice*> Devices() {
        // Releases what the previous call returned, so pointers kept from an earlier Devices call
        // must not be used after a new one.
        for (GstDevice* device : devices_) gst_object_unref(device);
        devices_.clear();
        GList* list = gst_device_monitor_get_devices(monitor_);
        for (GList* item = list; item != nullptr; item = item->next)
            devices_.push_back(GST_DEVICE(item->data));  // the list's reference is ours
        // Frees just the list nodes; the device references now live in devices_.
        g_list_free(list);
        std::sort(devices_.begin(), devices_.end(), [](GstDevice* a, GstDevice* b) {
            return ShownOf(a).position < ShownOf(b).position;
        });
        return devices_;
    }

    void Start() {
        // A failed ASSERT leaves this helper but not the calling test; started_ then stays false
        // and TearDown does not stop the monitor.
        ASSERT_TRUE(gst_device_monitor_start(monitor_));
        started_ = true;
    }

    // Forgets the messages posted so far (the devices the start added).
    void Drain() {
        GstBus* bus = gst_device_monitor_get_bus(monitor_);
        while (GstMessage* message = gst_bus_pop(bus)) gst_message_unref(message);
        gst_object_unref(bus);
    }

    // The next device message of `type` on the started monitor's bus: what its device shows.
    std::optional<Shown> Next(GstMessageType type) {
        GstBus* bus = gst_device_monitor_get_bus(monitor_);
        // Messages of other types that arrive first are dropped by this wait, so a test has to ask
        // for events in the order it expects them.
        GstMessage* message = gst_bus_timed_pop_filtered(
            bus, std::chrono::nanoseconds(kNoticeBound).count(), type);
        gst_object_unref(bus);
        if (message == nullptr) return std::nullopt;
        GstDevice* device = nullptr;
        // Whichever parse matches gives a new reference to the device, released below. Callers
        // must pass one of these three types, or device stays null.
        if (type == GST_MESSAGE_DEVICE_ADDED) gst_message_parse_device_added(message, &device);
        if (type == GST_MESSAGE_DEVICE_REMOVED) gst_message_parse_device_removed(message, &device);
        // The first device is the updated one; null declines the one it replaces.
        if (type == GST_MESSAGE_DEVICE_CHANGED)
            gst_message_parse_device_changed(message, &device, nullptr);
        const Shown shown = ShownOf(device);
        gst_object_unref(device);
        gst_message_unref(message);
        return shown;
    }

    GstDeviceMonitor* monitor_ = nullptr;
    bool started_ = false;
    // Holds one reference per device, released by the next Devices call or by TearDown.
    std::vector<GstDevice*> devices_;
};

TEST_F(DeviceProvider, ListsTheBoardsWithTheirNumbersClassesAndPictures) {
    using wire::driver::InterfaceClass;
    // The variable must be set before the test runs, as Serve puts its boards in the same folder.
    const std::string directory = std::getenv("ZEP3D_DEVICE_DIR");
    for (const auto& [cls, name] : {std::pair{InterfaceClass::kPrimary, "primary"},
                                   std::pair{InterfaceClass::kSinglePair, "single-pair"}}) {
        SCOPED_TRACE(name);
        sim::BoardConfig first = BoardOf(3, 320, 240, 3000);
        sim::BoardConfig second = BoardOf(7, 160, 120, 3000);
        first.interfaceClass = second.interfaceClass = cls;
        // In the second round this replaces the first pair of boards, and the monitor, never
        // started, probes again.
        Serve({first, second});
        const std::vector<GstDevice*> devices = Devices();
        ASSERT_EQ(devices.size(), 2u);
        const Shown a = ShownOf(devices[0]);
        const Shown b = ShownOf(devices[1]);
        EXPECT_EQ(a.name, "ZEP3D board 3");
        EXPECT_EQ(b.name, "ZEP3D board 7");
        EXPECT_EQ(a.board, 3u);
        EXPECT_EQ(b.board, 7u);
        // Position counts from 0 and is separate from the board's number: board 7 is second, so 1.
        EXPECT_EQ(b.position, 1u);
        EXPECT_EQ(a.cls, name);
        EXPECT_EQ(b.cls, name);
        EXPECT_EQ(a.directory, directory);
        EXPECT_EQ(a.holder, "");
        EXPECT_EQ(std::pair(a.width, a.height), std::pair(320, 240));
        EXPECT_EQ(std::pair(b.width, b.height), std::pair(160, 120));
        gchar* deviceClass = gst_device_get_device_class(devices[0]);
        EXPECT_STREQ(deviceClass, "Video/Source");
        g_free(deviceClass);
    }
}

TEST_F(DeviceProvider, AStartedMonitorFollowsABoardUnpluggedAndPluggedAgain) {
    Serve({BoardOf(1, 160, 120, 3000), BoardOf(2, 160, 120, 3000)});
    Start();
    ASSERT_EQ(Devices().size(), 2u);
    Drain();
    // The argument is an index into the served boards, not a number: index 1 is board 2, as the
    // checks below show.
    simulator_->Unplug(1);
    const auto removed = Next(GST_MESSAGE_DEVICE_REMOVED);
    ASSERT_TRUE(removed) << "no board removed within the bound";
    EXPECT_EQ(removed->board, 2u);
    EXPECT_EQ(Devices().size(), 1u);
    simulator_->Plug(1);
    const auto added = Next(GST_MESSAGE_DEVICE_ADDED);
    ASSERT_TRUE(added) << "no board added within the bound";
    EXPECT_EQ(added->board, 2u);
    EXPECT_EQ(std::pair(added->width, added->height), std::pair(160, 120));
    EXPECT_EQ(Devices().size(), 2u);
}

TEST_F(DeviceProvider, TheDevicesElementStreamsItsBoard) {
    Serve({BoardOf(1, 320, 240, 6000), BoardOf(4, 160, 120, 6000)});
    const std::vector<GstDevice*> devices = Devices();
    ASSERT_EQ(devices.size(), 2u);
    GstElement* source = gst_device_create_element(devices[0], "src");
    ASSERT_NE(source, nullptr);
    // Set to the other board while it is idle.
    EXPECT_TRUE(gst_device_reconfigure_element(devices[1], source));
    gint board = 0;
    g_object_get(source, "board", &board, nullptr);
    EXPECT_EQ(board, 4);

    // Kept in pipeline_ so that the fixture stops and releases it, also when an assertion ends the
    // test early.
    pipeline_ = gst_pipeline_new(nullptr);
    GstElement* sink = gst_element_factory_make("appsink", "out");
    // Samples are handed over as they arrive instead of waiting for their clock time.
    g_object_set(sink, "sync", FALSE, nullptr);
    // The bin takes ownership of both elements, so neither is released here.
    gst_bin_add_many(GST_BIN(pipeline_), source, sink, nullptr);
    ASSERT_TRUE(gst_element_link(source, sink));
    ASSERT_NE(Play(), GST_STATE_CHANGE_FAILURE);
    for (int i = 0; i < 3; ++i) {
        SampleRef sample(Pull("out"));
        ASSERT_TRUE(sample);
        EXPECT_EQ(sample.Int("width"), 160);
        EXPECT_EQ(sample.Int("height"), 120);
        // Two bytes a pixel: 160 x 120 x 2 = 38400 bytes, the size of board 4's picture and not of
        // board 1's.
        EXPECT_EQ(gst_buffer_get_size(sample.Buffer()), 160u * 120 * 2);
    }
    // A streaming element keeps its board.
    EXPECT_FALSE(gst_device_reconfigure_element(devices[0], source));
}

// Another program holds the board: a build the provider does not use, opened in mode 1.
class HeldElsewhere {
public:
    // EXPECT is used because ASSERT returns from the function, which a constructor does not allow.
    // The board is enumerated and selected before it is opened, and the destructor undoes the
    // steps in reverse.
    HeldElsewhere() : library_(client::Slot4Library()) {
        EXPECT_NE(library_.Init(), nullptr);
        uint32_t count = 1, id = 0;
        EXPECT_EQ(library_.EnumDevice(ZEP3D_MODE_1, &count, &id), ZEP3D_OK);
        library_.DeviceSelect(id);
        EXPECT_EQ(library_.Open(ZEP3D_MODE_1), ZEP3D_OK);
    }
    ~HeldElsewhere() {
        library_.Close(ZEP3D_MODE_1);
        library_.DeviceRelease();
        library_.End();
    }

private:
    const client::Library& library_;
};

TEST_F(DeviceProvider, AHeldBoardIsListedWithItsHolder) {
    Serve({BoardOf(5, 160, 120, 3000)});
    // The holder is in this same process, so the expected text carries the test's own name and
    // pid, in the form "name (pid 1234)".
    const std::string holder = ThisProgram() + " (pid " + std::to_string(getpid()) + ")";
    {
        HeldElsewhere held;
        const std::vector<GstDevice*> devices = Devices();
        ASSERT_EQ(devices.size(), 1u);
        const Shown shown = ShownOf(devices[0]);
        EXPECT_EQ(shown.board, 5u);
        EXPECT_EQ(shown.holder, holder);
        EXPECT_EQ(shown.width, 0) << "a held board is not asked for its picture";
    }
    // Started: the holder comes and goes as the device changes.
    Start();
    ASSERT_EQ(Devices().size(), 1u);
    EXPECT_EQ(ShownOf(Devices()[0]).holder, "");
    Drain();
    std::optional<Shown> changed;
    {
        // The monitor started while the board was free, so taking it is one change and leaving
        // this scope is the next.
        HeldElsewhere held;
        changed = Next(GST_MESSAGE_DEVICE_CHANGED);
        ASSERT_TRUE(changed);
        EXPECT_EQ(changed->holder, holder);
    }
    changed = Next(GST_MESSAGE_DEVICE_CHANGED);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->holder, "");
}

#if defined(GST_DEVICE_MONITOR_PROGRAM)
TEST_F(DeviceProvider, TheDeviceMonitorToolPrintsTheBoards) {
    Serve({BoardOf(2, 320, 240, 3000), BoardOf(6, 160, 120, 3000)});
    // The tool sees the test's plugin folder, registry and device directory.
    FILE* pipe = popen(GST_DEVICE_MONITOR_PROGRAM " Video/Source 2>&1", "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    // A line longer than 511 characters arrives in pieces, which the appending joins again.
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    // Waits for the tool to end; 0 means it exited normally with code 0. Its error output is in
    // the text too, so a failure shows the reason.
    EXPECT_EQ(pclose(pipe), 0) << output;
    for (const char* line : {"name  : ZEP3D board 2", "name  : ZEP3D board 6", "class : Video/Source",
                             "zep3d.board = 6", "zep3d.class = primary",
                             "gst-launch-1.0 zep3dsrc"}) {
        EXPECT_NE(output.find(line), std::string::npos) << line << " not in\n" << output;
    }
}
#endif

}  // namespace
}  // namespace zep3d::gst::test
