## v7.3 MAT-files at remote locations: load, who -file and whos -file of a
## file written by save -v7.3 and served by test/lib/range_server.py on
## 127.0.0.1 give what they give for the local file; anything that is not a
## v7.3 MAT-file, and save to a remote location, give clear errors.

%!shared dir, port, pid, url, want, matdir, added
%! ## The package's MAT-file functions, which another test file may have
%! ## taken off the path.
%! matdir = fullfile (pwd (), "inst", "matfile");
%! added = ! any (strcmp (matdir, strsplit (path (), pathsep ())));
%! if (added)
%!   w = warning ("off", "Octave:shadowed-function");
%!   addpath (matdir);
%!   warning (w);
%! endif
%! dir = tempname ();
%! mkdir (dir);
%! mkdir (fullfile (dir, "bkt"));
%! x = reshape (mod (0:299999, 977), 600, 500);
%! c = {int8([1 -2 3]), "text", {2+3i}};
%! s = struct ("a", {1, "two"}, "b", single (pi));
%! save ("-v7.3", fullfile (dir, "v73.mat"), "x", "c", "s");
%! copyfile (fullfile (dir, "v73.mat"), fullfile (dir, "bkt", "v73.mat"));
%! h5create (fullfile (dir, "plain.h5"), "/d", [10 100]);
%! h5write (fullfile (dir, "plain.h5"), "/d", ones (10, 100));
%! fclose (fopen (fullfile (dir, "empty.mat"), "w"));
%! fid = fopen (fullfile (dir, "notes.txt"), "w");
%! fputs (fid, repmat ("not a MAT-file\n", 1, 100));
%! fclose (fid);
%! want = load (fullfile (dir, "v73.mat"));
%! [port, pid] = range_server (dir);
%! url = @(name) sprintf ("http://127.0.0.1:%d/%s", port, name);

## load as a command and as a function, with a selection, and the listings.
%!testif HAVE_HDF5
%! u = url ("v73.mat");
%! assert (load (u), want);
%! assert (load (u, "x"), struct ("x", want.x));
%! assert (load (u, "-regexp", '^[cs]$'), rmfield (want, "x"));
%! eval (sprintf ("load %s c", u));
%! assert (c, want.c);
%! assert (who ("-file", u), who ("-file", fullfile (dir, "v73.mat")));
%! remote = whos ("-file", u);
%! local = whos ("-file", fullfile (dir, "v73.mat"));
%! assert (rmfield (remote, "nesting"), rmfield (local, "nesting"));

## What is printed and warned names the location without its query, which
## may hold credentials.
%!testif HAVE_HDF5
%! u = sprintf ("http://127.0.0.1:%d/v73.mat?X-Amz-Credential=QUERYKEY", port);
%! shown = url ("v73.mat");
%! lastwarn ("");
%! assert (load (u, "x", "nothing"), struct ("x", want.x));
%! assert (lastwarn (), ["load: " shown ": no variable matches 'nothing'"]);
%! out = [evalc("whos ('-file', u)"), evalc("who ('-file', u)")];
%! assert (numel (strfind (out, ["Variables in the file " shown ":"])), 2);
%! assert (isempty (strfind (out, "QUERYKEY")));
%! assert ({whos("-file", u).nesting}, repmat ({struct("function", shown, "level", 1)}, 1, 3));

## s3:// at a path-style endpoint, read anonymously.
%!testif HAVE_HDF5
%! names = {"AWS_ENDPOINT_URL", "AWS_ACCESS_KEY_ID", "AWS_SECRET_ACCESS_KEY", ...
%!          "AWS_SESSION_TOKEN", "AWS_PROFILE", "AWS_SHARED_CREDENTIALS_FILE", ...
%!          "AWS_CONFIG_FILE"};
%! old = cellfun (@getenv, names, "UniformOutput", false);
%! unwind_protect
%!   cellfun (@unsetenv, names);
%!   setenv ("AWS_ENDPOINT_URL", url (""));
%!   setenv ("AWS_SHARED_CREDENTIALS_FILE", "/nonexistent");
%!   setenv ("AWS_CONFIG_FILE", "/nonexistent");
%!   assert (load ("s3://bkt/v73.mat", "s"), struct ("s", want.s));
%! unwind_protect_cleanup
%!   for k = 1:numel (names)
%!     if (isempty (old{k}))
%!       unsetenv (names{k});
%!     else
%!       setenv (names{k}, old{k});
%!     endif
%!   endfor
%! end_unwind_protect

## A remote name is never looked up on disk: no NAME.mat, no load path.
## Whatever is not a v7.3 MAT-file is refused with the location named, and
## nothing but the server is asked; save to a remote location is refused.
%!test
%! cases = {"load", @() load (url ("plain.h5")), "is not a v7.3 MAT-file";
%!          "load", @() load (url ("notes.txt")), "is not a v7.3 MAT-file";
%!          "whos", @() whos ("-file", url ("notes.txt")), "is not a v7.3 MAT-file";
%!          "load", @() load (url ("empty.mat")), "is not a v7.3 MAT-file";
%!          "who", @() who ("-file", url ("v73")), "HTTP status 404"};
%! for k = 1:rows (cases)
%!   try
%!     cases{k,2} ();
%!     error ("no error for case %d", k);
%!   catch e
%!     assert (strncmp (e.message, [cases{k,1} ": "], numel (cases{k,1}) + 2), e.message);
%!     assert (! isempty (strfind (e.message, cases{k,3})), e.message);
%!     assert (! isempty (strfind (e.message, sprintf ("127.0.0.1:%d/", port))), e.message);
%!   end_try_catch
%! endfor
%! x = 1;
%! u = sprintf ("https://user:PASSWORD@127.0.0.1:%d/new.mat?X-Amz-Credential=QUERYKEY", port);
%! for fmt = {"-v7.3", "-v7", "-text"}
%!   try
%!     save (fmt{1}, u, "x");
%!     error ("no error");
%!   catch e
%!     assert (e.message, sprintf ("save: https://127.0.0.1:%d/new.mat is a remote location; remote files are read-only", port));
%!   end_try_catch
%! endfor
%! assert (! exist (fullfile (dir, "new.mat"), "file"));

%!test
%! kill (pid, 15);
%! if (added)
%!   rmpath (matdir);
%! endif
%! confirm_recursive_rmdir (false, "local");
%! rmdir (dir, "s");
