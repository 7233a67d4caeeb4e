#pragma once

// libcurl is loaded when the first download starts, not at process start: a helper
// that only serves its cache never maps libcurl and the thirty libraries behind it,
// which keeps start-up short and idle memory small. The functions below have libcurl's
// signatures, so the code calling them reads as plain libcurl code.
#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>
#include <string>

namespace zorhelper {

// Loads libcurl and runs curl_global_init once; false (with the reason) when it cannot.
bool loadCurl(std::string& error);

namespace curl_fn {
struct Table {
    CURLcode (*global_init)(long);
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_perform)(CURL*);
    void (*easy_cleanup)(CURL*);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    const char* (*easy_strerror)(CURLcode);
    curl_slist* (*slist_append)(curl_slist*, const char*);
    void (*slist_free_all)(curl_slist*);
    CURLM* (*multi_init)();
    CURLMcode (*multi_setopt)(CURLM*, CURLMoption, ...);
    CURLMcode (*multi_add_handle)(CURLM*, CURL*);
    CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
    CURLMcode (*multi_perform)(CURLM*, int*);
    CURLMsg* (*multi_info_read)(CURLM*, int*);
    CURLMcode (*multi_timeout)(CURLM*, long*);
    CURLMcode (*multi_poll)(CURLM*, curl_waitfd[], unsigned, int, int*);
    CURLMcode (*multi_wakeup)(CURLM*);
    CURLMcode (*multi_cleanup)(CURLM*);
};
extern Table table; // filled by loadCurl
} // namespace curl_fn

// libcurl's functions under short names (cu::easy_init for curl_easy_init, ...).
// Valid only after loadCurl() succeeded.
namespace cu {
inline CURL* easy_init() {
    return curl_fn::table.easy_init();
}
template <typename T> CURLcode easy_setopt(CURL* e, CURLoption o, T v) {
    return curl_fn::table.easy_setopt(e, o, v);
}
inline CURLcode easy_perform(CURL* e) {
    return curl_fn::table.easy_perform(e);
}
inline void easy_cleanup(CURL* e) {
    curl_fn::table.easy_cleanup(e);
}
template <typename T> CURLcode easy_getinfo(CURL* e, CURLINFO i, T v) {
    return curl_fn::table.easy_getinfo(e, i, v);
}
inline const char* easy_strerror(CURLcode c) {
    return curl_fn::table.easy_strerror(c);
}
inline curl_slist* slist_append(curl_slist* l, const char* s) {
    return curl_fn::table.slist_append(l, s);
}
inline void slist_free_all(curl_slist* l) {
    if (l)
        curl_fn::table.slist_free_all(l);
}
inline CURLM* multi_init() {
    return curl_fn::table.multi_init();
}
template <typename T> CURLMcode multi_setopt(CURLM* m, CURLMoption o, T v) {
    return curl_fn::table.multi_setopt(m, o, v);
}
inline CURLMcode multi_add_handle(CURLM* m, CURL* e) {
    return curl_fn::table.multi_add_handle(m, e);
}
inline CURLMcode multi_remove_handle(CURLM* m, CURL* e) {
    return curl_fn::table.multi_remove_handle(m, e);
}
inline CURLMcode multi_perform(CURLM* m, int* running) {
    return curl_fn::table.multi_perform(m, running);
}
inline CURLMsg* multi_info_read(CURLM* m, int* queued) {
    return curl_fn::table.multi_info_read(m, queued);
}
inline CURLMcode multi_timeout(CURLM* m, long* ms) {
    return curl_fn::table.multi_timeout(m, ms);
}
inline CURLMcode multi_poll(CURLM* m, curl_waitfd* fds, unsigned n, int timeoutMs, int* ret) {
    return curl_fn::table.multi_poll(m, fds, n, timeoutMs, ret);
}
inline CURLMcode multi_wakeup(CURLM* m) {
    return curl_fn::table.multi_wakeup(m);
}
inline CURLMcode multi_cleanup(CURLM* m) {
    return curl_fn::table.multi_cleanup(m);
}
} // namespace cu

} // namespace zorhelper
