#include "client_updater/site_key_listings.h"

namespace quorvane::updater {

std::string SiteKeyListingsFolder(const std::string& cdn) {
    std::string address = cdn.substr(0, cdn.find_first_of("?#"));
    while (address.ends_with("/"))
        address.pop_back();
    const std::size_t scheme = address.find("://");
    const std::size_t pathStart = address.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    if (pathStart != std::string::npos)
        address.erase(address.rfind('/'));
    return address + "/launcher/keys/";
}

} // namespace quorvane::updater
