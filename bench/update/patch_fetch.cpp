// One update check as the launcher runs it, with the build's update key, whose running program is
// the file given: against a release with small updates, it takes the patch from that program when
// the release lists one, else the whole program. Prints what it saved and exits 0 when the check
// ended with a verified, saved program (TMPDIR and HOME name fresh folders).
// Usage: update_patch_fetch <manifest url> <running program>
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
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <manifest url> <running program>\n", argv[0]);
        return 2;
    }
    DeriveNames(StartUpProfile());
    StartUpRuntime().tempTag = MakeTempTag(Profile());
    SetTempPaths(StartUpProfile(), StartUpRuntime(), TempDirectory());
    const std::string saved = MakeProcessTempName(Runtime().tempDir, 1, Runtime().tempTag);
    UpdateSettings settings;
    settings.lowestPriority = false;
    settings.patchBasePath = argv[2];
    UpdateWorker worker(argv[1], 1, saved, LoadUpdateState(), settings);
    worker.Start();
    worker.WaitFinished(std::chrono::minutes(5));
    const UpdateSnapshot s = worker.Snapshot();
    if (s.state != kUpdateAskApplyNow) {
        std::fprintf(stderr, "ended in state %d: %s\n", s.state, s.statusText.c_str());
        return 1;
    }
    std::printf("%s\n", saved.c_str());
    return 0;
}
