// Array kernels; see vector_kernels.h for the shared rules.
#include "linalg/vector_kernels.h"

#include <cmath>
#include <cstdlib>

#include "frame/common.h"
#include "dev/memmgr.h"
#include "linalg/sse_lanes.h"

using namespace sseLane;

// ---------------------------------------------------------------------------
// Element by element, into an output
// ---------------------------------------------------------------------------

void sseScaleTo(const double* a, double* d, uint32_t n, double x) {
	// The factor goes in as it stands: unlike the kernels with an optional factor, there is no NaN
	// test, so a NaN x makes each output NaN. The output may be the input array itself, as sseMulC
	// does, since element i depends on element i alone.
	__m128d xx = set1(x);
	forPairs(n, [&](uint32_t i) { st(d + i, _mm_mul_pd(xx, ld(a + i))); }, [&](uint32_t i) { d[i] = x * a[i]; });
}

void sseAddTo(const double* a, const double* b, double* o, uint32_t n) {
	forPairs(n, [&](uint32_t i) { st(o + i, _mm_add_pd(ld(a + i), ld(b + i))); },
	         [&](uint32_t i) { o[i] = a[i] + b[i]; });
}

void sseSubTo(const double* a, const double* b, double* o, uint32_t n) {
	forPairs(n, [&](uint32_t i) { st(o + i, _mm_sub_pd(ld(a + i), ld(b + i))); },
	         [&](uint32_t i) { o[i] = a[i] - b[i]; });
}

void sseMulTo(const double* a, const double* b, double* o, uint32_t n) {
	forPairs(n, [&](uint32_t i) { st(o + i, _mm_mul_pd(ld(a + i), ld(b + i))); },
	         [&](uint32_t i) { o[i] = a[i] * b[i]; });
}

// Binary kernel with an optional factor: the NaN test is made once and picks
// one of two loop bodies, so a NaN factor never reaches an element.
template <class PP, class SS>
static void _binaryF(const double* a, const double* b, double* o, uint32_t n, double f, PP pairOp, SS scalarOp) {
	// NaN stands for "no factor" here, so a factor that turned NaN through earlier arithmetic is
	// silently skipped instead of spreading into the output.
	if (isNone(f)) {
		forPairs(n, [&](uint32_t i) { st(o + i, pairOp(ld(a + i), ld(b + i))); },
		         [&](uint32_t i) { o[i] = scalarOp(a[i], b[i]); });
	} else {
		// The factor multiplies the finished result, not one operand. For a sum with a = 1, b = 2
		// and f = 3 the output is (1 + 2) * 3 = 9. pairOp and scalarOp must compute the same
		// formula, or an odd last element would follow another rule than the pairs.
		__m128d ff = set1(f);
		forPairs(n, [&](uint32_t i) { st(o + i, _mm_mul_pd(pairOp(ld(a + i), ld(b + i)), ff)); },
		         [&](uint32_t i) { o[i] = scalarOp(a[i], b[i]) * f; });
	}
}

void sseAddVec(const double* a, const double* b, double* o, uint32_t n, double f) {
	_binaryF(a, b, o, n, f, [](__m128d x, __m128d y) { return _mm_add_pd(x, y); },
	         [](double x, double y) { return x + y; });
}

void sseSubVec(const double* a, const double* b, double* o, uint32_t n, double f) {
	_binaryF(a, b, o, n, f, [](__m128d x, __m128d y) { return _mm_sub_pd(x, y); },
	         [](double x, double y) { return x - y; });
}

void sseMulVec(const double* a, const double* b, double* o, uint32_t n, double f) {
	_binaryF(a, b, o, n, f, [](__m128d x, __m128d y) { return _mm_mul_pd(x, y); },
	         [](double x, double y) { return x * y; });
}

// Division by zero does not halt: IEEE gives an infinity, or NaN for 0/0, and the factor is then
// applied to that.
void sseDivVec(const double* a, const double* b, double* o, uint32_t n, double f) {
	_binaryF(a, b, o, n, f, [](__m128d x, __m128d y) { return _mm_div_pd(x, y); },
	         [](double x, double y) { return x / y; });
}

void sseAbsAddVec(const double* a, const double* b, double* o, uint32_t n, double f) {
	// The mask strips the sign from a only, and b keeps its own: a = -3 and b = -1 give 3 - 1 = 2,
	// before any factor.
	__m128d m = absMask();
	_binaryF(a, b, o, n, f, [m](__m128d x, __m128d y) { return _mm_add_pd(_mm_and_pd(x, m), y); },
	         [](double x, double y) { return std::fabs(x) + y; });
}

void sseAbsDivVec(const double* a, const double* b, double* o, uint32_t n) {
	// Only the numerator loses its sign, so the result takes the sign of b: a = -6 and b = -2 give
	// -3.
	__m128d m = absMask();
	forPairs(n, [&](uint32_t i) { st(o + i, _mm_div_pd(_mm_and_pd(ld(a + i), m), ld(b + i))); },
	         [&](uint32_t i) { o[i] = std::fabs(a[i]) / b[i]; });
}

void sseSubScaledVec(const double* a, const double* b, double* o, uint32_t n, double x) {
	// x is a required multiplier of b, not an optional factor, so a NaN here reaches the output.
	// With a = 10, b = 3 and x = 2 the result is 4.
	__m128d xx = set1(x);
	forPairs(n, [&](uint32_t i) { st(o + i, _mm_sub_pd(ld(a + i), _mm_mul_pd(xx, ld(b + i)))); },
	         [&](uint32_t i) { o[i] = a[i] - x * b[i]; });
}

void sseMulSqrtVec(const double* a, const double* b, double* o, uint32_t n) {
	// A negative b gives NaN, as no absolute value is taken: a = 3 and b = 4 give 6, a = 3 and b =
	// -4 give NaN.
	forPairs(n, [&](uint32_t i) { st(o + i, _mm_mul_pd(ld(a + i), _mm_sqrt_pd(ld(b + i)))); },
	         [&](uint32_t i) { o[i] = a[i] * std::sqrt(b[i]); });
}

void sseAddScalar(const double* s, double x, double* d, uint32_t n) {
	__m128d xx = set1(x);
	forPairs(n, [&](uint32_t i) { st(d + i, _mm_add_pd(ld(s + i), xx)); }, [&](uint32_t i) { d[i] = s[i] + x; });
}

void sseCenterScale(const double* s, double c, double* d, uint32_t n, double f) {
	__m128d cc = set1(c);
	// Only the factor is optional. The centre c is always subtracted, so a NaN centre makes the
	// whole output NaN. With s = 5, c = 3 and f = 0.5 the result is 1.
	if (isNone(f)) {
		forPairs(n, [&](uint32_t i) { st(d + i, _mm_sub_pd(ld(s + i), cc)); }, [&](uint32_t i) { d[i] = s[i] - c; });
		return;
	}
	__m128d ff = set1(f);
	forPairs(n, [&](uint32_t i) { st(d + i, _mm_mul_pd(_mm_sub_pd(ld(s + i), cc), ff)); },
	         [&](uint32_t i) { d[i] = (s[i] - c) * f; });
}

void sseAffine(const double* s, double x, double* d, uint32_t n, double c) {
	// A NaN c means "no shift" and leaves a plain scaling. x has no such meaning, and a NaN x
	// spreads. With s = 3, x = 2 and c = 1 the result is 7.
	if (isNone(c)) {
		sseScaleTo(s, d, n, x);
		return;
	}
	__m128d xx = set1(x), cc = set1(c);
	forPairs(n, [&](uint32_t i) { st(d + i, _mm_add_pd(_mm_mul_pd(xx, ld(s + i)), cc)); },
	         [&](uint32_t i) { d[i] = x * s[i] + c; });
}

void sseScaleSS(const double* a, double x, double* o, uint32_t n, double* Rp_sumSq) {
	sseScaleTo(a, o, n, x);
	// The squares are those of the scaled output, so this must follow the scaling: a = (1, 2) with
	// x = 3 gives o = (3, 6) and a sum of 45. Reading o also keeps it right when o is a.
	if (Rp_sumSq) *Rp_sumSq = sseDot(o, n);
}

void sseSquare(const double* s, uint32_t n, double* d, double f) {
	// The factor scales the square and is not squared itself: s = 3 and f = 2 give 18.
	sseMulVec(s, s, d, n, f);
}

void sseCube(const double* s, uint32_t n, double* d) {
	forPairs(n,
	         [&](uint32_t i) {
		         __m128d v = ld(s + i);
		         st(d + i, _mm_mul_pd(_mm_mul_pd(v, v), v));
	         },
	         [&](uint32_t i) { d[i] = s[i] * s[i] * s[i]; });
}

void sseP1p(const double* s, uint32_t n, double* d, bool B_squared) {
	__m128d one = set1(1.0);
	forPairs(n,
	         [&](uint32_t i) {
		         // p is loaded once before the store, so the output may be the input array. For p
		         // = 0.2 the result is 0.16, or 0.0256 when squared.
		         __m128d p = ld(s + i);
		         __m128d t = _mm_mul_pd(p, _mm_sub_pd(one, p));
		         st(d + i, B_squared ? _mm_mul_pd(t, t) : t);
	         },
	         [&](uint32_t i) {
		         double t = s[i] * (1.0 - s[i]);
		         d[i]     = B_squared ? t * t : t;
	         });
}

void sseAxpy(const double* x, double a, double* y, uint32_t n, double c) {
	// Without a constant the shared axpy does the work; note that it takes the output first.
	// Otherwise y gains a * x + c per element: x = 3, a = 2, c = 1 and y = 4 give 11.
	if (isNone(c)) {
		axpy(y, x, a, n);
		return;
	}
	__m128d aa = set1(a), cc = set1(c);
	forPairs(n, [&](uint32_t i) { st(y + i, _mm_add_pd(_mm_add_pd(_mm_mul_pd(aa, ld(x + i)), cc), ld(y + i))); },
	         [&](uint32_t i) { y[i] = a * x[i] + c + y[i]; });
}

// ---------------------------------------------------------------------------
// Element by element, in place when the output is null
// ---------------------------------------------------------------------------

void sseSubV(uint32_t n, double* a, const double* b, double* o) { sseSubTo(a, b, o ? o : a, n); }
// Subtracting x is done as adding -x, which is the same operation in IEEE arithmetic.
void sseSubC(uint32_t n, double* a, double x, double* o) { sseAddScalar(a, -x, o ? o : a, n); }
void sseMulV(uint32_t n, double* a, const double* b, double* o) { sseMulTo(a, b, o ? o : a, n); }
void sseMulC(uint32_t n, double* a, double x, double* o) { sseScaleTo(a, o ? o : a, n, x); }
void sseDivV(uint32_t n, double* a, const double* b, double* o) { sseDivVec(a, b, o ? o : a, n); }

void sseDivC(uint32_t n, double* a, double x, double* o) {
	if (!o) o = a;
	// One division replaces one per pair, at the cost of a rounding step. Dividing (49, 49, 49) by
	// 49 gives 0.9999999999999999 for the first two and exactly 1 for the odd last one, so do not
	// compare elements for exact equality.
	__m128d r = set1(1.0 / x);
	forPairs(n, [&](uint32_t i) { st(o + i, _mm_mul_pd(ld(a + i), r)); }, [&](uint32_t i) { o[i] = a[i] / x; });
}

void sseSqrt(double* a, uint32_t n, double* o) {
	if (!o) o = a;
	forPairs(n, [&](uint32_t i) { st(o + i, _mm_sqrt_pd(ld(a + i))); }, [&](uint32_t i) { o[i] = std::sqrt(a[i]); });
}

void sseSqrtAbs(double* a, uint32_t n, double* o) {
	if (!o) o = a;
	// Dropping the sign before the root makes -9 give 3, where sseSqrt gives NaN.
	__m128d m = absMask();
	forPairs(n, [&](uint32_t i) { st(o + i, _mm_sqrt_pd(_mm_and_pd(ld(a + i), m))); },
	         [&](uint32_t i) { o[i] = std::sqrt(std::fabs(a[i])); });
}

void sseRecip(double* a, uint32_t n, double* o) {
	if (!o) o = a;
	// A zero element becomes an infinity with the sign of that zero, without a halt.
	__m128d one = set1(1.0);
	forPairs(n, [&](uint32_t i) { st(o + i, _mm_div_pd(one, ld(a + i))); }, [&](uint32_t i) { o[i] = 1.0 / a[i]; });
}

// ---------------------------------------------------------------------------
// Fills and new arrays
// ---------------------------------------------------------------------------

void sseFill(double* a, uint32_t n, double x) {
	__m128d xx = set1(x);
	forPairs(n, [&](uint32_t i) { st(a + i, xx); }, [&](uint32_t i) { a[i] = x; });
}

void sseZero(double* a, uint32_t n) { sseFill(a, n, 0.0); }

void sseFillRows(double** M, uint32_t r, uint32_t c, double x) {
	// Each row is filled through its own pointer, so the rows need not lie next to each other in
	// memory.
	for (uint32_t i = 0; i < r; i++) sseFill(M[i], c, x);
}

double* sseTile(const double* Ra_block, uint32_t N_len, uint32_t N_count) {
	// Widened before the multiplication, so the product itself does not wrap at 32 bits. A block
	// (1, 2) with a count of 3 gives (1, 2, 1, 2, 1, 2).
	size_t  N_total = (size_t)N_len * N_count;
	double* Ra_ret  = _sseVector(N_total);
	for (size_t k = 0, p = 0; k < N_count; k++, p += N_len)
		for (uint32_t i = 0; i < N_len; i++) Ra_ret[p + i] = Ra_block[i];
	return Ra_ret;
}

double* vectorRepeat(const double* Ra_values, const std::vector<uint32_t>& Na_counts, uint32_t N_total) {
	// Values (5, 7) with counts (2, 1) and a total of 3 give (5, 5, 7); a count of zero skips its
	// value. Ra_values must hold at least as many elements as Na_counts.
	double*  Ra_ret = _sseVector(N_total);
	uint32_t N_pos  = 0;
	for (size_t v = 0; v < Na_counts.size(); v++)
		for (uint32_t k = 0; k < Na_counts[v]; k++) {
			// Tested before the store, so counts that add up to more than N_total halt instead of
			// writing past the array.
			if (N_pos >= N_total) haltMsg("vectorRepeat", "SYSERR: This function have an error");
			Ra_ret[N_pos++] = Ra_values[v];
		}
	// Too large a sum has already halted in the loop, so this catches counts that add up to too
	// little and would leave the tail unset.
	if (N_pos != N_total)
		haltMsg("vectorRepeat", "SYSERR: Repeated size[%d] != expected size[%d]", (int)N_pos, (int)N_total);
	return Ra_ret;
}

double* diagOf(double** M, uint32_t n) { return diagOfRect(M, n, n); }

double* diagOfRect(double** M, uint32_t r, uint32_t c) {
	// The diagonal ends at the shorter side: a 2 x 5 matrix gives M[0][0] and M[1][1].
	uint32_t N_sz   = r < c ? r : c;
	double*  Ra_ret = _sseVector(N_sz);
	for (uint32_t i = 0; i < N_sz; i++) Ra_ret[i] = M[i][i];
	return Ra_ret;
}

double** outerMatrix(const double* a, uint32_t na, const double* b, uint32_t nb, double f) {
	double** Ra_ret = _sseMatrix(na, nb);
	// Row i is b scaled by a[i], with the factor folded into that scalar. Only f is tested for
	// NaN: a NaN in a[i] is data and fills its row.
	for (uint32_t i = 0; i < na; i++) sseScaleTo(b, Ra_ret[i], nb, isNone(f) ? a[i] : f * a[i]);
	return Ra_ret;
}

// All n * n cells are computed, both triangles included, without using the symmetry.
double** outerSelfMatrix(const double* x, uint32_t n, double f) { return outerMatrix(x, n, x, n, f); }

double** outerMatrixSq(const double* a, uint32_t n, const double* b, double f) { return outerMatrix(a, n, b, n, f); }

double** randomMatrix(uint32_t r, uint32_t c) {
	// Cells run from 0 to 99.999 in steps of 0.001. They come from rand, so the matrix depends on
	// the seed and on earlier draws.
	double** Ra_ret = _sseMatrix(r, c);
	for (uint32_t i = 0; i < r; i++)
		for (uint32_t j = 0; j < c; j++) Ra_ret[i][j] = (rand() % 100000) / 1000.0;
	return Ra_ret;
}

double** randomBinaryMatrix(uint32_t r, uint32_t c, double p) {
	// A cell is 1 when the draw, scaled to 0 through 1, does not exceed p. For p = 0.5 the draws 0
	// to 499 give 1 and 500 to 999 give 0, as 500/999 is just above 0.5; p = 1 gives ones
	// throughout.
	double** Ra_ret = _sseMatrix(r, c);
	for (uint32_t i = 0; i < r; i++)
		for (uint32_t j = 0; j < c; j++) Ra_ret[i][j] = p < (rand() % 1000) / 999.0 ? 0.0 : 1.0;
	return Ra_ret;
}

// ---------------------------------------------------------------------------
// Reductions
// ---------------------------------------------------------------------------

double sseSum(const double* a, uint32_t n, double* Rp_sumSq) {
	// The sum of squares is a second pass over the array, made only when asked for.
	if (Rp_sumSq) *Rp_sumSq = sseDot(a, n);
	return reduce(n, [&](uint32_t i) { return ld(a + i); }, [&](uint32_t i) { return a[i]; });
}

double sseSumAbs(const double* a, uint32_t n, double* Rp_sumSq) {
	if (Rp_sumSq) *Rp_sumSq = sseDot(a, n);
	__m128d m = absMask();
	return reduce(n, [&](uint32_t i) { return _mm_and_pd(ld(a + i), m); }, [&](uint32_t i) { return std::fabs(a[i]); });
}

double sseSumSqShift(const double* a, uint32_t n, double c) {
	// The shift is added, so centring on a mean takes the negated mean. With a = (1, 2) and c = 1
	// the result is 4 + 9 = 13; a NaN c leaves the plain sum of squares.
	if (isNone(c)) return sseDot(a, n);
	__m128d cc = set1(c);
	return reduce(
	    n,
	    [&](uint32_t i) {
		    __m128d v = _mm_add_pd(ld(a + i), cc);
		    return _mm_mul_pd(v, v);
	    },
	    [&](uint32_t i) { return (a[i] + c) * (a[i] + c); });
}

double sseVariance(const double* a, uint32_t n, double* Rp_mean) {
	// An empty array has no mean and no variance (the unsigned n - 1 would
	// otherwise turn 0/0 into 0).
	if (n == 0) {
		if (Rp_mean) *Rp_mean = std::nan("");
		return std::nan("");
	}
	double R_mean = sseSum(a, n) / (double)n;
	if (Rp_mean) *Rp_mean = R_mean;
	// The divisor is n - 1: (1, 2, 3) has mean 2, squared deviations adding up to 2, and variance
	// 1. A single element gives 0/0, hence NaN, while its mean is still stored.
	return sseSumDiffScalar(a, R_mean, n, true) / (double)(n - 1);
}

double sseSumDiffScalar(const double* a, double c, uint32_t n, bool B_squared) {
	__m128d cc = set1(c);
	if (!B_squared)
		return reduce(n, [&](uint32_t i) { return _mm_sub_pd(ld(a + i), cc); }, [&](uint32_t i) { return a[i] - c; });
	return reduce(
	    n,
	    [&](uint32_t i) {
		    __m128d v = _mm_sub_pd(ld(a + i), cc);
		    return _mm_mul_pd(v, v);
	    },
	    [&](uint32_t i) { return (a[i] - c) * (a[i] - c); });
}

double sseSumAdd(const double* a, const double* b, uint32_t n, double f) {
	double s = reduce(n, [&](uint32_t i) { return _mm_add_pd(ld(a + i), ld(b + i)); },
	                  [&](uint32_t i) { return a[i] + b[i]; });
	// The factor is applied once to the finished sum, not to each element.
	return isNone(f) ? s : f * s;
}

double sseSumDiff(const double* a, const double* b, uint32_t n, bool B_squared, double f) {
	double s;
	// For a = (5, 1) and b = (2, 3) the differences are 3 and -2: squared they add up to 13, plain
	// to 1. The factor comes afterwards and is never squared.
	if (B_squared)
		s = reduce(
		    n,
		    [&](uint32_t i) {
			    __m128d v = _mm_sub_pd(ld(a + i), ld(b + i));
			    return _mm_mul_pd(v, v);
		    },
		    [&](uint32_t i) { return (a[i] - b[i]) * (a[i] - b[i]); });
	else
		s = reduce(n, [&](uint32_t i) { return _mm_sub_pd(ld(a + i), ld(b + i)); },
		           [&](uint32_t i) { return a[i] - b[i]; });
	return isNone(f) ? s : f * s;
}

double sseDot(const double* a, uint32_t n, const double* b, double f) {
	// A null b means the array with itself, which turns the product into a sum of squares. This
	// must come before either branch reads b.
	if (!b) b = a;
	if (isNone(f)) return dot(a, b, n);
	// Here the factor enters each product, unlike sseSumAdd and sseSumDiff, so the last digits can
	// differ from f times the plain dot product.
	__m128d ff = set1(f);
	return reduce(n, [&](uint32_t i) { return _mm_mul_pd(_mm_mul_pd(ff, ld(a + i)), ld(b + i)); },
	              [&](uint32_t i) { return f * a[i] * b[i]; });
}

double sseDot3(const double* a, const double* b, const double* c, uint32_t n) {
	return reduce(n, [&](uint32_t i) { return _mm_mul_pd(_mm_mul_pd(ld(a + i), ld(b + i)), ld(c + i)); },
	              [&](uint32_t i) { return a[i] * b[i] * c[i]; });
}

double sseSumLog(const double* a, uint32_t n) {
	double s = 0.0;
	// A zero element makes the sum minus infinity and a negative one makes it NaN; an empty array
	// gives 0.
	for (uint32_t i = 0; i < n; i++) s += std::log(a[i]);
	return s;
}

double sseSumLogAbs(const double* a, uint32_t n) {
	double s = 0.0;
	// The sign is dropped first, so negative elements count by their size; a zero still
	// contributes minus infinity.
	for (uint32_t i = 0; i < n; i++) s += std::log(std::fabs(a[i]));
	return s;
}

double sseProd(const double* a, uint32_t n) {
	// n rounded down to even: 5 becomes 4, leaving element 4 for the scalar step below.
	uint32_t e   = n & ~1u;
	__m128d  acc = set1(1.0);
	for (uint32_t i = 0; i < e; i += 2) acc = _mm_mul_pd(acc, ld(a + i));
	// The two lanes hold the products of the even and the odd positions. For (2, 3, 4, 5, 6) they
	// are 8 and 15, giving 120, and the leftover 6 makes 720. An empty array gives 1.
	double p = _mm_cvtsd_f64(acc) * _mm_cvtsd_f64(_mm_unpackhi_pd(acc, acc));
	if (e < n) p *= a[e];
	return p;
}
