#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quorvane::helper {

// Writes `data` to a fresh file beside `target` and renames it over `target`, so a
// reader (or a process killed half-way) sees either the old content or the new one,
// never a part. With `durable`, the data and the rename reach the disk before return.
bool ReplaceFileAtomically(const std::filesystem::path& target, std::string_view data, bool durable,
                           std::string& error);

// Writes `data` as `target` (created or truncated).
bool WriteWholeFile(const std::filesystem::path& target, std::string_view data, bool durable,
                    std::string& error);

// Reads the whole file; a file larger than `maxBytes` is an error.
bool ReadWholeFile(const std::filesystem::path& path, std::string& data, std::string& error,
                   std::size_t maxBytes = SIZE_MAX);

} // namespace quorvane::helper
