#pragma once
// Every key of the "setup" section of the operator configuration file, in one table: a new key
// is a row here and its use in operator_config.cpp. The embedded layout profile's "setup"
// section may set the four addresses too, replacing the build's values.
#include "base/build_profile.h"

#include <string>

namespace quorvane {

inline constexpr char kOperatorSection[] = "setup";

struct OperatorKey {
    const char* name;
    // The build profile's address the key fills, or null for a key of another kind.
    std::string BuildProfile::*address;
    // What a file without the key reads as; null: the value in force (the build's, or the
    // portal address for the one-time portal).
    const char* fallback;
    // Whether the launcher's write-back sets it (the addresses in force, the build's profile
    // version, the one-time portal as read and its switch turned off).
    bool writtenBack;
    // Whether "{@mac}" and "{@pmid}" in its value are replaced by the machine's address and the
    // promotion id.
    bool hasPlaceholders;
};

// The profile version the file's addresses were written for: only a file of this build's
// version replaces the build's addresses; an older one only fills those the build leaves empty.
inline constexpr OperatorKey kProfileVersionKey{"pmver", nullptr, "20140221", true, false};
// The four addresses, in the order they are read and written.
inline constexpr OperatorKey kAddressKeys[] = {
    {"pm", &BuildProfile::portalUrl, nullptr, true, true},
    {"airpm", &BuildProfile::portalUrlDoubled, nullptr, true, true},
    {"adurl", &BuildProfile::adReportUrl, nullptr, true, true},
    {"pmid", &BuildProfile::promotionId, nullptr, true, false},
};
// The operator's game hosts a trusted hand-off may go to (read only).
inline constexpr OperatorKey kGameHostsKey{"gamehosts", nullptr, "", false, false};
// A portal address for the next run only, and the switch that says it is still to be used.
inline constexpr OperatorKey kOneTimePortalKey{"pm_1", nullptr, nullptr, true, true};
inline constexpr OperatorKey kRunOneTimePortalKey{"run_1", nullptr, "1", true, false};

} // namespace quorvane
