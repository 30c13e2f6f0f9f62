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
## @deftypefn {} {[@var{padding}, @var{cset}] =} h5_string_names (@var{t})
## HDF5's names of the padding (@qcode{"H5T_STR_NULLTERM"}) and character
## set (@qcode{"H5T_CSET_UTF8"}) of the string type that the walk of
## @code{__h5walk__} describes as @var{t}; @qcode{""} for one it does not
## know.  Shared by @code{h5disp} and the MATLAB layout of @code{h5info}.
## @end deftypefn

function [padding, cset] = h5_string_names (t)
  padding = cset = "";
  if (! isempty (t.Padding))
    padding = ["H5T_STR_" upper(t.Padding)];
  endif
  if (! isempty (t.CharacterSet))
    cset = ["H5T_CSET_" upper(t.CharacterSet)];
  endif
endfunction
