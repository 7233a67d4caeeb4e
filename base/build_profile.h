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
    std::string ContentServerHost;
    std::string PortalHost;
    // Game hosts a hand-off may trust besides the operator's own, as the operator configuration
    // names them ("gamehosts", patterns separated by ","): "host", "host:port", "*.domain".
    std::string OperatorGameHosts;
    // The update channel the operator configuration names ("channel": "stable" or "beta"; anything
    // else reads as stable).
    std::string UpdateChannel = "stable";

    std::string AniExeName = "fennic_ZorDesktopAniS5.exe";
    std::string AutorunValueName = "fennic_brisdal_zor_loginexe_5";
    std::string FlashCheckUrl;
    std::string FlashCheckPage = "checkflashver.php";
    std::string LoginValueElementId;
    std::string UpdaterExeName = "tzupdatezor.exe";
    std::string GameCode = "zor";
    std::string AgentName = "苇舟";
    std::string AgentTitleName = "苇舟";
    // A login navigation to this page hands the game off to the game window.
    std::string HandOffPage = "fennic_gameboot.php?";
    // An address of this page names the zone entered ("zoneid"); in the game window it is the
    // game's own boot.
    std::string ZonePage = "fennic_gameboot.php?";
    std::string AirGameBootPage = "fennic_airgameboot.php?";
    // A game-boot address carrying this stays in the login window (air client builds only).
    std::string KeepInLoginMarker = "&iswd=1";
    std::string UpdateLogNameFormat = "aa_updateself_%s%s_log.txt";
    std::string UpdateParamNameFormat = "aa_updateself_%s%s_param.ini";
    std::string VersionManifestUrl;
    std::string TitleFormat = "%s星砂录";
    std::string ZoneTitleFormat = "%s-星砂录-%%s区";
    std::string PortalUrlSlashed;
    std::string LoginPortalUrl;
    std::string PortalUrl;
    std::string PortalUrlDoubled;
    std::string BuildPmId = "2015003061214";
    std::string BbsUrl;
    std::string RechargeUrl;
    std::string SupportUrl;
    std::string MainSiteUrl;
    std::string LauncherTitleFormat = "%s星砂录极速登录器";
    std::string ServerInfoUrlFormat;
    std::string AdReportUrl;
    bool AniAutoStartGame = false;
    bool AniRegisterAutorun = false;
    int ClientMode = kBrowserClient;
    bool UseGameDir = true;
    bool DesktopAniEnabled = false;
    bool CloseButtonHides = false;
    std::string PromotionId;
    std::string GameAdPmId;
    std::string LauncherVersion = "1.0.8.0";
    std::string UpdateLogPath = "./aa_updateself_log.txt";
    std::string UpdateParamPath = "./aa_updateself_param.ini";
    std::string HelperExeName = "zorhelper.exe";
    std::string Helper4ExeName = "zorhelper4.exe";
    std::string ActiveHelperExeName = "zorhelper.exe";
    std::string UpdateMovieName = "update.swf";
    std::string GameDirSuffix = "vamogame/zor/";
    std::string OperatorConfigName = "pm_config.ini";
    std::string LoginErrorStatusText;
    std::string AniRunArguments = " autorun=1&noupdate=1&startani=1";
    std::string AniStartArguments = " startani=1&noupdate=1";
    int UpdateMode = 1;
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
