/*
 * Expands a template in one pass, so percent signs inside arguments are copied as they are; %s and
 * %d both insert text.
 */
#include "app/text_format.h"

#include <vector>

namespace quorvane {

std::string FormatText(std::string_view tmpl, std::initializer_list<std::string_view> args) {
    std::vector<std::string_view> list(args);
    std::size_t next = 0;
    std::string out;
    out.reserve(tmpl.size() + 32);
    for (std::size_t i = 0; i < tmpl.size(); ++i) {
        char c = tmpl[i];
        if (c != '%' || i + 1 >= tmpl.size()) {
            out += c;
            continue;
        }
        char d = tmpl[i + 1];
        if (d == '%') {
            out += '%';
            ++i;
        } else if (d == 's' || d == 'd') {
            if (next < list.size())
                out.append(list[next]);
            // Counted even when arguments have run out: "%s-%s" with only "a" gives "a-".
            ++next;
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace quorvane
