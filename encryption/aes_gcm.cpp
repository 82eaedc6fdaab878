#include "encryption/aes_gcm.h"

#include <string>

namespace tallyvane::encryption {

Status CheckAesKeySize(std::string_view key) {
  if (key.size() != 16 && key.size() != 24 && key.size() != 32) {
    return Error("invalid AES key size " + std::to_string(key.size()) +
                 " (want 16, 24 or 32 bytes)");
  }
  return Status::Ok();
}

Status CheckAesGcmParameters(std::string_view key, std::string_view nonce) {
  if (Status checked = CheckAesKeySize(key); !checked) return checked;
  // A GCM nonce of another length would be hashed into the counter block
  // rather than used as is; the peer expects the 12-byte form only.
  if (nonce.size() != kGcmNonceSize) {
    return Error("invalid GCM nonce size " + std::to_string(nonce.size()) + " (want 12 bytes)");
  }
  return Status::Ok();
}

Error AuthenticationFailed() { return Error("message authentication failed"); }

}  // namespace tallyvane::encryption
