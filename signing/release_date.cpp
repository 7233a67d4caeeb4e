/*
 * Checks, parses and writes the one date form used in signature files. The shape check is the gate
 * for everything else: parsing reads digits only after it has passed, and formatting runs its own
 * output through it. Times are seconds since 1970 in UTC, so the machine's time zone plays no
 * part.
 */
#include "signing/release_date.h"

#include <ctime>

namespace quorvane::signing {

namespace {

// Checks neither the digits nor the range, so call it only on text whose shape has been confirmed.
// For "2025-01-31T12:00:00Z", at 8 and n 2 give 31.
int Number(std::string_view text, std::size_t at, std::size_t n) {
    int value = 0;
    for (std::size_t i = at; i < at + n; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

} // namespace

bool IsReleaseDate(std::string_view text) {
    static constexpr std::string_view kShape = "0000-00-00T00:00:00Z";
    if (text.size() != kShape.size())
        return false;
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        // A '0' in the shape stands for any digit; every other character must match exactly.
        if (kShape[i] == '0' ? !digit : text[i] != kShape[i])
            return false;
    }
    // Days run to 31 whatever the month, and seconds to 60 to admit a leap second.
    return Number(text, 5, 2) >= 1 && Number(text, 5, 2) <= 12 && Number(text, 8, 2) >= 1 &&
           Number(text, 8, 2) <= 31 && Number(text, 11, 2) <= 23 && Number(text, 14, 2) <= 59 &&
           Number(text, 17, 2) <= 60;
}

std::optional<std::int64_t> ReleaseDateSeconds(std::string_view text) {
    if (!IsReleaseDate(text))
        return std::nullopt;
    std::tm utc{};
    // std::tm counts years from 1900 and months from 0, so January 2025 becomes 125 and 0.
    utc.tm_year = Number(text, 0, 4) - 1900;
    utc.tm_mon = Number(text, 5, 2) - 1;
    utc.tm_mday = Number(text, 8, 2);
    utc.tm_hour = Number(text, 11, 2);
    utc.tm_min = Number(text, 14, 2);
    utc.tm_sec = Number(text, 17, 2);
    // A day past the month's end (Feb 31) rolls over, as a leap second does; the order of
    // dates stays the order of their texts within any one month.
    return static_cast<std::int64_t>(timegm(&utc));
}

std::string ReleaseDateAt(std::int64_t seconds) {
    const std::time_t at = static_cast<std::time_t>(seconds);
    std::tm utc{};
    if (!gmtime_r(&at, &utc))
        return {};
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    // A year that does not come out as four digits changes the length, so the shape check turns it
    // into "".
    return IsReleaseDate(text) ? std::string(text) : std::string();
}

std::int64_t CurrentSeconds() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

std::string CurrentReleaseDate() {
    return ReleaseDateAt(CurrentSeconds());
}

} // namespace quorvane::signing
