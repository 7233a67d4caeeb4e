#include "update/release_listing.h"

#include "signing/release_version.h"
#include "signing/sha256_hex.h"

#include <algorithm>
#include <charconv>

namespace quorvane {
namespace {

bool Fail(std::string* error, std::string reason) {
    if (error)
        *error = std::move(reason);
    return false;
}

bool PlainValue(const std::string& value) {
    return value.find_first_of("\r\n") == std::string::npos;
}

} // namespace

std::optional<int> ParseSharePercent(std::string_view text) {
    const auto dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    if (whole.empty() || whole.size() > 3 || (dot != std::string_view::npos && fraction.empty()) ||
        fraction.size() > 2)
        return std::nullopt;
    for (char c : whole)
        if (c < '0' || c > '9')
            return std::nullopt;
    for (char c : fraction)
        if (c < '0' || c > '9')
            return std::nullopt;
    int value = 0;
    std::from_chars(whole.data(), whole.data() + whole.size(), value);
    value *= 100;
    if (!fraction.empty()) {
        int hundredths = 0;
        std::from_chars(fraction.data(), fraction.data() + fraction.size(), hundredths);
        value += fraction.size() == 1 ? hundredths * 10 : hundredths;
    }
    if (value > kShareSteps)
        return std::nullopt;
    return value;
}

std::string SharePercentText(int shareSteps) {
    std::string text = std::to_string(shareSteps / 100);
    if (const int rest = shareSteps % 100) {
        text += '.';
        text += static_cast<char>('0' + rest / 10);
        if (rest % 10)
            text += static_cast<char>('0' + rest % 10);
    }
    return text;
}

bool IsDownloadHost(std::string_view host) {
    const auto scheme = host.find("://");
    if (scheme == std::string_view::npos)
        return false;
    const std::string_view name = host.substr(0, scheme);
    if (name != "http" && name != "https")
        return false;
    const std::string_view rest = host.substr(scheme + 3);
    if (rest.empty() || rest.front() == '/' || rest.find_first_of("?# \t\r\n|\"'") != std::string_view::npos)
        return false;
    return true;
}

std::string OriginOf(std::string_view url) {
    const auto scheme = url.find("://");
    if (scheme == std::string_view::npos)
        return {};
    const auto path = url.find_first_of("/?#", scheme + 3);
    return std::string(url.substr(0, path));
}

std::string OnHost(std::string_view url, std::string_view host) {
    const std::string origin = OriginOf(url);
    std::string base(host);
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base + std::string(url.substr(origin.size()));
}

std::string BesideManifest(std::string_view manifestUrl, std::string_view name) {
    const std::string_view path = manifestUrl.substr(0, manifestUrl.find_first_of("?#"));
    const auto slash = path.rfind('/');
    return std::string(path.substr(0, slash == std::string_view::npos ? 0 : slash + 1)) + std::string(name);
}

std::string ChannelManifestUrl(std::string_view manifestUrl, std::string_view channel) {
    if (channel != "beta")
        return std::string(manifestUrl);
    const std::size_t pathEnd = std::min(manifestUrl.find_first_of("?#"), manifestUrl.size());
    const auto slash = manifestUrl.substr(0, pathEnd).rfind('/');
    const std::size_t at = slash == std::string_view::npos ? 0 : slash + 1;
    return std::string(manifestUrl.substr(0, at)) + "beta/" + std::string(manifestUrl.substr(at));
}

ParsedReleaseListing ParseReleaseListing(std::string_view text) {
    ParsedReleaseListing parsed;
    ReleaseListing listing;
    bool haveFormat = false, haveVersion = false, haveDigest = false, haveShare = false;
    std::size_t at = 0;
    auto refuse = [&](std::string reason) {
        parsed.listing.reset();
        parsed.error = std::move(reason);
        return parsed;
    };
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        const auto eq = line.find('=');
        if (eq == std::string_view::npos)
            return refuse("not a key=value line: " + std::string(line));
        const std::string_view key = line.substr(0, eq);
        const std::string value(line.substr(eq + 1));
        if (key == "format") {
            int format = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), format);
            if (ec != std::errc() || end != value.data() + value.size() || format < 1)
                return refuse("format is not a whole number: " + value);
            parsed.format = format;
            haveFormat = true;
            // A later format may mean anything: nothing of it is read.
            if (parsed.LaterFormat())
                return refuse("format " + value + " is later than " + std::to_string(kReleaseListingFormat));
        } else if (!haveFormat) {
            return refuse("the first line is not format=");
        } else if (key == "version") {
            if (!signing::IsReleaseVersion(value))
                return refuse("version is not a release version: " + value);
            listing.version = value;
            haveVersion = true;
        } else if (key == "manifest-sha256") {
            if (!signing::IsSha256Hex(value))
                return refuse("manifest-sha256 is not 64 lower-case hexadecimal digits: " + value);
            listing.manifestSha256 = value;
            haveDigest = true;
        } else if (key == "channel") {
            if (value != "stable" && value != "beta")
                return refuse("channel is neither stable nor beta: " + value);
            listing.channel = value;
        } else if (key == "share") {
            auto share = ParseSharePercent(value);
            if (!share)
                return refuse("share is no percentage from 0 to 100: " + value);
            listing.shareSteps = *share;
            haveShare = true;
        } else if (key == "critical") {
            if (value != "0" && value != "1")
                return refuse("critical is neither 0 nor 1: " + value);
            listing.critical = value == "1";
        } else if (key == "minimum-version") {
            if (!value.empty() && !signing::IsReleaseVersion(value))
                return refuse("minimum-version is not a release version: " + value);
            listing.minimumVersion = value;
        } else if (key == "mirror") {
            if (!IsDownloadHost(value))
                return refuse("mirror is not an http(s) host: " + value);
            listing.mirrors.push_back(value);
        }
    }
    if (!haveFormat)
        return refuse("no format line");
    if (!haveVersion || !haveDigest || !haveShare)
        return refuse("version, manifest-sha256 and share are needed");
    listing.format = parsed.format;
    parsed.listing = std::move(listing);
    return parsed;
}

std::optional<std::string> ComposeReleaseListing(const ReleaseListing& listing, std::string* error) {
    if (!signing::IsReleaseVersion(listing.version)) {
        Fail(error, "version must be dotted decimal numbers: " + listing.version);
        return std::nullopt;
    }
    if (!signing::IsSha256Hex(listing.manifestSha256)) {
        Fail(error, "manifest-sha256 must be 64 lower-case hexadecimal digits");
        return std::nullopt;
    }
    if (listing.channel != "stable" && listing.channel != "beta") {
        Fail(error, "channel must be stable or beta: " + listing.channel);
        return std::nullopt;
    }
    if (listing.shareSteps < 0 || listing.shareSteps > kShareSteps) {
        Fail(error, "share must be from 0 to 100 percent");
        return std::nullopt;
    }
    if (!listing.minimumVersion.empty() && !signing::IsReleaseVersion(listing.minimumVersion)) {
        Fail(error, "minimum version must be dotted decimal numbers: " + listing.minimumVersion);
        return std::nullopt;
    }
    std::string text = "format=" + std::to_string(kReleaseListingFormat) + "\n";
    text += "version=" + listing.version + "\n";
    text += "manifest-sha256=" + listing.manifestSha256 + "\n";
    text += "channel=" + listing.channel + "\n";
    text += "share=" + SharePercentText(listing.shareSteps) + "\n";
    text += std::string("critical=") + (listing.critical ? "1" : "0") + "\n";
    if (!listing.minimumVersion.empty())
        text += "minimum-version=" + listing.minimumVersion + "\n";
    for (const std::string& mirror : listing.mirrors) {
        if (!IsDownloadHost(mirror) || !PlainValue(mirror)) {
            Fail(error, "a mirror must be an http(s) host without query: " + mirror);
            return std::nullopt;
        }
        text += "mirror=" + mirror + "\n";
    }
    return text;
}

} // namespace quorvane
