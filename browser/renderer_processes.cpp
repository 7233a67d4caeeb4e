#include "browser/renderer_processes.h"

#include <cstdlib>
#include <string>

namespace quorvane {

void GiveEachSiteOneRendererProcess() {
    const char* given = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    std::string flags = given ? given : "";
    auto add = [&flags](const char* name, const char* value) {
        if (flags.find(name) != std::string::npos)
            return;
        if (!flags.empty())
            flags += ' ';
        flags += name;
        flags += value;
    };
    // A process per site, and the pages of one site in one process, whatever the limit.
    add("--site-per-process", "");
    add("--process-per-site", "");
    // Without a limit the engine keeps a spare renderer started for the next site.
    add("--renderer-process-limit", "=1");
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
}

} // namespace quorvane
