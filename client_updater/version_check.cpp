#include "client_updater/version_check.h"

#include "client_updater/digest_text.h"
#include "signing/release_version.h"
#include "update/release_listing.h"

#include <nlohmann/json.hpp>

namespace quorvane::updater {

std::optional<RemoteVersion> ParseVersionFile(const std::string& text, std::string* error) {
    try {
        auto json = nlohmann::json::parse(text);
        if (!json.is_object())
            throw std::runtime_error("version file is not an object");
        auto field = [&json](const char* name) {
            if (!json.contains(name) || !json[name].is_string())
                throw std::runtime_error(std::string("version file lacks ") + name);
            return json[name].get<std::string>();
        };
        RemoteVersion remote;
        remote.version = field("version");
        remote.wgver = field("wgver");
        remote.exeSha256 = field("exe_sha256");
        remote.swfSha256 = field("swf_sha256");
        if (json.contains("mirrors")) {
            const auto& mirrors = json["mirrors"];
            if (!mirrors.is_array())
                throw std::runtime_error("version file's mirrors are not a list");
            for (const auto& mirror : mirrors) {
                if (!mirror.is_string() || !IsDownloadHost(mirror.get<std::string>()))
                    throw std::runtime_error("version file's mirror is not an http(s) host: " + mirror.dump());
                remote.mirrors.push_back(mirror.get<std::string>());
            }
        }
        if (!signing::IsReleaseVersion(remote.version))
            throw std::runtime_error("version file's version is no release version: " + remote.version);
        if (!IsSha256Text(remote.exeSha256) || !IsSha256Text(remote.swfSha256))
            throw std::runtime_error("version file's digests are not SHA-256");
        return remote;
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
        return std::nullopt;
    }
}

UpdateNeed CompareVersions(const RemoteVersion& remote, const std::string& localExeSha256,
                           const std::string& localSwfSha256) {
    return {!DigestsEqual(localExeSha256, remote.exeSha256), !DigestsEqual(localSwfSha256, remote.swfSha256)};
}

} // namespace quorvane::updater
