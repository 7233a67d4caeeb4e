#pragma once
// What the update rule remembers between runs (update/update_trust.h): the highest release
// version and the latest release date accepted, and since when listings have been refused as
// stale (update/stale_listing.h), kept in the user's state folder
// ($XDG_STATE_HOME/quorvane/, else ~/.local/state/quorvane/) in "update-trust.ini", one section
// per thing updated and key. Not in the temporary folder: that may be shared, and a floor
// someone else can lower is no floor.
#include "update/update_trust.h"

#include <cstdint>
#include <string>

namespace quorvane {

// The state folder with a trailing '/', made (0700) when missing; "" when it is no real folder
// of this user (a link, another user's), logged.
std::string UpdateStateFolder();
// "update-trust.ini" in that folder; "" without the folder.
std::string UpdateTrustFilePath();

class TrustRecord {
public:
    // `subject` names what is updated ("launcher", "client"); the key keeps the floors of builds
    // with different keys apart.
    TrustRecord(const std::string& subject, const std::string& keyText);

    // The floor as stored, with `builtInVersion` beside it. A missing, foreign or linked file
    // gives no stored values.
    TrustFloor Read(const std::string& builtInVersion) const;
    // Keeps a trusted listing's floor and date, and ends a stale spell. False (logged by the INI
    // writer) when the file cannot be written; the next run then starts from the older floor.
    bool Keep(const TrustDecision& decision) const;
    // One more check refused a stale listing at `checkTime`: whether to tell the person now
    // (once per spell). False without a usable file: a spell that cannot be counted is not told.
    bool NoteStale(std::int64_t checkTime) const;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::string section_;
};

} // namespace quorvane
