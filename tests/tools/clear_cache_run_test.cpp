/*
 * Checks the clearing work beneath the window: the order of its log lines, the in-process emptying
 * of a cache folder, the saving of the script, and the script's effect when it really runs. The
 * first tests pass callbacks to RunClearSteps and compare the collected log. The later ones build
 * file trees in temporary folders, some with links, a locked folder or a mount, and then look at
 * what is left. RunScript joins generating, saving and starting a script and returns once the file
 * is gone, so checks placed after it see the finished result.
 */
#include "support/temp_dir.h"
#include "support/unprivileged.h"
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

// Runs the steps with fixed sample targets and returns the lines in the order they were logged.
// The braces fill ClearTargets by position: home, browser caches, Flash folder, script path,
// engine storage folders.
std::vector<std::string> StepsLog(ClearChoice choice, std::function<long()> clearUrlCache) {
    std::vector<std::string> log;
    ClearTargets t{"/home/u/", {}, "", "/tmp/s.sh", {}};
    RunClearSteps(
        choice, t, clearUrlCache, [&](const std::string& l) { log.push_back(l); }, MessageTexts{});
    return log;
}

// The first flag of the choice is the browser cache, the second Flash; the DNS line comes last in
// each case. The counter is 0 after the first run and 1 after all three, so the cache callback
// runs only when the browser cache was chosen.
TEST(ClearSteps, LogLinesFollowTheChoiceInOrder) {
    MessageTexts t;
    int calls = 0;
    auto sevenEntries = [&] {
        ++calls;
        return 7L;
    };
    EXPECT_EQ(StepsLog({false, false}, sevenEntries), (std::vector<std::string>{t.msgClearDnsLog}));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(StepsLog({false, true}, sevenEntries),
              (std::vector<std::string>{t.msgClearFlashLog, t.msgClearDnsLog}));
    EXPECT_EQ(StepsLog({true, true}, sevenEntries),
              (std::vector<std::string>{t.msgClearIeLog, "API清理浏览器缓存:7", t.msgClearFlashLog,
                                        t.msgClearDnsLog}));
    EXPECT_EQ(calls, 1);
}

// A throwing callback yields two lines, the error with its text and then a count of 0, and the
// Flash and DNS steps still follow.
TEST(ClearSteps, CacheFailureIsLoggedWithCountZeroAndTheRestContinues) {
    MessageTexts t;
    auto failing = []() -> long { throw std::runtime_error("cache busy"); };
    EXPECT_EQ(StepsLog({true, true}, failing),
              (std::vector<std::string>{t.msgClearIeLog, "API清理浏览器缓存(error):cache busy",
                                        "API清理浏览器缓存:0", t.msgClearFlashLog, t.msgClearDnsLog}));
}

TEST(UrlCache, CountsAndDeletesEveryEntryButKeepsFoldersAndLinkTargets) {
    test::TempDir dir;
    // A missing folder and an empty path count as nothing to clear, not as errors.
    EXPECT_EQ(ClearUrlCache(dir.File("missing")), 0);
    EXPECT_EQ(ClearUrlCache(""), 0);
    fs::create_directories(dir.File("cache/Cache_Data/sub"));
    EXPECT_EQ(ClearUrlCache(dir.File("cache")), 0); // empty cache
    test::WriteFile(dir.File("cache/index"), "i");
    test::WriteFile(dir.File("cache/Cache_Data/f_000001"), "a");
    test::WriteFile(dir.File("cache/Cache_Data/sub/f_000002"), "b");
    test::WriteFile(dir.File("precious"), "keep");
    fs::create_symlink(dir.File("precious"), dir.File("cache/Cache_Data/link"));
    // The four are index, f_000001, f_000002 and the link itself; the folders are neither counted
    // nor removed.
    EXPECT_EQ(ClearUrlCache(dir.File("cache")), 4);
    EXPECT_FALSE(fs::exists(dir.File("cache/index")));
    // symlink_status looks at the link itself. A plain exists would follow it, and a link left
    // behind with its target deleted would pass as gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.File("cache/Cache_Data/link"))));
    EXPECT_TRUE(fs::is_directory(dir.File("cache/Cache_Data/sub")));
    EXPECT_EQ(test::ReadFile(dir.File("precious")), "keep");
    EXPECT_EQ(ClearUrlCache(dir.File("cache")), 0);
}

// Root ignores permission bits, so the check runs in the unprivileged child. The tree is built
// inside the check so that the child's user owns it and may lock it.
TEST(UrlCache, UnreadableFolderThrows) {
    test::UnprivilegedDir dir;
    QV_EXPECT_UNPRIVILEGED(dir, [&](test::ChildChecks& checks) {
        fs::create_directories(dir.File("cache/locked"));
        test::WriteFile(dir.File("cache/locked/x"), "x");
        // Locked only after x has been written, since nothing can be created in a folder of mode
        // 0.
        fs::permissions(dir.File("cache/locked"), fs::perms::none);
        bool threw = false;
        try {
            ClearUrlCache(dir.File("cache"));
        } catch (const fs::filesystem_error&) {
            threw = true;
        }
        checks.Expect(threw, "an unreadable folder in the cache did not throw");
    });
}

TEST(SaveScript, ReplacesTheNameButNeverWritesThroughALink) {
    test::TempDir dir;
    std::string path = dir.File("aa_1_2_fennic_clear_cache.sh");
    test::WriteFile(path, "old");
    SaveClearScript(path, "new\n");
    EXPECT_EQ(test::ReadFile(path), "new\n");
    // The script must be readable and writable by its owner alone, with no execute bit.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    test::WriteFile(dir.File("victim"), "untouched");
    fs::remove(path);
    // A link already waits under the script's name. Saving has to replace the link with a regular
    // file, leaving the victim's text as it was.
    fs::create_symlink(dir.File("victim"), path);
    SaveClearScript(path, "script\n");
    EXPECT_EQ(test::ReadFile(dir.File("victim")), "untouched");
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(path)));
    EXPECT_EQ(test::ReadFile(path), "script\n");

    EXPECT_THROW(SaveClearScript(dir.File("no/such/dir/s.sh"), "x"), std::system_error);
}

// Runs the cleaner's script for real and waits until it has deleted itself.
void RunScript(const ClearTargets& t) {
    // An ASSERT that fails in this helper ends only the helper, and the calling test goes on to
    // its own checks.
    SaveClearScript(t.scriptPath, LinuxClearCacheScript({true, true}, t));
    ASSERT_GT(StartClearScript(t.scriptPath), 0);
    // The script runs on its own, so its file vanishing is the sign that it has finished. The
    // deadline keeps a script that hangs from blocking the test run forever.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (fs::exists(t.scriptPath) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_FALSE(fs::exists(t.scriptPath)) << "the script deletes itself";
}

// A home folder whose name holds a blank, quotes and a '$': the browser cache and the
// players' storage folders are emptied; every other file, ".sol" or not, stays, and links
// inside the storage folders are removed without touching what they point at.
TEST(LinuxClearScriptRun, EmptiesOnlyThePlayersStorageAndTheBrowserCache) {
    test::TempDir root;
    // The generated script has to quote this name correctly: an unescaped quote would end the
    // string early, and an expanded $HOME would lead to another folder.
    const std::string home = root.File("home dir 'q' $HOME \"d\"/");
    const std::string cache = home + ".cache/quorvane/browser/cache";
    const std::string flash = DefaultFlashStorageDir(home);
    const std::string engine = home + ".local/share/quorvane/QtWebEngine/Default/Local Storage";
    const std::vector<std::string> removed = {flash + "/Flash_Player/#SharedObjects/AB12/localhost/c.sol",
                                              flash + "/Flash_Player/macromedia.com/support/settings.sol",
                                              engine + "/leveldb/000003.log", cache + "/index",
                                              cache + "/Cache_Data/f_000001"};
    // These lie close to what is removed: .sol files elsewhere in the home folder, and Cookies
    // right beside the emptied Local Storage. The last is reachable from the home folder only
    // through the links made below.
    const std::vector<std::string> kept = {home + "contracts/Token.sol",
                                           home + "game/deep/b.sol",
                                           home + "it's $x.sol",
                                           home + "keep.txt",
                                           home + ".local/share/quorvane/QtWebEngine/Default/Cookies",
                                           root.File("outside/o.sol")};
    for (const std::string& f : removed) {
        fs::create_directories(fs::path(f).parent_path());
        test::WriteFile(f, "x");
    }
    for (const std::string& f : kept) {
        fs::create_directories(fs::path(f).parent_path());
        test::WriteFile(f, "keep");
    }
    fs::create_symlink(root.File("outside"), flash + "/link-out");
    fs::create_symlink(root.File("outside"), home + "link-out");

    // The script lies in the root folder, outside the home folder it clears.
    ClearTargets t{home, {cache}, flash, ClearScriptPath(root.Path(), 1, 2), {engine}};
    RunScript(t);

    for (const std::string& f : removed)
        EXPECT_FALSE(fs::exists(f)) << f;
    EXPECT_FALSE(fs::exists(fs::symlink_status(flash + "/link-out")));
    EXPECT_TRUE(fs::is_directory(flash)) << "the folder itself stays, emptied";
    EXPECT_TRUE(fs::is_empty(flash));
    // is_empty throws on a missing path, so this also requires that the folder still exists.
    EXPECT_TRUE(fs::is_empty(engine));
    // ReadFile gives an empty string for a missing file, so a deleted file and an emptied one both
    // fail here.
    for (const std::string& f : kept)
        EXPECT_EQ(test::ReadFile(f), "keep") << f;
}

// A file system mounted inside the Flash storage folder (a user's bind mount, a removable
// disk) is never entered.
TEST(LinuxClearScriptRun, NeverEntersAFileSystemMountedInsideTheStorage) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";
    test::TempDir root;
    const std::string home = root.File("home/");
    const std::string flash = DefaultFlashStorageDir(home);
    const std::string mounted = flash + "/Flash_Player/mounted";
    fs::create_directories(mounted);
    // A tmpfs is a file system of its own, which makes the folder a boundary for the script. The
    // single quotes suffice because this home name, unlike the one above, holds no quote.
    if (std::system(("mount -t tmpfs -o size=1m quorvane-test '" + mounted + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "mounting is not allowed here";
    // Written after mounting, so the file lies on the mounted file system and not hidden beneath
    // it.
    test::WriteFile(mounted + "/other.sol", "keep");
    fs::create_directories(flash + "/Flash_Player/#SharedObjects");
    // The counter-check: this file must disappear, otherwise a script that did nothing would pass
    // too.
    test::WriteFile(flash + "/Flash_Player/#SharedObjects/x.sol", "x");
    ClearTargets t{home, {}, flash, ClearScriptPath(root.Path(), 1, 2), {}};
    RunScript(t);
    EXPECT_EQ(test::ReadFile(mounted + "/other.sol"), "keep");
    EXPECT_FALSE(fs::exists(flash + "/Flash_Player/#SharedObjects/x.sol"));
    // Unmounted before root goes out of scope, because a busy mount point cannot be removed with
    // the rest of the tree.
    std::system(("umount '" + mounted + "'").c_str());
}

} // namespace
} // namespace quorvane
