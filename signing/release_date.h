#pragma once
// The one form dates take in signature files: UTC as "YYYY-MM-DDTHH:MM:SSZ". Dates of this form
// order as texts do; for arithmetic they become seconds since 1970.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::signing {

// Whether `text` is a date of that form ("2025-01-31T12:00:00Z").
bool IsReleaseDate(std::string_view text);

// The date's seconds since 1970 (UTC); nothing for a text that is no such date.
std::optional<std::int64_t> ReleaseDateSeconds(std::string_view text);
// The date of `seconds` since 1970 (UTC); "" when it does not fit the form (a year outside 1000..9999).
std::string ReleaseDateAt(std::int64_t seconds);

// The current time as a date.
std::int64_t CurrentSeconds();
std::string CurrentReleaseDate();

} // namespace quorvane::signing
