#include "web/request_reader.h"

#include <boost/beast/http/error.hpp>

namespace tallyvane::web::detail {
namespace {

// Whether `held`, the bytes of a chunked body that the parser keeps while
// it waits for more, has outgrown its limit: a chunk-size line
// (kChunkLineLimit) or, once the last chunk's line is whole, the trailer
// section (kHeaderLimit). The parser holds nothing else back: it hands on
// body bytes as they come.
bool ChunkFramingTooLong(std::string_view held) {
  // The line break that ends the previous chunk's data waits with the line.
  if (held.starts_with("\r\n")) held.remove_prefix(2);
  std::size_t line_end = held.substr(0, kChunkLineLimit + 2).find("\r\n");
  if (line_end == std::string_view::npos) return held.size() > kChunkLineLimit;
  return held.size() - line_end - 2 > kHeaderLimit;
}

}  // namespace

RequestReader::RequestReader(RequestStorage& storage) : storage_(storage) {
  storage_.text.clear();
  storage_.fields.clear();
  header_limit(kHeaderLimit);
  body_limit(boost::none);
}

const std::vector<Header>& RequestReader::headers() {
  storage_.headers.clear();
  for (const auto& [name, value] : storage_.fields) {
    storage_.headers.push_back({Slice(name), Slice(value)});
  }
  return storage_.headers;
}

Result<Target> RequestReader::ServableTarget() const {
  Result<Target> parsed = ParseTarget(target());
  if (!parsed) return parsed;
  if (host_count_ > 1 || (version_ == 11 && host_count_ == 0)) {
    return Error("a request needs exactly one Host field (HTTP/1.0: at most one)");
  }
  return parsed;
}

bool RequestReader::RestOfBodyReadable() const {
  if (is_done()) return true;
  // A client waiting for "100 Continue" will not send its body now, and
  // its next request must not be taken for it.
  if (expects_continue_) return false;
  boost::optional<std::uint64_t> rest = content_length_remaining();
  return !rest || *rest <= kUnreadBodyLimit;  // a chunked body's length shows while draining
}

void RequestReader::Begin(ReadUntil until) {
  until_ = until;
  drained_ = 0;
  // Past the header, parse whatever is buffered in one go.
  eager(until == ReadUntil::kMessage);
}

std::optional<beast::error_code> RequestReader::Parse(beast::flat_buffer& buffer) {
  while (buffer.size() != 0) {
    beast::error_code ec;
    std::size_t used = put(buffer.data(), ec);
    buffer.consume(used);
    if (Reached()) return beast::error_code();
    if (ec && ec != http::error::need_more) return ec;
    if (until_ == ReadUntil::kMessage) {
      drained_ += used;
      if (drained_ > kUnreadBodyLimit) return http::error::body_limit;
      std::string_view held(static_cast<const char*>(buffer.data().data()), buffer.size());
      if (ChunkFramingTooLong(held)) return http::error::bad_chunk;
    }
    if (ec || used == 0) break;  // the parser needs more than is buffered
  }
  return std::nullopt;
}

beast::error_code RequestReader::ParseEndOfStream() {
  if (!got_some()) return http::error::end_of_stream;
  beast::error_code ec;
  put_eof(ec);
  if (!ec && !Reached()) ec = http::error::partial_message;
  return ec;
}

bool RequestReader::Charge(std::size_t size) {
  header_size_ += size;
  return header_size_ <= kHeaderLimit;
}

RequestReader::Span RequestReader::Keep(beast::string_view s) {
  Span span{storage_.text.size(), s.size()};
  storage_.text.append(s.data(), s.size());
  return span;
}

void RequestReader::on_request_impl(http::verb, beast::string_view method,
                                    beast::string_view target, int version, beast::error_code& ec) {
  ec = {};
  if (!Charge(method.size() + target.size())) {
    ec = http::error::header_limit;
    return;
  }
  method_ = Keep(method);
  target_ = Keep(target);
  version_ = version;
}

void RequestReader::on_response_impl(int, beast::string_view, int, beast::error_code& ec) {
  ec = {};
}

void RequestReader::on_field_impl(http::field field, beast::string_view name,
                                  beast::string_view value, beast::error_code& ec) {
  ec = {};
  if (is_header_done()) {
    // A trailer field: nobody reads it, but together they stay in bounds.
    trailer_size_ += name.size() + value.size() + 4;
    if (trailer_size_ > kHeaderLimit) ec = http::error::header_limit;
    return;
  }
  if (!Charge(name.size() + value.size() + kFieldRecordSize)) {
    ec = http::error::header_limit;
    return;
  }
  if (field == http::field::host) ++host_count_;
  if (field == http::field::expect && beast::iequals(value, "100-continue")) {
    expects_continue_ = true;
  }
  Span n = Keep(name);
  storage_.fields.push_back({n, Keep(value)});
}

void RequestReader::on_header_impl(beast::error_code& ec) { ec = {}; }

void RequestReader::on_body_init_impl(const boost::optional<std::uint64_t>&,
                                      beast::error_code& ec) {
  ec = {};
}

std::size_t RequestReader::on_body_impl(beast::string_view body, beast::error_code& ec) {
  ec = {};
  return body.size();
}

void RequestReader::on_chunk_header_impl(std::uint64_t, beast::string_view extensions,
                                         beast::error_code& ec) {
  ec = {};
  if (extensions.size() > kChunkLineLimit) ec = http::error::bad_chunk_extension;
}

std::size_t RequestReader::on_chunk_body_impl(std::uint64_t, beast::string_view body,
                                              beast::error_code& ec) {
  ec = {};
  return body.size();
}

void RequestReader::on_finish_impl(beast::error_code& ec) { ec = {}; }

bool PeerEnded(const beast::error_code& ec) {
  bool parse_error = ec.category() == http::make_error_code(http::error::bad_target).category();
  return !parse_error || ec == http::error::end_of_stream || ec == http::error::partial_message;
}

int RefusalStatus(const beast::error_code& ec) {
  if (PeerEnded(ec)) return 0;
  if (ec == http::error::header_limit) return 431;
  if (ec == http::error::bad_version) return 505;
  return 400;
}

}  // namespace tallyvane::web::detail
