#include "web/connection.h"

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "logs/diagnostics.h"
#include "web/app.h"
#include "web/context.h"
#include "web/recover.h"
#include "web/serialize.h"

namespace tallyvane::web::detail {

bool Connection::Answer(RequestReader& reader, Target target, bool keep_alive) {
  try {
    Request request{reader.method(), reader.target(), reader.headers(), peer_host_};
    Context ctx(request, std::move(target), app_.logger(), answer_parts_);
    app_.Serve(ctx);
    SerializeAnswer(answer_, reader.version(), keep_alive, reader.method() == "HEAD", ctx);
    return true;
  } catch (...) {
    app_.diagnostics().Print("fault serving " + peer_host_ + ": " +
                             DescribeException(std::current_exception()));
    return false;
  }
}

void Connection::MakeRefusal(int status) { SerializeRefusal(answer_, status); }

namespace {

template <class T>
std::size_t CapacityBytes(const std::vector<T>& v) {
  return v.capacity() * sizeof(T);
}

std::size_t CapacityBytes(const std::vector<std::pair<std::string, std::string>>& headers) {
  std::size_t bytes = headers.capacity() * sizeof(headers[0]);
  for (const auto& [name, value] : headers) bytes += name.capacity() + value.capacity();
  return bytes;
}

template <class T>
void GiveBackAbove(T& buffer) {
  if (CapacityBytes(buffer) > kKeptCapacity) T().swap(buffer);
}

}  // namespace

void Connection::GiveBackSpareCapacity() {
  if (input_.capacity() > kKeptCapacity) input_.shrink_to_fit();
  if (request_.text.capacity() > kKeptCapacity) std::string().swap(request_.text);
  GiveBackAbove(request_.fields);
  GiveBackAbove(request_.headers);
  GiveBackAbove(answer_parts_.headers);
  if (answer_parts_.body.capacity() > kKeptCapacity) std::string().swap(answer_parts_.body);
  if (answer_.capacity() > kKeptCapacity) std::string().swap(answer_);
}

}  // namespace tallyvane::web::detail
