// Mask, unit, constant-value and sparse vectors.  The unit and constant-value
// kinds keep no array: their reductions and forms are closed forms over the
// size, the value and the sums of the other operand.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "frame/common.h"
#include "dev/memmgr.h"
#include "frame/exporter.h"
#include "linalg/matrices/diag.h"
#include "linalg/matrices/idt.h"
#include "linalg/matrices/std.h"
#include "linalg/matrices/sym.h"
#include "linalg/matrix_export.h"
#include "linalg/matrix_kernels.h"
#include "linalg/vector.h"
#include "linalg/vector_kernels.h"

namespace {

// Ends the changing operations that the unit and constant-value kinds do not support; it does not
// return, so nothing after such a call runs.
[[noreturn]] void _refuse(const char* S_func) { haltMsg(S_func, "This command cannot be done!"); }

// N_want is the size this side needs and N_have the operand's; callers run it before any kernel,
// because the kernels check no sizes themselves.
void _checkDim(const char* S_func, const char* S_label, uint32_t N_want, uint32_t N_have) {
	if (N_want != N_have) halt(S_func, SYST_INVL_DIM_MSG, S_label, N_want, N_have);
}

// Sum of every cell of a dense or symmetric matrix.
double _cellSum(const cStdMatrix& M) { return sseMsum(M.getRowArray(), M.col(), M.row()); }
double _cellSum(const cSymMatrix& S) { return sseSsum(S.getRowArray(), S.row()); }

cVector _colSums(const cStdMatrix& M) { return cVector(sseMsumC(M.getRowArray(), M.row(), M.col()), M.col()); }
cVector _rowSums(const cStdMatrix& M) { return cVector(sseMsumR(M.getRowArray(), M.row(), M.col()), M.row()); }
// Row i and column i of a symmetric matrix hold the same cells, so these sums serve as both 1'S
// and S1.
cVector _rowSums(const cSymMatrix& S) { return cVector(sseSsumR(S.getRowArray(), S.row()), S.row()); }

// The end is computed in 64 bits so it cannot wrap: with size 10, start 4 and length 4294967295, a
// 32-bit sum would be 3 and pass, while here 4294967299 > 10 halts. A start equal to the size is
// refused even for length 0, so an empty vector has no valid subset.
void _checkSubset(uint32_t N_sz, uint32_t N_start, uint32_t N_len) {
	if (N_start >= N_sz || (uint64_t)N_start + N_len > N_sz)
		halt("subset", SYST_INVL_DIM_MSG, "vector subsetting", N_sz, (uint32_t)((uint64_t)N_start + N_len));
}

// c op b_i into a new vector of b's size.
template <class F>
cVector _withScalar(const cVector& X_b, const char* S_func, F H_op) {
	const double* b = X_b.elems(S_func);
	cVector       X_ret(X_b.size());
	for (uint32_t i = 0; i < X_b.size(); i++) X_ret.get()[i] = H_op(b[i]);
	return X_ret;
}

// A dense n x |b| matrix whose every row is f * b.
cStdMatrix _rowsOf(uint32_t N_sz, const cVector& X_b, double R_f) {
	// R_f is a plain multiplier here, not an optional one: both outer methods replace a NaN factor
	// by their own value before calling.
	const double* b = X_b.elems("outer");
	cStdMatrix    M(N_sz, X_b.size());
	for (uint32_t i = 0; i < N_sz; i++) sseScaleTo(b, M.getRowArray()[i], X_b.size(), R_f);
	return M;
}

} // namespace

// ---------------------------------------------------------------------------
// cMaskVector
// ---------------------------------------------------------------------------

cMaskVector::cMaskVector(uint32_t N, bool B_set) : cVector() { init(N, B_set); }

// Expands each source element into N_k neighbouring lanes, kept when the element is not zero: {0,
// 2, NaN} with N_k = 2 gives lanes 0 0 1 1 1 1. Negative zero compares equal to zero, so its lanes
// stay clear.
cMaskVector::cMaskVector(const cVector& X_src, uint32_t N_k) : cVector() {
	const double* a     = X_src.elems("cMaskVector");
	// The product is taken in 64 bits because the size is a 32-bit field: 65536 * 65536 would wrap
	// to 0 and pass the test below.
	uint64_t      N_all = (uint64_t)X_src.size() * N_k;
	if (N_all > 0xFFFFFFFFu) haltMsg("cMaskVector", "SYSERR : Mask of [%u*%u] lanes is too large", X_src.size(), N_k);
	// Clears every lane first, so the loop below only has to write the kept ones.
	init((uint32_t)N_all, false);
	// Lanes are written as integers because the kept pattern, read as a double, is a NaN; this way
	// the bits are stored exactly.
	uint64_t* Na_lane = (uint64_t*)Ra_data;
	for (uint32_t i = 0; i < X_src.size(); i++)
		if (a[i] != 0.0) // NaN compares unequal, so it keeps its lanes
			for (uint32_t k = 0; k < N_k; k++) Na_lane[(size_t)i * N_k + k] = ~(uint64_t)0;
}

// Allocates only when there is no array yet. A later call keeps the existing array and its size,
// and only refills the lanes with B_set.
void cMaskVector::init(uint32_t N, bool B_set) {
	if (!Ra_data) {
		N_sz       = N;
		B_notOwned = false;
		Ra_data    = (double*)_sseAlloc("init", (size_t)N * sizeof(double), "utils/matrix", __LINE__);
	}
	memset(Ra_data, B_set ? 0xFF : 0x00, sizeof(double) * N_sz);
}

bool cMaskVector::isKept(uint32_t i) const { return sseLaneKept(Ra_data, i); }

void cMaskVector::file(const char* S_name) const {
	elems("file");
	cExporter* H_out = createExporter(S_name, false, false);
	// Prints 1 or 0 instead of the lane itself, since a kept lane would print as a NaN.
	for (uint32_t i = 0; i < N_sz; i++) H_out->fmt("%g\t", isKept(i) ? 1.0 : 0.0);
	delete H_out;
}

// ---------------------------------------------------------------------------
// cUnitVector
// ---------------------------------------------------------------------------

cUnitVector::cUnitVector(uint32_t N) : cVector() { N_sz = N; }

cUnitVector::cUnitVector(const cUnitVector& X_src) : cVector(X_src) {}

// Only the size can be set: the elements are ones by definition, so random, scalar and array
// sources all halt. No array is allocated.
void cUnitVector::init(uint32_t N, double* Ra, const double* Rp_val, bool B_rand) {
	if (B_rand) haltMsg("init", "Unit vector can't be initiated with random");
	if (Rp_val) haltMsg("init", "Unit vector can't be initiated with scalar value");
	if (Ra) haltMsg("init", "Unit vector can't be initiated with vector values");
	N_sz = N;
}

// Since 1 * 1 = 1, the sum and the sum of squares are both n.
double cUnitVector::sum(double* Rp_sumSq) const {
	if (Rp_sumSq) *Rp_sumSq = (double)N_sz;
	return (double)N_sz;
}

double cUnitVector::sumSquares() const { return (double)N_sz; }

double cUnitVector::sum(const double* Ra_p, uint32_t N_len) const {
	_checkDim("sum", "vector-vector sum", N_sz, N_len);
	return sseSum(Ra_p, N_len);
}

double cUnitVector::sum(const cVector& X_b) const { return sum(X_b.elems("sum"), X_b.size()); }

// 1'M1 is the sum of all cells, so no product is formed: {1,2;3,4} gives 10.
double cUnitVector::qf(const cStdMatrix& M) const {
	_checkDim("qf", "vector-matrix QF", N_sz, M.row());
	if (!M.isSquare()) halt("qf", SYST_INVL_DIM_MSG, "vector-matrix QF", M.row(), M.col());
	return _cellSum(M);
}

double cUnitVector::qf(const cSymMatrix& S) const {
	_checkDim("qf", "vector-symmetric matrix QF", N_sz, S.row());
	return _cellSum(S);
}

// M may be rectangular, as y is matched to its columns. 1'M is the column sums, which are then
// dotted with y: M = {1,2;3,4} and y = {1,10} give {4,6} and 4 + 60 = 64.
double cUnitVector::qf(const cStdMatrix& M, const cVector& X_y) const {
	_checkDim("qf", "vector-matrix QF #1", N_sz, M.row());
	_checkDim("qf", "vector-matrix QF #2", M.col(), X_y.size());
	return _colSums(M).sum(X_y);
}

double cUnitVector::qf(const cSymMatrix& S, const cVector& X_y) const {
	_checkDim("qf", "vector-symmetric matrix QF #1", N_sz, S.row());
	_checkDim("qf", "vector-symmetric matrix QF #2", N_sz, X_y.size());
	return _rowSums(S).sum(X_y);
}

double cUnitVector::qf(const cIdtMatrix& I) const {
	_checkDim("qf", "vector-identity matrix QF", N_sz, I.row());
	return (double)N_sz;
}

double cUnitVector::qf(const cDiagMatrix& D) const {
	_checkDim("qf", "vector-diagonal matrix QF", N_sz, D.row());
	// The off-diagonal cells are zero, so the form reduces to the sum of the diagonal.
	return sseSum(D.get(), N_sz);
}

double cUnitVector::qf(const cIdtMatrix& I, const cVector& X_y) const {
	_checkDim("qf", "vector-identity matrix QF #1", N_sz, I.row());
	_checkDim("qf", "vector-identity matrix QF #2", N_sz, X_y.size());
	return sum(X_y);
}

double cUnitVector::qf(const cDiagMatrix& D, const cVector& X_y) const {
	_checkDim("qf", "vector-diagonal matrix QF #1", N_sz, D.row());
	_checkDim("qf", "vector-diagonal matrix QF #2", N_sz, X_y.size());
	return sseDot(D.get(), N_sz, X_y.elems("qf"));
}

cVector cUnitVector::operator*(const cDiagMatrix& D) const {
	_checkDim("operator*", "vector-matrix multiplication", N_sz, D.row());
	// 1'D is the diagonal itself. The result needs an array of its own, because cValVector scales
	// this result in place and must not change D.
	return cVector(_sseVector(N_sz, D.get()), N_sz);
}

cVector cUnitVector::operator*(const cStdMatrix& M) const {
	_checkDim("operator*", "vector-matrix multiplication", N_sz, M.row());
	return _colSums(M);
}

cVector cUnitVector::operator*(const cSymMatrix& S) const {
	_checkDim("operator*", "vector-matrix multiplication", N_sz, S.row());
	return _rowSums(S);
}

// Product with the transpose: 1'M' is the row sums, so n is checked against the columns of M and
// the result has one element per row.
cVector cUnitVector::Mt(const cStdMatrix& M) const {
	_checkDim("Mt", "vector-matrix multiplication", N_sz, M.col());
	return _rowSums(M);
}

// A constant minus or divided by a scalar is still constant, so the result is a cValVector and
// needs no array.
cValVector cUnitVector::operator-(double R_x) const { return cValVector(N_sz, 1.0 - R_x); }

cValVector cUnitVector::operator/(double R_x) const { return cValVector(N_sz, 1.0 / R_x); }

cVector cUnitVector::operator+(const cVector& X_b) const {
	_checkDim("operator+", "vector-vector addition", N_sz, X_b.size());
	return _withScalar(X_b, "operator+", [](double b) { return 1.0 + b; });
}

cVector cUnitVector::operator-(const cVector& X_b) const {
	_checkDim("operator-", "vector-vector subtraction", N_sz, X_b.size());
	return _withScalar(X_b, "operator-", [](double b) { return 1.0 - b; });
}

cVector cUnitVector::operator/(const cVector& X_b) const {
	_checkDim("operator/", "vector-vector division", N_sz, X_b.size());
	return _withScalar(X_b, "operator/", [](double b) { return 1.0 / b; });
}

// Builds a real array of ones; use it where elements must be changed, since the changing
// operations below halt.
cVector cUnitVector::toVector() const { return cVector(1.0, N_sz); }

cUnitVector cUnitVector::sqrt() const { return cUnitVector(N_sz); }

cStdMatrix cUnitVector::outer(const cVector& X_b, double R_f) const {
	return _rowsOf(N_sz, X_b, std::isnan(R_f) ? 1.0 : R_f);
}

// Every part of a unit vector looks the same, so only the length reaches the result; the start is
// still checked so that a bad range halts.
cUnitVector cUnitVector::subset(uint32_t N_start, uint32_t N_len) const {
	_checkSubset(N_sz, N_start, N_len);
	return cUnitVector(N_len);
}

cSymMatrix cUnitVector::outerSelf() const { return cSymMatrix(1.0, N_sz); }

cStdMatrix cUnitVector::vec2mat() const { return cStdMatrix(1, N_sz, 1.0); }

void cUnitVector::file(const char* S_name) const { exportUnitVector(S_name, N_sz); }

// These would have to store something other than ones, or write to an array this kind does not
// keep, so they halt instead of leaving size and content out of step.
void cUnitVector::set0() { _refuse("set0"); }
void cUnitVector::operator=(const cVector&) { _refuse("operator="); }
void cUnitVector::operator=(const cUnitVector&) { _refuse("operator="); }
void cUnitVector::operator+=(const cVector&) { _refuse("operator+="); }
void cUnitVector::operator-=(const cVector&) { _refuse("operator-="); }
void cUnitVector::operator*=(double) { _refuse("operator*="); }
void cUnitVector::operator/=(double) { _refuse("operator/="); }
void cUnitVector::sub(const cVector&, cVector&) { _refuse("sub"); }
void cUnitVector::neg() { _refuse("neg"); }

// ---------------------------------------------------------------------------
// cValVector
// ---------------------------------------------------------------------------

cValVector::cValVector(uint32_t N, double R_v) : cVector(), R_val(R_v) { N_sz = N; }

cValVector::cValVector(const cValVector& X_src) : cVector(X_src), R_val(X_src.R_val) {}

// The array built by `get`, when there is one, is released by the base.
cValVector::~cValVector() {}

// Takes a new size and, optionally, a new value; when Rp_val is null the former value stays. The
// next get() builds an array to match.
void cValVector::init(uint32_t N, double* Ra, const double* Rp_val, bool B_rand) {
	if (B_rand) haltMsg("init", "Unit vector can't be initiated with random");
	if (Ra) haltMsg("init", "Unit vector can't be initiated with vector values");
	// A built array no longer matches the new size or value.
	_release();
	B_notOwned = false;
	N_sz       = N;
	if (Rp_val) R_val = *Rp_val;
}

// Builds the array on the first call and returns the same one afterwards. Treat it as read-only:
// the sums and forms work from R_val, so a value written into the array would not reach them.
double* cValVector::get() {
	if (!Ra_data) {
		Ra_data    = (double*)_sseAlloc("get", (size_t)N_sz * sizeof(double), "utils/vector", __LINE__);
		B_notOwned = false;
		sseFill(Ra_data, N_sz, R_val);
	}
	return Ra_data;
}

// For n = 4 and value 3 the sum is 12 and the sum of squares is 36.
double cValVector::sum(double* Rp_sumSq) const {
	if (Rp_sumSq) *Rp_sumSq = (double)N_sz * R_val * R_val;
	return (double)N_sz * R_val;
}

double cValVector::sumSquares() const { return (double)N_sz * R_val * R_val; }

double cValVector::sum(const double* Ra_p, uint32_t N_len) const {
	_checkDim("sum", "vector-vector sum", N_sz, N_len);
	return R_val * sseSum(Ra_p, N_len);
}

double cValVector::sum(const cVector& X_b) const { return sum(X_b.elems("sum"), X_b.size()); }

// With v in place of 1, a quadratic form holds the value twice and is scaled by v * v, while a
// bilinear form with y holds it once and is scaled by v. For v = 3, a unit form of 10 becomes 90.
// The size checks are those of the temporary unit vector.
double cValVector::qf(const cStdMatrix& M) const { return R_val * R_val * cUnitVector(N_sz).qf(M); }

double cValVector::qf(const cSymMatrix& S) const { return R_val * R_val * cUnitVector(N_sz).qf(S); }

double cValVector::qf(const cStdMatrix& M, const cVector& X_y) const { return R_val * cUnitVector(N_sz).qf(M, X_y); }

double cValVector::qf(const cSymMatrix& S, const cVector& X_y) const { return R_val * cUnitVector(N_sz).qf(S, X_y); }

double cValVector::qf(const cIdtMatrix& I) const { return R_val * R_val * cUnitVector(N_sz).qf(I); }

double cValVector::qf(const cDiagMatrix& D) const { return R_val * R_val * cUnitVector(N_sz).qf(D); }

double cValVector::qf(const cIdtMatrix& I, const cVector& X_y) const { return R_val * cUnitVector(N_sz).qf(I, X_y); }

double cValVector::qf(const cDiagMatrix& D, const cVector& X_y) const { return R_val * cUnitVector(N_sz).qf(D, X_y); }

cVector cValVector::operator*(const cDiagMatrix& D) const {
	// The unit result is a fresh vector, so it can be scaled in place without touching the
	// operand.
	cVector X_ret = cUnitVector(N_sz) * D;
	X_ret *= R_val;
	return X_ret;
}

cVector cValVector::operator*(const cStdMatrix& M) const {
	cVector X_ret = cUnitVector(N_sz) * M;
	X_ret *= R_val;
	return X_ret;
}

cVector cValVector::operator*(const cSymMatrix& S) const {
	cVector X_ret = cUnitVector(N_sz) * S;
	X_ret *= R_val;
	return X_ret;
}

cVector cValVector::Mt(const cStdMatrix& M) const {
	cVector X_ret = cUnitVector(N_sz).Mt(M);
	X_ret *= R_val;
	return X_ret;
}

cVector cValVector::operator+(const cVector& X_b) const {
	_checkDim("operator+", "vector-vector addition", N_sz, X_b.size());
	double v = R_val;
	return _withScalar(X_b, "operator+", [v](double b) { return v + b; });
}

cVector cValVector::operator-(const cVector& X_b) const {
	_checkDim("operator-", "vector-vector subtraction", N_sz, X_b.size());
	double v = R_val;
	return _withScalar(X_b, "operator-", [v](double b) { return v - b; });
}

// The quotients go to the result only; the divisor is left as it was.
cVector cValVector::operator/(const cVector& X_b) const {
	_checkDim("operator/", "vector-vector division", N_sz, X_b.size());
	double v = R_val;
	return _withScalar(X_b, "operator/", [v](double b) { return v / b; });
}

cValVector cValVector::operator-(double R_x) const { return cValVector(N_sz, R_val - R_x); }

cValVector cValVector::operator/(double R_x) const { return cValVector(N_sz, R_val / R_x); }

// Changes this vector itself, unlike the operators that return a new one. Only an exact zero
// halts; a tiny value may still overflow to infinity.
void cValVector::inv() {
	if (R_val == 0.0) haltMsg("inv", "Can't take inverse to 0 in size [%d] valvector", (int)N_sz);
	R_val = 1.0 / R_val;
	if (Ra_data) sseFill(Ra_data, N_sz, R_val); // keep a built array in step
}

// p * (1 - p) for the shared value: 0.25 gives 0.1875 in every element.
cValVector cValVector::p1p() const { return cValVector(N_sz, R_val * (1.0 - R_val)); }

cValVector cValVector::clone() const { return cValVector(N_sz, R_val); }

// The std:: is needed, because a plain sqrt would find this member. A negative value gives NaN.
cValVector cValVector::sqrt() const { return cValVector(N_sz, std::sqrt(R_val)); }

cVector cValVector::toVector() const { return cVector(R_val, N_sz); }

cValVector cValVector::subset(uint32_t N_start, uint32_t N_len) const {
	_checkSubset(N_sz, N_start, N_len);
	return cValVector(N_len, R_val);
}

cStdMatrix cValVector::outer(const cVector& X_b, double R_f) const {
	// The value and the optional factor are folded into one multiplier, so each row is written in
	// a single pass.
	return _rowsOf(N_sz, X_b, std::isnan(R_f) ? R_val : R_val * R_f);
}

// Every cell is v * v, times the factor when there is one: v = 3 and factor 2 give 18.
cSymMatrix cValVector::outerSelf(double R_f) const {
	return cSymMatrix(std::isnan(R_f) ? R_val * R_val : R_val * R_val * R_f, N_sz);
}

cStdMatrix cValVector::vec2mat() const { return cStdMatrix(1, N_sz, R_val); }

void cValVector::file(const char* S_name) const { exportValVector(S_name, R_val, N_sz); }

// Refused even where the result would stay constant, as in scaling. Derive a new vector with
// operator- or operator/, or call toVector() for one with its own elements.
void cValVector::set0() { _refuse("set0"); }
void cValVector::operator=(const cVector&) { _refuse("operator="); }
void cValVector::operator=(const cValVector&) { _refuse("operator="); }
void cValVector::operator+=(const cVector&) { _refuse("operator+="); }
void cValVector::operator-=(const cVector&) { _refuse("operator-="); }
void cValVector::operator*=(double) { _refuse("operator*="); }
void cValVector::operator/=(double) { _refuse("operator/="); }
void cValVector::sub(const cVector&, cVector&) { _refuse("sub"); }
void cValVector::neg() { _refuse("neg"); }

// ---------------------------------------------------------------------------
// cSpsVector
// ---------------------------------------------------------------------------

cSpsVector::cSpsVector(double* Ra_val, uint32_t N, uint32_t N_cnt, int* Na_p)
	: cVector(), N_count(N_cnt), Na_pos(Na_p), B_ownPos(false) {
	// N is the logical length, but Ra_data holds only N_cnt values, value k belonging at position
	// Na_pos[k]. Loops over the data must therefore run to N_count; running to N_sz would read
	// past the array. Both arrays are borrowed here, so the caller must keep them alive.
	N_sz       = N;
	Ra_data    = Ra_val;
	B_notOwned = true;
}

cSpsVector::cSpsVector(const cSpsVector& X_src)
	: cVector(X_src), N_count(X_src.N_count), Na_pos(X_src.Na_pos), B_ownPos(X_src.B_ownPos) {
	// Ownership of the positions passes to the copy, so they are freed once. The source keeps its
	// pointer, which is valid only while the new owner lives.
	X_src.B_ownPos = false;
}

cSpsVector::~cSpsVector() {
	// Owned positions come from malloc in p1p, hence free; the values are left to the base class.
	if (B_ownPos) free(Na_pos);
}

// Elements that are not stored are zero and add nothing, so only the N_count stored values are
// visited.
double cSpsVector::sum(double* Rp_sumSq) const {
	double R_sum = 0.0, R_ss = 0.0;
	for (uint32_t k = 0; k < N_count; k++) R_sum += Ra_data[k], R_ss += Ra_data[k] * Ra_data[k];
	if (Rp_sumSq) *Rp_sumSq = R_ss;
	return R_sum;
}

double cSpsVector::sum(const double* Ra_q, uint32_t N_len) const {
	_checkDim("sum", "vector-vector sum", N_sz, N_len);
	double R_sum = 0.0;
	// Each position indexes the dense operand and must be below N_sz. For q = {5,6,7,8}, positions
	// {1,3} and values {2,10}, the sum is 12 + 80 = 92.
	for (uint32_t k = 0; k < N_count; k++) R_sum += Ra_q[Na_pos[k]] * Ra_data[k];
	return R_sum;
}

double cSpsVector::sum(const cVector& X_b) const { return sum(X_b.elems("sum"), X_b.size()); }

// Zeroes the stored values but keeps count and positions; with borrowed values this writes into
// the caller's array.
void cSpsVector::set0() {
	for (uint32_t k = 0; k < N_count; k++) Ra_data[k] = 0.0;
}

// Zero maps to 0 * (1 - 0) = 0, so the result has the same positions and only stored values need
// work. The positions are copied so that the result does not depend on this vector's lifetime.
cSpsVector cSpsVector::p1p() const {
	double* Ra_val = (double*)_sseAlloc("p1p", (size_t)N_count * sizeof(double), "utils/vector", __LINE__);
	// Asks for at least one int, since malloc(0) may return null and the next line would take that
	// for a failure.
	int*    Na_p   = (int*)malloc(sizeof(int) * (N_count ? N_count : 1));
	if (!Na_p) halt("p1p", FAIL_MEMALLOC_W_SYSMSG, (uint64_t)sizeof(int) * N_count, "utils/vector", __LINE__, strerror(errno));
	for (uint32_t k = 0; k < N_count; k++) Ra_val[k] = Ra_data[k] * (1.0 - Ra_data[k]), Na_p[k] = Na_pos[k];
	cSpsVector X_ret(Ra_val, N_sz, N_count, Na_p);
	// The constructor marks both arrays as borrowed; without these two flags neither would be
	// released.
	X_ret.B_notOwned = false; // both arrays were made here
	X_ret.B_ownPos   = true;
	return X_ret;
}
