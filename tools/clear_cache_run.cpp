#include "tools/clear_cache_run.h"

#include "platform/process.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace quorvane {

std::string RunClearSteps(const ClearChoice& choice, const ClearTargets& targets,
                          const std::function<long()>& clearUrlCache,
                          const std::function<void(const std::string&)>& appendLog,
                          const MessageTexts& texts) {
    if (choice.clearBrowser) {
        appendLog(texts.MsgClearIeLog);
        long count = 0;
        try {
            count = clearUrlCache ? clearUrlCache() : 0;
        } catch (const std::exception& e) {
            appendLog(texts.MsgClearIeApiError + e.what());
            count = 0;
        } catch (...) {
            appendLog(texts.MsgClearIeApiError);
            count = 0;
        }
        appendLog(texts.MsgClearIeApi + std::to_string(count));
    }
    if (choice.clearFlash)
        appendLog(texts.MsgClearFlashLog);
    appendLog(texts.MsgClearDnsLog);
    return LinuxClearCacheScript(choice, targets);
}

void SaveClearScript(const std::string& path, const std::string& text) {
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0 && errno == EEXIST) {
        // The temporary folder may be shared: unlink what is there (only our own file can
        // be removed from a sticky folder) and create the name afresh.
        ::unlink(path.c_str());
        fd = ::open(path.c_str(), flags, 0600);
    }
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), path);
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            int err = errno;
            ::close(fd);
            ::unlink(path.c_str());
            throw std::system_error(err, std::generic_category(), path);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0)
        throw std::system_error(errno, std::generic_category(), path);
}

long StartClearScript(const std::string& path) {
    return StartDetached("/bin/sh", {path}, "/");
}

} // namespace quorvane
