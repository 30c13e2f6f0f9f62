// The speed of each deflate codec of src/codec.cc on one 1 MiB chunk of
// several kinds of data, smooth and noisy, shuffled or not, deflated by zlib
// at LEVEL as HDF5 would store it: inflate MB/s per codec (best of REPS),
// the fastest, and the codec the pipeline chooses for that stream; then
// deflate MB/s and stream size per encoding codec.
//
//   codec_table [LEVEL [REPS]]

#include "../src/codec.h"

#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace tolvane;
using bytes = std::vector<uint8_t>;

namespace {

// Times the inflate and deflate paths of every built-in codec on generated 1 MiB buffers. `kinds`
// builds the data and `shuffled` reorders it into byte planes. `main` keeps one deflater per codec
// entry in `d`, indexed in step with `all`. The first table inflates one zlib stream per buffer
// and shuffle state, checks every output, and compares the fastest codec with the one a default
// `codec::kit` picks. The second table deflates with each encoding codec.
double
now ()
{
  return std::chrono::duration<double> (
           std::chrono::steady_clock::now ().time_since_epoch ()).count ();
}

// Fills n / sizeof (T) elements from gen (i) and copies their bytes out. With N = 1 << 20,
// make<double> gives 131072 elements and exactly 1048576 bytes, so no tail is dropped for any
// kind.
template <class T, class G>
bytes
make (std::size_t n, G gen)
{
  std::vector<T> v (n / sizeof (T));
  for (std::size_t i = 0; i < v.size (); i++)
    v[i] = gen (i);
  bytes b (v.size () * sizeof (T));
  std::memcpy (b.data (), v.data (), b.size ());
  return b;
}

// Byte b of element i goes to b * ne + i, one plane per byte position. For es = 4, ne = 262144,
// byte 1 of element 3 lands at 262147. Only whole elements are copied, which covers every kind
// here.
bytes
shuffled (const bytes& s, std::size_t es)
{
  bytes d (s.size ());
  std::size_t ne = s.size () / es;
  for (std::size_t b = 0; b < es; b++)
    for (std::size_t i = 0; i < ne; i++)
      d[b * ne + i] = s[i * es + b];
  return d;
}

// es is the element size in bytes: it drives shuffling and marks which kinds get a shuffled row.
struct kind
{
  std::string name;
  bytes data;
  std::size_t es;
};

std::vector<kind>
kinds ()
{
  const std::size_t N = 1 << 20;
  // The fixed seed makes the noisy data identical on every run. The [&] lambdas share r and nd,
  // and a braced list runs left to right, so each kind's draws depend on its place in the list.
  std::mt19937_64 r (1);
  std::normal_distribution<double> nd;
  std::uniform_int_distribution<int> u (0, 255);
  return {
    {"f4 smooth", make<float> (N, [] (std::size_t i) { return std::sin (i * 1e-3f) * 100; }), 4},
    {"f8 smooth", make<double> (N, [] (std::size_t i) { return std::sin (i * 1e-3) * 100; }), 8},
    {"f8 ramp", make<double> (N, [] (std::size_t i) { return (i % 1000003) * 0.5; }), 8},
    {"i2 smooth", make<int16_t> (N, [] (std::size_t i) { return int16_t (1000 * std::sin (i * 1e-3)); }), 2},
    {"i4 ramp", make<int32_t> (N, [] (std::size_t i) { return int32_t (i / 7); }), 4},
    {"u1 image", make<uint8_t> (N, [] (std::size_t i) { return uint8_t ((i % 1024) / 4 + (i / 1024) % 7); }), 1},
    {"f4 noisy", make<float> (N, [&] (std::size_t) { return float (nd (r)); }), 4},
    {"f8 noisy", make<double> (N, [&] (std::size_t) { return nd (r); }), 8},
    {"f8 smooth+noise", make<double> (N, [&] (std::size_t i) { return std::sin (i * 1e-3) + 0.01 * nd (r); }), 8},
    {"i2 noisy", make<int16_t> (N, [&] (std::size_t) { return int16_t (nd (r) * 300); }), 2},
    {"i4 noisy", make<int32_t> (N, [&] (std::size_t) { return int32_t (nd (r) * 1e5); }), 4},
    {"u1 0..49", make<uint8_t> (N, [&] (std::size_t) { return uint8_t (u (r) % 50); }), 1},
    {"u1 0..15", make<uint8_t> (N, [&] (std::size_t) { return uint8_t (u (r) % 16); }), 1},
    {"u1 gauss", make<uint8_t> (N, [&] (std::size_t) { return uint8_t (128 + nd (r) * 20); }), 1},
    {"u1 uniform", make<uint8_t> (N, [&] (std::size_t) { return uint8_t (u (r)); }), 1},
  };
}

} // namespace

int
main (int argc, char **argv)
{
  int level = argc > 1 ? std::atoi (argv[1]) : 4;
  int reps = argc > 2 ? std::atoi (argv[2]) : 7;
  const std::vector<codec::entry>& all = codec::built_in ();
  // d[c] is the deflater of all[c]; every later loop indexes both with the same c.
  std::vector<std::unique_ptr<codec::deflater>> d;
  for (const codec::entry& e : all)
    d.push_back (e.make ());

  std::printf ("inflate MB/s, 1 MiB chunks deflated by zlib at level %d, best of %d\n", level, reps);
  std::printf ("%-16s %5s %6s", "data", "shuf", "ratio");
  for (const codec::entry& e : all)
    std::printf (" %10s", e.name);
  std::printf (" %10s %10s\n", "fastest", "chosen");
  int misses = 0;
  std::vector<kind> ks = kinds ();
  for (const kind& k : ks)
    for (bool sh : {false, true})
      {
        // Shuffling 1-byte elements would leave the bytes unchanged, so that row is skipped.
        if (sh && k.es == 1)
          continue;
        bytes src = sh ? shuffled (k.data, k.es) : k.data;
        // compressBound is zlib's worst case. compress2 stores the real length in zn, and z is cut
        // to it.
        bytes z (compressBound (src.size ()));
        uLongf zn = z.size ();
        compress2 (z.data (), &zn, src.data (), src.size (), level);
        z.resize (zn);
        bytes out (src.size ());
        // Starting at 1e9 seconds lets the first repetition's time always replace it.
        std::vector<double> best (all.size (), 1e9);
        // Repetitions form the outer loop, so the codecs take turns within each round.
        for (int r = 0; r < reps; r++)
          for (std::size_t c = 0; c < all.size (); c++)
            {
              double t = now ();
              bool ok = d[c]->inflate (z.data (), z.size (), out.data (), out.size ());
              best[c] = std::min (best[c], now () - t);
              if (! ok || out != src)
                {
                  std::printf ("%s: %s inflated wrongly\n", k.name.c_str (), all[c].name);
                  return 1;
                }
            }
        // Ties keep the earlier codec, since only a strictly smaller time moves fast.
        std::size_t fast = 0;
        for (std::size_t c = 1; c < all.size (); c++)
          if (best[c] < best[fast])
            fast = c;
        // The kit inflates once with its default choice. used () reports which codec ran, and that
        // codec is matched to a column by name. With no match, ci ends at all.size () and miss
        // stays false.
        codec::kit kit {codec::choice ()};
        kit.inflate ({z.size (), out.size (), sh}, z.data (), out.data ());
        std::string chosen = codec::names (kit.used ());
        std::size_t ci = 0;
        while (ci < all.size () && chosen != all[ci].name)
          ci++;
        // A choice more than 10 % slower than the fastest is a miss.
        bool miss = ci < all.size () && best[ci] > 1.1 * best[fast];
        misses += miss;
        std::printf ("%-16s %5s %6.3f", k.name.c_str (), sh ? "yes" : "no",
                     double (z.size ()) / src.size ());
        for (std::size_t c = 0; c < all.size (); c++)
          std::printf (" %10.0f", src.size () / best[c] / 1e6);
        std::printf (" %10s %10s%s\n", all[fast].name, chosen.c_str (), miss ? "  (miss)" : "");
      }

  std::printf ("\ndeflate at level %d: MB/s and stream size per codec\n", level);
  for (const kind& k : ks)
    {
      // Data with elements wider than one byte are shuffled here, as they would be under shuffle
      // plus deflate.
      bytes src = k.es > 1 ? shuffled (k.data, k.es) : k.data;
      std::printf ("%-16s %5s", k.name.c_str (), k.es > 1 ? "yes" : "no");
      for (std::size_t c = 0; c < all.size (); c++)
        {
          if (! all[c].encodes)
            continue;
          bytes z (codec::bound (src.size ()));
          double b = 1e9;
          std::size_t n = 0;
          // Half the repetitions, but at least one: REPS 7 gives 3 runs, REPS 1 gives 1.
          for (int r = 0; r < std::max (1, reps / 2); r++)
            {
              double t = now ();
              // n keeps the stream size of the last run and gives the printed size ratio.
              n = d[c]->deflate (src.data (), src.size (), z.data (), z.size (), level);
              b = std::min (b, now () - t);
            }
          std::printf ("  %s %6.0f MB/s %6.3f", all[c].name, src.size () / b / 1e6,
                       double (n) / src.size ());
        }
      std::printf ("\n");
    }
  std::printf ("\nchoices more than 10 %% slower than the fastest: %d\n", misses);
  return 0;
}
