/*
 * Builds the demo site's answers as plain strings and keeps no state between calls. The manifest
 * is put together from the options, the server's origin and the checksum of the published program,
 * whose file is read again on each call. Pages are found by exact name among the embedded ones,
 * and the server-name answer depends on the zone text alone.
 */
#include "demo/demo_site.h"

#include "demo/demo_pages.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <vector>
#include <zlib.h>

namespace quorvane::demo {

std::optional<std::string> FileCrc32Text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    uLong crc = crc32(0L, Z_NULL, 0);
    std::vector<char> buffer(1 << 16);
    // The last, partly filled read puts the stream in a failed state, but gcount still tells how
    // many bytes arrived, so the tail is added before the loop ends. An empty file adds nothing
    // and gives "00000000".
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = in.gcount();
        if (got > 0)
            crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(got));
    }
    if (in.bad())
        return std::nullopt;
    char text[9];
    std::snprintf(text, sizeof text, "%08lx", crc & 0xffffffffUL);
    return std::string(text);
}

std::string BaseName(const std::string& path) {
    // "/opt/new.bin" gives "new.bin"; a path that ends in a slash gives an empty name.
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<std::string_view> FindPage(std::string_view name) {
    for (const auto& page : EmbeddedPages())
        if (page.name == name)
            return page.content;
    return std::nullopt;
}

std::string ManifestBody(const DemoOptions& options, const std::string& origin) {
    const bool offerNew = !options.newVersionPath.empty();
    const std::string& published = offerNew ? options.newVersionPath : options.launcherPath;
    // Without a readable program the checksum cannot match anything: the launcher will look
    // for an update, which is the honest answer.
    const std::string checksum = FileCrc32Text(published).value_or("00000000");
    const std::string download =
        origin + "/zorloginexeweb/download/" + (offerNew ? BaseName(options.newVersionPath) : "quorvane");
    // The %s goes out literally, as the gap in the lookup template; nothing is formatted here.
    return std::string(offerNew ? "1.0.9.0" : "1.0.8.0") + "|" + checksum + "|" +
           std::to_string(options.restartMode) + "|" + download + "|-|" + origin +
           "/serverinfo.php?zoneid=%s";
}

std::string ServerInfoXml(const std::string& zone) {
    static const std::array<const char*, 4> kNames = {"星砂原", "青云渡", "赤霞古堡", "落星海"};
    int number = -1;
    // At most five digits keep std::stoi within the range of int. A sign, a blank or a letter
    // leaves -1, and "0" also ends in the -1 answer below.
    if (!zone.empty() && zone.size() < 6 && zone.find_first_not_of("0123456789") == std::string::npos)
        number = std::stoi(zone);
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<serverinfo>\n  <result>\n";
    if (number >= 1) {
        // The names repeat every four zones: zone 5 gives (5 - 1) % 4 = 0, the same name as zone
        // 1.
        const char* name = kNames[static_cast<size_t>(number - 1) % kNames.size()];
        xml += "    <code>" + std::to_string(number) + "</code>\n";
        xml += "    <server_name>星砂录" + std::to_string(number) + "区·" + name + "</server_name>\n";
    } else {
        xml += "    <code>-1</code>\n";
    }
    xml += "  </result>\n</serverinfo>\n";
    return xml;
}

} // namespace quorvane::demo
