#include "update/patch_list.h"

#include "signing/sha256_hex.h"

#include <charconv>
#include <set>

namespace quorvane {
namespace {

constexpr std::string_view kReleaseSection = "[release]";
constexpr std::string_view kFromPrefix = "[from ";

bool Fail(std::string* error, std::string reason) {
    if (error)
        *error = std::move(reason);
    return false;
}

std::optional<std::uint64_t> ParseCount(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

} // namespace

std::string ComposePatchList(const PatchList& list) {
    std::string text = "[release]\nformat=" + std::to_string(list.format) + "\nversion=" + list.version +
                       "\nsha256=" + list.sha256 + "\nsize=" + std::to_string(list.size) + "\n";
    for (const PatchEntry& patch : list.patches)
        text += "[from " + patch.fromSha256 + "]\nfile=" + patch.file +
                "\nsize=" + std::to_string(patch.size) + "\nsha256=" + patch.sha256 + "\n";
    return text;
}

bool IsPatchFileName(std::string_view file) {
    const std::string folder = std::string(kPatchFolder) + "/";
    if (!file.starts_with(folder) || file.size() == folder.size())
        return false;
    const std::string_view name = file.substr(folder.size());
    if (name == "." || name == "..")
        return false;
    for (char c : name)
        if (!IsNameChar(c))
            return false;
    return true;
}

std::optional<PatchList> ParsePatchList(std::string_view text, std::string* error) {
    PatchList list;
    bool inRelease = false;
    bool sawFormat = false;
    PatchEntry* entry = nullptr;
    std::set<std::string> seen;
    std::size_t lineNumber = 0;
    auto refuse = [&](const std::string& reason) {
        Fail(error, "line " + std::to_string(lineNumber) + ": " + reason);
        return std::optional<PatchList>();
    };
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.empty())
            continue;
        if (line == kReleaseSection) {
            if (lineNumber != 1)
                return refuse("[release] must come first");
            inRelease = true;
            continue;
        }
        if (line.starts_with(kFromPrefix) && line.ends_with(']')) {
            if (!sawFormat)
                return refuse("no format before the patches");
            inRelease = false;
            const std::string from(line.substr(kFromPrefix.size(), line.size() - kFromPrefix.size() - 1));
            if (!signing::IsSha256Hex(from))
                return refuse("not a SHA-256: " + from);
            if (!seen.insert(from).second)
                return refuse("a second patch from " + from);
            entry = &list.patches.emplace_back();
            entry->fromSha256 = from;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || (!inRelease && !entry))
            return refuse("not a key=value line of a section");
        const std::string_view key = line.substr(0, equals);
        const std::string value(line.substr(equals + 1));
        if (inRelease) {
            if (key == "format") {
                const auto format = ParseCount(value);
                if (!format || *format == 0 || *format > 1000)
                    return refuse("format is no format number: " + value);
                list.format = static_cast<int>(*format);
                sawFormat = true;
                // A later format may mean anything after this line.
                if (list.format > kPatchListFormat)
                    return list;
            } else if (key == "version") {
                list.version = value;
            } else if (key == "sha256") {
                list.sha256 = value;
            } else if (key == "size") {
                const auto size = ParseCount(value);
                if (!size)
                    return refuse("size is no number: " + value);
                list.size = *size;
            }
            continue;
        }
        if (key == "file") {
            if (!IsPatchFileName(value))
                return refuse("file is not a plain name in " + std::string(kPatchFolder) + "/: " + value);
            entry->file = value;
        } else if (key == "size") {
            const auto size = ParseCount(value);
            if (!size || *size == 0)
                return refuse("size is no count of bytes: " + value);
            entry->size = *size;
        } else if (key == "sha256") {
            entry->sha256 = value;
        }
    }
    if (!sawFormat)
        return Fail(error, "no format"), std::nullopt;
    if (list.version.empty() || !signing::IsSha256Hex(list.sha256) || list.size == 0)
        return Fail(error, "the release needs its version, sha256 and size"), std::nullopt;
    for (const PatchEntry& patch : list.patches)
        if (patch.file.empty() || patch.size == 0 || !signing::IsSha256Hex(patch.sha256))
            return Fail(error, "the patch from " + patch.fromSha256 + " needs its file, size and sha256"),
                   std::nullopt;
    return list;
}

PatchChoice ChoosePatch(const PatchList& list, const std::string& version, const std::string& runningSha256,
                        std::uint64_t maxProgramBytes) {
    if (list.format > kPatchListFormat)
        return {nullptr, "the patch list has format " + std::to_string(list.format) + ", later than " +
                             std::to_string(kPatchListFormat)};
    if (list.version != version)
        return {nullptr, "the patch list leads to " + list.version + ", not " + version};
    if (list.size > maxProgramBytes)
        return {nullptr, "the new program's size " + std::to_string(list.size) + " is over the limit"};
    if (runningSha256.empty())
        return {nullptr, "the running program could not be read"};
    if (runningSha256 == list.sha256)
        return {nullptr, "the running program is the new one already"};
    for (const PatchEntry& patch : list.patches) {
        if (patch.fromSha256 != runningSha256)
            continue;
        // A patch no smaller than the program it makes saves nothing.
        if (patch.size >= list.size)
            return {nullptr, "the patch is not smaller than the program"};
        return {&patch, {}};
    }
    return {nullptr, "no patch from this program"};
}

} // namespace quorvane
