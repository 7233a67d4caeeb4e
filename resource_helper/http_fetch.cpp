/*
 * Downloads http and https bodies into memory through libcurl, either one at a time on the
 * caller's thread (FetchBlocking) or many at once on a single worker thread (Downloader). Both
 * ways fill a Transfer, set it up with Configure, collect the answer through the callbacks and
 * turn it into a result with Finish. Downloader::Start queues a request under the mutex and wakes
 * the worker; Run moves it into a curl multi handle, drives it and calls its done callback. Bodies
 * fetched by Downloader also count against a shared byte budget until their last user drops them.
 */
#include "resource_helper/http_fetch.h"

#include "resource_helper/curl_loader.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

namespace quorvane::helper {

namespace {

using Clock = std::chrono::steady_clock;

constexpr long kMaxConnectionsPerServer = 16;

// Setting bit 0x20 folds ASCII letters to lower case, so 'E' (0x45) and 'e' (0x65) both give 0x65.
// '-' and ':' already have the bit and stay as they are.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return (x | 0x20) == (y | 0x20); });
}

// Configure gives curl the address of this object and of its error buffer, so a Transfer must not
// move while its handle exists. Run therefore keeps each one behind a unique_ptr.
struct Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string url;
    std::string data;
    std::size_t maxBytes = kMaxDownloadBytes;
    bool tooLarge = false;
    // Starts at -1 so that even a first progress report of 0 bytes counts as a change and restarts
    // the idle clock.
    curl_off_t lastReceived = -1;
    Clock::time_point lastProgress = Clock::now();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Downloader::Done done;
    std::shared_ptr<Downloader::HeldBytes> held; // null for FetchBlocking
    // Bytes this transfer has taken from the shared budget and still has to give back.
    std::size_t reserved = 0;
    bool overBudget = false;
    bool conditional = false;
    std::string etag;
    std::string lastModified;

    // Gives back whatever Finish did not hand over to the result. The easy handle goes before the
    // header list, because curl keeps a pointer to the list instead of copying it.
    ~Transfer() {
        if (held)
            held->Release(reserved);
        if (easy)
            cu::EasyCleanup(easy);
        cu::SlistFreeAll(headers);
    }
};

// Returning fewer bytes than were offered makes curl abort the transfer with a write error. The
// flag set beforehand lets Finish report the real cause.
size_t OnBody(char* ptr, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::size_t n = size * count;
    if (t->data.size() + n > t->maxBytes) {
        t->tooLarge = true;
        return 0;
    }
    // The budget is charged before the bytes are stored, so a refused piece adds nothing to `data`
    // or to `reserved`.
    if (t->held) {
        if (!t->held->Reserve(n)) {
            t->overBudget = true;
            return 0;
        }
        t->reserved += n;
    }
    t->data.append(ptr, n);
    return n;
}

// Keeps the validators of the answer in hand (a redirect's new status line starts over).
size_t OnHeader(char* ptr, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    std::string_view line(ptr, n);
    // Gives the trimmed value when the line starts with `name`, colon included: "etag: abc\r\n"
    // with "ETag:" yields "abc".
    auto value = [&](std::string_view name) -> std::optional<std::string> {
        if (line.size() <= name.size() || !EqualsIgnoringCase(line.substr(0, name.size()), name))
            return std::nullopt;
        std::string_view v = line.substr(name.size());
        while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
            v.remove_prefix(1);
        while (!v.empty() && (v.back() == '\r' || v.back() == '\n' || v.back() == ' '))
            v.remove_suffix(1);
        return std::string(v);
    };
    if (line.substr(0, 5) == "HTTP/") {
        t->etag.clear();
        t->lastModified.clear();
    } else if (auto etag = value("ETag:")) {
        t->etag = *etag;
    } else if (auto date = value("Last-Modified:")) {
        t->lastModified = *date;
    }
    return n;
}

// Curl also calls this while nothing arrives, so only a changed byte count moves lastProgress,
// which the watchdog in Run reads.
int OnProgress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (received != t->lastReceived) {
        t->lastReceived = received;
        t->lastProgress = Clock::now();
    }
    return 0;
}

// The url, and any headers of the caller, must be in `t` before this call: the list is extended
// here and then handed to curl.
void Configure(Transfer& t) {
    t.easy = cu::EasyInit();
    CURL* e = t.easy;
    cu::EasySetopt(e, CURLOPT_URL, t.url.c_str());
    cu::EasySetopt(e, CURLOPT_NOSIGNAL, 1L);
    cu::EasySetopt(e, CURLOPT_PROXY, "");
    cu::EasySetopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    cu::EasySetopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    cu::EasySetopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    cu::EasySetopt(e, CURLOPT_MAXREDIRS, 5L);
    t.headers = cu::SlistAppend(t.headers, "Cache-Control: no-store, no-cache");
    t.headers = cu::SlistAppend(t.headers, "Pragma: no-cache");
    cu::EasySetopt(e, CURLOPT_HTTPHEADER, t.headers);
    cu::EasySetopt(e, CURLOPT_WRITEFUNCTION, OnBody);
    cu::EasySetopt(e, CURLOPT_WRITEDATA, &t);
    // Curl calls the progress function only when NOPROGRESS is off.
    cu::EasySetopt(e, CURLOPT_NOPROGRESS, 0L);
    cu::EasySetopt(e, CURLOPT_XFERINFOFUNCTION, OnProgress);
    cu::EasySetopt(e, CURLOPT_XFERINFODATA, &t);
    cu::EasySetopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
    cu::EasySetopt(e, CURLOPT_HEADERDATA, &t);
    cu::EasySetopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
    // Lets Run get from a finished easy handle back to its Transfer.
    cu::EasySetopt(e, CURLOPT_PRIVATE, &t);
}

// The two flags are tested before `code`, since both also show up there as a plain write error. A
// 304 counts as success only if the request carried a validator; otherwise it ends as a status
// error.
FetchResult Finish(Transfer& t, CURLcode code) {
    FetchResult r;
    long status = 0;
    cu::EasyGetinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    if (t.tooLarge) {
        r.error = "body larger than " + std::to_string(t.maxBytes) + " bytes";
    } else if (t.overBudget) {
        r.error = "downloads hold " + std::to_string(t.held->limit) + " bytes already";
    } else if (code != CURLE_OK) {
        r.error = t.errorBuffer[0] ? t.errorBuffer : cu::EasyStrerror(code);
    } else if (status == 304 && t.conditional) {
        r.ok = true;
        r.notModified = true;
    } else if (status < 200 || status > 299) {
        r.error = "HTTP status " + std::to_string(status);
    } else if (t.held) {
        r.ok = true;
        auto held = t.held;
        std::size_t n = t.reserved;
        // The reservation now belongs to the body's deleter; without this reset ~Transfer would
        // release the same bytes a second time.
        t.reserved = 0;
        r.body = std::shared_ptr<const std::string>(new std::string(std::move(t.data)),
                                                    [held, n](const std::string* p) {
                                                        delete p;
                                                        held->Release(n);
                                                    });
    } else {
        r.ok = true;
        r.data = std::move(t.data);
    }
    r.etag = std::move(t.etag);
    r.lastModified = std::move(t.lastModified);
    return r;
}

} // namespace

// When another thread changes the count first, the exchange fails and reloads `now`, so the limit
// is tested again with the fresh value. With limit 100 and 90 held, a request for 20 is refused
// and the count stays 90.
bool Downloader::HeldBytes::Reserve(std::size_t n) {
    std::size_t now = bytes.load(std::memory_order_relaxed);
    do {
        if (now + n > limit)
            return false;
    } while (!bytes.compare_exchange_weak(now, now + n, std::memory_order_relaxed));
    return true;
}

FetchResult FetchBlocking(const std::string& url, std::chrono::milliseconds stall, std::size_t maxBytes,
                          const std::vector<std::string>& headers) {
    FetchResult unavailable;
    if (!LoadCurl(unavailable.error))
        return unavailable;
    Transfer t;
    t.url = url;
    t.maxBytes = maxBytes;
    for (const std::string& header : headers) {
        t.headers = cu::SlistAppend(t.headers, header.c_str());
        t.conditional |= EqualsIgnoringCase(std::string_view(header).substr(0, 14), "If-None-Match:") ||
                         EqualsIgnoringCase(std::string_view(header).substr(0, 18), "If-Modified-Since:");
    }
    Configure(t);
    // Curl takes this limit in whole seconds, so the stall time is rounded up: 1500 ms gives (1500
    // + 999) / 1000 = 2.
    long seconds = std::max<long>(1, static_cast<long>((stall.count() + 999) / 1000));
    cu::EasySetopt(t.easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(stall.count()));
    cu::EasySetopt(t.easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    cu::EasySetopt(t.easy, CURLOPT_LOW_SPEED_TIME, seconds);
    CURLcode code = cu::EasyPerform(t.easy);
    return Finish(t, code);
}

// The wakeup is sent while the mutex is held: Run cannot see stopping_ and clean up the multi
// handle until the lock is released.
Downloader::~Downloader() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        if (multi_)
            cu::MultiWakeup(static_cast<CURLM*>(multi_));
    }
    if (thread_.joinable())
        thread_.join();
}

// A refusal calls `done` right here on the caller's thread; otherwise it runs on the worker
// thread.
void Downloader::Start(std::string url, Done done) {
    FetchResult unavailable;
    if (!LoadCurl(unavailable.error)) {
        done(std::move(unavailable));
        return;
    }
    // fetch_add returns the count before this download, so a value already at the limit means one
    // too many, and the increment is undone.
    if (inFlight_.fetch_add(1) >= kMaxDownloadsInFlight) {
        inFlight_.fetch_sub(1);
        FetchResult refused;
        refused.error = "more than " + std::to_string(kMaxDownloadsInFlight) + " downloads at once";
        done(std::move(refused));
        return;
    }
    std::lock_guard lock(mutex_);
    pending_.push_back({std::move(url), std::move(done)});
    // The first accepted download creates the multi handle and the worker; later ones wake the
    // worker out of its poll.
    if (!thread_.joinable()) {
        multi_ = cu::MultiInit();
        // Transfers beyond this wait for a connection to the same server to come free,
        // still under the watchdog (like a client with a per-server connection limit).
        cu::MultiSetopt(static_cast<CURLM*>(multi_), CURLMOPT_MAX_HOST_CONNECTIONS, kMaxConnectionsPerServer);
        thread_ = std::thread([this] { Run(); });
    } else {
        cu::MultiWakeup(static_cast<CURLM*>(multi_));
    }
}

void Downloader::Run() {
    CURLM* multi = static_cast<CURLM*>(multi_);
    std::vector<std::unique_ptr<Transfer>> active;
    // Takes the callback out before erasing, because erasing destroys the Transfer. The slot is
    // freed and no lock is held when `done` runs, so it may call Start again.
    auto complete = [&](Transfer* t, FetchResult result) {
        cu::MultiRemoveHandle(multi, t->easy);
        Done done = std::move(t->done);
        for (auto it = active.begin(); it != active.end(); ++it)
            if (it->get() == t) {
                active.erase(it);
                break;
            }
        inFlight_.fetch_sub(1);
        done(std::move(result));
    };
    for (;;) {
        std::deque<Pending> incoming;
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                break;
            // Swapping keeps the lock short: no network work or callback runs under it.
            incoming.swap(pending_);
        }
        for (auto& p : incoming) {
            auto t = std::make_unique<Transfer>();
            t->url = std::move(p.url);
            t->done = std::move(p.done);
            t->held = held_;
            Configure(*t);
            cu::MultiAddHandle(multi, t->easy);
            active.push_back(std::move(t));
        }
        int running = 0;
        cu::MultiPerform(multi, &running);
        int queued = 0;
        while (CURLMsg* msg = cu::MultiInfoRead(multi, &queued)) {
            if (msg->msg != CURLMSG_DONE)
                continue;
            Transfer* t = nullptr;
            cu::EasyGetinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
            // The code is copied first because `msg` is no longer valid once complete removes the
            // handle.
            CURLcode code = msg->data.result;
            complete(t, Finish(*t, code));
        }
        // The watchdog: a transfer that received nothing new for `stall_` is cancelled.
        auto now = Clock::now();
        auto nextCheck = std::chrono::milliseconds(1000);
        for (std::size_t i = 0; i < active.size();) {
            Transfer* t = active[i].get();
            auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(now - t->lastProgress);
            if (idle >= stall_) {
                FetchResult r;
                r.cancelled = true;
                r.error = "no progress for " + std::to_string(stall_.count()) + " ms";
                // complete erases entry `i` and the next one moves into its place, so the index
                // stays put.
                complete(t, std::move(r));
                continue;
            }
            // Sleeps no longer than the earliest possible stall: with a limit of 30000 ms and
            // 29600 ms idle, the next check is due in 400 ms.
            nextCheck = std::min(nextCheck, stall_ - idle);
            ++i;
        }
        int timeoutMs = static_cast<int>(std::max<long long>(1, nextCheck.count()));
        long curlTimeout = -1;
        cu::MultiTimeout(multi, &curlTimeout);
        // Curl's own timers may need attention sooner; a negative value means it has none set.
        if (curlTimeout >= 0)
            timeoutMs = std::min<int>(timeoutMs, static_cast<int>(curlTimeout));
        cu::MultiPoll(multi, nullptr, 0, timeoutMs, nullptr);
    }
    // Transfers still active at shutdown are dropped without a call to their `done`. Each easy
    // handle leaves the multi handle before it is destroyed, and the multi handle goes last.
    for (auto& t : active)
        cu::MultiRemoveHandle(multi, t->easy);
    active.clear();
    cu::MultiCleanup(multi);
}

} // namespace quorvane::helper
