/*
 * Turns key/value pairs into the text of a desktop entry and finds a single value in such a file
 * again. A command passes through two separate layers: DesktopExecLine quotes its arguments for
 * the Exec syntax, then DesktopEntryFileText escapes the whole value for the file. Reading undoes
 * only the second layer, so an Exec value read back compares with the result of DesktopExecLine,
 * not with the raw arguments.
 */
#include "platform/desktop_entry.h"

#include "os/file_replacement.h"

#include <fstream>

namespace quorvane {
namespace {

// The argument a$5% becomes "a\$5%%", quotes included. An empty argument becomes a bare pair of
// quotes and so keeps its place in the command. The backslashes added here are doubled later by
// EscapeDesktopEntryValue.
std::string QuoteExecArgument(const std::string& arg) {
    std::string out = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        if (c == '%')
            out += '%'; // a literal percent sign is "%%", never a field code
        out += c;
    }
    out += '"';
    return out;
}

} // namespace

std::string EscapeDesktopEntryValue(const std::string& value) {
    std::string out;
    for (char c : value) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    // A leading blank would be dropped by readers that trim values.
    if (!out.empty() && out.front() == ' ')
        out.replace(0, 1, "\\s");
    return out;
}

std::string UnescapeDesktopEntryValue(const std::string& escaped) {
    std::string out;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        // A backslash at the very end has no partner and is kept as it is; this test also keeps
        // the ++i below inside the string.
        if (escaped[i] != '\\' || i + 1 == escaped.size()) {
            out += escaped[i];
            continue;
        }
        char n = escaped[++i];
        switch (n) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            // An unknown escape keeps its backslash: \q stays \q.
            out += '\\';
            out += n;
        }
    }
    return out;
}

std::string DesktopExecLine(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& a : argv) {
        if (!line.empty())
            line += ' ';
        line += QuoteExecArgument(a);
    }
    return line;
}

std::string DesktopEntryFileText(const DesktopEntryKeys& keys) {
    std::string text = "[Desktop Entry]\n";
    for (const auto& [key, value] : keys)
        text += key + "=" + EscapeDesktopEntryValue(value) + "\n";
    return text;
}

void WriteDesktopEntry(const std::string& path, const DesktopEntryKeys& keys, mode_t mode) {
    WriteFileReplacing(path, DesktopEntryFileText(keys), mode);
}

std::optional<std::string> ReadDesktopEntryValue(const std::string& path, const std::string& key) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string line;
    bool inMainGroup = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '[') {
            // Another group's header switches matching off again, so the same key in a later group
            // is not picked up.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup)
            continue;
        std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string name = line.substr(0, eq);
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        // The first match wins. The name must match in full, so Name[de] is not taken for Name.
        if (name != key)
            continue;
        std::size_t v = eq + 1;
        while (v < line.size() && line[v] == ' ')
            ++v;
        return UnescapeDesktopEntryValue(line.substr(v));
    }
    return std::nullopt;
}

} // namespace quorvane
