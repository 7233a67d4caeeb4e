/*
 * Creates, starts and ends the update worker for its owner. With updating off, the worker is only
 * marked as skipped and Start is never called.
 */
#include "update/update_lifecycle.h"

#include "base/diag_log.h"

namespace quorvane {

std::unique_ptr<UpdateWorker> MakeUpdateWorker(const std::string& manifestRequestUrl, int updateMode,
                                               const std::string& processTempName, bool autoUpdateEnabled,
                                               StoredUpdateState stored, const UpdateSettings& settings) {
    auto worker = std::make_unique<UpdateWorker>(manifestRequestUrl, updateMode, processTempName,
                                                 std::move(stored), settings);
    if (!autoUpdateEnabled)
        worker->MarkCheckSkipped();
    return worker;
}

void StartUpdateWorkerAtFirstShow(UpdateWorker& worker, bool autoUpdateEnabled) {
    if (autoUpdateEnabled) {
        Log("UpdateSelfThread.Start");
        worker.Start();
    } else {
        worker.MarkCheckSkipped();
    }
}

std::optional<PendingUpdate> FinishUpdateWorker(std::unique_ptr<UpdateWorker> worker) {
    if (!worker)
        return std::nullopt;
    // Stopped before the pending update is taken, so a check still running cannot change it
    // afterwards. The worker is owned by this call and freed with it.
    worker->Stop();
    return worker->TakePendingUpdate();
}

} // namespace quorvane
