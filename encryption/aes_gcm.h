// AES in Galois/Counter Mode with a 12-byte nonce and a 16-byte tag, on the
// platform's crypto library (libcrypto on Linux, CNG on Windows).
//
//   Result<std::string> sealed = AesGcmSeal(key, nonce, aad, plaintext);
//   // *sealed is the ciphertext (plaintext.size() bytes) followed by the tag.
//   Result<std::string> text = AesGcmOpen(key, nonce, aad, *sealed);
//
// Every call sets up and tears down its own cipher state, so calls may run on
// any number of threads at once without a lock. A server sealing message
// after message under one key uses AesGcmKey, which sets the cipher up once.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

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

// A key set up once for sealing any number of messages: the cipher is
// looked up (on Windows, the provider opened) when the key is made, and each
// thread keys a cipher state of its own on its first seal, so that a seal
// only sets the nonce. One key may seal on any number of threads at once.
//
//   Result<AesGcmKey> key = AesGcmKey::Make(key_bytes);
//   std::string sealed;
//   Status s = key->Seal(nonce, aad, plaintext, sealed);  // as AesGcmSeal, appended
class AesGcmKey {
 public:
  // Fails as AesGcmSeal does on a key of the wrong size.
  static Result<AesGcmKey> Make(std::string_view key);

  // Appends what AesGcmSeal(key, nonce, aad, plaintext) returns to `out`;
  // on an error `out` keeps what it held.
  Status Seal(std::string_view nonce, std::string_view aad, std::string_view plaintext,
              std::string& out) const;

  struct State;  // the platform's cipher and key (aes_gcm_openssl.cpp, aes_gcm_windows.cpp)

 private:
  explicit AesGcmKey(std::shared_ptr<const State> state) : state_(std::move(state)) {}
  std::shared_ptr<const State> state_;
};

// The checks both backends run before touching the cipher, so that both
// report the same texts: the key size (naming the offending length) and the
// nonce size.
Status CheckAesGcmParameters(std::string_view key, std::string_view nonce);
// The first half of those checks, for a key on its own.
Status CheckAesKeySize(std::string_view key);

// The error of a tag that does not match.
Error AuthenticationFailed();

}  // namespace tallyvane::encryption
