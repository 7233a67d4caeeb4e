/*
 * Pure decisions about cached copies: whether versions match, whether to download, how to send a
 * copy and which key to store it under.
 */
#include "resource_helper/cache_policy.h"

#include <climits>

namespace zorhelper {

namespace {
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
} // namespace

bool sameVersion(std::string_view a, std::string_view b) {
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

CopyUse useOfCachedCopy(bool readOk, uint64_t firstReadBytes) {
    if (!readOk)
        return CopyUse::Fail;
    if (firstReadBytes == 0)
        return CopyUse::Refetch;
    // The one byte read past the limit tells the cases apart: 65536 bytes is the whole file, 65537
    // means more may follow.
    return firstReadBytes <= kInlineFileLimit ? CopyUse::Inline : CopyUse::Stream;
}

bool streamable(bool regularFile, uint64_t size) {
    return regularFile && size <= INT32_MAX;
}

std::string storeKeyFor(const std::string& url, const std::string& contentBase) {
    if (contentBase.empty())
        return url;
    std::string key;
    std::size_t from = 0;
    // Starts again behind each match, so "aabb" without "ab" gives "ab", which is not cut again.
    // An empty base would match without advancing, hence the early return.
    for (std::size_t at; (at = url.find(contentBase, from)) != std::string::npos;
         from = at + contentBase.size())
        key.append(url, from, at - from);
    key.append(url, from);
    return key;
}

} // namespace zorhelper
