#include "browser/renderer_end.h"

namespace quorvane {

std::string RendererEndReason(RendererEnd end, int exitCode) {
    const std::string code = std::to_string(exitCode);
    switch (end) {
    case RendererEnd::Abnormal:
        return "ended abnormally (exit code " + code + ")";
    case RendererEnd::Crashed:
        return "crashed (signal " + code + ")";
    case RendererEnd::Killed:
        return "killed (signal " + code + ")";
    case RendererEnd::Normal:
        break;
    }
    return "ended (exit code " + code + ")";
}

} // namespace quorvane
