#pragma once

#include <string>
#include <string_view>

namespace quorvane::updater {

// MD5 of the bytes as 32 lower-case hexadecimal digits (the platform's machine key).
std::string Md5Hex(std::string_view bytes);
// SHA-256 of the bytes as 64 lower-case hexadecimal digits (the client files).
std::string Sha256Hex(std::string_view bytes);
// Whether `text` is a SHA-256 digest text (64 hexadecimal digits, either case).
bool IsSha256Text(std::string_view text);

// Published digests are compared with ours without regard to letter case.
bool DigestsEqual(std::string_view a, std::string_view b);

} // namespace quorvane::updater
