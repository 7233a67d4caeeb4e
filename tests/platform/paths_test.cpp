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
    const std::string made = PerUserTempDirectory(dir.file("cache"));
    ::umask(old);
    EXPECT_EQ(made, dir.file("cache/quorvane/tmp/"));
    EXPECT_EQ(ModeOf(made), 0700u);
    EXPECT_EQ(PerUserTempDirectory(dir.file("cache/")), made) << "found again, unchanged";
}

TEST(PerUserTempDirectory, AFolderOpenToOthersIsClosedAgain) {
    test::TempDir dir;
    fs::create_directories(dir.file("cache/quorvane/tmp"));
    ::chmod(dir.file("cache/quorvane/tmp").c_str(), 0777);
    EXPECT_EQ(PerUserTempDirectory(dir.file("cache")), dir.file("cache/quorvane/tmp/"));
    EXPECT_EQ(ModeOf(dir.file("cache/quorvane/tmp")), 0700u);
}

// Nothing is ever written through a place another user prepared: a link in place of the
// folder, or a folder that belongs to someone else, is refused.
TEST(PerUserTempDirectory, ALinkOrAnotherUsersFolderIsRefused) {
    test::TempDir dir;
    fs::create_directories(dir.file("elsewhere"));
    fs::create_directories(dir.file("linked/quorvane"));
    fs::create_symlink(dir.file("elsewhere"), dir.file("linked/quorvane/tmp"));
    EXPECT_EQ(PerUserTempDirectory(dir.file("linked")), "");

    if (::geteuid() != 0)
        GTEST_SKIP() << "handing a folder to another user needs root";
    fs::create_directories(dir.file("foreign/quorvane/tmp"));
    ::chmod(dir.file("foreign/quorvane/tmp").c_str(), 0700);
    ASSERT_EQ(::chown(dir.file("foreign/quorvane/tmp").c_str(), 65534, 65534), 0);
    EXPECT_EQ(PerUserTempDirectory(dir.file("foreign")), "");
}

TEST(TempDirectory, TmpdirKeepsItsMeaningElseTheUsersCacheElseAFreshPrivateFolder) {
    test::TempDir dir;
    const char* oldTmp = std::getenv("TMPDIR");
    const std::string savedTmp = oldTmp ? oldTmp : "";
    fs::create_directories(dir.file("t"));
    ::chmod(dir.file("t").c_str(), 0755);
    ::setenv("TMPDIR", dir.file("t").c_str(), 1);
    EXPECT_EQ(TempDirectory(), dir.file("t/"));
    ::setenv("XDG_CACHE_HOME", dir.file("cache").c_str(), 1);
    // A TMPDIR others may write to (a shared /tmp), one of another user, or none at all is not
    // used: the user's own cache folder is.
    fs::create_directories(dir.file("shared"));
    ::chmod(dir.file("shared").c_str(), 01777);
    fs::create_directories(dir.file("foreign"));
    ::chmod(dir.file("foreign").c_str(), 0700);
    std::vector<std::string> refused = {dir.file("shared"), dir.file("missing")};
    const bool foreignMade = ::geteuid() == 0;
    if (foreignMade) {
        ASSERT_EQ(::chown(dir.file("foreign").c_str(), 65534, 65534), 0);
        refused.push_back(dir.file("foreign"));
    }
    for (const std::string& tmpdir : refused) {
        ::setenv("TMPDIR", tmpdir.c_str(), 1);
        EXPECT_EQ(TempDirectory(), dir.file("cache/quorvane/tmp/")) << tmpdir;
    }
    ::unsetenv("TMPDIR");
    EXPECT_EQ(TempDirectory(), dir.file("cache/quorvane/tmp/"));

    fs::create_directories(dir.file("bad/quorvane"));
    fs::create_symlink(dir.file("elsewhere"), dir.file("bad/quorvane/tmp"));
    ::setenv("XDG_CACHE_HOME", dir.file("bad").c_str(), 1);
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
    fs::create_directories(dir.file("usr/bin"));
    EXPECT_EQ(PrivateFilesDirectoryFor(dir.file("usr/bin/quorvane")), dir.file("usr/bin/"));
    fs::create_directories(dir.file("usr/lib/quorvane"));
    EXPECT_EQ(PrivateFilesDirectoryFor(dir.file("usr/bin/quorvane")), dir.file("usr/lib/quorvane/"));
    EXPECT_EQ(PrivateFilesDirectoryFor(dir.file("opt/q/quorvane")), dir.file("opt/q/"));
    EXPECT_EQ(PrivateFilesDirectoryFor(dir.file("bin")), dir.path());
}

TEST(InstalledByPackage, ABuildOrCopiedProgramIsNot) {
    // The test program runs from the build folder, which holds no package marker.
    EXPECT_FALSE(InstalledByPackage());
}

} // namespace
} // namespace quorvane
