#pragma once
// A release of the desktop client for its updater (tzupdatezor).
//
// Files in the output folder, laid out as the content server serves them:
//   platform.json                platform data: {"clientparam": URL-encoded {"agent","wgver","cdn"},
//                                "time": seconds since 1970}; the platform adds "sign" per login
//   wd<wgver>/update.ver         {"exe": MD5 of the client program, "swf": MD5 of its movie}
//   wd<wgver>/update.ver.sig     signature of update.ver's exact bytes
//   wd<wgver>/Rwp Client.exe     the client program
//   wd<wgver>/gameroot.swf.bin   the client movie
// The version file's signature covers the two files through their digests.
#include "signing/ed25519_keys.h"

#include <optional>
#include <string>

namespace quorvane::publish {

inline constexpr const char* kPlatformDataFileName = "platform.json";

struct ClientRelease {
    std::string clientDir; // holds "Rwp Client.exe" and "gameroot.swf"
    std::string agent;
    std::string wgver;
    std::string cdn; // http(s) base address of the content server
};

bool PublishClient(const ClientRelease& release, const signing::PrivateKey& key, const std::string& outDir,
                   std::string* error);

struct ClientReleaseCheck {
    std::string updateUrl; // what the updater derives from the platform data
    std::string exeMd5;
    std::string swfMd5;
};

// Reads the folder back with the updater's own readers (platform data, version file), checks the
// version file's signature and both files against their digests.
std::optional<ClientReleaseCheck> VerifyClient(const std::string& dir, const signing::PublicKey& key,
                                               std::string* error);

} // namespace quorvane::publish
