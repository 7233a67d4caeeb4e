#pragma once
// Handing an address or a file to the desktop: the default browser, the default handler
// for a document or folder. Replaceable so tests can record what would be opened.
#include <string>

namespace quorvane {

class ShellOpener {
public:
    virtual ~ShellOpener() = default;
    // Opens a web address in the default browser; an empty address opens the browser's home page.
    virtual bool OpenUrl(const std::string& url) = 0;
    // Opens a local file or folder with the desktop's default handler.
    virtual bool OpenPath(const std::string& path) = 0;
};

ShellOpener& GetShellOpener();
// Installs `s` (not owned); nullptr restores the default (which does nothing and reports false
// until the launcher installs the desktop one).
void SetShellOpener(ShellOpener* s);

} // namespace quorvane
