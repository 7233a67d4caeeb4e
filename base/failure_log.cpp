#include "base/failure_log.h"

#include "base/diag_log.h"

#include <exception>
#include <string>

namespace quorvane {

void LogCurrentFailure(std::string_view what) {
    std::string reason = "unknown error";
    try {
        if (std::exception_ptr current = std::current_exception())
            std::rethrow_exception(current);
    } catch (const std::exception& e) {
        reason = e.what();
    } catch (...) {
        // Not a standard exception: "unknown error" is all there is to say.
    }
    std::string line(what);
    line += " failed: ";
    line += reason;
    Log(line);
}

} // namespace quorvane
