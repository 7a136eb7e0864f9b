// Adaptive numerical integration after QUADPACK: DQAGS (21-point
// Gauss-Kronrod with Wynn's epsilon extrapolation) on finite intervals and
// DQAGI (range mapped onto (0, 1], 15-point Kronrod) on infinite ones.  The
// integrand is evaluated on whole batches of abscissae.
#pragma once
#include <cstdint>

struct IntegrationRequest;

// Replaces each of the n values of x by the integrand's value there.
typedef void (*IntegrandFn)(double* Ra_x, int32_t N_x, IntegrationRequest* X_req);

struct IntegrationRequest {
	IntegrandFn integrand;
	double      R_lower;
	double      R_upper;
	int32_t     N_limit;  // largest number of subintervals
	double      R_epsAbs;
	double      R_epsRel;
	// Batch most recently handed to the integrand; set it to null before the
	// call and release it with free() afterwards.
	double* Ra_eval;
	void*   X_data; // the integrand's parameters
};

struct IntegrationResult {
	double  R_value;
	double  R_absErr;
	int32_t N_subdiv; // subintervals of the final partition
	int32_t N_ier;    // 0..6, see integrationMessage
};

// Integrates over [lower, upper]; an infinite bound selects DQAGI (an
// infinite lower bound always means -inf).  Halts on invalid parameters, on
// code 6, or on any non-zero code when stopOnError is set; otherwise returns
// a new result (delete it) whatever its code.
IntegrationResult* integrate(IntegrationRequest* X_req, uint8_t stopOnError);
const char*        integrationMessage(int32_t N_ier);

IntegrationResult* call_dqags(IntegrationRequest* X_req);
// inf 1: [bound, +inf), -1: (-inf, bound], 2: the whole line (bound 0).
IntegrationResult* call_dqagi(IntegrationRequest* X_req, int32_t N_inf, double R_bound);
// The one evaluation point of all rules: copies x into a fresh buffer, calls
// the integrand, copies the values back; halts on a value of +inf.
void Rintfn(double* Ra_x, int32_t N_x, IntegrationRequest* X_req);
