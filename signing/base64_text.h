#pragma once
// Standard base64 (RFC 4648, with padding) for keys and signatures.
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::signing {

std::string EncodeBase64(std::string_view bytes);

// Strict: only the standard alphabet, whole quads, correct padding. Nothing for anything else.
std::optional<std::string> DecodeBase64(std::string_view text);

} // namespace quorvane::signing
