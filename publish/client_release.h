#pragma once
// A release of the desktop client for its updater (tzupdatezor).
//
// Files in the output folder, laid out as the content server serves them:
//   platform.json                platform data: {"clientparam": URL-encoded {"agent","wgver","cdn"},
//                                "time": seconds since 1970}; the platform adds "sign" per login
//   wd<wgver>/update.ver         {"version": client version, "wgver": wgver,
//                                "exe_sha256": SHA-256 of the client program, "swf_sha256": of its movie}
//   wd<wgver>/update.ver.sig     signature of update.ver's exact bytes, with the signed release date
//                                and valid-until (publish/listing_validity.h: renew it before then)
//   wd<wgver>/Rwp Client.exe     the client program
//   wd<wgver>/gameroot.swf.bin   the client movie
// The version file's signature covers the two files through their digests. The client version only
// ever rises: the updater refuses a version file older than one it accepted before.
#include "publish/listing_validity.h"
#include "signing/ed25519_keys.h"

#include <optional>
#include <string>
#include <vector>

namespace quorvane::publish {

inline constexpr const char* kPlatformDataFileName = "platform.json";

struct ClientRelease {
    std::string clientDir; // holds "Rwp Client.exe" and "gameroot.swf"
    std::string agent;
    std::string wgver;
    std::string cdn;                   // http(s) base address of the content server
    std::string version;               // the client's release version; empty: wgver
    std::string releaseDate;           // "YYYY-MM-DDTHH:MM:SSZ"; empty: now
    int validDays = kDefaultValidDays; // the version file's signature is valid that long from now
    // Download hosts tried in order after the cdn's, each a copy of the site (the version file's
    // "mirrors"); none: the cdn alone.
    std::vector<std::string> mirrors;
};

bool PublishClient(const ClientRelease& release, const signing::PrivateKey& key, const std::string& outDir,
                   std::string* error);

struct ClientReleaseCheck {
    std::string updateUrl; // what the updater derives from the platform data
    std::string version;
    std::string releaseDate;
    std::string validUntil;
    std::string exeSha256;
    std::string swfSha256;
};

// Reads the folder back with the updater's own readers (platform data, version file), checks the
// version file's signature, its dates (valid now, as the updater judges them), that it names the
// platform data's wgver, and both
// files against their digests.
std::optional<ClientReleaseCheck> VerifyClient(const std::string& dir, const signing::PublicKey& key,
                                               std::string* error);

} // namespace quorvane::publish
