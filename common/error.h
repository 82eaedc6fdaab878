// The one error type of the program, and Result<T>, the value-or-error shape
// every fallible operation returns.
//
// An Error is a text message, exactly the text the program must print. An
// operation that fails because a step it called failed wraps that step's
// error, so the outer text ends with the inner one and the inner error stays
// available to callers:
//
//   Result<Inventory> inv = GetWindowsInterfaces();
//   if (!inv) return Error::Wrap("[getWindowsMacAddress]: ", inv.error());
//
// An error may also carry an HTTP status (see web/http_error.h); errors of
// every other component leave it 0.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace tallyvane {

class Error {
 public:
  // An error whose text is `message`.
  explicit Error(std::string message) : message_(std::move(message)) {}

  // An error whose text is `prefix` followed by the text of `inner`; the
  // inner error is kept and reachable through inner().
  static Error Wrap(std::string_view prefix, Error inner) {
    Error outer(std::string(prefix) + inner.message_);
    outer.inner_ = std::make_shared<const Error>(std::move(inner));
    return outer;
  }

  // An error with an explicit text that still keeps `inner` as its cause.
  static Error WithInner(std::string message, Error inner) {
    Error outer(std::move(message));
    outer.inner_ = std::make_shared<const Error>(std::move(inner));
    return outer;
  }

  const std::string& message() const noexcept { return message_; }

  // The wrapped error, or nullptr when this error wraps none.
  const Error* inner() const noexcept { return inner_.get(); }

  // HTTP status carried by the error, 0 when it carries none.
  int status() const noexcept { return status_; }
  Error& set_status(int status) noexcept {
    status_ = status;
    return *this;
  }

  friend bool operator==(const Error& a, const Error& b) { return a.message_ == b.message_; }

 private:
  std::string message_;
  std::shared_ptr<const Error> inner_;
  int status_ = 0;
};

// Holds either a T or the Error that kept the operation from producing it.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const& { return std::get<1>(state_); }
  Error&& error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, Error> state_;
};

// Success or an Error, for operations without a value.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}  // NOLINT: implicit by design

  static Result Ok() { return Result(); }

  bool ok() const noexcept { return !error_.has_value(); }
  explicit operator bool() const noexcept { return ok(); }

  const Error& error() const& { return *error_; }
  Error&& error() && { return std::move(*error_); }

 private:
  std::optional<Error> error_;
};

using Status = Result<void>;

}  // namespace tallyvane
