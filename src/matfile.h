// MAT-files: MATLAB's v7.3 format, an HDF5 file behind a 512-byte user
// block whose variables are the root's links, described by MATLAB_*
// attributes, with the elements of cells and struct arrays in /#refs#.
// Reading is in matfile.cc, writing in matfile_save.cc; what both halves
// need of the format is declared here and defined in matfile.cc.

#ifndef TOLVANE_MATFILE_H
#define TOLVANE_MATFILE_H

#include <octave/oct.h>
#include <octave/oct-map.h>

#include <string>
#include <vector>

#include "h5.h"

namespace tolvane {
namespace matfile {

// The format, shared by reading and writing.

// The HDF5 user block in front of the superblock, whose first
// header_size bytes are MATLAB's header: text padded with blanks to
// header_text_size, the subsystem offset (zero), then version 0x0200 and
// the endian mark, as header_tail holds them little-endian.
constexpr hsize_t user_block = 512;
constexpr std::size_t header_size = 128;
constexpr std::size_t header_text_size = 116;
constexpr char header_start[] = "MATLAB 7.3 MAT-file";
constexpr char header_tail[] = "\x00\x02IM";

// The attributes that say what an object holds.
constexpr char class_attr[] = "MATLAB_class";
constexpr char fields_attr[] = "MATLAB_fields";
constexpr char empty_attr[] = "MATLAB_empty";
constexpr char sparse_attr[] = "MATLAB_sparse";
constexpr char int_decode_attr[] = "MATLAB_int_decode";
constexpr char object_decode_attr[] = "MATLAB_object_decode";

// The group of what cells and struct arrays hold, and the class of the
// empty array MATLAB keeps there.
constexpr char refs_group[] = "/#refs#";
constexpr char canonical_empty[] = "canonical empty";

// MATLAB_int_decode of logical and char data.
constexpr int decode_logical = 1;
constexpr int decode_char = 2;

// MATLAB's complex elements in memory: a compound of the members "real"
// and "imag" of float (SINGLE) or double, laid out as std::complex.
h5::DataType complex_type (bool single);

// Whether T is such a compound, of any member type.
bool is_complex_type (const h5::DataType& t);

// Whether FILE starts with a MATLAB 7.3 header (text, version 0x0200 and
// the endian mark in bytes 124 to 127) followed by an HDF5 superblock at
// offset 512.  A remote location is read with one range request; network
// failures raise h5::FileException.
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
