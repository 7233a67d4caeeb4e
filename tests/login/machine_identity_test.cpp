// The machine's identity from adapter records fed through the lister interface.
#include "base/runtime_values.h"
#include "login/machine_identity.h"

#include <gtest/gtest.h>
#include <system_error>

namespace quorvane {
namespace {

AdapterRecord Adapter(std::string name, std::vector<std::uint8_t> address) {
    AdapterRecord r;
    r.name = r.description = std::move(name);
    r.hardwareAddress = std::move(address);
    return r;
}

class FixedLister : public AdapterLister {
public:
    explicit FixedLister(std::vector<AdapterRecord> records) : records_(std::move(records)) {}
    std::vector<AdapterRecord> List() const override { return records_; }

private:
    std::vector<AdapterRecord> records_;
};

class FailingLister : public AdapterLister {
public:
    std::vector<AdapterRecord> List() const override {
        throw std::system_error(ENOBUFS, std::system_category(), "adapter list");
    }
};

std::vector<std::string> Dump(const std::vector<AdapterRecord>& adapters) {
    std::vector<std::string> lines;
    DumpAdapters(adapters, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

const std::vector<std::uint8_t> kFirst = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
const std::vector<std::uint8_t> kSecond = {0x00, 0x0C, 0x29, 0xAA, 0xBB, 0xCC};

TEST(MachineIdentity, AddressesAreSortedAndJoinedWhateverTheListOrder) {
    struct Case {
        const char* what;
        std::vector<AdapterRecord> adapters;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"listed ascending", {Adapter("a", kSecond), Adapter("b", kFirst)}, "000C29AABBCC001A2B3C4D5E"},
        {"listed descending", {Adapter("a", kFirst), Adapter("b", kSecond)}, "000C29AABBCC001A2B3C4D5E"},
        {"zero-length address", {Adapter("a", {}), Adapter("b", kFirst)}, "001A2B3C4D5E"},
        {"duplicates kept", {Adapter("a", kFirst), Adapter("b", kFirst)}, "001A2B3C4D5E001A2B3C4D5E"},
        {"no adapters", {}, ""},
        {"eight-byte address", {Adapter("a", {1, 2, 3, 4, 5, 6, 7, 0xFF})}, "01020304050607FF"},
    };
    for (const Case& c : cases) {
        FixedLister lister(c.adapters);
        EXPECT_EQ(ReadMacAddress(lister, [](std::string_view) {}), c.expected) << c.what;
    }
}

TEST(MachineIdentity, ManyAdaptersAreAllIncluded) {
    std::vector<AdapterRecord> adapters;
    for (int i = 40; i > 0; --i)
        adapters.push_back(
            Adapter("veth" + std::to_string(i), {0x02, 0, 0, 0, 0, static_cast<std::uint8_t>(i)}));
    FixedLister lister(adapters);
    std::string mac = ReadMacAddress(lister, [](std::string_view) {});
    ASSERT_EQ(mac.size(), 40u * 12);
    EXPECT_EQ(mac.substr(0, 12), "020000000001");
    EXPECT_EQ(mac.substr(mac.size() - 12), "020000000028");
}

TEST(MachineIdentity, FailingListingLeavesMacAddressEmpty) {
    FailingLister lister;
    EXPECT_THROW(ReadMacAddress(lister, [](std::string_view) {}), std::system_error);
    RuntimeValues runtime;
    runtime.macAddress = "stale";
    IdentifyMachine(runtime, lister);
    EXPECT_EQ(runtime.macAddress, "");
}

TEST(MachineIdentity, FormatHardwareAddress) {
    EXPECT_EQ(FormatHardwareAddress(kFirst.data(), kFirst.size()), "00-1A-2B-3C-4D-5E");
    EXPECT_EQ(FormatHardwareAddress(kFirst.data(), 0), "");
    const std::uint8_t one = 0xA5;
    EXPECT_EQ(FormatHardwareAddress(&one, 1), "A5");
}

TEST(MachineIdentity, DumpListsEveryFieldInOrder) {
    AdapterRecord a = Adapter("eth0", kFirst);
    a.comboIndex = 2;
    a.index = 2;
    a.type = 6;
    a.ipAddresses = {{"192.168.1.5", "255.255.255.0"}, {"10.0.0.5", "255.0.0.0"}};
    a.gateways = {{"192.168.1.1", "0.0.0.0"}};
    AdapterRecord b = Adapter("wlan0", {});
    const std::vector<std::string> expected = {
        "============================",
        "Adapter 1",
        " ComboIndex: 2",
        " Adapter name: eth0",
        " Description: eth0",
        " Adapter address: 00-1A-2B-3C-4D-5E",
        " Index: 2",
        " Type: 6",
        " DHCP: 0",
        " Current IP: ",
        " IP addresses: A: 192.168.1.5 M: 255.255.255.0\rA: 10.0.0.5 M: 255.0.0.0\r",
        " Gateways: A: 192.168.1.1 M: 0.0.0.0\r",
        " DHCP servers: ",
        " Has WINS: 0",
        " Primary WINS: ",
        " Secondary WINS: ",
        " Lease obtained: ",
        " Lease expires: ",
        "============================",
        "Adapter 2",
    };
    std::vector<std::string> lines = Dump({a, b});
    ASSERT_EQ(lines.size(), 36u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 20), expected);
    EXPECT_EQ(lines[23], " Adapter address: ");
}

TEST(MachineIdentity, LeaseTimeIsEmptyWhenUnknownAndNamesTheZoneOtherwise) {
    EXPECT_EQ(LeaseTimeText(0), "");
    setenv("TZ", "UTC", 1);
    tzset();
    std::string text = LeaseTimeText(1700000000); // 2023-11-14 22:13:20 UTC
    EXPECT_NE(text.find("22:13:20"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 4), " UTC") << text;
}

TEST(MachineIdentity, SystemListingHasNoLoopbackOrEmptyAddresses) {
    std::vector<AdapterRecord> adapters = SystemAdapterLister().List();
    for (const AdapterRecord& a : adapters) {
        EXPECT_NE(a.name, "lo");
        EXPECT_FALSE(a.hardwareAddress.empty()) << a.name;
        EXPECT_LE(a.hardwareAddress.size(), 8u) << a.name;
    }
}

} // namespace
} // namespace quorvane
