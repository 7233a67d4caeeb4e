#pragma once
// The decisions of the program's entry sequence, kept free of windows so they can be
// tested one by one; app/launcher_main.cpp runs them in order.
#include "base/build_profile.h"
#include "base/runtime_values.h"
#include "platform/tick_count.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quorvane {

// Reads "noupdate", "startani" and "autorun" from the first argument (exactly "1" counts).
void ApplyCommandLine(RuntimeValues& r, const std::vector<std::string>& args);

// Program file names of debug builds, which ask whether to turn automatic updating off.
bool IsDebugBuildName(const std::string& fileName);
std::string DebugPromptText(const BuildProfile& p);

std::string MakeTempTag(const BuildProfile& p);
std::string MakeProcessTempName(const std::string& tempDir, long pid, const std::string& tempTag);
std::string ManifestRequestBase(const BuildProfile& p);
std::string MakeManifestRequestUrl(const std::string& base, std::uint64_t tickMs, long random);

// Sets tempDir and the two per-user file paths.
void SetTempPaths(BuildProfile& p, RuntimeValues& r, const std::string& tempDir);

enum class RunWay {
    kNoWindow,           // UpdateMode is neither 1 nor 2
    kAnimationOnly,      // the desktop animation window alone
    kAnimationDuplicate, // an animation already runs on this desktop: end at once
    kNormal,             // the full launcher
};
RunWay DecideRunWay(const BuildProfile& p, const RuntimeValues& r, bool animationWindowExists);

// A normal start starts the desktop animation copy only when the build allows it and none runs.
bool ShouldStartDesktopAni(const BuildProfile& p, bool animationWindowExists);

// The global hot key is never registered by the air client.
bool UsesGlobalHotKey(const BuildProfile& p);

// Copies the running program to tempDir + aniExeName, records the source in its ".ini"
// file and starts it with AniStartArguments. Failures are ignored.
void StartDesktopAni(const BuildProfile& p, const std::string& tempDir, const std::string& programPath);

} // namespace quorvane
