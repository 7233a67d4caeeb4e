#include "platform/http_client.h"

#include <algorithm>
#include <curl/curl.h>
#include <mutex>

namespace quorvane {
namespace {

struct Transfer {
    const HttpOptions* options;
    std::string body;
    std::size_t received = 0;
    bool overCap = false;
    bool sinkRefused = false;
    CURL* curl = nullptr;
    bool sized = false;
};

size_t OnData(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    if (!t->sized) {
        // Reserving the announced size once spares the growing copies of a large body.
        t->sized = true;
        curl_off_t length = -1;
        if (curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
            length > 0) {
            std::size_t bytes = std::min(static_cast<std::size_t>(length), t->options->maxBodyBytes);
            if (t->options->sink == nullptr)
                t->body.reserve(bytes);
            else if (!t->options->sink->Reserve(bytes)) {
                t->sinkRefused = true;
                return 0;
            }
        }
    }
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

int OnProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (t->options->cancel && t->options->cancel->load())
        return 1;
    if (t->options->progress &&
        !t->options->progress(static_cast<std::uint64_t>(dlnow), static_cast<std::uint64_t>(dltotal)))
        return 1;
    return 0;
}

void GlobalInitOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

HttpResult HttpGet(const std::string& url, const HttpOptions& options) {
    GlobalInitOnce();
    HttpResult result;
    CURL* curl = curl_easy_init();
    if (!curl) {
        result.error = "cannot create an HTTP client";
        return result;
    }
    Transfer t{&options, {}, 0, false, false, curl, false};
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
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
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Mozilla/5.0 (compatible; Quorvane)");

    CURLcode code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    result.body = std::move(t.body);
    result.bodyBytes = t.received;
    if (code != CURLE_OK) {
        if (t.overCap)
            result.error = "answer larger than " + std::to_string(options.maxBodyBytes) + " bytes";
        else if (t.sinkRefused)
            result.error = "out of memory for the answer";
        else
            result.error = errbuf[0] ? errbuf : curl_easy_strerror(code);
    } else if (result.status < 200 || result.status > 299) {
        result.error = "HTTP/1.1 " + std::to_string(result.status);
    } else {
        result.ok = true;
    }
    curl_easy_cleanup(curl);
    return result;
}

} // namespace quorvane
