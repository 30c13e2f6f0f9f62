"""check_chunks.py FILE DATASET...: decodes every stored chunk of each
DATASET by hand, as a reader with nothing but zlib would: h5py's
read_direct_chunk, the Fletcher32 checksum checked and stripped,
zlib.decompress, the bytes unshuffled.  Each chunk must hold exactly what
HDF5's own filters read there, and its zlib header must name the class of
the dataset's deflate level (as zlib and libdeflate write it).  Prints one line per dataset: its name, the
number of chunks, its filter ids in pipeline order, and "same" or the first
fault found."""
import sys
import zlib

import h5py
import numpy as np


def fletcher32_ok(raw):
    """Whether the last four bytes of raw are the Fletcher32 of the rest."""
    body, stored = raw[:-4], int.from_bytes(raw[-4:], "little")
    b = np.frombuffer(body, np.uint8).astype(np.int64)
    if len(b) % 2:
        b = np.append(b, 0)
    w = (b[0::2] << 8) | b[1::2]
    n = len(w)
    s1 = int(w.sum()) % 65535
    s2 = int(((n - np.arange(n)) * w).sum()) % 65535
    return (stored & 0xffff) % 65535 == s1 and (stored >> 16) % 65535 == s2


def level_class(level):
    """FLEVEL of a zlib header written at level."""
    return 0 if level < 2 else 1 if level < 6 else 2 if level == 6 else 3


def check(d):
    plist = d.id.get_create_plist()
    filters = [plist.get_filter(k)[0] for k in range(plist.get_nfilters())]
    level = [plist.get_filter(k)[2] for k in range(plist.get_nfilters())
             if filters[k] == h5py.h5z.FILTER_DEFLATE][0][0]
    data = d[()]
    for i in range(d.id.get_num_chunks()):
        info = d.id.get_chunk_info(i)
        mask, raw = d.id.read_direct_chunk(info.chunk_offset)
        if mask:
            return filters, "chunk %d: filter mask %d" % (i, mask)
        if h5py.h5z.FILTER_FLETCHER32 in filters:
            if not fletcher32_ok(raw):
                return filters, "chunk %d: Fletcher32 mismatch" % i
            raw = raw[:-4]
        if raw[1] >> 6 != level_class(level):
            return filters, "chunk %d: header of another level than %d" % (i, level)
        x = np.frombuffer(zlib.decompress(raw), np.uint8)
        es = d.dtype.itemsize
        if h5py.h5z.FILTER_SHUFFLE in filters:
            x = x.reshape(es, -1).T.reshape(-1)
        x = x.view(d.dtype).reshape(d.chunks)
        box = tuple(slice(o, min(o + c, n))
                    for o, c, n in zip(info.chunk_offset, d.chunks, d.shape))
        part = tuple(slice(0, s.stop - s.start) for s in box)
        if not np.array_equal(x[part], data[box]):
            return filters, "chunk %d differs" % i
    return filters, "same"


with h5py.File(sys.argv[1], "r") as f:
    for name in sys.argv[2:]:
        d = f[name]
        filters, verdict = check(d)
        print(name, d.id.get_num_chunks(), ",".join(map(str, filters)), verdict)
