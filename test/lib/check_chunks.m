## -*- texinfo -*-
## @deftypefn {} {@var{out} =} check_chunks (@var{file}, @var{names})
## Decode every stored chunk of the datasets @var{names} (a cell of paths) in
## @var{file} by hand with Python's zlib (test/lib/check_chunks.py) and return
## its lines: name, number of chunks, filter ids in order, and "same" when
## every chunk holds what HDF5's own filters read.
## @end deftypefn
function out = check_chunks (file, names)
  script = fullfile (fileparts (mfilename ("fullpath")), "check_chunks.py");
  cmd = sprintf ("/usr/bin/python3 %s %s%s 2>&1", script, file, sprintf (" %s", names{:}));
  [status, out] = system (cmd);
  if (status != 0)
    error ("check_chunks: python failed:\n%s", out);
  endif
  out = strtrim (out);
endfunction
