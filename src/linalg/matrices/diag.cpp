// Diagonal matrix: storage and hand-over, the slot operations of the matrix
// interface and the products with the other kinds.
#include "linalg/matrices/diag.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "frame/common.h"
#include "dev/memmgr.h"
#include "linalg/matrix_kernels.h"
#include "utils/sort.h"
#include "linalg/vector_kernels.h"

// ---------------------------------------------------------------------------
// Construction and hand-over
// ---------------------------------------------------------------------------

cDiagMatrix::cDiagMatrix() : B_borrowed(false) { N_kind = MATRIX_DIAG; }

// With no source array, init allocates the row itself, so this matrix owns its values.
cDiagMatrix::cDiagMatrix(uint32_t N, bool B_rand) : B_borrowed(false) {
	N_kind = MATRIX_DIAG;
	init(N, nullptr, B_rand, false);
}

// init leaves fresh storage unset here, so the fill has to come after it.
cDiagMatrix::cDiagMatrix(double R_val, uint32_t N) : B_borrowed(false) {
	N_kind = MATRIX_DIAG;
	init(N, nullptr, false, false);
	sseFill(get(), N, R_val);
}

// Without B_borrow the matrix becomes the owner of Ra_vals and releases it later, so the caller
// must not free the array as well.
cDiagMatrix::cDiagMatrix(uint32_t N, double* Ra_vals, bool B_borrow) : B_borrowed(false) {
	N_kind = MATRIX_DIAG;
	init(N, Ra_vals, false, B_borrow);
}

// The vector's elements are duplicated first, because init adopts the array it is given and X_v
// still owns its own.
cDiagMatrix::cDiagMatrix(const cVector& X_v) : B_borrowed(false) {
	N_kind = MATRIX_DIAG;
	init(X_v.size(), _sseVector(X_v.size(), X_v.elems("cDiagMatrix")), false, false);
}

// The bool only selects this overload, and its value is ignored. The real hand-over happens in
// take.
cDiagMatrix::cDiagMatrix(cDiagMatrix& D_src, bool) : B_borrowed(false) {
	N_kind = MATRIX_DIAG;
	take(D_src);
}

// Copies the diagonal even from a borrowed source, so the new matrix owns its values whatever
// D_src's flag says.
cDiagMatrix::cDiagMatrix(const cDiagMatrix& D_src) : B_borrowed(false) {
	N_kind = MATRIX_DIAG;
	init(D_src.N_row, _sseVector(D_src.N_row, D_src.get()), false, false);
}

cDiagMatrix::~cDiagMatrix() { _release(); }

// Releases according to the ownership flag: a borrower drops just the one-slot row array, an owner
// drops the value row too. The fields are reset afterwards, so a second call, such as the
// destructor after rem, finds nothing left to free.
void cDiagMatrix::_release() {
	if (Ra_data) {
		if (B_borrowed)
			delete[] Ra_data;
		else
			deallocMatrix(Ra_data, 1, true);
	}
	Ra_data    = nullptr;
	N_row = N_col = 0;
	B_borrowed = false;
}

void cDiagMatrix::_checkOrder(uint32_t N_other) const {
	if (N_other != N_row) raise(0);
}

// Replaces the contents. A given Ra_vals is adopted or borrowed as it stands, while a null one
// makes init allocate N values. With B_rand the row is overwritten by whole numbers from -500 to
// 499, even when the caller supplied it.
void cDiagMatrix::init(uint32_t N, double* Ra_vals, bool B_rand, bool B_borrow) {
	// Re-initialising over the own values must not release them first.
	if (Ra_data && Ra_vals == Ra_data[0]) {
		// Only the row array goes here. The value row lives on as Ra_vals and is hung into a new
		// row array below.
		delete[] Ra_data;
		Ra_data = nullptr;
	} else
		_release();
	double** Ra_rows;
	if (Ra_vals) {
		Ra_rows = new (std::nothrow) double*[1];
		if (!Ra_rows) halt("init", FAIL_MEMALLOC_W_SYSMSG, sizeof(double*), "utils/matrices/diag", __LINE__, strerror(errno));
		Ra_rows[0] = Ra_vals;
	} else
		Ra_rows = _sseMatrix(1, N);
	__init(Ra_rows, N, N, false);
	// Storage allocated here has no other owner, so the borrow request counts only for a given
	// array.
	B_borrowed = Ra_vals ? B_borrow : false;
	if (B_rand)
		for (uint32_t i = 0; i < N; i++) Ra_rows[0][i] = (double)(rand() % 1000 - 500);
}

void cDiagMatrix::set(const cDiagMatrix& D_other) {
	if (&D_other == this) return;
	init(D_other.N_row, _sseVector(D_other.N_row, D_other.get()), false, false);
}

cDiagMatrix& cDiagMatrix::operator=(const cDiagMatrix& D_other) {
	if (&D_other != this) init(D_other.N_row, D_other.get(), false, false);
	return *this;
}

// Moves the values without copying them. The source stays readable through the same array, but
// only as long as this matrix keeps that array alive.
cDiagMatrix& cDiagMatrix::take(cDiagMatrix& D_other) {
	if (&D_other == this) return *this;
	// A borrowed source hands on only what it borrowed.
	bool B_wasBorrowed = D_other.B_borrowed;
	// The source's flag has to be read before this call and set after it. Setting it first would
	// make an owning source look borrowed, and then neither matrix would release the values.
	init(D_other.N_row, D_other.get(), false, B_wasBorrowed);
	D_other.B_borrowed = true;
	return *this;
}

// Builds a fresh row from H_val(i) for i = 0 to N_row - 1 and hands it to a new matrix that owns
// it. The operand stays unchanged, so the lambdas may read its values while the result is being
// filled.
template <class F>
cDiagMatrix cDiagMatrix::_map(F H_val) const {
	double* Ra = _sseVector(N_row);
	for (uint32_t i = 0; i < N_row; i++) Ra[i] = H_val(i);
	return cDiagMatrix(N_row, Ra);
}

// ---------------------------------------------------------------------------
// Slot operations
// ---------------------------------------------------------------------------

double cDiagMatrix::sum() { return sseSum(get(), N_row); }

void cDiagMatrix::rem() { _release(); }

// Inverts value by value with no test for zero, so a 0 on the diagonal becomes an infinity. ginv
// is the variant that keeps such a value at 0.
cDiagMatrix* cDiagMatrix::inv() {
	double* d = get();
	return new cDiagMatrix(_map([d](uint32_t i) { return 1.0 / d[i]; }));
}

// Each row has one cell that can be non-zero, so the row sums are the diagonal itself. The total
// is taken before the factor is applied: values 2 and 4 with factor 0.5 give sums 1 and 2 but a
// total of 6. A NaN factor means no scaling.
cVector cDiagMatrix::sumR(double* Rp_total, double R_f) {
	if (Rp_total) *Rp_total = sum();
	cVector X_ret(_sseVector(N_row, get()), N_row);
	if (!std::isnan(R_f)) sseMulC(N_row, X_ret.get(), R_f);
	return X_ret;
}

cVector cDiagMatrix::sumC(double* Rp_total, double R_f) { return sumR(Rp_total, R_f); }

void cDiagMatrix::file(const char* S_name, int N_prec) { exportDiagMat(S_name, get(), N_row, N_prec); }

void cDiagMatrix::file(const char* S_name, const NameList* Sa_colNames, int N_prec) {
	exportDiagMat(S_name, get(), N_row, Sa_colNames, N_prec);
}

cDiagMatrix* cDiagMatrix::operator-(double R_c) {
	double* d = get();
	return new cDiagMatrix(_map([=](uint32_t i) { return d[i] - R_c; }));
}

cDiagMatrix* cDiagMatrix::operator+(double R_c) {
	double* d = get();
	return new cDiagMatrix(_map([=](uint32_t i) { return d[i] + R_c; }));
}

cDiagMatrix* cDiagMatrix::operator*(double R_c) {
	double* d = get();
	return new cDiagMatrix(_map([=](uint32_t i) { return d[i] * R_c; }));
}

// Cell i of the product is d[i] v[i], so one element-wise multiplication replaces the full
// matrix-vector product.
cVector cDiagMatrix::operator*(const cVector& X_v) {
	if (X_v.size() != N_row) halt("operator*", SYST_INVL_DIM_MSG, "matrix-vector multiplication", N_row, X_v.size());
	cVector X_ret(N_row);
	sseMulTo(get(), X_v.elems("operator*"), X_ret.get(), N_row);
	return X_ret;
}

// Changes this matrix in place and returns it, whereas operator+ with a constant returns a new
// heap matrix.
cDiagMatrix& cDiagMatrix::addDiag(double R_c) { return *this += R_c; }

void cDiagMatrix::setR(void*) { halt("setR", NULL_FEATURE, "R support"); }

double cDiagMatrix::tr() { return sum(); }

cVector cDiagMatrix::diag() { return cVector(_sseVector(N_row, get()), N_row); }

cDiagMatrix* cDiagMatrix::clone() { return new cDiagMatrix(N_row, _sseVector(N_row, get())); }

cDiagMatrix* cDiagMatrix::sqrt() {
	double* Ra = _sseVector(N_row);
	sseSqrt(get(), N_row, Ra);
	return new cDiagMatrix(N_row, Ra);
}

// The mean runs over all n x n cells, zeros included: a diagonal of 2 and 4 gives 6 / 4 = 1.5.
double cDiagMatrix::mean() { return sum() / ((double)N_row * (double)N_row); }

// Larger value first.
static int _cmpDesc(const void* a, const void* b) {
	double x = ((const RealSort*)a)->R_val, y = ((const RealSort*)b)->R_val;
	// Comparing instead of subtracting keeps small differences from being cut to 0 by the int
	// result. For x = 2.5 and y = 2.1 this yields 0 - 1 = -1, which puts 2.5 first.
	return (y > x) - (y < x);
}

// Each entry carries its original position in N_idx, so the sort does not lose where a value
// stood. The caller must release the array with free. The order among equal values is unspecified,
// since qsort is not stable.
static RealSort* _sortedDesc(const double* Ra, uint32_t N) {
	RealSort* Xa = buildRealSort(Ra, N);
	qsort(Xa, N, sizeof(RealSort), _cmpDesc);
	return Xa;
}

// The eigenvalues of a diagonal matrix are its values, and the eigenvectors are unit vectors. For
// values 3, 7, 5 the sorted positions are 1, 2, 0, so the rows of M_vecs become (0,1,0), (0,0,1)
// and (1,0,0).
cVector cDiagMatrix::eigen(cStdMatrix& M_vecs) {
	RealSort* Xa = _sortedDesc(get(), N_row);
	M_vecs.init(N_row, N_row, nullptr);
	double** Ra_v = M_vecs.getRowArray();
	// Only the ones are written, so the other cells rely on init having left them at zero.
	for (uint32_t i = 0; i < N_row; i++) Ra_v[i][Xa[i].N_idx] = 1.0;
	cVector X_ret(Xa, N_row);
	free(Xa);
	return X_ret;
}

cVector cDiagMatrix::eigen() {
	RealSort* Xa = _sortedDesc(get(), N_row);
	cVector   X_ret(Xa, N_row);
	free(Xa);
	return X_ret;
}

// Keeps the values whose mask entry equals C_flag, in their old order. Ba_mask must hold N_row
// entries. A first pass counts the matches, so that the new row gets its exact size before it is
// filled.
cDiagMatrix* cDiagMatrix::subset(const char* Ba_mask, char C_flag) {
	uint32_t N_keep = 0;
	for (uint32_t i = 0; i < N_row; i++) N_keep += Ba_mask[i] == C_flag;
	double* Ra = _sseVector(N_keep);
	for (uint32_t i = 0, p = 0; i < N_row; i++)
		if (Ba_mask[i] == C_flag) Ra[p++] = get()[i];
	return new cDiagMatrix(N_keep, Ra);
}

// ---------------------------------------------------------------------------
// Named operations
// ---------------------------------------------------------------------------

cDiagMatrix cDiagMatrix::operator+(const cDiagMatrix& E) const {
	_checkOrder(E.N_row);
	double* Ra = _sseVector(N_row);
	sseAddVec(get(), E.get(), Ra, N_row);
	return cDiagMatrix(N_row, Ra);
}

cDiagMatrix cDiagMatrix::operator*(const cDiagMatrix& E) const {
	_checkOrder(E.N_row);
	double *d = get(), *e = E.get();
	return _map([=](uint32_t i) { return d[i] * e[i]; });
}

// Diagonal matrices commute, so D E D reduces to d[i] squared times e[i]: d = 3 and e = 2 give 18.
cDiagMatrix cDiagMatrix::DMD(const cDiagMatrix& E) const {
	_checkOrder(E.N_row);
	double *d = get(), *e = E.get();
	return _map([=](uint32_t i) { return d[i] * d[i] * e[i]; });
}

cDiagMatrix& cDiagMatrix::operator*=(const cDiagMatrix& E) {
	_checkOrder(E.N_row);
	sseMulTo(get(), E.get(), get(), N_row);
	return *this;
}

cDiagMatrix& cDiagMatrix::operator+=(const cDiagMatrix& E) {
	_checkOrder(E.N_row);
	sseAddTo(get(), E.get(), get(), N_row);
	return *this;
}

// Adds to the stored diagonal only, which makes this D + c I. addDiag relies on it.
cDiagMatrix& cDiagMatrix::operator+=(double R_x) {
	sseAddScalar(get(), R_x, get(), N_row);
	return *this;
}

// Multiplying by D from the left scales whole rows: row i of the result is row i of M times d[i].
cStdMatrix cDiagMatrix::operator*(const cStdMatrix& M) const {
	_checkOrder(M.row());
	double** Ra = _sseMatrix(M.row(), M.col());
	for (uint32_t i = 0; i < M.row(); i++) sseScaleTo(M.getRowArray()[i], Ra[i], M.col(), get()[i]);
	return cStdMatrix(M.row(), M.col(), Ra);
}

// Forms D M' without transposing M first. Cell (i, j) reads M at (j, i), so M needs N_row columns
// and the result has one column per row of M.
cStdMatrix cDiagMatrix::Mt(const cStdMatrix& M) const {
	_checkOrder(M.col());
	double** Ra_m = M.getRowArray();
	double** Ra   = _sseMatrix(N_row, M.row());
	for (uint32_t i = 0; i < N_row; i++)
		for (uint32_t j = 0; j < M.row(); j++) Ra[i][j] = get()[i] * Ra_m[j][i];
	return cStdMatrix(N_row, M.row(), Ra);
}

cSymMatrix cDiagMatrix::operator*(const cSymMatrix& S) const {
	_checkOrder(S.row());
	double** Ra_s = S.getRowArray();
	double** Ra   = _sseSymMat(N_row);
	for (uint32_t i = 0; i < N_row; i++) sseScaleTo(Ra_s[i], Ra[i], i + 1, get()[i]);
	return cSymMatrix(Ra, N_row);
}

cSymMatrix cDiagMatrix::operator-(const cSymMatrix& S) const {
	_checkOrder(S.row());
	double** Ra_s = S.getRowArray();
	double** Ra   = _sseSymMat(N_row);
	for (uint32_t i = 0; i < N_row; i++) {
		// Off the diagonal D is zero, so the i cells left of it depend on S alone. The diagonal
		// cell is the one place where d[i] enters.
		sseScalarMinus(Ra_s[i], i, Ra[i], R_NOFACTOR);
		Ra[i][i] = get()[i] - Ra_s[i][i];
	}
	return cSymMatrix(Ra, N_row);
}

// Fills the lower triangle only, which is enough because D S D is symmetric when S is. With d =
// (2, 3) and S(1, 0) = 5, cell (1, 0) becomes 2 * 3 * 5 = 30.
cSymMatrix cDiagMatrix::sseDSDt(const cSymMatrix& S) const {
	if (S.col() != N_row) raise(0);
	if (S.row() != N_row) haltMsg("sseDSDt", "Dimension does not match");
	double** Ra_s = S.getRowArray();
	double** Ra   = _sseSymMat(N_row);
	double*  d    = get();
	for (uint32_t i = 0; i < N_row; i++)
		for (uint32_t j = 0; j <= i; j++) Ra[i][j] = d[j] * d[i] * Ra_s[i][j];
	return cSymMatrix(Ra, N_row);
}

// Computes D E v in one pass over the three arrays, without building the diagonal product D E
// first.
cVector cDiagMatrix::DDV(const cDiagMatrix& E, const cVector& X_v) const {
	_checkOrder(E.N_row);
	_checkOrder(X_v.size());
	cVector X_ret(N_row);
	double *d = get(), *e = E.get(), *v = X_v.elems("DDV"), *r = X_ret.get();
	for (uint32_t i = 0; i < N_row; i++) r[i] = d[i] * e[i] * v[i];
	return X_ret;
}

double cDiagMatrix::trDMD(const cStdMatrix& M) const {
	_checkOrder(M.col());
	double R_tr = 0.0;
	// Cell (i, i) of D M D is d[i] squared times M(i, i), so the trace needs no matrix product.
	for (uint32_t i = 0; i < N_row; i++) R_tr += get()[i] * get()[i] * M.getRowArray()[i][i];
	return R_tr;
}

// The determinant is the product of the diagonal, so its log is the sum of the logs, which avoids
// overflow of the product. A zero value gives minus infinity and a negative one NaN.
double cDiagMatrix::logDet() const {
	double R_sum = 0.0;
	for (uint32_t i = 0; i < N_row; i++) R_sum += std::log(get()[i]);
	return R_sum;
}

double cDiagMatrix::logAbsDet() const { return sseSumLogAbs(get(), N_row); }

double cDiagMatrix::ss() const {
	double R_ss = 0.0;
	for (uint32_t i = 0; i < N_row; i++) R_ss += get()[i] * get()[i];
	return R_ss;
}

// A NaN differs from 0 and is therefore counted.
uint32_t cDiagMatrix::nnz() const {
	uint32_t N = 0;
	for (uint32_t i = 0; i < N_row; i++) N += get()[i] != 0.0;
	return N;
}

cDiagMatrix cDiagMatrix::ginv() const {
	double* d = get();
	return _map([d](uint32_t i) { return d[i] != 0.0 ? 1.0 / d[i] : 0.0; });
}

cDiagMatrix cDiagMatrix::shrink(double R_x) const {
	double* Ra = _sseVector(N_row);
	sseShrink(get(), N_row, R_x, Ra);
	return cDiagMatrix(N_row, Ra);
}

cDiagMatrix cDiagMatrix::subset(uint32_t N_start, uint32_t N_count) const {
	// The sum is taken in 64 bits because it could wrap in 32: start 4294967295 with count 2 would
	// come out as 1 and pass the test.
	if ((uint64_t)N_start + N_count > N_row)
		haltMsg("subset", "SYSERR : Subset range (%d~%d) overflow (>%d)", (int)N_start, (int)(N_start + N_count - 1),
		        (int)N_row);
	return cDiagMatrix(N_count, _sseVector(N_count, get() + N_start));
}

// Each value fills a run as long as X has rows: values 2 and 5 with a three-row X give 2, 2, 2, 5,
// 5, 5. cIdtMatrix::krnk lays the same values out in the other order.
cDiagMatrix cDiagMatrix::krnk(const cMatrix& X) const {
	uint32_t N_a = X.row();
	double*  Ra  = _sseVector((size_t)N_a * N_row);
	for (uint32_t i = 0; i < N_row; i++)
		for (uint32_t k = 0; k < N_a; k++) Ra[(size_t)i * N_a + k] = get()[i];
	return cDiagMatrix(N_a * N_row, Ra);
}

// ---------------------------------------------------------------------------
// Free functions
// ---------------------------------------------------------------------------

void sseShrink(double* Ra_v, uint32_t N, double R_x, double* Ra_out) {
	if (!Ra_out) Ra_out = Ra_v;
	// A value of 3 with R_x = 1 becomes 3 / 4 = 0.75, and a value of 0 stays 0 as long as R_x is
	// not 0. Reading each cell only for its own result is what lets the array change in place.
	for (uint32_t i = 0; i < N; i++) Ra_out[i] = Ra_v[i] / (R_x + Ra_v[i]);
}

// Works on bare arrays and reads only the lower triangle of S. The returned triangle is new and
// belongs to the caller.
double** sseDSDt(const double* d, uint32_t N, double** S, uint32_t N_m) {
	if (N != N_m) haltMsg("sseDSDt", "Dimension does not match");
	double** Ra = _sseSymMat(N);
	for (uint32_t i = 0; i < N; i++)
		for (uint32_t j = 0; j <= i; j++) Ra[i][j] = d[j] * d[i] * S[i][j];
	return Ra;
}
