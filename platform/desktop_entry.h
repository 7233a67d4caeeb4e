#pragma once
// Desktop entry files (the freedesktop "[Desktop Entry]" format): the one writer and reader
// of the launcher's autostart entry and desktop shortcut.
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace quorvane {

// The "string" escapes of the format: "\\", "\n", "\t", "\r" and a leading blank as "\s", so
// a value always stays one line of one key and reads back exactly.
std::string EscapeDesktopEntryValue(const std::string& value);
std::string UnescapeDesktopEntryValue(const std::string& escaped);

// The Exec value that starts `argv` (program first), unescaped form: every argument quoted
// so that blanks, quotes, '$', '`', '\' and '%' stay data.
std::string DesktopExecLine(const std::vector<std::string>& argv);

using DesktopEntryKeys = std::vector<std::pair<std::string, std::string>>;

// "[Desktop Entry]" and one "key=value" line per key, in order, every value escaped.
std::string DesktopEntryFileText(const DesktopEntryKeys& keys);

// Replaces `path` as a whole with the entry (a reader never sees half of one). Throws
// std::runtime_error with the reason when it cannot.
void WriteDesktopEntry(const std::string& path, const DesktopEntryKeys& keys, mode_t mode);

// The value (escapes undone) of `key` in the "[Desktop Entry]" group of the file, nullopt
// when there is no file or no such key.
std::optional<std::string> ReadDesktopEntryValue(const std::string& path, const std::string& key);

} // namespace quorvane
