#pragma once
// Where the key chain the launcher trusts (update/key_chain.h) lives between runs: beside the
// update floor in the user's state folder ("update-trust.ini", update/trust_record.h), one section
// per build key, with the release-key listing's validators for the next conditional request. Not
// in the temporary folder, which others may write: a chain someone else can set back is no chain.
#include "update/kept_answer.h"
#include "update/key_chain.h"

#include <string>

namespace quorvane {

class KeyChainRecord {
public:
    // `buildKeyText`: the build's update key (base64), which is root version 1.
    explicit KeyChainRecord(const std::string& buildKeyText);

    // The chain kept, or the built-in root alone when nothing (usable) is kept.
    KeyChain Read() const;
    // The release-key listing's answer kept for a conditional request; its body the listing in
    // `kept`, the chain Read() gave.
    KeptAnswer ReadAnswer(const KeyChain& kept) const;
    // Keeps `chain` and the answer its release-key listing came with. False (logged by the INI
    // writer) when the file cannot be written: the next run starts from the chain kept before.
    bool Keep(const KeyChain& chain, const KeptAnswer& answer) const;

    const std::string& Path() const { return path_; }

private:
    std::optional<signing::PublicKey> buildKey_;
    std::string path_;
    std::string section_;
};

} // namespace quorvane
