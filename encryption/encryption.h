// Envelope encryption: serialises a value to compact JSON and seals it with
// AES-256-GCM under the deployment's key, nonce and associated data, which
// the peer that opens the envelope holds too.
//
//   Result<Settings> settings = LoadSettings("tallyvane.conf");  // settings.h
//   Result<std::string> sealed = Encrypt(*settings, host_info);
//   if (!sealed) return sealed.error();
//   std::string body = json::ToJson(EncryptEnvelope{std::move(sealed).value()});
//
// Sealed bytes are the GCM ciphertext of the JSON text followed by the
// 16-byte tag: nothing else, so the peer must already hold the nonce and the
// associated data. The same value always seals to the same bytes.
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"
#include "encryption/aes_gcm.h"
#include "json/writer.h"

namespace tallyvane::encryption {

// The three envelope settings, used byte for byte: the AES key (32 bytes),
// the GCM nonce (12 bytes) and the GCM associated data (33 bytes). Secret:
// never log or show them.
struct Settings {
  std::string HostInfoAesKey;
  std::string HostInfoNonce;
  std::string HostInfoAssociatedData;
};

// Seals `plaintext`: ciphertext (plaintext.size() bytes) || 16-byte tag.
// The cipher's errors pass through unchanged, e.g. a key of another length
// than 16, 24 or 32 bytes fails with a key-size error naming the length, and
// a nonce of another length than 12 bytes is refused rather than used.
Result<std::string> Seal(const Settings& settings, std::string_view plaintext);

// The peer's side of Seal: checks the tag and returns the plaintext, or
// fails with "message authentication failed".
Result<std::string> Open(const Settings& settings, std::string_view sealed);

// Seals the compact JSON text of `target` (anything json::ToJson takes).
// Each call owns its cipher state; calls may run on several threads at once.
template <class T>
Result<std::string> Encrypt(const Settings& settings, const T& target) {
  return Seal(settings, json::ToJson(target));
}

// Seals value after value under one set of settings, to the bytes Encrypt
// gives, with the cipher set up once (see AesGcmKey) and, once warm, no
// allocation. Any number of threads may seal at once.
class EnvelopeSealer {
 public:
  explicit EnvelopeSealer(const Settings& settings);

  // Appends the sealed bytes of `plaintext` to `out`; fails as Seal does.
  Status Seal(std::string_view plaintext, std::string& out) const;

  // Appends the sealed compact JSON text of `target` to `out`.
  template <class T>
  Status Encrypt(const T& target, std::string& out) const {
    thread_local std::string text;  // kept for the thread's next seal
    text.clear();
    json::AppendJson(text, target);
    return Seal(text, out);
  }

 private:
  std::string nonce_;
  std::string associated_data_;
  Result<AesGcmKey> key_;  // or the key's error, which every seal returns
};

// The record the sealed bytes travel in; JSON form {"encrypted":"<Base64>"}.
struct EncryptEnvelope {
  std::string EncyptedData;  // json:"encrypted", the bytes Encrypt returned
};

// Writes the envelope as an object with the one member `encrypted`, holding
// the standard padded Base64 text of the sealed bytes.
void WriteJson(json::Writer& w, const EncryptEnvelope& envelope);

// The same envelope around sealed bytes held elsewhere.
struct EncryptEnvelopeView {
  std::string_view sealed;
};
void WriteJson(json::Writer& w, const EncryptEnvelopeView& envelope);

}  // namespace tallyvane::encryption
