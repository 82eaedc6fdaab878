/*
 * Holds the platform-independent half of File: moving the native handle between owners and closing
 * it on destruction, while the platform files supply Open, Write and Close.
 */
#include "common/file.h"

#include <utility>

namespace tallyvane {

File::File(File&& other) noexcept
    : name_(std::move(other.name_)), handle_(std::exchange(other.handle_, kClosed)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // Releases this object's own handle before taking the other's; the self-move check keeps a
    // file from closing itself.
    Close();
    name_ = std::move(other.name_);
    handle_ = std::exchange(other.handle_, kClosed);
  }
  return *this;
}

File::~File() { Close(); }

Error File::OsError(std::string_view op, std::string_view name, std::string_view reason) {
  std::string message;
  message.append(op).append(" ").append(name).append(": ").append(reason);
  return Error(std::move(message));
}

}  // namespace tallyvane
