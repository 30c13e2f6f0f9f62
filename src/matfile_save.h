// MAT-file writing: Octave values saved as MATLAB's v7.3 MAT-file, an HDF5
// file behind a 512-byte MATLAB header, laid out as MATLAB lays it out.

#ifndef TOLVANE_MATFILE_SAVE_H
#define TOLVANE_MATFILE_SAVE_H

#include <octave/oct.h>

#include <string>
#include <vector>

namespace tolvane {
namespace matfile {

struct save_options
{
  // Add to or replace variables of an existing v7.3 file.
  bool append = false;
  // Chunk and deflate the larger datasets; contiguous storage otherwise.
  bool compress = true;
};

// Empty when V can be saved; otherwise the MATLAB-side reason it cannot,
// e.g. "a value of class function_handle".
std::string unsupported (const octave_value& v);

// Whether the first bytes of FILENAME are a v7.3 MAT-file header with an
// HDF5 superblock at offset 512.
bool is_v73 (const std::string& filename);

// Saves VALUES under NAMES into FILENAME.  The file is written beside the
// target under a temporary name and renamed over it at the end, so a save
// that fails leaves what was there before untouched.  Raises an Octave
// error on failure.
void save (const std::string& filename, const std::vector<std::string>& names,
           const std::vector<octave_value>& values, const save_options& opts);

} // namespace matfile
} // namespace tolvane

#endif
