#pragma once
// The one walk through the key listings (update/key_chain.h) that every program judging releases
// makes before it judges one: the release-key listing asked for on the condition that it changed
// since the one kept, the root listings it needs, and the chain kept for later runs in the user's
// state folder (update/key_chain_record.h). The launcher walks the listings beside its manifest,
// the client updater those of the site its content comes from; both keep one chain per build key.
#include "update/kept_answer.h"
#include "update/update_trust.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quorvane {

struct HttpResult;

// One answer for a key listing.
struct KeyListingAnswer {
    enum class Status {
        kGot,         // `body` is the listing, with its validators
        kNotModified, // a 304 to the conditional request: the listing kept still holds
        kMissing,     // the server has none (404)
        kFailed,      // no answer, or another status: `error`
    };
    Status status = Status::kFailed;
    std::string body;
    std::string etag;
    std::string lastModified;
    std::string error;
};

// How a request for a key listing at `url` ended, as a KeyListingAnswer.
KeyListingAnswer KeyListingAnswerOf(const std::string& url, const HttpResult& result);

// Gets a key listing; with `kept`, on the condition that it changed since that answer.
using KeyListingFetch = std::function<KeyListingAnswer(const std::string& url, const KeptAnswer* kept)>;
using KeyWalkLog = std::function<void(const std::string& line)>;

// Walks the listings in `folder` (an address ending in "/") for the build whose update key is
// `buildKeyText` (a valid key), at `checkTime`. The keys a newly taken chain names (kept for later
// runs), or nothing when the chain kept stays as it is; whatever fails is told to `log`.
std::optional<ReleaseKeys> WalkKeyListings(const std::string& buildKeyText, const std::string& folder,
                                           const KeyListingFetch& fetch, std::int64_t checkTime,
                                           const KeyWalkLog& log);

// The keys the chain kept for the build names now (the build's key alone while none was taken).
ReleaseKeys KeptReleaseKeys(const std::string& buildKeyText);

} // namespace quorvane
