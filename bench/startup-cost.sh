#!/usr/bin/env bash
# Start-up cost of collection: the program's own time, beyond the three
# PowerShell runs it waits for. Runs, with hyperfine, many times each:
#   A  collection end to end, with the fake powershell (which answers from a
#      fixture file at once) on PATH;
#   B  that fake run three times (the UUID query and the adapter query twice,
#      as collection runs them) from a shell loop;
#   C  the same shell with an empty script, to take the shell's own start out
#      of B;
#   D  the fake once from the same shell, less C: what merely starting a
#      program built like collection costs on this machine.
# and prints the median wall time and mean CPU time of each, the programs'
# own overhead A - (B - C), and the part of it beyond a bare start of such a
# program, A - (B - C) - D, in ms. On a busy machine the CPU figures are the
# ones to trust.
#
#   bench/startup-cost.sh                          Linux build in build/linux
#   bench/startup-cost.sh --build-dir DIR --runs 500
#   bench/startup-cost.sh --wine build/windows     also the Windows build
#                                                  under Wine (for information)
#
# Needs hyperfine, and the targets collection and fake_powershell built in
# each build directory.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

build=build/linux
windows_build=""
runs=300
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build=$2; shift 2 ;;
    --wine) windows_build=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
    *) echo "startup-cost: unknown argument $1" >&2; exit 2 ;;
  esac
done
command -v hyperfine >/dev/null || { echo "startup-cost: needs hyperfine" >&2; exit 1; }

uuid_query='Get-CimInstance -ClassName Win32_ComputerSystemProduct | Select-Object -ExpandProperty UUID'
adapter_query='Get-NetAdapter | Select-Object Name, InterfaceDescription,MacAddress | ConvertTo-Json'
fixtures=$root/tests/hostinfo/fixtures

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# "<median wall ms> <mean CPU ms>" of a hyperfine export. CPU time (user and
# system, the program's and its children's) hardly depends on what else the
# machine runs; wall time does.
figures_ms() {
  python3 -c 'import json,sys; r = json.load(open(sys.argv[1]))["results"][0]
print("%.3f %.3f" % (r["median"] * 1000, (r["user"] + r["system"]) * 1000))' "$1"
}

# measure <name> <command...>: hyperfine without an intermediate shell.
measure() {
  local name=$1
  shift
  hyperfine -N --style none --warmup 10 --runs "$runs" --export-json "$work/$name.json" \
    -- "$(printf '%q ' "$@")" >/dev/null
  figures_ms "$work/$name.json"
}

report() {
  local label=$1
  shift
  python3 - "$label" "$runs" "$@" <<'EOF'
import sys
label, runs = sys.argv[1], sys.argv[2]
a, a_cpu, b, b_cpu, c, c_cpu, d, d_cpu = map(float, sys.argv[3:11])
d, d_cpu = d - c, d_cpu - c_cpu
print("%s (%s runs each)               median wall   mean CPU" % (label, runs))
print("  A  collection end to end        %8.3f ms   %8.3f ms" % (a, a_cpu))
print("  B  fake powershell x3, shell    %8.3f ms   %8.3f ms" % (b, b_cpu))
print("  C  the shell alone              %8.3f ms   %8.3f ms" % (c, c_cpu))
print("  D  fake powershell once         %8.3f ms   %8.3f ms" % (d, d_cpu))
print("  own overhead  A - (B - C)       %8.3f ms   %8.3f ms"
      % (a - (b - c), a_cpu - (b_cpu - c_cpu)))
print("  beyond a bare start  - D        %8.3f ms   %8.3f ms"
      % (a - (b - c) - d, a_cpu - (b_cpu - c_cpu) - d_cpu))
EOF
}

# The program, wherever the build puts it.
find_program() {
  local dir=$1 name=$2
  for f in "$dir/bin/$name" "$dir/cmd/collection/$name"; do
    [ -f "$f" ] && { echo "$f"; return; }
  done
  echo "$dir/bin/$name"
}

# --- Linux -------------------------------------------------------------------
collection=$(find_program "$root/$build" collection)
fake_dir=$root/$build/tests/hostinfo/fake_powershell_bin
for f in "$collection" "$fake_dir/powershell"; do
  [ -x "$f" ] || { echo "startup-cost: $f is missing; build collection and fake_powershell" >&2; exit 1; }
done

mkdir -p "$work/linux"
cat >"$work/linux/loop.sh" <<EOF
for query in '$uuid_query' '$adapter_query' '$adapter_query'; do
  powershell "\$query" >/dev/null
done
EOF
: >"$work/linux/empty.sh"
printf 'powershell '"'"'%s'"'"' >/dev/null\n' "$uuid_query" >"$work/linux/once.sh"
(
  cd "$work/linux"
  export PATH="$fake_dir:$PATH"
  export FAKE_PS_UUID_FILE=$fixtures/uuid.txt FAKE_PS_ADAPTERS_FILE=$fixtures/adapters_two.json
  "$collection" && [ -s collection.txt ] || { echo "startup-cost: collection failed" >&2; exit 1; }
  a=$(measure linux-a "$collection")
  b=$(measure linux-b sh loop.sh)
  c=$(measure linux-c sh empty.sh)
  d=$(measure linux-d sh once.sh)
  report "Linux" $a $b $c $d
)

# --- Windows build under Wine ------------------------------------------------------
[ -n "$windows_build" ] || exit 0
collection_exe=$(find_program "$root/$windows_build" collection.exe)
fake_exe_dir=$root/$windows_build/tests/hostinfo/fake_powershell_bin
for f in "$collection_exe" "$fake_exe_dir/powershell.exe"; do
  [ -f "$f" ] || { echo "startup-cost: $f is missing; build collection and fake_powershell" >&2; exit 1; }
done
export WINEPREFIX=${WINEPREFIX:-$root/$windows_build/wineprefix} WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX" "$work/wine"
wineboot -i >"$work/wine/wineboot.log" 2>&1 </dev/null
# One wineserver for all runs, so that none of them pays for starting it.
wineserver -p
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
printf '@powershell "%s" >NUL\r\n@powershell "%s" >NUL\r\n@powershell "%s" >NUL\r\n' \
  "$uuid_query" "$adapter_query" "$adapter_query" >"$work/wine/loop.cmd"
printf '@rem\r\n' >"$work/wine/empty.cmd"
printf '@powershell "%s" >NUL\r\n' "$uuid_query" >"$work/wine/once.cmd"
(
  cd "$work/wine"
  export WINEPATH=$(winepath -w "$fake_exe_dir")
  export FAKE_PS_UUID_FILE=$(winepath -w "$fixtures/uuid.txt")
  export FAKE_PS_ADAPTERS_FILE=$(winepath -w "$fixtures/adapters_two.json")
  wine "$collection_exe" >"$work/wine/first-run.txt" 2>&1 && [ -s collection.txt ] \
    || { echo "startup-cost: collection.exe failed under Wine:" >&2; cat "$work/wine/first-run.txt" >&2; exit 1; }
  wine cmd /c loop.cmd >"$work/wine/loop-run.txt" 2>&1 \
    || { echo "startup-cost: the loop failed under Wine:" >&2; cat "$work/wine/loop-run.txt" >&2; exit 1; }
  a=$(measure wine-a wine "$collection_exe")
  b=$(measure wine-b wine cmd /c loop.cmd)
  c=$(measure wine-c wine cmd /c empty.cmd)
  d=$(measure wine-d wine cmd /c once.cmd)
  report "Windows build under Wine" $a $b $c $d
)
