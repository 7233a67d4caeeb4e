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

namespace zorhelper {

namespace {

class Stopwatch {
public:
    std::string elapsedMs() const {
        auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_);
        return std::to_string(ms.count() & 0x7FFFFFFF);
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

} // namespace

bool VersionLists::readInto(std::string_view data, Md5Map& map, std::string& error) const {
    Stopwatch watch;
    std::string plain;
    map.clear();
    if (!inflateList(data, plain, error))
        return false;
    Console("解压耗时:" + watch.elapsedMs());
    if (!parseListEntries(plain, map, error)) {
        map.clear();
        return false;
    }
    return true;
}

std::optional<std::string> VersionLists::load(const std::string& url, const Fetch& fetch) {
    Report("{开始加载md5list列表...");
    Stopwatch download;
    FetchResult fetched = fetch(url);
    if (!fetched.ok)
        fetched = fetch(url);
    if (!fetched.ok)
        return fetched.error;
    Report("下载MD5耗时:" + download.elapsedMs());

    Md5Map server, local;
    Stopwatch serverWatch;
    std::string error;
    bool serverGood = readInto(fetched.data, server, error);
    if (!serverGood) {
        server.clear();
        Report("服务器MD5 解析 错误:" + error);
    }
    Report("加载serverMD5耗时:" + serverWatch.elapsedMs());

    bool localRead = false;
    std::filesystem::path listFile = dir_ / kListFileName;
    std::error_code ec;
    if (std::filesystem::exists(listFile, ec)) {
        Stopwatch localWatch;
        std::string stored;
        if (readWholeFile(listFile, stored, error, kMaxListFileBytes) && readInto(stored, local, error)) {
            localRead = true;
            Report("加载localMD5耗时:" + localWatch.elapsedMs());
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
        Report("加载localMD5耗时:" + seedWatch.elapsedMs());
        // A first run takes every cached file for current: the local list starts as the
        // server's, stored byte for byte as it came.
        if (!replaceFileAtomically(listFile, fetched.data, true, error))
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

bool VersionLists::isStale(std::string_view path) const {
    if (!loaded())
        return false;
    std::string key = asciiLower(path);
    std::shared_lock lock(mapsLock_);
    auto s = server_.find(key);
    auto l = local_.find(key);
    return needsDownload(true, s == server_.end() ? nullptr : &s->second,
                         l == local_.end() ? nullptr : &l->second);
}

void VersionLists::recordStored(std::string_view key) {
    if (!loaded())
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

void VersionLists::saveIfChanged() {
    std::lock_guard change(changeLock_);
    if (!loaded() || !changed_)
        return;
    // A failed save keeps the flag, so the next tick tries again instead of losing the change.
    if (save())
        changed_ = false;
}

bool VersionLists::save() {
    std::map<std::string, std::string> entries;
    {
        std::shared_lock lock(mapsLock_);
        entries.insert(local_.begin(), local_.end());
    }
    std::size_t skipped = 0;
    std::string plain = serializeListEntries(entries, &skipped);
    if (skipped > 0)
        Report("saveMD5File skipped " + std::to_string(skipped) + " entries longer than 255 bytes");
    std::string error;
    std::filesystem::path tmp = file(".tmp");
    unlink(tmp.c_str());
    if (!writeWholeFile(tmp, plain, false, error)) {
        Report("saveMD5File ERROR" + error);
        return false;
    }
    // The compressed copy is complete on disk before it takes the list's name in one
    // rename, so a kill at any moment leaves the old list or the new one.
    std::filesystem::path zlibFile = file(".zlib");
    if (!writeWholeFile(zlibFile, deflateList(plain), true, error) ||
        rename(zlibFile.c_str(), (dir_ / kListFileName).c_str()) != 0) {
        if (error.empty())
            error = std::strerror(errno);
        Report("saveMD5File move ERROR" + error);
        return false;
    }
    if (!writeWholeFile(file(".txt"), dumpListText(entries), false, error))
        Report("saveMD5File txt ERROR" + error);
    return true;
}

} // namespace zorhelper
