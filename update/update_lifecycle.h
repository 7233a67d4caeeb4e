#pragma once
// The update subsystem's entry points for start-up, the login window and shutdown.
//
//   start-up, after the temp paths are set:   initloaclparam();            (update_state.h)
//   start-up, normal or animation mode:       CreateUpdateWorker(Runtime().ManifestRequestUrl,
//                                                 Profile().UpdateMode, Runtime().ProcessTempName,
//                                                 Runtime().AutoUpdateEnabled);
//   login window's first showing:             StartUpdateWorkerAtFirstShow(Runtime().AutoUpdateEnabled);
//   load watch:                               UpdateWorkerState()
//   shutdown, after the message loop:         FreeUpdateWorker(); ... doCopyOnExit();  (replace_script.h)
#include "update/updateself.h"

#include <string>

namespace quorvane {

// The one worker of this run, or nullptr before CreateUpdateWorker / after FreeUpdateWorker.
TThreadUpdateSelf* UpdateSelfThread();

// Creates the worker suspended. With updating off it is marked as checked (State 2,
// Started) and never runs.
void CreateUpdateWorker(const std::string& manifestRequestUrl, int updateMode,
                        const std::string& processTempName, bool autoUpdateEnabled,
                        const UpdateSettings& settings = {});

// Logs "UpdateSelfThread.Start" and starts the worker, or marks it as checked when
// updating is off. Safe to call when no worker exists.
void StartUpdateWorkerAtFirstShow(bool autoUpdateEnabled);

// The worker's State; 0 when there is no worker.
int UpdateWorkerState();

// Cancels a running check and frees the worker, waiting at most the configured bound.
void FreeUpdateWorker();

} // namespace quorvane
