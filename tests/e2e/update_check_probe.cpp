// The launcher's update check as the launcher runs it, with the build's update key, its state file
// in TMPDIR and its trust floor under HOME: for road tests against a real web server. Prints the
// state the check ended in, its status text and where its log is.
// Usage: update_check_probe <manifest url>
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
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <manifest url>\n", argv[0]);
        return 2;
    }
    DeriveNames(StartUpProfile());
    StartUpRuntime().tempTag = MakeTempTag(Profile());
    SetTempPaths(StartUpProfile(), StartUpRuntime(), TempDirectory());
    StoredUpdateState stored = LoadUpdateState();
    // One name for every run, so that a later run finds the download an earlier one left.
    const std::string saved = MakeProcessTempName(Runtime().tempDir, 1, Runtime().tempTag);
    UpdateSettings settings;
    settings.lowestPriority = false;
    UpdateWorker worker(argv[1], 1, saved, stored, settings);
    worker.Start();
    if (!worker.WaitFinished(std::chrono::minutes(2))) {
        std::fprintf(stderr, "the check did not finish\n");
        return 1;
    }
    const UpdateSnapshot s = worker.Snapshot();
    std::printf("state %d: %s\nlog %s\nsaved %s\n", s.state, s.statusText.c_str(),
                Profile().updateLogPath.c_str(), saved.c_str());
    return 0;
}
