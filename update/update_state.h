#pragma once
// The update state file (section "setup" of the per-user INI file at UpdateParamPath):
// a verified download that still waits to be copied over the program survives here
// between runs.
#include <string>

namespace quorvane {

// Reads the five "setup" keys into the update unit, lets lastver replace the launcher's
// version text and lastmd5 seed the cached own checksum, records the calling thread as
// the GUI thread and writes the two start lines to the diagnostic log. Call once on the
// GUI thread after UpdateLogPath and UpdateParamPath are set, before the worker exists.
void initloaclparam();

// The row written after a passed version check; also clears the pending entry in memory.
// Throws std::runtime_error when the file cannot be written.
void WritePassedCheckRow(const std::string& version, const std::string& manifestChecksum,
                         const std::string& programPath);

// The row written after a verified download was saved to `savedFile`. Throws as above.
void WriteSavedDownloadRow(const std::string& version, const std::string& manifestChecksum,
                           const std::string& programPath, const std::string& savedFile);

} // namespace quorvane
