#include "update/update_state.h"

#include "base/build_profile.h"
#include "base/diag_log.h"
#include "base/failure_log.h"
#include "base/ini_file.h"
#include "base/text_format.h"
#include "update/update_unit.h"

#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace quorvane {
namespace {

constexpr const char* kSection = "setup";

// The whole row in one replacement of the file: the five keys describe one state and a
// reader never sees some of them changed and others not.
void WriteRow(int forceCopy, const std::string& version, const std::string& checksum,
              const std::string& programPath, const std::string& tempFile) {
    const std::string& path = Profile().UpdateParamPath;
    IniValues row = {{"forcecopy", std::to_string(forceCopy)},
                     {"lastver", version},
                     {"lastmd5", checksum},
                     {"lastsrcpath", programPath},
                     {"lastupdatetmp", tempFile}};
    // Nothing is written when this fails, so the message names the row's first key.
    if (!IniWriteStrings(path, kSection, row))
        throw std::runtime_error("cannot write forcecopy to " + path);
}

} // namespace

void initloaclparam() {
    UpdateUnit& u = UpdateVars();
    u.GuiThread = std::this_thread::get_id();
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    try {
        const std::string& path = Profile().UpdateParamPath;
        u.ForceCopy = IniReadInteger(path, kSection, "forcecopy", 0);
        u.LastVer = IniReadString(path, kSection, "lastver", "");
        u.LastMd5 = IniReadString(path, kSection, "lastmd5", "");
        u.LastSrcPath = IniReadString(path, kSection, "lastsrcpath", "");
        u.LastUpdateTmp = IniReadString(path, kSection, "lastupdatetmp", "");
        if (!u.LastVer.empty())
            SetLauncherVersion(u.LastVer);
        if (!u.LastMd5.empty())
            u.SelfChecksum = u.LastMd5;
    } catch (...) {
        LogCurrentFailure("reading the update state file");
    }
    Log(std::string(54, '='));
    Log(FormatText("initloaclparam(%d):%s:%s:%s:%s:%s:%s",
                   {std::to_string(u.ForceCopy), u.LastVer, CurrentLauncherVersion(), u.LastMd5,
                    u.SelfChecksum, u.LastUpdateTmp, u.LastSrcPath}));
}

void WritePassedCheckRow(const std::string& version, const std::string& manifestChecksum,
                         const std::string& programPath) {
    WriteRow(0, version, manifestChecksum, programPath, "");
    UpdateUnit& u = UpdateVars();
    u.ForceCopy = 0;
    u.LastUpdateTmp.clear();
}

void WriteSavedDownloadRow(const std::string& version, const std::string& manifestChecksum,
                           const std::string& programPath, const std::string& savedFile) {
    WriteRow(1, version, manifestChecksum, programPath, savedFile);
}

} // namespace quorvane
