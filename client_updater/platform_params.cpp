#include "client_updater/platform_params.h"

#include "client_updater/client_layout.h"
#include "client_updater/digest_text.h"

#include <regex>

namespace quorvane::updater {

namespace {

constexpr std::string_view kMachineKeyMarker = "{@cm}";

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// wgver may come as a number; the update address needs its text.
std::optional<std::string> ScalarText(const nlohmann::ordered_json& value) {
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_number())
        return value.dump();
    return std::nullopt;
}

} // namespace

std::string PlatformKeyFor(const std::optional<std::vector<std::string>>& hardwareAddresses) {
    if (!hardwareAddresses || hardwareAddresses->empty())
        return Md5Hex("null");
    return Md5Hex(hardwareAddresses->front());
}

std::string SubstituteMachineKey(const std::string& address, const std::string& machineKey) {
    std::string result = address;
    if (auto pos = result.find(kMachineKeyMarker); pos != std::string::npos)
        result.replace(pos, kMachineKeyMarker.size(), machineKey);
    return result;
}

std::string WithVersionStamp(const std::string& address, std::int64_t milliseconds) {
    return address + "?version=" + std::to_string(milliseconds);
}

std::optional<std::string> PercentDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        int hi = HexValue(text[i + 1]);
        int lo = HexValue(text[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

PlatformParseResult ParsePlatformResponse(const std::string& responseText) {
    using Json = nlohmann::ordered_json;
    PlatformParseResult result;
    try {
        Json response = Json::parse(responseText);
        if (!response.is_object())
            throw std::runtime_error("platform data is not an object");
        auto clientParam = response.find("clientparam");
        if (clientParam == response.end() || !clientParam->is_string())
            throw std::runtime_error("clientparam is missing");
        result.decodedClientParam = PercentDecode(clientParam->get<std::string>());
        if (!result.decodedClientParam)
            throw std::runtime_error("clientparam is not URL-encoded");
        Json params = Json::parse(*result.decodedClientParam);
        if (!params.is_object())
            throw std::runtime_error("clientparam is not an object");
        for (const char* key : {"time", "sign"}) {
            if (auto it = response.find(key); it != response.end())
                params[key] = *it;
        }

        PlatformParams out;
        auto cdn = params.contains("cdn") ? ScalarText(params["cdn"]) : std::nullopt;
        auto wgver = params.contains("wgver") ? ScalarText(params["wgver"]) : std::nullopt;
        if (!cdn || !wgver)
            throw std::runtime_error("clientparam lacks cdn or wgver");
        if (params.contains("agent") && params["agent"].is_string())
            out.platformName = params["agent"].get<std::string>();
        out.clientVersion = *wgver;
        out.contentBase = *cdn;
        out.clientUpdateUrl = *cdn + layout::kVersionDirPrefix + *wgver;
        out.clientParamJson = params.dump(-1, ' ', false, Json::error_handler_t::replace);
        out.platformData = std::move(params);
        result.params = std::move(out);
    } catch (const std::exception& e) {
        result.params.reset();
        result.error = e.what();
    }
    return result;
}

std::string RedactSecrets(const std::string& text) {
    static const std::regex kJsonSign(R"re(("sign"\s*:\s*)("(?:[^"\\]|\\.)*"|[^,}\]\s]+))re");
    static const std::regex kQuerySign(R"re(([?&]sign=)[^&#]*)re");
    static const std::regex kEncodedSign(R"re((%22sign%22%3A)(%22.*?%22|[^%,}&]+))re", std::regex::icase);
    std::string out = std::regex_replace(text, kJsonSign, "$1\"***\"");
    out = std::regex_replace(out, kQuerySign, "$1***");
    return std::regex_replace(out, kEncodedSign, "$1%22***%22");
}

} // namespace quorvane::updater
