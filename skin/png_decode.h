#pragma once
// A PNG decoder with no Qt in it, for decoding on a thread of its own while the application
// object is being constructed: Qt's image readers look up format plug-ins through the
// application's library paths, which that construction writes at the same time.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quorvane {

// Pixels in the layout of QImage::Format_ARGB32_Premultiplied: one native 32-bit value
// 0xAARRGGBB per pixel, rows top to bottom without padding.
struct PremultipliedPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// Decodes an 8-bit PNG (grey, palette, RGB, interlaced, with or without alpha) into
// premultiplied ARGB with the rounding Qt uses, so the result equals Qt's own decode followed
// by its conversion. Nothing for bytes that are not a whole PNG, and nothing for a picture whose
// pixels the two would give differently (16-bit samples, a declared gamma): the caller then
// lets Qt decode it on the main thread.
std::optional<PremultipliedPicture> DecodePngPremultiplied(std::span<const unsigned char> bytes);

} // namespace quorvane
