#include "app/terminal_switches.h"

#include "base/build_profile.h"

namespace quorvane {
namespace {

std::string VersionText() {
    return "quorvane " + BuildProfile{}.launcherVersion + "\n";
}

} // namespace

std::string HelpText(const std::string& version) {
    return "quorvane " + version +
           " - login client for the game\n"
           "\n"
           "Usage: quorvane [KEY=VALUE[&KEY=VALUE...]]\n"
           "       quorvane --rollback\n"
           "       quorvane --help | --version\n"
           "\n"
           "Keys (one argument, joined by '&'):\n"
           "  noupdate=1    start without checking for a newer launcher\n"
           "  startani=1    run as the animated desktop picture (where the build enables it)\n"
           "  autorun=1     the start came from the log-on autorun entry\n"
           "\n"
           "Switches:\n"
           "  --rollback    put back the program that the last self-update replaced\n"
           "  --help, -h    print this text and exit\n"
           "  --version     print the version and exit\n"
           "\n"
           "The launcher needs a display: an X11 or Wayland session (DISPLAY or WAYLAND_DISPLAY);\n"
           "QT_QPA_PLATFORM chooses Qt's platform plug-in explicitly.\n";
}

std::optional<TerminalAnswer> AnswerTerminal(const std::vector<std::string>& args,
                                             const DisplayEnvironment& env) {
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h")
            return TerminalAnswer{HelpText(BuildProfile{}.launcherVersion), "", 0};
        if (a == "--version")
            return TerminalAnswer{VersionText(), "", 0};
    }
    // The first argument is otherwise a query string, which never starts with a dash.
    for (const std::string& a : args) {
        if (a.size() > 1 && a.front() == '-' && a != "--rollback")
            return TerminalAnswer{"", "quorvane: unknown option '" + a + "' (see quorvane --help)\n", 2};
    }
    if (!DisplayReachable(env))
        return TerminalAnswer{
            "", "quorvane: no display to show windows on (neither DISPLAY nor WAYLAND_DISPLAY reaches one)\n",
            1};
    return std::nullopt;
}

} // namespace quorvane
