#pragma once

#include <optional>
#include <string>

namespace quorvane::updater {

// The content server's version file: {"exe": md5 of the client executable, "swf": md5 of its movie}.
struct RemoteVersion {
    std::string remoteExeMD5;
    std::string remoteSwfMD5;
};

// Empty result when the text is not a JSON object with "exe" and "swf" texts.
std::optional<RemoteVersion> parseVersionFile(const std::string& text, std::string* error = nullptr);

struct UpdateNeed {
    bool needDownLoadExe = false;
    bool needDownloadSwf = false;
    bool any() const { return needDownLoadExe || needDownloadSwf; }
};

// A local digest that could not be computed is the empty text and so differs from any published one.
UpdateNeed compareVersions(const RemoteVersion& remote, const std::string& localExeMd5,
                           const std::string& localSwfMd5);

} // namespace quorvane::updater
