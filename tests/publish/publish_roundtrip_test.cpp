// What quorvane-publish writes, read back by the real readers: the launcher's manifest parser and
// CRC-32, the resource helper's list reader, the client updater's platform and version readers.
#include "base/ascii_case.h"
#include "client_updater/digest_text.h"
#include "client_updater/platform_params.h"
#include "client_updater/version_check.h"
#include "publish/run_program.h"
#include "resource_helper/md5_list_format.h"
#include "signing/detached_signature.h"
#include "signing/key_files.h"
#include "support/listing_signatures.h"
#include "support/temp_dir.h"
#include "update/crc32.h"
#include "update/manifest.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::test;

namespace {

// Each test starts with a fresh key pair in a temporary directory of its own, runs the publishing
// program through Publish, and then reads the written files with the readers' code instead of
// comparing them with stored samples. Inputs, the private key and the out folder all lie under
// dir_, so nothing carries over from one test to the next.
class PublishRoundTrip : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so the tests can rely on the key file
    // and publicKey_ without checking them again.
    void SetUp() override {
        auto made = RunPublish({"keygen", "--private", KeyFile()}, dir_.Path());
        ASSERT_EQ(made.exitCode, 0) << made.err;
        auto key = signing::PublicKey::FromText(made.out);
        ASSERT_TRUE(key) << made.out;
        // The parsed key is written out as text again instead of keeping the raw output, which
        // gives one exact form to compare below and to pass as the --public-key argument.
        publicKey_ = key->Text();
        // Checks that the printed public key belongs to the private key in the file. Otherwise
        // every later signature check would fail for a reason that has nothing to do with its
        // test.
        ASSERT_EQ(signing::ReadPrivateKeyFile(KeyFile())->Public().Text(), publicKey_);
    }
    std::string KeyFile() const { return dir_.File("release.pem"); }
    ProgramRun Publish(std::vector<std::string> args) { return RunPublish(std::move(args), dir_.Path()); }
    // Only builds a path. The name may include a folder, as in wd3.1/update.ver, and creating the
    // folders is left to the publisher.
    std::string Out(const std::string& name) const { return dir_.File("out/" + name); }

    TempDir dir_;
    std::string publicKey_;
};

TEST_F(PublishRoundTrip, LauncherManifestReadsBackThroughTheLaunchersParser) {
    // The literal is split because a hex escape takes every hex digit that follows it. In one
    // piece, the E of ELF would be read as part of \x7f.
    std::string program = "\x7f"
                          "ELF launcher build 1.0.9";
    // The filler bytes lie outside ASCII, so the copy and the checksum are tried on binary content
    // of 5025 bytes in all, not on text.
    program += std::string(5000, '\x90');
    WriteFile(dir_.File("quorvane-new"), program);
    // The input is called quorvane-new but the URL ends in quorvane, so the checks below can tell
    // that the published name comes from the URL. The %s in the server-info address must come
    // through literally.
    auto run = Publish({"launcher", "--program", dir_.File("quorvane-new"), "--version", "1.0.9.0", "--url",
                        "http://127.0.0.1:18080/zorloginexeweb/download/quorvane", "--mode", "2",
                        "--server-info", "http://127.0.0.1:18080/serverinfo.php?zoneid=%s", "--released",
                        "2024-03-04T05:06:07Z", "--key", KeyFile(), "--out", dir_.File("out")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;

    const std::string body = ReadFile(Out("loginver.html"));
    Manifest manifest = ParseManifest(body);
    ASSERT_TRUE(manifest.WellFormed()) << body;
    // This has to be a fatal check, because the lines below index up to pieces[5]. Six pieces
    // belong to a release with server info; the next test shows four without it.
    ASSERT_EQ(manifest.pieces.size(), 6u) << body;
    EXPECT_EQ(manifest.pieces[0], "1.0.9.0");
    std::uint32_t crc = 0;
    ASSERT_TRUE(Crc32OfFile(dir_.File("quorvane-new"), crc));
    // The checksum is computed from the input file, not from the published copy. The manifest's
    // piece is lowered first, so the case of its hex digits does not matter.
    EXPECT_EQ(LowerAscii(manifest.pieces[1]), ChecksumText(crc));
    EXPECT_EQ(ParseRestartMode(manifest.pieces[2]), 2);
    EXPECT_EQ(manifest.pieces[3], "http://127.0.0.1:18080/zorloginexeweb/download/quorvane");
    EXPECT_EQ(manifest.pieces[5], "http://127.0.0.1:18080/serverinfo.php?zoneid=%s");

    // The program lies beside the manifest under its download name; both carry signatures.
    EXPECT_EQ(ReadFile(Out("quorvane")), program);
    auto key = signing::PublicKey::FromText(publicKey_);
    std::string error;
    // Only the listing's path is passed in; the signature is found beside it. The release date
    // comes out of the verified signature, which shows that --released ends up there.
    auto manifestSignature = signing::VerifyFileSignature(*key, Out("loginver.html"), &error);
    ASSERT_TRUE(manifestSignature) << error;
    EXPECT_EQ(manifestSignature->releaseDate, "2024-03-04T05:06:07Z");
    EXPECT_TRUE(signing::VerifyFile(*key, Out("quorvane"), &error)) << error;
    // Checks the signature file against the bytes held in memory, so it is tied to what was handed
    // in and not just to whatever copy lies in the folder.
    EXPECT_TRUE(signing::VerifySignatureText(*key, program, ReadFile(Out("quorvane.sig"))));

    auto verified = Publish({"verify", "launcher", "--dir", dir_.File("out"), "--public-key", publicKey_,
                             "--not-older-than", "1.0.8.0"});
    EXPECT_EQ(verified.exitCode, 0) << verified.err;
    EXPECT_NE(verified.out.find("1.0.9.0"), std::string::npos) << verified.out;
    EXPECT_NE(verified.out.find("released 2024-03-04T05:06:07Z"), std::string::npos) << verified.out;
}

TEST_F(PublishRoundTrip, LauncherWithoutServerInfoHasFourFieldsAndModeOne) {
    WriteFile(dir_.File("q"), "program");
    // Neither --mode nor --server-info is given: the mode must then read back as 1, and the
    // manifest must end after its fourth piece. A version of two parts is accepted as well.
    auto run = Publish({"launcher", "--program", dir_.File("q"), "--version", "2.0", "--url",
                        "https://cdn.example/d/q", "--key", KeyFile(), "--out", dir_.File("out")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Manifest manifest = ParseManifest(ReadFile(Out("loginver.html")));
    ASSERT_EQ(manifest.pieces.size(), 4u);
    EXPECT_EQ(ParseRestartMode(manifest.pieces[2]), 1);
    EXPECT_TRUE(std::filesystem::exists(Out("q.sig")));
}

// Each change after publishing is caught by `verify launcher`.
TEST_F(PublishRoundTrip, VerifyLauncherCatchesEveryTampering) {
    WriteFile(dir_.File("q"), "program build 7");
    ASSERT_EQ(Publish({"launcher", "--program", dir_.File("q"), "--version", "1.0.9.0", "--url",
                       "http://h/d/q", "--key", KeyFile(), "--out", dir_.File("out")})
                  .exitCode,
              0);
    // A real key in the right form, so that verify gets past reading it and fails on the signature
    // itself.
    const std::string other = signing::PrivateKey::Generate()->Public().Text();
    struct Case {
        const char* name;
        // Runs after a fresh release has been published and changes files in the out folder. Cases
        // that are refused because of their arguments alone leave it empty.
        std::function<void()> tamper;
        // Added to the verify command line. A case that brings its own --public-key replaces the
        // fixture's key instead of giving the option twice.
        std::vector<std::string> extra;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"other key", [] {}, {"--public-key", other}, "signature does not match"},
        {"program changed",
         [&] { WriteFile(Out("q"), "program build 8"); },
         {},
         "q.sig: signature does not match"},
        {"manifest changed",
         [&] { WriteFile(Out("loginver.html"), ReadFile(Out("loginver.html")) + "\n"); },
         {},
         "loginver.html.sig: signature does not match"},
        {"manifest signature missing",
         [&] { std::filesystem::remove(Out("loginver.html.sig")); },
         {},
         "missing signature"},
        {"program signature missing",
         [&] { std::filesystem::remove(Out("q.sig")); },
         {},
         "q.sig: missing signature"},
        {"older than running", [] {}, {"--not-older-than", "1.0.10"}, "older than 1.0.10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets a release built from nothing, so a signature removed or a file changed
        // by one case cannot cause the refusal seen in the next.
        std::filesystem::remove_all(dir_.File("out"));
        ASSERT_EQ(Publish({"launcher", "--program", dir_.File("q"), "--version", "1.0.9.0", "--url",
                           "http://h/d/q", "--key", KeyFile(), "--out", dir_.File("out")})
                      .exitCode,
                  0);
        c.tamper();
        std::vector<std::string> args = {"verify", "launcher", "--dir", dir_.File("out")};
        if (std::find(c.extra.begin(), c.extra.end(), "--public-key") == c.extra.end())
            args.insert(args.end(), {"--public-key", publicKey_});
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        auto run = Publish(args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        // Counting newlines pins the error to a single line: one tampering gives one reason, with
        // no follow-on complaints after it.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

// The folders and file names mix upper and lower case on purpose, and one file is empty, because
// the list's keys are expected in lower case and every file is expected to have an entry.
TEST_F(PublishRoundTrip, HelperListReadsBackThroughTheHelpersReader) {
    std::filesystem::create_directories(dir_.File("content/Assets/UI"));
    WriteFile(dir_.File("content/gameroot.swf"), "movie");
    WriteFile(dir_.File("content/Assets/UI/Button.PNG"), "png bytes");
    WriteFile(dir_.File("content/Assets/empty.bin"), "");
    // The lists folder does not exist yet, so the publisher has to create it. No key is passed, as
    // this list is written without a signature.
    auto run =
        Publish({"helper-list", "--dir", dir_.File("content"), "--out", dir_.File("lists/updatelist.dat")});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    quorvane::helper::Md5Map list;
    std::string error;
    ASSERT_TRUE(quorvane::helper::ReadList(ReadFile(dir_.File("lists/updatelist.dat")), list, error))
        << error;
    // Keys are paths relative to the listed folder, lowered and joined with forward slashes:
    // content/Assets/UI/Button.PNG becomes assets/ui/button.png. The empty file is kept, with the
    // MD5 of no bytes.
    const quorvane::helper::Md5Map expected = {{"gameroot.swf", updater::Md5Hex("movie")},
                                               {"assets/ui/button.png", updater::Md5Hex("png bytes")},
                                               {"assets/empty.bin", updater::Md5Hex("")}};
    EXPECT_EQ(list, expected);

    auto verified = Publish({"verify", "helper-list", "--list", dir_.File("lists/updatelist.dat"), "--dir",
                             dir_.File("content")});
    EXPECT_EQ(verified.exitCode, 0) << verified.err;
    // The content changes while the list stays as it was, so verify has to hash the files again to
    // notice, and its message must name the file concerned.
    WriteFile(dir_.File("content/gameroot.swf"), "movie 2");
    verified = Publish({"verify", "helper-list", "--list", dir_.File("lists/updatelist.dat"), "--dir",
                        dir_.File("content")});
    EXPECT_EQ(verified.exitCode, 1);
    EXPECT_NE(verified.err.find("gameroot.swf has changed"), std::string::npos) << verified.err;
}

TEST_F(PublishRoundTrip, HelperListWrittenIntoItsOwnFolderLeavesItselfOut) {
    std::filesystem::create_directories(dir_.File("content"));
    WriteFile(dir_.File("content/a.txt"), "a");
    // The second round is the one that matters. In the first, updatelist.dat is not there yet; in
    // the second it lies in the folder being listed and would get an entry if it were not left
    // out.
    for (int round = 0; round < 2; ++round) {
        auto run = Publish(
            {"helper-list", "--dir", dir_.File("content"), "--out", dir_.File("content/updatelist.dat")});
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    quorvane::helper::Md5Map list;
    std::string error;
    ASSERT_TRUE(quorvane::helper::ReadList(ReadFile(dir_.File("content/updatelist.dat")), list, error))
        << error;
    // The extra parentheses keep the commas inside the braces from being taken as separators
    // between the macro's arguments.
    EXPECT_EQ(list, (quorvane::helper::Md5Map{{"a.txt", updater::Md5Hex("a")}}));
}

TEST_F(PublishRoundTrip, ClientReleaseReadsBackThroughTheUpdatersReaders) {
    std::filesystem::create_directories(dir_.File("client"));
    WriteFile(dir_.File("client/Rwp Client.exe"), "client program 3");
    WriteFile(dir_.File("client/gameroot.swf"), "client movie 3");
    // The agent name is not ASCII and has to survive the trip through the command line and the
    // JSON. The CDN address ends in a slash, which must not be doubled when the folder name is
    // added.
    auto run = Publish({"client", "--dir", dir_.File("client"), "--agent", "苇舟", "--wgver", "3.1", "--cdn",
                        "http://127.0.0.1:18080/cdn/", "--version", "3.1.4", "--mirrors",
                        "https://m1.example.org,http://m2.example.org/copy", "--released",
                        "2024-03-04T05:06:07Z", "--key", KeyFile(), "--out", dir_.File("out")});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    auto platform = updater::ParsePlatformResponse(ReadFile(Out("platform.json")));
    ASSERT_TRUE(platform.params) << platform.error;
    EXPECT_EQ(platform.params->platformName, "苇舟");
    EXPECT_EQ(platform.params->clientVersion, "3.1");
    EXPECT_EQ(platform.params->clientUpdateUrl, "http://127.0.0.1:18080/cdn/wd3.1");

    const std::string versionText = ReadFile(Out("wd3.1/update.ver"));
    auto version = updater::ParseVersionFile(versionText);
    ASSERT_TRUE(version) << versionText;
    EXPECT_EQ(version->version, "3.1.4");
    EXPECT_EQ(version->wgver, "3.1");
    // The expected digests are taken from the literal contents written above, so they do not
    // depend on the copies in the out folder.
    EXPECT_EQ(version->exeSha256, updater::Sha256Hex("client program 3"));
    EXPECT_EQ(version->swfSha256, updater::Sha256Hex("client movie 3"));
    // The comma-separated option comes back as separate entries in the order given, with the path
    // of the second one kept.
    EXPECT_EQ(version->mirrors,
              (std::vector<std::string>{"https://m1.example.org", "http://m2.example.org/copy"}));
    // The program keeps its name, space included, while the movie is stored with .bin added.
    EXPECT_EQ(ReadFile(Out("wd3.1/Rwp Client.exe")), "client program 3");
    EXPECT_EQ(ReadFile(Out("wd3.1/gameroot.swf.bin")), "client movie 3");
    // The signature covers the exact text of update.ver, so it is checked against the bytes as
    // read and not against the parsed fields.
    auto signature = signing::VerifySignatureFile(*signing::PublicKey::FromText(publicKey_), versionText,
                                                  ReadFile(Out("wd3.1/update.ver.sig")));
    ASSERT_TRUE(signature);
    EXPECT_EQ(signature->releaseDate, "2024-03-04T05:06:07Z");

    auto verified = Publish({"verify", "client", "--dir", dir_.File("out"), "--public-key", publicKey_});
    EXPECT_EQ(verified.exitCode, 0) << verified.err;
    EXPECT_NE(verified.out.find("client 3.1.4"), std::string::npos) << verified.out;
    // update.ver and its signature are left alone here and still match each other. Only comparing
    // the movie's digest with the one recorded in the version file can reveal the change.
    WriteFile(Out("wd3.1/gameroot.swf.bin"), "other movie");
    verified = Publish({"verify", "client", "--dir", dir_.File("out"), "--public-key", publicKey_});
    EXPECT_EQ(verified.exitCode, 1);
    EXPECT_NE(verified.err.find("SHA-256 differs"), std::string::npos) << verified.err;

    // A mirror the updater would refuse is refused here, before anything is written.
    auto refused = Publish({"client", "--dir", dir_.File("client"), "--agent", "a", "--wgver", "4", "--cdn",
                            "http://127.0.0.1:18080/cdn/", "--mirrors", "ftp://m1.example.org", "--key", KeyFile(),
                            "--out", dir_.File("refused")});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_NE(refused.err.find("a mirror must be an http(s) host"), std::string::npos) << refused.err;
    // Even the output folder must be missing, which shows that the mirrors were checked before the
    // publisher started on its output.
    EXPECT_FALSE(std::filesystem::exists(dir_.File("refused")));
}

// A listing's signature runs out `--valid-days` after publishing; `verify` refuses it then, and
// `renew` re-signs the same listing (its bytes and release date kept) with a later valid-until,
// for the launcher's manifest and the client's version file alike.
TEST_F(PublishRoundTrip, ListingsRunOutAndRenewWithoutANewRelease) {
    WriteFile(dir_.File("q"), "program build 8");
    std::filesystem::create_directories(dir_.File("client"));
    WriteFile(dir_.File("client/Rwp Client.exe"), "client program 8");
    WriteFile(dir_.File("client/gameroot.swf"), "client movie 8");
    // The date lies far in the past on purpose. Validity is counted from the moment of signing, so
    // an old release date must not shorten it.
    const std::string released = "2024-03-04T05:06:07Z";
    ASSERT_EQ(
        Publish({"launcher", "--program", dir_.File("q"), "--version", "1.0.9.0", "--url", "http://h/d/q",
                 "--released", released, "--valid-days", "2", "--key", KeyFile(), "--out", dir_.File("out")})
            .exitCode,
        0);
    // No --valid-days here, so this listing gets the default of 30 days, against the 2 days given
    // to the launcher above.
    ASSERT_EQ(Publish({"client", "--dir", dir_.File("client"), "--agent", "a", "--wgver", "8", "--cdn",
                       "http://h/cdn", "--released", released, "--key", KeyFile(), "--out", dir_.File("out")})
                  .exitCode,
              0);
    const auto key = signing::PublicKey::FromText(publicKey_);
    // With the private key at hand, the test can craft genuine signatures whose dates are already
    // past, or that have no valid-until at all.
    const auto privateKey = signing::ReadPrivateKeyFile(KeyFile());
    // Valid until so many days from now, give or take the test's own seconds.
    auto expectValidFor = [&](const std::string& listing, int days) {
        auto verified = signing::VerifySignatureFile(*key, ReadFile(listing), ReadFile(listing + ".sig"));
        // A failed assertion leaves only this lambda and not the whole test. It also requires the
        // lambda to return nothing.
        ASSERT_TRUE(verified);
        EXPECT_EQ(verified->releaseDate, released);
        ASSERT_TRUE(verified->validUntil);
        // Time has moved on since signing, so what is left can be at most the full number of days.
        // The lower bound allows ten minutes for slow runs.
        const std::int64_t left =
            *signing::ReleaseDateSeconds(*verified->validUntil) - signing::CurrentSeconds();
        EXPECT_LE(left, days * kDay);
        EXPECT_GT(left, days * kDay - 600);
    };
    struct Listing {
        const char* kind;
        std::string path;
        int publishedDays;
    };
    for (const Listing& l :
         {Listing{"launcher", Out("loginver.html"), 2}, Listing{"client", Out("wd8/update.ver"), 30}}) {
        SCOPED_TRACE(l.kind);
        // Read once, before any renewal, and used as the reference for the rest of the loop: each
        // signature below is made or checked over these very bytes.
        const std::string body = ReadFile(l.path);
        expectValidFor(l.path, l.publishedDays);
        auto verify = [&] {
            return Publish({"verify", l.kind, "--dir", dir_.File("out"), "--public-key", publicKey_});
        };
        auto verified = verify();
        EXPECT_EQ(verified.exitCode, 0) << verified.err;
        EXPECT_NE(verified.out.find("valid until "), std::string::npos) << verified.out;

        struct Stale {
            const char* name;
            std::string signature;
            const char* refused;
        };
        // Both signatures are made with the right key over the right bytes, so verify can object
        // only to the validity: one has run out, the other names no end. renew must accept both
        // all the same, since it asks who signed and not until when.
        for (const Stale& stale :
             {Stale{"run out", ListingSignatureFromNow(*privateKey, body, -40 * kDay, -kDay),
                    "validity: valid until"},
              Stale{"made before listings ran out", FormOneListingSignature(*privateKey, body, released),
                    "validity: the signature carries no valid-until"}}) {
            SCOPED_TRACE(stale.name);
            WriteFile(l.path + ".sig", stale.signature);
            verified = verify();
            EXPECT_EQ(verified.exitCode, 1);
            EXPECT_NE(verified.err.find(stale.refused), std::string::npos) << verified.err;
            // `renew` keeps the release date it finds; a run-out listing's is a day in the past.
            const std::string keptDate =
                *signing::VerifySignatureFile(*key, body, stale.signature)->releaseDate;
            auto renewed = Publish({"renew", "--listing", l.path, "--valid-days", "10", "--key", KeyFile()});
            ASSERT_EQ(renewed.exitCode, 0) << renewed.err;
            EXPECT_NE(renewed.out.find("released " + keptDate + ", valid until "), std::string::npos)
                << renewed.out;
            // Renewing may replace only the .sig file. If the listing changed by a single byte, it
            // would no longer be the same release.
            EXPECT_EQ(ReadFile(l.path), body);
            auto again = signing::VerifySignatureFile(*key, body, ReadFile(l.path + ".sig"));
            ASSERT_TRUE(again);
            EXPECT_EQ(again->releaseDate, keptDate);
            verified = verify();
            EXPECT_EQ(verified.exitCode, 0) << verified.err;
        }
        // This signature would last until 2099, yet after a renewal without --valid-days about 30
        // days are left. renew sets the term anew counting from now, even when that shortens it.
        WriteFile(l.path + ".sig", ListingSignature(*privateKey, body, released, "2099-01-01T00:00:00Z"));
        ASSERT_EQ(Publish({"renew", "--listing", l.path, "--key", KeyFile()}).exitCode, 0);
        expectValidFor(l.path, 30); // the default
    }
}

// `renew` vouches only for what the key signed: a changed listing, another key's signature or one
// without a release date is refused, and so is a validity it cannot give; the signature file stays.
TEST_F(PublishRoundTrip, RenewRefusesWhatTheKeyDidNotSign) {
    WriteFile(dir_.File("q"), "program build 9");
    ASSERT_EQ(Publish({"launcher", "--program", dir_.File("q"), "--version", "1.0.9.0", "--url",
                       "http://h/d/q", "--key", KeyFile(), "--out", dir_.File("out")})
                  .exitCode,
              0);
    const std::string listing = Out("loginver.html");
    const std::string body = ReadFile(listing);
    const std::string signature = ReadFile(listing + ".sig");
    const auto privateKey = signing::ReadPrivateKeyFile(KeyFile());
    const auto other = signing::PrivateKey::Generate();
    struct Case {
        const char* name;
        // Empty means that neither the listing nor its signature is written, for the case where
        // there is nothing to renew.
        std::string listingBytes;
        std::string signatureText;
        std::vector<std::string> extra;
        // 1 is a refusal of the listing or of an option's value; 2 is a command line that cannot
        // be understood.
        int exitCode;
        const char* error;
    };
    // Each signature differs from an acceptable one in a single respect: another signer, no
    // release date, or a date beyond the new term. In the 2099 case the default term ends long
    // before the release date, so the result would run out before it was released.
    const std::vector<Case> cases = {
        {"listing changed after signing", body + "|x", signature, {}, 1, "not this key's signature"},
        {"another key's signature",
         body,
         LongValidListingSignature(*other, body, "2024-01-01T00:00:00Z"),
         {},
         1,
         "not this key's signature"},
        {"no release date",
         body,
         signing::SignatureText(*privateKey->Sign(body)),
         {},
         1,
         "carries no release date"},
        {"no days", body, signature, {"--valid-days", "0"}, 1, "--valid-days must be"},
        {"more than a year", body, signature, {"--valid-days", "367"}, 1, "--valid-days must be"},
        {"not a number", body, signature, {"--valid-days", "1w"}, 1, "--valid-days must be"},
        {"released beyond the validity",
         body,
         ListingSignature(*privateKey, body, "2099-01-01T00:00:00Z", "2099-02-01T00:00:00Z"),
         {},
         1,
         "after the valid-until"},
        {"no listing", "", "", {}, 1, "loginver.html"},
        {"no listing option", body, signature, {"--listing-file", listing}, 2, "unknown option"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are removed first, so that the case without a listing does not find the one
        // left by the case before.
        std::filesystem::remove(listing);
        std::filesystem::remove(listing + ".sig");
        if (!c.listingBytes.empty()) {
            WriteFile(listing, c.listingBytes);
            WriteFile(listing + ".sig", c.signatureText);
        }
        std::vector<std::string> args = {"renew", "--key", KeyFile()};
        // The usage case names its file through the unknown option instead. The choice hangs on
        // the expected exit code, so any new case that expects 2 also runs without --listing.
        if (c.exitCode != 2)
            args.insert(args.end(), {"--listing", listing});
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        auto run = Publish(args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        // After a refusal the old signature must still be there byte for byte. Where no files were
        // written there is nothing to compare.
        if (!c.listingBytes.empty()) {
            EXPECT_EQ(ReadFile(listing + ".sig"), c.signatureText);
        }
        for (const auto& entry : std::filesystem::directory_iterator(dir_.File("out")))
            EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path(); // no staged file left
    }
}

} // namespace
