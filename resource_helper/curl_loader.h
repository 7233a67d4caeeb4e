#pragma once

// libcurl is loaded when the first download starts, not at process start: a helper
// that only serves its cache never maps libcurl and the thirty libraries behind it,
// which keeps start-up short and idle memory small. The functions below have libcurl's
// signatures, so the code calling them reads as plain libcurl code.
#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>
#include <string>

namespace quorvane::helper {

// Loads libcurl and runs curl_global_init once; false (with the reason) when it cannot.
bool LoadCurl(std::string& error);

namespace curl_fn {
struct Table {
    CURLcode (*globalInit)(long);
    CURL* (*easyInit)();
    CURLcode (*easySetopt)(CURL*, CURLoption, ...);
    CURLcode (*easyPerform)(CURL*);
    void (*easyCleanup)(CURL*);
    CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...);
    const char* (*easyStrerror)(CURLcode);
    curl_slist* (*slistAppend)(curl_slist*, const char*);
    void (*slistFreeAll)(curl_slist*);
    CURLM* (*multiInit)();
    CURLMcode (*multiSetopt)(CURLM*, CURLMoption, ...);
    CURLMcode (*multiAddHandle)(CURLM*, CURL*);
    CURLMcode (*multiRemoveHandle)(CURLM*, CURL*);
    CURLMcode (*multiPerform)(CURLM*, int*);
    CURLMsg* (*multiInfoRead)(CURLM*, int*);
    CURLMcode (*multiTimeout)(CURLM*, long*);
    CURLMcode (*multiPoll)(CURLM*, curl_waitfd[], unsigned, int, int*);
    CURLMcode (*multiWakeup)(CURLM*);
    CURLMcode (*multiCleanup)(CURLM*);
};
extern Table table; // filled by LoadCurl
} // namespace curl_fn

// libcurl's functions under short names (cu::easy_init for curl_easy_init, ...).
// Valid only after LoadCurl() succeeded.
namespace cu {
inline CURL* EasyInit() {
    return curl_fn::table.easyInit();
}
template <typename T> CURLcode EasySetopt(CURL* e, CURLoption o, T v) {
    return curl_fn::table.easySetopt(e, o, v);
}
inline CURLcode EasyPerform(CURL* e) {
    return curl_fn::table.easyPerform(e);
}
inline void EasyCleanup(CURL* e) {
    curl_fn::table.easyCleanup(e);
}
template <typename T> CURLcode EasyGetinfo(CURL* e, CURLINFO i, T v) {
    return curl_fn::table.easyGetinfo(e, i, v);
}
inline const char* EasyStrerror(CURLcode c) {
    return curl_fn::table.easyStrerror(c);
}
inline curl_slist* SlistAppend(curl_slist* l, const char* s) {
    return curl_fn::table.slistAppend(l, s);
}
inline void SlistFreeAll(curl_slist* l) {
    if (l)
        curl_fn::table.slistFreeAll(l);
}
inline CURLM* MultiInit() {
    return curl_fn::table.multiInit();
}
template <typename T> CURLMcode MultiSetopt(CURLM* m, CURLMoption o, T v) {
    return curl_fn::table.multiSetopt(m, o, v);
}
inline CURLMcode MultiAddHandle(CURLM* m, CURL* e) {
    return curl_fn::table.multiAddHandle(m, e);
}
inline CURLMcode MultiRemoveHandle(CURLM* m, CURL* e) {
    return curl_fn::table.multiRemoveHandle(m, e);
}
inline CURLMcode MultiPerform(CURLM* m, int* running) {
    return curl_fn::table.multiPerform(m, running);
}
inline CURLMsg* MultiInfoRead(CURLM* m, int* queued) {
    return curl_fn::table.multiInfoRead(m, queued);
}
inline CURLMcode MultiTimeout(CURLM* m, long* ms) {
    return curl_fn::table.multiTimeout(m, ms);
}
inline CURLMcode MultiPoll(CURLM* m, curl_waitfd* fds, unsigned n, int timeoutMs, int* ret) {
    return curl_fn::table.multiPoll(m, fds, n, timeoutMs, ret);
}
inline CURLMcode MultiWakeup(CURLM* m) {
    return curl_fn::table.multiWakeup(m);
}
inline CURLMcode MultiCleanup(CURLM* m) {
    return curl_fn::table.multiCleanup(m);
}
} // namespace cu

} // namespace quorvane::helper
