/*
 * Carries a clearing run from log lines to a started script. RunClearSteps does the in-process
 * part and only returns the text; the caller then passes it to SaveClearScript and the same path
 * to StartClearScript, in that order.
 */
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
        appendLog(texts.MsgClearIeLog);
        long count = 0;
        // A failing cache walk must not stop the script from being built, so the error is logged
        // and the count line follows with 0.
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
    // Logged whatever was chosen, as the script's DNS step does not depend on a choice either.
    appendLog(texts.MsgClearDnsLog);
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
