/*
 * Writes clock-stamped lines to the log file and plain lines to standard output, either at once or
 * gathered per thread while a LogBatch exists. The batch buffers are thread-local and need no
 * lock; the shared descriptor is used only under logLock. When the outermost batch ends, both
 * gathered buffers are written out and emptied.
 */
#include "helper/reshelper/debug_log.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace zorhelper {

namespace {

std::mutex logLock;
// -1 means closed; the next writeLog opens the file again.
int logFd = -1;
std::chrono::steady_clock::time_point lastNameCheck;

thread_local int batchDepth = 0;
thread_local std::string pendingLog;
thread_local std::string pendingConsole;
// -1 matches no current time, so a thread's first line fills cachedClock.
thread_local time_t cachedSecond = -1;
thread_local char cachedClock[16];

// The file stays open between lines, but lines land in the file that has the name: when
// the name was removed (another start deletes it) the file is opened afresh. The name is
// looked at no more than every 100 ms.
void ensureOpen() {
    auto now = std::chrono::steady_clock::now();
    if (logFd >= 0) {
        if (now - lastNameCheck < std::chrono::milliseconds(100))
            return;
        lastNameCheck = now;
        struct stat st;
        // An open descriptor outlives its name: the link count drops to 0 once the last name is
        // removed, and further lines would go to a file nobody can find.
        if (fstat(logFd, &st) == 0 && st.st_nlink > 0)
            return;
        close(logFd);
        logFd = -1;
    }
    lastNameCheck = now;
    logFd = open(kLogFileName, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

void writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        // A signal can interrupt write before any byte went out, so the call is repeated; any
        // other failure drops the rest.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void writeLog(const std::string& lines) {
    std::lock_guard lock(logLock);
    ensureOpen();
    if (logFd >= 0)
        writeAll(logFd, lines.data(), lines.size());
}

void appendLine(std::string& to, std::string_view text) {
    time_t now = time(nullptr);
    if (now != cachedSecond) {
        struct tm local;
        localtime_r(&now, &local);
        strftime(cachedClock, sizeof cachedClock, "%H:%M:%S", &local);
        cachedSecond = now;
    }
    to += cachedClock;
    to += "  ";
    to += text;
    to += '\n';
}

} // namespace

void OutputDebugLog(std::string_view text) {
    if (batchDepth > 0) {
        appendLine(pendingLog, text);
        return;
    }
    std::string line;
    appendLine(line, text);
    writeLog(line);
}

void Console(std::string_view text) {
    if (batchDepth > 0) {
        pendingConsole += text;
        pendingConsole += '\n';
        return;
    }
    std::string line;
    line.reserve(text.size() + 1);
    line += text;
    line += '\n';
    writeAll(STDOUT_FILENO, line.data(), line.size());
}

// The old depth decides: only the batch that raises it from 0 is outermost and flushes.
LogBatch::LogBatch() : outermost_(batchDepth++ == 0) {}

LogBatch::~LogBatch() {
    if (--batchDepth > 0 || !outermost_)
        return;
    // Console lines go out before log lines, whatever order they were gathered in.
    if (!pendingConsole.empty()) {
        writeAll(STDOUT_FILENO, pendingConsole.data(), pendingConsole.size());
        pendingConsole.clear();
    }
    if (!pendingLog.empty()) {
        writeLog(pendingLog);
        pendingLog.clear();
    }
}

std::string deleteDebugLog() {
    std::lock_guard lock(logLock);
    if (logFd >= 0) {
        close(logFd);
        logFd = -1;
    }
    // A file that was not there counts as deleted; an empty text means success.
    if (unlink(kLogFileName) == 0 || errno == ENOENT)
        return {};
    return std::strerror(errno);
}

std::string endpointText(const std::string& address, unsigned short port) {
    return address + ":" + std::to_string(port);
}

} // namespace zorhelper
