#include "update/key_chain.h"

#include "signing/release_date.h"

#include <algorithm>

namespace quorvane {
namespace {

using signing::KeyListing;
using signing::KeyRole;

std::string ListingName(const KeyListing& listing) {
    return (listing.role == KeyRole::kRoot ? "root key listing " : "release-key listing ") +
           std::to_string(listing.version);
}

// Why `listing` is not valid at `checkTime`; "" when it is.
std::string Staleness(const KeyListing& listing, std::int64_t checkTime) {
    const std::string now = signing::ReleaseDateAt(checkTime);
    if (*signing::ReleaseDateSeconds(listing.released) > checkTime + kListingClockSkewSeconds)
        return ListingName(listing) + " released " + listing.released + ", ahead of this machine's clock (" +
               now + ")";
    if (*signing::ReleaseDateSeconds(listing.validUntil) < checkTime)
        return ListingName(listing) + " valid until " + listing.validUntil + ", ran out before this check (" +
               now + ")";
    return {};
}

KeyChainStep Refused(std::string reason, bool stale = false) {
    KeyChainStep step;
    step.outcome = KeyChainStep::Outcome::kRefused;
    step.reason = std::move(reason);
    step.stale = stale;
    return step;
}

std::string Signers(int count, int threshold) {
    return std::to_string(count) + " of the " + std::to_string(threshold) + " signatures needed";
}

} // namespace

std::optional<signing::SignedKeyListing> NextRootListing(const KeyListing& previous, std::uint64_t version,
                                                         const std::optional<std::string>& text,
                                                         std::string& reason) {
    const std::string name = "root key listing " + std::to_string(version);
    if (!text) {
        reason = name + " cannot be had";
        return std::nullopt;
    }
    signing::KeyListingRead read = signing::ParseKeyListing(*text);
    if (!read.listing) {
        reason = name + ": " + read.error;
        return std::nullopt;
    }
    const KeyListing& root = read.listing->listing;
    if (root.role != KeyRole::kRoot || root.version != version) {
        reason = name + " is not root version " + std::to_string(version);
        return std::nullopt;
    }
    const int byPrevious = signing::CountSigners(*read.listing, previous.keys);
    if (byPrevious < previous.threshold) {
        reason = name + " is not signed by root " + std::to_string(previous.version) + ": " +
                 Signers(byPrevious, previous.threshold);
        return std::nullopt;
    }
    const int byItself = signing::CountSigners(*read.listing, root.keys);
    if (byItself < root.threshold) {
        reason = name + " is not signed by its own keys: " + Signers(byItself, root.threshold);
        return std::nullopt;
    }
    return read.listing;
}

KeyChain BuiltInKeyChain(const signing::PublicKey& buildKey) {
    KeyChain chain;
    chain.root.role = KeyRole::kRoot;
    chain.root.version = 1;
    chain.root.threshold = 1;
    chain.root.keys = {buildKey};
    return chain;
}

KeyChain KeyChainFromTexts(const signing::PublicKey& buildKey, const std::string& rootText,
                           const std::string& releaseText) {
    KeyChain chain = BuiltInKeyChain(buildKey);
    if (!rootText.empty()) {
        signing::KeyListingRead root = signing::ParseKeyListing(rootText);
        if (root.listing && root.listing->listing.role == KeyRole::kRoot &&
            root.listing->listing.version > 1) {
            chain.root = root.listing->listing;
            chain.rootText = rootText;
        }
    }
    if (!releaseText.empty()) {
        signing::KeyListingRead release = signing::ParseKeyListing(releaseText);
        if (release.listing && release.listing->listing.role == KeyRole::kRelease &&
            release.listing->listing.rootVersion == chain.root.version &&
            signing::CountSigners(*release.listing, chain.root.keys) >= chain.root.threshold) {
            chain.release = release.listing->listing;
            chain.releaseText = releaseText;
        }
    }
    return chain;
}

ReleaseKeys ReleaseKeysOf(const KeyChain& chain, const std::string& buildKeyText) {
    ReleaseKeys keys;
    keys.buildKey = buildKeyText;
    if (buildKeyText.empty())
        return keys;
    for (const signing::PublicKey& key : chain.release ? chain.release->keys : chain.root.keys)
        keys.keys.push_back(key.Text());
    // The sooner of the two runs out first; the built-in root never does.
    auto consider = [&keys](const KeyListing& listing) {
        const std::int64_t until = *signing::ReleaseDateSeconds(listing.validUntil);
        if (!keys.validUntil || until < *keys.validUntil) {
            keys.validUntil = until;
            keys.validUntilSource = ListingName(listing);
        }
    };
    if (!chain.rootText.empty())
        consider(chain.root);
    if (chain.release)
        consider(*chain.release);
    return keys;
}

KeyChainStep TakeReleaseKeyListing(const KeyChain& trusted, const std::string& releaseText,
                                   const RootListingFetch& fetchRoot, std::int64_t checkTime) {
    if (trusted.release && releaseText == trusted.releaseText) {
        KeyChainStep step;
        step.outcome = KeyChainStep::Outcome::kUnchanged;
        step.chain = trusted;
        return step;
    }
    signing::KeyListingRead read = signing::ParseKeyListing(releaseText);
    if (read.laterFormat) {
        KeyChainStep step;
        step.outcome = KeyChainStep::Outcome::kLaterFormat;
        step.reason = read.error;
        return step;
    }
    if (!read.listing)
        return Refused("release-key listing: " + read.error);
    const KeyListing& release = read.listing->listing;
    if (release.role != KeyRole::kRelease)
        return Refused("release-key listing names the role root");
    if (release.rootVersion < trusted.root.version)
        return Refused(ListingName(release) + " is signed under root " + std::to_string(release.rootVersion) +
                       ", older than the root trusted (" + std::to_string(trusted.root.version) + ")");
    if (release.rootVersion - trusted.root.version > kMaxRootStepsPerCheck)
        return Refused(ListingName(release) + " names root " + std::to_string(release.rootVersion) +
                       ", more than " + std::to_string(kMaxRootStepsPerCheck) + " past the root trusted (" +
                       std::to_string(trusted.root.version) + ")");
    if (trusted.release) {
        if (release.version < trusted.release->version)
            return Refused(ListingName(release) + " is older than the one taken before (" +
                           std::to_string(trusted.release->version) + ")");
        if (release.version == trusted.release->version)
            return Refused(ListingName(release) +
                           " differs from the one taken before under the same version");
    }

    KeyChain next = trusted;
    for (std::uint64_t version = trusted.root.version + 1; version <= release.rootVersion; ++version) {
        const std::optional<std::string> text = fetchRoot(version);
        std::string reason;
        auto root = NextRootListing(next.root, version, text, reason);
        if (!root)
            return Refused(reason);
        next.root = root->listing;
        next.rootText = *text;
    }
    if (!next.rootText.empty() && next.rootText != trusted.rootText) {
        const std::string stale = Staleness(next.root, checkTime);
        if (!stale.empty())
            return Refused(stale, true);
    }
    const int signers = signing::CountSigners(*read.listing, next.root.keys);
    if (signers < next.root.threshold)
        return Refused(ListingName(release) + " is not signed by root " + std::to_string(next.root.version) +
                       ": " + Signers(signers, next.root.threshold));
    const std::string stale = Staleness(release, checkTime);
    if (!stale.empty())
        return Refused(stale, true);
    next.release = release;
    next.releaseText = releaseText;
    KeyChainStep step;
    step.outcome = KeyChainStep::Outcome::kTaken;
    step.chain = std::move(next);
    return step;
}

} // namespace quorvane
