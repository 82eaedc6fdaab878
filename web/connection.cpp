#include "web/connection.h"

#include <exception>

#include "logs/diagnostics.h"
#include "web/app.h"
#include "web/context.h"
#include "web/recover.h"
#include "web/serialize.h"

namespace tallyvane::web::detail {

bool Connection::Answer(RequestReader& reader, Target target, bool keep_alive) {
  try {
    Request request{reader.method(), reader.target(), reader.headers(), peer_host_};
    Context ctx(request, std::move(target), app_.logger());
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

void Connection::GiveBackSpareCapacity() {
  if (input_.capacity() > kKeptCapacity) input_.shrink_to_fit();
  if (request_.capacity() > kKeptCapacity) std::string().swap(request_);
  if (answer_.capacity() > kKeptCapacity) std::string().swap(answer_);
}

}  // namespace tallyvane::web::detail
