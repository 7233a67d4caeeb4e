#pragma once
// Where the signatures that vouch for an update live: the manifest and the program each have a
// detached signature beside them on the server (same address, ".sig" added to its path). What
// they must say is the update trust rule's (update/update_trust.h).
#include <cstddef>
#include <string>

namespace quorvane {

// `url` with ".sig" added to its path, before any query or fragment.
std::string SignatureUrl(const std::string& url);

// The small updates' list of a release lies beside its program: "patches.ini" in the folder of
// the program's download address (its query and fragment dropped).
std::string PatchListUrl(const std::string& downloadUrl);
// A patch named by the list (a plain name in "patches/") at `listUrl`'s folder.
std::string PatchUrl(const std::string& listUrl, const std::string& file);

// The patch list is a few lines per earlier release.
inline constexpr std::size_t kMaxPatchListBytes = 64 * 1024;

} // namespace quorvane
