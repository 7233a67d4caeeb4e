#include "base/diag_log.h"

#include "base/build_profile.h"
#include "os/file_append.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace quorvane {
namespace {

std::mutex& LogLock() {
    static std::mutex m;
    return m;
}

std::string TimeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    return buf;
}

} // namespace

void WriteLog(const std::string& path, std::string_view message) {
    try {
        std::string line = TimeStamp();
        line += ' ';
        line.append(message);
        line += "\r\n";
        // The lock keeps threads of this process from interleaving; one appending
        // write keeps other processes' lines whole.
        std::lock_guard<std::mutex> guard(LogLock());
        AppendToFile(path, line);
    } catch (...) {
        // The log itself cannot take the line; the error output is the last place left.
        std::fputs("diagnostic log write failed\n", stderr);
    }
}

void Log(std::string_view message) {
    WriteLog(Profile().updateLogPath, message);
}

void DebugOutput(std::string_view text) {
    std::string line(text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

} // namespace quorvane
