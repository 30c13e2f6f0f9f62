## -*- texinfo -*-
## @deftypefn {} {[@var{file}, @var{names}, @var{regexp_mode}, @var{shown}] =} __tolvane_mat_args__ (@var{who}, @var{args})
## Undocumented internal function.
## @end deftypefn

## The v7.3 MAT-file that the arguments ARGS of load, who or whos (WHO)
## name, with the variable patterns and whether they are regular
## expressions.  FILE is empty when the call belongs to Octave's own
## function: another format, a format option, or a file that is not there.
## SHOWN is FILE as messages name it (a remote location without what may
## hold credentials).
function [file, names, regexp_mode, shown] = __tolvane_mat_args__ (who, args)
  file = "";
  shown = "";
  names = {};
  regexp_mode = false;
  if (! iscellstr (args))
    return;
  endif
  ## Options that leave the format to the file itself.
  neutral = {"-force", "-import", "-mat", "-mat-binary", "-7", "-v7", "-7.3", "-v7.3"};
  given = "";
  rest = {};
  is_load = strcmp (who, "load");
  for k = 1:numel (args)
    a = args{k};
    if (strcmp (a, "-regexp"))
      regexp_mode = true;
    elseif (is_load && numel (a) > 1 && a(1) == "-")
      if (! any (strcmp (a, neutral)))
        return;
      endif
    elseif (! is_load && strcmp (a, "-file"))
      if (k == numel (args))
        return;
      endif
    elseif (isempty (given) && (is_load || (k > 1 && strcmp (args{k-1}, "-file"))))
      given = a;
    else
      rest{end+1} = a;
    endif
  endfor
  if (isempty (given))
    if (! is_load)
      return;
    endif
    given = "matlab.mat";
  endif
  shown = __tolvane_mat_remote__ (given);
  if (! isempty (shown))
    ## Remote files are never looked up on disk, and Octave's own load
    ## cannot read them.
    try
      v73 = __mat_is73__ (given);
    catch err
      error ("%s: %s", who, err.message);
    end_try_catch
    if (! v73)
      error ("%s: %s is not a v7.3 MAT-file; only v7.3 MAT-files are read from a remote location",
             who, shown);
    endif
    file = given;
    names = rest;
    return;
  endif
  found = __tolvane_mat_find__ (given);
  if (! isempty (found) && __mat_is73__ (found))
    file = found;
    shown = found;
    names = rest;
  endif
endfunction

## The file load would read for NAME: NAME itself, else NAME.mat when NAME
## has no extension, each also searched for along the load path.
function found = __tolvane_mat_find__ (name)
  found = "";
  name = tilde_expand (name);
  candidates = {name};
  [~, ~, ext] = fileparts (name);
  if (isempty (ext))
    candidates{end+1} = [name ".mat"];
  endif
  for k = 1:numel (candidates)
    if (isfile (candidates{k}))
      found = candidates{k};
      return;
    endif
    f = file_in_loadpath (candidates{k});
    if (! isempty (f))
      found = f;
      return;
    endif
  endfor
endfunction
