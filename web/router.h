// Exact route table: a route matches when method and path are equal byte
// for byte (letter case and a trailing "/" count; the query plays no part).
//
//   Router r;
//   r.Add("GET", "/version", handleVersion);
//   const Handler& h = r.Find("POST", "/version");   // the 405 handler
//
// A route added with an empty path is served at "/".
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/middleware.h"

namespace tallyvane::web {

class Router {
 public:
  Router();

  void Add(std::string_view method, std::string_view path, Handler handler);

  // The route's handler; for a known path with another method the
  // method-not-allowed handler (405, no Allow header); else the not-found
  // handler (404). The reference stays valid until the next Add.
  const Handler& Find(std::string_view method, std::string_view path) const;

 private:
  using Methods = std::vector<std::pair<std::string, Handler>>;
  std::map<std::string, Methods, std::less<>> routes_;
  Handler not_found_;
  Handler method_not_allowed_;
};

}  // namespace tallyvane::web
