// AES in Galois/Counter Mode with a 12-byte nonce and a 16-byte tag, on the
// platform's crypto library (libcrypto on Linux, CNG on Windows).
//
//   Result<std::string> sealed = AesGcmSeal(key, nonce, aad, plaintext);
//   // *sealed is the ciphertext (plaintext.size() bytes) followed by the tag.
//   Result<std::string> text = AesGcmOpen(key, nonce, aad, *sealed);
//
// Every call sets up and tears down its own cipher state, so calls may run on
// any number of threads at once without a lock.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/error.h"

namespace tallyvane::encryption {

inline constexpr std::size_t kGcmNonceSize = 12;
inline constexpr std::size_t kGcmTagSize = 16;

// Encrypts and authenticates `plaintext` under `key` (16, 24 or 32 bytes,
// selecting AES-128, -192 or -256), the 12-byte `nonce` and the associated
// data `aad`. Returns ciphertext || tag, plaintext.size() + 16 bytes.
Result<std::string> AesGcmSeal(std::string_view key, std::string_view nonce, std::string_view aad,
                               std::string_view plaintext);

// Checks the tag of `sealed` (ciphertext || tag) and returns the plaintext.
// Fails with "message authentication failed" when the tag does not match,
// that is when any byte of `sealed`, the key, the nonce or `aad` differs from
// what was sealed.
Result<std::string> AesGcmOpen(std::string_view key, std::string_view nonce, std::string_view aad,
                               std::string_view sealed);

// The checks both backends run before touching the cipher, so that both
// report the same texts: the key size (naming the offending length) and the
// nonce size.
Status CheckAesGcmParameters(std::string_view key, std::string_view nonce);

// The error of a tag that does not match.
Error AuthenticationFailed();

}  // namespace tallyvane::encryption
