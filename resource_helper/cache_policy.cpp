/*
 * Decides, without touching files or sockets, when a cached copy is stale, how it is sent and
 * under which key a download is kept. The functions keep no state and depend only on their
 * arguments.
 */
#include "resource_helper/cache_policy.h"

#include <climits>

namespace quorvane::helper {

namespace {
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
} // namespace

bool SameVersion(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

bool NeedsDownload(bool listsLoaded, const std::string* serverVersion, const std::string* localVersion) {
    if (!listsLoaded || !serverVersion)
        return false;
    if (!localVersion)
        return true;
    return !SameVersion(*localVersion, *serverVersion);
}

CopyUse UseOfCachedCopy(bool readOk, uint64_t firstReadBytes) {
    if (!readOk)
        return CopyUse::kFail;
    if (firstReadBytes == 0)
        return CopyUse::kRefetch;
    // Reading one byte past the limit tells the cases apart: 65536 bytes go inline, 65537 are
    // streamed.
    return firstReadBytes <= kInlineFileLimit ? CopyUse::kInline : CopyUse::kStream;
}

bool Streamable(bool regularFile, uint64_t size) {
    return regularFile && size <= INT32_MAX;
}

std::string StoreKeyFor(const std::string& url, const std::string& contentBase) {
    // An empty base would match without moving `from`, and the loop below would not end.
    if (contentBase.empty())
        return url;
    std::string key;
    std::size_t from = 0;
    for (std::size_t at; (at = url.find(contentBase, from)) != std::string::npos;
         from = at + contentBase.size())
        key.append(url, from, at - from);
    // The joined pieces are not searched again: with base "ab", "xaabby" becomes "xaby".
    key.append(url, from);
    return key;
}

} // namespace quorvane::helper
