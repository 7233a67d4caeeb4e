// The small updates quorvane-publish adds to a launcher release, read back by the launcher's own
// readers: the patch list, its dated signature under the launcher's rule, and each patch applied
// against the old program into exactly the new one.
#include "publish/launcher_patches.h"
#include "publish/listing_validity.h"
#include "publish/run_program.h"
#include "signing/detached_signature.h"
#include "signing/key_files.h"
#include "signing/release_date.h"
#include "signing/sha256_hex.h"
#include "support/temp_dir.h"
#include "update/patch_list.h"
#include "update/program_patch.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <random>

using namespace quorvane;
using namespace quorvane::test;

namespace {

std::string RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(gen());
    return s;
}

class PublishPatches : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(RunPublish({"keygen", "--private", dir_.File("release.pem")}, dir_.Path()).exitCode, 0);
        key_ = signing::ReadPrivateKeyFile(dir_.File("release.pem"));
        ASSERT_TRUE(key_);
        // Three earlier releases: two builds close to the new one, one unrelated program.
        base_ = RandomBytes(400000, 7);
        WriteFile(dir_.File("quorvane-2.0.0"), base_);
        WriteFile(dir_.File("quorvane-2.0.1"), Changed(base_, 1));
        WriteFile(dir_.File("unrelated"), RandomBytes(400000, 8));
        fresh_ = Changed(Changed(base_, 1), 2);
        WriteFile(dir_.File("quorvane-2.1.0"), fresh_);
    }
    static std::string Changed(std::string s, int n) {
        s.insert(1000 * static_cast<std::size_t>(n), "change " + std::to_string(n));
        s[300000] = static_cast<char>(s[300000] + n);
        return s;
    }
    ProgramRun Release(const std::string& out) {
        return RunPublish({"launcher", "--program", dir_.File("quorvane-2.1.0"), "--version", "2.1.0",
                           "--url", "http://h/launcher/quorvane-2.1.0", "--key", dir_.File("release.pem"),
                           "--out", out},
                          dir_.Path());
    }
    ProgramRun Patches(const std::string& release, std::vector<std::string> more) {
        std::vector<std::string> args = {"patches", "--dir", release, "--key", dir_.File("release.pem")};
        args.insert(args.end(), more.begin(), more.end());
        return RunPublish(args, dir_.Path());
    }
    PatchList ReadList(const std::string& release) {
        std::string error;
        auto list = ParsePatchList(ReadFile(release + "/patches.ini"), &error);
        EXPECT_TRUE(list) << error;
        return list.value_or(PatchList{});
    }

    TempDir dir_;
    std::optional<signing::PrivateKey> key_;
    std::string base_;
    std::string fresh_;
};

TEST_F(PublishPatches, EachEarlierProgramGetsAPatchThatMakesTheNewOne) {
    const std::string rel = dir_.File("rel");
    ASSERT_EQ(Release(rel).exitCode, 0);
    const std::string previous = dir_.File("quorvane-2.0.1") + "," + dir_.File("quorvane-2.0.0") + "," +
                                 dir_.File("unrelated") + "," + dir_.File("quorvane-2.1.0");
    auto run = Patches(rel, {"--previous", previous, "--last", "4"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("unrelated: no patch listed: over 50% of the program"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("quorvane-2.1.0: no patch listed: it is the new program"), std::string::npos);

    const PatchList list = ReadList(rel);
    EXPECT_EQ(list.version, "2.1.0");
    EXPECT_EQ(list.sha256, signing::Sha256Hex(fresh_));
    EXPECT_EQ(list.size, fresh_.size());
    ASSERT_EQ(list.patches.size(), 2u);
    for (const auto& [entry, old] :
         {std::pair{list.patches[0], Changed(base_, 1)}, std::pair{list.patches[1], base_}}) {
        SCOPED_TRACE(entry.file);
        EXPECT_EQ(entry.fromSha256, signing::Sha256Hex(old));
        EXPECT_EQ(entry.file,
                  "patches/" + entry.fromSha256.substr(0, 16) + "-" + list.sha256.substr(0, 16) + ".zst");
        const std::string patch = ReadFile(rel + "/" + entry.file);
        EXPECT_EQ(patch.size(), entry.size);
        EXPECT_EQ(signing::Sha256Hex(patch), entry.sha256);
        EXPECT_LT(patch.size(), 1000u);
        DownloadBuffer made;
        std::string error;
        ASSERT_TRUE(ApplyProgramPatch(old, patch, list.size, 1u << 30, made, &error)) << error;
        EXPECT_EQ(std::string(made.Data(), made.Size()), fresh_);
    }
    // Dated and valid as the launcher judges a listing, and renewed like one.
    std::string error;
    EXPECT_TRUE(publish::CheckListingValidity(key_->Public(), ReadFile(rel + "/patches.ini"),
                                              ReadFile(rel + "/patches.ini.sig"), "patches.ini.sig",
                                              signing::CurrentSeconds(), &error))
        << error;
    // Checked as the launcher would take it; a patch changed on the server is caught.
    const std::string publicKey = key_->Public().Text();
    auto verified = RunPublish({"verify", "launcher", "--dir", rel, "--public-key", publicKey}, dir_.Path());
    EXPECT_EQ(verified.exitCode, 0) << verified.err;
    EXPECT_NE(verified.out.find("patches.ini: 2 patches"), std::string::npos) << verified.out;
    const std::string patchPath = rel + "/" + list.patches[1].file;
    const std::string kept = ReadFile(patchPath);
    WriteFile(patchPath, kept + "x");
    verified = RunPublish({"verify", "launcher", "--dir", rel, "--public-key", publicKey}, dir_.Path());
    EXPECT_EQ(verified.exitCode, 1);
    EXPECT_NE(verified.err.find("not the patch patches.ini lists"), std::string::npos) << verified.err;
    WriteFile(patchPath, kept);
    EXPECT_EQ(RunPublish({"renew", "--listing", rel + "/patches.ini", "--key", dir_.File("release.pem")},
                         dir_.Path())
                  .exitCode,
              0);
}

TEST_F(PublishPatches, PatchesAreListedOnlyWithinTheirShareAndTheLastN) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::size_t listed;
    };
    const std::string previous = dir_.File("quorvane-2.0.1") + "," + dir_.File("quorvane-2.0.0");
    int n = 0;
    for (const Case& c : {Case{"default share", {}, 2}, Case{"the newest one only", {"--last", "1"}, 1},
                          Case{"a share no patch is within", {"--max-share", "0.0001"}, 0}}) {
        SCOPED_TRACE(c.name);
        const std::string rel = dir_.File("rel-" + std::to_string(++n));
        ASSERT_EQ(Release(rel).exitCode, 0);
        std::vector<std::string> options = {"--previous", previous};
        options.insert(options.end(), c.options.begin(), c.options.end());
        auto run = Patches(rel, options);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(ReadList(rel).patches.size(), c.listed);
        std::size_t files = 0;
        if (std::filesystem::exists(rel + "/patches"))
            for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(rel + "/patches"))
                ++files;
        EXPECT_EQ(files, c.listed);
    }
}

TEST_F(PublishPatches, RefusedReleasesAndOptionsWriteNothing) {
    const std::string rel = dir_.File("rel");
    ASSERT_EQ(Release(rel).exitCode, 0);
    ASSERT_EQ(RunPublish({"keygen", "--private", dir_.File("other.pem")}, dir_.Path()).exitCode, 0);
    const std::string previous = dir_.File("quorvane-2.0.0");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exit;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"release signed by another key",
         {"patches", "--dir", rel, "--previous", previous, "--key", dir_.File("other.pem")},
         1,
         "signature"},
        {"earlier program missing",
         {"patches", "--dir", rel, "--previous", dir_.File("gone"), "--key", dir_.File("release.pem")},
         1,
         "gone"},
        {"share out of range",
         {"patches", "--dir", rel, "--previous", previous, "--max-share", "1.5", "--key",
          dir_.File("release.pem")},
         1,
         "--max-share"},
        {"no earlier program",
         {"patches", "--dir", rel, "--previous", ",", "--key", dir_.File("release.pem")},
         1,
         "names no program"},
        {"no --previous", {"patches", "--dir", rel, "--key", dir_.File("release.pem")}, 2, "--previous"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = RunPublish(c.args, dir_.Path());
        EXPECT_EQ(run.exitCode, c.exit);
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(rel + "/patches.ini"));
        EXPECT_FALSE(std::filesystem::exists(rel + "/patches"));
    }
    auto help = RunPublish({"patches", "--help"}, dir_.Path());
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("quorvane-publish patches --dir RELEASE --previous"), std::string::npos);
}

// A site made with earlier programs carries their patches beside its launcher; one whose patches
// cannot be made is no site at all.
TEST_F(PublishPatches, SiteWithEarlierProgramsCarriesTheirPatches) {
    WriteSiteInputs(dir_.Path());
    auto site = [&](const std::string& previous, const std::string& out) {
        return RunPublish(SiteArgs(dir_.Path(), dir_.File("quorvane-2.1.0"), "2.1.0",
                                   dir_.File("release.pem"), out, {"--previous", previous}),
                          dir_.Path());
    };
    auto failed = site(dir_.File("gone"), dir_.File("bad-site"));
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(failed.err.find("gone"), std::string::npos) << failed.err;
    EXPECT_FALSE(std::filesystem::exists(dir_.File("bad-site")));

    auto run = site(dir_.File("quorvane-2.0.0"), dir_.File("site"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const PatchList list = ReadList(dir_.File("site/launcher"));
    ASSERT_EQ(list.patches.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(dir_.File("site/launcher/") + list.patches[0].file));
    EXPECT_TRUE(std::filesystem::exists(dir_.File("site/launcher/patches.ini.sig")));
}

} // namespace
