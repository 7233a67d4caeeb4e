#pragma once
// The three sources that shape a running launcher beyond the build profile: the embedded
// layout profile, the operator configuration file in the game directory, and the game
// directory itself.
#include "base/build_profile.h"
#include "base/geometry.h"
#include "base/layout_profile.h"
#include "base/runtime_values.h"
#include "base/text_format.h"
#include "platform/drives.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// Fills the name templates of the profile (file names, manifest address, titles).
void DeriveNames(BuildProfile& p);

// Derives the names, then lets a "setup" section of the layout profile replace the
// four addresses. Always succeeds.
void LoadOperatorConfig(BuildProfile& p, std::string_view layoutProfileText);

// Chooses the drive of the game directory: the first candidate that already holds it,
// else the one with most free space; 512 MB or less free clears `useGameDir`.
// Returns the chosen root, or "" when none.
std::string FindGameDrive(BuildProfile& p, RuntimeValues& r, const std::vector<DriveInfo>& candidates);

// The game directory decision: FindGameDrive, then the installed-copy rule, then creating
// the directory. `programDir` ends with '/'.
void DecideGameDir(BuildProfile& p, RuntimeValues& r, const std::string& programDir,
                   const std::vector<DriveInfo>& candidates);

// Reads and rewrites the operator configuration file, substitutes the placeholders and
// applies a one-time portal address. Needs `macAddress`.
void OperatorConfigPass(BuildProfile& p, RuntimeValues& r);

// The air client's later pass (air client builds only).
void AirClientSecondPass(BuildProfile& p, const RuntimeValues& r, const std::string& programDir);

} // namespace quorvane
