## Copyright (C) 2026 The tolvane developers
##
## This program is free software: you can redistribute it and/or modify it
## under the terms of the GNU General Public License as published by the Free
## Software Foundation, either version 3 of the License, or (at your option)
## any later version.
##
## This program is distributed in the hope that it will be useful, but
## WITHOUT ANY WARRANTY; without even the implied warranty of MERCHANTABILITY
## or FITNESS FOR A PARTICULAR PURPOSE.  See the GNU General Public License
## for more details.
##
## You should have received a copy of the GNU General Public License along
## with this program.  If not, see <https://www.gnu.org/licenses/>.

## -*- texinfo -*-
## @deftypefn  {} {@var{info} =} h5info (@var{filename})
## @deftypefnx {} {@var{info} =} h5info (@var{filename}, @var{loc})
## Describe the HDF5 file @var{filename}, or the group, dataset or committed
## datatype @var{loc} in it (the root group @qcode{"/"} by default), as MATLAB's
## @code{h5info} does.
##
## This function is what the name @code{h5info} runs while
## @code{h5info_layout ("matlab")} is in effect; otherwise @code{h5info} is the
## module's function with its own layout.  See @code{h5info_layout}.
##
## A group is a struct with the fields @code{Filename} (at the top only),
## @code{Name} (its full path), @code{Groups}, @code{Datasets},
## @code{Datatypes}, @code{Links} and @code{Attributes}, each an Nx1 struct
## array or @code{[]} when there is none.  A dataset has @code{Name} (the
## name of its link), @code{Datatype}, @code{Dataspace}, @code{ChunkSize}
## (@code{[]} when it is not chunked), @code{FillValue}, @code{Filters}
## (@code{Name} and @code{Data}) and @code{Attributes}.  A datatype has
## @code{Name} (the path of a committed datatype, or empty), @code{Class}
## (@qcode{"H5T_INTEGER"}, @qcode{"H5T_FLOAT"}, @dots{}), @code{Type},
## @code{Size} (in bytes) and @code{Attributes}.  @code{Type} is HDF5's name
## of an atomic type (@qcode{"H5T_IEEE_F64LE"}, @qcode{"H5T_STD_I32LE"},
## @qcode{"H5T_STD_REF_OBJ"}) and a struct for the others: @code{Length}
## (@qcode{"H5T_VARIABLE"} for variable-length strings), @code{Padding},
## @code{CharacterSet} and @code{CharacterType} for strings; @code{Member}
## (@code{Name}, @code{Offset}, @code{Datatype}) for compounds; @code{Type}
## (the base type's name) and @code{Member} (@code{Name}, @code{Value}) for
## enumerations; @code{Dims} and @code{Datatype} for arrays; @code{Datatype}
## for variable-length sequences; @code{Tag} for opaque types.  A dataspace
## has @code{Size} and @code{MaxSize} in Octave's order (@code{Inf} for an
## unlimited dimension, @code{[]} for a scalar or null dataspace) and
## @code{Type} (@qcode{"simple"}, @qcode{"scalar"} or @qcode{"null"}).  An
## attribute has @code{Name}, @code{Datatype}, @code{Dataspace} and
## @code{Value}, the value as @code{h5readatt} reads it (@code{[]} when it
## cannot).
##
## Soft, external and user-defined links are listed under @code{Links} with
## @code{Name}, @code{Type} (@qcode{"soft link"}, @qcode{"external link"},
## @qcode{"user-defined link"}) and @code{Value} (a cell: the target path, or
## the target file and path), and never followed, so links that do not
## resolve are described too.  When @var{loc} is a link that resolves, the
## object it leads to is described; when it does not resolve, the link.  A
## dataset or datatype location gives its struct with @code{Filename} added.
## A group reached again by a hard link to one of its ancestors, or nested
## deeper than the walk goes, is listed with its name only.
##
## Example:
##
## @example
## @group
## h5info_layout ("matlab");
## info = h5info ("data.h5");
## for k = 1:numel (info.Datasets)
##   x = h5read ("data.h5", [info.Name info.Datasets(k).Name]);
## endfor
## @end group
## @end example
##
## @seealso{h5info_layout, h5disp, h5read, h5readatt}
## @end deftypefn

function info = h5info (filename, loc = "/")

  if (nargin < 1)
    print_usage ();
  endif
  if (! ischar (filename) || ! isrow (filename))
    error ("h5info: FILENAME must be a string");
  endif
  if (! ischar (loc) || ! isrow (loc))
    error ("h5info: LOC must be a string");
  endif

  try
    top = __h5walk__ (filename, loc);
  catch err
    ## The walk is h5disp's and speaks in its name.
    h5_rethrow ("h5info", struct ("message", regexprep (err.message, "^h5disp: ", "h5info: "),
                                  "identifier", err.identifier, "stack", err.stack));
  end_try_catch

  switch (top.Type)
    case "group"
      top.Path = regexprep (top.Path, "(?<=.)/+$", "");
      s = render_groups (top, filename);
    case "dataset"
      s = dataset_struct (top, filename);
    case "datatype"
      s = committed_struct (top, filename);
    otherwise
      s = link_struct (top);
  endswitch
  info.Filename = make_absolute_filename (filename);
  for [v, name] = s
    info.(name) = v;
  endfor

endfunction

## The group TOP with everything below it.  Groups nest as deep as files do,
## deeper than Octave lets functions recurse, so the walk's tree is laid out
## breadth first and built from the bottom up.
function g = render_groups (top, filename)
  nodes = {top};
  first = last = zeros (1, 0);
  k = 0;
  while (k < numel (nodes))
    k++;
    first(k) = numel (nodes) + 1;
    if (strcmp (nodes{k}.Type, "group"))
      nodes = [nodes; nodes{k}.Children];
      nodes{k}.Children = [];
    endif
    last(k) = numel (nodes);
  endwhile
  done = cell (size (nodes));
  for k = numel (nodes):-1:1
    if (strcmp (nodes{k}.Type, "group"))
      done{k} = group_struct (nodes{k}, nodes(first(k):last(k)),
                              done(first(k):last(k)), filename);
      done(first(k):last(k)) = {[]};
    endif
  endfor
  g = done{1};
endfunction

## Group NODE, whose links are KIDS and whose child groups are already
## rendered in BUILT.
function g = group_struct (node, kids, built, filename)
  types = cellfun (@(c) c.Type, kids, "uniformoutput", false);
  is_group = strcmp (types, "group");
  is_dataset = strcmp (types, "dataset");
  is_datatype = strcmp (types, "datatype");
  is_link = ! (is_group | is_dataset | is_datatype | strcmp (types, "other"));
  g.Name = node.Path;
  g.Groups = column (built(is_group));
  g.Datasets = column (cellfun (@(c) dataset_struct (c, filename), kids(is_dataset),
                                "uniformoutput", false));
  g.Datatypes = column (cellfun (@(c) committed_struct (c, filename), kids(is_datatype),
                                 "uniformoutput", false));
  g.Links = column (cellfun (@link_struct, kids(is_link), "uniformoutput", false));
  g.Attributes = attributes_struct (node.Attributes, node.Path, filename);
endfunction

## The structs of the cell C as an Nx1 struct array; [] for none.
function s = column (c)
  if (isempty (c))
    s = [];
  else
    s = vertcat (c{:});
  endif
endfunction

## Struct arrays and structs below are made by one call of struct each,
## which takes a fraction of the time of setting their fields one by one:
## files hold many thousands of them.  Values go into struct () in cells.

function d = dataset_struct (node, filename)
  f = node.Filters;
  filters = [];
  if (! isempty (f))
    data = {f.Parameters}.';
    data(cellfun (@isempty, data)) = {[]};
    filters = struct ("Name", arrayfun (@h5_filter_name, f, "uniformoutput", false),
                      "Data", data);
  endif
  d = struct ("Name", node.Name, "Datatype", datatype_struct (node.Datatype),
              "Dataspace", dataspace_struct (node.Dataspace),
              "ChunkSize", node.ChunkSize, "FillValue", {h5_fill_value(node)},
              "Filters", filters,
              "Attributes", attributes_struct (node.Attributes, node.Path, filename));
endfunction

## A committed datatype of a group, named by its link.
function t = committed_struct (node, filename)
  t = datatype_struct (node.Datatype);
  t.Name = node.Name;
  t.Attributes = attributes_struct (node.Attributes, node.Path, filename);
endfunction

function l = link_struct (node)
  switch (node.Type)
    case "soft link"
      value = {node.Target};
    case "external link"
      value = {node.TargetFile; node.TargetPath};
    otherwise
      value = {};
  endswitch
  l = struct ("Name", node.Name, "Type", node.Type, "Value", {value});
endfunction

## The attributes of the object at PATH, whose values h5readatt reads.
function a = attributes_struct (attrs, path, filename)
  a = [];
  n = numel (attrs);
  if (n == 0)
    return;
  endif
  values = cell (n, 1);
  for i = 1:n
    try
      values{i} = h5readatt (filename, path, attrs(i).Name);
    catch
      values{i} = [];
    end_try_catch
  endfor
  a = struct ("Name", {attrs.Name}.',
              "Datatype", arrayfun (@(x) datatype_struct (x.Datatype), attrs,
                                    "uniformoutput", false),
              "Dataspace", arrayfun (@(x) dataspace_struct (x.Dataspace), attrs,
                                     "uniformoutput", false),
              "Value", values);
endfunction

function s = dataspace_struct (space)
  switch (space.ExtentType)
    case "Simple"
      s = struct ("Size", double (space.Size), "MaxSize", space.MaxSize,
                  "Type", "simple");
    case "Scalar"
      s = struct ("Size", [], "MaxSize", [], "Type", "scalar");
    otherwise
      s = struct ("Size", [], "MaxSize", [], "Type", "null");
  endswitch
endfunction

function s = datatype_struct (t)
  name = "";
  if (isfield (t, "Committed"))
    name = t.Committed;
  endif
  if (strcmp (t.Class, "int"))
    cls = "H5T_INTEGER";
  elseif (isempty (t.Class))
    cls = "H5T_NO_CLASS";
  else
    cls = ["H5T_" upper(t.Class)];
  endif
  s = struct ("Name", name, "Class", cls, "Type", {type_field(t)}, "Size", t.Size,
              "Attributes", []);
endfunction

## The Type of the datatype T: HDF5's name for atomic types, a struct for
## the others ([] for a type nested too deep to be described).
function v = type_field (t)
  v = [];
  switch (t.Class)
    case "string"
      if (ischar (t.Length))
        v.Length = "H5T_VARIABLE";
      else
        v.Length = t.Length;
      endif
      [v.Padding, v.CharacterSet] = h5_string_names (t);
      v.CharacterType = "H5T_C_S1";
    case "compound"
      if (isfield (t, "Members"))
        v.Member = [];
        for i = 1:numel (t.Members)
          v.Member(i,1).Name = t.Members(i).Name;
          v.Member(i,1).Offset = t.Members(i).Offset;
          v.Member(i,1).Datatype = datatype_struct (t.Members(i).Type);
        endfor
      endif
    case "enum"
      if (isfield (t, "Members"))
        v.Type = h5_type_name (t.BaseType);
        v.Member = [];
        for i = 1:numel (t.Members)
          v.Member(i,1).Name = t.Members(i).Name;
          v.Member(i,1).Value = member_value (t.Members(i).Value, t.BaseType.OctaveClass);
        endfor
      endif
    case "array"
      if (isfield (t, "Dims"))
        v.Dims = t.Dims;
        v.Datatype = datatype_struct (t.BaseType);
      endif
    case "vlen"
      if (isfield (t, "BaseType"))
        v.Datatype = datatype_struct (t.BaseType);
      endif
    case "opaque"
      if (isfield (t, "Tag"))
        v.Tag = t.Tag;
      endif
    otherwise
      v = h5_type_name (t);
  endswitch
endfunction

## An enumeration value in the class of its base type.
function v = member_value (v, cls)
  ints = {"int8", "uint8", "int16", "uint16", "int32", "uint32", "int64", "uint64"};
  if (any (strcmp (cls, ints)))
    v = cast (v, cls);
  endif
endfunction
