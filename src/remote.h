// Remote files: https://, http:// and s3:// locations read over HTTP.
//
// A location is resolved to an HTTP(S) URL with the region and credentials
// AWS tools would use.  This subsystem is the module's HTTP client: byte
// ranges of a remote file are fetched many at once over parallel
// connections (libcurl multi), kept open from one call to the next, and
// signed with AWS Signature Version 4 when there are credentials.
//
// No message of this subsystem ever holds a credential: URLs are named
// without user information or query.

#ifndef TOLVANE_REMOTE_H
#define TOLVANE_REMOTE_H

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "h5.h"

namespace tolvane {
namespace remote {

struct credentials_t
{
  std::string id, secret, token;
  bool present () const { return ! id.empty (); }
};

// Where a location is read from and how.
struct target_t
{
  std::string url;        // the HTTP(S) URL the driver opens
  std::string shown;      // the location as messages name it
  std::string region;
  credentials_t cred;     // empty: anonymous
  // When every request for this target must have ended; set by resolve
  // from TOLVANE_HTTP_DEADLINE, so a file opened by a call bounds the call.
  std::chrono::steady_clock::time_point deadline;
};

// https://, http:// or s3:// (the same test as h5::is_remote_name).
bool is_url (const std::string& name);

// The target of NAME, from the environment and ~/.aws; raises
// h5::FileException for a malformed location or an unusable configuration.
target_t resolve (const std::string& name);

// Parallel connections of a call: TOLVANE_HTTP_CONNECTIONS when it is a
// positive integer (at most 256), otherwise 16.
unsigned connections ();

// One range of the remote file and where its bytes go.
struct range_t
{
  uint64_t offset = 0;
  uint64_t size = 0;
  uint8_t *dst = nullptr;
};

// Fetches every range (at most connections () requests at a time; ranges
// that touch are fetched by one request), retrying 5xx answers and reset
// connections with back-off.  Anything else short of every byte raises
// h5::FileException naming the location, the bytes and the HTTP status.
void fetch (const target_t& t, std::vector<range_t> ranges);

// The first N bytes of the file into DST, or all of a shorter file, by one
// request; GOT receives how many.  Returns the file's size.  Refuses, as
// fetch does, a server that does not answer with the range asked.
uint64_t fetch_head (const target_t& t, uint8_t *dst, uint64_t n, uint64_t& got);

// Ranges that split [LO, LO + N) into parts for the connections, into DST.
std::vector<range_t> parts (uint64_t lo, uint64_t n, uint8_t *dst);

// Files opened remotely are known by their URL (as H5Fget_name gives it):
// remember records T, and lookup finds it again; false for a file not
// opened remotely.
void remember (const target_t& t);
bool lookup (const std::string& name, target_t& t);

} // namespace remote
} // namespace tolvane

#endif
