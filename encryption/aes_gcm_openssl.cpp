// AES-GCM on libcrypto's EVP interface.
#include <openssl/err.h>
#include <openssl/evp.h>

#include <climits>
#include <memory>
#include <string>

#include "encryption/aes_gcm.h"

namespace tallyvane::encryption {
namespace {

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

const EVP_CIPHER* CipherForKey(std::size_t key_size) {
  switch (key_size) {
    case 16:
      return EVP_aes_128_gcm();
    case 24:
      return EVP_aes_192_gcm();
    default:
      return EVP_aes_256_gcm();
  }
}

// Turns libcrypto's error queue (thread-local) into an Error naming `step`.
Error CryptoError(const char* step) {
  std::string message = std::string("AES-GCM: ") + step + " failed";
  if (unsigned long code = ERR_get_error(); code != 0) {
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    message += std::string(": ") + text;
  }
  ERR_clear_error();
  return Error(std::move(message));
}

const unsigned char* Bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

unsigned char* Bytes(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

// Creates a context set up with key and nonce, for encryption or decryption.
Result<CipherCtx> NewContext(std::string_view key, std::string_view nonce, bool encrypt) {
  if (Status checked = CheckAesGcmParameters(key, nonce); !checked) return checked.error();
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return CryptoError("creating the cipher context");
  const EVP_CIPHER* cipher = CipherForKey(key.size());
  // The default IV length of EVP's GCM ciphers is the 12 bytes we use.
  if (EVP_CipherInit_ex(ctx.get(), cipher, /*impl=*/nullptr, Bytes(key), Bytes(nonce),
                        encrypt ? 1 : 0) != 1) {
    return CryptoError("setting the key");
  }
  return ctx;
}

bool TooLong(std::string_view s) { return s.size() > static_cast<std::size_t>(INT_MAX); }

const char* CipherName(std::size_t key_size) {
  switch (key_size) {
    case 16:
      return "AES-128-GCM";
    case 24:
      return "AES-192-GCM";
    default:
      return "AES-256-GCM";
  }
}

struct CipherFree {
  void operator()(EVP_CIPHER* cipher) const { EVP_CIPHER_free(cipher); }
};

}  // namespace

// Fetching the cipher by name once spares every seal libcrypto's look-up,
// which takes a lock shared by all threads.
struct AesGcmKey::State {
  std::string key;
  std::unique_ptr<EVP_CIPHER, CipherFree> cipher;
};

namespace {

// The calling thread's cipher context, keyed under the last key it sealed
// with; holding that key's state keeps its cipher alive as long as the context.
struct ThreadCipher {
  std::shared_ptr<const AesGcmKey::State> keyed_with;
  CipherCtx ctx;
};

thread_local ThreadCipher thread_cipher;

// This thread's context keyed under `state`, keyed now if it was not yet.
Result<EVP_CIPHER_CTX*> KeyedContext(const std::shared_ptr<const AesGcmKey::State>& state) {
  ThreadCipher& mine = thread_cipher;
  if (mine.keyed_with == state) return mine.ctx.get();
  mine.keyed_with.reset();
  if (!mine.ctx) mine.ctx.reset(EVP_CIPHER_CTX_new());
  if (!mine.ctx) return CryptoError("creating the cipher context");
  if (EVP_EncryptInit_ex2(mine.ctx.get(), state->cipher.get(), Bytes(state->key),
                          /*iv=*/nullptr, /*params=*/nullptr) != 1) {
    return CryptoError("setting the key");
  }
  mine.keyed_with = state;
  return mine.ctx.get();
}

// Seals into `out`, which holds exactly plaintext.size() + kGcmTagSize bytes.
Status SealWithContext(EVP_CIPHER_CTX* ctx, std::string_view nonce, std::string_view aad,
                       std::string_view plaintext, unsigned char* out) {
  // The key stays; a new nonce starts a new message.
  if (EVP_EncryptInit_ex2(ctx, /*cipher=*/nullptr, /*key=*/nullptr, Bytes(nonce),
                          /*params=*/nullptr) != 1) {
    return CryptoError("setting the nonce");
  }
  int len = 0;
  if (EVP_EncryptUpdate(ctx, /*out=*/nullptr, &len, Bytes(aad), static_cast<int>(aad.size())) !=
      1) {
    return CryptoError("adding the associated data");
  }
  if (EVP_EncryptUpdate(ctx, out, &len, Bytes(plaintext), static_cast<int>(plaintext.size())) !=
      1) {
    return CryptoError("encrypting");
  }
  int tail = 0;
  if (EVP_EncryptFinal_ex(ctx, out + len, &tail) != 1) return CryptoError("finishing");
  if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(kGcmTagSize),
                          out + plaintext.size()) != 1) {
    return CryptoError("reading the tag");
  }
  return Status::Ok();
}

}  // namespace

Result<AesGcmKey> AesGcmKey::Make(std::string_view key) {
  if (Status checked = CheckAesKeySize(key); !checked) return checked.error();
  auto state = std::make_shared<State>();
  state->key = key;
  state->cipher.reset(EVP_CIPHER_fetch(/*libctx=*/nullptr, CipherName(key.size()),
                                       /*properties=*/nullptr));
  if (!state->cipher) return CryptoError("fetching the cipher");
  return AesGcmKey(std::move(state));
}

Status AesGcmKey::Seal(std::string_view nonce, std::string_view aad, std::string_view plaintext,
                       std::string& out) const {
  if (Status checked = CheckAesGcmParameters(state_->key, nonce); !checked) return checked;
  if (TooLong(plaintext) || TooLong(aad)) return Error("AES-GCM: input too long");
  Result<EVP_CIPHER_CTX*> ctx = KeyedContext(state_);
  if (!ctx) return ctx.error();
  const std::size_t start = out.size();
  out.resize(start + plaintext.size() + kGcmTagSize);
  Status sealed = SealWithContext(*ctx, nonce, aad, plaintext,
                                  reinterpret_cast<unsigned char*>(out.data()) + start);
  if (!sealed) {
    out.resize(start);
    thread_cipher.keyed_with.reset();  // set the context up afresh next time
  }
  return sealed;
}

Result<std::string> AesGcmSeal(std::string_view key, std::string_view nonce, std::string_view aad,
                               std::string_view plaintext) {
  if (TooLong(plaintext) || TooLong(aad)) return Error("AES-GCM: input too long");
  Result<CipherCtx> ctx = NewContext(key, nonce, /*encrypt=*/true);
  if (!ctx) return ctx.error();
  std::string sealed(plaintext.size() + kGcmTagSize, '\0');
  if (Status s = SealWithContext(ctx->get(), nonce, aad, plaintext, Bytes(sealed)); !s) {
    return s.error();
  }
  return sealed;
}

Result<std::string> AesGcmOpen(std::string_view key, std::string_view nonce, std::string_view aad,
                               std::string_view sealed) {
  if (TooLong(sealed) || TooLong(aad)) return Error("AES-GCM: input too long");
  Result<CipherCtx> ctx = NewContext(key, nonce, /*encrypt=*/false);
  if (!ctx) return ctx.error();
  if (sealed.size() < kGcmTagSize) return AuthenticationFailed();
  const std::string_view ciphertext = sealed.substr(0, sealed.size() - kGcmTagSize);
  std::string tag(sealed.substr(ciphertext.size()));
  int len = 0;
  if (EVP_DecryptUpdate(ctx->get(), /*out=*/nullptr, &len, Bytes(aad),
                        static_cast<int>(aad.size())) != 1) {
    return CryptoError("adding the associated data");
  }
  std::string plaintext(ciphertext.size(), '\0');
  if (EVP_DecryptUpdate(ctx->get(), Bytes(plaintext), &len, Bytes(ciphertext),
                        static_cast<int>(ciphertext.size())) != 1) {
    return CryptoError("decrypting");
  }
  if (EVP_CIPHER_CTX_ctrl(ctx->get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kGcmTagSize),
                          tag.data()) != 1) {
    return CryptoError("setting the tag");
  }
  int tail = 0;
  if (EVP_DecryptFinal_ex(ctx->get(), Bytes(plaintext) + len, &tail) != 1) {
    ERR_clear_error();
    return AuthenticationFailed();
  }
  return plaintext;
}

}  // namespace tallyvane::encryption
