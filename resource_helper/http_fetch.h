#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorvane::helper {

struct FetchResult {
    bool ok = false;        // a 2xx answer with its whole body
    bool cancelled = false; // cut by the no-progress watchdog
    std::string data;       // FetchBlocking's body
    // Downloader's body: its bytes count against the downloads' memory limit for as long
    // as any copy of this pointer lives (in a reply queue, on its way to the disk).
    std::shared_ptr<const std::string> body;
    std::string error;
    // A 304 to a conditional request: ok, no body; the answer kept from before still holds.
    bool notModified = false;
    std::string etag; // the answer's validators ("" none)
    std::string lastModified;
};

// Largest body the helper takes from the content server; reply frames count data
// bytes in a signed 32-bit field.
inline constexpr std::size_t kMaxDownloadBytes = std::size_t(1) << 30;

// Downloads running or waiting for a connection, over all clients; more are refused.
// (Each client connection has its own smaller limit; this one bounds them all together.)
inline constexpr std::size_t kMaxDownloadsInFlight = 2048;
// Bytes of all download bodies held at once (being received, waiting in a client's reply
// queue or on their way to the disk); a download that would pass it fails.
inline constexpr std::size_t kMaxHeldDownloadBytes = std::size_t(1) << 30;

// Every request goes straight to the server (no proxy), asks caches to stay out of it,
// speaks only http/https (also across redirects) and treats a non-2xx answer as an error.

// Blocking GET, used for the version list. Gives up when no byte arrives for `stall`.
// `headers` ("Name: value") are added to the request; with If-None-Match or If-Modified-Since
// among them a 304 answer is ok (notModified).
FetchResult FetchBlocking(const std::string& url, std::chrono::milliseconds stall, std::size_t maxBytes,
                          const std::vector<std::string>& headers = {});

// Runs any number of GETs at once on one thread of its own (started with the first
// download). A download is cancelled only when it makes no progress for `stall`; one
// that keeps receiving is never cut. `done` runs on the download thread.
class Downloader {
public:
    using Done = std::function<void(FetchResult)>;

    explicit Downloader(std::chrono::milliseconds stall, std::size_t maxHeldBytes = kMaxHeldDownloadBytes)
        : stall_(stall), held_(std::make_shared<HeldBytes>(maxHeldBytes)) {}
    ~Downloader();
    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;

    void Start(std::string url, Done done);

    // Bytes of download bodies held now (for tests of the limit).
    std::size_t HeldByteCount() const { return held_->bytes.load(); }

    struct HeldBytes {
        explicit HeldBytes(std::size_t limit) : limit(limit) {}
        const std::size_t limit;
        std::atomic<std::size_t> bytes{0};
        bool Reserve(std::size_t n);
        void Release(std::size_t n) { bytes.fetch_sub(n, std::memory_order_relaxed); }
    };

private:
    struct Pending {
        std::string url;
        Done done;
    };
    void Run();

    std::chrono::milliseconds stall_;
    std::shared_ptr<HeldBytes> held_;
    std::atomic<std::size_t> inFlight_{0};
    std::mutex mutex_;
    std::deque<Pending> pending_;
    void* multi_ = nullptr; // CURLM*, owned by the download thread once started
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace quorvane::helper
