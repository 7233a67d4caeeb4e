/*
 * Walks a content folder into a map from lower-case relative path to MD5 text, and uses the same
 * walk to write the helper's list and to check one. PublishHelperList serializes and deflates the
 * map and stages the result as a single file. VerifyHelperList reads a list back and, given a
 * folder, walks it afresh and compares the two.
 */
#include "publish/helper_list.h"

#include "client_updater/digest_text.h"
#include "publish/staged_output.h"
#include "resource_helper/request_text.h"
#include "signing/mapped_file.h"

#include <filesystem>

namespace quorvane::publish {

namespace fs = std::filesystem;

namespace {

bool Fail(std::string* error, std::string reason) {
    if (error)
        *error = std::move(reason);
    return false;
}

// Brings two spellings of one file, such as "a/../b.dat" and "b.dat", to the same text so that
// ListContent can compare them as strings. weakly_canonical also accepts a path that does not
// exist yet, as the list file may not on a first run. On an error the path comes back as given.
std::string Absolute(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
    return ec ? path : p.string();
}

} // namespace

std::optional<std::map<std::string, std::string>> ListContent(const std::string& contentDir,
                                                              const std::string& skip, std::string* error) {
    std::error_code ec;
    if (!fs::is_directory(contentDir, ec)) {
        Fail(error, contentDir + ": not a readable folder");
        return std::nullopt;
    }
    const std::string skipPath = skip.empty() ? std::string() : Absolute(skip);
    std::map<std::string, std::string> entries;
    fs::recursive_directory_iterator it(contentDir, ec), end;
    // When a step fails, increment(ec) turns the iterator into the end iterator and the loop
    // simply stops. The test of ec after the loop is what tells a broken walk from a finished one.
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code entryError;
        if (!it->is_regular_file(entryError) ||
            (!skipPath.empty() && Absolute(it->path().string()) == skipPath))
            continue;
        const std::string relative = it->path().lexically_relative(contentDir).generic_string();
        const std::string key = quorvane::helper::AsciiLower(relative);
        if (key.size() > quorvane::helper::kMaxEntryField) {
            Fail(error, relative + ": path longer than " + std::to_string(quorvane::helper::kMaxEntryField) +
                            " bytes");
            return std::nullopt;
        }
        auto file = signing::MappedFile::Open(it->path().string(), error);
        if (!file)
            return std::nullopt;
        // emplace keeps the first entry and reports the second: "UI/A.png" and "ui/a.png" both
        // give the key "ui/a.png", and the whole listing is refused.
        if (!entries.emplace(key, updater::Md5Hex(file->Bytes())).second) {
            Fail(error, relative + ": another file has the same path in lower case");
            return std::nullopt;
        }
    }
    if (ec) {
        Fail(error, contentDir + ": " + ec.message());
        return std::nullopt;
    }
    return entries;
}

bool PublishHelperList(const std::string& contentDir, const std::string& outFile, std::string* error) {
    auto entries = ListContent(contentDir, outFile, error);
    if (!entries)
        return false;
    std::size_t skipped = 0;
    const std::string list =
        quorvane::helper::DeflateList(quorvane::helper::SerializeListEntries(*entries, &skipped));
    // A single dropped entry fails the run before anything is staged, so an incomplete list is not
    // written.
    if (skipped != 0)
        return Fail(error, "entries too long for the list format");
    StagedOutput out(ParentDir(outFile));
    return out.Add(BaseName(outFile), list, error) && out.Commit(error);
}

std::optional<quorvane::helper::Md5Map> VerifyHelperList(const std::string& listFile,
                                                         const std::string& contentDir, std::string* error) {
    auto file = signing::MappedFile::Open(listFile, error);
    if (!file)
        return std::nullopt;
    quorvane::helper::Md5Map list;
    std::string reason;
    if (!quorvane::helper::ReadList(file->Bytes(), list, reason)) {
        Fail(error, listFile + ": " + reason);
        return std::nullopt;
    }
    if (contentDir.empty())
        return list;
    auto content = ListContent(contentDir, listFile, error);
    if (!content)
        return std::nullopt;
    for (const auto& [key, md5] : *content) {
        auto found = list.find(key);
        if (found == list.end()) {
            Fail(error, listFile + ": does not list " + key);
            return std::nullopt;
        }
        if (found->second != md5) {
            Fail(error, listFile + ": " + key + " has changed since the list was made");
            return std::nullopt;
        }
    }
    // Every folder file has been found in the list by now, so only surplus names can make the
    // sizes differ: three listed against two present is refused.
    if (list.size() != content->size()) {
        Fail(error, listFile + ": lists files the folder does not have");
        return std::nullopt;
    }
    return list;
}

} // namespace quorvane::publish
