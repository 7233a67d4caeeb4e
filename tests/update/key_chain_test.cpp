// The walk from the build's key to the release keys, with real Ed25519 keys and listings made by
// the one listing writer, and what the keys it ends at let through.
#include "signing/key_listing.h"
#include "signing/release_date.h"
#include "support/listing_signatures.h"
#include "update/key_chain.h"
#include "update/update_trust.h"

#include <gtest/gtest.h>
#include <map>

namespace quorvane {
namespace {

using signing::KeyListing;
using signing::KeyRole;
using signing::PrivateKey;
using signing::PublicKey;
using Outcome = KeyChainStep::Outcome;

// A fixed check time keeps the cases independent of the machine's clock: a listing valid until
// 2027-02-01 has run out, one dated 2027-03-05 lies four days ahead, and one valid until
// 2028-01-01 still holds.
const std::int64_t kCheckTime = *signing::ReleaseDateSeconds("2027-03-01T00:00:00Z");

PrivateKey NewKey() {
    return *PrivateKey::Generate();
}

// `build` is the one key of root 1, a, b and c are the keys of the later roots, and r1 and r2
// mostly serve as release keys.
struct Keys {
    PrivateKey build = NewKey();
    PrivateKey a = NewKey(), b = NewKey(), c = NewKey();
    PrivateKey r1 = NewKey(), r2 = NewKey();
};
// Made at the first call and shared from then on. Fresh keys for each call would leave listings
// signed by keys that the chains under test do not know.
const Keys& K() {
    static const Keys kKeys;
    return kKeys;
}

// Keeps the order given, which matters because the tests compare whole key vectors with ==.
std::vector<PublicKey> Public(const std::vector<PrivateKey>& keys) {
    std::vector<PublicKey> out;
    for (const PrivateKey& key : keys)
        out.push_back(key.Public());
    return out;
}

// Signers are given apart from the listed keys, so a case can leave out the old root's signature
// or fall short of the new root's own threshold. The dereference relies on the signing having
// succeeded.
std::string Root(std::uint64_t version, int threshold, const std::vector<PrivateKey>& keys,
                 const std::vector<PrivateKey>& signers,
                 const std::string& validUntil = "2028-01-01T00:00:00Z") {
    // The 0 fills the field in which a release-key listing names the root it is signed under.
    KeyListing listing{KeyRole::kRoot,         version,    threshold,   0,
                       "2027-01-01T00:00:00Z", validUntil, Public(keys)};
    return *signing::SignKeyListing(listing, signers);
}

// `root` is the version of the root whose keys must sign this listing, and it tells the walk how
// far to go. The threshold written here is 1; the number of signatures needed on the listing
// itself comes from that root instead.
std::string Release(std::uint64_t version, std::uint64_t root, const std::vector<PrivateKey>& keys,
                    const std::vector<PrivateKey>& signers,
                    const std::string& released = "2027-01-01T00:00:00Z",
                    const std::string& validUntil = "2028-01-01T00:00:00Z") {
    KeyListing listing{KeyRole::kRelease, version, 1, root, released, validUntil, Public(keys)};
    return *signing::SignKeyListing(listing, signers);
}

// Builds a chain from kept texts. An empty root text leaves the walk at the build's own root 1,
// and an empty release text names no release keys.
KeyChain Trusting(const std::string& root, const std::string& release) {
    return KeyChainFromTexts(K().build.Public(), root, release);
}

// Every way a release-key listing, and the roots it leads through, can be taken or not.
TEST(KeyChain, WalkFromTheBuildsKeyToTheReleaseKeys) {
    const Keys& k = K();
    // A new root needs two approvals: `build` signs for root 1, while a and b make up the 2 that
    // root 2 asks of its own keys.
    const std::string root2 = Root(2, 2, {k.a, k.b, k.c}, {k.build, k.a, k.b});
    const std::string release1 = Release(1, 1, {k.r1}, {k.build});
    // Signed by a and c, where root2 itself carries a and b: any two of the three keys meet the
    // threshold.
    const std::string release2Under2 = Release(2, 2, {k.r2}, {k.a, k.c});
    const KeyChain builtIn = BuiltInKeyChain(k.build.Public());
    const KeyChain atRelease1 = Trusting("", release1);
    const KeyChain atRoot2 = Trusting(root2, release2Under2);
    // Without these checks, a starting chain that failed to read could make the refusal cases pass
    // for the wrong reason.
    ASSERT_TRUE(atRelease1.release);
    ASSERT_EQ(atRoot2.root.version, 2u);
    ASSERT_TRUE(atRoot2.release);
    // The heading is overwritten after signing, yet the case expects kLaterFormat and not a
    // refused signature, so the format has to be recognised before signatures are judged.
    std::string laterFormat = Release(9, 1, {k.r2}, {k.build});
    laterFormat.replace(0, 15, "quorvane-keys 2");

    struct Case {
        const char* name;
        KeyChain trusted;
        std::string release;
        std::map<std::uint64_t, std::string> roots; // what the server has
        Outcome outcome;
        std::string reason = {};                  // a part of it
        std::vector<PrivateKey> releaseKeys = {}; // when taken
        std::uint64_t rootVersion = 0;            // when taken
        // Set where a listing is refused for its dates, either run out or ahead of the clock, and
        // not where a signature, version or role is wrong.
        bool stale = false;
    };
    // In the two-root case the walk starts at root 1 and the listing names root 3. Root 2 must be
    // signed by `build` and two of its own keys, then root 3 by two of a, b and c and by its own
    // key c; only then does c's signature on the release keys count. In the case signed by `build`
    // and a, the old root is satisfied, but only 1 of the 2 signatures needed from root 2's own
    // keys is there.
    const std::vector<Case> cases = {
        {"release keys signed by the build's root", builtIn, release1, {}, Outcome::kTaken, "", {k.r1}, 1},
        {"release keys signed by a key that is no root key",
         builtIn,
         Release(1, 1, {k.r1}, {k.r1}),
         {},
         Outcome::kRefused,
         "not signed by root 1: 0 of the 1"},
        {"a new root signed by the old one and by its own threshold",
         atRelease1,
         release2Under2,
         {{2, root2}},
         Outcome::kTaken,
         "",
         {k.r2},
         2},
        {"the new root's threshold not met",
         atRelease1,
         Release(2, 2, {k.r2}, {k.a}),
         {{2, root2}},
         Outcome::kRefused,
         "not signed by root 2: 1 of the 2"},
        {"a root not signed by the old one",
         atRelease1,
         release2Under2,
         {{2, Root(2, 2, {k.a, k.b, k.c}, {k.a, k.b, k.c})}},
         Outcome::kRefused,
         "root key listing 2 is not signed by root 1"},
        {"a root not signed by the threshold of its own keys",
         atRelease1,
         release2Under2,
         {{2, Root(2, 2, {k.a, k.b, k.c}, {k.build, k.a})}},
         Outcome::kRefused,
         "not signed by its own keys"},
        {"a root that claims another version",
         atRelease1,
         release2Under2,
         {{2, Root(3, 2, {k.a, k.b, k.c}, {k.build, k.a, k.b})}},
         Outcome::kRefused,
         "is not root version 2"},
        {"a root the server does not have",
         atRelease1,
         release2Under2,
         {},
         Outcome::kRefused,
         "root key listing 2 cannot be had"},
        {"two roots walked in one check",
         builtIn,
         Release(1, 3, {k.r1}, {k.c}),
         {{2, root2}, {3, Root(3, 1, {k.c}, {k.a, k.b, k.c})}},
         Outcome::kTaken,
         "",
         {k.r1},
         3},
        {"an older release-key listing replayed",
         atRoot2,
         Release(1, 2, {k.r1}, {k.a, k.b}),
         {},
         Outcome::kRefused,
         "older than the one taken before (2)"},
        {"the same version with other keys",
         atRoot2,
         Release(2, 2, {k.r1}, {k.a, k.b}),
         {},
         Outcome::kRefused,
         "differs from the one taken before"},
        {"a listing signed under an older root (the old root's keys replayed)",
         atRoot2,
         Release(3, 1, {k.r1}, {k.build}),
         {},
         Outcome::kRefused,
         "older than the root trusted (2)"},
        {"the listing taken before, again", atRoot2, release2Under2, {}, Outcome::kUnchanged},
        {"an expired release-key listing",
         builtIn,
         Release(1, 1, {k.r1}, {k.build}, "2027-01-01T00:00:00Z", "2027-02-01T00:00:00Z"),
         {},
         Outcome::kRefused,
         "ran out before this check",
         {},
         0,
         true},
        {"a release-key listing dated days ahead of the clock",
         builtIn,
         Release(1, 1, {k.r1}, {k.build}, "2027-03-05T00:00:00Z", "2028-01-01T00:00:00Z"),
         {},
         Outcome::kRefused,
         "ahead of this machine's clock",
         {},
         0,
         true},
        {"a new root that has run out",
         atRelease1,
         release2Under2,
         {{2, Root(2, 2, {k.a, k.b, k.c}, {k.build, k.a, k.b}, "2027-02-01T00:00:00Z")}},
         Outcome::kRefused,
         "root key listing 2 valid until 2027-02-01T00:00:00Z, ran out",
         {},
         0,
         true},
        {"a listing of a later format",
         atRelease1,
         laterFormat,
         {},
         Outcome::kLaterFormat,
         "later format (2)"},
        {"a root listing offered as release keys",
         builtIn,
         Root(2, 1, {k.r1}, {k.build}),
         {},
         Outcome::kRefused,
         "names the role root"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KeyChainStep step = TakeReleaseKeyListing(
            c.trusted, c.release,
            [&](std::uint64_t version) -> std::optional<std::string> {
                // Stands in for the server: a version missing from the map gives nullopt, which
                // the walk must report as a root that cannot be had.
                auto it = c.roots.find(version);
                return it == c.roots.end() ? std::nullopt : std::optional<std::string>(it->second);
            },
            kCheckTime);
        EXPECT_EQ(step.outcome, c.outcome) << step.reason;
        // An empty expected reason is found in any text, so cases that leave it out do not check
        // the wording.
        EXPECT_NE(step.reason.find(c.reason), std::string::npos) << step.reason;
        EXPECT_EQ(step.stale, c.stale);
        // The remaining checks concern a newly taken chain; kUnchanged stops here along with the
        // refusals.
        if (c.outcome != Outcome::kTaken)
            continue;
        ASSERT_TRUE(step.chain.release);
        EXPECT_EQ(step.chain.release->keys, Public(c.releaseKeys));
        EXPECT_EQ(step.chain.root.version, c.rootVersion);
        // What is kept reads back as the same chain.
        const KeyChain kept = Trusting(step.chain.rootText, step.chain.releaseText);
        // KeyChainFromTexts gets no way to fetch roots, so even the chain that went from root 1 to
        // root 3 must be readable from its two kept texts alone.
        EXPECT_EQ(kept.root.version, c.rootVersion);
        ASSERT_TRUE(kept.release);
        EXPECT_EQ(kept.release->keys, Public(c.releaseKeys));
    }
}

// The keys a chain ends at decide every manifest: a retired key, and the build's own once release
// keys are named, sign nothing taken; keys whose listing has run out make every listing stale.
TEST(KeyChain, ReleasesAreJudgedByTheCurrentReleaseKeys) {
    const Keys& k = K();
    // Passed as text because an empty one marks an unsigned build, which the last check relies on.
    const std::string buildKey = k.build.Public().Text();
    const std::string manifest = "2.0.0|0badf00d|1|http://h/q";
    const KeyChain builtIn = BuiltInKeyChain(k.build.Public());
    // Names r2 alone, which makes r1 the retired key of the cases below.
    const KeyChain rotated = Trusting("", Release(2, 1, {k.r2}, {k.build}));
    // Here the build's key is trusted because the listing names it, not because it is the build's.
    const KeyChain bothListed = Trusting("", Release(2, 1, {k.r1, k.build}, {k.build}));
    const KeyChain runOut =
        Trusting("", Release(2, 1, {k.r2}, {k.build}, "2027-01-01T00:00:00Z", "2027-02-01T00:00:00Z"));
    // The release-key listing itself holds until 2028, so a refusal can come only from the root
    // that ran out.
    const KeyChain rootRunOut =
        Trusting(Root(2, 1, {k.a}, {k.build, k.a}, "2027-02-01T00:00:00Z"), Release(2, 2, {k.r2}, {k.a}));
    // A chain that has run out must still read back with its keys. Its dates are judged later,
    // against kCheckTime, and a chain that lost its keys here would not test that.
    ASSERT_TRUE(runOut.release);
    ASSERT_EQ(rootRunOut.root.version, 2u);
    struct Case {
        const char* name;
        // The chains and keys are held by reference; they are locals of this test or live in K(),
        // so they outlast the table.
        const KeyChain& chain;
        const PrivateKey& signer;
        TrustVerdict verdict;
        // The name of the check that failed, empty when the offer is trusted. It is compared
        // whole, unlike the reasons in the walk above.
        std::string what = {};
    };
    const std::vector<Case> cases = {
        {"no release keys named: the build's key signs", builtIn, k.build, TrustVerdict::kTrusted},
        {"a key no listing names", builtIn, k.r1, TrustVerdict::kRefused, "signature"},
        {"the current release key", rotated, k.r2, TrustVerdict::kTrusted},
        {"a retired release key", rotated, k.r1, TrustVerdict::kRefused, "signature"},
        {"the build's key once release keys are named", rotated, k.build, TrustVerdict::kRefused,
         "signature"},
        {"one of two current keys", bothListed, k.r1, TrustVerdict::kTrusted},
        {"the other of two current keys", bothListed, k.build, TrustVerdict::kTrusted},
        {"release keys that have run out", runOut, k.r2, TrustVerdict::kRefused, "validity"},
        {"a root that has run out", rootRunOut, k.r2, TrustVerdict::kRefused, "validity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Manifest and date are the same for all cases, so a verdict depends only on the chain and
        // on who signed.
        const std::string signature =
            test::LongValidListingSignature(c.signer, manifest, "2027-02-20T00:00:00Z");
        const TrustDecision d =
            JudgeSignedOffer(ReleaseKeysOf(c.chain, buildKey),
                             {SignedOffer::Kind::kListing, manifest, signature, "2.0.0"}, {}, kCheckTime);
        EXPECT_EQ(d.verdict, c.verdict) << d.reason;
        EXPECT_EQ(d.what, c.what) << d.reason;
    }
    // An unsigned build checks nothing, whatever it was told before.
    EXPECT_EQ(JudgeSignedOffer(ReleaseKeysOf(rotated, ""),
                               {SignedOffer::Kind::kListing, manifest, {}, "2.0.0"}, {}, kCheckTime)
                  .verdict,
              TrustVerdict::kUnsigned);
}

} // namespace
} // namespace quorvane
