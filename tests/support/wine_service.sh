# Shared by the shell tests that run tallyvane as a service under Wine
# (tests/program/service_wine_test.sh, tests/packaging/msi_wine_test.sh).
# Source it after setting WINEPREFIX and $out, the folder for Wine's output:
# files, not pipes, because a pipe held by the wineserver can hang.

failures=0
ok() { echo "ok: $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() {  # check <what> <command...>
  local what=$1
  shift
  if "$@"; then ok "$what"; else fail "$what"; fi
}

# A Linux path as Wine's Z: drive shows it.
winpath() { local p=${1//\//\\}; echo "Z:$p"; }

# Runs a Windows program; its output is in $out/last.txt and on our output.
run() {
  wine "$@" >"$out/last" 2>&1 </dev/null
  local rc=$?
  tr -d '\r' <"$out/last" >"$out/last.txt"
  sed 's/^/    /' "$out/last.txt"
  return $rc
}
last_has() { grep -q -- "$1" "$out/last.txt"; }

version_answer() { curl -s -m 5 http://127.0.0.1:18080/version; }

# Stops the test when something already answers on port 18080.
require_free_port() {
  if version_answer >/dev/null; then
    echo "FAIL: port 18080 is already in use on this host"
    exit 1
  fi
}

# Ends the wineserver of this prefix and every Wine process it runs.
end_wineserver() {
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null
}

# use_fake_powershell <fake powershell.exe> <its folder> <fixture dir>: puts
# the fake in the folder and the folder on the system PATH, with the fake's
# answers, then restarts the wineserver: services take their environment from
# the registry, and services.exe reads it only when it starts anew.
use_fake_powershell() {
  local fake=$1 fakebin=$2 fixtures=$3
  local envkey='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
  cp "$fake" "$fakebin/powershell.exe"
  run reg add "$envkey" /v PATH /t REG_EXPAND_SZ \
    /d "$(winpath "$fakebin");%SystemRoot%\\system32;%SystemRoot%" /f >/dev/null
  run reg add "$envkey" /v FAKE_PS_UUID_FILE /d "$(winpath "$fixtures/uuid.txt")" /f >/dev/null
  run reg add "$envkey" /v FAKE_PS_ADAPTERS_FILE /d "$(winpath "$fixtures/adapters_two.json")" \
    /f >/dev/null
  end_wineserver
}

# keep_service_manager <service_control.exe> <seconds>: Wine ends its service
# manager, and every service, soon after the last ordinary process has gone;
# this keeps one for the length of the test. Its pid is in $keeper_pid.
keeper_pid=
keep_service_manager() {
  wine "$1" hold "$2" >"$out/hold.log" 2>&1 </dev/null &
  keeper_pid=$!
}
