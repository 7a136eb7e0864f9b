// Dense matrix: arithmetic with the other kinds, products with dense,
// symmetric and vector results, reductions, row and column access, and the
// composite operations (residual projector, least squares).
//
// Every operation checks the shapes first, then runs a kernel of
// utils/matrix_kernels on the raw rows and wraps the new storage.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "frame/common.h"
#include "dev/memmgr.h"
#include "linalg/matrices/blk.h"
#include "linalg/matrices/diag.h"
#include "linalg/matrices/idt.h"
#include "linalg/matrices/std.h"
#include "linalg/matrices/sym.h"
#include "linalg/matrices/sym_inv.h"
#include "linalg/matrix_kernels.h"
#include "linalg/vector_kernels.h"

namespace {

// Implements the dense matrix's arithmetic on top of raw row-pointer kernels. In-place operators
// either write into the existing rows or, for matrix products, compute new rows and pass them to
// init; the const operations wrap freshly allocated rows in a new object. Products of three
// factors build a temporary, use it and release it before returning. Least squares and the
// residual projector combine these members with a symmetric inverse that arrives as a heap object
// and is deleted here. subsetPtr and r2v_ptr differ from the rest in handing out this matrix's own
// row storage, so their results depend on it staying alive.
const char* S_UNIT = "utils/matrices/std";

// Shape guard shared by the members: a false condition goes to cMatrix::raise(0) before any kernel
// touches the rows.
inline void _need(bool B_ok) {
	if (!B_ok) cMatrix::raise(0);
}

// Aligned scratch row of n doubles, halting in the caller's name.
inline double* _tempRow(const char* S_func, uint32_t N, int N_line) {
	return (double*)_sseAlloc(S_func, sizeof(double) * (size_t)N, S_UNIT, N_line);
}

// x' S x from the triangle, S x formed row by row.
double _quadSym(double** S, uint32_t n, const double* x, double* y) {
	// y accumulates S x, so it must start at zero; callers may pass uninitialized scratch of n
	// doubles.
	sseZero(y, n);
	for (uint32_t j = 0; j < n; j++) {
		// Row j of the triangle serves twice: its first j + 1 cells give y[j], and the cells left
		// of the diagonal also stand for column j above it. For S = [2; 1 3] and x = (1, 2), y
		// becomes (4, 7) and the result is 1 * 4 + 2 * 7 = 18.
		y[j] += sseDot(x, j + 1, S[j]);
		for (uint32_t k = 0; k < j; k++) y[k] += S[j][k] * x[j];
	}
	return sseDot(x, n, y);
}

} // namespace

// ---------------------------------------------------------------------------
// In place
// ---------------------------------------------------------------------------

cStdMatrix& cStdMatrix::operator+=(const cStdMatrix& N) {
	_need(N_row == N.N_row && N_col == N.N_col);
	sseMaM(Ra_data, N.Ra_data, Ra_data, N_row, N_col);
	return *this;
}

cStdMatrix& cStdMatrix::operator+=(const cSymMatrix& S) {
	_need(isSquare() && N_col == S.row());
	sseMaS(Ra_data, S.getRowArray(), Ra_data, N_col);
	return *this;
}

cStdMatrix& cStdMatrix::operator+=(const cDiagMatrix& D) {
	_need(isSquare() && N_col == D.row());
	// Off-diagonal cells of D are zero, so touching the diagonal alone gives the full sum.
	for (uint32_t i = 0; i < N_row; i++) Ra_data[i][i] += D.get()[i];
	return *this;
}

cStdMatrix& cStdMatrix::operator+=(double R_x) {
	sseMaC(Ra_data, N_row, N_col, R_x);
	return *this;
}

cStdMatrix& cStdMatrix::operator-=(const cStdMatrix& N) {
	_need(N_row == N.N_row && N_col == N.N_col);
	sseMsM(Ra_data, N.Ra_data, Ra_data, N_row, N_col);
	return *this;
}

cStdMatrix& cStdMatrix::operator-=(const cSymMatrix& S) {
	_need(isSquare() && N_col == S.row());
	sseMsS(Ra_data, S.getRowArray(), Ra_data, N_col);
	return *this;
}

cStdMatrix& cStdMatrix::operator-=(const cDiagMatrix& D) {
	_need(isSquare() && N_col == D.row());
	for (uint32_t i = 0; i < N_row; i++) Ra_data[i][i] -= D.get()[i];
	return *this;
}

cStdMatrix& cStdMatrix::operator-=(double R_x) {
	sseMsC(Ra_data, R_x, Ra_data, N_row, N_col);
	return *this;
}

cStdMatrix& cStdMatrix::operator*=(const cStdMatrix& N) {
	_need(N_col == N.N_row);
	// The product is complete before init runs, because arguments are evaluated first. The old
	// rows are thus still readable by the kernel, even when N is this same matrix.
	init(0, N_row, N.N_col, 0.0, sseMpM(Ra_data, N_row, N_col, N.Ra_data, N.N_row, N.N_col));
	return *this;
}

cStdMatrix& cStdMatrix::operator*=(const cSymMatrix& S) {
	_need(N_col == S.row());
	init(0, N_row, S.row(), 0.0, sseMpS(Ra_data, N_row, N_col, S.getRowArray(), S.row()));
	return *this;
}

cStdMatrix& cStdMatrix::operator*=(const cDiagMatrix& D) {
	_need(isSquare() && N_col == D.row());
	init(0, N_row, N_col, 0.0, sseMpD(Ra_data, N_row, N_col, D.get()));
	return *this;
}

cStdMatrix& cStdMatrix::operator*=(double R_x) {
	sseMpC(Ra_data, R_x, Ra_data, N_row, N_col);
	return *this;
}

void cStdMatrix::oneMinus() {
	_need(isSquare());
	for (uint32_t i = 0; i < N_row; i++) {
		sseScalarMinus(Ra_data[i], N_col, nullptr, R_NOFACTOR);
		// The diagonal gains its 1.0 after the whole row has been processed; added earlier, it
		// would go through sseScalarMinus as well.
		Ra_data[i][i] += 1.0;
	}
}

void cStdMatrix::setRow(uint32_t i, double R_x) {
	// i is unsigned, so one comparison covers the range. The message reports the index counted
	// from 1.
	if (i >= N_row) haltMsg("setRow", "Row index[%d] larger than its size[%d] called", (int)(i + 1), (int)N_row);
	sseFill(Ra_data[i], N_col, R_x);
}

void cStdMatrix::setCol(uint32_t j, double R_x) {
	if (j >= N_col) haltMsg("setCol", "Column index[%d] larger than its size[%d] called", (int)(j + 1), (int)N_col);
	for (uint32_t i = 0; i < N_row; i++) Ra_data[i][j] = R_x;
}

void cStdMatrix::addCol(uint32_t j, double R_x) {
	if (j >= N_col) haltMsg("addCol", "Column index[%d] larger than its size[%d] called", (int)(j + 1), (int)N_col);
	for (uint32_t i = 0; i < N_row; i++) Ra_data[i][j] += R_x;
}

void cStdMatrix::standardizeR(double R_x) {
	for (uint32_t i = 0; i < N_row; i++) {
		double* a   = Ra_data[i];
		double  R_m = sseSum(a, N_col) / (double)N_col;
		// Divides by N_col - 1, the sample form, so a row needs at least two columns and some
		// variation. The row 1, 2, 3 has mean 2 and deviation sqrt(2 / 2) = 1.
		double  R_s = std::sqrt(sseSumDiffScalar(a, R_m, N_col, true) / (double)(N_col - 1));
		// R_x is the target deviation: with R_x = 1 the row 1, 2, 3 becomes -1, 0, 1, and with R_x
		// = 2 it becomes -2, 0, 2.
		sseCenterScale(a, R_m, a, N_col, R_x / R_s);
	}
}

// ---------------------------------------------------------------------------
// Dense results
// ---------------------------------------------------------------------------

cStdMatrix cStdMatrix::operator-(const cStdMatrix& N) const {
	_need(N_row == N.N_row && N_col == N.N_col);
	double** Ra = _sseMatrix(N_row, N_col);
	sseMsM(Ra_data, N.Ra_data, Ra, N_row, N_col);
	return cStdMatrix(N_row, N_col, Ra);
}

cStdMatrix cStdMatrix::operator*(const cStdMatrix& N) const {
	_need(N_col == N.N_row);
	return cStdMatrix(N_row, N.N_col, sseMpM(Ra_data, N_row, N_col, N.Ra_data, N.N_row, N.N_col));
}

cStdMatrix cStdMatrix::operator*(const cSymMatrix& S) const {
	_need(N_col == S.row());
	return cStdMatrix(N_row, S.row(), sseMpS(Ra_data, N_row, N_col, S.getRowArray(), S.row()));
}

cStdMatrix cStdMatrix::operator*(const cDiagMatrix& D) const {
	_need(N_col == D.row());
	return cStdMatrix(N_row, N_col, sseMpD(Ra_data, N_row, N_col, D.get()));
}

cStdMatrix cStdMatrix::operator/(const cVector& X_v) const {
	_need(N_row == X_v.size());
	const double* v  = X_v.elems("operator/");
	double**      Ra = _sseMatrix(N_row, N_col);
	// Divides row i by v[i] through one reciprocal per row, so v has one entry per row, not per
	// column. A zero entry yields infinities or NaN rather than a halt.
	for (uint32_t i = 0; i < N_row; i++) sseScaleTo(Ra_data[i], Ra[i], N_col, 1.0 / v[i]);
	return cStdMatrix(N_row, N_col, Ra);
}

cStdMatrix cStdMatrix::transpose() const { return cStdMatrix(N_col, N_row, ::transpose(Ra_data, N_row, N_col)); }

// Returns a heap object that the caller must delete, unlike transpose, which returns by value.
cStdMatrix* cStdMatrix::transposed() const {
	return new cStdMatrix(N_col, N_row, ::transpose(Ra_data, N_row, N_col));
}

cStdMatrix cStdMatrix::Mt(const cStdMatrix& N) const {
	_need(N_col == N.N_col);
	return cStdMatrix(N_row, N.N_row, sseMpMt(Ra_data, N_row, N_col, N.Ra_data, N.N_row, N.N_col));
}

cStdMatrix cStdMatrix::tM(const cStdMatrix& N) const {
	_need(N_row == N.N_row);
	return cStdMatrix(N_col, N.N_col, sseMtM(Ra_data, N_row, N_col, N.Ra_data, N.N_row, N.N_col));
}

cStdMatrix cStdMatrix::tS(const cSymMatrix& S) const {
	_need(N_row == S.row());
	return cStdMatrix(N_col, S.row(), sseMtS(Ra_data, N_row, N_col, S.getRowArray(), S.row()));
}

cStdMatrix cStdMatrix::tD(const cDiagMatrix& D) const {
	_need(N_row == D.row());
	double** Ra = _sseMatrix(N_col, N_row);
	for (uint32_t i = 0; i < N_col; i++)
		for (uint32_t j = 0; j < N_row; j++) Ra[i][j] = D.get()[j] * Ra_data[j][i];
	return cStdMatrix(N_col, N_row, Ra);
}

cStdMatrix cStdMatrix::MDMt(const cDiagMatrix& D, const cStdMatrix& N) const {
	_need(N_col == D.row());
	return cStdMatrix(N_row, N.N_row, sseMDMt(Ra_data, N_row, N_col, D.get(), N.Ra_data, N.N_row, N.N_col));
}

cStdMatrix cStdMatrix::MSNt(const cSymMatrix& S, const cStdMatrix& N) const {
	// N must be square of order c for the product to exist.
	_need(N_col == S.row() && S.row() == N.N_row && N.N_col == S.row());
	// M S is a temporary of N_row rows; it must live until the second product has read it and is
	// released right after.
	double** Ra_ms = sseMpS(Ra_data, N_row, N_col, S.getRowArray(), S.row());
	double** Ra    = sseMpMt(Ra_ms, N_row, S.row(), N.Ra_data, N.N_row, N.N_col);
	deallocMatrix(Ra_ms, N_row, true);
	return cStdMatrix(N_row, N.N_row, Ra);
}

cStdMatrix cStdMatrix::MXNt(const cStdMatrix& X, const cStdMatrix& N) const {
	// The inner sizes must chain through M X N': columns of M with rows of X, then columns of X
	// with columns of N, since N enters transposed.
	_need(N_col == X.N_row && X.N_col == N.N_col);
	double** Ra_mx = sseMpM(Ra_data, N_row, N_col, X.Ra_data, X.N_row, X.N_col);
	double** Ra    = sseMpMt(Ra_mx, N_row, X.N_col, N.Ra_data, N.N_row, N.N_col);
	deallocMatrix(Ra_mx, N_row, true);
	return cStdMatrix(N_row, N.N_row, Ra);
}

cStdMatrix cStdMatrix::MSv(const cSymMatrix& S, const cVector& X_v) const {
	// MV carries out the shape checks; this member only reshapes its vector into a matrix with a
	// single column.
	cVector  X_msv = MV(S, X_v);
	double** Ra    = _sseMatrix(N_row, 1);
	for (uint32_t i = 0; i < N_row; i++) Ra[i][0] = X_msv.get()[i];
	return cStdMatrix(N_row, 1, Ra);
}

// Any two shapes are accepted, as a Kronecker product has no inner size to match: 2 x 3 with 4 x 5
// gives 8 x 15.
cStdMatrix cStdMatrix::krnk(const cStdMatrix& N) const {
	double** Ra = krnkMM(Ra_data, N_row, N_col, N.Ra_data, N.N_row, N.N_col);
	return cStdMatrix(N_row * N.N_row, N_col * N.N_col, Ra);
}

cStdMatrix cStdMatrix::oneMinusCopy() const {
	_need(isSquare());
	// Works on a deep copy of the rows, since oneMinus overwrites its matrix and this member is
	// const.
	cStdMatrix M_ret(N_row, N_col, _sseMatrix(N_row, N_col, Ra_data));
	M_ret.oneMinus();
	return M_ret;
}

cStdMatrix cStdMatrix::cbind(const cStdMatrix& N) const {
	_need(N_row == N.N_row);
	double** Ra = _sseMatrix(N_row, N_col + N.N_col);
	for (uint32_t i = 0; i < N_row; i++) {
		memcpy(Ra[i], Ra_data[i], sizeof(double) * N_col);
		memcpy(Ra[i] + N_col, N.Ra_data[i], sizeof(double) * N.N_col);
	}
	return cStdMatrix(N_row, N_col + N.N_col, Ra);
}

cStdMatrix cStdMatrix::absDivC(const cVector& X_v) const {
	_need(N_col == X_v.size());
	double** Ra = _sseMatrix(N_row, N_col);
	for (uint32_t i = 0; i < N_row; i++) sseAbsDivVec(Ra_data[i], X_v.elems("absDivC"), Ra[i], N_col);
	return cStdMatrix(N_row, N_col, Ra);
}

cStdMatrix cStdMatrix::subset(const std::vector<uint32_t>& Na_cols) const {
	uint32_t N_k = (uint32_t)Na_cols.size();
	// All indices are checked before allocation. Order and repeats are kept, so {2, 0, 2} yields
	// columns 2, 0 and 2 again.
	for (uint32_t j : Na_cols) _need(j < N_col);
	double** Ra = _sseMatrix(N_row, N_k);
	for (uint32_t i = 0; i < N_row; i++)
		for (uint32_t j = 0; j < N_k; j++) Ra[i][j] = Ra_data[i][Na_cols[j]];
	return cStdMatrix(N_row, N_k, Ra);
}

cStdMatrix cStdMatrix::ssRow(const std::vector<uint32_t>& Na_rows) const {
	uint32_t N_k = (uint32_t)Na_rows.size();
	for (uint32_t p = 0; p < N_k; p++)
		if (Na_rows[p] >= N_row)
			haltMsg("ssRow", "Index out of bounds from [%d]th element [%d >= %d]", (int)p, (int)Na_rows[p], (int)N_row);
	double** Ra = _sseMatrix(N_k, N_col);
	for (uint32_t p = 0; p < N_k; p++) memcpy(Ra[p], Ra_data[Na_rows[p]], sizeof(double) * N_col);
	return cStdMatrix(N_k, N_col, Ra);
}

cStdMatrix cStdMatrix::subsetPtr(uint32_t N_start, uint32_t N_end) const {
	// Both ends are inclusive, so N_end must itself be a valid row; rows 2 to 4 give N_k = 3.
	if (N_start >= N_row || N_end >= N_row || N_start > N_end) haltMsg("subsetPtr", "Invalid range requested");
	uint32_t N_k   = N_end - N_start + 1;
	// The nothrow form returns null on failure, which lets the check below halt with the size and
	// place instead of an exception.
	double** Ra_pt = new (std::nothrow) double*[N_k];
	if (!Ra_pt)
		halt("subsetPtr", FAIL_MEMALLOC_W_SYSMSG, sizeof(double*) * (size_t)N_k, S_UNIT, __LINE__, strerror(errno));
	// Only the table of pointers is new; the cells are shared. Changes made through the view show
	// in this matrix, and the view must not be used once these rows are released or replaced.
	for (uint32_t i = 0; i < N_k; i++) Ra_pt[i] = Ra_data[N_start + i];
	return cStdMatrix(N_k, N_col, Ra_pt, STD_VIEW);
}

// The inverse of the Gram matrix (M'M for form 1, else MM') through the
// symmetric inverse with its generalized-inverse fallback.
static cSymMatrix* _gramInverse(double** M, uint32_t r, uint32_t c, int N_form) {
	// Form 1 gives an order-c matrix and the other form an order-r one. The Gram matrix is a
	// local, while the inverse is a separate heap object that both leastSquares overloads delete.
	cSymMatrix S_gram = N_form == 1 ? cSymMatrix(sym_sseMtMself(M, r, c), c) : cSymMatrix(sseMMt(M, r, c), r);
	return S_gram.inv();
}

cStdMatrix cStdMatrix::leastSquares(const cStdMatrix& N, int N_form) const {
	// Form 1 solves (M'M)^-1 M'N, so N needs one row per row of M; any other form computes
	// (MM')^-1 M N and needs one per column. For M of 10 x 3 and N of 10 x 2, form 1 returns 3 x
	// 2.
	_need(N.N_row == (N_form == 1 ? N_row : N_col));
	cSymMatrix* S_inv = _gramInverse(Ra_data, N_row, N_col, N_form);
	cStdMatrix  M_h   = N_form == 1 ? tM(N) : *this * N;
	cStdMatrix  M_ret = *S_inv * M_h;
	delete S_inv;
	return M_ret;
}

cVector cStdMatrix::leastSquares(const cVector& X_v, int N_form) const {
	_need(X_v.size() == (N_form == 1 ? N_row : N_col));
	cSymMatrix* S_inv = _gramInverse(Ra_data, N_row, N_col, N_form);
	// The same two forms as the matrix overload, with M'v or M v as the right-hand side.
	cVector     X_h   = N_form == 1 ? tV(X_v) : (*const_cast<cStdMatrix*>(this)) * X_v;
	cVector     X_ret = *S_inv * X_h;
	delete S_inv;
	return X_ret;
}

// ---------------------------------------------------------------------------
// Symmetric results
// ---------------------------------------------------------------------------

cSymMatrix cStdMatrix::MMt() const {
	// The null second operand makes the kernel multiply M by its own transpose.
	return cSymMatrix(sym_sseMpMt(Ra_data, N_row, N_col, nullptr, 0, 0), N_row);
}

cSymMatrix cStdMatrix::MMt(const cSymMatrix& S) const {
	double** Ra_ms = sseMpS(Ra_data, N_row, N_col, S.getRowArray(), S.row());
	// M S is computed in full, but the second product is kept only as a triangle because M S M' is
	// symmetric.
	double** Ra    = sym_sseMpMt(Ra_ms, N_row, S.row(), Ra_data, N_row, N_col);
	deallocMatrix(Ra_ms, N_row, true);
	return cSymMatrix(Ra, N_row);
}

cSymMatrix cStdMatrix::MMt(const cDiagMatrix& D) const {
	_need(N_col == D.row());
	double*  t  = _tempRow("MMt", N_col, __LINE__);
	double** Ra = _sseEmptySymMat(N_row);
	for (uint32_t i = 0; i < N_row; i++) {
		sseMulVec(Ra_data[i], D.get(), t, N_col);
		// t holds row i of M D, so its dot product with row j is cell (i, j) of M D M'. For rows
		// (1, 2) and (3, 4) with D = (2, 1), row 1 gives t = (6, 4) and cells 14 and 34.
		for (uint32_t j = 0; j <= i; j++) Ra[i][j] = sseDot(t, N_col, Ra_data[j]);
	}
	free(t);
	return cSymMatrix(Ra, N_row);
}

cSymMatrix cStdMatrix::MMt(const cStdMatrix& N) const {
	_need(N_col == N.N_row && N.isSquare());
	// The result is stored as symmetric, which represents M N M' faithfully when N itself is
	// symmetric.
	return cSymMatrix(sseMMMt(Ra_data, N_row, N_col, N.Ra_data, N.N_row, N.N_col), N_row);
}

cSymMatrix cStdMatrix::MMt(const cMatrix& X) const {
	// The casts rely on kind() naming the real type of X. With an identity operand the product
	// reduces to M M', so only its order is checked. Kinds without a case end in raise(1).
	switch (X.kind()) {
	case MATRIX_STD: return MMt(static_cast<const cStdMatrix&>(X));
	case MATRIX_SYM: return MMt(static_cast<const cSymMatrix&>(X));
	case MATRIX_BLK: return MMt(static_cast<const cBlkMatrix&>(X));
	case MATRIX_IDT: _need(N_col == X.row()); return MMt();
	default: raise(1);
	}
}

cSymMatrix* cStdMatrix::MDMt(const cVector& X_v) const {
	_need(N_col == X_v.size());
	// The vector acts as the diagonal of D, one entry per column. The caller owns the returned
	// heap object.
	return new cSymMatrix(sseMDMt(Ra_data, N_row, N_col, X_v.elems("MDMt")), N_row);
}

cSymMatrix cStdMatrix::MtM(double R_x) const { return cSymMatrix(sym_sseMtMself(Ra_data, N_row, N_col, R_x), N_col); }

cSymMatrix cStdMatrix::sym_Mt(const cStdMatrix& N) const {
	_need(N_col == N.N_col);
	// The caller must know that M N' is symmetric; just one triangle is kept, so an asymmetric
	// product would lose half its cells.
	return cSymMatrix(sym_sseMpMt(Ra_data, N_row, N_col, N.Ra_data, N.N_row, N.N_col), N_row);
}

cSymMatrix cStdMatrix::sym_Mp(const cStdMatrix& N) const {
	// The kernel's rows are N.N_col wide; the triangle uses the first i+1.
	_need(N_row <= N.N_col);
	return cSymMatrix(sym_sseMpM(Ra_data, N_row, N_col, N.Ra_data, N.N_row, N.N_col), N_row);
}

// Computes I - M'(MM')^-1 M, the projector onto what the rows of M do not span. For M = (1, 1),
// MM' is 2, M_q is (0.5, 0.5)' and the result is [0.5, -0.5; -0.5, 0.5], which multiplied by M'
// gives zero.
cSymMatrix cStdMatrix::residualProjector() const {
	cSymMatrix* S_inv = MMt().inv();
	cStdMatrix  M_q   = tS(*S_inv);
	delete S_inv;
	// M_q already holds the inverse's contribution, so S_inv can be deleted before this step. The
	// product is N_col by N_col and symmetric, hence the triangle kernel.
	double** Ra_r = sym_sseMpM(M_q.Ra_data, N_col, N_row, Ra_data, N_row, N_col);
	cSymMatrix S_r(Ra_r, N_col);
	return cIdtMatrix(N_col) - S_r;
}

// Passing false for completeness makes each pair of rows skip columns where either cell is -9, so
// different cells may rest on different column counts.
cSymMatrix cStdMatrix::cov() const { return cSymMatrix(sseMcov(Ra_data, N_row, N_col, false, true), N_row); }

// ---------------------------------------------------------------------------
// Vector results
// ---------------------------------------------------------------------------

cVector cStdMatrix::MV(const cDiagMatrix& D, const cVector& X_v) const {
	_need(N_col == D.row() && X_v.size() == N_col);
	const double* v = X_v.elems("MV");
	double*       t = _tempRow("MV", N_col, __LINE__);
	cVector       X_ret(N_row);
	for (uint32_t i = 0; i < N_row; i++) {
		// Scales the row by D into scratch reused for each row, so M D is never stored as a whole.
		sseMulVec(Ra_data[i], D.get(), t, N_col);
		X_ret.get()[i] = sseDot(t, N_col, v);
	}
	free(t);
	return X_ret;
}

cVector cStdMatrix::MV(const cSymMatrix& S, const cVector& X_v) const {
	_need(N_col == S.row() && S.row() == X_v.size());
	double** Ra_ms = sseMpS(Ra_data, N_row, N_col, S.getRowArray(), S.row());
	double*  Ra    = sseMpV(Ra_ms, N_row, S.row(), X_v.elems("MV"));
	deallocMatrix(Ra_ms, N_row, true);
	return cVector(Ra, N_row);
}

cVector cStdMatrix::tV(const cVector& X_v) const { return tV(X_v.elems("tV"), X_v.size()); }

cVector cStdMatrix::tV(const double* Ra_v, uint32_t N_len) const {
	_need(N_row == N_len);
	return cVector(sseMtV(Ra_data, N_row, N_col, Ra_v, N_len), N_col);
}

static uint32_t _rowIndex(const char* S_func, int N_idx, uint32_t N_row) {
	// Negative indices count from the end: with 5 rows, -1 becomes 4 and -5 becomes 0, while -6
	// becomes -1 and halts. The 64-bit sum keeps a negative value from wrapping in unsigned
	// arithmetic.
	int64_t N_at = N_idx < 0 ? (int64_t)N_idx + N_row : (int64_t)N_idx;
	if (N_at < 0 || N_at >= (int64_t)N_row) haltMsg(S_func, "Too large/small row index[%d] requested", N_idx);
	return (uint32_t)N_at;
}

cVector cStdMatrix::r2v(int N_idx) const {
	uint32_t i = _rowIndex("r2v", N_idx, N_row);
	// Copies the row, so the vector can be changed or kept independently of the matrix.
	return cVector(_sseVector(N_col, Ra_data[i]), N_col);
}

cVector cStdMatrix::r2v_ptr(int N_idx) const {
	uint32_t i = _rowIndex("r2v_ptr", N_idx, N_row);
	// Passes the row pointer itself rather than a copy, so the vector is usable only while this
	// matrix keeps that row.
	return cVector(Ra_data[i], N_col, true);
}

cVector cStdMatrix::ssR() const { return cVector(sseMssR(Ra_data, N_row, N_col), N_row); }

cVector cStdMatrix::meanR() const { return cVector(sseMmeanR(Ra_data, N_row, N_col), N_row); }

cVector cStdMatrix::asumC(double* Rp_total, double R_f) const {
	double  R_total = 0.0;
	double* Ra      = sseMasumC(Ra_data, N_row, N_col, &R_total);
	if (Rp_total) *Rp_total = R_total;
	// NaN stands for "no factor". Otherwise the column values and the reported total are scaled
	// alike, so they stay consistent.
	if (!std::isnan(R_f)) {
		sseMulC(N_col, Ra, R_f);
		if (Rp_total) *Rp_total *= R_f;
	}
	return cVector(Ra, N_col);
}

cVector cStdMatrix::vec() const {
	cVector X_ret(N_row * N_col);
	vec(X_ret.get());
	return X_ret;
}

// Writes column after column, so the caller's buffer needs room for N_row * N_col doubles. In a 2
// x 3 matrix, cell (1, 2) lands at 2 * 2 + 1 = 5.
void cStdMatrix::vec(double* Ra_out) const {
	for (uint32_t j = 0; j < N_col; j++)
		for (uint32_t i = 0; i < N_row; i++) Ra_out[(size_t)j * N_row + i] = Ra_data[i][j];
}

cVector cStdMatrix::diagMtSM(const cSymMatrix& S) const {
	_need(N_row == S.row());
	cVector X_ret(N_col);
	for (uint32_t i = 0; i < N_col; i++) {
		double* x = _tempRow("diagMtSM", N_row, __LINE__);
		double* y = _tempRow("diagMtSM", N_row, __LINE__);
		// A column is spread over the row arrays, so it is gathered into contiguous scratch for
		// the quadratic form x'Sx, which is the i-th diagonal cell of M'SM.
		for (uint32_t k = 0; k < N_row; k++) x[k] = Ra_data[k][i];
		X_ret.get()[i] = _quadSym(S.getRowArray(), N_row, x, y);
		free(x);
		free(y);
	}
	return X_ret;
}

cVector cStdMatrix::diagMDMt(const cDiagMatrix& D) const {
	_need(N_col == D.row());
	double* t = _tempRow("diagMDMt", N_col, __LINE__);
	cVector X_ret(N_row);
	for (uint32_t i = 0; i < N_row; i++) {
		sseMulVec(Ra_data[i], D.get(), t, N_col);
		// Gives the sum of d_k * m_ik^2, the diagonal cell of M D M', without computing the other
		// cells.
		X_ret.get()[i] = sseDot(t, N_col, Ra_data[i]);
	}
	free(t);
	return X_ret;
}

// ---------------------------------------------------------------------------
// Scalars
// ---------------------------------------------------------------------------

double cStdMatrix::trMM() const { return ::trMM(Ra_data, N_row, N_col, Ra_data, N_row, N_col); }

double cStdMatrix::trMSMt(const cSymMatrix& S) const {
	double** Ra_ms = sseMpS(Ra_data, N_row, N_col, S.getRowArray(), S.row());
	double   R_tr  = 0.0;
	// The i-th diagonal cell of (M S) M' is row i of M S dotted with row i of M, so the trace
	// needs no N_row by N_row product.
	for (uint32_t i = 0; i < N_row; i++) R_tr += sseDot(Ra_data[i], N_col, Ra_ms[i]);
	deallocMatrix(Ra_ms, N_row, true);
	return R_tr;
}

double cStdMatrix::trMtSM(const cSymMatrix& S) const {
	cVector X_d  = diagMtSM(S);
	double  R_tr = 0.0;
	for (uint32_t i = 0; i < N_col; i++) R_tr += X_d.get()[i];
	return R_tr;
}

double cStdMatrix::ss() const {
	double R_ss = 0.0;
	// With no second vector, sseDot multiplies the row by itself, giving its sum of squares.
	for (uint32_t i = 0; i < N_row; i++) R_ss += sseDot(Ra_data[i], N_col);
	return R_ss;
}

double cStdMatrix::compFrobenius(const cStdMatrix& N) const {
	_need(N_row == N.N_row && N_col == N.N_col);
	return (double)compMMfrobenius(Ra_data, N_row, N_col, N.Ra_data, N.N_row, N.N_col);
}

void cStdMatrix::getR() const { haltMsg("getR", "USE_R is required"); }
