/*
 * Splits dotted version texts into numbers and compares them part by part. One parser serves both
 * the comparison and the validity test, so the two agree on what a version is.
 */
#include "signing/release_version.h"

#include <cstdint>
#include <vector>

namespace quorvane::signing {

namespace {

std::optional<std::vector<std::uint64_t>> Parts(std::string_view text) {
    std::vector<std::uint64_t> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        // Without a further dot the count is npos, which takes the rest of the text. An empty part
        // is refused, and with it "", "1..2" and "1.". Nine digits at most keep each value far
        // from overflow.
        const std::string_view part = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (part.empty() || part.size() > 9)
            return std::nullopt;
        std::uint64_t value = 0;
        for (char c : part) {
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
        }
        parts.push_back(value);
        if (dot == std::string_view::npos)
            return parts;
        start = dot + 1;
    }
}

} // namespace

std::optional<int> CompareReleaseVersions(std::string_view a, std::string_view b) {
    auto pa = Parts(a);
    auto pb = Parts(b);
    if (!pa || !pb)
        return std::nullopt;
    const std::size_t n = std::max(pa->size(), pb->size());
    pa->resize(n, 0);
    pb->resize(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        // The first differing part decides, as a number and not as text: "1.10" is newer than
        // "1.9" because 10 > 9.
        if ((*pa)[i] != (*pb)[i])
            return (*pa)[i] < (*pb)[i] ? -1 : 1;
    }
    return 0;
}

bool IsReleaseVersion(std::string_view text) {
    return Parts(text).has_value();
}

} // namespace quorvane::signing
