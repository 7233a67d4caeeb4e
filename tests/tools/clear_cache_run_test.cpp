#include "support/temp_dir.h"
#include "tools/clear_cache_run.h"
#include "tools/url_cache.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace quorvane {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> StepsLog(ClearChoice choice, std::function<long()> clearUrlCache) {
    std::vector<std::string> log;
    ClearTargets t{"/home/u/", {}, "", "/tmp/s.sh"};
    RunClearSteps(
        choice, t, clearUrlCache, [&](const std::string& l) { log.push_back(l); }, MessageTexts{});
    return log;
}

TEST(ClearSteps, LogLinesFollowTheChoiceInOrder) {
    MessageTexts t;
    int calls = 0;
    auto sevenEntries = [&] {
        ++calls;
        return 7L;
    };
    EXPECT_EQ(StepsLog({false, false}, sevenEntries), (std::vector<std::string>{t.MsgClearDnsLog}));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(StepsLog({false, true}, sevenEntries),
              (std::vector<std::string>{t.MsgClearFlashLog, t.MsgClearDnsLog}));
    EXPECT_EQ(StepsLog({true, true}, sevenEntries),
              (std::vector<std::string>{t.MsgClearIeLog, "API清理浏览器缓存:7", t.MsgClearFlashLog,
                                        t.MsgClearDnsLog}));
    EXPECT_EQ(calls, 1);
}

TEST(ClearSteps, CacheFailureIsLoggedWithCountZeroAndTheRestContinues) {
    MessageTexts t;
    auto failing = []() -> long { throw std::runtime_error("cache busy"); };
    EXPECT_EQ(StepsLog({true, true}, failing),
              (std::vector<std::string>{t.MsgClearIeLog, "API清理浏览器缓存(error):cache busy",
                                        "API清理浏览器缓存:0", t.MsgClearFlashLog, t.MsgClearDnsLog}));
}

TEST(UrlCache, CountsAndDeletesEveryEntryButKeepsFoldersAndLinkTargets) {
    test::TempDir dir;
    EXPECT_EQ(ClearUrlCache(dir.file("missing")), 0);
    EXPECT_EQ(ClearUrlCache(""), 0);
    fs::create_directories(dir.file("cache/Cache_Data/sub"));
    EXPECT_EQ(ClearUrlCache(dir.file("cache")), 0); // empty cache
    test::WriteFile(dir.file("cache/index"), "i");
    test::WriteFile(dir.file("cache/Cache_Data/f_000001"), "a");
    test::WriteFile(dir.file("cache/Cache_Data/sub/f_000002"), "b");
    test::WriteFile(dir.file("precious"), "keep");
    fs::create_symlink(dir.file("precious"), dir.file("cache/Cache_Data/link"));
    EXPECT_EQ(ClearUrlCache(dir.file("cache")), 4);
    EXPECT_FALSE(fs::exists(dir.file("cache/index")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.file("cache/Cache_Data/link"))));
    EXPECT_TRUE(fs::is_directory(dir.file("cache/Cache_Data/sub")));
    EXPECT_EQ(test::ReadFile(dir.file("precious")), "keep");
    EXPECT_EQ(ClearUrlCache(dir.file("cache")), 0);
}

TEST(UrlCache, UnreadableFolderThrows) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    test::TempDir dir;
    fs::create_directories(dir.file("cache/locked"));
    test::WriteFile(dir.file("cache/locked/x"), "x");
    fs::permissions(dir.file("cache/locked"), fs::perms::none);
    EXPECT_THROW(ClearUrlCache(dir.file("cache")), fs::filesystem_error);
    fs::permissions(dir.file("cache/locked"), fs::perms::owner_all);
}

TEST(SaveScript, ReplacesTheNameButNeverWritesThroughALink) {
    test::TempDir dir;
    std::string path = dir.file("aa_1_2_fennic_clear_cache.sh");
    test::WriteFile(path, "old");
    SaveClearScript(path, "new\n");
    EXPECT_EQ(test::ReadFile(path), "new\n");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    test::WriteFile(dir.file("victim"), "untouched");
    fs::remove(path);
    fs::create_symlink(dir.file("victim"), path);
    SaveClearScript(path, "script\n");
    EXPECT_EQ(test::ReadFile(dir.file("victim")), "untouched");
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(path)));
    EXPECT_EQ(test::ReadFile(path), "script\n");

    EXPECT_THROW(SaveClearScript(dir.file("no/such/dir/s.sh"), "x"), std::system_error);
}

std::set<std::string> Tree(const std::string& root) {
    std::set<std::string> paths;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
        paths.insert(it->path().lexically_relative(root).string());
    return paths;
}

// The script the cleaner starts, run for real in a home folder whose name holds a blank,
// quotes and a '$': the browser cache and exactly the ".sol" files go, nothing else.
TEST(LinuxClearScriptRun, RemovesExactlyTheSolFilesAndTheBrowserCache) {
    test::TempDir root;
    const std::string home = root.file("home dir 'q' $HOME \"d\"/");
    const std::string cache = home + ".cache/quorvane/browser/cache";
    const std::string storage = DefaultFlashStorageDir(home);
    for (const std::string& d :
         {cache + "/Cache_Data", home + ".cache/quorvane/browser/storage", storage + "/AB12/localhost",
          home + "game/deep", home + "dir.sol", root.file("outside")})
        fs::create_directories(d);
    const std::vector<std::string> removed = {home + "game/a.sol",  home + "game/deep/b.sol",
                                              home + "it's $x.sol", storage + "/AB12/localhost/c.sol",
                                              cache + "/index",     cache + "/Cache_Data/f_000001"};
    const std::vector<std::string> kept = {home + "keep.txt",
                                           home + "a.sol.bak",
                                           home + "dir.sol/inner.txt",
                                           home + "game/notes.SOLx",
                                           home + ".cache/quorvane/browser/storage/Cookies",
                                           storage + "/AB12/localhost/settings.txt",
                                           root.file("outside/o.sol")};
    for (const std::string& f : removed)
        test::WriteFile(f, "x");
    for (const std::string& f : kept)
        test::WriteFile(f, "keep");
    fs::create_symlink(root.file("outside"), home + "link-out");

    std::set<std::string> before = Tree(root.path());
    const char* oldHome = std::getenv("HOME");
    std::string savedHome = oldHome ? oldHome : "";
    ::setenv("HOME", home.c_str(), 1);

    ClearTargets t{home, {cache}, storage, ClearScriptPath(root.path(), 1, 2)};
    SaveClearScript(t.scriptPath, LinuxClearCacheScript({true, true}, t));
    ASSERT_GT(StartClearScript(t.scriptPath), 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (fs::exists(t.scriptPath) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::setenv("HOME", savedHome.c_str(), 1);
    ASSERT_FALSE(fs::exists(t.scriptPath)) << "the script deletes itself";

    std::set<std::string> expected = before;
    for (const std::string& f : removed)
        expected.erase(fs::path(f).lexically_relative(root.path()).string());
    for (const std::string& d : {cache + "/Cache_Data", cache})
        expected.erase(fs::path(d).lexically_relative(root.path()).string());
    expected.erase(fs::path(t.scriptPath).lexically_relative(root.path()).string());
    EXPECT_EQ(Tree(root.path()), expected);
    for (const std::string& f : kept)
        EXPECT_EQ(test::ReadFile(f), "keep") << f;
}

} // namespace
} // namespace quorvane
