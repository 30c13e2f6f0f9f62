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
## @deftypefn {} {@var{v} =} h5_fill_value (@var{d})
## The fill value of the dataset that the walk of @code{__h5walk__} describes
## as @var{d}: a number, logical or text in the class the data read as, or
## @code{[]} when the dataset has no fill value or its type does not read as
## such.  Shared by @code{h5disp} and the MATLAB layout of @code{h5info}.
## @end deftypefn

function v = h5_fill_value (d)
  v = [];
  if (! strcmp (d.FillStatus, "undefined"))
    v = d.FillValue;
  endif
endfunction
