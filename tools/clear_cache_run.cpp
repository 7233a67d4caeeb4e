#include "tools/clear_cache_run.h"

#include "os/private_file.h"
#include "platform/process.h"

#include <exception>

namespace quorvane {

std::string RunClearSteps(const ClearChoice& choice, const ClearTargets& targets,
                          const std::function<long()>& clearUrlCache,
                          const std::function<void(const std::string&)>& appendLog,
                          const MessageTexts& texts) {
    if (choice.clearBrowser) {
        appendLog(texts.msgClearIeLog);
        long count = 0;
        try {
            count = clearUrlCache ? clearUrlCache() : 0;
        } catch (const std::exception& e) {
            appendLog(texts.msgClearIeApiError + e.what());
            count = 0;
        } catch (...) {
            appendLog(texts.msgClearIeApiError);
            count = 0;
        }
        appendLog(texts.msgClearIeApi + std::to_string(count));
    }
    if (choice.clearFlash)
        appendLog(texts.msgClearFlashLog);
    appendLog(texts.msgClearDnsLog);
    return LinuxClearCacheScript(choice, targets);
}

void SaveClearScript(const std::string& path, const std::string& text) {
    // The temporary folder may be shared: the script is created afresh, owner-only.
    WriteFreshPrivateFile(path, text);
}

long StartClearScript(const std::string& path) {
    return StartDetached("/bin/sh", {path}, "/");
}

} // namespace quorvane
