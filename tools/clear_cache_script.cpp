/*
 * Names the clear-cache script and builds its text. Folders pass a check against the home
 * directory and are then quoted before they reach a delete command, so a new delete step needs
 * both. The script removes its own file last.
 */
#include "tools/clear_cache_script.h"

#include <filesystem>
#include <mutex>
#include <random>

namespace quorvane {
namespace {

// The size test keeps "/" itself intact, while "/a//" becomes "/a".
std::string WithoutTrailingSlash(std::string p) {
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

// Only folders that cannot take the whole home directory (or more) with them.
bool IsDeletableCacheDir(const std::string& dir, const std::string& home) {
    namespace fs = std::filesystem;
    if (dir.empty() || dir.front() != '/')
        return false;
    // Normalising is purely textual: ".." is folded, links are not resolved. It may leave a
    // trailing slash, which would defeat the comparisons below.
    std::string d = WithoutTrailingSlash(fs::path(dir).lexically_normal().string());
    std::string h = WithoutTrailingSlash(fs::path(home).lexically_normal().string());
    if (d == "/" || d == h)
        return false;
    // Refuses parents of the home directory. The added slash keeps the match to whole names: for
    // home "/home/u1", "/home" is refused but "/home/u" is not.
    return h.compare(0, d.size() + 1, d + "/") != 0;
}

} // namespace

std::string ClearScriptPath(const std::string& tempDir, std::uint64_t tickMs, long random,
                            const std::string& suffix) {
    return tempDir + "aa" + "_" + std::to_string(tickMs) + "_" + std::to_string(random) + suffix;
}

std::string NewClearScriptPath(const std::string& tempDir, std::uint64_t tickMs) {
    static std::mutex guard;
    static std::mt19937 generator{std::random_device{}()};
    static std::uint64_t lastTick = 0;
    static long lastRandom = -1;
    // Guards the generator and the remembered name, which all callers in the process share.
    std::lock_guard lock(guard);
    std::uniform_int_distribution<long> draw(0, 2147483646);
    long random = draw(generator);
    while (tickMs == lastTick && random == lastRandom)
        random = draw(generator);
    lastTick = tickMs;
    lastRandom = random;
    return ClearScriptPath(tempDir, tickMs, random);
}

std::string DefaultFlashStorageDir(const std::string& home) {
    return home + ".macromedia";
}

// Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

std::string LinuxClearCacheScript(const ClearChoice& choice, const ClearTargets& t) {
    std::string text = "#!/bin/sh\n"
                       "exec >/dev/null 2>&1\n";
    if (choice.clearBrowser) {
        // Leaves the current folder so that no removal runs from inside its target.
        text += "cd /\n";
        for (const std::string& dir : t.browserCacheDirs) {
            if (IsDeletableCacheDir(dir, t.home))
                text += "rm -rf -- " + ShellQuote(WithoutTrailingSlash(dir)) + "\n";
        }
    }
    if (choice.clearFlash) {
        // Only the players' own storage folders are emptied, each walked without following a
        // link and without entering another file system mounted below it: nothing else of the
        // user's, however it is named, is touched.
        std::vector<std::string> stores{t.flashStorageDir};
        stores.insert(stores.end(), t.engineStorageDirs.begin(), t.engineStorageDirs.end());
        for (const std::string& dir : stores) {
            if (IsDeletableCacheDir(dir, t.home))
                text += "find -P " + ShellQuote(WithoutTrailingSlash(dir)) + " -xdev -mindepth 1 -delete\n";
        }
    }
    text += "command -v resolvectl >/dev/null && resolvectl flush-caches\n";
    // Unlinking a script that sh still has open is harmless on Linux, but it comes last so that
    // the file exists for all earlier steps.
    text += "rm -f -- " + ShellQuote(t.scriptPath) + "\n";
    return text;
}

} // namespace quorvane
