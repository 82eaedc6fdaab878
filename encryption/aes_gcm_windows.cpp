// AES-GCM on CNG (BCrypt) with the GCM chaining mode.
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "encryption/aes_gcm.h"

namespace tallyvane::encryption {
namespace {

// STATUS_AUTH_TAG_MISMATCH; ntstatus.h clashes with windows.h's subset.
constexpr NTSTATUS kStatusAuthTagMismatch = static_cast<NTSTATUS>(0xC000A002L);

Error CngError(const char* call, NTSTATUS status) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
  return Error(std::string("AES-GCM: ") + call + " failed with status " + code);
}

// CNG takes non-const pointers even for buffers it only reads.
PUCHAR Bytes(std::string_view s) { return reinterpret_cast<PUCHAR>(const_cast<char*>(s.data())); }

ULONG Size(std::string_view s) { return static_cast<ULONG>(s.size()); }

bool TooLong(std::string_view s) { return s.size() > std::numeric_limits<ULONG>::max(); }

// Owns an algorithm provider handle.
class Algorithm {
 public:
  Algorithm() = default;
  Algorithm(const Algorithm&) = delete;
  Algorithm& operator=(const Algorithm&) = delete;
  ~Algorithm() {
    if (handle_ != nullptr) BCryptCloseAlgorithmProvider(handle_, /*dwFlags=*/0);
  }
  BCRYPT_ALG_HANDLE* out() { return &handle_; }
  BCRYPT_ALG_HANDLE get() const { return handle_; }

 private:
  BCRYPT_ALG_HANDLE handle_ = nullptr;
};

// Owns a key handle; CNG keeps the key schedule in memory it allocated itself.
class Key {
 public:
  Key() = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() { Reset(); }
  void Reset() {
    if (handle_ != nullptr) BCryptDestroyKey(handle_);
    handle_ = nullptr;
  }
  BCRYPT_KEY_HANDLE* out() { return &handle_; }
  BCRYPT_KEY_HANDLE get() const { return handle_; }

 private:
  BCRYPT_KEY_HANDLE handle_ = nullptr;
};

// Opens an AES provider in GCM mode.
Status OpenGcmProvider(Algorithm& alg) {
  NTSTATUS status = BCryptOpenAlgorithmProvider(alg.out(), BCRYPT_AES_ALGORITHM,
                                                /*pszImplementation=*/nullptr, /*dwFlags=*/0);
  if (!BCRYPT_SUCCESS(status)) return CngError("BCryptOpenAlgorithmProvider", status);
  const std::wstring_view mode = BCRYPT_CHAIN_MODE_GCM;
  status = BCryptSetProperty(
      alg.get(), BCRYPT_CHAINING_MODE, reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(mode.data())),
      static_cast<ULONG>((mode.size() + 1) * sizeof(wchar_t)),  // with the terminating zero
      /*dwFlags=*/0);
  if (!BCRYPT_SUCCESS(status)) return CngError("BCryptSetProperty", status);
  return Status::Ok();
}

// Imports `key` into `out` under the open provider `alg`, which must
// outlive the key.
Status GenerateKey(const Algorithm& alg, std::string_view key, Key& out) {
  NTSTATUS status = BCryptGenerateSymmetricKey(alg.get(), out.out(), /*pbKeyObject=*/nullptr,
                                               /*cbKeyObject=*/0, Bytes(key), Size(key),
                                               /*dwFlags=*/0);
  if (!BCRYPT_SUCCESS(status)) return CngError("BCryptGenerateSymmetricKey", status);
  return Status::Ok();
}

// Opens a provider and imports `key` into `out`; the caller owns both.
Status ImportKey(std::string_view key, Algorithm& alg, Key& out) {
  if (Status opened = OpenGcmProvider(alg); !opened) return opened;
  return GenerateKey(alg, key, out);
}

BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO AuthInfo(std::string_view nonce, std::string_view aad,
                                               PUCHAR tag) {
  BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
  BCRYPT_INIT_AUTH_MODE_INFO(info);
  info.pbNonce = Bytes(nonce);
  info.cbNonce = Size(nonce);
  info.pbAuthData = aad.empty() ? nullptr : Bytes(aad);
  info.cbAuthData = Size(aad);
  info.pbTag = tag;
  info.cbTag = static_cast<ULONG>(kGcmTagSize);
  return info;
}

// Encrypts into `out`, which holds exactly plaintext.size() + kGcmTagSize bytes.
Status Encrypt(const Key& key, std::string_view nonce, std::string_view aad,
               std::string_view plaintext, PUCHAR out) {
  BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info = AuthInfo(nonce, aad, out + plaintext.size());
  ULONG written = 0;
  NTSTATUS status =
      BCryptEncrypt(key.get(), plaintext.empty() ? nullptr : Bytes(plaintext), Size(plaintext),
                    &info, /*pbIV=*/nullptr, /*cbIV=*/0, plaintext.empty() ? nullptr : out,
                    Size(plaintext), &written, /*dwFlags=*/0);
  if (!BCRYPT_SUCCESS(status)) return CngError("BCryptEncrypt", status);
  return Status::Ok();
}

}  // namespace

Result<std::string> AesGcmSeal(std::string_view key, std::string_view nonce, std::string_view aad,
                               std::string_view plaintext) {
  if (Status checked = CheckAesGcmParameters(key, nonce); !checked) return checked.error();
  if (TooLong(plaintext) || TooLong(aad)) return Error("AES-GCM: input too long");
  Algorithm alg;
  Key k;
  if (Status imported = ImportKey(key, alg, k); !imported) return imported.error();
  std::string sealed(plaintext.size() + kGcmTagSize, '\0');
  if (Status s = Encrypt(k, nonce, aad, plaintext, reinterpret_cast<PUCHAR>(sealed.data())); !s) {
    return s.error();
  }
  return sealed;
}

Result<std::string> AesGcmOpen(std::string_view key, std::string_view nonce, std::string_view aad,
                               std::string_view sealed) {
  if (Status checked = CheckAesGcmParameters(key, nonce); !checked) return checked.error();
  if (TooLong(sealed) || TooLong(aad)) return Error("AES-GCM: input too long");
  if (sealed.size() < kGcmTagSize) return AuthenticationFailed();
  Algorithm alg;
  Key k;
  if (Status imported = ImportKey(key, alg, k); !imported) return imported.error();
  const std::string_view ciphertext = sealed.substr(0, sealed.size() - kGcmTagSize);
  std::string tag(sealed.substr(ciphertext.size()));
  BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info =
      AuthInfo(nonce, aad, reinterpret_cast<PUCHAR>(tag.data()));
  std::string plaintext(ciphertext.size(), '\0');
  ULONG written = 0;
  NTSTATUS status = BCryptDecrypt(
      k.get(), ciphertext.empty() ? nullptr : Bytes(ciphertext), Size(ciphertext), &info,
      /*pbIV=*/nullptr, /*cbIV=*/0,
      plaintext.empty() ? nullptr : reinterpret_cast<PUCHAR>(plaintext.data()), Size(ciphertext),
      &written, /*dwFlags=*/0);
  if (status == kStatusAuthTagMismatch) return AuthenticationFailed();
  if (!BCRYPT_SUCCESS(status)) return CngError("BCryptDecrypt", status);
  return plaintext;
}

// The provider is opened once per key; CNG keeps a key's schedule in the
// key handle, which each thread makes once for itself.
struct AesGcmKey::State {
  std::string key;
  Algorithm alg;
};

namespace {

// The calling thread's key handle, made under the last key it sealed with;
// holding that key's state keeps its provider open as long as the handle.
struct ThreadKey {
  std::shared_ptr<const AesGcmKey::State> made_from;
  Key key;
};

thread_local ThreadKey thread_key;

Result<const Key*> KeyForThread(const std::shared_ptr<const AesGcmKey::State>& state) {
  ThreadKey& mine = thread_key;
  if (mine.made_from == state) return &mine.key;
  mine.key.Reset();
  mine.made_from.reset();
  if (Status made = GenerateKey(state->alg, state->key, mine.key); !made) return made.error();
  mine.made_from = state;
  return &mine.key;
}

}  // namespace

Result<AesGcmKey> AesGcmKey::Make(std::string_view key) {
  if (Status checked = CheckAesKeySize(key); !checked) return checked.error();
  auto state = std::make_shared<State>();
  state->key = key;
  if (Status opened = OpenGcmProvider(state->alg); !opened) return opened.error();
  return AesGcmKey(std::move(state));
}

Status AesGcmKey::Seal(std::string_view nonce, std::string_view aad, std::string_view plaintext,
                       std::string& out) const {
  if (Status checked = CheckAesGcmParameters(state_->key, nonce); !checked) return checked;
  if (TooLong(plaintext) || TooLong(aad)) return Error("AES-GCM: input too long");
  Result<const Key*> key = KeyForThread(state_);
  if (!key) return key.error();
  const std::size_t start = out.size();
  out.resize(start + plaintext.size() + kGcmTagSize);
  Status sealed = Encrypt(**key, nonce, aad, plaintext, reinterpret_cast<PUCHAR>(out.data()) + start);
  if (!sealed) out.resize(start);
  return sealed;
}

}  // namespace tallyvane::encryption
