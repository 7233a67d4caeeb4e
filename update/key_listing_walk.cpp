#include "update/key_listing_walk.h"

#include "platform/http_client.h"
#include "update/key_chain.h"
#include "update/key_chain_record.h"

namespace quorvane {

KeyListingAnswer KeyListingAnswerOf(const std::string& url, const HttpResult& result) {
    KeyListingAnswer answer;
    if (result.notModified) {
        answer.status = KeyListingAnswer::Status::kNotModified;
    } else if (result.ok) {
        answer.status = KeyListingAnswer::Status::kGot;
        answer.body = result.body;
        answer.etag = result.etag;
        answer.lastModified = result.lastModified;
    } else if (result.status == 404 || result.status == 410) {
        answer.status = KeyListingAnswer::Status::kMissing;
    } else if (result.overCap) {
        answer.error = url + ": larger than a key listing can be";
    } else {
        answer.error =
            result.status ? url + " answered " + std::to_string(result.status) : url + ": " + result.error;
    }
    return answer;
}

ReleaseKeys KeptReleaseKeys(const std::string& buildKeyText) {
    return ReleaseKeysOf(KeyChainRecord(buildKeyText).Read(), buildKeyText);
}

std::optional<ReleaseKeys> WalkKeyListings(const std::string& buildKeyText, const std::string& folder,
                                           const KeyListingFetch& fetch, std::int64_t checkTime,
                                           const KeyWalkLog& log) {
    const KeyChainRecord record(buildKeyText);
    const KeyChain trusted = record.Read();
    const std::string address = folder + signing::kReleaseKeyListingName;
    const KeptAnswer kept = record.ReadAnswer(trusted);
    const KeyListingAnswer answer = fetch(address, kept.Usable() ? &kept : nullptr);
    const std::string stays =
        trusted.release ? "the keys taken before stay" : "the build's key signs releases";
    switch (answer.status) {
    case KeyListingAnswer::Status::kNotModified:
        return std::nullopt;
    case KeyListingAnswer::Status::kMissing:
        if (trusted.release)
            log("release-key listing missing at " + address + ": " + stays);
        return std::nullopt;
    case KeyListingAnswer::Status::kFailed:
        log("release-key listing not fetched: " + answer.error + ": " + stays);
        return std::nullopt;
    case KeyListingAnswer::Status::kGot:
        break;
    }
    const KeyChainStep step = TakeReleaseKeyListing(
        trusted, answer.body,
        [&](std::uint64_t version) -> std::optional<std::string> {
            const std::string rootAddress = folder + signing::RootKeyListingName(version);
            const KeyListingAnswer root = fetch(rootAddress, nullptr);
            if (root.status == KeyListingAnswer::Status::kGot)
                return root.body;
            log("root key listing not fetched: " + rootAddress + ": " +
                (root.status == KeyListingAnswer::Status::kMissing ? std::string("missing") : root.error));
            return std::nullopt;
        },
        checkTime);
    const KeptAnswer validators{"", answer.etag, answer.lastModified, answer.body, std::nullopt};
    switch (step.outcome) {
    case KeyChainStep::Outcome::kUnchanged:
        record.Keep(trusted, validators);
        return std::nullopt;
    case KeyChainStep::Outcome::kLaterFormat:
        log("release-key listing of a later format: " + step.reason + ": the keys in use stay");
        return std::nullopt;
    case KeyChainStep::Outcome::kRefused:
        log("release-key listing refused: " + step.reason + ": " + stays);
        return std::nullopt;
    case KeyChainStep::Outcome::kTaken:
        break;
    }
    ReleaseKeys keys = ReleaseKeysOf(step.chain, buildKeyText);
    log("release keys taken: release-key listing " + std::to_string(step.chain.release->version) +
        " under root " + std::to_string(step.chain.root.version) + ", " + std::to_string(keys.keys.size()) +
        " keys, valid until " + step.chain.release->validUntil);
    if (!record.Keep(step.chain, validators))
        log("release keys not kept: " + record.Path());
    return keys;
}

} // namespace quorvane
