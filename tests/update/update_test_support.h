#pragma once
// Shared pieces of the update tests: a fresh temporary directory that TMPDIR and HOME
// point to, the session values reset to a fresh run, and answers of the local web server.
#include "app/startup.h"
#include "base/build_profile.h"
#include "base/ini_file.h"
#include "base/runtime_values.h"
#include "base/session_state.h"
#include "support/local_http_server.h"
#include "support/temp_dir.h"
#include "update/crc32.h"
#include "update/replace_script.h"
#include "update/update_worker.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace quorvane::test {

using quorvane::test::ReadFile;
using quorvane::test::WriteFile;

inline bool Exists(const std::string& path) {
    return std::filesystem::exists(std::filesystem::symlink_status(path));
}

// The checksum text of the bytes as the manifest and the state file write it. Worked out here, not
// with the product's own helper, which writes to the update log.
inline std::string CrcText(const std::string& bytes) {
    std::uint32_t value = 0;
    Crc32OfBuffer(bytes.data(), bytes.size(), value);
    return ChecksumText(value);
}

// Each test runs as a fresh launcher start in its own temporary directory.
// Timeouts and pauses for a server on the loopback: a stalled or refused answer ends a test in
// about a second, not the minutes the launcher waits on a real network.
inline void UseLoopbackTimeouts(UpdateSettings& settings) {
    settings.connectTimeoutMs = 2000;
    settings.stallTimeoutSeconds = 1;
    settings.manifestTimeoutMs = 5000;
    settings.firstRetryPauseMs = 5;
}

class UpdateFixture : public ::testing::Test {
protected:
    void SetUp() override {
        OriginalTmpDir();
        root_ = dir_.Path();
        tmp_ = root_ + "tmp/";
        std::filesystem::create_directories(tmp_);
        std::filesystem::create_directories(root_ + "home/Desktop");
        ::setenv("TMPDIR", tmp_.c_str(), 1);
        ::setenv("HOME", (root_ + "home").c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_STATE_HOME"); // the update floor goes to HOME's .local/state
        ::unsetenv("XDG_DESKTOP_DIR");
        StartUpProfile() = ReferenceProfile();
        StartUpProfile().updateLogNameFormat = "aa_updateself_test_log.txt";
        StartUpProfile().updateParamNameFormat = "aa_updateself_test_param.ini";
        StartUpRuntime() = RuntimeValues{};
        StartUpRuntime().tempTag = "zor_test";
        SetTempPaths(StartUpProfile(), StartUpRuntime(), tmp_);
        ResetSessionValues();
        SetReplaceActions(nullptr);
    }
    void TearDown() override {
        SetReplaceActions(nullptr);
        // The next test's directory is made under the original temporary directory.
        if (OriginalTmpDir().empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", OriginalTmpDir().c_str(), 1);
    }
    static const std::string& OriginalTmpDir() {
        static const std::string kOriginal = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        return kOriginal;
    }
    std::string LogText() const { return ReadFile(Profile().updateLogPath); }
    std::string ParamPath() const { return Profile().updateParamPath; }

    quorvane::test::TempDir dir_;
    std::string root_;
    std::string tmp_;
};

// The headers of a `size`-byte answer, then nothing until the server stops.
inline HttpReply HeadersThenSilence(std::size_t size) {
    HttpReply reply;
    reply.body = std::string(size, 'x');
    reply.fault = HttpFault::StallAfter(0);
    return reply;
}

} // namespace quorvane::test
