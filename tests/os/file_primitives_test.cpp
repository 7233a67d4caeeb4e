// The OS primitives every stored file of the launcher and the helper goes through.
#include "os/file_lock.h"
#include "os/file_replacement.h"
#include "os/path_status.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvane {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

std::size_t EntriesIn(const std::string& dir) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir))
        ++n;
    return n;
}

TEST(FileReplacement, ReadersSeeTheOldFileUntilCommitThenTheNewOne) {
    TempDir dir;
    const std::string path = dir.File("state.ini");
    WriteFile(path, "old");
    int reader = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    {
        FileReplacement replacement(path, "new!", 4, 0600);
        EXPECT_EQ(ReadFile(path), "old") << "nothing shows under the name before Commit";
        replacement.Commit();
    }
    EXPECT_EQ(ReadFile(path), "new!");
    char seen[8] = {};
    EXPECT_EQ(::pread(reader, seen, sizeof seen, 0), 3) << "an open reader keeps the whole old file";
    EXPECT_STREQ(seen, "old");
    ::close(reader);
    EXPECT_EQ(EntriesIn(dir.Path()), 1u) << "no written file is left beside the name";
}

TEST(FileReplacement, OneNeverCommittedLeavesTheOldFileAndNoTrace) {
    TempDir dir;
    const std::string path = dir.File("list.dat");
    WriteFile(path, "kept");
    { FileReplacement abandoned(path, "half", 4, 0600, Durability::kSynced); }
    EXPECT_EQ(ReadFile(path), "kept");
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

TEST(FileReplacement, AFolderThatIsNotThereThrowsWithTheReason) {
    TempDir dir;
    try {
        WriteFileReplacing(dir.File("missing/state.ini"), std::string("x"), 0600);
        FAIL() << "expected a failure";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("missing"), std::string::npos) << e.what();
    }
}

TEST(FileReplacement, TheModeAsked) {
    TempDir dir;
    const std::string path = dir.File("key");
    WriteFileReplacing(path, std::string("secret"), 0600, Durability::kSynced);
    PathStatus status = StatusOfEntry(path);
    EXPECT_TRUE(status.regularFile);
    EXPECT_TRUE(status.ownedByUs);
    EXPECT_EQ(status.permissions, 0600u);
}

// Whether another process could take the lock on `path` right now (a real flock, not one
// this process's object tracks).
bool AnotherProcessCouldLock(const std::string& path) {
    pid_t child = ::fork();
    if (child == 0) {
        int fd = ::open(path.c_str(), O_RDWR);
        _exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(ExclusiveFileLock, HeldAgainstOtherProcessesUntilItGoes) {
    TempDir dir;
    const std::string path = dir.File("update.lock");
    {
        ExclusiveFileLock lock(path);
        ASSERT_TRUE(lock.Held()) << lock.Error();
        EXPECT_FALSE(AnotherProcessCouldLock(path));
    }
    EXPECT_TRUE(AnotherProcessCouldLock(path));
}

TEST(ExclusiveFileLock, NeverTakenThroughALink) {
    TempDir dir;
    const std::string target = dir.File("elsewhere");
    WriteFile(target, "do not touch");
    const std::string path = dir.File("update.lock");
    std::filesystem::create_symlink(target, path);
    ExclusiveFileLock lock(path);
    EXPECT_FALSE(lock.Held());
    EXPECT_FALSE(lock.Error().empty());
    EXPECT_EQ(ReadFile(target), "do not touch");
}

TEST(StatusOfEntry, ALinkIsNotFollowed) {
    TempDir dir;
    WriteFile(dir.File("file"), "x");
    std::filesystem::create_symlink(dir.File("file"), dir.File("link"));
    EXPECT_TRUE(StatusOfEntry(dir.File("file")).regularFile);
    PathStatus link = StatusOfEntry(dir.File("link"));
    EXPECT_TRUE(link.exists);
    EXPECT_FALSE(link.regularFile);
    EXPECT_FALSE(StatusOfEntry(dir.File("none")).exists);
}

} // namespace
} // namespace quorvane
