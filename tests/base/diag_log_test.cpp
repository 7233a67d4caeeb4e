/*
 * Exercises the diagnostic log through real files: each test writes with WriteLog or Log into a
 * temporary directory and reads the bytes back. Lines cuts that text at CR LF, so the counts and
 * offsets checked later rest on complete lines. The cases cover a second process, targets that
 * refuse the write, eight threads at once and the default path.
 */
#include "base/diag_log.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quorvane {
namespace {

using test::ReadFile;
using test::TempDir;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        // Text after the last CR LF is dropped, so "a\r\nb" gives only "a" and a line without its
        // ending shows up as a wrong count.
        if (end == std::string::npos)
            break;
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

TEST(WriteLog, CreatesThenAppendsTimeStampedCrLfLines) {
    TempDir dir;
    std::string path = dir.File("log.txt");
    WriteLog(path, "first");
    WriteLog(path, "");
    pid_t child = fork();
    if (child == 0) {
        WriteLog(path, "from another process 版本");
        // _exit ends the child here, without running the TempDir destructor or the rest of the
        // test a second time.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);

    auto lines = Lines(ReadFile(path));
    ASSERT_EQ(lines.size(), 3u);
    std::regex stamp(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} )");
    for (const auto& l : lines)
        EXPECT_TRUE(std::regex_search(l, stamp)) << l;
    // The stamp takes 20 characters: 10 for the date, a blank, 8 for the time and a blank, so the
    // message starts at index 20.
    EXPECT_EQ(lines[0].substr(20), "first");
    EXPECT_EQ(lines[1].size(), 20u) << "an empty message leaves the stamp and one blank";
    EXPECT_EQ(lines[2].substr(20), "from another process 版本");
}

// A log that cannot take the line loses it quietly: nothing is made or changed, nothing is
// thrown at the caller, nothing is printed.
TEST(WriteLog, UnwritableTargetsAreSilent) {
    TempDir dir;
    // Two ways for the open to fail: the parent directory does not exist, or the path is itself a
    // directory.
    for (const std::string& target : {dir.File("missing/dir/log.txt"), dir.Path()}) {
        testing::internal::CaptureStderr();
        EXPECT_NO_THROW(WriteLog(target, "lost")) << target;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << target;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));

    // A read-only file, as a user that permissions bind.
    test::UnprivilegedDir unprivileged;
    // Root ignores mode bits, so 0444 would stop nothing if this ran as root.
    QV_EXPECT_UNPRIVILEGED(unprivileged, [&](test::ChildChecks& checks) {
        const std::string readOnly = unprivileged.File("ro.txt");
        test::WriteFile(readOnly, "keep\r\n");
        checks.Expect(::chmod(readOnly.c_str(), 0444) == 0, "chmod");
        WriteLog(readOnly, "lost");
        checks.Expect(ReadFile(readOnly) == "keep\r\n", "a read-only log was written: " + ReadFile(readOnly));
    });
}

TEST(WriteLog, ManyThreadsLoseNothing) {
    TempDir dir;
    std::string path = dir.File("log.txt");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i)
                WriteLog(path, "thread " + std::to_string(t) + " line " + std::to_string(i));
        });
    for (auto& th : threads)
        th.join();
    auto lines = Lines(ReadFile(path));
    // 8 threads of 200 lines each make 1600; an overwritten line would lower the count.
    EXPECT_EQ(lines.size(), 1600u);
    for (const auto& l : lines)
        EXPECT_NE(l.find(" line "), std::string::npos) << l;
}

TEST(WriteLog, DefaultPathIsRelativeBeforeStartUp) {
    TempDir dir;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The working directory belongs to the whole process, so the old one is saved first and put
    // back at the end.
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    Log("early");
    EXPECT_NE(ReadFile(dir.File("aa_updateself_log.txt")).find("early"), std::string::npos);
    ASSERT_EQ(chdir(cwd), 0);
}

} // namespace
} // namespace quorvane
