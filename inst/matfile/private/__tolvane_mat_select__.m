## -*- texinfo -*-
## @deftypefn {} {@var{sel} =} __tolvane_mat_select__ (@var{file}, @var{patterns}, @var{regexp_mode})
## Undocumented internal function.
## @end deftypefn

## The variables of the v7.3 MAT-file FILE whose names match one of
## PATTERNS (wildcards, or regular expressions when REGEXP_MODE), in the
## file's order; [] (all of them) when there are no patterns.
## WHO heads the warning about a pattern that matches nothing.
function sel = __tolvane_mat_select__ (file, shown, patterns, regexp_mode, who = "load")
  sel = [];
  if (isempty (patterns))
    return;
  endif
  names = __mat_who__ (file);
  hit = false (size (names));
  for k = 1:numel (patterns)
    if (regexp_mode)
      re = patterns{k};
    else
      re = ["^" regexptranslate("wildcard", patterns{k}) "$"];
    endif
    m = ! cellfun (@isempty, regexp (names, re, "once"));
    if (! any (m))
      warning ("Octave:load:variable-not-found",
               "%s: %s: no variable matches '%s'", who, shown, patterns{k});
    endif
    hit |= m;
  endfor
  sel = names(hit);
endfunction
