"""What MATLAB's h5info layout of a file is, as h5py sees the file, written as
one Octave expression.

Usage: h5info_expect.py FILE [LOCATION]
Prints "E = EXPR;".  Structs are written as S({name, value, ...}) and struct
arrays as A({S(...); ...}), so that the test defines how they are built;
attribute values as V(F, PATH, NAME), which the test reads with h5readatt.
"""
import os
import sys

import h5py
import numpy as np
from h5py import h5d, h5s, h5t, h5z

CLASSES = {
    h5t.INTEGER: "H5T_INTEGER", h5t.FLOAT: "H5T_FLOAT", h5t.STRING: "H5T_STRING",
    h5t.BITFIELD: "H5T_BITFIELD", h5t.OPAQUE: "H5T_OPAQUE",
    h5t.COMPOUND: "H5T_COMPOUND", h5t.REFERENCE: "H5T_REFERENCE",
    h5t.ENUM: "H5T_ENUM", h5t.VLEN: "H5T_VLEN", h5t.ARRAY: "H5T_ARRAY",
    h5t.TIME: "H5T_TIME",
}
PADDING = {h5t.STR_NULLTERM: "H5T_STR_NULLTERM", h5t.STR_NULLPAD: "H5T_STR_NULLPAD",
           h5t.STR_SPACEPAD: "H5T_STR_SPACEPAD"}
CSET = {h5t.CSET_ASCII: "H5T_CSET_ASCII", h5t.CSET_UTF8: "H5T_CSET_UTF8"}
FILTERS = {h5z.FILTER_DEFLATE: "deflate", h5z.FILTER_SHUFFLE: "shuffle",
           h5z.FILTER_FLETCHER32: "fletcher32"}
INTS = {(1, True): "int8", (1, False): "uint8", (2, True): "int16",
        (2, False): "uint16", (4, True): "int32", (4, False): "uint32",
        (8, True): "int64", (8, False): "uint64"}
IEEE = {2: (5, 10), 4: (8, 23), 8: (11, 52), 16: (15, 112)}


def text(s):
    if isinstance(s, bytes):
        s = s.decode("utf-8", "surrogateescape")
    return "'" + s.replace("'", "''") + "'"


def num(x):
    if x == float("inf"):
        return "Inf"
    return repr(float(x)) if x != int(x) else str(int(x))


def row(values):
    return "[" + " ".join(num(v) for v in values) + "]"


def S(pairs):
    return "S({" + ", ".join("%s, %s" % (text(k), v) for k, v in pairs) + "})"


def A(items):
    return "A({" + "; ".join(items) + "})" if items else "[]"


def order(t):
    return {h5t.ORDER_LE: "LE", h5t.ORDER_BE: "BE"}.get(t.get_order(), "")


def atomic_name(t):
    bits = 8 * t.get_size()
    cls = t.get_class()
    if cls == h5t.INTEGER:
        return "H5T_STD_%s%d%s" % ("I" if t.get_sign() == h5t.SGN_2 else "U", bits, order(t))
    if cls == h5t.FLOAT:
        _, _, esize, _, msize = t.get_fields()
        if (IEEE.get(t.get_size()) == (esize, msize) and t.get_precision() == bits
                and t.get_offset() == 0):
            return "H5T_IEEE_F%d%s" % (bits, order(t))
        return "H5T_FLOAT"
    if cls == h5t.BITFIELD:
        return "H5T_STD_B%d%s" % (bits, order(t))
    if cls == h5t.REFERENCE:
        if t.equal(h5t.STD_REF_OBJ):
            return "H5T_STD_REF_OBJ"
        if t.equal(h5t.STD_REF_DSETREG):
            return "H5T_STD_REF_DSETREG"
        return "H5T_STD_REF"
    if cls == h5t.TIME:
        return "H5T_UNIX_D%d%s" % (bits, order(t))
    return CLASSES[cls]


def octave_class(t):
    """The class the integers of T read as."""
    return INTS[(t.get_size(), t.get_sign() == h5t.SGN_2)]


def type_field(t):
    cls = t.get_class()
    if cls == h5t.STRING:
        length = "'H5T_VARIABLE'" if t.is_variable_str() else num(t.get_size())
        return S([("Length", length), ("Padding", text(PADDING[t.get_strpad()])),
                  ("CharacterSet", text(CSET[t.get_cset()])),
                  ("CharacterType", "'H5T_C_S1'")])
    if cls == h5t.COMPOUND:
        members = [S([("Name", text(t.get_member_name(i))),
                      ("Offset", num(t.get_member_offset(i))),
                      ("Datatype", datatype(t.get_member_type(i), nested=True))])
                   for i in range(t.get_nmembers())]
        return S([("Member", A(members))])
    if cls == h5t.ENUM:
        base = t.get_super()
        members = [S([("Name", text(t.get_member_name(i))),
                      ("Value", "%s(%d)" % (octave_class(base), t.get_member_value(i)))])
                   for i in range(t.get_nmembers())]
        return S([("Type", text(atomic_name(base))), ("Member", A(members))])
    if cls == h5t.ARRAY:
        return S([("Dims", row(reversed(t.get_array_dims()))),
                  ("Datatype", datatype(t.get_super(), nested=True))])
    if cls == h5t.VLEN:
        return S([("Datatype", datatype(t.get_super(), nested=True))])
    if cls == h5t.OPAQUE:
        return S([("Tag", text(t.get_tag()))])
    return text(atomic_name(t))


def datatype(t, nested=False):
    name = ""
    if not nested and t.committed():
        name = h5py.h5i.get_name(t)
    return S([("Name", text(name)), ("Class", text(CLASSES[t.get_class()])),
              ("Type", type_field(t)), ("Size", num(t.get_size())),
              ("Attributes", "[]")])


def dataspace(space):
    kind = space.get_simple_extent_type()
    if kind == h5s.SIMPLE:
        dims = list(reversed(space.shape))
        maxdims = [float("inf") if m == h5s.UNLIMITED else m
                   for m in reversed(space.get_simple_extent_dims(True))]
        return S([("Size", row(dims)), ("MaxSize", row(maxdims)), ("Type", "'simple'")])
    return S([("Size", "[]"), ("MaxSize", "[]"),
              ("Type", "'scalar'" if kind == h5s.SCALAR else "'null'")])


def attributes(obj, path):
    names = sorted(obj.attrs.keys(), key=lambda n: n.encode())
    rows = []
    for name in names:
        a = h5py.h5a.open(obj.id, name.encode())
        rows.append(S([("Name", text(name)), ("Datatype", datatype(a.get_type())),
                       ("Dataspace", dataspace(a.get_space())),
                       ("Value", "V(F, %s, %s)" % (text(path), text(name)))]))
    return A(rows)


def is_complex(t):
    return (t.get_class() == h5t.COMPOUND and t.get_nmembers() == 2
            and [t.get_member_name(i) for i in range(2)] == [b"r", b"i"]
            and all(t.get_member_type(i).get_class() == h5t.FLOAT for i in range(2)))


def is_logical(t):
    return (t.get_class() == h5t.ENUM and t.get_nmembers() == 2
            and [t.get_member_name(i) for i in range(2)] == [b"FALSE", b"TRUE"])


def fill_value(dcpl, t):
    """The fill value as Octave reads it: numbers, logicals and text; []
    for the other types."""
    status = dcpl.fill_value_defined()
    cls = t.get_class()
    if status == h5d.FILL_VALUE_UNDEFINED:
        return "[]"
    if cls == h5t.STRING and t.is_variable_str():
        v = np.zeros(1, dtype=t.dtype)
        if status != h5d.FILL_VALUE_DEFAULT:
            dcpl.get_fill_value(v)
        return text(v[0] or b"")
    plain = ((cls == h5t.INTEGER and t.get_size() in (1, 2, 4, 8)) or (cls == h5t.FLOAT and t.get_size() in (4, 8))
             or cls == h5t.STRING or is_complex(t) or is_logical(t))
    if not plain:
        return "[]"
    v = np.zeros(1, dtype=t.dtype)
    dcpl.get_fill_value(v)
    v = v[0]
    if cls == h5t.INTEGER:
        return "%s(%d)" % (octave_class(t), v)
    if cls == h5t.FLOAT:
        return ("single(%s)" if t.get_size() == 4 else "%s") % num(v)
    if is_complex(t):
        wrap = "single(%s)" if t.get_size() == 8 else "%s"
        re, im = (v.real, v.imag) if np.iscomplexobj(v) else (v["r"], v["i"])
        return "complex(%s, %s)" % (wrap % num(re), wrap % num(im))
    if is_logical(t):
        return "true" if v else "false"
    v = v.rstrip(b" ") if t.get_strpad() == h5t.STR_SPACEPAD else v.split(b"\0")[0]
    return text(v)


def dataset(ds, name, path):
    dcpl = ds.id.get_create_plist()
    t = ds.id.get_type()
    chunk = "[]"
    if dcpl.get_layout() == h5d.CHUNKED:
        chunk = row(reversed(dcpl.get_chunk()))
    filters = []
    for i in range(dcpl.get_nfilters()):
        code, _, values, fname = dcpl.get_filter(i)
        filters.append(S([("Name", text(FILTERS.get(code, fname.decode()))),
                          ("Data", row(values) if values else "[]")]))
    return S([("Name", text(name)), ("Datatype", datatype(t)),
              ("Dataspace", dataspace(ds.id.get_space())), ("ChunkSize", chunk),
              ("FillValue", fill_value(dcpl, t)),
              ("Filters", A(filters)), ("Attributes", attributes(ds, path))])


def committed(t, name, path):
    return S([("Name", text(name)), ("Class", text(CLASSES[t.id.get_class()])),
              ("Type", type_field(t.id)), ("Size", num(t.id.get_size())),
              ("Attributes", attributes(t, path))])


def link(g, name):
    lk = g.get(name, getlink=True)
    if isinstance(lk, h5py.SoftLink):
        return S([("Name", text(name)), ("Type", "'soft link'"),
                  ("Value", "{%s}" % text(lk.path))])
    return S([("Name", text(name)), ("Type", "'external link'"),
              ("Value", "{%s; %s}" % (text(lk.filename), text(lk.path)))])


def join(path, name):
    return path + name if path.endswith("/") else path + "/" + name


def group(g, path, above=()):
    if any(g == a for a in above):
        return S([("Name", text(path))] + [(k, "[]") for k in (
            "Groups", "Datasets", "Datatypes", "Links", "Attributes")])
    above = above + (g,)
    kids = {"g": [], "d": [], "t": [], "l": []}
    for name in sorted(g.keys(), key=lambda n: n.encode()):
        child = join(path, name)
        if not isinstance(g.get(name, getlink=True), h5py.HardLink):
            kids["l"].append(link(g, name))
            continue
        obj = g[name]
        if isinstance(obj, h5py.Group):
            kids["g"].append(group(obj, child, above))
        elif isinstance(obj, h5py.Dataset):
            kids["d"].append(dataset(obj, name, child))
        else:
            kids["t"].append(committed(obj, name, child))
    return S([("Name", text(path)), ("Groups", A(kids["g"])),
              ("Datasets", A(kids["d"])), ("Datatypes", A(kids["t"])),
              ("Links", A(kids["l"])), ("Attributes", attributes(g, path))])


def main():
    file = sys.argv[1]
    loc = sys.argv[2] if len(sys.argv) > 2 else "/"
    with h5py.File(file, "r") as f:
        top = [("Filename", text(os.path.abspath(file)))]
        obj = f[loc]
        name = loc.rstrip("/").split("/")[-1] or "/"
        if isinstance(obj, h5py.Group):
            body = group(obj, loc.rstrip("/") or "/")
        elif isinstance(obj, h5py.Dataset):
            body = dataset(obj, name, loc)
        else:
            body = committed(obj, name, loc)
        print("E = S({%s, %s});" % (", ".join("%s, %s" % (text(k), v) for k, v in top),
                                    body[3:-2]))


main()
