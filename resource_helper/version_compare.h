#pragma once

#include <string>
#include <string_view>

namespace zorhelper {

// Version texts (MD5 hex) compare without regard to letter case.
bool sameVersion(std::string_view a, std::string_view b);

// Whether a cached copy must be fetched again. Lists not loaded, or a file the server
// does not list: hand out the cached copy. Listed but unknown locally, or a different
// version: download.
bool needsDownload(bool listsLoaded, const std::string* serverVersion, const std::string* localVersion);

} // namespace zorhelper
