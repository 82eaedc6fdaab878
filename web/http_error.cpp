/*
 * Maps status codes to reason phrases, builds errors that carry a status, and answers a request
 * with such an error. HttpError puts the phrase into the error text and stores the status on the
 * error. HandleHttpError reads that status back and sends it through the Context, either with no
 * body or with a JSON object holding the phrase.
 */
#include "web/http_error.h"

#include <map>
#include <string>

#include "logs/logger.h"
#include "web/context.h"

namespace tallyvane::web {

std::string_view ReasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 304:
      return "Not Modified";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 413:
      return "Request Entity Too Large";
    case 414:
      return "Request URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    // An unknown code such as 418 gets an empty phrase, so HttpError(418) has the text "code=418,
    // message=".
    default:
      return "";
  }
}

Error HttpError(int status, std::optional<Error> inner) {
  std::string text = "code=" + std::to_string(status) + ", message=";
  text += ReasonPhrase(status);
  if (!inner) return Error(std::move(text)).set_status(status);
  // The inner message is copied into the text before *inner is moved into the new error.
  text += ", internal=" + inner->message();
  return Error::WithInner(std::move(text), std::move(*inner)).set_status(status);
}

void HandleHttpError(const Error& err, Context& ctx) {
  // An error that carries no status, such as the one Recover builds, is answered with 500.
  int status = err.status() != 0 ? err.status() : 500;
  if (ctx.committed()) return;
  Status sent = ctx.method() == "HEAD"
                    ? ctx.NoContent(status)
                    : ctx.Json(status, std::map<std::string, std::string>{
                                           {"message", std::string(ReasonPhrase(status))}});
  // The handler returns nothing, so a failed send can only be logged.
  if (!sent) ctx.logger().Error(sent.error());
}

}  // namespace tallyvane::web
