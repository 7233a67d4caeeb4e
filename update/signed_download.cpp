/*
 * Builds a signature's address by extending the path and putting any query or fragment back behind
 * it.
 */
#include "update/signed_download.h"

#include "signing/detached_signature.h"

namespace quorvane {

std::string SignatureUrl(const std::string& url) {
    std::size_t end = url.find_first_of("?#");
    if (end == std::string::npos)
        return signing::SignatureFileName(url);
    // For example, "a/b?x=1" becomes "a/b.sig?x=1".
    return signing::SignatureFileName(url.substr(0, end)) + url.substr(end);
}

} // namespace quorvane
