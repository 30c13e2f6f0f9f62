#!/usr/bin/env bash
# load of MATLAB v7.3 MAT-files.
#   Large: a smooth double matrix of BENCH_MAT_MIB MiB (default 256) in
#   MATLAB's layout (chunked, deflate 3, written by h5py), loaded by the
#   package's load, read by h5py and by matio, and Octave's own load of a
#   -v7 file of the same data.  Goal: load <= 0.5 x h5py.
#   Small items: a 1xN cell of 1x3 doubles and a 1x(N/10) struct array with
#   5 scalar fields (N = BENCH_MAT_ITEMS, default 100000), written by matio,
#   loaded by the package.  matio and hdf5storage take time quadratic in
#   the number of items here (hours for 10^5), so they read a file of
#   BENCH_MAT_CMP_ITEMS (default 1000) items, against the package's load of
#   the same file.  Goal: load <= matio.
# Also the peak memory of the package's load over an Octave that has only
# started, against the data size.
set -e
. "$(dirname "$0")/lib.sh"
bench_setup
MIB=${BENCH_MAT_MIB:-256}
ITEMS=${BENCH_MAT_ITEMS:-100000}
CMP=${BENCH_MAT_CMP_ITEMS:-1000}
pkg-config --exists matio 2>/dev/null || [ -f /usr/include/matio.h ] || bench_fail "no matio (libmatio-dev)"
"$CC" -O2 -Wall -o "$WORK/mat_bench" "$BENCH_DIR/mat_bench.c" -lmatio || bench_fail "compiling mat_bench.c failed"
have_hs=0
"$PYTHON" -c 'import hdf5storage' 2>/dev/null && have_hs=1

# mat_proc WHO ARGS...: one contender process (matio, py or oct); prints its
# key=value line.
mat_proc () {
  local who=$1; shift
  local out rc=0
  case $who in
    matio) out=$("$WORK/mat_bench" "$@" 2>"$WORK/err") || rc=$? ;;
    py)    out=$("$PYTHON" "$BENCH_DIR/mat_bench.py" "$@" 2>"$WORK/err") || rc=$? ;;
    oct)   out=$(cd "$WORK" && "$OCTAVE" --no-gui --no-window-system --norc -q \
                   "$BENCH_DIR/mat_bench.m" "$ROOT" "$@" </dev/null 2>"$WORK/err") || rc=$? ;;
  esac
  local line
  line=$(printf '%s\n' "$out" | grep '^time=' | tail -n 1)
  if [ $rc -ne 0 ] || [ -z "$line" ]; then
    { echo "$who $* failed:"; printf '%s\n' "$out"; grep -v 'ignoring const' "$WORK/err"; } >&2
    bench_fail "$who process failed"
  fi
  printf '%s\n' "$line"
}

# timed LABEL WHO ARGS...: median time of BENCH_RUNS runs after a warm-up;
# sets LAST (median seconds) and LAST_KB (median peak memory).
timed () {
  local label=$1; shift
  mat_proc "$@" >/dev/null
  local t=() m=() l
  for ((r = 0; r < BENCH_RUNS; r++)); do
    l=$(mat_proc "$@")
    t+=("$(field "$l" time)"); m+=("$(field "$l" hwm_kb)")
  done
  LAST=$(median "${t[@]}"); LAST_KB=$(median "${m[@]}")
  printf '  %-44s %10.4f\n' "$label" "$LAST"
  runs "$label" "${t[@]}"
}

ROWS=4096
COLS=$(( MIB * 1024 * 1024 / 8 / ROWS ))
"$PYTHON" "$BENCH_DIR/mat_bench.py" make-large "$WORK/large.mat" "$ROWS" "$COLS" \
  || bench_fail "making large.mat"
"$WORK/mat_bench" make-small "$WORK/tiny.mat" 10 || bench_fail "making tiny.mat"
"$WORK/mat_bench" make-small "$WORK/small.mat" "$ITEMS" || bench_fail "making small.mat"
"$WORK/mat_bench" make-small "$WORK/cmp.mat" "$CMP" || bench_fail "making cmp.mat"
mat_proc oct save-v7 "$WORK/large.mat" "$WORK/large_v7.mat" >/dev/null

echo "mat_load: median of $BENCH_RUNS runs (seconds, open+read+close)"
base_kb=$(field "$(mat_proc oct bare)" hwm_kb)
timed "x ${ROWS}x${COLS} double ($MIB MiB): load" oct load "$WORK/tiny.mat" "$WORK/large.mat"
t_load=$LAST; load_kb=$LAST_KB
timed "  h5py" py h5py-read "$WORK/large.mat"; t_h5py=$LAST
timed "  matio" matio read "$WORK/large.mat" x; t_matio=$LAST
timed "  Octave's own load of a -v7 file" oct octave-load "$WORK/large_v7.mat"; t_v7=$LAST
s1=$(field "$(mat_proc oct load "$WORK/tiny.mat" "$WORK/large.mat")" sum)
s2=$(field "$(mat_proc py h5py-read "$WORK/large.mat")" sum)
agree=$(same_sum "$s1" "$s2")

timed "c 1x$ITEMS cell of 1x3 double: load" oct load "$WORK/tiny.mat" "$WORK/small.mat" c
timed "s 1x$((ITEMS / 10)) struct, 5 fields: load" oct load "$WORK/tiny.mat" "$WORK/small.mat" s
timed "c 1x$CMP cell: load" oct load "$WORK/tiny.mat" "$WORK/cmp.mat" c; t_cl=$LAST
timed "  matio" matio read "$WORK/cmp.mat" c; t_cm=$LAST
[ $have_hs = 1 ] && timed "  hdf5storage" py hs-read "$WORK/cmp.mat" c
timed "s 1x$((CMP / 10)) struct, 5 fields: load" oct load "$WORK/tiny.mat" "$WORK/cmp.mat" s; t_sl=$LAST
timed "  matio" matio read "$WORK/cmp.mat" s; t_sm=$LAST
[ $have_hs = 1 ] && timed "  hdf5storage" py hs-read "$WORK/cmp.mat" s
[ $have_hs = 1 ] || echo "  (hdf5storage not installed: its figures are left out)"

r1=$(ratio "$t_load" "$t_h5py"); r2=$(ratio "$t_cl" "$t_cm"); r3=$(ratio "$t_sl" "$t_sm")
grow=$(awk -v a="$load_kb" -v b="$base_kb" 'BEGIN { printf "%.1f", (a - b) / 1024 }')
printf '  %-44s %8s   goal <= 0.5   %s   (values agree with h5py: %s)\n' "large load/h5py" "$r1" "$(goal "$r1" "<=" 0.5)" "$agree"
printf '  %-44s %8s\n' "large load/matio" "$(ratio "$t_load" "$t_matio")"
printf '  %-44s %8s\n' "large load/Octave's own -v7 load" "$(ratio "$t_load" "$t_v7")"
printf '  %-44s %8s   goal <= 1     %s\n' "cell load/matio ($CMP items)" "$r2" "$(goal "$r2" "<=" 1)"
printf '  %-44s %8s   goal <= 1     %s\n' "struct array load/matio ($((CMP / 10)) items)" "$r3" "$(goal "$r3" "<=" 1)"
printf '  %-44s %8s MiB for %s MiB of data\n' "large load: peak memory growth" "$grow" "$MIB"
