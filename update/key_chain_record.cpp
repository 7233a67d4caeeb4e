#include "update/key_chain_record.h"

#include "base/ini_file.h"
#include "signing/base64_text.h"
#include "update/trust_record.h"

namespace quorvane {
namespace {

std::string ReadText(const std::string& path, const std::string& section, const char* key) {
    if (path.empty())
        return {};
    return signing::DecodeBase64(IniReadString(path, section, key, "")).value_or(std::string());
}

} // namespace

KeyChainRecord::KeyChainRecord(const std::string& buildKeyText)
    : buildKey_(signing::PublicKey::FromText(buildKeyText)),
      path_(buildKey_ ? UpdateTrustFilePath() : std::string()), section_("keys " + buildKeyText) {}

KeyChain KeyChainRecord::Read() const {
    if (!buildKey_)
        return {};
    return KeyChainFromTexts(*buildKey_, ReadText(path_, section_, "root"),
                             ReadText(path_, section_, "release"));
}

KeptAnswer KeyChainRecord::ReadAnswer(const KeyChain& kept) const {
    KeptAnswer answer;
    if (path_.empty())
        return answer;
    answer.etag = IniReadString(path_, section_, "releaseetag", "");
    answer.lastModified = IniReadString(path_, section_, "releasemodified", "");
    answer.body = kept.releaseText;
    return answer;
}

bool KeyChainRecord::Keep(const KeyChain& chain, const KeptAnswer& answer) const {
    if (path_.empty())
        return false;
    return IniWriteStrings(path_, section_,
                           {{"root", signing::EncodeBase64(chain.rootText)},
                            {"release", signing::EncodeBase64(chain.releaseText)},
                            // An ETag is quoted itself; a value in quotes loses one pair when read back.
                            {"releaseetag", answer.etag.empty() ? "" : "\"" + answer.etag + "\""},
                            {"releasemodified", answer.lastModified}});
}

} // namespace quorvane
