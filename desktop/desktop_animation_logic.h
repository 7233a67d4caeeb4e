#pragma once
// The desktop animation's decisions: where it sits, what it starts, how it registers
// itself to run at log-on.
#include "base/build_profile.h"
#include "base/geometry.h"
#include "base/runtime_values.h"
#include "platform/autostart.h"

#include <string>
#include <vector>

namespace quorvane {

// The window class by which start-up finds a running animation.
inline constexpr const char* kDesktopAnimationClassName = "TRwpDesktopAniS5";

// tempDir + aniExeName + ".ini": written by the launcher that started the copy.
std::string AnimationIniPath(const BuildProfile& p, const std::string& tempDir);

// The launcher to start: "srcpath" of section "setup" of the animation INI file, or the
// running program itself when the file or key is missing or names no existing file.
std::string ReadAniSourcePath(const BuildProfile& p, const std::string& tempDir,
                              const std::string& programPath);

// The log-on command: the program in double quotes, a blank, then AniRunArguments.
std::string AutorunCommand(const BuildProfile& p, const std::string& programPath);
// The same command as a program and its arguments (the argument text split at blanks).
std::vector<std::string> AutorunArgv(const BuildProfile& p, const std::string& programPath);

// Writes the log-on entry when the build asks for it (aniRegisterAutorun); an entry that
// already runs the command is left untouched. Unchanged when the build does not register.
AutostartResult RegisterAutorun(const BuildProfile& p, const std::string& programPath);

// Left = screen width - 2 x width, top = work-area height - 2 x height.
Point AnimationPlace(int screenWidth, int workAreaHeight, int width, int height);

// Started at log-on by a build that starts the launcher by itself.
bool ShouldAutoStartGame(const BuildProfile& p, const RuntimeValues& r);

// Starts the launcher at `sourcePath` without arguments in its own folder; a failure to
// start is silent (-1).
long StartAniSource(const std::string& sourcePath);

} // namespace quorvane
