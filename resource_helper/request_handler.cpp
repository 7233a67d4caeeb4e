#include "resource_helper/request_handler.h"

#include "resource_helper/beneath.h"
#include "resource_helper/cache_policy.h"
#include "resource_helper/content_hosts.h"
#include "resource_helper/debug_log.h"
#include "resource_helper/path_rule.h"
#include "resource_helper/reply_frame.h"
#include "resource_helper/request_text.h"
#include "resource_helper/version_lists.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane::helper {

namespace {

const std::string kRefusedText = "refused: path outside the cache folder ";
const std::string kHostText = "refused: host not among the content hosts ";

// The path rule: lexically below the cache folder, and no symbolic link on the way
// (the last component included) leads out of it. Nothing when the path is refused.
std::optional<std::filesystem::path> Confine(const CacheAccess& cache, const std::string& requested) {
    auto relative = cache.cacheRoot.Relative(requested);
    if (!relative)
        return std::nullopt;
    int fd = OpenBeneath(cache.cacheRootFd, *relative, O_PATH);
    if (fd >= 0)
        ::close(fd);
    else if (errno == EXDEV || errno == ELOOP)
        return std::nullopt;
    return relative;
}

// A read of a regular file on a local file system comes back short only at its end, so
// one pread that returns less than asked for has the whole of a small file; a full read
// sends the caller to the large-file path. This saves the second pread (the one that
// returns 0) of every cache hit.
bool ReadSmall(int fd, char* into, uint64_t size, uint64_t& got) {
    ssize_t n;
    do
        n = pread(fd, into, size, 0);
    while (n < 0 && errno == EINTR);
    got = n > 0 ? static_cast<uint64_t>(n) : 0;
    return n >= 0;
}

RequestAction ReplyWith(std::string frame) {
    RequestAction action;
    action.kind = RequestAction::Kind::kReply;
    action.frame = std::move(frame);
    return action;
}

} // namespace

void StoreDownload(const CacheAccess& cache, const std::string& remote, const std::string& key,
                   const std::shared_ptr<const std::string>& data) {
    auto relative = cache.cacheRoot.Relative(key);
    if (!relative) {
        Report("loader:" + kRefusedText + key);
        return;
    }
    std::string error;
    if (!StoreFileBeneath(cache.cacheRootFd, *relative, *data, error)) {
        Report("loader:" + error);
        return;
    }
    cache.lists.RecordStored(key);
    ReportFor(remote, "创建文件成功" + key);
}

RequestHandler::RequestHandler(CacheAccess cache, std::string remote)
    : cache_(cache), remote_(std::move(remote)) {}

RequestAction RequestHandler::Handle(std::string_view body) {
    std::string text = DecodeUtf8Lossy(body);
    auto fields = SplitFields(text);
    const std::string_view command = fields[0];
    if (command == "getfile" && fields.size() == 3) {
        std::string path(fields[1]);
        ReportFor(remote_, "请求加载资源" + path);
        return GetFile(path, std::string(fields[2]));
    }
    if (command == "initmd5" && fields.size() == 2) {
        if (!cache_.contentHosts.Allows(fields[1])) {
            ReportFor(remote_, kHostText + std::string(fields[1]));
            return {};
        }
        RequestAction action;
        action.kind = RequestAction::Kind::kLoadLists;
        action.url = fields[1];
        return action;
    }
    if (command == "delfile" && fields.size() == 2)
        DeleteFile(std::string(fields[1]));
    else if (command == "delpath" && fields.size() == 2)
        DeletePath(std::string(fields[1]));
    return {};
}

RequestAction RequestHandler::GetFile(const std::string& path, const std::string& base) {
    auto relative = cache_.cacheRoot.Relative(path);
    int fd = relative ? OpenBeneath(cache_.cacheRootFd, *relative, O_RDONLY | O_NONBLOCK | O_NOCTTY) : -1;
    if (!relative || (fd < 0 && (errno == EXDEV || errno == ELOOP))) {
        ReportFor(remote_, kRefusedText + path);
        return ReplyWith(FailureReply(path));
    }
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR))
        return Download(base, path);
    if (fd >= 0 && cache_.lists.IsStale(path)) {
        ::close(fd);
        return Download(base, path);
    }
    // One read tells a small file (the usual case) from a large one without asking for
    // its size: system calls are most of the cost of a cache hit.
    static thread_local std::unique_ptr<char[]> scratch(new char[kInlineFileLimit + 1]);
    char* data = scratch.get();
    uint64_t got = 0;
    bool readOk = fd >= 0;
    if (readOk && !ReadSmall(fd, data, kInlineFileLimit + 1, got)) {
        if (errno == EISDIR) { // a directory is no cached file
            ::close(fd);
            return Download(base, path);
        }
        readOk = false;
    }
    CopyUse use = UseOfCachedCopy(readOk, got);
    if (use == CopyUse::kRefetch) {
        // Fetch the file again rather than leave the client waiting.
        ::close(fd);
        return Download(base, path);
    }
    Report("准备读取文件" + path);
    RequestAction action;
    if (use == CopyUse::kStream) {
        struct stat st {};
        if (fstat(fd, &st) == 0 && Streamable(S_ISREG(st.st_mode), static_cast<uint64_t>(st.st_size))) {
            got = static_cast<uint64_t>(st.st_size);
            action.kind = RequestAction::Kind::kSendFile;
            action.frame = ReplyHead(path, static_cast<uint32_t>(got));
            action.fd = fd;
            action.fileSize = got;
            fd = -1;
        } else {
            use = CopyUse::kFail;
        }
    }
    if (fd >= 0)
        ::close(fd);
    Report("读取文件完毕" + path);
    if (use == CopyUse::kFail)
        return ReplyWith(FailureReply(path));
    if (use == CopyUse::kInline) {
        // The reply gets its own copy: the read buffer is this function's alone.
        std::size_t headSize = ReplyHeadSize(path);
        std::string frame(headSize + got, '\0');
        PutReplyHead(frame.data(), path, static_cast<uint32_t>(got));
        std::memcpy(frame.data() + headSize, data, got);
        return ReplyWith(std::move(frame));
    }
    return action;
}

RequestAction RequestHandler::Download(const std::string& base, const std::string& path) {
    // The check is on the whole address: the path is joined to the base as it is, so it
    // could otherwise carry the address elsewhere ("@other.host/...").
    std::string url = base + path;
    if (!cache_.contentHosts.Allows(url)) {
        ReportFor(remote_, kHostText + url);
        return ReplyWith(FailureReply(path));
    }
    if (!hasCdn_) {
        hasCdn_ = true;
        cdn_ = base;
    }
    RequestAction action;
    action.kind = RequestAction::Kind::kDownload;
    action.url = std::move(url);
    return action;
}

DownloadOutcome RequestHandler::DownloadFinished(const std::string& url, FetchResult result) {
    OutputDebugLog("DownloadDataCallback");
    DownloadOutcome outcome;
    outcome.key = StoreKeyFor(url, cdn_);
    if (result.ok && !result.body && !result.data.empty())
        result.body = std::make_shared<const std::string>(std::move(result.data));
    if (result.ok && result.body && !result.body->empty()) {
        ReportFor(remote_, "下载文件成功" + url);
        outcome.body = std::move(result.body);
        outcome.head = ReplyHead(outcome.key, static_cast<uint32_t>(outcome.body->size()));
    } else {
        outcome.head = FailureReply(outcome.key);
        ReportFor(remote_, "下载文件失败Callback" + outcome.key);
    }
    return outcome;
}

void RequestHandler::DeleteFile(const std::string& path) {
    RemoveBeneath(path, "资源", DeleteFileBeneath);
}

void RequestHandler::DeletePath(const std::string& path) {
    RemoveBeneath(path, "目录", DeleteTreeBeneath);
}

// `what` names the kind of entry in the log lines ("资源" a file, "目录" a folder).
void RequestHandler::RemoveBeneath(const std::string& path, const std::string& what, DeleteBeneath remove) {
    Report(remote_ + "请求删除" + what + path);
    std::string error;
    auto relative = Confine(cache_, path);
    if (!relative)
        error = kRefusedText + path;
    else
        remove(cache_.cacheRootFd, *relative, error);
    if (!error.empty())
        Report(remote_ + "请求 删除" + what + path + " error : " + error,
               "请求删除" + what + path + " error ：" + error);
}

} // namespace quorvane::helper
