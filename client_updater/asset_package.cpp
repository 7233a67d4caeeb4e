/*
 * Unpacks an asset package held in memory into entries keyed by name. A nine-byte header (four
 * magic bytes, a version byte, the unpacked size) precedes one zlib stream. Unpacked, that is a
 * run of entries: two-byte name length, name, four-byte data length, data, with numbers in
 * big-endian order. Any damage rejects the whole package, so no partial result gets out.
 */
#include "client_updater/asset_package.h"

#include <cstdint>
#include <cstring>
#include <zlib.h>

namespace quorvane::updater {

namespace {

constexpr char kMagic[4] = {'Q', 'V', 'U', 'P'};
constexpr unsigned char kFormatVersion = 1;
constexpr size_t kHeaderSize = 9;
// Two small pictures; anything far bigger is not ours.
constexpr std::uint32_t kMaxPayload = 16u * 1024 * 1024;

std::uint32_t ReadBigEndian(const std::string& bytes, size_t offset, size_t width) {
    std::uint32_t value = 0;
    // The bytes 01 02 give 1 * 256 + 2 = 258. The unsigned cast keeps bytes from 0x80 up from
    // sign-extending over the higher bits.
    for (size_t i = 0; i < width; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
    return value;
}

std::optional<AssetEntries> Fail(std::string* error, const char* why) {
    if (error)
        *error = why;
    return std::nullopt;
}

} // namespace

std::optional<AssetEntries> ParseAssetPackage(const std::string& bytes, std::string* error) {
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return Fail(error, "not an asset package");
    if (static_cast<unsigned char>(bytes[4]) != kFormatVersion)
        return Fail(error, "unknown asset package version");
    std::uint32_t payloadSize = ReadBigEndian(bytes, 5, 4);
    // Tested before the buffer is allocated, since the size is only the header's claim.
    if (payloadSize > kMaxPayload)
        return Fail(error, "asset package too large");

    std::string payload(payloadSize, '\0');
    uLongf produced = payloadSize;
    int rc =
        uncompress(reinterpret_cast<Bytef*>(payload.data()), &produced,
                   reinterpret_cast<const Bytef*>(bytes.data() + kHeaderSize), bytes.size() - kHeaderSize);
    // A stream shorter than announced still gives Z_OK, so the produced length is compared as
    // well.
    if (rc != Z_OK || produced != payloadSize)
        return Fail(error, "asset package stream damaged");

    AssetEntries entries;
    size_t pos = 0;
    while (pos < payload.size()) {
        if (payload.size() - pos < 2)
            return Fail(error, "asset entry header cut short");
        size_t nameLength = ReadBigEndian(payload, pos, 2);
        pos += 2;
        // The extra 4 covers the data length field read after the name. Subtracting pos, which
        // never passes the end, cannot wrap.
        if (payload.size() - pos < nameLength + 4)
            return Fail(error, "asset entry name cut short");
        std::string name = payload.substr(pos, nameLength);
        pos += nameLength;
        size_t dataLength = ReadBigEndian(payload, pos, 4);
        pos += 4;
        if (payload.size() - pos < dataLength)
            return Fail(error, "asset entry data cut short");
        entries[name] = payload.substr(pos, dataLength);
        pos += dataLength;
    }
    return entries;
}

} // namespace quorvane::updater
