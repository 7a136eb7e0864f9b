// Small dense solvers on row-pointer matrices (double**, row r at A[r]):
// block copies, Gauss-Jordan inversion, LU factorisation without pivoting
// with its substitutions, and traces of triple products.  None pivots:
// they are meant for matrices whose leading minors are safely away from 0
// (symmetric positive definite ones), and report a zero pivot as stated.
// The program's own fits use the routines of polygenic_gls.h instead.
#pragma once
#include <cstdint>

#include "linalg/matrices/sym_inv.h"

// A new N_rows x N_cols matrix (rows from new double[], free with
// freeDenseBlock) copied from rows [N_row0, N_row0 + N_rows) and columns
// [N_col0, N_col0 + N_cols) of A.  An allocation failure halts
// (FAIL_MEMALLOC_W_SYSMSG).
double** subsetMatrix(double** A, uint32_t N_row0, uint32_t N_rows, uint32_t N_col0, uint32_t N_cols);
void     freeDenseBlock(double** A, uint32_t N_rows);
// The inverse of the n x n matrix A by Gauss-Jordan elimination without
// pivoting on a copy (A is unchanged); a new matrix as from subsetMatrix,
// or null when a pivot is 0.
double** GJ_invMatrix(double** A, uint32_t n);
// Doolittle factorisation in place: the unit lower factor below the
// diagonal, the upper factor on and above it.  Stops at a zero pivot and
// returns false (the rows after it are left as they stood).
bool     luDecompose(double** A, uint32_t n);
// The same factorisation by Gaussian elimination (row operations), the
// multipliers stored below the diagonal.  False at a zero pivot.
bool     gaussEliminate(double** A, uint32_t n);
// L y = b for the unit lower factor of an LU matrix.
void     forwardSubst(double** LU, const double* b, double* y, uint32_t n);
// L y = e_k, the first half of symLUsolve.
void     forwardSubstUnit(double** LU, uint32_t k, double* y, uint32_t n);
// U x = y for the upper factor; x goes to Ra_out and replaces y as well.
// 0, or -1 at a zero diagonal element (the rows below it are written).
int      backSubst(double** LU, double* y, double* Ra_out, uint32_t n);
// tr(A B C) over the first N_rows rows of A (A N_rows x m, B m x k, C k x
// N_rows; C_t holds C's transpose when B_cByColumns), plain loops.
double   traceTripleProduct(double** A, double** B, double** C, uint32_t N_rows, uint32_t m, uint32_t k);
// The same trace with SSE2 products of pairs; C read by rows (C k x N_rows)
// or, with B_cByColumns, given as its transpose (N_rows x k).  The aligned
// work row failing halts (FAIL_MEMALLOC).
double   diagSum3matrixSSE(double** A, double** B, double** C, uint32_t N_rows, uint32_t m, uint32_t k,
                           bool B_cByColumns);
// The inverse of a symmetric matrix that the symmetric-matrix kind uses
// (invSymMat), as a routine address.
typedef SymInverse (*SymInverseRoutine)(double**, uint32_t, bool);
SymInverseRoutine symInverseRoutine();
