#pragma once
// Test programs run side by side, and the launcher keeps some files at paths relative to the
// working folder (its log among them): each test program works in a folder of its own, made
// under TMPDIR and removed when the program ends. The children of its death tests, which Google
// Test starts in the folder the program started in, are sent to the same one.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <system_error>
#include <unistd.h>

namespace quorvane::test {

class OwnWorkingDirectory {
public:
    // A death test's child (which ends without tidying up) works in its parent's folder.
    OwnWorkingDirectory(int argc, char** argv) {
        for (int i = 1; i < argc; ++i)
            if (std::strncmp(argv[i], "--gtest_internal_run_death_test", 31) == 0) {
                const char* parents = std::getenv(kVariable);
                inherited_ = parents && ::chdir(parents) == 0;
                return;
            }
        const char* tmp = std::getenv("TMPDIR");
        std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorvane-test-cwd.XXXXXX";
        if (::mkdtemp(dir.data()) && ::chdir(dir.c_str()) == 0 && ::setenv(kVariable, dir.c_str(), 1) == 0)
            path_ = dir;
    }
    ~OwnWorkingDirectory() {
        if (path_.empty())
            return;
        std::error_code ignored;
        std::filesystem::current_path("/", ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    OwnWorkingDirectory(const OwnWorkingDirectory&) = delete;
    OwnWorkingDirectory& operator=(const OwnWorkingDirectory&) = delete;

    bool Ready() const { return inherited_ || !path_.empty(); }

private:
    static constexpr const char* kVariable = "QUORVANE_TEST_WORKING_DIR";

    bool inherited_ = false;
    std::string path_;
};

// Google Test started in a working folder of the program's own, then `run`; 1 when the folder
// cannot be made.
template <typename Run> int RunTestsInOwnWorkingDirectory(int& argc, char** argv, Run run) {
    OwnWorkingDirectory workingDirectory(argc, argv);
    if (!workingDirectory.Ready()) {
        std::perror("no working folder of the test program's own");
        return 1;
    }
    testing::InitGoogleTest(&argc, argv);
    return run();
}

} // namespace quorvane::test
