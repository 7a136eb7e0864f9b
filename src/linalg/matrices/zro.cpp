// The all-zero and all-ones matrices: closed-form answers of the matrix
// interface.
#include "linalg/matrices/zro.h"

#include <cmath>

#include "frame/common.h"
#include "dev/memmgr.h"
#include "linalg/matrix_kernels.h"
#include "linalg/vector_kernels.h"

namespace {

// A new lower triangle of order n with every cell x (NaN included).
cSymMatrix* _filledSym(uint32_t N, double R_x) {
	double** Ra = _sseEmptySymMat(N);
	sseSfill(Ra, N, R_x);
	return new cSymMatrix(Ra, N);
}

uint32_t _selected(const char* Ba_mask, uint32_t N, char C_flag) {
	uint32_t N_keep = 0;
	// Each comparison adds 0 or 1, so the mask must hold N readable bytes.
	for (uint32_t i = 0; i < N; i++) N_keep += Ba_mask[i] == C_flag;
	return N_keep;
}

// r c in a double, so that a large matrix's count does not wrap.
double _cells(uint32_t N_r, uint32_t N_c) { return (double)N_r * (double)N_c; }

} // namespace

// ---------------------------------------------------------------------------
// cZroMatrix
// ---------------------------------------------------------------------------

cZroMatrix::cZroMatrix() : cZroMatrix(0u) {}

cZroMatrix::cZroMatrix(uint32_t N) {
	N_kind = MATRIX_ZRO;
	__init(nullptr, N, N, true);
}

// Only the row count is used: a 3 x 5 X gives order 3.
cZroMatrix::cZroMatrix(const cMatrix& X) : cZroMatrix(X.row()) {}

cZroMatrix::cZroMatrix(const cZroMatrix& Z_src) : cZroMatrix(Z_src.N_row) {}

cZroMatrix::~cZroMatrix() { _release(); }

void cZroMatrix::_release() {
	// N_row must still hold the old row count here, so the sizes are cleared afterwards. Nulling
	// the pointer keeps the destructor from passing the same rows again after rem().
	deallocMatrix(Ra_data, N_row, true);
	Ra_data = nullptr;
	N_row = N_col = 0;
}

// Rows obtained earlier from materialize() are gone after this call, even when the order stays the
// same.
void cZroMatrix::init(uint32_t N) {
	_release();
	__init(nullptr, N, N, true);
}

cZroMatrix& cZroMatrix::operator=(const cZroMatrix& Z_other) {
	// Self-assignment is skipped because init() would drop the dense copy, leaving pointers from
	// materialize() dangling.
	if (&Z_other != this) init(Z_other.N_row);
	return *this;
}

double cZroMatrix::sum() { return 0.0; }

void cZroMatrix::rem() { _release(); }

cZroMatrix* cZroMatrix::inv() { haltMsg("inv", "An inversion of null matrix was attempted"); }

// The factor is ignored, since every row sum is 0.
cVector cZroMatrix::sumR(double* Rp_total, double) {
	if (Rp_total) *Rp_total = 0.0;
	return cVector(0.0, N_row);
}

cVector cZroMatrix::sumC(double* Rp_total, double R_f) { return sumR(Rp_total, R_f); }

void cZroMatrix::file(const char* S_name, int) { exportValMat(0.0, S_name, N_row); }

void cZroMatrix::file(const char* S_name, const NameList* Sa_colNames, int) {
	exportValMat(0.0, S_name, N_row, Sa_colNames);
}

cSymMatrix* cZroMatrix::operator-(double R_c) { return _filledSym(N_row, -R_c); }

cSymMatrix* cZroMatrix::operator+(double R_c) { return _filledSym(N_row, R_c); }

cZroMatrix* cZroMatrix::operator*(double) { return new cZroMatrix(N_row); }

// Only the length of the vector matters; its values are never read, so a NaN in it does not reach
// the result.
cVector cZroMatrix::operator*(const cVector& X_v) {
	if (X_v.size() != N_row) raise(0);
	return cVector(0.0, N_row);
}

cZroMatrix& cZroMatrix::addDiag(double) { haltMsg("addDiag", "This function is still not supported!"); }

void cZroMatrix::setR(void*) { haltMsg("setR", "R functionality required"); }

double cZroMatrix::tr() { return 0.0; }

cVector cZroMatrix::diag() { return cVector(0.0, N_row); }

cZroMatrix* cZroMatrix::clone() { return new cZroMatrix(N_row); }

cZroMatrix* cZroMatrix::sqrt() { return new cZroMatrix(N_row); }

// The kind's constant, also at order 0: the mean of no cells of an all-zero
// matrix is taken as its value, not as 0 / 0.
double cZroMatrix::mean() { return 0.0; }

cVector cZroMatrix::eigen(cStdMatrix& M_vecs) {
	M_vecs.init(N_row, N_row, nullptr);
	// Every vector is an eigenvector of the zero matrix, so the identity's columns serve. Only the
	// diagonal is written here; the other cells must already be 0 after init().
	for (uint32_t i = 0; i < N_row; i++) M_vecs.getRowArray()[i][i] = 1.0;
	return cVector(0.0, N_row);
}

cVector cZroMatrix::eigen() { return cVector(0.0, N_row); }

cZroMatrix* cZroMatrix::subset(const char* Ba_mask, char C_flag) {
	// Any selection of rows and columns is again all zero, so only the count is needed.
	return new cZroMatrix(_selected(Ba_mask, N_row, C_flag));
}

double** cZroMatrix::materialize() {
	// Later calls return the same rows, which this object still owns. Writing to them does not
	// alter the closed-form answers, which never read the storage.
	if (!Ra_data) Ra_data = _sseEmptyMatrix(N_row, N_row);
	return Ra_data;
}

// ---------------------------------------------------------------------------
// cOneMatrix
// ---------------------------------------------------------------------------

cOneMatrix::cOneMatrix() : cOneMatrix(0u, 0u) {}

cOneMatrix::cOneMatrix(uint32_t N_r, uint32_t N_c) {
	N_kind = MATRIX_ONE;
	__init(nullptr, N_r, N_c, true);
}

cOneMatrix::cOneMatrix(const cMatrix& X) : cOneMatrix(X.row(), X.col()) {}

cOneMatrix::cOneMatrix(const cOneMatrix& J_src) : cOneMatrix(J_src.N_row, J_src.N_col) {}

cOneMatrix::~cOneMatrix() { _release(); }

void cOneMatrix::_release() {
	// The row count is needed for the release, so it is cleared last.
	deallocMatrix(Ra_data, N_row, true);
	Ra_data = nullptr;
	N_row = N_col = 0;
}

void cOneMatrix::_needSquare() const {
	if (!isSquare()) raise(0);
}

void cOneMatrix::init(uint32_t N_r, uint32_t N_c) {
	_release();
	__init(nullptr, N_r, N_c, true);
}

cOneMatrix& cOneMatrix::operator=(const cOneMatrix& J_other) {
	if (&J_other != this) init(J_other.N_row, J_other.N_col);
	return *this;
}

// Computed in double: 70000 x 70000 cells would not fit in 32 bits.
double cOneMatrix::sum() { return _cells(N_row, N_col); }

void cOneMatrix::rem() { _release(); }

cOneMatrix* cOneMatrix::inv() { haltMsg("inv", "An inversion of 1 matrix was attempted"); }

cVector cOneMatrix::sumR(double* Rp_total, double R_f) {
	// The total is left unscaled. For 2 x 3 with factor 0.5 each row sum is 1.5, while the total
	// is 6.
	if (Rp_total) *Rp_total = sum();
	return cVector(std::isnan(R_f) ? (double)N_col : (double)N_col * R_f, N_row);
}

cVector cOneMatrix::sumC(double* Rp_total, double R_f) {
	if (Rp_total) *Rp_total = sum();
	// Each column has N_row ones and there are N_col columns, so 2 x 3 gives three sums of 2.
	return cVector(std::isnan(R_f) ? (double)N_row : (double)N_row * R_f, N_col);
}

void cOneMatrix::file(const char* S_name, int N_prec) { file(S_name, nullptr, N_prec); }

// The constant-matrix table is square; any other shape goes out cell by
// cell, so that the file has the matrix's own rows and columns.
void cOneMatrix::file(const char* S_name, const NameList* Sa_colNames, int N_prec) {
	if (isSquare()) {
		exportValMat(1.0, S_name, N_row, Sa_colNames);
		return;
	}
	cStdMatrix M_ones(N_row, N_col, 1.0);
	M_ones.file(S_name, Sa_colNames, N_prec);
}

cMatrix* cOneMatrix::_filled(double R_val) const {
	// Both branches allocate a new matrix that the caller deletes; callers see the difference only
	// through its kind.
	if (isSquare()) return _filledSym(N_row, R_val);
	return new cStdMatrix(N_row, N_col, R_val);
}

cMatrix* cOneMatrix::operator-(double R_c) { return _filled(1.0 - R_c); }

cMatrix* cOneMatrix::operator+(double R_c) { return _filled(1.0 + R_c); }

cMatrix* cOneMatrix::operator*(double R_c) { return _filled(R_c); }

cVector cOneMatrix::operator*(const cVector& X_v) {
	if (X_v.size() != N_col) raise(0);
	// The vector is summed once and the result repeated for each row; its length must equal the
	// column count, not the row count.
	return cVector(X_v.sum(), N_row);
}

cOneMatrix& cOneMatrix::addDiag(double) { haltMsg("addDiag", "This function is still not supported!"); }

void cOneMatrix::setR(void*) { haltMsg("setR", "R functionality required"); }

double cOneMatrix::tr() {
	if (!isSquare()) haltMsg("tr", "Cannot get trace of non-square matrix");
	return (double)N_row;
}

cVector cOneMatrix::diag() {
	if (!isSquare()) haltMsg("diag", "Cannot get trace of non-square matrix");
	return cVector(1.0, N_row);
}

cOneMatrix* cOneMatrix::clone() { return new cOneMatrix(N_row, N_col); }

// J J = n J, so (J / sqrt(n))^2 = J.
cSymMatrix* cOneMatrix::sqrt() {
	_needSquare();
	// For n = 4 every cell is 0.5, and a cell of the square is 4 x 0.25 = 1. Order 0 takes the
	// other branch to avoid dividing by zero.
	return _filledSym(N_row, N_row ? 1.0 / std::sqrt((double)N_row) : 0.0);
}

// 1 at every size, the empty one included (see cZroMatrix::mean).
double cOneMatrix::mean() { return 1.0; }

cVector cOneMatrix::eigen(cStdMatrix& M_vecs) {
	if (!isSquare()) haltMsg("eigen", "SYSERR: Non-square matrix eigen() called");
	uint32_t N = N_row;
	M_vecs.init(N, N, nullptr);
	double** V = M_vecs.getRowArray();
	// Column 0 belongs to the eigenvalue n, which eigen() puts first; the remaining columns share
	// the eigenvalue 0.
	for (uint32_t i = 0; i < N; i++) V[i][0] = 1.0 / std::sqrt((double)N);
	// Helmert's contrasts: column k is 1 on the first k cells and -k on
	// cell k, scaled to unit length; each sums to 0 and they are orthogonal.
	for (uint32_t k = 1; k < N; k++) {
		// The squared length is k s^2 + k^2 s^2 = k(k + 1) s^2 = 1. For k = 2, s is 1/sqrt(6),
		// giving about 0.408, 0.408 and -0.816. Cells below row k are not written and must be 0
		// from init().
		double R_s = 1.0 / std::sqrt((double)k * (double)(k + 1));
		for (uint32_t i = 0; i < k; i++) V[i][k] = R_s;
		V[k][k] = -(double)k * R_s;
	}
	return eigen();
}

cVector cOneMatrix::eigen() {
	if (!isSquare()) haltMsg("eigen", "SYSERR: Non-square matrix eigen() called");
	cVector X_ret(0.0, N_row);
	// An empty matrix has no first eigenvalue to set.
	if (N_row) X_ret.get()[0] = (double)N_row;
	return X_ret;
}

cOneMatrix* cOneMatrix::subset(const char* Ba_mask, char C_flag) {
	// One mask selects both rows and columns, so the two counts must agree.
	_needSquare();
	uint32_t N_keep = _selected(Ba_mask, N_row, C_flag);
	return new cOneMatrix(N_keep, N_keep);
}

double** cOneMatrix::materialize() {
	if (!Ra_data) {
		// Built once at the full rectangular shape and then kept; later calls return the same rows
		// until init(), rem() or the destructor releases them.
		Ra_data = _sseMatrix(N_row, N_col);
		for (uint32_t i = 0; i < N_row; i++) sseFill(Ra_data[i], N_col, 1.0);
	}
	return Ra_data;
}
