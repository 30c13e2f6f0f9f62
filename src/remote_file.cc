// The read-only file driver of remote files.

#include "remote_file.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "remote.h"

namespace tolvane {
namespace remote_file {

namespace {

constexpr uint64_t block_bytes = 64u << 10;
// The open's one request: the superblock and, in most files, the root
// group, the first objects' headers and the top of the chunk indexes.
constexpr uint64_t head_bytes = 4 * block_bytes;
// Blocks kept; past this the cache starts again.
constexpr std::size_t cache_blocks = 256;

// A file's state beside the part HDF5 sees.
struct state_t
{
  remote::target_t target;
  uint64_t eof = 0;
  haddr_t eoa = 0;
  std::mutex lock;
  std::map<uint64_t, std::vector<uint8_t>> blocks;

  // Block K's bytes: fewer than block_bytes at the end of the file.
  uint64_t block_size (uint64_t k) const
  {
    return std::min (block_bytes, eof - k * block_bytes);
  }
};

// HDF5 allocates nothing for a driver's files: the driver's own struct
// begins with H5FD_t, which HDF5 fills in.
struct file_t
{
  H5FD_t pub;
  state_t *state;
};

state_t&
state_of (const H5FD_t *f)
{
  return *reinterpret_cast<const file_t *> (f)->state;
}

// What an open of remote_file::open fetched ahead, handed to the driver's
// open callback by URL.
struct head_t
{
  remote::target_t target;
  uint64_t size = 0;
  std::vector<uint8_t> bytes;
};

std::mutex heads_lock;
std::map<std::string, head_t> heads;

// The first head_bytes of T's file, by one request.
head_t
first_bytes (const remote::target_t& t)
{
  head_t h;
  h.target = t;
  h.bytes.resize (head_bytes);
  uint64_t got = 0;
  h.size = remote::fetch_head (t, h.bytes.data (), head_bytes, got);
  h.bytes.resize (got);
  return h;
}

// The head fetched for URL by remote_file::open, or a new one.
head_t
take_head (const std::string& url)
{
  {
    std::lock_guard<std::mutex> lock (heads_lock);
    auto it = heads.find (url);
    if (it != heads.end ())
      {
        head_t h = std::move (it->second);
        heads.erase (it);
        return h;
      }
  }
  // Opened by HDF5 itself, as the target of an external link: a location
  // known from an earlier open keeps its credentials, with this call's
  // deadline.
  remote::target_t t = remote::resolve (url), known;
  if (remote::lookup (url, known))
    {
      t.cred = known.cred;
      t.region = known.region;
      t.shown = known.shown;
    }
  remote::remember (t);
  return first_bytes (t);
}

// ------------------------------------------------------------ callbacks

H5FD_t *
driver_open (const char *name, unsigned flags, hid_t, haddr_t)
{
  if (flags & (H5F_ACC_RDWR | H5F_ACC_TRUNC | H5F_ACC_CREAT | H5F_ACC_EXCL))
    {
      h5::push_error ("remote files are read-only");
      return nullptr;
    }
  // HDF5 hands the driver of a remote file the targets of its external
  // links, first as they are written: only remote locations are read, so
  // that a remote file never reaches a local one or an unnamed host.
  if (! remote::is_url (name))
    {
      h5::push_error (std::string ("not a remote location: ") + name);
      return nullptr;
    }
  try
    {
      head_t h = take_head (name);
      std::unique_ptr<state_t> s (new state_t);
      s->target = h.target;
      s->eof = h.size;
      for (uint64_t at = 0; at < h.bytes.size (); at += block_bytes)
        {
          uint64_t n = s->block_size (at / block_bytes);
          if (at + n > h.bytes.size ())
            break;
          s->blocks[at / block_bytes].assign (h.bytes.begin () + at,
                                              h.bytes.begin () + at + n);
        }
      file_t *f = new file_t ();
      f->state = s.release ();
      return &f->pub;
    }
  catch (const std::exception& e)
    {
      h5::push_error (e.what ());
      return nullptr;
    }
}

herr_t
driver_close (H5FD_t *f)
{
  file_t *file = reinterpret_cast<file_t *> (f);
  delete file->state;
  delete file;
  return 0;
}

int
driver_cmp (const H5FD_t *a, const H5FD_t *b)
{
  return state_of (a).target.url.compare (state_of (b).target.url);
}

herr_t
driver_query (const H5FD_t *, unsigned long *flags)
{
  // Sieving turns many small reads of contiguous data into a few.
  *flags = H5FD_FEAT_DATA_SIEVE;
#ifdef H5FD_FEAT_DEFAULT_VFD_COMPATIBLE
  *flags |= H5FD_FEAT_DEFAULT_VFD_COMPATIBLE;
#endif
  return 0;
}

haddr_t
driver_get_eoa (const H5FD_t *f, H5FD_mem_t)
{
  return state_of (f).eoa;
}

herr_t
driver_set_eoa (H5FD_t *f, H5FD_mem_t, haddr_t addr)
{
  state_of (f).eoa = addr;
  return 0;
}

haddr_t
driver_get_eof (const H5FD_t *f, H5FD_mem_t)
{
  return state_of (f).eof;
}

// Whether every block of bytes [ADDR, ADDR + N) is in the cache.
bool
cached (const state_t& s, uint64_t addr, uint64_t n)
{
  for (uint64_t k = addr / block_bytes; k <= (addr + n - 1) / block_bytes; k++)
    if (! s.blocks.count (k))
      return false;
  return true;
}

// Bytes [ADDR, ADDR + N) of the file, all before its end, through the
// block cache: the blocks missing are fetched together.
void
read_cached (state_t& s, uint64_t addr, uint64_t n, uint8_t *out)
{
  uint64_t first = addr / block_bytes, last = (addr + n - 1) / block_bytes;
  auto missing_blocks = [&] ()
  {
    std::vector<uint64_t> list;
    for (uint64_t k = first; k <= last; k++)
      if (! s.blocks.count (k))
        list.push_back (k);
    return list;
  };
  std::vector<uint64_t> missing = missing_blocks ();
  if (! missing.empty () && s.blocks.size () + missing.size () > cache_blocks)
    {
      // Starting again drops blocks of this read too.
      s.blocks.clear ();
      missing = missing_blocks ();
    }
  if (! missing.empty ())
    {
      std::map<uint64_t, std::vector<uint8_t>> fresh;
      std::vector<remote::range_t> ranges;
      for (uint64_t k : missing)
        {
          std::vector<uint8_t>& b = fresh[k];
          b.resize (s.block_size (k));
          remote::range_t r;
          r.offset = k * block_bytes;
          r.size = b.size ();
          r.dst = b.data ();
          ranges.push_back (r);
        }
      remote::fetch (s.target, ranges);
      for (auto& kb : fresh)
        s.blocks[kb.first] = std::move (kb.second);
    }
  for (uint64_t k = first; k <= last; k++)
    {
      const std::vector<uint8_t>& b = s.blocks.at (k);
      uint64_t lo = std::max (addr, k * block_bytes);
      uint64_t hi = std::min (addr + n, k * block_bytes + b.size ());
      std::memcpy (out + (lo - addr), b.data () + (lo - k * block_bytes), hi - lo);
    }
}

herr_t
driver_read (H5FD_t *f, H5FD_mem_t type, hid_t, haddr_t addr, size_t size,
             void *buffer)
{
  state_t& s = state_of (f);
  uint8_t *out = static_cast<uint8_t *> (buffer);
  try
    {
      std::lock_guard<std::mutex> lock (s.lock);
      // Bytes past the end of the file read as zeros, as with local files.
      uint64_t end = addr + size;
      uint64_t stored_end = std::min<uint64_t> (end, s.eof);
      if (stored_end < end)
        std::memset (out + (std::max<uint64_t> (stored_end, addr) - addr), 0,
                     end - std::max<uint64_t> (stored_end, addr));
      if (addr >= stored_end)
        return 0;
      uint64_t n = stored_end - addr;
      if (type == H5FD_MEM_DRAW && n >= block_bytes && ! cached (s, addr, n))
        remote::fetch (s.target, remote::parts (addr, n, out));
      else
        read_cached (s, addr, n, out);
      return 0;
    }
  catch (const std::exception& e)
    {
      h5::push_error (e.what ());
      return -1;
    }
}

herr_t
driver_write (H5FD_t *, H5FD_mem_t, hid_t, haddr_t, size_t, const void *)
{
  h5::push_error ("remote files are read-only");
  return -1;
}

H5FD_class_t
driver_class ()
{
  H5FD_class_t c;
  std::memset (&c, 0, sizeof c);
#ifdef H5FD_CLASS_VERSION
  c.version = H5FD_CLASS_VERSION;
  // Identifiers from 256 are for drivers outside the library.
  c.value = static_cast<H5FD_class_value_t> (467);
#endif
  c.name = "tolvane_http";
  c.maxaddr = (static_cast<haddr_t> (1) << 62) - 1;
  c.fc_degree = H5F_CLOSE_WEAK;
  c.open = driver_open;
  c.close = driver_close;
  c.cmp = driver_cmp;
  c.query = driver_query;
  c.get_eoa = driver_get_eoa;
  c.set_eoa = driver_set_eoa;
  c.get_eof = driver_get_eof;
  c.read = driver_read;
  c.write = driver_write;
  const H5FD_mem_t map[H5FD_MEM_NTYPES] = H5FD_FLMAP_DICHOTOMY;
  std::copy (map, map + H5FD_MEM_NTYPES, c.fl_map);
  return c;
}

// The driver's identifier, registered on first use.
hid_t
driver_id ()
{
  static const H5FD_class_t cls = driver_class ();
  static std::mutex lock;
  static hid_t id = H5I_INVALID_HID;
  std::lock_guard<std::mutex> guard (lock);
  if (id < 0 || H5Iis_valid (id) <= 0)
    id = H5FDregister (&cls);
  return id;
}

// Remote names open through this subsystem as soon as the module loads.
struct install_opener
{
  install_opener () { h5::set_remote_opener (open); }
} installed;

} // namespace

hid_t
open (const std::string& name)
{
  remote::target_t t = remote::resolve (name);
  head_t h = first_bytes (t);
  remote::remember (t);
  hid_t driver = driver_id ();
  h5::PropertyList fapl (H5Pcreate (H5P_FILE_ACCESS));
  if (driver < 0 || fapl.getId () < 0
      || H5Pset_driver (fapl.getId (), driver, nullptr) < 0)
    h5::raise<h5::FileException> ("Unable to set up the remote file driver for " + t.shown);
  {
    std::lock_guard<std::mutex> lock (heads_lock);
    heads[t.url] = std::move (h);
  }
  hid_t id = H5Fopen (t.url.c_str (), H5F_ACC_RDONLY, fapl.getId ());
  {
    std::lock_guard<std::mutex> lock (heads_lock);
    heads.erase (t.url);
  }
  if (id < 0)
    h5::raise<h5::FileException> ("Unable to open file " + t.shown);
  return id;
}

} // namespace remote_file
} // namespace tolvane
