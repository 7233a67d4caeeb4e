/*
 * Picks single values out of parameter texts, splits texts and encodes bytes for use in addresses,
 * each call working on its arguments alone.
 */
#include "base/query_string.h"
#include "base/ascii_case.h"

namespace quorvane {
// An absent key and an empty value both give an empty result. For "zoneid", "a=1&zoneid=5&p=x" is
// cut to "zoneid=5" and yields 5; "ZoneID=5&p=x" fails the exact search but passes the caseless
// comparison as first pair.
std::string GetParam(std::string_view text, std::string_view key) {
    std::string needle(key);
    needle += '=';
    std::size_t pos = text.find(needle);
    std::string_view tail = pos == std::string_view::npos ? text : text.substr(pos);
    std::size_t amp = tail.find('&');
    if (amp != std::string_view::npos)
        tail = tail.substr(0, amp);
    std::size_t eq = tail.find('=');
    std::string_view name = eq == std::string_view::npos ? std::string_view{} : tail.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? tail : tail.substr(eq + 1);
    if (LowerAscii(name) == LowerAscii(key))
        return std::string(value);
    return {};
}

std::pair<std::string, std::string> SplitAt(std::string_view text, std::string_view separator) {
    // An empty separator counts as not found.
    std::size_t pos = separator.empty() ? std::string_view::npos : text.find(separator);
    if (pos == std::string_view::npos)
        return {std::string{}, std::string(text)};
    return {std::string(text.substr(0, pos)), std::string(text.substr(pos + 1))};
}

std::string PercentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned bytes keep the table index within 0 to 15 for values above 127 too; a space (0x20)
    // becomes "%20".
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

} // namespace quorvane
