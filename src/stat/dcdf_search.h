// The inversion loop shared by the distribution routines of the DCDFLIB
// port: drives the reverse-communication search (dinvr) or the zero finder
// (dzror) and turns their failures into the routines' status and bound.
#pragma once
#include <cstdint>

#include "stat/dcdflib.h"

namespace dcdf {

const double R_TOL = 1.0e-8, R_ATOL = 1.0e-50, R_ZERO = 1.0e-300, R_INF = 1.0e300;

// Searches *unknown in [lo, hi] from start: fx(&f) sets the target's value at
// the current unknown, or returns false to stop the search with status 10.
// A failed bracketing gives status 1 (bound failLo) or 2 (bound hi), from the
// search's qleft.
template <typename F>
void searchUnknown(double* unknown, double start, double lo, double hi, double failLo, int32_t* status,
                   double* bound, F fx) {
	double      st = 0.5, mul = 5.0, atol = R_ATOL, tol = R_TOL;
	SearchState S;
	dstinv(&S, &lo, &hi, &st, &st, &mul, &atol, &tol);
	*unknown = start;
	*status  = 0;
	double   f = 0.0;
	uint32_t qleft = 0, qhi = 0;
	dinvr(&S, status, unknown, &f, &qleft, &qhi);
	while (*status == 1) {
		if (!fx(&f)) {
			*status = 10;
			return;
		}
		dinvr(&S, status, unknown, &f, &qleft, &qhi);
	}
	if (*status != -1) return;
	*status = qleft ? 1 : 2;
	*bound  = qleft ? failLo : hi;
}

// Finds a probability pair on [0, 1] with the zero finder: moves *mover and
// keeps *partner = 1 - *mover after every step (callers may read either
// inside fx).  Status 1 (bound 0) or 2 (bound 1) when no zero is enclosed.
template <typename F>
void searchPair(double* mover, double* partner, int32_t* status, double* bound, F fx) {
	double    lo = 0.0, hi = 1.0, atol = R_ATOL, tol = R_TOL;
	ZeroState Z;
	dstzr(&Z, &lo, &hi, &atol, &tol);
	*status = 0;
	double   f = 0.0, xlo = 0.0, xhi = 0.0;
	uint32_t qleft = 0, qhi = 0;
	dzror(&Z, status, mover, &f, &xlo, &xhi, &qleft, &qhi);
	*partner = 1.0 - *mover;
	while (*status == 1) {
		fx(&f);
		dzror(&Z, status, mover, &f, &xlo, &xhi, &qleft, &qhi);
		*partner = 1.0 - *mover;
	}
	if (*status != -1) return;
	*status = qleft ? 1 : 2;
	*bound  = qleft ? 0.0 : 1.0;
}

} // namespace dcdf
