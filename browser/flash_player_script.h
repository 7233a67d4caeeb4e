#pragma once
// The page-side set-up of the bundled Flash player: the script that runs at the start of every
// document of an allowed host, before any of the page's own scripts. Qt-free.
#include <string>
#include <vector>

namespace quorvane {

// One TCP destination the movies may open with flash.net.Socket, and the WebSocket address
// that carries it.
struct FlashSocketProxy {
    std::string host;
    int port = 0;
    std::string proxyUrl;
};

// The proxy entry for a resource helper port: "ws://127.0.0.1:<port>/ws/<secret>".
FlashSocketProxy HelperSocketProxy(int port, const std::string& secret);

struct FlashPageConfig {
    // "host" or "host:port" entries; a document gets the player when its host (with port, if
    // the entry has one) equals an entry, compared without letter case.
    std::vector<std::string> allowedHosts;
    // Address of the folder the player's own files are served from (ends with "/").
    std::string publicPath;
};

// Greasemonkey header limiting the script to http and https documents of the allowed hosts and
// to blob documents those documents made.
std::string FlashUserScriptHeader(const FlashPageConfig& config);

// The player's configuration for the page (autoplay, no overlays, the public path) and a fetch()
// that reaches the player's own scheme, guarded by the host test. Without an allowed host the
// script does nothing. The socket proxies are not in it: the engine hands a profile's page
// scripts to every renderer process of the profile, those of other sites' frames too, and the
// proxy addresses carry the helper's secret.
std::string FlashPlayerConfigScript(const FlashPageConfig& config);

// The socket proxies for the player's configuration, served as kFlashSocketProxiesFile from the
// player's scheme, which answers documents of the allowed hosts only.
std::string FlashSocketProxiesScript(const std::vector<FlashSocketProxy>& socketProxies);
inline constexpr char kFlashSocketProxiesFile[] = "socket-proxies.js";

// The plug-in entry pages look for ("Shockwave Flash 32.0 r0") and a watch for movie elements
// (<object>/<embed> of a Flash type, a Flash class id or a .swf address): the first one found
// loads the socket proxies, then the player's loader, from the public path. Runs only on allowed
// hosts, once per document.
std::string FlashPlayerLoaderScript(const FlashPageConfig& config);

// The whole document-start script: the Greasemonkey header, the configuration, then the loader.
std::string FlashPlayerPageScript(const FlashPageConfig& config);

} // namespace quorvane
