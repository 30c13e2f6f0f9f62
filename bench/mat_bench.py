#!/usr/bin/python3
"""The Python side of bench/b_mat_load.sh.

  mat_bench.py make-large FILE ROWS COLS   a smooth double matrix x (MATLAB
      dimensions ROWS x COLS) in MATLAB's v7.3 layout: 512-byte header,
      MATLAB_class, chunked, deflate 3
  mat_bench.py h5py-read FILE              h5py reads /x whole
  mat_bench.py hs-read FILE VAR            hdf5storage.loadmat of VAR

Each reader prints "time=SECONDS hwm_kb=KB sum=CHECKSUM"; the time covers
open, read and close only.
"""
import sys
import time
import numpy as np
import h5py


def peak_kb():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def make_large(path, rows, cols):
    # HDF5 extents are the MATLAB dimensions reversed.
    with h5py.File(path, "w", userblock_size=512) as f:
        ds = f.create_dataset("x", shape=(cols, rows), dtype="<f8",
                              chunks=(min(cols, 64), min(rows, 2048)),
                              compression="gzip", compression_opts=3)
        i = np.arange(rows) / 700.0
        step = 256
        for c in range(0, cols, step):
            j = np.arange(c, min(c + step, cols))[:, None] / 500.0
            ds[c:c + len(j), :] = np.sin(j) * np.cos(i) * 100.0
        # NUL-terminated, as MATLAB writes it (h5py's own strings are NUL-padded)
        t = h5py.h5t.C_S1.copy()
        t.set_size(6)
        t.set_strpad(h5py.h5t.STR_NULLTERM)
        a = h5py.h5a.create(ds.id, b"MATLAB_class", t, h5py.h5s.create(h5py.h5s.SCALAR))
        a.write(np.array(b"double", dtype="S6"), mtype=t)
    text = "MATLAB 7.3 MAT-file, Platform: GLNXA64, Created on: Sun Dec 13 00:00:00 2026 HDF5 schema 1.00 ."
    with open(path, "r+b") as f:
        f.write(text.encode().ljust(116, b" ") + bytes(8) + b"\x00\x02IM")


def h5py_read(path):
    t0 = time.perf_counter()
    with h5py.File(path, "r") as f:
        a = f["x"][()]
    t = time.perf_counter() - t0
    print("time=%.6f hwm_kb=%d sum=%.17g" % (t, peak_kb(), float(a.sum())))


def hs_read(path, var):
    import hdf5storage
    t0 = time.perf_counter()
    d = hdf5storage.loadmat(path, variable_names=[var])
    t = time.perf_counter() - t0
    print("time=%.6f hwm_kb=%d n=%d" % (t, peak_kb(), np.asarray(d[var]).size))


def main(argv):
    if argv[1] == "make-large":
        make_large(argv[2], int(argv[3]), int(argv[4]))
    elif argv[1] == "h5py-read":
        h5py_read(argv[2])
    elif argv[1] == "hs-read":
        hs_read(argv[2], argv[3])
    else:
        sys.exit("mat_bench.py: unknown command " + argv[1])


if __name__ == "__main__":
    main(sys.argv)
