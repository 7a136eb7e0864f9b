// Inversion of symmetric and general square matrices on raw row-pointer
// storage, with the singular-value pseudo-inverse as the fallback for a
// singular matrix, and the dense Kronecker product.
//
// Every matrix returned is new storage owned by the caller, released with
// deallocMatrix(rows, rowCount, true).  The inversions report how they ended
// and leave the reporting to the caller: they write no file, halt on nothing
// and leave the options alone.
#pragma once
#include <cstddef>
#include <cstdint>

// How an inversion ended.
enum eInvStatus {
	INV_INVERTED,    // the inverse
	INV_GENERALIZED, // singular (or not positive definite): the pseudo-inverse in its place
	INV_FAILED,      // no result
};

// What invSymMat and SinvSymMat hand back.  A failure with B_ginv set is a
// pseudo-inverse whose decomposition did not converge; without it, a
// singular matrix of order 1 or 2, which gets no pseudo-inverse.
struct SymInverse {
	double**   Ra_inv      = nullptr; // null when the inversion failed
	eInvStatus N_status    = INV_INVERTED;
	bool       B_ginv      = false; // the generalized inverse was tried
	bool       B_zeroPivot = false; // the elimination stopped at a pivot that counts as 0
	// Milliseconds of the column solves or of the pseudo-inverse; negative
	// for the orders up to 2, which are solved in closed form.
	double     R_solveMsec = -1.0;
};

// Inverse of the full symmetric n x n A by an LU decomposition; the column
// solves run on the worker pool when B_threaded is set and the pool has more
// than one thread (the result is the same bits either way).  A singular A of
// order 3 or more gets its pseudo-inverse instead; a singular A of order 1 or
// 2 fails.
SymInverse invSymMat(double** A, uint32_t N_sz, bool B_threaded);
// The same reading A from its lower triangle.
SymInverse SinvSymMat(double** S, uint32_t N_sz, bool B_threaded);

// Compact LU matrix of the full symmetric A (unit lower multipliers below the
// diagonal, U on and above it), or null when A is singular (a pivot that
// counts as 0 against A's largest cell, negligiblePivot of linalg/decomp.h;
// *Bp_zeroPivot set when given) or a multiplier is NaN.
double** symLUdecomp(double** A, uint32_t N_sz, bool* Bp_zeroPivot = nullptr);
// The same reading A from its lower triangle; NaN multipliers are kept.
double** SsymLUdecomp(double** S, uint32_t N_sz, bool* Bp_zeroPivot = nullptr);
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
// new lower triangle in *Rp_out; singular values below
// rankTolerance(max(0, largest), n) are dropped (all of them when none is
// positive).  *Rp_logdet, when
// given, receives the sum of the logarithms of the values kept; *Np_rank the
// number kept.  Returns the convergence flag of the decomposition; the result
// is formed either way.
bool symSVDinverse(double** A, uint32_t N_sz, double*** Rp_out, double* Rp_logdet);
bool symSVDinverse(double** A, uint32_t N_sz, double*** Rp_out, int* Np_rank);
