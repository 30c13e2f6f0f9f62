## -*- texinfo -*-
## @deftypefn  {} {} load @var{file}
## @deftypefnx {} {} load @var{file} @var{v1} @var{v2} @dots{}
## @deftypefnx {} {} load @var{file} -regexp @var{pattern} @dots{}
## @deftypefnx {} {@var{S} =} load (@dots{})
## Load variables from @var{file}, also from MATLAB's v7.3 MAT-files.
##
## A v7.3 MAT-file (an HDF5 file behind a 512-byte MATLAB header) is read
## by the tolvane package: all its variables, or those whose names match
## the wildcard patterns @var{v1}, @dots{} (regular expressions after
## @option{-regexp}).  Without an output they are assigned in the caller's
## workspace.  Every other file, and every call with a format option, goes
## to Octave's own @code{load} unchanged; see @code{help builtin:load}.
## @seealso{save, who, whos}
## @end deftypefn

function varargout = load (varargin)
  [file, names, regexp_mode, shown] = __tolvane_mat_args__ ("load", varargin);
  if (isempty (file))
    ## Octave's own load, evaluated where this load was called so that it
    ## assigns there and says what it says today.
    if (nargout > 0)
      [varargout{1:nargout}] = builtin ("load", varargin{:});
    else
      evalin ("caller", __tolvane_mat_call__ ("load", varargin));
    endif
    return;
  endif

  vars = __mat_load__ (file, __tolvane_mat_select__ (file, shown, names, regexp_mode));
  if (nargout > 0)
    varargout{1} = vars;
  else
    for [value, name] = vars
      assignin ("caller", name, value);
    endfor
  endif
endfunction
