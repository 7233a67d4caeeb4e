#include "update/signed_download.h"

#include "signing/detached_signature.h"
#include "update/patch_list.h"

namespace quorvane {

std::string SignatureUrl(const std::string& url) {
    std::size_t end = url.find_first_of("?#");
    if (end == std::string::npos)
        return signing::SignatureFileName(url);
    return signing::SignatureFileName(url.substr(0, end)) + url.substr(end);
}

namespace {

std::string FolderOf(const std::string& url) {
    const std::string path = url.substr(0, url.find_first_of("?#"));
    return path.substr(0, path.rfind('/') + 1);
}

} // namespace

std::string PatchListUrl(const std::string& downloadUrl) {
    return FolderOf(downloadUrl) + kPatchListFileName;
}

std::string PatchUrl(const std::string& listUrl, const std::string& file) {
    return FolderOf(listUrl) + file;
}

} // namespace quorvane
