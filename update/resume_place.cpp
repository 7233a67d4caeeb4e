#include "update/resume_place.h"

#include "base/diag_log.h"
#include "os/path_status.h"
#include "platform/paths.h"
#include "platform/resumable_download.h"

namespace quorvane {
namespace {

std::string FolderFor(const std::string& savedFile) {
    return DirectoryOf(savedFile) + "update-download/";
}

// "aa_<pid>.<tag>.fennic.tmp" -> "<tag>.fennic.tmp": the same in every run.
std::string StableNameFor(const std::string& savedFile) {
    const std::string name = FileNameOf(savedFile);
    // A name with no dot, or whose first dot is its last character, is kept whole, so the result
    // is not cut down to nothing.
    const std::size_t dot = name.find('.');
    return dot == std::string::npos || dot + 1 == name.size() ? name : name.substr(dot + 1);
}

} // namespace

std::string ResumableDownloadPath(const std::string& savedFile) {
    const std::string folder = FolderFor(savedFile);
    std::string why;
    if (!MakePrivateFolder(folder, &why)) {
        Log("download kept in memory: " + folder + " refused (" + why + ")");
        return {};
    }
    if (!why.empty())
        Log("download folder " + why + ": " + folder);
    return folder + StableNameFor(savedFile);
}

void DiscardResumableDownload(const std::string& savedFile) {
    const std::string file = FolderFor(savedFile) + StableNameFor(savedFile);
    const std::string partial = PartialFilePath(file);
    const PathStatus status = StatusOfEntry(partial);
    if (!status.exists || !status.regularFile || !status.ownedByUs)
        return;
    std::string why;
    if (!RemovePartialFile(file, &why))
        return Log("unfinished download not removed: " + partial + ": " + why);
    Log("unfinished download removed: " + partial);
}

} // namespace quorvane
