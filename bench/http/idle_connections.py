#!/usr/bin/env python3
"""Opens COUNT keep-alive connections to 127.0.0.1:PORT, makes one request on
each (GET PATH, default /version), then holds them all open and idle until
stdin closes.

    idle_connections.py PORT COUNT [PATH]

Prints "ready <n>" once every connection has had its answer (n = connections
that did). Loopback only; bounded by COUNT and by a 120-second set-up limit.
"""
import selectors
import socket
import sys
import time



def main() -> int:
    port, count = int(sys.argv[1]), int(sys.argv[2])
    path = sys.argv[3] if len(sys.argv) > 3 else "/version"
    request = b"GET %s HTTP/1.1\r\nHost: localhost\r\n\r\n" % path.encode()
    sel = selectors.DefaultSelector()
    socks = []
    answered = 0
    deadline = time.monotonic() + 120
    pending = {}
    opened = 0
    while (opened < count or pending) and time.monotonic() < deadline:
        # Keep at most 500 handshakes in flight.
        while opened < count and len(pending) < 500:
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            s.setblocking(False)
            s.connect_ex(("127.0.0.1", port))
            sel.register(s, selectors.EVENT_WRITE, "connect")
            pending[s] = b""
            socks.append(s)
            opened += 1
        for key, events in sel.select(timeout=1):
            s = key.fileobj
            if key.data == "connect":
                if s.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR) != 0:
                    sel.unregister(s)
                    del pending[s]
                    continue
                s.send(request)
                sel.modify(s, selectors.EVENT_READ, "read")
            else:
                try:
                    data = s.recv(4096)
                except OSError:
                    data = b""
                pending[s] += data
                if not data or b"\r\n\r\n" in pending[s] and pending[s].endswith(b"}\n"):
                    sel.unregister(s)
                    if data:
                        answered += 1
                    del pending[s]
    print(f"ready {answered}", flush=True)
    sys.stdin.read()  # hold until the caller closes our stdin
    for s in socks:
        s.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
