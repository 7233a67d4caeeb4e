#pragma once
// Where the signatures that vouch for an update live: the manifest and the program each have a
// detached signature beside them on the server (same address, ".sig" added to its path). What
// they must say is the update trust rule's (update/update_trust.h).
#include <string>

namespace quorvane {

// `url` with ".sig" added to its path, before any query or fragment.
std::string SignatureUrl(const std::string& url);

} // namespace quorvane
