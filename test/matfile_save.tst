## save -v7.3: MATLAB's v7.3 MAT-files.  What we write is read back by two
## independent implementations, matio (test/lib/mat_dump.c) and hdf5storage
## (test/lib/hdf5storage_dump.py), and must print exactly the lines
## mat_text.m derives from the saved values; h5py checks the layout.  Every
## other save form must behave as Octave's own save.

%!function on = mat_path (on)
%!  ## The MAT-file functions of the package, on the path only while needed.
%!  d = fullfile (pwd (), "inst", "matfile");
%!  if (on)
%!    w = warning ("off", "Octave:shadowed-function");
%!    addpath (d);
%!    warning (w);
%!  else
%!    rmpath (d);
%!  endif
%!endfunction

%!function exe = matio_reader ()
%!  ## mat_dump.c built against matio; empty when matio is missing.
%!  persistent built = [];
%!  if (isempty (built))
%!    built = [tempname() "-mat_dump"];
%!    src = fullfile (pwd (), "test", "lib", "mat_dump.c");
%!    if (system (sprintf ("gcc -O1 -o %s %s -lmatio >/dev/null 2>&1", built, src)) != 0)
%!      built = "";
%!    endif
%!  endif
%!  exe = built;
%!  ## Programs linked with HDF5 hang at exit under make asan's preload.
%!  if (! isempty (exe))
%!    exe = ["env -u LD_PRELOAD " exe];
%!  endif
%!endfunction

%!function ok = have_hdf5storage ()
%!  ok = system ("/usr/bin/python3 -c 'import hdf5storage' >/dev/null 2>&1") == 0;
%!endfunction

%!function lines = read_lines (cmd)
%!  [status, out] = system (cmd);
%!  assert (status, 0, out);
%!  lines = sort (strsplit (strtrim (out), "\n"));
%!endfunction

%!function check_readers (file, vars, no_h5s)
%!  ## matio and hdf5storage read FILE as the variables VARS (a struct) hold;
%!  ## NO_H5S names variables hdf5storage cannot take (sparse needs scipy).
%!  names = fieldnames (vars);
%!  want = {};
%!  for k = 1:numel (names)
%!    want = [want, mat_text(names{k}, vars.(names{k}))];
%!  endfor
%!  exe = matio_reader ();
%!  if (isempty (exe))
%!    printf ("skipped: matio (libmatio-dev) is not installed\n");
%!  else
%!    assert (read_lines (sprintf ("%s '%s'", exe, file)), sort (want));
%!  endif
%!  if (! have_hdf5storage ())
%!    printf ("skipped: python3-hdf5storage is not installed\n");
%!    return;
%!  endif
%!  keep = ! ismember (regexp (want, '^\w+', "match", "once"), no_h5s);
%!  got = read_lines (sprintf ("/usr/bin/python3 %s '%s' %s",
%!                             fullfile (pwd (), "test", "lib", "hdf5storage_dump.py"),
%!                             file, strjoin (no_h5s, " ")));
%!  assert (got, sort (want(keep)));
%!endfunction

%!function v = sample_values ()
%!  ## One variable of each kind MATLAB has, as a struct.
%!  v.dbl = [1 2 3; 4 5 6] / 7;
%!  v.sgl = single ([pi -1e30]);
%!  v.i8 = int8 ([-128 127]);  v.u8 = uint8 ([0 255]);
%!  v.i16 = int16 ([-32768 7]);  v.u16 = uint16 (65535);
%!  v.i32 = int32 ([intmin("int32"); intmax("int32")]);  v.u32 = uint32 (4e9);
%!  v.i64 = [intmin("int64") intmax("int64")];  v.u64 = [uint64(0) intmax("uint64")];
%!  v.cplx = [1+2i, 3-4i; -5i, 6];  v.scplx = single (1 - 2i);
%!  v.lgc = [true false; false true];
%!  v.rng = 1:5;
%!  v.nd = reshape (int16 (1:24), 2, 3, 4);
%!  v.txt = "plain";
%!  v.utf = "grüße € 𝄞";                 # non-BMP: a surrogate pair
%!  v.cmat = ["ab"; "cd"];
%!  v.umat = char ("é", "ab");           # rows of one length in UTF-8, not in UTF-16
%!  v.e0 = [];  v.e05 = zeros (0, 5);  v.estr = "";  v.ecell = cell (1, 0);
%!  v.elgc = false (3, 0);  v.esgl = single (zeros (2, 0));
%!  v.estruct = struct ("a", {}, "b", {});
%!  v.cel = {1, "ab"; {int8(3), {}}, []};
%!  v.cstr = {"one", "two", "three"};
%!  v.st = struct ("a", 1, "b", "x", "c", {{2, "y"}});
%!  v.st.d.e = uint8 (9);
%!  v.sa = struct ("p", {1, "two", [3 4]}, "q", {[], {}, struct("r", 5)});
%!  v.sp = sparse ([1 0 0; 0 0 2.5]);
%!  v.spc = sparse ([1i 0; 2 0]);
%!  v.spl = sparse ([true false; false true]);
%!  v.spz = sparse (3, 4);
%!endfunction

## Every kind of value, compressed and not, is read back by matio and
## hdf5storage as saved.
%!test
%! v = sample_values ();
%! no_h5s = {"sp", "spc", "spl", "spz", "estruct"};
%! f = [tempname() ".mat"];
%! mat_path (true);
%! unwind_protect
%!   for opt = {"-v7.3", "-nocompression"}
%!     __mat_save__ (f, fieldnames (v), struct2cell (v), false, strcmp (opt{1}, "-v7.3"));
%!     check_readers (f, v, no_h5s);
%!   endfor
%! unwind_protect_cleanup
%!   mat_path (false);
%!   unlink (f);
%! end_unwind_protect

## A large array goes through the chunk pipeline's workers; matio and h5py
## read it whole.
%!test
%! f = [tempname() ".mat"];
%! big = reshape (0:399999, 400, 1000) / 8;
%! unwind_protect
%!   __mat_save__ (f, {"big"}, {big}, false, true);
%!   r = __h5chunks__ ();
%!   if (r.max_threads > 1)
%!     assert (r.path, "threads");
%!     assert (r.chunks > 1);
%!   endif
%!   out = h5py_run (sprintf (["d = h5py.File('%s', 'r')['big']\n" ...
%!     "print(d.shape, d.chunks, d.compression, d.compression_opts, " ...
%!     "np.array_equal(d[()], np.arange(400000).reshape(1000, 400) / 8))"], f));
%!   assert (out, "(1000, 400) (327, 400) gzip 3 True");
%!   exe = matio_reader ();
%!   if (! isempty (exe))
%!     [status, txt] = system (sprintf ("%s '%s' | awk '{s = 0; for (i = 4; i <= NF; i++) s += $i; printf \"%%d %%.17g\\n\", NF - 3, s}'", exe, f));
%!     assert (strtrim (txt), sprintf ("%d %.17g", numel (big), sum (big(:))));
%!   endif
%! unwind_protect_cleanup
%!   unlink (f);
%! end_unwind_protect

## The layout MATLAB writes: the header, attribute types and sizes, #refs#
## with its canonical empty, compact small datasets, chunked deflate-3 large
## ones and contiguous ones with -nocompression.
%!test
%! f = [tempname() ".mat"];
%! g = [tempname() ".mat"];
%! v = sample_values ();
%! v.big = rand (300, 200);
%! unwind_protect
%!   __mat_save__ (f, fieldnames (v), struct2cell (v), false, true);
%!   __mat_save__ (g, {"big"}, {v.big}, false, false);
%!   out = h5py_run (sprintf ("%s\n", ...
%!     "import re, sys", ...
%!     sprintf ("f = h5py.File('%s', 'r'); g = h5py.File('%s', 'r')", f, g), ...
%!     sprintf ("head = open('%s', 'rb').read(520)", f), ...
%!     "bad = []", ...
%!     "def need(ok, what):", ...
%!     "    ok or bad.append(what)", ...
%!     "text = head[:116].decode('ascii')", ...
%!     "need(re.fullmatch(r'MATLAB 7\\.3 MAT-file, Platform: GLNXA64, Created on: (Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 123]\\d \\d\\d:\\d\\d:\\d\\d \\d{4} HDF5 schema 1\\.00 \\. *', text), 'header text ' + text)", ...
%!     "need(head[116:124] == bytes(8) and head[124:128] == b'\\x00\\x02IM', 'header tail')", ...
%!     "need(head[512:520] == b'\\x89HDF\\r\\n\\x1a\\n', 'superblock at 512')", ...
%!     "need(f.id.get_create_plist().get_userblock() == 512, 'user block')", ...
%!     "def attr(obj, name, cls, size, value):", ...
%!     "    a = obj.attrs.get_id(name); t = a.get_type()", ...
%!     "    need(a.shape == () and t.get_class() == cls and t.get_size() == size and obj.attrs[name] == value, obj.name + ' ' + name)", ...
%!     "    return t", ...
%!     "S = h5py.h5t.STRING; I = h5py.h5t.INTEGER", ...
%!     "def klass(obj, text):", ...
%!     "    t = attr(obj, 'MATLAB_class', S, len(text), text.encode())", ...
%!     "    need(t.get_strpad() == h5py.h5t.STR_NULLTERM and t.get_cset() == h5py.h5t.CSET_ASCII, obj.name + ' class type')", ...
%!     "for name, text in [('dbl', 'double'), ('sgl', 'single'), ('i8', 'int8'), ('u64', 'uint64'), ('cplx', 'double'), ('lgc', 'logical'), ('txt', 'char'), ('cel', 'cell'), ('st', 'struct'), ('sa', 'struct'), ('sp', 'double'), ('spl', 'logical'), ('e05', 'double'), ('estr', 'char'), ('ecell', 'cell'), ('estruct', 'struct')]:", ...
%!     "    klass(f[name], text)", ...
%!     "need(f['dbl'].shape == (3, 2) and f['rng'].shape == (5, 1) and f['u16'].shape == (1, 1) and f['nd'].shape == (4, 3, 2), 'extents')", ...
%!     "need(f['dbl'].dtype.str == '<f8' and f['u64'].dtype.str == '<u8' and f['sgl'].dtype.str == '<f4', 'number types')", ...
%!     "need([f['cplx'].dtype.names, f['cplx'].dtype.str] == [('real', 'imag'), '|V16'] and f['cplx'].dtype['real'].str == '<f8', 'complex type')", ...
%!     "for name, code in [('lgc', 1), ('txt', 2), ('elgc', 1), ('estr', 2)]:", ...
%!     "    attr(f[name], 'MATLAB_int_decode', I, 4, code)", ...
%!     "    need(f[name].attrs.get_id('MATLAB_int_decode').get_type().get_sign() == h5py.h5t.SGN_2, name + ' int_decode sign')", ...
%!     "need(f['lgc'].dtype.str == '|u1' and f['txt'].dtype.str == '<u2' and list(f['txt'][:, 0]) == [ord(c) for c in 'plain'], 'logical and char types')", ...
%!     "for name, dims in [('e0', [0, 0]), ('e05', [0, 5]), ('ecell', [1, 0]), ('estruct', [0, 0])]:", ...
%!     "    d = f[name]", ...
%!     "    need(d.dtype.str == '<u8' and d.shape == (2,) and list(d[()]) == dims, name + ' dims')", ...
%!     "    attr(d, 'MATLAB_empty', I, 1, 1)", ...
%!     "fields = f['estruct'].attrs['MATLAB_fields']", ...
%!     "need([x.tobytes() for x in fields] == [b'a', b'b'], 'empty struct fields')", ...
%!     "t = f['st'].attrs.get_id('MATLAB_fields').get_type()", ...
%!     "need(t.get_class() == h5py.h5t.VLEN and t.get_super().get_size() == 1 and f['st'].attrs.get_id('MATLAB_fields').shape == (4,), 'MATLAB_fields type')", ...
%!     "need([x.tobytes() for x in f['st'].attrs['MATLAB_fields']] == [b'a', b'b', b'c', b'd'], 'field order')", ...
%!     "need(isinstance(f['st'], h5py.Group) and f['st/a'][()] == 1 and isinstance(f['st/d'], h5py.Group), 'scalar struct members')", ...
%!     "need(f['sa/p'].shape == (3, 1) and f['sa/p'].dtype == h5py.ref_dtype, 'struct array fields')", ...
%!     "need(f[f['sa/p'][1, 0]].dtype.str == '<u2' and f[f['sa/p'][1, 0]].parent.name == '/#refs#', 'struct array element in #refs#')", ...
%!     "need(f['cel'].shape == (2, 2) and f['cel'].dtype == h5py.ref_dtype, 'cell')", ...
%!     "need(f[f['cel'][1, 0]].attrs['MATLAB_class'] == b'char', 'cell element order')", ...
%!     "a = f['#refs#/a']", ...
%!     "klass(a, 'canonical empty'); attr(a, 'MATLAB_empty', I, 1, 1)", ...
%!     "need(list(a[()]) == [0, 0] and a.dtype.str == '<u8', 'canonical empty')", ...
%!     "sp = f['sp']", ...
%!     "attr(sp, 'MATLAB_sparse', I, 8, 2)", ...
%!     "need(sorted(sp) == ['data', 'ir', 'jc'] and list(sp['ir']) == [0, 1] and list(sp['jc']) == [0, 1, 1, 2] and sp['ir'].dtype.str == '<u8', 'sparse members')", ...
%!     "attr(f['spl'], 'MATLAB_int_decode', I, 4, 1)", ...
%!     "need(f['spl/data'].dtype.str == '|u1' and f['spc/data'].dtype.names == ('real', 'imag'), 'sparse data types')", ...
%!     "need(sorted(f['spz']) == ['jc'] and list(f['spz/jc']) == [0] * 5, 'sparse without nonzeros')", ...
%!     "layout = lambda d: d.id.get_create_plist().get_layout()", ...
%!     "need(all(layout(f[n]) == h5py.h5d.COMPACT for n in ['dbl', 'cel', 'e05', 'txt', 'sp/jc', '#refs#/a']), 'compact small')", ...
%!     "big = f['big']", ...
%!     "need(layout(big) == h5py.h5d.CHUNKED and big.compression == 'gzip' and big.compression_opts == 3 and big.chunks == (200, 300), 'chunked deflate 3')", ...
%!     "need(layout(g['big']) == h5py.h5d.CONTIGUOUS and g['big'].compression is None, 'contiguous without compression')", ...
%!     "need(sorted(g) == ['big'], 'no #refs# without references')", ...
%!     "print(bad)"));
%!   assert (out, "[]");
%! unwind_protect_cleanup
%!   unlink (f);
%!   unlink (g);
%! end_unwind_protect

%!function names = saved_names (f)
%!  names = strsplit (h5py_run (sprintf ("print(' '.join(sorted(k for k in h5py.File('%s', 'r') if k != '#refs#')))", f)), " ");
%!endfunction

%!function check_forms (d)
%!  ## The save forms, from a function's workspace.
%!  alpha = 1; alpha2 = "two"; beta = {3}; s.p = 4; s.q = "five"; s.pq = 6;
%!  f = fullfile (d, "f.mat");
%!  save -v7.3 f.mat
%!  assert (saved_names ("f.mat"), {"alpha", "alpha2", "beta", "d", "f", "s"});
%!  save ("-v7.3", f, "beta", "alpha");
%!  assert (saved_names (f), {"alpha", "beta"});
%!  save (f, "alph*", "-v7.3");
%!  assert (saved_names (f), {"alpha", "alpha2"});
%!  save -v7.3 f.mat -struct s p*
%!  assert (saved_names (f), {"p", "pq"});
%!  save -v7.3 f.mat -struct s
%!  assert (saved_names (f), {"p", "pq", "q"});
%!  alpha = 10;
%!  save -v7.3 -append f.mat alpha beta
%!  assert (saved_names (f), {"alpha", "beta", "p", "pq", "q"});
%!  assert (h5py_run (sprintf ("print(h5py.File('%s', 'r')['alpha'][0, 0])", f)), "10.0");
%!  alpha = 11;
%!  save -v7.3 -append f.mat alpha
%!  assert (h5py_run (sprintf ("print(h5py.File('%s', 'r')['alpha'][0, 0])", f)), "11.0");
%!  old = save_default_options ("-v7.3");
%!  unwind_protect
%!    save f.mat beta
%!  unwind_protect_cleanup
%!    save_default_options (old);
%!  end_unwind_protect
%!  assert (saved_names (f), {"beta"});
%!  ## Nothing new in the caller's workspace, not even ans.
%!  assert (sort (who ())', sort ({"alpha", "alpha2", "beta", "s", "f", "old", "d"}));
%!endfunction

%!test
%! d = tempname ();
%! mkdir (d);
%! here = pwd ();
%! mat_path (true);
%! unwind_protect
%!   cd (d);
%!   check_forms (d);
%! unwind_protect_cleanup
%!   cd (here);
%!   mat_path (false);
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (d, "s");
%! end_unwind_protect

## Values MATLAB cannot load are left out with a warning naming them.
%!test
%! f = [tempname() ".mat"];
%! unwind_protect
%!   lastwarn ("");
%!   saved = __mat_save__ (f, {"a", "fh", "c", "b"}, {1, @sin, {2, @cos}, 3}, false, true);
%!   assert (saved, {"a", "b"});
%!   [~, id] = lastwarn ();
%!   assert (id, "Octave:save:unsupported-type");
%!   assert (lastwarn (), "save: variable 'c' holds a value of class function_handle, which a v7.3 MAT-file cannot hold; it is left out");
%!   assert (saved_names (f), {"a", "b"});
%! unwind_protect_cleanup
%!   unlink (f);
%! end_unwind_protect

%!function bytes = file_bytes (f, skip)
%!  fid = fopen (f, "r");
%!  bytes = fread (fid, Inf, "uint8=>uint8")';
%!  fclose (fid);
%!  bytes = bytes(skip+1:end);
%!endfunction

%!function same_files (a, o, skip)
%!  if (isnan (skip))
%!    assert (load (a), load (o));
%!  else
%!    assert (file_bytes (a, skip), file_bytes (o, skip));
%!  endif
%!endfunction

%!function check_pass_through (d)
%!  ## Each other format writes the same bytes through the package's save as
%!  ## through Octave's own, apart from the timestamp in its header.
%!  x = [1 2; 3 4]; name = "text"; c = {1, "a"}; s.f = int8 (3); b = true;
%!  ## format, header bytes to skip (-1: the first line; NaN: the files
%!  ## differ in timestamps inside, their loaded values are compared), variables
%!  cases = {
%!    "-text",   -1,  {}
%!    "-binary",  0,  {}
%!    "-v7",     116, {}
%!    "-v6",     116, {"x", "name"}
%!    "-v4",      0,  {"x"}
%!    "-ascii",   0,  {"x"}
%!    "-mat",    116, {"c", "s"}
%!    "-hdf5",   NaN, {}
%!    "-zip",    NaN, {"x", "c"}
%!  };
%!  for k = 1:rows (cases)
%!    a = fullfile (d, "pkg"); o = fullfile (d, "own");
%!    save (cases{k,1}, a, cases{k,3}{:});
%!    builtin ("save", cases{k,1}, o, cases{k,3}{:});
%!    skip = cases{k,2};
%!    if (skip < 0)
%!      skip = find (file_bytes (a, 0) == 10, 1);
%!    endif
%!    same_files (a, o, skip);
%!    ## -append, or the same error where Octave's save refuses it.
%!    mine = own = "";
%!    try, save ("-append", cases{k,1}, a, "b"); catch e, mine = e.message; end
%!    try, builtin ("save", "-append", cases{k,1}, o, "b"); catch e, own = e.message; end
%!    assert (mine, own);
%!    same_files (a, o, skip);
%!  endfor
%!  txt = save ("-text", "-", "x");
%!  own = builtin ("save", "-text", "-", "x");
%!  assert (txt(find (txt == "\n", 1):end), own(find (own == "\n", 1):end));
%!  assert (sort (who ())', sort ({"x", "name", "c", "s", "b", "cases", "k", "a", "o", "skip", "txt", "own", "mine", "e", "d"}));
%!endfunction

%!test
%! d = tempname ();
%! mkdir (d);
%! mat_path (true);
%! unwind_protect
%!   check_pass_through (d);
%! unwind_protect_cleanup
%!   mat_path (false);
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (d, "s");
%! end_unwind_protect

## -append refuses a file that is not v7.3 and leaves it as it was.
%!test
%! f = [tempname() ".mat"];
%! x = 1;
%! mat_path (true);
%! unwind_protect
%!   save ("-v7", f, "x");
%!   before = file_bytes (f, 0);
%!   fail ("save ('-v7.3', '-append', f, 'x')", "is not a v7.3 MAT-file");
%!   assert (file_bytes (f, 0), before);
%! unwind_protect_cleanup
%!   mat_path (false);
%!   unlink (f);
%! end_unwind_protect

## A save that fails half-way (here: the file size limit) leaves the file
## that was there intact and no temporary file behind.
%!test
%! d = tempname ();
%! mkdir (d);
%! f = fullfile (d, "keep.mat");
%! small = 1;
%! unwind_protect
%!   __mat_save__ (f, {"small"}, {small}, false, true);
%!   before = file_bytes (f, 0);
%!   paths = sprintf ("addpath ('%s'); addpath ('%s');", fullfile (pwd (), "src"), fullfile (pwd (), "inst"));
%!   for app = [false, true]
%!     code = sprintf ("%s big = rand (1000); __mat_save__ ('%s', {'big'}, {big}, %d, false);", paths, f, app);
%!     cmd = sprintf ("trap '' XFSZ; ulimit -f 256; octave --no-gui --norc --no-history -q --eval \"%s\" 2>&1", code);
%!     [status, out] = system (sprintf ("bash -c %s", ["'" strrep(cmd, "'", "'\\''") "'"]));
%!     assert (status != 0, out);
%!     assert (! isempty (strfind (out, "save:")), out);
%!     assert (file_bytes (f, 0), before);
%!     assert (numel (dir (d)), 3);    # ., .. and keep.mat
%!   endfor
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (d, "s");
%! end_unwind_protect

## Saving through a symbolic link replaces the file it points to and keeps
## the link.
%!test
%! d = tempname ();
%! mkdir (d);
%! unwind_protect
%!   f = fullfile (d, "real.mat");
%!   l = fullfile (d, "link.mat");
%!   __mat_save__ (f, {"a"}, {1}, false, true);
%!   symlink (f, l);
%!   __mat_save__ (l, {"b"}, {2}, false, true);
%!   [~, err] = readlink (l);
%!   assert (err, 0);
%!   assert (saved_names (f), {"b"});
%!   __mat_save__ (l, {"c"}, {3}, true, true);
%!   assert (saved_names (f), {"b", "c"});
%!   assert (numel (dir (d)), 4);
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (d, "s");
%! end_unwind_protect
