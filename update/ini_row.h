#pragma once
// Several keys of one INI section written with one read and one replacement of the file.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvane {

using IniValues = std::vector<std::pair<std::string_view, std::string>>;

// Sets `values` in `section` in the given order, with the rules of IniWriteString: the
// file is created when missing, one that exists but cannot be read is left alone, and the
// text is written beside the file and renamed over it (written in place when that fails).
// Every other byte of the file stays. False when the file cannot be written.
bool IniWriteStrings(const std::string& path, std::string_view section, const IniValues& values);

} // namespace quorvane
