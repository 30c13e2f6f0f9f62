## -*- texinfo -*-
## @deftypefn  {} {@var{E} =} h5py_expect (@var{file}, @var{queries})
## @deftypefnx {} {@var{E} =} h5py_expect (@var{file}, @var{queries}, @var{columns})
## What h5py reads for each query of the cell array @var{queries} ("D path",
## "D path start count stride", "A path name"; see h5expect.py beside this
## file), in the shapes and classes of __h5read_any__ and __h5readatt_any__:
## one-dimensional data as rows, or with @var{columns} true as columns, as
## h5read and h5readatt give it.
## @end deftypefn
function E = h5py_expect (file, queries, columns = false)
  script = fullfile (fileparts (mfilename ("fullpath")), "h5expect.py");
  args = cellfun (@(q) ["'" q "'"], queries, "UniformOutput", false);
  opt = "";
  if (columns)
    opt = "--columns";
  endif
  [status, out] = system (sprintf ("/usr/bin/python3 %s %s '%s' %s 2>&1", script, opt,
                                   file, strjoin (args, " ")));
  if (status != 0)
    error ("h5py_expect: python failed:\n%s", out);
  endif
  E = cell (1, numel (queries));
  eval (out);
endfunction
