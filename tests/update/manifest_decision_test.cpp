/*
 * Runs judged manifests through DecideAfterManifest, together with the running program's checksum
 * and the release rolled back earlier, and checks which road is taken and what is handed on to the
 * download.
 */
#include "base/ascii_case.h"
#include "update/manifest_decision.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// Sets only the pieces; the other fields of the manifest keep their defaults.
Manifest Pieces(std::vector<std::string> pieces) {
    Manifest m;
    m.pieces = std::move(pieces);
    return m;
}

TEST(ManifestDecision, EveryRoadOfAJudgedManifest) {
    const RolledBackRelease none;
    const RolledBackRelease rolledBack{"1.0.9.0", "0badf00d"};
    struct Case {
        const char* name;
        // By position the pieces are version, checksum, restart mode and download address, with
        // the server-info address sixth. Fewer than four make the manifest malformed.
        Manifest manifest;
        std::string running;
        RolledBackRelease rolledBack;
        ManifestOutcome outcome;
        int restartMode;
        std::string url;
        std::optional<std::string> serverInfo;
    } cases[] = {
        {"three pieces", Pieces({"1.0.9.0", "0badf00d", "1"}), "12345678", none, ManifestOutcome::kMalformed,
         0, "", std::nullopt},
        {"the running program, named in upper case", Pieces({"1.0.9.0", "0BADF00D", "2", "http://c/q.exe"}),
         "0badf00d", none, ManifestOutcome::kCurrent, 0, "", std::nullopt},
        {"another program", Pieces({"1.0.9.0", "0badf00d", "2", "http://c/q.exe"}), "12345678", none,
         ManifestOutcome::kDiffers, 2, "http://c/q.exe", std::nullopt},
        {"with a server-info address",
         Pieces({"1.0.9.0", "0badf00d", "1", "http://c/q.exe", "x", "http://c/s"}), "12345678", none,
         ManifestOutcome::kDiffers, 1, "http://c/q.exe", "http://c/s"},
        {"no checksum of the running program", Pieces({"1.0.9.0", "0badf00d", "0", "http://c/q.exe"}), "",
         none, ManifestOutcome::kDiffers, 0, "http://c/q.exe", std::nullopt},
        {"rolled back here", Pieces({"1.0.9.0", "0badf00d", "2", "http://c/q.exe"}), "12345678", rolledBack,
         ManifestOutcome::kRolledBackHere, 0, "", std::nullopt},
        // the release rolled back is running again (put back by hand): it is current, not refused
        {"rolled back but running", Pieces({"1.0.9.0", "0badf00d", "2", "http://c/q.exe"}), "0badf00d",
         rolledBack, ManifestOutcome::kCurrent, 0, "", std::nullopt},
        // the same version with another program is a new release
        {"rolled-back version, other program", Pieces({"1.0.9.0", "feedbeef", "2", "http://c/q.exe"}),
         "12345678", rolledBack, ManifestOutcome::kDiffers, 2, "http://c/q.exe", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ManifestDecision d = DecideAfterManifest(c.manifest, c.running, c.rolledBack);
        EXPECT_EQ(d.outcome, c.outcome);
        // Restart mode and addresses are filled in only for kDiffers: the rolled-back case carries
        // "2" and an address, yet expects 0 and an empty text.
        EXPECT_EQ(d.restartMode, c.restartMode);
        EXPECT_EQ(d.downloadUrl, c.url);
        EXPECT_EQ(d.serverInfoUrl, c.serverInfo);
        // A malformed manifest promises no version or checksum. Otherwise the checksum comes out
        // in lower case, 0BADF00D as 0badf00d, whatever the outcome.
        if (c.outcome != ManifestOutcome::kMalformed) {
            EXPECT_EQ(d.version, "1.0.9.0");
            EXPECT_EQ(d.checksum, LowerAscii(c.manifest.pieces[1]));
        }
    }
}

} // namespace
} // namespace quorvane
