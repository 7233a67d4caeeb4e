#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace zorhelper {

struct FetchResult {
    bool ok = false;        // a 2xx answer with its whole body
    bool cancelled = false; // cut by the no-progress watchdog
    std::string data;
    std::string error;
};

// Largest body the helper takes from the content server; reply frames count data
// bytes in a signed 32-bit field.
inline constexpr std::size_t kMaxDownloadBytes = std::size_t(1) << 30;

// Every request goes straight to the server (no proxy), asks caches to stay out of it,
// speaks only http/https (also across redirects) and treats a non-2xx answer as an error.

// Blocking GET, used for the version list. Gives up when no byte arrives for `stall`.
FetchResult fetchBlocking(const std::string& url, std::chrono::milliseconds stall, std::size_t maxBytes);

// Runs any number of GETs at once on one thread of its own (started with the first
// download). A download is cancelled only when it makes no progress for `stall`; one
// that keeps receiving is never cut. `done` runs on the download thread.
class Downloader {
public:
    using Done = std::function<void(FetchResult)>;

    explicit Downloader(std::chrono::milliseconds stall) : stall_(stall) {}
    ~Downloader();
    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;

    void start(std::string url, Done done);

private:
    struct Pending {
        std::string url;
        Done done;
    };
    void run();

    std::chrono::milliseconds stall_;
    std::mutex mutex_;
    std::deque<Pending> pending_;
    void* multi_ = nullptr; // CURLM*, owned by the download thread once started
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace zorhelper
