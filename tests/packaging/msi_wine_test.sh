#!/usr/bin/env bash
# The Windows installer under Wine, in a fresh prefix: scripts/package-windows
# builds it, msiexec installs it quietly, the service is registered but not
# started, starts once tallyvane.conf is in place, and a repair, an upgrade
# and the uninstall leave tallyvane.conf and the logs alone.
#
#   msi_wine_test.sh <source dir> <build dir> <service_control.exe>
#                    <fake powershell.exe> <fixture dir> <work dir>
#
# The service finds the fake powershell through the system environment in
# the registry, which services.exe reads only when the wineserver starts, so
# the test restarts the wineserver of its prefix, which no other suite shares.
set -uo pipefail

source=$1 build=$2 control=$3 fake=$4 fixtures=$5 work=$6

export WINEPREFIX=$work/prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export TMPDIR=$work/tmp
fakebin=$work/fakebin
out=$work/out        # Wine's output goes to files: a pipe held by the wineserver can hang
service_key='HKLM\System\CurrentControlSet\Services\tallyvane'
products_key='HKLM\Software\Classes\Installer\Products'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
package_files=(README.md collection.exe envelope-open.exe tallyvane.conf.example tallyvane.exe)
admin_files=(accesslog.log errlog.log tallyvane.conf)
# SERVICE_FAILURE_ACTIONS as stored, 32-bit little-endian fields: reset
# period (s), reboot message, command, action count, where the actions
# start, then a type (1 restart, 0 none) and a delay (ms) per action.
failure_actions=$(python3 -c 'import struct
day, minute, restart, none = 86400, 60000, 1, 0
print(struct.pack("<5I6I", day, 0, 0, 3, 20,
                  restart, minute, restart, minute, none, 0).hex().upper())')

source "$(dirname "$0")/../support/wine_service.sh"
msiexec() { run msiexec "$@" /qn; }
status() { run "$control" query tallyvane; }
wait_for() { run "$control" wait tallyvane "$1" 30; }  # 4 RUNNING, 1 STOPPED
# The value of one registry value as `reg query` prints it ("" when missing).
reg_value() {
  wine reg query "$1" /v "$2" </dev/null 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}

folder=$WINEPREFIX/drive_c/Program\ Files/tallyvane

# How many tallyvane products are registered per machine, and the version
# Programs and Features shows of each.
installed_products() {
  wine reg query "$products_key" /s </dev/null 2>/dev/null | tr -d '\r' |
    grep -c '^ *ProductName *REG_SZ *tallyvane$'
}
shown_versions() {
  wine reg query "$uninstall_key" /s </dev/null 2>/dev/null | tr -d '\r' | awk '
    /^HKEY/ { ours = 0 }
    /^ *DisplayName +REG_SZ +tallyvane$/ { ours = 1 }
    ours && $1 == "DisplayVersion" { print $3 }' | tr '\n' ' '
}
files_in_folder() { (cd "$folder" 2>/dev/null && ls -A | LC_ALL=C sort | tr '\n' ' '); }
sorted() { printf '%s\n' "$@" | LC_ALL=C sort | tr '\n' ' '; }
# Copies of the administrator's files, and whether the files still hold
# what they did (the logs may have grown: a running service appends).
snapshot() { for f in "${admin_files[@]}"; do cp "$folder/$f" "$out/$1.$f"; done; }
unchanged_since() {
  local f
  for f in "${admin_files[@]}"; do cmp -s "$out/$1.$f" "$folder/$f" || return 1; done
}
kept_since() {
  local f size
  cmp -s "$out/$1.tallyvane.conf" "$folder/tallyvane.conf" || return 1
  for f in errlog.log accesslog.log; do
    size=$(stat -c %s "$out/$1.$f")
    cmp -s -n "$size" "$out/$1.$f" "$folder/$f" || return 1
  done
}

cleanup() {
  [ -n "$keeper_pid" ] && kill "$keeper_pid" 2>/dev/null
  end_wineserver
}
trap cleanup EXIT

require_free_port
# A fresh prefix: first end the wineserver a previous run may have left.
end_wineserver
rm -rf "$WINEPREFIX" "$fakebin" "$out" "$TMPDIR"
mkdir -p "$WINEPREFIX" "$fakebin" "$out" "$TMPDIR"

# --- The package, as an administrator gets it.
echo "== scripts/package-windows"
if ! artifacts=$(cd "$source" && TALLYVANE_BUILD_DIR=$build scripts/package-windows); then
  echo "FAIL: scripts/package-windows failed"
  exit 1
fi
sed 's/^/    /' <<<"$artifacts"
msi=$(grep -E '/tallyvane-[0-9]+\.[0-9]+\.[0-9]+-x64\.msi$' <<<"$artifacts")
zip=$(grep -E '/tallyvane-windows-x64\.zip$' <<<"$artifacts")
if [ "$(wc -l <<<"$artifacts")" -eq 2 ] && [ -f "$msi" ] && [ -f "$zip" ]; then
  ok "prints the zip and the installer, one a line"
else
  echo "FAIL: expected the zip and tallyvane-<version>-x64.msi, one a line"
  exit 1
fi
version=$(basename "$msi" -x64.msi)
version=${version#tallyvane-}
stage=$build/package/tallyvane-windows-x64

# A newer build of the same package, for the upgrade.
newer_version=${version%.*}.$((${version##*.} + 1))
newer_msi=$work/tallyvane-$newer_version-x64.msi
(cd "$stage" && wixl --arch x64 -D Version="$newer_version" -D SourceDir=. -o "$newer_msi" \
  "$source/packaging/tallyvane.wxs") || { echo "FAIL: wixl could not build $newer_msi"; exit 1; }

# --- The prefix, with the fake powershell on the system PATH.
wineboot -i >"$out/wineboot.log" 2>&1 </dev/null
use_fake_powershell "$fake" "$fakebin" "$fixtures"
keep_service_manager "$control" 900
# --- Install.
echo "== msiexec /i"
check "quiet install" msiexec /i "$(winpath "$msi")"
check "the five files in Program Files\\tallyvane" \
  test "$(files_in_folder)" = "$(sorted "${package_files[@]}")"
check "tallyvane.exe is the stripped program of the zip" \
  cmp -s "$stage/tallyvane.exe" "$folder/tallyvane.exe"
check "installed per machine, once, version $version" \
  test "$(installed_products)/$(shown_versions)" = "1/$version "

echo "== the service's registry entries"
image=$(reg_value "$service_key" ImagePath)
# Wine writes the path without quotes; Windows quotes it.
check "ImagePath names the installed tallyvane.exe ($image)" \
  grep -qxE '"?C:\\Program Files\\tallyvane\\tallyvane\.exe"?' <<<"$image"
check "own process (Type 0x10)" test "$(reg_value "$service_key" Type)" = 0x10
check "automatic start (Start 0x2)" test "$(reg_value "$service_key" Start)" = 0x2
check "delayed (DelayedAutostart 0x1)" test "$(reg_value "$service_key" DelayedAutostart)" = 0x1
check "LocalSystem" test "$(reg_value "$service_key" ObjectName)" = LocalSystem
check "display name" test -n "$(reg_value "$service_key" DisplayName)"
check "description" test -n "$(reg_value "$service_key" Description)"
check "failure actions: restart after 60 s twice, reset after a day" \
  test "$(reg_value "$service_key" FailureActions)" = "$failure_actions"
status
check "registered and not running" last_has "state=1 "

# --- Settings in place, started by the administrator.
echo "== tallyvane.conf in place, sc start"
printf '%s\r\n' 'HostInfoAesKey=0123456789abcdef0123456789abcdef' \
  'HostInfoNonce=nonce-nonce!' \
  'HostInfoAssociatedData=associated-data-associated-data-3' >"$folder/tallyvane.conf"
check "sc start" run sc start tallyvane
wait_for 4
check "RUNNING" last_has "state=4 "
commit=$(git -C "$source" rev-parse HEAD 2>/dev/null || printf '0%.0s' {1..40})
body=$(version_answer)
check "GET /version answers the stamped commit: $body" \
  test "$body" = "{\"commit_hash\":\"$commit\",\"version\":\"1.0.0\"}"
curl -s -m 5 -o "$out/envelope.json" http://127.0.0.1:18080/
check "the installed envelope-open opens GET / with the settings" \
  run "$folder/envelope-open.exe" --settings "$(winpath "$folder/tallyvane.conf")" \
  "$(winpath "$out/envelope.json")"
logs_beside() { test -f "$folder/errlog.log" && grep -qs '"uri":"/version"' "$folder/accesslog.log"; }
check "errlog.log and accesslog.log beside tallyvane.exe" logs_beside

# --- Repair, with the service running and a program missing.
echo "== repair"
snapshot repair
rm "$folder/collection.exe"
check "repair" msiexec /i "$(winpath "$msi")" REINSTALL=ALL REINSTALLMODE=vomus
check "repair put collection.exe back" cmp -s "$stage/collection.exe" "$folder/collection.exe"
check "repair kept tallyvane.conf and the logs" kept_since repair

# --- Upgrade, with the service running.
echo "== upgrade to $newer_version"
status  # the repair stopped it to replace its files
last_has "state=4 " || run sc start tallyvane >/dev/null
wait_for 4
check "running before the upgrade" last_has "state=4 "
snapshot upgrade
check "upgrade" msiexec /i "$(winpath "$newer_msi")"
check "the older product replaced by the newer one" \
  test "$(installed_products)/$(shown_versions)" = "1/$newer_version "
check "upgrade kept tallyvane.conf and the logs" kept_since upgrade
check "the service is registered again, delayed, with its failure actions" \
  test "$(reg_value "$service_key" DelayedAutostart)" = 0x1 -a \
  "$(reg_value "$service_key" FailureActions)" = "$failure_actions"
check "the five files in Program Files\\tallyvane, beside the administrator's" \
  test "$(files_in_folder)" = "$(sorted "${package_files[@]}" "${admin_files[@]}")"
snapshot upgraded

echo "== the older package is refused"
if msiexec /i "$(winpath "$msi")"; then fail "the older package installed"; fi
check "still only the newer one" \
  test "$(installed_products)/$(shown_versions)" = "1/$newer_version "
check "refusal left tallyvane.conf and the logs as they were" unchanged_since upgraded

# --- Uninstall, with the service running.
echo "== msiexec /x"
check "sc start after the upgrade" run sc start tallyvane
wait_for 4 >/dev/null
snapshot uninstall
check "uninstall" msiexec /x "$(winpath "$newer_msi")"
check "no longer serving" test -z "$(version_answer)"
if wine reg query "$service_key" </dev/null >/dev/null 2>&1; then
  fail "the service's key is still there"
else
  ok "the service's key is gone"
fi
status
check "the service is gone (1060)" last_has "OpenServiceW failed: 1060"
check "no product left" test "$(installed_products)" = 0
check "only the administrator's files are left" \
  test "$(files_in_folder)" = "$(sorted "${admin_files[@]}")"
check "uninstall kept tallyvane.conf and the logs" kept_since uninstall

echo
if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
