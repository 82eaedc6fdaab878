/*
 * Parses machine-id contents, derives a version 4 UUID by HMAC-SHA256 keyed with the machine ID
 * over kHostUuidAppId, and formats that UUID as the query's answer line. ParseMachineId's result
 * feeds DeriveHostUuid, whose result feeds UuidLine.
 */
#include "cmd/powershell/machine_id.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>

#include "common/hex.h"

namespace tallyvane::powershell {
Result<std::optional<Id128>> ParseMachineId(std::string_view contents) {
  // The init system writes "uninitialized" while the first boot has not yet
  // committed the machine ID; that ID may still change.
  if (contents.empty() || contents == "uninitialized\n") return std::optional<Id128>();
  // Only one line feed is dropped: a second line feed or a trailing space keeps the length off 32,
  // so the contents count as malformed.
  if (contents.ends_with('\n')) contents.remove_suffix(1);
  const Error malformed("holds no valid machine ID (32 hexadecimal digits, not all zero)");
  if (contents.size() != 32) return malformed;
  Id128 id{};
  for (std::size_t i = 0; i < id.size(); ++i) {
    const int byte = HexByte(contents[2 * i], contents[2 * i + 1]);
    if (byte < 0) return malformed;
    id[i] = static_cast<unsigned char>(byte);
  }
  if (std::all_of(id.begin(), id.end(), [](unsigned char b) { return b == 0; })) return malformed;
  return std::optional<Id128>(id);
}

Result<Id128> DeriveHostUuid(const Id128& machine_id) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (::HMAC(::EVP_sha256(), machine_id.data(), static_cast<int>(machine_id.size()),
             kHostUuidAppId.data(), kHostUuidAppId.size(), digest, &length) == nullptr ||
      length < 16) {
    return Error("cannot derive the host UUID: HMAC-SHA256 failed in libcrypto");
  }
  Id128 uuid{};
  std::copy_n(digest, uuid.size(), uuid.begin());
  // These two lines set the version nibble to 4 and the top two bits of byte 8 to 10; for example,
  // 0xA7 becomes 0x47 and 0xF1 becomes 0xB1.
  uuid[6] = static_cast<unsigned char>((uuid[6] & 0x0F) | 0x40);
  uuid[8] = static_cast<unsigned char>((uuid[8] & 0x3F) | 0x80);
  return uuid;
}

std::string UuidLine(const Id128& uuid) {
  std::string line;
  for (std::size_t i = 0; i < uuid.size(); ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) line += '-';
    line += kUpperHexDigits[uuid[i] >> 4];
    line += kUpperHexDigits[uuid[i] & 0xF];
  }
  return line + "\r\n";
}

}  // namespace tallyvane::powershell
