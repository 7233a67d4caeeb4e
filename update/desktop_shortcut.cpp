#include "update/desktop_shortcut.h"

#include "platform/paths.h"
#include "update/safe_file.h"

#include <stdexcept>
#include <sys/stat.h>

namespace quorvane {
namespace {

// One line of a desktop entry can never carry a line break into a second key.
std::string SingleLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

// Exec quoting of the desktop entry format: the argument in double quotes with ", `, $
// and \ escaped, then "\" doubled once more at the string level and "%" doubled as field
// codes begin with it.
std::string QuoteExecArgument(const std::string& arg) {
    std::string quoted = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string escaped;
    for (char c : quoted) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '%')
            escaped += "%%";
        else
            escaped += c;
    }
    return escaped;
}

std::string UpperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The extension as the platform's path functions see it: from the last "." of the name.
std::string ExtensionOf(const std::string& path) {
    std::string name = FileNameOf(path);
    std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string{} : name.substr(dot);
}

} // namespace

std::string DesktopEntryText(const std::string& target, const std::string& arguments, const std::string& name,
                             const std::string& description) {
    std::string exec = QuoteExecArgument(SingleLine(target));
    if (!arguments.empty())
        exec += " " + QuoteExecArgument(SingleLine(arguments));
    std::string text = "[Desktop Entry]\n"
                       "Type=Application\n"
                       "Version=1.0\n";
    text += "Name=" + SingleLine(name) + "\n";
    text += "Comment=" + SingleLine(description) + "\n";
    text += "Exec=" + exec + "\n";
    text += "Path=" + SingleLine(DirectoryOf(target)) + "\n";
    text += "Terminal=false\n";
    return text;
}

bool CreateDesktopShortcut(const std::string& target, const std::string& arguments,
                           const std::string& linkName, const std::string& description, std::string* error) {
    std::string linkPath = DesktopDirectory() + linkName;
    std::string ext = ExtensionOf(linkPath);
    if (UpperAscii(ext) != ".LNK") {
        if (error)
            *error = "快捷方式的扩展名必须是 'LNK'!";
        return false;
    }
    std::string stem = FileNameOf(linkPath.substr(0, linkPath.size() - ext.size()));
    std::string entryPath = DirectoryOf(linkPath) + stem + ".desktop";
    try {
        // Desktops start only entries that are executable for their owner.
        WriteFileReplacing(entryPath, DesktopEntryText(target, arguments, stem, description), 0755);
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
        return false;
    }
    return true;
}

} // namespace quorvane
