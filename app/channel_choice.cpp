/*
 * Checks the value after the first "--channel", stores it in the rollout record and words the
 * outcome for the terminal. The answer carries 2 for a bad value, 1 when the choice could not be
 * stored and 0 on success.
 */
#include "app/channel_choice.h"

#include "update/rollout_place.h"

#include <algorithm>

namespace quorvane {

std::optional<TerminalAnswer> AnswerChannelChoice(const std::vector<std::string>& args) {
    const auto at = std::find(args.begin(), args.end(), "--channel");
    if (at == args.end())
        return std::nullopt;
    // With "--channel" as the last argument there is nothing to read, so the value becomes empty
    // and is refused below like any unknown name.
    const std::string channel = at + 1 == args.end() ? std::string() : *(at + 1);
    if (channel != "stable" && channel != "beta")
        return TerminalAnswer{"", "quorvane: --channel takes stable or beta (see quorvane --help)\n", 2};
    const RolloutRecord record = LauncherRolloutRecord();
    if (!record.KeepChosenChannel(channel))
        return TerminalAnswer{"",
                              "quorvane: the channel cannot be kept: no usable state folder (" +
                                  (record.Path().empty() ? std::string("none") : record.Path()) + ")\n",
                              1};
    return TerminalAnswer{"update channel: " + channel +
                              (channel == "beta" ? ": the next update check asks the beta channel\n"
                                                 : ": the next stable release at least as new as this "
                                                   "program is taken\n"),
                          "", 0};
}

} // namespace quorvane
