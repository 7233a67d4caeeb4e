#include "update/kept_answer_ini.h"

#include "signing/base64_text.h"

namespace quorvane {
namespace {

std::string Decoded(const std::string& path, std::string_view section, const char* key) {
    return signing::DecodeBase64(IniReadString(path, section, key, "")).value_or("");
}

} // namespace

void AddKeptAnswer(IniValues& values, const KeptAnswerKeys& keys, const KeptAnswer& kept) {
    // An ETag is quoted itself; a value in quotes loses one pair when read back.
    values.push_back({keys.etag, kept.etag.empty() ? "" : "\"" + kept.etag + "\""});
    values.push_back({keys.lastModified, kept.lastModified});
    values.push_back({keys.body, signing::EncodeBase64(kept.body)});
    values.push_back({keys.signature, signing::EncodeBase64(kept.signature.value_or(""))});
}

KeptAnswer ReadKeptAnswer(const std::string& path, std::string_view section, const KeptAnswerKeys& keys) {
    KeptAnswer kept;
    kept.etag = IniReadString(path, section, keys.etag, "");
    kept.lastModified = IniReadString(path, section, keys.lastModified, "");
    kept.body = Decoded(path, section, keys.body);
    std::string signature = Decoded(path, section, keys.signature);
    if (!signature.empty())
        kept.signature = std::move(signature);
    return kept;
}

} // namespace quorvane
