#!/usr/bin/env bash
# Checks the Debian package that scripts/package-linux built.
#
# Unpacked with dpkg-deb -x, its tallyvane serves on loopback and its
# envelope-open opens the answer, with the packaged stand-in as powershell,
# pointed at a small fixture (no DMI record, a machine ID, one adapter and a
# software interface). Installed into a scratch root with dpkg, its
# maintainer scripts create /var/lib/tallyvane with mode 0700 and enable the
# unit; removing keeps the settings and logs, purging deletes them.
#
#   tests/packaging/deb_test.sh build/deb/tallyvane_<version>_<arch>.deb
#
# Binds TCP port 18080: run it in a network namespace of its own.
set -euo pipefail
deb=$(realpath "$1")
work=$(mktemp -d)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "deb_test: FAIL: $*" >&2
  failures=$((failures + 1))
}
expect_eq() {  # what, got, want
  [ "$2" = "$3" ] || fail "$1: got '$2', want '$3'"
}

# --- Unpacked: the layout the unit relies on ---
root=$work/root
dpkg-deb -x "$deb" "$root"
unit=$root/usr/lib/systemd/system/tallyvane.service
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
path=$(sed -n 's/^Environment=PATH=//p' "$unit")
workdir=$(sed -n 's/^WorkingDirectory=//p' "$unit")
[ -x "$root$exec_start" ] || fail "the unit starts $exec_start, which the package lacks"
[ -x "$root$path/powershell" ] || fail "the unit's PATH $path holds no powershell"
expect_eq "the unit's start condition" "$(sed -n 's/^ConditionPathExists=//p' "$unit")" \
  "$workdir/tallyvane.conf"
expect_eq "mode of $workdir" "$(stat -c %a "$root$workdir")" 700
for program in collection envelope-open; do
  [ -x "$root/usr/bin/$program" ] || fail "/usr/bin/$program is missing"
done
[ -f "$root/usr/share/doc/tallyvane/tallyvane.conf.example" ] || fail "the example settings are missing"

# --- Unpacked: the programs run ---
sys=$work/sys
mkdir -p "$sys/class/net/eth0/device" "$sys/class/net/veth0" "$work/run"
echo 52:54:00:12:ab:cd >"$sys/class/net/eth0/address"
echo 2 >"$sys/class/net/eth0/ifindex"
echo 0e:7f:11:22:33:44 >"$sys/class/net/veth0/address"
echo 3 >"$sys/class/net/veth0/ifindex"
echo b08f6a1e7c3d4e25a9f0c1d2e3f40516 >"$work/machine-id"
cat >"$work/run/tallyvane.conf" <<'CONF'
HostInfoAesKey=0123456789abcdefghijklmnopqrstuv
HostInfoNonce=0123456789ab
HostInfoAssociatedData=0123456789abcdefghijklmnopqrstuvw
CONF
# The UUID derived from that machine ID, worked out apart (Python's hmac).
identity='{"mac_addresses":["52:54:00:12:ab:cd"],"uuid":"ad5d28e6-9eba-4827-92c9-6071beb5406d"}'
export TALLYVANE_SYSFS_ROOT=$sys TALLYVANE_MACHINE_ID_FILE=$work/machine-id

(cd "$work/run" && PATH=$root$path exec "$root/usr/bin/tallyvane") \
  >"$work/tallyvane.out" 2>&1 &
server=$!
for _ in $(seq 100); do
  curl -sf localhost:18080/version >/dev/null 2>&1 && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
version=$(dpkg-deb -f "$deb" Version)
curl -sf localhost:18080/version | grep -q "\"version\":\"$version\"" \
  || fail "GET /version does not answer version $version: $(cat "$work/tallyvane.out")"
expect_eq "the identity GET / seals" \
  "$(curl -sf localhost:18080/ | "$root/usr/bin/envelope-open" --settings "$work/run/tallyvane.conf")" \
  "$identity"
kill -INT "$server"
status=0
wait "$server" || status=$?
server=
expect_eq "tallyvane's exit status after SIGINT" "$status" 0

(cd "$work/run" && PATH=$root$path "$root/usr/bin/collection" >/dev/null) || fail "collection failed"
grep -q '"Name": "eth0"' "$work/run/collection.txt" || fail "collection.txt lacks eth0"
! grep -q veth0 "$work/run/collection.txt" || fail "collection.txt lists the software interface"
unset TALLYVANE_SYSFS_ROOT TALLYVANE_MACHINE_ID_FILE

# --- Installed into a scratch root: the maintainer scripts ---
# Without a chroot the scripts see the root in DPKG_ROOT and touch nothing
# else; the libraries it depends on are not in that root.
target=$work/target
mkdir -p "$target/var/lib/dpkg/info" "$target/var/lib/dpkg/updates"
touch "$target/var/lib/dpkg/status" "$target/var/lib/dpkg/available"
in_target() {
  dpkg --root="$target" --force-script-chrootless --force-depends --log=/dev/null "$@" \
    >>"$work/dpkg.log" 2>&1 || fail "dpkg $*: $(cat "$work/dpkg.log")"
}
state=$target/var/lib/tallyvane
wants=$target/etc/systemd/system/multi-user.target.wants/tallyvane.service
in_target --install "$deb"
expect_eq "mode of the installed /var/lib/tallyvane" "$(stat -c %a "$state")" 700
[ -L "$wants" ] || fail "installing does not enable tallyvane.service"
echo "HostInfoAesKey=kept" >"$state/tallyvane.conf"
echo '{"level":"info"}' >"$state/errlog.log"
echo '{"status":200}' >"$state/accesslog.log"

in_target --remove tallyvane
[ ! -e "$target/usr/bin/tallyvane" ] || fail "removing leaves /usr/bin/tallyvane"
for f in tallyvane.conf errlog.log accesslog.log; do
  [ -s "$state/$f" ] || fail "removing deletes /var/lib/tallyvane/$f"
done

in_target --purge tallyvane
[ ! -e "$state" ] || fail "purging leaves /var/lib/tallyvane: $(ls -A "$state")"
[ ! -e "$wants" ] && [ ! -L "$wants" ] || fail "purging leaves tallyvane.service enabled"

if [ "$failures" -gt 0 ]; then
  echo "deb_test: $failures check(s) failed" >&2
  exit 1
fi
echo "deb_test: $(basename "$deb"): layout, programs and maintainer scripts as expected"
