#pragma once
// INI files with the classic profile-file rules the launcher's files rely on: section and
// key names compare without regard to ASCII letter case, blanks around names and values
// are ignored, a value in matching double quotes loses them, lines outside any section
// are kept but never read. Writes change their keys and keep every other byte in place.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvane {

class IniDocument {
public:
    IniDocument() = default;
    explicit IniDocument(std::string_view text);

    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    // The value as a whole decimal integer (optional sign); `def` when missing or not a number.
    int ReadInteger(std::string_view section, std::string_view key, int def) const;
    bool HasSection(std::string_view section) const;

    void Set(std::string_view section, std::string_view key, std::string_view value);
    std::string Text() const;

private:
    std::vector<std::string> lines_;
};

// Parses a whole decimal integer; nullopt for anything else (blanks, trailing text, overflow).
std::optional<int> ParseDecimalInt(std::string_view text);

// One open and close per call. Reads of a missing or unreadable file give the default, and so
// do reads of a link or of a file another user owns (logged "INI read refused: ...").
std::string IniReadString(const std::string& path, std::string_view section, std::string_view key,
                          std::string_view def);
int IniReadInteger(const std::string& path, std::string_view section, std::string_view key, int def);
// Creates the file when missing; returns false when it cannot be written.
bool IniWriteString(const std::string& path, std::string_view section, std::string_view key,
                    std::string_view value);

using IniValues = std::vector<std::pair<std::string_view, std::string>>;
// Sets `values` in `section` in the given order with one read and one replacement of the
// file, under the rules of IniWriteString: created when missing, one that exists but cannot
// be read is left alone, every other byte stays.
bool IniWriteStrings(const std::string& path, std::string_view section, const IniValues& values);

} // namespace quorvane
