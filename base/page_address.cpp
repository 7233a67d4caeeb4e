/*
 * Matches by plain text, cutting the address down to its last path segment.
 */
#include "base/page_address.h"

namespace quorvane {

bool AddressNamesPage(const std::string& url, const std::string& pageName) {
    // back() below needs a non-empty name.
    if (pageName.empty())
        return false;
    const bool needsQuery = pageName.back() == '?';
    const std::string file = needsQuery ? pageName.substr(0, pageName.size() - 1) : pageName;
    // Cut first, so a "?" inside the fragment doesn't count as a query.
    const std::string address = url.substr(0, url.find('#'));
    const std::size_t query = address.find('?');
    const std::string path = address.substr(0, query);
    if (needsQuery && query == std::string::npos)
        return false;
    // The path starts after "scheme://authority"; an address without one is a path itself.
    std::size_t pathStart = 0;
    if (const std::size_t scheme = path.find("://"); scheme != std::string::npos)
        pathStart = path.find('/', scheme + 3);
    if (pathStart == std::string::npos)
        return false;
    const std::size_t slash = path.rfind('/');
    const std::string last =
        slash == std::string::npos || slash < pathStart ? path.substr(pathStart) : path.substr(slash + 1);
    return !file.empty() && last == file;
}

} // namespace quorvane
