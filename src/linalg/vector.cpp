// Vector class: storage, ownership transfer, arithmetic, reductions and
// products with dense and symmetric matrices.
#include "linalg/vector.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame/common.h"
#include "dev/memmgr.h"
#include "linalg/matrices/std.h"
#include "linalg/matrices/sym.h"
#include "linalg/matrix_export.h"
#include "linalg/matrix_kernels.h"
#include "linalg/sse_lanes.h"
#include "linalg/vector_kernels.h"

using namespace sseLane;

namespace {

const char* const S_UNIT = "utils/vector";

// Aligned block of N doubles, halting with FAIL_MEMALLOC in the caller's name.
double* _alloc(const char* S_func, uint32_t N, int N_line) {
	return (double*)_sseAlloc(S_func, (size_t)N * sizeof(double), S_UNIT, N_line);
}

} // namespace

// ---------------------------------------------------------------------------
// Construction and ownership
// ---------------------------------------------------------------------------

cVector::cVector() : B_notOwned(false), N_sz(0), Ra_data(nullptr) {}

// Ra_data has to be null before init runs, because init starts with _release, which would
// otherwise free an indeterminate pointer. The other constructors that call init depend on the
// same initialisers.
cVector::cVector(uint32_t N, bool B_rand) : B_notOwned(false), N_sz(0), Ra_data(nullptr) {
	init(N, nullptr, nullptr, B_rand);
}

cVector::cVector(double R_val, uint32_t N) : B_notOwned(false), N_sz(0), Ra_data(nullptr) {
	init(N, nullptr, &R_val);
}

// Takes the array as it is, without copying. Unless B_nOwn is set, the vector later passes it to
// free(), so it must not come from new[].
cVector::cVector(double* Ra, uint32_t N, bool B_nOwn) : B_notOwned(false), N_sz(0), Ra_data(nullptr) {
	init(N, Ra, nullptr, false, B_nOwn);
}

// Copies the values in record order and drops whatever else the records hold.
cVector::cVector(const RealSort* Xa_rec, uint32_t N) : B_notOwned(false), N_sz(0), Ra_data(nullptr) {
	init(N);
	for (uint32_t i = 0; i < N; i++) Ra_data[i] = Xa_rec[i].R_val;
}

// Repeats element by element, not the vector as a whole: (1, 2) with N_rep = 3 becomes 1, 1, 1, 2,
// 2, 2.
cVector::cVector(const cVector& X_src, uint32_t N_rep) : B_notOwned(false), N_sz(0), Ra_data(nullptr) {
	const double* Ra_src = _elemsOf(X_src, "cVector");
	uint64_t      N_all  = (uint64_t)X_src.N_sz * N_rep;
	// The product is formed in 64 bits so that the test can see an overflow; in 32 bits, 65536 *
	// 65536 would wrap to 0 and pass.
	if (N_all > 0xFFFFFFFFu) haltMsg("cVector", "SYSERR : Repeated vector of [%u*%u] elements is too large", X_src.N_sz, N_rep);
	N_sz    = (uint32_t)N_all;
	Ra_data = _alloc("cVector", N_sz, __LINE__);
	for (uint32_t i = 0, p = 0; i < X_src.N_sz; i++)
		for (uint32_t k = 0; k < N_rep; k++) Ra_data[p++] = Ra_src[i];
}

// Copy construction shares the array and moves ownership; it does not copy elements. Both vectors
// then see the same data, and the source may be used just as long as the new vector keeps the
// array. Use clone() for an independent vector.
cVector::cVector(const cVector& X_src) : B_notOwned(X_src.B_notOwned), N_sz(X_src.N_sz), Ra_data(X_src.Ra_data) {
	// Changes the flag of a const source, so that a single destructor frees the array. If the
	// source was already a borrower, the new vector is one too.
	X_src.B_notOwned = true;
}

cVector::~cVector() { _release(); }

// Leaves N_sz and B_notOwned as they were, so callers that go on using the vector must set both.
// With N_sz above zero and no array, _elems halts.
void cVector::_release() {
	if (Ra_data && !B_notOwned) free(Ra_data);
	Ra_data = nullptr;
}

// Drops the current array, then either adopts Ra or allocates N elements. Ra must not be an array
// this vector owns, since that one is released first.
void cVector::init(uint32_t N, double* Ra, const double* Rp_val, bool B_rand, bool B_nOwn) {
	_release();
	B_notOwned = B_nOwn;
	N_sz       = N;
	// An adopted array keeps its contents: Rp_val and B_rand have no effect here.
	if (Ra) {
		Ra_data = Ra;
		return;
	}
	Ra_data = _alloc("init", N, __LINE__);
	sseZero(Ra_data, N);
	// A given value takes precedence over B_rand; with neither, the zeros stay. Random elements
	// are whole numbers from -500 to 499, drawn from the shared rand() sequence.
	if (Rp_val)
		sseFill(Ra_data, N, *Rp_val);
	else if (B_rand)
		for (uint32_t i = 0; i < N; i++) Ra_data[i] = (double)(rand() % 1000 - 500);
}

// Moves the array over from X_other, which keeps its pointer and size and becomes a borrower. It
// can still be read while this vector holds the array.
void cVector::take(cVector& X_other) {
	// Without this test, _release would free the very array about to be taken.
	if (&X_other == this) return;
	_release();
	// The source's flag travels with the array: a borrowed array stays borrowed.
	B_notOwned         = X_other.B_notOwned;
	N_sz               = X_other.N_sz;
	Ra_data            = X_other.Ra_data;
	X_other.B_notOwned = true;
}

// Assignment copies the elements, unlike the copy constructor: after a = b the two are
// independent, while cVector a(b) shares b's array.
cVector& cVector::operator=(const cVector& X_other) {
	if (&X_other == this) return *this;
	const double* Ra_src = _elemsOf(X_other, "operator=");
	_release();
	// The new block belongs to this vector, even if it held a borrowed array before or the source
	// is a borrower.
	B_notOwned = false;
	N_sz       = X_other.N_sz;
	Ra_data    = _alloc("operator=", N_sz, __LINE__);
	if (N_sz) memcpy(Ra_data, Ra_src, sizeof(double) * N_sz);
	return *this;
}

void cVector::freeData() {
	// The callers release arrays that are theirs, whatever the flag says.
	free(Ra_data);
	// The null pointer keeps the destructor from freeing the array again. N_sz stays, so later
	// access to a non-empty vector halts in _elems until init, take or an assignment supplies a
	// new array.
	Ra_data = nullptr;
}

void cVector::set0() {
	// A vector without an array is left alone here, whereas set() halts on one that still has a
	// size.
	if (Ra_data) sseZero(Ra_data, N_sz);
}

void cVector::set(double R_val) { sseFill(_elems("set"), N_sz, R_val); }

// Common gate to the array for the methods below. A null array passes when the size is zero, since
// the loops then run over nothing. The pointer is writable even from a const vector, because some
// kernels take rows as double*.
double* cVector::_elems(const char* S_func) const {
	if (N_sz && !Ra_data) halt(S_func, SYST_NULL_DATA, "vector elements");
	return Ra_data;
}

const double* cVector::_elemsOf(const cVector& X, const char* S_func) { return X._elems(S_func); }

void cVector::_checkSize(const char* S_label, const char* S_func, uint32_t N_other) const {
	if (N_sz != N_other) halt(S_func, SYST_INVL_DIM_MSG, S_label, N_sz, N_other);
}

// Independent copy of the first N_len elements. Zero stands for the full length, so an empty
// prefix cannot be asked for.
cVector cVector::clone(uint32_t N_len) const {
	if (N_len > N_sz) halt("clone", SYST_INVL_DIM_MSG, "Vector cloning with length", N_sz, N_len);
	if (!N_len) N_len = N_sz;
	const double* Ra_src = _elems("clone");
	cVector       X_ret(N_len);
	if (N_len) memcpy(X_ret.Ra_data, Ra_src, sizeof(double) * N_len);
	return X_ret;
}

// Independent copy of N_len elements from N_start on. With N_sz = 5, start 3 and length 2 pass,
// length 3 halts. Unlike in clone(), a length of zero gives an empty vector.
cVector cVector::subset(uint32_t N_start, uint32_t N_len) const {
	// The sum is widened to 64 bits: in 32 bits, start 4294967295 with length 2 would wrap to 1
	// and pass.
	if ((uint64_t)N_start + N_len > N_sz)
		haltMsg("subset", "SYSERR : Subset range (%d~%d) overflow (>%d)", (int)N_start, (int)(N_start + N_len - 1),
		        (int)N_sz);
	const double* Ra_src = _elems("subset");
	cVector       X_ret(N_len);
	if (N_len) memcpy(X_ret.Ra_data, Ra_src + N_start, sizeof(double) * N_len);
	return X_ret;
}

cVector cVector::permute(const int* Na_idx) const {
	const double* Ra_src = _elems("permute");
	cVector       X_ret(N_sz);
	// Na_idx says where each result element comes from: (10, 20, 30) with indices (2, 0, 1) gives
	// (30, 10, 20). It must hold N_sz entries, each from 0 to N_sz - 1; repeated entries just
	// repeat the element.
	for (uint32_t i = 0; i < N_sz; i++) X_ret.Ra_data[i] = Ra_src[Na_idx[i]];
	return X_ret;
}

cVector cVector::shuffle() const {
	// Draw from the shrinking remainder, which keeps its order.
	cVector X_rest = clone();
	cVector X_ret(N_sz);
	for (uint32_t i = 0; i < N_sz; i++) {
		// One rand() call per element, the last one included, so a shuffle advances the shared
		// sequence by N_sz draws.
		uint32_t N_left = N_sz - i, N_pick = (uint32_t)(rand() % (int)N_left);
		X_ret.Ra_data[i] = X_rest.Ra_data[N_pick];
		// Closes the gap: picking index 1 from (a, b, c, d) leaves (a, c, d). The ranges overlap,
		// hence memmove. Moving the last element into the gap would be quicker, but would give
		// another permutation for the same random sequence.
		memmove(X_rest.Ra_data + N_pick, X_rest.Ra_data + N_pick + 1, sizeof(double) * (N_left - N_pick - 1));
	}
	return X_ret;
}

cStdMatrix cVector::vec2mat() const {
	const double* Ra_src = _elems("vec2mat");
	// The address of the local pointer serves as a row array with one entry, which presents the
	// vector as a 1 x N_sz matrix. The matrix products below use the same device.
	double**      Ra_row = _sseMatrix(1, N_sz, &Ra_src);
	return cStdMatrix(1, N_sz, Ra_row);
}

void cVector::exportAsMatrix(const char* S_name) const {
	double* Ra_row = _elems("exportAsMatrix");
	exportMatrix(S_name, &Ra_row, 1, N_sz);
}

// ---------------------------------------------------------------------------
// In place
// ---------------------------------------------------------------------------

cVector& cVector::operator+=(double R_x) {
	double* a = _elems("operator+=");
	sseAddScalar(a, R_x, a, N_sz);
	return *this;
}

// A double holds every uint32_t exactly, so the conversion loses nothing.
cVector& cVector::operator+=(uint32_t N_x) { return *this += (double)N_x; }

cVector& cVector::operator+=(const cVector& X_b) {
	_checkSize("Vector addition", "operator+=", X_b.N_sz);
	double* a = _elems("operator+=");
	sseAddVec(a, _elemsOf(X_b, "operator+="), a, N_sz);
	return *this;
}

cVector& cVector::operator-=(double R_x) {
	double* a = _elems("operator-=");
	// Adding -R_x gives the same bits as subtracting R_x in IEEE arithmetic, so the addition
	// kernel serves both.
	sseAddScalar(a, -R_x, a, N_sz);
	return *this;
}

cVector& cVector::operator-=(const cVector& X_b) {
	_checkSize("Vector subtraction", "operator-=", X_b.N_sz);
	double* a = _elems("operator-=");
	sseSubVec(a, _elemsOf(X_b, "operator-="), a, N_sz);
	return *this;
}

cVector& cVector::operator*=(double R_x) {
	double* a = _elems("operator*=");
	sseMulC(N_sz, a, R_x);
	return *this;
}

cVector& cVector::operator*=(const cVector& X_b) {
	_checkSize("Vector multiplication", "operator*=", X_b.N_sz);
	double* a = _elems("operator*=");
	sseMulVec(a, _elemsOf(X_b, "operator*="), a, N_sz);
	return *this;
}

cVector& cVector::operator/=(double R_x) {
	double* a  = _elems("operator/=");
	__m128d xx = set1(R_x);
	// Divides each element directly; multiplying by 1 / R_x would round twice and could change the
	// last bits. Whole pairs go through the first lambda, an odd last element through the second.
	// A zero divisor gives infinities or NaN, not a halt.
	forPairs(N_sz, [&](uint32_t i) { st(a + i, _mm_div_pd(ld(a + i), xx)); }, [&](uint32_t i) { a[i] /= R_x; });
	return *this;
}

cVector& cVector::operator/=(const cVector& X_b) {
	_checkSize("Vector division", "operator/=", X_b.N_sz);
	double* a = _elems("operator/=");
	sseDivVec(a, _elemsOf(X_b, "operator/="), a, N_sz);
	return *this;
}

// Reversed subtraction in place: this becomes X_b - this, so (1, 2) with X_b = (5, 5) turns into
// (4, 3).
void cVector::subFrom(const cVector& X_b) {
	if (N_sz != X_b.N_sz) halt("subFrom", SYST_INVL_DIM, N_sz, X_b.N_sz);
	double* a = _elems("subFrom");
	sseSubVec(_elemsOf(X_b, "subFrom"), a, a, N_sz);
}

void cVector::subFrom(double R_c) { sseScalarMinus(_elems("subFrom"), N_sz, nullptr, R_c); }

void cVector::sqrtAbs() { sseSqrtAbs(_elems("sqrtAbs"), N_sz); }

void cVector::inv() { sseRecip(_elems("inv"), N_sz); }

// ---------------------------------------------------------------------------
// New vectors
// ---------------------------------------------------------------------------

cVector cVector::operator+(double R_x) const {
	// The result gets its own array, leaving both operands untouched. Returning it by value costs
	// no element copy: if the copy constructor runs at all, it just hands the array over. The
	// other operators in this section work the same way.
	cVector X_ret(N_sz);
	sseAddScalar(_elems("operator+"), R_x, X_ret.Ra_data, N_sz);
	return X_ret;
}

cVector cVector::operator+(const cVector& X_b) const {
	_checkSize("Vector addition", "operator+", X_b.N_sz);
	cVector X_ret(N_sz);
	sseAddVec(_elems("operator+"), _elemsOf(X_b, "operator+"), X_ret.Ra_data, N_sz);
	return X_ret;
}

cVector cVector::operator-(double R_x) const {
	cVector X_ret(N_sz);
	sseAddScalar(_elems("operator-"), -R_x, X_ret.Ra_data, N_sz);
	return X_ret;
}

cVector cVector::operator-(const cVector& X_b) const {
	_checkSize("Vector subtraction", "operator-", X_b.N_sz);
	cVector X_ret(N_sz);
	sseSubVec(_elems("operator-"), _elemsOf(X_b, "operator-"), X_ret.Ra_data, N_sz);
	return X_ret;
}

cVector cVector::operator*(double R_x) const {
	cVector X_ret(N_sz);
	sseScaleTo(_elems("operator*"), X_ret.Ra_data, N_sz, R_x);
	return X_ret;
}

cVector cVector::operator*(const cVector& X_b) const {
	_checkSize("Vector multiplication", "operator*", X_b.N_sz);
	cVector X_ret(N_sz);
	sseMulVec(_elems("operator*"), _elemsOf(X_b, "operator*"), X_ret.Ra_data, N_sz);
	return X_ret;
}

cVector cVector::operator/(double R_x) const {
	cVector X_ret(N_sz);
	sseDivC(N_sz, _elems("operator/"), R_x, X_ret.Ra_data);
	return X_ret;
}

cVector cVector::operator/(const cVector& X_b) const {
	_checkSize("Vector division", "operator/", X_b.N_sz);
	cVector X_ret(N_sz);
	sseDivVec(_elems("operator/"), _elemsOf(X_b, "operator/"), X_ret.Ra_data, N_sz);
	return X_ret;
}

cVector cVector::square() const {
	cVector X_ret(N_sz);
	sseSquare(_elems("square"), N_sz, X_ret.Ra_data);
	return X_ret;
}

cVector cVector::cube() const {
	cVector X_ret(N_sz);
	sseCube(_elems("cube"), N_sz, X_ret.Ra_data);
	return X_ret;
}

cVector cVector::sqrt() const {
	cVector X_ret(N_sz);
	sseSqrt(_elems("sqrt"), N_sz, X_ret.Ra_data);
	return X_ret;
}

cVector cVector::p1p() const {
	cVector X_ret(N_sz);
	sseP1p(_elems("p1p"), N_sz, X_ret.Ra_data);
	return X_ret;
}

cVector cVector::p1pSq() const {
	cVector X_ret(N_sz);
	sseP1p(_elems("p1pSq"), N_sz, X_ret.Ra_data, true);
	return X_ret;
}

// Each element of this vector scales a full copy of X_b: (1, 2) with (3, 4, 5) gives 3, 4, 5, 6,
// 8, 10.
cVector cVector::krnk(const cVector& X_b) const {
	uint64_t N_all = (uint64_t)N_sz * X_b.N_sz;
	// As in the repeating constructor, the 64-bit product catches a length that would not fit in
	// uint32_t.
	if (N_all > 0xFFFFFFFFu) haltMsg("krnk", "SYSERR : Kronecker product of [%u*%u] elements is too large", N_sz, X_b.N_sz);
	const double *a = _elems("krnk"), *b = _elemsOf(X_b, "krnk");
	cVector       X_ret((uint32_t)N_all);
	// Blocks of an odd length start off the 16-byte grid: scalar stores.
	for (uint32_t i = 0; i < N_sz; i++)
		for (uint32_t j = 0; j < X_b.N_sz; j++) X_ret.Ra_data[(size_t)i * X_b.N_sz + j] = a[i] * b[j];
	return X_ret;
}

// Writes into a vector the caller already has, which spares an allocation in repeated use. X_out
// must already have N_sz elements; it is not resized.
void cVector::mul(double R_x, cVector& X_out) const {
	_checkSize("Vector-scalar multiplication", "mul", X_out.N_sz);
	sseScaleTo(_elems("mul"), X_out._elems("mul"), N_sz, R_x);
}

// Stores this - X_b in X_out and returns X_out, so that the call can be used within a larger
// expression.
cVector& cVector::sub(const cVector& X_b, cVector& X_out) const {
	_checkSize("Vector subtraction", "sub", X_b.N_sz);
	_checkSize("Vector subtraction", "sub", X_out.N_sz);
	sseSubVec(_elems("sub"), _elemsOf(X_b, "sub"), X_out._elems("sub"), N_sz);
	return X_out;
}

// ---------------------------------------------------------------------------
// Products with matrices: the result is the single row of a one-row product,
// adopted as the vector's array.
// ---------------------------------------------------------------------------

static cVector _adoptRow(double** Ra_one, uint32_t N_len) {
	// The row pointer has to be read before the row array that holds it is deleted. Just that
	// outer array goes; the row lives on as the vector's data.
	double* Ra_row = Ra_one[0];
	delete[] Ra_one;
	return cVector(Ra_row, N_len);
}

// Row vector times matrix: N_sz has to match M.row(), and the result has M.col() elements.
cVector cVector::operator*(const cStdMatrix& M) const {
	double* Ra_x = _elems("operator*");
	return _adoptRow(sseMpM(&Ra_x, 1, N_sz, M.getRowArray(), M.row(), M.col()), M.col());
}

cVector cVector::operator*(const cSymMatrix& S) const {
	_checkSize("Vector-matrix multiplication", "operator*", S.row());
	double* Ra_x = _elems("operator*");
	return _adoptRow(sseMpS(&Ra_x, 1, N_sz, S.getRowArray(), S.row()), S.row());
}

// x * M' without transposing M: element i is the dot product of x with row i of M. That is why the
// size is checked against the columns and the result has M.row() elements.
cVector cVector::Mt(const cStdMatrix& M) const {
	_checkSize("Vector-matrix multiplication", "Mt", M.col());
	double* Ra_x = _elems("Mt");
	return _adoptRow(sseMpMt(&Ra_x, 1, N_sz, M.getRowArray(), M.row(), M.col()), M.row());
}

cSymMatrix cVector::outerSelf(double R_f) const {
	const double* x  = _elems("outerSelf");
	double**      Ra = _sseSymMat(N_sz);
	// Row i of the lower triangle is x[0..i] scaled by x[i], and by R_f as well unless R_f is NaN,
	// which stands for no factor. For x = (2, 3) the rows are (4) and (6, 9); R_f = 0.5 makes them
	// (2) and (3, 4.5).
	for (uint32_t i = 0; i < N_sz; i++) sseScaleTo(x, Ra[i], i + 1, std::isnan(R_f) ? x[i] : R_f * x[i]);
	return cSymMatrix(Ra, N_sz);
}

cStdMatrix cVector::outer(const cVector& X_b, double R_f) const {
	double** Ra = outerMatrix(_elems("outer"), N_sz, _elemsOf(X_b, "outer"), X_b.N_sz, R_f);
	return cStdMatrix(N_sz, X_b.N_sz, Ra);
}

// ---------------------------------------------------------------------------
// Reductions
// ---------------------------------------------------------------------------

double cVector::sum(double* Rp_sumSq) const { return sseSum(_elems("sum"), N_sz, Rp_sumSq); }

// An empty vector does not halt here: the division by 0.0 gives a result that is not finite.
double cVector::mean() const { return sum() / (double)N_sz; }

double cVector::sumSquares() const { return sseDot(_elems("sumSquares"), N_sz); }

double cVector::sumAbs(double* Rp_sumSq) const { return sseSumAbs(_elems("sumAbs"), N_sz, Rp_sumSq); }

// Despite the name, this overload is a dot product: (1, 2) with (3, 4) gives 3 + 8 = 11.
double cVector::sum(const cVector& X_b) const {
	_checkSize("vector-vector sum", "sum", X_b.N_sz);
	return sseDot(_elems("sum"), N_sz, _elemsOf(X_b, "sum"));
}

double cVector::sum(const double* Ra_p, uint32_t N_len) const {
	_checkSize("vector-vector sum", "sum", N_len);
	return sseDot(_elems("sum"), N_sz, Ra_p);
}

// Sum of three-way products over the first N_len elements. Ra_p and Ra_q are bare pointers whose
// lengths cannot be checked, so both must hold N_len values.
double cVector::sum3(const double* Ra_p, const double* Ra_q, uint32_t N_len) const {
	// The product runs over N_len elements; more than this vector holds would
	// read past its array.
	if (N_len > N_sz) halt("sum3", SYST_INVL_DIM_MSG, "vector-vector sum", N_sz, N_len);
	return sseDot3(_elems("sum3"), Ra_p, Ra_q, N_len);
}

// Adds w * x * x over the first N_len elements; N_len may be shorter than the vector. For (1, 2,
// 3) with weights (2, 0.5) and N_len = 2 the result is 2 + 2 = 4.
double cVector::weightedSumSquares(const double* Ra_w, uint32_t N_len) const {
	if (N_len > N_sz) halt("weightedSumSquares", SYST_INVL_DIM_MSG, "vector-vector sum", N_sz, N_len);
	const double* a = _elems("weightedSumSquares");
	return sseDot3(a, a, Ra_w, N_len);
}

double cVector::wMean(const double* Ra_w, uint32_t N_len) const {
	if (N_sz != N_len) halt("wMean", SYST_INVL_DIM, N_sz, N_len);
	// Equals the sum of the elements under weights rescaled to add up to N_len: (1, 3) with
	// weights (1, 3) gives 10 * 2 / 4 = 5. Weights that add up to zero make the division yield
	// infinity or NaN.
	return sseDot(_elems("wMean"), N_sz, Ra_w) * (double)N_len / sseSum(Ra_w, N_len);
}

double cVector::absDiffSum(const cVector& X_b) const {
	_checkSize("vector-vector sum", "absDiffSum", X_b.N_sz);
	const double *a = _elems("absDiffSum"), *b = _elemsOf(X_b, "absDiffSum");
	const __m128d m = absMask();
	// ANDing with the mask is the two-lane form of the fabs used for an odd last element.
	return reduce(N_sz, [&](uint32_t i) { return _mm_and_pd(_mm_sub_pd(ld(a + i), ld(b + i)), m); },
	              [&](uint32_t i) { return std::fabs(a[i] - b[i]); });
}

// Compares magnitudes, so differing signs do not count: (-3, 2) against (3, -5) gives 0 + 3 = 3,
// where absDiffSum gives 6 + 7 = 13.
double cVector::absAbsDiffSum(const cVector& X_b) const {
	_checkSize("vector-vector sum", "absAbsDiffSum", X_b.N_sz);
	const double *a = _elems("absAbsDiffSum"), *b = _elemsOf(X_b, "absAbsDiffSum");
	const __m128d m = absMask();
	return reduce(N_sz,
	              [&](uint32_t i) {
		              return _mm_and_pd(_mm_sub_pd(_mm_and_pd(ld(a + i), m), _mm_and_pd(ld(b + i), m)), m);
	              },
	              [&](uint32_t i) { return std::fabs(std::fabs(a[i]) - std::fabs(b[i])); });
}

double cVector::diffSum(const cVector& X_b) const {
	_checkSize("vector-vector sum", "diffSum", X_b.N_sz);
	return sseSumDiff(_elems("diffSum"), _elemsOf(X_b, "diffSum"), N_sz);
}

bool cVector::hasNegative() const {
	const double* a = _elems("hasNegative");
	// Stops at the first hit. Neither -0.0 nor NaN is less than zero, so they do not count as
	// negative.
	for (uint32_t i = 0; i < N_sz; i++)
		if (a[i] < 0.0) return true;
	return false;
}

// This vector is the mask, not a factor: its lanes select which products of X_a and X_b are added.
// It must be as long as they are, or divide their common length.
double cVector::vv(const cVector& X_a, const cVector& X_b) const {
	const double *a = _elemsOf(X_a, "vv"), *b = _elemsOf(X_b, "vv");
	if (N_sz == X_a.N_sz && N_sz == X_b.N_sz) return sseDotMask(_elems("vv"), a, N_sz, b);
	// An empty mask governs nothing: the multiple test would divide by zero.
	if (X_a.N_sz == X_b.N_sz && N_sz && X_a.N_sz % N_sz == 0) {
		// A mask of 3 over vectors of 6 is widened by a factor of 2. The wide mask lives just for
		// this call.
		cMaskVector X_wide(*this, X_a.N_sz / N_sz);
		return sseDotMask(X_wide.get(), a, X_a.N_sz, b);
	}
	// Reports the operand whose size does not match: X_b when X_a already agrees with the mask,
	// otherwise X_a. No value is returned after this, so the method relies on halt not coming
	// back.
	halt("vv", SYST_INVL_SAMEORMULTSZ, "Source mask size", N_sz, "target vector", X_a.N_sz == N_sz ? X_b.N_sz : X_a.N_sz);
}

// Masked sum of squares of X_a.
double cVector::vv(const cVector& X_a) const { return vv(X_a, X_a); }

// ---------------------------------------------------------------------------
// Quadratic and bilinear forms
// ---------------------------------------------------------------------------

double cVector::qf(double** Ra_M, uint32_t N_r, const double* Ra_y) const {
	// Ra_y may be null, in which case this vector stands on both sides. Otherwise it must hold
	// N_sz values; a bare pointer gives nothing to check.
	_checkSize("Quadratic form", "qf", N_r);
	return sseVpMpV(_elems("qf"), Ra_M, N_sz, Ra_y);
}

double cVector::qf(const cStdMatrix& M) const {
	_checkSize("Quadratic form", "qf", M.row());
	// sseVpMpV takes a single size for rows and columns, so a narrower matrix would be read past
	// the end of its rows.
	if (!M.isSquare()) halt("qf", SYST_INVL_DIM_MSG, "Quadratic form", M.row(), M.col());
	return sseVpMpV(_elems("qf"), M.getRowArray(), N_sz);
}

double cVector::qf(const cStdMatrix& M, const cVector& X_y) const {
	_checkSize("Quadratic form", "qf", M.row());
	if (!M.isSquare()) halt("qf", SYST_INVL_DIM_MSG, "Quadratic form", M.row(), M.col());
	_checkSize("Quadratic form", "qf", X_y.N_sz);
	return sseVpMpV(_elems("qf"), M.getRowArray(), N_sz, _elemsOf(X_y, "qf"));
}

double cVector::qf(const cSymMatrix& S) const {
	_checkSize("Quadratic form", "qf", S.row());
	// A symmetric matrix goes through quadFormS, which works from its triangular rows; sseVpMpV
	// would read N_sz cells in every row.
	return quadFormS(_elems("qf"), S.getRowArray(), N_sz);
}

double cVector::qf(const cSymMatrix& S, const cVector& X_y) const {
	_checkSize("Quadratic form", "qf", S.row());
	// y is read over n elements; a shorter y would be read past its end.
	_checkSize("Quadratic form", "qf", X_y.N_sz);
	return quadFormS(_elems("qf"), S.getRowArray(), N_sz, _elemsOf(X_y, "qf"));
}

// With the vector before the matrix the roles change: this vector becomes the mask and X_y is the
// one multiplied, giving y'*S*y. The null argument makes quadFormS use X_y on both sides.
double cVector::qf(const cVector& X_y, const cSymMatrix& S) const {
	if (!S.isSquare() || N_sz != X_y.N_sz || N_sz != S.row()) haltMsg("qf", "ERR");
	return quadFormS(_elemsOf(X_y, "qf"), S.getRowArray(), N_sz, nullptr, _elems("qf"));
}

// Masked bilinear form y'*S*z, again with this vector as the mask. One length, N_sz, drives all
// the loops, so the mask, both vectors and S must agree in size.
double cVector::qf(const cVector& X_y, const cSymMatrix& S, const cVector& X_z) const {
	if (!S.isSquare() || N_sz != X_y.N_sz || N_sz != X_z.N_sz || N_sz != S.row()) haltMsg("qf", "ERR");
	return quadFormS(_elemsOf(X_y, "qf"), S.getRowArray(), N_sz, _elemsOf(X_z, "qf"), _elems("qf"));
}
