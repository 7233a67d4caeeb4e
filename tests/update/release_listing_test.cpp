#include "update/release_decision.h"
#include "update/release_listing.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

const std::string kDigest(64, 'a');

std::string Listing(const std::string& extra, const std::string& share = "25") {
    return "format=1\nversion=2.0.0\nmanifest-sha256=" + kDigest + "\nchannel=stable\nshare=" + share + "\n" +
           extra;
}

TEST(ReleaseListing, ComposedListingsReadBackAsWritten) {
    ReleaseListing listing;
    listing.version = "2.1.0";
    listing.manifestSha256 = kDigest;
    listing.channel = "beta";
    listing.shareSteps = 50; // 0.5 %
    listing.critical = true;
    listing.minimumVersion = "1.9.0";
    listing.mirrors = {"https://m1.example.org", "http://m2.example.org:8080/cdn"};
    std::string error;
    const auto text = ComposeReleaseListing(listing, &error);
    ASSERT_TRUE(text) << error;
    EXPECT_NE(text->find("share=0.5\n"), std::string::npos) << *text;
    const ParsedReleaseListing parsed = ParseReleaseListing(*text);
    ASSERT_TRUE(parsed.listing) << parsed.error;
    EXPECT_EQ(parsed.listing->version, "2.1.0");
    EXPECT_EQ(parsed.listing->manifestSha256, kDigest);
    EXPECT_EQ(parsed.listing->channel, "beta");
    EXPECT_EQ(parsed.listing->shareSteps, 50);
    EXPECT_TRUE(parsed.listing->critical);
    EXPECT_EQ(parsed.listing->minimumVersion, "1.9.0");
    EXPECT_EQ(parsed.listing->mirrors, listing.mirrors);
}

TEST(ReleaseListing, WhatIsReadAndWhatIsRefused) {
    struct Case {
        const char* name;
        std::string text;
        bool read;
        int shareSteps;
        bool laterFormat;
    } cases[] = {
        {"plain", Listing(""), true, 2500, false},
        {"CR LF line ends and a comment", "# staged\r\n" + Listing("critical=0\r\n"), true, 2500, false},
        {"an unknown key of this format", Listing("colour=blue\n"), true, 2500, false},
        {"halted", Listing("", "0"), true, 0, false},
        {"everyone", Listing("", "100"), true, 10000, false},
        {"two decimals", Listing("", "12.34"), true, 1234, false},
        // nothing of it is read, even where it looks like this format
        {"a later format", "format=2\nversion=2.0.0\nmanifest-sha256=" + kDigest + "\nshare=25\n", false, 0,
         true},
        {"no format line first", "version=2.0.0\nformat=1\n", false, 0, false},
        {"no share", "format=1\nversion=2.0.0\nmanifest-sha256=" + kDigest + "\n", false, 0, false},
        {"share above 100", Listing("", "100.01"), false, 0, false},
        {"share with three decimals", Listing("", "1.234"), false, 0, false},
        {"negative share", Listing("", "-1"), false, 0, false},
        {"upper-case digest",
         "format=1\nversion=2.0.0\nmanifest-sha256=" + std::string(64, 'A') + "\nshare=1\n", false, 0, false},
        {"a channel of its own", Listing("channel=nightly\n"), false, 0, false},
        {"a mirror that is no host", Listing("mirror=ftp://m.example.org\n"), false, 0, false},
        {"a mirror with a query", Listing("mirror=http://m.example.org/?x=1\n"), false, 0, false},
        {"critical neither 0 nor 1", Listing("critical=yes\n"), false, 0, false},
        {"a minimum that is no version", Listing("minimum-version=latest\n"), false, 0, false},
        {"a line without =", Listing("halt\n"), false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedReleaseListing parsed = ParseReleaseListing(c.text);
        EXPECT_EQ(parsed.listing.has_value(), c.read) << parsed.error;
        EXPECT_EQ(parsed.LaterFormat(), c.laterFormat);
        if (c.read)
            EXPECT_EQ(parsed.listing->shareSteps, c.shareSteps);
        else
            EXPECT_FALSE(parsed.error.empty());
    }
}

TEST(ReleaseListing, AddressesBesideTheManifestAndOnMirrors) {
    const std::string manifest = "http://c.example.org:81/launcher/loginver.html?cldver=1_2";
    EXPECT_EQ(BesideManifest(manifest, "release.ini"), "http://c.example.org:81/launcher/release.ini");
    EXPECT_EQ(ChannelManifestUrl(manifest, "stable"), manifest);
    EXPECT_EQ(ChannelManifestUrl(manifest, "beta"),
              "http://c.example.org:81/launcher/beta/loginver.html?cldver=1_2");
    EXPECT_EQ(BesideManifest(ChannelManifestUrl(manifest, "beta"), "release.ini"),
              "http://c.example.org:81/launcher/beta/release.ini");
    const std::string program = "http://c.example.org:81/launcher/quorvane-2.1.0";
    EXPECT_EQ(OriginOf(program), "http://c.example.org:81");
    EXPECT_EQ(OnHost(program, "https://m1.example.org"), "https://m1.example.org/launcher/quorvane-2.1.0");
    EXPECT_EQ(OnHost(program, "https://m2.example.org/cdn/"),
              "https://m2.example.org/cdn/launcher/quorvane-2.1.0");
}

TEST(ReleaseDecision, EveryRoadOfAListing) {
    ReleaseListing base;
    base.version = "2.0.0";
    base.manifestSha256 = kDigest;
    base.shareSteps = 2500;
    auto with = [&](auto change) {
        ReleaseListing l = base;
        change(l);
        return std::optional<ReleaseListing>(l);
    };
    const ReleaseFacts facts{"1.5.0", 2499, "stable", "2.0.0", kDigest};
    auto at = [&](int place) {
        ReleaseFacts f = facts;
        f.place = place;
        return f;
    };
    struct Case {
        const char* name;
        std::optional<ReleaseListing> listing;
        ReleaseFacts facts;
        ReleaseOutcome outcome;
        bool must;
        std::string below;
    } cases[] = {
        {"no listing: everyone", std::nullopt, at(9999), ReleaseOutcome::kOffered, false, ""},
        {"last place inside the share", base, at(2499), ReleaseOutcome::kOffered, false, ""},
        {"first place beyond it", base, at(2500), ReleaseOutcome::kNotInShare, false, ""},
        {"share raised to everyone", with([](auto& l) { l.shareSteps = 10000; }), at(9999),
         ReleaseOutcome::kOffered, false, ""},
        {"halted", with([](auto& l) { l.shareSteps = 0; }), at(0), ReleaseOutcome::kHalted, false, ""},
        {"critical skips the stages", with([](auto& l) { l.shareSteps = 0, l.critical = true; }), at(9999),
         ReleaseOutcome::kOffered, true, ""},
        {"below the minimum", with([](auto& l) { l.shareSteps = 0, l.minimumVersion = "1.6.0"; }), at(9999),
         ReleaseOutcome::kOffered, true, "1.6.0"},
        {"at the minimum", with([](auto& l) { l.shareSteps = 0, l.minimumVersion = "1.5.0"; }), at(0),
         ReleaseOutcome::kHalted, false, ""},
        {"another manifest's digest", with([](auto& l) { l.manifestSha256 = std::string(64, 'b'); }), at(0),
         ReleaseOutcome::kUnbound, false, ""},
        {"another release's version", with([](auto& l) { l.version = "2.0.1"; }), at(0),
         ReleaseOutcome::kUnbound, false, ""},
        {"the other channel's listing", with([](auto& l) { l.channel = "beta"; }), at(0),
         ReleaseOutcome::kWrongChannel, false, ""},
        {"older than the running program, even critical", with([](auto& l) { l.critical = true; }),
         ReleaseFacts{"2.1.0", 0, "stable", "2.0.0", kDigest}, ReleaseOutcome::kWaitForStable, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReleaseVerdict v = DecideRelease(c.listing, c.facts, "http://c/launcher/q");
        EXPECT_EQ(v.outcome, c.outcome);
        EXPECT_EQ(v.mustUpdate, c.must);
        EXPECT_EQ(v.belowMinimum, c.below);
        ASSERT_FALSE(v.hosts.empty());
        EXPECT_EQ(v.hosts[0], "http://c");
    }
    const ReleaseVerdict mirrored = DecideRelease(with([](auto& l) {
                                                      l.mirrors = {"http://m1", "http://c", "http://m2"};
                                                  }),
                                                  facts, "http://c/q");
    EXPECT_EQ(mirrored.hosts, (std::vector<std::string>{"http://c", "http://m1", "http://m2"}));
}

} // namespace
} // namespace quorvane
