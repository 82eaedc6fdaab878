// HTTP errors and the HTTP error handler.
//
//   return HttpError(404);                      // "code=404, message=Not Found"
//   return HttpError(500, std::move(cause));    // "..., internal=<cause text>"
//
// HandleHttpError(err, ctx) answers a request with the error: its status
// (500 for an error that carries none) and {"message":"<reason phrase>"}.
#pragma once

#include <optional>
#include <string_view>

#include "common/error.h"

namespace tallyvane::web {

class Context;

// The standard reason phrase of `status`, empty for an unknown code.
std::string_view ReasonPhrase(int status);

// An error carrying `status`, with the text "code=%d, message=%v" (status,
// reason phrase) and ", internal=%v" appended when there is an inner error.
Error HttpError(int status, std::optional<Error> inner = {});

// The HTTP error handler. Answers once: nothing happens when an answer is
// already under way. HEAD gets the status without a body. A failure to send
// the answer is reported to the levelled logger at error level.
void HandleHttpError(const Error& err, Context& ctx);

}  // namespace tallyvane::web
