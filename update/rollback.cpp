/*
 * Tracks the first run after an update in one key of the update state file and swaps the previous
 * program back when that run fails. The key goes from pending to running to "0", and each step
 * checks the stored value first, so a call made in another state returns without changing
 * anything. Two callers reach the swap: a failed first run, which leaves the release open to being
 * offered again, and any caller asking for refusal, which also stores the release's version and
 * checksum.
 */
#include "update/rollback.h"

#include "base/build_profile.h"
#include "base/diag_log.h"
#include "base/ini_file.h"
#include "base/runtime_values.h"
#include "os/file_replacement.h"
#include "os/path_status.h"
#include "os/private_file.h"
#include "update/crc32_text.h"

#include <cstring>
#include <system_error>

namespace quorvane {
namespace {

constexpr const char* kSection = "setup";
constexpr const char* kKey = "firstrunpending";
constexpr const char* kPending = "1"; // written before the restart
constexpr const char* kRunning = "2"; // the first run has begun
constexpr const char* kVersionKey = "rolledbackver";
constexpr const char* kChecksumKey = "rolledbackmd5";

// A failed write is only logged, so callers carry on and the file may still hold the earlier state
// at the next start.
void SetFirstRun(const char* value) {
    if (!IniWriteString(Profile().updateParamPath, kSection, kKey, value))
        Log(std::string("first run: cannot record ") + kKey + "=" + value + " in " +
            Profile().updateParamPath);
}

} // namespace

std::string PreviousProgramPath(const std::string& program) {
    return program + ".previous";
}

std::string FirstRunMarkPath(const std::string& tempDir, const std::string& tempTag) {
    return tempDir + "aa_" + tempTag + "_first_run_begun";
}

RolledBackRelease ReadRolledBackRelease() {
    const std::string& path = Profile().updateParamPath;
    return {IniReadString(path, kSection, kVersionKey, ""), IniReadString(path, kSection, kChecksumKey, "")};
}

// The "0" that ends the first run is in the row from the beginning, so it is written even when the
// release is not recorded. With no checksum passed, the state file's row is taken at its word. An
// empty checksum (program unreadable) never equals the non-empty stored one, so nothing is
// recorded then.
void RecordRollback(const std::optional<std::string>& putAsideChecksum) {
    const std::string& path = Profile().updateParamPath;
    const std::string version = IniReadString(path, kSection, "lastver", "");
    const std::string checksum = IniReadString(path, kSection, "lastmd5", "");
    IniValues row = {{kKey, "0"}};
    if (version.empty() || checksum.empty() || (putAsideChecksum && *putAsideChecksum != checksum))
        Log("rollback: the release put aside is not the one the state file names (" + version + " " +
            checksum + "): it is not recorded");
    else
        row.insert(row.end(), {{kVersionKey, version}, {kChecksumKey, checksum}});
    // One call writes the flag, version and checksum together. A row longer than one entry means
    // the release was recorded.
    if (!IniWriteStrings(path, kSection, row))
        Log("rollback: cannot record the release put aside in " + path);
    else if (row.size() > 1)
        Log("rollback: " + version + " (" + checksum + ") is not taken again");
}

bool RollBackProgram(const std::string& program, PutAsideRelease putAsideRelease) {
    const std::string previous = PreviousProgramPath(program);
    PathStatus st = StatusOfEntry(previous);
    if (!st.exists) {
        Log("rollback: nothing to go back to: " + previous + ": " + std::strerror(st.error));
        return false;
    }
    if (!st.regularFile || !st.ownedByUs) {
        Log("rollback: refused: " + previous + " is not a file of ours");
        return false;
    }
    // Must be read before the move: afterwards this path holds the restored program, and the
    // checksum would name the wrong release.
    const std::string putAside = Crc32TextOfFile(program);
    std::string why;
    if (!MoveOverDurably(previous, program, &why)) {
        Log("rollback: cannot put " + previous + " in place of " + program + ": " + why);
        return false;
    }
    Log("rollback: restored " + program + " from " + previous);
    if (putAsideRelease == PutAsideRelease::kRefusedFromNowOn) {
        // Whether the record could be written does not change the result, because the program is
        // already restored.
        RecordRollback(putAside);
        return true;
    }
    Log("rollback: the release put aside (" + putAside +
        ") is not refused: a first run can end early for reasons outside the program");
    return true;
}

void MarkFirstRunPending() {
    SetFirstRun(kPending);
}

bool BeginPendingFirstRun() {
    if (IniReadString(Profile().updateParamPath, kSection, kKey, "0") != kPending)
        return false;
    Log("first run after an update began");
    // Stored before anything else can end the run, so the next start finds "2" and rolls back.
    // Without the mark the run still counts as begun.
    SetFirstRun(kRunning);
    const std::string mark = FirstRunMarkPath(Runtime().tempDir, Runtime().tempTag);
    try {
        WriteFreshPrivateFile(mark, "");
    } catch (const std::system_error& e) {
        Log(std::string("first run: cannot leave its mark: ") + e.what());
    }
    return true;
}

bool RollBackFailedFirstRun(const std::string& program) {
    if (IniReadString(Profile().updateParamPath, kSection, kKey, "0") != kRunning)
        return false;
    Log("first run after an update ended before it was seen working: rolling back " + program);
    // Cleared before the move, so a rollback that fails is not tried again at every later start.
    SetFirstRun("0");
    return RollBackProgram(program, PutAsideRelease::kMayComeAgain);
}

void MarkFirstRunHealthy(const std::string& how) {
    std::string state = IniReadString(Profile().updateParamPath, kSection, kKey, "0");
    if (state != kPending && state != kRunning)
        return;
    SetFirstRun("0");
    Log("first run after an update " + how + ": the new program is kept");
}

} // namespace quorvane
