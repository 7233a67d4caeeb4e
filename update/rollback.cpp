#include "update/rollback.h"

#include "base/build_profile.h"
#include "base/diag_log.h"
#include "base/ini_file.h"
#include "os/file_replacement.h"
#include "os/path_status.h"

#include <cstring>

namespace quorvane {
namespace {

constexpr const char* kSection = "setup";
constexpr const char* kKey = "firstrunpending";
constexpr const char* kPending = "1"; // written before the restart
constexpr const char* kRunning = "2"; // the first run has begun

void SetFirstRun(const char* value) {
    if (!IniWriteString(Profile().UpdateParamPath, kSection, kKey, value))
        Log(std::string("first run: cannot record ") + kKey + "=" + value + " in " + Profile().UpdateParamPath);
}

} // namespace

std::string PreviousProgramPath(const std::string& program) {
    return program + ".previous";
}

bool RollBackProgram(const std::string& program) {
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
    std::string why;
    if (!MoveOverDurably(previous, program, &why)) {
        Log("rollback: cannot put " + previous + " in place of " + program + ": " + why);
        return false;
    }
    Log("rollback: restored " + program + " from " + previous);
    return true;
}

void MarkFirstRunPending() {
    SetFirstRun(kPending);
}

bool RollBackFailedFirstRun(const std::string& program) {
    std::string state = IniReadString(Profile().UpdateParamPath, kSection, kKey, "0");
    if (state == kPending) {
        Log("first run after an update: waiting for the login page");
        SetFirstRun(kRunning);
        return false;
    }
    if (state != kRunning)
        return false;
    Log("first run after an update never reached the login page: rolling back " + program);
    SetFirstRun("0");
    return RollBackProgram(program);
}

void MarkFirstRunHealthy() {
    std::string state = IniReadString(Profile().UpdateParamPath, kSection, kKey, "0");
    if (state != kPending && state != kRunning)
        return;
    SetFirstRun("0");
    Log("first run after an update reached the login page");
}

} // namespace quorvane
