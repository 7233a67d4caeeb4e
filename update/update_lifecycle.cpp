#include "update/update_lifecycle.h"

#include "base/diag_log.h"

#include <memory>

namespace quorvane {
namespace {

std::unique_ptr<TThreadUpdateSelf>& Worker() {
    static std::unique_ptr<TThreadUpdateSelf> worker;
    return worker;
}

} // namespace

TThreadUpdateSelf* UpdateSelfThread() {
    return Worker().get();
}

void CreateUpdateWorker(const std::string& manifestRequestUrl, int updateMode,
                        const std::string& processTempName, bool autoUpdateEnabled,
                        const UpdateSettings& settings) {
    Worker() = std::make_unique<TThreadUpdateSelf>(manifestRequestUrl, updateMode, processTempName, settings);
    if (!autoUpdateEnabled)
        Worker()->MarkCheckSkipped();
}

void StartUpdateWorkerAtFirstShow(bool autoUpdateEnabled) {
    TThreadUpdateSelf* worker = UpdateSelfThread();
    if (!worker)
        return;
    if (autoUpdateEnabled) {
        Log("UpdateSelfThread.Start");
        worker->Start();
    } else {
        worker->MarkCheckSkipped();
    }
}

int UpdateWorkerState() {
    TThreadUpdateSelf* worker = UpdateSelfThread();
    return worker ? worker->State.load() : 0;
}

void FreeUpdateWorker() {
    Worker().reset();
}

} // namespace quorvane
