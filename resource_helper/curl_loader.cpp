/*
 * Loads libcurl at run time and fills the function table that the cu:: wrappers call through.
 * loadCurl must have succeeded before any wrapper is used, because until then the table's pointers
 * are null.
 */
#include "resource_helper/curl_loader.h"

#include <dlfcn.h>
#include <mutex>

namespace zorhelper {

namespace curl_fn {
Table table{};
} // namespace curl_fn

namespace {

// F is deduced from the table field, so the looked-up address takes that field's signature; the
// compiler cannot check it against the library.
template <typename F> bool bind(void* lib, const char* name, F& target) {
    target = reinterpret_cast<F>(dlsym(lib, name));
    return target != nullptr;
}

std::string loadOnce() {
    void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return dlerror();
    auto& t = curl_fn::table;
    // The && chain stops at the first missing symbol, leaving the later fields null.
    bool ok =
        bind(lib, "curl_global_init", t.global_init) && bind(lib, "curl_easy_init", t.easy_init) &&
        bind(lib, "curl_easy_setopt", t.easy_setopt) && bind(lib, "curl_easy_perform", t.easy_perform) &&
        bind(lib, "curl_easy_cleanup", t.easy_cleanup) && bind(lib, "curl_easy_getinfo", t.easy_getinfo) &&
        bind(lib, "curl_easy_strerror", t.easy_strerror) && bind(lib, "curl_slist_append", t.slist_append) &&
        bind(lib, "curl_slist_free_all", t.slist_free_all) && bind(lib, "curl_multi_init", t.multi_init) &&
        bind(lib, "curl_multi_setopt", t.multi_setopt) &&
        bind(lib, "curl_multi_add_handle", t.multi_add_handle) &&
        bind(lib, "curl_multi_remove_handle", t.multi_remove_handle) &&
        bind(lib, "curl_multi_perform", t.multi_perform) &&
        bind(lib, "curl_multi_info_read", t.multi_info_read) &&
        bind(lib, "curl_multi_timeout", t.multi_timeout) && bind(lib, "curl_multi_poll", t.multi_poll) &&
        bind(lib, "curl_multi_wakeup", t.multi_wakeup) && bind(lib, "curl_multi_cleanup", t.multi_cleanup);
    if (!ok)
        return "libcurl.so.4 lacks a needed function (7.68 or later is required)";
    // Runs inside call_once, so threads that start downloads together do not initialise libcurl
    // twice.
    if (t.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return "curl_global_init failed";
    return {};
}

} // namespace

bool loadCurl(std::string& error) {
    static std::once_flag once;
    static std::string failure;
    // Later callers get the stored outcome, so a failed load is not tried again while the process
    // lives.
    std::call_once(once, [] { failure = loadOnce(); });
    error = failure;
    return failure.empty();
}

} // namespace zorhelper
