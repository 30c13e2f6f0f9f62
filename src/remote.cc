// Remote files: locations, configuration, the probe, parallel range
// fetches over libcurl multi, and AWS Signature Version 4.

#include "remote.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace tolvane {
namespace remote {

namespace {

using clock_t_ = std::chrono::steady_clock;

// Raises MSG as an h5::FileException; because it is marked noreturn, callers can use it on paths
// where a value would otherwise be due.
[[noreturn]] void
fail (const std::string& msg)
{
  throw h5::FileException (msg);
}

std::string
env (const char *name)
{
  // An unset variable and one set to an empty string both come back as "", and every caller here
  // treats the two alike.
  const char *v = std::getenv (name);
  return v ? v : "";
}

// A positive number of the environment, or DEFAULT_VALUE.
double
env_number (const char *name, double default_value, double most)
{
  // Examples: "8" gives 8, while "8x" leaves END at 'x' and gives DEFAULT_VALUE. "0", "-3" and
  // "nan" all fail x > 0, because NaN compares false. "1000" with MOST 256 is capped to 256.
  std::string v = env (name);
  if (v.empty ())
    return default_value;
  char *end = nullptr;
  double x = std::strtod (v.c_str (), &end);
  if (! end || *end != '\0' || ! (x > 0))
    return default_value;
  return std::min (x, most);
}

// ------------------------------------------------------------ configuration

std::string
trim (const std::string& s)
{
  // A line of only blanks trims to "", so the callers' empty() checks also cover blank lines.
  std::size_t a = s.find_first_not_of (" \t\r\n");
  if (a == std::string::npos)
    return "";
  std::size_t b = s.find_last_not_of (" \t\r\n");
  return s.substr (a, b - a + 1);
}

// The KEY = VALUE lines of the section SECTION of the INI file PATH.
std::map<std::string, std::string>
ini_section (const std::string& path, const std::string& section)
{
  // A missing or unreadable PATH leaves the stream failed, so the loop never runs and the map
  // comes back empty. A key repeated within the section keeps its last value.
  std::map<std::string, std::string> out;
  std::ifstream in (path);
  std::string line, current;
  while (std::getline (in, line))
    {
      line = trim (line);
      if (line.empty () || line[0] == '#' || line[0] == ';')
        continue;
      // A header such as "[profile dev]" sets CURRENT to "profile dev". Keys that come before any
      // header have CURRENT empty, and lines without '=' are ignored.
      if (line[0] == '[' && line.back () == ']')
        {
          current = trim (line.substr (1, line.size () - 2));
          continue;
        }
      std::size_t eq = line.find ('=');
      if (current == section && eq != std::string::npos)
        out[trim (line.substr (0, eq))] = trim (line.substr (eq + 1));
    }
  return out;
}

std::string
aws_file (const char *var, const char *leaf)
{
  // An explicit path in VAR wins; otherwise HOME/.aws/LEAF is used. With HOME unset the result is
  // "", which ini_section cannot open, so no settings are read.
  std::string p = env (var);
  if (! p.empty ())
    return p;
  std::string home = env ("HOME");
  return home.empty () ? "" : home + "/.aws/" + leaf;
}

// The profile's settings: ~/.aws/config first, ~/.aws/credentials over it.
std::map<std::string, std::string>
profile_settings ()
{
  // The config file names non-default sections "profile NAME", but the credentials file uses the
  // bare NAME. For example, AWS_PROFILE=dev reads [profile dev] from config and [dev] from
  // credentials.
  std::string profile = env ("AWS_PROFILE");
  if (profile.empty ())
    profile = "default";
  auto conf = ini_section (aws_file ("AWS_CONFIG_FILE", "config"),
                           profile == "default" ? profile : "profile " + profile);
  auto cred = ini_section (aws_file ("AWS_SHARED_CREDENTIALS_FILE", "credentials"),
                           profile);
  // Where both files set the same key, the credentials file's value replaces the config value.
  for (auto& kv : cred)
    conf[kv.first] = kv.second;
  return conf;
}

// Characters S3 keeps as they are in a path.
std::string
encode_path (const std::string& s)
{
  // Each byte outside letters, digits, "-_.~" and '/' becomes '%' followed by two uppercase hex
  // digits; a space becomes %20. Because C is unsigned char, a multi-byte UTF-8 character is
  // encoded byte by byte. '/' is kept so the key's path separators stay as they are.
  static const char *hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s)
    if (std::isalnum (c) || c == '-' || c == '_' || c == '.' || c == '~'
        || c == '/')
      out += static_cast<char> (c);
    else
      {
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
      }
  return out;
}

// ------------------------------------------------------------------ SigV4

std::string
to_hex (const unsigned char *p, std::size_t n)
{
  // Lowercase, high nibble first; the byte 0x3f becomes "3f".
  static const char *hex = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; i++)
    {
      s += hex[p[i] >> 4];
      s += hex[p[i] & 15];
    }
  return s;
}

std::string
sha256_hex (const std::string& data)
{
  // EVP_Digest sets N to the digest length, 32 for SHA-256, so the result has 64 hex characters.
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest (data.data (), data.size (), md, &n, EVP_sha256 (), nullptr);
  return to_hex (md, n);
}

std::string
hmac (const std::string& key, const std::string& data)
{
  // Returns the raw MAC bytes rather than hex, because the SigV4 key derivation feeds each raw
  // result in as the next key.
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  HMAC (EVP_sha256 (), key.data (), static_cast<int> (key.size ()),
        reinterpret_cast<const unsigned char *> (data.data ()), data.size (),
        md, &n);
  return std::string (reinterpret_cast<char *> (md), n);
}

struct url_parts_t
{
  std::string authority, path;   // host[:port], /path (encoded as given)
};

url_parts_t
split_url (const std::string& url)
{
  url_parts_t u;
  std::size_t host = url.find ("://") + 3;
  std::size_t slash = url.find ('/', host);
  std::string auth = url.substr (host, slash == std::string::npos
                                       ? std::string::npos : slash - host);
  std::size_t at = auth.rfind ('@');
  u.authority = at == std::string::npos ? auth : auth.substr (at + 1);
  u.path = slash == std::string::npos ? "/" : url.substr (slash);
  u.path = u.path.substr (0, u.path.find_first_of ("?#"));
  return u;
}

// The headers of a signed GET of RANGE ("bytes=A-B") of T.
std::vector<std::string>
signed_headers (const target_t& t, const std::string& range)
{
  // Both the full timestamp and the day are taken from the same UTC moment. The payload hash is
  // that of an empty body, since a GET sends none.
  url_parts_t u = split_url (t.url);
  char stamp[32], day[16];
  std::time_t now = std::time (nullptr);
  std::tm tm;
  gmtime_r (&now, &tm);
  std::strftime (stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
  std::strftime (day, sizeof day, "%Y%m%d", &tm);
  const std::string payload = sha256_hex ("");

  // SigV4 needs the canonical headers sorted by lowercase name, and these are listed in that
  // order. The token header is appended last, and it still sorts after x-amz-date.
  std::vector<std::pair<std::string, std::string>> h =
  {
    {"host", u.authority}, {"range", range},
    {"x-amz-content-sha256", payload}, {"x-amz-date", stamp}
  };
  if (! t.cred.token.empty ())
    h.push_back ({"x-amz-security-token", t.cred.token});
  // The canonical header block and the SignedHeaders list are built from the same vector, so they
  // always name the same headers in the same order.
  std::string canon_headers, names;
  for (const auto& kv : h)
    {
      canon_headers += kv.first + ":" + kv.second + "\n";
      names += (names.empty () ? "" : ";") + kv.first;
    }
  // The parts, in order, are the method, the path, an empty query line, the header lines, a blank
  // line, the signed names and the payload hash.
  std::string request = "GET\n" + u.path + "\n\n" + canon_headers + "\n"
                        + names + "\n" + payload;
  std::string scope = std::string (day) + "/" + t.region + "/s3/aws4_request";
  std::string to_sign = "AWS4-HMAC-SHA256\n" + std::string (stamp) + "\n"
                        + scope + "\n" + sha256_hex (request);
  // The date, region, service and terminator are each folded in by HMAC, and each output keys the
  // next step.
  std::string key = hmac ("AWS4" + t.cred.secret, day);
  key = hmac (key, t.region);
  key = hmac (key, "s3");
  key = hmac (key, "aws4_request");
  std::string sig = hmac (key, to_sign);

  std::vector<std::string> out;
  for (const auto& kv : h)
    out.push_back (kv.first + ": " + kv.second);
  // The sent headers are exactly the signed ones, plus the authorization header carrying the
  // credential scope and the hex signature.
  out.push_back ("authorization: AWS4-HMAC-SHA256 Credential=" + t.cred.id + "/"
                 + scope + ", SignedHeaders=" + names + ", Signature="
                 + to_hex (reinterpret_cast<const unsigned char *> (sig.data ()),
                           sig.size ()));
  return out;
}

// --------------------------------------------------------------- requests

// One GET of bytes [LO, LO + LEN) delivered to PIECES in order.
struct request_t
{
  // LO and LEN are the span asked for and GOT counts the bytes received. PIECE and PIECE_DONE mark
  // where the next body byte lands within PIECES.
  uint64_t lo = 0, len = 0, got = 0;
  std::vector<range_t> pieces;
  std::size_t piece = 0;
  uint64_t piece_done = 0;
  // ATTEMPTS counts failed tries and NOT_BEFORE is the earliest restart. A default time_point is
  // the clock's epoch, so a new request may start at once.
  int attempts = 0;
  clock_t_::time_point not_before;
  // Filled by the header and body callbacks during a transfer and read afterwards by judge.
  std::string content_range;
  bool too_long = false;
  bool not_partial = false;
  bool head = false;        // the file's first bytes: may be fewer than asked
  uint64_t total = 0;       // the file's size, from a head request's answer
  // The request owns EASY and HEADERS until reset; libcurl writes its error text into ERRBUF.
  CURL *easy = nullptr;
  curl_slist *headers = nullptr;
  char errbuf[CURL_ERROR_SIZE];

  void reset ()
  {
    // Nulls both pointers after freeing, so reset can run more than once, as it does after judge
    // and again in the destructor.
    if (easy)
      curl_easy_cleanup (easy);
    if (headers)
      curl_slist_free_all (headers);
    easy = nullptr;
    headers = nullptr;
  }
  ~request_t () { reset (); }
};

size_t
on_header (char *data, size_t size, size_t n, void *user)
{
  // libcurl calls this once per header line. The name is matched case-insensitively and the value
  // is trimmed of its CRLF, so "Content-Range: bytes 0-99/1000\r\n" stores "bytes 0-99/1000".
  request_t *r = static_cast<request_t *> (user);
  std::string line (data, size * n);
  const char *name = "content-range:";
  if (line.size () > std::strlen (name)
      && strncasecmp (line.c_str (), name, std::strlen (name)) == 0)
    r->content_range = trim (line.substr (std::strlen (name)));
  // Returning the whole count tells libcurl the line was accepted.
  return size * n;
}

size_t
on_body (char *data, size_t size, size_t n, void *user)
{
  request_t *r = static_cast<request_t *> (user);
  long status = 0;
  curl_easy_getinfo (r->easy, CURLINFO_RESPONSE_CODE, &status);
  // Returning less than was given makes libcurl abort the transfer. A 200 is therefore stopped
  // before the whole file downloads, and NOT_PARTIAL lets judge report the real cause instead of
  // the write error.
  if (status != 206)
    {
      // Error bodies are not data; a whole file is refused at once.
      r->not_partial = status == 200;
      return status == 200 ? 0 : size * n;
    }
  size_t total = size * n;
  // A 206 that overruns LEN is aborted before any byte goes past the destination buffers.
  if (r->got + total > r->len)
    {
      r->too_long = true;
      return 0;
    }
  // A chunk can span pieces. With pieces of 4 and 6 bytes, a 7-byte chunk fills the first, puts 3
  // bytes in the second, and leaves PIECE 1 and PIECE_DONE 3.
  size_t left = total;
  while (left > 0 && r->piece < r->pieces.size ())
    {
      range_t& p = r->pieces[r->piece];
      size_t m = std::min<uint64_t> (left, p.size - r->piece_done);
      std::memcpy (p.dst + r->piece_done, data, m);
      data += m;
      left -= m;
      r->piece_done += m;
      if (r->piece_done == p.size)
        {
          r->piece++;
          r->piece_done = 0;
        }
    }
  // Both plan_requests and fetch_head make a request's pieces sum to LEN, and the check above
  // keeps GOT within LEN, so the loop above always places the whole chunk.
  r->got += total;
  return total;
}

std::string
bytes_text (const request_t& r)
{
  // For LO 100 and LEN 50 this gives "bytes 100-149"; it is used in error messages.
  return "bytes " + std::to_string (r.lo) + "-" + std::to_string (r.lo + r.len - 1);
}

void
global_init ()
{
  // curl_global_init must run before other libcurl use and is not itself thread-safe; call_once
  // makes repeated or concurrent calls harmless.
  static std::once_flag once;
  std::call_once (once, [] () { curl_global_init (CURL_GLOBAL_DEFAULT); });
}

// Connections, addresses and TLS sessions kept from one call to the next,
// so that a file's later reads skip the handshakes.  Transfers run one
// call at a time (see fetch_lock), but libcurl asks for the locks anyway.
std::mutex share_locks[CURL_LOCK_DATA_LAST];

void
share_lock (CURL *, curl_lock_data data, curl_lock_access, void *)
{
  // There is one mutex per kind of shared data. The access mode is ignored, so readers and writers
  // alike take the exclusive lock.
  share_locks[data].lock ();
}

void
share_unlock (CURL *, curl_lock_data data, void *)
{
  share_locks[data].unlock ();
}

CURLSH *
shared ()
{
  // A function-local static initialised once, so every transfer attaches the same share handle,
  // which lasts for the life of the process.
  static CURLSH *sh = [] ()
  {
    CURLSH *s = curl_share_init ();
    curl_share_setopt (s, CURLSHOPT_LOCKFUNC, share_lock);
    curl_share_setopt (s, CURLSHOPT_UNLOCKFUNC, share_unlock);
    curl_share_setopt (s, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt (s, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt (s, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    return s;
  } ();
  return sh;
}

// libcurl does not share connections between transfers of several threads.
std::mutex fetch_lock;

// Prepares R's transfer from scratch.
void
start (const target_t& t, request_t& r, long timeout_ms)
{
  // Clears everything a previous try may have left, so a retry starts with GOT 0 and writes from
  // the first piece again. ATTEMPTS and NOT_BEFORE are kept for run's backoff.
  r.reset ();
  r.got = 0;
  r.piece = 0;
  r.piece_done = 0;
  r.content_range.clear ();
  r.too_long = r.not_partial = false;
  r.errbuf[0] = '\0';
  r.easy = curl_easy_init ();
  if (! r.easy)
    fail ("remote file " + t.shown + ": libcurl could not start a transfer");
  std::string range = "bytes=" + std::to_string (r.lo) + "-"
                      + std::to_string (r.lo + r.len - 1);
  // With credentials, the signed set already carries a lowercase range header. Without them, only
  // a plain Range header is sent, for example "Range: bytes=100-149".
  if (t.cred.present ())
    for (const std::string& h : signed_headers (t, range))
      r.headers = curl_slist_append (r.headers, h.c_str ());
  else
    r.headers = curl_slist_append (r.headers, ("Range: " + range).c_str ());
  CURL *e = r.easy;
  curl_easy_setopt (e, CURLOPT_URL, t.url.c_str ());
  curl_easy_setopt (e, CURLOPT_HTTPHEADER, r.headers);
  curl_easy_setopt (e, CURLOPT_USERAGENT, "tolvane/0.1");
  // NOSIGNAL keeps libcurl from using signals for its timeouts, which matters when threads are in
  // use. The connect timeout is capped at 10 s even when the transfer timeout is longer.
  curl_easy_setopt (e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt (e, CURLOPT_TIMEOUT_MS, timeout_ms);
  curl_easy_setopt (e, CURLOPT_CONNECTTIMEOUT_MS, std::min (timeout_ms, 10000L));
  curl_easy_setopt (e, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt (e, CURLOPT_HEADERDATA, &r);
  curl_easy_setopt (e, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt (e, CURLOPT_WRITEDATA, &r);
  curl_easy_setopt (e, CURLOPT_ERRORBUFFER, r.errbuf);
  // PRIVATE lets run map a finished easy handle back to its request.
  curl_easy_setopt (e, CURLOPT_PRIVATE, &r);
  curl_easy_setopt (e, CURLOPT_SHARE, shared ());
}

enum class outcome { done, retry, failed };

// A head request's answer: "bytes 0-K/TOTAL" with K + 1 the bytes asked,
// or all of a shorter file.
outcome
judge_head (request_t& r, const std::string& status_text, std::string& why)
{
  // Example: asking 512 bytes of a 100-byte file yields "bytes 0-99/100"; LAST + 1 = 100 =
  // min(512, 100), so it is accepted. A 1 MiB file yields "bytes 0-511/1048576". %n is not counted
  // in sscanf's result, hence the check for 3. Comparing USED with the string's length rejects
  // trailing text.
  unsigned long long last = 0, total = 0;
  char slash = 0;
  int used = 0;
  bool parsed = std::sscanf (r.content_range.c_str (), "bytes 0-%llu%c%llu%n",
                             &last, &slash, &total, &used) == 3
                && slash == '/' && used == static_cast<int> (r.content_range.size ());
  if (! parsed || last + 1 != std::min<uint64_t> (r.len, total))
    {
      why = "the answer's Content-Range \"" + r.content_range
            + "\" does not match the range asked (" + status_text + ")";
      return outcome::failed;
    }
  // The header promised more than arrived, so the transfer is tried again.
  if (r.got != last + 1)
    {
      why = "the response was shorter than asked (" + std::to_string (r.got)
            + " of " + std::to_string (last + 1) + " bytes; " + status_text + ")";
      return outcome::retry;
    }
  r.total = total;
  return outcome::done;
}

// Judges R's finished transfer; WHY says what went wrong.
outcome
judge (request_t& r, CURLcode rc, std::string& why)
{
  long status = 0;
  curl_easy_getinfo (r.easy, CURLINFO_RESPONSE_CODE, &status);
  std::string status_text = status ? "HTTP status " + std::to_string (status)
                                   : "no HTTP status";
  // NOT_PARTIAL and TOO_LONG are checked first, because their deliberate aborts also leave RC as a
  // libcurl write error that would otherwise be reported.
  if (r.not_partial)
    {
      why = "the server ignored the byte range and sent the whole file (HTTP status 200); "
            "servers without range requests are refused";
      return outcome::failed;
    }
  if (r.too_long)
    {
      why = "the server sent more bytes than asked (" + status_text + ")";
      return outcome::failed;
    }
  if (rc != CURLE_OK)
    {
      why = std::string (r.errbuf[0] ? r.errbuf : curl_easy_strerror (rc))
            + " (" + status_text + ")";
      // Only dropped connections and short bodies are retried; any other libcurl error, a timeout
      // included, fails at once.
      bool reset = rc == CURLE_GOT_NOTHING || rc == CURLE_RECV_ERROR
                   || rc == CURLE_SEND_ERROR || rc == CURLE_PARTIAL_FILE;
      if (rc == CURLE_PARTIAL_FILE)
        why = "the response was shorter than asked (" + std::to_string (r.got)
              + " of " + std::to_string (r.len) + " bytes; " + status_text + ")";
      return reset ? outcome::retry : outcome::failed;
    }
  // Server errors (5xx) are retried; other non-206 statuses fail below, except a head request's
  // 416.
  if (status >= 500)
    {
      why = status_text;
      return outcome::retry;
    }
  if (status == 416 && r.head)
    {
      // Nothing at byte 0: an empty file.
      r.got = r.total = 0;
      return outcome::done;
    }
  if (status != 206)
    {
      why = status_text + (status == 403 ? " (access denied)"
                           : status == 404 ? " (not found)" : "");
      return outcome::failed;
    }
  if (r.head)
    return judge_head (r, status_text, why);
  // The total after the slash is not checked. For LO 100 and LEN 50 the answer must begin "bytes
  // 100-149/".
  std::string want = "bytes " + std::to_string (r.lo) + "-"
                     + std::to_string (r.lo + r.len - 1) + "/";
  if (r.content_range.compare (0, want.size (), want) != 0)
    {
      why = "the answer's Content-Range \"" + r.content_range
            + "\" does not match the range asked (" + status_text + ")";
      return outcome::failed;
    }
  if (r.got != r.len)
    {
      why = "the response was shorter than asked (" + std::to_string (r.got)
            + " of " + std::to_string (r.len) + " bytes; " + status_text + ")";
      return outcome::retry;
    }
  return outcome::done;
}

// Requests of RANGES: sorted, touching ranges joined up to a size that
// still gives every connection a share of the bytes.
std::vector<std::unique_ptr<request_t>>
plan_requests (std::vector<range_t>& ranges, unsigned connections)
{
  uint64_t total = 0;
  for (const range_t& g : ranges)
    total += g.size;
  // JOIN_LIMIT is TOTAL divided among the connections, clamped to the range from 256 KiB to 16
  // MiB. 64 MiB over 16 connections gives 4 MiB, 1 MiB total gives 256 KiB, and 1 GiB gives 16
  // MiB.
  uint64_t join_limit = std::min<uint64_t> (16u << 20,
                                            std::max<uint64_t> (256u << 10, total / connections));
  // This sorts the caller's vector in place; fetch passes its own copy.
  std::sort (ranges.begin (), ranges.end (),
             [] (const range_t& a, const range_t& b) { return a.offset < b.offset; });
  std::vector<std::unique_ptr<request_t>> out;
  for (const range_t& g : ranges)
    {
      if (g.size == 0)
        continue;
      request_t *last = out.empty () ? nullptr : out.back ().get ();
      // Only exactly adjacent ranges are joined. Gapped or overlapping ranges each start a
      // request, and a single range larger than JOIN_LIMIT still gets one request of its own.
      if (last && last->lo + last->len == g.offset
          && last->len + g.size <= join_limit)
        {
          last->len += g.size;
          last->pieces.push_back (g);
          continue;
        }
      out.emplace_back (new request_t);
      out.back ()->lo = g.offset;
      out.back ()->len = g.size;
      out.back ()->pieces.push_back (g);
    }
  return out;
}

struct multi_t
{
  // Created along with the object and freed when it leaves scope, including when fail throws out
  // of run.
  CURLM *m = curl_multi_init ();
  ~multi_t () { curl_multi_cleanup (m); }
};

// A request gets four tries in all, with waits of 200, 400 and 800 ms after the first three
// failures.
constexpr int max_attempts = 4;
// Large ranges are split into parts of at least this size.
constexpr uint64_t min_part_bytes = 1u << 20;

} // namespace

// ------------------------------------------------------------------ public

bool
is_url (const std::string& name)
{
  return h5::is_remote_name (name);
}

unsigned
connections ()
{
  // Defaults to 16 and is capped at 256; a fractional value is truncated by the cast.
  return static_cast<unsigned> (env_number ("TOLVANE_HTTP_CONNECTIONS", 16, 256));
}

target_t
resolve (const std::string& name)
{
  target_t t;
  t.shown = h5::shown_name (name);
  // The deadline covers whole fetches made with this target (300 s by default, at most one day),
  // and it is counted from now rather than from each fetch.
  t.deadline = clock_t_::now ()
               + std::chrono::milliseconds (static_cast<long> (
                   1000 * env_number ("TOLVANE_HTTP_DEADLINE", 300, 86400)));
  auto profile = profile_settings ();
  // The region is taken, in order, from AWS_REGION, AWS_DEFAULT_REGION, the profile's region, and
  // finally us-east-1.
  t.region = env ("AWS_REGION");
  if (t.region.empty ())
    t.region = env ("AWS_DEFAULT_REGION");
  if (t.region.empty ())
    t.region = profile["region"];
  if (t.region.empty ())
    t.region = "us-east-1";

  if (name.compare (0, 5, "s3://") != 0)
    {
      // Plain web locations are read anonymously: credentials go to S3 only.
      std::size_t host = name.find ("://") + 3;
      if (host >= name.size () || name[host] == '/')
        fail ("remote location " + t.shown + " names no host");
      t.url = name;
      return t;
    }
  std::size_t slash = name.find ('/', 5);
  std::string bucket = name.substr (5, slash == std::string::npos ? std::string::npos : slash - 5);
  std::string key = slash == std::string::npos ? "" : name.substr (slash + 1);
  if (bucket.empty () || key.empty ())
    fail ("remote location " + t.shown + " is not of the form s3://BUCKET/KEY");
  std::string endpoint = env ("AWS_ENDPOINT_URL");
  while (! endpoint.empty () && endpoint.back () == '/')
    endpoint.pop_back ();
  if (! endpoint.empty ())
    {
      if (! is_url (endpoint) || endpoint.compare (0, 5, "s3://") == 0)
        fail ("AWS_ENDPOINT_URL must be an http:// or https:// URL");
      t.url = endpoint + "/" + encode_path (bucket) + "/" + encode_path (key);
    }
  else
    t.url = "https://" + bucket + ".s3." + t.region + ".amazonaws.com/"
            + encode_path (key);

  credentials_t c;
  c.id = env ("AWS_ACCESS_KEY_ID");
  c.secret = env ("AWS_SECRET_ACCESS_KEY");
  c.token = env ("AWS_SESSION_TOKEN");
  // Environment keys are taken only as a pair and override the profile entirely; the profile is
  // consulted only when neither is set.
  if (c.id.empty () != c.secret.empty ())
    fail ("remote location " + t.shown
          + ": AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY must be set together");
  if (c.id.empty ())
    {
      c.id = profile["aws_access_key_id"];
      c.secret = profile["aws_secret_access_key"];
      c.token = profile["aws_session_token"];
      if (c.id.empty () != c.secret.empty ())
        fail ("remote location " + t.shown
              + ": the AWS profile has an access key id or a secret key without the other");
    }
  // Without a key id, a session token is dropped, so no token is sent without a key.
  if (c.id.empty ())
    c.token.clear ();
  t.cred = c;
  return t;
}

namespace {

// Runs REQUESTS to completion, at most LIMIT at a time.
void
run (const target_t& t, std::vector<std::unique_ptr<request_t>>& requests,
     std::size_t limit)
{
  global_init ();
  // Held for the whole call, so fetches from several threads run one after another.
  std::lock_guard<std::mutex> one_at_a_time (fetch_lock);
  long timeout_ms = static_cast<long> (1000 * env_number ("TOLVANE_HTTP_TIMEOUT", 30, 86400));
  auto deadline = t.deadline;
  multi_t multi;
  if (! multi.m)
    fail ("remote file " + t.shown + ": libcurl could not start");
  // libcurl opens at most LIMIT connections to the host.
  curl_multi_setopt (multi.m, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long> (limit));

  std::vector<request_t *> waiting;
  for (auto& r : requests)
    waiting.push_back (r.get ());
  // Reversed so that scanning from the back starts requests in offset order. A retried request is
  // pushed on the back, so it is looked at first once its wait is over.
  std::reverse (waiting.begin (), waiting.end ());
  std::size_t active = 0;
  auto raise_for = [&] (const request_t& r, const std::string& why)
  {
    fail ("remote file " + t.shown + ": " + bytes_text (r) + ": " + why);
  };

  while (active > 0 || ! waiting.empty ())
    {
      auto now = clock_t_::now ();
      // The deadline bounds the whole call, however many retries it takes.
      if (now > deadline)
        fail ("remote file " + t.shown + ": no complete answer within the time allowed for the call");
      // Start what may start; a request backing off waits its turn.
      for (std::size_t k = waiting.size (); k-- > 0 && active < limit; )
        {
          request_t *r = waiting[k];
          // Only this request is skipped while it waits; others behind it may still start.
          if (r->not_before > now)
            continue;
          waiting.erase (waiting.begin () + k);
          start (t, *r, timeout_ms);
          curl_multi_add_handle (multi.m, r->easy);
          active++;
        }
      int running = 0;
      curl_multi_perform (multi.m, &running);
      int left = 0;
      while (CURLMsg *msg = curl_multi_info_read (multi.m, &left))
        {
          if (msg->msg != CURLMSG_DONE)
            continue;
          request_t *r = nullptr;
          curl_easy_getinfo (msg->easy_handle, CURLINFO_PRIVATE, &r);
          CURLcode rc = msg->data.result;
          // The response code is read inside judge, so the easy handle is reset only after
          // judging. Resetting then frees it before any retry, and start builds a fresh one.
          curl_multi_remove_handle (multi.m, r->easy);
          active--;
          std::string why;
          outcome o = judge (*r, rc, why);
          r->reset ();
          // Throwing here unwinds FETCH_LOCK's guard and the multi handle's destructor.
          if (o == outcome::failed)
            raise_for (*r, why);
          if (o == outcome::retry)
            {
              if (++r->attempts >= max_attempts)
                raise_for (*r, why + ", after " + std::to_string (max_attempts) + " tries");
              r->not_before = clock_t_::now ()
                              + std::chrono::milliseconds (100 << r->attempts);
              waiting.push_back (r);
            }
        }
      // Waits at most 50 ms for activity, so backoffs and the deadline are rechecked at least that
      // often.
      if (active > 0 || ! waiting.empty ())
        curl_multi_poll (multi.m, nullptr, 0, 50, nullptr);
    }
}

} // namespace

void
fetch (const target_t& t, std::vector<range_t> ranges)
{
  std::size_t limit = connections ();
  // When every range is empty, no request is planned and nothing is sent.
  auto requests = plan_requests (ranges, limit);
  if (! requests.empty ())
    run (t, requests, limit);
}

uint64_t
fetch_head (const target_t& t, uint8_t *dst, uint64_t n, uint64_t& got)
{
  // A single head request for the first N bytes, run with one connection. GOT receives the bytes
  // written, which are fewer than N for a short file and 0 for an empty one. The result is the
  // file's size.
  std::vector<std::unique_ptr<request_t>> one;
  one.emplace_back (new request_t);
  request_t& r = *one.back ();
  r.head = true;
  r.len = n;
  range_t whole;
  whole.size = n;
  whole.dst = dst;
  r.pieces.push_back (whole);
  run (t, one, 1);
  got = r.got;
  return r.total;
}

std::vector<range_t>
parts (uint64_t lo, uint64_t n, uint8_t *dst)
{
  // Each part is N divided among the connections, rounded up, but at least 1 MiB. 40 MiB over 16
  // connections gives sixteen 2.5 MiB parts; 3 MiB gives three 1 MiB parts. The last part takes
  // what remains, and N 0 gives none.
  uint64_t part = std::max<uint64_t> (min_part_bytes,
                                      (n + connections () - 1) / connections ());
  std::vector<range_t> out;
  for (uint64_t at = 0; at < n; at += part)
    {
      range_t r;
      r.offset = lo + at;
      r.size = std::min (part, n - at);
      r.dst = dst + at;
      out.push_back (r);
    }
  return out;
}

namespace {

// Targets are keyed by their URL, and lookup matches NAME against those URLs.
std::mutex registry_lock;
std::map<std::string, target_t> registry;

} // namespace

void
remember (const target_t& t)
{
  std::lock_guard<std::mutex> lock (registry_lock);
  // Remembering the same URL again replaces the stored target.
  registry[t.url] = t;
}

bool
lookup (const std::string& name, target_t& t)
{
  std::lock_guard<std::mutex> lock (registry_lock);
  auto it = registry.find (name);
  if (it == registry.end ())
    return false;
  // T is overwritten only when a target is found; otherwise it is left as it was.
  t = it->second;
  return true;
}

} // namespace remote
} // namespace tolvane
