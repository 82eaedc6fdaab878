/*
 * Brings system failure texts into the programs' one reason form.
 */
#include "common/os_reason.h"

#include <system_error>

namespace tallyvane {

std::string OsReason(std::string_view system_text) {
  while (!system_text.empty() && (system_text.back() == '.' || system_text.back() == ' ' ||
                                  system_text.back() == '\r' || system_text.back() == '\n')) {
    system_text.remove_suffix(1);
  }
  std::string text(system_text);
  auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  // Only a capital followed by a non-capital is lowered: "Permission denied" becomes "permission
  // denied", "EOF" stays as it is, and a single capital letter is lowered.
  if (!text.empty() && upper(text[0]) && (text.size() == 1 || !upper(text[1]))) {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

std::string ErrnoReason(int error) { return OsReason(std::generic_category().message(error)); }

}  // namespace tallyvane
