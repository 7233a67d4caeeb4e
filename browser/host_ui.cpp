#include "browser/host_ui.h"

namespace quorvane {

uint32_t HostInfoFlags(const HostUiSettings& settings) {
    uint32_t flags = 0;
    if (!settings.enableScrollBars)
        flags |= kHostUiScrollNo;
    if (settings.enableFlatScrollBars)
        flags |= kHostUiFlatScrollBar;
    if (!settings.enable3DBorder)
        flags |= kHostUiNo3DBorder;
    return flags;
}

std::string HostUiStyleSheet(uint32_t flags) {
    std::string css;
    // The classic sunken frame around the document, drawn unless the host turns it off.
    if (!(flags & kHostUiNo3DBorder))
        css += "html{border:2px inset #d4d0c8;}";
    // Flat scroll bars: plain fills without bevels. Only meaningful while bars are shown.
    if ((flags & kHostUiFlatScrollBar) && !(flags & kHostUiScrollNo)) {
        css += "html::-webkit-scrollbar,body::-webkit-scrollbar{width:16px;height:16px;"
               "background-color:#f0f0f0;}"
               "html::-webkit-scrollbar-thumb,body::-webkit-scrollbar-thumb{background-color:#c8c8c8;"
               "border:1px solid #f0f0f0;}"
               "html::-webkit-scrollbar-thumb:hover,body::-webkit-scrollbar-thumb:hover{"
               "background-color:#a0a0a0;}"
               "html::-webkit-scrollbar-corner,body::-webkit-scrollbar-corner{background-color:#f0f0f0;}";
    }
    return css;
}

} // namespace quorvane
