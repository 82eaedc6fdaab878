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

void WriteJson(json::Writer& w, const EncryptEnvelope& envelope) {
  w.BeginObject();
  w.Key("encrypted");
  w.String(Base64Encode(envelope.EncyptedData));
  w.EndObject();
}

}  // namespace tallyvane::encryption
