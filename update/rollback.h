#pragma once
// The way back from an update: the replace script keeps the program it replaced as
// "<program>.previous". An update whose first run never gets as far as the login page
// is undone at the next start.
#include <optional>
#include <string>

namespace quorvane {

std::string PreviousProgramPath(const std::string& program);

// Left by the start-up when the first run after an update begins (owner-only, empty): the
// restarting replace script watches for it and puts the previous program back when the new
// one ends without it.
std::string FirstRunMarkPath(const std::string& tempDir, const std::string& tempTag);

// The release a rollback put aside ("rolledbackver", "rolledbackmd5" in the update state file):
// the update check does not take it again.
struct RolledBackRelease {
    std::string version;
    std::string checksum; // its CRC-32 text
    bool Names(const std::string& offeredVersion, const std::string& offeredChecksum) const {
        return !version.empty() && version == offeredVersion && checksum == offeredChecksum;
    }
};
RolledBackRelease ReadRolledBackRelease();

// Records the release the state file's row names (the one the last update installed) as rolled
// back, and ends any first run pending. `putAsideChecksum` is the CRC-32 text of the program
// that was put aside ("" when it could not be read); when it is not the row's release nothing
// is recorded (logged). None when the file is gone and the row is known to name it (the
// replace script's rollback, seen at the next start).
void RecordRollback(const std::optional<std::string>& putAsideChecksum);

// Puts "<program>.previous" in the program's place with one rename (it is then gone) and
// records the release put aside (RecordRollback). Logs the outcome; false when there is
// nothing to go back to or the rename fails.
bool RollBackProgram(const std::string& program);

// Recorded in the update state file just before the replace script starts.
void MarkFirstRunPending();

// At start, after LoadUpdateState: a first run that is pending begins now (and leaves the
// mark at FirstRunMarkPath for the replace script); one that began
// in an earlier run and never reached the login page rolls `program` back (true: the
// caller should start the restored program instead of going on).
bool RollBackFailedFirstRun(const std::string& program);

// The login page is up ("timer check stop"): the new program works.
void MarkFirstRunHealthy();

} // namespace quorvane
