// One whole update check as the launcher runs it: fetch the manifest, find the program
// out of date, download the new file, verify it and save it. Exits 0 when the run ended
// with a verified, saved download. Usage: update_check_download <manifest url>
// (TMPDIR names a fresh directory for the state file, log and download).
#include "app/agentdef.h"
#include "app/runtime_values.h"
#include "app/startup.h"
#include "platform/paths.h"
#include "update/update_state.h"
#include "update/updateself.h"

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    using namespace quorvane;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <manifest url>\n", argv[0]);
        return 2;
    }
    Runtime().TempTag = MakeTempTag(Profile());
    SetTempPaths(Profile(), Runtime(), TempDirectory());
    initloaclparam();
    std::string saved = MakeProcessTempName(Runtime().TempDir, 1, Runtime().TempTag);
    TThreadUpdateSelf worker(argv[1], 1, saved);
    worker.Start();
    worker.WaitFinished(std::chrono::minutes(5));
    UpdateSnapshot s = worker.Snapshot();
    if (s.State != kUpdateAskRunNew) {
        std::fprintf(stderr, "ended in state %d: %s\n", s.State, s.StatusText.c_str());
        return 1;
    }
    return 0;
}
