/*
 * Exercises how the launcher's profile is built and then adjusted: names derived from the
 * operator, window layout from an ini text, the drive and folder for the game, and the operator's
 * config file in that folder. The file is read and written back in one pass, so the tests check
 * both the profile in memory and the keys on disk. Real temporary folders are used throughout,
 * while drive sizes are passed in as plain numbers.
 */
#include "app/operator_config.h"
#include "base/ini_file.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace quorvane {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

constexpr std::uint64_t kMb = 1048576;

// There is no [setup] section here, so loading it leaves the addresses from MakeProfile in force.
// Both version coordinates are -1, which hides the version label.
const char* kReferenceLayout = "[iesetup]\r\nx=299\r\ny=189\r\nw=847\r\nh=487\r\nverx=-1\r\nvery=-1\r\n"
                               "closex=1144\r\nclosey=198\r\nminx=1144\r\nminy=259\r\nlogingame_url=\r\n"
                               "air_logingame_url=\r\ng_sendad_url=";

// Gives a fresh profile for each use; the functions under test change the one they are given, so
// sharing it would carry results between cases.
BuildProfile Derived() {
    BuildProfile p = MakeProfile("content.test", "portal.test");
    LoadOperatorConfig(p, kReferenceLayout);
    return p;
}

TEST(DerivedNames, FillTheTemplates) {
    BuildProfile p = Derived();
    EXPECT_EQ(p.operatorConfigName, "苇舟_pm_config.ini");
    EXPECT_EQ(p.updateLogNameFormat, "aa_updateself_苇舟zor_log.txt");
    EXPECT_EQ(p.updateParamNameFormat, "aa_updateself_苇舟zor_param.ini");
    EXPECT_EQ(p.versionManifestUrl, "http://content.test/zorloginexeweb/苇舟/loginver.html");
    EXPECT_EQ(p.titleFormat, "苇舟星砂录");
    EXPECT_EQ(p.zoneTitleFormat, "苇舟-星砂录-%s区");
    EXPECT_EQ(p.launcherTitleFormat, "苇舟星砂录极速登录器");
    EXPECT_EQ(p.portalUrlDoubled, "http://http://portal.test/micro");
    EXPECT_EQ(p.portalUrlSlashed, "/http://portal.test/micro");
}

TEST(LayoutProfile, ReferenceAndEdgeValues) {
    LayoutPlan plan = PlanLayout(ReadLayoutProfile(kReferenceLayout));
    ASSERT_TRUE(plan.browser);
    EXPECT_EQ(plan.browser->left, 299);
    EXPECT_EQ(plan.browser->height, 487);
    EXPECT_TRUE(plan.hideVersionLabel);
    EXPECT_EQ(plan.closeButton->x, 1144);
    EXPECT_EQ(plan.minimiseButton->y, 259);

    // A single zero, here y, drops the whole browser rectangle. The version label has ordinary
    // coordinates this time and is placed instead of hidden.
    LayoutPlan zero = PlanLayout(ReadLayoutProfile("[iesetup]\nx=299\ny=0\nw=847\nh=487\nverx=5\nvery=6"));
    EXPECT_FALSE(zero.browser) << "all four must be non-zero";
    EXPECT_FALSE(zero.hideVersionLabel);
    EXPECT_EQ(zero.versionLabel->x, 5);

    // Unusable browser numbers must not spoil the rest of the section: the browser is dropped but
    // the close button is still placed.
    LayoutPlan garbage =
        PlanLayout(ReadLayoutProfile("[iesetup]\nx=abc\ny=\x01\x02\nw=1e3\nh=487\ncloseX=7\ncloseY=8"));
    EXPECT_FALSE(garbage.browser);
    EXPECT_EQ(garbage.closeButton->x, 7) << "key names ignore letter case";

    LayoutPlan empty = PlanLayout(ReadLayoutProfile(""));
    EXPECT_FALSE(empty.browser || empty.closeButton || empty.minimiseButton || empty.versionLabel);
}

// Addresses in a [setup] section of the layout text replace those the profile was made with.
TEST(LayoutProfile, SetupSectionReplacesAddresses) {
    BuildProfile p = MakeProfile("c", "portal.test");
    LoadOperatorConfig(p, "[iesetup]\nx=1\n[setup]\npm=http://other/micro\nadurl=\npmid=77");
    EXPECT_EQ(p.portalUrl, "http://other/micro");
    EXPECT_EQ(p.adReportUrl, "");
    EXPECT_EQ(p.promotionId, "77");
}

TEST(FindGameDrive, RuleAndFloor) {
    TempDir a, b;
    // Only b holds a game folder, so the cases can set that preference against size.
    std::filesystem::create_directories(b.Path() + "vamogame/zor");
    struct Case {
        std::vector<DriveInfo> drives;
        std::string expectedRoot;
        bool useGameDir;
    };
    // The size is rounded to whole megabytes, halves to even, and must then exceed 512: 513.5
    // becomes 514 and passes. The preference for an existing folder is applied before the floor,
    // so a 100 MB drive with the folder fails even beside one of 9000 MB.
    const Case cases[] = {
        {{{a.Path(), 900 * kMb}, {"/nonexistent-x/", 2000 * kMb}}, "/nonexistent-x/", true},
        // an existing game directory wins over a larger drive
        {{{b.Path(), 700 * kMb}, {a.Path(), 9000 * kMb}}, b.Path(), true},
        // 512.4 MB rounds to 512: too little
        {{{a.Path(), 512 * kMb + kMb * 4 / 10}}, "", false},
        // 512.5 MB rounds to the even 512
        {{{a.Path(), 512 * kMb + kMb / 2}}, "", false},
        {{{a.Path(), 513 * kMb + kMb / 2}}, a.Path(), true},
        // an existing game directory on a drive that is too small still fails the floor
        {{{b.Path(), 100 * kMb}, {a.Path(), 9000 * kMb}}, "", false},
        {{}, "", false},
    };
    for (const Case& c : cases) {
        BuildProfile p = Derived();
        RuntimeValues r;
        std::string root = FindGameDrive(p, r, c.drives);
        EXPECT_EQ(root, c.expectedRoot);
        EXPECT_EQ(p.useGameDir, c.useGameDir);
        EXPECT_EQ(r.gameDir, c.useGameDir ? c.expectedRoot + "vamogame/zor/" : "");
    }
}

TEST(GameDir, InstalledCopyKeepsItsOwnDirectory) {
    TempDir drive, program;
    BuildProfile p = Derived();
    RuntimeValues r;
    DecideGameDir(p, r, program.Path(), {{drive.Path(), 4096 * kMb}});
    EXPECT_EQ(r.gameDir, drive.Path() + "vamogame/zor/");
    EXPECT_TRUE(std::filesystem::is_directory(r.gameDir));

    // The helper's presence marks an installed copy; its folder now wins over the same 4096 MB
    // drive that was chosen before.
    WriteFile(program.File("zorhelper.exe"), "x");
    RuntimeValues r2;
    DecideGameDir(p, r2, program.Path(), {{drive.Path(), 4096 * kMb}});
    EXPECT_EQ(r2.gameDir, program.Path());

    // A 10 MB drive fails the floor: the flag ends up false and the program's own folder is used.
    BuildProfile small = Derived();
    RuntimeValues r3;
    DecideGameDir(small, r3, program.Path(), {{drive.Path(), 10 * kMb}});
    EXPECT_FALSE(small.useGameDir);
    EXPECT_EQ(r3.gameDir, program.Path());
}

struct ConfigFixture : ::testing::Test {
    TempDir dir;
    BuildProfile p = Derived();
    RuntimeValues r;
    std::string path;
    // The path depends on the derived config name, and the pass finds the file through gameDir, so
    // both must point into the same temporary folder.
    void SetUp() override {
        r.gameDir = dir.Path();
        r.macAddress = "AABBCCDDEEFF";
        path = dir.File(p.operatorConfigName);
    }
    // Reads the file and not the profile, with a default that no test expects as a value.
    std::string Key(const char* k) { return IniReadString(path, "setup", k, "<none>"); }
};

TEST_F(ConfigFixture, FirstStartCreatesTheFile) {
    OperatorConfigPass(p, r);
    EXPECT_EQ(Key("pmver"), "2015003061214");
    EXPECT_EQ(Key("pm"), "http://portal.test/micro");
    EXPECT_EQ(Key("airpm"), "http://http://portal.test/micro");
    EXPECT_EQ(Key("run_1"), "0");
    EXPECT_EQ(Key("pm_1"), "http://portal.test/micro");
    EXPECT_EQ(p.portalUrl, "http://portal.test/micro");
    std::string text = ReadFile(path);
    // The search finds the first match, and "airpm=" also contains "pm=", so pmver has to stand
    // before both keys.
    EXPECT_LT(text.find("pmver="), text.find("pm="));
    EXPECT_LT(text.find("pmid="), text.find("run_1="));
    EXPECT_LT(text.find("run_1="), text.find("pm_1="));
}

// The file's pmver, 111, differs from the build's. The portal address already has a value and
// stays, while the ad address and promotion id are taken from the file. The pass then writes the
// build's pmver to the file.
TEST_F(ConfigFixture, AnotherPmverFillsOnlyEmptyValues) {
    WriteFile(path,
              "[setup]\r\npmver=111\r\npm=http://file/micro\r\nadurl=http://ad/?m={@MAC}\r\npmid=42\r\n");
    OperatorConfigPass(p, r);
    EXPECT_EQ(p.portalUrl, "http://portal.test/micro");
    EXPECT_EQ(p.adReportUrl, "http://ad/?m=AABBCCDDEEFF") << "capital placeholder replaced too";
    EXPECT_EQ(p.promotionId, "42");
    EXPECT_EQ(Key("pmver"), "2015003061214");
}

// The host list passes through as one string, wildcard and port included, and survives the rewrite
// that a differing pmver causes.
TEST_F(ConfigFixture, TheOperatorNamesItsGameHostsAndTheFileKeepsThem) {
    WriteFile(path, "[setup]\r\npmver=111\r\ngamehosts=*.game.test,s1.other.test:9000\r\n");
    OperatorConfigPass(p, r);
    EXPECT_EQ(p.operatorGameHosts, "*.game.test,s1.other.test:9000");
    EXPECT_EQ(Key("gamehosts"), "*.game.test,s1.other.test:9000");
}

// With a matching pmver the file wins over the build. The address must be expanded after pmid is
// read, since {@pmid} becomes the file's own 9.
TEST_F(ConfigFixture, SamePmverOverridesAndPlaceholdersFollow) {
    WriteFile(path, "[setup]\r\npmver=2015003061214\r\npm=http://file/micro?p={@pmid}&m={@mac}\r\n"
                    "pmid=9\r\nrun_1=0\r\n");
    OperatorConfigPass(p, r);
    EXPECT_EQ(p.portalUrl, "http://file/micro?p=9&m=AABBCCDDEEFF");
    EXPECT_EQ(p.promotionId, "9");
}

// While run_1 is 1, pm_1 replaces the portal address, and the pass resets the flag to 0. The
// second pass reads the same file through the copied gameDir and gets the build's address again.
TEST_F(ConfigFixture, OneTimePortalAddressIsUsedOnce) {
    WriteFile(path, "[setup]\r\npmver=2015003061214\r\npm_1=http://once/micro\r\nrun_1=1\r\n");
    OperatorConfigPass(p, r);
    EXPECT_EQ(p.portalUrl, "http://once/micro");
    EXPECT_EQ(Key("run_1"), "0");

    BuildProfile next = Derived();
    RuntimeValues r2 = r;
    OperatorConfigPass(next, r2);
    EXPECT_EQ(next.portalUrl, "http://portal.test/micro");
}

// "yes" is not a number, and the default that replaces it lets the one-time address through. It
// applies although pmver differs and the profile already has an address.
TEST_F(ConfigFixture, NonIntegerRunFlagTakesTheDefault) {
    WriteFile(path, "[setup]\r\npmver=1\r\npm_1=http://once/micro\r\nrun_1=yes\r\n");
    OperatorConfigPass(p, r);
    EXPECT_EQ(p.portalUrl, "http://once/micro");
}

TEST_F(ConfigFixture, DamagedFileKeepsBuildValues) {
    std::string junk(2048, '\0');
    // Since 7 is odd, the low byte runs through all 256 values every 256 steps, so the junk
    // contains NULs, line breaks and brackets.
    for (std::size_t i = 0; i < junk.size(); ++i)
        junk[i] = static_cast<char>(i * 7);
    WriteFile(path, junk);
    OperatorConfigPass(p, r);
    EXPECT_EQ(p.portalUrl, "http://portal.test/micro");
    EXPECT_EQ(Key("pmver"), "2015003061214");
}

// With useGameDir off the pass must not create the file, even though gameDir is set and writable.
TEST_F(ConfigFixture, WithoutGameDirOnlyExistingFilesAreRead) {
    p.useGameDir = false;
    OperatorConfigPass(p, r);
    EXPECT_FALSE(std::filesystem::exists(path));
    r.gameDir.clear();
    p.adReportUrl = "http://ad/{@mac}";
    OperatorConfigPass(p, r);
    EXPECT_EQ(p.adReportUrl, "http://ad/AABBCCDDEEFF") << "placeholders are replaced without a file";
}

// An unknown MAC becomes empty text, so the literal placeholder never ends up in the address.
TEST_F(ConfigFixture, EmptyMacRemovesThePlaceholder) {
    r.macAddress.clear();
    p.adReportUrl = "http://ad/?mac={@mac}";
    OperatorConfigPass(p, r);
    EXPECT_EQ(p.adReportUrl, "http://ad/?mac=");
}

// The second pass acts only when the updater file lies beside the program. It then takes airpm as
// the portal address and leaves that key in the file unchanged.
TEST_F(ConfigFixture, AirClientSecondPass) {
    TempDir program;
    AirClientSecondPass(p, r, program.Path());
    EXPECT_EQ(p.portalUrl, "http://portal.test/micro") << "no updater beside the program: nothing happens";
    WriteFile(program.File("tzupdatezor.exe"), "x");
    WriteFile(path, "[setup]\r\npmver=2015003061214\r\nairpm=http://air/micro\r\n");
    AirClientSecondPass(p, r, program.Path());
    EXPECT_EQ(p.portalUrl, "http://air/micro");
    EXPECT_EQ(Key("airpm"), "http://air/micro");
}

} // namespace
} // namespace quorvane
