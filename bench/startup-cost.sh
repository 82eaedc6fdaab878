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
#   bench/startup-cost.sh --in /dev/shm            run where writing the
#                                                  report costs no disk I/O
#   bench/startup-cost.sh --wine build/windows     also the Windows build
#                                                  under Wine (for information;
#                                                  --wine-runs N, default 50).
#                                                  Wine's own server does much
#                                                  of the work there, so its CPU
#                                                  column misses part of it.
#
# collection rewrites collection.txt in place on every run; on a disk file
# system that may wait for the disk (ext4 flushes a truncated and rewritten
# file when it is closed), which shows in wall time but not in CPU time.
#
# Needs hyperfine, and the targets collection and fake_powershell built in
# each build directory.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

build=build/linux
windows_build=""
runs=300
wine_runs=50
tmp_base=${TMPDIR:-/tmp}
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build=$2; shift 2 ;;
    --wine) windows_build=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --wine-runs) wine_runs=$2; shift 2 ;;
    --in) tmp_base=$2; shift 2 ;;
    -h|--help) sed -n '2,34p' "$0"; exit 0 ;;
    *) echo "startup-cost: unknown argument $1" >&2; exit 2 ;;
  esac
done
command -v hyperfine >/dev/null || { echo "startup-cost: needs hyperfine" >&2; exit 1; }

uuid_query='Get-CimInstance -ClassName Win32_ComputerSystemProduct | Select-Object -ExpandProperty UUID'
adapter_query='Get-NetAdapter | Select-Object Name, InterfaceDescription,MacAddress | ConvertTo-Json'
fixtures=$root/tests/hostinfo/fixtures

work=$(mktemp -d -p "$tmp_base")
trap 'rm -rf "$work"' EXIT

# compare <label> <A> <B> <C> <D>, each command a single word list in a
# string: runs the four in alternating batches (so that a change in what
# else the machine does falls on all four alike) and prints the median wall
# time and the mean CPU time (user and system, the program's and its
# children's) of each, and the overheads. CPU time hardly depends on the
# machine's other load; wall time does.
compare() {
  local label=$1
  shift
  local batches=10 batch
  local per_batch=$(((runs + batches - 1) / batches))
  for batch in $(seq 1 $batches); do
    hyperfine -N --style none --warmup 3 --runs "$per_batch" \
      --export-json "$work/$label-$batch.json" -- "$@" >/dev/null 2>>"$work/hyperfine.log"
  done
  python3 - "$label" "$((per_batch * batches))" "$work/$label" "$batches" <<'EOF'
import json, statistics, sys
label, runs, prefix, batches = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
wall, cpu = [[] for _ in range(4)], [[] for _ in range(4)]
for b in range(1, batches + 1):
    for i, r in enumerate(json.load(open("%s-%d.json" % (prefix, b)))["results"]):
        wall[i] += r["times"]
        cpu[i].append(r["user"] + r["system"])
(a, b, c, d), (ac, bc, cc, dc) = ([statistics.median(w) * 1000 for w in wall],
                                  [statistics.mean(x) * 1000 for x in cpu])
d, dc = d - c, dc - cc
print("%s (%s runs each, in %d alternating batches)" % (label, runs, batches))
print("                                  median wall    mean CPU")
print("  A  collection end to end        %8.3f ms   %8.3f ms" % (a, ac))
print("  B  fake powershell x3, shell    %8.3f ms   %8.3f ms" % (b, bc))
print("  C  the shell alone              %8.3f ms   %8.3f ms" % (c, cc))
print("  D  fake powershell once (- C)   %8.3f ms   %8.3f ms" % (d, dc))
print("  own overhead  A - (B - C)       %8.3f ms   %8.3f ms" % (a - (b - c), ac - (bc - cc)))
print("  beyond a bare start  - D        %8.3f ms   %8.3f ms"
      % (a - (b - c) - d, ac - (bc - cc) - dc))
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
fake_dir=$root/$build/tests/support/fake_powershell_bin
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
  compare Linux "$collection" "sh loop.sh" "sh empty.sh" "sh once.sh"
)

# --- Windows build under Wine ------------------------------------------------------
[ -n "$windows_build" ] || exit 0
collection_exe=$(find_program "$root/$windows_build" collection.exe)
fake_exe_dir=$root/$windows_build/tests/support/fake_powershell_bin
for f in "$collection_exe" "$fake_exe_dir/powershell.exe"; do
  [ -f "$f" ] || { echo "startup-cost: $f is missing; build collection and fake_powershell" >&2; exit 1; }
done
export WINEPREFIX=${WINEPREFIX:-$root/$windows_build/wineprefix} WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX" "$work/wine"
# One wineserver for all runs, so that none of them pays for starting it.
wineserver -p
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
wineboot -i >"$work/wine/wineboot.log" 2>&1 </dev/null
printf '@>NUL powershell "%s"\r\n@>NUL powershell "%s"\r\n@>NUL powershell "%s"\r\n' \
  "$uuid_query" "$adapter_query" "$adapter_query" >"$work/wine/loop.cmd"
printf '@rem\r\n' >"$work/wine/empty.cmd"
printf '@>NUL powershell "%s"\r\n' "$uuid_query" >"$work/wine/once.cmd"
(
  cd "$work/wine"
  runs=$wine_runs
  export WINEPATH=$(winepath -w "$fake_exe_dir")
  export FAKE_PS_UUID_FILE=$(winepath -w "$fixtures/uuid.txt")
  export FAKE_PS_ADAPTERS_FILE=$(winepath -w "$fixtures/adapters_two.json")
  wine "$collection_exe" >"$work/wine/first-run.txt" 2>&1 && [ -s collection.txt ] \
    || { echo "startup-cost: collection.exe failed under Wine:" >&2; cat "$work/wine/first-run.txt" >&2; exit 1; }
  wine cmd /c loop.cmd >"$work/wine/loop-run.txt" 2>&1 \
    || { echo "startup-cost: the loop failed under Wine:" >&2; cat "$work/wine/loop-run.txt" >&2; exit 1; }
  compare Wine "wine $collection_exe" "wine cmd /c loop.cmd" "wine cmd /c empty.cmd" \
    "wine cmd /c once.cmd"
)
