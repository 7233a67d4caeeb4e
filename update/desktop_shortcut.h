#pragma once
#include <string>

namespace quorvane {

// Puts a launcher entry for `target` on the user's desktop. `linkName` must end in ".lnk"
// (any case); the entry is written as the desktop entry file of that name with ".desktop"
// in place of ".lnk", overwriting an older one. On failure returns false and, when `error`
// is given, the reason ("快捷方式的扩展名必须是 'LNK'!" for any other extension; nothing is
// touched then).
bool CreateDesktopShortcut(const std::string& target, const std::string& arguments,
                           const std::string& linkName, const std::string& description,
                           std::string* error = nullptr);

// The desktop entry text (exposed for tests).
std::string DesktopEntryText(const std::string& target, const std::string& arguments, const std::string& name,
                             const std::string& description);

} // namespace quorvane
