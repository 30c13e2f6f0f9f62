// MAT-file writing: each Octave value becomes the HDF5 object MATLAB itself
// would store for it.  Datasets hold the MATLAB dimensions reversed, every
// object carries MATLAB_class, and what cells and struct arrays hold lives
// in /#refs# behind object references.

#include "matfile.h"

#include <octave/oct-map.h>
#include <octave/ov.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>

#include "chunks.h"
#include "description.h"
#include "exchange.h"
#include "h5.h"
#include "headroom.h"

namespace tolvane {
namespace matfile {

namespace {

// Datasets of at most this many bytes keep their data in the object header.
constexpr std::size_t compact_limit = 8192;
// Chunks of the larger datasets hold about this many bytes: whole columns
// where they fit, so a chunk is one contiguous run of the array.
constexpr std::size_t chunk_target = 1 << 20;
constexpr unsigned deflate_level = 3;

static_assert (sizeof (bool) == 1, "logical data are written as uint8");

// ------------------------------------------------------------- MATLAB kinds

// MATLAB's class of a value of one of Octave's builtin types; empty for
// types MATLAB has no class for.
std::string
matlab_class (const octave_value& v)
{
  switch (v.builtin_type ())
    {
    case btyp_double: case btyp_complex: return "double";
    case btyp_float: case btyp_float_complex: return "single";
    case btyp_int8: return "int8";
    case btyp_int16: return "int16";
    case btyp_int32: return "int32";
    case btyp_int64: return "int64";
    case btyp_uint8: return "uint8";
    case btyp_uint16: return "uint16";
    case btyp_uint32: return "uint32";
    case btyp_uint64: return "uint64";
    case btyp_bool: return "logical";
    case btyp_char: return "char";
    case btyp_cell: return "cell";
    case btyp_struct: return "struct";
    default: return "";
    }
}

bool
is_identifier (const std::string& s)
{
  if (s.empty () || ! (std::isalpha (static_cast<unsigned char> (s[0]))))
    return false;
  for (unsigned char c : s)
    if (! std::isalnum (c) && c != '_')
      return false;
  return true;
}

// Field names of a struct value in their order.
string_vector
field_names (const octave_value& v)
{
  return v.map_value ().keys ();
}

// A struct array other than 1x1 without fields.
bool
fieldless_array (const octave_value& v)
{
  return v.isstruct () && v.numel () != 1 && field_names (v).numel () == 0;
}

// ------------------------------------------------------------------ text

// One code point of UTF-8 at P (END bounds it) as UTF-16 code units appended
// to OUT; returns the bytes consumed.  A byte that starts no valid sequence
// becomes U+FFFD.
std::size_t
utf8_to_utf16 (const unsigned char *p, const unsigned char *end,
               std::vector<uint16_t>& out)
{
  unsigned c = p[0];
  std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3
                    : (c >> 3) == 30 ? 4 : 0;
  uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1f) : len == 3 ? (c & 0x0f)
                : (c & 0x07);
  bool ok = len > 0 && static_cast<std::size_t> (end - p) >= len;
  for (std::size_t k = 1; ok && k < len; k++)
    {
      ok = (p[k] & 0xc0) == 0x80;
      cp = (cp << 6) | (p[k] & 0x3f);
    }
  static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  ok = ok && cp >= least[len] && cp <= 0x10ffff && (cp < 0xd800 || cp > 0xdfff);
  if (! ok)
    {
      out.push_back (0xfffd);
      return 1;
    }
  if (cp >= 0x10000)
    {
      cp -= 0x10000;
      out.push_back (static_cast<uint16_t> (0xd800 + (cp >> 10)));
      out.push_back (static_cast<uint16_t> (0xdc00 + (cp & 0x3ff)));
    }
  else
    out.push_back (static_cast<uint16_t> (cp));
  return len;
}

// A char array's UTF-16 code units in MATLAB's element order and its MATLAB
// dimensions.  Each row (the second dimension) is decoded on its own; rows
// that come out shorter than the longest are padded with blanks, as MATLAB's
// char () pads them.
std::vector<uint16_t>
utf16_of (const charNDArray& text, dim_vector& dims)
{
  dims = text.dims ();
  octave_idx_type R = dims(0), C = dims(1);
  octave_idx_type pages = C == 0 ? 0 : text.numel () / (R * C);
  const char *src = text.data ();
  bool ascii = true;
  for (octave_idx_type i = 0; i < text.numel () && ascii; i++)
    ascii = static_cast<unsigned char> (src[i]) < 0x80;
  if (ascii)
    return std::vector<uint16_t> (src, src + text.numel ());

  octave_idx_type rows = R * pages;
  std::vector<std::vector<uint16_t>> units (rows);
  std::vector<unsigned char> row (C);
  std::size_t width = 0;
  for (octave_idx_type r = 0; r < rows; r++)
    {
      octave_idx_type page = r / R, i = r % R;
      for (octave_idx_type c = 0; c < C; c++)
        row[c] = src[page * R * C + c * R + i];
      const unsigned char *p = row.data (), *end = p + C;
      while (p < end)
        p += utf8_to_utf16 (p, end, units[r]);
      width = std::max (width, units[r].size ());
    }
  dims(1) = width;
  std::vector<uint16_t> out (rows * width, u' ');
  for (octave_idx_type r = 0; r < rows; r++)
    {
      octave_idx_type page = r / R, i = r % R;
      for (std::size_t c = 0; c < units[r].size (); c++)
        out[page * R * width + c * R + i] = units[r][c];
    }
  return out;
}

// ------------------------------------------------------------ HDF5 pieces

std::vector<hsize_t>
reversed (const dim_vector& dims)
{
  int n = dims.ndims ();
  std::vector<hsize_t> ext (n);
  for (int k = 0; k < n; k++)
    ext[n - 1 - k] = dims(k);
  return ext;
}

// Chunk extents of about chunk_target bytes, filled from the fastest
// varying (last) dimension.
std::vector<hsize_t>
chunk_extents (const std::vector<hsize_t>& ext, std::size_t esize)
{
  hsize_t room = std::max<std::size_t> (1, chunk_target / esize);
  std::vector<hsize_t> chunk (ext.size (), 1);
  hsize_t n = 1;
  for (std::size_t k = ext.size (); k-- > 0; )
    {
      if (n * ext[k] <= room)
        {
          chunk[k] = ext[k];
          n *= ext[k];
          continue;
        }
      chunk[k] = std::max<hsize_t> (1, room / n);
      break;
    }
  return chunk;
}

// Whether a dataset of EXT elements of ESIZE bytes is stored compact.
bool
is_compact (std::size_t esize, const std::vector<hsize_t>& ext)
{
  long double bytes = esize;
  for (hsize_t d : ext)
    bytes *= d;
  return bytes <= compact_limit;
}

// How the datasets of one save are stored: compression on or off, and the
// one property list of all its compact datasets.
struct layout
{
  bool compress = true;
  h5::DataSetCreateProps compact;

  explicit layout (bool deflate) : compress (deflate) { compact.setCompact (); }
};

// A dataset NAME in PARENT for elements of TYPE: compact when small, else
// chunked and deflated (contiguous without compression).
h5::DataSet
make_dataset (h5::Node& parent, const std::string& name,
              const h5::DataType& type, const std::vector<hsize_t>& ext,
              const layout& how)
{
  std::size_t esize = type.getSize ();
  if (is_compact (esize, ext))
    return parent.createDataSet (name, h5::DataSpace (ext), type,
                                 how.compact, false);
  h5::DataSetCreateProps props;
  if (how.compress)
    {
      props.setChunk (chunk_extents (ext, esize));
      props.setDeflate (deflate_level);
    }
  return parent.createDataSet (name, h5::DataSpace (ext), type, props, false);
}

// Writes all of DS from BUF; whole chunks of a chunked DS are compressed on
// the chunk pipeline's workers.
void
put (h5::DataSet& ds, const h5::DataType& mem_type, const void *buf,
     bool chunked)
{
  h5::DataSpace all = ds.getSpace ();
  if (! chunked || ! chunks::write (ds, all, mem_type, buf))
    ds.write (mem_type, all, all, buf);
}

template <typename T>
void
number_attribute (h5::Annotated& obj, const char *name, hid_t file_type,
                  T value)
{
  obj.createAttribute (name, h5::DataSpace (h5::DataSpace::dataspace_scalar),
                       h5::copy_of (file_type))
     .write (h5traits<T>::predType (), &value);
}

void
int_decode (h5::Annotated& obj, int how)
{
  number_attribute<int> (obj, int_decode_attr, H5T_STD_I32LE, how);
}

// MATLAB_fields: one variable-length sequence of 1-byte strings per name.
void
fields_attribute (h5::Annotated& obj, const string_vector& names)
{
  h5::DataType letter = h5::fixed_length_string (1, false);
  h5::DataType type (H5Tvlen_create (letter.getId ()));
  if (type.getId () < 0)
    h5::raise<h5::DataTypeException> ("Unable to create the field name type");
  std::vector<std::string> text (names.numel ());
  std::vector<hvl_t> seqs (names.numel ());
  for (octave_idx_type i = 0; i < names.numel (); i++)
    {
      text[i] = names(i);
      seqs[i].len = text[i].size ();
      seqs[i].p = const_cast<char *> (text[i].data ());
    }
  std::vector<hsize_t> ext {static_cast<hsize_t> (names.numel ())};
  obj.createAttribute (fields_attr, h5::DataSpace (ext), type)
     .write (type, seqs.data ());
}

// A dataset of ELEMS in TYPE, shaped EXT.
h5::DataSet
array_dataset (h5::Node& parent, const std::string& name,
               const h5::DataType& type, const std::vector<hsize_t>& ext,
               const void *elems, const layout& how)
{
  h5::DataSet ds = make_dataset (parent, name, type, ext, how);
  put (ds, type, elems, how.compress && ! is_compact (type.getSize (), ext));
  return ds;
}

// ---------------------------------------------------------------- writer

class writer
{
public:
  writer (h5::File& file, bool compress, bool append)
    : m_file (file), m_how (compress), m_append (append) { }

  // Stores V as the object NAME of PARENT and returns that object.
  h5::Annotated value (h5::Node& parent, const std::string& name,
                       const octave_value& v);

private:
  h5::Annotated empty (h5::Node& parent, const std::string& name, const octave_value& v);
  h5::Annotated numeric (h5::Node& parent, const std::string& name, const octave_value& v);
  h5::Annotated complex (h5::Node& parent, const std::string& name, const octave_value& v);
  h5::Annotated logical (h5::Node& parent, const std::string& name, const octave_value& v);
  h5::Annotated text (h5::Node& parent, const std::string& name, const octave_value& v);
  h5::Annotated cell (h5::Node& parent, const std::string& name, const octave_value& v);
  h5::Annotated structure (h5::Node& parent, const std::string& name, const octave_value& v);
  h5::Annotated sparse (h5::Node& parent, const std::string& name, const octave_value& v);

  // V stored under a new name in /#refs#, and the reference to it.
  hobj_ref_t referenced (const octave_value& v);
  // A dataset of references to the elements of C, shaped like C.
  h5::DataSet references (h5::Node& parent, const std::string& name, const Cell& c);
  h5::Group& refs ();
  std::string next_name ();
  // MATLAB_class, with one string type per class name.
  void class_attribute (h5::Annotated& obj, const std::string& cls);

  h5::File& m_file;
  layout m_how;
  bool m_append;
  std::unique_ptr<h5::Group> m_refs;
  uint64_t m_next = 1;
  std::map<std::string, h5::DataType> m_class_types;
  h5::DataSpace m_scalar {h5::DataSpace::dataspace_scalar};
};

void
writer::class_attribute (h5::Annotated& obj, const std::string& cls)
{
  auto it = m_class_types.find (cls);
  if (it == m_class_types.end ())
    it = m_class_types.emplace (cls, h5::fixed_length_string (cls.size (), false)).first;
  obj.createAttribute (class_attr, m_scalar, it->second)
     .write (it->second, cls.data ());
}

h5::Annotated
writer::value (h5::Node& parent, const std::string& name,
               const octave_value& v)
{
  if (v.issparse ())
    return sparse (parent, name, v);
  else if (v.numel () == 0 || fieldless_array (v))
    return empty (parent, name, v);
  else if (v.builtin_type () == btyp_char)
    return text (parent, name, v);
  else if (v.builtin_type () == btyp_bool)
    return logical (parent, name, v);
  else if (v.iscell ())
    return cell (parent, name, v);
  else if (v.isstruct ())
    return structure (parent, name, v);
  else if (v.iscomplex ())
    return complex (parent, name, v);
  else
    return numeric (parent, name, v);
}

// Empty arrays of every class: their dimensions as uint64.  A struct array
// without fields is written so too, as matio does: a group could not keep
// its size.
h5::Annotated
writer::empty (h5::Node& parent, const std::string& name, const octave_value& v)
{
  dim_vector dims = v.dims ();
  std::vector<uint64_t> d (dims.ndims ());
  for (int k = 0; k < dims.ndims (); k++)
    d[k] = dims(k);
  h5::DataSet ds = array_dataset (parent, name, h5::copy_of (H5T_STD_U64LE),
                                  {d.size ()}, d.data (), m_how);
  std::string cls = matlab_class (v);
  class_attribute (ds, cls);
  number_attribute<unsigned char> (ds, empty_attr, H5T_STD_U8LE, 1);
  if (cls == "logical" || cls == "char")
    int_decode (ds, cls == "logical" ? decode_logical : decode_char);
  if (cls == "struct" && field_names (v).numel () > 0)
    fields_attribute (ds, field_names (v));
  return ds;
}

// Real numbers of every class: small ones in one write of their bytes,
// the others through the exchange's numeric path and the chunk pipeline.
h5::Annotated
writer::numeric (h5::Node& parent, const std::string& name, const octave_value& v)
{
  data_exchange source;
  if (! source.assign (v))
    throw h5::DataSetException (name + ": " + lastError);
  std::vector<hsize_t> ext = reversed (v.dims ());
  h5::DataSet ds = make_dataset (parent, name, source.dtype, ext, m_how);
  if (is_compact (source.dtype.getSize (), ext))
    {
      std::vector<char> bytes = source.raw_elements ();
      h5::DataSpace all = ds.getSpace ();
      ds.write (source.dtype, all, all, bytes.data ());
    }
  else
    {
      data_exchange target;
      if (! target.assign (&ds))
        throw h5::DataSetException (name + ": " + lastError);
      source.write (target);
    }
  class_attribute (ds, matlab_class (v));
  return ds;
}

h5::Annotated
writer::complex (h5::Node& parent, const std::string& name, const octave_value& v)
{
  h5::DataSet ds;
  std::vector<hsize_t> ext = reversed (v.dims ());
  if (v.is_single_type ())
    ds = array_dataset (parent, name, complex_type (true),
                        ext, v.float_complex_array_value ().data (), m_how);
  else
    ds = array_dataset (parent, name, complex_type (false),
                        ext, v.complex_array_value ().data (), m_how);
  class_attribute (ds, matlab_class (v));
  return ds;
}

h5::Annotated
writer::logical (h5::Node& parent, const std::string& name, const octave_value& v)
{
  const boolNDArray b = v.bool_array_value ();
  h5::DataSet ds = array_dataset (parent, name, h5::copy_of (H5T_NATIVE_UINT8),
                                  reversed (b.dims ()), b.data (), m_how);
  class_attribute (ds, "logical");
  int_decode (ds, decode_logical);
  return ds;
}

h5::Annotated
writer::text (h5::Node& parent, const std::string& name, const octave_value& v)
{
  dim_vector dims;
  std::vector<uint16_t> units = utf16_of (v.char_array_value (), dims);
  h5::DataSet ds = array_dataset (parent, name, h5::copy_of (H5T_NATIVE_UINT16),
                                  reversed (dims), units.data (), m_how);
  class_attribute (ds, "char");
  int_decode (ds, decode_char);
  return ds;
}

h5::Annotated
writer::cell (h5::Node& parent, const std::string& name, const octave_value& v)
{
  h5::DataSet ds = references (parent, name, v.cell_value ());
  class_attribute (ds, "cell");
  return ds;
}

// A struct is a group with MATLAB_fields in field order: a 1x1 struct
// holds one member per field, a struct array one reference dataset per
// field, shaped like the array.
h5::Annotated
writer::structure (h5::Node& parent, const std::string& name,
                   const octave_value& v)
{
  const octave_map m = v.map_value ();
  string_vector keys = m.keys ();
  h5::Group g = parent.createGroup (name);
  class_attribute (g, "struct");
  if (keys.numel () > 0)
    fields_attribute (g, keys);
  for (octave_idx_type i = 0; i < keys.numel (); i++)
    if (m.numel () == 1)
      value (g, keys(i), m.contents (keys(i))(0));
    else
      references (g, keys(i), m.contents (keys(i)));
  return g;
}

h5::Annotated
writer::sparse (h5::Node& parent, const std::string& name, const octave_value& v)
{
  h5::Group g = parent.createGroup (name);
  bool is_bool = v.islogical ();
  class_attribute (g, is_bool ? "logical" : "double");
  number_attribute<uint64_t> (g, sparse_attr, H5T_STD_U64LE, v.rows ());
  if (is_bool)
    int_decode (g, decode_logical);

  // Row indices and column pointers: Octave's index type, stored as uint64.
  auto index_data = [&] (const auto& s)
  {
    h5::DataType u64 = h5::copy_of (H5T_STD_U64LE);
    h5::DataType idx = h5traits<long>::predType ();
    static_assert (sizeof (octave_idx_type) == sizeof (long), "64-bit indices");
    octave_idx_type nnz = s.nnz ();
    if (nnz > 0)
      {
        h5::DataSet ds = make_dataset (g, "ir", u64, {static_cast<hsize_t> (nnz)},
                                       m_how);
        put (ds, idx, s.ridx (), false);
      }
    h5::DataSet jc = make_dataset (g, "jc", u64,
                                   {static_cast<hsize_t> (s.cols () + 1)},
                                   m_how);
    put (jc, idx, s.cidx (), false);
    return nnz;
  };
  auto values = [&] (const auto& s, const h5::DataType& type)
  {
    if (index_data (s) > 0)
      array_dataset (g, "data", type, {static_cast<hsize_t> (s.nnz ())},
                     s.data (), m_how);
  };
  if (is_bool)
    values (v.sparse_bool_matrix_value (), h5::copy_of (H5T_NATIVE_UINT8));
  else if (v.iscomplex ())
    values (v.sparse_complex_matrix_value (),
            complex_type (false));
  else
    values (v.sparse_matrix_value (), h5::copy_of (H5T_NATIVE_DOUBLE));
  return g;
}

// ------------------------------------------------------------ references

// Names in /#refs# the way MATLAB hands them out: "a" is the canonical
// empty, then "b" ... "z", "A" ... "Z", "ba", "bb" and so on.
std::string
ref_name (uint64_t n)
{
  static const char digits[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string s;
  do
    {
      s.insert (s.begin (), digits[n % 52]);
      n /= 52;
    }
  while (n > 0);
  return s;
}

std::string
writer::next_name ()
{
  std::string name = ref_name (m_next++);
  // A file being appended to has names of its own in /#refs#.
  while (m_append && m_refs->exist (name))
    name = ref_name (m_next++);
  return name;
}

h5::Group&
writer::refs ()
{
  if (m_refs)
    return *m_refs;
  if (m_file.exist (refs_group))
    {
      m_refs.reset (new h5::Group (m_file.getGroup (refs_group)));
      return *m_refs;
    }
  m_refs.reset (new h5::Group (m_file.createGroup (refs_group)));
  // MATLAB's canonical empty: a 0x0 double-like placeholder.
  uint64_t zeros[2] = {0, 0};
  h5::DataSet ds = array_dataset (*m_refs, "a", h5::copy_of (H5T_STD_U64LE),
                                  {2}, zeros, m_how);
  class_attribute (ds, canonical_empty);
  number_attribute<unsigned char> (ds, empty_attr, H5T_STD_U8LE, 1);
  return *m_refs;
}

hobj_ref_t
writer::referenced (const octave_value& v)
{
  h5::Group& g = refs ();
  return value (g, next_name (), v).reference (".");
}

h5::DataSet
writer::references (h5::Node& parent, const std::string& name, const Cell& c)
{
  std::vector<hobj_ref_t> r (c.numel ());
  for (octave_idx_type i = 0; i < c.numel (); i++)
    r[i] = referenced (c(i));
  return array_dataset (parent, name, h5::copy_of (H5T_STD_REF_OBJ),
                        reversed (c.dims ()), r.data (), m_how);
}

// ---------------------------------------------------------------- header

// MATLAB's 128-byte header: text, subsystem offset 0, version 0x0200 and
// the endian indicator "IM".
std::string
header ()
{
  static const char *days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::time_t now = std::time (nullptr);
  std::tm t;
  localtime_r (&now, &t);
  char text[header_text_size + 1];
  std::snprintf (text, sizeof text,
                 "%s, Platform: GLNXA64, Created on: "
                 "%s %s %2d %02d:%02d:%02d %d HDF5 schema 1.00 .", header_start,
                 days[t.tm_wday], months[t.tm_mon], t.tm_mday, t.tm_hour,
                 t.tm_min, t.tm_sec, t.tm_year + 1900);
  std::string h (text);
  h.resize (header_text_size, ' ');
  h.resize (header_size - 4, '\0');
  h.append (header_tail, 4);
  return h;
}

// ------------------------------------------------------------ file moves

[[noreturn]] void
system_error (const std::string& what, const std::string& file)
{
  error ("save: %s %s: %s", what.c_str (), file.c_str (), std::strerror (errno));
}

// A file beside TARGET that is removed again unless kept.
class temp_file
{
public:
  explicit temp_file (const std::string& target)
  {
    std::size_t slash = target.rfind ('/');
    std::string dir = slash == std::string::npos ? "" : target.substr (0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr (slash + 1);
    std::string pattern = dir + "." + base + ".XXXXXX";
    std::vector<char> tmpl (pattern.begin (), pattern.end ());
    tmpl.push_back ('\0');
    int fd = mkstemp (tmpl.data ());
    if (fd < 0)
      system_error ("cannot create a file beside", target);
    close (fd);
    m_name = tmpl.data ();
  }
  ~temp_file () { if (! m_kept) ::unlink (m_name.c_str ()); }
  temp_file (const temp_file&) = delete;
  temp_file& operator = (const temp_file&) = delete;

  const std::string& name () const { return m_name; }
  void keep () { m_kept = true; }

private:
  std::string m_name;
  bool m_kept = false;
};

void
write_all (int fd, const char *p, std::size_t n, off_t at, const std::string& file)
{
  while (n > 0)
    {
      ssize_t k = pwrite (fd, p, n, at);
      if (k < 0 && errno == EINTR)
        continue;
      if (k <= 0)
        system_error ("cannot write", file);
      p += k;
      n -= k;
      at += k;
    }
}

void
copy_file (const std::string& from, const std::string& to)
{
  int in = open (from.c_str (), O_RDONLY);
  if (in < 0)
    system_error ("cannot read", from);
  int out = open (to.c_str (), O_WRONLY | O_TRUNC);
  if (out < 0)
    {
      close (in);
      system_error ("cannot write", to);
    }
  std::vector<char> buf (1 << 20);
  off_t at = 0;
  for (;;)
    {
      ssize_t n = read (in, buf.data (), buf.size ());
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0)
        {
          close (in); close (out);
          system_error ("cannot read", from);
        }
      if (n == 0)
        break;
      write_all (out, buf.data (), n, at, to);
      at += n;
    }
  close (in);
  if (close (out) < 0)
    system_error ("cannot write", to);
}

// Puts the header in place (unless KEEP_HEADER), gives the file the mode
// MODE, and makes its content durable before it is renamed over the target.
void
finish (const std::string& file, bool keep_header, mode_t mode)
{
  int fd = open (file.c_str (), O_WRONLY);
  if (fd < 0)
    system_error ("cannot write", file);
  if (! keep_header)
    {
      std::string h = header ();
      write_all (fd, h.data (), h.size (), 0, file);
    }
  if (fchmod (fd, mode) < 0 || fsync (fd) < 0)
    {
      close (fd);
      system_error ("cannot write", file);
    }
  if (close (fd) < 0)
    system_error ("cannot write", file);
}

// The file a path names, through symbolic links.
std::string
resolved (const std::string& path)
{
  std::unique_ptr<char, void (*) (void *)> real (realpath (path.c_str (), nullptr),
                                                 std::free);
  return real ? std::string (real.get ()) : path;
}

mode_t
new_file_mode ()
{
  mode_t mask = umask (0);
  umask (mask);
  return 0666 & ~mask;
}

// An upper bound of the file space V takes: its elements (text at two bytes
// a character, sparse indices at eight), slack for data that deflate does
// not shrink, and an object header with its attributes per object.
long double
storage_estimate (const octave_value& v)
{
  constexpr long double per_object = 2048;
  long double need = per_object;
  if (v.iscell ())
    {
      const Cell c = v.cell_value ();
      for (octave_idx_type i = 0; i < c.numel (); i++)
        need += storage_estimate (c(i)) + 8;
    }
  else if (v.isstruct ())
    {
      const octave_map m = v.map_value ();
      string_vector keys = m.keys ();
      for (octave_idx_type k = 0; k < keys.numel (); k++)
        {
          const Cell c = m.contents (keys(k));
          need += per_object + 8 * c.numel ();
          for (octave_idx_type i = 0; i < c.numel (); i++)
            need += storage_estimate (c(i));
        }
    }
  else if (v.issparse ())
    need += 3 * per_object + (v.nnz () + v.columns () + 1) * 8.0L
            + static_cast<long double> (v.byte_size ());
  else if (v.builtin_type () == btyp_char)
    need += 2.0L * v.numel ();
  else
    need += static_cast<long double> (v.byte_size ());
  return need * (1 + 1.0L / 64);
}

// Writes the variables into the HDF5 file TEMP.
void
write_variables (const std::string& temp, bool fresh,
                 const std::vector<std::string>& names,
                 const std::vector<octave_value>& values,
                 const save_options& opts)
{
  // The room is given back only after the file is closed.
  headroom room;
  std::unique_ptr<h5::File> file
    (fresh ? new h5::File (temp, user_block)
           : new h5::File (temp, h5::File::ReadWrite));
  long double need = metadata_headroom;
  for (const octave_value& v : values)
    need += storage_estimate (v);
  if (! room.reserve (temp, need >= 1.8e19L ? UINT64_MAX
                                            : static_cast<uint64_t> (need)))
    throw h5::FileException (lastError);
  {
    writer w (*file, opts.compress, ! fresh);
    for (std::size_t i = 0; i < names.size (); i++)
      {
        if (! fresh && file->exist (names[i]))
          file->unlink (names[i]);
        w.value (*file, names[i], values[i]);
      }
  }
  file->flush ();
}

} // namespace

// --------------------------------------------------------------- entries

std::string
unsupported (const octave_value& v)
{
  if (v.isobject () || v.is_classdef_object () || matlab_class (v).empty ())
    return "a value of class " + v.class_name ();
  if (v.iscell ())
    {
      const Cell c = v.cell_value ();
      for (octave_idx_type i = 0; i < c.numel (); i++)
        {
          std::string why = unsupported (c(i));
          if (! why.empty ())
            return why;
        }
    }
  else if (v.isstruct ())
    {
      const octave_map m = v.map_value ();
      string_vector keys = m.keys ();
      for (octave_idx_type k = 0; k < keys.numel (); k++)
        {
          if (! is_identifier (keys(k)) || keys(k).size () > 63)
            return "the field name '" + keys(k) + "'";
          const Cell c = m.contents (keys(k));
          for (octave_idx_type i = 0; i < c.numel (); i++)
            {
              std::string why = unsupported (c(i));
              if (! why.empty ())
                return why;
            }
        }
    }
  return "";
}

void
save (const std::string& filename, const std::vector<std::string>& names,
      const std::vector<octave_value>& values, const save_options& opts)
{
  struct stat st;
  bool exists = stat (filename.c_str (), &st) == 0;
  if (exists && S_ISDIR (st.st_mode))
    error ("save: %s is a directory", filename.c_str ());
  if (exists && access (filename.c_str (), W_OK) != 0)
    system_error ("cannot write", filename);
  bool fresh = ! (opts.append && exists);
  if (! fresh && ! is_v73 (filename))
    error ("save: %s is not a v7.3 MAT-file; -append -v7.3 leaves it unchanged",
           filename.c_str ());

  // A symbolic link keeps pointing to the file, which is replaced.
  std::string target = exists ? resolved (filename) : filename;
  temp_file temp (target);
  if (! fresh)
    copy_file (target, temp.name ());
  try
    {
      write_variables (temp.name (), fresh, names, values, opts);
    }
  catch (const h5::Exception& e)
    {
      error ("save: cannot write %s: %s", filename.c_str (), e.what ());
    }
  finish (temp.name (), ! fresh,
          exists ? (st.st_mode & 07777) : new_file_mode ());
  if (rename (temp.name ().c_str (), target.c_str ()) < 0)
    system_error ("cannot replace", filename);
  temp.keep ();
}

} // namespace matfile
} // namespace tolvane
