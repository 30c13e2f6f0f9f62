## h5info in MATLAB's layout (h5info_layout): the layout compared with what
## h5py reads, the switch, the environment variable, and MATLAB-style loops.
## Every test that turns the layout on turns it off again, also on failure.

## A struct built in the order of the name/value pairs of C.
%!function s = S (c)
%!  s = struct ();
%!  for k = 1:2:numel (c)
%!    s.(c{k}) = c{k+1};
%!  endfor
%!endfunction

%!function s = A (c)
%!  s = vertcat (c{:});
%!endfunction

%!function v = V (file, path, name)
%!  try
%!    v = h5readatt (file, path, name);
%!  catch
%!    v = [];
%!  end_try_catch
%!endfunction

## MATLAB's layout of LOC in FILE as h5py sees the file.
%!function E = expect (F, loc)
%!  script = fullfile (fileparts (which ("h5py_expect")), "h5info_expect.py");
%!  [status, out] = system (sprintf ("/usr/bin/python3 %s '%s' '%s' 2>&1", script, F, loc));
%!  assert (status, 0, out);
%!  eval (out);
%!endfunction

## Lines that give class, size, field order and value of everything in X.
%!function lines = dump (x, at)
%!  if (isstruct (x))
%!    names = fieldnames (x).';
%!    lines = {sprintf("%s: struct %s {%s}", at, mat2str (size (x)), strjoin (names, ","))};
%!    for i = 1:numel (x)
%!      for n = names
%!        lines = [lines, dump(x(i).(n{1}), sprintf ("%s(%d).%s", at, i, n{1}))];
%!      endfor
%!    endfor
%!  elseif (iscell (x))
%!    lines = {sprintf("%s: cell %s", at, mat2str (size (x)))};
%!    for i = 1:numel (x)
%!      lines = [lines, dump(x{i}, sprintf ("%s{%d}", at, i))];
%!    endfor
%!  elseif (ischar (x))
%!    lines = {sprintf("%s: char %s '%s'", at, mat2str (size (x)), x(:).')};
%!  else
%!    lines = {sprintf("%s: %s %s %s", at, class (x), mat2str (size (x)), mat2str (x(:).', 17))};
%!  endif
%!endfunction

%!function same (got, want, what)
%!  a = dump (got, "i");
%!  b = dump (want, "i");
%!  n = min (numel (a), numel (b));
%!  k = find (! strcmp (a(1:n), b(1:n)), 1);
%!  if (! isempty (k))
%!    error ("%s: got\n  %s\nwant\n  %s", what, a{k}, b{k});
%!  endif
%!  assert (numel (a), numel (b), what);
%!endfunction

## Field by field against h5py: every datatype class, filters, fill values,
## links of every kind (none followed), committed datatypes, attributes of
## every kind, nested groups, hard links back to ancestors, files of h5py,
## PyTables and netCDF-4, and locations of every kind.
%!test
%! cases = {
%!   "walk_rich.h5",           "/"
%!   "walk_rich.h5",           "/types"
%!   "walk_rich.h5",           "/filtered"
%!   "walk_rich.h5",           "/dt"
%!   "info_walk.h5",           "/"
%!   "info_walk.h5",           "/g/d"
%!   "info_cycle.h5",          "/"
%!   "info_matlab_nested.h5",  "/"
%!   "info_matlab_nested.h5",  "/a/b/"
%!   "info_matlab_tables.h5",  "/"
%!   "info_matlab_nc.nc",      "/"
%!   "tables.h5",              "/"
%!   "netcdf.nc",              "/"
%!   "strings.h5",             "/"
%!   "attrs.h5",               "/"
%! };
%! old = h5info_layout ("matlab");
%! unwind_protect
%!   for i = 1:rows (cases)
%!     f = fixture (cases{i,1});
%!     same (h5info (f, cases{i,2}), expect (f, cases{i,2}), strjoin (cases(i,:), " "));
%!   endfor
%! unwind_protect_cleanup
%!   h5info_layout (old);
%! end_unwind_protect

## The points MATLAB code relies on, spelled out.
%!test
%! f = fixture ("info_matlab_nested.h5");
%! old = h5info_layout ("matlab");
%! unwind_protect
%!   i = h5info (f);
%!   assert (fieldnames (i).', {"Filename", "Name", "Groups", "Datasets", "Datatypes", "Links", "Attributes"});
%!   assert ({i.Datasets.Name, i.Groups.Name}, {"top", "/a", "/empty"});
%!   assert ({i.Attributes.Name, i.Attributes.Value}, {"title", "nested"});
%!   assert ({i.Links.Name; i.Links.Type}, {"dangling", "external", "soft"; "soft link", "external link", "soft link"});
%!   assert (i.Links(2).Value, {"tolvane_missing.h5"; "/x"});
%!   assert ({i.Groups(2).Groups, i.Groups(2).Datasets, i.Groups(2).Attributes}, {[], [], []});
%!   d = h5info (f, "/a/b/packed");
%!   assert (fieldnames (d).', {"Filename", "Name", "Datatype", "Dataspace", "ChunkSize", ...
%!                              "FillValue", "Filters", "Attributes"});
%!   assert ({d.Name, d.ChunkSize, d.FillValue, {d.Filters.Name}}, ...
%!           {"packed", [5 2], -1, {"shuffle", "deflate", "fletcher32"}});
%!   assert (d.Dataspace, struct ("Size", [10 4], "MaxSize", [10 Inf], "Type", "simple"));
%!   assert (d.Datatype, struct ("Name", "", "Class", "H5T_FLOAT", "Type", "H5T_IEEE_F64LE", ...
%!                               "Size", 8, "Attributes", []));
%!   assert (d.Filters(2).Data, 4);
%!   s = h5info (f, "/a/s");
%!   assert ({s.Dataspace.Size, s.Dataspace.Type}, {[], "scalar"});
%!   t = h5info (f, "/a/b/text").Datatype.Type;
%!   assert (t, struct ("Length", 3, "Padding", "H5T_STR_NULLPAD", ...
%!                      "CharacterSet", "H5T_CSET_ASCII", "CharacterType", "H5T_C_S1"));
%!   assert (h5info (f, "/soft").Name, "soft");
%!   l = h5info (f, "/dangling");
%!   assert ({l.Name, l.Type, l.Value}, {"dangling", "soft link", {"/no/such"}});
%! unwind_protect_cleanup
%!   h5info_layout (old);
%! end_unwind_protect

## A loop in MATLAB's style reads every dataset of a nested file.
%!test
%! f = fixture ("info_matlab_nested.h5");
%! old = h5info_layout ("matlab");
%! unwind_protect
%!   todo = {h5info(f)};
%!   read = {};
%!   while (! isempty (todo))
%!     i = todo{1};
%!     todo(1) = [];
%!     for k = 1:numel (i.Datasets)
%!       data = h5read (f, [i.Name "/" i.Datasets(k).Name]);
%!       assert (numel (data), prod (i.Datasets(k).Dataspace.Size));
%!       read{end+1} = regexprep ([i.Name "/" i.Datasets(k).Name], "^//", "/");
%!     endfor
%!     for k = 1:numel (i.Groups)
%!       todo{end+1} = i.Groups(k);
%!     endfor
%!   endwhile
%!   want = strsplit (h5py_run (sprintf (["with h5py.File('%s', 'r') as F:\n" ...
%!     "  F.visititems(lambda n, o: print('/' + n) if isinstance(o, h5py.Dataset) else None)"], f)), "\n");
%!   assert (sort (read), sort (want));
%! unwind_protect_cleanup
%!   h5info_layout (old);
%! end_unwind_protect

## The switch: the native layout is the same, byte for byte, before the
## MATLAB layout is turned on and after it is turned off; the package's
## other functions do not depend on it.
%!test
%! f = fixture ("info_walk.h5");
%! before = {h5info(f), h5info(f, "/g/d"), h5info(f, "/g/")};
%! assert (h5info_layout (), "native");
%! old = h5info_layout ("matlab");
%! unwind_protect
%!   assert (old, "native");
%!   assert (isfield (h5info (f), "Filename"));
%!   assert (h5info_layout ("matlab"), "matlab");
%!   g = [tempname() ".h5"];
%!   unwind_protect
%!     h5create (g, "/x", [2 3], "Datatype", "int16");
%!     h5write (g, "/x", [1 2 3; 4 5 6]);
%!     assert (h5read (g, "/x"), int16 ([1 2 3; 4 5 6]));
%!     h5writeatt (g, "/x", "u", "m");
%!     assert (h5info (g, "/x").Attributes, struct ("Name", "u", ...
%!       "Datatype", h5info (g, "/x").Attributes.Datatype, ...
%!       "Dataspace", struct ("Size", [], "MaxSize", [], "Type", "scalar"), "Value", "m"));
%!   unwind_protect_cleanup
%!     unlink (g);
%!   end_unwind_protect
%! unwind_protect_cleanup
%!   assert (h5info_layout (old), "matlab");
%! end_unwind_protect
%! assert (h5info_layout (), "native");
%! after = {h5info(f), h5info(f, "/g/d"), h5info(f, "/g/")};
%! same (after, before, "native layout");
%! fail ("h5info (fixture ('info_dangling.h5'))");

## TOLVANE_H5INFO=matlab turns the layout on when the package's directory is
## added; anything else leaves it native.
%!test
%! top = fileparts (fileparts (which ("h5info_layout")));
%! f = fixture ("info_walk.h5");
%! code = sprintf (["addpath ('%s'); addpath ('%s'); " ...
%!   "printf ('%%s %%s\\n', h5info_layout (), strjoin (fieldnames (h5info ('%s')).', ','))"], ...
%!   fullfile (top, "src"), fullfile (top, "inst"), f);
%! for c = {"matlab", "Filename,Name,Groups,Datasets,Datatypes,Links,Attributes"
%!          "native", "Attributes,Datasets,Datatypes,Groups,Name"
%!          "",       "Attributes,Datasets,Datatypes,Groups,Name"}.'
%!   [status, out] = system (sprintf ("TOLVANE_H5INFO=%s octave --no-gui --no-window-system --norc -q --eval \"%s\"", ...
%!                                    c{1}, code));
%!   assert (status, 0, out);
%!   layout = c{1};
%!   if (isempty (layout))
%!     layout = "native";
%!   endif
%!   assert (strtrim (out), [layout " " c{2}]);
%! endfor

## Faults are reported in h5info's name, with MATLAB's identifiers.
%!test
%! f = fixture ("info_walk.h5");
%! old = h5info_layout ("matlab");
%! unwind_protect
%!   try
%!     h5info (f, "/nothing");
%!     error ("no error");
%!   catch err
%!     assert ({err.message, err.identifier}, ...
%!             {"h5info: location '/nothing' does not exist", ...
%!              "MATLAB:imagesci:h5info:locationDoesNotExist"});
%!   end_try_catch
%!   fail ("h5info ([f '.missing'])", "Unable to open file");
%!   fail ("h5info (f, 'g')", "h5info: dataset location should be specified");
%!   fail ("h5info (1)", "h5info: FILENAME must be a string");
%!   fail ("h5info (f, 1)", "h5info: LOC must be a string");
%!   fail ("h5info ()", "Invalid call");
%! unwind_protect_cleanup
%!   h5info_layout (old);
%! end_unwind_protect

## A space-padded string's default fill value is all NULs: it shows empty.
%!test
%! f = fixture ("strings.h5");
%! out = strsplit (evalc ("h5disp (f, '/fspace')"), "\n");
%! assert (out{end-1}, "    FillValue:  ''");
