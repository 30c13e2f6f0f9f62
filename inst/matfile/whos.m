## -*- texinfo -*-
## @deftypefn  {} {} whos
## @deftypefnx {} {} whos -file @var{file} @var{pattern} @dots{}
## @deftypefnx {} {@var{S} =} whos (@dots{})
## List variables with their attributes, also those of MATLAB's v7.3
## MAT-files.
##
## With @option{-file} naming a v7.3 MAT-file, list its variables (those
## matching the wildcard @var{pattern}s, or regular expressions after
## @option{-regexp}) with size, bytes and class, without reading their
## data.  Bytes are what the variable takes once loaded (for char, one per
## UTF-16 code unit); the class is the one the file records.  Every other
## call goes to Octave's own @code{whos}; see @code{help builtin:whos}.
## @seealso{who, load}
## @end deftypefn

function S = whos (varargin)
  [file, patterns, regexp_mode, shown] = __tolvane_mat_args__ ("whos", varargin);
  if (isempty (file))
    if (nargout > 0)
      S = evalin ("caller", __tolvane_mat_call__ ("whos", varargin, true));
    else
      evalin ("caller", __tolvane_mat_call__ ("whos", varargin));
    endif
    return;
  endif

  info = __mat_whos__ (file);
  sel = __tolvane_mat_select__ (file, shown, patterns, regexp_mode, "whos");
  if (iscell (sel))
    info = info(ismember ({info.name}, sel));
  endif
  n = numel (info);
  [info.global] = deal (false);
  [info.nesting] = deal (struct ("function", shown, "level", 1));
  [info.persistent] = deal (false);
  info = orderfields (info, {"name", "size", "bytes", "class", "global", ...
                             "sparse", "complex", "nesting", "persistent"});
  if (nargout > 0)
    S = info;
  elseif (n > 0)
    print_table (shown, info);
  endif
endfunction

## The table Octave's whos prints, headed by the file's name.
function print_table (file, info)
  names = {info.name};
  dims = cellfun (@(d) sprintf ("%dx", d)(1:end-1), {info.size}, "uniformoutput", false);
  attr = repmat ({""}, size (names));
  attr([info.complex]) = {"c"};
  attr([info.sparse]) = {"s"};
  w = max ([4, cellfun(@numel, names)]);
  printf ("Variables in the file %s:\n\n", file);
  printf ("  Attr   %-*s  %-16s  %10s  Class\n", w, "Name", "Size", "Bytes");
  printf ("  ====   %-*s  %-16s  %10s  ===== \n", w, "====", "====", "=====");
  for k = 1:numel (info)
    printf ("  %-5s  %-*s  %-16s  %10d  %s\n", attr{k}, w, names{k}, dims{k},
            info(k).bytes, info(k).class);
  endfor
  printf ("\nTotal is %d element%s using %d byte%s\n\n",
          sum (cellfun (@prod, {info.size})), ifelse_s (sum (cellfun (@prod, {info.size}))),
          sum ([info.bytes]), ifelse_s (sum ([info.bytes])));
endfunction

function s = ifelse_s (n)
  s = "s";
  if (n == 1)
    s = "";
  endif
endfunction
