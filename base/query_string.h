#pragma once
// Reading `key=value&key=value` texts: the command line and the query part of the
// addresses the pages navigate to. Nothing is decoded or trimmed.
#include <string>
#include <string_view>
#include <utility>

namespace quorvane {

// The value of `key`, or empty. A plain substring search for "key=", so only the first
// occurrence counts and "xzoneid=5" yields 5 for "zoneid"; when the search fails the whole
// text is examined, which lets a differently-cased key match only as the very first pair.
std::string GetParam(std::string_view text, std::string_view key);

// The text before and after the first `separator`; the right part skips exactly one
// character. Without the separator the left part is empty and the right the whole text.
std::pair<std::string, std::string> SplitAt(std::string_view text, std::string_view separator);

// Every byte but the unreserved A-Z a-z 0-9 - . _ ~ as %XX (upper-case hex).
std::string PercentEncode(std::string_view text);

} // namespace quorvane
