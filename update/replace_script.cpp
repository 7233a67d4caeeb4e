#include "update/replace_script.h"

#include "base/build_profile.h"
#include "base/diag_log.h"
#include "base/runtime_values.h"
#include "base/text_format.h"
#include "os/file_replacement.h"
#include "os/path_status.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "update/rollback.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

namespace quorvane {
namespace {

const ReplaceActions& RealActions() {
    static const ReplaceActions kReal{
        [](const std::string& program, const std::vector<std::string>& args, const std::string& dir) {
            return StartDetached(program, args, dir);
        },
        [](int code) { EndProcessNow(code); }, 1000};
    return kReal;
}

// Read without a lock, and StartReplaceScript holds a reference to the table through its pause.
// Set it before another thread can get here, and keep the object alive until it is reset.
const ReplaceActions* installedActions = nullptr;

const ReplaceActions& Actions() {
    return installedActions ? *installedActions : RealActions();
}

// One script per process: the GUI thread and the worker may both get here.
std::mutex& ScriptLock() {
    static std::mutex m;
    return m;
}

void ReportScriptFailure(const std::string& message, ScriptFailureReport report) {
    if (report == ScriptFailureReport::kDialog)
        GetDialogs().Ask(message, "", DialogButtons::kOk, DialogIcon::kNone);
    else
        Log(FormatText("restartWithBatKillCopy:%s", {message}));
}

} // namespace

// The text varies only with the restart block. Paths and the tag arrive as arguments and are never
// spliced in, so no value has to be quoted for the shell here.
std::string PosixReplaceScript(bool restart) {
    // The order matters. Processes are matched by the inode of the program file, so they are
    // killed before the rename; afterwards the path names another inode and old processes would no
    // longer match. The wait is at most 50 times 0.1 s, about 5 s. Copying the old program first
    // gives the temporary file its mode, then cat replaces the content. That file lies beside the
    // program, so the final mv is a rename within one folder.
    std::string text = R"SH(#!/bin/sh
# Replaces the launcher's program file with a verified new version once the launcher
# has ended. 1 log, 2 launcher pid, 3 program file name, 4 new file, 5 program path,
# 6 temporary directory (trailing /), 7 temporary-file tag.
log=$1 pid=$2 name=$3 newfile=$4 program=$5 tempdir=$6 tag=$7
result="${tempdir}aa_${tag}_update_result.txt"
# Whatever any command says goes to the log, never to a terminal. A log that cannot be
# opened must not stop the replacement: a failed redirection of exec ends a POSIX shell.
exec </dev/null
if (: >>"$log") 2>/dev/null; then
    exec >>"$log" 2>&1
else
    log=/dev/null
    exec >/dev/null 2>&1
fi
stars='************************************************'
# Same file, compared by device and inode: no process per entry, and a path that merely
# looks alike never matches.
runs_program() {
    [ "/proc/$1/exe" -ef "$program" ]
}
# Alive and not merely waiting to be reaped.
process_alive() {
    [ -r "/proc/$1/stat" ] || return 1
    read -r stat <"/proc/$1/stat" 2>/dev/null || return 1
    state=${stat##*) }
    state=${state%% *}
    [ "$state" != Z ] && [ "$state" != X ]
}
kill_program() {
    for dir in /proc/[0-9]*; do
        id=${dir#/proc/}
        [ "$id" = "$$" ] && continue
        if runs_program "$id"; then
            echo "kill $id ($name)"
            kill -9 "$id"
        fi
    done
}
# The outcome for the launcher's next start; written whole or not at all.
report() {
    echo "$1"
    printf '%s\n' "$1" >"$result.$$" 2>/dev/null && mv -f -- "$result.$$" "$result" 2>/dev/null ||
        rm -f -- "$result.$$"
}
echo "$stars"
replaced=0
if runs_program "$pid"; then
    echo "kill $pid"
    kill -9 "$pid"
fi
kill_program
kill_program
# The old process must be gone before its file is replaced and the new one started.
n=0
while process_alive "$pid" && [ "$n" -lt 50 ]; do
    sleep 0.1
    n=$((n + 1))
done
# Copies of an earlier run that was cut short.
for old in "$program".update-*; do
    [ -f "$old" ] && rm -f -- "$old" && echo "removed $old"
done
echo '"start copy file"'
tmp="$program.update-$$"
keep="$program.update-$$.previous"
if [ ! -f "$newfile" ]; then
    report "update result: failed: no new file $newfile"
elif { cp -p -- "$program" "$tmp" 2>/dev/null || cp -- "$newfile" "$tmp"; } &&
    cat -- "$newfile" >"$tmp" && sync -- "$tmp"; then
    # The previous version stays beside the new one as the way back.
    if ln -f -- "$program" "$keep" 2>/dev/null || cp -p -- "$program" "$keep"; then
        sync -- "$keep"
        mv -f -- "$keep" "$program.previous" || rm -f -- "$keep"
    fi
    if mv -f -- "$tmp" "$program"; then
        sync -- "$(dirname -- "$program")"
        echo "copied $newfile to $program"
        replaced=1
        report "update result: replaced $program"
    else
        report "update result: failed: cannot rename over $program"
    fi
else
    report "update result: failed: cannot copy $newfile beside $program"
fi
rm -f -- "$tmp" "$keep"
echo '"end copy file"'
)SH";
    // The mark is removed before the start, so that one left by an earlier run is not taken for
    // this one. The program is started as a child of the script, which lets wait fetch its exit
    // status. The watch polls 150 times at 0.2 s, the 30 s its message names, and runs only when
    // replaced is 1: after a failed copy the old program is started without it.
    if (restart) {
        text += R"SH(# The new program's start-up leaves this mark when it begins its first run.
mark="${tempdir}aa_${tag}_first_run_begun"
rm -f -- "$mark"
# A new program that ends before its start-up code has run (a library that does not load, a
# crash before main) would be started again at every start and never roll itself back: the
# program it replaced goes back with one rename and starts instead. One that has begun, or
# still runs when the window closes, is left to its own check at the next start.
watch_first_run() {
    n=0
    while [ "$n" -lt 150 ]; do
        if [ -e "$mark" ]; then
            echo "first run began"
            return
        fi
        if ! process_alive "$1"; then
            # It may have left the mark just before it ended.
            if [ -e "$mark" ]; then
                echo "first run began"
                return
            fi
            wait "$1"
            status=$?
            echo "first run ended (status $status) before it began"
            if [ -f "$program.previous" ] && [ ! -L "$program.previous" ] && mv -f -- "$program.previous" "$program"; then
                sync -- "$(dirname -- "$program")"
                report "update result: rolled back $program: the new program ended (status $status) before its first run began"
                echo '"start exe"'
                "$program" </dev/null >/dev/null 2>&1 &
            else
                report "update result: replaced $program, but it ended (status $status) before its first run began and the previous program cannot be put back"
            fi
            return
        fi
        sleep 0.2
        n=$((n + 1))
    done
    echo "first run: no mark within 30 s, the new program is left running"
}
echo '"start exe"'
"$program" </dev/null >/dev/null 2>&1 &
[ "$replaced" = 1 ] && watch_first_run $!
rm -f -- "$mark"
)SH";
    }
    // Runs in both forms, and whether or not the replacement worked: after a failure the
    // downloaded file is gone too. The star stands outside the quotes so that it matches the
    // temporary files of any process with this tag.
    text += R"SH(rm -f -- "$newfile"
echo "$stars"
rm -f -- "$tempdir"aa_*."$tag".fennic.tmp
)SH";
    return text;
}

// Must give the same name as result in the script, or the outcome is never found. Nothing is put
// between folder and name, so tempDir has to end in a separator: "/tmp/" and "x" give
// "/tmp/aa_x_update_result.txt".
std::string ReplaceResultPath(const std::string& tempDir, const std::string& tempTag) {
    return tempDir + "aa_" + tempTag + "_update_result.txt";
}

std::string LogReplaceResult() {
    std::string path = ReplaceResultPath(TempDirectory(), Runtime().tempTag);
    std::string text;
    {
        std::ifstream in(path);
        if (!in)
            return {};
        std::getline(in, text);
    }
    Log(text.empty() ? "update result: unknown" : text);
    std::string why;
    if (!RemoveFile(path, &why))
        Log(FormatText("update result: cannot remove %s: %s", {path, why}));
    return text;
}

std::string ReplaceScriptPath(const std::string& tempDir, const std::string& tempTag) {
    return tempDir + "aa" + "_" + tempTag + "_update_fennic_self.sh";
}

// The order is the contract with the script, which reads these as $1 to $7. A new argument has to
// be added on both sides.
std::vector<std::string> ReplaceScriptArgs::List() const {
    return {logPath, std::to_string(pid), programName, newFile, programPath, tempDir, tempTag};
}

// Serves the log line; the script itself is started from List(), so these quotes never reach a
// shell.
std::string ReplaceScriptArgs::Text() const {
    std::string text;
    for (const std::string& a : List())
        text += " \"" + a + "\"";
    return text;
}

// Hands back the very reference it was given, so the result lives only as long as the caller's
// string.
const std::string& LoggedUpdateFile(const std::string& file) {
    Log(FormatText("getTmpFile:%s", {file}));
    return file;
}

std::string ApplyUpdateNow(const PendingUpdate& pending, ScriptFailureReport report) {
    if (!pending.MayApply())
        return {};
    return StartReplaceScript(pending.file, true, report);
}

void ApplyPendingUpdateAtExit(const std::optional<PendingUpdate>& pending) {
    if (!pending)
        return;
    Log("doCopyOnExit()");
    if (pending->MayApply())
        StartReplaceScript(pending->file, false, ScriptFailureReport::kDialog);
}

std::string StartReplaceScript(const std::string& newFile, bool restart, ScriptFailureReport report) {
    std::lock_guard<std::mutex> guard(ScriptLock());
    const ReplaceActions& actions = Actions();
    Log("restartWithBatKillCopy");
    try {
        std::string tempDir = TempDirectory();
        std::string tag = Runtime().tempTag;
        std::string scriptPath = ReplaceScriptPath(tempDir, tag);
        // Owner-only: the temporary directory may be shared, and nobody else may change
        // what runs with our rights.
        WriteFileReplacing(scriptPath, PosixReplaceScript(restart), 0700);
        std::this_thread::sleep_for(std::chrono::milliseconds(actions.pauseBeforeStartMs));

        std::string program = RunningProgramPath();
        ReplaceScriptArgs args{Profile().updateLogPath,
                               CurrentProcessId(),
                               FileNameOf(program),
                               LoggedUpdateFile(newFile),
                               program,
                               tempDir,
                               tag};
        std::string argText = args.Text();
        std::string programDir = DirectoryOf(program);
        Log(FormatText("restartWithBatKillCopy(%d):%s :%s :param=>: %s",
                       {restart ? "1" : "0", scriptPath, programDir, argText}));
        std::string commandLine = scriptPath + " " + argText;
        std::vector<std::string> argv = {scriptPath};
        for (std::string& a : args.List())
            argv.push_back(std::move(a));
        // The next start is the new program's first; it must reach the login page.
        MarkFirstRunPending();
        long pid = actions.startDetached("/bin/sh", argv, programDir);
        Log(FormatText("run %s ==> %d", {commandLine, std::to_string(pid > 0 ? pid : 0)}));
    } catch (const std::exception& e) {
        ReportScriptFailure(e.what(), report);
        return e.what();
    } catch (...) {
        ReportScriptFailure("unknown error", report);
        return "unknown error";
    }
    actions.endProcess(0);
    return {}; // reached only when a test's actions keep the process
}

void EndProcessAfterUpdate(int code) {
    Actions().endProcess(code);
}

void SetReplaceActions(const ReplaceActions* actions) {
    installedActions = actions;
}

} // namespace quorvane
