#pragma once
// The cleaner's clearing sequence: log lines for the chosen steps in their order, the
// in-process browser cache walk, the script text; then the script saved and started.
#include "base/message_texts.h"
#include "tools/clear_cache_script.h"

#include <functional>
#include <string>

namespace quorvane {

// Appends the log lines through `appendLog` and returns the script text for `targets`.
// `clearUrlCache` runs only when the browser cache is chosen; when it throws, the error
// text is logged and the count is 0.
std::string RunClearSteps(const ClearChoice& choice, const ClearTargets& targets,
                          const std::function<long()>& clearUrlCache,
                          const std::function<void(const std::string&)>& appendLog,
                          const MessageTexts& texts);

// Writes the script (owner-only, replacing a file of ours with that name, never following
// a link planted under the name). Throws std::system_error when it cannot be written.
void SaveClearScript(const std::string& path, const std::string& text);

// Starts the saved script with /bin/sh, detached, hidden, in "/". Nothing waits for it.
long StartClearScript(const std::string& path);

} // namespace quorvane
