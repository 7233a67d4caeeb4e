/*
 * Decides from two version texts whether a cached file is out of date; a null pointer stands for a
 * version that is not listed.
 */
#include "resource_helper/version_compare.h"

namespace zorhelper {

namespace {
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
} // namespace

bool sameVersion(std::string_view a, std::string_view b) {
    // Equal lengths also keep b[i] in range in the loop below.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

bool needsDownload(bool listsLoaded, const std::string* serverVersion, const std::string* localVersion) {
    if (!listsLoaded || !serverVersion)
        return false;
    if (!localVersion)
        return true;
    return !sameVersion(*localVersion, *serverVersion);
}

} // namespace zorhelper
