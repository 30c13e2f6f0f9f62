// MAT-files: reading MATLAB's v7.3 format, an HDF5 file behind a 512-byte
// user block whose variables are the root's links, described by MATLAB_*
// attributes, with the elements of cells and struct arrays in /#refs#.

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

} // namespace matfile
} // namespace tolvane

#endif
