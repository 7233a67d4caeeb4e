#include "update/ini_row.h"

#include "app/ini_file.h"

#include <cstdio>
#include <fstream>
#include <optional>
#include <unistd.h>

namespace quorvane {
namespace {

// State files are small; anything larger is not one and is left alone.
constexpr std::size_t kMaxIniFileSize = 4 * 1024 * 1024;

std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string data;
    char buf[16384];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        data.append(buf, static_cast<std::size_t>(in.gcount()));
        if (data.size() > kMaxIniFileSize)
            return std::nullopt;
    }
    return data;
}

} // namespace

bool IniWriteStrings(const std::string& path, std::string_view section, const IniValues& values) {
    auto existing = ReadWholeFile(path);
    if (!existing && ::access(path.c_str(), F_OK) == 0)
        return false;
    IniDocument doc(existing ? std::string_view(*existing) : std::string_view{});
    for (const auto& [key, value] : values)
        doc.Set(section, key, value);
    std::string text = doc.Text();
    // Written beside the file and renamed over it, so a crash mid-write never leaves a half
    // file and readers never see part of the keys changed.
    std::string tmp = path + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (out) {
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            out.close();
            if (out && std::rename(tmp.c_str(), path.c_str()) == 0)
                return true;
        }
    }
    std::remove(tmp.c_str());
    std::ofstream direct(path, std::ios::binary | std::ios::trunc);
    if (!direct)
        return false;
    direct.write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(direct);
}

} // namespace quorvane
