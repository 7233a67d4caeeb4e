#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorvane::updater {

// The content server's signed version file:
//   {"version": client release version, "wgver": the folder it is published in,
//    "exe_sha256": SHA-256 of the client executable, "swf_sha256": SHA-256 of its movie,
//    "mirrors": ["https://m1.example.org", ...]}   (optional)
// The version only ever rises; the updater refuses one older than it has accepted before.
// "mirrors" are download hosts tried in order after the version file's own, each a copy of the
// site ("http(s)://host[:port]" with an optional path prefix, as the launcher's release listing
// names them); updaters that know no mirrors read past the field.
struct RemoteVersion {
    std::string version;
    std::string wgver;
    std::string exeSha256;
    std::string swfSha256;
    std::vector<std::string> mirrors;
};

// Empty result when the text is not such an object: every field a text, the version a release
// version, both digests SHA-256 texts and the mirrors, when named, a list of download hosts.
std::optional<RemoteVersion> ParseVersionFile(const std::string& text, std::string* error = nullptr);

struct UpdateNeed {
    bool exeDiffers = false;
    bool swfDiffers = false;
    bool Any() const { return exeDiffers || swfDiffers; }
};

// A local digest that could not be computed is the empty text and so differs from any published one.
UpdateNeed CompareVersions(const RemoteVersion& remote, const std::string& localExeSha256,
                           const std::string& localSwfSha256);

} // namespace quorvane::updater
