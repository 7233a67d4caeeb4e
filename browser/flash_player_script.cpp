#include "browser/flash_player_script.h"

#include "base/ascii_case.h"
#include "browser/page_scripts.h"

#include <algorithm>
#include <cctype>
#include <vector>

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
    // A blob document (the launcher's warm-up page) is judged by the origin that made it; an
    // opaque one ("null") by none.
    return "(function(){var h=" + HostListLiteral(config) +
           ";var l=location;if(l.protocol==='blob:'){try{l=new URL(l.origin);}catch(e){return false;}}"
           "if(l.protocol!=='http:'&&l.protocol!=='https:')return false;"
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
    // Blob documents of the same origins: the launcher's warm-up page is one.
    std::string blobs;
    for (const auto& host : config.allowedHosts) {
        // A header line is plain text: a host of other characters (it matches no address
        // anyway) could end the comment.
        const bool plain = !host.empty() && std::all_of(host.begin(), host.end(), [](unsigned char c) {
            return std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
        });
        if (!plain)
            continue;
        const std::string lower = LowerAscii(host);
        std::vector<std::string> origins = {"http://" + lower, "https://" + lower};
        // Addresses leave out their scheme's default port.
        for (const auto& [port, scheme] : {std::pair{":80", "http://"}, std::pair{":443", "https://"}}) {
            const std::string suffix = port;
            if (lower.size() > suffix.size() && lower.ends_with(suffix))
                origins.push_back(scheme + lower.substr(0, lower.size() - suffix.size()));
        }
        for (const auto& origin : origins)
            out += "// @include " + origin + "/*\n";
        for (const auto& origin : origins)
            blobs += "// @include blob:" + origin + "/*\n";
    }
    return out + blobs + "// ==/UserScript==\n";
}

std::string FlashSocketProxiesScript(const std::vector<FlashSocketProxy>& socketProxies) {
    std::string proxies = "[";
    for (size_t i = 0; i < socketProxies.size(); ++i) {
        const auto& p = socketProxies[i];
        proxies += std::string(i ? "," : "") + "{host:" + JsStringLiteral(p.host) +
                   ",port:" + std::to_string(p.port) + ",proxyUrl:" + JsStringLiteral(p.proxyUrl) + "}";
    }
    proxies += "]";
    return "(function(){var r=window.RufflePlayer;if(r&&r.config)r.config.socketProxy=" + proxies +
           ";})();\n";
}

std::string FlashPlayerConfigScript(const FlashPageConfig& config) {
    const std::string base = JsStringLiteral(config.publicPath);
    // The engine's fetch() does not reach custom schemes, XMLHttpRequest does: the player's
    // WebAssembly is fetched through it, with the type that lets it compile while loading. As a
    // blob: its bytes stay in the browser process and stream into the compiler; an ArrayBuffer
    // of the 14 MB module is copied twice in the page first (about 100 ms at every game start).
    return "(function(){if(!" + HostTest(config) +
           ")return;"
           "var w=window;w.RufflePlayer=w.RufflePlayer||{};"
           "w.RufflePlayer.config={publicPath:" +
           base +
           ",polyfills:true,autoplay:'on',unmuteOverlay:'hidden',splashScreen:false,"
           "warnOnUnsupportedContent:false,showSwfDownload:false,openUrlMode:'allow',"
           "allowNetworking:'all',letterbox:'on',logLevel:'error',socketProxy:[]};"
           "var base=" +
           base +
           ",f=w.fetch;"
           "w.fetch=function(input,init){var u=typeof "
           "input==='string'?input:(input&&input.url)||String(input);"
           "if(u.indexOf(base)!==0)return f.apply(this,arguments);"
           "return new Promise(function(ok,fail){var x=new XMLHttpRequest();x.open('GET',u);"
           "x.responseType='blob';"
           "x.onload=function(){var t=/\\.wasm$/.test(u)?'application/wasm':'text/javascript';"
           "ok(new Response(x.response,{status:200,headers:{'Content-Type':t}}));};"
           "x.onerror=function(){fail(new TypeError('Flash player file not available: '+u));};"
           "x.send();});};"
           "})();\n";
}

std::string FlashPlayerLoaderScript(const FlashPageConfig& config) {
    // The plug-in entry comes at once: pages look for it before they write their movie. The
    // player itself (its loader, then 14 MB of WebAssembly) is fetched only when a movie
    // element appears, so pages without one (the portal) carry no player code, no observer of
    // the player's and no work of its. The entry's file name "ruffle.js" tells the player that
    // no real plug-in is present, so it replaces the movies it finds.
    return "if(" + HostTest(config) +
           "&&!window.__quorvaneFlashPlayer){window.__quorvaneFlashPlayer=true;(function(){"
           "var d=document,n=navigator,src=[" +
           JsStringLiteral(config.publicPath + kFlashSocketProxiesFile) + "," +
           JsStringLiteral(config.publicPath + "ruffle.js") +
           "];"
           "var plugin={name:'Shockwave Flash',description:'Shockwave Flash 32.0 r0',filename:'ruffle.js'};"
           "var mimes=[['application/futuresplash','spl'],['application/x-shockwave-flash','swf'],"
           "['application/x-shockwave-flash2-preview','swf'],['application/vnd.adobe.flash.movie','swf']]"
           ".map(function(t){return{type:t[0],description:'Shockwave "
           "Flash',suffixes:t[1],enabledPlugin:plugin};});"
           "function list(own,added,key){var all=[],named={},i;for(i=0;i<own.length;i++)all.push(own[i]);"
           "all=all.concat(added);var a={length:all.length,refresh:function(){},"
           "item:function(k){return all[k>>>0]||null;},"
           "namedItem:function(k){return Object.prototype.hasOwnProperty.call(named,k)?named[k]:null;}};"
           "all.forEach(function(e,k){a[k]=e;if(!(e[key]in named)){named[e[key]]=e;if(!(e[key]in "
           "a))a[e[key]]=e;}});"
           "a[Symbol.iterator]=function(){return all[Symbol.iterator]();};return a;}"
           "var own=list([],mimes,'type');for(var k in own)plugin[k]=own[k];"
           "if(!n.plugins.namedItem('Shockwave Flash')){"
           "Object.defineProperty(n,'plugins',{value:list(n.plugins,[plugin],'name'),configurable:true});"
           "Object.defineProperty(n,'mimeTypes',{value:list(n.mimeTypes,mimes,'type'),configurable:true});}"
           "var types=/^application\\/(x-shockwave-flash|futuresplash|x-shockwave-flash2-preview|"
           "vnd\\.adobe\\.flash\\.movie)$/i;"
           "function swf(u){return typeof u==='string'&&/\\.swf$/i.test(u.split(/[?#]/)[0].trim());}"
           "function movie(e){if(e.nodeName==='PARAM')e=e.parentNode;"
           "if(!e||(e.nodeName!=='EMBED'&&e.nodeName!=='OBJECT'))return false;"
           "if(types.test((e.getAttribute('type')||'').trim())||"
           "/d27cdb6e-ae6d-11cf-96b8-444553540000/i.test(e.getAttribute('classid')||'')||"
           "swf(e.getAttribute('src'))||swf(e.getAttribute('data')))return true;"
           "var p=e.getElementsByTagName('param');for(var i=0;i<p.length;i++)"
           "if(/^(movie|src)$/i.test(p[i].getAttribute('name')||'')&&swf(p[i].getAttribute('value')))return "
           "true;"
           "return false;}"
           "function any(node){if(node.nodeType!==1)return false;if(movie(node))return true;"
           "var m=node.getElementsByTagName?node.querySelectorAll('embed,object'):[];"
           "for(var i=0;i<m.length;i++)if(movie(m[i]))return true;return false;}"
           "var watch=new MutationObserver(function(changes){for(var i=0;i<changes.length;i++){var "
           "c=changes[i];"
           "if(c.type==='attributes'?movie(c.target):Array.prototype.some.call(c.addedNodes,any)){load();"
           "return;}}});"
           // The proxies first: the player reads its configuration as it starts.
           "function load(){watch.disconnect();src.forEach(function(u){var s=d.createElement('script');"
           "s.src=u;s.async=false;(d.head||d.documentElement).appendChild(s);});}"
           "if(d.documentElement&&any(d.documentElement)){load();return;}"
           "watch.observe(d,{childList:true,subtree:true,attributes:true,"
           "attributeFilter:['type','src','data','classid','value','name']});"
           "})();}\n";
}

std::string FlashPlayerPageScript(const FlashPageConfig& config) {
    return FlashUserScriptHeader(config) + FlashPlayerConfigScript(config) + FlashPlayerLoaderScript(config);
}

} // namespace quorvane
