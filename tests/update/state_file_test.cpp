#include "base/diag_log.h"
#include "game/game_geometry.h"
#include "update/update_state.h"
#include "update_test_support.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvane::test {
namespace {

class StateFileWrites : public UpdateFixture {
protected:
    std::string Read(const char* section, const char* key) {
        return IniReadString(ParamPath(), section, key, "<none>");
    }
    // Everything in the state file's folder that starts with its name.
    std::vector<std::string> Neighbours() {
        std::vector<std::string> names;
        std::string base = std::filesystem::path(ParamPath()).filename().string();
        for (const auto& e : std::filesystem::directory_iterator(tmp_)) {
            std::string name = e.path().filename().string();
            if (name.rfind(base, 0) == 0)
                names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The game window's geometry on the GUI thread, the worker's row on its own thread and a
// second launcher process all change the same file; no write may undo another.
TEST_F(StateFileWrites, ConcurrentWritersFromThreadsAndProcessesLoseNoRow) {
    constexpr int kRounds = 2000;
    // Thousands of flushed writes take minutes on a disk; memory-backed storage keeps the
    // same locking and renaming, and the test fast.
    std::string shm = "/dev/shm/quorvane-state-XXXXXX";
    if (::mkdtemp(shm.data()) == nullptr)
        shm.clear();
    struct RemoveDir {
        std::string dir;
        ~RemoveDir() {
            if (!dir.empty())
                std::filesystem::remove_all(dir);
        }
    } removeShm{shm};
    if (!shm.empty()) {
        tmp_ = shm + "/";
        StartUpProfile().updateParamPath = tmp_ + "aa_updateself_test_param.ini";
    }
    const std::string path = ParamPath();
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int bad = 0;
        for (int i = 0; i < kRounds; ++i) {
            IniWriteString(path, "other", "n", std::to_string(i));
            if (IniReadString(path, "other", "n", "") != std::to_string(i))
                ++bad;
        }
        ::_exit(bad == 0 ? 0 : 1);
    }
    std::atomic<int> geometryLost{0}, rowLost{0}, rowMixed{0};
    std::thread gui([&] {
        for (int i = 0; i < kRounds; ++i) {
            SaveGameGeometry(path, {i, i, i + 1, i + 2});
            if (IniReadString(path, "param", "gx", "") != std::to_string(i) ||
                IniReadString(path, "param", "gh", "") != std::to_string(i + 2))
                ++geometryLost;
        }
    });
    std::thread worker([&] {
        for (int i = 0; i < kRounds; ++i) {
            std::string v = "1.0." + std::to_string(i);
            if (i % 2)
                WriteSavedDownloadRow(v, "sum" + v, "/prog", "/saved" + v);
            else
                WritePassedCheckRow(v, "sum" + v, "/prog");
            if (IniReadString(path, "setup", "lastver", "") != v)
                ++rowLost;
            std::string expectTmp = i % 2 ? "/saved" + v : "";
            if (IniReadString(path, "setup", "lastmd5", "") != "sum" + v ||
                IniReadString(path, "setup", "lastupdatetmp", "?") != expectTmp ||
                IniReadString(path, "setup", "forcecopy", "") != (i % 2 ? "1" : "0"))
                ++rowMixed;
        }
    });
    gui.join();
    worker.join();
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second process lost its key";
    EXPECT_EQ(geometryLost, 0);
    EXPECT_EQ(rowLost, 0);
    EXPECT_EQ(rowMixed, 0);
    std::string last = std::to_string(kRounds - 1);
    EXPECT_EQ(Read("param", "gx"), last);
    EXPECT_EQ(Read("other", "n"), last);
    EXPECT_EQ(Read("setup", "lastver"), "1.0." + last);
    std::string name = std::filesystem::path(path).filename().string();
    EXPECT_EQ(Neighbours(), (std::vector<std::string>{name, name + ".lock"}));
}

TEST_F(StateFileWrites, WritesNeverGoThroughALinkOrAnotherUsersFile) {
    const std::string target = root_ + "elsewhere.ini";
    WriteFile(target, "[setup]\nlastver=theirs\n");
    std::filesystem::create_symlink(target, ParamPath());
    EXPECT_THROW(WritePassedCheckRow("1.2.3", "abc", "/prog"), std::runtime_error);
    EXPECT_EQ(ReadFile(target), "[setup]\nlastver=theirs\n");
    EXPECT_TRUE(std::filesystem::is_symlink(ParamPath()));
    EXPECT_NE(LogText().find("INI write refused: " + ParamPath() + ": not a regular file"),
              std::string::npos);

    if (::geteuid() != 0)
        GTEST_SKIP() << "handing a file to another user needs root";
    std::filesystem::remove(ParamPath());
    WriteFile(ParamPath(), "[setup]\nlastver=nobody\n");
    ASSERT_EQ(::chown(ParamPath().c_str(), 65534, 65534), 0);
    EXPECT_FALSE(IniWriteString(ParamPath(), "param", "gx", "5"));
    EXPECT_THROW(WriteSavedDownloadRow("1.2.3", "abc", "/prog", "/saved"), std::runtime_error);
    EXPECT_EQ(ReadFile(ParamPath()), "[setup]\nlastver=nobody\n");
    struct stat st {};
    ASSERT_EQ(::stat(ParamPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_NE(LogText().find("owned by user 65534, not by us"), std::string::npos);
}

} // namespace
} // namespace quorvane::test

namespace quorvane::test {
namespace {

// Another user sharing the temporary folder must not steer the launcher through its state file: a
// link to their file, or their own file under the launcher's name, is not read at all.
TEST_F(StateFileWrites, LinkedOrForeignStateFileIsNotRead) {
    const std::string planted = root_ + "planted.ini";
    WriteFile(planted, "[setup]\nforcecopy=1\nlastver=abc\nlastmd5=0badf00d\nlastupdatetmp=" + root_ +
                           "evil\nfirstrunpending=2\n");
    std::vector<std::string> kinds = {"link"};
    if (::geteuid() == 0)
        kinds.push_back("file of user 65534");
    for (const std::string& kind : kinds) {
        SCOPED_TRACE(kind);
        ResetSessionValues();
        std::filesystem::remove(ParamPath());
        if (kind == "link") {
            std::filesystem::create_symlink(planted, ParamPath());
        } else {
            std::filesystem::copy_file(planted, ParamPath());
            ASSERT_EQ(::chown(ParamPath().c_str(), 65534, 65534), 0);
        }
        const StoredUpdateState row = LoadUpdateState();
        EXPECT_EQ(row.forceCopy, 0);
        EXPECT_EQ(row.lastSavedFile, "");
        EXPECT_EQ(row.lastVersion, "");
        EXPECT_EQ(IniReadString(ParamPath(), "setup", "firstrunpending", "0"), "0");
        EXPECT_NE(LogText().find("INI read refused: " + ParamPath()), std::string::npos) << LogText();
    }
    if (::geteuid() != 0)
        GTEST_SKIP() << "the case of another user's file needs root (chown); the link case ran";
}

} // namespace
} // namespace quorvane::test
