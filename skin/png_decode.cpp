#include "skin/png_decode.h"

#include <bit>
#include <cstring>
#include <limits>
#include <png.h>

namespace quorvane {
namespace {

// The same rounding as Qt's qPremultiply, so a preloaded picture and one Qt decodes itself are
// the same pixels.
std::uint32_t Premultiply(std::uint32_t argb) {
    const std::uint32_t alpha = argb >> 24;
    std::uint32_t redBlue = (argb & 0xff00ffU) * alpha;
    redBlue = ((redBlue + ((redBlue >> 8) & 0xff00ffU) + 0x800080U) >> 8) & 0xff00ffU;
    std::uint32_t green = ((argb >> 8) & 0xffU) * alpha;
    green = (green + ((green >> 8) & 0xffU) + 0x80U) & 0xff00U;
    return (alpha << 24) | green | redBlue;
}

std::uint32_t BigEndian32(const unsigned char* at) {
    return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) | (std::uint32_t{at[2]} << 8) | at[3];
}

// libpng's simplified reader brings a picture that declares its gamma to sRGB, where Qt keeps
// the stored values; such a picture is left to Qt so both roads give the same pixels.
bool DeclaresGamma(std::span<const unsigned char> bytes) {
    constexpr std::size_t kSignature = 8;
    for (std::size_t at = kSignature; at + 8 <= bytes.size();) {
        const std::uint32_t length = BigEndian32(&bytes[at]);
        const unsigned char* type = &bytes[at + 4];
        if (std::memcmp(type, "gAMA", 4) == 0)
            return true;
        if (std::memcmp(type, "IDAT", 4) == 0 || length > bytes.size())
            return false;
        at += std::size_t{length} + 12;
    }
    return false;
}

// Frees the simplified reader's state on every way out of the decode.
class PngImage {
public:
    PngImage() {
        std::memset(&image_, 0, sizeof image_);
        image_.version = PNG_IMAGE_VERSION;
    }
    ~PngImage() { png_image_free(&image_); }
    PngImage(const PngImage&) = delete;
    PngImage& operator=(const PngImage&) = delete;
    png_image* Get() { return &image_; }

private:
    png_image image_;
};

} // namespace

std::optional<PremultipliedPicture> DecodePngPremultiplied(std::span<const unsigned char> bytes) {
    if (bytes.empty())
        return std::nullopt;
    PngImage png;
    png_image* image = png.Get();
    if (!png_image_begin_read_from_memory(image, bytes.data(), bytes.size()))
        return std::nullopt;
    // The simplified reader takes 16-bit samples as linear light and converts them; Qt does not.
    if ((image->format & PNG_FORMAT_FLAG_LINEAR) != 0 || DeclaresGamma(bytes))
        return std::nullopt;
    image->format = std::endian::native == std::endian::little ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    constexpr auto kMaxSide = static_cast<png_uint_32>(std::numeric_limits<int>::max() / 4);
    if (image->width == 0 || image->height == 0 || image->width > kMaxSide || image->height > kMaxSide)
        return std::nullopt;
    PremultipliedPicture picture;
    picture.width = static_cast<int>(image->width);
    picture.height = static_cast<int>(image->height);
    picture.pixels.resize(std::size_t{image->width} * image->height);
    if (!png_image_finish_read(image, nullptr, picture.pixels.data(), 0, nullptr))
        return std::nullopt;
    for (std::uint32_t& pixel : picture.pixels)
        pixel = Premultiply(pixel);
    return picture;
}

} // namespace quorvane
