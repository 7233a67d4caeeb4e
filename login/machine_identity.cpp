#include "login/machine_identity.h"

#include "base/diag_log.h"
#include "base/runtime_values.h"

#include <algorithm>
#include <cctype>
#include <ctime>

namespace quorvane {
namespace {

// The lambda takes unsigned char because std::toupper is undefined for the negative values a plain
// char can hold.
bool LessIgnoringCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [](unsigned char x, unsigned char y) { return std::toupper(x) < std::toupper(y); });
}

} // namespace

std::string FormatHardwareAddress(const std::uint8_t* bytes, std::size_t count) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            text += '-';
        // High half first, so 0x05 gives "05" and each byte keeps two digits.
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 0x0F];
    }
    return text;
}

std::string AddressListText(const std::vector<AdapterIpEntry>& entries) {
    std::string text;
    for (const AdapterIpEntry& e : entries)
        text += "A: " + e.address + " M: " + e.mask + "\r";
    return text;
}

std::string LeaseTimeText(std::int64_t secondsSinceEpoch) {
    // 0 stands for no lease time, so it gives no text instead of a date in 1970.
    if (secondsSinceEpoch == 0)
        return {};
    std::time_t t = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm local{};
    if (!localtime_r(&t, &local))
        return {};
    char buf[128] = {0};
    std::strftime(buf, sizeof buf, "%x %X", &local);
    std::string text = buf;
    // tm_zone is an extension to the standard struct; when it is null the text ends after the
    // time.
    if (local.tm_zone)
        text += std::string(" ") + local.tm_zone;
    return text;
}

void DumpAdapters(const std::vector<AdapterRecord>& adapters, const DebugSink& out) {
    int number = 0;
    for (const AdapterRecord& a : adapters) {
        // Counts list positions from 1 and is unrelated to the adapter's own index printed below.
        ++number;
        out("============================");
        out("Adapter " + std::to_string(number));
        out(" ComboIndex: " + std::to_string(a.comboIndex));
        out(" Adapter name: " + a.name);
        out(" Description: " + a.description);
        out(" Adapter address: " + FormatHardwareAddress(a.hardwareAddress.data(), a.hardwareAddress.size()));
        out(" Index: " + std::to_string(a.index));
        out(" Type: " + std::to_string(a.type));
        out(" DHCP: " + std::to_string(a.dhcpEnabled ? 1 : 0));
        out(" Current IP: " + AddressListText(a.currentIp));
        out(" IP addresses: " + AddressListText(a.ipAddresses));
        out(" Gateways: " + AddressListText(a.gateways));
        out(" DHCP servers: " + AddressListText(a.dhcpServers));
        out(" Has WINS: " + std::to_string(a.haveWins ? 1 : 0));
        out(" Primary WINS: " + AddressListText(a.primaryWins));
        out(" Secondary WINS: " + AddressListText(a.secondaryWins));
        out(" Lease obtained: " + LeaseTimeText(a.leaseObtained));
        out(" Lease expires: " + LeaseTimeText(a.leaseExpires));
    }
}

std::string ReadMacAddress(const AdapterLister& lister, const DebugSink& out) {
    std::vector<AdapterRecord> adapters = lister.List();
    // Calling an empty std::function throws, so an unset sink is replaced before the dump starts.
    DumpAdapters(adapters, out ? out : DebugSink([](std::string_view line) { DebugOutput(line); }));

    std::vector<std::string> addresses;
    for (const AdapterRecord& a : adapters) {
        std::string text = FormatHardwareAddress(a.hardwareAddress.data(), a.hardwareAddress.size());
        if (!text.empty())
            addresses.push_back(std::move(text));
    }
    // Sorting makes the result independent of the order in which the adapters are listed.
    std::stable_sort(addresses.begin(), addresses.end(), LessIgnoringCase);

    std::string joined;
    for (const std::string& text : addresses)
        for (char c : text)
            if (c != '-' && c != ' ')
                joined += c;
    // Nothing separates the addresses: 0A-01 and 02-03 give "02030A01".
    return joined;
}

void IdentifyMachine(RuntimeValues& runtime, const AdapterLister& lister) {
    try {
        runtime.macAddress = ReadMacAddress(lister);
    } catch (...) {
        runtime.macAddress.clear();
    }
}

} // namespace quorvane
