// Farebrother's method: the distribution of a positive definite quadratic
// form in normal variables by Ruben's series of chi-square distribution
// functions (Applied Statistics algorithm AS 204).
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "frame/common.h"
#include "stat/qf.h"
#include "stat/specfunc.h"

namespace {

const double R_LOG_SQRT_PI_2 = 0.22579135264473; // log(sqrt(pi / 2))
// Below this log-density the chi-square terms are carried in logarithms.
const double R_LOG_TINY = -200.0;

// Allocation failures of the series' working storage halt like every other
// allocation of the statistics unit.
template <typename T>
T* _fbAlloc(const char* S_func, size_t N_count, int N_line) {
	size_t N_bytes = sizeof(T) * N_count;
	T*     p       = (T*)malloc(N_bytes ? N_bytes : 1);
	if (!p) halt(S_func, FAIL_MEMALLOC_W_SYSMSG, (long long)N_bytes, "stat", N_line, strerror(errno));
	return p;
}

// Chi-square terms of the series: the lower tail p of a chi-square on the
// current degrees of freedom at z and its density term d (log d = L).
struct ChisqTerm {
	double R_z, R_logD, R_d, R_p;
	// Moves from K - 2 to K degrees of freedom.
	void next(double K) {
		if (R_logD < R_LOG_TINY) {
			R_logD = R_logD + log(R_z / K);
			R_d    = exp(R_logD);
		} else
			R_d = R_d * R_z / K;
		R_p = R_p - R_d;
	}
};

// Start on k degrees of freedom (step 4).
ChisqTerm _chisqStart(double z, int32_t k) {
	ChisqTerm X;
	X.R_z = z;
	int32_t N_first;
	if (k % 2 == 0) {
		N_first  = 2;
		X.R_logD = -0.5 * z;
		X.R_d    = exp(X.R_logD);
		X.R_p    = 1.0 - X.R_d;
	} else {
		N_first  = 1;
		X.R_logD = -0.5 * (z + log(z)) - R_LOG_SQRT_PI_2;
		X.R_d    = exp(X.R_logD);
		X.R_p    = pnorm(sqrt(z), 0.0, 1.0, 1, 0) - pnorm(-sqrt(z), 0.0, 1.0, 1, 0);
	}
	for (int32_t j = N_first; j <= k - 2; j += 2) X.next((double)j);
	return X;
}

// Checks of step 1: 0 when valid, else the fault; tracks the extreme weights.
int32_t _checkTerms(const double* Ra_lambda, const int32_t* Na_mult, const double* Ra_delta, int32_t N_r, double R_c,
                    int32_t N_maxit, double R_eps, double* Rp_min, double* Rp_max) {
	if (N_r < 1 || !(R_c > 0.0) || N_maxit < 1 || !(R_eps > 0.0)) return 2;
	*Rp_min = *Rp_max = Ra_lambda[0];
	for (int32_t i = 0; i < N_r; i++) {
		double h = Ra_lambda[i];
		if (!(h > 0.0) || Na_mult[i] < 1 || !(Ra_delta[i] >= 0.0)) return -(i + 1);
		if (*Rp_max < h) *Rp_max = h;
		if (*Rp_min > h) *Rp_min = h;
	}
	return 0;
}

} // namespace

double farebrotherSeries(const double* Ra_lambda, const int32_t* Na_mult, const double* Ra_delta, int32_t N_r,
                         double R_c, double& R_mode, int32_t& N_maxit, double& R_eps, double* Rp_density,
                         int32_t* Np_fault) {
	const double R_NaN = std::numeric_limits<double>::quiet_NaN();
	double       R_min = 0, R_max = 0;
	*Np_fault = _checkTerms(Ra_lambda, Na_mult, Ra_delta, N_r, R_c, N_maxit, R_eps, &R_min, &R_max);
	if (*Np_fault) return R_NaN;

	// Step 2: the scale of the chi-square terms.
	double R_beta = R_mode > 0.0 ? R_mode * R_min : 2.0 / (1.0 / R_min + 1.0 / R_max);
	// Step 3.
	double* Ra_gamma = _fbAlloc<double>("farebrotherSeries", (size_t)N_r, __LINE__);
	double* Ra_theta = _fbAlloc<double>("farebrotherSeries", (size_t)N_r, __LINE__);
	double  R_prod = 1.0, R_sumDelta = 0.0;
	int32_t k = 0;
	for (int32_t i = 0; i < N_r; i++) {
		double h    = R_beta / Ra_lambda[i];
		Ra_gamma[i] = 1.0 - h;
		R_prod      = R_prod * pow(h, (double)Na_mult[i]);
		R_sumDelta  = R_sumDelta + Ra_delta[i];
		k           = k + Na_mult[i];
		Ra_theta[i] = 1.0;
	}
	double R_a0 = exp(0.5 * (log(R_prod) - R_sumDelta));
	if (!(R_a0 > 0.0)) {
		free(Ra_gamma);
		free(Ra_theta);
		*Rp_density = 0.0;
		*Np_fault   = 1;
		return 0.0;
	}

	// Steps 4 and 5.
	ChisqTerm X     = _chisqStart(R_c / R_beta, k);
	double R_prob   = X.R_p;
	double R_dens   = X.R_d;
	double R_eps2   = R_eps / R_a0;
	double R_a0inv  = 1.0 / R_a0;
	double R_rest   = R_a0inv - 1.0; // 1/a0 minus the coefficients so far
	double* Ra_a    = _fbAlloc<double>("farebrotherSeries", (size_t)N_maxit, __LINE__);
	double* Ra_b    = _fbAlloc<double>("farebrotherSeries", (size_t)N_maxit, __LINE__);
	bool    B_diverged = false;

	// Step 6: the series coefficients a_m from the cumulant-like b_m.
	for (int32_t m = 1; m <= N_maxit; m++) {
		double R_sum = 0.0;
		for (int32_t i = 0; i < N_r; i++) {
			double h    = Ra_theta[i];
			double h2   = h * Ra_gamma[i];
			Ra_theta[i] = h2;
			R_sum       = R_sum + h2 * Na_mult[i] + m * Ra_delta[i] * (h - h2);
		}
		R_sum = Ra_b[m - 1] = 0.5 * R_sum;
		for (int32_t i = m - 1; i >= 1; i--) R_sum = R_sum + Ra_b[i - 1] * Ra_a[m - i - 1];
		double R_am = Ra_a[m - 1] = R_sum / m;
		X.next((double)(k + 2 * m - 2));
		R_dens        = R_dens + X.R_d * R_am;
		double R_term = X.R_p * R_am;
		if (R_prob + R_term < -R_a0inv) {
			B_diverged = true;
			break;
		}
		R_prob = R_prob + R_term;
		if (fabs(X.R_p * R_rest) < R_eps2 && fabs(R_term) < R_eps2) break;
		R_rest = R_rest - R_am;
	}
	free(Ra_gamma);
	free(Ra_theta);
	free(Ra_a);
	free(Ra_b);
	if (B_diverged) {
		*Np_fault = 3;
		return R_NaN;
	}

	// Step 7.
	*Np_fault   = 4;
	*Rp_density = R_a0 * R_dens / (R_beta + R_beta);
	R_prob      = R_a0 * R_prob;
	if (R_prob < 0.0 || R_prob > 1.0)
		*Np_fault = 9;
	else if (*Rp_density < 0.0)
		*Np_fault = 10;
	return R_prob;
}

double farebrother(double R_x, const double* Ra_lambda, uint32_t N_r) {
	int32_t* Na_mult  = _fbAlloc<int32_t>("farebrother", N_r, 1033);
	double*  Ra_delta = _fbAlloc<double>("farebrother", N_r, 1034);
	for (uint32_t i = 0; i < N_r; i++) {
		Na_mult[i]  = 1;
		Ra_delta[i] = 0.0;
	}
	double  R_mode = 1.0, R_eps = 1e-9, R_density = 0.0;
	int32_t N_maxit = 100000, N_fault = 0;
	double  R_p = farebrotherSeries(Ra_lambda, Na_mult, Ra_delta, (int32_t)N_r, R_x, R_mode, N_maxit, R_eps,
	                                &R_density, &N_fault);
	free(Na_mult);
	free(Ra_delta);
	return 1.0 - R_p;
}
