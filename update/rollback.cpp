#include "update/rollback.h"

#include "base/build_profile.h"
#include "base/diag_log.h"
#include "base/ini_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    struct stat st {};
    if (::lstat(previous.c_str(), &st) != 0) {
        Log("rollback: nothing to go back to: " + previous + ": " + std::strerror(errno));
        return false;
    }
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        Log("rollback: refused: " + previous + " is not a file of ours");
        return false;
    }
    if (::rename(previous.c_str(), program.c_str()) != 0) {
        Log("rollback: cannot put " + previous + " in place of " + program + ": " + std::strerror(errno));
        return false;
    }
    std::size_t slash = program.rfind('/');
    std::string dir = slash == std::string::npos ? "." : program.substr(0, slash + 1);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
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
