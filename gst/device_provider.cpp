// SPDX-License-Identifier: LGPL-2.1-or-later
// zep3ddeviceprovider and its devices. Probing lists the boards once; started, the provider lists
// them and then looks at the device directory's class folders every half second from a thread
// of its own: when their entries change (a board plugged, unplugged or replaced) it lists the
// boards again and adds, removes or changes devices to match; between listings it follows who
// holds each board from the holder records alone, so watching never asks a board anything.
#include "device_provider.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "board_listing.h"
#include "client/board_holder.h"
#include "client/device_classes.h"
#include "src_format.h"
#include "zep3d_src.h"

GST_DEBUG_CATEGORY_STATIC(zep3d_provider_debug);
#define GST_CAT_DEFAULT zep3d_provider_debug

namespace zep3d::gst {
namespace {

using namespace std::chrono_literals;

// How often a started provider looks at the class folders and the holder records.
constexpr auto kWatchInterval = 500ms;

// A device shown on the provider's bus, with the board it stands for.
struct ShownDevice {
    BoardEntry entry;
    GstDevice* device;  // a reference of our own
};

struct ProviderState {
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;  // mutex
    std::thread watcher;
    std::vector<ShownDevice> shown;  // the watcher's, and start's and stop's around it
    std::string signature;           // of the folders when the boards were last listed
    bool relist = false;             // the last listing failed: list again
    bool warnedBothClasses = false;
};

}  // namespace
}  // namespace zep3d::gst

struct _Zep3dDeviceProvider {
    GstDeviceProvider parent;
    zep3d::gst::ProviderState* state;
};

struct _Zep3dDevice {
    GstDevice parent;
    guint board;
    guint position;
    gchar* className;
    gchar* deviceDir;
};

G_DEFINE_TYPE(Zep3dDevice, zep3d_device, GST_TYPE_DEVICE)
G_DEFINE_TYPE_WITH_CODE(Zep3dDeviceProvider, zep3d_device_provider, GST_TYPE_DEVICE_PROVIDER,
                        GST_DEBUG_CATEGORY_INIT(zep3d_provider_debug, "zep3ddeviceprovider", 0,
                                                "ZEP3D board discovery"))

namespace zep3d::gst {
namespace {

// A floating device for `entry`.
GstDevice* MakeDevice(const BoardEntry& entry) {
    GstCaps* caps = TemplateCaps();
    if (entry.picture) {
        gst_caps_set_simple(caps, "width", G_TYPE_INT, static_cast<gint>(entry.picture->width),
                            "height", G_TYPE_INT, static_cast<gint>(entry.picture->height),
                            nullptr);
    }
    GstStructure* properties = gst_structure_new(
        "zep3d-board", "device.api", G_TYPE_STRING, "zep3d", "zep3d.board", G_TYPE_UINT,
        entry.boardNumber, "zep3d.position", G_TYPE_UINT, entry.position, "zep3d.class",
        G_TYPE_STRING, client::ClassName(entry.cls), "zep3d.device-dir", G_TYPE_STRING,
        entry.directory.c_str(), nullptr);
    if (entry.holder) {
        gst_structure_set(properties, "zep3d.holder", G_TYPE_STRING, entry.holder->c_str(),
                          nullptr);
    }
    const std::string name = "ZEP3D board " + std::to_string(entry.boardNumber);
    auto* device = static_cast<Zep3dDevice*>(
        g_object_new(ZEP3D_TYPE_DEVICE, "display-name", name.c_str(), "caps", caps,
                     "device-class", "Video/Source", "properties", properties, nullptr));
    gst_caps_unref(caps);
    gst_structure_free(properties);
    device->board = entry.boardNumber;
    device->position = entry.position;
    device->className = g_strdup(client::ClassName(entry.cls));
    device->deviceDir = g_strdup(entry.directory.c_str());
    return GST_DEVICE(device);
}

// The boards now, or false (with the reason logged) when they cannot be listed now.
bool ListNow(ProviderState& state, std::vector<BoardEntry>& boards) {
    std::string message;
    switch (ListBoardEntries(boards, message)) {
        case ListingOutcome::kListed:
            state.warnedBothClasses = false;
            return true;
        case ListingOutcome::kBothClasses:
            // The library serves no board of such a directory: none is shown.
            if (!state.warnedBothClasses) GST_WARNING("%s: no board listed", message.c_str());
            state.warnedBothClasses = true;
            return true;
        case ListingOutcome::kNotNow:
            GST_INFO("%s: trying again shortly", message.c_str());
            return false;
    }
    return false;
}

// Makes the shown devices match `boards`: gone ones removed, new ones added, changed ones (a
// new holder, a picture now known) replaced.
void Show(GstDeviceProvider* provider, ProviderState& state, const std::vector<BoardEntry>& boards) {
    std::vector<ShownDevice> kept;
    for (ShownDevice& shown : state.shown) {
        bool stays = false;
        for (const BoardEntry& board : boards) stays = stays || board.SameBoard(shown.entry);
        if (stays) {
            kept.push_back(shown);
        } else {
            GST_INFO_OBJECT(provider, "board %u at position %u is gone", shown.entry.boardNumber,
                            shown.entry.position);
            gst_device_provider_device_remove(provider, shown.device);
            gst_object_unref(shown.device);
        }
    }
    state.shown = std::move(kept);
    for (const BoardEntry& board : boards) {
        ShownDevice* known = nullptr;
        for (ShownDevice& shown : state.shown) {
            if (shown.entry.SameBoard(board)) known = &shown;
        }
        if (known != nullptr && known->entry == board) continue;
        GstDevice* device = MakeDevice(board);
        gst_object_ref(device);  // ours; the provider sinks the floating one
        if (known == nullptr) {
            GST_INFO_OBJECT(provider, "board %u at position %u came", board.boardNumber,
                            board.position);
            gst_device_provider_device_add(provider, device);
            state.shown.push_back({board, device});
        } else {
            gst_device_provider_device_changed(provider, device, known->device);
            gst_object_unref(known->device);
            *known = {board, device};
        }
    }
}

void Watch(GstDeviceProvider* provider, ProviderState& state) {
    std::unique_lock lock(state.mutex);
    while (!state.wake.wait_for(lock, kWatchInterval, [&] { return state.stopping; })) {
        lock.unlock();
        const std::string signature = client::EntriesSignature(client::CurrentDeviceDirectory());
        std::vector<BoardEntry> boards;
        if (signature != state.signature || state.relist) {
            state.relist = !ListNow(state, boards);
            if (!state.relist) {
                state.signature = signature;
                Show(provider, state, boards);
            }
        } else {
            for (const ShownDevice& shown : state.shown) {
                boards.push_back(shown.entry);
                boards.back().holder = client::BoardHolderAt(shown.entry.position);  // records only
            }
            // A board its holder let go keeps the picture it had, or none: asking it now
            // could meet the next holder.
            Show(provider, state, boards);
        }
        lock.lock();
    }
}

GList* Probe(GstDeviceProvider* provider) {
    ProviderState& state = *ZEP3D_DEVICE_PROVIDER(provider)->state;
    std::vector<BoardEntry> boards;
    if (!ListNow(state, boards)) return nullptr;
    GList* devices = nullptr;
    for (const BoardEntry& board : boards) devices = g_list_append(devices, MakeDevice(board));
    return devices;
}

gboolean Start(GstDeviceProvider* provider) {
    ProviderState& state = *ZEP3D_DEVICE_PROVIDER(provider)->state;
    state.signature = client::EntriesSignature(client::CurrentDeviceDirectory());
    std::vector<BoardEntry> boards;
    state.relist = !ListNow(state, boards);
    Show(provider, state, boards);
    state.stopping = false;
    state.watcher = std::thread([provider, &state] { Watch(provider, state); });
    return TRUE;
}

void Stop(GstDeviceProvider* provider) {
    ProviderState& state = *ZEP3D_DEVICE_PROVIDER(provider)->state;
    {
        std::lock_guard lock(state.mutex);
        state.stopping = true;
    }
    state.wake.notify_all();
    if (state.watcher.joinable()) state.watcher.join();
    // The base class drops the provider's devices after this.
    for (ShownDevice& shown : state.shown) gst_object_unref(shown.device);
    state.shown.clear();
}

void ProviderFinalize(GObject* object) {
    delete ZEP3D_DEVICE_PROVIDER(object)->state;
    G_OBJECT_CLASS(zep3d_device_provider_parent_class)->finalize(object);
}

// Sets `element`, a zep3dsrc, to the device's board.
void Configure(Zep3dDevice* device, GstElement* element) {
    g_object_set(element, "board", static_cast<gint>(device->board), "device-dir",
                 device->deviceDir, nullptr);
    gst_util_set_object_arg(G_OBJECT(element), "class", device->className);
}

GstElement* CreateElement(GstDevice* device, const gchar* name) {
    GstElement* element = gst_element_factory_make("zep3dsrc", name);
    if (element != nullptr) Configure(ZEP3D_DEVICE(device), element);
    return element;
}

// A zep3dsrc reads its board when it goes to READY: only one in NULL can take another board.
gboolean ReconfigureElement(GstDevice* device, GstElement* element) {
    if (!ZEP3D_IS_SRC(element)) return FALSE;
    GstState current = GST_STATE_NULL;
    if (gst_element_get_state(element, &current, nullptr, 0) == GST_STATE_CHANGE_FAILURE ||
        current != GST_STATE_NULL)
        return FALSE;
    Configure(ZEP3D_DEVICE(device), element);
    return TRUE;
}

void DeviceFinalize(GObject* object) {
    Zep3dDevice* device = ZEP3D_DEVICE(object);
    g_free(device->className);
    g_free(device->deviceDir);
    G_OBJECT_CLASS(zep3d_device_parent_class)->finalize(object);
}

}  // namespace
}  // namespace zep3d::gst

static void zep3d_device_provider_init(Zep3dDeviceProvider* self) {
    self->state = new zep3d::gst::ProviderState;
}

static void zep3d_device_provider_class_init(Zep3dDeviceProviderClass* klass) {
    using namespace zep3d::gst;
    GstDeviceProviderClass* provider = GST_DEVICE_PROVIDER_CLASS(klass);
    G_OBJECT_CLASS(klass)->finalize = ProviderFinalize;
    provider->probe = Probe;
    provider->start = Start;
    provider->stop = Stop;
    gst_device_provider_class_set_static_metadata(
        provider, "ZEP3D board provider", "Source/Video",
        "Lists the ZEP3D camera interface boards of the device directory and follows them "
        "coming and going",
        "ZEP3D SDK");
}

static void zep3d_device_init(Zep3dDevice*) {}

static void zep3d_device_class_init(Zep3dDeviceClass* klass) {
    using namespace zep3d::gst;
    GstDeviceClass* device = GST_DEVICE_CLASS(klass);
    G_OBJECT_CLASS(klass)->finalize = DeviceFinalize;
    device->create_element = CreateElement;
    device->reconfigure_element = ReconfigureElement;
}
