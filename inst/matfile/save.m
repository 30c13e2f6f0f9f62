## -*- texinfo -*-
## @deftypefn  {} {} save -v7.3 @var{file}
## @deftypefnx {} {} save -v7.3 @var{file} @var{v1} @var{v2} @dots{}
## @deftypefnx {} {} save (@var{file}, @var{v1}, @dots{}, "-v7.3")
## @deftypefnx {} {} save -v7.3 @var{file} -struct @var{s} [@var{f1} @dots{}]
## @deftypefnx {} {} save (@dots{}, "-append")
## @deftypefnx {} {} save (@dots{}, "-nocompression")
## Save variables of the calling workspace; with @option{-v7.3} (given, or
## held by @code{save_default_options} when no other format is given) as
## MATLAB's v7.3 MAT-file, an HDF5 file MATLAB loads.
##
## Variable names may be glob patterns (@samp{*}, @samp{?}, @samp{[...]}).
## @option{-struct} @var{s} saves the fields of the scalar struct @var{s} as
## variables.  @option{-append} adds to or replaces variables of an existing
## v7.3 file and refuses any other file, leaving it unchanged.
## @option{-nocompression} stores large arrays uncompressed.  Values MATLAB
## cannot load (function handles, objects) are left out with a warning.
##
## Every other form is Octave's own @code{save}, called unchanged.
## @seealso{load}
## @end deftypefn

function varargout = save (varargin)
  if (! all (cellfun (@(a) ischar (a) && rows (a) <= 1, varargin)))
    [varargout{1:nargout}] = builtin ("save", varargin{:});
    return;
  endif
  ## The file is the first argument that is not an option, in any format.
  files = varargin(! strncmp (varargin, "-", 1));
  if (! isempty (files))
    shown = __tolvane_mat_remote__ (files{1});
    if (! isempty (shown))
      error ("save: %s is a remote location; remote files are read-only", shown);
    endif
  endif

  [v73, opts] = parse_args (varargin);
  if (! v73)
    ## Evaluated in the caller so that Octave's save sees its variables.
    quoted = cellfun (@(a) ['"' undo_string_escapes(a) '"'], varargin,
                      "UniformOutput", false);
    cmd = ["builtin ('save'" sprintf(", %s", quoted{:}) ")"];
    if (nargout > 0)
      ## What save prints, captured: evalin's own value would set ans.
      varargout{1} = evalc (["evalin ('caller', '" strrep(cmd, "'", "''") ";')"]);
    else
      evalin ("caller", [cmd ";"]);
    endif
    return;
  endif

  ## The caller's variables from the listing who prints: calling who for
  ## its value through evalin would set the caller's ans.
  listing = evalc ("evalin ('caller', 'builtin (''who'')')");
  listing = strsplit (strtrim (listing), "\n");
  visible = sort (strsplit (strtrim (strjoin (listing(2:end), " "))));
  visible(cellfun (@isempty, visible)) = [];

  names = {};
  values = {};
  if (isempty (opts.vars) && isempty (opts.structs))
    names = visible;
  endif
  for k = 1:numel (opts.vars)
    found = matching (visible, opts.vars{k});
    if (isempty (found))
      warning ("save: no such variable '%s'", opts.vars{k});
    endif
    names = [names, found];
  endfor
  [names, keep] = unique (names, "first");
  names = names(sort (keep));
  for k = 1:numel (names)
    values{k} = evalin ("caller", names{k});
  endfor
  for k = 1:numel (opts.structs)
    sname = opts.structs{k}{1};
    if (! any (strcmp (sname, visible)))
      s = [];
    else
      s = evalin ("caller", sname);
    endif
    [n, v] = struct_fields (sname, s, opts.structs{k}(2:end));
    names = [names, n];
    values = [values, v];
  endfor

  __mat_save__ (opts.file, names, values, opts.append, opts.compress);
endfunction

## Whether ARGS ask for a v7.3 file, and what they say then.
function [v73, opts] = parse_args (args)
  v73_flags = {"-v7.3", "-V7.3", "-7.3"};
  formats = [v73_flags, {"-ascii", "-binary", "-float-binary", "-hdf5", ...
             "-float-hdf5", "-mat7-binary", "-7", "-v7", "-V7", ...
             "-mat-binary", "-mat", "-6", "-v6", "-V6", "-mat4-binary", "-4", ...
             "-v4", "-V4", "-text"}];
  given = args(ismember (args, formats));
  if (isempty (given))
    defaults = strsplit (strtrim (save_default_options ()));
    given = defaults(ismember (defaults, formats));
  endif
  v73 = ! isempty (given) && any (strcmp (given{end}, v73_flags));
  opts = struct ("file", "", "vars", {{}}, "structs", {{}},
                 "append", false, "compress", true);
  if (! v73)
    return;
  endif

  in_struct = false;
  for k = 1:numel (args)
    a = args{k};
    if (any (strcmp (a, formats)))
      continue;
    elseif (strcmp (a, "-append"))
      opts.append = true;
    elseif (strcmp (a, "-nocompression"))
      opts.compress = false;
    elseif (strcmp (a, "-struct"))
      opts.structs{end+1} = {};
      in_struct = true;
    elseif (numel (a) > 1 && a(1) == "-")
      error ("save: option '%s' does not go with -v7.3", a);
    elseif (isempty (opts.file))
      opts.file = a;
    elseif (in_struct)
      opts.structs{end}{end+1} = a;
    else
      opts.vars{end+1} = a;
    endif
  endfor
  if (isempty (opts.file))
    opts.file = "matlab.mat";
  elseif (strcmp (opts.file, "-"))
    error ("save: -v7.3 writes to a file, not to the screen");
  endif
  if (any (cellfun (@isempty, opts.structs)))
    error ("save: -struct needs the name of a scalar struct variable");
  endif
endfunction

## The fields of the struct S (all, or those matching PATTERNS), which is
## the variable SNAME of the caller.
function [names, values] = struct_fields (sname, s, patterns)
  if (! (isstruct (s) && isscalar (s)))
    error ("save: -struct needs the name of a scalar struct variable, not '%s'",
           sname);
  endif
  all_names = fieldnames (s)';
  if (isempty (patterns))
    names = all_names;
  else
    names = {};
    for k = 1:numel (patterns)
      found = matching (all_names, patterns{k});
      if (isempty (found))
        warning ("save: no such field '%s' in '%s'", patterns{k}, sname);
      endif
      names = [names, found];
    endfor
    [names, keep] = unique (names, "first");
    names = names(sort (keep));
  endif
  values = cellfun (@(n) s.(n), names, "UniformOutput", false);
endfunction

## The entries of NAMES that the glob pattern PATTERN matches.
function found = matching (names, pattern)
  pat = ["^" regexptranslate("wildcard", pattern) "$"];
  pat = strrep (pat, "[!", "[^");
  found = names(! cellfun (@isempty, regexp (names, pat, "once")));
endfunction
