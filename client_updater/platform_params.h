#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::updater {

// Machine key sent to the platform in place of "{@cm}": the MD5 of the first network interface's
// hardware address text, or of "null" when there is no interface list (or it is empty).
std::string PlatformKeyFor(const std::optional<std::vector<std::string>>& hardwareAddresses);

// Replaces only the first "{@cm}"; a second marker stays as it is.
std::string SubstituteMachineKey(const std::string& address, const std::string& machineKey);

// Appends "?version=" and the time stamp unchanged, even when the address already has a query: the
// platform and the content server expect exactly this form, and the stamp defeats caches on the way.
std::string WithVersionStamp(const std::string& address, std::int64_t milliseconds);

// Percent-decoding as done for a URI component ("+" stays "+"). Empty result on a malformed escape.
std::optional<std::string> PercentDecode(const std::string& text);

// What the updater keeps of a platform response.
struct PlatformParams {
    nlohmann::ordered_json platformData; // the decoded client parameter object with "time" and "sign"
    std::string platformName;            // "agent"
    std::string clientVersion;           // "wgver"
    std::string contentBase;             // "cdn" as given
    std::string clientUpdateUrl;         // "cdn" + "/wd" + "wgver"
    std::string clientParamJson;         // platformData as JSON text, handed to the client
};

struct PlatformParseResult {
    std::optional<PlatformParams> params;
    std::string error;
    std::optional<std::string> decodedClientParam; // present once "clientparam" was decoded
};

// Parses the platform response: a JSON object whose "clientparam" is a URL-encoded JSON object that
// carries at least "agent", "wgver" and "cdn".
PlatformParseResult ParsePlatformResponse(const std::string& responseText);

// Masks the value of "sign" in JSON texts and query strings: it authorises a login and must not end
// up readable in a log file.
std::string RedactSecrets(const std::string& text);

} // namespace quorvane::updater
