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
## @deftypefn {} {@var{name} =} h5_type_name (@var{t})
## HDF5's name of the datatype that the walk of @code{__h5walk__} describes as
## @var{t}, with width and byte order where it has them
## (@qcode{"H5T_STD_I32LE"}, @qcode{"H5T_IEEE_F64BE"}, @qcode{"H5T_STD_REF_OBJ"}),
## otherwise its class (@qcode{"H5T_COMPOUND"}).  Shared by @code{h5disp} and
## the MATLAB layout of @code{h5info}.
## @end deftypefn

function s = h5_type_name (t)
  bits = sprintf ("%d", 8 * t.Size);
  order = "";
  if (isfield (t, "ByteOrder") && any (strcmp (t.ByteOrder, {"LE", "BE"})))
    order = t.ByteOrder;
  endif
  switch (t.Class)
    case "int"
      if (strcmp (t.Sign, "unsigned"))
        s = ["H5T_STD_U" bits order];
      else
        s = ["H5T_STD_I" bits order];
      endif
    case "float"
      if (isfield (t, "Precision") && ieee_layout (t))
        s = ["H5T_IEEE_F" bits order];
      else
        s = "H5T_FLOAT";
      endif
    case "bitfield"
      s = ["H5T_STD_B" bits order];
    case "time"
      s = ["H5T_UNIX_D" bits order];
    case "reference"
      kinds = struct ("object", "H5T_STD_REF_OBJ", "region", "H5T_STD_REF_DSETREG", ...
                      "any", "H5T_STD_REF", "unknown", "H5T_REFERENCE");
      s = "H5T_REFERENCE";
      if (isfield (t, "Kind"))
        s = kinds.(t.Kind);
      endif
    case ""
      s = "unknown";
    otherwise
      s = ["H5T_" upper(t.Class)];
  endswitch
endfunction

function tf = ieee_layout (t)
  layouts = [2 5 10; 4 8 23; 8 11 52; 16 15 112];
  tf = t.Precision == 8 * t.Size && t.Offset == 0 ...
       && any (all (layouts == [t.Size t.ExponentBits t.MantissaBits], 2));
endfunction
