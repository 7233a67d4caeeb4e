#pragma once
// The three sources that shape a running launcher beyond the build profile: the embedded
// layout profile, the operator configuration file in the game directory, and the game
// directory itself.
#include "app/agentdef.h"
#include "app/runtime_values.h"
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

struct LayoutProfile {
    int x = 0, y = 0, w = 0, h = 0;
    int verx = 0, very = 0;
    int closex = 0, closey = 0;
    int minx = 0, miny = 0;
};
LayoutProfile ReadLayoutProfile(std::string_view text);

struct Point {
    int x = 0, y = 0;
};
struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
};

// What the login window does with the layout profile; unset parts stay as designed.
struct LayoutPlan {
    std::optional<Rect> browser;
    bool hideVersionLabel = false;
    std::optional<Point> versionLabel;
    std::optional<Point> closeButton;
    std::optional<Point> minimiseButton;
};
LayoutPlan PlanLayout(const LayoutProfile& l);

// Rounds to the nearest integer, halves to the even neighbour.
long long RoundHalfEven(double v);

// Chooses the drive of the game directory: the first candidate that already holds it,
// else the one with most free space; 512 MB or less free clears `UseGameDir`.
// Returns the chosen root, or "" when none.
std::string FindGameDrive(BuildProfile& p, RuntimeValues& r, const std::vector<DriveInfo>& candidates);

// The game directory decision: FindGameDrive, then the installed-copy rule, then creating
// the directory. `programDir` ends with '/'.
void DecideGameDir(BuildProfile& p, RuntimeValues& r, const std::string& programDir,
                   const std::vector<DriveInfo>& candidates);

// Reads and rewrites the operator configuration file, substitutes the placeholders and
// applies a one-time portal address. Needs `MacAddress`.
void OperatorConfigPass(BuildProfile& p, RuntimeValues& r);

// The air client's later pass (only with ClientMode 6).
void AirClientSecondPass(BuildProfile& p, const RuntimeValues& r, const std::string& programDir);

// Replaces every occurrence of `from` in `text`, ignoring ASCII letter case.
std::string ReplaceAllNoCase(std::string text, std::string_view from, std::string_view to);

} // namespace quorvane
