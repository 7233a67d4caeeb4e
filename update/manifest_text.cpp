/*
 * Takes the manifest apart as plain text. The outer quotes go first, because a line still wrapped
 * in them would count as one quoted stretch and never split. Nothing is rejected here; damaged
 * input may simply give too few pieces for wellFormed().
 */
#include "base/ini_file.h"
#include "update/manifest.h"

namespace quorvane {

std::string UnwrapManifestBody(std::string_view body) {
    if (body.size() > 2 && body.front() == '"' && body.back() == '"')
        body = body.substr(1, body.size() - 2);
    return std::string(body);
}

std::vector<std::string> SplitManifestPieces(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        while (i < n && (text[i] == '\r' || text[i] == '\n'))
            ++i;
        std::size_t start = i;
        char quote = 0;
        // For example, 1.2||'a|b'|x gives three pieces: 1.2, 'a|b' and x. A quote that is never
        // closed runs to the end of the text.
        for (; i < n; ++i) {
            char c = text[i];
            if (quote != 0) {
                if (c == quote)
                    quote = 0;
            } else if (c == '\'' || c == '"') {
                quote = c;
            } else if (c == '|' || c == '\r' || c == '\n') {
                break;
            }
        }
        // Dropping an empty piece moves the later ones down by one index.
        if (i > start)
            pieces.emplace_back(text.substr(start, i - start));
        if (i < n)
            ++i; // the separator that ended the piece
    }
    return pieces;
}

Manifest ParseManifest(std::string_view body) {
    Manifest m;
    m.body = UnwrapManifestBody(body);
    m.pieces = SplitManifestPieces(m.body);
    return m;
}

int ParseRestartMode(std::string_view field) {
    return ParseDecimalInt(field).value_or(0);
}

} // namespace quorvane
