/*
 * Keeps the launcher's rollout place, its channels and the last release listing in one INI
 * section. The path is worked out once, on construction; without a state folder it stays empty,
 * and each method then works without the file, giving an empty or fresh result. Nothing is cached
 * in the object, so each call reads the file again.
 */
#include "update/rollout_place.h"

#include "base/build_profile.h"
#include "base/diag_log.h"
#include "base/ini_file.h"
#include "update/kept_answer_ini.h"
#include "update/trust_record.h"

#include <charconv>
#include <random>

namespace quorvane {
namespace {

constexpr const char* kFileName = "update-rollout.ini";
// The release listing's last answer, beside the address it came from ("listingaddress").
constexpr KeptAnswerKeys kListingKeys{"listingetag", "listingmodified", "listingbody", "listingsig"};

// The whole text must be a number in range: "12" gives 12, while "", "12x" and "-1" give nothing.
std::optional<int> ReadPlace(const std::string& text) {
    int place = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), place);
    if (ec != std::errc() || end != text.data() + text.size() || place < 0 || place >= kShareSteps)
        return std::nullopt;
    return place;
}

int FreshPlace() {
    // Both bounds of the distribution are inclusive, hence the - 1.
    std::random_device source;
    return std::uniform_int_distribution<int>(0, kShareSteps - 1)(source);
}

} // namespace

RolloutRecord::RolloutRecord(const std::string& subject) : section_(subject) {
    const std::string folder = UpdateStateFolder();
    if (!folder.empty())
        path_ = folder + kFileName;
}

// A missing or unusable stored place is overwritten by a new draw, so this can write the file
// although it is const.
int RolloutRecord::Place() const {
    if (!path_.empty())
        if (auto kept = ReadPlace(IniReadString(path_, section_, "place", "")))
            return *kept;
    const int place = FreshPlace();
    if (path_.empty() || !IniWriteStrings(path_, section_, {{"place", std::to_string(place)}}))
        Log("rollout place not kept: a fresh one is drawn at each check");
    return place;
}

RolloutRecord LauncherRolloutRecord() {
    return RolloutRecord("launcher " + Profile().agentName + Profile().gameCode);
}

std::string RolloutRecord::ChosenChannel() const {
    const std::string chosen = path_.empty() ? std::string() : IniReadString(path_, section_, "chosen", "");
    // Any other stored text, such as a hand-edited one, counts as no choice.
    return chosen == "stable" || chosen == "beta" ? chosen : std::string();
}

bool RolloutRecord::KeepChosenChannel(const std::string& channel) const {
    return !path_.empty() && IniWriteStrings(path_, section_, {{"chosen", channel}});
}

std::string RolloutRecord::LastChannel() const {
    return path_.empty() ? std::string() : IniReadString(path_, section_, "channel", "");
}

void RolloutRecord::KeepChannel(const std::string& channel) const {
    // The file is written only when the channel differs from the stored one.
    if (!path_.empty() && LastChannel() != channel)
        IniWriteStrings(path_, section_, {{"channel", channel}});
}

KeptAnswer RolloutRecord::KeptListing(const std::string& address) const {
    // An answer is tied to its address: after a change of address the old validators must not be
    // sent to the new one.
    if (path_.empty() || IniReadString(path_, section_, "listingaddress", "") != address)
        return {};
    KeptAnswer kept = ReadKeptAnswer(path_, section_, kListingKeys);
    kept.address = address;
    return kept;
}

void RolloutRecord::KeepListing(const KeptAnswer& answer) const {
    if (path_.empty())
        return;
    // Address and answer go out in one write, so that they stay a matching pair.
    IniValues values = {{"listingaddress", answer.address}};
    AddKeptAnswer(values, kListingKeys, answer);
    // Losing it only costs the next check the whole listing.
    if (!IniWriteStrings(path_, section_, values))
        Log("release listing answer not kept: " + path_);
}

} // namespace quorvane
