#include "update/signed_download.h"

#include "signing/detached_signature.h"

namespace quorvane {

std::string SignatureUrl(const std::string& url) {
    std::size_t end = url.find_first_of("?#");
    if (end == std::string::npos)
        return signing::SignatureFileName(url);
    return signing::SignatureFileName(url.substr(0, end)) + url.substr(end);
}

UpdateSignatures::UpdateSignatures(const std::string& keyText) : required_(!keyText.empty()) {
    if (required_)
        key_ = signing::PublicKey::FromText(keyText, &keyError_);
}

std::string UpdateSignatures::Refusal(std::string_view bytes, std::string_view signatureText) const {
    if (!key_)
        return "the build's update key is unusable: " + keyError_;
    std::string error;
    if (signing::VerifySignatureText(*key_, bytes, signatureText, &error))
        return {};
    return error.empty() ? "signature does not match" : error;
}

} // namespace quorvane
