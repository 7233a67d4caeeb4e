/*
 * Loads libcurl at run time and fills a table of function pointers, so the program can start
 * without the library and report its absence as an error. LoadCurl runs LoadOnce a single time and
 * hands its stored outcome to later callers. It must have succeeded before anything is called
 * through the table.
 */
#include "resource_helper/curl_loader.h"

#include <dlfcn.h>
#include <mutex>

namespace quorvane::helper {

namespace curl_fn {
Table table{};
} // namespace curl_fn

namespace {

// F comes from the table field, and the cast checks nothing: a name paired with the wrong field
// would go unnoticed if their types differ.
template <typename F> bool Bind(void* lib, const char* name, F& target) {
    target = reinterpret_cast<F>(dlsym(lib, name));
    return target != nullptr;
}

std::string LoadOnce() {
    // RTLD_NOW makes unresolved functions fail here, not at a later call. The handle is not
    // closed, because the table points into the library.
    void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return dlerror();
    auto& t = curl_fn::table;
    // The chain stops at the first missing symbol, leaving the remaining entries null.
    bool ok =
        Bind(lib, "curl_global_init", t.globalInit) && Bind(lib, "curl_easy_init", t.easyInit) &&
        Bind(lib, "curl_easy_setopt", t.easySetopt) && Bind(lib, "curl_easy_perform", t.easyPerform) &&
        Bind(lib, "curl_easy_cleanup", t.easyCleanup) && Bind(lib, "curl_easy_getinfo", t.easyGetinfo) &&
        Bind(lib, "curl_easy_strerror", t.easyStrerror) && Bind(lib, "curl_slist_append", t.slistAppend) &&
        Bind(lib, "curl_slist_free_all", t.slistFreeAll) && Bind(lib, "curl_multi_init", t.multiInit) &&
        Bind(lib, "curl_multi_setopt", t.multiSetopt) &&
        Bind(lib, "curl_multi_add_handle", t.multiAddHandle) &&
        Bind(lib, "curl_multi_remove_handle", t.multiRemoveHandle) &&
        Bind(lib, "curl_multi_perform", t.multiPerform) &&
        Bind(lib, "curl_multi_info_read", t.multiInfoRead) &&
        Bind(lib, "curl_multi_timeout", t.multiTimeout) && Bind(lib, "curl_multi_poll", t.multiPoll) &&
        Bind(lib, "curl_multi_wakeup", t.multiWakeup) && Bind(lib, "curl_multi_cleanup", t.multiCleanup);
    if (!ok)
        return "libcurl.so.4 lacks a needed function (7.68 or later is required)";
    if (t.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return "curl_global_init failed";
    return {};
}

} // namespace

bool LoadCurl(std::string& error) {
    static std::once_flag once;
    static std::string failure;
    // Concurrent callers wait here until the first has finished. A failure is kept and not
    // retried, and failure is not written again, so reading it below needs no lock.
    std::call_once(once, [] { failure = LoadOnce(); });
    error = failure;
    return failure.empty();
}

} // namespace quorvane::helper
