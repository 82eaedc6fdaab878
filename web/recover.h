// The recovery layer: catches a fault (a C++ exception) escaping the layers
// inside it, so that one failing request cannot take the server down.
//
//   app.Use(Recover());   // outermost: guards the whole chain
//   ...
//   app.Use(Recover());   // innermost: guards the routed handler
//
// On a fault it writes the recovery report to the levelled logger without
// level:
//   "[PANIC RECOVER] " + description + " " + stack dump + "\n"
// where the description is the exception's what() text and the dump, cut
// after 4096 bytes, lists the frames of the thread that caught the fault.
// It then hands an error with the description to the HTTP error handler
// (500 unless an answer is already under way) and returns success.
#pragma once

#include <cstddef>
#include <exception>
#include <string>

#include "web/middleware.h"

namespace tallyvane::web {

struct RecoverConfig {
  std::size_t stack_size = 4096;  // bytes of stack dump kept in the report
};

Middleware Recover(RecoverConfig config = {});

// The description of a caught exception: its what() text, or a fixed text
// for an exception of a type that carries none.
std::string DescribeException(const std::exception_ptr& fault);

// The call stack of the calling thread, as text, cut after `max_bytes`.
std::string StackDump(std::size_t max_bytes);

}  // namespace tallyvane::web
