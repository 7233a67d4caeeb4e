#include "browser/flash_player_script.h"

#include "base/ascii_case.h"
#include "browser/page_scripts.h"

#include <algorithm>
#include <cctype>

namespace quorvane {

namespace {

std::string HostListLiteral(const FlashPageConfig& config) {
    std::string out = "[";
    for (size_t i = 0; i < config.allowedHosts.size(); ++i) {
        const std::string host = LowerAscii(config.allowedHosts[i]);
        out += (i ? "," : "") + JsStringLiteral(host);
    }
    return out + "]";
}

// Evaluates to true in a document of an allowed host.
std::string HostTest(const FlashPageConfig& config) {
    return "(function(){var h=" + HostListLiteral(config) +
           ";var l=location;if(l.protocol!=='http:'&&l.protocol!=='https:')return false;"
           "var "
           "a=l.host.toLowerCase(),b=l.hostname.toLowerCase(),p=l.port||(l.protocol==='https:'?'443':'80');"
           "return h.indexOf(a)>=0||h.indexOf(b)>=0||h.indexOf(b+':'+p)>=0;})()";
}

} // namespace

FlashSocketProxy HelperSocketProxy(int port, const std::string& secret) {
    return {"127.0.0.1", port, "ws://127.0.0.1:" + std::to_string(port) + "/ws/" + secret};
}

std::string FlashUserScriptHeader(const FlashPageConfig& config) {
    std::string out = "// ==UserScript==\n";
    for (const auto& host : config.allowedHosts) {
        // A header line is plain text: a host of other characters (it matches no address
        // anyway) could end the comment.
        const bool plain = !host.empty() && std::all_of(host.begin(), host.end(), [](unsigned char c) {
            return std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
        });
        if (!plain)
            continue;
        const std::string lower = LowerAscii(host);
        out += "// @include http://" + lower + "/*\n";
        out += "// @include https://" + lower + "/*\n";
        // Addresses leave out their scheme's default port.
        for (const auto& [port, scheme] : {std::pair{":80", "http://"}, std::pair{":443", "https://"}}) {
            const std::string suffix = port;
            if (lower.size() > suffix.size() && lower.ends_with(suffix))
                out += "// @include " + std::string(scheme) + lower.substr(0, lower.size() - suffix.size()) +
                       "/*\n";
        }
    }
    return out + "// ==/UserScript==\n";
}

std::string FlashPlayerConfigScript(const FlashPageConfig& config) {
    std::string proxies = "[";
    for (size_t i = 0; i < config.socketProxies.size(); ++i) {
        const auto& p = config.socketProxies[i];
        proxies += std::string(i ? "," : "") + "{host:" + JsStringLiteral(p.host) +
                   ",port:" + std::to_string(p.port) + ",proxyUrl:" + JsStringLiteral(p.proxyUrl) + "}";
    }
    proxies += "]";
    const std::string base = JsStringLiteral(config.publicPath);
    // The engine's fetch() does not reach custom schemes, XMLHttpRequest does: the player's
    // WebAssembly is fetched through it, with the type that lets it compile while loading.
    return "(function(){if(!" + HostTest(config) +
           ")return;"
           "var w=window;w.RufflePlayer=w.RufflePlayer||{};"
           "w.RufflePlayer.config={publicPath:" +
           base +
           ",polyfills:true,autoplay:'on',unmuteOverlay:'hidden',splashScreen:false,"
           "warnOnUnsupportedContent:false,showSwfDownload:false,openUrlMode:'allow',"
           "allowNetworking:'all',letterbox:'on',logLevel:'error',socketProxy:" +
           proxies +
           "};"
           "var base=" +
           base +
           ",f=w.fetch;"
           "w.fetch=function(input,init){var u=typeof "
           "input==='string'?input:(input&&input.url)||String(input);"
           "if(u.indexOf(base)!==0)return f.apply(this,arguments);"
           "return new Promise(function(ok,fail){var x=new XMLHttpRequest();x.open('GET',u);"
           "x.responseType='arraybuffer';"
           "x.onload=function(){var t=/\\.wasm$/.test(u)?'application/wasm':'text/javascript';"
           "ok(new Response(x.response,{status:200,headers:{'Content-Type':t}}));};"
           "x.onerror=function(){fail(new TypeError('Flash player file not available: '+u));};"
           "x.send();});};"
           "})();\n";
}

std::string FlashPlayerPageScript(const FlashPageConfig& config, const std::string& playerSource) {
    return FlashUserScriptHeader(config) + FlashPlayerConfigScript(config) + "if(" + HostTest(config) +
           "&&!window.__quorvaneFlashPlayer){window.__quorvaneFlashPlayer=true;\n" + playerSource + "\n}\n";
}

} // namespace quorvane
