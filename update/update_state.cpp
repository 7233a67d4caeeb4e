#include "update/update_state.h"

#include "base/build_profile.h"
#include "base/diag_log.h"
#include "base/failure_log.h"
#include "base/ini_file.h"
#include "base/session_state.h"
#include "base/text_format.h"
#include "signing/base64_text.h"
#include "update/replace_script.h"

#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace quorvane {
namespace {

constexpr const char* kSection = "setup";

// The manifest answer's four keys (the body and the signature may hold line ends, which an INI
// value cannot: base64).
void AddKeptManifest(IniValues& values, const KeptAnswer& kept) {
    // An ETag is quoted itself; a value in quotes loses one pair when read back.
    values.push_back({"manifestetag", kept.etag.empty() ? "" : "\"" + kept.etag + "\""});
    values.push_back({"manifestmodified", kept.lastModified});
    values.push_back({"manifestbody", signing::EncodeBase64(kept.body)});
    values.push_back({"manifestsig", signing::EncodeBase64(kept.signature.value_or(""))});
}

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
        AddKeptManifest(row, *kept);
    // Nothing is written when this fails, so the message names the row's first key.
    if (!IniWriteStrings(path, kSection, row))
        throw std::runtime_error("cannot write forcecopy to " + path);
}

std::string Decoded(const std::string& path, const char* key) {
    return signing::DecodeBase64(IniReadString(path, kSection, key, "")).value_or("");
}

KeptAnswer ReadKeptManifest(const std::string& path) {
    KeptAnswer kept;
    kept.etag = IniReadString(path, kSection, "manifestetag", "");
    kept.lastModified = IniReadString(path, kSection, "manifestmodified", "");
    kept.body = Decoded(path, "manifestbody");
    std::string signature = Decoded(path, "manifestsig");
    if (!signature.empty())
        kept.signature = std::move(signature);
    return kept;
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
        row.manifest = ReadKeptManifest(path);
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
    AddKeptManifest(values, kept);
    if (!IniWriteStrings(path, kSection, values))
        throw std::runtime_error("cannot write manifestetag to " + path);
}

void WriteSavedDownloadRow(const std::string& version, const std::string& manifestChecksum,
                           const std::string& programPath, const std::string& savedFile,
                           const KeptAnswer* kept) {
    WriteRow(1, version, manifestChecksum, programPath, savedFile, kept);
}

} // namespace quorvane
