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
## @deftypefn {} {@var{name} =} h5_filter_name (@var{f})
## The name of the filter that the walk of @code{__h5walk__} describes as
## @var{f}: @qcode{"deflate"}, @qcode{"shuffle"} and @qcode{"fletcher32"}
## for HDF5's own, otherwise the name stored with the filter, or
## @qcode{"filter"} when it has none.  Shared by @code{h5disp} and the MATLAB
## layout of @code{h5info}.
## @end deftypefn

function name = h5_filter_name (f)
  switch (f.Id)
    case 1
      name = "deflate";
    case 2
      name = "shuffle";
    case 3
      name = "fletcher32";
    otherwise
      name = f.Name;
      if (isempty (name))
        name = "filter";
      endif
  endswitch
endfunction
