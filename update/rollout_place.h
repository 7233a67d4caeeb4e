#pragma once
// What the staged rollout keeps on this machine, in "update-rollout.ini" of the user's state
// folder (update/trust_record.h): the launcher's place in every share, a random step made once and
// never sent anywhere, the channel of the last check (so that leaving beta is told apart
// from an offer that is simply old), and the release listing's last answer with its signature, so
// that a launcher kept back asks "changed since?" at its next check and costs a 304.
#include "update/kept_answer.h"
#include "update/release_listing.h"

#include <optional>
#include <string>

namespace quorvane {

class RolloutRecord {
public:
    // `subject` keeps builds of different operators apart.
    explicit RolloutRecord(const std::string& subject);

    // The place, made (uniformly random, 0 to kShareSteps - 1) and kept at the first call. Without
    // a usable state folder a fresh place is made each run (logged): the launcher is then in a
    // share by chance at each check, which still gives the share on average.
    int Place() const;
    // The channel the person chose ("quorvane --channel", app/channel_choice.h); "" none: the
    // operator configuration's holds.
    std::string ChosenChannel() const;
    // False when it cannot be kept (no state folder, the file not writable).
    bool KeepChosenChannel(const std::string& channel) const;
    // The channel the last check asked ("" none recorded).
    std::string LastChannel() const;
    void KeepChannel(const std::string& channel) const;
    // The listing's last answer (empty when none, or when kept for another address); judged again
    // before it is used.
    KeptAnswer KeptListing(const std::string& address) const;
    void KeepListing(const KeptAnswer& answer) const;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::string section_;
};

// The launcher's record: its section names the operator build (Profile()'s agent and game).
RolloutRecord LauncherRolloutRecord();

} // namespace quorvane
