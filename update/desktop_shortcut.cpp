/*
 * Turns a request for a ".lnk" shortcut into a desktop entry file. CreateDesktopShortcut checks
 * the extension first, then derives the entry's path and displayed name from the link name, and
 * writes the same keys that DesktopEntryText renders as text. Exceptions from the writing step end
 * here as a false result with the reason.
 */
#include "update/desktop_shortcut.h"

#include "platform/desktop_entry.h"
#include "platform/paths.h"

#include <stdexcept>

namespace quorvane {
namespace {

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

DesktopEntryKeys ShortcutKeys(const std::string& target, const std::string& arguments,
                              const std::string& name, const std::string& description) {
    std::vector<std::string> argv{target};
    // The whole argument string becomes one element and is not split at spaces; an empty one is
    // left out so that the program gets no empty argument.
    if (!arguments.empty())
        argv.push_back(arguments);
    return {{"Type", "Application"},
            {"Version", "1.0"},
            {"Name", name},
            {"Comment", description},
            {"Exec", DesktopExecLine(argv)},
            {"Path", DirectoryOf(target)},
            {"Terminal", "false"}};
}

} // namespace

std::string DesktopEntryText(const std::string& target, const std::string& arguments, const std::string& name,
                             const std::string& description) {
    return DesktopEntryFileText(ShortcutKeys(target, arguments, name, description));
}

bool CreateDesktopShortcut(const std::string& target, const std::string& arguments,
                           const std::string& linkName, const std::string& description, std::string* error) {
    // The two parts are joined without a separator, so DesktopDirectory has to end in one.
    std::string linkPath = DesktopDirectory() + linkName;
    std::string ext = ExtensionOf(linkPath);
    if (UpperAscii(ext) != ".LNK") {
        if (error)
            *error = "快捷方式的扩展名必须是 'LNK'!";
        return false;
    }
    // Cutting by the extension's length keeps earlier dots and works for any case: "My.Tool.LNK"
    // gives the stem "My.Tool" and the file "My.Tool.desktop".
    std::string stem = FileNameOf(linkPath.substr(0, linkPath.size() - ext.size()));
    std::string entryPath = DirectoryOf(linkPath) + stem + ".desktop";
    try {
        // Desktops start only entries that are executable for their owner.
        WriteDesktopEntry(entryPath, ShortcutKeys(target, arguments, stem, description), 0755);
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
        return false;
    }
    return true;
}

} // namespace quorvane
