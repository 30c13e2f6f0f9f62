// tolvane: the Octave functions of the module, the location rules, and
// the frame that turns failures into Octave errors.

#include <octave/oct.h>
#include <octave/oct-map.h>

#include <string>

#include <unistd.h>

#include "composite.h"
#include "chunks.h"
#include "codec.h"
#include "description.h"
#include "exchange.h"
#include "h5.h"
#include "headroom.h"
#include "info.h"
#include "matfile.h"
#include "walk.h"

namespace tolvane {

// A location is a full path: its first character is '/'.
bool
validLocation (const std::string& location)
{
  // Empty or relative locations such as "data/x" are refused. The reason goes into the shared
  // lastError, which each caller puts into its own Octave error.
  if (location.empty () || location[0] != '/')
    {
      lastError = "dataset location should be specified as a full pathname with leading '/'";
      return false;
    }
  return true;
}

// Every leading part of the path and the path itself exist.  Testing the
// parts one by one reports a path through a missing group as missing
// instead of as an HDF5 failure.
bool
locationExists (const h5::File& file, const std::string& location)
{
  // Searching from position 1 skips the leading '/', so every prefix that ends before a slash is
  // tested. For "/a/b/c" these are "/a" and "/a/b", and then the whole path is tested below.
  std::size_t pos = location.find ('/', 1);
  while (pos != std::string::npos)
    {
      if (! file.exist (location.substr (0, pos)))
        return false;
      pos = location.find ('/', pos + 1);
    }
  std::size_t last = location.rfind ('/');
  std::size_t q = (last == std::string::npos) ? 0 : last + 1;
  // A path ending in '/', including "/" itself, has an empty last part and exists once its
  // prefixes do. For example, "/a/b/" is tested as "/a" and "/a/b" only.
  if (q < location.size ())
    return file.exist (location);
  return true;
}

// No existing leading part of the path is anything but a group.
bool
canCreate (const h5::File& file, const std::string& location)
{
  // The last part is never tested. The first missing prefix ends the walk with true, because
  // everything below it has yet to be created. Example: "/g/d/x" with /g a group and /g/d a
  // dataset gives false.
  std::size_t pos = location.find ('/', 1);
  while (pos != std::string::npos)
    {
      std::string part = location.substr (0, pos);
      if (! file.exist (part))
        return true;
      if (file.getObjectType (part) != h5::ObjectType::Group)
        return false;
      pos = location.find ('/', pos + 1);
    }
  return true;
}

namespace {

// Runs BODY with HDF5's error printing off and turns an HDF5 layer
// exception into an Octave error carrying its text alone.  Octave errors
// raised by BODY pass unchanged; every handle BODY opened is released on
// the way out.
template <typename Body>
void
run_guarded (Body&& body)
{
  // The text is copied out because the Octave error is raised only after the block has closed. By
  // then the SilentErrors guard has restored HDF5's printing, and BODY's locals, its handles among
  // them, are gone. Octave's error throws, so errors raised inside BODY pass this catch untouched.
  std::string failure;
  {
    h5::SilentErrors silence;
    try
      {
        body ();
        // On success the function returns from inside the block and never reaches the error below.
        return;
      }
    catch (const h5::Exception& e)
      {
        failure = e.what ();
      }
  }
  error ("%s", failure.c_str ());
}

// The common location checks of the entry functions: PREFIX is the
// function's message prefix, QUOTE_MISSING whether the missing-location
// message quotes the path.
void
check_location (const h5::File& file, const std::string& location,
                const char *prefix, bool quote_missing)
{
  if (! validLocation (location))
    error ("%s: %s", prefix, lastError.c_str ());
  if (! locationExists (file, location))
    {
      // Octave's error does not return, so the unquoted message is raised only when QUOTE_MISSING
      // is false. The two forms are "location '/a' does not exist" and "location /a does not
      // exist".
      if (quote_missing)
        error ("%s: location '%s' does not exist", prefix, location.c_str ());
      error ("%s: location %s does not exist", prefix, location.c_str ());
    }
}

// Writes the attribute ATTNAME of the group or dataset LOCATION of FILENAME
// from the exchange that PREPARE binds to the value, replacing an attribute
// of that name, with the disk space set aside first and the file flushed.
template <typename Prepare>
void
write_attribute (const std::string& filename, const std::string& location,
                 const std::string& attname, Prepare&& prepare)
{
  run_guarded ([&] ()
  {
    // The headroom object lives for the whole write. Its reservation is made only after the
    // location has been checked and the value bound, using the byte count that binding gives.
    headroom room;
    h5::File file (filename, h5::File::ReadWrite);
    check_location (file, location, "h5writeatt", true);

    data_exchange ex;
    prepare (ex);
    if (! room.reserve (filename, ex.attribute_need ()))
      error ("h5writeatt: %s", lastError.c_str ());

    // The object type is asked for again after check_location. A committed datatype, or any other
    // kind, reaches the default and raises an error before anything is written.
    switch (file.getObjectType (location))
      {
      case h5::ObjectType::Dataset:
        {
          h5::DataSet dataset = file.getDataSet (location);
          ex.write_as_attribute (dataset, attname);
        }
        break;
      case h5::ObjectType::Group:
        {
          h5::Group group = file.getGroup (location);
          ex.write_as_attribute (group, attname);
        }
        break;
      default:
        error ("h5writeatt: location has unsupported object type");
      }
    // The flush runs inside the guarded body, so an HDF5 failure while flushing becomes an Octave
    // error carrying its text.
    file.flush ();
  });
}

// Binds EX to the attribute value VALUE of __h5writeatt__ and
// __h5writeatt_dims__; raises their errors for a value they refuse.
void
take_attribute_value (data_exchange& ex, const octave_value& value)
{
  // assign puts its reason in lastError. An empty value is refused only after it binds, so the two
  // failures give different messages.
  if (! ex.assign (value))
    error ("h5writeatt: data value val: %s", lastError.c_str ());
  if (value.numel () == 0)
    error ("h5writeatt: data value val: the value has no elements to write");
}

// The last argument of __h5read_any__ and __h5readatt_any__ (ANY_TYPE),
// which takes one-dimensional data as columns: false when ARGS has NARGS
// arguments without it, otherwise its value.  The back-ends take no such
// argument.
bool
columns_flag (const octave_value_list& args, int nargs, bool any_type,
              const char *name)
{
  // Example for NARGS 5: five arguments give false. With ANY_TYPE, six arguments give the sixth
  // one's truth value. Six without ANY_TYPE, or four, raise "wrong # of args".
  int n = args.length ();
  if (n != nargs && ! (any_type && n == nargs + 1))
    error ("%s: wrong # of args", name);
  return n == nargs + 1 && args(nargs).bool_value ();
}

} // namespace

// The body of __h5read__ and __h5read_any__: ANY_TYPE reads every
// datatype class and null dataspaces through read_any, takes a sixth
// argument, COLUMNS, and with NARGOUT 2 returns the dataset's rank as well.
octave_value_list
read_dataset_entry (const octave_value_list& args, const char *name,
                    bool any_type, int nargout = 1)
{
  // The arguments are the file, the location, and then the start, count and stride of the
  // hyperslab.
  bool columns = columns_flag (args, 5, any_type, name);

  std::string filename = args(0).string_value ();
  std::string location = args(1).string_value ();
  uint64NDArray start = args(2).uint64_array_value ();
  uint64NDArray count = args(3).uint64_array_value ();
  uint64NDArray stride = args(4).uint64_array_value ();

  octave_value result;
  // rank is kept outside the body so it survives run_guarded. It is a double because it goes back
  // to Octave as it is.
  double rank = 0;
  run_guarded ([&] ()
  {
    h5::File file (filename, h5::File::ReadOnly);
    check_location (file, location, "h5read", false);
    if (file.getObjectType (location) != h5::ObjectType::Dataset)
      error ("h5read: location '%s' is not a Dataset", location.c_str ());

    data_exchange ex;
    ex.any_type = any_type;
    h5::DataSet dataset = file.getDataSet (location);
    if (! ex.assign (&dataset))
      error ("h5read: dataset %s: %s", location.c_str (), lastError.c_str ());
    // An empty START leaves the whole dataset selected. The selection is made before the rank is
    // taken and the read runs.
    if (start.numel () > 0 && ! ex.selectHyperslab (start, count, stride, false))
      error ("h5read: hyperslab selection: %s", lastError.c_str ());
    // This is the number of entries in the dataspace's dims, which __h5read_any__'s help gives as
    // 0 for a scalar or null dataspace.
    rank = ex.dspace_info.dims.numel ();
    result = any_type ? read_any (ex, "h5read", columns) : ex.read ();
    // An undefined result is an error only when lastError has a message for it. An undefined
    // result with no message goes back to Octave unchanged.
    if (result.is_undefined () && ! lastError.empty ())
      error ("h5read: %s", lastError.c_str ());
  });
  octave_value_list out (result);
  // The rank becomes a second output only for the any-type entry and only when it is asked for, so
  // __h5read__ always returns one value.
  if (any_type && nargout > 1)
    out(1) = rank;
  return out;
}

// The body of __h5readatt__ and __h5readatt_any__: ANY_TYPE reads every
// datatype class and null dataspaces through read_any, and also the
// attributes of committed datatypes, and takes a fourth argument, COLUMNS.
octave_value_list
read_attribute_entry (const octave_value_list& args, const char *name,
                      bool any_type)
{
  bool columns = columns_flag (args, 3, any_type, name);

  std::string filename = args(0).string_value ();
  std::string location = args(1).string_value ();
  std::string attname = args(2).string_value ();

  octave_value result;
  run_guarded ([&] ()
  {
    h5::File file (filename, h5::File::ReadOnly);
    check_location (file, location, "h5readatt", true);
    // Each object gets a fresh exchange. The reader captures ANY_TYPE and COLUMNS by value and is
    // handed to read_attr_with, together with the attribute name and that exchange.
    auto read = [&] (const h5::Annotated& obj)
    {
      data_exchange ex;
      ex.any_type = any_type;
      return read_attr_with (obj, attname, ex, [=] (data_exchange& e)
                             {
                               return any_type ? read_any (e, "h5readatt", columns)
                                               : e.read_attribute ();
                             });
    };
    // Committed datatypes carry attributes too, but only the any-type entry reads them. For
    // __h5readatt__ they fall through to the unsupported-type error, like any other kind.
    h5::ObjectType kind = file.getObjectType (location);
    if (kind == h5::ObjectType::Dataset)
      result = read (file.getDataSet (location));
    else if (kind == h5::ObjectType::Group)
      result = read (file.getGroup (location));
    else if (kind == h5::ObjectType::UserDataType && any_type)
      {
        h5::Annotated type (H5Topen2 (file.getId (), location.c_str (), H5P_DEFAULT));
        // A failed open raises an h5::Exception, which run_guarded turns into an Octave error with
        // its text as given.
        if (type.getId () < 0)
          h5::raise<h5::DataTypeException> ("Unable to open the datatype \"" + location + "\":");
        result = read (type);
      }
    else
      error ("h5readatt: location has unsupported object type");
  });
  return octave_value_list (result);
}

} // namespace tolvane

using namespace tolvane;

// An installed package keeps the module in its architecture directory; pkg
// gathers these lines into the PKG_ADD beside it.

namespace {

// Options of h5create beyond the seven arguments of __h5create__.
struct create_extras
{
  // Both filters are off by default, so __h5create__'s default extras add only the deflate filter,
  // and only when a level is given.
  bool shuffle = false;
  bool fletcher32 = false;
  octave_value fill;   // undefined or empty: HDF5's default fill value
};

// The body of __h5create__ and __h5create_ext__: ARGS holds the seven
// arguments of __h5create__.  Filters go in the order shuffle, deflate,
// Fletcher32, as h5py sets them.
void
create_dataset (const octave_value_list& args, const create_extras& extras)
{
  std::string filename = args(0).string_value ();
  bool create = args(1).bool_value ();
  std::string location = args(2).string_value ();
  uint64NDArray size = args(3).uint64_array_value ();
  std::string spec = args(4).string_value ();
  uint64NDArray chunk = args(5).uint64_array_value ();
  int deflate = args(6).int_value ();

  octave_idx_type n = size.numel ();
  // The chunk list may be longer than the size list, since only its first N entries are used
  // below, but it may not be shorter. Size [10 20 30] with chunk [5 5] is refused.
  if (chunk.numel () > 0 && chunk.numel () < n)
    error ("h5create: chunk size has %ld entries but the dataset size has %ld",
           static_cast<long> (chunk.numel ()), static_cast<long> (n));
  // Level 0 means no deflate filter. Levels 1 to 9 go to HDF5 and require chunked storage.
  if (deflate < 0 || deflate > 9)
    error ("h5create: deflate level must be an integer from 0 to 9");
  if (deflate > 0 && chunk.numel () == 0)
    error ("h5create: deflate compression requires a chunked dataset");

  run_guarded ([&] ()
  {
    // A nonzero result from access means the file does not exist yet, so the free space a new file
    // needs is checked before HDF5 creates it. An existing file skips this check even when CREATE
    // is set.
    if (create && access (filename.c_str (), F_OK) != 0
        && ! headroom::available_for_new (filename, metadata_headroom))
      error ("h5create: %s", lastError.c_str ());
    headroom room;
    h5::File file (filename, create ? h5::File::Create : h5::File::ReadWrite);
    // Room for metadata is reserved before the location checks, so a full disk is reported before
    // any problem with the path.
    if (! room.reserve (filename, metadata_headroom))
      error ("h5create: %s", lastError.c_str ());
    if (! validLocation (location))
      error ("h5create: %s", lastError.c_str ());
    // The location must not exist yet, and every existing prefix must be a group. validLocation
    // runs first, so both helpers see a leading '/'.
    if (locationExists (file, location))
      error ("h5create: location '%s' already exists", location.c_str ());
    if (! canCreate (file, location))
      error ("h5create: location '%s' cannot be created. Check that intermediate nodes are of type Group",
             location.c_str ());

    h5::DataSpace space (h5::DataSpace::dataspace_scalar);
    // A size of [1] or [1 1] gives a scalar dataspace. [1 5] and [1 1 1] give simple ones.
    bool scalar = (n == 1 && size(0).value () == 1)
                  || (n == 2 && size(0).value () == 1 && size(1).value () == 1);
    if (! scalar)
      {
        std::vector<hsize_t> extents (n), maxima (n);
        // Octave's dimension order is the reverse of HDF5's, so size [3 4] gives extents {4, 3}. A
        // size equal to tolvane::all_ones starts at extent 0 and keeps that value as its maximum.
        // Every other dimension's maximum equals its size.
        for (octave_idx_type k = 0; k < n; k++)
          {
            uint64_t s = size(k).value ();
            extents[n - 1 - k] = (s == tolvane::all_ones) ? 0 : s;
            maxima[n - 1 - k] = s;
          }
        space = h5::DataSpace (extents, maxima);
      }

    h5::DataSetCreateProps props;
    if (chunk.numel () > 0)
      {
        std::vector<hsize_t> dims (n);
        // The chunk dims are reversed the same way as the extents. Only the first N chunk entries
        // are read, so any extra entries are dropped.
        for (octave_idx_type k = 0; k < n; k++)
          dims[n - 1 - k] = chunk(k).value ();
        props.setChunk (dims);
      }
    if (extras.shuffle)
      props.setShuffle ();
    if (deflate > 0)
      props.setDeflate (static_cast<unsigned> (deflate));
    if (extras.fletcher32)
      props.setFletcher32 ();
    if (extras.fill.is_defined () && ! extras.fill.isempty ())
      {
        data_exchange fill;
        // The fill value is refused if it is a string, even when SPEC is "string". A value with
        // more than one element is refused even when its class matches.
        if (! fill.assign (extras.fill) || fill.type_spec != spec
            || fill.type_spec == "string" || extras.fill.numel () != 1)
          error ("h5create: FillValue must be a scalar of the class %s",
                 spec.c_str ());
        // The element's bytes, in the exchange's datatype, are passed to the property list
        // together with that type.
        std::vector<char> bytes = fill.raw_elements ();
        props.setFillValue (fill.dtype, bytes.data ());
      }

    h5::DataType type = h5type_from_spec (spec);
    file.createDataSet (location, space, type, props, true);
    file.flush ();
  });
}

} // namespace

// PKG_ADD: autoload ("__h5create__", "tolvane.oct");
DEFUN_DLD (__h5create__, args, ,
           "__h5create__: backend for h5create\n"
           "Users should not use this directly. Use h5create.m instead")
{
  if (args.length () != 7)
    error ("__h5create__: wrong # of args");

  // __h5create__ takes exactly the seven arguments that create_dataset reads, so its extras keep
  // their defaults: no shuffle, no Fletcher32, and HDF5's own fill value.
  create_dataset (args, create_extras ());
  return octave_value_list ();
}

// PKG_ADD: autoload ("__h5read__", "tolvane.oct");
DEFUN_DLD (__h5read__, args, ,
           "__h5read__: backend for h5read\n"
           "Users should not use this directly. Use h5read.m instead")
{
  // With ANY_TYPE false, exactly five arguments are accepted and only the data is returned.
  return read_dataset_entry (args, "__h5read__", false);
}

// PKG_ADD: autoload ("__h5dims__", "tolvane.oct");
DEFUN_DLD (__h5dims__, args, ,
           "__h5dims__: the extents of a dataset, for h5read and h5write\n"
           "Users should not use this directly.")
{
  if (args.length () != 2)
    error ("__h5dims__: wrong # of args");

  std::string filename = args(0).string_value ();
  std::string location = args(1).string_value ();

  // Octave order, one entry per dimension; none for a scalar or null
  // dataspace.
  uint64NDArray dims (dim_vector (1, 0));
  run_guarded ([&] ()
  {
    h5::File file (filename, h5::File::ReadOnly);
    // Missing locations are reported with the path unquoted, as __h5read__ reports them.
    check_location (file, location, "__h5dims__", false);
    if (file.getObjectType (location) != h5::ObjectType::Dataset)
      error ("__h5dims__: location '%s' is not a Dataset", location.c_str ());
    dspace_info_t info;
    info.assign (file.getDataSet (location).getSpace ());
    if (info.extent_type == "Simple")
      dims = info.dims;
  });
  return octave_value_list (octave_value (dims));
}

// PKG_ADD: autoload ("__h5write__", "tolvane.oct");
DEFUN_DLD (__h5write__, args, ,
           "__h5write__: backend for h5write\n"
           "Users should not use this directly. Use h5write.m instead")
{
  if (args.length () != 6)
    error ("__h5write__: wrong # of args");

  std::string filename = args(0).string_value ();
  std::string location = args(1).string_value ();
  octave_value value = args(2);
  uint64NDArray start = args(3).uint64_array_value ();
  uint64NDArray count = args(4).uint64_array_value ();
  uint64NDArray stride = args(5).uint64_array_value ();

  run_guarded ([&] ()
  {
    headroom room;
    h5::File file (filename, h5::File::ReadWrite);
    check_location (file, location, "h5write", false);
    if (file.getObjectType (location) != h5::ObjectType::Dataset)
      error ("h5write: location '%s' is not a Dataset", location.c_str ());

    data_exchange target;
    h5::DataSet dataset = file.getDataSet (location);
    if (! target.assign (&dataset))
      error ("h5write: dataset %s: %s", location.c_str (), lastError.c_str ());

    data_exchange source;
    if (! source.assign (value))
      error ("h5write: octave data: %s", lastError.c_str ());
    if (value.numel () == 0)
      error ("h5write: octave data: the value has no elements to write");
    // String data is refused unless the target datatype's size field equals tolvane::all_ones. The
    // test comes before the selection, so a refused value never grows the dataset.
    if (source.type_spec == "string" && target.dtype_info.size != tolvane::all_ones)
      error ("h5write: export of string data is supported only to variable size HDF5 string datasets");

    if (start.numel () > 0 && ! target.selectHyperslab (start, count, stride, true))
      error ("h5write: hyperslab selection: %s", lastError.c_str ());
    // A selection that grows the dataset grows it even when the value then
    // does not fit; that growth needs room for its metadata only.
    bool fits = source.isCompatible (target);
    // The message is kept before reserve, which can replace lastError with its own failure. That
    // way the incompatibility error below still describes the mismatch.
    std::string mismatch = lastError;
    if (! room.reserve (filename, fits ? source.storage_need (target)
                                       : metadata_headroom))
      error ("h5write: %s", lastError.c_str ());
    target.extend ();
    if (! fits)
      error ("h5write: incompatible dataset and octave data: %s", mismatch.c_str ());
    // The value is written only after extend, so a value that grows the dataset has its new extent
    // to land in.
    source.write (target);
    file.flush ();
  });
  return octave_value_list ();
}

// PKG_ADD: autoload ("__h5readatt__", "tolvane.oct");
DEFUN_DLD (__h5readatt__, args, ,
           "__h5readatt__: backend for h5readatt\n"
           "Users should not use this directly. Use h5readatt.m instead")
{
  // With ANY_TYPE false, exactly three arguments are accepted, and attributes of committed
  // datatypes are refused.
  return read_attribute_entry (args, "__h5readatt__", false);
}

// PKG_ADD: autoload ("__h5writeatt__", "tolvane.oct");
DEFUN_DLD (__h5writeatt__, args, ,
           "__h5writeatt__: backend for h5writeatt\n"
           "Users should not use this directly. Use h5writeatt.m instead")
{
  if (args.length () != 4)
    error ("__h5writeatt__: wrong # of args");

  std::string filename = args(0).string_value ();
  std::string location = args(1).string_value ();
  std::string attname = args(2).string_value ();
  octave_value value = args(3);

  // The value is bound inside write_attribute's guarded body, after the location check. A bad
  // value on a missing location therefore reports the location first.
  write_attribute (filename, location, attname, [&] (data_exchange& ex)
                   { take_attribute_value (ex, value); });
  return octave_value_list ();
}

// PKG_ADD: autoload ("__h5writeatt_dims__", "tolvane.oct");
DEFUN_DLD (__h5writeatt_dims__, args, ,
           "__h5writeatt_dims__: backend for h5writeatt of numbers, logicals and\n"
           "cell arrays of strings with the attribute's extents (the fifth argument,\n"
           "in Octave order; none for a scalar)\n"
           "Users should not use this directly. Use h5writeatt.m instead")
{
  if (args.length () != 5)
    error ("__h5writeatt_dims__: wrong # of args");

  std::string filename = args(0).string_value ();
  std::string location = args(1).string_value ();
  std::string attname = args(2).string_value ();
  octave_value value = args(3);
  uint64NDArray dims = args(4).uint64_array_value ();

  write_attribute (filename, location, attname, [&] (data_exchange& ex)
  {
    take_attribute_value (ex, value);
    // The extents are bound after the value, in Octave order. An empty DIMS makes a scalar, as the
    // help text says.
    if (! ex.assign_extents (dims))
      error ("h5writeatt: data value val: %s", lastError.c_str ());
  });
  return octave_value_list ();
}

// PKG_ADD: autoload ("__h5writeatt_text__", "tolvane.oct");
DEFUN_DLD (__h5writeatt_text__, args, ,
           "__h5writeatt_text__: backend for h5writeatt of text as fixed-length strings\n"
           "Users should not use this directly. Use h5writeatt.m instead")
{
  if (args.length () != 5)
    error ("__h5writeatt_text__: wrong # of args");

  std::string filename = args(0).string_value ();
  std::string location = args(1).string_value ();
  std::string attname = args(2).string_value ();
  octave_value text = args(3);
  bool utf8 = args(4).bool_value ();

  // A character row is one string; the rows of a character matrix and the
  // cells of a cell array of strings are one string each.
  bool scalar = false;
  Array<std::string> strings;
  // A character row, including an empty one, is one string, and the attribute is scalar. A
  // character matrix such as ['ab'; 'cd'] gives the two strings "ab" and "cd" in a 1x2 list.
  if (text.is_string () && text.ndims () == 2 && text.rows () <= 1)
    {
      scalar = true;
      strings = Array<std::string> (dim_vector (1, 1), text.string_value ());
    }
  else if (text.is_string () && text.ndims () == 2)
    {
      string_vector rows = text.string_vector_value ();
      strings = Array<std::string> (dim_vector (1, rows.numel ()));
      for (octave_idx_type i = 0; i < rows.numel (); i++)
        strings(i) = rows(i);
    }
  else if (text.iscellstr ())
    strings = text.cellstr_value ();
  else
    error ("__h5writeatt_text__: TEXT must be a character array or a cell array of strings");

  write_attribute (filename, location, attname, [&] (data_exchange& ex)
  {
    if (! ex.assign_text (strings, scalar, utf8))
      error ("h5writeatt: data value val: %s", lastError.c_str ());
  });
  return octave_value_list ();
}

// PKG_ADD: autoload ("h5info", "tolvane.oct");
// An installed package runs these lines after inst/PKG_ADD: the next one
// keeps TOLVANE_H5INFO=matlab in force there (see h5info_layout.m).
// PKG_ADD: if (strcmpi (getenv ("TOLVANE_H5INFO"), "matlab")) autoload ("h5info", "tolvane.oct", "remove"); endif
DEFUN_DLD (h5info, args, ,
           "-*- texinfo -*- \n"
           "@deftypefn {Loadable Function} {@var{info}=} h5info (@var{filename}) \n"
           "@deftypefnx {Loadable Function} {@var{info}=} h5info (@var{filename}, @var{location}) \n"
           "\n"
           "Return information about the content of a HDF5 file.\n"
           "\n"
           "@code{info = h5info(@var{filename})} returns information about an entire HDF5 file.\n"
           "\n"
           "@code{info = h5info(@var{filename},@var{location})} returns information about the specified location in the HDF5 file.\n"
           "\n"
           "The return value, @var{info}, is a structure with detailed information on the groups, datasets, and datatypes contained in the file.\n"
           "\n"
           "@seealso{h5disp}\n"
           "@end deftypefn")
{
  int nargin = args.length ();
  // No argument, more than two, or a non-string filename prints the usage. print_usage raises an
  // error, so these checks never fall through.
  if (nargin < 1 || nargin > 2 || ! args(0).is_string ())
    print_usage ();
  std::string filename = args(0).string_value ();
  std::string location = "/";
  if (nargin == 2)
    {
      if (! args(1).is_string ())
        print_usage ();
      location = args(1).string_value ();
    }

  octave_value result;
  run_guarded ([&] ()
  {
    h5::File file (filename, h5::File::ReadOnly);
    check_location (file, location, "h5info", true);
    // Committed datatypes and other kinds are refused by name, since info structures are built
    // only for datasets and groups.
    switch (file.getObjectType (location))
      {
      case h5::ObjectType::Dataset:
        {
          dset_info_t info;
          info.assign (file.getDataSet (location), location);
          result = info.oct_map ();
        }
        break;
      case h5::ObjectType::Group:
        {
          group_info_t info;
          info.assign (file.getGroup (location), location);
          result = info.oct_map ();
        }
        break;
      default:
        error ("h5info: location '%s' has unsupported object type",
               location.c_str ());
      }
  });
  return octave_value_list (result);
}

// PKG_ADD: autoload ("__h5read_any__", "tolvane.oct");
DEFUN_DLD (__h5read_any__, args, nargout,
           "__h5read_any__: backend for h5read, every datatype class; an optional\n"
           "sixth argument, true, reads one-dimensional data as columns; a second\n"
           "output is the rank of the dataset (0 for a scalar or null one)\n"
           "Users should not use this directly. Use h5read.m instead")
{
  // nargout is passed on, so the rank is returned as a second output only when it is asked for.
  return read_dataset_entry (args, "__h5read_any__", true, nargout);
}

// PKG_ADD: autoload ("__h5readatt_any__", "tolvane.oct");
DEFUN_DLD (__h5readatt_any__, args, ,
           "__h5readatt_any__: backend for h5readatt, every datatype class; an\n"
           "optional fourth argument, true, reads one-dimensional data as columns\n"
           "Users should not use this directly. Use h5readatt.m instead")
{
  return read_attribute_entry (args, "__h5readatt_any__", true);
}

// PKG_ADD: autoload ("__h5walk__", "tolvane.oct");
DEFUN_DLD (__h5walk__, args, ,
           "__h5walk__: backend for h5disp\n"
           "Users should not use this directly. Use h5disp.m instead")
{
  if (args.length () != 2)
    error ("__h5walk__: wrong # of args");

  std::string filename = args(0).string_value ();
  std::string location = args(1).string_value ();

  octave_value result;
  run_guarded ([&] ()
  {
    h5::File file (filename, h5::File::ReadOnly);
    check_location (file, location, "h5disp", true);
    result = walk_location (file, location);
  });
  return octave_value_list (result);
}

// PKG_ADD: autoload ("__h5create_ext__", "tolvane.oct");
DEFUN_DLD (__h5create_ext__, args, ,
           "__h5create_ext__: backend for h5create with the options Shuffle,\n"
           "Fletcher32 and FillValue (the last three arguments)\n"
           "Users should not use this directly. Use h5create.m instead")
{
  if (args.length () != 10)
    error ("__h5create_ext__: wrong # of args");

  create_extras extras;
  extras.shuffle = args(7).bool_value ();
  extras.fletcher32 = args(8).bool_value ();
  extras.fill = args(9);
  // args(5) is the chunk size. Both filters need chunked storage, and they are checked here
  // because create_dataset checks chunking only for deflate.
  if ((extras.shuffle || extras.fletcher32) && args(5).isempty ())
    error ("h5create: the shuffle and Fletcher32 filters require a chunked dataset");
  // The first seven arguments are those of __h5create__, so create_dataset reads them unchanged.
  create_dataset (args.slice (0, 7), extras);
  return octave_value_list ();
}

// PKG_ADD: autoload ("__h5chunks__", "tolvane.oct");
DEFUN_DLD (__h5chunks__, args, ,
           "__h5chunks__: how the last dataset read or write of the module\n"
           "moved its data: a struct with the fields path (\"threads\" or\n"
           "\"hdf5\"), threads, chunks, filled, reason, deflate (the codecs\n"
           "used), max_threads and codecs (those built in).  For tests.")
{
  if (args.length () != 0)
    error ("__h5chunks__: wrong # of args");
  // This is a reference to the shared report. Reading it does not clear it, so two calls in a row
  // with no read or write between them give the same struct.
  const chunks::report_t& r = chunks::last_report;
  octave_scalar_map m;
  m.assign ("path", r.path);
  m.assign ("threads", static_cast<double> (r.threads));
  m.assign ("chunks", static_cast<double> (r.chunks));
  m.assign ("filled", static_cast<double> (r.filled));
  m.assign ("reason", r.reason);
  m.assign ("max_threads", static_cast<double> (chunks::thread_count ()));
  m.assign ("deflate", r.deflate);
  std::string built;
  for (const codec::entry& e : codec::built_in ())
    built += (built.empty () ? "" : " ") + std::string (e.name);
  m.assign ("codecs", built);
  return octave_value_list (octave_value (m));
}

// PKG_ADD: autoload ("__mat_save__", "tolvane.oct");
DEFUN_DLD (__mat_save__, args, ,
           "__mat_save__ (FILE, NAMES, VALUES, APPEND, COMPRESS): backend for\n"
           "save -v7.3.  Variables MATLAB cannot load are left out with a\n"
           "warning; returns the names of those saved.\n"
           "Users should not use this directly. Use save instead")
{
  if (args.length () != 5)
    error ("__mat_save__: wrong # of args");
  // xstring_value raises the given message when FILE is not a string. NAMES and VALUES are paired
  // by index.
  std::string filename = args(0).xstring_value ("save: FILE must be a string");
  Array<std::string> names = args(1).cellstr_value ();
  Cell values = args(2).cell_value ();
  if (names.numel () != values.numel ())
    error ("__mat_save__: NAMES and VALUES differ in length");
  matfile::save_options opts;
  opts.append = args(3).bool_value ();
  opts.compress = args(4).bool_value ();

  std::vector<std::string> keep_names;
  std::vector<octave_value> keep_values;
  for (octave_idx_type i = 0; i < names.numel (); i++)
    {
      // An empty reason means the value can be saved. Otherwise the variable is skipped with a
      // warning under an identifier users can turn off, and it is left out of both the file and
      // the returned names.
      std::string why = matfile::unsupported (values(i));
      if (! why.empty ())
        {
          warning_with_id ("Octave:save:unsupported-type",
                           "save: variable '%s' holds %s, which a v7.3 MAT-file cannot hold; it is left out",
                           names(i).c_str (), why.c_str ());
          continue;
        }
      keep_names.push_back (names(i));
      keep_values.push_back (values(i));
    }
  run_guarded ([&] ()
  {
    // Only the variables that passed the check are saved. The write runs guarded, so HDF5 failures
    // become Octave errors.
    matfile::save (filename, keep_names, keep_values, opts);
  });
  // The result is a 1xN cell of the saved names, in their original order.
  Cell saved (dim_vector (1, keep_names.size ()));
  for (std::size_t i = 0; i < keep_names.size (); i++)
    saved(i) = keep_names[i];
  return octave_value_list (octave_value (saved));
}

// PKG_ADD: autoload ("__mat_is73__", "tolvane.oct");
DEFUN_DLD (__mat_is73__, args, ,
           "__mat_is73__: whether FILE is a MATLAB v7.3 MAT-file\n"
           "Users should not use this directly. Use load.m instead")
{
  if (args.length () != 1)
    error ("__mat_is73__: wrong # of args");
  std::string filename = args(0).string_value ();
  bool v73 = false;
  run_guarded ([&] () { v73 = matfile::is_v73 (filename); });
  return octave_value_list (octave_value (v73));
}

// PKG_ADD: autoload ("__mat_whos__", "tolvane.oct");
DEFUN_DLD (__mat_whos__, args, ,
           "__mat_whos__: the variables of a MATLAB v7.3 MAT-file: a struct\n"
           "array with the fields name, size, bytes, class, sparse and complex\n"
           "Users should not use this directly. Use whos.m instead")
{
  if (args.length () != 1)
    error ("__mat_whos__: wrong # of args");
  std::string filename = args(0).string_value ();
  std::vector<matfile::entry_t> entries;
  run_guarded ([&] () { entries = matfile::list (filename); });
  // There is one row per variable: each field is an n x 1 cell and the struct array is n x 1, so a
  // file with no variables gives a 0x1 struct array.
  octave_idx_type n = entries.size ();
  Cell name (n, 1), size (n, 1), bytes (n, 1), cls (n, 1), sparse (n, 1),
       complex (n, 1);
  for (octave_idx_type k = 0; k < n; k++)
    {
      const matfile::entry_t& e = entries[k];
      name(k) = e.name;
      // The dimensions become a row vector of doubles, for example [3 4] for a 3x4 matrix.
      RowVector d (e.dims.ndims ());
      for (int j = 0; j < e.dims.ndims (); j++)
        d(j) = e.dims(j);
      size(k) = d;
      bytes(k) = e.bytes;
      cls(k) = e.matlab_class;
      sparse(k) = e.sparse;
      complex(k) = e.complex;
    }
  octave_map m (dim_vector (n, 1));
  m.assign ("name", name);
  m.assign ("size", size);
  m.assign ("bytes", bytes);
  m.assign ("class", cls);
  m.assign ("sparse", sparse);
  m.assign ("complex", complex);
  return octave_value_list (octave_value (m));
}

// PKG_ADD: autoload ("__mat_load__", "tolvane.oct");
DEFUN_DLD (__mat_load__, args, ,
           "__mat_load__: the variables NAMES (a cell array of strings; all\n"
           "when NAMES is []) of a MATLAB v7.3 MAT-file as fields of a struct\n"
           "Users should not use this directly. Use load.m instead")
{
  if (args.length () != 2)
    error ("__mat_load__: wrong # of args");
  std::string filename = args(0).string_value ();
  // Any argument that is not a cell, such as [], asks for every variable. A cell, even an empty
  // one, names the variables wanted.
  bool all = ! args(1).iscell ();
  std::vector<std::string> names;
  if (! all)
    {
      Array<std::string> a = args(1).cellstr_value ();
      names.assign (a.data (), a.data () + a.numel ());
    }
  octave_scalar_map result;
  run_guarded ([&] () { result = matfile::load (filename, names, all); });
  return octave_value_list (octave_value (result));
}

// PKG_ADD: autoload ("__mat_who__", "tolvane.oct");
DEFUN_DLD (__mat_who__, args, ,
           "__mat_who__: the names of the variables of a MATLAB v7.3 MAT-file,\n"
           "a column cell array of strings, without looking at them\n"
           "Users should not use this directly. Use who.m instead")
{
  if (args.length () != 1)
    error ("__mat_who__: wrong # of args");
  std::string filename = args(0).string_value ();
  std::vector<std::string> names;
  run_guarded ([&] () { names = matfile::names (filename); });
  // The result is an n x 1 column cell of the names, in the order matfile::names gives them.
  Cell c (names.size (), 1);
  for (std::size_t k = 0; k < names.size (); k++)
    c(k) = names[k];
  return octave_value_list (octave_value (c));
}
