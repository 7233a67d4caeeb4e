#include "update/update_state.h"

#include "base/build_profile.h"
#include "base/diag_log.h"
#include "base/failure_log.h"
#include "base/ini_file.h"
#include "base/session_state.h"
#include "base/text_format.h"
#include "update/kept_answer_ini.h"
#include "update/replace_script.h"

#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace quorvane {
namespace {

constexpr const char* kSection = "setup";

// The manifest answer's four keys.
constexpr KeptAnswerKeys kManifestKeys{"manifestetag", "manifestmodified", "manifestbody", "manifestsig"};

// The whole row in one replacement of the file: the five keys describe one state and a
// reader never sees some of them changed and others not.
void WriteRow(int forceCopy, const std::string& version, const std::string& checksum,
              const std::string& programPath, const std::string& tempFile, const KeptAnswer* kept) {
    const std::string& path = Profile().updateParamPath;
    IniValues row = {{"forcecopy", std::to_string(forceCopy)},
                     {"lastver", version},
                     {"lastmd5", checksum},
                     {"lastsrcpath", programPath},
                     {"lastupdatetmp", tempFile}};
    if (kept)
        AddKeptAnswer(row, kManifestKeys, *kept);
    // Nothing is written when this fails, so the message names the row's first key.
    if (!IniWriteStrings(path, kSection, row))
        throw std::runtime_error("cannot write forcecopy to " + path);
}

} // namespace

StoredUpdateState LoadUpdateState() {
    StoredUpdateState row;
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    try {
        const std::string& path = Profile().updateParamPath;
        row.forceCopy = IniReadInteger(path, kSection, "forcecopy", 0);
        row.lastVersion = IniReadString(path, kSection, "lastver", "");
        row.lastChecksum = IniReadString(path, kSection, "lastmd5", "");
        row.lastProgramPath = IniReadString(path, kSection, "lastsrcpath", "");
        row.lastSavedFile = IniReadString(path, kSection, "lastupdatetmp", "");
        row.manifest = ReadKeptAnswer(path, kSection, kManifestKeys);
        if (!row.lastVersion.empty())
            SetLauncherVersion(row.lastVersion);
    } catch (...) {
        LogCurrentFailure("reading the update state file");
    }
    Log(std::string(54, '='));
    // The sixth field is the program's known checksum, which the row's lastmd5 seeds.
    Log(FormatText("initloaclparam(%d):%s:%s:%s:%s:%s:%s",
                   {std::to_string(row.forceCopy), row.lastVersion, CurrentLauncherVersion(),
                    row.lastChecksum, row.lastChecksum, row.lastSavedFile, row.lastProgramPath}));
    // The replace script rolled back a program that ended before its first run began: the row
    // still names the release it had installed.
    if (LogReplaceResult().rfind(kRolledBackResult, 0) == 0)
        RecordRollback(std::nullopt);
    row.rolledBack = ReadRolledBackRelease();
    return row;
}

void WritePassedCheckRow(const std::string& version, const std::string& manifestChecksum,
                         const std::string& programPath, const KeptAnswer* kept) {
    WriteRow(0, version, manifestChecksum, programPath, "", kept);
}

void WriteKeptManifest(const KeptAnswer& kept) {
    const std::string& path = Profile().updateParamPath;
    IniValues values;
    AddKeptAnswer(values, kManifestKeys, kept);
    if (!IniWriteStrings(path, kSection, values))
        throw std::runtime_error("cannot write manifestetag to " + path);
}

void WriteSavedDownloadRow(const std::string& version, const std::string& manifestChecksum,
                           const std::string& programPath, const std::string& savedFile,
                           const KeptAnswer* kept) {
    WriteRow(1, version, manifestChecksum, programPath, savedFile, kept);
}

} // namespace quorvane
