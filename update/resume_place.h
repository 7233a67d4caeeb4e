#pragma once
// Where the program's download waits between runs, so that a launcher ended mid-download asks
// the next time only for the rest: a folder "update-download/" of the user's alone beside the
// saved file (the temporary folder), the file under a name that stays the same from run to run
// (the saved file's name without its first, per-process part). It arrives as "<name>.part" with
// its validator beside it (platform/resumable_download.h), takes "<name>" once checked whole, and
// is then moved to the saved file's name.
#include <string>

namespace quorvane {

// The complete file's path for the saved file `savedFile`; the folder is made (0700) when missing.
// "" (logged) when there is no such folder of the user's own: the download then stays in memory.
std::string ResumableDownloadPath(const std::string& savedFile);

// Removes a download an earlier run left unfinished for `savedFile`, when there is one (the check
// found the program current: it will not be continued).
void DiscardResumableDownload(const std::string& savedFile);

} // namespace quorvane
