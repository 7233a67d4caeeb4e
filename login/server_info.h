#pragma once
// The server-name lookup: for the zone being entered, ask the lookup address for the
// zone's name and hand it to the GUI thread for the game window's titles.
#include "base/session_state.h"
#include "platform/http_client.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// The lookup address: `format` with `zone` in place of its "%s". The zone goes in as data
// (no format directives) and percent-encoded, so it cannot change the address's structure.
std::string ServerInfoAddress(std::string_view format, std::string_view zone);

// Reads a lookup answer: the name to show for `zone`, or nothing. "code" and "server_name"
// are found by name (letter case ignored) anywhere below the root element, depth first;
// the answer counts when code is 1 or the zone's number. Control characters in the name
// become blanks, so it is always one line of plain text.
std::optional<std::string> ServerNameFromAnswer(std::string_view xml, std::string_view zone);

// Receives (zone, name) on the lookup's own thread; must be safe to call from any thread.
using ServerNameSink = std::function<void(const std::string& zone, const std::string& name)>;

class ServerNameLookup {
public:
    struct Input {
        std::string zone;
        std::string urlFormat;
        HttpOptions http;
    };

    // The lookup for `zone` with the address format in force (serverInfoUrlFormat, which a
    // non-blank manifest address replaces for the rest of the run).
    static Input FromProgram(const std::string& zone);

    // Runs the lookup on a detached thread that ends by itself. `sink` gets the name when
    // the answer says so; `onDone` (optional) is called on that thread at its very end.
    static void Start(Input input, ServerNameSink sink, std::function<void()> onDone = {});

    // The lookup itself, on the calling thread. No request when the format is blank.
    static std::optional<std::string> Run(const Input& input);
};

// HTTP limits for the lookup: the answer is a few lines of XML.
HttpOptions LookupHttpOptions();

} // namespace quorvane
