/*
 * Describes a caught exception as text and dumps the stack. Recover wraps the next handler in a
 * try block; on a fault it logs the description and the dump, then hands the fault to the
 * context's error handler.
 */
#include "web/recover.h"

#include <boost/stacktrace.hpp>

#include "logs/logger.h"
#include "web/context.h"

namespace tallyvane::web {

std::string DescribeException(const std::exception_ptr& fault) {
  try {
    std::rethrow_exception(fault);
  } catch (const std::exception& e) {
    return e.what();
  } catch (const Error& e) {
    return e.message();
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    return s;
  } catch (...) {
    return "unknown fault";
  }
}

std::string StackDump(std::size_t max_bytes) {
  std::string dump = boost::stacktrace::to_string(boost::stacktrace::stacktrace());
  // The cut can fall mid-line: a 5000-byte dump with the default of 4096 keeps its first 4096
  // bytes.
  if (dump.size() > max_bytes) dump.resize(max_bytes);
  return dump;
}

Middleware Recover(RecoverConfig config) {
  return [config](Handler next) -> Handler {
    return [config, next = std::move(next)](Context& ctx) -> Status {
      try {
        return next(ctx);
      } catch (...) {
        std::string description = DescribeException(std::current_exception());
        ctx.logger().Print("[PANIC RECOVER] " + description + " " + StackDump(config.stack_size) +
                           "\n");
        ctx.HandleError(Error(description));
        // Returning success keeps outer layers such as RequestLogger from passing the same error
        // to HandleError a second time.
        return Status::Ok();
      }
    };
  };
}

}  // namespace tallyvane::web
