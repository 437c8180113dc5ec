// SPDX-License-Identifier: LGPL-2.1-or-later
// A small harness for zep3dsrc pipelines over boards of the in-process simulator: launch a
// pipeline, pull samples from an appsink, wait for bus messages, tear down.
#pragma once

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "boardsim/simulator.h"

namespace zep3d::gst::test {

namespace sim = zep3d::boardsim;
using namespace std::chrono_literals;

inline sim::BoardConfig BoardOf(uint32_t number, uint32_t width, uint32_t height,
                                uint32_t fpsCentis, sim::PixelLayout layout = {}) {
    sim::BoardConfig board;
    board.number = number;
    board.width = width;
    board.height = height;
    board.fpsCentis = fpsCentis;
    board.layout = layout;
    return board;
}

// Bounds of the waits below; generous, a busy machine must not fail a test.
inline constexpr auto kSampleBound = 20s;
inline constexpr auto kMessageBound = 20s;

class GstPipelineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { gst_init(nullptr, nullptr); }

    void TearDown() override {
        Stop();
        simulator_.reset();
    }

    void Serve(std::vector<sim::BoardConfig> boards,
               std::function<std::unique_ptr<sim::FramePattern>(unsigned)> pattern = nullptr) {
        Stop();
        simulator_.reset();  // the old boards leave the directory before the new ones come
        sim::SimulatorOptions options;
        options.deviceDir = std::getenv("ZEP3D_DEVICE_DIR");
        options.boards = std::move(boards);
        options.pattern = std::move(pattern);
        simulator_ = std::make_unique<sim::Simulator>(std::move(options));
    }

    // Parses `description` into the test's pipeline (not started).
    GstElement* Parse(const std::string& description) {
        Stop();
        GError* error = nullptr;
        pipeline_ = gst_parse_launch(description.c_str(), &error);
        if (error != nullptr) {
            ADD_FAILURE() << description << ": " << error->message;
            g_error_free(error);
        }
        return pipeline_;
    }

    GstStateChangeReturn Play() { return gst_element_set_state(pipeline_, GST_STATE_PLAYING); }

    // To NULL and gone; the time it took.
    std::chrono::steady_clock::duration Stop() {
        const auto start = std::chrono::steady_clock::now();
        if (pipeline_ != nullptr) {
            gst_element_set_state(pipeline_, GST_STATE_NULL);
            gst_object_unref(pipeline_);
            pipeline_ = nullptr;
        }
        return std::chrono::steady_clock::now() - start;
    }

    GstElement* Element(const char* name) {
        GstElement* element = gst_bin_get_by_name(GST_BIN(pipeline_), name);
        if (element != nullptr) gst_object_unref(element);  // the pipeline keeps it alive
        return element;
    }

    // The next sample of the appsink `name`, or null after the bound.
    GstSample* Pull(const char* name, std::chrono::nanoseconds bound = kSampleBound) {
        GstSample* sample = nullptr;
        g_signal_emit_by_name(Element(name), "try-pull-sample",
                              static_cast<GstClockTime>(bound.count()), &sample);
        return sample;
    }

    // The text of the next message of `type` on the bus (error or warning), if one comes.
    std::optional<std::string> NextMessage(GstMessageType type,
                                           std::chrono::nanoseconds bound = kMessageBound) {
        GstBus* bus = gst_element_get_bus(pipeline_);
        GstMessage* message =
            gst_bus_timed_pop_filtered(bus, static_cast<GstClockTime>(bound.count()), type);
        gst_object_unref(bus);
        if (message == nullptr) return std::nullopt;
        if (type != GST_MESSAGE_ERROR && type != GST_MESSAGE_WARNING) {
            std::string name = GST_MESSAGE_TYPE_NAME(message);
            gst_message_unref(message);
            return name;
        }
        GError* error = nullptr;
        gchar* debug = nullptr;
        if (type == GST_MESSAGE_ERROR) {
            gst_message_parse_error(message, &error, &debug);
        } else {
            gst_message_parse_warning(message, &error, &debug);
        }
        std::string text = error->message;
        g_error_free(error);
        g_free(debug);
        gst_message_unref(message);
        return text;
    }

    guint64 Counter(const char* element, const char* property) {
        guint64 value = 0;
        g_object_get(Element(element), property, &value, nullptr);
        return value;
    }

    std::unique_ptr<sim::Simulator> simulator_;
    GstElement* pipeline_ = nullptr;
};

// Keeps a sample alive for a scope.
struct SampleRef {
    GstSample* sample;
    explicit SampleRef(GstSample* s) : sample(s) {}
    ~SampleRef() {
        if (sample != nullptr) gst_sample_unref(sample);
    }
    SampleRef(const SampleRef&) = delete;
    SampleRef& operator=(const SampleRef&) = delete;
    explicit operator bool() const { return sample != nullptr; }
    GstBuffer* Buffer() const { return gst_sample_get_buffer(sample); }
    const GstStructure* Caps() const {
        return gst_caps_get_structure(gst_sample_get_caps(sample), 0);
    }
    int Int(const char* field) const {
        int value = 0;
        gst_structure_get_int(Caps(), field, &value);
        return value;
    }
    std::string String(const char* field) const {
        const gchar* value = gst_structure_get_string(Caps(), field);
        return value != nullptr ? value : "";
    }
};

}  // namespace zep3d::gst::test
