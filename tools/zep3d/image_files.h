// SPDX-License-Identifier: LGPL-2.1-or-later
// Frames as files: PNG, BMP (the viewer's writer) or the raw bytes, by the file's extension.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace zep3d::tool {

enum class ImageFormat { kPng, kBmp, kRaw };

// ".png", ".bmp", ".raw" or ".yuv" (either case); a usage error for anything else.
ImageFormat FormatOfPath(const std::filesystem::path& path);

// The picture type codes of the viewer, by name ("uyvy", "uyvy-16", "yuy2", "yuy2-16").
std::optional<int32_t> PictureTypeOfName(std::string_view name);
const char* PictureTypeName(int32_t pictureType);

// Writes one packed 4:2:2 frame of width × height (2 bytes per pixel, rows back to back) as
// `format`; the file appears whole or not at all (a Failure names what went wrong).
void WriteFrame(const std::filesystem::path& path, ImageFormat format,
                std::span<const uint8_t> frame, int width, int height, int32_t pictureType);

}  // namespace zep3d::tool
