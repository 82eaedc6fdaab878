/*
 * Seal and Open hand the three settings straight to the one-shot AES-GCM calls. EnvelopeSealer
 * copies the nonce and associated data and makes the key once when it is built, keeping any
 * failure in key_ so that every Seal returns it. WriteJson renders an envelope as an object whose
 * encrypted member is the Base64 text of the sealed bytes, and the owning form delegates to the
 * view form.
 */
#include "encryption/encryption.h"

#include "encryption/aes_gcm.h"
#include "encryption/base64.h"

namespace tallyvane::encryption {

Result<std::string> Seal(const Settings& settings, std::string_view plaintext) {
  return AesGcmSeal(settings.HostInfoAesKey, settings.HostInfoNonce,
                    settings.HostInfoAssociatedData, plaintext);
}

Result<std::string> Open(const Settings& settings, std::string_view sealed) {
  return AesGcmOpen(settings.HostInfoAesKey, settings.HostInfoNonce,
                    settings.HostInfoAssociatedData, sealed);
}

EnvelopeSealer::EnvelopeSealer(const Settings& settings)
    : nonce_(settings.HostInfoNonce),
      associated_data_(settings.HostInfoAssociatedData),
      key_(AesGcmKey::Make(settings.HostInfoAesKey)) {}

Status EnvelopeSealer::Seal(std::string_view plaintext, std::string& out) const {
  // A bad key does not stop the constructor; its error surfaces here, on every call.
  if (!key_) return key_.error();
  return key_->Seal(nonce_, associated_data_, plaintext, out);
}

void WriteJson(json::Writer& w, const EncryptEnvelope& envelope) {
  WriteJson(w, EncryptEnvelopeView{envelope.EncyptedData});
}

void WriteJson(json::Writer& w, const EncryptEnvelopeView& envelope) {
  // clear() keeps the capacity, so later envelopes on the same thread reuse the allocation, and
  // each thread has its own buffer.
  thread_local std::string text;  // kept for the thread's next envelope
  text.clear();
  AppendBase64(text, envelope.sealed);
  w.BeginObject();
  w.Key("encrypted");
  w.String(text);
  w.EndObject();
}

}  // namespace tallyvane::encryption
