// MAT-files: MATLAB's v7.3 format, an HDF5 file behind a 512-byte user
// block whose variables are the root's links, described by MATLAB_*
// attributes, with the elements of cells and struct arrays in /#refs#.
// Reading is in matfile.cc, writing in matfile_save.cc.

#ifndef TOLVANE_MATFILE_H
#define TOLVANE_MATFILE_H

#include <octave/oct.h>
#include <octave/oct-map.h>

#include <string>
#include <vector>

namespace tolvane {
namespace matfile {

// Whether FILE starts with a MATLAB 7.3 header (text, version 0x0200 and
// the endian mark in bytes 124 to 127) followed by an HDF5 superblock at
// offset 512.
bool is_v73 (const std::string& file);

// What whos shows of one variable, found without reading its data.
struct entry_t
{
  std::string name;
  std::string matlab_class;
  dim_vector dims;
  double bytes = 0;
  bool complex = false;
  bool sparse = false;
};

// The variables of FILE in link order.  A variable that cannot be
// described is left out with a warning.
std::vector<entry_t> list (const std::string& file);

// The names of the variables of FILE, in link order.
std::vector<std::string> names (const std::string& file);

// The variables NAMES of FILE (all of them when ALL) as fields of a
// struct, in the order asked for.  A variable that Octave cannot represent
// or that is corrupt is left out with a warning naming it; the others load.
octave_scalar_map load (const std::string& file,
                        const std::vector<std::string>& names, bool all);

// Writing.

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

// Saves VALUES under NAMES into FILENAME.  The file is written beside the
// target under a temporary name and renamed over it at the end, so a save
// that fails leaves what was there before untouched.  Raises an Octave
// error on failure.
void save (const std::string& filename, const std::vector<std::string>& names,
           const std::vector<octave_value>& values, const save_options& opts);

} // namespace matfile
} // namespace tolvane

#endif
