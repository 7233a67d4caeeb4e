/*
 * Hands URLs and local paths to the desktop's handlers, keeping no state.
 */
#pragma once
#include "platform/shell_open.h"

namespace quorvane {

class QtShellOpener : public ShellOpener {
public:
    bool OpenUrl(const std::string& url) override;
    bool OpenPath(const std::string& path) override;
};

} // namespace quorvane
