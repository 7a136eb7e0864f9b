// Identity matrix: closed-form answers of the matrix interface.
#include "linalg/matrices/idt.h"

#include <cmath>

#include "frame/common.h"
#include "dev/memmgr.h"
#include "linalg/matrices/zro.h"
#include "linalg/matrix_kernels.h"
#include "linalg/vector_kernels.h"

// The null row array marks the matrix as not yet materialised. materialize tests for exactly that.
cIdtMatrix::cIdtMatrix(uint32_t N) {
	N_kind = MATRIX_IDT;
	__init(nullptr, N, N, true);
}

// Only the row count of X is read, so X need not be square.
cIdtMatrix::cIdtMatrix(const cMatrix& X) : cIdtMatrix(X.row()) {}

// Only the order travels: the dense copy, if any, stays with its builder.
cIdtMatrix::cIdtMatrix(const cIdtMatrix& I_src) : cIdtMatrix(I_src.N_row) {}

cIdtMatrix::~cIdtMatrix() { _release(); }

void cIdtMatrix::_release() {
	// The row count is needed to release the dense copy, so the order may be cleared only after
	// this call.
	deallocMatrix(Ra_data, N_row, true);
	Ra_data = nullptr;
	N_row = N_col = 0;
}

void cIdtMatrix::_checkOrder(uint32_t N_other) const {
	if (N_other != N_row) raise(0);
}

// Any dense copy is dropped along with the old order, so a row array obtained earlier from
// materialize is no longer valid after this.
void cIdtMatrix::init(uint32_t N) {
	_release();
	__init(nullptr, N, N, true);
}

cIdtMatrix& cIdtMatrix::operator=(const cIdtMatrix& I_other) {
	if (&I_other != this) init(I_other.N_row);
	return *this;
}

// There is no storage worth moving, so this is a plain assignment. The source keeps its order and
// any dense copy it has built.
cIdtMatrix& cIdtMatrix::take(cIdtMatrix& I_other) { return *this = I_other; }

// ---------------------------------------------------------------------------
// Slot operations
// ---------------------------------------------------------------------------

double cIdtMatrix::sum() { return (double)N_row; }

void cIdtMatrix::rem() { _release(); }

cIdtMatrix* cIdtMatrix::inv() { return new cIdtMatrix(N_row); }

// Every row holds a single 1, so each sum is 1, or the factor itself when one is given. The total
// ignores the factor: order 4 with factor 0.5 gives four sums of 0.5 and a total of 4.
cVector cIdtMatrix::sumR(double* Rp_total, double R_f) {
	if (Rp_total) *Rp_total = (double)N_row;
	return cVector(std::isnan(R_f) ? 1.0 : R_f, N_row);
}

cVector cIdtMatrix::sumC(double* Rp_total, double R_f) { return sumR(Rp_total, R_f); }

// The precision argument is ignored, as the cells are exactly 0 or 1.
void cIdtMatrix::file(const char* S_name, int) { exportIdtMat(S_name, N_row); }

void cIdtMatrix::file(const char* S_name, const NameList* Sa_colNames, int) {
	exportIdtMat(S_name, N_row, Sa_colNames);
}

// The constant applies to every cell here, so the result is no longer diagonal. For c = 0.25 the
// diagonal is 0.75 and all other cells are -0.25.
cSymMatrix* cIdtMatrix::operator-(double R_c) { return new cSymMatrix(1.0 - R_c, -R_c, N_row); }

cSymMatrix* cIdtMatrix::operator+(double R_c) { return new cSymMatrix(1.0 + R_c, R_c, N_row); }

cDiagMatrix* cIdtMatrix::operator*(double R_c) { return new cDiagMatrix(R_c, N_row); }

// The product is v itself, returned as a clone of the operand.
cVector cIdtMatrix::operator*(const cVector& X_v) {
	_checkOrder(X_v.size());
	return X_v.clone();
}

cIdtMatrix& cIdtMatrix::addDiag(double) { haltMsg("addDiag", "This function is still not supported!"); }

void cIdtMatrix::setR(void*) { haltMsg("setR", "R functionality required"); }

double cIdtMatrix::tr() { return (double)N_row; }

cVector cIdtMatrix::diag() { return cVector(1.0, N_row); }

cIdtMatrix* cIdtMatrix::clone() { return new cIdtMatrix(N_row); }

cIdtMatrix* cIdtMatrix::sqrt() { return new cIdtMatrix(N_row); }

// The n ones spread over n x n cells give n / n^2, so order 4 has a mean of 0.25.
double cIdtMatrix::mean() { return 1.0 / (double)N_row; }

// All eigenvalues are 1 and the unit vectors serve as eigenvectors, so M_vecs becomes an identity
// as well. As only the ones are written, the zeros have to come from init.
cVector cIdtMatrix::eigen(cStdMatrix& M_vecs) {
	M_vecs.init(N_row, N_row, nullptr);
	for (uint32_t i = 0; i < N_row; i++) M_vecs.getRowArray()[i][i] = 1.0;
	return cVector(1.0, N_row);
}

cVector cIdtMatrix::eigen() { return cVector(1.0, N_row); }

// Dropping the same rows and columns from an identity leaves a smaller identity, so counting the
// matching mask entries is enough.
cIdtMatrix* cIdtMatrix::subset(const char* Ba_mask, char C_flag) {
	uint32_t N_keep = 0;
	for (uint32_t i = 0; i < N_row; i++) N_keep += Ba_mask[i] == C_flag;
	return new cIdtMatrix(N_keep);
}

// The matrix keeps ownership of the rows, so callers must not free them. Later calls return the
// same array until init, rem, an assignment from another identity or the destructor releases it.
double** cIdtMatrix::materialize() {
	if (!Ra_data) {
		Ra_data = _sseEmptyMatrix(N_row, N_row);
		for (uint32_t i = 0; i < N_row; i++) Ra_data[i][i] = 1.0;
	}
	return Ra_data;
}

// ---------------------------------------------------------------------------
// Named operations
// ---------------------------------------------------------------------------

cSymMatrix cIdtMatrix::operator-(const cSymMatrix& S) const {
	_checkOrder(S.row());
	double** Ra_s = S.getRowArray();
	double** Ra   = _sseEmptySymMat(N_row);
	for (uint32_t i = 0; i < N_row; i++) {
		// Only the i cells left of the diagonal go through the kernel, because the 1 of the
		// identity enters at the diagonal cell alone.
		sseScalarMinus(Ra_s[i], i, Ra[i], R_NOFACTOR);
		Ra[i][i] = 1.0 - Ra_s[i][i];
	}
	return cSymMatrix(Ra, N_row);
}

cZroMatrix cIdtMatrix::operator-(const cIdtMatrix& I) const {
	_checkOrder(I.row());
	return cZroMatrix(N_row);
}

cStdMatrix* cIdtMatrix::operator*(const cStdMatrix& M) const {
	_checkOrder(M.row());
	return new cStdMatrix(M.row(), M.col(), _sseMatrix(M.row(), M.col(), M.getRowArray()));
}

// clone is virtual, so the copy keeps the kind of X. It is a new matrix that the caller has to
// release.
cMatrix* cIdtMatrix::operator*(cMatrix& X) const {
	_checkOrder(X.row());
	return X.clone();
}

// The whole diagonal is repeated as a unit: values 2 and 5 with order 3 give 2, 5, 2, 5, 2, 5.
cDiagMatrix cIdtMatrix::krnk(const cDiagMatrix& D) const {
	return cDiagMatrix(D.row() * N_row, sseTile(D.get(), D.row(), N_row));
}

// The diagonal cell b contributes (b - 1)^2, added as b^2 - 2b + 1.
static double _diagTerm(double b) { return b * b - 2.0 * b + 1.0; }

// Returns the sum of squares without taking a root. For rows (1, 2) and (3, 4) the first row adds
// 0 + 4 + 0 and the second 9 + 0 + 9, which gives 22.
double cIdtMatrix::compFrobenius(const cStdMatrix& M) const {
	if (!M.isSquare()) raise(0);
	_checkOrder(M.row());
	double R_ss = 0.0;
	for (uint32_t i = 0; i < N_row; i++) {
		double* m = M.getRowArray()[i];
		// The part right of the diagonal need not start on a 16-byte boundary.
		double R_right = 0.0;
		for (uint32_t j = i + 1; j < N_row; j++) R_right += m[j] * m[j];
		R_ss += sseDot(m, i) + R_right + _diagTerm(m[i]);
	}
	return R_ss;
}

double cIdtMatrix::compFrobenius(const cSymMatrix& S) const {
	_checkOrder(S.row());
	double R_ss = 0.0;
	for (uint32_t i = 0; i < N_row; i++) {
		double* s = S.getRowArray()[i];
		// Only the lower triangle is read, so each cell left of the diagonal counts twice, once
		// for its mirror image. A diagonal of 2 and 1 with 3 below it gives 1 + 18 + 0 = 19.
		R_ss += 2.0 * sseDot(s, i) + _diagTerm(s[i]);
	}
	return R_ss;
}
