#pragma once

#include "resource_helper/http_fetch.h"
#include "resource_helper/md5_list_format.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

namespace zorhelper {

inline constexpr const char* kMd5FileName = "updatelist.dat"; // MD5FILE_NAME

// The server list (fetched once per process) and the local list (version of every
// cached copy, kept on disk as updatelist.dat with three companion files).
class Md5Lists {
public:
    using Fetch = std::function<FetchResult(const std::string& url)>;

    explicit Md5Lists(std::filesystem::path directory) : dir_(std::move(directory)) {}

    // True for the first caller only: a process loads the lists at most once.
    bool beginLoad() { return !loadStarted_.exchange(true); }

    // The list load (downloadMD5list). Returns the error text when the list could not be
    // fetched or updatelist.dat could not be seeded (the requesting connection is then
    // closed and the lists stay unused), nothing on success.
    std::optional<std::string> load(const std::string& url, const Fetch& fetch);

    bool loaded() const { return loaded_.load(std::memory_order_acquire); }

    // Whether the cached copy of `path` must be fetched again (looked up in lower case).
    bool checkDownload(std::string_view path) const;

    // Records a stored download under its key exactly as received (updateFileMD5).
    void updateFileMD5(std::string_view key);

    // One step of the periodic save: saves when the local list changed since the last
    // successful save.
    void saveIfChanged();

    // Writes updatelist.dat.tmp, updatelist.dat (replaced atomically) and
    // updatelist.dat.txt. False when updatelist.dat was not replaced.
    bool saveMD5File();

private:
    std::filesystem::path file(const char* suffix) const {
        return dir_ / (std::string(kMd5FileName) + suffix);
    }
    bool readInto(std::string_view data, Md5Map& map, std::string& error) const;

    std::filesystem::path dir_;
    std::atomic<bool> loadStarted_{false}; // isLoadedMd5ListFlag
    std::atomic<bool> loaded_{false};      // isMD5Loadde
    mutable std::shared_mutex mapsLock_;   // serverMD5Map and localMD5Map
    Md5Map server_;
    Md5Map local_;
    std::mutex changeLock_; // localmd5Change; may be held while taking mapsLock_, never the reverse
    bool changed_ = false;
};

} // namespace zorhelper
