#pragma once
// The release listing: the operator's controls over one launcher release, published beside the
// version manifest as "release.ini" with a dated signature ("release.ini.sig"). The manifest
// stays as older launchers read it; the listing names the manifest it controls (its version and
// the SHA-256 of its exact bytes), so a listing of one release never steers another.
//
//   format=1
//   version=2.1.0                  the manifest's version
//   manifest-sha256=<64 hex>       SHA-256 of the manifest's bytes as served
//   channel=stable                 stable or beta: the channel this manifest is for
//   share=25                       percent of launchers offered the release, 0 (halted) to 100,
//                                  up to two decimals
//   critical=0                     1: offered to every launcher, and it must update
//   minimum-version=1.0.9.0        optional: running versions below it must update
//   mirror=https://m1.example.org  optional, repeated, in order: download hosts after the
//                                  manifest's own
//
// Lines are "key=value"; unknown keys of the same format are ignored, so a field can be added
// without a new format. A listing of a later format is not read at all.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

inline constexpr int kReleaseListingFormat = 1;
inline constexpr const char* kReleaseListingFileName = "release.ini";
// The share in hundredths of a percent: a launcher's place is one of these steps.
inline constexpr int kShareSteps = 10000;

struct ReleaseListing {
    int format = kReleaseListingFormat;
    std::string version;
    std::string manifestSha256;
    std::string channel = "stable";
    int shareSteps = kShareSteps; // 0 to kShareSteps
    bool critical = false;
    std::string minimumVersion; // "" none
    std::vector<std::string> mirrors;
};

struct ParsedReleaseListing {
    std::optional<ReleaseListing> listing; // nothing when refused or of a later format
    int format = 0;                        // as the listing says (0: it says none readable)
    std::string error;                     // why it was refused
    bool LaterFormat() const { return format > kReleaseListingFormat; }
};

ParsedReleaseListing ParseReleaseListing(std::string_view text);

// The listing's text; nothing (with a reason) when a field could not be read back as written.
std::optional<std::string> ComposeReleaseListing(const ReleaseListing& listing, std::string* error);

// "25", "0.5", "100" -> hundredths of a percent; nothing for anything else.
std::optional<int> ParseSharePercent(std::string_view text);
std::string SharePercentText(int shareSteps);

// A download host: "http(s)://host[:port]" with an optional path prefix, no query.
bool IsDownloadHost(std::string_view host);
// "scheme://host[:port]" of an address; "" when it has none.
std::string OriginOf(std::string_view url);
// `url` with its origin replaced by `host` (whose path prefix goes before the address's path).
std::string OnHost(std::string_view url, std::string_view host);

// The address of a file beside the manifest (or any other file): `manifestUrl` without its query
// and fragment, its last part replaced by `name` (which may hold a folder: "beta/loginver.html";
// "" gives the folder itself). An address without a slash has no folder: `name` alone.
std::string BesideManifest(std::string_view manifestUrl, std::string_view name);

// The manifest address of `channel`: the stable one as it is, the beta one in "beta/" beside it
// (with the same query).
std::string ChannelManifestUrl(std::string_view manifestUrl, std::string_view channel);

} // namespace quorvane
