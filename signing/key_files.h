#pragma once
// The private key on disk: PEM (PKCS#8), readable by its owner only.
#include "signing/ed25519_keys.h"

#include <optional>
#include <string>

namespace quorvane::signing {

// Writes a new key file with mode 0600. Refuses an existing file (nothing is replaced) and leaves
// nothing behind when the write fails.
bool WriteNewPrivateKeyFile(const std::string& path, const PrivateKey& key, std::string* error = nullptr);

std::optional<PrivateKey> ReadPrivateKeyFile(const std::string& path, std::string* error = nullptr);

} // namespace quorvane::signing
