/*
 * Adds a one-process limit to the engine's flags in the environment, unless those flags already
 * name a limit.
 */
#include "browser/renderer_processes.h"

#include <cstdlib>
#include <string>

namespace quorvane {

void ShareOneRendererProcess() {
    constexpr char kSwitch[] = "--renderer-process-limit=1";
    const char* given = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    std::string flags = given ? given : "";
    // A limit the user chose stays theirs.
    if (flags.find("--renderer-process-limit") != std::string::npos)
        return;
    // Switches are separated by spaces: "--a" becomes "--a --renderer-process-limit=1", while an
    // empty value gets no leading space.
    if (!flags.empty())
        flags += ' ';
    flags += kSwitch;
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
}

} // namespace quorvane
