/*
 * Runs a small HTTP/1.1 server on a loopback port, so that a test can script answers, break them
 * on purpose and look afterwards at what was asked. One thread accepts connections and hands each
 * to a thread of its own, which reads requests, logs them, picks a reply and sends it. The test's
 * calls and these threads share the reply tables, fault queues, request log and stop flag behind
 * one mutex. Socket reads and writes, and the handlers, run without that mutex. A reply is chosen
 * once per request, so a path has to be set up before the client asks for it.
 */
#include "support/local_http_server.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvane::test {
namespace {

// Header names compare without regard to case. The sizes are checked first because std::equal
// reads as many characters of `b` as `a` has, and the casts keep negative chars away from tolower,
// where they are undefined.
bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// A decimal count, or nothing when `text` is not one (or too large).
std::optional<std::size_t> Count(const std::string& text) {
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be consumed, so "12a", "-1" and "+5" give nothing, just as the empty
    // text does.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Undoes percent encoding in one pass: "a%2Fb" becomes "a/b", and "%2525" becomes "%25" and is not
// decoded again. A percent sign without two hex digits after it stays as it is, so "100%" comes
// out unchanged.
std::string Decode(const std::string& text, bool plusIsSpace) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
            HexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            // Skips the two digits; the loop's own step passes the percent sign.
            i += 2;
        } else if (plusIsSpace && text[i] == '+') {
            out += ' ';
        } else {
            out += text[i];
        }
    }
    return out;
}

// Splits at the separators before decoding, so an encoded "%26" or "%3D" stays inside its name or
// value. "a=1&a=2&b" gives a as "1" and b as the empty string.
std::map<std::string, std::string> ParseQuery(const std::string& query) {
    std::map<std::string, std::string> params;
    std::size_t begin = 0;
    // With no further '&', `end` is the size and `begin` becomes size + 1, which ends the loop.
    // After a trailing '&' `begin` equals the size, which substr still allows, and the empty pair
    // is skipped.
    while (begin <= query.size() && !query.empty()) {
        std::size_t end = query.find('&', begin);
        if (end == std::string::npos)
            end = query.size();
        const std::string pair = query.substr(begin, end - begin);
        if (!pair.empty()) {
            const std::size_t eq = pair.find('=');
            // emplace leaves an existing entry alone, so the first of several equal names wins.
            params.emplace(Decode(pair.substr(0, eq), true),
                           eq == std::string::npos ? "" : Decode(pair.substr(eq + 1), true));
        }
        begin = end + 1;
    }
    return params;
}

std::string Reason(int status) {
    static const std::map<int, std::string> kReasons = {{200, "OK"},
                                                        {204, "No Content"},
                                                        {206, "Partial Content"},
                                                        {301, "Moved Permanently"},
                                                        {302, "Found"},
                                                        {303, "See Other"},
                                                        {304, "Not Modified"},
                                                        {307, "Temporary Redirect"},
                                                        {308, "Permanent Redirect"},
                                                        {400, "Bad Request"},
                                                        {401, "Unauthorized"},
                                                        {403, "Forbidden"},
                                                        {404, "Not Found"},
                                                        {410, "Gone"},
                                                        {416, "Range Not Satisfiable"},
                                                        {500, "Internal Server Error"},
                                                        {502, "Bad Gateway"},
                                                        {503, "Service Unavailable"}};
    const auto it = kReasons.find(status);
    // A status outside the table still gets a word, to keep the status line well formed; clients
    // go by the number.
    return it == kReasons.end() ? "Status" : it->second;
}

// The first header of that name wins. A missing header and an empty one look the same to the
// caller.
std::string HeaderOf(const std::vector<std::pair<std::string, std::string>>& headers,
                     const std::string& name) {
    for (const auto& [key, value] : headers)
        if (SameName(key, name))
            return value;
    return {};
}

// The request's head up to its blank line, parsed; false when it is not HTTP.
bool ParseHead(const std::string& head, HttpRequest& request) {
    // `head` comes without its closing blank line, so a request with no headers has no line break
    // at all and `lineEnd` is npos. The header loop below is then skipped.
    std::size_t lineEnd = head.find("\r\n");
    const std::string line = head.substr(0, lineEnd);
    const std::size_t firstSpace = line.find(' ');
    const std::size_t secondSpace = line.find(' ', firstSpace + 1);
    if (firstSpace == std::string::npos || secondSpace == std::string::npos)
        return false;
    request.method = line.substr(0, firstSpace);
    request.target = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    const std::size_t question = request.target.find('?');
    // "GET /a%20b?x=1+2 HTTP/1.1" gives the path "/a b", the query "x=1+2" and the parameter x as
    // "1 2". A plus sign means a space in the query alone, so the path keeps its own.
    request.path = Decode(request.target.substr(0, question), false);
    request.query = question == std::string::npos ? "" : request.target.substr(question + 1);
    request.params = ParseQuery(request.query);
    while (lineEnd != std::string::npos && lineEnd + 2 < head.size()) {
        const std::size_t begin = lineEnd + 2;
        lineEnd = head.find("\r\n", begin);
        // On the last header `lineEnd` is npos, and the oversized count makes substr run to the
        // end of the head.
        const std::string header = head.substr(begin, lineEnd - begin);
        const std::size_t colon = header.find(':');
        // A line without a colon is passed over and does not spoil the request.
        if (colon == std::string::npos)
            continue;
        const std::size_t valueBegin = header.find_first_not_of(" \t", colon + 1);
        std::string value = valueBegin == std::string::npos ? "" : header.substr(valueBegin);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
            value.pop_back();
        request.headers.emplace_back(header.substr(0, colon), value);
    }
    return true;
}

// A validator derived from the body alone, so the same body always gets the same one.
std::string EntityTagOf(const std::string& body) {
    return "\"" + std::to_string(std::hash<std::string>{}(body)) + "\"";
}

std::string ModificationDateOf(const std::string& body) {
    // The hash picks one second out of a fixed span, so equal bodies share a date across requests
    // and runs of the same program. Two different bodies can in principle land on the same date.
    const std::time_t seconds =
        static_cast<std::time_t>(946684800 + std::hash<std::string>{}(body) % 700000000);
    std::tm parts{};
    ::gmtime_r(&seconds, &parts);
    char date[64];
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return date;
}

} // namespace

std::string HttpRequest::Header(const std::string& name) const {
    return HeaderOf(headers, name);
}

// Names and values are already decoded here; a parameter that is absent reads as empty.
std::string HttpRequest::Param(const std::string& name) const {
    const auto it = params.find(name);
    return it == params.end() ? "" : it->second;
}

HttpReply HttpReply::Redirect(const std::string& location, int status) {
    HttpReply reply;
    reply.status = status;
    reply.headers.emplace_back("Location", location);
    return reply;
}

HttpReply HttpReply::Page(std::string html) {
    HttpReply reply;
    reply.body = std::move(html);
    reply.contentType = "text/html; charset=utf-8";
    return reply;
}

// The tag and date go out exactly as given, so the caller supplies the quotes of an entity tag. An
// empty one leaves its header out.
HttpReply HttpReply::File(std::string body, const std::string& entityTag, const std::string& modified) {
    HttpReply reply;
    reply.body = std::move(body);
    if (!entityTag.empty())
        reply.headers.emplace_back("ETag", entityTag);
    if (!modified.empty())
        reply.headers.emplace_back("Last-Modified", modified);
    return reply;
}

LocalHttpServer::LocalHttpServer() {
    // Paths with no reply and no matching route get 404 until Otherwise replaces this reply.
    otherwise_.status = 404;
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in `address` is still zero, which lets the system choose a free one; getsockname
    // then reads back which it was.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("the test web server found no port on 127.0.0.1");
    port_ = ntohs(address.sin_port);
    // Started last: the socket already listens and the port is known, so a client can connect as
    // soon as the constructor returns.
    acceptor_ = std::thread([this] { Accept(); });
}

// Stops in a fixed order: set the flag, wake whatever blocks, join the accepting thread, then join
// the conversations. The accepting thread adds to `conversations_`, so that list may be walked
// only once it has ended.
LocalHttpServer::~LocalHttpServer() {
    {
        // Flag and shutdowns share one lock with Accept, so a new connection is either already in
        // `clients_` and shut down here, or sees the flag and is closed there.
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Blocked reads and polls of every connection end at once.
        for (int client : clients_)
            ::shutdown(client, SHUT_RDWR);
    }
    // Ends held replies, delays and drips, which wait on the condition and not on a socket.
    wake_.notify_all();
    ::shutdown(listener_, SHUT_RDWR);
    // The listener is closed only after this join, so its descriptor number cannot be reused while
    // accept4 may still be using it.
    acceptor_.join();
    ::close(listener_);
    // Joined without the mutex, because each conversation takes it once more to remove its client.
    for (std::thread& conversation : conversations_)
        conversation.join();
}

void LocalHttpServer::Serve(const std::string& path, std::string body, const std::string& contentType,
                            int status) {
    HttpReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.contentType = contentType;
    Reply(path, std::move(reply));
}

void LocalHttpServer::Page(const std::string& path, std::string html, int status) {
    HttpReply reply = HttpReply::Page(std::move(html));
    reply.status = status;
    Reply(path, std::move(reply));
}

// Keyed by the decoded path without its query. A second call for the same path replaces the first,
// and an exact path wins over a route of Handle.
void LocalHttpServer::Reply(const std::string& path, HttpReply reply) {
    std::lock_guard lock(mutex_);
    replies_[path] = std::move(reply);
}

// The request is logged at once, but its answer waits for Release or for the server to stop.
void LocalHttpServer::Hold(const std::string& path, std::string body, const std::string& contentType) {
    HttpReply reply;
    reply.body = std::move(body);
    reply.contentType = contentType;
    reply.held = true;
    Reply(path, std::move(reply));
}

void LocalHttpServer::Redirect(const std::string& path, const std::string& location, int status) {
    Reply(path, HttpReply::Redirect(location, status));
}

// The pattern has to match the whole path, and routes are tried in the order they were added. A
// malformed pattern throws std::regex_error here, in the test's own thread.
void LocalHttpServer::Handle(const std::string& pattern, HttpHandler handler) {
    std::lock_guard lock(mutex_);
    routes_.push_back({std::regex(pattern), std::move(handler)});
}

void LocalHttpServer::Otherwise(HttpReply reply) {
    std::lock_guard lock(mutex_);
    otherwise_ = std::move(reply);
}

// Each later request for the path takes one fault from the front; once the queue is empty, answers
// are normal again. A new call replaces what is left of the queue and does not add to it.
void LocalHttpServer::FaultNext(const std::string& path, std::vector<HttpFault> faults) {
    std::lock_guard lock(mutex_);
    faults_[path].assign(faults.begin(), faults.end());
}

// One fault per entry, in order: two entries affect the next two requests, and the third is
// answered in full.
void LocalHttpServer::CutNext(const std::string& path, const std::vector<std::size_t>& afterBytes) {
    std::vector<HttpFault> faults;
    for (std::size_t bytes : afterBytes)
        faults.push_back(HttpFault::CutAfter(bytes));
    FaultNext(path, std::move(faults));
}

void LocalHttpServer::StallNext(const std::string& path, std::size_t afterBytes) {
    FaultNext(path, {HttpFault::StallAfter(afterBytes)});
}

// Zero turns this off again. While it is set, queued faults are not used up, because ReplyFor
// returns before it looks at them.
void LocalHttpServer::FailEverythingWith(int status) {
    std::lock_guard lock(mutex_);
    failStatus_ = status;
}

void LocalHttpServer::Release() {
    {
        std::lock_guard lock(mutex_);
        // Stays set, so replies held after this call go out without waiting.
        released_ = true;
    }
    wake_.notify_all();
}

// Chooses what 200 answers carry for revalidation; a reply with a validator of its own overrides
// it.
void LocalHttpServer::ValidateWith(Validator validator) {
    std::lock_guard lock(mutex_);
    validator_ = validator;
}

// Returns a copy, which later requests do not change. An entry whose answer is still held does not
// have its final status yet.
std::vector<HttpRequest> LocalHttpServer::Requests() const {
    std::lock_guard lock(mutex_);
    return log_;
}

std::vector<std::string> LocalHttpServer::RequestedPaths() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> paths;
    for (const HttpRequest& request : log_)
        paths.push_back(request.path);
    return paths;
}

std::vector<std::string> LocalHttpServer::RequestedTargets() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> targets;
    for (const HttpRequest& request : log_)
        targets.push_back(request.target);
    return targets;
}

// Counts arrivals, so requests that are held, cut or failed count too. The query plays no part:
// "/a?x=1" and "/a?x=2" are two hits of "/a".
int LocalHttpServer::Hits(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(
        std::count_if(log_.begin(), log_.end(), [&](const HttpRequest& r) { return r.path == path; }));
}

bool LocalHttpServer::WasRequested(const std::string& path) const {
    return Hits(path) > 0;
}

// The status is recorded before the first byte is sent, so a client that has its answer is already
// counted here.
int LocalHttpServer::Answered(const std::string& path, int status) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(log_.begin(), log_.end(), [&](const HttpRequest& r) {
        return r.path == path && r.status == status;
    }));
}

// Bytes handed to the system for all connections together, without heads and chunk framing. It
// shows whether a client fetched a body again or only the rest of it.
std::uint64_t LocalHttpServer::BodyBytesSent() const {
    std::lock_guard lock(mutex_);
    return bodyBytes_;
}

std::string LocalHttpServer::Host() const {
    return "127.0.0.1:" + std::to_string(port_);
}

std::string LocalHttpServer::Url(const std::string& pathAndQuery) const {
    return "http://" + Host() + pathAndQuery;
}

// Reaches the same server under another host name, which a client treats as a different host from
// 127.0.0.1.
std::string LocalHttpServer::OtherHostUrl(const std::string& pathAndQuery) const {
    return "http://localhost:" + std::to_string(port_) + pathAndQuery;
}

void LocalHttpServer::Accept() {
    for (;;) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        const int client = ::accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        // Shutting down the listener makes accept4 fail, and the flag tells that apart from a
        // passing error.
        if (client < 0) {
            {
                std::lock_guard lock(mutex_);
                if (stopping_)
                    return;
            }
            // Out of descriptors, say: the listener is tried again shortly, not in a hot loop.
            pollfd listening{listener_, POLLIN, 0};
            ::poll(&listening, 1, 10);
            continue;
        }
        // Held from the flag check until the thread is stored, so the destructor cannot miss this
        // client.
        std::lock_guard lock(mutex_);
        if (stopping_) {
            ::close(client);
            return;
        }
        clients_.insert(client);
        const int remotePort = ntohs(peer.sin_port);
        conversations_.emplace_back([this, client, remotePort] { Converse(client, remotePort); });
    }
}

// One connection: requests one after another while the client keeps it open.
void LocalHttpServer::Converse(int client, int remotePort) {
    // Outlives a single request: bytes read past its end belong to the next one and are used
    // first.
    std::string pending;
    char buffer[16384];
    bool open = true;
    while (open) {
        std::size_t headEnd;
        while ((headEnd = pending.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            // Zero means the client closed its end, a negative result an error or a reset; either
            // way the conversation is over.
            if (n <= 0) {
                open = false;
                break;
            }
            pending.append(buffer, static_cast<std::size_t>(n));
        }
        if (!open)
            break;
        HttpRequest request;
        request.remotePort = remotePort;
        if (!ParseHead(pending.substr(0, headEnd), request))
            break;
        // The 4 is the length of the blank line's "\r\n\r\n", which find left in front of the
        // body.
        pending.erase(0, headEnd + 4);
        const std::string declared = request.Header("Content-Length");
        // No Content-Length means no body. One that is not a plain number closes the connection
        // without an answer, since the start of the next request would be unknown.
        const std::optional<std::size_t> bodyLength = declared.empty() ? 0 : Count(declared);
        if (!bodyLength)
            break;
        while (pending.size() < *bodyLength) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) {
                open = false;
                break;
            }
            pending.append(buffer, static_cast<std::size_t>(n));
        }
        if (!open)
            break;
        request.body = pending.substr(0, *bodyLength);
        // Only the declared body is removed, so a request already sent behind it stays in
        // `pending`.
        pending.erase(0, *bodyLength);
        open = Answer(client, request) && !SameName(request.Header("Connection"), "close");
    }
    // Erasing and closing under one lock keeps the destructor from shutting down a descriptor
    // number that the system has already given to something else.
    std::lock_guard lock(mutex_);
    clients_.erase(client);
    ::close(client);
}

// Picks the answer in this order: the status that fails everything, the exact path, the first
// matching route, the fallback. `fault` and `validator` are handed back separately because Answer
// needs them beside the reply.
HttpReply LocalHttpServer::ReplyFor(const HttpRequest& request, std::optional<HttpFault>& fault,
                                    Validator& validator) {
    HttpHandler handler;
    HttpReply reply;
    {
        std::lock_guard lock(mutex_);
        validator = validator_;
        if (failStatus_ != 0) {
            fault = HttpFault::Status(failStatus_);
            return reply;
        }
        if (auto queued = faults_.find(request.path); queued != faults_.end() && !queued->second.empty()) {
            fault = queued->second.front();
            queued->second.pop_front();
        }
        if (const auto it = replies_.find(request.path); it != replies_.end()) {
            reply = it->second;
        } else {
            const auto route = std::find_if(routes_.begin(), routes_.end(), [&](const Route& r) {
                return std::regex_match(request.path, r.pattern);
            });
            if (route == routes_.end())
                reply = otherwise_;
            else
                handler = route->handler;
        }
    }
    // Called after the lock is released, so a handler may use the server's own methods, which take
    // the mutex, and a slow one does not block other connections.
    if (handler)
        reply = handler(request);
    // A queued fault goes before the one the reply itself carries.
    if (!fault)
        fault = reply.fault;
    return reply;
}

// False when the connection is to be closed after this answer.
bool LocalHttpServer::Answer(int client, HttpRequest& request) {
    // An index and not a reference, because other connections append to the log meanwhile and may
    // move its entries.
    std::size_t logIndex;
    {
        // Logged on arrival: a test may look while the answer is held.
        std::lock_guard lock(mutex_);
        logIndex = log_.size();
        log_.push_back(request);
    }
    std::optional<HttpFault> fault;
    Validator validator;
    HttpReply reply = ReplyFor(request, fault, validator);
    if (reply.validator)
        validator = *reply.validator;
    auto recordStatus = [&](int status) {
        std::lock_guard lock(mutex_);
        log_[logIndex].status = status;
    };

    if (reply.held) {
        std::unique_lock lock(mutex_);
        // The wait gives the mutex up while it sleeps, so other requests are still logged and
        // answered.
        wake_.wait(lock, [this] { return released_ || stopping_; });
    }
    WaitFor(reply.delay);
    {
        // A stop may have ended either wait early; the connection is then closed without an
        // answer.
        std::lock_guard lock(mutex_);
        if (stopping_)
            return false;
    }

    // A status fault replaces the whole reply, with no body and without its headers, and the
    // connection closes after it.
    if (fault && fault->kind == HttpFault::Kind::kStatus) {
        recordStatus(fault->status);
        const std::string head = "HTTP/1.1 " + std::to_string(fault->status) + " " + Reason(fault->status) +
                                 "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        SendAll(client, head.data(), head.size(), false);
        return false;
    }

    std::vector<std::pair<std::string, std::string>> headers = reply.headers;
    int status = reply.status;
    // Revalidation concerns 200 answers only; redirects and errors go out without a validator of
    // the server's making.
    if (status == 200 && validator != Validator::kNone) {
        const bool byTag = validator == Validator::kEntityTag;
        const std::string value = byTag ? EntityTagOf(reply.body) : ModificationDateOf(reply.body);
        const std::string ifNoneMatch = request.Header("If-None-Match");
        // The client has to send back the exact text it was given. If-Modified-Since counts only
        // when there is no If-None-Match, and dates are compared as text, not as earlier or later.
        const bool unchanged = byTag ? ifNoneMatch == value
                                     : ifNoneMatch.empty() && request.Header("If-Modified-Since") == value;
        if (unchanged) {
            recordStatus(304);
            const std::string head = "HTTP/1.1 304 Not Modified\r\n\r\n";
            return SendAll(client, head.data(), head.size(), false);
        }
        headers.emplace_back(byTag ? "ETag" : "Last-Modified", value);
    }

    // Range and If-Range as a static web server answers them: the rest only while the body is
    // still the one the client began (a weak entity tag never matches).
    const bool wholeKnown = reply.chunkSize == 0;
    std::size_t start = 0;
    std::size_t end = reply.body.size();
    const std::string range = request.Header("Range");
    // One range of bytes is understood; a list with a comma gets the whole body.
    if (status == 200 && wholeKnown && range.rfind("bytes=", 0) == 0 &&
        range.find(',') == std::string::npos) {
        const std::string etag = HeaderOf(headers, "ETag");
        const std::string current =
            !etag.empty() && etag.rfind("W/", 0) != 0 ? etag : HeaderOf(headers, "Last-Modified");
        const std::string ifRange = request.Header("If-Range");
        const std::string spec = range.substr(6);
        const std::size_t dash = spec.find('-');
        // "bytes=-500" has nothing before the dash, so `first` is empty and the whole body is
        // sent.
        const std::optional<std::size_t> first =
            dash == std::string::npos ? std::nullopt : Count(spec.substr(0, dash));
        const std::string lastText = dash == std::string::npos ? "" : spec.substr(dash + 1);
        const std::optional<std::size_t> last = lastText.empty() ? std::nullopt : Count(lastText);
        // A range that cannot be read, or that ends before it begins, is ignored: the whole body.
        const bool readable = first && (lastText.empty() || (last && *last >= *first));
        // With If-Range, the part is sent only if its value equals the current tag or date.
        // Otherwise the answer stays a 200 with the full body, and the client starts over.
        if ((ifRange.empty() || ifRange == current) && readable) {
            start = *first;
            if (start >= reply.body.size()) {
                recordStatus(416);
                const std::string head = "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" +
                                         std::to_string(reply.body.size()) + "\r\nContent-Length: 0\r\n\r\n";
                return SendAll(client, head.data(), head.size(), false);
            }
            // The header's last position is inclusive, while `end` is one past it. With 10 bytes,
            // "bytes=2-5" gives start 2, end 6, a length of 4 and "bytes 2-5/10"; "bytes=4-" keeps
            // end 10 and gives "bytes 4-9/10".
            if (last)
                end = std::min<std::size_t>(end, *last + 1);
            status = 206;
            headers.emplace_back("Content-Range", "bytes " + std::to_string(start) + "-" +
                                                      std::to_string(end - 1) + "/" +
                                                      std::to_string(reply.body.size()));
        }
    }
    recordStatus(status);

    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n";
    for (const auto& [name, value] : headers)
        head += name + ": " + value + "\r\n";
    const bool hasBody = status != 304 && status != 204;
    if (hasBody && (!reply.body.empty() || !wholeKnown))
        head += "Content-Type: " + reply.contentType + "\r\n";
    if ((status == 200 || status == 206) && wholeKnown && !reply.body.empty())
        head += "Accept-Ranges: bytes\r\n";
    if (!wholeKnown)
        head += "Transfer-Encoding: chunked\r\n";
    else if (hasBody)
        head += "Content-Length: " + std::to_string(end - start) + "\r\n";
    // After a cut or a stall the body is incomplete, so the connection cannot carry another
    // answer.
    const bool closeAfter = fault.has_value();
    head += closeAfter ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    if (!SendAll(client, head.data(), head.size(), false))
        return false;
    if (request.method == "HEAD" || !hasBody)
        return !closeAfter;
    return SendBody(client, reply, start, end - start, fault) && !closeAfter;
}

bool LocalHttpServer::SendBody(int client, const HttpReply& reply, std::size_t start, std::size_t length,
                               const std::optional<HttpFault>& fault) {
    // The head has already announced the full length. A fault at 100 bytes in a body of 250 sends
    // 100 under "Content-Length: 250", which is how the client notices the break.
    const std::size_t allowed = fault ? std::min(length, fault->bytes) : length;
    const char* bytes = reply.body.data() + start;
    bool sent = true;
    if (reply.chunkSize > 0) {
        // Ten bytes in chunks of 4 go out as 4, 4 and 2. A fault after 6 bytes sends 4 and 2.
        for (std::size_t offset = 0; sent && offset < allowed; offset += reply.chunkSize) {
            const std::size_t n = std::min(reply.chunkSize, allowed - offset);
            char size[32];
            const int sizeLength = std::snprintf(size, sizeof size, "%zx\r\n", n);
            sent = SendAll(client, size, static_cast<std::size_t>(sizeLength), false) &&
                   SendAll(client, bytes + offset, n, true) && SendAll(client, "\r\n", 2, false);
        }
        // The empty chunk marks the end of the body; without it the client sees the transfer as
        // broken off.
        if (sent && !fault)
            sent = SendAll(client, "0\r\n\r\n", 5, false);
    } else if (reply.drip.count() > 0) {
        // One byte per interval, with the stop flag checked after each pause so that a long drip
        // does not delay the destructor.
        for (std::size_t offset = 0; sent && offset < allowed; ++offset) {
            WaitFor(reply.drip);
            {
                std::lock_guard lock(mutex_);
                sent = !stopping_;
            }
            sent = sent && SendAll(client, bytes + offset, 1, true);
        }
    } else {
        sent = SendAll(client, bytes, allowed, true);
    }
    if (fault && fault->kind == HttpFault::Kind::kStall && sent)
        WaitUntilClosed(client);
    return sent && !fault;
}

// Sends everything or reports failure, since send may take only part. The caller must not hold the
// mutex, which is taken here to count body bytes.
bool LocalHttpServer::SendAll(int client, const char* bytes, std::size_t length, bool body) {
    while (length > 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE could
        // end the test program.
        const ssize_t n = ::send(client, bytes, length, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        if (body) {
            std::lock_guard lock(mutex_);
            bodyBytes_ += static_cast<std::uint64_t>(n);
        }
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

// Silent until the client has closed its end (a read then ends) or the server stops, which
// shuts the connection down.
void LocalHttpServer::WaitUntilClosed(int client) {
    char buffer[4096];
    for (;;) {
        pollfd peer{client, POLLIN, 0};
        const int ready = ::poll(&peer, 1, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        // Bytes the client still sends are read and dropped; otherwise poll would report them
        // again at once and the loop would spin.
        if (ready <= 0 || ::recv(client, buffer, sizeof buffer, 0) <= 0)
            return;
    }
}

void LocalHttpServer::WaitFor(std::chrono::milliseconds time) {
    if (time.count() <= 0)
        return;
    std::unique_lock lock(mutex_);
    // The condition keeps a Release for held replies, or a stray wake-up, from cutting the pause
    // short; only a stop does.
    wake_.wait_for(lock, time, [this] { return stopping_; });
}

} // namespace quorvane::test
