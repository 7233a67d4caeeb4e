/*
 * Performs a blocking GET with libcurl and gathers the outcome in an HttpResult. HttpGet puts a
 * Transfer on its stack and hands it to three callbacks: OnHeader collects the validators and
 * range, OnData checks the cap and stores the body or feeds the sink, and OnProgress can abort. A
 * callback reports refusal through its return value and, for the body, a flag in the Transfer,
 * from which HttpGet picks the error text. The client is either made for the one call or borrowed
 * from a session, which must not serve two requests at once.
 */
#include "platform/http_client.h"

#include <algorithm>
#include <cstdlib>
#include <curl/curl.h>
#include <mutex>
#include <string_view>

namespace quorvane {
namespace {

// State of one request, shared by the callbacks. overCap and sinkRefused are needed because
// libcurl reports both as the same write error; sized marks that the first piece has been seen.
struct Transfer {
    const HttpOptions* options;
    std::string body;
    std::size_t received = 0;
    bool overCap = false;
    bool sinkRefused = false;
    CURL* curl = nullptr;
    bool sized = false;
    // Headers of the answer in hand (a new status line starts over).
    HttpHead head;
};

// Returns a view into the same buffer, without the line end that libcurl leaves on a header line.
// The result is valid only as long as that buffer.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// Header names ignore case: 'E' (0x45) and 'e' (0x65) differ only in bit 0x20. The sizes are
// compared first, which keeps std::equal from reading past the end of wanted.
bool NameIs(std::string_view name, std::string_view wanted) {
    return name.size() == wanted.size() &&
           std::equal(name.begin(), name.end(), wanted.begin(),
                      [](char a, char b) { return (a | 0x20) == (b | 0x20); });
}

// "bytes FIRST-LAST/TOTAL" (TOTAL may be "*").
void ParseContentRange(std::string_view value, HttpHead& head) {
    // "bytes 500-999/1234" gives rangeStart 500 and rangeTotal 1234; with "*" as the total,
    // rangeTotal stays -1. Another unit or a malformed range leaves the head untouched.
    if (value.substr(0, 6) != "bytes ")
        return;
    std::string text(value.substr(6));
    // "bytes */TOTAL": the range asked for lies beyond a file of TOTAL bytes (a 416).
    if (text.rfind("*/", 0) == 0) {
        head.rangeTotal = std::strtoll(text.c_str() + 2, nullptr, 10);
        return;
    }
    char* end = nullptr;
    long long first = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '-')
        return;
    head.rangeStart = first;
    std::size_t slash = text.find('/');
    if (slash != std::string::npos && slash + 1 < text.size() && text[slash + 1] != '*')
        head.rangeTotal = std::strtoll(text.c_str() + slash + 1, nullptr, 10);
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    std::string_view line(data, n);
    if (line.substr(0, 5) == "HTTP/") {
        // Redirects and interim answers send their own headers through here. Clearing the head at
        // each status line keeps an ETag of an earlier answer from being taken for the last one's.
        t->head = HttpHead{};
        return n;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return n;
    const std::string_view name = Trimmed(line.substr(0, colon));
    const std::string_view value = Trimmed(line.substr(colon + 1));
    if (NameIs(name, "ETag"))
        t->head.etag = value;
    else if (NameIs(name, "Last-Modified"))
        t->head.lastModified = value;
    else if (NameIs(name, "Content-Range"))
        ParseContentRange(value, t->head);
    // Unknown headers are accepted too: returning anything but n would make libcurl fail the
    // transfer.
    return n;
}

size_t OnData(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    if (!t->sized) {
        // Reserving the announced size once spares the growing copies of a large body.
        t->sized = true;
        if (t->options->sink != nullptr) {
            // The status is fetched now because Begin needs it, for instance to tell a 206 that
            // continues a file from a 200 that starts it over. Without a sink, head.status is not
            // filled in.
            curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &t->head.status);
            if (!t->options->sink->Begin(t->head)) {
                t->sinkRefused = true;
                return 0;
            }
        }
        curl_off_t length = -1;
        if (curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
            length > 0) {
            // The announced length comes from the server, so it is limited to the cap: with a cap
            // of 256 MiB, a claim of 10 GiB reserves 256 MiB.
            std::size_t bytes = std::min(static_cast<std::size_t>(length), t->options->maxBodyBytes);
            if (t->options->sink == nullptr)
                t->body.reserve(bytes);
            else if (!t->options->sink->Reserve(bytes)) {
                t->sinkRefused = true;
                return 0;
            }
        }
    }
    // The check comes before storing, so a piece that would cross the cap is dropped whole: with a
    // cap of 100 and 90 received, a piece of 20 leaves received at 90.
    if (t->received + n > t->options->maxBodyBytes) {
        t->overCap = true;
        return 0; // makes curl fail the transfer
    }
    t->received += n;
    if (t->options->sink == nullptr) {
        t->body.append(data, n);
    } else if (!t->options->sink->Append(data, n)) {
        t->sinkRefused = true;
        return 0;
    }
    return n;
}

// A nonzero return aborts the transfer. libcurl calls this while no data arrives as well, so a
// cancel also takes effect on a silent server. The cancel flag is tested first, and the progress
// function is then not called.
int OnProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (t->options->cancel && t->options->cancel->load())
        return 1;
    if (t->options->progress &&
        !t->options->progress(static_cast<std::uint64_t>(dlnow), static_cast<std::uint64_t>(dltotal)))
        return 1;
    return 0;
}

// Requests may start on several threads at once; call_once makes the later ones wait until the
// global set-up is finished.
void GlobalInitOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

std::vector<std::string> ConditionalHeaders(const std::string& etag, const std::string& lastModified) {
    std::vector<std::string> headers;
    if (!etag.empty())
        headers.push_back("If-None-Match: " + etag);
    if (!lastModified.empty())
        headers.push_back("If-Modified-Since: " + lastModified);
    return headers;
}

// Closes the connections kept open for reuse. client_ is still null when the session made no
// request.
HttpSession::~HttpSession() {
    if (client_)
        curl_easy_cleanup(static_cast<CURL*>(client_));
}

HttpResult HttpGet(const std::string& url, const HttpOptions& options) {
    GlobalInitOnce();
    HttpResult result;
    HttpSession* session = options.session;
    // If creation fails, client_ stays null and the next request with this session tries again.
    if (session && !session->client_)
        session->client_ = curl_easy_init();
    CURL* curl = session ? static_cast<CURL*>(session->client_) : curl_easy_init();
    if (!curl) {
        result.error = "cannot create an HTTP client";
        return result;
    }
    Transfer t;
    t.options = &options;
    t.curl = curl;
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    if (options.maxRedirects > 0) {
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, options.maxRedirects);
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    } else {
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    }
    // Keeps libcurl from using signals for its time-outs, which would be unsuitable in a process
    // with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    // Progress calls are off by default; without this line neither cancel nor progress would have
    // an effect.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, options.lowSpeedSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, options.lowSpeedBytes);
    if (options.receiveBufferBytes > 0)
        curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, options.receiveBufferBytes);
    if (options.totalTimeoutMs > 0)
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.totalTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    bool ranged = false;
    bool conditional = false;
    curl_slist* headers = nullptr;
    for (const std::string& header : options.headers) {
        // substr shortens itself for a short header, and NameIs then fails on the size, so no
        // length check is needed.
        ranged |= NameIs(std::string_view(header).substr(0, 6), "Range:");
        conditional |= NameIs(std::string_view(header).substr(0, 14), "If-None-Match:") ||
                       NameIs(std::string_view(header).substr(0, 18), "If-Modified-Since:");
        headers = curl_slist_append(headers, header.c_str());
    }
    if (headers)
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // A range counts bytes of the resource as stored: a compressed answer would not line up.
    if (!ranged)
        curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Mozilla/5.0 (compatible; Quorvane)");

    CURLcode code = curl_easy_perform(curl);
    // Read before the client is reset or freed. The status stays 0 when no answer arrived, and the
    // body and validators are taken over even from a failed request.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    result.body = std::move(t.body);
    result.bodyBytes = t.received;
    result.etag = std::move(t.head.etag);
    result.lastModified = std::move(t.head.lastModified);
    result.rangeStart = t.head.rangeStart;
    result.rangeTotal = t.head.rangeTotal;
    result.overCap = t.overCap;
    // The flags go before libcurl's own text, which would only speak of a failed write. errbuf
    // holds the more detailed message but can be empty, so the general text for the code is the
    // fallback.
    if (code != CURLE_OK) {
        if (t.overCap)
            result.error = "answer larger than " + std::to_string(options.maxBodyBytes) + " bytes";
        else if (t.sinkRefused)
            result.error = "out of memory for the answer";
        else
            result.error = errbuf[0] ? errbuf : curl_easy_strerror(code);
    } else if (result.status == 304 && conditional) {
        result.ok = true;
        result.notModified = true;
    } else if (result.status < 200 || result.status > 299) {
        result.error = "HTTP/1.1 " + std::to_string(result.status);
    } else {
        result.ok = true;
    }
    // A reset client forgets this request's settings and keeps its open connections.
    if (session)
        curl_easy_reset(curl);
    else
        curl_easy_cleanup(curl);
    // libcurl keeps a pointer to this list instead of a copy, so it is freed after the client has
    // let go of it. The reset above likewise makes a session's client forget errbuf and t, which
    // end with this call.
    curl_slist_free_all(headers);
    return result;
}

} // namespace quorvane
