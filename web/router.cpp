/*
 * Keeps a map from exact path to a short list of method and handler pairs; Find looks the path up,
 * then scans its methods, falling back to the fixed 404 or 405 handler.
 */
#include "web/router.h"

#include "web/http_error.h"

namespace tallyvane::web {

Router::Router()
    : not_found_([](Context&) -> Status { return HttpError(404); }),
      method_not_allowed_([](Context&) -> Status { return HttpError(405); }) {}

void Router::Add(std::string_view method, std::string_view path, Handler handler) {
  Methods& methods = routes_[path.empty() ? std::string("/") : std::string(path)];
  for (auto& [m, h] : methods) {
    // Adding a method already present on a path replaces its handler instead of adding a second
    // entry.
    if (m == method) {
      h = std::move(handler);
      return;
    }
  }
  methods.emplace_back(std::string(method), std::move(handler));
}

const Handler& Router::Find(std::string_view method, std::string_view path) const {
  auto route = routes_.find(path);
  if (route == routes_.end()) return not_found_;
  for (const auto& [m, h] : route->second) {
    if (m == method) return h;
  }
  return method_not_allowed_;
}

}  // namespace tallyvane::web
