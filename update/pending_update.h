#pragma once
// A verified new program that waits to replace the running one. The update worker makes it and
// hands it over once (UpdateWorker::TakePendingUpdate); whoever holds it decides when the
// replace script runs (update/replace_script.h).
#include <string>

namespace quorvane {

struct PendingUpdate {
    std::string file;   // the verified download, owner-only, in the temporary folder
    int updateMode = 0; // the worker's updateMode: only 1 and 2 may apply it

    bool MayApply() const { return updateMode == 1 || updateMode == 2; }
};

} // namespace quorvane
