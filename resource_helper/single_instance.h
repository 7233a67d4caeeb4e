#pragma once

#include <string>
#include <string_view>

namespace quorvane::helper {

// A process's name is its executable's file name without extension ("zorhelper.exe"
// and "zorhelper" are both "zorhelper"); the two helper payloads have different names.
std::string ProcessNameOf(std::string_view executablePath);

// True when another process (another pid) of this user with the same name as this one
// runs, found by walking /proc. Other users' processes never count.
bool AnotherInstanceRunning();

} // namespace quorvane::helper
