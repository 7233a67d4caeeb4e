/*
 * Derives the addresses of files that lie beside a known download, without fetching anything.
 */
#include "update/signed_download.h"

#include "signing/detached_signature.h"
#include "update/patch_list.h"
#include "update/release_listing.h"

namespace quorvane {

// The suffix goes on the path, ahead of the first "?" or "#": "rel/app.bin?v=2" becomes
// "rel/app.bin.sig?v=2".
std::string SignatureUrl(const std::string& url) {
    std::size_t end = url.find_first_of("?#");
    if (end == std::string::npos)
        return signing::SignatureFileName(url);
    return signing::SignatureFileName(url.substr(0, end)) + url.substr(end);
}

std::string PatchListUrl(const std::string& downloadUrl) {
    return BesideManifest(downloadUrl, kPatchListFileName);
}

std::string PatchUrl(const std::string& listUrl, const std::string& file) {
    return BesideManifest(listUrl, file);
}

} // namespace quorvane
