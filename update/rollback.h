#pragma once
// The way back from an update: the replace script keeps the program it replaced as
// "<program>.previous". An update whose first run ends before the program has been seen
// working is undone at the next start.
#include <chrono>
#include <optional>
#include <string>

namespace quorvane {

std::string PreviousProgramPath(const std::string& program);

// Left by the start-up when the first run after an update begins (owner-only, empty): the
// restarting replace script watches for it and puts the previous program back when the new
// one ends without it.
std::string FirstRunMarkPath(const std::string& tempDir, const std::string& tempTag);

// The release a rollback put aside and refused ("rolledbackver", "rolledbackmd5" in the update
// state file): the update check does not take it again.
struct RolledBackRelease {
    std::string version;
    std::string checksum; // its CRC-32 text
    bool Names(const std::string& offeredVersion, const std::string& offeredChecksum) const {
        return !version.empty() && version == offeredVersion && checksum == offeredChecksum;
    }
};
RolledBackRelease ReadRolledBackRelease();

// How long the first run's login window stays up with the event loop running before the new
// program counts as working, whatever the portal does: long enough to cover what a broken build
// fails at (the windows, the browser engine and its first page load, all begun by then), short
// enough that a person rarely closes a window whose portal does not answer before it.
inline constexpr std::chrono::seconds kFirstRunWorkingAfter{15};

// Records the release the state file's row names (the one the last update installed) as rolled
// back, and ends any first run pending. `putAsideChecksum` is the CRC-32 text of the program
// that was put aside ("" when it could not be read); when it is not the row's release nothing
// is recorded (logged). None when the file is gone and the row is known to name it (the
// replace script's rollback, seen at the next start).
void RecordRollback(const std::optional<std::string>& putAsideChecksum);

// Whether a rollback keeps the release it put aside from being taken again. Only a rollback that
// neither the network nor a chance end can bring about refuses a release for good: the person's
// own request, or a program that ended before its start-up had read anything from outside (the
// replace script's watch).
enum class PutAsideRelease { kRefusedFromNowOn, kMayComeAgain };

// Puts "<program>.previous" in the program's place with one rename (it is then gone); with
// kRefusedFromNowOn it records the release put aside and ends any first run (RecordRollback). Logs the
// outcome; false when there is nothing to go back to or the rename fails.
bool RollBackProgram(const std::string& program, PutAsideRelease putAside);

// Recorded in the update state file just before the replace script starts.
void MarkFirstRunPending();

// At start, after LoadUpdateState, before anything is read from outside: a first run that is
// pending begins now and leaves the mark at FirstRunMarkPath for the replace script. True when
// it began: this start is that first run, which its own start must not judge.
bool BeginPendingFirstRun();

// At a normal start that no running launcher answered: a first run that began in an earlier run
// and ended before it was seen working (crashed, was killed or closed early) rolls `program` back
// (true: the caller should start the restored program instead of going on). Such an end may
// come from outside (a portal that does not answer, a person who gave up on it), so the release
// may be offered again.
bool RollBackFailedFirstRun(const std::string& program);

// The first run works: `how` it was seen working ("reached the login page", or its login window
// ran for kFirstRunWorkingAfter). Does nothing when no first run is under way.
void MarkFirstRunHealthy(const std::string& how);

} // namespace quorvane
