#pragma once
// Replacing the program file after the launcher has ended: a small script, written to the
// temporary directory and started detached with seven arguments, stops every launcher
// process, puts the verified new file in place, optionally starts the new program and
// cleans up. Arguments: 1 diagnostic log, 2 launcher process id, 3 program file name,
// 4 new file (the pending update's), 5 full program path, 6 temporary directory with trailing
// separator, 7 temporary-file tag.
#include "update/pending_update.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// The POSIX sh script. The program is replaced by copying to a temporary name beside it and renaming over it
// (its mode kept), so an interrupted run leaves the old or the new program whole.
std::string PosixReplaceScript(bool restart);

// Where the script leaves its one-line outcome for the next start.
std::string ReplaceResultPath(const std::string& tempDir, const std::string& tempTag);
// Logs the outcome a replace script left for this start, then removes it; returns it ("" none).
std::string LogReplaceResult();
// How that outcome begins when the script put the previous program back.
inline constexpr const char* kRolledBackResult = "update result: rolled back ";

// tempDir + "aa_" + tag + "_update_fennic_self.sh".
std::string ReplaceScriptPath(const std::string& tempDir, const std::string& tempTag);

struct ReplaceScriptArgs {
    std::string logPath;
    long pid = 0;
    std::string programName;
    std::string newFile;
    std::string programPath;
    std::string tempDir;
    std::string tempTag;

    std::vector<std::string> List() const;
    // As they would stand on a command line: a leading blank, each argument in double quotes.
    std::string Text() const;
};

// Where a script failure is told: a dialog on the GUI thread, the log on any other.
enum class ScriptFailureReport { kDialog, kLogOnly };

// Logs "getTmpFile:<file>" (the log's name for the file a download is saved to and copied
// from) and returns `file`.
const std::string& LoggedUpdateFile(const std::string& file);

// Replaces the program with `pending` and restarts it (StartReplaceScript with restart) when
// its update mode allows it. Returns only when no script was started: then with the reason
// (empty when the mode does not apply updates); the caller still holds the update.
std::string ApplyUpdateNow(const PendingUpdate& pending, ScriptFailureReport report);

// At shutdown, on the GUI thread: with an update pending, logs "doCopyOnExit()" and (mode 1
// or 2) replaces the program without restarting it. Does nothing when none is pending.
void ApplyPendingUpdateAtExit(const std::optional<PendingUpdate>& pending);

// Writes and starts the script that copies `newFile_` over the program, then ends the process
// at once (exit code 0). When the script cannot be prepared the error is reported as `report`
// says and the call returns it.
std::string StartReplaceScript(const std::string& newFile, bool restart, ScriptFailureReport report);

// Ends the process at once, the way the update subsystem does it (replaceable below).
void EndProcessAfterUpdate(int code);

// What StartReplaceScript does to the outside world; tests replace it to observe the
// call without ending their own process.
struct ReplaceActions {
    std::function<long(const std::string& program, const std::vector<std::string>& args,
                       const std::string& workingDir)>
        startDetached;
    std::function<void(int code)> endProcess;
    int pauseBeforeStartMs = 1000;
};
// nullptr restores the real actions. Not owned.
void SetReplaceActions(const ReplaceActions* actions);

} // namespace quorvane
