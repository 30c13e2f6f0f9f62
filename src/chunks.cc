// Chunk pipeline: the filters deflate, shuffle and Fletcher32 applied by the
// module itself on a pool of worker threads, around H5Dread_chunk and
// H5Dwrite_chunk called from the calling thread.

#include "chunks.h"
#include "codec.h"

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tolvane {
namespace chunks {

report_t last_report;

unsigned
thread_count ()
{
  const char *env = std::getenv ("TOLVANE_NUM_THREADS");
  if (env && *env)
    {
      char *end = nullptr;
      long n = std::strtol (env, &end, 10);
      if (end && *end == '\0' && n >= 1)
        return static_cast<unsigned> (std::min (n, 256L));
    }
  long n = sysconf (_SC_NPROCESSORS_ONLN);
  return n >= 1 ? static_cast<unsigned> (std::min (n, 256L)) : 1;
}

namespace {

// Less decoded or encoded data than this goes through HDF5 alone: the
// threads would not pay for themselves.
constexpr uint64_t min_pipeline_bytes = 64 * 1024;

using bytes_t = std::unique_ptr<uint8_t[]>;

struct filter_t
{
  H5Z_filter_t id;
  std::vector<unsigned> cd;
};

// One dimension of a selection as the chunks see it.  For every chunk
// holding a selected element: its chunk index, the first selected index
// within it, the selected count and the first output index.
struct axis_t
{
  hsize_t start = 0, stride = 1, count = 0, extent = 0, chunk = 0;
  std::vector<hsize_t> index, local, n, out;
};

struct plan_t
{
  std::string name;
  std::size_t rank = 0;
  std::size_t esize = 0;
  bool swap = false;
  std::vector<filter_t> filters;
  std::vector<axis_t> axes;
  std::size_t chunk_elems = 1;
  std::size_t chunk_bytes = 0;
  std::vector<uint8_t> fill;     // one element in memory type
  bool fill_known = false;
  std::vector<hsize_t> out_stride; // elements, C order over the counts
};

struct fail : std::runtime_error
{
  using std::runtime_error::runtime_error;
};

bool
refuse (const std::string& why)
{
  last_report.reason = why;
  return false;
}

// Byte order handling of FILE_TYPE read as MEM_TYPE: 0 none, 1 swap, -1 a
// conversion the pipeline does not do.
int
order_relation (hid_t file_type, hid_t mem_type)
{
  if (H5Tequal (file_type, mem_type) > 0)
    return 0;
  H5T_class_t c = H5Tget_class (file_type);
  if ((c != H5T_INTEGER && c != H5T_FLOAT) || H5Tget_class (mem_type) != c
      || H5Tget_size (file_type) != H5Tget_size (mem_type))
    return -1;
  hid_t copy = H5Tcopy (file_type);
  if (copy < 0)
    return -1;
  bool same = H5Tset_order (copy, H5Tget_order (mem_type)) >= 0
              && H5Tequal (copy, mem_type) > 0;
  H5Tclose (copy);
  if (! same)
    return -1;
  return H5Tget_size (mem_type) > 1 ? 1 : 0;
}

std::string
dataset_name (hid_t id)
{
  ssize_t len = H5Iget_name (id, nullptr, 0);
  if (len <= 0)
    return "?";
  std::vector<char> name (len + 1, '\0');
  H5Iget_name (id, name.data (), name.size ());
  return std::string (name.data (), len);
}

#if H5_VERSION_GE(1, 10, 5)
// The filters of the dataset creation property list PL into P, or false
// when one is not deflate, shuffle or Fletcher32.
bool
plan_filters (hid_t pl, bool writing, plan_t& p, bool unfiltered_ok)
{
  int nf = H5Pget_nfilters (pl);
  // Unfiltered chunks are left to HDF5, unless the caller fetches them.
  if ((nf < 1 && ! unfiltered_ok) || nf > 32)
    return refuse ("no filters");
  bool deflate = false;
  for (int k = 0; k < nf; k++)
    {
      unsigned flags = 0, conf = 0;
      std::size_t ncd = 8;
      unsigned cd[8] = {0};
      char fname[64];
      H5Z_filter_t f = H5Pget_filter2 (pl, k, &flags, &ncd, cd, sizeof fname,
                                       fname, &conf);
      if (f != H5Z_FILTER_DEFLATE && f != H5Z_FILTER_SHUFFLE
          && f != H5Z_FILTER_FLETCHER32)
        return refuse ("a filter other than deflate, shuffle and fletcher32");
      if (f == H5Z_FILTER_DEFLATE)
        {
          if (deflate || ncd < 1 || cd[0] > 9)
            return refuse ("unusual deflate parameters");
          deflate = true;
        }
      if (f == H5Z_FILTER_SHUFFLE && (ncd < 1 || cd[0] < 1))
        return refuse ("shuffle without element size");
      p.filters.push_back ({f, std::vector<unsigned> (cd, cd + std::min<std::size_t> (ncd, 8))});
    }
  if (writing && ! deflate)
    return refuse ("no deflate filter");
  return true;
}

// The axes of SELECTION (all, or a regular hyperslab of blocks of one) in
// chunks of CDIMS into P, or false.
bool
plan_axes (const h5::DataSpace& selection, const std::vector<hsize_t>& cdims,
           bool writing, plan_t& p)
{
  std::size_t rank = p.rank;
  hid_t sel = selection.getId ();
  std::vector<hsize_t> dims (rank), start (rank, 0), stride (rank, 1),
                       count (rank), block (rank, 1);
  H5Sget_simple_extent_dims (sel, dims.data (), nullptr);
  H5S_sel_type st = H5Sget_select_type (sel);
  if (st == H5S_SEL_ALL)
    count = dims;
  else if (st == H5S_SEL_HYPERSLABS && H5Sis_regular_hyperslab (sel) > 0)
    {
      if (H5Sget_regular_hyperslab (sel, start.data (), stride.data (),
                                    count.data (), block.data ()) < 0)
        return refuse ("hyperslab query failed");
      for (std::size_t d = 0; d < rank; d++)
        if (block[d] != 1)
          return refuse ("hyperslab blocks");
    }
  else
    return refuse ("selection");

  p.axes.resize (rank);
  p.chunk_elems = 1;
  for (std::size_t d = 0; d < rank; d++)
    {
      axis_t& a = p.axes[d];
      a.start = start[d];
      a.stride = stride[d];
      a.count = count[d];
      a.extent = dims[d];
      a.chunk = cdims[d];
      if (a.chunk < 1 || a.count < 1)
        return refuse ("empty");
      if (writing && a.stride != 1 && a.count > 1)
        return refuse ("strided write");
      p.chunk_elems *= a.chunk;
    }
  p.out_stride.assign (rank, 1);
  for (std::size_t d = rank - 1; d-- > 0; )
    p.out_stride[d] = p.out_stride[d + 1] * count[d + 1];
  return true;
}

// The fill value of PL in MEM_TYPE into P, when chunks never written have
// one.
void
plan_fill (hid_t pl, const h5::DataType& mem_type, plan_t& p)
{
  p.fill.assign (p.esize, 0);
  H5D_fill_value_t status;
  if (H5Pfill_value_defined (pl, &status) >= 0
      && status != H5D_FILL_VALUE_UNDEFINED)
    {
      H5D_fill_time_t when;
      p.fill_known = H5Pget_fill_time (pl, &when) >= 0
                     && when != H5D_FILL_TIME_NEVER
                     && H5Pget_fill_value (pl, mem_type.getId (),
                                           p.fill.data ()) >= 0;
    }
}
#endif

// The plan of a transfer, or false when the pipeline does not apply.
bool
make_plan (const h5::DataSet& ds, const h5::DataSpace& selection,
           const h5::DataType& mem_type, bool writing, plan_t& p,
           bool unfiltered_ok = false)
{
#if ! H5_VERSION_GE(1, 10, 5)
  (void) ds; (void) selection; (void) mem_type; (void) writing; (void) p;
  (void) unfiltered_ok;
  return refuse ("HDF5 before 1.10.5 has no chunk queries");
#else
  h5::PropertyList dcpl = ds.getCreatePropertyList ();
  hid_t pl = dcpl.getId ();
  if (H5Pget_layout (pl) != H5D_CHUNKED)
    return refuse ("not chunked");
  int rank = H5Sget_simple_extent_ndims (selection.getId ());
  if (rank < 1)
    return refuse ("not a simple dataspace");
  p.rank = rank;
  std::vector<hsize_t> cdims = ds.getChunkDims (rank);
  if (cdims.empty ())
    return refuse ("no chunk extents");
  if (! plan_filters (pl, writing, p, unfiltered_ok))
    return false;

  h5::DataType ftype = ds.getDataType ();
  int order = order_relation (ftype.getId (), mem_type.getId ());
  if (order < 0)
    return refuse ("a conversion other than byte order");
  p.swap = order == 1;
  p.esize = H5Tget_size (mem_type.getId ());
  if (p.esize < 1 || p.esize > 64)
    return refuse ("element size");
  if (! plan_axes (selection, cdims, writing, p))
    return false;
  p.chunk_bytes = p.chunk_elems * p.esize;
  plan_fill (pl, mem_type, p);
  p.name = dataset_name (ds.getId ());
  return true;
#endif
}

// The chunks with selected elements along axis A (reads: all of them).
void
index_axis (axis_t& a)
{
  hsize_t last = a.start + (a.count - 1) * a.stride;
  for (hsize_t q = a.start / a.chunk; q <= last / a.chunk; q++)
    {
      hsize_t lo = q * a.chunk;
      hsize_t hi = std::min (lo + a.chunk, a.extent) - 1;
      hsize_t k = lo <= a.start ? 0 : (lo - a.start + a.stride - 1) / a.stride;
      hsize_t first = a.start + k * a.stride;
      if (k >= a.count || first > hi)
        continue;
      hsize_t kn = std::min (a.count - 1, (hi - a.start) / a.stride) - k + 1;
      a.index.push_back (q);
      a.local.push_back (first - lo);
      a.n.push_back (kn);
      a.out.push_back (k);
    }
}

// Per-dimension positions of job I in the grid of chunks.
void
job_coords (const plan_t& p, std::size_t i, std::vector<std::size_t>& at)
{
  at.resize (p.rank);
  for (std::size_t d = p.rank; d-- > 0; )
    {
      std::size_t m = p.axes[d].index.size ();
      at[d] = i % m;
      i /= m;
    }
}

// The message of a corrupt chunk of job position AT: the chunk is named by
// its first element, in Octave order and 1-based.
std::string
corrupt_message (const plan_t& p, const std::vector<std::size_t>& at,
                 const std::string& why)
{
  std::string s = "h5read: dataset " + p.name + ": corrupt chunk at (";
  for (std::size_t d = p.rank; d-- > 0; )
    {
      const axis_t& a = p.axes[d];
      s += std::to_string (a.index[at[d]] * a.chunk + 1);
      if (d > 0)
        s += ",";
    }
  return s + "): " + why;
}

// ------------------------------------------------------------ element moves

// Unshuffles N elements of ES (2, 4 or 8) bytes from the byte planes at SRC,
// PLANES bytes apart, into DST; 16 elements at a time where there is SSE2.
template <std::size_t ES>
void
unshuffle_run (uint8_t *dst, const uint8_t *src, std::size_t n,
               std::size_t planes)
{
  std::size_t j = 0;
#if defined(__SSE2__)
  for (; j + 16 <= n; j += 16)
    {
      __m128i *out = reinterpret_cast<__m128i *> (dst + j * ES);
      // Byte pairs of two planes, then groups of four, then of eight.
      __m128i b1[ES];
      for (std::size_t p = 0; p < ES; p += 2)
        {
          __m128i x = _mm_loadu_si128 (reinterpret_cast<const __m128i *> (src + p * planes + j));
          __m128i y = _mm_loadu_si128 (reinterpret_cast<const __m128i *> (src + (p + 1) * planes + j));
          b1[p] = _mm_unpacklo_epi8 (x, y);
          b1[p + 1] = _mm_unpackhi_epi8 (x, y);
        }
      if constexpr (ES == 2)
        {
          _mm_storeu_si128 (out, b1[0]);
          _mm_storeu_si128 (out + 1, b1[1]);
        }
      else
        {
          __m128i b2[ES];
          for (std::size_t p = 0; p < ES; p += 4)
            for (std::size_t h = 0; h < 2; h++)
              {
                b2[p + 2 * h] = _mm_unpacklo_epi16 (b1[p + h], b1[p + 2 + h]);
                b2[p + 2 * h + 1] = _mm_unpackhi_epi16 (b1[p + h], b1[p + 2 + h]);
              }
          if constexpr (ES == 4)
            for (std::size_t k = 0; k < 4; k++)
              _mm_storeu_si128 (out + k, b2[k]);
          else
            for (std::size_t q = 0; q < 4; q++)
              {
                _mm_storeu_si128 (out + 2 * q, _mm_unpacklo_epi32 (b2[q], b2[4 + q]));
                _mm_storeu_si128 (out + 2 * q + 1, _mm_unpackhi_epi32 (b2[q], b2[4 + q]));
              }
        }
    }
#endif
  for (; j < n; j++)
    for (std::size_t b = 0; b < ES; b++)
      dst[j * ES + b] = src[b * planes + j];
}

// Moves N elements between the Octave array ARR (contiguous) and chunk
// elements CI, CI + STEP, ... of CHUNK.  Shuffled chunks keep byte B of
// element J at B * PLANES + J; SWAP reverses the bytes of each element.
template <std::size_t ES, bool Gather, bool Shuffled, bool Swap>
void
move_run (uint8_t *arr, uint8_t *chunk, std::size_t ci, std::size_t step,
          std::size_t n, std::size_t es_rt, std::size_t planes)
{
  const std::size_t es = ES ? ES : es_rt;
  if constexpr (Shuffled && ! Swap && ! Gather && (ES == 2 || ES == 4 || ES == 8))
    if (step == 1)
      {
        unshuffle_run<ES> (arr, chunk + ci, n, planes);
        return;
      }
  if (! Shuffled && ! Swap && step == 1)
    {
      if (Gather)
        std::memcpy (chunk + ci * es, arr, n * es);
      else
        std::memcpy (arr, chunk + ci * es, n * es);
      return;
    }
  for (std::size_t j = 0; j < n; j++)
    {
      std::size_t e = ci + j * step;
      uint8_t *a = arr + j * es;
      for (std::size_t b = 0; b < es; b++)
        {
          std::size_t ab = Swap ? es - 1 - b : b;
          uint8_t *c = Shuffled ? chunk + b * planes + e : chunk + e * es + b;
          if (Gather)
            *c = a[ab];
          else
            a[ab] = *c;
        }
    }
}

using run_fn = void (*) (uint8_t *, uint8_t *, std::size_t, std::size_t,
                         std::size_t, std::size_t, std::size_t);

template <bool Gather, bool Shuffled, bool Swap>
run_fn
pick_size (std::size_t es)
{
  switch (es)
    {
    case 1: return move_run<1, Gather, Shuffled, false>;
    case 2: return move_run<2, Gather, Shuffled, Swap>;
    case 4: return move_run<4, Gather, Shuffled, Swap>;
    case 8: return move_run<8, Gather, Shuffled, Swap>;
    default: return move_run<0, Gather, Shuffled, Swap>;
    }
}

run_fn
pick_run (std::size_t es, bool gather, bool shuffled, bool swap)
{
  if (gather)
    return swap ? pick_size<true, false, true> (es) : pick_size<true, false, false> (es);
  if (shuffled)
    return swap ? pick_size<false, true, true> (es) : pick_size<false, true, false> (es);
  return swap ? pick_size<false, false, true> (es) : pick_size<false, false, false> (es);
}

// Moves the selected part of the chunk of job position AT between CHUNK and
// the Octave array ARR.
void
move_chunk (const plan_t& p, const std::vector<std::size_t>& at,
            uint8_t *arr, uint8_t *chunk, run_fn run, std::size_t planes)
{
  std::size_t R = p.rank;
  std::vector<hsize_t> k (R, 0);
  const axis_t& last = p.axes[R - 1];
  std::size_t li = at[R - 1];
  for (;;)
    {
      std::size_t ci = 0, oi = 0;
      for (std::size_t d = 0; d < R; d++)
        {
          const axis_t& a = p.axes[d];
          std::size_t i = at[d];
          ci = ci * a.chunk + a.local[i] + k[d] * a.stride;
          oi += (a.out[i] + k[d]) * p.out_stride[d];
        }
      run (arr + oi * p.esize, chunk, ci, last.stride, last.n[li], p.esize,
           planes);
      std::size_t d = R - 1;
      for (;;)
        {
          if (d == 0)
            return;
          d--;
          if (++k[d] < p.axes[d].n[at[d]])
            break;
          k[d] = 0;
        }
    }
}

// --------------------------------------------------------------- filters

uint32_t
fletcher32 (const uint8_t *data, std::size_t len_bytes)
{
  std::size_t len = len_bytes / 2;
  uint32_t sum1 = 0, sum2 = 0;
  while (len)
    {
      std::size_t tlen = len > 360 ? 360 : len;
      len -= tlen;
      do
        {
          sum1 += (static_cast<uint32_t> (data[0]) << 8) | data[1];
          data += 2;
          sum2 += sum1;
        }
      while (--tlen);
      sum1 = (sum1 & 0xffff) + (sum1 >> 16);
      sum2 = (sum2 & 0xffff) + (sum2 >> 16);
    }
  if (len_bytes % 2)
    {
      sum1 += static_cast<uint32_t> (*data) << 8;
      sum2 += sum1;
      sum1 = (sum1 & 0xffff) + (sum1 >> 16);
      sum2 = (sum2 & 0xffff) + (sum2 >> 16);
    }
  sum1 = (sum1 & 0xffff) + (sum1 >> 16);
  sum2 = (sum2 & 0xffff) + (sum2 >> 16);
  return (sum2 << 16) | sum1;
}

// HDF5's shuffle of N bytes of elements of ES bytes; trailing bytes that
// make no whole element stay in place.
void
shuffle (const uint8_t *src, uint8_t *dst, std::size_t n, std::size_t es,
         bool inverse)
{
  std::size_t ne = es > 1 ? n / es : 0;
  for (std::size_t b = 0; b < es && ne > 0; b++)
    for (std::size_t i = 0; i < ne; i++)
      {
        if (inverse)
          dst[i * es + b] = src[b * ne + i];
        else
          dst[b * ne + i] = src[i * es + b];
      }
  std::memcpy (dst + ne * es, src + ne * es, n - ne * es);
}

// Per-worker scratch buffers of CAP bytes, the second one only once a
// filter needs it, and the worker's codecs.
struct scratch_t
{
  explicit scratch_t (const codec::choice& c) : codecs (c) { }
  bytes_t a, b;
  std::size_t cap = 0;
  codec::kit codecs;
  void ensure (std::size_t n)
  {
    if (cap >= n)
      return;
    a.reset (new uint8_t[n]);
    b.reset ();
    cap = n;
  }
  // The scratch buffer that CUR is not.
  uint8_t *other (const uint8_t *cur)
  {
    if (cur == a.get ())
      {
        if (! b)
          b.reset (new uint8_t[cap]);
        return b.get ();
      }
    return a.get ();
  }
};

// One thread: PRE, WORK and POST of each job in turn on the calling thread.
void
run_inline (std::size_t n, const std::function<void (std::size_t)>& pre,
            const std::function<void (std::size_t, unsigned)>& work,
            const std::function<void (std::size_t)>& post)
{
  for (std::size_t i = 0; i < n; i++)
    {
      pre (i);
      try
        {
          work (i, 0);
        }
      catch (const std::exception& e)
        {
          throw h5::DataSetException (*e.what () ? e.what ()
                                      : "failure in a worker thread");
        }
      post (i);
    }
}

// Worker pool: PRE (i) and POST (i) run on the calling thread in the order
// of i, WORK (i, w) on worker w; at most WINDOW jobs are between their PRE
// and their POST.  The first failure of a worker is raised here after every
// worker has been joined.
void
run_jobs (std::size_t n, unsigned threads, std::size_t window,
          const std::function<void (std::size_t)>& pre,
          const std::function<void (std::size_t, unsigned)>& work,
          const std::function<void (std::size_t)>& post)
{
  if (threads == 1)
    {
      run_inline (n, pre, work, post);
      return;
    }
  std::mutex m;
  std::condition_variable cv_job, cv_done;
  std::deque<std::size_t> queue;
  std::vector<char> done (n, 0);
  bool stop = false, failed = false;
  std::string error;
  std::vector<std::thread> workers;

  struct joiner
  {
    std::function<void ()> f;
    ~joiner () { f (); }
  } join_all {[&] ()
  {
    {
      std::lock_guard<std::mutex> l (m);
      stop = true;
    }
    cv_job.notify_all ();
    for (std::thread& t : workers)
      if (t.joinable ())
        t.join ();
  }};

  auto worker = [&] (unsigned w)
  {
    for (;;)
      {
        std::size_t i;
        bool skip;
        {
          std::unique_lock<std::mutex> l (m);
          cv_job.wait (l, [&] { return stop || ! queue.empty (); });
          if (stop)
            return;
          i = queue.front ();
          queue.pop_front ();
          skip = failed;
        }
        std::string err;
        if (! skip)
          try
            {
              work (i, w);
            }
          catch (const std::exception& e)
            {
              err = e.what ();
              if (err.empty ())
                err = "failure in a worker thread";
            }
          catch (...)
            {
              err = "failure in a worker thread";
            }
        {
          std::lock_guard<std::mutex> l (m);
          if (! err.empty () && ! failed)
            {
              failed = true;
              error = err;
            }
          done[i] = 1;
        }
        cv_done.notify_all ();
      }
  };
  try
    {
      for (unsigned w = 0; w < threads; w++)
        workers.emplace_back (worker, w);
    }
  catch (const std::system_error& e)
    {
      if (workers.empty ())
        throw h5::DataSetException (std::string ("Unable to start worker threads: ") + e.what ());
    }

  std::size_t next_pre = 0, next_post = 0;
  while (next_post < n)
    {
      bool ready, bad;
      {
        std::lock_guard<std::mutex> l (m);
        ready = done[next_post];
        bad = failed;
      }
      if (bad)
        break;
      if (ready)
        {
          post (next_post++);
          continue;
        }
      if (next_pre < n && next_pre - next_post < window)
        {
          pre (next_pre);
          {
            std::lock_guard<std::mutex> l (m);
            queue.push_back (next_pre);
          }
          cv_job.notify_one ();
          next_pre++;
          continue;
        }
      std::unique_lock<std::mutex> l (m);
      cv_done.wait (l, [&] { return done[next_post] || failed; });
    }
  join_all.f ();
  join_all.f = [] () { };
  if (failed)
    throw h5::DataSetException (error);
}

std::size_t
job_count (plan_t& p)
{
  std::size_t jobs = 1;
  for (axis_t& a : p.axes)
    {
      index_axis (a);
      jobs *= a.index.size ();
    }
  return jobs;
}

void
chunk_offset (const plan_t& p, const std::vector<std::size_t>& at,
              std::vector<hsize_t>& off)
{
  off.resize (p.rank);
  for (std::size_t d = 0; d < p.rank; d++)
    off[d] = p.axes[d].index[at[d]] * p.axes[d].chunk;
}

// ------------------------------------------------------------------ reads

// The threads of a call, and its codecs in C; 0 after refusing.  One
// thread leaves the work to HDF5 unless TOLVANE_DEFLATE is set or the
// chunks come from a fetch of our own (over the network, where fetching
// many at once is what counts).
unsigned
start_call (codec::choice& c, bool own_fetch = false)
{
  last_report = report_t ();
  std::string why;
  if (! codec::choose (c, why))
    {
      refuse (why);
      return 0;
    }
  unsigned threads = thread_count ();
  if (threads < 2 && ! c.asked && ! own_fetch)
    {
      refuse ("one thread");
      return 0;
    }
  return threads;
}

std::vector<scratch_t>
make_scratch (unsigned threads, const codec::choice& c)
{
  std::vector<scratch_t> scratch;
  scratch.reserve (threads);
  for (unsigned w = 0; w < threads; w++)
    scratch.emplace_back (c);
  return scratch;
}

// The report of a call that went through the pipeline.
void
finish_call (const std::vector<scratch_t>& scratch, uint64_t chunks,
             uint64_t filled)
{
  unsigned used = 0;
  for (const scratch_t& sc : scratch)
    used |= sc.codecs.used ();
  last_report.path = "threads";
  last_report.threads = scratch.size ();
  last_report.chunks = chunks;
  last_report.filled = filled;
  last_report.deflate = codec::names (used);
}

// Bytes a stored chunk may take at most: deflate's worst case and checksums.
std::size_t
stored_bound (const plan_t& p)
{
  return p.chunk_bytes + p.chunk_bytes / 256 + 1024;
}

// Planning: the plan of a read, or false when the pipeline does not apply.
bool
plan_read (const h5::DataSet& ds, const h5::DataSpace& selection,
           const h5::DataType& mem_type, plan_t& p, std::size_t& jobs,
           bool own_fetch)
{
  if (! make_plan (ds, selection, mem_type, false, p, own_fetch))
    return false;
  jobs = job_count (p);
  if (jobs < 2 || jobs * p.chunk_bytes < min_pipeline_bytes)
    return refuse ("too small");
  return true;
}

#if H5_VERSION_GE(1, 10, 5)
// Adds the chunk at grid position G to LIST when it is stored at all.
void
keep_stored (const plan_t& p, std::vector<stored_chunk>& list, std::size_t g,
             const hsize_t *off, unsigned mask, haddr_t addr, hsize_t size)
{
  if (addr == HADDR_UNDEF || size == 0)
    return;
  if (size > stored_bound (p))
    {
      std::vector<std::size_t> at;
      job_coords (p, g, at);
      throw h5::DataSetException (corrupt_message (p, at, "stored size "
                                  + std::to_string (size) + " bytes for a chunk of "
                                  + std::to_string (p.chunk_bytes) + " bytes"));
    }
  stored_chunk c;
  c.g = g;
  c.offset.assign (off, off + p.rank);
  c.addr = addr;
  c.size = size;
  c.mask = mask;
  list.push_back (std::move (c));
}

// Grid position of the chunk at dataset offset OFF, or false when the
// selection has no element in it.
bool
grid_position (const plan_t& p, const std::vector<hsize_t>& off, std::size_t& g)
{
  g = 0;
  for (std::size_t d = 0; d < p.rank; d++)
    {
      const std::vector<hsize_t>& ix = p.axes[d].index;
      hsize_t q = off[d] / p.axes[d].chunk;
      auto it = std::lower_bound (ix.begin (), ix.end (), q);
      if (it == ix.end () || *it != q)
        return false;
      g = g * ix.size () + (it - ix.begin ());
    }
  return true;
}

// Planning: where every stored chunk of the selection is, in grid order,
// from the calling thread before anything is read.  A few stored chunks in
// a large grid are listed from the chunk index; otherwise each chunk is
// looked up.
std::vector<stored_chunk>
locate_stored (const h5::DataSet& ds, const plan_t& p, std::size_t jobs)
{
  hid_t id = ds.getId ();
  std::vector<stored_chunk> list;
  std::vector<hsize_t> off (p.rank);
  hsize_t nstored = 0;
  h5::DataSpace all = ds.getSpace ();
  if (H5Dget_num_chunks (id, all.getId (), &nstored) < 0)
    h5::raise<h5::DataSetException> ("Unable to read the dataset");
  if (nstored < jobs / 16 && nstored <= 4096)
    {
      for (hsize_t k = 0; k < nstored; k++)
        {
          unsigned mask = 0;
          haddr_t addr = HADDR_UNDEF;
          hsize_t size = 0;
          if (H5Dget_chunk_info (id, all.getId (), k, off.data (), &mask,
                                 &addr, &size) < 0)
            h5::raise<h5::DataSetException> ("Unable to read the dataset");
          std::size_t g;
          if (grid_position (p, off, g))
            keep_stored (p, list, g, off.data (), mask, addr, size);
        }
      std::sort (list.begin (), list.end (),
                 [] (const stored_chunk& x, const stored_chunk& y) { return x.g < y.g; });
      return list;
    }
  std::vector<std::size_t> at;
  for (std::size_t g = 0; g < jobs; g++)
    {
      job_coords (p, g, at);
      chunk_offset (p, at, off);
      unsigned mask = 0;
      haddr_t addr = HADDR_UNDEF;
      hsize_t size = 0;
      if (H5Dget_chunk_info_by_coord (id, off.data (), &mask, &addr, &size) < 0)
        h5::raise<h5::DataSetException> ("Unable to read the dataset");
      keep_stored (p, list, g, off.data (), mask, addr, size);
    }
  return list;
}

// Fetching from the file through HDF5.
void
fetch_hdf5 (const h5::DataSet& ds, stored_chunk& c, uint8_t *dst)
{
  uint32_t mask = 0;
#if H5_VERSION_GE(2, 0, 0)
  std::size_t nbytes = c.size;
  herr_t rc = H5Dread_chunk2 (ds.getId (), H5P_DEFAULT, c.offset.data (),
                              &mask, dst, &nbytes);
#else
  herr_t rc = H5Dread_chunk (ds.getId (), H5P_DEFAULT, c.offset.data (),
                             &mask, dst);
#endif
  if (rc < 0)
    h5::raise<h5::DataSetException> ("Unable to read the dataset");
  c.mask = mask;
}
#endif

// Bytes the deflate at filter F must produce under MASK: what entered it
// on writing.
std::size_t
inflated_size (const plan_t& p, unsigned mask, std::size_t f)
{
  std::size_t s = p.chunk_bytes;
  for (std::size_t k = 0; k < f; k++)
    if (! (mask & (1u << k)) && p.filters[k].id == H5Z_FILTER_FLETCHER32)
      s += 4;
  return s;
}

// Strips and checks the Fletcher32 checksum at the end of DATA.
void
check_fletcher32 (const uint8_t *data, std::size_t& size)
{
  if (size < 4)
    throw codec::corrupt ("too short for its checksum");
  size -= 4;
  uint32_t sum = fletcher32 (data, size);
  const uint8_t *c = data + size;
  uint32_t stored_sum = c[0] | (c[1] << 8) | (c[2] << 16)
                        | (static_cast<uint32_t> (c[3]) << 24);
  // Old HDF5 versions stored the two halves byte-swapped.
  uint32_t reversed = ((sum & 0x00ff00ffu) << 8) | ((sum >> 8) & 0x00ff00ffu);
  if (stored_sum != sum && stored_sum != reversed)
    throw codec::corrupt ("Fletcher32 checksum mismatch");
}

// Whether the data entering the deflate at filter F under MASK were
// shuffled.
bool
shuffled_before (const plan_t& p, unsigned mask, std::size_t f)
{
  for (std::size_t k = 0; k < f; k++)
    if (! (mask & (1u << k)) && p.filters[k].id == H5Z_FILTER_SHUFFLE)
      return true;
  return false;
}

// A decoded chunk: its bytes, and whether they are still shuffled (the
// last unshuffle is fused with placing, over PLANES elements).
struct decoded_t
{
  uint8_t *data;
  bool shuffled = false;
  std::size_t planes = 0;
};

// Decoding: the stored bytes RAW of SIZE bytes under filter mask MASK,
// through the filters in reverse order, into scratch buffers of SC.
decoded_t
decode_chunk (const plan_t& p, uint8_t *raw, std::size_t size, unsigned mask,
              scratch_t& sc)
{
  std::size_t n_filters = p.filters.size ();
  sc.ensure (p.chunk_bytes + 4 * n_filters + 64);
  decoded_t r {raw};
  // The filter applied last to the chunk's data before storing it.
  std::size_t first_active = n_filters;
  for (std::size_t f = 0; f < n_filters; f++)
    if (! (mask & (1u << f)))
      {
        first_active = f;
        break;
      }
  for (std::size_t f = n_filters; f-- > 0; )
    {
      if (mask & (1u << f))
        continue;
      const filter_t& flt = p.filters[f];
      if (flt.id == H5Z_FILTER_FLETCHER32)
        check_fletcher32 (r.data, size);
      else if (flt.id == H5Z_FILTER_DEFLATE)
        {
          codec::stream_t st {size, inflated_size (p, mask, f),
                              shuffled_before (p, mask, f)};
          uint8_t *dst = sc.other (r.data);
          sc.codecs.inflate (st, r.data, dst);
          std::size_t want = st.want;
          r.data = dst;
          size = want;
        }
      else if (f == first_active && flt.cd[0] == p.esize
               && size == p.chunk_bytes)
        {
          r.shuffled = true;
          r.planes = p.chunk_elems;
        }
      else
        {
          uint8_t *dst = sc.other (r.data);
          if (size > sc.cap)
            throw codec::corrupt ("too large");
          shuffle (r.data, dst, size, flt.cd[0], true);
          r.data = dst;
        }
    }
  if (size != p.chunk_bytes)
    throw codec::corrupt ("decodes to " + std::to_string (size) + " bytes, not "
                     + std::to_string (p.chunk_bytes));
  return r;
}

// Chunks never written: the whole output holds the fill value first, in
// one slice per worker.
void
fill_output (const plan_t& p, uint8_t *out, unsigned threads)
{
  std::size_t total = 1;
  for (const axis_t& a : p.axes)
    total *= a.count;
  auto fill_part = [&] (std::size_t k, unsigned)
  {
    std::size_t lo = total * k / threads, hi = total * (k + 1) / threads;
    uint8_t *o = out + lo * p.esize;
    if (lo < hi)
      std::memcpy (o, p.fill.data (), p.esize);
    // Doubling copies of what is already filled.
    std::size_t done = 1, n = hi - lo;
    while (done < n)
      {
        std::size_t m = std::min (done, n - done);
        std::memcpy (o + done * p.esize, o, m * p.esize);
        done += m;
      }
  };
  run_jobs (threads, threads, threads, [] (std::size_t) { }, fill_part,
            [] (std::size_t) { });
}

// Fetches the chunks of LIST one ahead of the workers, which decode them
// and place them in OUT.
void
decode_stored (const h5::DataSet& ds, const plan_t& p,
               std::vector<stored_chunk>& list, const fetch_fn& fetch,
               uint8_t *out, std::vector<scratch_t>& scratch)
{
  unsigned threads = scratch.size ();
  std::size_t window = threads + 1;
  std::vector<bytes_t> slots (window);
  std::vector<std::size_t> slot_cap (window, 0);

  auto pre = [&] (std::size_t i)
  {
    std::size_t s = i % window;
    if (slot_cap[s] < list[i].size)
      {
        slots[s].reset (new uint8_t[list[i].size]);
        slot_cap[s] = list[i].size;
      }
    fetch (ds, list[i], slots[s].get ());
  };

  auto work = [&] (std::size_t i, unsigned w)
  {
    std::vector<std::size_t> pos;
    job_coords (p, list[i].g, pos);
    try
      {
        decoded_t d = decode_chunk (p, slots[i % window].get (), list[i].size,
                                    list[i].mask, scratch[w]);
        move_chunk (p, pos, out, d.data,
                    pick_run (p.esize, false, d.shuffled, p.swap), d.planes);
      }
    catch (const codec::corrupt& c)
      {
        throw fail (corrupt_message (p, pos, c.what ()));
      }
  };

  run_jobs (list.size (), threads, window, pre, work, [] (std::size_t) { });
}

} // namespace

bool
read (const h5::DataSet& ds, const h5::DataSpace& selection,
      const h5::DataType& mem_type, void *buf, const fetch_fn& fetch,
      const prepare_fn& prepare)
{
  codec::choice c;
  unsigned threads = start_call (c, bool (fetch));
  if (threads == 0)
    return false;
  plan_t p;
  std::size_t jobs = 0;
  if (! plan_read (ds, selection, mem_type, p, jobs, bool (fetch)))
    return false;
#if H5_VERSION_GE(1, 10, 5)
  std::vector<stored_chunk> list = locate_stored (ds, p, jobs);
  uint64_t filled = jobs - list.size ();
  if (filled > 0 && ! p.fill_known)
    return refuse ("chunks never written without a fill value");
  uint8_t *out = static_cast<uint8_t *> (buf);
  if (prepare)
    prepare (list);
  if (filled > 0)
    fill_output (p, out, threads);
  std::vector<scratch_t> scratch = make_scratch (threads, c);
  decode_stored (ds, p, list, fetch ? fetch : fetch_hdf5, out, scratch);
  finish_call (scratch, list.size (), filled);
  return true;
#else
  (void) buf; (void) fetch; (void) prepare;
  return false;
#endif
}

bool
read (const h5::DataSet& ds, const h5::DataSpace& selection,
      const h5::DataType& mem_type, void *buf)
{
  return read (ds, selection, mem_type, buf, fetch_fn ());
}

// ----------------------------------------------------------------- writes

namespace {

// A write split along each dimension into a partial head, whole chunks and
// a partial tail: WHOLE covers the whole chunks, SEGS[d] lists the
// segments of dimension d and MID[d] the one of whole chunks.
struct write_plan_t
{
  plan_t whole;
  std::size_t jobs = 0;
  std::vector<std::vector<std::pair<hsize_t, hsize_t>>> segs;
  std::vector<int> mid;
};

// Planning: the split of a write, or false when the pipeline does not
// apply.  An edge chunk whose part inside the extent is covered counts as
// whole.
bool
plan_write (const plan_t& p, write_plan_t& w)
{
  std::size_t R = p.rank;
  w.segs.assign (R, {});
  w.mid.assign (R, -1);
  std::vector<axis_t> whole = p.axes;
  for (std::size_t d = 0; d < R; d++)
    {
      const axis_t& a = p.axes[d];
      hsize_t s = a.start, e = a.start + a.count;
      hsize_t b1 = (s + a.chunk - 1) / a.chunk * a.chunk;
      hsize_t b2 = (e == a.extent) ? e : e / a.chunk * a.chunk;
      if (b1 >= b2)
        return refuse ("no whole chunk");
      if (s < b1)
        w.segs[d].push_back ({s, b1});
      w.mid[d] = w.segs[d].size ();
      w.segs[d].push_back ({b1, b2});
      if (b2 < e)
        w.segs[d].push_back ({b2, e});
      whole[d].start = b1;
      whole[d].count = b2 - b1;
    }
  w.whole = p;
  w.whole.axes = whole;
  w.jobs = job_count (w.whole);
  if (w.jobs < 2 || w.jobs * p.chunk_bytes < min_pipeline_bytes)
    return refuse ("too small");
  // Output positions of the whole chunks are relative to the selection.
  for (std::size_t d = 0; d < R; d++)
    for (hsize_t& o : w.whole.axes[d].out)
      o += whole[d].start - p.axes[d].start;
  return true;
}

// Bytes an encoded chunk may take at most.
std::size_t
encoded_bound (const plan_t& p)
{
  return codec::bound (p.chunk_bytes + 4 * p.filters.size ())
         + 4 * p.filters.size () + 64;
}

// Gathers the chunk at grid position POS from SRC into CUR; the parts of an
// edge chunk outside the extent hold the fill value.
void
gather_chunk (const plan_t& wp, const std::vector<std::size_t>& pos,
              const uint8_t *src, uint8_t *cur)
{
  bool edge = false;
  for (std::size_t d = 0; d < wp.rank; d++)
    edge |= wp.axes[d].n[pos[d]] < wp.axes[d].chunk;
  if (edge)
    for (std::size_t e = 0; e < wp.chunk_elems; e++)
      std::memcpy (cur + e * wp.esize, wp.fill.data (), wp.esize);
  move_chunk (wp, pos, const_cast<uint8_t *> (src), cur,
              pick_run (wp.esize, true, false, wp.swap), 0);
}

// Encoding: the gathered chunk in SC.a through the filters in order; the
// result and its size.
std::pair<uint8_t *, std::size_t>
encode_chunk (const plan_t& p, scratch_t& sc, std::size_t cap)
{
  uint8_t *cur = sc.a.get ();
  std::size_t size = p.chunk_bytes;
  for (const filter_t& flt : p.filters)
    {
      uint8_t *dst = sc.other (cur);
      if (flt.id == H5Z_FILTER_SHUFFLE)
        {
          shuffle (cur, dst, size, flt.cd[0], false);
          cur = dst;
        }
      else if (flt.id == H5Z_FILTER_DEFLATE)
        {
          try
            {
              size = sc.codecs.deflate (cur, size, dst, cap,
                                        static_cast<int> (flt.cd[0]));
            }
          catch (const std::runtime_error&)
            {
              throw fail ("h5write: dataset " + p.name + ": deflate failed");
            }
          cur = dst;
        }
      else
        {
          if (size + 4 > cap)
            throw fail ("h5write: dataset " + p.name + ": chunk too large");
          uint32_t sum = fletcher32 (cur, size);
          for (int b = 0; b < 4; b++)
            cur[size + b] = static_cast<uint8_t> (sum >> (8 * b));
          size += 4;
        }
    }
  return {cur, size};
}

// The whole chunks of W encoded on the workers and stored in order with
// H5Dwrite_chunk from the calling thread.
void
write_whole (h5::DataSet& ds, const write_plan_t& w, const uint8_t *src,
             std::vector<scratch_t>& scratch)
{
  const plan_t& wp = w.whole;
  hid_t id = ds.getId ();
  unsigned threads = scratch.size ();
  std::size_t window = 2 * threads;
  std::vector<bytes_t> slots (window);
  std::vector<std::size_t> slot_size (window, 0);
  std::size_t cap = encoded_bound (wp);
  std::vector<std::size_t> at;
  std::vector<hsize_t> off;

  auto work = [&] (std::size_t i, unsigned t)
  {
    std::vector<std::size_t> pos;
    job_coords (wp, i, pos);
    scratch_t& sc = scratch[t];
    sc.ensure (cap);
    gather_chunk (wp, pos, src, sc.a.get ());
    std::pair<uint8_t *, std::size_t> enc = encode_chunk (wp, sc, cap);
    std::size_t s = i % window;
    if (! slots[s])
      slots[s].reset (new uint8_t[cap]);
    std::memcpy (slots[s].get (), enc.first, enc.second);
    slot_size[s] = enc.second;
  };

  auto post = [&] (std::size_t i)
  {
    std::size_t s = i % window;
    job_coords (wp, i, at);
    chunk_offset (wp, at, off);
    if (H5Dwrite_chunk (id, H5P_DEFAULT, 0, off.data (), slot_size[s],
                        slots[s].get ()) < 0)
      h5::raise<h5::DataSetException> ("Unable to write the dataset");
  };

  run_jobs (w.jobs, threads, window, [] (std::size_t) { }, work, post);
}

// The partial boxes around the whole chunks, each with one H5Dwrite.
void
write_partial (h5::DataSet& ds, const h5::DataSpace& selection,
               const h5::DataType& mem_type, const void *buf,
               const plan_t& p, const write_plan_t& w)
{
  std::size_t R = p.rank;
  std::vector<std::size_t> pick (R, 0);
  std::vector<hsize_t> count (R), mem_dims (R), mem_off (R), file_off (R);
  for (std::size_t d = 0; d < R; d++)
    mem_dims[d] = p.axes[d].count;
  h5::DataSpace mem_all (mem_dims);
  for (;;)
    {
      bool all_mid = true;
      for (std::size_t d = 0; d < R; d++)
        {
          const auto& sg = w.segs[d][pick[d]];
          all_mid &= static_cast<int> (pick[d]) == w.mid[d];
          file_off[d] = sg.first;
          count[d] = sg.second - sg.first;
          mem_off[d] = sg.first - p.axes[d].start;
        }
      if (! all_mid)
        {
          std::vector<hsize_t> one (R, 1);
          h5::DataSpace fs = selection.selectHyperslab (file_off, count, one);
          h5::DataSpace ms = mem_all.selectHyperslab (mem_off, count, one);
          ds.write (mem_type, ms, fs, buf);
        }
      std::size_t d = R;
      for (;;)
        {
          if (d == 0)
            return;
          d--;
          if (++pick[d] < w.segs[d].size ())
            break;
          pick[d] = 0;
        }
    }
}

} // namespace

bool
write (h5::DataSet& ds, const h5::DataSpace& selection,
       const h5::DataType& mem_type, const void *buf)
{
  codec::choice c;
  unsigned threads = start_call (c);
  if (threads == 0)
    return false;
  plan_t p;
  if (! make_plan (ds, selection, mem_type, true, p))
    return false;
  write_plan_t w;
  if (! plan_write (p, w))
    return false;
  std::vector<scratch_t> scratch = make_scratch (threads, c);
  write_whole (ds, w, static_cast<const uint8_t *> (buf), scratch);
  write_partial (ds, selection, mem_type, buf, p, w);
  finish_call (scratch, w.jobs, 0);
  return true;
}

} // namespace chunks
} // namespace tolvane
