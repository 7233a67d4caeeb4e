/*
 * Stores the accepted version floor, its release date and the current stale spell in an INI file
 * below the user's state folder. The folder is checked when a record is constructed; if it is
 * refused the path stays empty, reads give no stored values and writes return false. Accepting a
 * listing and noting a stale one share the same section, and the first wipes what the second
 * counts.
 */
#include "update/trust_record.h"

#include "base/diag_log.h"
#include "base/ini_file.h"
#include "os/path_status.h"
#include "signing/release_date.h"
#include "update/stale_listing.h"

#include <cstdlib>
#include <filesystem>

namespace quorvane {
namespace {

constexpr const char* kFileName = "update-trust.ini";

std::string WithSlash(std::string s) {
    if (s.empty() || s.back() != '/')
        s += '/';
    return s;
}

std::string StateHome() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // Only absolute paths are accepted; a relative value falls through to HOME.
    if (state && *state == '/')
        return WithSlash(state);
    const char* home = std::getenv("HOME");
    if (home && *home == '/')
        return WithSlash(home) + ".local/state/";
    return {};
}

} // namespace

std::string UpdateStateFolder() {
    const std::string home = StateHome();
    if (home.empty()) {
        Log("update state folder unknown: neither XDG_STATE_HOME nor HOME is set");
        return {};
    }
    const std::string folder = home + "quorvane";
    std::error_code ec;
    if (!StatusOfEntry(folder).exists) {
        // Errors here are not looked at, because the status taken again below decides whether the
        // folder can be used.
        std::filesystem::create_directories(folder, ec);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
    }
    const PathStatus st = StatusOfEntry(folder);
    // symlink_status does not follow links, so a link to a folder is refused as well.
    if (!st.exists || !std::filesystem::is_directory(std::filesystem::symlink_status(folder, ec))) {
        Log("update state folder refused (missing or not a folder): " + folder);
        return {};
    }
    if (!st.ownedByUs) {
        Log("update state folder refused (owned by user " + std::to_string(st.owner) + "): " + folder);
        return {};
    }
    return folder + "/";
}

TrustRecord::TrustRecord(const std::string& subject, const std::string& keyText)
    : section_(subject + " " + keyText) {
    const std::string folder = UpdateStateFolder();
    if (!folder.empty())
        path_ = folder + kFileName;
}

TrustFloor TrustRecord::Read(const std::string& builtInVersion) const {
    TrustFloor floor;
    floor.builtInVersion = builtInVersion;
    if (path_.empty())
        return floor;
    floor.storedVersion = IniReadString(path_, section_, "floor", "");
    floor.storedReleaseDate = IniReadString(path_, section_, "released", "");
    return floor;
}

bool TrustRecord::Keep(const TrustDecision& decision) const {
    // Only a trusted decision that carries a floor may change the file, so a refused listing
    // cannot move it.
    if (path_.empty() || decision.verdict != TrustVerdict::kTrusted || decision.newFloorVersion.empty())
        return false;
    // Emptying the stale keys in the same write ends the spell: an empty "stalesince" leaves the
    // next one without a start.
    return IniWriteStrings(path_, section_,
                           {{"floor", decision.newFloorVersion},
                            {"released", decision.newReleaseDate},
                            {"stalesince", ""},
                            {"stalereported", ""}});
}

bool TrustRecord::NoteStale(std::int64_t checkTime) const {
    if (path_.empty())
        return false;
    StaleListingRecord before;
    // A date that cannot be parsed leaves `since` unset, which starts the count at this check.
    if (auto since = signing::ReleaseDateSeconds(IniReadString(path_, section_, "stalesince", "")))
        before.since = *since;
    before.reported = IniReadString(path_, section_, "stalereported", "") == "1";
    const StaleListingStep step = NoteStaleListing(before, checkTime);
    // `since` is always set here: the step either keeps a present one or puts in checkTime. If the
    // write fails the notice is held back, since the file could not remember that it was given.
    if (!IniWriteStrings(path_, section_,
                         {{"stalesince", signing::ReleaseDateAt(*step.record.since)},
                          {"stalereported", step.record.reported ? "1" : ""}}))
        return false;
    return step.reportNow;
}

} // namespace quorvane
