#pragma once
// The demo site's pages, compiled into the server from demo/pages.
#include <string_view>
#include <vector>

namespace quorvane::demo {

struct EmbeddedPage {
    std::string_view name;
    std::string_view content;
};

const std::vector<EmbeddedPage>& EmbeddedPages();

} // namespace quorvane::demo
