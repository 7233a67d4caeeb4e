#pragma once

#include "resource_helper/http_fetch.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace quorvane::helper {

class ContentHosts;
class CacheRoot;
class VersionLists;

// What the cache and the lists are to a request: the cache folder (its path rule and
// a descriptor of it), the two version lists and the hosts downloads may come from.
struct CacheAccess {
    const CacheRoot& cacheRoot;
    int cacheRootFd;
    VersionLists& lists;
    const ContentHosts& contentHosts;
};

// What one request asks of the connection.
struct RequestAction {
    enum class Kind {
        kNone,      // nothing to send (unknown command, delete, empty file)
        kReply,     // `frame` is a whole reply frame
        kSendFile,  // `frame` is the head; `fd` holds `fileSize` bytes of data to follow
        kDownload,  // fetch `url`; the reply follows from DownloadFinished
        kLoadLists, // load the version lists from `url`
    };
    Kind kind = Kind::kNone;
    std::string frame;
    int fd = -1;
    uint64_t fileSize = 0;
    std::string url;
};

// The outcome of a finished download for its connection.
struct DownloadOutcome {
    std::string head;                        // reply head, or the whole failure reply
    std::shared_ptr<const std::string> body; // data to send after the head; null on failure
    std::string key;                         // where the data is to be stored (when body)
};

// Turns request text into actions: the four commands, the cache decision, the path
// rule, and the keys of downloads. Owns the connection's `cdn`. Holds no socket.
class RequestHandler {
public:
    RequestHandler(CacheAccess cache, std::string remote);

    // One request body (UTF-8 text, fields separated by ',').
    RequestAction Handle(std::string_view body);

    DownloadOutcome DownloadFinished(const std::string& url, FetchResult result);

    const std::string& Remote() const { return remote_; }

private:
    RequestAction GetFile(const std::string& path, const std::string& base);
    RequestAction Download(const std::string& base, const std::string& path);
    void DeleteFile(const std::string& path);
    void DeletePath(const std::string& path);
    using DeleteBeneath = bool (*)(int rootFd, const std::filesystem::path& relative, std::string& error);
    void RemoveBeneath(const std::string& path, const std::string& what, DeleteBeneath remove);

    CacheAccess cache_;
    std::string remote_;
    bool hasCdn_ = false;
    std::string cdn_;
};

// Writes a downloaded file into the cache and records it in the local list. Runs off the
// connection's thread (it blocks on the disk).
void StoreDownload(const CacheAccess& cache, const std::string& remote, const std::string& key,
                   const std::shared_ptr<const std::string>& data);

} // namespace quorvane::helper
