// The Flash player's page script as text: the helper's proxy address (served apart from the
// page script) and the host list that no outside text can turn into code.
#include "browser/flash_player_script.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// Host and port name the socket a movie asks for; proxyUrl is the WebSocket the player opens in
// its place, with the secret as the last part of its path.
TEST(FlashPlayerScript, HelperProxyAddressCarriesPortAndSecret) {
    const auto proxy = HelperSocketProxy(8485, "k7Qz");
    EXPECT_EQ(proxy.host, "127.0.0.1");
    EXPECT_EQ(proxy.port, 8485);
    EXPECT_EQ(proxy.proxyUrl, "ws://127.0.0.1:8485/ws/k7Qz");
}

TEST(FlashPlayerScript, HostsAndProxiesAreQuotedAndTheScriptIsLimitedToThem) {
    FlashPageConfig config;
    config.allowedHosts = {"Portal.Example:8080", "x\"];alert(1);//</script>"};
    config.publicPath = "quorvane-flash://player/";
    const std::string script = FlashPlayerPageScript(config);
    const std::string proxies = FlashSocketProxiesScript({HelperSocketProxy(8485, "s\"ecret")});

    EXPECT_EQ(script.find("x\"]"), std::string::npos);
    EXPECT_EQ(script.find("</script>"), std::string::npos);
    EXPECT_NE(script.find("\"portal.example:8080\""), std::string::npos);
    // The page script goes to every renderer process of the profile: no proxy address in it.
    EXPECT_EQ(script.find("ws://"), std::string::npos);
    EXPECT_NE(proxies.find("proxyUrl:\"ws://127.0.0.1:8485/ws/s\\\"ecret\""), std::string::npos);
    EXPECT_EQ(script.rfind("// ==UserScript==\n// @include http://portal.example:8080/*\n"
                           "// @include https://portal.example:8080/*\n",
                           0),
              0u);
    // Blob documents those origins made (the launcher's warm-up page), and no others.
    EXPECT_NE(script.find("// @include blob:http://portal.example:8080/*\n"
                          "// @include blob:https://portal.example:8080/*\n// ==/UserScript==\n"),
              std::string::npos);
    EXPECT_NE(
        script.find(
            "src=[\"quorvane-flash://player/socket-proxies.js\",\"quorvane-flash://player/ruffle.js\"]"),
        std::string::npos);
}

} // namespace
} // namespace quorvane
