// tolvane::h5 -- implementation of the HDF5 handle layer.

#include "h5.h"

#include <cstring>

namespace tolvane {
namespace h5 {

// ---------------------------------------------------------------- exceptions

namespace {

// Filled by take_first with the first error entry it is given; found stays false when the walk
// visits no entry.
struct innermost_error
{
  bool found = false;
  // True when the entry was pushed under the module's own error class, in which case error_text
  // shows desc and not major and minor.
  bool own = false;
  std::string major;
  std::string minor;
  std::string desc;
};

// The module's own class of HDF5 errors, and its one major and minor.
struct own_errors
{
  hid_t cls = H5Eregister_class ("tolvane", "tolvane", "1");
  hid_t major = H5Ecreate_msg (cls, H5E_MAJOR, "Remote file");
  hid_t minor = H5Ecreate_msg (cls, H5E_MINOR, "Transfer failed");
};

// The class and its two messages are registered with HDF5 on the first call only; every later call
// returns the same identifiers, so cls compares equal with the class id of entries put there by
// push_error.
const own_errors&
own ()
{
  static const own_errors e;
  return e;
}

// Asks for the message length first with a null buffer, then reads into a buffer one byte longer
// for the terminating NUL; a length of zero or an error gives an empty string.
std::string
message_text (hid_t msg_id)
{
  H5E_type_t type;
  ssize_t len = H5Eget_msg (msg_id, &type, nullptr, 0);
  if (len <= 0)
    return std::string ();
  std::vector<char> buf (static_cast<std::size_t> (len) + 1, '\0');
  H5Eget_msg (msg_id, &type, buf.data (), buf.size ());
  return std::string (buf.data ());
}

// Callback for H5Ewalk2: it records only the first entry visited and returns 0 on every entry, so
// the walk always goes on to the end.
herr_t
take_first (unsigned, const H5E_error2_t *err, void *data)
{
  auto *out = static_cast<innermost_error *> (data);
  if (! out->found)
    {
      out->found = true;
      out->own = err->cls_id == own ().cls;
      out->desc = err->desc ? err->desc : "";
      out->major = message_text (err->maj_num);
      out->minor = message_text (err->min_num);
    }
  return 0;
}

} // namespace

std::string
error_text (const std::string& context)
{
  innermost_error err;
  // HDF5 hands back a copy of the current error stack and clears the live one, so a later failure
  // does not see these entries again; the copy is closed once it has been walked.
  hid_t stack = H5Eget_current_stack ();
  if (stack >= 0)
    {
      // Walking upward visits the most specific entry first, the one nearest to where the failure
      // was detected, and that is the entry take_first keeps.
      H5Ewalk2 (stack, H5E_WALK_UPWARD, take_first, &err);
      H5Eclose_stack (stack);
    }
  if (! err.found)
    return context + ": Unknown HDF5 error";
  // For a context already ending in ':' only a space is added, e.g. "Unable to open the attribute
  // \"x\":" gives "Unable to open the attribute \"x\": " followed by the pushed text.
  if (err.own)
    return context + (! context.empty () && context.back () == ':' ? " " : ": ")
           + err.desc;
  // e.g. context "Unable to create file f.h5" gives "Unable to create file f.h5 (MAJOR) MINOR",
  // with the message texts of the innermost entry.
  return context + " (" + err.major + ") " + err.minor;
}

void
push_error (const std::string& message)
{
  const own_errors& e = own ();
  // The message goes through a "%s" format, so any '%' characters in it appear as they are and are
  // not read as conversions.
  H5Epush2 (H5E_DEFAULT, __FILE__, "tolvane", __LINE__, e.cls, e.major,
            e.minor, "%s", message.c_str ());
}

SilentErrors::SilentErrors ()
{
  // The handler and data in force now are kept so that the destructor can put them back exactly;
  // passing null then turns automatic printing off on the default stack.
  H5Eget_auto2 (H5E_DEFAULT, &m_func, &m_data);
  H5Eset_auto2 (H5E_DEFAULT, nullptr, nullptr);
}

SilentErrors::~SilentErrors ()
{
  H5Eset_auto2 (H5E_DEFAULT, m_func, m_data);
}

// ------------------------------------------------------------------- handles

Object::Object (const Object& other) : m_id (other.m_id)
{
  // Each handle owns one reference of its own, so the copy adds one and both destructors can
  // release independently.
  if (isValid ())
    H5Iinc_ref (m_id);
}

Object&
Object::operator = (const Object& other)
{
  // The other identifier gains a reference before this one is released: when both handles hold the
  // same identifier, releasing first could drop its count to zero and close it before it is taken
  // over.
  if (this != &other)
    {
      if (other.isValid ())
        H5Iinc_ref (other.m_id);
      release ();
      m_id = other.m_id;
    }
  return *this;
}

Object&
Object::operator = (Object&& other) noexcept
{
  if (this != &other)
    {
      // The moved-from handle is left invalid, so its destructor releases nothing and the
      // reference passes over intact.
      release ();
      m_id = other.m_id;
      other.m_id = H5I_INVALID_HID;
    }
  return *this;
}

bool
Object::isValid () const
{
  // A negative identifier is refused before HDF5 is asked; H5Iis_valid also rejects identifiers
  // that have already been closed.
  return m_id >= 0 && H5Iis_valid (m_id) > 0;
}

void
Object::release ()
{
  // The identifier is marked invalid even when no reference was given back, so a second release or
  // the destructor does nothing.
  if (isValid ())
    H5Idec_ref (m_id);
  m_id = H5I_INVALID_HID;
}

// ----------------------------------------------------------------- datatypes

DataTypeClass
DataType::getClass () const
{
  // Any class outside this list, including the value H5Tget_class returns on failure, maps to
  // Invalid.
  switch (H5Tget_class (m_id))
    {
    case H5T_TIME: return DataTypeClass::Time;
    case H5T_INTEGER: return DataTypeClass::Integer;
    case H5T_FLOAT: return DataTypeClass::Float;
    case H5T_STRING: return DataTypeClass::String;
    case H5T_BITFIELD: return DataTypeClass::BitField;
    case H5T_OPAQUE: return DataTypeClass::Opaque;
    case H5T_COMPOUND: return DataTypeClass::Compound;
    case H5T_REFERENCE: return DataTypeClass::Reference;
    case H5T_ENUM: return DataTypeClass::Enum;
    case H5T_VLEN: return DataTypeClass::VarLen;
    case H5T_ARRAY: return DataTypeClass::Array;
    default: return DataTypeClass::Invalid;
    }
}

std::size_t
DataType::getSize () const
{
  // HDF5 reports a failure of H5Tget_size as size 0, so 0 is treated as an error and never
  // returned.
  std::size_t size = H5Tget_size (m_id);
  if (size == 0)
    raise<DataTypeException> ("Unable to get the size of the datatype");
  return size;
}

StringType
DataType::asStringType () const
{
  if (H5Tget_class (m_id) != H5T_STRING)
    raise<DataTypeException> ("The datatype is not a string type");
  // StringType takes over one reference of the identifier it is built from; adding one here lets
  // this DataType and the returned StringType each release their own.
  H5Iinc_ref (m_id);
  return StringType (m_id);
}

bool
DataType::operator == (const DataType& other) const
{
  // H5Tequal returns a positive value for equal types, 0 for different ones and a negative value
  // on failure.
  htri_t eq = H5Tequal (m_id, other.m_id);
  if (eq < 0)
    raise<DataTypeException> ("Unable to compare the datatypes");
  return eq > 0;
}

bool
StringType::isVariableStr () const
{
  htri_t var = H5Tis_variable_str (m_id);
  if (var < 0)
    raise<DataTypeException> ("Unable to tell whether the string type is variable");
  return var > 0;
}

CharacterSet
StringType::getCharacterSet () const
{
  switch (H5Tget_cset (m_id))
    {
    case H5T_CSET_ASCII: return CharacterSet::Ascii;
    case H5T_CSET_UTF8: return CharacterSet::Utf8;
    // raise never returns, so this case does not fall through to Other; character sets other than
    // ASCII and UTF-8 map to Other.
    case H5T_CSET_ERROR:
      raise<DataTypeException> ("Unable to get the character set of the string type");
    default: return CharacterSet::Other;
    }
}

StringPadding
StringType::getPadding () const
{
  switch (H5Tget_strpad (m_id))
    {
    case H5T_STR_NULLTERM: return StringPadding::NullTerminated;
    case H5T_STR_NULLPAD: return StringPadding::NullPadded;
    case H5T_STR_SPACEPAD: return StringPadding::SpacePadded;
    case H5T_STR_ERROR:
      raise<DataTypeException> ("Unable to get the padding of the string type");
    default: return StringPadding::Other;
    }
}

DataType
copy_of (hid_t predefined)
{
  // Predefined types cannot be modified, so the string constructors below set size, padding and
  // character set on a copy.
  hid_t id = H5Tcopy (predefined);
  if (id < 0)
    raise<DataTypeException> ("Unable to copy the datatype");
  return DataType (id);
}

namespace {

DataType
make_complex (hid_t real, std::size_t real_size)
{
  // The compound is twice the real's size, with "r" at offset 0 and "i" right after it; for double
  // that makes 16 bytes with "i" at offset 8. The handle owns the identifier at once, so a failed
  // insertion still releases it when the exception leaves.
  DataType type (H5Tcreate (H5T_COMPOUND, 2 * real_size));
  if (type.getId () < 0
      || H5Tinsert (type.getId (), "r", 0, real) < 0
      || H5Tinsert (type.getId (), "i", real_size, real) < 0)
    raise<DataTypeException> ("Unable to create the complex datatype");
  return type;
}

} // namespace

template <>
DataType
complex_type<double> ()
{
  return make_complex (H5T_NATIVE_DOUBLE, sizeof (double));
}

template <>
DataType
complex_type<float> ()
{
  return make_complex (H5T_NATIVE_FLOAT, sizeof (float));
}

DataType
create_enum_boolean ()
{
  DataType type (H5Tenum_create (H5T_NATIVE_SCHAR));
  // H5Tenum_insert reads each value from memory in the enumeration's base type, so the values are
  // held as signed char.
  signed char no = 0, yes = 1;
  if (type.getId () < 0
      || H5Tenum_insert (type.getId (), "FALSE", &no) < 0
      || H5Tenum_insert (type.getId (), "TRUE", &yes) < 0)
    raise<DataTypeException> ("Unable to create the boolean datatype");
  return type;
}

DataType
variable_length_string ()
{
  DataType type = copy_of (H5T_C_S1);
  // H5T_VARIABLE makes each element a pointer to a string HDF5 allocates when reading, rather than
  // a fixed run of bytes.
  if (H5Tset_size (type.getId (), H5T_VARIABLE) < 0
      || H5Tset_cset (type.getId (), H5T_CSET_UTF8) < 0)
    raise<DataTypeException> ("Unable to create the string datatype");
  return type;
}

DataType
fixed_length_string (std::size_t size, bool utf8)
{
  DataType type = copy_of (H5T_C_S1);
  // SIZE counts the NUL terminator under this padding, so a string of SIZE bytes without NUL does
  // not fit without losing its last byte.
  if (H5Tset_size (type.getId (), size) < 0
      || H5Tset_strpad (type.getId (), H5T_STR_NULLTERM) < 0
      || H5Tset_cset (type.getId (), utf8 ? H5T_CSET_UTF8 : H5T_CSET_ASCII) < 0)
    raise<DataTypeException> ("Unable to create the string datatype");
  return type;
}

// ---------------------------------------------------------------- dataspaces

DataSpace::DataSpace (Kind kind)
  : Object (H5Screate (kind == dataspace_null ? H5S_NULL : H5S_SCALAR))
{
  if (m_id < 0)
    raise<DataSpaceException> ("Unable to create the dataspace");
}

// With maximum extents equal to the extents, the dataspace can never be extended.
DataSpace::DataSpace (const std::vector<hsize_t>& dims)
  : DataSpace (dims, dims)
{ }

DataSpace::DataSpace (const std::vector<hsize_t>& dims,
                      const std::vector<hsize_t>& maxdims)
{
  // The rank is taken from DIMS; MAXDIMS must hold at least as many entries, and an entry of
  // UNLIMITED leaves that dimension open.
  m_id = H5Screate_simple (static_cast<int> (dims.size ()), dims.data (),
                           maxdims.data ());
  if (m_id < 0)
    raise<DataSpaceException> ("Unable to create the simple dataspace");
}

H5S_class_t
DataSpace::getExtentType () const
{
  // No check here: a failure comes back as H5S_NO_CLASS for the caller to handle.
  return H5Sget_simple_extent_type (m_id);
}

std::size_t
DataSpace::getNumberDimensions () const
{
  int rank = H5Sget_simple_extent_ndims (m_id);
  if (rank < 0)
    raise<DataSpaceException> ("Unable to get the rank of the dataspace");
  return static_cast<std::size_t> (rank);
}

std::vector<hsize_t>
DataSpace::getDimensions () const
{
  // The rank is read first to size the vector; a scalar dataspace gives an empty vector.
  std::vector<hsize_t> dims (getNumberDimensions ());
  if (H5Sget_simple_extent_dims (m_id, dims.data (), nullptr) < 0)
    raise<DataSpaceException> ("Unable to get the extents of the dataspace");
  return dims;
}

std::vector<hsize_t>
DataSpace::getMaxDimensions () const
{
  std::vector<hsize_t> maxdims (getNumberDimensions ());
  if (H5Sget_simple_extent_dims (m_id, nullptr, maxdims.data ()) < 0)
    raise<DataSpaceException> ("Unable to get the maximum extents of the dataspace");
  return maxdims;
}

hssize_t
DataSpace::getSelectedElements () const
{
  hssize_t n = H5Sget_select_npoints (m_id);
  if (n < 0)
    raise<DataSpaceException> ("Unable to count the selected elements");
  return n;
}

DataSpace
DataSpace::clone () const
{
  DataSpace copy (H5Scopy (m_id));
  if (copy.getId () < 0)
    raise<DataSpaceException> ("Unable to copy the dataspace");
  return copy;
}

bool
DataSpace::getSelectBounds (std::vector<hsize_t>& start,
                            std::vector<hsize_t>& end) const
{
  int rank = H5Sget_simple_extent_ndims (m_id);
  // An empty selection and a failed count both give false here before H5Sget_select_bounds is
  // asked, so the corners are filled only for a selection of at least one element.
  if (rank <= 0 || H5Sget_select_npoints (m_id) <= 0)
    return false;
  start.assign (rank, 0);
  end.assign (rank, 0);
  // Both corners are inclusive: a one-dimensional selection of offset 2, count 3, stride 2 covers
  // 2, 4 and 6 and gives start 2, end 6.
  return H5Sget_select_bounds (m_id, start.data (), end.data ()) >= 0;
}

DataSpace
DataSpace::selectHyperslab (const std::vector<hsize_t>& offset,
                            const std::vector<hsize_t>& count,
                            const std::vector<hsize_t>& stride) const
{
  // The selection is made on a copy, so this dataspace keeps its own selection; H5S_SELECT_SET
  // replaces whatever the copy had selected.
  DataSpace space = clone ();
  // A null block means one element per block; e.g. offset {1}, count {3}, stride {2} selects
  // elements 1, 3 and 5.
  if (H5Sselect_hyperslab (space.getId (), H5S_SELECT_SET, offset.data (),
                           stride.data (), count.data (), nullptr) < 0)
    raise<DataSpaceException> ("Unable to select the hyperslab");
  return space;
}

// ------------------------------------------------------------ property lists

DataSetCreateProps::DataSetCreateProps ()
  : PropertyList (H5Pcreate (H5P_DATASET_CREATE))
{
  if (m_id < 0)
    raise<PropertyException> ("Unable to create the dataset creation properties");
}

void
DataSetCreateProps::setChunk (const std::vector<hsize_t>& dims)
{
  // The chunk rank is taken from the vector and must match the rank of the dataspace the dataset
  // is created with.
  if (H5Pset_chunk (m_id, static_cast<int> (dims.size ()), dims.data ()) < 0)
    raise<PropertyException> ("Unable to set the chunk size");
}

void
DataSetCreateProps::setDeflate (unsigned level)
{
  if (H5Pset_deflate (m_id, level) < 0)
    raise<PropertyException> ("Unable to set the deflate filter");
}

void
DataSetCreateProps::setShuffle ()
{
  if (H5Pset_shuffle (m_id) < 0)
    raise<PropertyException> ("Unable to set the shuffle filter");
}

void
DataSetCreateProps::setFletcher32 ()
{
  if (H5Pset_fletcher32 (m_id) < 0)
    raise<PropertyException> ("Unable to set the Fletcher32 filter");
}

void
DataSetCreateProps::setCompact ()
{
  if (H5Pset_layout (m_id, H5D_COMPACT) < 0)
    raise<PropertyException> ("Unable to set the compact layout");
}

void
DataSetCreateProps::setFillValue (const DataType& type, const void *value)
{
  if (H5Pset_fill_value (m_id, type.getId (), value) < 0)
    raise<PropertyException> ("Unable to set the fill value");
}

// ---------------------------------------------------------------- attributes

DataType
Attribute::getDataType () const
{
  DataType type (H5Aget_type (m_id));
  if (type.getId () < 0)
    raise<AttributeException> ("Unable to get the datatype of the attribute");
  return type;
}

DataSpace
Attribute::getSpace () const
{
  DataSpace space (H5Aget_space (m_id));
  if (space.getId () < 0)
    raise<AttributeException> ("Unable to get the dataspace of the attribute");
  return space;
}

void
Attribute::read (const DataType& mem_type, void *buf) const
{
  if (H5Aread (m_id, mem_type.getId (), buf) < 0)
    raise<AttributeException> ("Unable to read attribute");
}

void
Attribute::write (const DataType& mem_type, const void *buf)
{
  if (H5Awrite (m_id, mem_type.getId (), buf) < 0)
    raise<AttributeException> ("Unable to write attribute");
}

namespace {

herr_t
collect_attribute_name (hid_t, const char *name, const H5A_info_t *, void *data)
{
  // Returning 0 tells H5Aiterate2 to go on to the next attribute.
  static_cast<std::vector<std::string> *> (data)->emplace_back (name);
  return 0;
}

} // namespace

std::vector<std::string>
Annotated::listAttributeNames () const
{
  std::vector<std::string> names;
  hsize_t idx = 0;
  // Attributes are visited in increasing order of name, starting at index 0, so the names come
  // back sorted that way.
  if (H5Aiterate2 (m_id, H5_INDEX_NAME, H5_ITER_INC, &idx,
                   collect_attribute_name, &names) < 0)
    raise<AttributeException> ("Unable to list the attributes");
  return names;
}

bool
Annotated::hasAttribute (const std::string& name) const
{
  htri_t exists = H5Aexists (m_id, name.c_str ());
  // The context ends in ':' so that error_text can append the HDF5 message after it.
  if (exists < 0)
    raise<AttributeException> ("Unable to check for attribute \"" + name + "\":");
  return exists > 0;
}

Attribute
Annotated::getAttribute (const std::string& name) const
{
  Attribute attr (H5Aopen (m_id, name.c_str (), H5P_DEFAULT));
  if (attr.getId () < 0)
    raise<AttributeException> ("Unable to open the attribute \"" + name + "\":");
  return attr;
}

Attribute
Annotated::createAttribute (const std::string& name, const DataSpace& space,
                            const DataType& type)
{
  Attribute attr (H5Acreate2 (m_id, name.c_str (), type.getId (),
                              space.getId (), H5P_DEFAULT, H5P_DEFAULT));
  if (attr.getId () < 0)
    raise<AttributeException> ("Unable to create the attribute \"" + name + "\":");
  return attr;
}

void
Annotated::deleteAttribute (const std::string& name)
{
  if (H5Adelete (m_id, name.c_str ()) < 0)
    raise<AttributeException> ("Unable to delete attribute \"" + name + "\":");
}

std::string
Annotated::objectKey () const
{
#if H5_VERSION_GE(1, 12, 0)
  H5O_info2_t info;
  if (H5Oget_info3 (m_id, &info, H5O_INFO_BASIC) < 0)
    raise<ObjectException> ("Unable to get the object information");
  // The key is the raw bytes of the file number followed by the object's token, so two links to
  // one object in one file give equal strings and keys can be compared or used in a map.
  std::string key (reinterpret_cast<const char *> (&info.fileno),
                   sizeof (info.fileno));
  key.append (reinterpret_cast<const char *> (&info.token), sizeof (info.token));
#else
  H5O_info_t info;
  if (H5Oget_info2 (m_id, &info, H5O_INFO_BASIC) < 0)
    raise<ObjectException> ("Unable to get the object information");
  std::string key (reinterpret_cast<const char *> (&info.fileno),
                   sizeof (info.fileno));
  // Before HDF5 1.12 an object's address within its file fills the part that the token fills in
  // later versions.
  key.append (reinterpret_cast<const char *> (&info.addr), sizeof (info.addr));
#endif
  return key;
}

// ------------------------------------------------------------------ datasets

DataType
DataSet::getDataType () const
{
  DataType type (H5Dget_type (m_id));
  if (type.getId () < 0)
    raise<DataSetException> ("Unable to get the datatype of the dataset");
  return type;
}

DataSpace
DataSet::getSpace () const
{
  DataSpace space (H5Dget_space (m_id));
  if (space.getId () < 0)
    raise<DataSetException> ("Unable to get the dataspace of the dataset");
  return space;
}

PropertyList
DataSet::getCreatePropertyList () const
{
  PropertyList plist (H5Dget_create_plist (m_id));
  if (plist.getId () < 0)
    raise<PropertyException> ("Unable to get the creation properties of the dataset");
  return plist;
}

std::vector<hsize_t>
DataSet::getChunkDims (std::size_t rank) const
{
  PropertyList plist = getCreatePropertyList ();
  std::vector<hsize_t> chunk (rank, 0);
  int n = static_cast<int> (rank);
  // The chunk is queried only for a chunked layout; a rank other than RANK reported back also
  // gives an empty vector.
  if (H5Pget_layout (plist.getId ()) != H5D_CHUNKED
      || H5Pget_chunk (plist.getId (), n, chunk.data ()) != n)
    chunk.clear ();
  return chunk;
}

hsize_t
DataSet::getStorageSize () const
{
  return H5Dget_storage_size (m_id);
}

void
DataSet::resize (const std::vector<hsize_t>& dims)
{
  // DIMS must have one entry per dimension and stay within the maximum extents.
  if (H5Dset_extent (m_id, dims.data ()) < 0)
    raise<DataSetException> ("Unable to resize the dataset");
}

void
DataSet::read (const DataType& mem_type, const DataSpace& mem_space,
               const DataSpace& file_space, void *buf) const
{
  // Both transfers use the default transfer properties; FILE_SPACE selects which elements of the
  // dataset are read and MEM_SPACE where they go in BUF.
  if (H5Dread (m_id, mem_type.getId (), mem_space.getId (),
               file_space.getId (), H5P_DEFAULT, buf) < 0)
    raise<DataSetException> ("Unable to read the dataset");
}

void
DataSet::write (const DataType& mem_type, const DataSpace& mem_space,
                const DataSpace& file_space, const void *buf)
{
  if (H5Dwrite (m_id, mem_type.getId (), mem_space.getId (),
                file_space.getId (), H5P_DEFAULT, buf) < 0)
    raise<DataSetException> ("Unable to write the dataset");
}

// --------------------------------------------------------- groups and files

Group
Node::createGroup (const std::string& name)
{
  Group group (H5Gcreate2 (m_id, name.c_str (), H5P_DEFAULT, H5P_DEFAULT,
                           H5P_DEFAULT));
  if (group.getId () < 0)
    raise<GroupException> ("Unable to create the group \"" + name + "\":");
  return group;
}

void
Node::unlink (const std::string& name)
{
  if (H5Ldelete (m_id, name.c_str (), H5P_DEFAULT) < 0)
    raise<GroupException> ("Unable to remove \"" + name + "\":");
}

hobj_ref_t
Annotated::reference (const std::string& path) const
{
  hobj_ref_t ref = 0;
  // An object reference takes no dataspace, hence -1 for the space identifier.
  if (H5Rcreate (&ref, m_id, path.c_str (), H5R_OBJECT, -1) < 0)
    raise<ObjectException> ("Unable to refer to \"" + path + "\":");
  return ref;
}

bool
Node::exist (const std::string& path) const
{
  // A missing parent or a parent that is not a group makes H5Lexists fail;
  // both mean that the path does not exist.
  return H5Lexists (m_id, path.c_str (), H5P_DEFAULT) > 0;
}

ObjectType
Node::getObjectType (const std::string& path) const
{
  // The temporary handle closes the opened object when the function returns, on every path.
  Object obj (H5Oopen (m_id, path.c_str (), H5P_DEFAULT));
  if (obj.getId () < 0)
    raise<ObjectException> ("Unable to open \"" + path + "\":");
  switch (H5Iget_type (obj.getId ()))
    {
    case H5I_FILE: return ObjectType::File;
    case H5I_GROUP: return ObjectType::Group;
    case H5I_DATATYPE: return ObjectType::UserDataType;
    case H5I_DATASPACE: return ObjectType::DataSpace;
    case H5I_DATASET: return ObjectType::Dataset;
    case H5I_ATTR: return ObjectType::Attribute;
    default: return ObjectType::Other;
    }
}

Group
Node::getGroup (const std::string& path) const
{
  Group group (H5Gopen2 (m_id, path.c_str (), H5P_DEFAULT));
  if (group.getId () < 0)
    raise<GroupException> ("Unable to open the group \"" + path + "\":");
  return group;
}

DataSet
Node::getDataSet (const std::string& path) const
{
  DataSet dset (H5Dopen2 (m_id, path.c_str (), H5P_DEFAULT));
  if (dset.getId () < 0)
    raise<DataSetException> ("Unable to open the dataset \"" + path + "\":");
  return dset;
}

DataSet
Node::createDataSet (const std::string& path, const DataSpace& space,
                     const DataType& type, const DataSetCreateProps& props,
                     bool create_intermediate)
{
  // The default link creation properties create no intermediate groups.
  PropertyList lcpl;
  // lcpl stays an invalid handle unless intermediate groups are wanted, and H5P_DEFAULT is passed
  // in its place then.
  if (create_intermediate)
    {
      lcpl = PropertyList (H5Pcreate (H5P_LINK_CREATE));
      if (lcpl.getId () < 0
          || H5Pset_create_intermediate_group (lcpl.getId (), 1) < 0)
        raise<PropertyException> ("Unable to create the link creation properties");
    }
  DataSet dset (H5Dcreate2 (m_id, path.c_str (), type.getId (), space.getId (),
                            create_intermediate ? lcpl.getId () : H5P_DEFAULT,
                            props.getId (), H5P_DEFAULT));
  if (dset.getId () < 0)
    raise<DataSetException> ("Unable to create the dataset \"" + path + "\":");
  return dset;
}

std::size_t
Node::getNumberObjects () const
{
  H5G_info_t info;
  if (H5Gget_info (m_id, &info) < 0)
    raise<GroupException> ("Unable to count the objects in the group");
  // nlinks counts links of every kind in the group, soft and external ones included, not only
  // objects stored in this file.
  return static_cast<std::size_t> (info.nlinks);
}

std::string
Node::getObjectName (std::size_t index) const
{
  // The first call with a null buffer returns only the name's length; the buffer for the second
  // call is one byte longer for the NUL that HDF5 writes.
  ssize_t len = H5Lget_name_by_idx (m_id, ".", H5_INDEX_NAME, H5_ITER_INC,
                                    index, nullptr, 0, H5P_DEFAULT);
  if (len < 0)
    raise<GroupException> ("Unable to get the name of an object in the group");
  std::vector<char> name (static_cast<std::size_t> (len) + 1, '\0');
  if (H5Lget_name_by_idx (m_id, ".", H5_INDEX_NAME, H5_ITER_INC, index,
                          name.data (), name.size (), H5P_DEFAULT) < 0)
    raise<GroupException> ("Unable to get the name of an object in the group");
  return std::string (name.data (), static_cast<std::size_t> (len));
}

bool
is_remote_name (const std::string& name)
{
  for (const char *scheme : {"https://", "http://", "s3://"})
    if (name.compare (0, std::strlen (scheme), scheme) == 0)
      return true;
  return false;
}

std::string
shown_name (const std::string& name)
{
  std::string s = name.substr (0, name.find_first_of ("?#"));
  std::size_t scheme = s.find ("://");
  if (scheme == std::string::npos)
    return s;
  std::size_t host = scheme + 3;
  std::size_t at = s.find ('@', host);
  // Only an '@' before the first '/' after the host start counts as user information; with no such
  // '/', find gives npos and any '@' qualifies.
  if (at != std::string::npos && at < s.find ('/', host))
    s.erase (host, at + 1 - host);
  return s;
}

namespace {
// Null until set_remote_opener installs a function; File then refuses remote names.
remote_opener_t remote_opener = nullptr;
}

void
set_remote_opener (remote_opener_t opener)
{
  remote_opener = opener;
}

File::File (const std::string& name, unsigned flags) : m_name (name)
{
  if (is_remote_name (name))
    {
      if (flags != ReadOnly)
        throw FileException ("Unable to open file " + shown_name (name)
                             + " for writing: remote locations are read-only");
      if (! remote_opener)
        throw FileException ("Unable to open file " + shown_name (name)
                             + ": remote locations are not available");
      // The identifier is used as the opener returns it; the opener itself is expected to raise on
      // failure.
      m_id = remote_opener (name);
      return;
    }
  if (flags & Create)
    {
      // Create without ReadWrite opens an existing file read-only, with ReadWrite it opens it for
      // writing.
      unsigned access = (flags & ReadWrite) ? H5F_ACC_RDWR : H5F_ACC_RDONLY;
      m_id = H5Fopen (name.c_str (), access, H5P_DEFAULT);
      if (m_id >= 0)
        return;
      // Clears the entries the failed open left on the error stack, so an error report for the
      // creation that follows is built from the creation's own failure.
      H5Eclear2 (H5E_DEFAULT);
      // H5F_ACC_EXCL fails when the file exists, so a file that exists but could not be opened is
      // never overwritten.
      m_id = H5Fcreate (name.c_str (), H5F_ACC_EXCL, H5P_DEFAULT, H5P_DEFAULT);
      if (m_id < 0)
        raise<FileException> ("Unable to create file " + name);
      return;
    }
  unsigned access = (flags & ReadWrite) ? H5F_ACC_RDWR : H5F_ACC_RDONLY;
  m_id = H5Fopen (name.c_str (), access, H5P_DEFAULT);
  if (m_id < 0)
    raise<FileException> ("Unable to open file " + name);
}

File::File (const std::string& name, hsize_t userblock) : m_name (name)
{
  PropertyList fcpl (H5Pcreate (H5P_FILE_CREATE));
  // HDF5 accepts a user block of 0 or a power of two of at least 512 bytes; other sizes fail here.
  if (fcpl.getId () < 0 || H5Pset_userblock (fcpl.getId (), userblock) < 0)
    raise<PropertyException> ("Unable to set the user block of " + name);
  // H5F_ACC_TRUNC replaces any existing file of that name.
  m_id = H5Fcreate (name.c_str (), H5F_ACC_TRUNC, fcpl.getId (), H5P_DEFAULT);
  if (m_id < 0)
    raise<FileException> ("Unable to create file " + name);
}

void
File::flush ()
{
  // H5F_SCOPE_LOCAL flushes only this file, not files mounted into it.
  if (H5Fflush (m_id, H5F_SCOPE_LOCAL) < 0)
    raise<FileException> ("Unable to flush file " + m_name);
}

} // namespace h5
} // namespace tolvane
