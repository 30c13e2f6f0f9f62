// Differential fuzzing of the deflate codecs of src/codec.cc, without
// Octave: zlib streams of several kinds of data, deflated by every encoder
// at several levels, are damaged (bit flips, bytes, words, truncation,
// trailing bytes, a wrong expected size) and inflated by every codec and by
// the pipeline's choice.  Streams and outputs sit in buffers of exactly
// their size, each against an unmapped page: any access past them stops
// the program, inside the codec libraries too, which no sanitizer sees.  zlib is the reference, as HDF5's own filter: whatever it inflates
// every codec's kit must inflate to the same bytes, and whatever it refuses
// the kit must refuse with zlib's message.
//
//   codec_fuzz [N [SEED]]     N damaged streams (default 20000)
//
// Prints a summary; exits 1 on any disagreement.

#include "../src/codec.h"

#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace tolvane;
using bytes = std::vector<uint8_t>;

namespace {

// Kinds of chunk data, each of N bytes: smooth, noisy, sparse, shuffled.
std::vector<std::pair<std::string, bytes>>
sample_data (std::mt19937_64& rng, std::size_t n)
{
  std::normal_distribution<double> nd;
  std::vector<std::pair<std::string, bytes>> out;
  auto add = [&] (const char *name, auto gen, std::size_t es, bool shuffled)
  {
    bytes b (n);
    for (std::size_t i = 0; i + es <= n; i += es)
      gen (&b[i], i / es);
    if (shuffled)
      {
        bytes s (n);
        std::size_t ne = n / es;
        for (std::size_t k = 0; k < es; k++)
          for (std::size_t i = 0; i < ne; i++)
            s[k * ne + i] = b[i * es + k];
        b.swap (s);
      }
    out.push_back ({name, b});
  };
  for (bool sh : {false, true})
    {
      add (sh ? "f8 smooth shuffled" : "f8 smooth", [] (uint8_t *p, std::size_t i)
           { double v = std::sin (i * 1e-3) * 100; std::memcpy (p, &v, 8); }, 8, sh);
      add (sh ? "f4 noisy shuffled" : "f4 noisy", [&] (uint8_t *p, std::size_t)
           { float v = nd (rng); std::memcpy (p, &v, 4); }, 4, sh);
      add (sh ? "i4 noisy shuffled" : "i4 noisy", [&] (uint8_t *p, std::size_t)
           { int32_t v = nd (rng) * 1e5; std::memcpy (p, &v, 4); }, 4, sh);
    }
  add ("u1 0..49", [&] (uint8_t *p, std::size_t) { *p = rng () % 50; }, 1, false);
  add ("u1 constant", [] (uint8_t *p, std::size_t) { *p = 7; }, 1, false);
  add ("u1 random", [&] (uint8_t *p, std::size_t) { *p = rng (); }, 1, false);
  return out;
}

struct stream
{
  std::string what;
  bytes data;        // what was deflated
  bytes z;           // the zlib stream
  bool shuffled;
};

// One damage to S; the size it must inflate to may change as well.
std::string
damage (bytes& s, std::size_t& want, std::mt19937_64& rng)
{
  auto pos = [&] () -> std::size_t
  {
    // The header, the first block header and the checksum are most
    // interesting; the rest gets its share.
    unsigned r = rng () % 4;
    if (r == 0)
      return rng () % std::min<std::size_t> (s.size (), 16);
    if (r == 1)
      return s.size () - 1 - rng () % std::min<std::size_t> (s.size (), 8);
    return rng () % s.size ();
  };
  unsigned kind = rng () % 10;
  char buf[96];
  if (kind < 4)
    {
      int k = 1 + rng () % 4;
      for (int j = 0; j < k; j++)
        s[pos ()] ^= 1u << (rng () % 8);
      std::snprintf (buf, sizeof buf, "%d bit flips", k);
    }
  else if (kind < 6)
    {
      static const uint8_t vals[] = {0x00, 0xff, 0x7f, 0x80, 0x01};
      std::size_t p = pos ();
      s[p] = rng () % 2 ? vals[rng () % 5] : static_cast<uint8_t> (rng ());
      std::snprintf (buf, sizeof buf, "byte at %zu", p);
    }
  else if (kind < 7 && s.size () > 4)
    {
      std::size_t p = pos () % (s.size () - 3);
      uint32_t v = rng ();
      std::memcpy (&s[p], &v, 4);
      std::snprintf (buf, sizeof buf, "word at %zu", p);
    }
  else if (kind < 8)
    {
      std::size_t cut = rng () % s.size ();
      s.resize (cut);
      std::snprintf (buf, sizeof buf, "cut to %zu", cut);
    }
  else if (kind < 9)
    {
      std::size_t more = 1 + rng () % 64;
      for (std::size_t j = 0; j < more; j++)
        s.push_back (rng ());
      std::snprintf (buf, sizeof buf, "%zu bytes appended", more);
    }
  else
    {
      long d = static_cast<long> (rng () % 9) - 4;
      want = d < 0 && static_cast<std::size_t> (-d) > want ? 0 : want + d;
      std::snprintf (buf, sizeof buf, "expected size %+ld", d);
    }
  return buf;
}

// N bytes that end where an unmapped page begins.
class guarded
{
public:
  explicit guarded (std::size_t n)
  {
    std::size_t ps = sysconf (_SC_PAGESIZE);
    pages_ = (n + ps - 1) / ps * ps + ps;
    base_ = static_cast<uint8_t *> (mmap (nullptr, pages_, PROT_READ | PROT_WRITE,
                                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (base_ == MAP_FAILED || mprotect (base_ + pages_ - ps, ps, PROT_NONE) != 0)
      {
        std::perror ("codec_fuzz: mmap");
        std::exit (2);
      }
    p_ = base_ + pages_ - ps - n;
  }
  ~guarded () { munmap (base_, pages_); }
  guarded (const guarded&) = delete;
  guarded& operator= (const guarded&) = delete;
  uint8_t *get () { return p_; }

private:
  uint8_t *base_, *p_;
  std::size_t pages_;
};

struct outcome
{
  bool ok;
  bytes out;
  std::string msg;
};

// Inflates S into an output of exactly WANT bytes through K.
outcome
run_kit (codec::kit& k, const bytes& s, std::size_t want, bool shuffled)
{
  guarded src (s.size ()), dst (want);
  if (! s.empty ())
    std::memcpy (src.get (), s.data (), s.size ());
  outcome o {true, {}, ""};
  try
    {
      k.inflate ({s.size (), want, shuffled}, src.get (), dst.get ());
      o.out.assign (dst.get (), dst.get () + want);
    }
  catch (const codec::corrupt& e)
    {
      o.ok = false;
      o.msg = e.what ();
    }
  return o;
}

// Inflates S into exactly WANT bytes with codec D alone.
outcome
run_raw (codec::deflater& d, const bytes& s, std::size_t want)
{
  guarded src (s.size ()), dst (want);
  if (! s.empty ())
    std::memcpy (src.get (), s.data (), s.size ());
  outcome o {d.inflate (src.get (), s.size (), dst.get (), want), {}, ""};
  if (o.ok)
    o.out.assign (dst.get (), dst.get () + want);
  return o;
}

codec::choice
forced (int k)
{
  codec::choice c;
  c.forced = k;
  c.asked = true;
  return c;
}

} // namespace

int
main (int argc, char **argv)
{
  long n = argc > 1 ? std::atol (argv[1]) : 20000;
  unsigned long seed = argc > 2 ? std::strtoul (argv[2], nullptr, 10) : 1;
  std::mt19937_64 rng (seed);
  const std::vector<codec::entry>& codecs = codec::built_in ();
  std::size_t nc = codecs.size ();

  // The undamaged streams: every encoder, levels 0, 1, 4 and 9.
  std::vector<stream> streams;
  std::vector<std::unique_ptr<codec::deflater>> raw;
  for (const codec::entry& e : codecs)
    raw.push_back (e.make ());
  for (auto& d : sample_data (rng, 24 * 1024))
    for (std::size_t e = 0; e < nc; e++)
      for (int level : {0, 1, 4, 9})
        {
          if (! codecs[e].encodes)
            continue;
          bytes z (codec::bound (d.second.size ()));
          std::size_t m = raw[e]->deflate (d.second.data (), d.second.size (),
                                           z.data (), z.size (), level);
          if (m == 0)
            {
              std::printf ("codec_fuzz: %s could not deflate %s at level %d\n",
                           codecs[e].name, d.first.c_str (), level);
              return 1;
            }
          z.resize (m);
          streams.push_back ({d.first + ", " + codecs[e].name + " level "
                              + std::to_string (level), d.second, z,
                              d.first.find ("shuffled") != std::string::npos});
        }

  std::vector<codec::kit> kits;
  for (std::size_t k = 0; k < nc; k++)
    kits.emplace_back (forced (k));
  kits.emplace_back (codec::choice ());   // the measured choice

  long bad = 0, zlib_ok = 0;
  std::vector<long> raw_ok (nc, 0), raw_refused_zlib_ok (nc, 0);
  auto fault = [&] (const std::string& what, const stream& st, const std::string& how)
  {
    if (bad++ < 20)
      std::printf ("codec_fuzz: %s (%s; %s)\n", what.c_str (), st.what.c_str (),
                   how.c_str ());
  };

  // Every undamaged stream inflates to its data everywhere.
  for (const stream& st : streams)
    for (codec::kit& k : kits)
      {
        outcome o = run_kit (k, st.z, st.data.size (), st.shuffled);
        if (! o.ok || o.out != st.data)
          fault ("an undamaged stream does not inflate", st, o.msg);
      }

  for (long i = 0; i < n; i++)
    {
      const stream& st = streams[rng () % streams.size ()];
      bytes s = st.z;
      std::size_t want = st.data.size ();
      std::string how = damage (s, want, rng);
      outcome ref = run_kit (kits[0], s, want, st.shuffled);
      zlib_ok += ref.ok;
      for (std::size_t k = 0; k < nc; k++)
        {
          outcome o = run_raw (*raw[k], s, want);
          raw_ok[k] += o.ok;
          if (o.ok && (! ref.ok || o.out != ref.out))
            fault (std::string (codecs[k].name) + " inflates what zlib "
                   + (ref.ok ? "inflates otherwise" : "refuses"), st, how);
          raw_refused_zlib_ok[k] += ! o.ok && ref.ok;
        }
      for (std::size_t k = 1; k < kits.size (); k++)
        {
          outcome o = run_kit (kits[k], s, want, st.shuffled);
          if (o.ok != ref.ok || o.out != ref.out || o.msg != ref.msg)
            fault ("the kit of " + std::string (k < nc ? codecs[k].name : "the choice")
                   + " differs from zlib: " + (o.ok ? "ok" : o.msg) + " / "
                   + (ref.ok ? "ok" : ref.msg), st, how);
        }
    }

  std::printf ("codec_fuzz: %zu streams, %ld damaged ones (seed %lu); zlib inflated %ld\n",
               streams.size (), n, seed, zlib_ok);
  for (std::size_t k = 0; k < nc; k++)
    std::printf ("  %-10s inflated %ld, refused %ld that zlib inflated\n",
                 codecs[k].name, raw_ok[k], raw_refused_zlib_ok[k]);
  std::printf ("codec_fuzz: %ld disagreements\n", bad);
  return bad ? 1 : 0;
}
