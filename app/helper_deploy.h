#pragma once
// Deploying the embedded resource helper into the game directory, and the update movie
// beside the program for the air client.
#include "base/build_profile.h"
#include "base/runtime_values.h"

#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// What the runtime probe found. The native helper needs no runtime, so the launcher's own
// probe reports a 4.0-capable one; tests feed other answers.
struct HelperRuntime {
    bool hasNet2 = false;
    double maxNetVersion = 0;
};
HelperRuntime ProbeHelperRuntime();

bool ShouldDeployHelpers(const BuildProfile& p, const RuntimeValues& r, const HelperRuntime& rt);

// Deletes and rewrites both helper files in GameDir and sets ActiveHelperExeName. A file
// still in use (or that could not be deleted) is left untouched and does not change the
// active name. A missing payload writes nothing.
void DeployHelpers(BuildProfile& p, const RuntimeValues& r, const HelperRuntime& rt,
                   const std::optional<std::string_view>& reshelper,
                   const std::optional<std::string_view>& reshelper4);

// The air client's update movie beside the program (only with ClientMode 6 and UseGameDir).
void DeployUpdateMovie(const BuildProfile& p, const std::string& programDir,
                       const std::optional<std::string_view>& movie);

// Starts GameDir + ActiveHelperExeName hidden in GameDir when it exists.
void StartHelper(const BuildProfile& p, const RuntimeValues& r);

// Writes `data` to `path` (mode 0755 for programs); false on failure.
bool WriteWholeFile(const std::string& path, std::string_view data, bool executable);

} // namespace quorvane
