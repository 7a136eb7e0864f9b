// Internal building blocks of the SSE2 kernels: the pair/tail loop shape and
// the two-lane reduction whose order every kernel shares.  Not for callers
// outside the linear algebra.
#pragma once
#include <cmath>
#include <cstdint>
#include <emmintrin.h>
#include <pmmintrin.h>

namespace sseLane {

inline __m128d ld(const double* p) { return _mm_load_pd(p); }
inline void    st(double* p, __m128d v) { _mm_store_pd(p, v); }
// Broadcast of one double into both lanes (SSE3 duplicate load).
inline __m128d dup(const double* p) { return _mm_loaddup_pd(p); }
inline __m128d set1(double x) { return _mm_set1_pd(x); }
inline __m128d zero() { return _mm_setzero_pd(); }
// Even lane plus odd lane, in that order.
inline double hsum(__m128d v) { return _mm_cvtsd_f64(v) + _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }
inline __m128d absMask() { return _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL)); }
inline __m128d signMask() { return _mm_castsi128_pd(_mm_set1_epi64x((long long)0x8000000000000000ULL)); }

inline bool isNone(double x) { return std::isnan(x); }

// Runs pairFn(i) for i = 0, 2, ... below the even part of n, then tailFn(e)
// for the odd last element.
template <class P, class T>
inline void forPairs(uint32_t n, P pairFn, T tailFn) {
	uint32_t e = n & ~1u;
	for (uint32_t i = 0; i < e; i += 2) pairFn(i);
	if (e < n) tailFn(e);
}

// Two-lane reduction: lane sums over the even prefix, lanes added, then the
// odd last term.
template <class P, class T>
inline double reduce(uint32_t n, P pairTerm, T tailTerm) {
	uint32_t e   = n & ~1u;
	__m128d  acc = zero();
	for (uint32_t i = 0; i < e; i += 2) acc = _mm_add_pd(acc, pairTerm(i));
	double s = hsum(acc);
	if (e < n) s += tailTerm(e);
	return s;
}

// Dot product of two aligned arrays in the two-lane order.
inline double dot(const double* a, const double* b, uint32_t n) {
	return reduce(
	    n, [&](uint32_t i) { return _mm_mul_pd(ld(a + i), ld(b + i)); },
	    [&](uint32_t i) { return a[i] * b[i]; });
}

// y[0..n) += x * v[0..n), pairs then the odd last cell.
inline void axpy(double* y, const double* v, double x, uint32_t n) {
	__m128d xx = set1(x);
	forPairs(
	    n, [&](uint32_t i) { st(y + i, _mm_add_pd(ld(y + i), _mm_mul_pd(xx, ld(v + i)))); },
	    [&](uint32_t i) { y[i] += x * v[i]; });
}

} // namespace sseLane
