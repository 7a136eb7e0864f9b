// Further symmetric eigen solvers beside EIGENDECOMPOSITION (decomp.h):
// Householder reductions to tridiagonal form, four implicit-QL passes,
// composite solvers built from them, the Jacobi method, power iteration with
// deflation, a Lanczos iteration, and two matrix functions on eigen pairs.
// Nothing on the program's main road calls them.
//
// Matrices are row-pointer matrices of aligned rows (dev/memmgr); "full"
// means both triangles stored.  Every matrix returned is new storage released
// with deallocMatrix(rows, n, true), every array returned an aligned array
// released with free().
//
// Tridiagonal layouts: forward, e[i] couples positions i and i+1 (e[n-1] =
// 0), as EIGENDECOMPOSITION builds it; backward, e[i] couples i-1 and i
// (e[0] = 0).  The passes that take the backward layout move e down by one
// first.  d and e hold at least n doubles (n+1 in the composite solvers).
//
// Console lines (the reduction's progress, the Jacobi progress, the Lanczos
// value list, the stage times of eigenDecomp2) go through the program's log:
// to standard error, silenced by --quiet, progress lines only on a terminal.
#pragma once
#include <cstdint>

class cRowMatrix;

// --- reductions to tridiagonal form -----------------------------------------
// Forward Householder reduction of the full A (EIGENDECOMPOSITION's row-by-row
// arithmetic on A itself, upper triangle only): d and e in the forward
// layout; row j of A keeps the reflection u_j in cells j+1 .. n-1, e[j] its
// alpha.  A progress line every second on long runs.
void trdg(double** A, uint32_t N_sz, double* Ra_d, double* Ra_e);
// Backward reduction with accumulation: d and e in the backward layout, A
// becomes the orthogonal Q with A_in = Q T Q'.  The three differ only in how
// a row's scale and scaled copy are formed: SSE2 array kernels, plain loops,
// or a sign-mask absolute value with plain division.
void tred2SSE(double** A, uint32_t N_sz, double* Ra_d, double* Ra_e);
void tred2Plain(double** A, uint32_t N_sz, double* Ra_d, double* Ra_e);
void tred2Abs(double** A, uint32_t N_sz, double* Ra_d, double* Ra_e);
// The backward reduction without accumulation (d and e as tred2Plain gives
// them; A is left holding working values).  Reentrant.
void tred2Static(uint32_t N_sz, double** A, double* Ra_d, double* Ra_e);

// --- implicit QL passes -------------------------------------------------------
// Forward layout; d and e are first cleaned (|x| <= max|d, e| * 2^-52 becomes
// 0).  With Z and not B_noVectors, rows i and i+1 of Z turn with each
// rotation, so that rows of accumulated reflections become eigenvector rows.
// After convergence, with M = max|d| != 0, every |d_j| below
// rankTolerance(M, n) becomes 0, and with B_clamp every negative d_j too.  Unsorted.  True when a position
// needs a 201st pass (returning at once, no zeroing), else false.
bool tqliTrdg(double** Z, double* Ra_d, double* Ra_e, uint32_t N_sz, bool B_clamp, bool B_noVectors);
// Backward layout; columns i and i+1 of Z (n x n) turn with each rotation,
// so that Q from a backward reduction becomes the eigenvectors as columns.
// Unsorted.  1 when a position needs a 201st pass (returning at once), else 0.
int  tqliVec(double* Ra_d, double* Ra_e, uint32_t N_sz, double** Z);
int  tqliVec(double* Ra_d, double* Ra_e, uint32_t N_sz, cRowMatrix& Z);
// Eigenvalues alone, backward layout, hypotenuses without overflow.  1 when a
// position needs a 101st pass (returning at once, d unsorted), else 0 with d
// sorted by descending absolute value.
int  tqliValues(uint32_t N_sz, double* Ra_d, double* Ra_e);
// Forward layout; with B_withVectors, columns i and i+1 of Z turn.  When a
// position needs a 31st pass, d and e are written as 1 x n tables
// "d.tqli2" and "e.tqli2" under the output prefix and the run halts.
// Unsorted; returns true.
bool tqli2(double* Ra_d, double* Ra_e, uint32_t N_sz, double** Z, bool B_withVectors);

// --- composite solvers and matrix functions ------------------------------------
// Eigenvalues of the full A (overwritten) by tred2Abs and tqliValues, sorted
// by descending absolute value (n+1 doubles).  *Bp_failed (optional) tells
// whether the QL pass met its limit.
double*  eigen(double** A, uint32_t N_sz, bool* Bp_failed);
// Eigenvalues of the full A (not changed) by tred2SSE and tqliVec, sorted by
// descending absolute value; with B_clamp negative values are returned as 0
// (and sorted as such).  *Rp_vecs (when given) a new n x n matrix holding
// eigenvector k as row k (B_rows) or column k.  *Bp_failed (optional) the
// limit flag of the QL pass.
double*  eigenDecomp(double** A, uint32_t N_sz, bool* Bp_failed, double*** Rp_vecs, bool B_rows, bool B_clamp);
// V diag(sqrt(lambda+)) V' of the full symmetric A (new n x n): the
// symmetric square root of a positive semi-definite A.
double** eigenInvMatrix(double** A, uint32_t N_sz);
// Eigenvalues of the full A (not changed) by trdg and tqliTrdg (B_clamp as
// there), in QL order; with Rp_vecs, *Rp_vecs a new n x n matrix holding
// eigenvector k as row k, or column k with B_transpose.  Null at n = 0
// (*Rp_vecs null then).  *Bp_failed (optional) the limit flag.
double*  eigenDecomp2(double** A, uint32_t N_sz, bool* Bp_failed, double*** Rp_vecs, bool B_transpose,
                      bool B_clamp);
// Generalized inverse from eigen pairs: V holds the eigenvectors as columns.
// With t = rankTolerance(max(0, largest lambda), n), each lambda_k <= t
// becomes 0 and every other its reciprocal (in Ra_lambda).  Returns a new
// zero-filled n x n matrix whose lower triangle (j <= i) holds
// V diag(lambda) V'.
double** eigenInvSymMatrix(double** V, double* Ra_lambda, uint32_t N_sz);
// Jacobi rotations on the full A (overwritten) until the largest
// off-diagonal |A[p][q]| is not above R_tol (always when it is 0), or after
// N_maxRot rotations.  *Rp_values receives A's diagonal as a new array.
// A progress line every 1000 rotations.  Returns 1.
int      jcbi(double** A, double** Rp_values, uint32_t N_sz, double R_tol, uint32_t N_maxRot);
// The N_k dominant eigenvalues of the full A by power iteration (at most 100
// steps each, ending when the spread of the Rayleigh quotient falls below
// R_tol) and deflation of A (overwritten), sorted by descending absolute
// value.
double*  EVpower(double** A, uint32_t N_sz, uint32_t N_k, double R_tol);
// Lanczos iteration on the full A (not changed) for N_steps steps, ending
// early when the Krylov space is exhausted.  Of the Ritz values, sorted by
// descending absolute value, the first of each run whose neighbours lie
// within R_tol of each other is taken as a converged eigenvalue (logged as a
// list).  Returns room for N_maxCount values (-1: n) holding the *Np_count
// found.
double*  EVlanczos(double** A, uint32_t N_sz, uint32_t N_steps, uint32_t* Np_count, int32_t N_maxCount, double R_tol);
