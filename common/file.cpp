#include "common/file.h"

#include <utility>

namespace tallyvane {

File::File(File&& other) noexcept
    : name_(std::move(other.name_)), handle_(std::exchange(other.handle_, kClosed)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    name_ = std::move(other.name_);
    handle_ = std::exchange(other.handle_, kClosed);
  }
  return *this;
}

File::~File() { Close(); }

Error File::OsError(std::string_view op, std::string_view name, std::string_view reason) {
  while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ' ||
                             reason.back() == '\r' || reason.back() == '\n')) {
    reason.remove_suffix(1);
  }
  std::string text(reason);
  // "Is a directory" reads "is a directory", but an acronym such as "EOF" stays.
  auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  if (!text.empty() && upper(text[0]) && (text.size() == 1 || !upper(text[1]))) {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  std::string message;
  message.append(op).append(" ").append(name).append(": ").append(text);
  return Error(std::move(message));
}

}  // namespace tallyvane
