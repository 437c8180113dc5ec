// SPDX-License-Identifier: LGPL-2.1-or-later
// FNV-1a of a name: short, stable keys for names of boards and board spaces in the names of
// system objects (shared memory, locks).
#pragma once

#include <cstdint>
#include <string_view>

namespace zep3d::wire {

inline uint32_t NameHash32(std::string_view name) {
    uint32_t hash = 2166136261u;
    for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
    return hash;
}

inline uint64_t NameHash64(std::string_view name) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

}  // namespace zep3d::wire
