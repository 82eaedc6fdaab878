#!/usr/bin/env python3
"""Soak test of a real tallyvane on loopback, bounded in time and rounds.

Starts the Linux build of tallyvane in a scratch directory (settings made up
for the run, the fake powershell from the build tree on PATH), then runs
rounds that mix:
  - valid requests, alone and pipelined on kept-alive connections;
  - malformed request lines and headers;
  - oversized request headers (over 1 MiB);
  - half-sent requests, left open until the end of their round (and some
    until the end of the run);
  - abrupt disconnects (a reset right after sending, and halfway through
    reading a long run of pipelined answers);
  - bursts of many connections (1,000 by default) opened at once;
  - clients that do not play fair: a chunk-size line or a trailer section
    that never ends (streamed until the server ends the connection, at
    most 64 MiB), 4 MiB bodies the server leaves unread (with "Connection:
    close", over HTTP/1.0, after "Expect: 100-continue", longer than the
    server drains, chunked), requests pipelined behind one that closes, and
    connections left idle after a request with a header near 1 MiB.
Every request carries its own X-Request-ID. Afterwards it checks that:
  - the server still answers GET /version;
  - every access-log line is one whole JSON object, and each request that
    certainly reached the request logger has exactly one line (with the
    status its answer had), each that certainly did not has none, and each
    whose fate a disconnect left open has at most one; no other line exists;
  - the error log holds no line at all (nothing in the run may fault);
  - the thread count came back to its value after warm-up, and the resident
    memory stays near it: within the high-water mark the first burst sets,
    and flat from the second round on (no growth with traffic);
  - the server ends every endless stream itself; every answer to a request
    whose rest it leaves unread arrives whole and is followed by an orderly
    end, never a reset; the idle connections after big headers hold no
    more than a few MiB together;
  - Ctrl+C (SIGINT) still ends the program with status 0.
Prints its figures; exits non-zero when a check fails.

  bench/soak.py                          build/linux, 60 s or 100 rounds
  bench/soak.py --build-dir build/me --seconds 120 --rounds 20 --burst 1000

The program listens on its fixed port 18080, so nothing else may use it.
"""

import argparse
import json
import os
import re
import resource
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
PORT = 18080
HOST = "127.0.0.1"
# Made up for this run; never a deployment's values.
SETTINGS = (
    "HostInfoAesKey=soak-key-soak-key-soak-key-00032\n"
    "HostInfoNonce=soak-nonce12\n"
    "HostInfoAssociatedData=soak-associated-data-of-33-bytes!\n"
)
ACCESS_KEYS = [
    "time", "id", "remote_ip", "host", "method", "uri", "user_agent", "status", "error",
    "latency", "latency_human", "bytes_in", "bytes_out",
]


class Ledger:
    """What each request id should leave in the access log."""

    def __init__(self):
        self.next = 0
        self.certain = {}     # id -> status of its answer: exactly one line
        self.never = set()    # ids that cannot reach the logger: no line
        self.maybe = set()    # ids a disconnect left undecided: at most one line
        self.counts = {}

    def new_id(self, kind):
        self.next += 1
        self.counts[kind] = self.counts.get(kind, 0) + 1
        return "soak-%d" % self.next


def request(method, target, rid, extra=""):
    return ("%s %s HTTP/1.1\r\nHost: %s:%d\r\nX-Request-ID: %s\r\nUser-Agent: soak\r\n%s\r\n"
            % (method, target, HOST, PORT, rid, extra)).encode()


def connect(timeout=10.0):
    s = socket.create_connection((HOST, PORT), timeout=timeout)
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return s


def reset(s):
    """Closes with a reset instead of an orderly close."""
    s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    s.close()


class Reader:
    """Reads HTTP/1.1 answers off one connection."""

    def __init__(self, sock):
        self.sock = sock
        self.buf = b""
        self.headers = {}  # of the last answer, names in lower case

    def ends_cleanly(self):
        """True when the server's orderly end follows, and no reset behind it."""
        if self.buf:
            return False
        try:
            if self.sock.recv(1) != b"":
                return False
            # A reset right behind the end (a close on unread bytes) shows
            # as a failed write.
            time.sleep(0.1)
            self.sock.send(b"!")
            return True
        except OSError:
            return False

    def _fill(self):
        chunk = self.sock.recv(65536)
        if not chunk:
            raise ConnectionError("closed by the server")
        self.buf += chunk

    def answer(self, head=False):
        while b"\r\n\r\n" not in self.buf:
            self._fill()
        header, self.buf = self.buf.split(b"\r\n\r\n", 1)
        lines = header.decode("latin-1").split("\r\n")
        status = int(lines[0].split(" ")[1])
        length = 0
        self.headers = {}
        for line in lines[1:]:
            name, _, value = line.partition(":")
            self.headers[name.strip().lower()] = value.strip()
            if name.strip().lower() == "content-length":
                length = int(value.strip())
        if head or status in (204, 304):
            length = 0
        while len(self.buf) < length:
            self._fill()
        body, self.buf = self.buf[:length], self.buf[length:]
        return status, body


def exchange(ledger, kind, method, target, expect, extra=""):
    rid = ledger.new_id(kind)
    with connect() as s:
        s.sendall(request(method, target, rid, extra))
        status, _ = Reader(s).answer(head=method == "HEAD")
    check(status == expect, "%s %s answered %d, not %d" % (method, target, status, expect))
    if method == "OPTIONS":
        ledger.never.add(rid)
    else:
        ledger.certain[rid] = status


FAILURES = []


def check(ok, what):
    if not ok:
        FAILURES.append(what)
        print("FAIL: " + what, flush=True)


# --- The kinds of traffic -------------------------------------------------

VALID = [
    ("GET", "/", 200), ("GET", "/?pretty", 200), ("GET", "/version", 200),
    ("GET", "/version?x=1", 200), ("HEAD", "/", 405), ("POST", "/", 405),
    ("GET", "/nothing", 404), ("GET", "/%76ersion", 404), ("DELETE", "/version", 405),
]


def valid_requests(ledger, n):
    for i in range(n):
        method, target, expect = VALID[i % len(VALID)]
        exchange(ledger, "valid", method, target, expect)
    exchange(ledger, "valid", "OPTIONS", "/", 204,
             "Origin: http://peer.test\r\nAccess-Control-Request-Headers: X-Token\r\n")


def pipelined(ledger, n):
    """n requests on one kept-alive connection, all sent before any is read."""
    with connect() as s:
        sent = []
        for i in range(n):
            method, target, expect = VALID[i % len(VALID)]
            rid = ledger.new_id("pipelined")
            sent.append((rid, method, target, expect))
        s.sendall(b"".join(request(m, t, rid) for rid, m, t, _ in sent))
        reader = Reader(s)
        for rid, method, target, expect in sent:
            status, _ = reader.answer(head=method == "HEAD")
            check(status == expect, "pipelined %s %s: %d" % (method, target, status))
            ledger.certain[rid] = status


MALFORMED = [
    (b"GARBAGE\r\n\r\n", (400,)),
    (b"GET / HTTP/9.9\r\nHost: h\r\nX-Request-ID: %s\r\n\r\n", (400, 505)),
    (b"GET /%zz HTTP/1.1\r\nHost: h\r\nX-Request-ID: %s\r\n\r\n", (400,)),
    (b"GET / HTTP/1.1\r\nX-Request-ID: %s\r\n\r\n", (400,)),  # no Host
    (b"GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\nX-Request-ID: %s\r\n\r\n", (400,)),
    (b"GET / HTTP/1.1\r\nHost: h\r\nX-Request-ID: %s\r\nBad Header\r\n\r\n", (400,)),
    (b"POST / HTTP/1.1\r\nHost: h\r\nX-Request-ID: %s\r\nContent-Length: 1x\r\n\r\n", (400,)),
    (b"GET\x00/ HTTP/1.1\r\nHost: h\r\nX-Request-ID: %s\r\n\r\n", (400,)),
]


def malformed(ledger, n):
    for i in range(n):
        raw, expect = MALFORMED[i % len(MALFORMED)]
        rid = ledger.new_id("malformed")
        ledger.never.add(rid)
        with connect() as s:
            s.sendall(raw.replace(b"%s", rid.encode()) if b"%s" in raw else raw)
            status, _ = Reader(s).answer()
        check(status in expect, "malformed request %r answered %d" % (raw[:20], status))


def oversized(ledger, n):
    """Headers of 1.2 MiB in all, each field well under 64 KiB."""
    fields = "".join("X-Filler-%d: %s\r\n" % (i, "f" * 60000) for i in range(21))
    for _ in range(n):
        rid = ledger.new_id("oversized")
        ledger.never.add(rid)
        with connect(timeout=30) as s:
            try:
                s.sendall(request("GET", "/version", rid, fields))
                status, _ = Reader(s).answer()
            except (ConnectionError, OSError):
                status = None  # reset before the refusal arrived
            ledger.counts["oversized refused"] = ledger.counts.get("oversized refused", 0) + (
                status == 431)
        check(status in (431, None), "oversized header answered %s" % status)


def half_sent(ledger, n, keep):
    """Requests cut off inside the header, kept open until the run ends."""
    for _ in range(n):
        rid = ledger.new_id("half-sent")
        ledger.never.add(rid)
        s = connect()
        s.sendall(request("GET", "/version", rid)[:-10])
        keep.append(s)


def reset_after_send(ledger, n):
    for _ in range(n):
        rid = ledger.new_id("reset after send")
        ledger.maybe.add(rid)
        s = connect()
        s.sendall(request("GET", "/", rid))
        reset(s)


def reset_mid_answers(ledger, n, per_connection=200):
    """Pipelines many requests, reads part of the answers, then resets."""
    for _ in range(n):
        s = connect()
        ids = [ledger.new_id("reset mid-answer") for _ in range(per_connection)]
        s.sendall(b"".join(request("GET", "/?pretty", rid) for rid in ids))
        got = 0
        while got < 4096:
            chunk = s.recv(4096)
            if not chunk:
                break
            got += len(chunk)
        reset(s)
        ledger.maybe.update(ids)


def burst(ledger, n):
    """n connections opened at once, each sending a request before any is read."""
    socks = []
    try:
        for _ in range(n):
            socks.append(connect(timeout=60))
        ids = []
        for s in socks:
            rid = ledger.new_id("burst")
            ids.append(rid)
            s.sendall(request("GET", "/version", rid))
        for s, rid in zip(socks, ids):
            status, _ = Reader(s).answer()
            check(status == 200, "burst request answered %d" % status)
            ledger.certain[rid] = status
    finally:
        for s in socks:
            s.close()


# --- Clients that do not play fair ---------------------------------------------

ENDLESS = [
    ("chunk extension", b"1;", b"a" * 65536),
    ("trailer section", b"0\r\n", b"X-Trailer: aaaaaaaaaaaaaaaa\r\n" * 2048),
]


def endless(ledger):
    """A chunked request whose chunk-size line, or trailer section, never ends."""
    for name, start, block in ENDLESS:
        rid = ledger.new_id("endless " + name)
        with connect(timeout=30) as s:
            sent = 0
            try:
                s.sendall(request("POST", "/", rid, "Transfer-Encoding: chunked\r\n") + start)
                while sent < 64 << 20:
                    s.sendall(block)
                    sent += len(block)
            except OSError:
                pass  # the server ended the connection
        check(sent < 64 << 20, "endless %s: the server took all of 64 MiB" % name)
        # Answered (405) before the server went on to the rest.
        ledger.certain[rid] = 405


UNREAD_SIZE = 4 << 20
UNREAD = [
    # name, extra header lines (none for HTTP/1.0), body, status, Connection header
    ("Connection: close", "Connection: close\r\nContent-Length: %d\r\n" % UNREAD_SIZE, None, 405,
     "close"),
    ("HTTP/1.0", None, None, 405, "close"),
    ("Expect: 100-continue", "Expect: 100-continue\r\nContent-Length: %d\r\n" % UNREAD_SIZE, None,
     405, "close"),
    ("longer than drained", "Content-Length: %d\r\n" % UNREAD_SIZE, None, 405, "close"),
    ("chunked, longer than drained", "Transfer-Encoding: chunked\r\n",
     b"%x\r\n" % UNREAD_SIZE + b"b" * UNREAD_SIZE + b"\r\n0\r\n\r\n", 405, None),
]


def unread_bodies(ledger):
    """Requests whose 4 MiB body the server leaves unread and then closes."""
    plain = b"b" * UNREAD_SIZE
    for name, extra, body, expect, connection in UNREAD:
        rid = ledger.new_id("unread body")
        if extra is None:
            head = ("POST / HTTP/1.0\r\nX-Request-ID: %s\r\nUser-Agent: soak\r\n"
                    "Content-Length: %d\r\n\r\n" % (rid, UNREAD_SIZE)).encode()
        else:
            head = request("POST", "/", rid, extra)
        with connect(timeout=30) as s:
            reader = Reader(s)
            try:
                s.sendall(head + (plain if body is None else body))
                status, _ = reader.answer()
                clean = reader.ends_cleanly()
            except OSError as e:
                status, clean = "%s while sending or reading" % type(e).__name__, False
        check(status == expect, "unread body, %s: answered %s" % (name, status))
        check(reader.headers.get("connection") == connection,
              "unread body, %s: Connection %r" % (name, reader.headers.get("connection")))
        check(clean, "unread body, %s: no orderly end after the answer" % name)
        ledger.certain[rid] = expect


def pipelined_behind_close(ledger):
    """4 MiB of requests pipelined behind one that closes the connection."""
    first = ledger.new_id("behind close")
    behind = ledger.new_id("behind close")  # one id for all of them: none is served
    ledger.never.add(behind)
    follower = request("GET", "/version", behind)
    with connect(timeout=30) as s:
        reader = Reader(s)
        try:
            s.sendall(request("GET", "/version", first, "Connection: close\r\n") +
                      follower * ((4 << 20) // len(follower)))
            status, _ = reader.answer()
            clean = reader.ends_cleanly()
        except OSError as e:
            status, clean = type(e).__name__, False
    check(status == 200, "request before pipelined ones answered %s" % status)
    check(clean, "requests behind one that closes: no orderly end after the answer")
    ledger.certain[first] = 200


def big_headers(ledger, n, held, pid):
    """Connections left idle after a request with a header near 1 MiB."""
    fill = "X-Fill: %s\r\n" % ("f" * 1000000)
    _, rss_before = proc_figures(pid)
    for _ in range(n):
        s = connect(timeout=30)
        held.append(s)
        big, small = ledger.new_id("big header"), ledger.new_id("big header")
        s.sendall(request("GET", "/version", big, fill) + request("GET", "/version", small))
        reader = Reader(s)
        for rid in (big, small):
            status, _ = reader.answer()
            check(status == 200, "big header request answered %d" % status)
            ledger.certain[rid] = status
    _, rss_held = proc_figures(pid)
    check(rss_held - rss_before < 8 * 1024, "%d idle connections after big headers hold %d KiB"
          % (n, rss_held - rss_before))
    return rss_held - rss_before


# --- The process --------------------------------------------------------------

def proc_figures(pid):
    threads = rss = 0
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("Threads:"):
                threads = int(line.split()[1])
            elif line.startswith("VmRSS:"):
                rss = int(line.split()[1])  # KiB
    return threads, rss


def answers_version():
    try:
        with connect(timeout=5) as s:
            s.sendall(b"GET /version HTTP/1.1\r\nHost: soak\r\nX-Request-ID: soak-probe\r\n\r\n")
            status, body = Reader(s).answer()
        return status == 200 and re.fullmatch(
            rb'\{"commit_hash":"[0-9a-f]+","version":"1\.0\.0"\}\n', body) is not None
    except OSError:
        return False


def port_in_use():
    try:
        socket.create_connection((HOST, PORT), timeout=1).close()
        return True
    except OSError:
        return False


def check_logs(work, ledger, probes):
    raw = (work / "accesslog.log").read_bytes()
    check(raw == b"" or raw.endswith(b"\n"), "access log ends inside a line")
    seen = {}
    strays = []  # lines of requests this run did not send
    whole = 0
    for line in raw.split(b"\n")[:-1] if raw else []:
        try:
            entry = json.loads(line.decode("utf-8"))
        except (ValueError, UnicodeDecodeError):
            check(False, "access-log line is not JSON: %r" % line[:120])
            continue
        if not isinstance(entry, dict) or list(entry) != ACCESS_KEYS:
            check(False, "access-log line has other members: %r" % line[:120])
            continue
        whole += 1
        rid = entry["id"]
        seen.setdefault(rid, []).append(entry["status"])
        if not rid.startswith("soak-"):
            strays.append("%s %s host=%s user_agent=%s"
                          % (entry["method"], entry["uri"], entry["host"], entry["user_agent"]))
    lines_for_probes = len(seen.pop("soak-probe", []))
    check(lines_for_probes == probes,
          "%d lines for %d probe requests" % (lines_for_probes, probes))
    for rid, status in ledger.certain.items():
        got = seen.get(rid, [])
        check(got == [status], "request %s: lines %r, expected one with %d" % (rid, got, status))
    for rid in ledger.never:
        check(rid not in seen, "request %s should have no line" % rid)
    maybe_logged = 0
    for rid in ledger.maybe:
        got = seen.get(rid, [])
        check(len(got) <= 1, "request %s has %d lines" % (rid, len(got)))
        maybe_logged += len(got)
    known = set(ledger.certain) | ledger.never | ledger.maybe
    stray = [rid for rid in seen if rid not in known]
    check(not stray, "%d lines of requests this run did not send (another client on port %d?), "
          "ids %r, e.g. %s" % (len(strays), PORT, stray[:5], strays[:3]))
    errors = (work / "errlog.log").read_bytes()
    check(errors == b"", "error log holds: %r" % errors[:300])
    return whole, maybe_logged


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build-dir", default="build/linux")
    parser.add_argument("--seconds", type=float, default=60, help="stop starting rounds after this")
    parser.add_argument("--rounds", type=int, default=100, help="at most this many rounds")
    parser.add_argument("--burst", type=int, default=1000, help="connections per burst")
    parser.add_argument("--keep", action="store_true", help="keep the scratch directory")
    args = parser.parse_args()

    build = (ROOT / args.build_dir).resolve()
    exe = build / "bin" / "tallyvane"
    fake_dir = build / "tests" / "support" / "fake_powershell_bin"
    fixtures = ROOT / "tests" / "hostinfo" / "fixtures"
    for needed in (exe, fake_dir / "powershell"):
        if not needed.exists():
            sys.exit("soak: %s is missing; build the targets tallyvane and fake_powershell" % needed)
    if port_in_use():
        sys.exit("soak: port %d is in use" % PORT)

    # Room for the burst, the connections held open and the logs, in the
    # program (which inherits it) and here.
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    wanted = args.burst + 1024
    if soft < wanted:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(wanted, hard), hard))
    print("open-file limit: %d" % resource.getrlimit(resource.RLIMIT_NOFILE)[0])

    work = Path(tempfile.mkdtemp(prefix="tallyvane-soak-"))
    (work / "tallyvane.conf").write_text(SETTINGS)
    env = dict(os.environ)
    env.update(PATH=str(fake_dir) + os.pathsep + env.get("PATH", ""),
               FAKE_PS_UUID_FILE=str(fixtures / "uuid.txt"),
               FAKE_PS_ADAPTERS_FILE=str(fixtures / "adapters_two.json"))
    out = open(work / "stdout.txt", "wb")
    err = open(work / "stderr.txt", "wb")
    program = subprocess.Popen([str(exe)], cwd=work, env=env, stdin=subprocess.DEVNULL,
                               stdout=out, stderr=err)
    keep = []
    probes = 0
    try:
        deadline = time.monotonic() + 30
        while not answers_version():
            if program.poll() is not None or time.monotonic() > deadline:
                sys.exit("soak: tallyvane did not start serving: %s"
                         % (work / "stderr.txt").read_text())
            time.sleep(0.05)
        probes += 1
        threads0, rss0 = proc_figures(program.pid)
        ledger = Ledger()
        valid_requests(ledger, 50)  # warm-up: first use of pools and buffers
        pipelined(ledger, 50)
        threads_start, rss_start = proc_figures(program.pid)
        peak_threads, peak_rss = threads_start, rss_start
        # These stay open for the whole run; those of each round for the round.
        half_sent(ledger, 20, keep)

        started = time.monotonic()
        rounds = 0
        rss_by_round = []
        big_held = []  # KiB the idle connections after big headers held, per round
        while rounds < args.rounds and time.monotonic() - started < args.seconds:
            rounds += 1
            valid_requests(ledger, 100)
            pipelined(ledger, 200)
            malformed(ledger, 24)
            oversized(ledger, 2)
            held = []
            half_sent(ledger, 20, held)
            reset_after_send(ledger, 20)
            reset_mid_answers(ledger, 3)
            endless(ledger)
            unread_bodies(ledger)
            pipelined_behind_close(ledger)
            big_held.append(big_headers(ledger, 20, held, program.pid))
            burst(ledger, args.burst)
            check(answers_version(), "round %d: no answer with half-sent requests open" % rounds)
            probes += 1
            for s in held:
                s.close()
            t, r = proc_figures(program.pid)
            peak_threads, peak_rss = max(peak_threads, t), max(peak_rss, r)
            rss_by_round.append(r)
            check(answers_version(), "round %d: no answer to GET /version" % rounds)
            probes += 1
        elapsed = time.monotonic() - started

        check(answers_version(), "no answer while %d half-sent requests stay open" % len(keep))
        probes += 1
        for s in keep:
            s.close()
        time.sleep(2)  # let the server see the closes and the resets
        check(answers_version(), "no answer after the run")
        probes += 1
        threads_end, rss_end = proc_figures(program.pid)

        program.send_signal(signal.SIGINT)
        status = program.wait(timeout=30)
        check(status == 0, "exit status after SIGINT: %d" % status)
        whole, maybe_logged = check_logs(work, ledger, probes)

        # The pool of serving threads is fixed; memory may keep what the
        # allocator holds on to, but must not grow with the traffic.
        check(threads_end == threads_start,
              "threads %d after the run, %d at the start" % (threads_end, threads_start))
        check(rss_end <= rss_start * 1.5 + 16 * 1024,
              "resident memory %d KiB after the run, %d KiB at the start" % (rss_end, rss_start))
        # The first bursts set the allocator's high-water mark; from then on
        # more traffic must not mean more memory.
        if len(rss_by_round) >= 3:
            settled = rss_by_round[1]
            check(rss_end <= settled * 1.1 + 2048,
                  "resident memory grew from %d KiB after round 2 to %d KiB" % (settled, rss_end))
        stdout_lines = (work / "stdout.txt").read_bytes().splitlines()

        total = ledger.next
        print("rounds: %d in %.1f s (limits: %d rounds, %.0f s)"
              % (rounds, elapsed, args.rounds, args.seconds))
        print("requests sent: %d (%.0f/s)" % (total, total / elapsed if elapsed else 0))
        for kind in sorted(ledger.counts):
            print("  %-22s %d" % (kind, ledger.counts[kind]))
        print("access-log lines: %d whole JSON lines; %d for requests answered, %d for "
              "requests cut off by a reset (of %d), %d for probes"
              % (whole, len(ledger.certain), maybe_logged, len(ledger.maybe), probes))
        print("error-log lines: %d" % len((work / "errlog.log").read_bytes().splitlines()))
        print("standard output lines (diagnostics): %d" % len(stdout_lines))
        for line in stdout_lines[:5]:
            print("  " + line.decode("utf-8", "replace"))
        print("threads: %d at start-up, %d after warm-up, %d peak, %d after the run"
              % (threads0, threads_start, peak_threads, threads_end))
        print("resident memory (KiB): %d at start-up, %d after warm-up, %d peak, %d after the run"
              % (rss0, rss_start, peak_rss, rss_end))
        print("resident memory after each round (KiB): %s" % " ".join(map(str, rss_by_round)))
        print("resident memory held by 20 idle connections after big headers (KiB), per round: "
              "%s" % " ".join(map(str, big_held)))
    finally:
        for s in keep:
            s.close()
        if program.poll() is None:
            program.kill()
            program.wait()
        out.close()
        err.close()
        if args.keep or FAILURES:
            print("scratch directory kept: %s" % work)
        else:
            for f in work.iterdir():
                f.unlink()
            work.rmdir()

    if FAILURES:
        print("soak: %d check(s) failed" % len(FAILURES))
        return 1
    print("soak: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
