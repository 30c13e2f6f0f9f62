## The deflate codecs of the chunk pipeline: each one decodes every chunk to
## what HDF5's own filter reads, refuses a damaged stream as zlib does, and
## every chunk written decodes, with HDF5's filter and by hand with zlib, to
## the data written.  TOLVANE_DEFLATE names the codec of a call;
## __h5chunks__ tells which codecs it used.

%!shared f, c, codecs, rd, cleanup
%! f = fixture ("codecs.h5");
%! c = fixture ("chunks.h5");
%! codecs = strsplit (__h5chunks__ ().codecs, " ");
%! rd = @(file, loc, varargin) __h5read__ (file, loc, varargin{:});
%! cleanup = @() cellfun (@unsetenv, {"TOLVANE_DEFLATE", "TOLVANE_NUM_THREADS"});

%!function r = read_with (codec, threads, file, loc, varargin)
%!  setenv ("TOLVANE_DEFLATE", codec);
%!  setenv ("TOLVANE_NUM_THREADS", threads);
%!  r.v = __h5read__ (file, loc, varargin{:});
%!  r.info = __h5chunks__ ();
%!endfunction

%!function same (got, want, what)
%!  if (! isequal (got, want))
%!    error ("%s: got %s", what, disp (got));
%!  endif
%!endfunction

%!function msg = read_error (codec, file, loc)
%!  setenv ("TOLVANE_DEFLATE", codec);
%!  setenv ("TOLVANE_NUM_THREADS", "3");
%!  msg = "no error";
%!  try
%!    __h5read__ (file, loc, [], [], []);
%!  catch err
%!    msg = err.message;
%!  end_try_catch
%!endfunction

## Every codec, and the choice among them, reads what HDF5 reads: whole and
## in strided hyperslabs, every filter combination, several element types.
%!test
%! unwind_protect
%!   cases = {f, "/u1_noisy"; f, "/u1_noisy_s"; f, "/f8_smooth_s"; f, "/i4_noisy_f";
%!            f, "/f4_l9"; c, "/g/f8"; c, "/gs/i2"; c, "/gsf/bef4"; c, "/gf/u2"};
%!   for k = 1:rows (cases)
%!     for sel = {{[], [], []}, {[3 5], [60 70], [2 3]}}
%!       want = read_with ("", "1", cases{k, :}, sel{1}{:}).v;
%!       for codec = [codecs, {"fastest"}]
%!         r = read_with (codec{1}, "3", cases{k, :}, sel{1}{:});
%!         what = [cases{k, 2} " with " codec{1}];
%!         same (r.v, want, what);
%!         same (r.info.path, "threads", what);
%!         if (! strcmp (codec{1}, "fastest"))
%!           same (r.info.deflate, codec{1}, what);
%!         endif
%!       endfor
%!     endfor
%!   endfor
%! unwind_protect_cleanup
%!   cleanup ();
%! end_unwind_protect

## The fastest decoder by measurement: ISA-L for unshuffled streams of
## mostly literals, libdeflate for the rest; zlib when neither is built.
%!test
%! fast = "zlib";
%! if (any (strcmp (codecs, "libdeflate")))
%!   fast = "libdeflate";
%! endif
%! literal = fast;
%! if (any (strcmp (codecs, "isal")))
%!   literal = "isal";
%! endif
%! unwind_protect
%!   cases = {"/u1_noisy", literal; "/u1_noisy_s", fast; "/f8_smooth_s", fast; "/f4_l9", fast};
%!   for k = 1:rows (cases)
%!     assert ({cases{k, 1}, read_with("", "3", f, cases{k, 1}, [], [], []).info.deflate}, cases(k, :));
%!   endfor
%! unwind_protect_cleanup
%!   cleanup ();
%! end_unwind_protect

## A damaged stream ends the read with zlib's account of it, whichever
## codec met it first.
%!test
%! unwind_protect
%!   cases = {"/bad_body", "";
%!            "/bad_sum", "inflate failed (incorrect data check)";
%!            "/short", "inflates to 16383 bytes, not 16384";
%!            "/long", "inflates to more than 16384 bytes"};
%!   for k = 1:rows (cases)
%!     want = read_error ("zlib", f, cases{k, 1});
%!     assert (strncmp (want, "h5read: dataset ", 16) && ! isempty (strfind (want, ": corrupt chunk at (1,65): ")), want);
%!     assert (isempty (cases{k, 2}) || ! isempty (strfind (want, cases{k, 2})), want);
%!     for codec = [codecs, {"fastest"}]
%!       assert ({codec{1}, read_error(codec{1}, f, cases{k, 1})}, {codec{1}, want});
%!     endfor
%!   endfor
%! unwind_protect_cleanup
%!   cleanup ();
%! end_unwind_protect

## Writes with every codec at levels 0 to 9, with and without shuffle and
## Fletcher32: the chunks decode with HDF5's filters and with zlib to the
## data written, filters in HDF5's order, the level kept.
%!test
%! w = [tempname() ".h5"];
%! unwind_protect
%!   X = reshape (sin ((1:200*150) / 300) * 50 + mod ((1:200*150) * 7, 13), 200, 150);
%!   combos = {2, false, false, "1"; 1, true, false, "2,1"; 4, false, true, "1,3";
%!             9, true, true, "2,1,3"; 6, true, true, "2,1,3"};
%!   names = {};
%!   for codec = [codecs, {"fastest"}]
%!     for k = 1:rows (combos)
%!       for cls = {"double", "int16"}
%!         loc = sprintf ("/%s_%d_%s", codec{1}, k, cls{1});
%!         h5create (w, loc, [200 150], "ChunkSize", [64 64], "Deflate", combos{k, 1}, ...
%!                   "Shuffle", combos{k, 2}, "Fletcher32", combos{k, 3}, "Datatype", cls{1});
%!         setenv ("TOLVANE_DEFLATE", codec{1});
%!         setenv ("TOLVANE_NUM_THREADS", "3");
%!         __h5write__ (w, loc, cast (X, cls{1}), [], [], []);
%!         r = __h5chunks__ ();
%!         same (r.path, "threads", loc);
%!         ## ISA-L does not encode: the fastest encoder stands in.
%!         if (any (strcmp (codec{1}, {"zlib", "libdeflate"})))
%!           same (r.deflate, codec{1}, loc);
%!         endif
%!         cleanup ();
%!         setenv ("TOLVANE_NUM_THREADS", "1");
%!         same (rd (w, loc, [], [], []), cast (X, cls{1}), loc);
%!         names{end+1} = loc;
%!         want{numel (names)} = sprintf ("%s 12 %s same", loc, combos{k, 4});
%!       endfor
%!     endfor
%!   endfor
%!   cleanup ();
%!   assert (check_chunks (w, names), strjoin (want, "\n"));
%!   levels = h5py_run (sprintf (["f = h5py.File('%s', 'r')\n" ...
%!     "print(' '.join(str(f[n].compression_opts) for n in '%s'.split()))"], w, strjoin (names, " ")));
%!   assert (str2num (levels), repmat (kron ([combos{:, 1}], [1 1]), 1, numel (codecs) + 1));
%! unwind_protect_cleanup
%!   cleanup ();
%!   unlink (w);
%! end_unwind_protect

## With TOLVANE_DEFLATE set, one thread runs the pipeline on the calling
## thread; a name of no codec of the build leaves the call to HDF5.
%!test
%! unwind_protect
%!   want = read_with ("", "1", f, "/f8_smooth_s", [], [], []);
%!   assert (want.info.reason, "one thread");
%!   for codec = {codecs{end}, "fastest"}
%!     r = read_with (codec{1}, "1", f, "/f8_smooth_s", [], [], []);
%!     assert ({r.v, r.info.path, r.info.threads}, {want.v, "threads", 1});
%!   endfor
%!   r = read_with ("nonesuch", "3", f, "/f8_smooth_s", [], [], []);
%!   assert ({r.v, r.info.path, r.info.reason}, ...
%!           {want.v, "hdf5", "TOLVANE_DEFLATE names no codec of this build: nonesuch"});
%! unwind_protect_cleanup
%!   cleanup ();
%! end_unwind_protect
