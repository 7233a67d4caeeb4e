/*
 * Turns argv into a HelperArguments value and reports the first problem as text in the result.
 * Arguments are split by their leading "--": ParsePortArguments takes those without it, and
 * ParseHelperArguments runs that first, then walks the switches in order. Numbers go through
 * ParseNumber, with the callers adding their own limits. Once ok is false the other fields may be
 * partly filled, so test ok before using them.
 */
#include "resource_helper/command_line.h"

#include <string_view>

namespace quorvane::helper {

namespace {

bool IsSwitch(const char* arg) {
    // An empty argument fails the first test, so arg[1] is not read beyond the terminator. "-5"
    // has one dash and counts as positional.
    return arg[0] == '-' && arg[1] == '-';
}

// A decimal number 0..max, digits only.
bool ParseNumber(std::string_view text, uint64_t max, uint64_t& value) {
    if (text.empty())
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        // Checking after each digit keeps value at or below max before the next multiplication, so
        // a long digit string cannot overflow. With max 65535, "70000" passes at 7000 and is
        // refused at 70000. Leading zeros are accepted.
        if (value > max)
            return false;
    }
    return true;
}

bool ParseMs(std::string_view text, std::chrono::milliseconds& target) {
    uint64_t value;
    // The upper limit is one day, 86400000 ms. The zero test comes second because value is unset
    // when ParseNumber refuses empty text.
    if (!ParseNumber(text, 24ull * 3600 * 1000, value) || value == 0)
        return false;
    target = std::chrono::milliseconds(value);
    return true;
}

} // namespace

bool ParsePort(const char* text, uint16_t& port) {
    uint64_t value;
    if (!text || !ParseNumber(text, 65535, value) || value == 0)
        return false;
    port = static_cast<uint16_t>(value);
    return true;
}

PortArguments ParsePortArguments(int argc, const char* const* argv) {
    PortArguments result;
    std::vector<const char*> positional;
    for (int i = 1; i < argc; ++i)
        if (!IsSwitch(argv[i]))
            positional.push_back(argv[i]);
    // A single positional argument is ignored without being checked; both ports keep their
    // defaults.
    if (positional.size() < 2)
        return result;
    const char* names[] = {"client port", "policy port"};
    uint16_t* targets[] = {&result.clientPort, &result.policyPort};
    for (int i = 0; i < 2; ++i) {
        if (!ParsePort(positional[i], *targets[i])) {
            result.ok = false;
            result.error = std::string("invalid ") + names[i] + " \"" + positional[i] +
                           "\": expected a decimal number from 1 to 65535";
            return result;
        }
    }
    return result;
}

HelperArguments ParseHelperArguments(int argc, const char* const* argv) {
    HelperArguments result;
    result.ports = ParsePortArguments(argc, argv);
    if (!result.ports.ok) {
        result.ok = false;
        result.error = result.ports.error;
        return result;
    }
    for (int i = 1; i < argc; ++i) {
        if (!IsSwitch(argv[i]))
            continue;
        std::string_view arg(argv[i]);
        std::size_t eq = arg.find('=');
        // Only the first '=' separates, so a value may itself contain '='. Without one, eq is npos
        // and name becomes the whole argument.
        std::string_view name = arg.substr(0, eq);
        std::string_view value = eq == std::string_view::npos ? std::string_view() : arg.substr(eq + 1);
        bool good = eq != std::string_view::npos;
        uint64_t number = 0;
        // A switch without '=' skips the name tests and ends in the "invalid value" error below,
        // even when its name is unknown.
        if (!good) {
        } else if (name == "--ws-secret-fd") {
            // Descriptors 0 to 2 are standard input, output and error, so they are refused.
            good = ParseNumber(value, 1 << 20, number) && number > 2;
            result.wsSecretFd = static_cast<int>(number);
        } else if (name == "--ws-origin") {
            good = !value.empty();
            result.wsOrigins.emplace_back(value);
        } else if (name == "--content-host") {
            // The temporary ContentHosts serves only as a syntax check; the text is stored as
            // given. This switch and --ws-origin accumulate when repeated, while for the others
            // the last one wins.
            good = ContentHosts().Add(value);
            result.contentHosts.emplace_back(value);
        } else if (name == "--launcher-pid") {
            good = ParseNumber(value, 1u << 30, number) && number > 0;
            result.launcherPid = static_cast<long>(number);
        } else if (name == "--test-silence-ms") {
            good = ParseMs(value, result.tuning.silentConnection);
        } else if (name == "--test-master-policy-port") {
            // ParsePort needs terminated text, which a string_view does not promise; the temporary
            // string lives until the call returns.
            good = ParsePort(std::string(value).c_str(), result.tuning.masterPolicyPort);
        } else if (name == "--test-idle-exit-ms") {
            good = ParseMs(value, result.tuning.idleExit);
        } else if (name == "--test-stall-ms") {
            good = ParseMs(value, result.tuning.downloadStall);
        } else if (name == "--test-download-memory-bytes") {
            good = ParseNumber(value, uint64_t(1) << 40, number) && number > 0;
            result.tuning.heldDownloadBytes = static_cast<std::size_t>(number);
        } else if (name == "--test-max-connections") {
            good = ParseNumber(value, 1000000, number) && number > 0;
            result.tuning.maxConnections = static_cast<int>(number);
        } else if (name == "--test-save-interval-ms") {
            good = ParseMs(value, result.tuning.saveInterval);
        } else if (name == "--test-large-file-send") {
            result.tuning.largeFileSend = ParseLargeFileSend(value);
            good = result.tuning.largeFileSend.has_value();
        } else {
            result.ok = false;
            result.error = "unknown switch \"" + std::string(arg) + "\"";
            return result;
        }
        if (!good) {
            result.ok = false;
            result.error = "invalid value in \"" + std::string(arg) + "\"";
            return result;
        }
    }
    return result;
}

} // namespace quorvane::helper
