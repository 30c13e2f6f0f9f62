// Remote files opened by HDF5: a read-only file driver of our own over
// this module's HTTP client.
//
// The open asks for the file's first 256 KiB with one range request (a
// server that ignores ranges is refused there), and everything HDF5 reads
// from that block on comes from a cache of 64 KiB blocks, so that the
// scattered small reads of metadata cost a round trip per block, not per
// read.  Large reads of raw data that the cache does not hold go straight
// to the parallel fetch.
// Failures reach HDF5's error stack with the client's message, which names
// the location, the bytes and the HTTP status.

#ifndef TOLVANE_REMOTE_FILE_H
#define TOLVANE_REMOTE_FILE_H

#include <string>

#include "h5.h"

namespace tolvane {
namespace remote_file {

// NAME, a remote location, opened read-only; raises h5::FileException.
// h5::File opens remote names through this function.
hid_t open (const std::string& name);

} // namespace remote_file
} // namespace tolvane

#endif
