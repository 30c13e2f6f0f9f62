// Deflate codecs of the chunk pipeline.  Each one reads and writes the zlib
// stream that HDF5's deflate filter stores; they differ in speed only.  zlib
// is always built in, libdeflate and ISA-L when the build found them.

#ifndef TOLVANE_CODEC_H
#define TOLVANE_CODEC_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tolvane {
namespace codec {

// A stream that does not inflate to the bytes expected; what () says why.
struct corrupt : std::runtime_error
{
  using std::runtime_error::runtime_error;
};

// One implementation, used by one thread at a time.  It keeps its working
// state from call to call.
class deflater
{
public:
  virtual ~deflater () = default;

  // Inflates the SIZE bytes at SRC into exactly WANT bytes at DST.  False
  // when the stream is corrupt or inflates to another size.  Neither reads
  // nor writes outside the two buffers.
  virtual bool inflate (const uint8_t *src, std::size_t size, uint8_t *dst,
                        std::size_t want) = 0;

  // Deflates the SIZE bytes at SRC at LEVEL (0 to 9) into DST, of CAP >=
  // bound (SIZE) bytes: the stream's size, 0 on failure.
  virtual std::size_t deflate (const uint8_t *src, std::size_t size,
                               uint8_t *dst, std::size_t cap, int level) = 0;
};

// A codec of this build: its name, whether it encodes, and its maker.
struct entry
{
  const char *name;
  bool encodes;
  std::unique_ptr<deflater> (*make) ();
};

// The codecs of this build, zlib first.
const std::vector<entry>& built_in ();

// Room for the zlib stream of SIZE bytes, whichever codec writes it.
std::size_t bound (std::size_t size);

// Which codecs a call uses: the one TOLVANE_DEFLATE names (zlib, libdeflate,
// isal), or when it is unset or "fastest" the one measured fastest for each
// stream.  ASKED when TOLVANE_DEFLATE is set at all.  False, with WHY, when
// it names no codec of this build.
struct choice
{
  int forced = -1;
  bool asked = false;
};
bool choose (choice& c, std::string& why);

// What a reader knows of a stream before inflating it: its size, the size
// it must inflate to, and whether the data deflated were shuffled.
struct stream_t
{
  std::size_t size, want;
  bool shuffled;
};

// The codecs of one worker thread, made on first use.
class kit
{
public:
  explicit kit (const choice& c) : choice_ (c) { }

  // Inflates S from SRC into exactly S.want bytes at DST, or raises corrupt
  // with zlib's account of the fault: a stream zlib inflates is never
  // refused.
  void inflate (const stream_t& s, const uint8_t *src, uint8_t *dst);

  // Deflates SIZE bytes at SRC at LEVEL into DST of CAP >= bound (SIZE)
  // bytes; the stream's size.  Raises std::runtime_error on failure.
  std::size_t deflate (const uint8_t *src, std::size_t size, uint8_t *dst,
                       std::size_t cap, int level);

  // The codecs this kit used, a bit per entry of built_in ().
  unsigned used () const { return used_; }

private:
  deflater& get (std::size_t k);
  std::size_t pick_inflater (const stream_t& s) const;

  choice choice_;
  std::vector<std::unique_ptr<deflater>> made_;
  unsigned used_ = 0;
};

// The names of the codecs in USED, joined by "+".
std::string names (unsigned used);

} // namespace codec
} // namespace tolvane

#endif
