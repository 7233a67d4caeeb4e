#include "client_updater/download_hosts.h"

#include "update/release_listing.h"

#include <algorithm>

namespace quorvane::updater {

DownloadHosts::DownloadHosts(const std::string& versionFolderUrl, const std::vector<std::string>& mirrors)
    : hosts_{OriginOf(versionFolderUrl)} {
    for (std::string mirror : mirrors) {
        while (mirror.ends_with("/"))
            mirror.pop_back();
        if (std::find(hosts_.begin(), hosts_.end(), mirror) == hosts_.end())
            hosts_.push_back(std::move(mirror));
    }
    failures_.assign(hosts_.size(), 0);
}

std::string DownloadHosts::AddressOn(const std::string& url, std::size_t index) const {
    return index == 0 ? url : OnHost(url, hosts_.at(index));
}

std::string DownloadHosts::Summary() const {
    if (hosts_.size() < 2)
        return {};
    std::string line = "download hosts:";
    for (std::size_t i = 0; i < hosts_.size(); ++i)
        line += (i ? ", " : " ") + hosts_[i] + " " + std::to_string(failures_[i]) + " failed";
    return line;
}

} // namespace quorvane::updater
