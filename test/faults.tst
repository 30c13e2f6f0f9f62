## Faults of the file system and corrupted files.  Every risky call runs in a
## child Octave process, so that a crash shows up as a failed test instead of
## ending the test run.

%!function oct = child_octave ()
%!  oct = fullfile (OCTAVE_HOME (), "bin", "octave-cli");
%!  if (! exist (oct, "file"))
%!    oct = "octave-cli";
%!  endif
%!endfunction

%!## Run CODE in a child octave-cli with the module loaded from MODULE (the
%!## in-tree one when empty).  PREFIX goes before the command in the shell
%!## (limits, another user); the output is returned with stderr merged.  With
%!## BG (a shell tail that sends the command to the background) the script file
%!## is left for the caller to remove.
%!function [status, out, script] = run_child (code, prefix, module, bg)
%!  if (nargin < 3 || isempty (module))
%!    module = file_in_loadpath ("tolvane.oct");
%!  endif
%!  if (nargin < 4)
%!    bg = "";
%!  endif
%!  script = [tempname() ".m"];
%!  fid = fopen (script, "w");
%!  for fn = {"__h5create__", "__h5read__", "__h5write__", "__h5readatt__", ...
%!            "__h5writeatt__", "h5info"}
%!    fprintf (fid, "autoload ('%s', '%s');\n", fn{1}, module);
%!  endfor
%!  fprintf (fid, "e = zeros (1, 0, 'uint64');\n");
%!  fprintf (fid, "function say (tag, err)\n  printf ('%%s %%s\\n', tag, strrep (err.message, \"\\n\", ' '));\nendfunction\n");
%!  fprintf (fid, "%s\n", code);
%!  fclose (fid);
%!  system (sprintf ("chmod 0644 '%s'", script));
%!  cmd = sprintf ("%s env -u HDF5_USE_FILE_LOCKING HOME=/tmp '%s' --norc -q '%s' %s", ...
%!                 prefix, child_octave (), script, bg);
%!  if (isempty (bg))
%!    cmd = [cmd "; exit \\$?"];   # bash, not the caller's shell, reports a signal
%!  endif
%!  [status, out] = system (sprintf ("bash -c \"%s\" 2>&1", strrep (cmd, "\"", "\\\"")));
%!  if (isempty (bg))
%!    unlink (script);
%!  endif
%!endfunction

%!function lines = tagged (out, tag)
%!  parts = strsplit (out, "\n");
%!  lines = parts(strncmp (parts, [tag " "], numel (tag) + 1));
%!  lines = cellfun (@(s) s(numel (tag)+2:end), lines, "uniformoutput", false);
%!endfunction

%!function ok = try_mount (dir, opts)
%!  ok = system (sprintf ("mount -t tmpfs -o %s tmpfs '%s' >/dev/null 2>&1", opts, dir)) == 0;
%!endfunction

%!function d = scratch_dir ()
%!  d = tempname ();
%!  mkdir (d);
%!  system (sprintf ("chmod 0755 '%s'", d));
%!endfunction

%!function remove_dir (d, mounted)
%!  if (mounted)
%!    system (sprintf ("umount '%s' >/dev/null 2>&1", d));
%!  endif
%!  confirm_recursive_rmdir (false, "local");
%!  if (exist (d, "dir"))
%!    rmdir (d, "s");
%!  endif
%!endfunction

%!function h = checksum (file)
%!  h = hash ("md5", fileread (file));
%!endfunction

## A write that runs out of space: on a 4 MiB tmpfs (when mounting works here)
## and under a 4 MiB file-size limit.  The space a call needs is reserved
## first, so the failing call is refused before it changes the file.
%!test
%! for limit = {"tmpfs", "ulimit"}
%! d = scratch_dir ();
%! mounted = strcmp (limit{1}, "tmpfs") && try_mount (d, "size=4m");
%! unwind_protect
%!   if (strcmp (limit{1}, "tmpfs") && ! mounted)
%!     printf ("faults.tst: mount not available, full file system not checked\n");
%!     continue;
%!   endif
%!   f = fullfile (d, "full.h5");
%!   code = sprintf ([...
%!     "f = '%s';\n" ...
%!     "__h5create__ (f, true, '/a', uint64 ([10 10]), 'double', e, 0);\n" ...
%!     "__h5write__ (f, '/a', reshape (1:100, 10, 10), e, e, e);\n" ...
%!     "__h5writeatt__ (f, '/a', 'unit', int32 ([1 2 3]));\n" ...
%!     "__h5create__ (f, false, '/big', uint64 ([1000 1000]), 'double', e, 0);\n" ...
%!     "try\n  __h5write__ (f, '/big', ones (1000), e, e, e);\n  disp ('NOERROR');\n" ...
%!     "catch err\n  say ('ERROR', err);\nend_try_catch\n" ...
%!     "disp ('ALIVE');\n"], f);
%!   if (mounted)
%!     [status, out] = run_child (code, "");
%!   else
%!     [status, out] = run_child (code, "trap '' XFSZ; ulimit -f 4096;");
%!   endif
%!   assert (isempty (strfind (out, "NOERROR")), "%s", out);
%!   err = tagged (out, "ERROR");
%!   assert (isequal (numel (err), 1), "%s", out);
%!   assert (! isempty (strfind (err{1}, "h5write: cannot reserve")), "%s", out);
%!   assert (! isempty (strfind (out, "ALIVE")), "%s", out);
%!   assert (isequal (status, 0), "%s", out);
%!   e = zeros (1, 0, "uint64");
%!   assert (__h5read__ (f, "/a", e, e, e), reshape (1:100, 10, 10));
%!   assert (__h5readatt__ (f, "/a", "unit"), int32 ([1 2 3]));
%!   info = h5info (f);
%!   assert ({info.Datasets.Name}, {"/a", "/big"});
%!   ## The space set aside for each call is given back afterwards.
%!   st = stat (f);
%!   assert (st.blocks * 512 < st.size + 65536, "%d blocks for %d bytes", st.blocks, st.size);
%! unwind_protect_cleanup
%!   remove_dir (d, mounted);
%! end_unwind_protect
%! endfor

## Calls that only add metadata (an attribute, a dataset) on a file system that
## is already full.  HDF5 writes metadata only when the file is flushed or
## closed; a close that fails there leaves the library unable to shut down.
%!test
%! d = scratch_dir ();
%! mounted = try_mount (d, "size=4m");
%! unwind_protect
%!   if (! mounted)
%!     printf ("faults.tst: mount not available, full file system not checked\n");
%!     return;
%!   endif
%!   f = fullfile (d, "meta.h5");
%!   filler = fullfile (d, "filler");
%!   ## dd without the sanitizer runtime that make asan preloads into Octave:
%!   ## under it, dd's aligned_alloc call aborts.
%!   code = sprintf ([...
%!     "f = '%s';\n" ...
%!     "__h5create__ (f, true, '/a', uint64 ([10 10]), 'double', e, 0);\n" ...
%!     "__h5write__ (f, '/a', magic (10), e, e, e);\n" ...
%!     "__h5create__ (f, false, '/c', uint64 ([1000 1000]), 'double', uint64 ([100 100]), 0);\n" ...
%!     "__h5create__ (f, false, '/g', uint64 ([10 intmax('uint64')]), 'double', uint64 ([10 100]), 0);\n" ...
%!     "system ('env -u LD_PRELOAD dd if=/dev/zero of=%s bs=1k count=8192 2>/dev/null');\n" ...
%!     "try, __h5writeatt__ (f, '/a', 'big', rand (1, 3000)); disp ('NOERROR'); catch err, say ('ERROR', err); end\n" ...
%!     "try, __h5create__ (f, false, '/b', uint64 ([3 3]), 'double', e, 0); disp ('NOERROR'); catch err, say ('ERROR', err); end\n" ...
%!     "try, __h5write__ (f, '/c', ones (1000), e, e, e); disp ('NOERROR'); catch err, say ('ERROR', err); end\n" ...
%!     "try, __h5write__ (f, '/g', ones (10, 5000), uint64 ([1 1]), uint64 ([10 5000]), e); disp ('NOERROR'); catch err, say ('ERROR', err); end\n" ...
%!     "disp ('ALIVE');\n"], f, filler);
%!   [status, out] = run_child (code, "");
%!   unlink (filler);
%!   assert (isempty (strfind (out, "NOERROR")), "%s", out);
%!   assert (isequal (numel (tagged (out, "ERROR")), 4), "%s", out);
%!   assert (! isempty (strfind (out, "ALIVE")), "%s", out);
%!   assert (isequal (status, 0), "%s", out);
%!   e = zeros (1, 0, "uint64");
%!   assert (__h5read__ (f, "/a", e, e, e), magic (10));
%!   info = h5info (f);
%!   assert ({info.Datasets.Name}, {"/a", "/c", "/g"});
%!   assert (isempty (fieldnames (info.Datasets(1).Attributes)));
%!   ## A refused write does not grow the dataset either.
%!   assert (info.Datasets(3).Dataspace.Size, uint64 ([10 0]));
%! unwind_protect_cleanup
%!   remove_dir (d, mounted);
%! end_unwind_protect

## Writing calls on a file without write permission, by an unprivileged user.
%!test
%! d = scratch_dir ();
%! unwind_protect
%!   f = fullfile (d, "ro.h5");
%!   e = zeros (1, 0, "uint64");
%!   __h5create__ (f, true, "/a", uint64 ([3 4]), "double", e, 0);
%!   __h5write__ (f, "/a", magic (4)(1:3, :), e, e, e);
%!   __h5writeatt__ (f, "/a", "n", 4);
%!   system (sprintf ("chmod 0444 '%s'", f));
%!   module = fullfile (d, "tolvane.oct");
%!   copyfile (file_in_loadpath ("tolvane.oct"), module);
%!   system (sprintf ("chmod 0755 '%s'", module));
%!   before = checksum (f);
%!   if (getuid () == 0)
%!     prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups";
%!   else
%!     prefix = "";
%!   endif
%!   code = sprintf ([...
%!     "f = '%s';\n" ...
%!     "try, __h5write__ (f, '/a', ones (3, 4), e, e, e); disp ('NOERROR'); catch err, say ('W', err); end\n" ...
%!     "try, __h5writeatt__ (f, '/a', 'x', 1); disp ('NOERROR'); catch err, say ('W', err); end\n" ...
%!     "try, __h5create__ (f, false, '/new', uint64 ([2 2]), 'double', e, 0); disp ('NOERROR'); catch err, say ('W', err); end\n" ...
%!     "try, __h5create__ (f, true, '/new', uint64 ([2 2]), 'double', e, 0); disp ('NOERROR'); catch err, say ('C', err); end\n" ...
%!     "v = __h5read__ (f, '/a', e, e, e); printf ('READ %%d\\n', isequal (v, magic (4)(1:3, :)));\n"], f);
%!   [status, out] = run_child (code, prefix, module);
%!   assert (isequal (status, 0), "%s", out);
%!   assert (isempty (strfind (out, "NOERROR")), "%s", out);
%!   w = tagged (out, "W");
%!   assert (isequal (numel (w), 3), "%s", out);
%!   assert (all (strncmp (w, "Unable to open file", 19)), "%s", out);
%!   assert (isequal (numel (tagged (out, "C")), 1), "%s", out);
%!   assert (isequal (tagged (out, "READ"), {"1"}), "%s", out);
%!   assert (checksum (f), before);
%! unwind_protect_cleanup
%!   remove_dir (d, false);
%! end_unwind_protect

## The same calls on a read-only file system (when mounting works here).
%!test
%! d = scratch_dir ();
%! mounted = try_mount (d, "size=4m");
%! unwind_protect
%!   if (! mounted)
%!     printf ("faults.tst: mount not available, read-only file system not checked\n");
%!     return;
%!   endif
%!   f = fullfile (d, "rofs.h5");
%!   e = zeros (1, 0, "uint64");
%!   __h5create__ (f, true, "/a", uint64 ([2 5]), "int16", e, 0);
%!   __h5write__ (f, "/a", int16 ([1:5; 6:10]), e, e, e);
%!   assert (system (sprintf ("mount -o remount,ro '%s' >/dev/null 2>&1", d)), 0);
%!   before = checksum (f);
%!   code = sprintf ([...
%!     "f = '%s';\n" ...
%!     "try, __h5write__ (f, '/a', int16 (ones (2, 5)), e, e, e); disp ('NOERROR'); catch err, say ('W', err); end\n" ...
%!     "try, __h5writeatt__ (f, '/', 'x', 1); disp ('NOERROR'); catch err, say ('W', err); end\n" ...
%!     "try, __h5create__ (f, false, '/new', uint64 ([2 2]), 'double', e, 0); disp ('NOERROR'); catch err, say ('W', err); end\n" ...
%!     "try, __h5create__ (f, true, '/new', uint64 ([2 2]), 'double', e, 0); disp ('NOERROR'); catch err, say ('C', err); end\n"], f);
%!   [status, out] = run_child (code, "");
%!   assert (isequal (status, 0), "%s", out);
%!   assert (isempty (strfind (out, "NOERROR")), "%s", out);
%!   w = tagged (out, "W");
%!   assert (isequal (numel (w), 3), "%s", out);
%!   assert (all (strncmp (w, "Unable to open file", 19)), "%s", out);
%!   assert (isequal (numel (tagged (out, "C")), 1), "%s", out);
%!   assert (checksum (f), before);
%!   assert (__h5read__ (f, "/a", e, e, e), int16 ([1:5; 6:10]));
%! unwind_protect_cleanup
%!   remove_dir (d, mounted);
%! end_unwind_protect

## One process writes while another one reads the same file.
%!test
%! d = scratch_dir ();
%! unwind_protect
%!   f = fullfile (d, "shared.h5");
%!   e = zeros (1, 0, "uint64");
%!   __h5create__ (f, true, "/d", uint64 ([40 40]), "double", e, 0);
%!   __h5write__ (f, "/d", zeros (40), e, e, e);
%!   done = fullfile (d, "writer.status");
%!   ready = fullfile (d, "reader.ready");
%!   wout = fullfile (d, "writer.out");
%!   writer = sprintf ([...
%!     "f = '%s'; ok = 0; last = 0;\n" ...
%!     "for i = 1:3000\n  if (exist ('%s', 'file')), break; end\n  pause (0.01);\nendfor\n" ...
%!     "for k = 1:1500\n" ...
%!     "  try\n    __h5write__ (f, '/d', k * ones (40), e, e, e); ok++; last = k;\n" ...
%!     "  catch err\n    say ('WERR', err);\n  end_try_catch\n" ...
%!     "  if (mod (k, 50) == 0)\n" ...
%!     "    try, __h5writeatt__ (f, '/d', 'k', k); catch err, say ('WERR', err); end\n" ...
%!     "  endif\n" ...
%!     "endfor\n" ...
%!     "printf ('WRITER %%d %%d\\n', ok, last);\n"], f, ready);
%!   [~, ~, wscript] = run_child (writer, "(", "", sprintf ("> '%s' 2>&1; echo $? > '%s.tmp'; mv '%s.tmp' '%s') </dev/null >/dev/null 2>&1 &", wout, done, done, done));
%!   reader = sprintf ([...
%!     "f = '%s'; torn = 0; n = 0;\n" ...
%!     "ok = isequal (__h5read__ (f, '/d', e, e, e), zeros (40));\n" ...
%!     "fclose (fopen ('%s', 'w'));\n" ...
%!     "while (! exist ('%s', 'file') && n < 100000)\n" ...
%!     "  n++;\n" ...
%!     "  try\n    v = __h5read__ (f, '/d', e, e, e);\n" ...
%!     "    if (isequal (size (v), [40 40]) && all (v(:) == v(1))), ok++; else, torn++; end\n" ...
%!     "  catch err\n    say ('RERR', err);\n  end_try_catch\n" ...
%!     "  if (mod (n, 20) == 0)\n" ...
%!     "    try, h5info (f); catch err, say ('RERR', err); end\n" ...
%!     "  endif\n" ...
%!     "endwhile\n" ...
%!     "printf ('READER %%d %%d\\n', ok, torn);\n"], f, ready, done);
%!   [status, rout] = run_child (reader, "");
%!   assert (isequal (status, 0), "%s", rout);
%!   for i = 1:3000
%!     if (exist (done, "file"))
%!       break;
%!     endif
%!     pause (0.1);
%!   endfor
%!   assert (strtrim (fileread (done)), "0");
%!   out = fileread (wout);
%!   w = str2num (tagged (out, "WRITER"){1});
%!   r = str2num (tagged (rout, "READER"){1});
%!   assert (w(1) > 0, "%s", out);
%!   assert (r(1) > 0, "%s", rout);
%!   assert (isequal (r(2), 0), "%s", rout);
%!   errs = [tagged(out, "WERR"), tagged(rout, "RERR")];
%!   assert (all (cellfun (@(s) numel (strtrim (s)) > 0, errs)));
%!   assert (__h5read__ (f, "/d", e, e, e), w(2) * ones (40));
%!   h5info (f);
%! unwind_protect_cleanup
%!   unlink (wscript);
%!   remove_dir (d, false);
%! end_unwind_protect

## A corrupted file claiming datasets and an attribute far larger than memory.
%!test
%! f = fixture ("faults_huge.h5");
%! code = sprintf ([...
%!   "f = '%s';\n" ...
%!   "for loc = {'/huge_contig', '/huge_chunk', '/wrap', '/overflow'}\n" ...
%!   "  try, v = __h5read__ (f, loc{1}, e, e, e); printf ('NOERROR %%s\\n', loc{1}); catch err, say ('ERR', err); end\n" ...
%!   "endfor\n" ...
%!   "try, v = __h5readatt__ (f, '/small', 'big'); disp ('NOERROR big'); catch err, say ('ERR', err); end\n" ...
%!   "try, v = __h5read__ (f, '/huge_chunk', uint64 (1), uint64 (3), uint64 (1)); printf ('PART %%d\\n', isequal (v, [0 0 0])); catch err, say ('PARTERR', err); end\n" ...
%!   "try, h5info (f); catch err, say ('INFOERR', err); end\n" ...
%!   "printf ('SMALL %%d\\n', isequal (__h5read__ (f, '/small', e, e, e), 1:4));\n"], f);
%! ## make asan preloads a sanitizer whose shadow memory cannot live under
%! ## ulimit -v: there its allocator has the same limit instead.
%! limit = "ulimit -v 8388608;";
%! if (! isempty (strfind (getenv ("LD_PRELOAD"), "libasan")))
%!   limit = "";
%! endif
%! [status, out] = run_child (code, limit);
%! assert (isequal (status, 0), "%s", out);
%! assert (isempty (strfind (out, "NOERROR")), "%s", out);
%! err = tagged (out, "ERR");
%! assert (isequal (numel (err), 5), "%s", out);
%! assert (all (cellfun (@(s) numel (strtrim (s)) > 0, err)), "%s", out);
%! part = tagged (out, "PART");
%! assert (isempty (part) || strcmp (part{1}, "1"), "%s", out);
%! assert (isequal (tagged (out, "SMALL"), {"1"}), "%s", out);

## A valid file with 20,000 nested groups: h5info describes it or fails with a
## clean error, and does not exhaust the stack.
%!test
%! f = fixture ("faults_deep.h5");
%! code = sprintf ([...
%!   "try, s = h5info ('%s'); disp ('DESCRIBED'); catch err, say ('ERR', err); end\n" ...
%!   "disp ('ALIVE');\n"], f);
%! [status, out] = run_child (code, "");
%! assert (isequal (status, 0), "%s", out);
%! assert (! isempty (strfind (out, "ALIVE")), "%s", out);

## A corrupted file whose number type, string characters and chunks would make
## HDF5 convert or copy past its buffers: every read and write is refused.
%!test
%! f = [tempname() ".h5"];
%! copyfile (fixture ("faults_types.h5"), f);
%! unwind_protect
%!   code = sprintf ([...
%!     "f = '%s';\n" ...
%!     "locs = {'/int_wide', '/vs_bad', '/chunk_big'};\n" ...
%!     "vals = {int32([4 5 6]), {'x', 'y'}, ones(1, 1000)};\n" ...
%!     "for k = 1:3\n" ...
%!     "  try, v = __h5read__ (f, locs{k}, e, e, e); printf ('NOERROR %%s\\n', locs{k}); catch err, say ('ERR', err); end\n" ...
%!     "  try, __h5write__ (f, locs{k}, vals{k}, e, e, e); printf ('NOERROR %%s\\n', locs{k}); catch err, say ('ERR', err); end\n" ...
%!     "endfor\n" ...
%!     "try, s = h5info (f); printf ('INFO %%s\\n', strjoin (sort ({s.Datasets.Name}), ' ')); catch err, say ('INFOERR', err); end\n" ...
%!     "n = 0; me = canonicalize_file_name (f);\n" ...
%!     "for d = readdir ('/proc/self/fd')', [l, e] = readlink (['/proc/self/fd/' d{1}]); n += (e == 0 && strcmp (l, me)); end\n" ...
%!     "printf ('FDS %%d\\n', n);\n"], f);
%!   [status, out] = run_child (code, "");
%!   assert (isequal (status, 0), "%s", out);
%!   assert (isempty (strfind (out, "NOERROR")), "%s", out);
%!   err = tagged (out, "ERR");
%!   assert (isequal (numel (err), 6), "%s", out);
%!   own = ! cellfun (@isempty, regexp (err, "^h5(read|write): dataset /"));
%!   if (compare_versions (hdf5_version (), "1.14.0", "<"))
%!     assert (all (own), "%s", out);
%!   else
%!     ## HDF5 1.14 and later check the bit layout of a number type when the
%!     ## dataset is opened, and refuse it before the module sees it: a clean
%!     ## Octave error of any text.
%!     assert (all (own | ! cellfun (@isempty, regexp (err, "\\S"))), "%s", out);
%!   endif
%!   assert (isequal (tagged (out, "FDS"), {"0"}), "%s", out);
%!   if (compare_versions (hdf5_version (), "1.14.0", "<") || isempty (tagged (out, "INFOERR")))
%!     assert (isequal (tagged (out, "INFO"), {"/chunk_big /int_wide /vs_bad"}), "%s", out);
%!   endif
%! unwind_protect_cleanup
%!   unlink (f);
%! end_unwind_protect
