"""Prints the variables of a MAT-file as hdf5storage.loadmat reads them, in
the line format of mat_dump.c.  Arguments: FILE [NAME...] -- the names are
left out (hdf5storage needs scipy for sparse matrices)."""
import sys
import warnings

import numpy as np

warnings.simplefilter("ignore")
import hdf5storage  # noqa: E402

CLASSES = {"float64": "double", "float32": "single", "complex128": "double",
           "complex64": "single", "bool": "logical"}


def numbers(a):
    if a.dtype.kind == "f":
        fmt = "%.17g" if a.dtype.itemsize == 8 else "%.9g"
        return "".join(" " + fmt % x for x in a)
    return "".join(" %d" % int(x) for x in a)


def dims_text(shape):
    shape = tuple(shape) if len(shape) >= 2 else (1,) * (2 - len(shape)) + tuple(shape)
    return "x".join(str(d) for d in shape)


def empty_dims(shape):
    # hdf5storage takes the dimensions MATLAB_empty datasets hold in HDF5
    # order; matio and MATLAB's layout hold them in MATLAB order.
    return tuple(reversed(shape))


def show(path, v, out):
    if isinstance(v, np.ndarray) and v.dtype.names:
        names = v.dtype.names
        shape = (1, 1) if v.shape == (1,) else v.shape
        if v.size == 0:
            shape = empty_dims(shape)
        out.append("%s struct %s fields %s" % (path, dims_text(shape), ",".join(names)))
        flat = v.reshape(-1, order="F")
        for k, el in enumerate(flat):
            for n in names:
                show("%s(%d).%s" % (path, k + 1, n), el[n], out)
        return
    if isinstance(v, str):
        v = np.array([[v]])
    v = np.asarray(v)
    if v.dtype == object:
        shape = empty_dims(v.shape) if v.size == 0 else v.shape
        out.append("%s cell %s" % (path, dims_text(shape)))
        for k, el in enumerate(v.reshape(-1, order="F")):
            show("%s{%d}" % (path, k + 1), el, out)
        return
    if v.dtype.kind == "U":
        if v.size == 0:
            out.append("%s char %s:" % (path, dims_text(empty_dims(v.shape))))
            return
        rows = [np.frombuffer(s.encode("utf-16-le"), "<u2") for s in v.reshape(-1)]
        width = max(len(r) for r in rows)
        m = np.full((len(rows), width), 32, dtype=np.uint16)
        for i, r in enumerate(rows):
            m[i, :len(r)] = r
        out.append("%s char %s:%s" % (path, dims_text(m.shape), numbers(m.reshape(-1, order="F"))))
        return
    cls = CLASSES.get(v.dtype.name, v.dtype.name)
    shape = empty_dims(v.shape) if v.size == 0 else v.shape
    flat = v.reshape(-1, order="F")
    if v.dtype.kind == "c":
        out.append("%s %s %s complex:%s imag%s" % (path, cls, dims_text(shape),
                                                  numbers(flat.real), numbers(flat.imag)))
    else:
        out.append("%s %s %s:%s" % (path, cls, dims_text(shape), numbers(flat)))


def main():
    skip = set(sys.argv[2:])
    data = hdf5storage.loadmat(sys.argv[1])
    out = []
    for name in sorted(data):
        if name not in skip:
            show(name, data[name], out)
    print("\n".join(out))


main()
