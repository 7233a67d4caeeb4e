#include "helper/reshelper/debug_log.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace zorhelper {

namespace {

std::mutex logLock;
int logFd = -1;
time_t cachedSecond = -1;
char cachedClock[16];

// The file stays open between lines, but a line always lands in the file that now has
// the name: when the name was removed (another start deletes it) it is opened afresh.
void ensureOpen() {
    if (logFd >= 0) {
        struct stat st;
        if (fstat(logFd, &st) == 0 && st.st_nlink > 0)
            return;
        close(logFd);
        logFd = -1;
    }
    logFd = open(kLogFileName, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

void writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

} // namespace

void OutputDebugLog(std::string_view text) {
    std::string line;
    line.reserve(text.size() + 12);
    std::lock_guard lock(logLock);
    time_t now = time(nullptr);
    if (now != cachedSecond) {
        struct tm local;
        localtime_r(&now, &local);
        strftime(cachedClock, sizeof cachedClock, "%H:%M:%S", &local);
        cachedSecond = now;
    }
    line += cachedClock;
    line += "  ";
    line += text;
    line += '\n';
    ensureOpen();
    if (logFd >= 0)
        writeAll(logFd, line.data(), line.size());
}

void Console(std::string_view text) {
    std::string line;
    line.reserve(text.size() + 1);
    line += text;
    line += '\n';
    writeAll(STDOUT_FILENO, line.data(), line.size());
}

std::string deleteDebugLog() {
    std::lock_guard lock(logLock);
    if (logFd >= 0) {
        close(logFd);
        logFd = -1;
    }
    if (unlink(kLogFileName) == 0 || errno == ENOENT)
        return {};
    return std::strerror(errno);
}

std::string endpointText(const std::string& address, unsigned short port) {
    return address + ":" + std::to_string(port);
}

} // namespace zorhelper
