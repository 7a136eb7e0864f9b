// Symmetric lower-triangle matrix: construction, hand-over, the slot
// operations of the matrix interface and the arithmetic members.
#include "linalg/matrices/sym.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "frame/common.h"
#include "dev/memmgr.h"
#include "linalg/decomp.h"
#include "linalg/matrix_kernels.h"
#include "linalg/vector_kernels.h"

// ---------------------------------------------------------------------------
// Construction and hand-over
// ---------------------------------------------------------------------------

cSymMatrix::cSymMatrix() : B_borrowed(false) { N_kind = MATRIX_SYM; }

cSymMatrix::cSymMatrix(uint32_t N, bool B_rand) : B_borrowed(false) {
	N_kind = MATRIX_SYM;
	init(nullptr, R_NOFACTOR, N, B_rand, false);
}

cSymMatrix::cSymMatrix(double R_val, uint32_t N) : B_borrowed(false) {
	N_kind = MATRIX_SYM;
	init(nullptr, R_val, N, false, false);
}

cSymMatrix::cSymMatrix(double** Ra_tri, uint32_t N, bool B_borrow) : B_borrowed(false) {
	N_kind = MATRIX_SYM;
	init(Ra_tri, R_NOFACTOR, N, false, B_borrow);
}

// init puts R_off in every stored cell, so setDiag must run after it. (1, 0.5, 2) gives the rows
// {1} and {0.5, 1}.
cSymMatrix::cSymMatrix(double R_diag, double R_off, uint32_t N) : B_borrowed(false) {
	N_kind = MATRIX_SYM;
	init(nullptr, R_off, N, false, false);
	setDiag(R_diag);
}

cSymMatrix::cSymMatrix(const double* Ra_packed, uint32_t N) : B_borrowed(false) {
	N_kind = MATRIX_SYM;
	init(Ra_packed, N);
}

// The copy keeps the source's ownership: a borrowed triangle stays borrowed.
cSymMatrix::cSymMatrix(const cSymMatrix& S_src) : B_borrowed(S_src.B_borrowed) {
	N_kind           = MATRIX_SYM;
	Ra_data          = S_src.Ra_data;
	N_row            = S_src.N_row;
	N_col            = S_src.N_col;
	// The flag is mutable, so the const source can give up ownership. This comes after the
	// initializer has read the old value; the source still sees the triangle, but only while its
	// new owner keeps it.
	S_src.B_borrowed = true;
}

cSymMatrix::~cSymMatrix() { _release(); }

void cSymMatrix::_release() {
	// deallocMatrix needs the order, so N_row is cleared only afterwards. The null pointer makes a
	// second call harmless. B_borrowed is left as it was, and callers that install a new triangle
	// set it themselves.
	if (Ra_data && !B_borrowed) deallocMatrix(Ra_data, N_row, true);
	Ra_data = nullptr;
	N_row = N_col = 0;
}

void cSymMatrix::_checkOrder(uint32_t N_other) const {
	if (N_other != N_row) raise(0);
}

// A triangle made here is always owned, whatever the borrowed argument says:
// nobody else could release it.
void cSymMatrix::init(double** Ra_tri, double R_fill, uint32_t N, bool B_rand, bool B_borrow) {
	// Handing back the triangle already held must not release it, or the matrix would adopt freed
	// memory. A null argument always releases, because a new triangle is made below.
	if (Ra_data != Ra_tri || !Ra_tri) _release();
	N_kind     = MATRIX_SYM;
	B_borrowed = Ra_tri ? B_borrow : false;
	if (!Ra_tri) {
		Ra_tri = _sseEmptySymMat(N);
		if (!std::isnan(R_fill)) sseSfill(Ra_tri, N, R_fill);
	}
	__init(Ra_tri, N, N, false);
	// Only stored cells are drawn, as whole numbers from -500 to 499: a rand() of 1234 gives 234 -
	// 500 = -266.
	if (B_rand)
		for (uint32_t i = 0; i < N; i++)
			for (uint32_t j = 0; j <= i; j++) Ra_data[i][j] = (double)(rand() % 1000 - 500);
}

// Adopts the triangle as owned, even if this matrix had been borrowing that same one. Unlike the
// five-argument form it allocates nothing for a null pointer.
void cSymMatrix::init(double** Ra_tri, uint32_t N) {
	if (Ra_data != Ra_tri) _release();
	N_kind     = MATRIX_SYM;
	B_borrowed = false;
	__init(Ra_tri, N, N, false);
}

void cSymMatrix::init(uint32_t N) { init(nullptr, R_NOFACTOR, N, false, false); }

void cSymMatrix::init(const double* Ra_packed, uint32_t N) {
	double** Ra_tri = _sseSymMat(N);
	// Row i has i + 1 cells, and the step p += ++i adds exactly that many, so rows 0, 1, 2, 3
	// start at packed offsets 0, 1, 3, 6.
	for (uint32_t i = 0, p = 0; i < N; p += ++i) memcpy(Ra_tri[i], Ra_packed + p, sizeof(double) * (i + 1));
	init(Ra_tri, N);
}

cSymMatrix& cSymMatrix::take(cSymMatrix& S_other) {
	// Without this test _release would free the very triangle that is to be taken.
	if (&S_other == this) return *this;
	_release();
	Ra_data            = S_other.Ra_data;
	N_row              = S_other.N_row;
	N_col              = S_other.N_col;
	B_borrowed         = S_other.B_borrowed;
	S_other.B_borrowed = true;
	return *this;
}

cSymMatrix& cSymMatrix::operator=(const cSymMatrix& S_other) {
	if (&S_other == this) return *this;
	// The triangle counts as owned here even when S_other only borrows it. If both already share
	// one triangle, init sees the same pointer and skips the release.
	init(S_other.Ra_data, S_other.N_row);
	return *this;
}

void cSymMatrix::set(const cSymMatrix& S_other) {
	if (&S_other == this) return;
	// The copy is complete before init releases the old triangle, so this also works when S_other
	// shares its cells with this matrix.
	init(_sseSymMat(S_other.N_row, S_other.Ra_data), S_other.N_row);
}

// ---------------------------------------------------------------------------
// Slot operations
// ---------------------------------------------------------------------------

double cSymMatrix::sum() { return sseSsum(Ra_data, N_row); }

void cSymMatrix::rem() { _release(); }

// Inverse with the generalized-inverse fallback (sym_inv.cpp).
cSymMatrix* cSymMatrix::inv() { return inv(nullptr); }

cVector cSymMatrix::sumR(double* Rp_total, double R_f) {
	double* Ra = sseSsumR(Ra_data, N_row, Rp_total);
	// A NaN factor means no scaling. Scaling comes after the kernel has written the total, which
	// therefore stays unscaled.
	if (!std::isnan(R_f)) sseMulC(N_row, Ra, R_f);
	return cVector(Ra, N_row);
}

cVector cSymMatrix::sumC(double* Rp_total, double R_f) { return sumR(Rp_total, R_f); }

void cSymMatrix::file(const char* S_name, int N_prec) { exportSymMat(S_name, Ra_data, N_row, nullptr, N_prec); }

void cSymMatrix::file(const char* S_name, const NameList* Sa_colNames, int N_prec) {
	exportSymMat(S_name, Ra_data, N_row, Sa_colNames, N_prec);
}

// A new owned triangle with row i = f(row i of this matrix, destination, i+1).
template <class F>
static cSymMatrix* _newByRow(double** S, uint32_t n, F H_row) {
	double** Ra = _sseSymMat(n);
	for (uint32_t i = 0; i < n; i++) H_row(S[i], Ra[i], i + 1);
	return new cSymMatrix(Ra, n);
}

// The constant reaches the off-diagonal cells too, unlike addDiag. The result is a new heap matrix
// that the caller must delete.
cSymMatrix* cSymMatrix::operator-(double R_c) {
	return _newByRow(Ra_data, N_row, [&](double* s, double* d, uint32_t k) { sseAddScalar(s, -R_c, d, k); });
}

cSymMatrix* cSymMatrix::operator+(double R_c) {
	return _newByRow(Ra_data, N_row, [&](double* s, double* d, uint32_t k) { sseAddScalar(s, R_c, d, k); });
}

cSymMatrix* cSymMatrix::operator*(double R_c) {
	return _newByRow(Ra_data, N_row, [&](double* s, double* d, uint32_t k) { sseScaleTo(s, d, k, R_c); });
}

cVector cSymMatrix::operator*(const cVector& X_v) {
	_checkOrder(X_v.size());
	// S equals its transpose, so the row-vector product x'S has the same elements as S x.
	return cVector(sseVpS(X_v.elems("operator*"), N_row, Ra_data, N_row, nullptr, nullptr), N_row);
}

cSymMatrix& cSymMatrix::addDiag(double R_c) {
	for (uint32_t i = 0; i < N_row; i++) Ra_data[i][i] += R_c;
	return *this;
}

void cSymMatrix::setR(void*) { haltMsg("setR", "USE_R is required"); }

double cSymMatrix::tr() {
	double R_tr = 0.0;
	for (uint32_t i = 0; i < N_row; i++) R_tr += Ra_data[i][i];
	return R_tr;
}

cVector cSymMatrix::diag() {
	cVector X_ret(N_row);
	for (uint32_t i = 0; i < N_row; i++) X_ret.get()[i] = Ra_data[i][i];
	return X_ret;
}

// A deep copy that owns its cells even when this matrix borrows, whereas the copy constructor only
// hands the triangle over.
cSymMatrix* cSymMatrix::clone() { return new cSymMatrix(_sseSymMat(N_row, Ra_data), N_row); }

cSymMatrix* cSymMatrix::sqrt() {
	double** R = sqrtMatrix(Ra_data, N_row);
	// The root is symmetric: keep its lower triangle.
	cSymMatrix* X_ret = new cSymMatrix(_sseSymMat(N_row, R), N_row);
	deallocMatrix(R, N_row, true);
	return X_ret;
}

// The divisor counts all n x n elements, not the stored cells. The cast widens the product: at
// order 65536 a 32-bit one would wrap to 0.
double cSymMatrix::mean() { return sum() / (double)((uint64_t)N_row * N_row); }

cVector cSymMatrix::eigen(cStdMatrix& M_vecs) {
	// The decomposition reads the triangle itself; no full copy is needed here.
	double** Ra_vecs = nullptr;
	double*  Ra_vals = EIGENDECOMPOSITION(Ra_data, N_row, &Ra_vecs, true, false);
	M_vecs.init(N_row, N_row, Ra_vecs);
	return cVector(Ra_vals, N_row);
}

cVector cSymMatrix::eigen() {
	double* Ra_vals = EIGENDECOMPOSITION(Ra_data, N_row, nullptr, true, false);
	return cVector(Ra_vals, N_row);
}

// C_flag 1 keeps the indices whose mask byte is nonzero; any other flag keeps those whose byte is
// 0. The mask needs N_row entries.
cSymMatrix* cSymMatrix::subset(const char* Ba_mask, char C_flag) {
	auto     B_keep = [&](uint32_t i) { return C_flag == 1 ? Ba_mask[i] != 0 : Ba_mask[i] == 0; };
	uint32_t N_keep = 0;
	for (uint32_t i = 0; i < N_row; i++) N_keep += B_keep(i);
	double** Ra = _sseSymMat(N_keep);
	// p is the target row and q the target column. Kept row p has exactly p + 1 kept columns up to
	// its diagonal, so the target row is filled exactly. Mask {1, 0, 1} with flag 1 gives {S(0,0)}
	// and {S(2,0), S(2,2)}.
	for (uint32_t j = 0, p = 0; j < N_row; j++) {
		if (!B_keep(j)) continue;
		for (uint32_t l = 0, q = 0; l <= j; l++)
			if (B_keep(l)) Ra[p][q++] = Ra_data[j][l];
		p++;
	}
	return new cSymMatrix(Ra, N_keep);
}

// ---------------------------------------------------------------------------
// Arithmetic
// ---------------------------------------------------------------------------

cSymMatrix& cSymMatrix::operator*=(double R_x) {
	// Source and destination are the same triangle, so any matrix sharing it sees the change, as
	// with the other in-place operators.
	sseSpC(Ra_data, R_x, Ra_data, N_row);
	return *this;
}

// Multiplying by the reciprocal can differ from a true division in the last bit. For R_x = 0 the
// factor is infinite, and cells holding 0 become NaN.
cSymMatrix& cSymMatrix::operator/=(double R_x) { return *this *= 1.0 / R_x; }

cSymMatrix& cSymMatrix::operator-=(double R_x) { return *this += -R_x; }

cSymMatrix& cSymMatrix::operator+=(double R_x) {
	for (uint32_t i = 0; i < N_row; i++) sseAddScalar(Ra_data[i], R_x, Ra_data[i], i + 1);
	return *this;
}

cSymMatrix& cSymMatrix::operator+=(const cSymMatrix& T) {
	_checkOrder(T.N_row);
	for (uint32_t i = 0; i < N_row; i++) sseAddVec(Ra_data[i], T.Ra_data[i], Ra_data[i], i + 1);
	return *this;
}

cSymMatrix& cSymMatrix::operator-=(const cSymMatrix& T) {
	_checkOrder(T.N_row);
	for (uint32_t i = 0; i < N_row; i++) sseSubVec(Ra_data[i], T.Ra_data[i], Ra_data[i], i + 1);
	return *this;
}

cSymMatrix cSymMatrix::operator+(const cSymMatrix& T) const {
	_checkOrder(T.N_row);
	double** Ra = _sseSymMat(N_row);
	for (uint32_t i = 0; i < N_row; i++) sseAddVec(Ra_data[i], T.Ra_data[i], Ra[i], i + 1);
	// Should the returned temporary be copied, the copy constructor passes ownership on, so the
	// new triangle is still released once.
	return cSymMatrix(Ra, N_row);
}

cSymMatrix cSymMatrix::operator-(const cSymMatrix& T) const {
	_checkOrder(T.N_row);
	double** Ra = _sseSymMat(N_row);
	for (uint32_t i = 0; i < N_row; i++) sseSubVec(Ra_data[i], T.Ra_data[i], Ra[i], i + 1);
	return cSymMatrix(Ra, N_row);
}

cStdMatrix cSymMatrix::operator-(const cStdMatrix& M) const {
	_checkOrder(M.row());
	// Together with the row check this makes M n x n. M need not be symmetric, so the difference
	// goes into full storage.
	if (!M.isSquare()) raise(0);
	double** Ra = _sseMatrix(N_row, N_row);
	sseSsM(Ra_data, M.getRowArray(), Ra, N_row, N_row, 0.0);
	return cStdMatrix(N_row, N_row, Ra);
}

cStdMatrix cSymMatrix::operator*(const cStdMatrix& M) const {
	_checkOrder(M.row());
	return cStdMatrix(N_row, M.col(), sseSpM(Ra_data, N_row, M.getRowArray(), M.row(), M.col()));
}

// A product of symmetric matrices is in general not symmetric: diag(1, 2) times {0 1; 1 0} is {0
// 1; 2 0}. Hence the full result.
cStdMatrix cSymMatrix::operator*(const cSymMatrix& T) const {
	_checkOrder(T.N_row);
	return cStdMatrix(N_row, N_row, sseSpS(Ra_data, N_row, T.Ra_data, T.N_row));
}

cStdMatrix cSymMatrix::Mt(const cStdMatrix& M) const {
	// S M' pairs the columns of S with the columns of M, so M.col() must match, not M.row(). Order
	// 3 with a 5 x 3 M gives 3 x 5.
	if (M.col() != N_row) raise(0);
	return cStdMatrix(N_row, M.row(), sseSpMt(Ra_data, N_row, M.getRowArray(), M.row(), M.col()));
}

cSymMatrix cSymMatrix::SS() const { return cSymMatrix(sseSpS(Ra_data, N_row), N_row); }

cSymMatrix cSymMatrix::STS(const cSymMatrix& T) const {
	_checkOrder(T.N_row);
	double** Ra_ST = sseSpS(Ra_data, N_row, T.Ra_data, T.N_row);
	// S T alone needs full storage, but S T S is its own transpose, so the lower triangle is
	// enough for the final product.
	double** Ra    = sym_sseMS(Ra_ST, N_row, N_row, Ra_data, N_row);
	deallocMatrix(Ra_ST, N_row, true);
	return cSymMatrix(Ra, N_row);
}

cSymMatrix* cSymMatrix::krnk(const cSymMatrix& T) const {
	double** Ra = krnkSS(Ra_data, N_row, T.Ra_data, T.N_row);
	return new cSymMatrix(Ra, N_row * T.N_row);
}

void cSymMatrix::setDiag(double R_x) {
	for (uint32_t i = 0; i < N_row; i++) Ra_data[i][i] = R_x;
}

void cSymMatrix::oneMinus() {
	for (uint32_t i = 0; i < N_row; i++) {
		// Length i stops short of the diagonal: the cells left of it are only negated, and the
		// diagonal is then subtracted from 1. An off-diagonal 0.25 becomes -0.25, a diagonal 0.25
		// becomes 0.75.
		sseScalarMinus(Ra_data[i], i, nullptr, R_NOFACTOR);
		Ra_data[i][i] = 1.0 - Ra_data[i][i];
	}
}

cSymMatrix cSymMatrix::oneMinus(double R_x) const {
	double** Ra = _sseSymMat(N_row);
	for (uint32_t i = 0; i < N_row; i++) {
		sseNegScale(R_x, Ra_data[i], i, Ra[i]);
		// With R_x = 2, a diagonal 0.25 gives 1 - 0.5 = 0.5, while an off-diagonal 0.25 gives
		// -0.5.
		Ra[i][i] = 1.0 - R_x * Ra_data[i][i];
	}
	return cSymMatrix(Ra, N_row);
}

cSymMatrix& cSymMatrix::negate() {
	// Length i + 1 includes the diagonal, unlike in oneMinus.
	for (uint32_t i = 0; i < N_row; i++) sseScalarMinus(Ra_data[i], i + 1, nullptr, R_NOFACTOR);
	return *this;
}

cVector cSymMatrix::r2v_ptr(int N_idx) const {
	// Signed 64-bit arithmetic keeps a too negative index below 0 instead of wrapping. At order 5,
	// -1 becomes 4 and -6 becomes -1, which halts.
	int64_t N_at = N_idx < 0 ? (int64_t)N_idx + N_row : (int64_t)N_idx;
	if (N_at < 0 || N_at >= (int64_t)N_row) haltMsg("r2v_ptr", "Too large/small row index[%d] requested", N_idx);
	// The vector points into the triangle, so it is valid only as long as those cells are. Row
	// N_at holds just N_at + 1 of them.
	return cVector(Ra_data[N_at], (uint32_t)N_at + 1, true);
}

cSymMatrix* cSymMatrix::sqrtEV(const cStdMatrix& M_vecs, const cVector& X_vals, uint32_t N_sz) const {
	_checkOrder(N_sz);
	// The pairs must cover the order: n x n vectors and n values.
	if (M_vecs.row() != N_sz || M_vecs.col() != N_sz || X_vals.size() < N_sz) raise(0);
	// The roots replace the values in a copy: the caller's vector is const.
	double*  Ra_l = _sseVector(N_sz, X_vals.get());
	double** R    = sqrtMatrixEV(M_vecs.getRowArray(), Ra_l, N_sz);
	free(Ra_l);
	cSymMatrix* X_ret = new cSymMatrix(_sseSymMat(N_sz, R), N_sz);
	deallocMatrix(R, N_sz, true);
	return X_ret;
}

cVector cSymMatrix::meanR() const { return cVector(sseSmeanR(Ra_data, N_row), N_row); }

cVector cSymMatrix::diagInv() const {
	cVector X_ret(N_row);
	// These are reciprocals of the diagonal, not the diagonal of the inverse: {2 1; 1 2} gives
	// 0.5, where the inverse has 2/3. A zero cell gives an infinity.
	for (uint32_t i = 0; i < N_row; i++) X_ret.get()[i] = 1.0 / Ra_data[i][i];
	return X_ret;
}

double cSymMatrix::ss() const { return ss(Ra_data, N_row); }

double cSymMatrix::ss(double** Ra_tri, uint32_t N_sz) { return sseSss(Ra_tri, N_sz); }

double cSymMatrix::trSS(const cSymMatrix& T) const {
	_checkOrder(T.N_row);
	// The :: is required, since inside the class the plain name finds this member and hides the
	// free kernel.
	return ::trSS(Ra_data, N_row, T.Ra_data);
}

// Here the triangle is taken as a triangular matrix L with zeros above the diagonal, so this
// differs from SS(). Rows {2} and {1, 3} give {5} and {3, 9}, while SS() gives {5} and {5, 10}.
cSymMatrix cSymMatrix::LtL() const { return cSymMatrix(sym_sseStS(Ra_data, N_row), N_row); }
