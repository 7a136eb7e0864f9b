// Matrix decompositions on raw row-pointer matrices: symmetric
// eigendecomposition, singular value decomposition with the pseudo-inverse,
// Cholesky factorisation and determinants, symmetric square roots, subsets
// and the family-block eigendecomposition, the eigen cache, and the readers
// of whitespace-separated matrix text files.
//
// Storage and ownership follow utils/matrix_kernels.h: dense matrices are row
// arrays of 16-byte-aligned rows, symmetric ones keep their lower triangle
// (row i holds i+1 cells).  Every matrix returned here is new storage owned by
// the caller, released with deallocMatrix(rows, rowCount, true); every vector
// returned is an aligned array released with free().
//
// Thresholds: the rank of a matrix of order n is cut at its precision,
// rankTolerance (n * 2^-52 of the largest magnitude): eigendecompositions set
// every eigenvalue below it to 0 (negative ones included); the generalized
// inverses and square roots drop values below it.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "linalg/family_blocks.h"

struct SymmetricOperator;

// 2^-52, the unit of the rounding of a double: the relative threshold of the
// cleaning step of the QL stage, and the factor of rankTolerance.
const double R_EIGEN_EPS = 2.220446049250313e-16;

// --- rank ---------------------------------------------------------------------
// The magnitude below which an eigenvalue or singular value of a matrix of
// order n, whose largest value has the magnitude R_max, counts as 0: n * 2^-52
// * R_max.  A decomposition of order n holds its values only to about that
// (its backward error grows with n), and so does a matrix read from a file
// printed to 15 or 17 digits: a value below it is rounding, and its
// reciprocal would carry the input's last digits into every result.  Rank
// decisions in LAPACK-style code cut at the same size.  0 when R_max is 0;
// the factor is formed first, so that it holds up to the largest double.
inline double rankTolerance(double R_max, uint32_t N_sz) {
	return R_max * ((double)(N_sz ? N_sz : 1) * R_EIGEN_EPS);
}

// --- pivots of a triangular factor --------------------------------------------
// A pivot of a Cholesky, LDL' or symmetric LU factor of an n x n matrix whose
// largest cell has the magnitude R_maxCell counts as 0 when its magnitude is
// at most rankTolerance(R_maxCell, n).  The pivot is a cell minus a sum of up
// to n products of the same size, so its rounding alone is that large: a
// singular matrix leaves pivots of a few 2^-52 of its cells, of either sign.
// And a pivot is no smaller than the least eigenvalue (of a positive
// semi-definite matrix), while R_maxCell is no larger than the largest: a
// pivot counted as 0 here is a matrix whose eigenvalues the rank rule above
// counts as singular too, so the factor takes no matrix that the
// generalized inverse would treat as singular.  A pivot that is not a
// number is not counted here: the factor's own tests meet it.
inline bool negligiblePivot(double R_pivot, double R_maxCell, uint32_t N_sz) {
	return std::fabs(R_pivot) <= rankTolerance(R_maxCell, N_sz);
}
// The largest magnitude among the cells of the lower triangle (j <= i) of
// the n x n matrix A (a lower triangle or full storage); cells that are not
// a number are passed over (the factor meets them itself).
double maxLowerCell(const double* const* A, uint32_t N_sz);
// Whether the symmetric 2 x 2 matrix (a c; c b) counts as singular: its
// eigenvalue of the least magnitude is below rankTolerance of the largest.
bool singular2x2(double a, double b, double c);

// --- hypotenuse -------------------------------------------------------------
// sqrt(a^2 + b^2) without overflow or destructive underflow.
double pythag(double a, double b);

// --- symmetric eigendecomposition -------------------------------------------
// Eigenvalues (new aligned array of n, descending unless B_noSort) of the
// symmetric matrix whose lower triangle is Ra_mat (a full square matrix is
// accepted; only cells j <= i are read; the input is not changed).  With
// Rp_vecs, *Rp_vecs receives a new n x n matrix of unit eigenvectors: row k is
// eigenvector k, or column k with B_transpose.  n must be at least 1.  A
// matrix with a cell that is not finite (NaN or an infinity, on the diagonal
// or off it, at any order), and a run that does not converge (or with an
// eigenvalue beyond the range of a double), write the input to
// "<out>.eigen.failed.mat" and halt, the message saying which of the two it
// was; nothing of such a matrix is returned.  Both paths below run on the
// matrix scaled by a power of two to unit size, so everything said here
// holds at any scale of the matrix (from the subnormals to about 1e307).
// Orders from 256 on (linalg/eigen_large.h) take a blocked reduction, divide
// and conquer and a blocked back-transformation instead of the row-by-row
// reduction and implicit QL: the same eigenvalues to within 1e-12 of the
// largest magnitude (the tests hold them within 1e-10 of R's), the same
// eigenvector spaces, residuals |A v - lambda v| and orthonormality at least
// as tight; with B_noSort they come in ascending order per unreduced block of
// the tridiagonal form; values alone take QL after the blocked reduction.
// Large orders run on the worker pool when one is running; the result does
// not depend on the thread count (it may differ in the last bits between a
// processor with AVX2 and FMA and one without).
double* EIGENDECOMPOSITION(double** Ra_mat, uint32_t N_sz, double*** Rp_vecs, bool B_transpose, bool B_noSort);
// As above; with a non-null Bp_failed a failing run (a cell that is not
// finite, or no convergence) returns null and stores true there instead of
// halting.  After a successful run *Bp_failed is false.
double* EIGENDECOMPOSITION(double** Ra_mat, uint32_t N_sz, bool* Bp_failed, double*** Rp_vecs, bool B_transpose,
                           bool B_noSort);
// As EIGENDECOMPOSITION (descending order, or with B_noSort as it), but the
// eigenvalues keep their signs and sizes: the final zeroing is left out.
// zeroNegligibleEigenvalues on the result gives EIGENDECOMPOSITION's values
// exactly.
double* signedEIGENDECOMPOSITION(double** Ra_mat, uint32_t N_sz, double*** Rp_vecs, bool B_transpose,
                                 bool B_noSort = false);
// The final zeroing of EIGENDECOMPOSITION: every value below
// rankTolerance(max|lambda|, n) (each negative one among them) becomes 0.
void    zeroNegligibleEigenvalues(double* Ra_val, uint32_t N_sz);

// What eigenpairsPseudoInverse met among the eigenvalues.
struct EigenInverseCounts {
	uint32_t N_kept     = 0;   // eigenvalues inverted
	uint32_t N_negative = 0;   // of them the negative ones: the matrix is indefinite
	uint32_t N_zero     = 0;   // taken as 0 (|lambda| negligible): the matrix is singular
	double   R_smallest = 0.0; // the smallest eigenvalue, with its sign; the smallest inverted where negative ones were
};
// The generalized inverse of a symmetric n x n matrix from its eigenpairs
// (row k of Ra_vecRows the unit eigenvector of Ra_val[k], the values with
// their signs): the sum of u_k u_k' / lambda_k over the values that
// SVDinverse keeps of the singular values |lambda_k| (at least
// rankTolerance(max|lambda|, n), and not 0), negative ones included, so that
// it equals SVDinverse's result to rounding.  R_floor raises that threshold
// for a matrix whose cells carry more rounding than a double's (a file of
// single-precision values): a value within R_floor of 0 counts as 0 too.
// Ra_out receives all n x n cells (n rows of n).  The product runs on the
// worker pool; the result does not depend on the thread count.
EigenInverseCounts eigenpairsPseudoInverse(const double* const* Ra_vecRows, const double* Ra_val, uint32_t N_sz,
                                           double* const* Ra_out, double R_floor = 0.0);
// The same with a floor for each eigenvalue, Ra_floor[k] that of Ra_val[k]:
// the rounding of the cells of the block its eigenvector lies in.
EigenInverseCounts eigenpairsPseudoInverse(const double* const* Ra_vecRows, const double* Ra_val, uint32_t N_sz,
                                           double* const* Ra_out, const double* Ra_floor);
// Generalized inverse V diag(1/lambda+) V' of a symmetric matrix as a new
// lower triangle in *Rp_inv; *Np_rank (optional) the number of eigenvalues
// kept (at least rankTolerance(max(0, largest), n)).  Eigenvalues at or below
// 0 are never inverted.  Returns 1.
int     EVinverse(double** Ra_mat, uint32_t N_sz, double*** Rp_inv, uint32_t* Np_rank = nullptr);

// --- singular value decomposition and pseudo-inverse ------------------------
// A = U diag(w) V' for a square n x n A: U overwrites A, w (n doubles) and V
// (n x n) are the caller's.  Singular values are >= 0 and unsorted.  False
// when a value has not converged after 29 sweeps, and when A holds a cell
// that is not finite (A, w and V then untouched) (no message); n = 0 returns
// true and touches nothing.
bool svdcmpSquare(double** A, uint32_t N_sz, double* w, double** V);
// As svdcmpSquare in another argument order; n = 0 halts.
bool SVDcmp(double** A, double* w, double** V, uint32_t N_sz);
// As svdcmpSquare for n <= 13 (a fixed work array); n < 1 returns true, and a
// larger n is refused with a halt.
bool svdcmpSmall(double** A, double* w, double** V, uint32_t N_sz);
// General m x n (rows x columns, m >= 1) decomposition; U overwrites A; w and
// V are resized to n and n x n here.  m = 0 halts.
bool svdcmp(double** A, uint32_t N_row, uint32_t N_col, std::vector<double>& w, std::vector<std::vector<double>>& V);
// *Rp_result = U diag(w+) V' (new n x n dense), w+ the reciprocals of the
// singular values at or above rankTolerance(max(0, largest), n), 0 for the
// others (an all-zero matrix thus gives the zero matrix).  For a symmetric M this is
// its Moore-Penrose inverse.  *Np_rank (optional) the count of values kept.
// M is not changed.  Returns the convergence flag of svdcmpSquare; the
// result is formed even when it is false.
bool SVDinverse(double** M, uint32_t N_sz, double*** Rp_result, uint32_t* Np_rank = nullptr);
// The drop rule of SVDinverse and EVinverse: each value below R_t or at most
// 0 becomes 0, every other its reciprocal; returns the count inverted.
uint32_t invertKept(double* Ra_vals, uint32_t N_sz, double R_t);

// --- Cholesky factorisation and determinants --------------------------------
// A (dense n x n) becomes L, A = L L', zeros above the diagonal; true then.
// False at the first pivot that is not positive (A not positive definite),
// that counts as 0 (negligiblePivot: A singular to its precision) or that is
// not finite (a NaN or an infinity in A),
// A left as it stood there: below the diagonal the columns before that pivot
// hold L's cells, every other cell is still A's.  n = 0 does nothing.
[[nodiscard]] bool chol(double** A, uint32_t N_sz);
// det(A) from the Cholesky pivots; A's cells below the diagonal become L's.
// NaN when a pivot after the first is not positive; halts when A[0][0] <= 0
// or the determinant overflows a double.  n >= 1.
long double detCholesky(double** A, uint32_t N_sz);
// log(det(A)) from the Cholesky pivots; halts on a non-positive pivot.
double      determinantCholesky(double** A, uint32_t N_sz);

// --- symmetric square roots -------------------------------------------------
// V diag(sqrt(lambda+)) V' (new dense n x n) of the symmetric S (lower
// triangle, or full square).
double** sqrtMatrix(double** S, uint32_t N_sz);
// The same from given eigen pairs: V holds eigenvectors as columns; Ra_lambda
// is overwritten with the roots used (0 for values below the threshold).
double** sqrtMatrixEV(double** V, double* Ra_lambda, uint32_t N_sz);

// --- subsets and reordering -------------------------------------------------
// r x c copy of the block of A starting at (row0, col0).
double** sseMsubset(double** A, uint32_t N_row0, uint32_t N_r, uint32_t N_col0, uint32_t N_c);
// k x k dense: cell (i, j) = A[idx[i]][idx[j]]; the second argument is unused.
double** subsetMat(double** A, uint32_t N_unused, const std::vector<uint32_t>& Na_idx);
// As subsetMat with a plain index array; k = -1 means n.
double** subsetMatIdx(double** A, uint32_t N_sz, const uint32_t* Na_idx, int32_t N_k = -1);
// k rows of k dense cells of which only j <= i are set: A[idx[i]][idx[j]].
// For a lower-triangle source the indices must ascend.
double** subsetSym(double** A, uint32_t N_unused, const std::vector<uint32_t>& Na_idx);
// Lower triangle of order k: S[idx[i]][idx[j]], j <= i (ascending indices).
double** subsetSymIdx(double** S, uint32_t N_sz, const uint32_t* Na_idx, int32_t N_k = -1);
// Lower triangle of the k x k diagonal block of S starting at row0.
double** subsetSymBlock(double** S, uint32_t N_row0, uint32_t N_k);
// A without row and column r (N_rEnd = -1), or without rows and columns r..rEnd.
double** removeRowCol(double** A, uint32_t N_sz, uint32_t N_r, int32_t N_rEnd = -1);
// k x k symmetric permutation of A by k indices drawn with rand().
double** sseShuffleMatrix(double** A, uint32_t N_sz, uint32_t N_k, char B_withoutReplacement);
// For a full symmetric n x n A and a mask selecting s rows (non-zero byte):
// the lower triangle of the selected part; *Rp_cross (s x (n-s)) and *Rp_rest
// (lower triangle of the unselected part) when the pointers are given.
double** splitByMask(double** A, uint32_t N_sz, const char* Ba_mask, uint32_t N_sel, double*** Rp_cross,
                     double*** Rp_rest);
// Lower triangle of the unselected part; *Rp_cross the s x (n-s) block.
double** splitRestByMask(double** A, uint32_t N_sz, const char* Ba_mask, uint32_t N_sel, double*** Rp_cross);
// Lower triangle of the unselected part; *Rp_cross the (n-s) x s block of
// unselected rows by selected columns; *Rp_rest the selected triangle.
double** splitByMaskInv(double** A, uint32_t N_sz, const char* Ba_mask, uint32_t N_sel, double*** Rp_cross,
                        double*** Rp_rest);
// Lower triangle of order n, cells (rand() % 100000) / 1000.
double** randSymMatrix(uint32_t N_sz);

// --- family-block eigendecomposition ----------------------------------------
// Eigenvalues (new aligned array of n, ascending) of the block-diagonal
// matrix formed by the family blocks of the symmetric S: samples with equal
// keys form one family (the key value -1 is reserved).  With Rp_vecs, a new
// n x n matrix whose row j is the eigenvector of eigenvalue j (its column j
// with B_transpose); each family's components sit at its samples' own
// positions, whatever the sample order.
double* famEIGENDECOMPOSITION(double** S, uint32_t N_sz, const intptr_t* Na_keys, double*** Rp_vecs,
                              char B_transpose);
// The eigenvectors of famEIGENDECOMPOSITION kept family by family: each
// eigenvector is zero outside its family, so a block holds only its
// members' cells.  Row Na_row[q] of the n x n matrix is the block's
// eigenvector q, whose cell at sample Na_member[a] is Ra_vec[q * k + a].
struct FamilyEigenvectors {
	struct Block {
		std::vector<uint32_t> Na_member; // sample positions, ascending
		std::vector<uint32_t> Na_row;    // the row of each of the block's eigenvectors
		std::vector<double>   Ra_vec;    // k x k, eigenvector by eigenvector
	};
	uint32_t           N_order = 0;
	std::vector<Block> Xa_block;
	// The n x n matrix of famEIGENDECOMPOSITION (rows), new storage.
	double**           rows() const;
};
// Eigenvalues as famEIGENDECOMPOSITION (ascending) with the eigenvectors
// kept by block in *Xp_vecs: O(sum of k^2) cells instead of n^2.  The values
// are zeroed block by block as EIGENDECOMPOSITION zeroes them.
double* famEIGENDECOMPOSITION(double** S, uint32_t N_sz, const intptr_t* Na_keys, FamilyEigenvectors* Xp_vecs);
// The same of a matrix kept as family blocks, its cells read one by one: the
// keys group the decomposition as above (a group may join several of the
// matrix's families; cells between groups are not read).
double* famEIGENDECOMPOSITION(const FamilyBlockMatrix& X_S, const intptr_t* Na_keys, FamilyEigenvectors* Xp_vecs);
// Both forms above (Xp_vecs may be null), and in *Rp_signed a new array of
// the same values with their signs, in the same order: a value that the
// zeroing set to 0 as v' S v of its eigenvector.
double* famSignedEIGENDECOMPOSITION(double** S, uint32_t N_sz, const intptr_t* Na_keys, FamilyEigenvectors* Xp_vecs,
                                    double** Rp_signed);
double* famSignedEIGENDECOMPOSITION(const FamilyBlockMatrix& X_S, const intptr_t* Na_keys,
                                    FamilyEigenvectors* Xp_vecs, double** Rp_signed);
// New lower triangle of order n, zero except inside each group (equal codes,
// -1 none), where it holds the transform of S's group block.
typedef double** (*symTransform)(double** Ra_block, uint32_t N_sz);
double** sseSwalk(double** S, uint32_t N_sz, const int16_t* Na_codes, symTransform X_transform);

// --- eigen cache --------------------------------------------------------------
// What the eigen cache takes from the options.  Start-up hands them in once,
// right after the options are read; until then no cache is read or written.
struct EigenCacheSettings {
	bool        B_read = false; // --ev given: read the cache of S_readPrefix
	std::string S_readPrefix;   // the --ev prefix
	bool        B_make = false; // --makeev: write the pair; without --ev, read the output prefix's
};
void                      setEigenCacheSettings(const EigenCacheSettings& X_settings);
const EigenCacheSettings& eigenCacheSettings();

// What a decomposition found of the eigen cache.  Linear algebra writes no
// message: the step that asked for the pair tells the user.
struct EigenCacheUse {
	enum eState {
		NO_CACHE,   // none to read (no prefix, or under --makeev alone neither file is there yet)
		MISSING,    // --ev names a cache of which S_missing is not there, or one file of the pair is
		LOADED,     // the cached pair is the result
		OTHER_SIZE, // a file holds N_rows x N_cols values where the order is N_order: not used
		STALE,      // the pair is of another relatedness of order N_order: not used
		UNREADABLE, // a file cannot be read as a table of numbers (S_why): not used
		NO_RECORD,  // a file holds no record of its relatedness: not used
	};
	eState      N_state  = NO_CACHE;
	std::string S_prefix;           // the cache's prefix, unless NO_CACHE
	std::string S_missing;          // MISSING: the file or files not there, in brackets
	std::string S_why;              // UNREADABLE: what is wrong, naming the file
	uint32_t    N_rows = 0, N_cols = 0;
	uint32_t    N_order  = 0;
	bool        B_named  = false; // the cache that --ev names (else the output prefix's, under --makeev)
	bool        B_reused = false; // LOADED under --makeev: neither computed nor written anew
	// LOADED: the mean of the cached eigenvalues, the mean diagonal of the
	// relatedness they stand for.
	double R_meanValue = 0.0;
};
// True when both files of the cache S_prefix (".eigen.vect", ".eigen.val")
// can be read.  Otherwise, when the prefix was named (B_named: --ev) or one
// of the two files is there, X_use tells (MISSING) which are not.
bool eigenCacheComplete(const std::string& S_prefix, bool B_named, EigenCacheUse& X_use);

// The record of a relatedness that an eigen cache holds with its pair: the
// order and a fingerprint of every bit of every cell, so that a cache is
// taken only for the very matrix it decomposes (another relatedness that
// agrees with it to many digits gives other tables).  Cells are added from
// the lower triangle (j <= i), in any order; cells that are 0 may be left out.
class cRelatednessFingerprint {
public:
	explicit cRelatednessFingerprint(uint32_t N_order) : N_order(N_order) {}
	void        add(uint32_t i, uint32_t j, double R_cell);
	// "samples=<n>;cells=<16 hexadecimal digits>"
	std::string record() const;

private:
	uint32_t N_order;
	uint64_t N_sum = 0;
};
// The record of the n x n relatedness (lower triangle read), of one kept as
// family blocks, and of a symmetric operator.
std::string relatednessFingerprint(double** Ra_mat, uint32_t n);
std::string relatednessFingerprint(const FamilyBlockMatrix& X_mat);
std::string relatednessFingerprint(const SymmetricOperator& X_op);
// The pair of the cache S_prefix when both files can be read, hold n x n and
// 1 x n values and end in S_record, the record of the relatedness at hand:
// the eigenvectors as rows and the values as the value file holds them.
// Otherwise false, nothing kept, and X_use tells why (MISSING, UNREADABLE,
// OTHER_SIZE, NO_RECORD, STALE).  Nothing halts: a cache that cannot be
// used is not an error.
bool readEigenCache(const std::string& S_prefix, bool B_named, uint32_t n, const std::string& S_record,
                    double*** Rp_vecs, double** Rp_vals, EigenCacheUse& X_use);
// The mean of the n values: what EigenCacheUse::R_meanValue holds of a cache.
double meanEigenvalue(const double* Ra_vals, uint32_t n);

// Eigenvectors (rows, *Rp_vecs) and eigenvalues (*Rp_vals, as
// EIGENDECOMPOSITION zeroes them) of the symmetric relatedness matrix, read
// from "<prefix>.eigen.vect" / "<prefix>.eigen.val" (prefix --ev, or the
// output prefix under --makeev) when both can be read, fit n, record this
// very matrix (readEigenCache) and reproduce it (U' diag(d) U on the
// diagonal and on a probe vector, within 1e-6 of the matrix's largest cell
// and of the largest sum of the product's terms), else computed (family by
// family when Na_labels is given) and, under --makeev, written with the
// output prefix at 17 significant digits, each file followed by a blank
// line and "#RELATEDNESS", a tab and the matrix's record.  *Xp_use, when
// given, tells what became of the cache.
// The value file keeps the eigenvalues with their signs, so that a cache of
// an indefinite matrix reproduces it.  *Rp_signed, when asked, receives a new
// array of the signed values (those of a cache read, as the file holds them).
void getEigenPhi(double** Ra_mat, uint32_t N_sz, double*** Rp_vecs, double** Rp_vals, const int32_t* Na_labels,
                 double** Rp_signed = nullptr, EigenCacheUse* Xp_use = nullptr);
// The family-by-family form of getEigenPhi: a pair it computes keeps its
// eigenvectors by block in *Xp_family (and *Rp_vecs is null), so that no
// n x n matrix is formed but for the cache that --makeev writes; a pair read
// from a cache comes as rows in *Rp_vecs.  *Rp_vals as getEigenPhi's, zeroed
// block by block; the cache written holds them so.
void getFamilyEigenPhi(double** Ra_mat, uint32_t N_sz, const int32_t* Na_labels, double*** Rp_vecs,
                       FamilyEigenvectors* Xp_family, double** Rp_vals, double** Rp_signed = nullptr,
                       EigenCacheUse* Xp_use = nullptr);
// The same of a relatedness kept as family blocks: nothing of order n^2 but
// the cache that --makeev writes or a cache read.
void getFamilyEigenPhi(const FamilyBlockMatrix& X_mat, const int32_t* Na_labels, double*** Rp_vecs,
                       FamilyEigenvectors* Xp_family, double** Rp_vals, double** Rp_signed = nullptr,
                       EigenCacheUse* Xp_use = nullptr);

// --- matrix text files ---------------------------------------------------------
// Whitespace-separated numeric table (plain or gzip) into a new matrix; the
// first line fixes the column count; a blank line ends the data; "NA" reads
// as -9.  Lines are read whole whatever their length.  B_written: a file
// that a run writes whole (the eigen cache), whose last line without its
// line end is a cut file: refused, naming it, instead of read with a cut
// value.
double** makeMatrixSSE(const char* S_path, uint32_t* Np_row, uint32_t* Np_col, bool B_written = false);
// As makeMatrixSSE without NA and with the error-table messages and a log line.
double** makeMatrix(const char* S_path, uint32_t* Np_row, uint32_t* Np_col);
// Square matrix whose lower triangle holds the file's lower triangle.
double** makeSymMatSSE(const char* S_path, uint32_t* Np_row);
// Prints memory - file differences cell by cell on standard output.
void     compareMatrix(double** M, uint32_t N_row, uint32_t N_col, const char* S_path, const char* S_title);
// Writes the non-zero differences A - B to S_path; prints their sum and mean.
void     dumpMatrixDiff(double** A, uint32_t N_row, uint32_t N_col, double** B, const char* S_path);
