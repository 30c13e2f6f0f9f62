#!/usr/bin/env bash
# Remote reads: a chunked, gzip-compressed float64 dataset of
# BENCH_REMOTE_MIB MiB (default 64) in 256 chunks, served over HTTP by the
# tests' range server on 127.0.0.1, with 20 ms added to every request and
# without.  h5read of the whole dataset and of the middle 1/16 (4 x 4
# chunks) against h5py with the ros3 driver reading the same URL; each time
# covers opening, reading and closing.
# Goals (20 ms latency): whole read >= 8x faster than h5py, hyperslab >= 3x.
set -e
. "$(dirname "$0")/lib.sh"
bench_setup
MIB=${BENCH_REMOTE_MIB:-64}
"$PYTHON" -c 'import h5py; h5py.File' || bench_fail "no h5py"
shape=$("$PYTHON" "$BENCH_DIR/remote_bench.py" make "$WORK/r.h5" "$MIB") || bench_fail "making r.h5"
rows=$(field "$shape" rows); cols=$(field "$shape" cols)

"$PYTHON" "$ROOT/test/lib/range_server.py" --root "$WORK" --port-file "$WORK/port" \
  --max-seconds 1800 --max-requests 2000000 >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null; rm -rf "$WORK"' EXIT
for _ in $(seq 100); do [ -f "$WORK/port" ] && break; sleep 0.1; done
[ -f "$WORK/port" ] || bench_fail "the range server did not start"
port=$(cat "$WORK/port")

py () { "$PYTHON" "$BENCH_DIR/remote_bench.py" "$@"; }
oct () {
  (cd "$WORK" && "$OCTAVE" --no-gui --no-window-system --norc -q --eval "
    addpath ('$ROOT/src'); addpath ('$ROOT/inst');
    t = tic (); $1; t = toc (t);
    r = __h5chunks__ ();
    printf ('time=%.6f sum=%.17g path=%s\n', t, sum (a(:)), r.path);" </dev/null 2>/dev/null) \
  | grep '^time='
}

# measure CMD...: one warm-up, BENCH_RUNS timed; sets MED and SUM.
measure () {
  local ts=() l
  "$@" >/dev/null
  for ((r = 0; r < BENCH_RUNS; r++)); do
    l=$("$@"); ts+=("$(field "$l" time)")
  done
  MED=$(median "${ts[@]}"); SUM=$(field "$l" sum); PATH_TAKEN=$(field "$l" path)
}

r0=$((6 * rows / 16)); c0=$((6 * cols / 16)); nr=$((4 * rows / 16)); nc=$((4 * cols / 16))
echo "remote: $MIB MiB gzip float64 ($rows x $cols, 256 chunks) over HTTP on 127.0.0.1; $(remote_connections=${TOLVANE_HTTP_CONNECTIONS:-16}; echo "$remote_connections") connections; median of $BENCH_RUNS runs (s); load: $(uptime | sed 's/.*load average/load average/')"
printf '  %-28s %9s %9s %8s %6s %6s\n' "read" "h5py" "h5read" "speedup" "agree" "path"
summary=()
for lat in 20 0; do
  url="http://127.0.0.1:$port/r.h5"
  [ "$lat" = 0 ] || url="http://127.0.0.1:$port/f/lat=$lat/r.h5"
  measure py read "$url"; mp=$MED; sp=$SUM
  measure oct "a = h5read ('$url', '/d')"; mo=$MED; so=$SUM; path=$PATH_TAKEN
  speed=$(ratio "$mp" "$mo")
  printf '  %-28s %9.4f %9.4f %8s %6s %6s\n' "whole, +$lat ms" "$mp" "$mo" "$speed" "$(same_sum "$so" "$sp")" "$path"
  [ "$lat" = 0 ] || summary+=("$(printf '  %-34s %8s   goal >= 8        %s' "whole +$lat ms h5py/h5read" "$speed" "$(goal 8 "<=" "$speed")")")
  measure py slab "$url"; mp=$MED; sp=$SUM
  measure oct "a = h5read ('$url', '/d', [$((c0 + 1)) $((r0 + 1))], [$nc $nr])"; mo=$MED; so=$SUM; path=$PATH_TAKEN
  speed=$(ratio "$mp" "$mo")
  printf '  %-28s %9.4f %9.4f %8s %6s %6s\n' "1/16 hyperslab, +$lat ms" "$mp" "$mo" "$speed" "$(same_sum "$so" "$sp")" "$path"
  [ "$lat" = 0 ] || summary+=("$(printf '  %-34s %8s   goal >= 3        %s' "slab +$lat ms h5py/h5read" "$speed" "$(goal 3 "<=" "$speed")")")
done
printf '%s\n' "${summary[@]}"
