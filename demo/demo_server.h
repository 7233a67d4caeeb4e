#pragma once
// The demo portal and content server on 127.0.0.1.
#include "demo/demo_site.h"
#include "demo/demo_update_offer.h"

#include <httplib.h>
#include <optional>

namespace quorvane::demo {

class DemoServer {
public:
    explicit DemoServer(DemoOptions options);
    // Binds 127.0.0.1:options.port (0: any free port). Returns the port, or -1.
    int Bind();
    // After Bind, before Run: offers `program` as launcher release `version`, signed with the demo-only
    // key. Without an offer the manifest publishes the current launcher (signed as well).
    bool OfferUpdate(const std::string& program, const std::string& version, std::string* error);
    // Serves until Stop().
    void Run();
    void Stop() { server_.stop(); }

private:
    void AddRoutes();
    std::string Origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // The manifest served now; its signature is made over exactly these bytes.
    std::string CurrentManifest() const;

    DemoOptions options_;
    std::optional<DemoUpdateOffer> offer_;
    httplib::Server server_;
    int port_ = 0;
};

} // namespace quorvane::demo
