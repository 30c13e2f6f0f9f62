#!/usr/bin/env bash
# save -v7.3 (MATLAB's v7.3 MAT-file) against other writers of the format.
#  - large: a smooth 4096x8192 double matrix (256 MiB; products of sines
#    and cosines kept to 20 fractional bits, as measured data are) saved with
#    save -v7.3; h5py writing the same dataset with the same chunks (32x4096
#    in HDF5 order) and deflate level 3, HDF5's own single-threaded path;
#    matio's Mat_VarWrite (which compresses at deflate level 9); Octave's own
#    save -v7 (zlib, one thread).  Goal: save -v7.3 <= 0.5 of h5py's time.
#  - small items: a cell array of 1e5 small arrays and a 1x1e4 struct array
#    with 5 fields, saved with save -v7.3, matio and hdf5storage.savemat.
#    Goal: save -v7.3 <= matio's time.
# Each process times only the write (file open to close; for Octave the
# whole save call) and reports its peak resident memory.
# BENCH_MAT_MIB (default 256) and BENCH_MAT_ITEMS (default 100000) scale it
# down for a quick check.
set -e
. "$(dirname "$0")/lib.sh"
bench_setup
MIB=${BENCH_MAT_MIB:-256}
ITEMS=${BENCH_MAT_ITEMS:-100000}
RUNS=${BENCH_RUNS:-5}
COLS=$(( MIB * 32 ))           # 4096 rows of doubles: 32 KiB a column
[ -f /usr/include/matio.h ] || bench_fail "matio is not installed (libmatio-dev)"
"$PYTHON" -c 'import hdf5storage' 2>/dev/null || bench_fail "$PYTHON lacks hdf5storage (python3-hdf5storage)"

cat > "$WORK/mat_bench.c" <<'C'
#include <matio.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>
static double now (void) { struct timespec t; clock_gettime (CLOCK_MONOTONIC, &t); return t.tv_sec + 1e-9 * t.tv_nsec; }
static matvar_t *named (const char *name, size_t r, size_t c, const double *v)
{ size_t d[2] = {r, c}; return Mat_VarCreate (name, MAT_C_DOUBLE, MAT_T_DOUBLE, 2, d, (void *) v, 0); }
static matvar_t *dbl (size_t r, size_t c, const double *v) { return named (NULL, r, c, v); }
int main (int argc, char **argv)
{
  const char *mode = argv[1], *file = argv[2];
  size_t n = strtoul (argv[3], NULL, 10);
  double t0 = 0, t1;
  if (! strcmp (mode, "large"))
    {
      size_t R = 4096, C = n;
      double *x = malloc (R * C * sizeof *x);
      for (size_t j = 0; j < C; j++)
        for (size_t i = 0; i < R; i++)
          x[j * R + i] = ldexp (round (ldexp (sin (0.001 * i) * cos (0.0007 * j), 20)), -20);
      t0 = now ();
      mat_t *m = Mat_CreateVer (file, NULL, MAT_FT_MAT73);
      matvar_t *v = named ("x", R, C, x);
      if (! m || Mat_VarWrite (m, v, MAT_COMPRESSION_ZLIB) != 0)   /* matio: deflate level 9 */
        return 1;
      Mat_Close (m);
      t1 = now ();
    }
  else if (! strcmp (mode, "cell"))
    {
      size_t d[2] = {1, n};
      matvar_t **cells = malloc (n * sizeof *cells);
      double *vals = malloc (3 * n * sizeof *vals);
      for (size_t k = 0; k < n; k++)
        {
          for (int e = 0; e < 3; e++) vals[3 * k + e] = k + e;
          cells[k] = dbl (1, 3, vals + 3 * k);
        }
      t0 = now ();
      mat_t *m = Mat_CreateVer (file, NULL, MAT_FT_MAT73);
      matvar_t *v = Mat_VarCreate ("c", MAT_C_CELL, MAT_T_CELL, 2, d, cells, 0);
      if (! m || Mat_VarWrite (m, v, MAT_COMPRESSION_NONE) != 0)
        return 1;
      Mat_Close (m);
      t1 = now ();
    }
  else
    {
      size_t d[2] = {1, n};
      const char *f[5] = {"a", "b", "c", "d", "e"};
      double *vals = malloc (4 * n * sizeof *vals);
      char name[] = "item";
      size_t td[2] = {1, 4};
      matvar_t *s = Mat_VarCreateStruct ("s", 2, d, f, 5);
      for (size_t k = 0; k < n; k++)
        {
          for (int e = 0; e < 4; e++) vals[4 * k + e] = k + e;
          for (int e = 0; e < 4; e++)
            Mat_VarSetStructFieldByIndex (s, e, k, dbl (1, 1, vals + 4 * k + e));
          Mat_VarSetStructFieldByIndex (s, 4, k, Mat_VarCreate (NULL, MAT_C_CHAR, MAT_T_UINT8, 2, td, name, 0));
        }
      t0 = now ();
      mat_t *m = Mat_CreateVer (file, NULL, MAT_FT_MAT73);
      if (! m || Mat_VarWrite (m, s, MAT_COMPRESSION_NONE) != 0)
        return 1;
      Mat_Close (m);
      t1 = now ();
    }
  struct rusage ru;
  getrusage (RUSAGE_SELF, &ru);
  printf ("time=%.6f peak_mib=%.1f\n", t1 - t0, ru.ru_maxrss / 1024.0);
  return 0;
}
C
"$CC" -O2 -o "$WORK/mat_bench" "$WORK/mat_bench.c" -lmatio -lm || bench_fail "compiling the matio writer failed"

cat > "$WORK/mat_bench.py" <<'PY'
import resource, sys, time, warnings
import numpy as np
warnings.simplefilter("ignore")
mode, file, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
if mode == "large":
    import h5py
    x = np.outer(np.cos(0.0007 * np.arange(n)), np.sin(0.001 * np.arange(4096)))
    x = np.round(x * 2.0 ** 20) / 2.0 ** 20
    t0 = time.perf_counter()
    with h5py.File(file, "w", userblock_size=512) as f:
        f.create_dataset("x", data=x, chunks=(32, 4096), compression="gzip", compression_opts=3)
    t1 = time.perf_counter()
else:
    import hdf5storage
    if mode == "cell":
        c = np.empty((1, n), dtype=object)
        for k in range(n):
            c[0, k] = np.array([[k, k + 1, k + 2]], dtype=float)
        data = {"c": c}
    else:
        s = np.empty((1, n), dtype=[(f, object) for f in "abcde"])
        for k in range(n):
            s[0, k] = (float(k), float(k + 1), float(k + 2), float(k + 3), np.str_("item"))
        data = {"s": s}
    t0 = time.perf_counter()
    hdf5storage.savemat(file, data, format="7.3", store_python_metadata=False)
    t1 = time.perf_counter()
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0
print("time=%.6f peak_mib=%.1f" % (t1 - t0, peak))
PY

cat > "$WORK/mat_bench.m" <<'M'
args = argv ();
root = args{1}; mode = args{2}; file = args{3}; n = str2double (args{4});
addpath (fullfile (root, "src")); addpath (fullfile (root, "inst"));
w = warning ("off", "Octave:shadowed-function"); addpath (fullfile (root, "inst", "matfile")); warning (w);
switch (mode)
  case {"large", "own"}
    x = round (sin (0.001 * (0:4095)') * cos (0.0007 * (0:n-1)) * 2^20) / 2^20;
  case "cell"
    c = cell (1, n);
    for k = 1:n
      c{k} = (k - 1) + [0 1 2];
    endfor
  case "struct"
    s = struct ("a", num2cell ((0:n-1)), "b", num2cell (1:n), "c", num2cell (2:n+1),
                "d", num2cell (3:n+2), "e", "item");
endswitch
t0 = tic ();
if (strcmp (mode, "own"))
  save ("-v7", file, "x");
else
  save ("-v7.3", file, struct ("large", "x", "cell", "c", "struct", "s").(mode));
endif
t = toc (t0);
[~, status] = system (sprintf ("grep VmHWM /proc/%d/status", getpid ()));
peak = sscanf (status, "VmHWM: %d") / 1024;
printf ("time=%.6f peak_mib=%.1f\n", t, peak);
M

# one WHO MODE N: one process of contender WHO (oct, c, py) for MODE.
one () {
  local out f="$WORK/out.mat"
  rm -f "$f"
  case $1 in
    oct) out=$(cd "$WORK" && "$OCTAVE" --no-gui --no-window-system --norc -q mat_bench.m "$ROOT" "$2" "$f" "$3" </dev/null 2>"$WORK/err") ;;
    c)   out=$("$WORK/mat_bench" "$2" "$f" "$3" 2>"$WORK/err") ;;
    py)  out=$("$PYTHON" "$WORK/mat_bench.py" "$2" "$f" "$3" 2>"$WORK/err") ;;
  esac || { cat "$WORK/err" >&2; bench_fail "$1 $2 failed"; }
  # Every writer must have written its variable.
  [ "$2" = own ] || "$PYTHON" -c "import h5py, sys; sys.exit(len(h5py.File(sys.argv[1], 'r')) == 0)" "$f" \
    || bench_fail "$1 $2 wrote no variable"
  printf '%s\n' "$out" | grep '^time=' | tail -n 1
}

# case LABEL WHO:MODE...: median time and last peak memory of each contender.
declare -A T P
measure () {
  local key=$1 who=$2 mode=$3 n=$4 l times=()
  one "$who" "$mode" "$n" >/dev/null
  for ((r = 0; r < RUNS; r++)); do
    l=$(one "$who" "$mode" "$n")
    times+=("$(field "$l" time)")
  done
  T[$key]=$(median "${times[@]}")
  P[$key]=$(field "$l" peak_mib)
}

measure large_oct oct large "$COLS"
measure large_h5py py large "$COLS"
measure large_matio c large "$COLS"
measure large_own oct own "$COLS"
measure cell_oct oct cell "$ITEMS"
measure cell_matio c cell "$ITEMS"
measure cell_h5s py cell "$ITEMS"
SITEMS=$(( ITEMS / 10 ))
measure struct_oct oct struct "$SITEMS"
measure struct_matio c struct "$SITEMS"
measure struct_h5s py struct "$SITEMS"

echo "save -v7.3, median of $RUNS runs (seconds; peak resident memory of the process in MiB)"
printf '  %-46s %10s %10s\n' "writer" "time" "peak MiB"
line () { printf '  %-46s %10.4f %10s\n' "$1" "${T[$2]}" "${P[$2]}"; }
echo "  large: 4096x$COLS double ($MIB MiB of data)"
line "save -v7.3 (chunked, deflate 3, all cores)" large_oct
line "h5py, same chunks, deflate 3" large_h5py
line "matio Mat_VarWrite (deflate level 9)" large_matio
line "Octave's own save -v7" large_own
echo "  cell array of $ITEMS 1x3 doubles"
line "save -v7.3" cell_oct
line "matio" cell_matio
line "hdf5storage.savemat" cell_h5s
echo "  1x$SITEMS struct array, 5 fields"
line "save -v7.3" struct_oct
line "matio" struct_matio
line "hdf5storage.savemat" struct_h5s
r1=$(ratio "${T[large_oct]}" "${T[large_h5py]}")
r2=$(ratio "${T[cell_oct]}" "${T[cell_matio]}")
r3=$(ratio "${T[struct_oct]}" "${T[struct_matio]}")
printf '  %-46s %8s   goal <= 0.5   %s\n' "large: save -v7.3 / h5py" "$r1" "$(goal "$r1" "<=" 0.5)"
printf '  %-46s %8s   goal <= 1     %s\n' "cell: save -v7.3 / matio" "$r2" "$(goal "$r2" "<=" 1)"
printf '  %-46s %8s   goal <= 1     %s\n' "struct array: save -v7.3 / matio" "$r3" "$(goal "$r3" "<=" 1)"
