#pragma once
// The update the demo server offers: a launcher release made with the publish code and signed with
// the demo-only key, kept in a temporary folder for the server's lifetime.
#include "signing/ed25519_keys.h"

#include <optional>
#include <string>

namespace quorvane::demo {

// The demo-only private key (demo/demo-only-signing-key), built into the demo server. It signs the
// demo's manifests and programs, nothing else.
const signing::PrivateKey& DemoSigningKey();

class DemoUpdateOffer {
public:
    // Publishes `program` as release `version`, downloadable below `origin` ("http://host:port").
    static std::optional<DemoUpdateOffer> Publish(const std::string& program, const std::string& version,
                                                  int restartMode, const std::string& origin,
                                                  std::string* error);
    DemoUpdateOffer(DemoUpdateOffer&& other) noexcept;
    DemoUpdateOffer& operator=(DemoUpdateOffer&&) = delete;
    DemoUpdateOffer(const DemoUpdateOffer&) = delete;
    ~DemoUpdateOffer();

    const std::string& Manifest() const { return manifest_; }
    const std::string& ManifestSignature() const { return manifestSignature_; }
    // The program's name below /zorloginexeweb/download/.
    const std::string& ProgramName() const { return programName_; }
    // The program or its signature by name; nothing for any other name.
    std::optional<std::string> DownloadFile(const std::string& name) const;

private:
    DemoUpdateOffer() = default;
    std::string dir_;
    std::string manifest_;
    std::string manifestSignature_;
    std::string programName_;
};

// Address of the offered program: origin + "/zorloginexeweb/download/" + file name of `program`.
std::string DemoDownloadUrl(const std::string& origin, const std::string& program);

} // namespace quorvane::demo
