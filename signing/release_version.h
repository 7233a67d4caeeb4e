#pragma once
// Release versions as the manifests carry them: decimal numbers joined by dots ("1.0.8.0"). Signed
// into the manifest, they let an update check refuse an older release offered as new.
#include <optional>
#include <string_view>

namespace quorvane::signing {

// Negative, zero or positive as `a` is older than, equal to or newer than `b`; missing trailing
// parts count as 0 ("1.2" equals "1.2.0"). Nothing when either text is not such a version.
std::optional<int> CompareReleaseVersions(std::string_view a, std::string_view b);

bool IsReleaseVersion(std::string_view text);

} // namespace quorvane::signing
