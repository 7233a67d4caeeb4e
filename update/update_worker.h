#pragma once
// The update worker: once per run, on a thread of its own at the lowest priority, it
// fetches the version manifest, compares the published checksum with the running
// program's, downloads and verifies a new version, parks it in a temporary file and
// records it in the update state file. The GUI polls its fields; it never calls the GUI.
// What it leaves to apply is a PendingUpdate it hands over once.
#include "signing/update_public_key.h"
#include "update/pending_update.h"
#include "update/update_state.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace quorvane {

// Time-outs and limits of the worker's two requests. A stalled or silent server fails the
// request after these; freeing a running worker cancels its request and waits at most
// freeWaitMs.
struct UpdateSettings {
    long connectTimeoutMs = 10000;
    // A request fails when no byte arrives for this long.
    long stallTimeoutSeconds = 30;
    // The manifest is a few bytes; its whole request is bounded too.
    long manifestTimeoutMs = 60000;
    std::size_t maxManifestBytes = 1u << 20;
    std::size_t maxDownloadBytes = 256u << 20;
    // The program's download goes on after a dropped connection: requests in all, and the pause
    // before the second (doubling, with jitter, up to 8 s).
    int downloadTries = 5;
    int firstRetryPauseMs = 500;
    int requestPauseMs = 10;
    int restartPauseMs = 500;
    int freeWaitMs = 3000;
    // Run the thread at the lowest scheduling priority (nice 19).
    bool lowestPriority = true;
    // The Ed25519 key (base64) the manifest and the program must be signed with; empty:
    // unsigned updates.
    std::string updatePublicKey = signing::kUpdatePublicKey;
    // Called on the worker thread with every State it enters (diagnostics, tests).
    std::function<void(int state)> onStateChange;
};

// One consistent view of what the progress window shows.
struct UpdateSnapshot {
    bool started = false;
    int state = 0;
    std::string statusText;
    std::int64_t workMax = -1;
    std::int64_t workPos = -1;
    // Set with the failure of a check whose manifest has been refused as stale (run out, dated
    // ahead of the clock) for long enough that the person is told, once (update/stale_listing.h).
    bool staleListingNotice = false;
};

// State values (see the progress window for what each shows).
enum UpdateStateValue : int {
    kUpdateCreated = 0,
    kUpdateFetchingManifest = 1,
    kUpdateCurrent = 2,
    kUpdateDownloading = 3,
    kUpdateDownloaded = 4,
    kUpdateSaved = 5,
    kUpdateAskRunNew = 6,
    kUpdateAskApplyNow = 7,
    kUpdateRestarting = 8,
    kUpdateFailed = -1,
    kUpdateFailedFinished = -2,
};

class UpdateWorker {
    struct Shared;

public:
    // Created suspended (State 0, "启动版本检查"). A download is saved to `tempFileName`;
    // `stored` is the state file's row as read at start (a download an earlier run left, the
    // program's checksum it recorded).
    UpdateWorker(std::string manifestUrl, int updateMode, std::string tempFileName, StoredUpdateState stored,
                 UpdateSettings settings = {});
    // Stop().
    ~UpdateWorker();
    UpdateWorker(const UpdateWorker&) = delete;
    UpdateWorker& operator=(const UpdateWorker&) = delete;

    // Runs the check on its thread; a second call does nothing.
    void Start();
    // Updating is off: State 2 and Started, and the thread never runs.
    void MarkCheckSkipped();

    // Waits for the thread to finish its sequence (tests and shutdown).
    bool WaitFinished(std::chrono::milliseconds limit) const;
    // Cancels a running request and waits for the thread, at most settings.freeWaitMs; a
    // thread that has not finished by then is left to end on its own.
    void Stop();

    // The verified new version the check left, once: later calls give nothing until the
    // worker leaves another. Safe from any thread.
    std::optional<PendingUpdate> TakePendingUpdate();

    UpdateSnapshot Snapshot() const;
    std::string StatusText() const;
    std::string CurrentUrl() const;
    std::int64_t WorkMax() const;
    std::int64_t WorkPos() const;

    const std::string manifestUrl;

private:
    std::shared_ptr<Shared> shared_;
    std::thread thread_;

public:
    // Read without a lock by the login window's load watch and the progress window.
    const std::atomic<int>& state;
    const std::atomic<bool>& started;
};

} // namespace quorvane
