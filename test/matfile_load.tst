## load, who and whos of MATLAB's v7.3 MAT-files, and everything else passed
## on to Octave's own functions unchanged.  Fixtures: gen_matfile.py (h5py in
## MATLAB's layout, hdf5storage) and matio_writer.c (matio, built here).

## The values and classes of VARS equal those of EXPECTED after Octave's own
## save -v7 and load of them.
%!function same_as_v7 (vars, expected)
%!  t = [tempname() ".mat"];
%!  unwind_protect
%!    save ("-v7", t, "-struct", "expected");
%!    want = builtin ("load", t);
%!  unwind_protect_cleanup
%!    unlink (t);
%!  end_unwind_protect
%!  for [v, name] = want
%!    assert (isfield (vars, name), "variable %s missing", name);
%!    assert ({name, class(vars.(name))}, {name, class(v)});
%!    ## Octave 7's own -v7 load gives sparse logical matrices full and
%!    ## with their elements misplaced: compare those with what was saved.
%!    assert ({name, issparse(vars.(name))}, {name, issparse(expected.(name))});
%!    if (issparse (expected.(name)) && islogical (v))
%!      v = expected.(name);
%!    endif
%!    assert (vars.(name), v);
%!  endfor
%!endfunction

## The variables the call load (ARGS{:}) leaves in a fresh workspace, by
## Octave's own load (OWN) or by the package's.
%!function w = workspace_after (own, varargin)
%!  if (own)
%!    builtin ("load", varargin{:});
%!  else
%!    load (varargin{:});
%!  endif
%!  clear own varargin;
%!  names__ = who ();
%!  w = struct ();
%!  for k__ = 1:numel (names__)
%!    w.(names__{k__}) = eval (names__{k__});
%!  endfor
%!endfunction

## What load prints while loading (warnings), and the loaded struct.
%!function [vars, said] = load_saying (varargin)
%!  said = evalc ("vars = load (varargin{:});");
%!endfunction

%!shared f, bad, E
%! f = fixture ("mat_layout.mat");
%! bad = fixture ("mat_bad.mat");
%! m = [1 2 3; 4 5 6];
%! E.d = m;
%! E.sgl = single (m);
%! for c = {"int8", "uint8", "int16", "uint16", "int32", "uint32", "int64", "uint64"}
%!   E.(["i_" c{1}]) = [intmin(c{1}) 1 2; 3 4 intmax(c{1})];
%! endfor
%! E.z = [1+2i 3; -1i 4.5+0.5i];
%! E.zs = single ([1+1i 2 3-3i]);
%! E.lg = logical ([1 0; 1 1]);
%! E.scalar = 7.5;
%! E.nd = reshape (0:11, 2, 3, 2);
%! E.str = "hello";
%! E.e05 = zeros (0, 5);
%! E.ei8 = int8 (zeros (3, 0));
%! E.ec = cell (1, 0);
%! E.ech = "";
%! E.es = struct ("a", cell (0, 1), "b", cell (0, 1));
%! E.c = {1, "ab"; [1 2 3], {int8(7)}};
%! E.cempty = {[], zeros(0, 3)};
%! E.s = struct ("zeta", "z", "alpha", [1 2], "nested", struct ("k", {{9}}));
%! E.sa = struct ("x", {1, 2, 3}, "y", {"p", "q", "r"});
%! E.sp = sparse ([1 0 0; 0 0 2; 3 0 0; 0 0 4]);
%! E.spz = sparse ([1+1i 0; 0 2; 0 -3i]);
%! E.spl = sparse (logical ([1 0 1; 0 0 1]));
%! E.sp0 = sparse (3, 4);
%! E.big = mod (reshape (0:120*160-1, 160, 120)', 1000) / 4;

## Every class of MATLAB's layout loads as Octave's own -v7 round trip of the
## same values; objects of MATLAB's subsystem are left out with a warning
## naming them, an old-style object becomes a struct.
%!test
%! [S, said] = load_saying (f);
%! same_as_v7 (S, E);
%! assert (fieldnames (S.s), {"zeta"; "alpha"; "nested"});
%! assert (S.obj, struct ("v", 5));
%! assert (! any (isfield (S, {"strobj", "fh", "tbl"})));
%! assert (! isempty (strfind (said, "variable 'strobj' of class 'string' cannot be represented")));
%! assert (! isempty (strfind (said, "variable 'fh' of class 'function_handle'")));
%! assert (! isempty (strfind (said, "variable 'tbl' of class 'table'")));
%! assert (! isempty (strfind (said, "class 'myclass' has been converted to a struct")));

## Text: UTF-16 to UTF-8, surrogate pairs joined, lone surrogates U+FFFD, a
## char matrix's rows padded with blanks to the longest in bytes.
%!test
%! S = load (f, "utf", "cm", "lone");
%! assert (S.utf, [char([103 114 195 188 195 159 101 32 226 130 172]) char([240 157 132 158])]);
%! assert (S.cm, ["ab "; char([195 169 33])]);
%! fffd = char ([239 191 189]);
%! assert (S.lone, ["a" fffd "b" fffd]);

## Large chunked, deflated data go through the chunk pipeline's workers.
%!test
%! S = load (f, "big");
%! assert (S.big, E.big);
%! r = __h5chunks__ ();
%! if (r.max_threads > 1)
%!   assert (r.path, "threads");
%! endif

## Every form: command syntax into the caller's workspace, names,
## wildcards, -regexp, S = load (...); only what is asked for is read.
%!test
%! w = workspace_after (false, f);
%! assert (sort (fieldnames (w)), sort ([fieldnames(E); {"obj"; "utf"; "cm"; "lone"}]));
%! w = workspace_after (false, f, "d", "str");
%! assert (w, struct ("d", E.d, "str", E.str));
%! w = workspace_after (false, f, "i_u*");
%! assert (fieldnames (w), {"i_uint16"; "i_uint32"; "i_uint64"; "i_uint8"});
%! w = workspace_after (false, f, "-regexp", "^i_(u)?int8$", "^sc");
%! assert (fieldnames (w), {"i_int8"; "i_uint8"; "scalar"});
%! S = load (f, "s*");
%! assert (fieldnames (S), {"s"; "sa"; "scalar"; "sgl"; "sp"; "sp0"; "spl"; "spz"; "str"; "strobj"}(1:end-1));
%! [S, said] = load_saying (bad, "ok", "ok2");
%! assert (S, struct ("ok", 42, "ok2", [1 2]));
%! assert (said, "");
%! [S, said] = load_saying (f, "nothing*");
%! assert (S, struct ());
%! assert (! isempty (strfind (said, "no variable matches 'nothing*'")));
%! ## The name without its extension, as Octave's load finds it.
%! [d, n] = fileparts (f);
%! old = cd (d);
%! unwind_protect
%!   assert (load (n, "d"), struct ("d", E.d));
%! unwind_protect_cleanup
%!   cd (old);
%! end_unwind_protect

## whos -file and who -file: names, sizes, bytes and classes without
## loading; sizes and bytes equal Octave's whos of the loaded values (text
## with non-ASCII characters aside: its bytes are UTF-16 code units).
%!test
%! w = whos ("-file", f);
%! S = load_saying (f);
%! names = {w.name};
%! assert (names, who ("-file", f)');
%! assert (all (ismember ({"fh", "strobj", "tbl", "obj"}, names)));
%! assert (w(strcmp (names, "strobj")).class, "string");
%! assert (w(strcmp (names, "obj")).class, "myclass");
%! for k = 1:numel (w)
%!   n = w(k).name;
%!   if (! isfield (S, n) || any (strcmp (n, {"utf", "cm", "lone"})))
%!     continue;
%!   endif
%!   x = S.(n);
%!   o = whos ("x");
%!   assert ({n, w(k).size, w(k).bytes, w(k).sparse, w(k).complex},
%!           {n, o.size, o.bytes, o.sparse, o.complex});
%!   if (! strcmp (n, "obj"))
%!     assert ({n, w(k).class}, {n, o.class});
%!   endif
%! endfor
%! assert (w(strcmp (names, "utf")).bytes, 9);
%! assert (who ("-file", f, "i_u*"), {"i_uint16"; "i_uint32"; "i_uint64"; "i_uint8"});
%! out = evalc (["whos -file " f]);
%! assert (! isempty (regexp (out, "\\n +c +z +2x2 +64 +double\\n", "once")));
%! assert (! isempty (regexp (out, "\\n +s +sp +4x3 +96 +double\\n", "once")));
%! out = evalc (["who -file " f]);
%! assert (! isempty (strfind (out, "i_int16")));

## Bad input: each bad variable is left out with a warning naming it and
## saying why; the good ones load.  Damaged files are refused clearly.
%!test
%! [S, said] = load_saying (bad);
%! assert (S, struct ("ok", 42, "ok2", [1 2]));
%! cases = {"dangling", "a reference points to no object"
%!          "cyc",      "its references form a cycle"
%!          "quat",     "class 'quaternion' cannot be represented"
%!          "huge",     "describe an array that is not empty"
%!          "toolong",  "MATLAB_empty dimensions too large"
%!          "overflow", "the product of the MATLAB_empty dimensions overflows"
%!          "badfield", "field name 'a b' is not a valid identifier"
%!          "badsp",    "sparse row indices out of order or out of range"
%!          "unknowngroup", "class 'containers.Map' cannot be represented"};
%! for k = 1:rows (cases)
%!   assert (! isempty (regexp (said, ["variable '" cases{k,1} "'[^\\n]*" cases{k,2}], "once")), cases{k,1});
%! endfor
%! w = whos ("-file", bad);
%! assert (all (ismember ({"ok", "ok2", "quat"}, {w.name})));
%! ## Truncated and overwritten copies of a good file.
%! t = [tempname() ".mat"];
%! fid = fopen (f, "r");
%! bytes = fread (fid, Inf, "uint8=>uint8");
%! fclose (fid);
%! unwind_protect
%!   for cut = [600 4096 numel(bytes)-100]
%!     fid = fopen (t, "w");
%!     fwrite (fid, bytes(1:cut));
%!     fclose (fid);
%!     fail ("load (t)", "unable to read .* as a MATLAB v7.3 MAT-file: the file is damaged or truncated");
%!     fail ("whos ('-file', t)", "damaged or truncated");
%!   endfor
%!   for at = 1000:1500:numel (bytes) - 2000
%!     b = bytes;
%!     b(at:at+255) = uint8 (mod (at:at+255, 251));
%!     fid = fopen (t, "w");
%!     fwrite (fid, b);
%!     fclose (fid);
%!     try
%!       load_saying (t);
%!       whos ("-file", t);
%!     catch err
%!       assert (! isempty (strfind (err.message, "MAT-file")), err.message);
%!     end_try_catch
%!   endfor
%! unwind_protect_cleanup
%!   unlink (t);
%! end_unwind_protect

## A file that matio wrote.
%!test
%! d = tempname ();
%! mkdir (d);
%! unwind_protect
%!   src = fullfile (fileparts (which ("fixture")), "..", "fixtures", "matio_writer.c");
%!   exe = fullfile (d, "matio_writer");
%!   [st, out] = system (sprintf ("gcc -o %s %s -lmatio 2>&1", exe, src));
%!   assert (st == 0, "%s", out);
%!   g = fullfile (d, "matio.mat");
%!   [st, out] = system (["env -u LD_PRELOAD " exe " " g]);
%!   assert (st == 0, "%s", out);
%!   m = [1 2 3; 4 5 6];
%!   X = struct ("d", m, "i32", int32 ([-1 0 7]), "z", [1+2i 3-4i], "lg", logical ([1 0 1]),
%!               "ch", ["abc"; "def"], "e", zeros (0, 5), "c", {{m, zeros(0, 5)}},
%!               "s", struct ("p", m, "qq", "abc"), "sa", struct ("p", {1, 2}),
%!               "sp", sparse ([1 0 0; 0 0 3; 2 0 0]));
%!   S = load (g);
%!   same_as_v7 (S, X);
%!   assert (fieldnames (S), sort (fieldnames (X)));
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (d, "s");
%! end_unwind_protect

## A file that hdf5storage wrote (python3-hdf5storage; Debian unstable has
## none, and then this test says so and checks nothing).
%!test
%! h = fixture ("mat_hs.mat");
%! if (! exist (h, "file"))
%!   puts ("matfile_load: skipped the hdf5storage file: python3-hdf5storage is not installed\n");
%!   return;
%! endif
%! X = struct ("d", [1 2 3; 4 5 6], "i16", int16 ([-3 4]), "u64", intmax ("uint64"),
%!             "z", [1+2i 3-1i], "lg", logical ([1 0 1]), "txt", "grüße",
%!             "s", struct ("a", 1, "b", "xy"), "c", {{[1 2], "ab"}});
%! same_as_v7 (load (h), X);

## Every other format goes to Octave's own load: the same workspace, the
## same struct, the same messages.
%!test
%! d = tempname ();
%! mkdir (d);
%! unwind_protect
%!   a = magic (3);
%!   b = "text";
%!   c = {1, "x"};
%!   s = struct ("p", {1, 2});
%!   z = [1+2i 3];
%!   formats = {"-text", "-binary", "-hdf5", "-v7", "-v6", "-float-binary"};
%!   files = {};
%!   for k = 1:numel (formats)
%!     files{end+1} = fullfile (d, sprintf ("f%d.dat", k));
%!     builtin ("save", formats{k}, files{end}, "a", "b", "c", "s", "z");
%!   endfor
%!   files{end+1} = fullfile (d, "v4.mat");
%!   builtin ("save", "-v4", files{end}, "a", "b");
%!   files{end+1} = fullfile (d, "data.txt");
%!   builtin ("save", "-ascii", files{end}, "a");
%!   for k = 1:numel (files)
%!     g = files{k};
%!     assert ({g, workspace_after(false, g)}, {g, workspace_after(true, g)});
%!     assert ({g, load(g)}, {g, builtin("load", g)});
%!     if (k < numel (files))
%!       assert (workspace_after (false, g, "a"), workspace_after (true, g, "a"));
%!       assert (workspace_after (false, g, "?"), workspace_after (true, g, "?"));
%!       assert (load (g, "b"), builtin ("load", g, "b"));
%!       assert (evalc (sprintf ("whos -file %s", g)), evalc (sprintf ("builtin ('whos', '-file', '%s')", g)));
%!       assert (who ("-file", g), builtin ("who", "-file", g));
%!     endif
%!   endfor
%!   ## ASCII: `load data.txt' creates data, x = load (...) is the matrix.
%!   w = workspace_after (false, files{end});
%!   assert (fieldnames (w), {"data"});
%!   assert (load (files{end}), a);
%!   ## Messages.
%!   for args = {{fullfile(d, "missing.mat")}, {files{1}, "-bogus-option"}, {fullfile(d, "f1.dat"), "-v4"}}
%!     m1 = m2 = "";
%!     try, builtin ("load", args{1}{:}); catch e1, m1 = e1.message; end_try_catch
%!     try, load (args{1}{:}); catch e2, m2 = e2.message; end_try_catch
%!     assert (m2, m1);
%!   endfor
%!   ## who and whos without -file still list the caller's variables.
%!   assert (who (), builtin ("who"));
%!   assert (evalc ("whos"), evalc ("builtin ('whos')"));
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (d, "s");
%! end_unwind_protect
