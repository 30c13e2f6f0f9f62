// Chunk pipeline: reads and writes of chunked datasets whose filters are
// deflate, shuffle and Fletcher32, with the filters run on worker threads.
// HDF5 itself is called from the calling thread only; the workers run the
// deflate codecs (codec.h) and memory copies.  No thread outlives a call.

#ifndef TOLVANE_CHUNKS_H
#define TOLVANE_CHUNKS_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "h5.h"

namespace tolvane {
namespace chunks {

// Worker threads of a call: TOLVANE_NUM_THREADS when it is a positive
// integer, otherwise the number of online processors.  1 means no pool:
// HDF5 does the work, or the calling thread when TOLVANE_DEFLATE is set.
unsigned thread_count ();

// What the most recent read or write did: path "threads" or "hdf5", the
// workers used, the chunks decoded or encoded, the chunks read as fill
// value, why the plain HDF5 path was taken, and the deflate codecs used
// (names joined by "+").
struct report_t
{
  std::string path = "hdf5";
  unsigned threads = 0;
  uint64_t chunks = 0;
  uint64_t filled = 0;
  std::string reason;
  std::string deflate;
};
extern report_t last_report;

// Reads SELECTION (all, or a regular hyperslab) of DS in MEM_TYPE into BUF,
// laid out in C order over the selection's counts.  False, with BUF
// untouched, when the call should go through H5Dread instead.  A corrupt
// chunk raises h5::DataSetException naming the dataset.
bool read (const h5::DataSet& ds, const h5::DataSpace& selection,
           const h5::DataType& mem_type, void *buf);

// A stored chunk of a read: its position in the grid of chunks holding
// selected elements (C order), the dataset offset of its first element,
// where it lies in the file, its stored size and its filter mask.
struct stored_chunk
{
  std::size_t g = 0;
  std::vector<hsize_t> offset;
  haddr_t addr = HADDR_UNDEF;
  hsize_t size = 0;
  unsigned mask = 0;
};

// Fetching of a read: puts the stored, still filtered bytes of C (C.size
// of them) into DST and the filter mask they carry into C.mask.  Runs on
// the calling thread, chunk after chunk in grid order, one chunk ahead of
// the workers that decode and place them.
using fetch_fn = std::function<void (const h5::DataSet& ds, stored_chunk& c,
                                     uint8_t *dst)>;

// Sees every stored chunk of a read, in grid order, before the first
// fetch: a fetcher that gathers many chunks at once learns them here.
using prepare_fn = std::function<void (const std::vector<stored_chunk>& list)>;

// As read above, with the stored chunks fetched by FETCH instead of
// H5Dread_chunk (an empty FETCH means H5Dread_chunk), after PREPARE (when
// given) has seen them.  With a FETCH, unfiltered chunks are taken too.
bool read (const h5::DataSet& ds, const h5::DataSpace& selection,
           const h5::DataType& mem_type, void *buf, const fetch_fn& fetch,
           const prepare_fn& prepare = prepare_fn ());

// Writes BUF (laid out as for read) into SELECTION of DS: whole chunks are
// encoded on the workers and stored with H5Dwrite_chunk, the rest goes
// through H5Dwrite.  False, with nothing written, when the whole call
// should go through H5Dwrite.
bool write (h5::DataSet& ds, const h5::DataSpace& selection,
            const h5::DataType& mem_type, const void *buf);

} // namespace chunks
} // namespace tolvane

#endif
