#pragma once
// The clear-cache script: written to the temporary directory under a new name for every
// click, started detached, deleting itself at the end.
#include <cstdint>
#include <string>
#include <vector>

namespace quorvane {

struct ClearChoice {
    bool clearBrowser = false;
    bool clearFlash = true;
};

inline constexpr const char* kClearScriptSuffix = "_fennic_clear_cache.sh";

// tempDir + "aa_" + tick + "_" + random + suffix.
std::string ClearScriptPath(const std::string& tempDir, std::uint64_t tickMs, long random,
                            const std::string& suffix = kClearScriptSuffix);

// A fresh path for this process: a new random part on every call, drawn again should it
// repeat the previous name (two clicks within one millisecond).
std::string NewClearScriptPath(const std::string& tempDir, std::uint64_t tickMs);

struct ClearTargets {
    std::string home;                           // the user's home directory
    std::vector<std::string> browserCacheDirs;  // the browser engine's HTTP cache folders
    std::string flashStorageDir;                // the Flash player's own storage folder
    std::string scriptPath;                     // the script itself
    std::vector<std::string> engineStorageDirs; // the engine's page storage (the web player's saves)
};

// The Flash player's storage folder below `home` (trailing '/' expected): ~/.macromedia.
std::string DefaultFlashStorageDir(const std::string& home);

// The sh text: the browser cache folders; the contents of the Flash storage folder and the
// engine's page storage (never following links, never crossing into another file system);
// the DNS cache where systemd-resolved runs; then the script itself.
// Every path is single-quoted. Folders that are not absolute, or that are "/", the home
// directory or one of its parents, are never deleted.
std::string LinuxClearCacheScript(const ClearChoice& choice, const ClearTargets& targets);

// `s` as one sh word in single quotes; an embedded quote becomes '\''.
std::string ShellQuote(const std::string& s);

} // namespace quorvane
