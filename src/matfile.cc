// MAT-files: reading MATLAB's v7.3 format.  The data of numeric, logical
// and char arrays move through data_exchange's transfers, and so through
// the chunk pipeline when they are chunked and compressed; this file adds
// what the MATLAB_* attributes mean.

#include "matfile.h"
#include "chunks.h"
#include "exchange.h"
#include "h5.h"
#include "remote.h"

#include <octave/Cell.h>
#include <octave/dSparse.h>
#include <octave/CSparse.h>
#include <octave/boolSparse.h>
#include <octave/utils.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace tolvane {
namespace matfile {

// ------------------------------------------- shared with matfile_save.cc

namespace {

template <typename T>
h5::DataType
complex_of (hid_t member)
{
  h5::DataType type (H5Tcreate (H5T_COMPOUND, 2 * sizeof (T)));
  if (type.getId () < 0
      || H5Tinsert (type.getId (), "real", 0, member) < 0
      || H5Tinsert (type.getId (), "imag", sizeof (T), member) < 0)
    h5::raise<h5::DataTypeException> ("Unable to create the complex datatype");
  return type;
}

}

h5::DataType
complex_type (bool single)
{
  return single ? complex_of<float> (H5T_NATIVE_FLOAT)
                : complex_of<double> (H5T_NATIVE_DOUBLE);
}

bool
is_complex_type (const h5::DataType& t)
{
  return t.getClass () == h5::DataTypeClass::Compound
         && H5Tget_nmembers (t.getId ()) == 2
         && H5Tget_member_index (t.getId (), "real") >= 0
         && H5Tget_member_index (t.getId (), "imag") >= 0;
}

// ----------------------------------------------------------------- reading

namespace {

constexpr uint64_t max_index = std::numeric_limits<octave_idx_type>::max ();

// Nesting deeper than this is taken for a corrupt file: a chain of
// distinct references that long would exhaust the stack.
constexpr std::size_t max_depth = 200;

// A value the file holds that Octave has no kind for.
struct unrepresentable
{
  std::string matlab_class;
};

// A file that breaks the format's rules.
struct corrupt : std::runtime_error
{
  using std::runtime_error::runtime_error;
};

// ------------------------------------------------------------- attributes

h5::Attribute
open_attribute (hid_t obj, const char *name)
{
  if (H5Aexists (obj, name) <= 0)
    {
      H5Eclear2 (H5E_DEFAULT);
      return h5::Attribute ();
    }
  return h5::Attribute (H5Aopen (obj, name, H5P_DEFAULT));
}

hssize_t
element_count (const h5::Attribute& a)
{
  h5::DataSpace s = a.getSpace ();
  return H5Sget_simple_extent_npoints (s.getId ());
}

// The text of the string attribute NAME; empty when there is none.
std::string
text_attr (hid_t obj, const char *name)
{
  h5::Attribute a = open_attribute (obj, name);
  if (a.getId () < 0)
    return "";
  h5::DataType t = a.getDataType ();
  hssize_t n = element_count (a);
  if (t.getClass () != h5::DataTypeClass::String || n < 1)
    return "";
  if (H5Tis_variable_str (t.getId ()) > 0)
    {
      if (n != 1)
        return "";
      char *p = nullptr;
      a.read (t, &p);
      std::string s = p ? p : "";
      H5free_memory (p);
      return s;
    }
  std::vector<char> buf (t.getSize () * n + 1, '\0');
  a.read (t, buf.data ());
  return std::string (buf.data (), strnlen (buf.data (), buf.size ()));
}

// The integer attribute NAME of one element into V; false when absent.
bool
int_attr (hid_t obj, const char *name, int64_t& v)
{
  h5::Attribute a = open_attribute (obj, name);
  if (a.getId () < 0)
    return false;
  h5::DataType t = a.getDataType ();
  if (t.getClass () != h5::DataTypeClass::Integer || element_count (a) != 1)
    throw corrupt (std::string ("attribute ") + name + " is not one integer");
  a.read (h5::copy_of (H5T_NATIVE_INT64), &v);
  return true;
}

// MATLAB_fields: one variable-length sequence of 1-byte characters per
// field, in the struct's field order.
std::vector<std::string>
field_names (hid_t obj)
{
  std::vector<std::string> names;
  h5::Attribute a = open_attribute (obj, fields_attr);
  if (a.getId () < 0)
    return names;
  h5::DataType t = a.getDataType ();
  h5::DataType base (t.getClass () == h5::DataTypeClass::VarLen
                     ? H5Tget_super (t.getId ()) : H5I_INVALID_HID);
  if (base.getId () < 0 || H5Tget_size (base.getId ()) != 1)
    throw corrupt ("MATLAB_fields is not a list of names");
  hssize_t n = element_count (a);
  if (n < 0 || n > 1000000)
    throw corrupt ("MATLAB_fields is not a list of names");
  // The memory type is the file's own: a conversion to a NUL-terminated
  // 1-byte string would drop every character.
  h5::DataType mem (H5Tvlen_create (base.getId ()));
  std::vector<hvl_t> seqs (n);
  a.read (mem, seqs.data ());
  for (const hvl_t& s : seqs)
    names.emplace_back (static_cast<const char *> (s.p), s.len);
  h5::DataSpace space = a.getSpace ();
  reclaim_vlen (mem, space, seqs.data ());
  return names;
}

// -------------------------------------------------------------- dataspaces

// Octave dimensions of a MATLAB array: the dataset's extents reversed.
dim_vector
matlab_dims (const h5::DataSet& ds)
{
  std::vector<hsize_t> ext = ds.getSpace ().getDimensions ();
  if (ext.empty ())
    return dim_vector (1, 1);
  if (ext.size () == 1)
    ext.insert (ext.begin (), 1);
  dim_vector dv;
  dv.resize (ext.size ());
  for (std::size_t k = 0; k < ext.size (); k++)
    {
      if (ext[k] > max_index)
        throw corrupt ("extents too large for Octave");
      dv(ext.size () - 1 - k) = ext[k];
    }
  return dv;
}

// The dimensions a MATLAB_empty dataset holds, in MATLAB's order.  At
// least one is zero unless FILLED, and the product of the others fits
// Octave's index.
dim_vector
empty_dims (const h5::DataSet& ds, bool filled = false)
{
  h5::DataSpace space = ds.getSpace ();
  hssize_t n = H5Sget_simple_extent_npoints (space.getId ());
  if (n < 2 || n > 64)
    throw corrupt ("MATLAB_empty holds no list of dimensions");
  std::vector<uint64_t> d (n);
  ds.read (h5::copy_of (H5T_NATIVE_UINT64), h5::DataSpace (std::vector<hsize_t> {hsize_t (n)}),
           space, d.data ());
  if (! filled && std::find (d.begin (), d.end (), 0) == d.end ())
    throw corrupt ("MATLAB_empty dimensions describe an array that is not empty");
  dim_vector dv;
  dv.resize (n);
  uint64_t product = 1;
  for (hssize_t k = 0; k < n; k++)
    {
      if (d[k] > max_index)
        throw corrupt ("MATLAB_empty dimensions too large for Octave");
      // Octave multiplies the extents in order, zeros or not.
      if (d[k] > 0 && product > max_index / d[k])
        throw corrupt ("the product of the MATLAB_empty dimensions overflows");
      product *= std::max<uint64_t> (d[k], 1);
      dv(k) = d[k];
    }
  return dv;
}

// A struct array without fields has nothing to carry its size but the
// MATLAB_empty list of dimensions, which then need not hold a zero (as
// matio writes it).
bool
fieldless_struct (hid_t obj, const std::string& cls)
{
  return cls == "struct" && open_attribute (obj, fields_attr).getId () < 0;
}

// ----------------------------------------------------------------- classes

// Bytes of one element of a numeric, logical or char MATLAB class; 0 for
// any other class.
std::size_t
element_size (const std::string& c)
{
  if (c == "double" || c == "int64" || c == "uint64") return 8;
  if (c == "single" || c == "int32" || c == "uint32") return 4;
  if (c == "int16" || c == "uint16") return 2;
  if (c == "int8" || c == "uint8" || c == "logical" || c == "char") return 1;
  return 0;
}

// Reads all of DS as MEM into BUF of the shape DIMS: chunked, compressed
// data through the chunk pipeline's workers, the rest in one H5Dread.
void
transfer (const h5::DataSet& ds, const dim_vector& dims,
          const h5::DataType& mem, void *buf)
{
  h5::DataSpace space = ds.getSpace ();
  if (! chunks::read (ds, space, mem, buf))
    ds.read (mem, data_exchange::from_dim_vector (dims), space, buf);
}

// ------------------------------------------------------------------- text

void
append_utf8 (std::string& out, uint32_t cp)
{
  if (cp < 0x80)
    out += static_cast<char> (cp);
  else if (cp < 0x800)
    {
      out += static_cast<char> (0xC0 | (cp >> 6));
      out += static_cast<char> (0x80 | (cp & 0x3F));
    }
  else if (cp < 0x10000)
    {
      out += static_cast<char> (0xE0 | (cp >> 12));
      out += static_cast<char> (0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char> (0x80 | (cp & 0x3F));
    }
  else
    {
      out += static_cast<char> (0xF0 | (cp >> 18));
      out += static_cast<char> (0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char> (0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char> (0x80 | (cp & 0x3F));
    }
}

// UTF-8 of N UTF-16 code units STRIDE apart; a surrogate without its
// partner becomes U+FFFD, the replacement character.
std::string
utf8_of (const octave_uint16 *u, octave_idx_type n, octave_idx_type stride)
{
  std::string out;
  for (octave_idx_type i = 0; i < n; i++)
    {
      uint32_t c = u[i * stride].value ();
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < n)
        {
          uint32_t d = u[(i + 1) * stride].value ();
          if (d >= 0xDC00 && d < 0xE000)
            {
              append_utf8 (out, 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00));
              i++;
              continue;
            }
        }
      if (c >= 0xD800 && c < 0xE000)
        c = 0xFFFD;
      append_utf8 (out, c);
    }
  return out;
}

// -------------------------------------------------------------- references

// The object references DS holds, of shape DIMS.
std::vector<hobj_ref_t>
read_references (const h5::DataSet& ds, const dim_vector& dims)
{
  h5::DataType ft = ds.getDataType ();
  if (H5Tequal (ft.getId (), H5T_STD_REF_OBJ) <= 0)
    throw corrupt ("a cell or struct array holds no object references");
  ensure_allocatable (dims, std::max (sizeof (hobj_ref_t), sizeof (octave_value)),
                      "load");
  std::vector<hobj_ref_t> refs (dims.numel ());
  if (! refs.empty ())
    ds.read (h5::copy_of (H5T_STD_REF_OBJ), data_exchange::from_dim_vector (dims),
             ds.getSpace (), refs.data ());
  return refs;
}

// The object REF points to, opened.
hid_t
dereference (const h5::File& file, hobj_ref_t& ref)
{
  hid_t id = H5Rdereference2 (file.getId (), H5P_DEFAULT, H5R_OBJECT, &ref);
  if (id < 0)
    {
      H5Eclear2 (H5E_DEFAULT);
      throw corrupt ("a reference points to no object");
    }
  return id;
}

// The object ID (taken over), which must have opened.
h5::Annotated
taken (hid_t id)
{
  if (id < 0)
    h5::raise<h5::ObjectException> ("Unable to open an object");
  return h5::Annotated (id);
}

// ------------------------------------------------------------------ reader

// Reads one variable, following its references.  The objects being read
// are kept on a stack to find references that lead back to themselves.
class reader
{
public:
  reader (const h5::File& file, const std::string& var)
    : m_file (file), m_var (var) { }

  octave_value value (hid_t id);

private:
  octave_value dataset_value (const h5::DataSet& ds, const std::string& cls);
  octave_value group_value (const h5::Group& g, const std::string& cls,
                            bool object);
  octave_value empty_value (const h5::DataSet& ds, const std::string& cls);
  octave_value numeric_value (const h5::DataSet& ds, const std::string& cls);
  octave_value char_value (const h5::DataSet& ds);
  octave_value cell_value (const h5::DataSet& ds);
  octave_value sparse_value (const h5::Group& g, const std::string& cls);
  octave_value struct_value (const h5::Group& g);
  Cell referenced (const h5::DataSet& ds, const dim_vector& dims);

  const h5::File& m_file;
  std::string m_var;
  std::vector<std::string> m_open;
};

// Marks an object as being read for as long as this lives.
class visit
{
public:
  visit (std::vector<std::string>& open, const std::string& key)
    : m_open (open)
  {
    if (std::find (open.begin (), open.end (), key) != open.end ())
      throw corrupt ("its references form a cycle");
    if (open.size () >= max_depth)
      throw corrupt ("it is nested too deeply");
    open.push_back (key);
  }
  ~visit () { m_open.pop_back (); }

private:
  std::vector<std::string>& m_open;
};

// The value of the object ID (taken over).
octave_value
reader::value (hid_t id)
{
  h5::Annotated obj = taken (id);
  visit v (m_open, obj.objectKey ());
  std::string cls = text_attr (id, class_attr);
  int64_t decode = 0;
  int_attr (id, object_decode_attr, decode);
  if (decode == 3)
    throw unrepresentable {cls.empty () ? "object" : cls};
  switch (H5Iget_type (id))
    {
    case H5I_GROUP:
      {
        H5Iinc_ref (id);
        return group_value (h5::Group (id), cls, decode == 2);
      }
    case H5I_DATASET:
      {
        H5Iinc_ref (id);
        return dataset_value (h5::DataSet (id), cls);
      }
    default:
      throw unrepresentable {cls.empty () ? "(no MATLAB_class)" : cls};
    }
}

octave_value
reader::dataset_value (const h5::DataSet& ds, const std::string& cls)
{
  int64_t empty = 0;
  if (int_attr (ds.getId (), empty_attr, empty) && empty != 0)
    return empty_value (ds, cls);
  if (cls == "cell")
    return cell_value (ds);
  if (cls == "char")
    return char_value (ds);
  if (element_size (cls) > 0)
    return numeric_value (ds, cls);
  throw unrepresentable {cls.empty () ? "(no MATLAB_class)" : cls};
}

octave_value
reader::group_value (const h5::Group& g, const std::string& cls, bool object)
{
  if (H5Aexists (g.getId (), sparse_attr) > 0)
    return sparse_value (g, cls);
  if (cls != "struct" && ! object)
    throw unrepresentable {cls.empty () ? "(no MATLAB_class)" : cls};
  octave_value v = struct_value (g);
  if (object)
    warning ("load: variable '%s': an object of class '%s' has been converted to a struct",
             m_var.c_str (), cls.c_str ());
  return v;
}

octave_value
reader::empty_value (const h5::DataSet& ds, const std::string& cls)
{
  dim_vector dims = empty_dims (ds, fieldless_struct (ds.getId (), cls));
  if (cls == "cell")
    return Cell (dims);
  if (cls == "struct")
    {
      std::vector<std::string> names = field_names (ds.getId ());
      string_vector keys (names.size ());
      for (std::size_t k = 0; k < names.size (); k++)
        keys[k] = names[k];
      return octave_map (dims, keys);
    }
  if (cls == "char")
    return octave_value (charNDArray (dims), '\'');
  if (cls == canonical_empty)
    return Matrix ();
  if (element_size (cls) > 0)
    return read_numeric (cls, dims, "load", [] (const h5::DataType&, void *) { });
  throw unrepresentable {cls};
}

octave_value
reader::numeric_value (const h5::DataSet& ds, const std::string& cls)
{
  data_exchange ex;
  ex.any_type = true;
  if (! ex.assign (const_cast<h5::DataSet *> (&ds)))
    throw corrupt (lastError);
  h5::DataType ft = ds.getDataType ();
  dim_vector dims = matlab_dims (ds);
  std::string spec = cls == "logical" ? "uint8" : cls;
  h5::DataType cx;
  if (is_complex_type (ft))
    {
      // Octave has no complex integers; they read as complex doubles.
      bool single = cls == "single";
      spec = single ? "single complex" : "double complex";
      cx = complex_type (single);
    }
  else if (ft.getClass () != h5::DataTypeClass::Integer
           && ft.getClass () != h5::DataTypeClass::Float)
    throw corrupt ("its data of class " + cls + " are no numbers");
  octave_value v = read_numeric (spec, dims, "load",
                                 [&] (const h5::DataType& mem, void *buf)
                                 { transfer (ds, dims, cx.getId () >= 0 ? cx : mem, buf); });
  if (cls == "logical")
    {
      uint8NDArray u = v.uint8_array_value ();
      boolNDArray b (dims);
      for (octave_idx_type i = 0; i < u.numel (); i++)
        b(i) = u(i).value () != 0;
      return b;
    }
  return v;
}

// Rows of UTF-8; a char matrix whose rows differ in length once encoded
// gets its shorter rows padded with blanks, as char () pads them.
octave_value
reader::char_value (const h5::DataSet& ds)
{
  octave_value v = numeric_value (ds, "uint16");
  uint16NDArray u = v.uint16_array_value ();
  dim_vector dims = u.dims ();
  const octave_uint16 *p = u.data ();
  octave_idx_type n = u.numel ();
  bool ascii = std::all_of (p, p + n, [] (octave_uint16 c) { return c.value () < 0x80; });
  if (ascii)
    {
      charNDArray c (dims);
      for (octave_idx_type i = 0; i < n; i++)
        c(i) = static_cast<char> (p[i].value ());
      return octave_value (c, '\'');
    }
  // N-d text: every page's rows, one after another, form the rows.
  octave_idx_type rows = dims(0);
  octave_idx_type cols = dims(1);
  octave_idx_type pages = rows * cols > 0 ? n / (rows * cols) : 0;
  std::vector<std::string> text (rows * pages);
  std::size_t width = 0;
  for (octave_idx_type pg = 0; pg < pages; pg++)
    for (octave_idx_type r = 0; r < rows; r++)
      {
        std::string& s = text[pg * rows + r];
        s = utf8_of (p + pg * rows * cols + r, cols, rows);
        width = std::max (width, s.size ());
      }
  dim_vector out = dims;
  out(1) = width;
  charNDArray c (out, ' ');
  for (octave_idx_type pg = 0; pg < pages; pg++)
    for (octave_idx_type r = 0; r < rows; r++)
      {
        const std::string& s = text[pg * rows + r];
        for (std::size_t k = 0; k < s.size (); k++)
          c(pg * rows * width + k * rows + r) = s[k];
      }
  return octave_value (c, '\'');
}

// The values the object references of DS (of shape DIMS) point to.
Cell
reader::referenced (const h5::DataSet& ds, const dim_vector& dims)
{
  std::vector<hobj_ref_t> refs = read_references (ds, dims);
  Cell out (dims);
  for (std::size_t i = 0; i < refs.size (); i++)
    {
      OCTAVE_QUIT;
      out(i) = value (dereference (m_file, refs[i]));
    }
  return out;
}

octave_value
reader::cell_value (const h5::DataSet& ds)
{
  return referenced (ds, matlab_dims (ds));
}

// A 1x1 struct holds one member per field, a struct array one dataset of
// references per field, without a MATLAB_class of its own.
octave_value
reader::struct_value (const h5::Group& g)
{
  std::vector<std::string> names = field_names (g.getId ());
  for (const std::string& f : names)
    if (! octave::valid_identifier (f))
      throw corrupt ("field name '" + f + "' is not a valid identifier");
  bool array = false;
  for (const std::string& f : names)
    if (g.exist (f))
      {
        h5::Object m (H5Oopen (g.getId (), f.c_str (), H5P_DEFAULT));
        array = H5Iget_type (m.getId ()) == H5I_DATASET
                && H5Aexists (m.getId (), class_attr) == 0;
        break;
      }
  if (! array)
    {
      octave_scalar_map m;
      for (const std::string& f : names)
        m.assign (f, g.exist (f) ? value (H5Oopen (g.getId (), f.c_str (), H5P_DEFAULT))
                                 : octave_value (Matrix ()));
      return m;
    }
  dim_vector dims;
  octave_map m;
  for (std::size_t k = 0; k < names.size (); k++)
    {
      if (! g.exist (names[k]))
        throw corrupt ("struct array field " + names[k] + " is missing");
      h5::DataSet ds = g.getDataSet (names[k]);
      dim_vector d = matlab_dims (ds);
      if (k == 0)
        m = octave_map (dims = d);
      else if (d != dims)
        throw corrupt ("the fields of a struct array differ in size");
      m.assign (names[k], referenced (ds, d));
    }
  return m;
}

// A dataset of N elements of REQ_CLASS read whole as MEM into BUF.
void
read_vector (const h5::Group& g, const char *name, hsize_t n,
             const h5::DataType& mem, void *buf)
{
  h5::DataSet ds = g.getDataSet (name);
  h5::DataSpace space = ds.getSpace ();
  if (H5Sget_simple_extent_npoints (space.getId ()) != hssize_t (n))
    throw corrupt (std::string ("sparse member ") + name + " has the wrong length");
  if (n > 0)
    transfer (ds, dim_vector (1, n), mem, buf);
}

template <typename S, typename Fill>
octave_value
build_sparse (const h5::Group& g, octave_idx_type rows,
              const std::vector<octave_idx_type>& jc, Fill fill)
{
  octave_idx_type cols = jc.size () - 1;
  octave_idx_type nnz = jc.back ();
  S sm (rows, cols, nnz);
  std::copy (jc.begin (), jc.end (), sm.cidx ());
  h5::DataType idx = h5::copy_of (sizeof (octave_idx_type) == 8 ? H5T_NATIVE_INT64
                                                                : H5T_NATIVE_INT32);
  if (nnz > 0)
    {
      read_vector (g, "ir", nnz, idx, sm.ridx ());
      fill (sm, nnz);
    }
  for (octave_idx_type c = 0; c < cols; c++)
    for (octave_idx_type k = jc[c]; k < jc[c + 1]; k++)
      {
        octave_idx_type r = sm.ridx (k);
        if (r < 0 || r >= rows || (k > jc[c] && r <= sm.ridx (k - 1)))
          throw corrupt ("sparse row indices out of order or out of range");
      }
  return sm;
}

// data (the nonzeros), ir (their rows) and jc (where each column starts);
// a matrix without nonzeros has only jc.
octave_value
reader::sparse_value (const h5::Group& g, const std::string& cls)
{
  int64_t rows = 0;
  int_attr (g.getId (), sparse_attr, rows);
  if (rows < 0 || uint64_t (rows) > max_index)
    throw corrupt ("MATLAB_sparse holds no row count");
  if (! g.exist ("jc"))
    throw corrupt ("a sparse matrix without jc");
  h5::DataSet jcs = g.getDataSet ("jc");
  hssize_t njc = H5Sget_simple_extent_npoints (jcs.getSpace ().getId ());
  if (njc < 1 || uint64_t (njc) > max_index)
    throw corrupt ("a sparse matrix with an empty jc");
  std::vector<octave_idx_type> jc (njc);
  read_vector (g, "jc", njc, h5::copy_of (sizeof (octave_idx_type) == 8
                                          ? H5T_NATIVE_INT64 : H5T_NATIVE_INT32),
               jc.data ());
  if (jc[0] != 0)
    throw corrupt ("sparse column pointers do not start at 0");
  for (hssize_t k = 1; k < njc; k++)
    if (jc[k] < jc[k - 1])
      throw corrupt ("sparse column pointers decrease");
  bool complex = false;
  if (jc.back () > 0)
    {
      h5::DataSet data = g.getDataSet ("data");
      complex = is_complex_type (data.getDataType ());
    }
  if (cls == "logical")
    return build_sparse<SparseBoolMatrix> (g, rows, jc, [&] (SparseBoolMatrix& s, octave_idx_type n)
      {
        std::vector<unsigned char> d (n);
        read_vector (g, "data", n, h5::copy_of (H5T_NATIVE_UCHAR), d.data ());
        for (octave_idx_type k = 0; k < n; k++)
          s.data (k) = d[k] != 0;
      });
  if (complex)
    return build_sparse<SparseComplexMatrix> (g, rows, jc, [&] (SparseComplexMatrix& s, octave_idx_type n)
      { read_vector (g, "data", n, complex_type (false), s.data ()); });
  return build_sparse<SparseMatrix> (g, rows, jc, [&] (SparseMatrix& s, octave_idx_type n)
    { read_vector (g, "data", n, h5::copy_of (H5T_NATIVE_DOUBLE), s.data ()); });
}

// ------------------------------------------------------------- description

// What whos shows of the object ID (taken over); OPEN as in reader.
class describer
{
public:
  explicit describer (const h5::File& file) : m_file (file) { }
  entry_t describe (hid_t id);

private:
  double referenced_bytes (const h5::DataSet& ds);
  entry_t group_entry (const h5::Group& g, entry_t e);

  const h5::File& m_file;
  std::vector<std::string> m_open;
};

double
describer::referenced_bytes (const h5::DataSet& ds)
{
  double bytes = 0;
  for (hobj_ref_t& r : read_references (ds, matlab_dims (ds)))
    bytes += describe (dereference (m_file, r)).bytes;
  return bytes;
}

entry_t
describer::group_entry (const h5::Group& g, entry_t e)
{
  if (H5Aexists (g.getId (), sparse_attr) > 0)
    {
      int64_t rows = 0;
      int_attr (g.getId (), sparse_attr, rows);
      hssize_t njc = H5Sget_simple_extent_npoints (g.getDataSet ("jc").getSpace ().getId ());
      hssize_t nnz = g.exist ("ir")
        ? H5Sget_simple_extent_npoints (g.getDataSet ("ir").getSpace ().getId ()) : 0;
      e.sparse = true;
      e.complex = nnz > 0 && is_complex_type (g.getDataSet ("data").getDataType ());
      e.dims = dim_vector (rows, std::max<hssize_t> (njc - 1, 0));
      double esize = e.matlab_class == "logical" ? 1 : e.complex ? 16 : 8;
      // Octave keeps room for one nonzero even when there is none.
      e.bytes = std::max<hssize_t> (nnz, 1) * (esize + sizeof (octave_idx_type))
                + njc * double (sizeof (octave_idx_type));
      return e;
    }
  e.dims = dim_vector (1, 1);
  for (const std::string& f : field_names (g.getId ()))
    {
      if (! g.exist (f))
        continue;
      hid_t id = H5Oopen (g.getId (), f.c_str (), H5P_DEFAULT);
      if (H5Iget_type (id) == H5I_DATASET && H5Aexists (id, class_attr) == 0)
        {
          h5::DataSet ds (id);
          e.dims = matlab_dims (ds);
          e.bytes += referenced_bytes (ds);
        }
      else
        e.bytes += describe (id).bytes;
    }
  return e;
}

entry_t
describer::describe (hid_t id)
{
  h5::Annotated obj = taken (id);
  visit v (m_open, obj.objectKey ());
  entry_t e;
  e.matlab_class = text_attr (id, class_attr);
  int64_t decode = 0, empty = 0;
  int_attr (id, object_decode_attr, decode);
  if (H5Iget_type (id) == H5I_GROUP)
    {
      H5Iinc_ref (id);
      return group_entry (h5::Group (id), e);
    }
  H5Iinc_ref (id);
  h5::DataSet ds (id);
  if (int_attr (id, empty_attr, empty) && empty != 0)
    {
      e.dims = empty_dims (ds, fieldless_struct (id, e.matlab_class));
      return e;
    }
  e.dims = matlab_dims (ds);
  if (decode != 3 && e.matlab_class == "cell")
    e.bytes = referenced_bytes (ds);
  else if (decode != 3)
    {
      e.complex = is_complex_type (ds.getDataType ());
      e.bytes = double (e.dims.numel ()) * element_size (e.matlab_class)
                * (e.complex ? 2 : 1);
    }
  return e;
}

// The variables of the file: the root's links, less MATLAB's own groups
// (#refs#, #subsystem#).
std::vector<std::string>
variable_names (const h5::File& file)
{
  std::vector<std::string> names;
  std::size_t n = file.getNumberObjects ();
  for (std::size_t k = 0; k < n; k++)
    {
      std::string name = file.getObjectName (k);
      if (! name.empty () && name[0] != '#')
        names.push_back (name);
    }
  return names;
}

// FILE as messages name it: a remote location without what may hold
// credentials.
std::string
named (const std::string& file)
{
  return h5::is_remote_name (file) ? h5::shown_name (file) : file;
}

// Failures of the file as a whole: PREFIX (the function) heads the message.
[[noreturn]] void
refuse_file (const std::string& prefix, const std::string& name,
             const std::string& why)
{
  throw h5::FileException (prefix + ": unable to read '" + named (name)
                           + "' as a MATLAB v7.3 MAT-file: " + why);
}

// The open file and its variables' names.
h5::File
open_file (const std::string& name, const std::string& prefix,
           std::vector<std::string>& vars)
{
  auto opened = [&] ()
  {
    try
      {
        return h5::File (name, h5::File::ReadOnly);
      }
    catch (const h5::Exception&)
      {
        refuse_file (prefix, name, "the file is damaged or truncated");
      }
  };
  h5::File file = opened ();
  try
    {
      vars = variable_names (file);
    }
  catch (const h5::Exception& e)
    {
      refuse_file (prefix, name, e.what ());
    }
  return file;
}

} // namespace

namespace {

// The first N bytes of FILE into HEAD; false when there are fewer.  A remote
// location takes one range request, and a failing one raises.
bool
read_head (const std::string& file, unsigned char *head, std::size_t n)
{
  if (remote::is_url (file))
    {
      uint64_t got = 0;
      remote::fetch_head (remote::resolve (file), head, n, got);
      return got == n;
    }
  FILE *f = std::fopen (file.c_str (), "rb");
  if (! f)
    return false;
  std::size_t got = std::fread (head, 1, n, f);
  std::fclose (f);
  return got == n;
}

} // namespace

bool
is_v73 (const std::string& file)
{
  static const unsigned char hdf5[8] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n'};
  unsigned char head[user_block + sizeof hdf5];
  if (! read_head (file, head, sizeof head))
    return false;
  // The version and the endian mark, little-endian as we write them or
  // big-endian.
  const unsigned char *tail = head + header_size - 4;
  static const unsigned char big_tail[4] = {0x02, 0x00, 'M', 'I'};
  bool marked = std::memcmp (tail, header_tail, 4) == 0
                || std::memcmp (tail, big_tail, 4) == 0;
  return std::memcmp (head, header_start, sizeof header_start - 1) == 0 && marked
         && std::memcmp (head + user_block, hdf5, sizeof hdf5) == 0;
}

std::vector<entry_t>
list (const std::string& file_name)
{
  std::vector<std::string> vars;
  h5::File file = open_file (file_name, "whos", vars);
  std::vector<entry_t> out;
  for (const std::string& name : vars)
    {
      try
        {
          describer d (file);
          entry_t e = d.describe (H5Oopen (file.getId (), name.c_str (), H5P_DEFAULT));
          e.name = name;
          out.push_back (e);
        }
      catch (const std::exception& x)
        {
          H5Eclear2 (H5E_DEFAULT);
          warning ("whos: %s: variable '%s' cannot be described: %s",
                   named (file_name).c_str (), name.c_str (), x.what ());
        }
    }
  return out;
}

std::vector<std::string>
names (const std::string& file_name)
{
  std::vector<std::string> vars;
  open_file (file_name, "who", vars);
  return vars;
}

octave_scalar_map
load (const std::string& file_name, const std::vector<std::string>& names,
      bool all)
{
  std::vector<std::string> vars;
  h5::File file = open_file (file_name, "load", vars);
  std::vector<std::string> wanted = all ? vars : names;
  octave_scalar_map out;
  for (const std::string& name : wanted)
    {
      if (name.empty () || name[0] == '#' || ! file.exist (name))
        {
          warning ("load: %s: no variable '%s'", named (file_name).c_str (), name.c_str ());
          continue;
        }
      try
        {
          reader r (file, name);
          out.assign (name, r.value (H5Oopen (file.getId (), name.c_str (), H5P_DEFAULT)));
        }
      catch (const unrepresentable& u)
        {
          warning ("load: %s: variable '%s' of class '%s' cannot be represented in Octave and is left out",
                   named (file_name).c_str (), name.c_str (), u.matlab_class.c_str ());
        }
      catch (const std::exception& x)
        {
          H5Eclear2 (H5E_DEFAULT);
          warning ("load: %s: variable '%s' is left out: %s",
                   named (file_name).c_str (), name.c_str (), x.what ());
        }
    }
  return out;
}

} // namespace matfile
} // namespace tolvane
