#include "platform/paths.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {
namespace {

namespace fs = std::filesystem;

unsigned ModeOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 0777;
}

TEST(PerUserTempDirectory, MadeBelowTheCacheHomeForTheUserAlone) {
    test::TempDir dir;
    const mode_t old = ::umask(022);
    const std::string made = PerUserTempDirectory(dir.File("cache"));
    ::umask(old);
    EXPECT_EQ(made, dir.File("cache/quorvane/tmp/"));
    EXPECT_EQ(ModeOf(made), 0700u);
    EXPECT_EQ(PerUserTempDirectory(dir.File("cache/")), made) << "found again, unchanged";
}

TEST(PerUserTempDirectory, AFolderOpenToOthersIsClosedAgain) {
    test::TempDir dir;
    fs::create_directories(dir.File("cache/quorvane/tmp"));
    ::chmod(dir.File("cache/quorvane/tmp").c_str(), 0777);
    EXPECT_EQ(PerUserTempDirectory(dir.File("cache")), dir.File("cache/quorvane/tmp/"));
    EXPECT_EQ(ModeOf(dir.File("cache/quorvane/tmp")), 0700u);
}

// Nothing is ever written through a place another user prepared: a link in place of the
// folder, or a folder that belongs to someone else, is refused.
TEST(PerUserTempDirectory, ALinkOrAnotherUsersFolderIsRefused) {
    test::TempDir dir;
    fs::create_directories(dir.File("elsewhere"));
    fs::create_directories(dir.File("linked/quorvane"));
    fs::create_symlink(dir.File("elsewhere"), dir.File("linked/quorvane/tmp"));
    EXPECT_EQ(PerUserTempDirectory(dir.File("linked")), "");

    if (::geteuid() != 0)
        GTEST_SKIP() << "handing a folder to another user needs root";
    fs::create_directories(dir.File("foreign/quorvane/tmp"));
    ::chmod(dir.File("foreign/quorvane/tmp").c_str(), 0700);
    ASSERT_EQ(::chown(dir.File("foreign/quorvane/tmp").c_str(), 65534, 65534), 0);
    EXPECT_EQ(PerUserTempDirectory(dir.File("foreign")), "");
}

TEST(TempDirectory, TmpdirKeepsItsMeaningElseTheUsersCacheElseAFreshPrivateFolder) {
    test::TempDir dir;
    const char* oldTmp = std::getenv("TMPDIR");
    const std::string savedTmp = oldTmp ? oldTmp : "";
    fs::create_directories(dir.File("t"));
    ::chmod(dir.File("t").c_str(), 0755);
    ::setenv("TMPDIR", dir.File("t").c_str(), 1);
    EXPECT_EQ(TempDirectory(), dir.File("t/"));
    ::setenv("XDG_CACHE_HOME", dir.File("cache").c_str(), 1);
    // A TMPDIR others may write to (a shared /tmp), one of another user, or none at all is not
    // used: the user's own cache folder is.
    fs::create_directories(dir.File("shared"));
    ::chmod(dir.File("shared").c_str(), 01777);
    fs::create_directories(dir.File("foreign"));
    ::chmod(dir.File("foreign").c_str(), 0700);
    std::vector<std::string> refused = {dir.File("shared"), dir.File("missing")};
    const bool foreignMade = ::geteuid() == 0;
    if (foreignMade) {
        ASSERT_EQ(::chown(dir.File("foreign").c_str(), 65534, 65534), 0);
        refused.push_back(dir.File("foreign"));
    }
    for (const std::string& tmpdir : refused) {
        ::setenv("TMPDIR", tmpdir.c_str(), 1);
        EXPECT_EQ(TempDirectory(), dir.File("cache/quorvane/tmp/")) << tmpdir;
    }
    ::unsetenv("TMPDIR");
    EXPECT_EQ(TempDirectory(), dir.File("cache/quorvane/tmp/"));

    fs::create_directories(dir.File("bad/quorvane"));
    fs::create_symlink(dir.File("elsewhere"), dir.File("bad/quorvane/tmp"));
    ::setenv("XDG_CACHE_HOME", dir.File("bad").c_str(), 1);
    const std::string fresh = TempDirectory();
    EXPECT_EQ(fresh.rfind("/tmp/quorvane-", 0), 0u) << fresh;
    EXPECT_EQ(ModeOf(fresh), 0700u);
    fs::remove_all(fresh);
    ::unsetenv("XDG_CACHE_HOME");
    if (!savedTmp.empty())
        ::setenv("TMPDIR", savedTmp.c_str(), 1);
    if (!foreignMade)
        GTEST_SKIP() << "a TMPDIR of another user needs root (chown); the other cases ran";
}

// An installed program (<prefix>/bin/quorvane) finds its files in <prefix>/lib/quorvane/; a
// program anywhere else (a build folder, an unpacked copy) finds them beside itself.
TEST(PrivateFilesDirectory, LibFolderOfAnInstalledProgramElseItsOwnFolder) {
    test::TempDir dir;
    fs::create_directories(dir.File("usr/bin"));
    EXPECT_EQ(PrivateFilesDirectoryFor(dir.File("usr/bin/quorvane")), dir.File("usr/bin/"));
    fs::create_directories(dir.File("usr/lib/quorvane"));
    EXPECT_EQ(PrivateFilesDirectoryFor(dir.File("usr/bin/quorvane")), dir.File("usr/lib/quorvane/"));
    EXPECT_EQ(PrivateFilesDirectoryFor(dir.File("opt/q/quorvane")), dir.File("opt/q/"));
    EXPECT_EQ(PrivateFilesDirectoryFor(dir.File("bin")), dir.Path());
}

TEST(InstalledByPackage, ABuildOrCopiedProgramIsNot) {
    // The test program runs from the build folder, which holds no package marker.
    EXPECT_FALSE(InstalledByPackage());
}

} // namespace
} // namespace quorvane
