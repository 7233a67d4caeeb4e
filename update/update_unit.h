#pragma once
// What the update unit remembers during one run: the pending entry of the update state
// file as read at start, the cached checksum of the running program, and what the worker
// leaves behind for the progress window, the replace script and the server-name lookup.
//
// Threading: the worker thread writes UpdateTempFile, SelfChecksum and CopyPending while
// it runs and publishes each step through its atomic State; the GUI thread reads them only
// after it has seen the matching State. The two texts other threads may read at any time
// (the launcher version and the manifest's server-info address) live in base/session_state.h.
#include "base/session_state.h"

#include <atomic>
#include <string>
#include <thread>

namespace quorvane {

struct UpdateUnit {
    // The "setup" section of the update state file, as read by initloaclparam.
    int ForceCopy = 0;
    std::string LastVer;
    std::string LastMd5;
    std::string LastSrcPath;
    std::string LastUpdateTmp;
    // Checksum text of the running program file; "" until computed or seeded from lastmd5.
    std::string SelfChecksum;
    // Where a download is saved and what the replace script copies.
    std::string UpdateTempFile;
    // The UpdateMode the worker was created with; only 1 and 2 may save and apply a download.
    int WorkerUpdateMode = 0;
    // A verified new version waits in UpdateTempFile; cleared when a script is started.
    std::atomic<bool> CopyPending{false};
    // The thread that shows dialogs (the GUI thread); recorded by initloaclparam.
    std::thread::id GuiThread;
};

UpdateUnit& UpdateVars();

// Clears every unit value (tests start each case from a fresh unit).
void ResetUpdateUnit();

} // namespace quorvane
