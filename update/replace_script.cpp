#include "update/replace_script.h"

#include "base/build_profile.h"
#include "base/diag_log.h"
#include "base/runtime_values.h"
#include "base/text_format.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "update/safe_file.h"
#include "update/update_unit.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace quorvane {
namespace {

const ReplaceActions& RealActions() {
    static const ReplaceActions real{[](const std::string& program, const std::vector<std::string>& args,
                                        const std::string& dir) { return StartDetached(program, args, dir); },
                                     [](int code) { EndProcessNow(code); }, 1000};
    return real;
}

const ReplaceActions* installedActions = nullptr;

const ReplaceActions& Actions() {
    return installedActions ? *installedActions : RealActions();
}

// One script per process: the GUI thread and the worker may both get here.
std::mutex& ScriptLock() {
    static std::mutex m;
    return m;
}

void ReportScriptFailure(const std::string& message) {
    if (std::this_thread::get_id() == UpdateVars().GuiThread)
        dialogs().ask(message, "", DialogButtons::Ok, DialogIcon::None);
    else
        Log(FormatText("restartWithBatKillCopy:%s", {message}));
}

} // namespace

std::string WindowsReplaceScript(bool restart) {
    const std::string stars(48, '*');
    std::vector<std::string> lines = {
        "echo " + stars + " >>%1",      "TASKKILL /f /PID %2 >>%1 2>&1", "TASKKILL /f /im %3 >>%1 2>&1",
        "TASKKILL /f /im %3 >>%1 2>&1", "echo \"start copy file\" >>%1", "copy /Y %4 %5 >>%1 2>&1",
        "echo \"end copy file\" >>%1",
    };
    if (restart) {
        lines.push_back("echo \"start exe\" >>%1");
        lines.push_back("start \"\" %5");
    }
    lines.push_back("del /q %4");
    lines.push_back("echo " + stars + " >>%1");
    lines.push_back("del /q %6aa_*.%7.fennic.tmp");
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

std::string PosixReplaceScript(bool restart) {
    std::string text = R"SH(#!/bin/sh
# Replaces the launcher's program file with a verified new version once the launcher
# has ended. 1 log, 2 launcher pid, 3 program file name, 4 new file, 5 program path,
# 6 temporary directory (trailing /), 7 temporary-file tag.
log=$1 pid=$2 name=$3 newfile=$4 program=$5 tempdir=$6 tag=$7
# Whatever any command says goes to the log, never to a terminal.
exec </dev/null >>"$log" 2>&1
stars='************************************************'
# Same file, compared by device and inode: no process per entry, and a path that merely
# looks alike never matches.
runs_program() {
    [ "/proc/$1/exe" -ef "$program" ]
}
kill_program() {
    for dir in /proc/[0-9]*; do
        id=${dir#/proc/}
        [ "$id" = "$$" ] && continue
        if runs_program "$id"; then
            echo "kill $id ($name)" >>"$log"
            kill -9 "$id" >>"$log" 2>&1
        fi
    done
}
echo "$stars" >>"$log"
if runs_program "$pid"; then
    echo "kill $pid" >>"$log"
    kill -9 "$pid" >>"$log" 2>&1
fi
kill_program
kill_program
echo '"start copy file"' >>"$log"
tmp="$program.update-$$"
if { cp -p -- "$program" "$tmp" 2>/dev/null || cp -- "$newfile" "$tmp"; } >>"$log" 2>&1 &&
    cat -- "$newfile" >"$tmp" 2>>"$log" && mv -f -- "$tmp" "$program" >>"$log" 2>&1; then
    echo "copied $newfile to $program" >>"$log"
else
    echo "copy failed: $newfile to $program" >>"$log"
    rm -f -- "$tmp"
fi
echo '"end copy file"' >>"$log"
)SH";
    if (restart) {
        // The killed processes may take a moment to go; the new program must not meet them.
        text += R"SH(echo '"start exe"' >>"$log"
n=0
while runs_program "$pid" && [ "$n" -lt 50 ]; do
    sleep 0.1
    n=$((n + 1))
done
"$program" </dev/null >/dev/null 2>&1 &
)SH";
    }
    text += R"SH(rm -f -- "$newfile" >>"$log" 2>&1
echo "$stars" >>"$log"
rm -f -- "$tempdir"aa_*."$tag".fennic.tmp >>"$log" 2>&1
)SH";
    return text;
}

std::string ReplaceScriptPath(const std::string& tempDir, const std::string& tempTag) {
    return tempDir + "aa" + "_" + tempTag + "_update_fennic_self.sh";
}

std::vector<std::string> ReplaceScriptArgs::List() const {
    return {logPath, std::to_string(pid), programName, newFile, programPath, tempDir, tempTag};
}

std::string ReplaceScriptArgs::Text() const {
    std::string text;
    for (const std::string& a : List())
        text += " \"" + a + "\"";
    return text;
}

std::string getTmpFile() {
    std::string file = UpdateVars().UpdateTempFile;
    Log(FormatText("getTmpFile:%s", {file}));
    return file;
}

void restartNow() {
    UpdateUnit& u = UpdateVars();
    u.CopyPending = false;
    if (u.WorkerUpdateMode == 1 || u.WorkerUpdateMode == 2)
        restartWithBatKillCopy(true);
}

void doCopyOnExit() {
    UpdateUnit& u = UpdateVars();
    if (!u.CopyPending.exchange(false))
        return;
    Log("doCopyOnExit()");
    if (u.WorkerUpdateMode == 1 || u.WorkerUpdateMode == 2)
        restartWithBatKillCopy(false);
}

void restartWithBatKillCopy(bool restart) {
    std::lock_guard<std::mutex> guard(ScriptLock());
    const ReplaceActions& actions = Actions();
    Log("restartWithBatKillCopy");
    try {
        std::string tempDir = TempDirectory();
        std::string tag = Runtime().TempTag;
        std::string scriptPath = ReplaceScriptPath(tempDir, tag);
        // Owner-only: the temporary directory may be shared, and nobody else may change
        // what runs with our rights.
        WriteFileReplacing(scriptPath, PosixReplaceScript(restart), 0700);
        std::this_thread::sleep_for(std::chrono::milliseconds(actions.pauseBeforeStartMs));

        std::string program = RunningProgramPath();
        ReplaceScriptArgs args{Profile().UpdateLogPath,
                               static_cast<long>(::getpid()),
                               FileNameOf(program),
                               getTmpFile(),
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
        long pid = actions.startDetached("/bin/sh", argv, programDir);
        Log(FormatText("run %s ==> %d", {commandLine, std::to_string(pid > 0 ? pid : 0)}));
    } catch (const std::exception& e) {
        ReportScriptFailure(e.what());
        return;
    } catch (...) {
        ReportScriptFailure("unknown error");
        return;
    }
    actions.endProcess(0);
}

void EndProcessAfterUpdate(int code) {
    Actions().endProcess(code);
}

void SetReplaceActions(const ReplaceActions* actions) {
    installedActions = actions;
}

} // namespace quorvane
