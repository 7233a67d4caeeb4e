#include "publish/client_release.h"

#include "base/query_string.h"
#include "helper/updater/client_layout.h"
#include "helper/updater/md5_text.h"
#include "helper/updater/platform_params.h"
#include "helper/updater/version_check.h"
#include "publish/staged_output.h"
#include "signing/detached_signature.h"
#include "signing/mapped_file.h"

#include <cctype>
#include <ctime>
#include <nlohmann/json.hpp>

namespace quorvane::publish {

namespace layout = updater::layout;

namespace {

bool Fail(std::string* error, std::string reason) {
    if (error)
        *error = std::move(reason);
    return false;
}

// wgver becomes part of a folder name and of an address.
bool PlainSegment(const std::string& text) {
    if (text.empty() || text == "." || text == "..")
        return false;
    for (unsigned char c : text) {
        if (!std::isalnum(c) && c != '.' && c != '-' && c != '_')
            return false;
    }
    return true;
}

bool WebAddress(const std::string& text) {
    return (text.starts_with("http://") || text.starts_with("https://")) &&
           text.find_first_of(" \r\n\"") == std::string::npos;
}

std::optional<std::string> ReadFile(const std::string& path, std::string* error) {
    auto file = signing::MappedFile::Open(path, error);
    if (!file)
        return std::nullopt;
    return std::string(file->Bytes());
}

} // namespace

bool PublishClient(const ClientRelease& release, const signing::PrivateKey& key, const std::string& outDir,
                   std::string* error) {
    if (!PlainSegment(release.wgver))
        return Fail(error, "wgver must be letters, digits, '.', '-' or '_': " + release.wgver);
    if (!WebAddress(release.cdn))
        return Fail(error, "cdn must be an http(s) address: " + release.cdn);
    if (release.agent.empty())
        return Fail(error, "agent is empty");
    auto exe = signing::MappedFile::Open(release.clientDir + "/" + layout::kClientName, error);
    if (!exe)
        return false;
    auto swf = signing::MappedFile::Open(release.clientDir + "/" + layout::kClientSwfName, error);
    if (!swf)
        return false;

    nlohmann::ordered_json version;
    version["exe"] = updater::md5Hex(exe->Bytes());
    version["swf"] = updater::md5Hex(swf->Bytes());
    const std::string versionText = version.dump();
    auto signature = key.Sign(versionText, error);
    if (!signature)
        return false;

    std::string cdn = release.cdn;
    while (cdn.ends_with("/"))
        cdn.pop_back();
    nlohmann::ordered_json clientParam;
    clientParam["agent"] = release.agent;
    clientParam["wgver"] = release.wgver;
    clientParam["cdn"] = cdn;
    nlohmann::ordered_json platform;
    platform["clientparam"] = PercentEncode(clientParam.dump());
    platform["time"] = std::to_string(std::time(nullptr));

    const std::string versionDir = outDir + layout::kVersionDirPrefix + release.wgver;
    StagedOutput files(versionDir);
    StagedOutput root(outDir);
    return files.Add(layout::kClientName, exe->Bytes(), error, 0755) &&
           files.Add(std::string(layout::kClientSwfName) + layout::kServerSwfSuffix, swf->Bytes(), error) &&
           files.Add(layout::kVersionFileName, versionText, error) &&
           files.Add(signing::SignatureFileName(layout::kVersionFileName), signing::SignatureText(*signature),
                     error) &&
           root.Add(kPlatformDataFileName, platform.dump() + "\n", error) && files.Commit(error) &&
           root.Commit(error);
}

std::optional<ClientReleaseCheck> VerifyClient(const std::string& dir, const signing::PublicKey& key,
                                               std::string* error) {
    auto platformText = ReadFile(dir + "/" + kPlatformDataFileName, error);
    if (!platformText)
        return std::nullopt;
    auto platform = updater::parsePlatformResponse(*platformText);
    if (!platform.params) {
        Fail(error, dir + "/" + kPlatformDataFileName + ": " + platform.error);
        return std::nullopt;
    }
    const std::string& wgver = platform.params->clientVer;
    if (!PlainSegment(wgver)) {
        Fail(error, "platform data names an unusable wgver: " + wgver);
        return std::nullopt;
    }
    const std::string versionDir = dir + layout::kVersionDirPrefix + wgver + "/";
    const std::string versionPath = versionDir + layout::kVersionFileName;
    std::string reason;
    if (!signing::VerifyFile(key, versionPath, &reason)) {
        Fail(error, reason);
        return std::nullopt;
    }
    auto versionText = ReadFile(versionPath, error);
    if (!versionText)
        return std::nullopt;
    auto version = updater::parseVersionFile(*versionText, &reason);
    if (!version) {
        Fail(error, versionPath + ": " + reason);
        return std::nullopt;
    }
    const std::pair<std::string, const std::string*> files[] = {
        {versionDir + layout::kClientName, &version->remoteExeMD5},
        {versionDir + layout::kClientSwfName + layout::kServerSwfSuffix, &version->remoteSwfMD5}};
    for (const auto& [path, md5] : files) {
        auto bytes = signing::MappedFile::Open(path, error);
        if (!bytes)
            return std::nullopt;
        if (!updater::digestsEqual(updater::md5Hex(bytes->Bytes()), *md5)) {
            Fail(error, path + ": MD5 differs from the version file's");
            return std::nullopt;
        }
    }
    return ClientReleaseCheck{platform.params->clinetUpdateURL, version->remoteExeMD5, version->remoteSwfMD5};
}

} // namespace quorvane::publish
