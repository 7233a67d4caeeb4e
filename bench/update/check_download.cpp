// One whole update check as the launcher runs it: fetch the manifest, find the program
// out of date, download the new file, verify it and save it. Exits 0 when the run ended
// with a verified, saved download.
// Usage: update_check_download <manifest url> [--normal-priority] [--no-pauses]
// (TMPDIR names a fresh directory for the state file, log and download). The worker runs
// as in the launcher: at nice 19 and with its 10 ms pauses after each request and around
// the save. The two flags switch those off, to tell the cost of the work itself from the
// priority on a busy machine and from the fixed pauses.
#include "app/operator_config.h"
#include "app/startup.h"
#include "base/build_profile.h"
#include "base/runtime_values.h"
#include "platform/paths.h"
#include "update/update_state.h"
#include "update/update_worker.h"

#include <chrono>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    using namespace quorvane;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <manifest url> [--normal-priority] [--no-pauses]\n", argv[0]);
        return 2;
    }
    DeriveNames(StartUpProfile());
    StartUpRuntime().tempTag = MakeTempTag(Profile());
    SetTempPaths(StartUpProfile(), StartUpRuntime(), TempDirectory());
    StoredUpdateState stored = LoadUpdateState();
    std::string saved = MakeProcessTempName(Runtime().tempDir, 1, Runtime().tempTag);
    UpdateSettings settings;
    settings.updatePublicKey.clear(); // the local server serves no signatures
    for (int i = 2; i < argc; ++i) {
        if (std::string(argv[i]) == "--normal-priority")
            settings.lowestPriority = false;
        else if (std::string(argv[i]) == "--no-pauses")
            settings.requestPauseMs = 0;
    }
    UpdateWorker worker(argv[1], 1, saved, stored, settings);
    worker.Start();
    worker.WaitFinished(std::chrono::minutes(5));
    UpdateSnapshot s = worker.Snapshot();
    if (s.state != kUpdateAskRunNew) {
        std::fprintf(stderr, "ended in state %d: %s\n", s.state, s.statusText.c_str());
        return 1;
    }
    return 0;
}
