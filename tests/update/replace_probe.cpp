// A stand-in launcher for the replace-script tests. "sleep" waits to be killed (another
// running copy of the program); "replace <new file> <restart 0|1>" hands a pending copy
// to the update subsystem the way the launcher does, which ends this process; "first-run
// <program> stay|end" begins the pending first run as the start-up does (leaving its mark),
// then waits to be killed or ends at once with 1.
#include "app/startup.h"
#include "base/build_profile.h"
#include "base/runtime_values.h"
#include "platform/paths.h"
#include "update/replace_script.h"
#include "update/rollback.h"

#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    using namespace quorvane;
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "sleep") {
        for (;;)
            ::pause();
    }
    if ((command == "replace" || command == "first-run") && argc >= 4) {
        StartUpProfile().updateLogNameFormat = "aa_updateself_test_log.txt";
        StartUpProfile().updateParamNameFormat = "aa_updateself_test_param.ini";
        StartUpRuntime().tempTag = "zor_test";
        SetTempPaths(StartUpProfile(), StartUpRuntime(), TempDirectory());
    }
    if (command == "first-run" && argc >= 4) {
        BeginPendingFirstRun();
        if (std::string(argv[3]) == "stay") {
            for (;;)
                ::pause();
        }
        return 1;
    }
    if (command == "replace" && argc >= 4) {
        PendingUpdate update{argv[2], 1};
        if (std::string(argv[3]) == "1")
            ApplyUpdateNow(update, ScriptFailureReport::kLogOnly);
        else
            ApplyPendingUpdateAtExit(update);
        return 3; // only reached when no script could be started
    }
    return 2;
}
