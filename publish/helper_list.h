#pragma once
// The resource helper's version list ("updatelist.dat") for a content folder: one zlib stream of
// entries path -> MD5 text, in the form the helper reads.
//
// Keys are the files' paths below the folder with "/" between parts, in lower case: the helper looks
// requests up in lower case, so a key with capitals would never match. Two files whose paths differ
// only in case cannot both be listed and are refused.
#include "resource_helper/md5_list_format.h"

#include <optional>
#include <string>

namespace quorvane::publish {

// path -> MD5 of every regular file below `contentDir`, except the file `skip` (the list itself
// when it is written into the folder).
std::optional<std::map<std::string, std::string>> ListContent(const std::string& contentDir,
                                                              const std::string& skip, std::string* error);

// Writes the list of `contentDir` to `outFile` (whole or not at all).
bool PublishHelperList(const std::string& contentDir, const std::string& outFile, std::string* error);

// Reads a list back with the helper's reader; with a `contentDir`, also checks that it names exactly
// the folder's files with their current digests.
std::optional<quorvane::helper::Md5Map> VerifyHelperList(const std::string& listFile,
                                                         const std::string& contentDir, std::string* error);

} // namespace quorvane::publish
