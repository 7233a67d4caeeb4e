#include "login/server_info.h"

#include "base/ascii_case.h"
#include "base/build_profile.h"
#include "base/query_string.h"
#include "base/runtime_values.h"
#include "base/text_format.h"
#include "login/self_ending_thread.h"
#include "login/text_util.h"

#include <cctype>
#include <pugixml.hpp>
#include <thread>

namespace quorvane {
namespace {

// Pre-order walk below `root` without recursion: each element is tested before its
// children, children in document order.
pugi::xml_node FindElementNoCase(pugi::xml_node root, std::string_view name) {
    pugi::xml_node node = root.first_child();
    while (node && node != root) {
        if (node.type() == pugi::node_element && EqualsNoCase(node.name(), name))
            return node;
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node != root && !node.next_sibling())
            node = node.parent();
        if (node != root)
            node = node.next_sibling();
    }
    return {};
}

std::string OneLinePlainText(std::string text) {
    for (char& c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            c = ' ';
    }
    return text;
}

} // namespace

std::string ServerInfoAddress(std::string_view format, std::string_view zone) {
    std::string encoded = PercentEncode(zone);
    return FormatText(format, {encoded});
}

std::optional<std::string> ServerNameFromAnswer(std::string_view xml, std::string_view zone) {
    pugi::xml_document doc;
    // Read as UTF-8 whatever the server claims. The DOCTYPE is skipped and entities other
    // than the five predefined ones and character references stay as they stand, so an
    // entity bomb is inert text.
    pugi::xml_parse_result parsed =
        doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed)
        return std::nullopt;
    pugi::xml_node root = doc.document_element();
    if (!root)
        return std::nullopt;

    pugi::xml_node code = FindElementNoCase(root, "code");
    if (!code)
        return std::nullopt;
    std::optional<long> codeValue = ParseWholeInteger(code.child_value());
    if (!codeValue)
        return std::nullopt;
    // A zone that is not a number matches only the catch-all code 1.
    std::optional<long> zoneValue = ParseWholeInteger(zone);
    if (*codeValue != 1 && (!zoneValue || *codeValue != *zoneValue))
        return std::nullopt;

    pugi::xml_node name = FindElementNoCase(root, "server_name");
    if (!name)
        return std::nullopt;
    std::string text = name.child_value();
    if (text.empty())
        return std::nullopt;
    return OneLinePlainText(std::move(text));
}

HttpOptions LookupHttpOptions() {
    HttpOptions o;
    o.maxBodyBytes = 64 * 1024;
    o.totalTimeoutMs = 60000;
    return o;
}

ServerNameLookup::Input ServerNameLookup::FromProgram(const std::string& zone) {
    return Input{zone, ServerInfoUrlInForce(), LookupHttpOptions()};
}

std::optional<std::string> ServerNameLookup::Run(const Input& in) {
    if (TrimBlanks(in.urlFormat).empty())
        return std::nullopt;
    HttpResult result = HttpGet(ServerInfoAddress(in.urlFormat, in.zone), in.http);
    if (!result.ok)
        return std::nullopt;
    return ServerNameFromAnswer(result.body, in.zone);
}

void ServerNameLookup::Start(Input input, ServerNameSink sink, std::function<void()> onDone) {
    // Without a thread the titles keep the zone title.
    StartSelfEndingThread(
        [input = std::move(input), sink = std::move(sink)] {
            if (std::optional<std::string> name = Run(input); name && sink)
                sink(input.zone, *name);
        },
        std::move(onDone));
}

} // namespace quorvane
