#include "base/ini_file.h"

#include "base/ascii_case.h"
#include "base/diag_log.h"
#include "os/file_lock.h"
#include "os/file_replacement.h"
#include "os/path_status.h"

#include <climits>
#include <exception>
#include <fstream>
#include <mutex>

namespace quorvane {
namespace {

// Bounds what one read may hold in memory: exactly 4194304 bytes still pass, one more makes the
// file count as unreadable.
constexpr std::size_t kMaxIniFileSize = 4 * 1024 * 1024;

std::string_view Trim(std::string_view s) {
    const char* ws = " \t\r\n";
    std::size_t b = s.find_first_not_of(ws);
    if (b == std::string_view::npos)
        return {};
    std::size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

// The section name of a "[name]" line, or nullopt when the line is not a header.
std::optional<std::string_view> SectionOf(std::string_view line) {
    std::string_view t = Trim(line);
    if (t.size() < 2 || t.front() != '[')
        return std::nullopt;
    // The first ']' ends the name and the rest of the line is ignored: "[ Main ] x=1" gives
    // "Main". Without a ']' the line is no header and may still be read as a key line.
    std::size_t close = t.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return Trim(t.substr(1, close - 1));
}

// Both views point into the line given to KeyOf, so they hold only while that string is alive and
// unchanged.
struct KeyLine {
    std::string_view key;
    std::string_view value;
};

std::optional<KeyLine> KeyOf(std::string_view line) {
    std::string_view t = Trim(line);
    if (t.empty() || t.front() == ';')
        return std::nullopt;
    // The first '=' splits, so "a = b=c" has the key "a" and the value "b=c".
    std::size_t eq = t.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    return KeyLine{Trim(t.substr(0, eq)), Trim(t.substr(eq + 1))};
}

bool RefuseRead(const std::string& path, const std::string& reason) {
    Log("INI read refused: " + path + ": " + reason);
    return false;
}

// A file is only believed when it is a plain file of ours: in a folder others can write to,
// a link or a file of theirs could hand the launcher any value they like.
bool MayRead(const PathStatus& st, const std::string& path) {
    // A missing file is an ordinary case and leaves no log line, unlike the two refusals below.
    if (!st.exists)
        return false;
    if (!st.regularFile)
        return RefuseRead(path, "not a regular file");
    if (!st.ownedByUs)
        return RefuseRead(path, "owned by user " + std::to_string(st.owner) + ", not by us");
    return true;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    if (!MayRead(StatusOfEntry(path), path))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string data;
    char buf[65536];
    // A short last block puts the stream in its fail state although it delivered bytes; testing
    // gcount() keeps those from being dropped.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        data.append(buf, static_cast<std::size_t>(in.gcount()));
        if (data.size() > kMaxIniFileSize)
            return std::nullopt;
    }
    return data;
}

bool RefuseWrite(const std::string& path, const std::string& reason) {
    Log("INI write refused: " + path + ": " + reason);
    return false;
}

} // namespace

IniDocument::IniDocument(std::string_view text) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t nl = text.find('\n', start);
        std::string_view line = text.substr(start, nl == std::string_view::npos ? text.npos : nl - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Text after the last newline is stored only when it is not empty, so a file ending in a
        // newline gains no blank line each time it is rewritten.
        if (nl == std::string_view::npos) {
            if (!line.empty())
                lines_.emplace_back(line);
            break;
        }
        lines_.emplace_back(line);
        start = nl + 1;
    }
}

std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const {
    bool inSection = false;
    for (const std::string& line : lines_) {
        if (auto s = SectionOf(line)) {
            // Each header sets the state anew, so sections repeated under one name are all
            // searched and the first match in file order wins.
            inSection = EqualsNoCase(*s, section);
            continue;
        }
        if (!inSection)
            continue;
        if (auto k = KeyOf(line); k && EqualsNoCase(k->key, key)) {
            std::string_view v = k->value;
            // The length check keeps a lone quote from counting as both ends. Blanks inside the
            // quotes survive, as trimming came before.
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
                v = v.substr(1, v.size() - 2);
            return std::string(v);
        }
    }
    return std::nullopt;
}

std::string IniDocument::ReadString(std::string_view section, std::string_view key,
                                    std::string_view def) const {
    // A key present with an empty value gives an empty text, not `def`.
    auto v = Get(section, key);
    return v ? *v : std::string(def);
}

std::optional<int> ParseDecimalInt(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    std::size_t i = 0;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        i = 1;
    }
    if (i >= text.size())
        return std::nullopt;
    long long value = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // Letting the sum reach 2147483648, one past INT_MAX, and no further prevents overflow and
        // still admits -2147483648; without the minus sign the range check below rejects it.
        if (value > static_cast<long long>(INT_MAX) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX || value < INT_MIN)
        return std::nullopt;
    return static_cast<int>(value);
}

int IniDocument::ReadInteger(std::string_view section, std::string_view key, int def) const {
    auto v = Get(section, key);
    if (!v)
        return def;
    auto n = ParseDecimalInt(*v);
    return n ? *n : def;
}

bool IniDocument::HasSection(std::string_view section) const {
    for (const std::string& line : lines_)
        if (auto s = SectionOf(line); s && EqualsNoCase(*s, section))
            return true;
    return false;
}

// Edits only the first section of that name, which Get also searches first, so the new value is
// the one read back. A matching line is replaced whole, taking the caller's spelling of the key; a
// missing section is added at the end.
void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
    std::string newLine = std::string(key) + "=" + std::string(value);
    bool inSection = false;
    std::optional<std::size_t> lastInSection;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (auto s = SectionOf(lines_[i])) {
            if (inSection)
                break;
            inSection = EqualsNoCase(*s, section);
            if (inSection)
                lastInSection = i;
            continue;
        }
        if (!inSection)
            continue;
        // Blank lines do not move the insertion point: with "[a]", "x=1", "", "[b]", a new key of
        // section a lands right after "x=1" and the gap before "[b]" stays.
        if (!Trim(lines_[i]).empty())
            lastInSection = i;
        if (auto k = KeyOf(lines_[i]); k && EqualsNoCase(k->key, key)) {
            lines_[i] = newLine;
            return;
        }
    }
    if (lastInSection) {
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(*lastInSection + 1), newLine);
        return;
    }
    lines_.push_back("[" + std::string(section) + "]");
    lines_.push_back(newLine);
}

std::string IniDocument::Text() const {
    std::string out;
    for (const std::string& line : lines_) {
        out += line;
        out += "\r\n";
    }
    return out;
}

std::string IniReadString(const std::string& path, std::string_view section, std::string_view key,
                          std::string_view def) {
    auto data = ReadWholeFile(path);
    if (!data)
        return std::string(def);
    return IniDocument(*data).ReadString(section, key, def);
}

int IniReadInteger(const std::string& path, std::string_view section, std::string_view key, int def) {
    auto data = ReadWholeFile(path);
    if (!data)
        return def;
    return IniDocument(*data).ReadInteger(section, key, def);
}

bool IniWriteStrings(const std::string& path, std::string_view section, const IniValues& values) {
    // Threads of this process and other launcher processes read, change and replace the same
    // file; without one lock around the whole read-modify-replace a row written by one can
    // vanish under the other's replacement.
    static std::mutex inProcess;
    std::lock_guard<std::mutex> guard(inProcess);
    ExclusiveFileLock lock(path + ".lock");
    if (!lock.Held())
        return RefuseWrite(path, lock.Error());

    PathStatus st = StatusOfEntry(path);
    // Never write through something another user placed here: a link or a file of theirs.
    if (st.exists && !st.regularFile)
        return RefuseWrite(path, "not a regular file");
    if (st.exists && !st.ownedByUs)
        return RefuseWrite(path, "owned by user " + std::to_string(st.owner) + ", not by us");
    auto existing = st.exists ? ReadWholeFile(path) : std::nullopt;
    // A file that exists but cannot be read is left alone rather than replaced by these keys.
    if (!existing && st.exists)
        return RefuseWrite(path, "cannot be read");
    IniDocument doc(existing ? std::string_view(*existing) : std::string_view{});
    for (const auto& [key, value] : values)
        doc.Set(section, key, value);

    // A crash at any point leaves the old or the new file whole, never a half one.
    try {
        WriteFileReplacing(path, doc.Text(), st.exists ? st.permissions : 0600, Durability::kSynced);
    } catch (const std::exception& e) {
        return RefuseWrite(path, e.what());
    }
    return true;
}

bool IniWriteString(const std::string& path, std::string_view section, std::string_view key,
                    std::string_view value) {
    return IniWriteStrings(path, section, {{key, std::string(value)}});
}

} // namespace quorvane
