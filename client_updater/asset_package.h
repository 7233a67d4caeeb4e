#pragma once

#include <map>
#include <optional>
#include <string>

namespace quorvane::updater {

// The updater's asset package ("update.swf" beside the launcher and the updater).
//
//   offset 0  4 bytes  magic "QVUP"
//   offset 4  1 byte   format version, 1
//   offset 5  4 bytes  length of the uncompressed payload, unsigned, big-endian
//   offset 9  ...      the payload as one zlib stream (RFC 1950)
//
// The payload is a sequence of entries, each: name length (2 bytes, big-endian), name (ASCII),
// data length (4 bytes, big-endian), data. The updater uses the entries "background" (PNG, 456 x 121)
// and "bar" (PNG, 314 x 19); unknown entries are ignored. client_updater/assets/make_assets.py writes it.
inline constexpr const char* kAssetBackground = "background";
inline constexpr const char* kAssetBar = "bar";

using AssetEntries = std::map<std::string, std::string>;

// Empty result when the package is damaged in any way (magic, version, lengths, zlib stream, entries).
std::optional<AssetEntries> ParseAssetPackage(const std::string& bytes, std::string* error = nullptr);

} // namespace quorvane::updater
