// Dataset reads of remote files over parallel HTTP range requests.

#include "remote_read.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "chunks.h"
#include "remote.h"

namespace tolvane {
namespace remote_read {

namespace {

// Stored bytes held at once by a chunked read: bounds memory, and is
// large enough that a batch keeps every connection busy.
constexpr uint64_t batch_bytes = 64u << 20;
// Less contiguous data than this goes through the driver.
constexpr uint64_t min_contiguous_bytes = 256u << 10;

// Records in chunks::last_report that the read is left to HDF5 (path "hdf5") and why. It returns
// false, so each refusal in this file is a single return statement and the caller falls back to
// H5Dread.
bool
refuse (const std::string& why)
{
  chunks::last_report.path = "hdf5";
  chunks::last_report.reason = why;
  return false;
}

// The remote target of the file holding DS, or false for a local file.
bool
target_of (const h5::DataSet& ds, remote::target_t& t)
{
  // The first call passes no buffer, so it returns only the name's length without its terminator.
  // The string gets one byte more so HDF5 can write the terminator, and the resize drops it again.
  // A length of 0, or a failure, counts as a local file.
  ssize_t len = H5Fget_name (ds.getId (), nullptr, 0);
  if (len <= 0)
    return false;
  std::string name (len + 1, '\0');
  H5Fget_name (ds.getId (), &name[0], name.size ());
  name.resize (len);
  // is_url is tested first, so a local name never reaches lookup. A remote URL that was never
  // remembered also yields false.
  return remote::is_url (name) && remote::lookup (name, t);
}

// Bytes before HDF5's address 0: the user block.
uint64_t
base_address (const h5::DataSet& ds)
{
  // H5Iget_file_id and H5Fget_create_plist each return a new identifier, and both are closed here.
  // When either fails, the user block is taken as 0, so no base is added.
  hid_t file = H5Iget_file_id (ds.getId ());
  hid_t fcpl = file < 0 ? -1 : H5Fget_create_plist (file);
  hsize_t block = 0;
  if (fcpl >= 0)
    H5Pget_userblock (fcpl, &block);
  if (fcpl >= 0)
    H5Pclose (fcpl);
  if (file >= 0)
    H5Fclose (file);
  return block;
}

// Whether HDF5's chunk queries give addresses relative to the end of the
// user block (as 1.10 does) rather than file offsets: asked once of a file
// in memory with a user block and one chunk of a known pattern.  -1 when
// the two queries disagree or the test fails.
int
chunk_addresses_relative ()
{
#if H5_VERSION_GE(1, 10, 5)
  // 2 means not yet probed. Every answer, -1 included, is kept in the static, so later calls
  // return at once.
  static int answer = 2;
  if (answer != 2)
    return answer;
  answer = -1;
  char path[] = "/tmp/tolvane-chunk-address.XXXXXX";
  int fd = mkstemp (path);
  if (fd < 0)
    return answer;
  close (fd);
  constexpr hsize_t ub = 512, n = 64;
  uint8_t pattern[n];
  // Each byte is k * 37 + 11 modulo 256: 11, 48, 85 and so on. Because 37 is odd, all 64 bytes
  // differ, so a match at a wrong offset is unlikely.
  for (hsize_t k = 0; k < n; k++)
    pattern[k] = static_cast<uint8_t> (k * 37 + 11);
  haddr_t a1 = HADDR_UNDEF, a2 = HADDR_UNDEF;
  {
    // The handles are scoped to this block so that the file is closed, with its bytes on disk,
    // before it is read back below.
    h5::SilentErrors quiet;
    h5::PropertyList fcpl (H5Pcreate (H5P_FILE_CREATE));
    H5Pset_userblock (fcpl.getId (), ub);
    h5::Object file (H5Fcreate (path, H5F_ACC_TRUNC, fcpl.getId (), H5P_DEFAULT));
    h5::DataSetCreateProps dcpl;
    dcpl.setChunk ({n});
    h5::DataSpace space (std::vector<hsize_t> {n});
    h5::Object ds (file.getId () < 0 ? -1
                   : H5Dcreate2 (file.getId (), "d", H5T_NATIVE_UINT8,
                                 space.getId (), H5P_DEFAULT, dcpl.getId (),
                                 H5P_DEFAULT));
    hsize_t off = 0, off2 = 0, size = 0;
    unsigned mask = 0;
    // Both queries ask for the one chunk, by index 0 and by coordinate 0. Any failure leaves a1
    // undefined, so holds rejects it and the answer stays -1.
    if (ds.getId () < 0
        || H5Dwrite (ds.getId (), H5T_NATIVE_UINT8, H5S_ALL, H5S_ALL,
                     H5P_DEFAULT, pattern) < 0
        || H5Fflush (file.getId (), H5F_SCOPE_LOCAL) < 0
        || H5Dget_chunk_info (ds.getId (), space.getId (), 0, &off2, &mask,
                              &a1, &size) < 0
        || H5Dget_chunk_info_by_coord (ds.getId (), &off, &mask, &a2,
                                       &size) < 0)
      a1 = HADDR_UNDEF;
  }
  std::ifstream in (path, std::ios::binary);
  std::vector<char> image ((std::istreambuf_iterator<char> (in)),
                           std::istreambuf_iterator<char> ());
  unlink (path);
  auto holds = [&] (haddr_t at)
  {
    return at != HADDR_UNDEF && at + n <= image.size ()
           && std::memcmp (image.data () + at, pattern, n) == 0;
  };
  // Example: if the chunk is stored at file offset 2560, a query answer of 2048 is relative (2048
  // + 512 holds the pattern) and gives 1. An answer of 2560 gives 0.
  if (a1 == a2 && holds (a1 + ub))
    answer = 1;
  else if (a1 == a2 && holds (a1))
    answer = 0;
  return answer;
#else
  return -1;
#endif
}

// Fetching of the chunk pipeline: stored chunks come in batches of many
// parallel range requests, and each chunk is handed over in turn.
class chunk_fetcher
{
public:
  chunk_fetcher (const remote::target_t& t, uint64_t base)
    : m_target (t), m_base (base) { }

  // Numbers the chunks by c.g in LIST order, which is also the order of the batches. fetch must
  // come after prepare, because m_index.at throws for a chunk that was never listed.
  void prepare (const std::vector<chunks::stored_chunk>& list)
  {
    for (const chunks::stored_chunk& c : list)
      {
        m_index[c.g] = m_addr.size ();
        m_addr.push_back (c.addr);
        m_size.push_back (c.size);
      }
  }

  void fetch (chunks::stored_chunk& c, uint8_t *dst)
  {
    std::size_t i = m_index.at (c.g);
    // A chunk outside the loaded batch starts a new batch at its own position. Calls in list order
    // therefore cost one fetch per batch, while a call out of order reloads from that chunk
    // onwards.
    if (i < m_first || i >= m_first + m_at.size ())
      load_batch (i);
    std::memcpy (dst, m_buf.get () + m_at[i - m_first], c.size);
  }

private:
  void load_batch (std::size_t first)
  {
    m_first = first;
    m_at.clear ();
    uint64_t total = 0;
    std::size_t i = first;
    for (; i < m_addr.size (); i++)
      {
        // The first chunk is always taken, so a chunk larger than batch_bytes forms a batch of its
        // own. Example: chunks of 30, 30 and 30 MiB give batches of 60 and 30 MiB.
        if (total > 0 && total + m_size[i] > batch_bytes)
          break;
        m_at.push_back (total);
        total += m_size[i];
      }
    if (total > m_cap)
      {
        m_buf.reset (new uint8_t[total]);
        m_cap = total;
      }
    std::vector<remote::range_t> ranges (i - first);
    for (std::size_t k = first; k < i; k++)
      {
        remote::range_t& r = ranges[k - first];
        r.offset = m_base + m_addr[k];
        r.size = m_size[k];
        r.dst = m_buf.get () + m_at[k - first];
      }
    remote::fetch (m_target, ranges);
  }

  remote::target_t m_target;
  uint64_t m_base;
  std::map<std::size_t, std::size_t> m_index;
  std::vector<haddr_t> m_addr;
  std::vector<hsize_t> m_size;
  // m_first is the index into m_addr of the loaded batch's first chunk. m_at holds the offset in
  // m_buf of each chunk in that batch, and m_cap is m_buf's length in bytes.
  std::size_t m_first = 0;
  std::vector<uint64_t> m_at;
  std::unique_ptr<uint8_t[]> m_buf;
  uint64_t m_cap = 0;
};

bool
read_chunked (const h5::DataSet& ds, const h5::DataSpace& selection,
              const h5::DataType& mem_type, void *buf,
              const remote::target_t& t)
{
  uint64_t base = base_address (ds);
  if (base > 0)
    {
      int relative = chunk_addresses_relative ();
      if (relative < 0)
        return refuse ("chunk addresses after a user block");
      // The user block is added to chunk addresses only when the probe finds them relative to it.
      // When they are already file offsets, the base becomes 0.
      base = relative ? base : 0;
    }
  chunk_fetcher f (t, base);
  // chunks::read drives both lambdas. The fetcher needs prepare to have listed a chunk before
  // fetch asks for it.
  bool done = chunks::read (ds, selection, mem_type, buf,
                            [&] (const h5::DataSet&, chunks::stored_chunk& c,
                                 uint8_t *dst) { f.fetch (c, dst); },
                            [&] (const std::vector<chunks::stored_chunk>& list)
                            { f.prepare (list); });
  if (done)
    chunks::last_report.path = "http";
  return done;
}

// A contiguous dataset in the memory type it is stored in: the rows of the
// outermost dimension spanning the selection are fetched in parallel parts,
// and HDF5 gathers the selection from them.
bool
read_contiguous (const h5::DataSet& ds, const h5::DataSpace& selection,
                 const h5::DataType& mem_type, void *buf,
                 const remote::target_t& t)
{
  h5::DataType ftype = ds.getDataType ();
  H5T_class_t cls = H5Tget_class (ftype.getId ());
  // Bytes are copied to BUF exactly as stored, so only integer and float data whose memory type
  // equals the file type is taken. An error from H5Tequal (a negative result) counts as unequal.
  if ((cls != H5T_INTEGER && cls != H5T_FLOAT)
      || H5Tequal (ftype.getId (), mem_type.getId ()) <= 0)
    return refuse ("a conversion");
  haddr_t offset = H5Dget_offset (ds.getId ());
  if (offset == HADDR_UNDEF)
    return refuse ("no storage");
  hid_t sel = selection.getId ();
  int rank = H5Sget_simple_extent_ndims (sel);
  if (rank < 1)
    return refuse ("not a simple dataspace");
  std::vector<hsize_t> dims (rank), lo (rank), hi (rank);
  H5Sget_simple_extent_dims (sel, dims.data (), nullptr);
  hssize_t nsel = H5Sget_select_npoints (sel);
  if (nsel < 1 || H5Sget_select_bounds (sel, lo.data (), hi.data ()) < 0)
    return refuse ("empty");
  std::size_t esize = H5Tget_size (mem_type.getId ());
  // row is the number of bytes per index of the outermost dimension. Example: dims {1000, 200, 3}
  // of 8-byte floats give a row of 4800 bytes. Rows 10 to 59 then span 240000 bytes, which is
  // under min_contiguous_bytes, so that read is refused.
  uint64_t row = esize;
  for (int d = 1; d < rank; d++)
    row *= dims[d];
  uint64_t rows = hi[0] - lo[0] + 1;
  uint64_t span = rows * row;
  if (span < min_contiguous_bytes)
    return refuse ("too small");

  uint64_t first = offset + lo[0] * row;
  // When the selected points fill the whole span, the selection is made of whole rows and the
  // fetched bytes are already in BUF's order. Example: all 600 elements of rows 10 to 109 give
  // 60000 points * 8 = 480000, which equals the span.
  bool whole = H5Sget_select_type (sel) == H5S_SEL_ALL
               || static_cast<uint64_t> (nsel) * esize == span;
  if (whole)
    remote::fetch (t, remote::parts (first, span, static_cast<uint8_t *> (buf)));
  else
    {
      std::unique_ptr<uint8_t[]> stage (new uint8_t[span]);
      remote::fetch (t, remote::parts (first, span, stage.get ()));
      // The selection moved to the fetched rows.
      std::vector<hsize_t> sub = dims;
      sub[0] = rows;
      h5::DataSpace space (sub);
      std::vector<hsize_t> start (rank), stride (rank), count (rank), block (rank);
      if (H5Sget_regular_hyperslab (sel, start.data (), stride.data (),
                                    count.data (), block.data ()) < 0)
        h5::raise<h5::DataSetException> ("Unable to read the dataset");
      // The staged buffer begins at row lo[0], so the selection's rows shift down by that much: a
      // start of 10 with lo[0] of 10 becomes 0.
      start[0] -= lo[0];
      if (H5Sselect_hyperslab (space.getId (), H5S_SELECT_SET, start.data (),
                               stride.data (), count.data (), block.data ()) < 0
          || H5Dgather (space.getId (), stage.get (), mem_type.getId (),
                        nsel * esize, buf, nullptr, nullptr) < 0)
        h5::raise<h5::DataSetException> ("Unable to read the dataset");
    }
  chunks::last_report.path = "http";
  chunks::last_report.threads = 0;
  chunks::last_report.chunks = 0;
  return true;
}

} // namespace

bool
read (const h5::DataSet& ds, const h5::DataSpace& selection,
      const h5::DataType& mem_type, void *buf)
{
  remote::target_t t;
  if (! target_of (ds, t))
    return chunks::read (ds, selection, mem_type, buf);
  chunks::last_report = chunks::report_t ();
  h5::PropertyList dcpl = ds.getCreatePropertyList ();
  H5D_layout_t layout = H5Pget_layout (dcpl.getId ());
  if (layout == H5D_CHUNKED)
    return read_chunked (ds, selection, mem_type, buf, t);
  if (layout == H5D_CONTIGUOUS)
    {
      H5S_sel_type st = H5Sget_select_type (selection.getId ());
      // Only whole selections and regular hyperslabs are taken, because read_contiguous rebuilds
      // the selection with H5Sget_regular_hyperslab.
      if (st != H5S_SEL_ALL
          && ! (st == H5S_SEL_HYPERSLABS
                && H5Sis_regular_hyperslab (selection.getId ()) > 0))
        return refuse ("selection");
      return read_contiguous (ds, selection, mem_type, buf, t);
    }
  // Any other layout, and a failed layout query, ends here with the reason "compact".
  return refuse ("compact");
}

} // namespace remote_read
} // namespace tolvane
