// Known answers for sealing, computed once with an independent AES-GCM
// implementation and fixed here, so that both backends (libcrypto and CNG)
// must produce these exact bytes.
#include "encryption/encryption.h"

#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "encryption/aes_gcm.h"
#include "encryption/base64.h"
#include "hostinfo/hostinfo.h"
#include "wine.h"

namespace tallyvane::encryption {
namespace {

using hostinfo::HostInfo;

// A 32-byte key selects AES-256 and the nonce is 12 bytes; since the nonce is fixed here, sealing
// the same value always gives the same bytes.
const Settings kSettings{"0123456789abcdef0123456789ABCDEF", "nonce-012345",
                         "associated-data-for-tests-0123456"};

constexpr char kUuid[] = "6b1f3c2a-9d4e-4f60-8a7b-1c2d3e4f5a6b";

// Lower-case, two digits per byte, high nibble first, matching the expected hex strings.
std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

struct KnownAnswer {
  const char* name;
  std::optional<HostInfo> target;  // nullopt: the value null
  // The JSON text is exactly what Encrypt seals, so its length plus 16 is the sealed length.
  std::string json;                // the compact JSON text that is sealed
  std::string sealed_hex;
  std::string base64;
};

std::vector<KnownAnswer> KnownAnswers() {
  const std::string uuid = kUuid;
  return {
      {"no address", HostInfo{std::nullopt, uuid},
       R"({"mac_addresses":null,"uuid":"6b1f3c2a-9d4e-4f60-8a7b-1c2d3e4f5a6b"})",
       "45aa60c232a3d49ae74be1fa7a8fa476b33bac87797fd14cd441ac39b09ffbae3ea77aad97fc5f4f39a9c3f1"
       "6d42bc35a95678785f562da3bdf30798cdcc14935f4d1218762b7d453c1bc7d43ec07982cc387407",
       "RapgwjKj1JrnS+H6eo+kdrM7rId5f9FM1EGsObCf+64+p3qtl/xfTzmpw/FtQrw1qVZ4eF9WLaO98weYzcwUk19N"
       "Ehh2K31FPBvH1D7AeYLMOHQH"},
      {"one address", HostInfo{std::vector<std::string>{"00:1a:2b:3c:4d:5e"}, uuid},
       R"({"mac_addresses":["00:1a:2b:3c:4d:5e"],"uuid":"6b1f3c2a-9d4e-4f60-8a7b-1c2d3e4f5a6b"})",
       "45aa60c232a3d49ae74be1fa7a8fa476b30efbdb2569c2589b1aaa21b9def7f86bfb7cab87c05e5428e8cfb8"
       "7b1ea833e65f7f7c5e497dedb6f30098d49e47c459020804c79320528459bc71c8cf37d1b8b384a7d82406f0"
       "3eee35dbebd21fd256b0a0a883",
       "RapgwjKj1JrnS+H6eo+kdrMO+9slacJYmxqqIbne9/hr+3yrh8BeVCjoz7h7Hqgz5l9/fF5Jfe228wCY1J5HxFkC"
       "CATHkyBShFm8ccjPN9G4s4Sn2CQG8D7uNdvr0h/SVrCgqIM="},
      {"two addresses",
       HostInfo{std::vector<std::string>{"00:1a:2b:3c:4d:5e", "f0:de:f1:12:34:56"}, uuid},
       R"({"mac_addresses":["00:1a:2b:3c:4d:5e","f0:de:f1:12:34:56"],)"
       R"("uuid":"6b1f3c2a-9d4e-4f60-8a7b-1c2d3e4f5a6b"})",
       "45aa60c232a3d49ae74be1fa7a8fa476b30efbdb2569c2589b1aaa21b9def7f86bfb7cab87b150106da7c2b9"
       "6342bb3fb55c237c094129f6adca18df8cdf48964b15125392c06b508459b96f949f6581f4b180b395f62681"
       "96f8fe0152660630898b0cb7d9d5b60a0e580815a12c666f2b79a5c5df4a37a225",
       "RapgwjKj1JrnS+H6eo+kdrMO+9slacJYmxqqIbne9/hr+3yrh7FQEG2nwrljQrs/tVwjfAlBKfatyhjfjN9IlksV"
       "ElOSwGtQhFm5b5SfZYH0sYCzlfYmgZb4/gFSZgYwiYsMt9nVtgoOWAgVoSxmbyt5pcXfSjeiJQ=="},
      {"null value", std::nullopt, "null", "50fd61cf46283cf45c343b5d43b597694eca7403",
       "UP1hz0YoPPRcNDtdQ7WXaU7KdAM="},
  };
}

// The sealed bytes are the plaintext length plus a 16-byte tag: 68 gives 84. The Base64 length is
// four per started group of three: 84 gives 112 with no padding, 101 gives 136 with "=", 121 gives
// 164 with "==", and 20 gives 28 with "=".
TEST(EncryptTest, SealsKnownAnswersAndTheirEnvelopes) {
  struct Sizes {
    std::size_t json, sealed, base64;
    const char* padding;
  };
  const Sizes sizes[] = {
      {68, 84, 112, ""}, {85, 101, 136, "="}, {105, 121, 164, "=="}, {4, 20, 28, "="}};
  const std::vector<KnownAnswer> answers = KnownAnswers();
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const KnownAnswer& ka = answers[i];
    SCOPED_TRACE(ka.name);
    EXPECT_EQ(json::ToJson(ka.target), ka.json);
    Result<std::string> sealed = Encrypt(kSettings, ka.target);
    ASSERT_TRUE(sealed) << sealed.error().message();
    EXPECT_EQ(Hex(*sealed), ka.sealed_hex);
    EXPECT_EQ(ka.json.size(), sizes[i].json);
    EXPECT_EQ(sealed->size(), sizes[i].sealed);

    const std::string envelope = json::ToJson(EncryptEnvelope{*sealed});
    EXPECT_EQ(envelope, R"({"encrypted":")" + ka.base64 + R"("})");
    EXPECT_EQ(ka.base64.size(), sizes[i].base64);
    // Takes everything after the last non-'=' character, which is the padding.
    EXPECT_EQ(ka.base64.substr(ka.base64.find_last_not_of('=') + 1), sizes[i].padding);

    Result<std::string> opened = Open(kSettings, *sealed);
    ASSERT_TRUE(opened) << opened.error().message();
    EXPECT_EQ(*opened, ka.json);
  }
}

// The indented envelopes are compared too, not only the raw bytes.
TEST(EncryptTest, SameValueSealsToSameBytesAndEnvelope) {
  const HostInfo info{std::vector<std::string>{"00:1a:2b:3c:4d:5e"}, kUuid};
  Result<std::string> first = Encrypt(kSettings, info);
  Result<std::string> second = Encrypt(kSettings, info);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, *second);
  EXPECT_EQ(json::ToJson(EncryptEnvelope{*first}, 2), json::ToJson(EncryptEnvelope{*second}, 2));
}

TEST(EncryptTest, IndentedEnvelopeHasOneMember) {
  // Three bytes give four Base64 characters with no padding, inside a two-space indented object.
  EXPECT_EQ(json::ToJson(EncryptEnvelope{"\x50\xfd\x61"}, 2), "{\n  \"encrypted\": \"UP1h\"\n}");
}

// Flipping the lowest and highest bit of every byte, in the ciphertext and the tag alike, must
// make authentication fail each time.
TEST(EncryptTest, AnyChangedByteOrParameterFailsToOpen) {
  const std::string sealed = *Encrypt(kSettings, KnownAnswers()[2].target);
  for (std::size_t i = 0; i < sealed.size(); ++i) {
    for (unsigned char flip : {0x01, 0x80}) {
      std::string tampered = sealed;
      tampered[i] = static_cast<char>(tampered[i] ^ flip);
      Result<std::string> opened = Open(kSettings, tampered);
      ASSERT_FALSE(opened) << "byte " << i << " flipped with " << int{flip};
      EXPECT_EQ(opened.error().message(), "message authentication failed");
    }
  }
  // A byte removed, a byte added, or input shorter than the 16-byte tag must also be refused.
  EXPECT_FALSE(Open(kSettings, sealed.substr(0, sealed.size() - 1)));
  EXPECT_FALSE(Open(kSettings, sealed + "x"));
  EXPECT_FALSE(Open(kSettings, sealed.substr(0, 15)));

  Settings other_aad = kSettings;
  // Each copy differs from the settings in one character of the associated data, the nonce or the
  // key.
  other_aad.HostInfoAssociatedData.back() = '7';
  Settings other_nonce = kSettings;
  other_nonce.HostInfoNonce[0] = 'N';
  Settings other_key = kSettings;
  other_key.HostInfoAesKey[31] = 'G';
  for (const Settings& s : {other_aad, other_nonce, other_key}) {
    Result<std::string> opened = Open(s, sealed);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message(), "message authentication failed");
  }
}

// The size errors come back as their own messages, with no inner error wrapped around them.
TEST(EncryptTest, KeyAndNonceSizeErrorsPassThroughUnchanged) {
  struct Case {
    std::string key, nonce, message;
  };
  const Case cases[] = {
      {"", "nonce-012345", "invalid AES key size 0 (want 16, 24 or 32 bytes)"},
      {std::string(31, 'k'), "nonce-012345", "invalid AES key size 31 (want 16, 24 or 32 bytes)"},
      {std::string(33, 'k'), "nonce-012345", "invalid AES key size 33 (want 16, 24 or 32 bytes)"},
      {std::string(32, 'k'), "nonce-01234", "invalid GCM nonce size 11 (want 12 bytes)"},
      {std::string(32, 'k'), "nonce-0123456", "invalid GCM nonce size 13 (want 12 bytes)"},
  };
  for (const Case& c : cases) {
    const Settings s{c.key, c.nonce, kSettings.HostInfoAssociatedData};
    Result<std::string> sealed = Encrypt(s, KnownAnswers()[0].target);
    ASSERT_FALSE(sealed) << c.message;
    EXPECT_EQ(sealed.error().message(), c.message);
    EXPECT_EQ(sealed.error().inner(), nullptr);
    // Opening with the same bad sizes gives the same message, so sizes are checked before any
    // authentication.
    Result<std::string> opened = Open(s, std::string(32, 'x'));
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message(), c.message);
  }
}

// The cipher layer on its own: the key length selects AES-128/-192/-256,
// and empty plaintext or associated data are sealed like any other.
TEST(AesGcmTest, SealsKnownAnswersForEveryKeySize) {
  // The key length alone picks AES-128, -192 or -256.
  const std::string key = kSettings.HostInfoAesKey;
  const std::string& nonce = kSettings.HostInfoNonce;
  const std::string& aad = kSettings.HostInfoAssociatedData;
  struct Case {
    std::string key, aad, plaintext, sealed_hex;
  };
  // Empty plaintext seals to just the 16-byte tag, and empty associated data is accepted; "hello"
  // gives 5 + 16 = 21 bytes.
  const Case cases[] = {
      {key.substr(0, 16), aad, "hello", "35b419c57d94f0507fd8d25bf37ac9244b41ba1ef5"},
      {key.substr(0, 24), aad, "hello", "dd0d59e5ae5335e93f471f9371c5ad34069bfc5254"},
      {key, aad, "", "3803f4fa9e48c973a9551f70234787df"},
      {key, "", "hello", "56ed61cf3eaeebc839e5f92e257c43eec5703400e6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sealed_hex);
    // Under Wine the 24-byte case is skipped with a note, since its CNG lacks AES-192-GCM.
    if (c.key.size() == 24 && testing::RunningUnderWine()) {
      std::cout << "note: AES-192-GCM not checked: Wine's CNG does not offer it\n";
      continue;
    }
    Result<std::string> sealed = AesGcmSeal(c.key, nonce, c.aad, c.plaintext);
    ASSERT_TRUE(sealed) << sealed.error().message();
    EXPECT_EQ(Hex(*sealed), c.sealed_hex);
    Result<std::string> opened = AesGcmOpen(c.key, nonce, c.aad, *sealed);
    ASSERT_TRUE(opened) << opened.error().message();
    EXPECT_EQ(*opened, c.plaintext);
  }
}

// Each call owns its cipher state: calls on several threads at once give the
// same bytes as one call alone.
TEST(EncryptTest, ConcurrentCallsAgree) {
  // A copy, so each thread reads the same unchanging answer.
  const KnownAnswer ka = KnownAnswers()[2];
  std::vector<std::thread> threads;
  std::vector<int> mismatches(4, 0);
  // Each thread counts into its own element, so no counter is shared between threads.
  for (int& bad : mismatches) {
    threads.emplace_back([&ka, &bad] {
      for (int i = 0; i < 200; ++i) {
        Result<std::string> sealed = Encrypt(kSettings, ka.target);
        if (!sealed || Hex(*sealed) != ka.sealed_hex) ++bad;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  // Every one of the 4 × 200 seals must match the single-call known answer.
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace tallyvane::encryption
