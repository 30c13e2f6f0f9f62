#!/usr/bin/python3
"""The h5py side of bench/b_remote.sh.

  remote_bench.py make FILE MIB     a chunked gzip dataset /d of MIB MiB float64
                                    in 256 chunks (16 x 16), a[i] = (i % 1000003) * 0.5
  remote_bench.py read URL          h5py with the ros3 driver reads /d whole
  remote_bench.py slab URL          ... the middle 1/16 (4 x 4 chunks)
Prints time=SECONDS sum=CHECKSUM; the time covers open, read and close.
"""
import sys
import time
import numpy as np
import h5py


def shape(mib):
    rows = int(np.sqrt(mib * 2 ** 20 / 8 * 2))  # rows = 2 x columns
    rows -= rows % 16
    return rows, (mib * 2 ** 20 // 8) // rows


def main():
    cmd = sys.argv[1]
    if cmd == "make":
        n, m = shape(int(sys.argv[3]))
        a = (np.arange(n * m) % 1000003 * 0.5).reshape(n, m)
        with h5py.File(sys.argv[2], "w") as f:
            f.create_dataset("d", data=a, chunks=(n // 16, m // 16), compression="gzip")
        print("rows=%d cols=%d" % (n, m))
        return
    t = time.perf_counter()
    with h5py.File(sys.argv[2], "r", driver="ros3") as f:
        d = f["d"]
        n, m = d.shape
        if cmd == "read":
            a = d[()]
        else:
            a = d[6 * n // 16 : 10 * n // 16, 6 * m // 16 : 10 * m // 16]
    t = time.perf_counter() - t
    print("time=%.6f sum=%.17g" % (t, float(a.sum())))


main()
