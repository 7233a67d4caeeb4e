#pragma once
// Where the client updater finds the key listings that say which keys sign releases: the site's
// own, beside the launcher's manifest. A site lays the launcher and the client out side by side
// ("<base>/launcher/", "<base>/client/", the platform data's "cdn" being the latter), so the
// listings lie at "<base>/launcher/keys/": one folder for the launcher and the client alike.
#include <string>

namespace quorvane::updater {

// The folder (ending in "/") of the key listings for content below `cdn`: the folder above it +
// "launcher/keys/"; for a `cdn` that is a host alone, that host's "launcher/keys/".
std::string SiteKeyListingsFolder(const std::string& cdn);

} // namespace quorvane::updater
