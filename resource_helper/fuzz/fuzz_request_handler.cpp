// libFuzzer target: the request handler (command text to action) on a real cache folder
// with a link leading out of it. Every command, and storing a download under any key,
// must leave the directory beside the game directory and the game directory's own files
// (the launcher's names beside the cache folder) untouched; downloads go only to the content
// host; actions must be well formed.
#include "resource_helper/content_hosts.h"
#include "resource_helper/debug_log.h"
#include "resource_helper/path_rule.h"
#include "resource_helper/request_handler.h"
#include "resource_helper/version_lists.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace quorvane::helper;

namespace {

struct Sandbox {
    fs::path root, game, cache, outside;
    std::unique_ptr<CacheRoot> cacheRoot;
    std::unique_ptr<VersionLists> lists;
    ContentHosts hosts;
    int cacheFd = -1;

    Sandbox() {
        char pattern[] = "/tmp/zhfuzz.XXXXXX";
        root = mkdtemp(pattern);
        game = root / "game";
        cache = game / "cache";
        outside = root / "outside";
        fs::create_directories(outside / "dir");
        WriteOutside();
        fs::create_directories(cache);
        fs::current_path(game); // the log goes here, as in the helper
        cacheRoot = std::make_unique<CacheRoot>(cache);
        hosts.Add("x");
        lists = std::make_unique<VersionLists>(game);
        cacheFd = open(cache.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO); // console lines
        close(null);
        Refill();
    }
    void WriteOutside() {
        FILE* f = std::fopen((outside / "canary").c_str(), "w");
        std::fputs("canary", f);
        std::fclose(f);
    }
    void Refill() {
        std::error_code ec;
        fs::create_directories(cache / "sub/deep", ec);
        fs::create_directory_symlink("../../outside", cache / "out", ec);
        fs::create_symlink("../../outside/canary", cache / "canaryLink", ec);
        fs::create_directories(game / "flashplayer", ec);
        for (const char* name :
             {"cache/sub/file", "flashplayer/ruffle.js", "a_pm_config.ini", "zorhelper.exe"}) {
            FILE* f = std::fopen((game / name).c_str(), "w");
            if (f) {
                std::fputs("inside", f);
                std::fclose(f);
            }
        }
    }
    // The files beside the cache folder are neither deleted nor written through a request.
    bool LauncherNamesIntact() const {
        for (const char* name : {"flashplayer/ruffle.js", "a_pm_config.ini", "zorhelper.exe"}) {
            FILE* f = std::fopen((game / name).c_str(), "r");
            char text[16] = {};
            bool same = f && std::fread(text, 1, sizeof text, f) == 6 && std::string(text) == "inside";
            if (f)
                std::fclose(f);
            if (!same)
                return false;
        }
        return true;
    }
    bool OutsideIntact() const {
        std::size_t entries = 0;
        for (auto& e : fs::recursive_directory_iterator(outside)) {
            (void)e;
            ++entries;
        }
        FILE* f = std::fopen((outside / "canary").c_str(), "r");
        char text[16] = {};
        bool same = f && std::fread(text, 1, sizeof text, f) == 6 && std::string(text) == "canary";
        if (f)
            std::fclose(f);
        return same && entries == 2 && fs::is_directory(outside / "dir");
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static Sandbox box;
    static unsigned runs = 0;
    if (size > 1024)
        return 0; // longer requests never reach the handler
    if (++runs % 512 == 0) {
        DeleteDebugLog();
        std::error_code ec;
        for (auto& e : fs::directory_iterator(box.cache, ec))
            fs::remove_all(e.path(), ec);
    }
    box.Refill();
    CacheAccess cache{*box.cacheRoot, box.cacheFd, *box.lists, box.hosts};
    RequestHandler handler(cache, "fz");
    std::string_view text(reinterpret_cast<const char*>(data), size);
    RequestAction action = handler.Handle(text);
    switch (action.kind) {
    case RequestAction::Kind::kSendFile:
        if (action.fd < 0 || action.frame.size() < 6)
            std::abort();
        close(action.fd);
        break;
    case RequestAction::Kind::kReply:
        if (action.frame.size() < 7)
            std::abort();
        break;
    case RequestAction::Kind::kDownload: {
        if (!box.hosts.Allows(action.url))
            std::abort(); // a download only ever goes to a content host
        // The download's key, stored as the helper would.
        FetchResult fetched;
        fetched.ok = true;
        fetched.data = "body";
        DownloadOutcome outcome = handler.DownloadFinished(action.url, std::move(fetched));
        if (!outcome.body)
            std::abort();
        StoreDownload(cache, "fz", outcome.key, outcome.body);
        break;
    }
    default:
        if (action.fd >= 0)
            std::abort();
        break;
    }
    // Storing under the raw text as a key, too (a key is any text once the cdn is removed).
    StoreDownload(cache, "fz", std::string(text), std::make_shared<const std::string>("x"));
    if (!box.OutsideIntact() || !box.LauncherNamesIntact())
        std::abort();
    return 0;
}
