## The Octave side of bench/b_mat_load.sh, run as a script:
##
##   octave ... bench/mat_bench.m ROOT bare
##       the peak memory of an Octave that has the package's paths only
##   octave ... bench/mat_bench.m ROOT load TINY FILE [VAR]
##       load (FILE) or load (FILE, VAR) through the package (TINY, a small
##       v7.3 file, is loaded untimed first so that the module is loaded)
##   octave ... bench/mat_bench.m ROOT octave-load FILE
##       Octave's own load (FILE)
##   octave ... bench/mat_bench.m ROOT save-v7 FILE.v73 FILE
##       writes FILE with Octave's own save -v7 of the variable x read from
##       FILE.v73 (untimed; prints time=0)
##
## Prints one line "time=SECONDS hwm_kb=KB sum=CHECKSUM".

1;

function kb = peak_kb ()
  s = fileread ("/proc/self/status");
  tok = regexp (s, 'VmHWM:\s*(\d+)', "tokens", "once");
  kb = str2double (tok{1});
endfunction

function s = checksum (S)
  s = 0;
  for [v, k] = S
    if (isnumeric (v))
      s += sum (v(:));
    endif
  endfor
endfunction

args = argv ();
root = args{1};
addpath (fullfile (root, "src"));
addpath (fullfile (root, "inst"));
switch (args{2})
  case "bare"
    S = struct ();
    t = 0;
  case "load"
    load (args{3});
    tic;
    if (numel (args) > 4)
      S = load (args{4}, args{5});
    else
      S = load (args{4});
    endif
    t = toc;
  case "octave-load"
    tic;
    S = builtin ("load", args{3});
    t = toc;
  case "save-v7"
    x = getfield (load (args{3}), "x");
    builtin ("save", "-v7", args{4}, "x");
    S = struct ();
    t = 0;
endswitch
printf ("time=%.6f hwm_kb=%d sum=%.17g\n", t, peak_kb (), checksum (S));
