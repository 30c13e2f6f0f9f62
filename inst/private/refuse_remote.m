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
## @deftypefn {} {} refuse_remote (@var{caller}, @var{filename})
## Raise the error of a writing function @var{caller} given a remote location
## (@code{https://}, @code{http://} or @code{s3://}): remote files are
## read-only.  The location is named without user information or query, which
## may hold credentials.
## @end deftypefn
function refuse_remote (caller, filename)
  if (isempty (regexp (filename, '^(https?|s3)://', "once")))
    return;
  endif
  shown = regexprep (filename, '[?#].*$', "");
  shown = regexprep (shown, '^([a-z0-9]+://)[^/@]*@', '$1');
  error ("%s: %s is a remote location; remote files are read-only",
         caller, shown);
endfunction
