/*
 * Keeps one process-wide opener pointer that starts at a stub answering false, so GetShellOpener
 * has an object to return before any is installed.
 */
#include "platform/shell_open.h"

namespace quorvane {
namespace {

class NoShell : public ShellOpener {
public:
    bool OpenUrl(const std::string&) override { return false; }
    bool OpenPath(const std::string&) override { return false; }
};

NoShell none;
ShellOpener* current = &none;

} // namespace

ShellOpener& GetShellOpener() {
    return *current;
}
void SetShellOpener(ShellOpener* s) {
    current = s ? s : &none;
}

} // namespace quorvane
