#pragma once
// The machine's identity for the operator: the hardware addresses of all network adapters
// as one text (`macAddress`), with a description of each adapter on the debugger output.
#include "platform/adapters.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quorvane {

struct RuntimeValues;

// Each byte as two upper-case hex digits joined by "-" (00-1A-2B-3C-4D-5E); empty for 0 bytes.
std::string FormatHardwareAddress(const std::uint8_t* bytes, std::size_t count);

// "A: <address> M: <mask>\r" per entry, all joined.
std::string AddressListText(const std::vector<AdapterIpEntry>& entries);

// Empty for 0; otherwise the local date and time followed by a blank and the zone's name.
std::string LeaseTimeText(std::int64_t secondsSinceEpoch);

using DebugSink = std::function<void(std::string_view line)>;

// Writes the adapter dump, one call per line, for each adapter in list order.
void DumpAdapters(const std::vector<AdapterRecord>& adapters, const DebugSink& out);

// Lists the adapters, dumps them to `out` (the debugger output by default) and returns the
// hardware addresses sorted case-insensitively, duplicates kept, joined with every "-" and
// blank removed. Throws what the lister throws.
std::string ReadMacAddress(const AdapterLister& lister, const DebugSink& out = {});

// The login window's step: `macAddress` from the process-wide lister, left empty when the
// adapters cannot be listed.
void IdentifyMachine(RuntimeValues& runtime, const AdapterLister& lister = GetAdapterLister());

} // namespace quorvane
