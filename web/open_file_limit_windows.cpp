#include "web/open_file_limit.h"

namespace tallyvane::web {

// A socket is a kernel handle, and Windows sets no per-process count of
// handles to raise: the number of connections is bounded by memory alone.
// (The C runtime's own limit, _setmaxstdio, covers FILE streams, which the
// server does not use.)
Status RaiseOpenFileLimit() { return Status::Ok(); }

}  // namespace tallyvane::web
