// Socket settings whose system calls differ between platforms
// (socket_options_posix.cpp, socket_options_windows.cpp).
#pragma once

#include <chrono>
#include <cstdint>

#include "common/error.h"

namespace tallyvane::web {

// A file descriptor on POSIX systems, a SOCKET on Windows.
using NativeSocket = std::uintptr_t;

// Switches TCP keep-alive on: the first probe after `idle` without traffic,
// then one every `interval`.
Status EnableKeepAlive(NativeSocket socket, std::chrono::seconds idle,
                       std::chrono::seconds interval);

// Whether a connection accepted on a listening socket carries the
// keep-alive and no-delay settings made on the listener (Linux: yes), so
// that they are made once on the listener rather than on every connection.
bool AcceptedSocketsInheritOptions();

// Another descriptor for the listening socket `socket`, so that each
// serving thread can accept on its own and serve what it accepted without
// handing it to another thread; an error where threads cannot share a
// listener that way (Windows), and one thread hands connections out.
Result<NativeSocket> ShareListener(NativeSocket socket);

// Flags for sending a connection's last answer: on Linux "more to come"
// (MSG_MORE), which holds the bytes until the close that follows sends them
// together with the end of the stream, one segment fewer; none elsewhere.
int LastAnswerFlags();

// Settings for a listening socket before it binds: on POSIX systems the port
// may be bound again while connections of an earlier run linger, and on
// Linux a connection is accepted once its first bytes are in (or a second
// has passed), so that it is served at once; on Windows no other socket may
// bind the same port while this one holds it.
Status PrepareListener(NativeSocket socket);

}  // namespace tallyvane::web
