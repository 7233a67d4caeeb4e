#pragma once
// Small text helpers shared by the login window's background tasks.
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// Without leading and trailing blanks and control characters (everything up to ' ').
std::string_view TrimBlanks(std::string_view text);

// A whole decimal integer: optional sign and digits only, within 32 bits.
std::optional<long> ParseWholeInteger(std::string_view text);

} // namespace quorvane
