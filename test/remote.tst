## Remote files over HTTP: the fixtures served by test/lib/range_server.py on
## 127.0.0.1 read as the local files do, through the parallel range path or
## the module's file driver, with every failure of a network giving a clear error, and
## the signed path checked by the server's own Signature Version 4 check.

%!shared dir, port, pid, s3port, s3pid, url, KEY, SECRET
%! dir = getenv ("TOLVANE_FIXTURES");
%! [port, pid] = range_server (dir);
%! KEY = "AKIDREMOTETEST";
%! SECRET = "s3cr3t/REMOTE+key";
%! [s3port, s3pid] = range_server (dir, sprintf ("--s3 %s:%s:eu-west-2 --bucket bkt", KEY, SECRET));
%! url = @(name) sprintf ("http://127.0.0.1:%d/%s", port, name);

%!function v = attempt (f)
%!  try
%!    v = {f()};
%!  catch
%!    v = "error";
%!  end_try_catch
%!endfunction

%!function paths = datasets_of (g)
%!  paths = {};
%!  for k = 1:numel (g.Datasets)
%!    paths{end+1} = [regexprep(g.Name, '/$', '') "/" g.Datasets(k).Name];
%!  endfor
%!  for k = 1:numel (g.Groups)
%!    paths = [paths, datasets_of(g.Groups(k))];
%!  endfor
%!endfunction

%!function ok = raises (f, pattern, loc)
%!  try
%!    f ();
%!  catch e
%!    ok = ! isempty (regexp (e.message, pattern, "once"));
%!    if (! ok)
%!      error ("%s: unexpected error: %s", loc, e.message);
%!    endif
%!    return;
%!  end_try_catch
%!  error ("%s: no error", loc);
%!endfunction

%!function with_env (names, values, body)
%!  old = cellfun (@getenv, names, "UniformOutput", false);
%!  unwind_protect
%!    for k = 1:numel (names)
%!      if (isempty (values{k}))
%!        unsetenv (names{k});
%!      else
%!        setenv (names{k}, values{k});
%!      endif
%!    endfor
%!    body ();
%!  unwind_protect_cleanup
%!    for k = 1:numel (names)
%!      if (isempty (old{k}))
%!        unsetenv (names{k});
%!      else
%!        setenv (names{k}, old{k});
%!      endif
%!    endfor
%!  end_unwind_protect
%!endfunction

## Every dataset of files with every datatype class reads remotely as it
## reads locally, and fails where the local read fails.
%!testif HAVE_HDF5
%! files = {"core.h5", {"/num", "/shape", "/be", "/odd", "/bad", "/g"};
%!          "composite.h5", {"/"}; "strings.h5", {"/"}; "remote.h5", {"/"}};
%! for f = files'
%!   name = f(1);
%!   loc = fullfile (dir, name{1});
%!   paths = cellfun (@(g) datasets_of (h5info (loc, g)), f{2}, "UniformOutput", false);
%!   for p = [paths{:}]
%!     want = attempt (@() h5read (loc, p{1}));
%!     got = attempt (@() h5read (url (name{1}), p{1}));
%!     assert (isequaln (got, want), "%s %s", name{1}, p{1});
%!   endfor
%! endfor

## The parallel range path takes chunked and contiguous data, whole and in
## hyperslabs with strides, also after a user block; conversions and data of
## a few chunks take the driver.
%!testif HAVE_HDF5
%! sel = {{}, {[3 5], [200 290]}, {[2 1], [70 33], [3 9]}, {[1 7], [5 42], [50 7]}, ...
%!        {[150 1], [61 300], [1 1]}};
%! cases = {"remote.h5", "/gz", "http"; "remote.h5", "/gzf", "http";
%!          "remote.h5", "/contig", "http"; "remote_ub.h5", "/gz", "http";
%!          "remote_ub.h5", "/contig", "http"; "remote.h5", "/plain", "http";
%!          "remote.h5", "/be", "hdf5"};
%! for c = cases'
%!   for s = 1:numel (sel)
%!     want = h5read (fullfile (dir, c{1}), c{2}, sel{s}{:});
%!     got = h5read (url (c{1}), c{2}, sel{s}{:});
%!     r = __h5chunks__ ();
%!     assert (isequal (got, want), "%s %s selection %d", c{1}, c{2}, s);
%!     if (s <= 2)
%!       assert (strcmp (r.path, c{3}), "%s %s selection %d: %s %s", c{1}, c{2}, s, r.path, r.reason);
%!     endif
%!   endfor
%! endfor
%! assert (h5read (url ("remote.h5"), "/small"), h5read (fullfile (dir, "remote.h5"), "/small"));
%! assert (__h5chunks__ ().reason, "too small");

## A file whose metadata is spread over more blocks than the driver keeps
## reads as the local file, also what was read before the cache started
## again.
%!testif HAVE_HDF5
%! loc = fullfile (dir, "scattered.h5");
%! assert (isequal (h5info (url ("scattered.h5")), h5info (loc)));
%! for k = [0 150 299 0]
%!   name = sprintf ("/d%03d", k);
%!   assert (h5read (url ("scattered.h5"), name, 7491, 10), repmat (k + 0.25, 10, 1));
%! endfor

## An external link of a remote file leads to a remote file beside it; a
## link to a local path is not followed from a remote file.
%!testif HAVE_HDF5
%! want = h5read (fullfile (dir, "remote.h5"), "/gz");
%! assert (h5read (fullfile (dir, "links.h5"), "/abs"), want);
%! assert (h5read (url ("links.h5"), "/rel"), want);
%! assert (raises (@() h5read (url ("links.h5"), "/abs"), "Unable to open", "abs"));

## One connection reads as sixteen do; one thread still fetches the
## chunks in parallel.
%!testif HAVE_HDF5
%! want = h5read (fullfile (dir, "remote.h5"), "/gz");
%! with_env ({"TOLVANE_HTTP_CONNECTIONS"}, {"1"}, @() assert (h5read (url ("remote.h5"), "/gz"), want));
%! with_env ({"TOLVANE_NUM_THREADS"}, {"1"}, @() assert (h5read (url ("remote.h5"), "/gz"), want));
%! r = __h5chunks__ ();
%! assert ({r.path, r.threads}, {"http", 1});

## Attributes, h5info and h5disp.
%!testif HAVE_HDF5
%! for name = {"attrs.h5", "remote.h5"}
%!   loc = fullfile (dir, name{1});
%!   info = h5info (loc);
%!   objs = [{"/"}, datasets_of(info)];
%!   for o = objs
%!     oi = h5info (loc, o{1});
%!     if (isempty (oi.Attributes))
%!       continue;
%!     endif
%!     for a = fieldnames (oi.Attributes)'
%!       want = attempt (@() h5readatt (loc, o{1}, a{1}));
%!       got = attempt (@() h5readatt (url (name{1}), o{1}, a{1}));
%!       assert (isequaln (got, want), "%s %s %s", name{1}, o{1}, a{1});
%!     endfor
%!   endfor
%! endfor
%! for name = {"remote.h5", "attrs.h5", "info_order.h5"}
%!   loc = fullfile (dir, name{1});
%!   want = h5info (loc);
%!   assert (isequal (h5info (url (name{1})), want), name{1});
%! endfor
%! for name = {"walk_rich.h5", "remote.h5", "info_walk.h5"}
%!   loc = fullfile (dir, name{1});
%!   text_local = strsplit (evalc ("h5disp (loc)"), "\n");
%!   text_remote = strsplit (evalc ("h5disp (url (name{1}))"), "\n");
%!   assert (text_remote{1}, ["HDF5 " url(name{1})]);
%!   assert (text_remote(2:end), text_local(2:end));
%! endfor
%! assert (h5info (url ("remote.h5"), "/gz"), h5info (fullfile (dir, "remote.h5"), "/gz"));

## Writing functions refuse remote locations, naming them without
## credentials.
%!test
%! u = sprintf ("https://user:PASSWORD@127.0.0.1:%d/remote.h5?X-Amz-Credential=QUERYKEY", port);
%! calls = {@() h5write (u, "/gz", 1), @() h5create (u, "/n", 3), ...
%!          @() h5writeatt (u, "/", "a", 1), @() h5create ("s3://b/k.h5", "/n", 3)};
%! for k = 1:numel (calls)
%!   try
%!     calls{k} ();
%!     error ("no error");
%!   catch e
%!     assert (! isempty (strfind (e.message, "remote files are read-only")), e.message);
%!     assert (isempty (strfind (e.message, "PASSWORD")) && isempty (strfind (e.message, "QUERYKEY")));
%!   end_try_catch
%! endfor
%! assert (raises (@() __h5write__ (url ("remote.h5"), "/gz", 1, [], [], []), "remote locations are read-only", "__h5write__"));

## Every failure of a network gives an error naming the location and what
## the server did, and the session reads on afterwards.
%!testif HAVE_HDF5
%! [dead, dpid] = range_server (dir);
%! kill (dpid, 15);
%! pause (0.5);
%! u = @(modes) url (["f/" modes "/remote.h5"]);
%! cases = {sprintf("http://127.0.0.1:%d/remote.h5", dead), "Could not connect|Failed to connect|Couldn't connect";
%!          u("403"), "remote.h5: bytes 0-262143: HTTP status 403 \\(access denied\\)";
%!          url("missing.h5"), "missing.h5: bytes 0-262143: HTTP status 404 \\(not found\\)";
%!          u("norange"), "ignored the byte range .*HTTP status 200";
%!          u("hang"), "remote.h5: bytes 0-262143: .*(Timeout|timed out)";
%!          u("500"), "HTTP status 500, after 4 tries";
%!          u("short"), "shorter than asked"};
%! with_env ({"TOLVANE_HTTP_TIMEOUT"}, {"1"}, @() ...
%!   cellfun (@(loc, msg) ...
%!     assert (raises (@() h5read (loc, "/gz"), msg, loc)), cases(:,1), cases(:,2)));
%! ## The deadline bounds all requests of a call, the open's and the data's.
%! ## (In remote_ub.h5 the metadata of /gz lies in the first block: HDF5
%! ## 1.10.8 leaks objects when a dataset's open itself fails.)
%! with_env ({"TOLVANE_HTTP_DEADLINE"}, {"1"}, @() ...
%!   assert (raises (@() h5read (url ("f/lat=600/remote_ub.h5"), "/gz"), ...
%!                   "no complete answer within the time allowed for the call", "deadline")));
%! ## Failures after the open, in reads of the file driver (the conversion
%! ## of /be takes it), name the location and the status as well.
%! late = {"from=2,403", "HTTP status 403 \\(access denied\\)";
%!         "from=2,500", "HTTP status 500, after 4 tries";
%!         "from=2,short", "the response was shorter than asked"};
%! for k = 1:rows (late)
%!   loc = u(late{k,1});
%!   assert (raises (@() h5read (loc, "/be"), ["remote file " strrep(loc, ".", "\\.") ": bytes \\d+-\\d+: " late{k,2}], loc));
%! endfor
%! assert (h5read (url ("remote.h5"), "/gz"), h5read (fullfile (dir, "remote.h5"), "/gz"));


## 500 answers and reset connections are retried; a slow server is read.
%!testif HAVE_HDF5
%! want = h5read (fullfile (dir, "remote.h5"), "/gz");
%! for modes = {"500first", "reset", "lat=30"}
%!   assert (isequal (h5read (url (["f/" modes{1} "/remote.h5"]), "/gz"), want), modes{1});
%!   assert (__h5chunks__ ().path, "http");
%! endfor

## s3:// locations at a path-style endpoint, signed with the credentials of
## the environment or of the profile files; the region comes from
## AWS_REGION, else AWS_DEFAULT_REGION, else the profile.  Wrong or missing
## credentials give the server's 403, and no message holds a credential.
%!testif HAVE_HDF5
%! want = h5read (fullfile (dir, "remote.h5"), "/gz");
%! creds = [tempname() ".ini"];
%! conf = [tempname() ".ini"];
%! fid = fopen (creds, "w");
%! fprintf (fid, "[default]\naws_access_key_id = NOPE\naws_secret_access_key = NOPE\n");
%! fprintf (fid, "[other]\naws_access_key_id = %s\naws_secret_access_key = %s\n", KEY, SECRET);
%! fclose (fid);
%! fid = fopen (conf, "w");
%! fprintf (fid, "[profile other]\nregion = eu-west-2\n");
%! fclose (fid);
%! names = {"AWS_ENDPOINT_URL", "AWS_ACCESS_KEY_ID", "AWS_SECRET_ACCESS_KEY", ...
%!          "AWS_SESSION_TOKEN", "AWS_REGION", "AWS_DEFAULT_REGION", "AWS_PROFILE", ...
%!          "AWS_SHARED_CREDENTIALS_FILE", "AWS_CONFIG_FILE"};
%! ep = sprintf ("http://127.0.0.1:%d/", s3port);
%! good = {{ep, KEY, SECRET, "", "eu-west-2", "", "", creds, conf}, ...
%!         {ep, KEY, SECRET, "", "", "eu-west-2", "", creds, conf}, ...
%!         {ep, "", "", "", "", "", "other", creds, conf}};
%! bad = {{ep, KEY, "wrong", "", "eu-west-2", "", "", creds, conf}, ...
%!        {ep, KEY, SECRET, "", "us-west-1", "eu-west-2", "", creds, conf}, ...
%!        {ep, KEY, SECRET, "", "", "", "", "/nonexistent", "/nonexistent"}, ...
%!        {ep, "", "", "", "eu-west-2", "", "", creds, conf}, ...
%!        {ep, "", "", "", "eu-west-2", "", "", "/nonexistent", "/nonexistent"}};
%! unwind_protect
%!   for k = 1:numel (good)
%!     with_env (names, good{k}, @() assert (h5read ("s3://bkt/remote.h5", "/gz"), want));
%!     assert (__h5chunks__ ().path, "http");
%!     with_env (names, good{k}, @() assert (h5readatt ("s3://bkt/remote.h5", "/", "text"), "remote text"));
%!   endfor
%!   for k = 1:numel (bad)
%!     try
%!       with_env (names, bad{k}, @() h5read ("s3://bkt/remote.h5", "/gz"));
%!       error ("no error for case %d", k);
%!     catch e
%!       assert (! isempty (strfind (e.message, "s3://bkt/remote.h5: bytes 0-262143: HTTP status 403")), e.message);
%!       assert (isempty (strfind (e.message, SECRET)) && isempty (strfind (e.message, KEY)));
%!     end_try_catch
%!   endfor
%!   assert (raises (@() with_env (names, {ep, "x", "", "", "", "", "", "", ""}, @() h5info ("s3://bkt/remote.h5")),
%!                   "AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY must be set together", "half a key"));
%!   assert (raises (@() h5info ("s3://bkt"), "not of the form s3://BUCKET/KEY", "no key"));
%!   ## A session token is signed and sent with every request; a server
%!   ## that wants one refuses a request without it or with another.
%!   [tport, tpid] = range_server (dir, sprintf ("--s3 %s:%s:eu-west-2:TOKEN-of-session --bucket bkt", KEY, SECRET));
%!   tep = sprintf ("http://127.0.0.1:%d/", tport);
%!   with_env (names, {tep, KEY, SECRET, "TOKEN-of-session", "eu-west-2", "", "", creds, conf}, ...
%!             @() assert (h5read ("s3://bkt/remote.h5", "/gz"), want));
%!   assert (__h5chunks__ ().path, "http");
%!   for tok = {"", "TOKEN-other"}
%!     try
%!       with_env (names, {tep, KEY, SECRET, tok{1}, "eu-west-2", "", "", creds, conf}, ...
%!                 @() h5read ("s3://bkt/remote.h5", "/gz"));
%!       error ("no error");
%!     catch e
%!       assert (! isempty (strfind (e.message, "HTTP status 403")), e.message);
%!       assert (isempty (strfind (e.message, "TOKEN-")));
%!     end_try_catch
%!   endfor
%!   kill (tpid, 15);
%! unwind_protect_cleanup
%!   unlink (creds);
%!   unlink (conf);
%! end_unwind_protect

## User information in a URL goes to the server as the user's, and is
## never shown; an empty or tiny file is refused as the local one is.
%!testif HAVE_HDF5
%! d = tempname ();
%! mkdir (d);
%! unwind_protect
%!   copyfile (fullfile (dir, "remote.h5"), d);
%!   fclose (fopen (fullfile (d, "empty.h5"), "w"));
%!   fid = fopen (fullfile (d, "tiny.h5"), "w");
%!   fputs (fid, "tiny");
%!   fclose (fid);
%!   [p2, pid2] = range_server (d);
%!   u = sprintf ("http://user:PASSWORD@127.0.0.1:%d/remote.h5", p2);
%!   assert (h5read (u, "/gz"), h5read (fullfile (d, "remote.h5"), "/gz"));
%!   assert (h5readatt (u, "/", "text"), "remote text");
%!   for f = {"empty.h5", "tiny.h5"}
%!     try
%!       h5info (fullfile (d, f{1}));
%!     catch e
%!       want = strrep (e.message, fullfile (d, f{1}), sprintf ("http://127.0.0.1:%d/%s", p2, f{1}));
%!     end_try_catch
%!     try
%!       h5info (sprintf ("http://user:PASSWORD@127.0.0.1:%d/%s", p2, f{1}));
%!       error ("no error");
%!     catch e
%!       assert (e.message, want);
%!     end_try_catch
%!   endfor
%!   kill (pid2, 15);
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (d, "s");
%! end_unwind_protect

%!test
%! kill (pid, 15);
%! kill (s3pid, 15);
