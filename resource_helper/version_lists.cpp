#include "resource_helper/version_lists.h"

#include "resource_helper/cache_policy.h"
#include "resource_helper/debug_log.h"
#include "resource_helper/file_store.h"
#include "resource_helper/request_text.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <unistd.h>

namespace quorvane::helper {

namespace {

class Stopwatch {
public:
    std::string ElapsedMs() const {
        auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_);
        return std::to_string(ms.count() & 0x7FFFFFFF);
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// The server's last answer: its validators, a blank line, its body as received.
struct KeptList {
    std::string etag;
    std::string lastModified;
    std::string body;
};

std::optional<KeptList> ParseKeptList(const std::string& text) {
    const std::size_t end = text.find("\n\n");
    if (end == std::string::npos)
        return std::nullopt;
    KeptList kept;
    std::size_t at = 0;
    while (at < end) {
        std::size_t eol = text.find('\n', at);
        std::string_view line(text.data() + at, std::min(eol, end) - at);
        if (line.rfind("etag: ", 0) == 0)
            kept.etag = line.substr(6);
        else if (line.rfind("last-modified: ", 0) == 0)
            kept.lastModified = line.substr(15);
        at = eol + 1;
    }
    kept.body = text.substr(end + 2);
    if (kept.body.empty() || (kept.etag.empty() && kept.lastModified.empty()))
        return std::nullopt;
    return kept;
}

std::string KeptListText(const FetchResult& answer) {
    std::string text;
    if (!answer.etag.empty())
        text += "etag: " + answer.etag + "\n";
    if (!answer.lastModified.empty())
        text += "last-modified: " + answer.lastModified + "\n";
    return text + "\n" + answer.data;
}

} // namespace

std::optional<std::string> VersionLists::FetchServerList(const std::string& url, const Fetch& fetch,
                                                         std::string& data, bool& fromKept) {
    fromKept = false;
    std::optional<KeptList> kept;
    std::string text, error;
    if (ReadWholeFile(File(".server"), text, error, kMaxListFileBytes + 4096))
        kept = ParseKeptList(text);
    std::vector<std::string> conditions;
    if (kept) {
        if (!kept->etag.empty())
            conditions.push_back("If-None-Match: " + kept->etag);
        if (!kept->lastModified.empty())
            conditions.push_back("If-Modified-Since: " + kept->lastModified);
    }
    FetchResult fetched = fetch(url, conditions);
    if (!fetched.ok)
        fetched = fetch(url, conditions);
    if (!fetched.ok)
        return fetched.error;
    if (fetched.notModified && kept) {
        Report("server list unchanged (304): the kept copy is used");
        data = std::move(kept->body);
        fromKept = true;
        return std::nullopt;
    }
    if (!fetched.etag.empty() || !fetched.lastModified.empty()) {
        // Losing it costs the next process only the whole list.
        if (!ReplaceFileAtomically(File(".server"), KeptListText(fetched), false, error))
            Report("server list not kept: " + error);
    }
    data = std::move(fetched.data);
    return std::nullopt;
}

bool VersionLists::ReadInto(std::string_view data, Md5Map& map, std::string& error) const {
    Stopwatch watch;
    std::string plain;
    map.clear();
    if (!InflateList(data, plain, error))
        return false;
    Console("解压耗时:" + watch.ElapsedMs());
    if (!ParseListEntries(plain, map, error)) {
        map.clear();
        return false;
    }
    return true;
}

std::optional<std::string> VersionLists::Load(const std::string& url, const Fetch& fetch) {
    Report("{开始加载md5list列表...");
    Stopwatch download;
    std::string serverData;
    bool fromKept = false;
    if (auto failure = FetchServerList(url, fetch, serverData, fromKept))
        return failure;
    Report("下载MD5耗时:" + download.ElapsedMs());

    Md5Map server, local;
    Stopwatch serverWatch;
    std::string error;
    bool serverGood = ReadInto(serverData, server, error);
    if (!serverGood && fromKept) {
        // The kept copy was damaged on disk: the whole list once more.
        std::error_code ignored;
        std::filesystem::remove(File(".server"), ignored);
        if (auto failure = FetchServerList(url, fetch, serverData, fromKept))
            return failure;
        serverGood = ReadInto(serverData, server, error);
    }
    if (!serverGood) {
        server.clear();
        Report("服务器MD5 解析 错误:" + error);
    }
    Report("加载serverMD5耗时:" + serverWatch.ElapsedMs());

    bool localRead = false;
    std::filesystem::path listFile = dir_ / kListFileName;
    std::error_code ec;
    if (std::filesystem::exists(listFile, ec)) {
        Stopwatch localWatch;
        std::string stored;
        if (ReadWholeFile(listFile, stored, error, kMaxListFileBytes) && ReadInto(stored, local, error)) {
            localRead = true;
            Report("加载localMD5耗时:" + localWatch.ElapsedMs());
        } else {
            Report("加载localMD5 异常:" + error);
            if (std::filesystem::remove(listFile, ec) || !ec)
                Report("加载localMD5 异常 删除成功", "加载localMD5 异常 删除再成功");
            else
                Report("加载localMD5 异常 删除再异常:" + ec.message());
        }
    }
    if (!localRead && serverGood) {
        Stopwatch seedWatch;
        local = server;
        Report("加载localMD5耗时:" + seedWatch.ElapsedMs());
        // A first run takes every cached file for current: the local list starts as the
        // server's, stored byte for byte as it came.
        if (!ReplaceFileAtomically(listFile, serverData, true, error))
            return error;
    }
    {
        std::unique_lock lock(mapsLock_);
        server_ = std::move(server);
        local_ = std::move(local);
    }
    loaded_.store(true, std::memory_order_release);
    Report("加载md5list列表完成.");
    return std::nullopt;
}

bool VersionLists::IsStale(std::string_view path) const {
    if (!Loaded())
        return false;
    std::string key = AsciiLower(path);
    std::shared_lock lock(mapsLock_);
    auto s = server_.find(key);
    auto l = local_.find(key);
    return NeedsDownload(true, s == server_.end() ? nullptr : &s->second,
                         l == local_.end() ? nullptr : &l->second);
}

void VersionLists::RecordStored(std::string_view key) {
    if (!Loaded())
        return;
    {
        std::unique_lock lock(mapsLock_);
        auto s = server_.find(std::string(key));
        if (s == server_.end())
            return;
        local_[s->first] = s->second;
    }
    std::lock_guard change(changeLock_);
    changed_ = true;
}

void VersionLists::SaveIfChanged() {
    std::lock_guard change(changeLock_);
    if (!Loaded() || !changed_)
        return;
    // A failed save keeps the flag, so the next tick tries again instead of losing the change.
    if (Save())
        changed_ = false;
}

bool VersionLists::Save() {
    std::map<std::string, std::string> entries;
    {
        std::shared_lock lock(mapsLock_);
        entries.insert(local_.begin(), local_.end());
    }
    std::size_t skipped = 0;
    std::string plain = SerializeListEntries(entries, &skipped);
    if (skipped > 0)
        Report("saveMD5File skipped " + std::to_string(skipped) + " entries longer than 255 bytes");
    std::string error;
    std::filesystem::path tmp = File(".tmp");
    unlink(tmp.c_str());
    if (!WriteWholeFile(tmp, plain, false, error)) {
        Report("saveMD5File ERROR" + error);
        return false;
    }
    // The compressed copy is complete on disk before it takes the list's name in one
    // rename, so a kill at any moment leaves the old list or the new one.
    std::filesystem::path zlibFile = File(".zlib");
    if (!WriteWholeFile(zlibFile, DeflateList(plain), true, error) ||
        rename(zlibFile.c_str(), (dir_ / kListFileName).c_str()) != 0) {
        if (error.empty())
            error = std::strerror(errno);
        Report("saveMD5File move ERROR" + error);
        return false;
    }
    if (!WriteWholeFile(File(".txt"), DumpListText(entries), false, error))
        Report("saveMD5File txt ERROR" + error);
    return true;
}

} // namespace quorvane::helper
