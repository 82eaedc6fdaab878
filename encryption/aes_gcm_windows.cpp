// AES-GCM on CNG (BCrypt) with the GCM chaining mode.
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <cstdio>
#include <limits>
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
  ~Key() {
    if (handle_ != nullptr) BCryptDestroyKey(handle_);
  }
  BCRYPT_KEY_HANDLE* out() { return &handle_; }
  BCRYPT_KEY_HANDLE get() const { return handle_; }

 private:
  BCRYPT_KEY_HANDLE handle_ = nullptr;
};

// Opens an AES provider in GCM mode and imports `key` into `out`. The
// provider must outlive the key, so the caller owns both.
Status ImportKey(std::string_view key, Algorithm& alg, Key& out) {
  NTSTATUS status = BCryptOpenAlgorithmProvider(alg.out(), BCRYPT_AES_ALGORITHM,
                                                /*pszImplementation=*/nullptr, /*dwFlags=*/0);
  if (!BCRYPT_SUCCESS(status)) return CngError("BCryptOpenAlgorithmProvider", status);
  const std::wstring_view mode = BCRYPT_CHAIN_MODE_GCM;
  status = BCryptSetProperty(
      alg.get(), BCRYPT_CHAINING_MODE, reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(mode.data())),
      static_cast<ULONG>((mode.size() + 1) * sizeof(wchar_t)),  // with the terminating zero
      /*dwFlags=*/0);
  if (!BCRYPT_SUCCESS(status)) return CngError("BCryptSetProperty", status);
  status = BCryptGenerateSymmetricKey(alg.get(), out.out(), /*pbKeyObject=*/nullptr,
                                      /*cbKeyObject=*/0, Bytes(key), Size(key), /*dwFlags=*/0);
  if (!BCRYPT_SUCCESS(status)) return CngError("BCryptGenerateSymmetricKey", status);
  return Status::Ok();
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

}  // namespace

Result<std::string> AesGcmSeal(std::string_view key, std::string_view nonce, std::string_view aad,
                               std::string_view plaintext) {
  if (Status checked = CheckAesGcmParameters(key, nonce); !checked) return checked.error();
  if (TooLong(plaintext) || TooLong(aad)) return Error("AES-GCM: input too long");
  Algorithm alg;
  Key k;
  if (Status imported = ImportKey(key, alg, k); !imported) return imported.error();
  std::string sealed(plaintext.size() + kGcmTagSize, '\0');
  PUCHAR out = reinterpret_cast<PUCHAR>(sealed.data());
  BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info = AuthInfo(nonce, aad, out + plaintext.size());
  ULONG written = 0;
  NTSTATUS status =
      BCryptEncrypt(k.get(), plaintext.empty() ? nullptr : Bytes(plaintext), Size(plaintext), &info,
                    /*pbIV=*/nullptr, /*cbIV=*/0, plaintext.empty() ? nullptr : out,
                    Size(plaintext), &written, /*dwFlags=*/0);
  if (!BCRYPT_SUCCESS(status)) return CngError("BCryptEncrypt", status);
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

}  // namespace tallyvane::encryption
