// The large-order path of the symmetric eigendecomposition and its settings.
//
// From a given order on, EIGENDECOMPOSITION reduces the matrix to tridiagonal
// form in panels of reflections (each panel's trailing update one matrix
// product), solves the tridiagonal problem by divide and conquer (its merges
// are matrix products), and applies the reflections to the eigenvectors in
// blocks (compact WY form, again matrix products).  Below that order the
// row-by-row reduction and implicit QL run as before.  Both run on the matrix
// scaled by a power of two to unit size and give the same eigenvalues and
// eigenvector spaces to rounding error, at any scale of the matrix; each
// gives the same bits for any thread count.
#pragma once
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "linalg/eigen_kernels.h"

struct EigenLargeSettings {
	// Order from which the large-order path runs.
	uint32_t     N_from   = 256;
	// Reflections per panel of the tridiagonal reduction.
	uint32_t     N_panel  = 32;
	// Reflections per block of the back-transformation.
	uint32_t     N_wy     = 128;
	// Largest divide-and-conquer subproblem solved directly by implicit QL.
	uint32_t     N_leaf   = 32;
	eEigenKernel X_kernel = eEigenKernel::AUTOMATIC;
};
// The settings in force (the defaults above unless replaced).  Replacing them
// is meant for tests and benchmarks that pin a path; it must not happen while
// a decomposition runs.
const EigenLargeSettings& eigenLargeSettings();
void                      setEigenLargeSettings(const EigenLargeSettings& X_settings);

// --- storage -----------------------------------------------------------------

// Uninitialised storage of N doubles: the blocks of this path are first
// written on the pool, so their pages are touched there rather than
// zero-filled serially.  A block the system refuses halts with its size
// (S_func named) rather than throwing out of a pool job.
typedef std::unique_ptr<double[]> tEigenBlock;
tEigenBlock eigenBlock(size_t N, const char* S_func);

// The working matrix of the blocked reduction: the upper triangle of a
// symmetric matrix of order n, rows()[r][c] addressing cell (r, c).  Row r
// holds the cells from r - N_GEMM_UPPER_SLACK (or 0) to n - 1, the ones left
// of the diagonal because the trailing update may write there; all rows lie
// in one block, about half the memory of full rows.
class cUpperRows {
public:
	// The cells (r, c), c >= r, from the lower triangle of S (S[c][r]; rows
	// of c + 1 cells or full rows); the cells left of the diagonal are 0.
	// Filled on the pool when B_pool.
	cUpperRows(double** S, uint32_t n, bool B_pool);
	double** rows() { return Ra_row.data(); }

private:
	tEigenBlock          Ra_store;
	std::vector<double*> Ra_row;
};

// --- stages ------------------------------------------------------------------

// Step j of a Householder reduction: row j of A (cells j+1 .. n-1) becomes the
// reflection vector u_j; returns alpha, the new off-diagonal value.  A tail
// whose sum of squares lies below R_NEGLIGIBLE_TAIL_SQ (|tail| below 2^-450)
// is set to 0 and alpha is 0 (no reflection): the reductions run on the
// matrix scaled to a largest cell in [1, 2), where such a tail is far below
// the rounding of the eigenvalues (2^-52 of the largest), while the factor of
// its reflection, -1 / (alpha (h - alpha)), would leave the range of a double.
const double R_NEGLIGIBLE_TAIL_SQ = 0x1p-900;
double       householderVector(double** A, uint32_t n, uint32_t j);

// Blocked Householder reduction of the symmetric n x n A, of which only the
// upper triangle (cells c >= r) is read and kept up to date: full rows, or
// the rows of cUpperRows.  d and e (n each) receive the tridiagonal form, e[j]
// coupling j and j+1 (e[n-1] = 0); row j of A keeps the reflection vector u_j
// in its cells j+1 .. n-1 and Ra_tau[j] its factor (H_j = I - tau_j u_j u_j';
// 0 when no reflection was needed).  Cells left of the diagonal, at most
// N_GEMM_UPPER_SLACK of them per row, may be overwritten.
void tridiagonaliseBlocked(const EigenKernels& X, double** A, uint32_t n, double* d, double* e, double* Ra_tau,
                           uint32_t N_panel, bool B_pool);

// Z (n x n, row k an eigenvector of the tridiagonal form) becomes the rows of
// the eigenvectors of the original matrix: each row z is replaced by
// z H_{n-2} ... H_0, blocks of N_wy reflections at a time.
void backTransformBlocked(const EigenKernels& X, double** A, const double* Ra_tau, uint32_t n, double** Z,
                          uint32_t N_wy, bool B_pool);

// Divide and conquer on the symmetric tridiagonal (d, e), e[j] coupling j and
// j+1: d receives the eigenvalues, and row k of Z (n x n; every cell is
// written, so its contents on entry do not matter) the unit eigenvector of
// d[k].  The last merge of a block writes its vectors
// into Z's rows of the block and puts them in order by reordering the row
// pointers of Z among those rows (the same rows, in another order).  Each
// unreduced block (split where e is 0) comes out in ascending order, blocks
// in position order.  Each block is solved scaled to unit size (so the result
// holds at any scale) and e is left scaled.  False when a subproblem fails to
// converge or an eigenvalue lies beyond the range of a double; d, e and Z
// are then undefined.
bool tridiagonalDC(const EigenKernels& X, double* d, double* e, uint32_t n, double** Z, uint32_t N_leaf, bool B_pool);

// Implicit QL of eigen.cpp on a small tridiagonal (d, e), rotating the rows
// of Z (null for values only) on the calling thread.  False when a position
// needs more than the pass limit.
bool tridiagonalQL(double* d, double* e, uint32_t n, double** Z);

// The rotation of one step of a QL sweep, formed without overflow: sets c
// and s so that (c, s) turns (g, f) onto its first axis and returns the
// length, the new off-diagonal value.
inline double qlRotation(double f, double g, double& c, double& s) {
	if (std::fabs(f) >= std::fabs(g)) {
		c        = g / f;
		double r = std::sqrt(c * c + 1.0);
		s        = 1.0 / r;
		c        = c * s;
		return f * r;
	}
	s        = f / g;
	double r = std::sqrt(s * s + 1.0);
	c        = 1.0 / r;
	s        = s * c;
	return g * r;
}
