#pragma once
// The tests' one web server: a real socket on 127.0.0.1 at a free port, served by threads of its
// own with plain sockets, so it works alike under a Qt event loop, beside blocking clients in
// threads and in logic tests without Qt. Answers are set per path (or by a handler for a pattern)
// and can be the faults a client meets on a real network: a late answer, one held until released,
// a redirect, a failing status, a connection cut or gone silent after some bytes. Like a static
// web server it answers Range requests (If-Range respected) and, when told, gives a validator and
// a 304 to a request conditional on it. Every request is logged for the test to read.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quorvane::test {

struct HttpRequest {
    std::string method;
    std::string target;                        // as sent: path and query, still encoded
    std::string path;                          // decoded
    std::string query;                         // as sent, without the "?"
    std::map<std::string, std::string> params; // decoded query
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    int remotePort = 0; // the client's: one port, one connection
    int status = 0;     // what was answered (in the log)

    // The first header of that name (case-insensitive), "" when there is none.
    std::string Header(const std::string& name) const;
    // The decoded query parameter, "" when there is none.
    std::string Param(const std::string& name) const;
};

// How an answer goes wrong on the wire.
struct HttpFault {
    enum class Kind {
        kCut,   // the connection is closed after `bytes` body bytes
        kStall, // `bytes` body bytes, then nothing until the client closes or the server stops
        kStatus // `status` with an empty body in place of the answer
    };
    Kind kind = Kind::kCut;
    std::size_t bytes = 0;
    int status = 500;

    static HttpFault CutAfter(std::size_t n) { return {Kind::kCut, n, 0}; }
    static HttpFault StallAfter(std::size_t n) { return {Kind::kStall, n, 0}; }
    static HttpFault Status(int code) { return {Kind::kStatus, 0, code}; }
};

// What a 200 carries to be asked again conditionally, and the 304 a request naming it gets.
enum class HttpValidator { kNone, kEntityTag, kModificationDate };

struct HttpReply {
    int status = 200;
    std::string body;
    std::string contentType = "application/octet-stream";
    std::vector<std::pair<std::string, std::string>> headers;
    // Sent in chunks of this size without a length, so the client learns the size only as it
    // reads (0: with Content-Length).
    std::size_t chunkSize = 0;
    // Time between two body bytes sent one by one: a slow line.
    std::chrono::milliseconds drip{0};
    // The answer comes this late (or as soon as the server stops).
    std::chrono::milliseconds delay{0};
    // The answer waits for Release() (or the server's end).
    bool held = false;
    // Every answer of this reply goes wrong this way.
    std::optional<HttpFault> fault;
    // This reply's own validator (the server's unless set).
    std::optional<HttpValidator> validator;

    static HttpReply Redirect(const std::string& location, int status = 302);
    static HttpReply Page(std::string html);
    // A file as a static web server has it: with its entity tag (weak or strong) and its
    // modification date, each "" for none.
    static HttpReply File(std::string body, const std::string& entityTag, const std::string& modified);
};

using HttpHandler = std::function<HttpReply(const HttpRequest&)>;

class LocalHttpServer {
public:
    using Validator = HttpValidator;

    LocalHttpServer();
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    // `body` at `path` (decoded, without the query) with that type and status.
    void Serve(const std::string& path, std::string body,
               const std::string& contentType = "application/octet-stream", int status = 200);
    // An HTML page (UTF-8).
    void Page(const std::string& path, std::string html, int status = 200);
    void Reply(const std::string& path, HttpReply reply);
    // Like Serve, answered only after Release() (or the server's end).
    void Hold(const std::string& path, std::string body,
              const std::string& contentType = "application/octet-stream");
    void Redirect(const std::string& path, const std::string& location, int status = 302);
    // Requests whose decoded path matches `pattern` (whole) and no path set above, in the order
    // handlers were given. The handler runs on a server thread.
    void Handle(const std::string& pattern, HttpHandler handler);
    // The answer to a path nobody set (404 with an empty body unless told).
    void Otherwise(HttpReply reply);
    // The next answers of `path`, one fault each, before the reply's own.
    void FaultNext(const std::string& path, std::vector<HttpFault> faults);
    // The next answers of `path` end after so many body bytes, one entry per answer.
    void CutNext(const std::string& path, const std::vector<std::size_t>& afterBytes);
    // The next answer of `path` goes silent after so many body bytes.
    void StallNext(const std::string& path, std::size_t afterBytes);
    // Every answer from now on fails with `status` (0: answers again).
    void FailEverythingWith(int status);
    // Held answers go, now and from now on.
    void Release();
    // From now on (none unless told).
    void ValidateWith(Validator validator);

    std::vector<HttpRequest> Requests() const;
    std::vector<std::string> RequestedPaths() const;
    // Every request as sent: path, and "?" and the raw query when there is one.
    std::vector<std::string> RequestedTargets() const;
    int Hits(const std::string& path) const;
    bool WasRequested(const std::string& path) const;
    // Requests for `path` answered with `status`.
    int Answered(const std::string& path, int status) const;
    // Body bytes put on the wire, over all answers.
    std::uint64_t BodyBytesSent() const;

    int Port() const { return port_; }
    std::string Host() const; // "127.0.0.1:<port>"
    std::string Url(const std::string& pathAndQuery = "/") const;
    // The same server under the name "localhost": another host for a browser.
    std::string OtherHostUrl(const std::string& pathAndQuery) const;

private:
    struct Route {
        std::regex pattern;
        HttpHandler handler;
    };

    void Accept();
    void Converse(int client, int remotePort);
    bool Answer(int client, HttpRequest& request);
    HttpReply ReplyFor(const HttpRequest& request, std::optional<HttpFault>& fault, Validator& validator);
    bool SendAll(int client, const char* bytes, std::size_t length, bool body);
    bool SendBody(int client, const HttpReply& reply, std::size_t start, std::size_t length,
                  const std::optional<HttpFault>& fault);
    void WaitUntilClosed(int client);
    void WaitFor(std::chrono::milliseconds time);

    int listener_ = -1;
    int port_ = 0;
    std::thread acceptor_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool released_ = false;
    Validator validator_ = Validator::kNone;
    int failStatus_ = 0;
    std::map<std::string, HttpReply> replies_;
    std::vector<Route> routes_;
    HttpReply otherwise_;
    std::map<std::string, std::deque<HttpFault>> faults_;
    std::vector<HttpRequest> log_;
    std::uint64_t bodyBytes_ = 0;
    std::set<int> clients_;
    std::vector<std::thread> conversations_;
};

} // namespace quorvane::test
