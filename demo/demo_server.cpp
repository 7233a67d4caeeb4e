#include "demo/demo_server.h"

#include "publish/listing_validity.h"
#include "signing/detached_signature.h"
#include "signing/release_date.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace quorvane::demo {

namespace {

constexpr auto kHtml = "text/html; charset=utf-8";

// A page name that is not found answers 500, since the names come from the code and not from the
// request.
void SendPage(httplib::Response& res, std::string_view name, const char* type = kHtml) {
    const auto page = FindPage(name);
    if (!page) {
        res.status = 500;
        return;
    }
    res.set_content(std::string(*page), type);
}

// The search resumes behind the inserted text, so a replacement containing `from` is not replaced
// again: "a" to "aa" turns "aba" into "aabaa". `from` must not be empty, because an empty text
// matches at every position and the loop would not end.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

} // namespace

DemoServer::DemoServer(DemoOptions options) : options_(std::move(options)) {
    // The library's default shares the port (SO_REUSEPORT): a second server would bind beside a
    // running one without a word and the kernel would split the launcher's requests between the
    // two. SO_REUSEADDR alone still lets a restart bind over the old run's TIME_WAIT sockets.
    server_.set_socket_options([](socket_t socket) {
        int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Every answer at once, as nginx's default: with Nagle's rule a kept-alive connection's next
    // answer waits for the client's delayed acknowledgement, some 40 ms a request.
    server_.set_tcp_nodelay(true);
    AddRoutes();
}

// Returns the port in use, or -1 when binding fails; for port 0 that is the number the system
// picked.
int DemoServer::Bind() {
    if (options_.port == 0)
        port_ = server_.bind_to_any_port("127.0.0.1");
    else
        port_ = server_.bind_to_port("127.0.0.1", options_.port) ? options_.port : -1;
    return port_;
}

// When publishing fails, an offer made earlier stays in force. The restart mode and origin are
// handed over here, at publishing time.
bool DemoServer::OfferUpdate(const std::string& program, const std::string& version, std::string* error) {
    auto published = DemoUpdateOffer::Publish(program, version, options_.restartMode, Origin(), error);
    if (!published)
        return false;
    offer_.emplace(std::move(*published));
    return true;
}

// A published offer takes precedence; without one the body is built anew for each call.
std::string DemoServer::CurrentManifest() const {
    return offer_ ? offer_->Manifest() : ManifestBody(options_, Origin());
}

// Needs a successful Bind() first and blocks until the server is stopped.
void DemoServer::Run() {
    server_.listen_after_bind();
}

void DemoServer::AddRoutes() {
    server_.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/micro"); });
    server_.Get("/micro",
                [](const httplib::Request&, httplib::Response& res) { SendPage(res, "portal.html"); });
    server_.Get("/static/site.css", [](const httplib::Request&, httplib::Response& res) {
        SendPage(res, "site.css", "text/css; charset=utf-8");
    });
    server_.Get("/fennic_gameboot.php",
                [](const httplib::Request&, httplib::Response& res) { SendPage(res, "gameboot.html"); });
    server_.Get("/game/zor_game.html",
                [](const httplib::Request&, httplib::Response& res) { SendPage(res, "game.html"); });
    server_.Get("/game/client_command.html", [](const httplib::Request&, httplib::Response& res) {
        SendPage(res, "client_command.html");
    });
    // The game's way home: any address below /goto/ lands on this portal (never elsewhere).
    server_.Get(R"(/goto/.*)",
                [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/micro"); });

    server_.Get("/checkflashver/zor_checkflashver.php",
                [this](const httplib::Request&, httplib::Response& res) {
                    std::string page(FindPage("checkflashver.html").value_or(""));
                    ReplaceAll(page, "{{OLD_FLASH}}", options_.oldFlash ? "true" : "false");
                    res.set_content(page, kHtml);
                });
    server_.Get("/flash/download.html", [](const httplib::Request&, httplib::Response& res) {
        SendPage(res, "flash_download.html");
    });

    server_.Get(R"(/zorloginexeweb/([^/]+)/loginver\.html)",
                [this](const httplib::Request&, httplib::Response& res) {
                    res.set_header("Cache-Control", "no-store");
                    res.set_content(CurrentManifest(), "text/plain; charset=utf-8");
                });
    // The manifest's detached signature, beside it.
    server_.Get(R"(/zorloginexeweb/([^/]+)/loginver\.html\.sig)", [this](const httplib::Request&,
                                                                         httplib::Response& res) {
        res.set_header("Cache-Control", "no-store");
        std::string signature = offer_ ? offer_->ManifestSignature() : std::string();
        if (!offer_) {
            // Dated now: a launcher refuses a manifest older than the last it took,
            // and one that has run out.
            auto dates =
                publish::ListingDatesAt("", publish::kDefaultValidDays, signing::CurrentSeconds(), nullptr);
            auto made = dates ? signing::DatedSignatureText(DemoSigningKey(), CurrentManifest(), *dates)
                              : std::nullopt;
            if (!made) {
                res.status = 500;
                return;
            }
            signature = *made;
        }
        res.set_content(signature, "text/plain; charset=utf-8");
    });
    server_.Get(R"(/zorloginexeweb/download/([^/]+))", [this](const httplib::Request& req,
                                                              httplib::Response& res) {
        if (offer_) {
            auto file = offer_->DownloadFile(req.matches[1]);
            if (!file) {
                res.status = 404;
                return;
            }
            res.set_content(*file, "application/octet-stream");
            return;
        }
        const std::string name = req.matches[1];
        const std::string offered = options_.newVersionPath.empty() ? "" : BaseName(options_.newVersionPath);
        const bool signature = !offered.empty() && name == signing::SignatureFileName(offered);
        if (offered.empty() || (name != offered && !signature)) {
            res.status = 404;
            return;
        }
        std::ifstream in(options_.newVersionPath, std::ios::binary);
        if (!in) {
            res.status = 404;
            return;
        }
        std::ostringstream body;
        body << in.rdbuf();
        if (signature) {
            // A launcher built with the demo key takes only signed programs.
            auto made = DemoSigningKey().Sign(body.str());
            if (!made) {
                res.status = 500;
                return;
            }
            res.set_content(signing::SignatureText(*made), "text/plain; charset=utf-8");
            return;
        }
        res.set_content(body.str(), "application/octet-stream");
    });

    server_.Get("/serverinfo.php", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(ServerInfoXml(req.get_param_value("zoneid")), "text/xml; charset=utf-8");
    });
    server_.Get("/pm/adreport.php", [](const httplib::Request& req, httplib::Response& res) {
        std::printf("promotion report: %zu adapter address characters\n", req.get_param_value("mac").size());
        std::fflush(stdout);
        res.set_content("ok", "text/plain; charset=utf-8");
    });

    server_.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.status == 404 && res.body.empty())
            SendPage(res, "not_found.html");
    });
}

} // namespace quorvane::demo
