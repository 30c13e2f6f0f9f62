// Dataset reads of remote files: the stored bytes of chunks and of
// contiguous data fetched over many HTTP connections at once, decoded on
// the chunk pipeline's workers.  Local files, and whatever the fast path
// does not take, keep their usual way.

#ifndef TOLVANE_REMOTE_READ_H
#define TOLVANE_REMOTE_READ_H

#include "h5.h"

namespace tolvane {
namespace remote_read {

// As chunks::read: false, with BUF untouched, when the call should go
// through H5Dread (for a remote file: through HDF5's S3 driver).  A remote
// read that takes the fast path reports the path "http" in
// chunks::last_report.
bool read (const h5::DataSet& ds, const h5::DataSpace& selection,
           const h5::DataType& mem_type, void *buf);

} // namespace remote_read
} // namespace tolvane

#endif
