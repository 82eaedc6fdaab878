// The access-log line: one JSON object per request that reached the request
// logger, members in this order:
//
//   {"time":"...","id":"...","remote_ip":"...","host":"...","method":"...",
//    "uri":"...","user_agent":"...","status":200,"error":"","latency":1503217,
//    "latency_human":"1.503217ms","bytes_in":0,"bytes_out":35}
//
// (on one line). The caller fills an AccessEntry once the answer has been
// sent and formats it into a pooled buffer; `time` is read while the line is
// formatted.
//
//   AccessEntry e{.id = request_id, .remote_ip = ClientAddress(xff, xri, peer), ...};
//   BufferPool::Lease line = pool.Take();
//   AppendAccessLine(*line, e);
//   Status s = out.Write(*line);
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace tallyvane::logs {

struct AccessEntry {
  std::string_view id;          // request header X-Request-ID, else the response's
  std::string_view remote_ip;   // see ClientAddress
  std::string_view host;        // Host header as received, with its port if sent
  std::string_view method;      // as received
  std::string_view uri;         // the request target as in the request line
  std::string_view user_agent;  // request header User-Agent
  int status = 0;               // of the answer as finally sent
  std::string_view error;       // text of the error the inner chain returned, or empty
  std::chrono::nanoseconds latency{0};
  std::int64_t bytes_in = 0;   // declared by Content-Length, 0 when absent or empty
  std::int64_t bytes_out = 0;  // response-body bytes written
};

// Appends the whole line, ending with "}\n". String members are escaped as
// JSON strings that keep every character from U+0020 on unchanged; `error`
// goes through the program's JSON writer (which also escapes <, >, & ...).
void AppendAccessLine(std::string& out, const AccessEntry& entry);

// The client address: the X-Forwarded-For value up to its first comma or
// space (the whole value when that stands first or there is none), else
// X-Real-IP, else the host of the connection's peer (without port and
// brackets). Empty headers are passed as empty views.
std::string_view ClientAddress(std::string_view x_forwarded_for, std::string_view x_real_ip,
                               std::string_view peer_host);

}  // namespace tallyvane::logs
