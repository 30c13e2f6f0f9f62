## One-dimensional data as columns: h5read, h5readatt and h5disp give an
## HDF5 extent of rank 1 and length N as Nx1, nested values included, and
## h5writeatt writes a vector as a one-dimensional attribute.  The back-ends
## keep their rows.  Files written by h5py (test/fixtures/gen_orientation.py,
## gen_composite.py).

%!shared f, c, obs
%! f = fixture ("orientation.h5");
%! c = fixture ("composite.h5");
%! obs = struct ("id", int32 ([1; 2; 3]),
%!               "pos", struct ("x", [0.5; 1.5; 2.5], "y", [0; -1; -2],
%!                              "deep", struct ("z", int16 ([0; 10; 20]))));

## Compares h5read and h5readatt with what h5py reads, one-dimensional data
## as columns; QUERIES as for h5py_expect.  The result lists the queries
## that differ, with the reason.
%!function bad = mismatches (file, queries)
%!  E = h5py_expect (file, queries, true);
%!  bad = {};
%!  for k = 1:numel (queries)
%!    q = strsplit (queries{k}, " ");
%!    try
%!      if (strcmp (q{1}, "A"))
%!        v = h5readatt (file, q{2}, strjoin (q(3:end), " "));
%!      else
%!        slab = cellfun (@str2num, q(3:end), "uniformoutput", false);
%!        v = h5read (file, q{2}, slab{:});
%!      endif
%!      assert (v, E{k});
%!    catch err
%!      bad{end+1} = [queries{k} ": " err.message];
%!    end_try_catch
%!  endfor
%!endfunction

%!test
%! ## h5read, whole and hyperslabs, against data of other shapes.
%! v = int32 ((1:5).');
%! cases = {
%!   "/v",        {},                       v
%!   "/v",        {2, 3},                   v(2:4)
%!   "/v",        {1, Inf, 2},              v(1:2:5)
%!   "/v",        {[2 1], [3 1]},           v(2:4)
%!   "/v",        {[1 2], [1 3]},           v(2:4)
%!   "/v",        {[1 1], [1 Inf], [1 2]},  v(1:2:5)
%!   "/one",      {},                       7
%!   "/scalar",   {},                       3
%!   "/row",      {},                       0:3
%!   "/col",      {},                       (0:3).'
%!   "/row",      {[1 2], [1 2]},           1:2
%!   "/col",      {[2 1], [2 1]},           (1:2).'
%!   "/grid",     {},                       int16([0 3; 1 4; 2 5])
%!   "/grid",     {[2 2], [2 1]},           int16([4; 5])
%!   "/grid",     {[1 2], [1 1]},           int16(3)
%!   "/names",    {},                       {"alpha"; "be"; "c"}
%!   "/names",    {2, 2},                   {"be"; "c"}
%!   "/fixed",    {},                       {"ab"; "cde"}
%!   "/colours",  {},                       {"BLUE"; "RED"; "GREEN"; "BLUE"}
%!   "/colours",  {2, 2, 2},                {"RED"; "BLUE"}
%!   "/seqs",     {},                       {int32(0); int32([0; 1]); int32([0; 1; 2])}
%!   "/seqs",     {[2 1], [2 1]},           {int32([0; 1]); int32([0; 1; 2])}
%!   "/regrefs",  {},                       {int32([2; 3; 4]); int16([3; 4; 5])}
%! };
%! for i = 1:rows (cases)
%!   args = cases{i, 2};
%!   assert (h5read (f, cases{i, 1}, args{:}), cases{i, 3});
%! endfor

%!test
%! ## The back-end tells the dataset's rank, so a selection whose entries
%! ## past the rank the back-end did not use is refused, also when its
%! ## result has the shape of COUNT: a one-dimensional dataset takes one
%! ## entry or the column and row forms, any other one entry per dimension.
%! for args = {{[3 2], [1 1]}, {[2 2], [2 1]}, {[2 1 1], [2 1 1]}, {[2 2], [2 1], [1 1]}}
%!   fail ("h5read (f, '/v', args{1}{:})", "h5read: START");
%! endfor
%! fail ("h5read (f, '/grid', [1 1 1], [2 2 1])", "h5read: START, COUNT and STRIDE need one entry per dimension of the dataset \\(2\\)");
%! e = [];
%! for q = {"/v", 1; "/grid", 2; "/scalar", 0; "/obs", 1}.'
%!   [~, rank] = __h5read_any__ (f, q{1}, e, e, e, true);
%!   assert (rank, q{2});
%! endfor

%!test
%! ## Compound members at every depth, read directly, as a hyperslab and
%! ## through an object reference; references to datasets of each rank.
%! assert (h5read (f, "/obs"), obs);
%! part = h5read (f, "/obs", 2, 2);
%! assert (part.pos.deep.z, int16 ([10; 20]));
%! assert (part.id, int32 ([2; 3]));
%! assert (h5read (f, "/refs"), {int32((1:5).'); int16([0 3; 1 4; 2 5]); obs});
%! assert (h5read (f, "/refs", [3 1], [1 1]), {obs});

%!test
%! ## Array and opaque elements keep their layout: the element's extents
%! ## first, then the selection as N.
%! assert (h5read (f, "/arr"), uint8 ([0 2 4; 1 3 5]));
%! assert (h5read (f, "/arr", 2, 2), uint8 ([2 4; 3 5]));
%! assert (h5read (f, "/opaque"), uint8 ([1 3 5; 2 4 6]));
%! assert (size (h5read (c, "/array")), [3 2 5]);
%! assert (size (h5read (c, "/array", 2, 2)), [3 2 2]);

%!test
%! ## h5readatt of each kind; scalars and two-dimensional attributes as before.
%! cmp = struct ("id", int32 ([1; 2]),
%!               "pos", struct ("x", [0.5; 1.5], "y", [0; -1],
%!                              "deep", struct ("z", int16 ([0; 10]))));
%! cases = {
%!   "num",     [1.5; 2.5; 3.5]
%!   "strs",    {"x"; "yz"}
%!   "fixed",   {"p"; "qr"}
%!   "cmp",     cmp
%!   "enum",    {"GREEN"; "BLUE"}
%!   "flags",   logical([1; 0; 1])
%!   "one",     int64(4)
%!   "scalar",  int16(9)
%!   "grid",    uint16([0 3; 1 4; 2 5])
%! };
%! for i = 1:rows (cases)
%!   assert (h5readatt (f, "/", cases{i, 1}), cases{i, 2});
%! endfor

%!test
%! ## Every datatype class of composite.h5, one-dimensional or not, against
%! ## h5py: datasets, hyperslabs, attributes of a group and a datatype.
%! names = {"/cmp", "/cmp2d", "/cmp_empty", "/enum", "/enum_u8", "/vlen", "/vlen2d", ...
%!          "/vlen_cmp", "/array", "/array_str", "/opaque", "/bits16", "/fs_nullpad", ...
%!          "/names", "/refs", "/regrefs", "/refs2d", "/refcmp"};
%! slabs = {"/cmp 2 3 2", "/enum 1,2 2,1 2,1", "/vlen 2 2 2", "/vlen_cmp 3 1 1", ...
%!          "/array 1 3 2", "/array_str 2 1 1", "/opaque 2 2 2", "/refs 2 3 2", ...
%!          "/regrefs 1 2 2", "/refcmp 2 1 1", "/cmp2d 2,1 2,3 2,1"};
%! anames = {"cmp", "enum", "vlen", "array", "opaque", "refs", "regref", "bits8", ...
%!           "fs_nullterm", "fs1_spacepad"};
%! q = [strcat({"D "}, names), strcat({"D "}, slabs), strcat({"A /g "}, anames), ...
%!      strcat({"A /t "}, anames)];
%! assert (mismatches (c, q), {});

%!test
%! ## h5disp prints the attribute values the walk holds, as h5readatt
%! ## reads them.
%! out = strsplit (evalc ("h5disp (f)"), "\n");
%! assert (out(3:12), {"    Attributes:"
%!                     "        'cmp':  2 H5T_COMPOUND"
%!                     "        'enum':  {'GREEN', 'BLUE'}"
%!                     "        'fixed':  {'p', 'qr'}"
%!                     "        'flags':  1 0 1"
%!                     "        'grid':  3x2 H5T_STD_U16LE (uint16)"
%!                     "        'num':  1.5 2.5 3.5"
%!                     "        'one':  4"
%!                     "        'scalar':  9"
%!                     "        'strs':  {'x', 'yz'}"}.');
%! a = __h5walk__ (f, "/").Attributes;
%! for i = 1:numel (a)
%!   assert (a(i).Value, h5readatt (f, "/", a(i).Name));
%! endfor
%! assert (a(1).Value.pos.deep.z, int16 ([0; 10]));

%!test
%! ## h5writeatt: a vector of either orientation is one-dimensional and
%! ## reads back as a column; one value is a scalar; other arrays keep
%! ## their dimensions.
%! w = [tempname() ".h5"];
%! unwind_protect
%!   h5create (w, "/d", 2);
%!   cases = {
%!     "r",   [1 2 3],                    "(3,)",       [1; 2; 3]
%!     "c",   int8([1; 2]),              "(2,)",       int8([1; 2])
%!     "l",   [true false],               "(2,)",       [true; false]
%!     "z",   single([1+2i 3]),          "(2,)",       single([1+2i; 3])
%!     "s",   {"a", "bc"},                "(2,)",       {"a"; "bc"}
%!     "t",   {"a"; "bc"; "d"},           "(3,)",       {"a"; "bc"; "d"}
%!     "m",   ["ab"; "cd"; "e "],         "(3,)",       {"ab"; "cd"; "e"}
%!     "k",   5,                          "()",         5
%!     "k1",  {"x"},                      "()",         "x"
%!     "g",   uint16([1 2 3; 4 5 6]),    "(3, 2)",     uint16([1 2 3; 4 5 6])
%!     "n",   ones(2, 1, 3),             "(3, 1, 2)",  ones(2, 1, 3)
%!     "cs",  {"a", "b"; "c", "d"},       "(2, 2)",     {"a", "b"; "c", "d"}
%!   };
%!   for i = 1:rows (cases)
%!     h5writeatt (w, "/d", cases{i, 1}, cases{i, 2});
%!     assert (h5readatt (w, "/d", cases{i, 1}), cases{i, 4});
%!   endfor
%!   out = h5py_run (sprintf (["a = h5py.File('%s', 'r')['d'].attrs\n" ...
%!                             "print(' '.join(str(a.get_id(n).shape) for n in '%s'.split()))\n" ...
%!                             "print(a['r'].tolist(), a['c'].tolist())"], ...
%!                            w, strjoin (cases(:, 1).', " ")));
%!   assert (out, sprintf ("%s\n[1.0, 2.0, 3.0] [1, 2]", strjoin (cases(:, 3).', " ")));
%! unwind_protect_cleanup
%!   unlink (w);
%! end_unwind_protect

%!test
%! ## The back-ends keep their rows; so does h5info, and __h5writeatt__
%! ## writes the value's full rank.
%! e = [];
%! assert (__h5read__ (f, "/v", e, e, e), int32(1:5));
%! assert (__h5read__ (f, "/v", uint64(2), uint64(3), e), int32(2:4));
%! assert (__h5readatt__ (f, "/", "num"), [1.5 2.5 3.5]);
%! assert (__h5readatt__ (f, "/", "strs"), {"x", "yz"});
%! assert (h5info (f).Attributes.num, [1.5 2.5 3.5]);
%! assert (__h5read_any__ (f, "/obs", e, e, e).pos.deep.z, int16([0 10 20]));
%! assert (__h5read_any__ (f, "/obs", e, e, e, true).pos.deep.z, int16([0; 10; 20]));
%! assert (__h5readatt_any__ (f, "/", "enum"), {"GREEN", "BLUE"});
%! assert (__h5readatt_any__ (f, "/", "enum", true), {"GREEN"; "BLUE"});
%! w = [tempname() ".h5"];
%! unwind_protect
%!   h5create (w, "/d", 2);
%!   __h5writeatt__ (w, "/d", "r", [1 2 3]);
%!   __h5writeatt__ (w, "/d", "c", {"a"; "b"});
%!   assert (h5py_run (sprintf ("a = h5py.File('%s', 'r')['d'].attrs\nprint(a['r'].shape, a['c'].shape)", w)),
%!           "(3, 1) (1, 2)");
%!   fail ("__h5writeatt_dims__ (w, '/d', 'x', [1 2 3], [2 2])",
%!         "h5writeatt: data value val: the extents do not hold the value's 3 elements");
%!   fail ("__h5writeatt_dims__ (w, '/d', 'x', [], [])",
%!         "h5writeatt: data value val: the value has no elements to write");
%!   fail ("__h5writeatt_dims__ (w, '/d', 'x', struct (), 1)",
%!         "h5writeatt: data value val: Unsupported Octave data of class 'struct'");
%! unwind_protect_cleanup
%!   unlink (w);
%! end_unwind_protect

%!error <^__h5read__: wrong # of args$> __h5read__ (f, "/v", [], [], [], true)
%!error <^__h5readatt__: wrong # of args$> __h5readatt__ (f, "/", "num", true)
%!error <^__h5read_any__: wrong # of args$> __h5read_any__ (f, "/v", [], [], [], true, 1)
%!error <^__h5readatt_any__: wrong # of args$> __h5readatt_any__ (f, "/", "num", true, 1)
%!error <^__h5writeatt_dims__: wrong # of args$> __h5writeatt_dims__ (f, "/", "a", 1)
%!assert (exist ("__h5writeatt_dims__"), 3)
