#pragma once
#include <string>
#include <string_view>

namespace quorvane {

// Appends `bytes` to `path` (created 0644 when missing) with one open, one write and one
// close: with O_APPEND another process's appended lines stay whole. False when the file
// cannot be opened or not everything was written.
bool AppendToFile(const std::string& path, std::string_view bytes);

} // namespace quorvane
