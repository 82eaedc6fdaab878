// Many small TCP endpoints on loopback, each on a port of its own, served by
// one background thread: the hosts of a fleet check in tests.
//
//   LoopbackEndpoints endpoints;
//   std::uint16_t a = endpoints.Answering(HttpAnswer(200, body));
//   std::uint16_t b = endpoints.Silent();
//   endpoints.Start();
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tallyvane::testing {

class LoopbackEndpoints {
 public:
  LoopbackEndpoints();
  ~LoopbackEndpoints();  // stops serving and closes every socket
  LoopbackEndpoints(const LoopbackEndpoints&) = delete;
  LoopbackEndpoints& operator=(const LoopbackEndpoints&) = delete;

  // A new endpoint on `address` ("127.0.0.1" or "::1") that reads each
  // connection's request header and sends `answer`, then closes it.
  // nullopt when the address cannot be bound (no IPv6 loopback).
  std::optional<std::uint16_t> Answering(std::string answer,
                                         const std::string& address = "127.0.0.1");
  // A new endpoint on 127.0.0.1 that accepts connections and never answers.
  std::uint16_t Silent();
  // Serves every endpoint added so far; add none afterwards.
  void Start();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A port of 127.0.0.1 that was free a moment ago and that nothing listens on.
std::uint16_t UnusedLoopbackPort();

// An HTTP/1.1 answer with Content-Length and Connection: close.
std::string HttpAnswer(int status, std::string_view body);

}  // namespace tallyvane::testing
