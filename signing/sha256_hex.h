#pragma once
// SHA-256 as 64 lower-case hexadecimal digits: how listings name a file's exact bytes.
#include <string>
#include <string_view>

namespace quorvane::signing {

// "" when the library fails.
std::string Sha256Hex(std::string_view bytes);

// Whether `text` is 64 lower-case hexadecimal digits.
bool IsSha256Hex(std::string_view text);

} // namespace quorvane::signing
