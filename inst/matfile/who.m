## -*- texinfo -*-
## @deftypefn  {} {} who
## @deftypefnx {} {} who -file @var{file} @var{pattern} @dots{}
## @deftypefnx {} {@var{C} =} who (@dots{})
## List variables, also those of MATLAB's v7.3 MAT-files.
##
## With @option{-file} naming a v7.3 MAT-file, list the names of its
## variables (those matching the wildcard @var{pattern}s, or regular
## expressions after @option{-regexp}) without reading them.  Every other
## call goes to Octave's own @code{who}; see @code{help builtin:who}.
## @seealso{whos, load}
## @end deftypefn

function C = who (varargin)
  [file, patterns, regexp_mode, shown] = __tolvane_mat_args__ ("who", varargin);
  if (isempty (file))
    if (nargout > 0)
      C = evalin ("caller", __tolvane_mat_call__ ("who", varargin, true));
    else
      evalin ("caller", __tolvane_mat_call__ ("who", varargin));
    endif
    return;
  endif

  names = __mat_who__ (file);
  sel = __tolvane_mat_select__ (file, shown, patterns, regexp_mode, "who");
  if (iscell (sel))
    names = sel;
  endif
  if (nargout > 0)
    C = names;
  elseif (! isempty (names))
    printf ("Variables in the file %s:\n\n", shown);
    printf ("%s\n", list_in_columns (names));
  endif
endfunction
