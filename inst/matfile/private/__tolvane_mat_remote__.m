## -*- texinfo -*-
## @deftypefn {} {@var{shown} =} __tolvane_mat_remote__ (@var{name})
## For a remote location (@code{https://}, @code{http://} or @code{s3://}),
## @var{name} as messages show it: without user information or query, which
## may hold credentials.  Empty for any other name.
## @end deftypefn
function shown = __tolvane_mat_remote__ (name)
  shown = "";
  if (ischar (name) && ! isempty (regexp (name, '^(https?|s3)://', "once")))
    shown = regexprep (name, '[?#].*$', "");
    shown = regexprep (shown, '^([a-z0-9]+://)[^/@]*@', '$1');
  endif
endfunction
