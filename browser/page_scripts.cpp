/*
 * Builds JavaScript source text; nothing here runs a script or touches a page. Text handed in
 * passes through JsStringLiteral before it is joined to a script, so quotes in it cannot end the
 * literal. Each script is a self-invoking function, which keeps its variables out of the page's
 * globals. The reading scripts evaluate to a value, while the report scripts answer through
 * console.debug.
 */
#include "browser/page_scripts.h"

#include <cstdio>

namespace quorvane {

std::string JsStringLiteral(const std::string& text) {
    std::string out = "\"";
    // Unsigned, so bytes of a multi-byte UTF-8 character count as 0x80 and above and are copied
    // through; negative values would pass the test for control characters.
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        // "<" keeps a literal from ever closing a surrounding script element.
        case '<':
            out += "\\x3c";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    // U+2028 and U+2029 end a line inside older script engines; escape them as well.
    for (const char* sep : {"\xE2\x80\xA8", "\xE2\x80\xA9"}) {
        // The replacement holds no separator, so searching again from the same position still
        // moves forward.
        for (size_t pos = out.find(sep); pos != std::string::npos; pos = out.find(sep, pos))
            out.replace(pos, 3, sep[2] == '\xA8' ? "\\u2028" : "\\u2029");
    }
    out += "\"";
    return out;
}

std::string DocumentSourceScript() {
    return "(function(){var e=document.body||document.documentElement;if(!e)return null;"
           "while(e.parentElement)e=e.parentElement;return e.outerHTML;})()";
}

std::string FormFieldScript(const std::string& idOrName) {
    return "(function(n){var all=document.getElementsByTagName('*');"
           "for(var i=0;i<all.length;i++){var e=all[i];"
           "if(e.id===n||e.getAttribute('name')===n){var v=e.value;"
           "return(v===undefined||v===null)?'':String(v);}}return null;})(" +
           JsStringLiteral(idOrName) + ")";
}

std::string StyleSheetInjectionScript(const std::string& css) {
    // concat keeps the sheets the page adopted itself; an engine without constructed sheets
    // throws, and the page then stays unstyled.
    return "(function(){try{var s=new CSSStyleSheet();s.replaceSync(" + JsStringLiteral(css) +
           ");document.adoptedStyleSheets=document.adoptedStyleSheets.concat([s]);}catch(e){}})();";
}

std::string FrameCompleteReportScript(const std::string& marker) {
    // A frame already complete has had its load event, so waiting for one would never report it.
    return "(function(){if(window===window.top)return;var m=" + JsStringLiteral(marker) +
           ";function done(){console.debug(m+location.href);}"
           "if(document.readyState==='complete')done();else window.addEventListener('load',done);})();";
}

std::string NavigationReportScript(const std::string& marker) {
    // The document report goes out before the test for the Navigation API, so it also comes from
    // engines without that API.
    return "(function(){if(window!==window.top)return;var m=" + JsStringLiteral(marker) +
           ";function report(r){console.debug(m+JSON.stringify(r));}"
           "report(['document',location.href]);if(!window.navigation)return;"
           "window.navigation.addEventListener('navigate',function(e){"
           "report(['navigate',location.href,e.destination.url]);});})();";
}

} // namespace quorvane
