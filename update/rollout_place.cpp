#include "update/rollout_place.h"

#include "base/diag_log.h"
#include "base/ini_file.h"
#include "update/trust_record.h"

#include <charconv>
#include <random>

namespace quorvane {
namespace {

constexpr const char* kFileName = "update-rollout.ini";

std::optional<int> ReadPlace(const std::string& text) {
    int place = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), place);
    if (ec != std::errc() || end != text.data() + text.size() || place < 0 || place >= kShareSteps)
        return std::nullopt;
    return place;
}

int FreshPlace() {
    std::random_device source;
    return std::uniform_int_distribution<int>(0, kShareSteps - 1)(source);
}

} // namespace

RolloutRecord::RolloutRecord(const std::string& subject) : section_(subject) {
    const std::string folder = UpdateStateFolder();
    if (!folder.empty())
        path_ = folder + kFileName;
}

int RolloutRecord::Place() const {
    if (!path_.empty())
        if (auto kept = ReadPlace(IniReadString(path_, section_, "place", "")))
            return *kept;
    const int place = FreshPlace();
    if (path_.empty() || !IniWriteStrings(path_, section_, {{"place", std::to_string(place)}}))
        Log("rollout place not kept: a fresh one is drawn at each check");
    return place;
}

std::string RolloutRecord::LastChannel() const {
    return path_.empty() ? std::string() : IniReadString(path_, section_, "channel", "");
}

void RolloutRecord::KeepChannel(const std::string& channel) const {
    if (!path_.empty() && LastChannel() != channel)
        IniWriteStrings(path_, section_, {{"channel", channel}});
}

} // namespace quorvane
