// The inversion loop shared by the distribution routines of the DCDFLIB
// port: drives the reverse-communication search (dinvr) or the zero finder
// (dzror) and turns their failures into the routines' status and bound.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

#include "stat/dcdflib.h"

namespace dcdf {

// The searches stop at the relative tolerance R_TOL; the absolute one, below
// the smallest normal double, only ends a search whose answer lies at 0 or
// among the subnormal numbers.  Answers reach far below 1e-50 (a chi-square
// quantile of 7e-153 at P = 1.7e-12 with df 0.15, X = 2.5e-200 at P =
// 1e-100 for the beta(1/2, 1/2), non-central quantiles near 1e-305), which
// a coarser absolute tolerance would return as 0 or as its own size.
const double R_TOL = 1.0e-8, R_ATOL = 1.0e-320, R_ZERO = 1.0e-300, R_INF = 1.0e300;

// A NaN argument N_arg: status -N_arg with bound NaN (no edge was crossed).
inline bool nanArgument(double v, int32_t N_arg, int32_t* status, double* bound) {
	if (!std::isnan(v)) return false;
	*bound  = std::numeric_limits<double>::quiet_NaN();
	*status = -N_arg;
	return true;
}

// Ends a call that its checks refused: when the argument refused was NaN
// (bound NaN), the unknowns of the mode are NaN too.
inline void refused(const double* bound, double* u1, double* u2 = nullptr) {
	if (!std::isnan(*bound)) return;
	*u1 = std::numeric_limits<double>::quiet_NaN();
	if (u2) *u2 = *u1;
}

// The target of the non-central searches, which read P alone: cum - P, or
// above P = 1/2 the upper tail against 1 - P (exact there), so that a
// quantile far in the upper tail keeps that tail's relative accuracy.  Both
// rise with the lower tail.
inline double targetOfP(double p, double cum, double ccum) { return (p <= 0.5) ? cum - p : (1.0 - p) - ccum; }

// Searches *unknown in [lo, hi] from start: fx(&f) sets the target's value at
// the current unknown, or returns false to stop the search with status 10; a
// NaN target also stops it with status 10, the unknown NaN.  A start outside
// the range begins at the nearer end, a NaN start in the middle.  A failed
// bracketing gives status 1 (bound failLo) or 2 (bound hi), from the search's
// qleft; when the caller knows the target's direction (N_dir +1 increasing,
// -1 decreasing) the side comes from it and the sign at the failing end,
// since a target equal at both ends of the range tells the search nothing.
template <typename F>
void searchUnknown(double* unknown, double start, double lo, double hi, double failLo, int32_t* status,
                   double* bound, F fx, int N_dir = 0) {
	double      st = 0.5, mul = 5.0, atol = R_ATOL, tol = R_TOL;
	SearchState S;
	dstinv(&S, &lo, &hi, &st, &st, &mul, &atol, &tol);
	*unknown = std::isnan(start) ? 0.5 * lo + 0.5 * hi : std::fmin(std::fmax(start, lo), hi);
	*status  = 0;
	double   f = 0.0;
	uint32_t qleft = 0, qhi = 0;
	dinvr(&S, status, unknown, &f, &qleft, &qhi);
	while (*status == 1) {
		bool B_go = fx(&f);
		if (!B_go || std::isnan(f)) {
			*status = 10;
			if (B_go) *unknown = std::numeric_limits<double>::quiet_NaN();
			return;
		}
		dinvr(&S, status, unknown, &f, &qleft, &qhi);
	}
	if (*status != -1) return;
	// qhi: the target is positive at the failing end.
	if (N_dir != 0) qleft = (N_dir > 0) ? qhi : !qhi;
	*status = qleft ? 1 : 2;
	*bound  = qleft ? failLo : hi;
}

// Finds a probability pair (first + second = 1) with the zero finder,
// moving the one of the two that is the smaller at the answer, so that both
// are found to the relative tolerance (the larger one as 1 minus the
// smaller); which one it is comes from the sign of the target at 1/2 and at
// first = 0.  Either may be read inside fx.  Status 1 (bound 0) or 2 (bound
// 1) when no zero of the mover is enclosed in [0, 1]; status 10 with both
// NaN when the target is NaN.
template <typename F>
void searchPair(double* first, double* second, int32_t* status, double* bound, F fx) {
	double R_atZero = 0.0, R_atHalf = 0.0;
	*first          = 0.0;
	*second         = 1.0;
	fx(&R_atZero);
	*first = *second = 0.5;
	fx(&R_atHalf);
	*status = 0;
	if (R_atHalf == 0.0) return;
	bool    B_firstSmall = (R_atZero < 0.0) != (R_atHalf < 0.0);
	double* mover        = B_firstSmall ? first : second;
	double* partner      = B_firstSmall ? second : first;
	double  lo = 0.0, hi = 1.0, atol = R_ATOL, tol = R_TOL;
	ZeroState Z;
	dstzr(&Z, &lo, &hi, &atol, &tol);
	double   f = 0.0, xlo = 0.0, xhi = 0.0;
	uint32_t qleft = 0, qhi = 0;
	dzror(&Z, status, mover, &f, &xlo, &xhi, &qleft, &qhi);
	*partner = 1.0 - *mover;
	while (*status == 1) {
		fx(&f);
		if (std::isnan(f)) {
			*status = 10;
			*mover = *partner = std::numeric_limits<double>::quiet_NaN();
			return;
		}
		dzror(&Z, status, mover, &f, &xlo, &xhi, &qleft, &qhi);
		*partner = 1.0 - *mover;
	}
	if (*status != -1) return;
	*status = qleft ? 1 : 2;
	*bound  = qleft ? 0.0 : 1.0;
}

} // namespace dcdf
