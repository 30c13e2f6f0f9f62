## -*- texinfo -*-
## @deftypefn {} {@var{lines} =} mat_text (@var{name}, @var{value})
## The lines @file{mat_dump.c} prints for the variable @var{name} holding
## @var{value} as MATLAB stores it: char as UTF-16 code units (rows padded
## with blanks), logical as 0/1, sparse as 0-based row indices, column
## pointers and nonzeros.  A cell array of strings, one per line.
## @end deftypefn
function lines = mat_text (name, value)
  dims = size (value);
  is_char = ischar (value);
  if (is_char)
    [value, dims] = utf16 (value);
  endif
  dtext = sprintf ("%dx", dims)(1:end-1);
  if (issparse (value))
    [i, ~, v] = find (value);
    jc = [0 cumsum(full (sum (value != 0, 1)))];
    cls = "double";
    if (islogical (value))
      cls = "logical";
    endif
    line = sprintf ("%s sparse %s%s: %s ir%s jc%s data%s", name, dtext,
                    complex_tag (value), cls, numbers (int64 (i(:).' - 1)),
                    numbers (int64 (jc)), numbers (real (double (v))));
    if (iscomplex (value))
      line = [line " imag" numbers(imag (v))];
    endif
    lines = {line};
  elseif (iscell (value))
    lines = {sprintf("%s cell %s", name, dtext)};
    for k = 1:numel (value)
      lines = [lines, mat_text(sprintf ("%s{%d}", name, k), value{k})];
    endfor
  elseif (isstruct (value))
    f = fieldnames (value);
    lines = {sprintf("%s struct %s fields %s", name, dtext, strjoin (f', ","))};
    for k = 1:numel (value)
      for j = 1:numel (f)
        lines = [lines, mat_text(sprintf ("%s(%d).%s", name, k, f{j}),
                                 value(k).(f{j}))];
      endfor
    endfor
  else
    cls = class (value);
    if (is_char)
      cls = "char";
    endif
    line = sprintf ("%s %s %s%s:%s", name, cls, dtext, complex_tag (value),
                    numbers (real (value(:).')));
    if (iscomplex (value))
      line = [line " imag" numbers(imag (value(:).'))];
    endif
    lines = {line};
  endif
endfunction

function t = complex_tag (v)
  t = "";
  if (iscomplex (v))
    t = " complex";
  endif
endfunction

function s = numbers (v)
  if (isempty (v))
    s = "";
  elseif (isa (v, "double"))
    s = sprintf (" %.17g", v);
  elseif (isa (v, "single"))
    s = sprintf (" %.9g", v);
  elseif (isa (v, "uint64"))
    ## sprintf goes through double beyond intmax ("int64").
    hi = idivide (v, uint64 (1e10));
    lo = v - hi * uint64 (1e10);
    s = "";
    for k = 1:numel (v)
      if (hi(k) > 0)
        s = [s sprintf(" %d%010d", hi(k), lo(k))];
      else
        s = [s sprintf(" %d", lo(k))];
      endif
    endfor
  else
    s = sprintf (" %d", v);
  endif
endfunction

## UTF-16 code units of the rows of a char array, padded with blanks to the
## longest row, as uint16 in the array's element order.
function [u, dims] = utf16 (c)
  dims = size (c);
  if (isempty (c))
    u = zeros (dims, "uint16");
    return;
  endif
  rows2 = reshape (permute (c, [1, 3:ndims(c), 2]), [], dims(2));
  units = cell (rows (rows2), 1);
  for r = 1:rows (rows2)
    units{r} = utf8_to_utf16 (uint8 (rows2(r,:)));
  endfor
  width = max (cellfun (@numel, units));
  m = repmat (uint16 (32), rows (rows2), width);
  for r = 1:rows (rows2)
    m(r, 1:numel (units{r})) = units{r};
  endfor
  dims(2) = width;
  u = permute (reshape (m, [dims(1), dims(3:end), width]), [1, ndims(c), 2:ndims(c)-1]);
endfunction

## UTF-16 code units of valid UTF-8 bytes B (unicode2native adds a
## terminating NUL for some inputs in Octave 9).
function u = utf8_to_utf16 (b)
  u = zeros (1, 0, "uint16");
  k = 1;
  while (k <= numel (b))
    c = double (b(k));
    n = 1 + (c >= 192) + (c >= 224) + (c >= 240);
    cp = bitand (c, [127 31 15 7](n));
    for j = 1:n-1
      cp = cp * 64 + bitand (double (b(k+j)), 63);
    endfor
    if (cp >= 65536)
      cp -= 65536;
      u(end+1:end+2) = [55296 + floor(cp / 1024), 56320 + mod(cp, 1024)];
    else
      u(end+1) = cp;
    endif
    k += n;
  endwhile
endfunction
