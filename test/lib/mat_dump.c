/* Prints every variable of a MAT-file as matio reads it, one line per
   array: PATH CLASS DIMS [complex]: values.  Cells and structs print a line
   of their own and then their elements as PATH{k} and PATH(k).FIELD.  Used
   by the tests to compare what matio sees with what was saved.  */
#include <matio.h>
#include <stdio.h>
#include <string.h>

/* Sparse is tested before the logical flag, so a logical sparse array prints as "sparse" here and
   its logical nature shows later in the value part; a dense logical array prints as "logical"
   whatever its storage class. */
static const char *
class_name (const matvar_t *v)
{
  if (v->class_type == MAT_C_SPARSE)
    return "sparse";
  if (v->isLogical)
    return "logical";
  switch (v->class_type)
    {
    case MAT_C_DOUBLE: return "double";
    case MAT_C_SINGLE: return "single";
    case MAT_C_INT8: return "int8";
    case MAT_C_UINT8: return "uint8";
    case MAT_C_INT16: return "int16";
    case MAT_C_UINT16: return "uint16";
    case MAT_C_INT32: return "int32";
    case MAT_C_UINT32: return "uint32";
    case MAT_C_INT64: return "int64";
    case MAT_C_UINT64: return "uint64";
    case MAT_C_CHAR: return "char";
    case MAT_C_CELL: return "cell";
    case MAT_C_STRUCT: return "struct";
    case MAT_C_SPARSE: return "sparse";
    default: return "unknown";
    }
}

/* Prints n elements of data read as type t, each with a leading space; 17 significant digits for
   doubles and 9 for singles are enough to print every value distinctly. An unhandled type prints "
   ?" once per element. */
static void
print_values (enum matio_types t, const void *data, size_t n)
{
  for (size_t i = 0; i < n; i++)
    switch (t)
      {
      case MAT_T_DOUBLE: printf (" %.17g", ((const double *) data)[i]); break;
      case MAT_T_SINGLE: printf (" %.9g", ((const float *) data)[i]); break;
      case MAT_T_INT8: printf (" %d", ((const signed char *) data)[i]); break;
      case MAT_T_UINT8: printf (" %u", ((const unsigned char *) data)[i]); break;
      case MAT_T_INT16: printf (" %d", ((const short *) data)[i]); break;
      case MAT_T_UINT16: printf (" %u", ((const unsigned short *) data)[i]); break;
      case MAT_T_INT32: printf (" %d", ((const int *) data)[i]); break;
      case MAT_T_UINT32: printf (" %u", ((const unsigned *) data)[i]); break;
      case MAT_T_INT64: printf (" %lld", ((const long long *) data)[i]); break;
      case MAT_T_UINT64: printf (" %llu", ((const unsigned long long *) data)[i]); break;
      default: printf (" ?"); break;
      }
}

/* Casts each index to unsigned long long so that ir and jc print with one format whatever their
   integer width. */
#define PRINT_INDEX(p, n)                                                     \
  for (size_t i_ = 0; i_ < (size_t) (n); i_++)                               \
    printf (" %llu", (unsigned long long) (p)[i_])

static void
show (matvar_t *v, const char *path)
{
  /* Total element count is the product of all dims; for dims {2,3} the line reads "2x3" and n is
     6. */
  size_t n = 1;
  printf ("%s %s", path, class_name (v));
  for (int k = 0; k < v->rank; k++)
    {
      printf ("%s%zu", k ? "x" : " ", v->dims[k]);
      n *= v->dims[k];
    }
  if (v->isComplex)
    printf (" complex");
  if (v->class_type == MAT_C_CELL)
    {
      printf ("\n");
      matvar_t **cells = (matvar_t **) v->data;
      /* Children are numbered by 1-based linear index, so a 2x2 cell named c prints c{1} through
         c{4}; a NULL cell array prints only the header line. */
      for (size_t i = 0; i < n && cells; i++)
        {
          /* snprintf truncates a path longer than the buffer rather than overrunning it. */
          char sub[1024];
          snprintf (sub, sizeof sub, "%s{%zu}", path, i + 1);
          show (cells[i], sub);
        }
      return;
    }
  if (v->class_type == MAT_C_STRUCT)
    {
      unsigned nf = Mat_VarGetNumberOfFields (v);
      char * const *names = Mat_VarGetStructFieldnames (v);
      printf (" fields");
      for (unsigned f = 0; f < nf; f++)
        printf ("%s%s", f ? "," : " ", names[f]);
      printf ("\n");
      /* Element is the outer loop and field the inner, so output runs s(1).a, s(1).b, s(2).a,
         s(2).b for fields a and b. */
      for (size_t i = 0; i < n; i++)
        for (unsigned f = 0; f < nf; f++)
          {
            char sub[1024];
            snprintf (sub, sizeof sub, "%s(%zu).%s", path, i + 1, names[f]);
            matvar_t *field = Mat_VarGetStructFieldByIndex (v, f, i);
            /* A field with no value for this element is left out of the output entirely. */
            if (field)
              show (field, sub);
          }
      return;
    }
  printf (":");
  if (v->class_type == MAT_C_SPARSE)
    {
      mat_sparse_t *sp = (mat_sparse_t *) v->data;
      /* Names the sparse value kind: logical, double, or "?" for any other data type. */
      printf (" %s ir", v->isLogical ? "logical" : v->data_type == MAT_T_DOUBLE ? "double" : "?");
      if (sp)
        PRINT_INDEX (sp->ir, sp->nir);
      printf (" jc");
      if (sp)
        PRINT_INDEX (sp->jc, sp->njc);
      printf (" data");
      /* Complex sparse values are split into real and imaginary arrays of ndata entries each; a
         non-complex logical sparse array prints its values as uint8. */
      if (sp && v->isComplex)
        {
          mat_complex_split_t *z = (mat_complex_split_t *) sp->data;
          print_values (v->data_type, z->Re, sp->ndata);
          printf (" imag");
          print_values (v->data_type, z->Im, sp->ndata);
        }
      else if (sp)
        print_values (v->isLogical ? MAT_T_UINT8 : v->data_type, sp->data, sp->ndata);
    }
  else if (v->data && v->isComplex)
    {
      /* Dense complex data is also split, with n real values followed by n imaginary ones. */
      mat_complex_split_t *z = (mat_complex_split_t *) v->data;
      print_values (v->data_type, z->Re, n);
      printf (" imag");
      print_values (v->data_type, z->Im, n);
    }
  else if (v->data && n > 0)
    print_values (v->data_type, v->data, n);
  printf ("\n");
}

int
main (int argc, char **argv)
{
  /* A wrong argument count exits with 2 and prints nothing, unlike the open failure, which reports
     and exits with 1. */
  if (argc != 2)
    return 2;
  mat_t *mat = Mat_Open (argv[1], MAT_ACC_RDONLY);
  if (! mat)
    {
      printf ("cannot open %s\n", argv[1]);
      return 1;
    }
  /* A file of another version is only flagged; its variables are still dumped. */
  if (Mat_GetVersion (mat) != MAT_FT_MAT73)
    printf ("not a v7.3 file\n");
  matvar_t *v;
  while ((v = Mat_VarReadNextInfo (mat)) != NULL)
    {
      /* The info pass yields only the header, so each variable is read again by name to get its
         data. */
      matvar_t *full = Mat_VarRead (mat, v->name);
      if (full)
        show (full, full->name);
      else
        printf ("%s unreadable\n", v->name);
      Mat_VarFree (full);
      Mat_VarFree (v);
    }
  Mat_Close (mat);
  return 0;
}
