// SPDX-License-Identifier: LGPL-2.1-or-later
// The mounts: /boardN for each wanted board that is here, added as boards come and removed as
// they go (with their clients closed and their pipelines dropped).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "serve/options.h"
#include "serve/output.h"

typedef struct _GstRTSPServer GstRTSPServer;
typedef struct _GstRTSPMediaFactory GstRTSPMediaFactory;

namespace zep3d::serve {

class MediaLifecycle;

class BoardMounts {
public:
    // The mounts of `server`, bound at `port`, whose media `media` follows. `options`, `media`
    // and `output` outlive them.
    BoardMounts(GstRTSPServer* server, const Options& options, uint16_t port,
                MediaLifecycle& media, const Output& output);
    BoardMounts(const BoardMounts&) = delete;
    BoardMounts& operator=(const BoardMounts&) = delete;

    // Unmounts the boards missing from `boards` and mounts the wanted ones not mounted yet,
    // saying each address (alone at start-up). On the main context.
    void Update(const std::vector<uint32_t>& boards, bool atStart);
    // The boards mounted now (any thread).
    std::vector<uint32_t> Boards() const;
    // Shutting down: unmounts every board without a word and ignores later updates.
    void Close();

private:
    bool Wanted(uint32_t board) const;
    bool Mounted(uint32_t board) const;
    std::vector<uint32_t> MissingFrom(const std::vector<uint32_t>& boards) const;
    void Add(uint32_t board);
    void Remove(uint32_t board);
    GstRTSPMediaFactory* NewFactory(uint32_t board);
    std::string Address(uint32_t board) const;

    GstRTSPServer* server_;
    const Options& options_;
    uint16_t port_;
    MediaLifecycle& media_;
    const Output& output_;
    bool closed_ = false;

    mutable std::mutex mutex_;
    // Each with a reference. Changed on the main context; the numbers are also read elsewhere.
    std::map<uint32_t, GstRTSPMediaFactory*> factories_;
};

}  // namespace zep3d::serve
