/*
 * Reads the published digests of the two client files from JSON and tells which local file differs
 * from its digest.
 */
#include "helper/updater/version_check.h"

#include "helper/updater/md5_text.h"

#include <nlohmann/json.hpp>

namespace quorvane::updater {

std::optional<RemoteVersion> parseVersionFile(const std::string& text, std::string* error) {
    try {
        auto json = nlohmann::json::parse(text);
        // The types are tested before the values are read, so {"exe": 1, "swf": "ab"} ends in the
        // same error as a missing key.
        if (!json.is_object() || !json.contains("exe") || !json.contains("swf") || !json["exe"].is_string() ||
            !json["swf"].is_string())
            throw std::runtime_error("version file lacks exe or swf");
        return RemoteVersion{json["exe"].get<std::string>(), json["swf"].get<std::string>()};
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
        return std::nullopt;
    }
}

UpdateNeed compareVersions(const RemoteVersion& remote, const std::string& localExeMd5,
                           const std::string& localSwfMd5) {
    // The order follows the fields of UpdateNeed: exe, then swf.
    return {!digestsEqual(localExeMd5, remote.remoteExeMD5), !digestsEqual(localSwfMd5, remote.remoteSwfMD5)};
}

} // namespace quorvane::updater
