#!/usr/bin/env bash
# make asan: the module built with -fsanitize=address,undefined into
# build/asan/ (src/ stays as it is), loaded into octave-cli with the
# sanitizer runtimes preloaded, runs
#   1. the tests of make check,
#   2. the deflate codecs on damaged streams (fuzz/codec_fuzz.cc),
#   3. the fuzz seeds and ASAN_FUZZ_N of their mutants (default 300).
# The sanitizers log every report and let the process go on; the reports
# are then counted by where they stopped: the module (its sources or
# tolvane.oct), HDF5 alone, or elsewhere (Octave and the rest).  Reports in
# HDF5 or elsewhere are listed; the script fails on a report in the module,
# or when a step fails.
#   ASAN_KEEP=1 keeps the logs in build/asan/logs.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=$top/build/asan
logs=$out/logs
mkdir -p "$out"
rm -rf "$logs"
mkdir -p "$logs"

flags=$(make -s --no-print-directory -C "$top/src" print-flags)
get () { printf '%s\n' "$flags" | sed -n "s/^$1: //p"; }
san="-fsanitize=address,undefined -fsanitize-recover=address,undefined -fno-omit-frame-pointer -g -O1"

# 1. The module, each object rebuilt when its source or a header is newer.
fail=0
newest_h=$(ls -t "$top"/src/*.h | head -n 1)
objs=()
for s in $(get sources); do
  o=$out/${s%.cc}.o
  objs+=("$o")
  if [ ! -e "$o" ] || [ "$top/src/$s" -nt "$o" ] || [ "$newest_h" -nt "$o" ] \
     || [ "$top/src/codec-flags" -nt "$o" ]; then
    # shellcheck disable=SC2046
    CXXFLAGS="-std=c++17 -pthread $san" mkoctfile -c $(get cflags) "$top/src/$s" -o "$o" \
      || { echo "asan: compiling $s failed"; exit 1; }
  fi
done
# shellcheck disable=SC2046
LDFLAGS="$san" mkoctfile -o "$out/tolvane.oct" "${objs[@]}" $(get libs) \
  || { echo "asan: linking failed"; exit 1; }

preload="$(gcc -print-file-name=libasan.so) $(gcc -print-file-name=libubsan.so)"
for lib in $preload; do
  [ -e "$lib" ] || { echo "asan: no sanitizer runtime $lib (install gcc)"; exit 1; }
done
# Octave leaks at exit and its own code trips some checks: leaks are not
# looked for, and a report never stops a process.
# A segmentation fault stays a signal, for the fuzz harness to classify.
export ASAN_OPTIONS="detect_leaks=0:halt_on_error=0:log_path=$logs/asan:detect_odr_violation=0:alloc_dealloc_mismatch=0:handle_segv=0:handle_sigbus=0:handle_sigfpe=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=0:log_path=$logs/ubsan"
cat > "$out/octave-cli" <<EOF
#!/bin/sh
LD_PRELOAD="$preload" exec octave-cli "\$@"
EOF
chmod +x "$out/octave-cli"

echo "asan: make check's tests with the module of $out"
OCTAVE=$out/octave-cli TOLVANE_MODULE_DIR=$out bash "$top/test/run_tests.sh" \
  > "$logs/tests.txt" 2>&1
grep -E 'passed, [0-9]+ failed$|Segmentation|Aborted|^!!!!!' "$logs/tests.txt"
tail -n 1 "$logs/tests.txt" | grep -q ' 0 failed$' || { echo "asan: tests failed"; fail=1; }

echo "asan: the deflate codecs on damaged streams"
codec=$(get codec)
# shellcheck disable=SC2086
g++ -std=c++17 $san -o "$out/codec_fuzz" "$top/fuzz/codec_fuzz.cc" "$top/src/codec.cc" $codec -lz \
  && "$out/codec_fuzz" "${CODEC_FUZZ_N:-20000}" || { echo "asan: codec_fuzz failed"; fail=1; }

echo "asan: the fuzz seeds and ${ASAN_FUZZ_N:-300} mutants"
OCTAVE_CLI=$out/octave-cli FUZZ_MODULE_DIR=$out FUZZ_MEM_LIMIT=0 /usr/bin/python3 "$top/fuzz/fuzz.py" \
  "${ASAN_FUZZ_N:-300}" --timeout 60 --out "$out/fuzz" > "$logs/fuzz.txt" 2>&1 \
  || { echo "asan: the fuzz harness found a crash, hang or disagreement outside HDF5"; fail=1; }
sed -n '/^fuzz summary/,/most frequent/p' "$logs/fuzz.txt" | grep -v 'most frequent'

# Every report by where it stopped: the first frame outside the sanitizer
# runtime and the C library.
/usr/bin/python3 - "$logs" <<'PY' || fail=1
import glob, os, re, sys, collections
logs = sys.argv[1]
places = collections.Counter()
seen = {}
for path in sorted(glob.glob(os.path.join(logs, "[au][sb]san.*"))):
    text = open(path, errors="replace").read()
    for rep in re.split(r"\n(?==+\n==\d+==ERROR|\S+:\d+:\d+: runtime error)", text):
        head = next((l for l in rep.splitlines() if "ERROR:" in l or "runtime error" in l), "")
        if not head:
            continue
        frames = re.findall(r"#\d+ 0x[0-9a-f]+ in (\S+) (\S+)", rep)
        where = "elsewhere"
        for fn, loc in frames:
            if re.search(r"(libasan|libubsan|libc\.so|libstdc\+\+|sanitizer_common|/asan/|/ubsan/)", loc):
                continue
            if "tolvane.oct" in loc or re.search(r"/src/\w+\.(cc|h)", loc) or "codec_fuzz" in loc:
                where = "module"
            elif "libhdf5" in loc:
                where = "hdf5"
            break
        if "runtime error" in head and re.search(r"/src/\w+\.(cc|h)", head):
            where = "module"
        head = re.sub(r"0x[0-9a-f]+|==\d+==", "", head).strip()
        key = (where, head[:160], " < ".join(fn for fn, _ in frames[:4]))
        places[where] += 1
        seen.setdefault(key, 0)
        seen[key] += 1
print("asan: sanitizer reports: %s" % (", ".join("%s %d" % kv for kv in sorted(places.items())) or "none"))
for (where, head, stack), n in sorted(seen.items()):
    print("  [%s] %dx %s\n      %s" % (where, n, head, stack))
sys.exit(1 if places["module"] else 0)
PY
[ -n "${ASAN_KEEP:-}" ] && echo "asan: logs kept in $logs" || rm -rf "$logs"/[au][sb]san.*
if [ $fail -ne 0 ]; then
  echo "asan: FAILED"
  exit 1
fi
echo "asan: clean"
