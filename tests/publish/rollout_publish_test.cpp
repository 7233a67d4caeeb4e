// The operator's release controls as quorvane-publish writes them, read back by the launcher's own
// listing reader: a release through its stages, a halt, and the listings it refuses to write.
#include "client_updater/release_gate.h"
#include "publish/run_program.h"
#include "signing/detached_signature.h"
#include "signing/key_files.h"
#include "signing/sha256_hex.h"
#include "support/temp_dir.h"
#include "update/release_listing.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace quorvane;
using namespace quorvane::test;

namespace {

// Every test starts from a signed launcher release 2.1.0 in site/launcher, because a release
// listing describes the manifest already lying in its folder. Rollout changes the listing through
// the program, and Listed reads it back after checking its signature, so the tests see only what a
// launcher could accept.
class RolloutPublish : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = RunPublish({"keygen", "--private", KeyFile()}, dir_.Path());
        ASSERT_EQ(made.exitCode, 0) << made.err;
        // keygen prints the public key on its first line. It is cut at the newline because it is
        // later passed on as a command-line argument.
        publicKey_ = made.out.substr(0, made.out.find('\n'));
        WriteFile(dir_.File("quorvane-2.1.0"), std::string(4000, 'p'));
        Launcher("quorvane-2.1.0", "2.1.0");
    }
    // Publishes a program into the same folder each time, so a second call replaces the manifest
    // there. A failed assertion leaves only this helper; SetUp calls it last, so a failure there
    // still keeps the test body from running.
    void Launcher(const std::string& program, const std::string& version) {
        auto run = Publish({"launcher", "--program", dir_.File(program), "--version", version, "--url",
                            "https://u.example.org/launcher/" + program, "--key", KeyFile(), "--out", Out()});
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    std::string KeyFile() const { return dir_.File("release.pem"); }
    std::string Out() const { return dir_.File("site/launcher"); }
    ProgramRun Publish(std::vector<std::string> args) { return RunPublish(std::move(args), dir_.Path()); }
    ProgramRun Rollout(std::vector<std::string> args) {
        // The command, folder and key go in front, so a test passes only the options it is about.
        // An empty list is allowed and gives a plain rollout.
        args.insert(args.begin(), {"rollout", "--dir", Out(), "--key", KeyFile()});
        return Publish(std::move(args));
    }
    // Checks the signature over the exact text before parsing that same text. It returns a value,
    // which rules out fatal assertions; if parsing fails, the caller gets an empty listing and its
    // own checks fail instead of reading a missing one.
    ReleaseListing Listed() {
        const std::string text = ReadFile(Out() + "/release.ini");
        auto key = signing::PublicKey::FromText(publicKey_);
        std::string error;
        EXPECT_TRUE(signing::VerifySignatureFile(*key, text, ReadFile(Out() + "/release.ini.sig"), &error))
            << error;
        const ParsedReleaseListing parsed = ParseReleaseListing(text);
        EXPECT_TRUE(parsed.listing) << parsed.error;
        return parsed.listing.value_or(ReleaseListing{});
    }

    TempDir dir_;
    std::string publicKey_;
};

TEST_F(RolloutPublish, AReleaseThroughItsStagesAndAHalt) {
    auto run = Rollout({"--share", "1", "--minimum-version", "1.0.9.0", "--mirrors",
                        "https://m1.example.org,https://m2.example.org/cdn", "--released",
                        "2030-01-01T00:00:00Z", "--valid-days", "30"});
    // A change dated after it would run out is no listing.
    ASSERT_NE(run.exitCode, 0);
    // The same options without the dates are accepted, so it was the release date that caused the
    // refusal above.
    run = Rollout({"--share", "1", "--minimum-version", "1.0.9.0", "--mirrors",
                   "https://m1.example.org,https://m2.example.org/cdn"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("release 2.1.0: share 1%, stable, minimum 1.0.9.0, mirrors https://m1.example.org "
                           "https://m2.example.org/cdn"),
              std::string::npos)
        << run.out;
    ReleaseListing listed = Listed();
    EXPECT_EQ(listed.version, "2.1.0");
    // The listing is bound to its release by the digest of loginver.html, not just by the version
    // number. A manifest with other bytes is therefore another release.
    EXPECT_EQ(listed.manifestSha256, signing::Sha256Hex(ReadFile(Out() + "/loginver.html")));
    // Shares are kept in hundredths of a percent: 1 becomes 100 steps, and 25.5 below becomes
    // 2550, so fractions need no floating point in the listing.
    EXPECT_EQ(listed.shareSteps, 100);

    // Raised: what is not given stays.
    ASSERT_EQ(Rollout({"--share", "25.5"}).exitCode, 0);
    listed = Listed();
    EXPECT_EQ(listed.shareSteps, 2550);
    EXPECT_EQ(listed.minimumVersion, "1.0.9.0");
    EXPECT_EQ(listed.mirrors.size(), 2u);

    auto verified = Publish({"verify", "rollout", "--dir", Out(), "--public-key", publicKey_});
    EXPECT_EQ(verified.exitCode, 0) << verified.err;
    EXPECT_NE(verified.out.find("release listing 2.1.0: share 25.5%"), std::string::npos) << verified.out;

    // The halt: nobody more is offered it, nobody must take it; the mirrors stay for a later raise.
    run = Publish({"halt", "--dir", Out(), "--key", KeyFile()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("share 0% (halted)"), std::string::npos) << run.out;
    listed = Listed();
    EXPECT_EQ(listed.shareSteps, 0);
    EXPECT_FALSE(listed.critical);
    EXPECT_EQ(listed.minimumVersion, "");
    EXPECT_EQ(listed.mirrors.size(), 2u);

    // A critical release skips the stages.
    ASSERT_EQ(Rollout({"--critical", "1"}).exitCode, 0);
    EXPECT_TRUE(Listed().critical);
}

TEST_F(RolloutPublish, WhatIsRefusedLeavesTheListingAsItWas) {
    // A good listing has to exist first, both to have something to leave unchanged and to give the
    // last case a present listing that its 2020 date can precede.
    ASSERT_EQ(Rollout({"--share", "10"}).exitCode, 0);
    // The listing and its signature are joined into one string, so a change to either shows up in
    // a single comparison.
    const std::string before = ReadFile(Out() + "/release.ini") + ReadFile(Out() + "/release.ini.sig");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {"a share above everyone", {"--share", "101"}, "--share must be a percentage"},
        {"a share in words", {"--share", "half"}, "--share must be a percentage"},
        {"critical in words", {"--critical", "yes"}, "--critical must be 0 or 1"},
        {"a channel of its own", {"--channel", "nightly"}, "channel must be stable or beta"},
        {"a mirror that is no host",
         {"--mirrors", "ftp://m.example.org"},
         "a mirror must be an http(s) host"},
        {"a minimum that is no version", {"--minimum-version", "latest"}, "minimum version must be dotted"},
        {"dated before the present listing",
         {"--released", "2020-01-01T00:00:00Z"},
         "before the present listing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = Rollout(c.args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        EXPECT_EQ(ReadFile(Out() + "/release.ini") + ReadFile(Out() + "/release.ini.sig"), before);
    }
    // Another release into the folder: the listing no longer names its manifest and is refused.
    WriteFile(dir_.File("quorvane-2.2.0"), std::string(4000, 'q'));
    Launcher("quorvane-2.2.0", "2.2.0");
    auto verified = Publish({"verify", "rollout", "--dir", Out(), "--public-key", publicKey_});
    EXPECT_EQ(verified.exitCode, 1);
    EXPECT_NE(verified.err.find("names another manifest"), std::string::npos) << verified.err;
    // Written anew, it starts from everyone again rather than from the old release's stage.
    ASSERT_EQ(Rollout({}).exitCode, 0);
    EXPECT_EQ(Listed().version, "2.2.0");
    // kShareSteps is the full share. The 10 percent set for 2.1.0 must not be inherited, although
    // that listing was still in the folder when the new one was written.
    EXPECT_EQ(Listed().shareSteps, kShareSteps);
}

// A static server's validator is the file's second and size: a change of the same size (critical
// 0 to 1) written within the listing's second must still look changed.
TEST_F(RolloutPublish, AChangedListingNeverKeepsTheValidatorOfTheOneBefore) {
    ASSERT_EQ(Rollout({"--critical", "0"}).exitCode, 0);
    const std::string listing = Out() + "/release.ini";
    // Kept so that the check below can confirm both listings have the same size. Otherwise the
    // size alone would tell them apart and the time would prove nothing.
    const auto size = std::filesystem::file_size(listing);
    // Dated ahead, as if written later in this very second.
    const auto second = [&] {
        struct stat st {};
        ::stat(listing.c_str(), &st);
        return st.st_mtim.tv_sec;
    };
    const time_t ahead = second() + 100;
    // The access time is left alone; the modification time becomes half a second past ahead. Going
    // up by a fraction would not do, since the validator sees whole seconds.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {ahead, 500000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, listing.c_str(), times, 0), 0);
    ASSERT_EQ(Rollout({"--critical", "1"}).exitCode, 0);
    EXPECT_EQ(std::filesystem::file_size(listing), size);
    // A plain write would stamp the present time, about 100 seconds before ahead. Passing
    // therefore means that the publisher looked at the old file's time and moved the new one to a
    // later whole second.
    EXPECT_GT(second(), ahead);
}

TEST_F(RolloutPublish, EachCommandTellsItsOwnUsage) {
    // Each pair is a command line and a piece of the usage it must print. The halt case puts
    // --help after another option and names a folder that does not exist: help must win before the
    // folder is looked at.
    for (const auto& [words, shown] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"rollout", "--help"}, "quorvane-publish rollout --dir DIR"},
             {{"halt", "--dir", "x", "--help"}, "quorvane-publish halt --dir DIR"},
             {{"verify", "rollout", "--help"}, "quorvane-publish verify rollout --dir DIR"},
             {{"site", "--help"}, "[--share P] [--mirrors URLS]"}}) {
        SCOPED_TRACE(words[0]);
        auto run = Publish(words);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_NE(run.out.find(shown), std::string::npos) << run.out;
        // keygen is another command's name, so finding it would mean that the usage of the whole
        // program was printed.
        EXPECT_EQ(run.out.find("keygen"), std::string::npos) << "one command only: " << run.out;
    }
}

// A client folder holds the client's version file instead of a manifest: the listing binds to it,
// and the client updater's gate reads it as written.
TEST_F(RolloutPublish, AClientFolderListingBindsToItsVersionFile) {
    const std::string folder = dir_.File("site/client/wd7");
    std::filesystem::create_directories(folder);
    // The digests have the length of SHA-256 in hex but belong to no file, as the folder holds
    // neither program nor movie. The listing needs only the version file itself.
    const std::string versionFile = R"({"version":"7.2","wgver":"7","exe_sha256":")" + std::string(64, 'a') +
                                    R"(","swf_sha256":")" + std::string(64, 'b') + R"("})";
    WriteFile(folder + "/update.ver", versionFile);
    auto client = [&](std::vector<std::string> args) {
        // Inserted after the first word, which must be the command, so the caller's list may not
        // be empty.
        args.insert(args.begin() + 1, {"--dir", folder, "--key", KeyFile()});
        return Publish(std::move(args));
    };
    updater::RemoteVersion remote;
    remote.version = "7.2";
    TrustDecision trusted;
    // The verdict is set by hand, so the gate is tried on the listing's content alone. The
    // signature is covered by the verify command further down.
    trusted.verdict = TrustVerdict::kTrusted;
    auto gate = [&](int place) {
        // release.ini is read again on every call, so the same lambda shows the state after the
        // rollout and after the halt.
        return updater::JudgeReleaseGate(ReadFile(folder + "/release.ini"), trusted, versionFile, remote,
                                         place);
    };

    auto run = client({"rollout", "--share", "10"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const ParsedReleaseListing parsed = ParseReleaseListing(ReadFile(folder + "/release.ini"));
    ASSERT_TRUE(parsed.listing) << parsed.error;
    EXPECT_EQ(parsed.listing->version, "7.2");
    EXPECT_EQ(parsed.listing->manifestSha256, signing::Sha256Hex(versionFile));
    // 10 percent is 1000 steps and places count from 0, so 0 to 999 are offered the release and
    // 1000 is the first left out.
    EXPECT_TRUE(gate(999).take);
    EXPECT_FALSE(gate(1000).take);
    auto verified = Publish({"verify", "rollout", "--dir", folder, "--public-key", publicKey_});
    EXPECT_EQ(verified.exitCode, 0) << verified.err;

    run = client({"halt"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // With a share of zero, even the lowest place is refused, so the halt reaches clients that
    // were offered the release a moment ago.
    EXPECT_FALSE(gate(0).take);

    // What the client updater cannot heed is not written.
    for (const std::vector<std::string>& refused :
         {std::vector<std::string>{"rollout", "--minimum-version", "7.0"},
          std::vector<std::string>{"rollout", "--channel", "beta"},
          std::vector<std::string>{"rollout", "--mirrors", "https://m1.example.org"}}) {
        SCOPED_TRACE(refused[1]);
        EXPECT_NE(client(refused).exitCode, 0);
    }
    // The share is still the zero written by the halt, so none of the refused commands put a new
    // listing in its place.
    EXPECT_EQ(ParseReleaseListing(ReadFile(folder + "/release.ini")).listing->shareSteps, 0);
}

} // namespace
