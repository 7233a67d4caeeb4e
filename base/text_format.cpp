/*
 * Builds each result in one pass from left to right into a new string, so inserted text is never
 * scanned again.
 */
#include "base/text_format.h"
#include "base/ascii_case.h"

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
            // Counts on even when the arguments have run out, so each surplus directive becomes
            // empty.
            ++next;
            ++i;
        } else {
            // Only the percent sign is copied; the next turn handles the character after it.
            out += c;
        }
    }
    return out;
}

std::string ReplaceAllNoCase(std::string text, std::string_view from, std::string_view to) {
    // An empty `from` would match at every position without advancing, and the loop would never
    // end.
    if (from.empty())
        return text;
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        bool match = i + from.size() <= text.size();
        for (std::size_t k = 0; match && k < from.size(); ++k)
            match = LowerAscii(text[i + k]) == LowerAscii(from[k]);
        // Matches do not overlap: replacing "aa" by "b" in "aAa" gives "ba".
        if (match) {
            out.append(to);
            i += from.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

} // namespace quorvane
