#pragma once
// Replacing the program file after the launcher has ended: a small script, written to the
// temporary directory and started detached with seven arguments, stops every launcher
// process, puts the verified new file in place, optionally starts the new program and
// cleans up. Arguments: 1 diagnostic log, 2 launcher process id, 3 program file name,
// 4 new file (getTmpFile), 5 full program path, 6 temporary directory with trailing
// separator, 7 temporary-file tag.
#include <functional>
#include <string>
#include <vector>

namespace quorvane {

// The batch form of the script for the Windows build: 10 lines, 12 with restart, CR LF.
std::string WindowsReplaceScript(bool restart);

// The POSIX sh form used here: the same steps in the same order. The program is replaced
// by copying to a temporary name beside it and renaming over it (its mode kept), so an
// interrupted run leaves the old or the new program whole.
std::string PosixReplaceScript(bool restart);

// Where the script leaves its one-line outcome for the next start.
std::string ReplaceResultPath(const std::string& tempDir, const std::string& tempTag);
// Logs the outcome a replace script left for this start, then removes it.
void LogReplaceResult();

// TempDir + "aa_" + tag + "_update_fennic_self.sh".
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

// Returns UpdateTempFile and logs "getTmpFile:<file>".
std::string getTmpFile();

// Clears CopyPending and, with update mode 1 or 2, replaces the program and restarts it
// (restartWithBatKillCopy(true)). Returns only when no script was started: then with the
// reason (empty in other modes), the copy pending again.
std::string restartNow();

// At shutdown: when a copy is pending, logs "doCopyOnExit()", clears it and (mode 1 or 2)
// replaces the program without restarting it. Does nothing when nothing is pending.
void doCopyOnExit();

// Writes and starts the script, then ends the process at once (exit code 0). When the
// script cannot be prepared the error is shown (on the GUI thread; logged elsewhere) and
// the call returns it.
std::string restartWithBatKillCopy(bool restart);

// Ends the process at once, the way the update subsystem does it (replaceable below).
void EndProcessAfterUpdate(int code);

// What restartWithBatKillCopy does to the outside world; tests replace it to observe the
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
