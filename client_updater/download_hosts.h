#pragma once
// The hosts the client's files come from, in order: the version file's own, then the mirrors it
// names (each once). A client file whose host fails (no connection, a failing status, a file
// larger than its limit, a digest other than the version file's) is asked of the next; the
// failures are counted per host for one log line.
#include <cstddef>
#include <string>
#include <vector>

namespace quorvane::updater {

class DownloadHosts {
public:
    // `versionFolderUrl`: where the version file lies; `mirrors` as the version file names them.
    DownloadHosts(const std::string& versionFolderUrl, const std::vector<std::string>& mirrors);

    std::size_t Count() const { return hosts_.size(); }
    const std::string& Host(std::size_t index) const { return hosts_.at(index); }
    bool IsLast(std::size_t index) const { return index + 1 >= hosts_.size(); }
    // `url` (an address on the first host) as host `index` serves it.
    std::string AddressOn(const std::string& url, std::size_t index) const;

    void CountFailure(std::size_t index) { ++failures_.at(index); }
    // "download hosts: <host> <n> failed, <host> <n> failed"; "" with a single host.
    std::string Summary() const;

private:
    std::vector<std::string> hosts_;
    std::vector<int> failures_;
};

} // namespace quorvane::updater
