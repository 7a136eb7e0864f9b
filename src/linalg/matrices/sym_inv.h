// Inversion of symmetric and general square matrices on raw row-pointer
// storage, with the singular-value pseudo-inverse as the fallback for a
// singular matrix, and the dense Kronecker product.
//
// Every matrix returned is new storage owned by the caller, released with
// deallocMatrix(rows, rowCount, true).  A fallback to the pseudo-inverse
// switches the option --ginv on for the rest of the run.
#pragma once
#include <cstddef>
#include <cstdint>

// Inverse of the full symmetric n x n A by an LU decomposition; the column
// solves run on the worker pool when B_threaded is set, a pool is running
// and --thread exceeds 1 (the result is the same bits either way).  A
// singular A of order 3 or more gets its pseudo-inverse instead (written to
// "SVD.inv.cor"); a singular A of order 1 or 2 gives null.
double** invSymMat(double** A, uint32_t N_sz, bool B_threaded);
// The same reading A from its lower triangle; writes no diagnostic file.
double** SinvSymMat(double** S, uint32_t N_sz, bool B_threaded);

// Compact LU matrix of the full symmetric A (unit lower multipliers below the
// diagonal, U on and above it), or null when A is singular.
double** symLUdecomp(double** A, uint32_t N_sz);
// The same reading A from its lower triangle.
double** SsymLUdecomp(double** S, uint32_t N_sz);
// Column i of A^-1 from the compact LU matrix into Ra_out, an aligned array
// of n values.
// Returns 0, or -1 at an exact zero on U's diagonal.
int      symLUsolve(double** Ra_lu, uint32_t N_idx, double* Ra_out, uint32_t N_sz);

// Gauss-Jordan inverse of the general n x n M with partial pivoting; M is
// not changed.  *Rp_det, when given, receives the determinant.  Null when M
// is singular.
double** SO_invMatrix(double** M, uint32_t N_sz, double* Rp_det = nullptr);

// (r1 r2) x (c1 c2) Kronecker product A (x) B.
double** krnkMM(double** A, uint32_t N_r1, uint32_t N_c1, double** B, uint32_t N_r2, uint32_t N_c2);

// Pseudo-inverse of the full symmetric n x n A by its singular values, as a
// new lower triangle in *Rp_out; singular values below max(0, largest) *
// 2^-52 are dropped (all of them when none is positive).  *Rp_logdet, when
// given, receives the sum of the logarithms of the values kept; *Np_rank the
// number kept.  Returns the convergence flag of the decomposition; the result
// is formed either way.
bool symSVDinverse(double** A, uint32_t N_sz, double*** Rp_out, double* Rp_logdet);
bool symSVDinverse(double** A, uint32_t N_sz, double*** Rp_out, int* Np_rank);

// Switches --ginv on for the rest of the run (the table and the member).
void switchGinvOn();
