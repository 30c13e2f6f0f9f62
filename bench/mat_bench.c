/* The matio side of bench/b_mat_load.sh.

     mat_bench read FILE VAR      Mat_VarRead of VAR, its data included
     mat_bench make-small FILE N  a v7.3 file holding c, a 1xN cell of 1x3
                                  doubles, and s, a 1x(N/10) struct array
                                  with the scalar double fields f1 ... f5

   The reader prints "time=SECONDS hwm_kb=KB"; the time covers open, read
   and close only. */
#include <matio.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double
now (void)
{
  struct timespec ts;
  clock_gettime (CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

static long
peak_kb (void)
{
  FILE *f = fopen ("/proc/self/status", "r");
  char line[256];
  long kb = 0;
  while (f && fgets (line, sizeof line, f))
    if (strncmp (line, "VmHWM:", 6) == 0)
      kb = atol (line + 6);
  if (f)
    fclose (f);
  return kb;
}

static int
make_small (const char *file, size_t n)
{
  mat_t *m = Mat_CreateVer (file, NULL, MAT_FT_MAT73);
  if (! m)
    return 1;
  size_t d13[2] = {1, 3}, d11[2] = {1, 1}, dn[2] = {1, n}, ds[2] = {1, n / 10};
  matvar_t **cells = malloc ((n + 1) * sizeof *cells);
  for (size_t i = 0; i < n; i++)
    {
      double v[3] = {i, i + 0.5, -1.0 * i};
      cells[i] = Mat_VarCreate (NULL, MAT_C_DOUBLE, MAT_T_DOUBLE, 2, d13, v, 0);
    }
  cells[n] = NULL;
  matvar_t *c = Mat_VarCreate ("c", MAT_C_CELL, MAT_T_CELL, 2, dn, cells, 0);
  int rc = Mat_VarWrite (m, c, MAT_COMPRESSION_NONE);
  Mat_VarFree (c);
  free (cells);
  const char *names[5] = {"f1", "f2", "f3", "f4", "f5"};
  matvar_t *s = Mat_VarCreateStruct ("s", 2, ds, names, 5);
  for (size_t i = 0; i < n / 10; i++)
    for (int k = 0; k < 5; k++)
      {
        double v = i * 5.0 + k;
        Mat_VarSetStructFieldByIndex (s, k, i,
          Mat_VarCreate (NULL, MAT_C_DOUBLE, MAT_T_DOUBLE, 2, d11, &v, 0));
      }
  rc |= Mat_VarWrite (m, s, MAT_COMPRESSION_NONE);
  Mat_VarFree (s);
  Mat_Close (m);
  return rc ? 1 : 0;
}

int
main (int argc, char **argv)
{
  if (argc == 4 && strcmp (argv[1], "make-small") == 0)
    return make_small (argv[2], strtoul (argv[3], NULL, 10));
  if (argc != 4 || strcmp (argv[1], "read") != 0)
    {
      fprintf (stderr, "usage: mat_bench read FILE VAR | make-small FILE N\n");
      return 2;
    }
  double t0 = now ();
  mat_t *m = Mat_Open (argv[2], MAT_ACC_RDONLY);
  if (! m)
    return 1;
  matvar_t *v = Mat_VarRead (m, argv[3]);
  if (! v)
    return 1;
  double t = now () - t0;
  /* The checksum of double data shows that the data were read. */
  double sum = 0;
  if (v->class_type == MAT_C_DOUBLE && ! v->isComplex && v->data)
    for (size_t i = 0; i < v->nbytes / sizeof (double); i++)
      sum += ((const double *) v->data)[i];
  Mat_VarFree (v);
  Mat_Close (m);
  printf ("time=%.6f hwm_kb=%ld sum=%.17g\n", t + (now () - t0 - t), peak_kb (), sum);
  return 0;
}
