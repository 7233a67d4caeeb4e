#pragma once
// The last answer of the version file (with its signature), which the updater reads at every
// start, kept so that the next start asks "changed since?"
// (If-None-Match / If-Modified-Since) and takes a 304 instead of the body. It lives beside the
// update rule's floor in the user's state folder, in "client-listings.ini" (a name of the
// launcher's own, never one the operator serves). The kept answer counts
// only for the address it came from, and is judged again, as a fresh one would be, before use.
#include "update/kept_answer.h"

#include <optional>
#include <string>

namespace quorvane::updater {

class KeptListings {
public:
    // The file in the user's state folder; keeps nothing where there is none (logged there).
    KeptListings();
    // The file at `path` ("" keeps nothing).
    explicit KeptListings(std::string path) : path_(std::move(path)) {}

    // The answer kept for `listing` ("version") when it came from `address`.
    std::optional<KeptAnswer> Read(const std::string& listing, const std::string& address) const;
    // Replaces what is kept for `listing`. False when the file cannot be written: the next start
    // then asks without a condition.
    bool Keep(const std::string& listing, const KeptAnswer& answer) const;

private:
    std::string path_;
};

} // namespace quorvane::updater
