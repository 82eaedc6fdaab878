/*
 * Implements Context's request lookups and answer building. Header names are matched without ASCII
 * case, in the request and in the answer. The answer's headers live in reused storage where only
 * the first header_count entries count; SetHeader and AddHeader overwrite entries past them before
 * growing the vector, so steady requests reuse string capacity. The status stays open until
 * WriteHeader, Write, or a JSON or no-content answer fixes it.
 */
#include "web/context.h"

#include <algorithm>

#include "web/http_error.h"

namespace tallyvane::web {

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  // Only A to Z are folded; every other byte, UTF-8 included, must match exactly.
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

std::string_view Context::host() const {
  // An absolute-form target's host wins over the Host header.
  if (!target_.host.empty()) return target_.host;
  return Header("Host");
}

std::string_view Context::Header(std::string_view name) const {
  for (const web::Header& h : request_.headers) {
    if (EqualsIgnoreCase(h.name, name)) return h.value;
  }
  return {};
}

std::optional<std::string> Context::QueryParam(std::string_view name) const {
  return web::QueryParam(target_.query, name);
}

void Context::SetHeader(std::string_view name, std::string_view value) {
  // Those of other names move up in order; the strings keep their capacity.
  auto& headers = answer_.headers;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < answer_.header_count; ++i) {
    if (EqualsIgnoreCase(headers[i].first, name)) continue;
    // A swap, not a copy: for [A, B, a] and name "a", B goes to slot 0 and A to slot 1, the count
    // becomes 1, and the new header reuses slot 1's strings.
    if (kept != i) std::swap(headers[kept], headers[i]);
    ++kept;
  }
  answer_.header_count = kept;
  AddHeader(name, value);
}

void Context::AddHeader(std::string_view name, std::string_view value) {
  auto& headers = answer_.headers;
  if (answer_.header_count == headers.size()) {
    headers.emplace_back(name, value);
  } else {
    headers[answer_.header_count].first.assign(name);
    headers[answer_.header_count].second.assign(value);
  }
  ++answer_.header_count;
}

std::string_view Context::ResponseHeader(std::string_view name) const {
  for (const auto& [n, v] : response_headers()) {
    if (EqualsIgnoreCase(n, name)) return v;
  }
  return {};
}

void Context::WriteHeader(int status) {
  // A second status for one answer is dropped.
  if (committed_) return;
  status_ = status;
  committed_ = true;
}

void Context::Write(std::string_view bytes) {
  // Fixes the current status, 200 unless set, on the first write; a later WriteHeader changes
  // nothing.
  WriteHeader(status_);
  answer_.body.append(bytes);
}

bool Context::HasQueryParam(std::string_view name) const {
  // Most requests have no query at all.
  return !target_.query.empty() && QueryParam(name).has_value();
}

void Context::PrepareJson(int status) {
  // A Content-Type the handler set first is kept.
  if (ResponseHeader("Content-Type").empty()) {
    SetHeader("Content-Type", "application/json; charset=UTF-8");
  }
  WriteHeader(status);
}

Status Context::NoContent(int status) {
  WriteHeader(status);
  return Status::Ok();
}

void Context::HandleError(const Error& err) { HandleHttpError(err, *this); }

}  // namespace tallyvane::web
