#!/usr/bin/env bash
# The deflate codecs of the chunk pipeline on one 1 MiB chunk of several
# kinds of data (bench/codec_table.cc): inflate speed of each, the fastest,
# and the codec the pipeline chooses, for streams zlib wrote at levels 1, 4
# and 9; deflate speed and size of each encoder.  Goal: no choice more than
# 10 % slower than the fastest codec (timing noise on a busy machine aside).
set -e
. "$(dirname "$0")/lib.sh"
WORK=$(mktemp -d /tmp/tolvane-bench.XXXX) || bench_fail "mktemp failed"
trap 'rm -rf "$WORK"' EXIT
flags=$(make -s --no-print-directory -C "$ROOT/src" print-flags | sed -n 's/^codec: //p')
# shellcheck disable=SC2086
g++ -std=c++17 -O2 -o "$WORK/codec_table" "$BENCH_DIR/codec_table.cc" "$ROOT/src/codec.cc" \
  $flags -lz || bench_fail "compiling codec_table.cc failed"
echo "codecs: load: $(uptime | sed 's/.*load average/load average/')"
for level in 1 4 9; do
  "$WORK/codec_table" "$level" "${BENCH_RUNS:-7}"
  echo
done
