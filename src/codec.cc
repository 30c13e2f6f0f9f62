// Deflate codecs of the chunk pipeline: zlib, libdeflate and ISA-L behind
// one interface, and the choice among them.

#include "codec.h"

#include <zlib.h>

#if defined(TOLVANE_HAVE_LIBDEFLATE)
#include <libdeflate.h>
#endif
#if defined(TOLVANE_HAVE_ISAL)
#include <isa-l/igzip_lib.h>
#endif

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace tolvane {
namespace codec {

namespace {

// ------------------------------------------------------------------ zlib

// Inflates with zlib, HDF5's own deflate filter, and raises corrupt with
// zlib's account of any fault.
void
zlib_inflate_or_raise (z_stream& z, const uint8_t *src, std::size_t size,
                       uint8_t *dst, std::size_t want)
{
  if (size > std::numeric_limits<uInt>::max ()
      || want > std::numeric_limits<uInt>::max ())
    throw corrupt ("too large for zlib");
  if (inflateReset (&z) != Z_OK)
    throw corrupt ("zlib could not start");
  z.next_in = const_cast<uint8_t *> (src);
  z.avail_in = static_cast<uInt> (size);
  z.next_out = dst;
  z.avail_out = static_cast<uInt> (want);
  int rc = inflate (&z, Z_FINISH);
  std::size_t got = want - z.avail_out;
  if (rc != Z_STREAM_END)
    {
      if (rc == Z_BUF_ERROR && z.avail_out == 0)
        throw corrupt ("inflates to more than " + std::to_string (want) + " bytes");
      throw corrupt ("inflate failed" + (z.msg ? " (" + std::string (z.msg) + ")"
                                                : std::string ()));
    }
  if (got != want)
    throw corrupt ("inflates to " + std::to_string (got) + " bytes, not "
                   + std::to_string (want));
}

class zlib_codec : public deflater
{
public:
  zlib_codec ()
  {
    std::memset (&z_, 0, sizeof z_);
    if (inflateInit (&z_) != Z_OK)
      throw std::bad_alloc ();
  }
  ~zlib_codec () { inflateEnd (&z_); }

  bool inflate (const uint8_t *src, std::size_t size, uint8_t *dst,
                std::size_t want) override
  {
    try
      {
        inflate_or_raise (src, size, dst, want);
        return true;
      }
    catch (const corrupt&)
      {
        return false;
      }
  }

  void inflate_or_raise (const uint8_t *src, std::size_t size, uint8_t *dst,
                         std::size_t want)
  {
    zlib_inflate_or_raise (z_, src, size, dst, want);
  }

  std::size_t deflate (const uint8_t *src, std::size_t size, uint8_t *dst,
                       std::size_t cap, int level) override
  {
    uLongf n = static_cast<uLongf> (cap);
    if (compress2 (dst, &n, src, static_cast<uLong> (size), level) != Z_OK)
      return 0;
    return n;
  }

private:
  z_stream z_;
};

// ------------------------------------------------------------ libdeflate

#if defined(TOLVANE_HAVE_LIBDEFLATE)
class libdeflate_codec : public deflater
{
public:
  libdeflate_codec () : d_ (libdeflate_alloc_decompressor ())
  {
    if (! d_)
      throw std::bad_alloc ();
  }
  ~libdeflate_codec ()
  {
    libdeflate_free_decompressor (d_);
    for (libdeflate_compressor *c : c_)
      if (c)
        libdeflate_free_compressor (c);
  }

  bool inflate (const uint8_t *src, std::size_t size, uint8_t *dst,
                std::size_t want) override
  {
    // No actual size asked for: a shorter result is a failure too.
    return libdeflate_zlib_decompress (d_, src, size, dst, want, nullptr)
           == LIBDEFLATE_SUCCESS;
  }

  std::size_t deflate (const uint8_t *src, std::size_t size, uint8_t *dst,
                       std::size_t cap, int level) override
  {
    if (level < 0 || level > 9)
      return 0;
    libdeflate_compressor *&c = c_[level];
    if (! c)
      c = libdeflate_alloc_compressor (level);
    if (! c)
      throw std::bad_alloc ();
    return libdeflate_zlib_compress (c, src, size, dst, cap);
  }

private:
  libdeflate_decompressor *d_;
  libdeflate_compressor *c_[10] = {};
};
#endif

// ----------------------------------------------------------------- ISA-L

#if defined(TOLVANE_HAVE_ISAL)
class isal_codec : public deflater
{
public:
  isal_codec () : s_ (new inflate_state) { }

  bool inflate (const uint8_t *src, std::size_t size, uint8_t *dst,
                std::size_t want) override
  {
    if (size > std::numeric_limits<uint32_t>::max ()
        || want > std::numeric_limits<uint32_t>::max ())
      return false;
    inflate_state& s = *s_;
    isal_inflate_init (&s);
    s.crc_flag = ISAL_ZLIB;
    s.next_in = const_cast<uint8_t *> (src);
    s.avail_in = static_cast<uint32_t> (size);
    s.next_out = dst;
    s.avail_out = static_cast<uint32_t> (want);
    return isal_inflate (&s) == ISAL_DECOMP_OK
           && s.block_state == ISAL_BLOCK_FINISH && s.avail_out == 0;
  }

  // Its compressor has levels of its own: the pipeline encodes otherwise.
  std::size_t deflate (const uint8_t *, std::size_t, uint8_t *, std::size_t,
                       int) override
  {
    return 0;
  }

private:
  std::unique_ptr<inflate_state> s_;
};
#endif

template <class T>
std::unique_ptr<deflater>
make ()
{
  return std::unique_ptr<deflater> (new T);
}

// Index of the codec NAME in built_in (), -1 when it is not built.
int
find (const char *name)
{
  const std::vector<entry>& all = built_in ();
  for (std::size_t k = 0; k < all.size (); k++)
    if (std::strcmp (all[k].name, name) == 0)
      return static_cast<int> (k);
  return -1;
}

// The header checks of zlib's inflate, made before any other codec sees a
// stream so that they all refuse the same headers.
bool
header_ok (const uint8_t *src, std::size_t size)
{
  if (size < 2)
    return false;
  unsigned cmf = src[0], flg = src[1];
  return (cmf * 256 + flg) % 31 == 0 && (cmf & 0x0f) == 8
         && (cmf >> 4) <= 7 && ! (flg & 0x20);
}

} // namespace

const std::vector<entry>&
built_in ()
{
  static const std::vector<entry> all = {
    {"zlib", true, make<zlib_codec>},
#if defined(TOLVANE_HAVE_LIBDEFLATE)
    {"libdeflate", true, make<libdeflate_codec>},
#endif
#if defined(TOLVANE_HAVE_ISAL)
    {"isal", false, make<isal_codec>},
#endif
  };
  return all;
}

std::size_t
bound (std::size_t size)
{
  // libdeflate's bound is the larger: five bytes a block of at least
  // 5000 bytes, and some slack at the end.
  return compressBound (size) + size / 1000 + 64;
}

bool
choose (choice& c, std::string& why)
{
  c = choice ();
  const char *env = std::getenv ("TOLVANE_DEFLATE");
  if (! env || ! *env)
    return true;
  c.asked = true;
  if (std::strcmp (env, "fastest") == 0)
    return true;
  c.forced = find (env);
  if (c.forced < 0)
    {
      why = std::string ("TOLVANE_DEFLATE names no codec of this build: ") + env;
      return false;
    }
  return true;
}

deflater&
kit::get (std::size_t k)
{
  if (made_.size () <= k)
    made_.resize (k + 1);
  if (! made_[k])
    made_[k] = built_in ()[k].make ();
  return *made_[k];
}

// The decoders measured fastest (bench/b_codecs.sh): libdeflate on every
// kind of stream but unshuffled data deflated to between half and four
// fifths of its size, mostly literals (noisy bytes and integers), where
// ISA-L is ahead.  zlib when neither is built.
std::size_t
kit::pick_inflater (const stream_t& s) const
{
  if (choice_.forced >= 0)
    return choice_.forced;
  static const int libdeflate = find ("libdeflate"), isal = find ("isal");
  if (isal >= 0 && ! s.shuffled && 2 * s.size >= s.want
      && 5 * s.size <= 4 * s.want)
    return isal;
  return libdeflate >= 0 ? libdeflate : 0;
}

void
kit::inflate (const stream_t& s, const uint8_t *src, uint8_t *dst)
{
  std::size_t k = pick_inflater (s);
  if (k != 0 && header_ok (src, s.size) && get (k).inflate (src, s.size, dst, s.want))
    {
      used_ |= 1u << k;
      return;
    }
  // zlib has the last word, and gives the reason of a refusal.
  static_cast<zlib_codec&> (get (0)).inflate_or_raise (src, s.size, dst, s.want);
  used_ |= 1u;
}

std::size_t
kit::deflate (const uint8_t *src, std::size_t size, uint8_t *dst,
              std::size_t cap, int level)
{
  static const int libdeflate = find ("libdeflate");
  int k = libdeflate >= 0 ? libdeflate : 0;
  if (choice_.forced >= 0 && built_in ()[choice_.forced].encodes)
    k = choice_.forced;
  std::size_t n = get (k).deflate (src, size, dst, cap, level);
  if (n == 0)
    throw std::runtime_error ("deflate failed");
  used_ |= 1u << k;
  return n;
}

std::string
names (unsigned used)
{
  std::string s;
  const std::vector<entry>& all = built_in ();
  for (std::size_t k = 0; k < all.size (); k++)
    if (used & (1u << k))
      s += (s.empty () ? "" : "+") + std::string (all[k].name);
  return s;
}

} // namespace codec
} // namespace tolvane
