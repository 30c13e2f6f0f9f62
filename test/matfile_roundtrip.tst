## Round trips through our own save -v7.3 and load: every value keeps its
## class, shape, complexity, sparsity and field order, and whos -file of
## the saved file agrees with whos of the values loaded from it.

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

## One case per row: name and value.  (An empty array keeps only its class
## and dimensions in the file, so an empty complex array comes back real.)
%!function c = cases ()
%!  c = {
%!    "dbl",    [1 2 3; 4 5 6] / 7
%!    "special", [NaN Inf -Inf -0 realmin realmax]
%!    "sgl",    single([pi -1e30 1e-40])
%!    "i8",     int8([-128 0 127])
%!    "u8",     uint8([0; 255])
%!    "i16",    int16([-32768 32767])
%!    "u16",    uint16(65535)
%!    "i32",    [intmin("int32") intmax("int32")]
%!    "u32",    uint32(4e9)
%!    "i64",    [intmin("int64") intmax("int64")]
%!    "u64",    [uint64(0) intmax("uint64")]
%!    "cplx",   [1.5+2i, 3-4.25i; -5i, 6]
%!    "scplx",  single([1-2i 0.5i])
%!    "icplx",  [1+2i, -3-4i, 5]
%!    "zcplx",  complex(1, 0)
%!    "lgc",    [true false; false true]
%!    "bmat",   magic(4) > 8
%!    "rng",    1:5
%!    "frng",   0:0.25:1
%!    "nrng",   10:-3:-5
%!    "erng",   1:0
%!    "txt",    "plain text"
%!    "utf",    "grüße € 𝄞"
%!    "chm",    ["abc"; "def"]
%!    "chmu",   ["äb"; "cö"]
%!    "nd",     reshape(1:24, 2, 3, 4)
%!    "ndi",    reshape(uint32(1:12), 1, 2, 3, 2)
%!    "ndl",    rand(2, 1, 3) > 0.5
%!    "ndc",    reshape({1, "a", {}, 2}, 1, 1, 4)
%!    "nds",    repmat(struct("a", 1), [2 1 2])
%!    "z05",    zeros(0, 5)
%!    "z50",    zeros(5, 0)
%!    "z032",   zeros(0, 3, 2)
%!    "ei8",    int8(zeros(0, 3))
%!    "eu64",   uint64(zeros(2, 0))
%!    "esgl",   single([])
%!    "elgc",   false(0, 2)
%!    "ecell",  cell(1, 0)
%!    "ecell0", {}
%!    "ecell3", cell(0, 3)
%!    "estr",   ""
%!    "estr10", char(zeros(1, 0))
%!    "estr05", char(zeros(0, 5))
%!    "estruct", struct("a", {}, "b", {})
%!    "estr1x0", repmat(struct("z", 1, "y", 2), 1, 0)
%!    "nofld",  struct()
%!    "nofld0", repmat(struct(), 0, 0)
%!    "nofld10", repmat(struct(), 1, 0)
%!    "nofld23", repmat(struct(), 2, 3)
%!    "cellstr", {"ab", "cde"; "", "€"}
%!    "cellnest", {1, {2, {"x", {int8(3), {}}}}, struct("a", {1, "b"})}
%!    "stnest", struct("z", struct("y", struct("x", {{1, 2}}), "w", "v"), "a", 1)
%!    "sarr",   struct("p", {1, [2 3]; "x", {}}, "q", {int8(1), []; single(2), {}})
%!    "cellempties", {zeros(0, 5), "", struct("a", {}), cell(1, 0), sparse(2, 0)}
%!    "sp",     sparse([1 0 0; 0 0 2.5])
%!    "spc",    sparse([1i 0; 2 0])
%!    "spl",    sparse([true false; false true])
%!    "spz",    sparse(3, 4)
%!    "spe",    sparse(0, 4)
%!    "splz",   sparse(false(2, 3))
%!    "spbig",  sprandn(50, 40, 0.1)
%!  };
%!endfunction

## A and B have the same class, shape, complexity, sparsity and value,
## structs the same fields in the same order, at every level.
%!function same (a, b, where)
%!  assert ({where, class(a), size(a), issparse(a), iscomplex(a)},
%!          {where, class(b), size(b), issparse(b), iscomplex(b)});
%!  if (iscell (b))
%!    for k = 1:numel (b)
%!      same (a{k}, b{k}, sprintf ("%s{%d}", where, k));
%!    endfor
%!  elseif (isstruct (b))
%!    assert ({where, fieldnames(a)}, {where, fieldnames(b)});
%!    for k = 1:numel (b)
%!      for [v, f] = b(k)
%!        same (a(k).(f), v, sprintf ("%s(%d).%s", where, k, f));
%!      endfor
%!    endfor
%!  else
%!    assert (isequaln (a, b), where);
%!  endif
%!endfunction

## What whos -file shows of V: Octave's whos, but text counted in UTF-16
## code units (MATLAB's size, one byte each), where Octave holds UTF-8.
%!function [sz, bytes] = file_whos (v)
%!  units = @(t) sum (double (t(:)) < 128 | double (t(:)) >= 192) ...
%!               + sum (double (t(:)) >= 240);
%!  w = whos ("v");
%!  sz = w.size;
%!  bytes = w.bytes;
%!  if (ischar (v) && rows (v) > 0)
%!    sz = [rows(v), units(v(1, :))];
%!    bytes = prod (sz);
%!  elseif (iscellstr (v))
%!    bytes = sum (cellfun (units, v(:)));
%!  endif
%!endfunction

## Every case, saved together with -struct and with the plain variable
## form, loads back as it was; whos -file agrees with whos of the loaded
## values.  Variables come in the order of their names, as the file's
## root group lists them.
%!test
%! c = sortrows (cases (), 1);
%! v = cell2struct (c(:, 2), c(:, 1));
%! f = [tempname() ".mat"];
%! mat_path (true);
%! unwind_protect
%!   for opts = {{}, {"-nocompression"}}
%!     save ("-v7.3", opts{1}{:}, f, "-struct", "v");
%!     s = load (f);
%!     assert (fieldnames (s), c(:, 1));
%!     for k = 1:rows (c)
%!       same (s.(c{k, 1}), c{k, 2}, c{k, 1});
%!     endfor
%!     w = whos ("-file", f);
%!     assert ({w.name}', c(:, 1));
%!     for k = 1:rows (c)
%!       loaded = s.(c{k, 1});
%!       l = whos ("loaded");
%!       [l.size, l.bytes] = file_whos (loaded);
%!       assert ({c{k, 1}, w(k).size, w(k).class, w(k).bytes, w(k).sparse, w(k).complex},
%!               {c{k, 1}, l.size, l.class, l.bytes, l.sparse, l.complex});
%!     endfor
%!   endfor
%! unwind_protect_cleanup
%!   mat_path (false);
%!   unlink (f);
%! end_unwind_protect

## The command form with the caller's variables, and load into the caller.
%!test
%! f = [tempname() ".mat"];
%! mat_path (true);
%! unwind_protect
%!   a = {1, "two", struct("x", {})};  b = 1:3;  unwanted = 4;
%!   eval (sprintf ("save -v7.3 %s a b", f));
%!   clear a b unwanted
%!   eval (sprintf ("load %s", f));
%!   same (a, {1, "two", struct("x", {})}, "a");
%!   same (b, 1:3, "b");
%!   assert (exist ("unwanted", "var"), 0);
%! unwind_protect_cleanup
%!   mat_path (false);
%!   unlink (f);
%! end_unwind_protect

## Large arrays of each class are chunked and deflated in several chunks,
## or contiguous with -nocompression, and load back whole.
%!test
%! x = reshape (sin ((1:1500000) / 1000), 1500, 1000);
%! v = struct ("dbl", x, "sgl", single (x), "cplx", x * (1 - 2i),
%!             "i16", int16 (x * 1000), "lgc", x > 0.2,
%!             "txt", repmat ("abcü", 1500, 250), "nd", reshape (x, 150, 100, 100));
%! f = [tempname() ".mat"];
%! mat_path (true);
%! unwind_protect
%!   for compress = [true false]
%!     if (compress)
%!       save ("-v7.3", f, "-struct", "v");
%!     else
%!       save ("-v7.3", "-nocompression", f, "-struct", "v");
%!     endif
%!     s = load (f);
%!     for [value, name] = v
%!       same (s.(name), value, name);
%!     endfor
%!     out = h5py_run (sprintf (["f = h5py.File('%s', 'r')\n" ...
%!       "print(sorted(set((d.compression, d.compression_opts, d.chunks is not None, " ...
%!       "d.id.get_num_chunks() > 1 if d.chunks else False) for d in f.values())))"], f));
%!     if (compress)
%!       assert (out, "[('gzip', 3, True, True)]");
%!     else
%!       assert (out, "[(None, None, False, False)]");
%!     endif
%!   endfor
%! unwind_protect_cleanup
%!   mat_path (false);
%!   unlink (f);
%! end_unwind_protect

## -append adds variables and replaces others, also by values of another
## kind; the replaced ones load their new values, the others are kept.
%!test
%! steps = {
%!   {},            struct("a", 1, "b", "keep")
%!   {"-append"},   struct("a", {{1, {2}}}, "c", struct("q", {1, "r"}))
%!   {"-append"},   struct("c", sparse([0 1]), "d", zeros(0, 5))
%!   {"-append"},   struct("a", int8(5), "e", {{}})
%! };
%! f = [tempname() ".mat"];
%! mat_path (true);
%! unwind_protect
%!   want = struct ();
%!   for k = 1:rows (steps)
%!     v = steps{k, 2};
%!     save ("-v7.3", steps{k, 1}{:}, f, "-struct", "v");
%!     for [value, name] = v
%!       want.(name) = value;
%!     endfor
%!     s = load (f);
%!     assert (sort (fieldnames (s)), sort (fieldnames (want)));
%!     for [value, name] = want
%!       same (s.(name), value, sprintf ("step %d: %s", k, name));
%!     endfor
%!   endfor
%!   ## -struct with field names appends only those.
%!   v = struct ("b", "new", "f", 6, "g", 7);
%!   save ("-v7.3", "-append", f, "-struct", "v", "b", "g");
%!   s = load (f);
%!   same (s.b, "new", "b");
%!   same (s.g, 7, "g");
%!   assert (isfield (s, "f"), false);
%!   same (s.a, int8 (5), "a");
%! unwind_protect_cleanup
%!   mat_path (false);
%!   unlink (f);
%! end_unwind_protect
