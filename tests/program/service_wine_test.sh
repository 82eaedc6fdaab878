#!/usr/bin/env bash
# tallyvane.exe as a real service under Wine's service manager: created and
# started with sc, asked for its status, serving on port 18080, keeping its
# logs beside the executable, stopped with sc, started again, and refused
# when it cannot start.
#
#   service_wine_test.sh <tallyvane.exe> <service_control.exe> <fake powershell.exe>
#                        <fixture dir> <work dir>
#
# It uses a Wine prefix of its own inside <work dir>: a service takes its
# environment (PATH to the fake powershell, the fake's settings) from the
# registry, and services.exe reads that only when the wineserver starts, so
# the test restarts the wineserver of its prefix, which no other suite shares.
set -uo pipefail

exe=$1 control=$2 fake=$3 fixtures=$4 work=$5
name=tallyvane-service-test

export WINEPREFIX=$work/prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export TMPDIR=$work/tmp
svc=$work/svc        # where the service's executable and files live
fakebin=$work/fakebin
out=$work/out        # Wine's output goes to files: a pipe held by the wineserver can hang
rm -rf "$svc" "$fakebin" "$out" "$TMPDIR"
mkdir -p "$svc" "$fakebin" "$out" "$TMPDIR" "$WINEPREFIX"

source "$(dirname "$0")/../support/wine_service.sh"
status() { run "$control" "$@" "$name"; }
# Waits for <state> (4 RUNNING, 1 STOPPED); the last status is in $out/last.txt.
wait_for() { run "$control" wait "$name" "$1" "$2"; }
line_count() { [ -f "$1" ] && wc -l <"$1" || echo 0; }

holder_pid=
cleanup() {
  [ -n "$holder_pid" ] && kill "$holder_pid" 2>/dev/null
  [ -n "$keeper_pid" ] && kill "$keeper_pid" 2>/dev/null
  run sc stop "$name" >/dev/null
  run sc delete "$name" >/dev/null
  end_wineserver
}
trap cleanup EXIT

require_free_port

# --- Prefix and environment.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >"$out/wineboot.log" 2>&1 </dev/null
fi
cp "$exe" "$svc/tallyvane.exe"
printf '%s\n' 'HostInfoAesKey=0123456789abcdef0123456789abcdef' \
  'HostInfoNonce=nonce-nonce!' \
  'HostInfoAssociatedData=associated-data-associated-data-3' >"$svc/tallyvane.conf"
use_fake_powershell "$fake" "$fakebin" "$fixtures"
keep_service_manager "$control" 600
run sc delete "$name" >/dev/null  # left over from an interrupted run

system32=$WINEPREFIX/drive_c/windows/system32
rm -f "$system32/errlog.log" "$system32/accesslog.log"

# --- Install and start.
echo "== sc create / sc start"
if run sc create "$name" binPath= "$(winpath "$svc/tallyvane.exe")" start= demand; then
  ok "sc create"
else
  fail "sc create"
fi
run sc start "$name" || fail "sc start"
wait_for 4 30
if last_has "state=4 accepted=5 win32=0 specific=0"; then
  ok "RUNNING, accepting STOP and SHUTDOWN (5)"
else
  fail "not RUNNING with controls 5"
fi
if status interrogate && last_has "state=4 accepted=5"; then
  ok "INTERROGATE answers RUNNING with controls 5"
else
  fail "INTERROGATE"
fi
body=$(version_answer)
if [[ $body =~ ^\{\"commit_hash\":\"[0-9a-f]{40}\",\"version\":\"1\.0\.0\"\}$ ]]; then
  ok "GET /version on 18080: $body"
else
  fail "GET /version answered [$body]"
fi

# --- Logs beside the executable, not in the manager's working directory.
if [ -f "$svc/errlog.log" ] && grep -q '"uri":"/version"' "$svc/accesslog.log" 2>/dev/null; then
  ok "errlog.log and accesslog.log beside the executable"
else
  fail "logs not beside the executable: $(ls "$svc")"
fi
if [ -e "$system32/errlog.log" ] || [ -e "$system32/accesslog.log" ]; then
  fail "logs written to the system directory"
fi

# --- Stop.
echo "== sc stop"
run sc stop "$name" || fail "sc stop"
wait_for 1 30
if last_has "state=1 accepted=0 win32=0 specific=0"; then
  ok "STOPPED with exit code 0"
else
  fail "not STOPPED with exit code 0"
fi
if version_answer >/dev/null; then fail "still serving after STOPPED"; fi

# --- A second run appends.
echo "== second start appends"
cp "$svc/accesslog.log" "$out/access.before"
before=$(line_count "$svc/accesslog.log")
run sc start "$name" || fail "second sc start"
wait_for 4 30
last_has "state=4" || fail "second start not RUNNING"
version_answer >/dev/null || fail "second start does not serve"
run sc stop "$name" >/dev/null
wait_for 1 30 >/dev/null
after=$(line_count "$svc/accesslog.log")
if [ "$after" -gt "$before" ] && cmp -s "$out/access.before" <(head -n "$before" "$svc/accesslog.log"); then
  ok "access log kept its $before lines and has $after now"
else
  fail "access log not appended ($before -> $after lines)"
fi

# --- Port taken: Start fails after START_PENDING.
echo "== port 18080 taken"
python3 -c 'import socket, time
try:
    s = socket.socket(socket.AF_INET6)
    s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
    s.bind(("::", 18080))
except OSError:
    s = socket.socket(socket.AF_INET)
    s.bind(("0.0.0.0", 18080))
s.listen()
time.sleep(120)' &
holder_pid=$!
sleep 1
run sc start "$name"
wait_for 1 30
if last_has "seen_running=0 state=1 accepted=0 win32=1066 specific=1"; then
  ok "STOPPED with 1066 / 1 and never RUNNING"
else
  fail "port taken: not STOPPED with 1066 / 1"
fi
kill "$holder_pid" 2>/dev/null
wait "$holder_pid" 2>/dev/null
holder_pid=

# --- A directory named errlog.log: Init fails before the manager is contacted.
echo "== errlog.log is a directory"
rm -f "$svc/errlog.log" "$svc/accesslog.log"
mkdir "$svc/errlog.log"
if run "$control" start "$name"; then
  fail "the start succeeded although Init must fail"
elif last_has "StartServiceW failed: 1053"; then
  ok "start refused: the service never connected (1053)"
else
  fail "start failed in an unexpected way"
fi
wait_for 1 30
if last_has "seen_running=0 state=1"; then
  ok "never RUNNING, STOPPED"
else
  fail "errlog.log directory: reached RUNNING or did not stop"
fi
[ -e "$svc/accesslog.log" ] && fail "Init went on past the failed errlog.log"

echo
if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
