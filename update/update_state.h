#pragma once
// The update state file (section "setup" of the per-user INI file at updateParamPath):
// a verified download that still waits to be copied over the program survives here
// between runs.
#include "update/kept_answer.h"
#include "update/rollback.h"

#include <optional>
#include <string>

namespace quorvane {

// The "setup" row as read at start.
struct StoredUpdateState {
    int forceCopy = 0;
    std::string lastVersion;
    std::string lastChecksum; // the CRC-32 text of lastVersion's program
    std::string lastProgramPath;
    std::string lastSavedFile; // a verified download an earlier run left ("" none)
    // The last manifest answer. The state file is shared with anyone who can write the
    // temporary folder: the trust rule judges it again before it is used.
    KeptAnswer manifest;          // empty in files written before it was kept
    RolledBackRelease rolledBack; // empty when nothing was rolled back
};

// Reads the "setup" row, lets lastver replace the launcher's version text and writes the two
// start lines to the diagnostic log (the first names the row, "initloaclparam(...)"), and the
// outcome a replace script left; after the script's rollback the row's release is recorded as
// rolled back (RecordRollback). A row
// that cannot be read is logged and counts as empty. Call once on the GUI thread after
// updateLogPath and updateParamPath are set, before the worker exists.
StoredUpdateState LoadUpdateState();

// The row written after a passed version check, with the manifest answer to keep when there is
// a new one (in the same replacement of the file). Throws std::runtime_error when the file cannot
// be written.
void WritePassedCheckRow(const std::string& version, const std::string& manifestChecksum,
                         const std::string& programPath, const KeptAnswer* kept = nullptr);

// The row written after a verified download was saved to `savedFile`, and the manifest answer as
// above. Throws as above.
void WriteSavedDownloadRow(const std::string& version, const std::string& manifestChecksum,
                           const std::string& programPath, const std::string& savedFile,
                           const KeptAnswer* kept = nullptr);

// Keeps the manifest answer the check used, alone (its four keys beside the row, which they leave
// alone). Throws as above.
void WriteKeptManifest(const KeptAnswer& kept);

} // namespace quorvane
