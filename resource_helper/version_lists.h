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
#include <vector>

namespace quorvane::helper {

inline constexpr const char* kListFileName = "updatelist.dat";

// The server list (fetched once per process) and the local list (version of every
// cached copy, kept on disk as updatelist.dat with three companion files). The server's last
// answer is kept as updatelist.dat.server with its validators, so that the next process asks
// "changed since?" and an unchanged list costs a 304.
class VersionLists {
public:
    // `headers`: extra request headers (the conditions of a conditional request).
    using Fetch = std::function<FetchResult(const std::string& url, const std::vector<std::string>& headers)>;

    explicit VersionLists(std::filesystem::path directory) : dir_(std::move(directory)) {}

    // True for the first caller only: a process loads the lists at most once.
    bool BeginLoad() { return !loadStarted_.exchange(true); }

    // Loads both lists (the server's by a conditional request when an answer is kept). Returns the error text
    // when the list could not be fetched or updatelist.dat could not be seeded (the requesting connection is
    // then closed and the lists stay unused), nothing on success.
    std::optional<std::string> Load(const std::string& url, const Fetch& fetch);

    bool Loaded() const { return loaded_.load(std::memory_order_acquire); }

    // Whether the cached copy of `path` must be fetched again (looked up in lower case).
    bool IsStale(std::string_view path) const;

    // Records a stored download under its key exactly as received.
    void RecordStored(std::string_view key);

    // One step of the periodic save: saves when the local list changed since the last
    // successful save.
    void SaveIfChanged();

    // Writes updatelist.dat.tmp, updatelist.dat (replaced atomically) and
    // updatelist.dat.txt. False when updatelist.dat was not replaced.
    bool Save();

private:
    std::filesystem::path File(const char* suffix) const {
        return dir_ / (std::string(kListFileName) + suffix);
    }
    bool ReadInto(std::string_view data, Md5Map& map, std::string& error) const;
    // The server list's bytes: the kept answer when the server says it is unchanged, else the
    // answer (kept for next time when it carries a validator). An error text when neither.
    std::optional<std::string> FetchServerList(const std::string& url, const Fetch& fetch, std::string& data,
                                               bool& fromKept);

    std::filesystem::path dir_;
    std::atomic<bool> loadStarted_{false};
    std::atomic<bool> loaded_{false};
    mutable std::shared_mutex mapsLock_; // server_ and local_
    Md5Map server_;
    Md5Map local_;
    std::mutex changeLock_; // guards changed_; may be held while taking mapsLock_, never the reverse
    bool changed_ = false;
};

} // namespace quorvane::helper
