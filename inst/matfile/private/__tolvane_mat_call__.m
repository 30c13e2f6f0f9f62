## -*- texinfo -*-
## @deftypefn {} {@var{cmd} =} __tolvane_mat_call__ (@var{fcn}, @var{args})
## Undocumented internal function.
## @end deftypefn

## The text of a call of Octave's own FCN with the string arguments ARGS,
## for evalin: each argument is written as char () of its codes, which
## keeps quotes, newlines and any other byte as they are.  A statement
## (ending in a semicolon) unless VALUE is set.
function cmd = __tolvane_mat_call__ (fcn, args, value = false)
  parts = cell (1, numel (args));
  for k = 1:numel (args)
    a = args{k};
    if (! ischar (a) || rows (a) > 1)
      error ("%s: arguments must be strings", fcn);
    endif
    parts{k} = sprintf (", char ([%s])", sprintf ("%d ", double (a)));
  endfor
  cmd = sprintf ("builtin ('%s'%s)", fcn, [parts{:}]);
  if (! value)
    cmd(end+1) = ";";
  endif
endfunction
