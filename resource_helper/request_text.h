#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvane::helper {

// Request bodies are UTF-8; malformed sequences become U+FFFD, as a lenient decoder
// followed by re-encoding would leave them.
std::string DecodeUtf8Lossy(std::string_view bytes);

// Splits at every ',' (no escaping): "a,,b" gives three fields, "" gives one.
std::vector<std::string_view> SplitFields(std::string_view text);

std::string AsciiLower(std::string_view text);

} // namespace quorvane::helper
