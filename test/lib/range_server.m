## -*- texinfo -*-
## @deftypefn {} {[@var{port}, @var{pid}] =} range_server (@var{root}, @var{extra})
## Start test/lib/range_server.py on 127.0.0.1 serving the directory
## @var{root}, with the further options @var{extra} (a string), and return
## its port and process id.  The server stops by itself after five minutes or
## 20000 requests; stop it sooner with @code{kill (@var{pid})}.
## @end deftypefn
function [port, pid] = range_server (root, extra = "")
  script = fullfile (fileparts (mfilename ("fullpath")), "range_server.py");
  port_file = [tempname() ".port"];
  cmd = sprintf (["/usr/bin/python3 '%s' --root '%s' --port-file '%s' " ...
                  "--max-seconds 300 --max-requests 20000 %s >/dev/null 2>&1 & echo $!"],
                 script, root, port_file, extra);
  [status, out] = system (cmd);
  pid = str2double (out);
  if (status != 0 || isnan (pid))
    error ("range_server: could not start the server");
  endif
  for k = 1:200
    if (exist (port_file, "file"))
      port = str2double (fileread (port_file));
      unlink (port_file);
      return;
    endif
    pause (0.05);
  endfor
  kill (pid, 15);
  error ("range_server: the server did not start within 10 s");
endfunction
