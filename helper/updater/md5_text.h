#pragma once

#include <string>
#include <string_view>

namespace quorvane::updater {

// MD5 of the bytes as 32 lower-case hexadecimal digits.
std::string md5Hex(std::string_view bytes);

// Published digests are compared with ours without regard to letter case.
bool digestsEqual(std::string_view a, std::string_view b);

} // namespace quorvane::updater
