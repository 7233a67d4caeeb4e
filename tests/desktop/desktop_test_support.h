#pragma once
// A stand-in launcher: a small sh program that records its folder and arguments, so tests
// can see what the desktop animation started and how.
#include "support/temp_dir.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace quorvane::test {

inline std::string MakeRecordingProgram(const std::string& programPath, const std::string& recordPath) {
    WriteFile(programPath, "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" +
                               recordPath + ".part' && mv '" + recordPath + ".part' '" + recordPath + "'\n");
    std::filesystem::permissions(programPath, std::filesystem::perms::owner_all);
    return programPath;
}

// The record once written, or "" after `seconds`.
inline std::string WaitForRecord(const std::string& recordPath, int seconds = 10) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!std::filesystem::exists(recordPath) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return ReadFile(recordPath);
}

} // namespace quorvane::test
