#include "resource_helper/debug_log.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane::helper {

namespace {

// Lines go out with one append-mode write each, which the kernel keeps whole and in
// order, so writers share the descriptor without waiting for each other; logLock
// serialises only opening and re-opening the file.
std::mutex logLock;
std::atomic<int> logFd{-1};
std::atomic<int64_t> lastNameCheckMs{0};

thread_local int batchDepth = 0;
thread_local std::string pendingLog;
thread_local std::string pendingConsole;
thread_local time_t cachedSecond = -1;
thread_local char cachedClock[16];

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int OpenLogFile() {
    return open(kLogFileName, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

// The file stays open between lines, but lines land in the file that has the name: when
// the name was removed (another start deletes it) a new file takes the same descriptor
// number. The name is looked at no more than every 100 ms.
int CurrentLogFd() {
    int64_t now = NowMs();
    int fd = logFd.load(std::memory_order_acquire);
    if (fd >= 0 && now - lastNameCheckMs.load(std::memory_order_relaxed) < 100)
        return fd;
    std::lock_guard lock(logLock);
    fd = logFd.load(std::memory_order_relaxed);
    if (fd >= 0 && now - lastNameCheckMs.load(std::memory_order_relaxed) < 100)
        return fd;
    lastNameCheckMs.store(now, std::memory_order_relaxed);
    if (fd < 0) {
        fd = OpenLogFile();
        logFd.store(fd, std::memory_order_release);
        return fd;
    }
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_nlink > 0)
        return fd;
    int fresh = OpenLogFile();
    if (fresh >= 0) {
        dup3(fresh, fd, O_CLOEXEC); // atomic for writers that hold the number
        close(fresh);
    }
    return fd;
}

void WriteAll(int fd, const char* data, std::size_t size) {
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

void WriteLog(const std::string& lines) {
    int fd = CurrentLogFd();
    if (fd >= 0)
        WriteAll(fd, lines.data(), lines.size());
}

// Control characters arrive in request paths: written raw, a line break would forge log
// lines. They are written as \xNN instead.
void AppendText(std::string& to, std::string_view text) {
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != 0x7F)
            continue;
        static const char kHex[] = "0123456789abcdef";
        to.append(text, from, i - from);
        char escaped[4] = {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
        to.append(escaped, 4);
        from = i + 1;
    }
    to.append(text, from);
}

void AppendLine(std::string& to, std::string_view text) {
    time_t now = time(nullptr);
    if (now != cachedSecond) {
        struct tm local;
        localtime_r(&now, &local);
        strftime(cachedClock, sizeof cachedClock, "%H:%M:%S", &local);
        cachedSecond = now;
    }
    to += cachedClock;
    to += "  ";
    AppendText(to, text);
    to += '\n';
}

} // namespace

void OutputDebugLog(std::string_view text) {
    if (batchDepth > 0) {
        AppendLine(pendingLog, text);
        return;
    }
    std::string line;
    AppendLine(line, text);
    WriteLog(line);
}

void Console(std::string_view text) {
    if (batchDepth > 0) {
        AppendText(pendingConsole, text);
        pendingConsole += '\n';
        return;
    }
    std::string line;
    line.reserve(text.size() + 1);
    AppendText(line, text);
    line += '\n';
    WriteAll(STDOUT_FILENO, line.data(), line.size());
}

LogBatch::LogBatch() : outermost_(batchDepth++ == 0) {}

LogBatch::~LogBatch() {
    if (--batchDepth > 0 || !outermost_)
        return;
    FlushLogBatch();
}

void FlushLogBatch() {
    if (!pendingConsole.empty()) {
        WriteAll(STDOUT_FILENO, pendingConsole.data(), pendingConsole.size());
        pendingConsole.clear();
    }
    if (!pendingLog.empty()) {
        WriteLog(pendingLog);
        pendingLog.clear();
    }
}

std::string DeleteDebugLog() {
    std::lock_guard lock(logLock);
    int fd = logFd.exchange(-1);
    if (fd >= 0)
        close(fd);
    if (unlink(kLogFileName) == 0 || errno == ENOENT)
        return {};
    return std::strerror(errno);
}

std::string EndpointText(const std::string& address, unsigned short port) {
    return address + ":" + std::to_string(port);
}

} // namespace quorvane::helper
