/*
 * Publishes a program as a signed launcher release in a new temporary folder and then answers
 * requests from it. Publish makes the folder, lets the publish code fill it and reads the manifest
 * and its signature back into memory; the program and its signature stay on disk, where
 * DownloadFile reads them anew for each request. The object owns the folder: its destructor
 * deletes it, and a move hands that duty on.
 */
#include "demo/demo_update_offer.h"

#include "demo/demo_signing_key_pem.h"
#include "publish/launcher_release.h"
#include "signing/detached_signature.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quorvane::demo {

namespace {

std::optional<std::string> ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream body;
    body << in.rdbuf();
    return body.str();
}

} // namespace

// Parsed on the first call and shared from then on. If parsing throws, the static stays
// uninitialised and the next call tries again.
const signing::PrivateKey& DemoSigningKey() {
    static const signing::PrivateKey kKey = [] {
        std::string error;
        auto parsed = signing::PrivateKey::FromPem(kDemoOnlySigningKeyPem, &error);
        if (!parsed)
            throw std::runtime_error("built-in demo signing key: " + error);
        return *parsed;
    }();
    return kKey;
}

std::string DemoDownloadUrl(const std::string& origin, const std::string& program) {
    return origin + "/zorloginexeweb/download/" + std::filesystem::path(program).filename().string();
}

std::optional<DemoUpdateOffer> DemoUpdateOffer::Publish(const std::string& program,
                                                        const std::string& version, int restartMode,
                                                        const std::string& origin, std::string* error) {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorvane-demo-offer-XXXXXX";
    if (!::mkdtemp(dir.data())) {
        if (error)
            *error = "cannot make a temporary folder";
        return std::nullopt;
    }
    DemoUpdateOffer offer;
    // From here on the folder belongs to offer, so each failed return below deletes it as well.
    offer.dir_ = dir;
    publish::LauncherRelease release{
        program, version, DemoDownloadUrl(origin, program), restartMode, origin + "/serverinfo.php?zoneid=%s",
        ""};
    if (!publish::PublishLauncher(release, DemoSigningKey(), dir, error))
        return std::nullopt;
    offer.programName_ = std::filesystem::path(program).filename().string();
    auto manifest = ReadWhole(dir + "/" + publish::kManifestFileName);
    auto signature = ReadWhole(signing::SignatureFileName(dir + "/" + publish::kManifestFileName));
    if (!manifest || !signature) {
        if (error)
            *error = "cannot read the published manifest back";
        return std::nullopt;
    }
    offer.manifest_ = std::move(*manifest);
    offer.manifestSignature_ = std::move(*signature);
    return offer;
}

DemoUpdateOffer::DemoUpdateOffer(DemoUpdateOffer&& other) noexcept
    : dir_(std::move(other.dir_)), manifest_(std::move(other.manifest_)),
      manifestSignature_(std::move(other.manifestSignature_)), programName_(std::move(other.programName_)) {
    // A moved-from string need not be empty; without this, the old object's destructor could
    // delete the folder that the new owner still reads from.
    other.dir_.clear();
}

DemoUpdateOffer::~DemoUpdateOffer() {
    if (dir_.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

std::optional<std::string> DemoUpdateOffer::DownloadFile(const std::string& name) const {
    // Compared before the name becomes part of a path, so the request text cannot pick another
    // file.
    if (name != programName_ && name != signing::SignatureFileName(programName_))
        return std::nullopt;
    return ReadWhole(dir_ + "/" + name);
}

} // namespace quorvane::demo
