#pragma once
// The fixed constants of one operator build. A value type so tests can build variants;
// the program carries exactly one, `Profile()`, made from `ReferenceProfile()`.
#include <cstdint>
#include <string>

namespace quorvane {

// The kind of client a build starts (BuildProfile::ClientMode): the game in the launcher's
// browser, or the separate air client the client updater starts.
enum ClientKind : int { kBrowserClient = 5, kAirClient = 6 };

struct BuildProfile {
    std::string contentServerHost;
    std::string portalHost;
    // Game hosts a hand-off may trust besides the operator's own, as the operator configuration
    // names them ("gamehosts", patterns separated by ","): "host", "host:port", "*.domain".
    std::string operatorGameHosts;

    std::string aniExeName = "fennic_ZorDesktopAniS5.exe";
    std::string autorunValueName = "fennic_brisdal_zor_loginexe_5";
    std::string flashCheckUrl;
    std::string flashCheckPage = "checkflashver.php";
    std::string loginValueElementId;
    std::string updaterExeName = "tzupdatezor.exe";
    std::string gameCode = "zor";
    std::string agentName = "苇舟";
    std::string agentTitleName = "苇舟";
    // A login navigation to this page hands the game off to the game window.
    std::string handOffPage = "fennic_gameboot.php?";
    // An address of this page names the zone entered ("zoneid"); in the game window it is the
    // game's own boot.
    std::string zonePage = "fennic_gameboot.php?";
    std::string airGameBootPage = "fennic_airgameboot.php?";
    // A game-boot address carrying this stays in the login window (air client builds only).
    std::string keepInLoginMarker = "&iswd=1";
    std::string updateLogNameFormat = "aa_updateself_%s%s_log.txt";
    std::string updateParamNameFormat = "aa_updateself_%s%s_param.ini";
    std::string versionManifestUrl;
    std::string titleFormat = "%s星砂录";
    std::string zoneTitleFormat = "%s-星砂录-%%s区";
    std::string portalUrlSlashed;
    std::string loginPortalUrl;
    std::string portalUrl;
    std::string portalUrlDoubled;
    std::string buildPmId = "2015003061214";
    std::string bbsUrl;
    std::string rechargeUrl;
    std::string supportUrl;
    std::string mainSiteUrl;
    std::string launcherTitleFormat = "%s星砂录极速登录器";
    std::string serverInfoUrlFormat;
    std::string adReportUrl;
    bool aniAutoStartGame = false;
    bool aniRegisterAutorun = false;
    int clientMode = kBrowserClient;
    bool useGameDir = true;
    bool desktopAniEnabled = false;
    bool closeButtonHides = false;
    std::string promotionId;
    std::string gameAdPmId;
    std::string launcherVersion = "1.0.8.0";
    std::string updateLogPath = "./aa_updateself_log.txt";
    std::string updateParamPath = "./aa_updateself_param.ini";
    std::string helperExeName = "zorhelper.exe";
    std::string helper4ExeName = "zorhelper4.exe";
    std::string activeHelperExeName = "zorhelper.exe";
    std::string updateMovieName = "update.swf";
    std::string gameDirSuffix = "vamogame/zor/";
    std::string operatorConfigName = "pm_config.ini";
    std::string loginErrorStatusText;
    std::string aniRunArguments = " autorun=1&noupdate=1&startani=1";
    std::string aniStartArguments = " startani=1&noupdate=1";
    int updateMode = 1;
};

// The reference values with the two hosts given; every address is derived from them.
BuildProfile MakeProfile(const std::string& contentServerHost, const std::string& portalHost);

// The reference build with the hosts this program was configured with.
BuildProfile ReferenceProfile();

// The one profile of the running program, as start-up left it.
const BuildProfile& Profile();

// Start-up's way in: the launcher builds the profile and the start-up values before its first
// window (tests build theirs the same way), then freezes them. A write after that is a program
// error: it is logged and the process aborts, so no window or worker ever sees a profile change
// under it.
BuildProfile& StartUpProfile();
void FreezeLaunchConfiguration();
bool LaunchConfigurationFrozen();
// Logs the late write of `what` and aborts.
[[noreturn]] void AbortOnLateConfigurationWrite(const char* what);

} // namespace quorvane
