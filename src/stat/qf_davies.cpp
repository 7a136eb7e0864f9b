// Davies' method: the distribution of a linear combination of chi-square
// variables plus a normal term, by numerical inversion of the characteristic
// function (Applied Statistics algorithm AS 155), step by step.
//
// trace[0] absolute-value sum of the final integration (its error bound),
// trace[1] integration terms, trace[2] integrations, trace[3] final interval,
// trace[4] initial truncation point, trace[5] sd of the initial convergence
// factor, trace[6] calls of the bounding routines (the term counter).
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "frame/common.h"
#include "stat/qf.h"

namespace {

const double R_PI    = 3.141592653589793;
const double R_2PI   = 6.283185307179586;
const double R_LN2_8 = 0.08664339756999316; // ln 2 / 8

// Thrown by the term counter; caught only by qfc, which turns it into fault 4.
struct cTermLimit {};

// Working storage; a failure halts in the name of the public entry point.
void* _daviesAlloc(const char* S_func, size_t N_bytes, int N_line) {
	void* p = malloc(N_bytes ? N_bytes : 1);
	if (!p) halt(S_func, FAIL_MEMALLOC_W_SYSMSG, (long long)N_bytes, "stat", N_line, strerror(errno));
	return p;
}

double _exp1(double x) { return x < -50.0 ? 0.0 : exp(x); }

// log(1 + x) (B_plain) or log(1 + x) - x, by a series near 0 where the direct
// forms lose digits.  A NaN takes the direct form: the series would never
// stop changing.
double _log1(double x, bool B_plain) {
	if (!(fabs(x) <= 0.1)) return B_plain ? log(1.0 + x) : (log(1.0 + x) - x);
	double y    = x / (2.0 + x);
	double term = 2.0 * y * y * y;
	double k    = 3.0;
	double s    = (B_plain ? 2.0 : -x) * y;
	y           = y * y;
	for (double s1 = s + term / k; s1 != s; s1 = s + term / k) {
		k    = k + 2.0;
		term = term * y;
		s    = s1;
	}
	return s;
}

class cDavies {
public:
	double run(const double* Ra_lambda, const double* Ra_nc, const int32_t* Na_df, int32_t N_r, double R_sigma,
	           double R_c, int32_t N_lim, double R_acc, double* Ra_trace, int32_t* Np_fault);

private:
	// Borrowed inputs and settings of the run.
	const double*  Ra_lb = nullptr;
	const double*  Ra_nc = nullptr;
	const int32_t* Na_n  = nullptr;
	int32_t        N_r   = 0;
	int32_t        N_lim = 0;
	double         R_c   = 0;
	// Working values.
	double   R_sigsq = 0, R_lmax = 0, R_lmin = 0, R_mean = 0;
	double   R_intl = 0, R_ersm = 0;
	int32_t  N_count  = 0;
	bool     B_unsorted = true, B_fail = false;
	int32_t* Na_th = nullptr; // terms by decreasing |lambda|

	void _countTerm();
	double _tailBound(double u, double* Rp_cutoff);
	double _findCutoff(double R_acc, double* Rp_step);
	double _truncationBound(double u, double R_tausq);
	void   _findTruncationPoint(double* Rp_u, double R_acc);
	void   _integrateSeries(int32_t N_term, double R_h, double R_tausq, bool B_main);
	void   _order();
	double _convergenceFactorError(double x);
	bool   _moments(double* Rp_var);
	double _evaluate(double R_sigma, double R_acc, double* Ra_trace, int32_t* Np_fault);
};

void cDavies::_countTerm() {
	if (++N_count > N_lim) throw cTermLimit();
}

double cDavies::_tailBound(double u, double* Rp_cutoff) {
	_countTerm();
	double R_const = u * R_sigsq;
	double R_sum   = u * R_const;
	u              = 2.0 * u;
	for (int32_t j = N_r - 1; j >= 0; j--) {
		double nj = Na_n[j], lj = Ra_lb[j], ncj = Ra_nc[j];
		double x = u * lj, y = 1.0 - x;
		R_const  = R_const + lj * (ncj / y + nj) / y;
		R_sum    = R_sum + ncj * (x / y) * (x / y) + nj * (x * x / y + _log1(-x, false));
	}
	*Rp_cutoff = R_const;
	return _exp1(-0.5 * R_sum);
}

// Point beyond which the tail (upper for a positive step, lower otherwise)
// is below R_acc; the final step is stored back for the next call.
double cDavies::_findCutoff(double R_acc, double* Rp_step) {
	double u2 = *Rp_step, u1 = 0.0, c1 = R_mean, c2, R_const;
	double rb = 2.0 * (u2 > 0.0 ? R_lmax : R_lmin);
	for (double u = u2 / (1.0 + u2 * rb); _tailBound(u, &c2) > R_acc; u = u2 / (1.0 + u2 * rb)) {
		u1 = u2;
		c1 = c2;
		u2 = 2.0 * u2;
	}
	for (double u = (c1 - R_mean) / (c2 - R_mean); u < 0.9; u = (c1 - R_mean) / (c2 - R_mean)) {
		u = (u1 + u2) / 2.0;
		if (_tailBound(u / (1.0 + u * rb), &R_const) > R_acc) {
			u1 = u;
			c1 = R_const;
		} else {
			u2 = u;
			c2 = R_const;
		}
	}
	*Rp_step = u2;
	return c2;
}

double cDavies::_truncationBound(double u, double R_tausq) {
	_countTerm();
	double R_sum1 = 0.0, R_prod2 = 0.0, R_prod3 = 0.0, R_s = 0.0;
	double R_sum2  = (R_sigsq + R_tausq) * u * u;
	double R_prod1 = 2.0 * R_sum2;
	u              = 2.0 * u;
	for (int32_t j = 0; j < N_r; j++) {
		double nj = Na_n[j], lj = Ra_lb[j], ncj = Ra_nc[j];
		double x = (u * lj) * (u * lj);
		R_sum1   = R_sum1 + ncj * x / (1.0 + x);
		if (x > 1.0) {
			R_prod2 = R_prod2 + nj * log(x);
			R_prod3 = R_prod3 + nj * _log1(x, true);
			R_s     = R_s + nj;
		} else
			R_prod1 = R_prod1 + nj * _log1(x, true);
	}
	R_sum1      = 0.5 * R_sum1;
	R_prod2     = R_prod1 + R_prod2;
	R_prod3     = R_prod1 + R_prod3;
	double x    = _exp1(-R_sum1 - 0.25 * R_prod2) / R_PI;
	double y    = _exp1(-R_sum1 - 0.25 * R_prod3) / R_PI;
	double err1 = R_s == 0.0 ? 1.0 : x * 2.0 / R_s;
	double err2 = R_prod3 > 1.0 ? 2.5 * y : 1.0;
	if (err2 < err1) err1 = err2;
	x    = 0.5 * R_sum2;
	err2 = x <= y ? 1.0 : y / x;
	return err1 < err2 ? err1 : err2;
}

// Smallest u (on the grid of the search) whose truncation bound meets R_acc.
void cDavies::_findTruncationPoint(double* Rp_u, double R_acc) {
	static const double Ra_divis[4] = {2.0, 1.4, 1.2, 1.1};
	double ut = *Rp_u, u = ut / 4.0;
	if (_truncationBound(u, 0.0) > R_acc) {
		for (u = ut; _truncationBound(u, 0.0) > R_acc; u = ut) ut = ut * 4.0;
	} else {
		ut = u;
		for (u = u / 4.0; _truncationBound(u, 0.0) <= R_acc; u = u / 4.0) ut = u;
	}
	for (int i = 0; i < 4; i++) {
		u = ut / Ra_divis[i];
		if (_truncationBound(u, 0.0) <= R_acc) ut = u;
	}
	*Rp_u = ut;
}

// Trapezoidal sum of the inversion integral; the auxiliary form damps the
// integrand by the convergence factor 1 - exp(-tausq u^2 / 2).
void cDavies::_integrateSeries(int32_t N_term, double R_h, double R_tausq, bool B_main) {
	double R_inpi = R_h / R_PI;
	for (int32_t k = N_term; k >= 0; k--) {
		double u    = (k + 0.5) * R_h;
		double sum1 = -2.0 * u * R_c;
		double sum2 = fabs(sum1);
		double sum3 = -0.5 * R_sigsq * u * u;
		for (int32_t j = N_r - 1; j >= 0; j--) {
			double nj = Na_n[j];
			double x = 2.0 * Ra_lb[j] * u, y = x * x;
			sum3     = sum3 - 0.25 * nj * _log1(y, true);
			y        = Ra_nc[j] * x / (1.0 + y);
			double z = nj * atan(x) + y;
			sum1     = sum1 + z;
			sum2     = sum2 + fabs(z);
			sum3     = sum3 - 0.5 * x * y;
		}
		double x = R_inpi * _exp1(sum3) / u;
		if (!B_main) x = x * (1.0 - _exp1(-0.5 * R_tausq * u * u));
		R_intl = R_intl + sin(0.5 * sum1) * x;
		R_ersm = R_ersm + 0.5 * sum2 * x;
	}
}

// Insertion sort of the term indices by decreasing |lambda|; ties keep input order.
void cDavies::_order() {
	for (int32_t j = 0; j < N_r; j++) {
		double  lj = fabs(Ra_lb[j]);
		int32_t k  = j - 1;
		for (; k >= 0 && lj > fabs(Ra_lb[Na_th[k]]); k--) Na_th[k + 1] = Na_th[k];
		Na_th[k + 1] = j;
	}
	B_unsorted = false;
}

// Coefficient of tausq in the error of the convergence factor
// exp(-tausq u^2 / 2) when the distribution is evaluated at x.
double cDavies::_convergenceFactorError(double x) {
	_countTerm();
	if (B_unsorted) _order();
	double axl = fabs(x), sxl = x > 0.0 ? 1.0 : -1.0, sum1 = 0.0;
	for (int32_t j = N_r - 1; j >= 0; j--) {
		int32_t t = Na_th[j];
		if (Ra_lb[t] * sxl <= 0.0) continue;
		double lj   = fabs(Ra_lb[t]);
		double axl1 = axl - lj * (Na_n[t] + Ra_nc[t]);
		double axl2 = lj / R_LN2_8;
		if (axl1 > axl2) {
			axl = axl1;
			continue;
		}
		if (axl > axl2) axl = axl2;
		sum1 = (axl - axl1) / lj;
		for (int32_t k = j - 1; k >= 0; k--) sum1 = sum1 + (Na_n[Na_th[k]] + Ra_nc[Na_th[k]]);
		break;
	}
	if (sum1 > 100.0) {
		B_fail = true;
		return 1.0;
	}
	return pow(2.0, sum1 / 4.0) / (R_PI * axl * axl);
}

// Step 2: variance (returned), mean and extremes of the weights; false on a
// negative degree of freedom or non-centrality.
bool cDavies::_moments(double* Rp_var) {
	double sd = R_sigsq;
	R_lmax = R_lmin = R_mean = 0.0;
	for (int32_t j = 0; j < N_r; j++) {
		int32_t nj = Na_n[j];
		double  lj = Ra_lb[j], ncj = Ra_nc[j];
		if (nj < 0 || ncj < 0.0) return false;
		sd     = sd + lj * lj * (2 * nj + 4.0 * ncj);
		R_mean = R_mean + lj * (nj + ncj);
		if (R_lmax < lj)
			R_lmax = lj;
		else if (R_lmin > lj)
			R_lmin = lj;
	}
	*Rp_var = sd;
	return true;
}

// Steps 2 to 10: F = P(Q < c), or NaN with the fault set.
double cDavies::_evaluate(double R_sigma, double R_acc, double* Ra_trace, int32_t* Np_fault) {
	static const double Ra_rats[4] = {1.0, 2.0, 4.0, 8.0};
	const double        R_NaN      = std::numeric_limits<double>::quiet_NaN();
	double              sd;
	if (!_moments(&sd)) {
		*Np_fault = QFC_INVALID;
		return R_NaN;
	}
	if (sd == 0.0) return R_c > 0.0 ? 1.0 : 0.0;
	// A weight or a point that is not a number leaves nothing to integrate;
	// going on would size the integration from a NaN term count.
	if (!std::isfinite(sd) || std::isnan(R_c)) {
		*Np_fault = QFC_INVALID;
		return R_NaN;
	}
	// A non-zero variance without any extreme weight.
	if (R_lmin == 0.0 && R_lmax == 0.0 && R_sigma == 0.0) {
		*Np_fault = QFC_INVALID;
		return R_NaN;
	}
	sd          = sqrt(sd);
	double almx = R_lmax < -R_lmin ? -R_lmin : R_lmax;

	// Step 4: truncation point without a convergence factor.
	double utx = 16.0 / sd, up = 4.5 / sd, un = -up;
	double R_acc1 = R_acc, R_xlim = (double)N_lim;
	_findTruncationPoint(&utx, 0.5 * R_acc1);
	// Step 5: does a convergence factor help?
	if (R_c != 0.0 && almx > 0.07 * sd) {
		double tausq = 0.25 * R_acc1 / _convergenceFactorError(R_c);
		if (B_fail)
			B_fail = false;
		else if (_truncationBound(utx, tausq) < 0.2 * R_acc1) {
			R_sigsq = R_sigsq + tausq;
			_findTruncationPoint(&utx, 0.25 * R_acc1);
			Ra_trace[5] = sqrt(tausq);
		}
	}
	Ra_trace[4] = utx;
	R_acc1      = 0.5 * R_acc1;

	double intv, xnt;
	for (;;) {
		// Step 7: range of the distribution; outside it the answer is exact.
		double d1 = _findCutoff(R_acc1, &up) - R_c;
		if (d1 < 0.0) return 1.0;
		double d2 = R_c - _findCutoff(R_acc1, &un);
		if (d2 < 0.0) return 0.0;
		intv        = R_2PI / (d1 > d2 ? d1 : d2);
		// Step 8: an auxiliary integration when the main one would need many terms.
		xnt         = utx / intv;
		double xntm = 3.0 / sqrt(R_acc1);
		if (!(xnt > xntm * 1.5)) break;
		if (!(xntm <= R_xlim)) {
			*Np_fault = QFC_NO_ACCURACY;
			return R_NaN;
		}
		int32_t ntm   = (int32_t)floor(xntm + 0.5);
		double  intv1 = utx / ntm;
		double  x     = R_2PI / intv1;
		if (x <= fabs(R_c)) break;
		double tausq = 0.33 * R_acc1 / (1.1 * (_convergenceFactorError(R_c - x) + _convergenceFactorError(R_c + x)));
		if (B_fail) break;
		R_acc1 = 0.67 * R_acc1;
		_integrateSeries(ntm, intv1, tausq, false);
		R_xlim      = R_xlim - xntm;
		R_sigsq     = R_sigsq + tausq;
		Ra_trace[2] = Ra_trace[2] + 1;
		Ra_trace[1] = Ra_trace[1] + ntm + 1;
		_findTruncationPoint(&utx, 0.25 * R_acc1);
		R_acc1 = 0.75 * R_acc1;
	}

	// Step 9: main integration.
	Ra_trace[3] = intv;
	if (!(xnt <= R_xlim)) { // also keeps a NaN count from the integer conversion
		*Np_fault = QFC_NO_ACCURACY;
		return R_NaN;
	}
	int32_t nt = (int32_t)floor(xnt + 0.5);
	_integrateSeries(nt, intv, 0.0, true);
	Ra_trace[2] = Ra_trace[2] + 1;
	Ra_trace[1] = Ra_trace[1] + nt + 1;
	double R_F  = 0.5 - R_intl;
	Ra_trace[0] = R_ersm;

	// Step 10: round-off may matter when acc/10 is lost against the error sum
	// (radix 2, 4, 8 and 16 arithmetic alike).
	double e = R_ersm, e1 = e + R_acc / 10.0;
	for (int j = 0; j < 4; j++)
		if (Ra_rats[j] * e1 == Ra_rats[j] * e) *Np_fault = QFC_ROUNDOFF;
	return R_F;
}

double cDavies::run(const double* Ra_lambda, const double* Ra_ncIn, const int32_t* Na_df, int32_t N_rIn,
                    double R_sigma, double R_cIn, int32_t N_limIn, double R_acc, double* Ra_trace,
                    int32_t* Np_fault) {
	// Step 1: the whole working state is set afresh for every run.
	N_r = N_rIn, N_lim = N_limIn, R_c = R_cIn;
	Na_n = Na_df, Ra_lb = Ra_lambda, Ra_nc = Ra_ncIn;
	for (int j = 0; j < QFC_TRACE_LEN; j++) Ra_trace[j] = 0.0;
	*Np_fault  = QFC_OK;
	N_count    = 0;
	R_intl     = 0.0;
	R_ersm     = 0.0;
	B_unsorted = true;
	B_fail     = false;
	R_sigsq    = R_sigma * R_sigma;
	Na_th      = (int32_t*)_daviesAlloc("qfc", sizeof(int32_t) * (size_t)(N_r > 0 ? N_r : 0), 875);

	double R_F;
	try {
		R_F = _evaluate(R_sigma, R_acc, Ra_trace, Np_fault);
	} catch (const cTermLimit&) {
		// One hard input must not end a run over thousands of genes.
		*Np_fault = QFC_TERM_LIMIT;
		R_F       = std::numeric_limits<double>::quiet_NaN();
	}

	// Step 11.
	free(Na_th);
	Na_th       = nullptr;
	Ra_trace[6] = (double)N_count;
	bool B_failed = *Np_fault == QFC_NO_ACCURACY || *Np_fault == QFC_INVALID || *Np_fault == QFC_TERM_LIMIT ||
	                !(R_F >= 0.0);
	return B_failed ? std::numeric_limits<double>::quiet_NaN() : 1.0 - R_F;
}

} // namespace

double qfc(const double* Ra_lambda, const double* Ra_nc, const int32_t* Na_df, int32_t N_r, double R_sigma,
           double R_c, int32_t N_lim, double R_acc, double* Ra_trace, int32_t* Np_fault) {
	// Each evaluation has its own working state, so that gene tests running on
	// the pool may evaluate tails at the same time.
	cDavies X_davies;
	return X_davies.run(Ra_lambda, Ra_nc, Na_df, N_r, R_sigma, R_c, N_lim, R_acc, Ra_trace, Np_fault);
}

double davies(double R_x, const double* Ra_lambda, uint32_t N_r) {
	int32_t* Na_df = (int32_t*)_daviesAlloc("davies", sizeof(int32_t) * N_r, 1010);
	double*  Ra_nc = (double*)_daviesAlloc("davies", sizeof(double) * N_r, 1011);
	for (uint32_t j = 0; j < N_r; j++) {
		Na_df[j] = 1;
		Ra_nc[j] = 0.0;
	}
	// The statistic is passed as the evaluation point itself, not read back
	// from a per-weight array, which would be empty when there are no weights.
	double  Ra_trace[QFC_TRACE_LEN];
	int32_t N_fault = 0;
	double  R_p     = qfc(Ra_lambda, Ra_nc, Na_df, (int32_t)N_r, 0.0, R_x, 10000, 0.0001, Ra_trace, &N_fault);
	free(Na_df);
	free(Ra_nc);
	return std::isnan(R_p) ? -1.0 : R_p;
}
