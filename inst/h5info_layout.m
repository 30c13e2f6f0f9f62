## Copyright (C) 2026 The tolvane developers
##
## This program is free software: you can redistribute it and/or modify it
## under the terms of the GNU General Public License as published by the Free
## Software Foundation, either version 3 of the License, or (at your option)
## any later version.
##
## This program is distributed in the hope that it will be useful, but
## WITHOUT ANY WARRANTY; without even the implied warranty of MERCHANTABILITY
## or FITNESS FOR A PARTICULAR PURPOSE.  See the GNU General Public License
## for more details.
##
## You should have received a copy of the GNU General Public License along
## with this program.  If not, see <https://www.gnu.org/licenses/>.

## -*- texinfo -*-
## @deftypefn  {} {@var{old} =} h5info_layout ()
## @deftypefnx {} {@var{old} =} h5info_layout (@var{layout})
## Choose the layout of the struct that @code{h5info} returns, and return
## the layout in effect before the call, @qcode{"native"} or
## @qcode{"matlab"}.
##
## @qcode{"native"}, the default, is the layout of the module's own
## @code{h5info}: full paths as names, attributes as a struct with one field
## per attribute.  @qcode{"matlab"} is the layout of MATLAB's @code{h5info}
## (see @code{help h5info} while it is in effect): link names as the names
## of datasets, struct arrays of attributes with @code{Name},
## @code{Datatype}, @code{Dataspace} and @code{Value}, @code{Links},
## @code{Filters} and @code{FillValue}, for code written for MATLAB that
## walks files.  It describes soft and external links without following
## them, so it also describes files that hold links that do not resolve.
##
## The setting holds for the rest of the session.  With the environment
## variable @env{TOLVANE_H5INFO} set to @qcode{"matlab"} when the package is
## loaded, it starts as @qcode{"matlab"}; to have it always, put
## @code{h5info_layout ("matlab");} after @code{pkg load tolvane} in
## @file{~/.octaverc}.
##
## The other functions of the package do not depend on it.
##
## Example:
##
## @example
## @group
## old = h5info_layout ("matlab");
## info = h5info ("data.h5");
## names = @{info.Attributes.Name@};
## h5info_layout (old);
## @end group
## @end example
##
## @seealso{h5info, h5disp}
## @end deftypefn

function old = h5info_layout (layout)

  ## The module's h5info is autoloaded, which puts it before the function
  ## file h5info.m of MATLAB's layout; without that autoload the name finds
  ## the function file.  The autoload table is therefore the setting itself.
  loaded = autoload ();
  native = strcmp ({loaded.function}, "h5info");
  if (any (native))
    old = "native";
  else
    old = "matlab";
  endif
  if (nargin == 0)
    return;
  endif
  if (! ischar (layout) || ! any (strcmpi (layout, {"native", "matlab"})))
    error ('h5info_layout: LAYOUT must be "native" or "matlab"');
  endif

  if (strcmpi (layout, "matlab") && any (native))
    autoload ("h5info", loaded(native).file, "remove");
  elseif (strcmpi (layout, "native") && ! any (native))
    ## The module's file, known from its other functions.
    module = strcmp ({loaded.function}, "__h5walk__");
    if (! any (module))
      error ("h5info_layout: the module tolvane.oct is not loaded");
    endif
    autoload ("h5info", loaded(module).file);
  endif

endfunction

%!test
%! old = h5info_layout ();
%! unwind_protect
%!   assert (h5info_layout ("matlab"), old);
%!   assert (h5info_layout (), "matlab");
%!   assert (exist ("h5info"), 2);
%!   assert (h5info_layout ("MATLAB"), "matlab");
%!   assert (h5info_layout ("native"), "matlab");
%!   assert (exist ("h5info"), 3);
%!   assert (h5info_layout ("native"), "native");
%! unwind_protect_cleanup
%!   h5info_layout (old);
%! end_unwind_protect

%!error <LAYOUT must be "native" or "matlab"> h5info_layout ("other")
%!error <LAYOUT must be "native" or "matlab"> h5info_layout (1)
%!error <called with too many inputs> h5info_layout ("native", 1)
