#include "client_updater/kept_listings.h"

#include "base/ini_file.h"
#include "signing/base64_text.h"
#include "update/trust_record.h"

namespace quorvane::updater {
namespace {

constexpr const char* kFileName = "client-listings.ini";

} // namespace

KeptListings::KeptListings() {
    const std::string folder = UpdateStateFolder();
    if (!folder.empty())
        path_ = folder + kFileName;
}

std::optional<KeptAnswer> KeptListings::Read(const std::string& listing, const std::string& address) const {
    if (path_.empty() || address.empty() || IniReadString(path_, listing, "address", "") != address)
        return std::nullopt;
    KeptAnswer kept;
    kept.address = address;
    kept.etag = IniReadString(path_, listing, "etag", "");
    kept.lastModified = IniReadString(path_, listing, "modified", "");
    kept.body = signing::DecodeBase64(IniReadString(path_, listing, "body", "")).value_or("");
    const std::string signature = IniReadString(path_, listing, "signature", "");
    if (!signature.empty())
        kept.signature = signing::DecodeBase64(signature).value_or("");
    if (!kept.Usable())
        return std::nullopt;
    return kept;
}

bool KeptListings::Keep(const std::string& listing, const KeptAnswer& answer) const {
    if (path_.empty())
        return false;
    // Bodies and signatures may hold line ends, which an INI value cannot: base64. An entity tag
    // is quoted itself, and a value in quotes loses one pair when read back: quoted once more.
    return IniWriteStrings(
        path_, listing,
        {{"address", answer.address},
         {"etag", answer.etag.empty() ? "" : "\"" + answer.etag + "\""},
         {"modified", answer.lastModified},
         {"body", signing::EncodeBase64(answer.body)},
         {"signature", answer.signature ? signing::EncodeBase64(*answer.signature) : std::string()}});
}

} // namespace quorvane::updater
