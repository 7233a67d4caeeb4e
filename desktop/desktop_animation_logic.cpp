/*
 * Works out, without any window, which launcher the animation starts, where it sits and what runs
 * at log-on. The launcher path from ReadAniSourcePath is meant for both RegisterAutorun and
 * StartAniSource, so log-on and a double-click start the same program.
 */
#include "desktop/desktop_animation_logic.h"

#include "base/ini_file.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace quorvane {

std::string AnimationIniPath(const BuildProfile& p, const std::string& tempDir) {
    // Joined without a separator, so tempDir has to end with one: "/tmp/" and "ani" give
    // "/tmp/ani.ini".
    return tempDir + p.aniExeName + ".ini";
}

std::string ReadAniSourcePath(const BuildProfile& p, const std::string& tempDir,
                              const std::string& programPath) {
    std::string source = IniReadString(AnimationIniPath(p, tempDir), "setup", "srcpath", programPath);
    return !source.empty() && PathExists(source) ? source : programPath;
}

std::string AutorunCommand(const BuildProfile& p, const std::string& programPath) {
    return "\"" + programPath + "\"" + " " + p.aniRunArguments;
}

std::vector<std::string> AutorunArgv(const BuildProfile& p, const std::string& programPath) {
    std::vector<std::string> argv{programPath};
    std::string word;
    // The added blank ends the last word, and runs of blanks yield no empty arguments: "-a  -b"
    // becomes "-a" and "-b". Quotes have no special meaning here.
    for (char c : p.aniRunArguments + " ") {
        if (c != ' ') {
            word += c;
        } else if (!word.empty()) {
            argv.push_back(word);
            word.clear();
        }
    }
    return argv;
}

AutostartResult RegisterAutorun(const BuildProfile& p, const std::string& programPath) {
    if (!p.aniRegisterAutorun)
        return AutostartResult::kUnchanged;
    return EnsureAutostartEntry(p.autorunValueName, AutorunArgv(p, programPath));
}

Point AnimationPlace(int screenWidth, int workAreaHeight, int width, int height) {
    // Leaves one window size free on the right and below: 201 x 125 on 1920 x 1040 lands at 1518,
    // 790.
    return Point{screenWidth - 2 * width, workAreaHeight - 2 * height};
}

bool ShouldAutoStartGame(const BuildProfile& p, const RuntimeValues& r) {
    return p.aniAutoStartGame && r.autorunRequested;
}

long StartAniSource(const std::string& sourcePath) {
    if (sourcePath.empty())
        return -1;
    return StartDetached(sourcePath, {}, DirectoryOf(sourcePath));
}

} // namespace quorvane
