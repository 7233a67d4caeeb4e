#include "platform/autostart.h"

#include "platform/paths.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace quorvane {
namespace {

// The desktop-entry "string" escapes: what a value may not hold literally.
std::string EscapeValue(const std::string& s) {
    std::string out;
    for (char c : s) {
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

std::string UnescapeValue(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        char n = s[++i];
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
            out += '\\';
            out += n;
        }
    }
    return out;
}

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

std::string EntryText(const std::string& name, const std::string& exec) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           EscapeValue(name) +
           "\n"
           "Exec=" +
           EscapeValue(exec) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

} // namespace

std::string AutostartEntryPath(const std::string& name) {
    return ConfigHomeDirectory() + "autostart/" + name + ".desktop";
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

std::optional<std::string> ReadAutostartExec(const std::string& name) {
    std::ifstream in(AutostartEntryPath(name), std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string line;
    bool inMainGroup = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '[') {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup)
            continue;
        std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq);
        while (!key.empty() && key.back() == ' ')
            key.pop_back();
        if (key != "Exec")
            continue;
        std::size_t v = eq + 1;
        while (v < line.size() && line[v] == ' ')
            ++v;
        return UnescapeValue(line.substr(v));
    }
    return std::nullopt;
}

AutostartResult EnsureAutostartEntry(const std::string& name, const std::vector<std::string>& argv) {
    namespace fs = std::filesystem;
    std::string exec = DesktopExecLine(argv);
    if (ReadAutostartExec(name) == exec)
        return AutostartResult::Unchanged;

    std::string path = AutostartEntryPath(name);
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    // Written beside the entry and renamed over it, so a session starting meanwhile never
    // reads half an entry.
    std::string temp = path + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            return AutostartResult::Failed;
        out << EntryText(name, exec);
        out.flush();
        if (!out) {
            out.close();
            fs::remove(temp, ec);
            return AutostartResult::Failed;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        fs::remove(temp, ec);
        return AutostartResult::Failed;
    }
    return AutostartResult::Written;
}

} // namespace quorvane
