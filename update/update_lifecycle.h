#pragma once
// The update worker's life in one run, for the start-up code that owns it:
//
//   start-up, after the temp paths are set:   StoredUpdateState stored = LoadUpdateState();
//   start-up, normal or animation mode:       worker = MakeUpdateWorker(..., stored);
//   login window's first showing:             StartUpdateWorkerAtFirstShow(*worker, ...);
//   shutdown, after the message loop:         ApplyPendingUpdateAtExit(FinishUpdateWorker(...));
#include "update/update_worker.h"

#include <memory>
#include <optional>
#include <string>

namespace quorvane {

// Creates the worker suspended. With updating off it is marked as checked (State 2,
// Started) and never runs.
std::unique_ptr<UpdateWorker> MakeUpdateWorker(const std::string& manifestRequestUrl, int updateMode,
                                               const std::string& processTempName, bool autoUpdateEnabled,
                                               StoredUpdateState stored, const UpdateSettings& settings = {});

// Logs "UpdateSelfThread.Start" and starts the worker, or marks it as checked when updating
// is off.
void StartUpdateWorkerAtFirstShow(UpdateWorker& worker, bool autoUpdateEnabled);

// Cancels a running check, frees the worker (waiting at most the configured bound) and hands
// over the update it left. Nothing for a missing worker.
std::optional<PendingUpdate> FinishUpdateWorker(std::unique_ptr<UpdateWorker> worker);

} // namespace quorvane
