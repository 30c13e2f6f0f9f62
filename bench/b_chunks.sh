#!/usr/bin/env bash
# Compressed chunked data: a 256 MiB single dataset, HDF5 extents 8192x8192 in
# chunks of 256x1024, gzip level 4, without (/gz) and with (/gzs) shuffle,
# written by h5py with a[i] = (i % 1000003) * 0.5.  In the same run:
#  - C: one H5Dread from C (reads only; the reference checksum);
#  - h5py: ds[()], a slab, create_dataset(..., compression="gzip",
#    compression_opts=4);
#  - "1 zlib": the chunk pipeline on one thread with zlib
#    (TOLVANE_NUM_THREADS=1 TOLVANE_DEFLATE=zlib);
#  - "1 fast": the pipeline on one thread with the codecs it chooses
#    (TOLVANE_NUM_THREADS=1 TOLVANE_DEFLATE=fastest);
#  - "N fast": the pipeline on all threads with those codecs (the default);
# for whole reads, a 1024x1024 hyperslab in the middle and whole writes
# (h5create + h5write into a new file).
# Goals, whole reads and writes: all threads <= 0.35 x h5py (2 cores); one
# thread with the fast codecs <= 0.7 x one thread with zlib; peak memory
# growth of the threaded whole read <= data + one chunk (2 MiB) per thread,
# checked with 2 MiB slack for the process's own noise.
set -e
. "$(dirname "$0")/lib.sh"
bench_setup
bench_build_c

N=67108864
"$PYTHON" "$BENCH_DIR/py_bench.py" make-tiny "$WORK/tiny.h5" || bench_fail "making tiny.h5"
"$PYTHON" "$BENCH_DIR/py_bench.py" make-chunked "$WORK/chunked.h5" || bench_fail "making chunked.h5"
T=$WORK/tiny.h5
F=$WORK/chunked.h5
threads=$(cd "$WORK" && "$OCTAVE" --no-gui --no-window-system --norc -q --eval \
  "addpath ('$ROOT/src'); addpath ('$ROOT/inst'); printf ('%d', __h5chunks__ ().max_threads)")

zlib1 () { TOLVANE_NUM_THREADS=1 TOLVANE_DEFLATE=zlib bench_proc "$@"; }
fast1 () { TOLVANE_NUM_THREADS=1 TOLVANE_DEFLATE=fastest bench_proc "$@"; }

start=()
for i in 1 2 3; do
  l=$(bench_proc oct start "$T"); start+=("$(field "$l" hwm_kb)")
done
start_kb=$(median "${start[@]}")

# measure LABEL CMD...: runs CMD (one warm-up, BENCH_RUNS timed); sets
# MED, SUM, HWM.
measure () {
  local label=$1; shift
  local ts=() hs=() l
  "$@" >/dev/null
  for ((r = 0; r < BENCH_RUNS; r++)); do
    l=$("$@"); ts+=("$(field "$l" time)"); hs+=("$(field "$l" hwm_kb)")
  done
  runs "$label" "${ts[@]}"
  MED=$(median "${ts[@]}"); SUM=$(field "$l" sum); HWM=$(median "${hs[@]:-0}")
}

echo "chunks: gzip 4, 256 MiB single, chunks 256x1024; median of $BENCH_RUNS runs (s); $threads threads; load: $(uptime | sed 's/.*load average/load average/')"
printf '  %-28s %8s %8s %8s %8s %8s %7s %7s %6s\n' "transfer" "C" "h5py" "1 zlib" "1 fast" "N fast" "1f/1z" "N/h5py" "agree"
summary=()
# line LABEL C H5PY Z1 F1 FN AGREE: one row of the table (C may be "-").
line () {
  local c=$2
  [ "$c" = - ] || c=$(printf '%.4f' "$c")
  printf '  %-28s %8s %8.4f %8.4f %8.4f %8.4f %7s %7s %6s\n' "$1" "$c" "$3" "$4" "$5" "$6" \
    "$(ratio "$5" "$4")" "$(ratio "$6" "$3")" "$7"
}
# goals WHAT H5PY Z1 F1 FN: the summary lines of a whole transfer.
goals () {
  local rn r1
  rn=$(ratio "$5" "$2"); r1=$(ratio "$4" "$3")
  summary+=("$(printf '  %-34s %8s   goal <= 0.35     %s' "$1 N fast/h5py" "$rn" "$(goal "$rn" "<=" 0.35)")")
  summary+=("$(printf '  %-34s %8s   goal <= 0.7      %s' "$1 1 fast/1 zlib" "$r1" "$(goal "$r1" "<=" 0.7)")")
}
for dset in gz gzs; do
  measure "read /$dset C" bench_proc c read "$F" "/$dset"; mc=$MED; sc=$SUM
  measure "read /$dset h5py" bench_proc py read "$T" "$F" "/$dset"; mp=$MED
  measure "read /$dset 1 zlib" zlib1 oct read "$T" "$F" "/$dset"; mz=$MED; sz=$SUM
  measure "read /$dset 1 fast" fast1 oct read "$T" "$F" "/$dset"; m1=$MED; s1=$SUM
  measure "read /$dset N fast" bench_proc oct read "$T" "$F" "/$dset"; mn=$MED; sn=$SUM; hwm=$HWM
  agree=yes
  for s in "$sz" "$s1" "$sn"; do [ "$(same_sum "$s" "$sc")" = yes ] || agree=NO; done
  line "read /$dset whole" "$mc" "$mp" "$mz" "$m1" "$mn" "$agree"
  goals "read /$dset" "$mp" "$mz" "$m1" "$mn"
  grow=$(awk -v a="$hwm" -v b="$start_kb" 'BEGIN { printf "%.1f", (a - b) / 1024 }')
  lim=$(awk -v t="$threads" 'BEGIN { printf "%.1f", 256 + 2 * t + 2 }')
  summary+=("$(printf '  %-34s %8s   goal <= %s MiB %s' "read /$dset N fast memory growth" "$grow" "$lim" "$(goal "$grow" "<=" "$lim")")")

  measure "slab /$dset C" bench_proc c slab "$F" "/$dset" 3584 3584 1024 1024; mc=$MED; sc=$SUM
  measure "slab /$dset h5py" bench_proc py slab "$T" "$F" "/$dset" 3584 3584 1024 1024; mp=$MED
  measure "slab /$dset 1 zlib" zlib1 oct slab "$T" "$F" "/$dset" 3585x3585 1024x1024; mz=$MED; sz=$SUM
  measure "slab /$dset 1 fast" fast1 oct slab "$T" "$F" "/$dset" 3585x3585 1024x1024; m1=$MED; s1=$SUM
  measure "slab /$dset N fast" bench_proc oct slab "$T" "$F" "/$dset" 3585x3585 1024x1024; mn=$MED; sn=$SUM
  agree=yes
  for s in "$sz" "$s1" "$sn"; do [ "$(same_sum "$s" "$sc")" = yes ] || agree=NO; done
  line "read /$dset 1024x1024 middle" "$mc" "$mp" "$mz" "$m1" "$mn" "$agree"

  sh=0; [ "$dset" = gzs ] && sh=1
  W=$WORK/w.h5
  wp_cmd () { rm -f "$W"; bench_proc py create-write "$T" "$W" "/$dset" "$N" "$sh"; }
  wz_cmd () { rm -f "$W"; zlib1 oct create-write "$T" "$W" "/$dset" "$N" 8192x8192 1024x256 "$sh"; }
  w1_cmd () { rm -f "$W"; fast1 oct create-write "$T" "$W" "/$dset" "$N" 8192x8192 1024x256 "$sh"; }
  wn_cmd () { rm -f "$W"; bench_proc oct create-write "$T" "$W" "/$dset" "$N" 8192x8192 1024x256 "$sh"; }
  measure "write /$dset h5py" wp_cmd; mp=$MED; sp=$SUM
  agree=yes
  for cmd in wz_cmd w1_cmd wn_cmd; do
    measure "write /$dset $cmd" $cmd
    case $cmd in wz_cmd) mz=$MED ;; w1_cmd) m1=$MED ;; wn_cmd) mn=$MED ;; esac
    l=$(bench_proc py sum "$W" "/$dset"); [ "$(same_sum "$(field "$l" sum)" "$sp")" = yes ] || agree=NO
  done
  rm -f "$W"
  line "write /$dset whole" - "$mp" "$mz" "$m1" "$mn" "$agree"
  goals "write /$dset" "$mp" "$mz" "$m1" "$mn"
done
printf '%s\n' "${summary[@]}"
