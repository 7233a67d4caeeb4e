/*
 * Turns the way a renderer ended into log text, calling the number a signal for crashes and kills
 * and an exit code otherwise.
 */
#include "browser/renderer_end.h"

namespace quorvane {

std::string RendererEndReason(RendererEnd end, int exitCode) {
    const std::string code = std::to_string(exitCode);
    switch (end) {
    case RendererEnd::kAbnormal:
        return "ended abnormally (exit code " + code + ")";
    case RendererEnd::kCrashed:
        return "crashed (signal " + code + ")";
    case RendererEnd::kKilled:
        return "killed (signal " + code + ")";
    case RendererEnd::kNormal:
        // Shares the plain wording below.
        break;
    }
    return "ended (exit code " + code + ")";
}

} // namespace quorvane
