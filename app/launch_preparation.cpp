#include "app/launch_preparation.h"

#include "app/helper_deploy.h"
#include "app/operator_config.h"
#include "base/diag_log.h"
#include "base/failure_log.h"
#include "base/text_format.h"
#include "platform/paths.h"

#include <string>

namespace quorvane {
namespace {

// One step of the preparation: its failure is logged and does not stop the others.
template <typename F> void Step(const char* what, F&& f) {
    try {
        f();
    } catch (...) {
        LogCurrentFailure(std::string("start-up step ") + what);
    }
}

} // namespace

void ConfigureLaunch(BuildProfile& p, RuntimeValues& r, const LaunchInputs& in) {
    Step("game directory", [&] { DecideGameDir(p, r, in.programDir, in.gameRoots); });
    Step("machine identity", [&] {
        if (in.readMacAddress)
            r.macAddress = in.readMacAddress();
    });
    Log(FormatText("app param:(%s):(%s)", {r.gameDir, r.macAddress}));
    Step("operator configuration", [&] { OperatorConfigPass(p, r); });
}

void DeployLaunch(BuildProfile& p, RuntimeValues& r, const LaunchInputs& in) {
    Step("promotion report", [&] {
        if (in.startPromotionReport)
            in.startPromotionReport();
    });

    HelperRuntime runtime = ProbeHelperRuntime();
    auto payload = [&](const char* name) -> std::optional<std::string_view> {
        return in.payload ? in.payload(name) : std::nullopt;
    };
    Step("helper deployment",
         [&] { DeployHelpers(p, r, runtime, payload("reshelper"), payload("reshelper4")); });

    bool besideUpdater = PathExists(in.programDir + p.updaterExeName);
    bool besideHelper = PathExists(in.programDir + p.helperExeName);
    if (!besideUpdater && !besideHelper && !p.portalUrl.empty()) {
        Step("desktop shortcut", [&] {
            if (in.createDesktopShortcut)
                in.createDesktopShortcut();
        });
    } else {
        Step("update movie", [&] { DeployUpdateMovie(p, in.programDir, payload("resupdater")); });
    }
    if (p.clientMode == kAirClient)
        Step("air client configuration", [&] { AirClientSecondPass(p, r, in.programDir); });
    if (ShouldDeployHelpers(p, r, runtime))
        Step("helper start", [&] {
            if (in.startHelper)
                in.startHelper();
            else
                StartHelper(p, r);
        });
}

void PrepareLaunch(BuildProfile& p, RuntimeValues& r, const LaunchInputs& in) {
    ConfigureLaunch(p, r, in);
    DeployLaunch(p, r, in);
}

} // namespace quorvane
