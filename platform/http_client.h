#pragma once
// One HTTP GET over libcurl, the way the launcher's workers need it: redirects are not
// followed, an answer outside 2xx is a failure carrying the client's error text (a 304 to a
// conditional request is not), a stalled server ends the request after the configured
// time-outs, and the body size is capped. The answer's validators come back so that the next
// request can be conditional or resume a partial body.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quorvane {

struct HttpOptions;
struct HttpResult;

// What an answer says before its body.
struct HttpHead {
    long status = 0;
    std::string etag;         // the ETag header as sent ("" none)
    std::string lastModified; // the Last-Modified header ("" none)
    // A 206 answer's Content-Range: first byte and whole length (-1 when unknown or absent); a
    // 416's "bytes */TOTAL" gives the whole length alone.
    std::int64_t rangeStart = -1;
    std::int64_t rangeTotal = -1;
};

// Takes the body of an answer piece by piece in place of HttpResult::body.
struct HttpBodySink {
    virtual ~HttpBodySink() = default;
    // Called once before the first piece; false fails the request.
    virtual bool Begin(const HttpHead& head) {
        (void)head;
        return true;
    }
    // Called once before the first piece when the answer announces its length.
    virtual bool Reserve(std::size_t bytes) = 0;
    virtual bool Append(const char* bytes, std::size_t length) = 0;
};

// One client kept between requests made one after another (from one thread at a time): a request to
// a server an earlier one reached goes over the connection it left open, without a new TCP (and
// TLS) handshake. Requests without a session open and close their own.
class HttpSession {
public:
    HttpSession() = default;
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

private:
    friend HttpResult HttpGet(const std::string& url, const HttpOptions& options);
    void* client_ = nullptr; // the client, made by the first request
};

struct HttpOptions {
    long connectTimeoutMs = 10000;
    // The request fails when fewer than lowSpeedBytes arrive during lowSpeedSeconds.
    long lowSpeedSeconds = 30;
    long lowSpeedBytes = 1;
    // 0 = no overall limit.
    long totalTimeoutMs = 0;
    std::size_t maxBodyBytes = 256 * 1024 * 1024;
    // Receive buffer of the client; 0 = libcurl's default (16 KiB). Larger buffers mean
    // fewer wake-ups for big downloads.
    long receiveBufferBytes = 0;
    // Called with (received, total); total is 0 while unknown. Returning false aborts.
    std::function<bool(std::uint64_t received, std::uint64_t total)> progress;
    // When set and true, the request is aborted at the next progress call.
    const std::atomic<bool>* cancel = nullptr;
    // When set, the body goes here (still capped at maxBodyBytes) and HttpResult::body stays
    // empty. A sink that refuses a piece fails the request.
    HttpBodySink* sink = nullptr;
    // Redirects followed (to http and https only); 0 = none, the 3xx answer is a failure.
    long maxRedirects = 0;
    // Extra request header lines ("Name: value"), e.g. If-None-Match or Range.
    std::vector<std::string> headers;
    // When set, the request goes through this session's client and connections.
    HttpSession* session = nullptr;
};

// The request headers that make a GET conditional on the validators of an earlier answer: a 304
// then means the resource is unchanged. Empty validators add nothing.
std::vector<std::string> ConditionalHeaders(const std::string& etag, const std::string& lastModified);

struct HttpResult {
    bool ok = false;
    long status = 0;           // HTTP status code, 0 when no answer arrived
    std::string body;          // the answer's body (also for a non-2xx answer, up to the cap)
    std::size_t bodyBytes = 0; // bytes of the body taken in, into `body` or the sink
    std::string error;         // the client's error text when !ok
    // A 304 to a conditional request: ok, with no body; the earlier answer still holds.
    bool notModified = false;
    bool overCap = false; // failed for a body larger than maxBodyBytes
    // The last answer's validators and range.
    std::string etag;
    std::string lastModified;
    std::int64_t rangeStart = -1;
    std::int64_t rangeTotal = -1;
};

HttpResult HttpGet(const std::string& url, const HttpOptions& options = {});

} // namespace quorvane
