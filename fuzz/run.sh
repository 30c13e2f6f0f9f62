#!/usr/bin/env bash
# make fuzz: mutation testing of the module built in src/.
#   bash fuzz/run.sh [N] [--seed S] [--timeout SEC] [--batch B]
# First the deflate codecs alone on damaged streams (fuzz/codec_fuzz.cc,
# CODEC_FUZZ_N of them, default 20000), then N mutant files (default 1500, a
# few minutes; `make fuzz N=10000` for the long run) through the module.
# Reproducers of crashes and hangs are kept in fuzz/out/.  See fuzz/fuzz.py.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if [ ! -e "$top/src/tolvane.oct" ]; then
  echo "fuzz: build the module first (make -C src)" >&2
  exit 1
fi
work=$(mktemp -d /tmp/tolvane-fuzz.XXXXXX)
trap 'rm -rf "$work"' EXIT
codec=$(make -s --no-print-directory -C "$top/src" print-flags | sed -n 's/^codec: //p')
# shellcheck disable=SC2086
g++ -std=c++17 -O2 -g -o "$work/codec_fuzz" "$top/fuzz/codec_fuzz.cc" "$top/src/codec.cc" $codec -lz
"$work/codec_fuzz" "${CODEC_FUZZ_N:-20000}"
/usr/bin/python3 "$top/fuzz/fuzz.py" "$@"
