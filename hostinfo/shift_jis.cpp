#include "hostinfo/shift_jis.h"

#include "hostinfo/jis0208_table.h"
#include "text/utf8.h"

namespace tallyvane::hostinfo {
namespace {

bool IsLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Lead bytes 0xF0 to 0xF9 address the user-defined area; we map none of it.
bool IsUserDefinedLead(unsigned char b) { return b >= 0xF0 && b <= 0xF9; }

bool IsTrail(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

unsigned Pointer(unsigned char lead, unsigned char trail) {
  const unsigned lead_offset = lead < 0xA0 ? 0x81 : 0xC1;
  const unsigned trail_offset = trail < 0x7F ? 0x40 : 0x41;
  return (lead - lead_offset) * 188 + (trail - trail_offset);
}

}  // namespace

// Hand-written: the pair handling differs from the standard decoder in two
// places (user-defined area, ASCII trail bytes of unmapped pairs).
std::string DecodeShiftJis(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b <= 0x80) {
      text::AppendUtf8(out, b);
    } else if (b >= 0xA1 && b <= 0xDF) {
      text::AppendUtf8(out, b + 0xFEC0);
    } else if (!IsLead(b) || i + 1 == bytes.size()) {
      text::AppendUtf8(out, text::kReplacementCharacter);
    } else {
      const auto trail = static_cast<unsigned char>(bytes[i + 1]);
      char32_t cp = 0;
      if (IsTrail(trail) && !IsUserDefinedLead(b)) cp = Jis0208CodePoint(Pointer(b, trail));
      text::AppendUtf8(out, cp != 0 ? cp : text::kReplacementCharacter);
      // A trail byte below 0x40 or 0x7F is not part of the pair; decode it afresh.
      if (trail >= 0x40 && trail != 0x7F) ++i;
    }
  }
  return out;
}

}  // namespace tallyvane::hostinfo
