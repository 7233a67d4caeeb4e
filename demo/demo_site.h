#pragma once
// What the demo site answers, apart from the HTTP plumbing: pages with their placeholders
// filled, the version manifest, the server-name answer.
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::demo {

struct DemoOptions {
    int port = 18080;
    // The Flash check page sends the launcher to the player download address.
    bool oldFlash = false;
    // Program whose checksum the manifest publishes when no new version is offered.
    std::string launcherPath;
    // A file offered as the new program version (empty: the launcher is current).
    std::string newVersionPath;
    // Restart mode published in the manifest (2 apply and restart, 1 ask, other: ask to run).
    int restartMode = 1;
};

// CRC-32 of a file's contents as 8 lower-case hexadecimal digits; nullopt when unreadable.
std::optional<std::string> FileCrc32Text(const std::string& path);

// The file name part of `path`.
std::string BaseName(const std::string& path);

// The embedded page `name` (a file name under demo/pages), or nullopt.
std::optional<std::string_view> FindPage(std::string_view name);

// Version manifest: version|checksum|restart mode|download address|reserved|lookup template.
// `origin` is "http://host:port" of this server.
std::string ManifestBody(const DemoOptions& options, const std::string& origin);

// Server-name lookup answer for `zone`: code and server_name, nested one level deep.
std::string ServerInfoXml(const std::string& zone);

} // namespace quorvane::demo
