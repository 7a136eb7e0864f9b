// Multivariate normal and t probabilities of a box by subregion-adaptive
// cubature (Genz's SADMVN and ADAPT); see mvn_adapt.h.
//
// Arrays follow the package's 1-based description: the packed factor COV
// holds entry (i, j), j <= i, at j + i(i - 1)/2 (1-based), reached through
// covAt; the cubature's work area is partitioned as ADAPT lays it out.
#include "stat/mvn_adapt.h"

#include <algorithm>
#include <cmath>

#include "dev/buffers.h"
#include "stat/mvn.h"
#include "stat/specfunc.h"

const double Ra_hartNumer[7] = {220.2068679123761, 221.2135961699311, 112.0792914978709, 33.912866078383,
                                6.37396220353165,  0.7003830644436881, 0.03526249659989109};
const double Ra_hartDenom[8] = {440.4137358247522, 793.8265125199484, 637.3336333788311, 296.5642487796737,
                                86.78073220294608, 16.06417757920695, 1.755667163182642, 0.08838834764831845};

namespace {

const double R_PI       = 3.141592653589793;
const double R_TWOPI    = 6.283185307179586;
const double R_SQRT2PI  = 2.5066282746310007;
// 2e-16 as the single-precision constant it was written as.
const double R_ONE_VAR_ERROR = 2.000000033724767e-16;

// ---------------------------------------------------------------------------
// Univariate pieces

// (d, e): the probabilities of the lower and upper limit by the code, without
// forcing e >= d.
void mvnLimits(double a, double b, int32_t N_code, double& d, double& e) {
	d = 0;
	e = 1;
	if (N_code < 0) return;
	if (N_code != 0) d = normCdfHart(a);
	if (N_code != 1) e = normCdfHart(b);
}

void tLimits(double a, double b, int32_t N_code, int32_t nu, double& d, double& e) {
	d = 0;
	e = 1;
	if (N_code < 0) return;
	if (N_code != 0) d = adaptTCdf(nu, a);
	if (N_code != 1) e = adaptTCdf(nu, b);
}

// Hill's algorithm 396: the positive t with P(|T| > t) = R_two for nu >= 3.
double hillTQuantile(int32_t nu, double R_two) {
	const double n = nu;
	double a = 1 / (n - 0.5);
	double b = 48 / (a * a);
	double c = ((20700 * a / b - 98) * a - 16) * a + (double)96.36f;
	double d = ((94.5 / (b + c) - 3) / b + 1) * std::sqrt(a * R_PI / 2) * n;
	double x = d * R_two;
	double y = std::pow(x, 2 / n);
	if (y > (double)0.05f + a) {
		x = normQuantile(R_two / 2);
		y = x * x;
		if (nu < 5) c += 0.3 * (n - 4.5) * (x + 0.6);
		c = (((0.05 * d * x - 5) * x - 7) * x - 2) * x + b + c;
		y = (((((0.4 * y + 6.3) * y + 36) * y + 94.5) / c - y - 3) / b + 1) * x;
		y = a * y * y;
		y = (y > (double)0.002f) ? std::exp(y) - 1 : 0.5 * y * y + y;
	} else {
		y = ((1 / (((n + 6) / (n * y) - (double)0.089f * d - (double)0.822f) * (n + 2) * 3) + 0.5 / (n + 4)) * y - 1) *
		        (n + 1) / (n + 2) +
		    1 / y;
	}
	return std::sqrt(n * y);
}

// Density constant of the t distribution with nu degrees of freedom,
// Gamma((nu + 1)/2) / (sqrt(nu pi) Gamma(nu/2)), by its product for integers.
double tDensityConst(int32_t nu) {
	double k = 1 / std::sqrt((double)nu);
	for (int32_t i = nu - 2; i >= 1; i -= 2) k = k * (i + 1) / i;
	return (nu % 2 == 0) ? k / 2 : k / R_PI;
}

// ---------------------------------------------------------------------------
// Working state of one probability: reordered limits and codes, the packed
// factor (each row divided by its diagonal), the expected values (then the
// integrand's points), the probabilities of the first variable, the degrees
// of freedom, and the cubature work area.
class cMvnAdaptWorkspace {
public:
	explicit cMvnAdaptWorkspace(int32_t N)
	    : N_vars(N), Ra_a(N + 1), Ra_b(N + 1), Na_infi(N + 1), Ra_cov((size_t)N * (N + 1) / 2 + 1), Ra_y(N + 1),
	      Ra_work(N_ADAPT_WORK) {}
	// 1-based access, as the algorithms are described.
	double&  A(int32_t i) { return Ra_a[i]; }
	double&  B(int32_t i) { return Ra_b[i]; }
	int32_t& INFI(int32_t i) { return Na_infi[i]; }
	double&  Y(int32_t i) { return Ra_y[i]; }
	double&  COV(int32_t i, int32_t j) { return Ra_cov[j + (size_t)i * (i - 1) / 2]; }
	double&  COVk(int32_t k) { return Ra_cov[k]; }
	double*  work() { return Ra_work.data(); }

	int32_t N_vars;
	int32_t N_nu = 0;
	double  R_d1 = 0, R_e1 = 1;

private:
	cAlignedArray<double>  Ra_a, Ra_b;
	cAlignedArray<int32_t> Na_infi;
	cAlignedArray<double>  Ra_cov;
	cAlignedArray<double>  Ra_y;
	cAlignedArray<double>  Ra_work;
};

// Exchanges variables p < q: limits, codes and the rows and columns of the
// packed factor.
void mvnSwapVars(int32_t p, int32_t q, cMvnAdaptWorkspace& W) {
	std::swap(W.A(p), W.A(q));
	std::swap(W.B(p), W.B(q));
	std::swap(W.INFI(p), W.INFI(q));
	std::swap(W.COV(p, p), W.COV(q, q));
	for (int32_t j = 1; j < p; j++) std::swap(W.COV(p, j), W.COV(q, j));
	for (int32_t i = p + 1; i < q; i++) std::swap(W.COV(i, p), W.COV(q, i));
	for (int32_t i = q + 1; i <= W.N_vars; i++) std::swap(W.COV(i, p), W.COV(i, q));
}

// Copies the limits, codes and correlations into the workspace and moves the
// doubly infinite variables last; returns their number.
int32_t loadLimits(int32_t N, const double* LOWER, const double* UPPER, const int32_t* INFIN, const double* CORREL,
                   cMvnAdaptWorkspace& W) {
	int32_t N_infis = 0;
	size_t  N_corr  = 0;
	for (int32_t i = 1; i <= N; i++) {
		W.A(i) = W.B(i) = 0;
		W.INFI(i)       = INFIN[i - 1];
		if (W.INFI(i) < 0) {
			N_infis++;
		} else {
			if (W.INFI(i) != 0) W.A(i) = LOWER[i - 1];
			if (W.INFI(i) != 1) W.B(i) = UPPER[i - 1];
		}
		for (int32_t j = 1; j < i; j++) W.COV(i, j) = CORREL[N_corr++];
		W.COV(i, i) = 1;
	}
	int32_t N_d = N - N_infis;
	for (int32_t i = N; i > N_d && N_d > 0; i--) {
		if (W.INFI(i) < 0) continue;
		for (int32_t j = 1; j < i; j++)
			if (W.INFI(j) < 0) {
				mvnSwapVars(j, i, W);
				break;
			}
	}
	return N_infis;
}

// Antiderivative of x times the t density with m degrees of freedom, scaled
// by sqrt(m) as the ordering uses it; 0 when the mean does not exist.
double tMeanTerm(int32_t L, double x) {
	int32_t m = L - 1;
	if (L <= 2) return 0;
	double C = (m % 2 == 1) ? 1 / R_PI : 0.5;
	for (int32_t j = (m % 2 == 1) ? 3 : 4; j <= m; j += 2) C = C * (j - 1) / (j - 2);
	return -C * m / ((m - 1) * std::pow(1 + x * x / m, (m - 1) / 2.0));
}

// Reordering (smallest probability first) and the Cholesky factor, row by
// row divided by its diagonal, for the normal case (nu = 0) or the t case.
void sortLimits(int32_t N, int32_t N_d, cMvnAdaptWorkspace& W) {
	const bool B_t = W.N_nu > 0;
	double     R_yd = 1;
	for (int32_t i = 1; i <= N_d; i++) {
		int32_t N_pick = i;
		double  R_pmin = 1, R_c = 0, R_amin = 0, R_bmin = 0;
		for (int32_t j = i; j <= N_d; j++) {
			double R_var = W.COV(j, j), R_m = 0;
			for (int32_t k = 1; k < i; k++) {
				R_var -= W.COV(j, k) * W.COV(j, k);
				R_m += W.COV(j, k) * W.Y(k);
			}
			double s = R_var > 0 ? std::sqrt(R_var) : 0;
			if (s <= 0) continue;
			double a = R_yd * (W.A(j) - R_m) / s, b = R_yd * (W.B(j) - R_m) / s, d, e;
			if (B_t)
				tLimits(a, b, W.INFI(j), W.N_nu + i - 1, d, e);
			else
				mvnLimits(a, b, W.INFI(j), d, e);
			if (e - d <= R_pmin) {
				N_pick = j;
				R_pmin = e - d;
				R_c    = s;
				R_amin = a;
				R_bmin = b;
			}
		}
		if (N_pick > i) mvnSwapVars(i, N_pick, W);
		W.COV(i, i) = R_c;
		for (int32_t l = i + 1; l <= N_d; l++) {
			double R_sum = 0;
			if (R_c > 0) {
				R_sum = W.COV(l, i);
				for (int32_t k = 1; k < i; k++) R_sum -= W.COV(i, k) * W.COV(l, k);
				R_sum /= R_c;
			}
			W.COV(l, i) = R_sum;
		}
		if (R_c <= 0) {
			W.Y(i) = 0;
			continue;
		}
		int32_t N_code = W.INFI(i);
		if (R_pmin > 1e-8) {
			double R_lo = 0, R_up = 0;
			if (B_t) {
				if (N_code != 0) R_lo = tMeanTerm(W.N_nu + i, R_amin);
				if (N_code != 1) R_up = tMeanTerm(W.N_nu + i, R_bmin);
				W.Y(i) = (R_up - R_lo) / R_pmin / R_yd;
			} else {
				if (N_code != 0) R_lo = std::exp(-R_amin * R_amin / 2) / R_SQRT2PI;
				if (N_code != 1) R_up = std::exp(-R_bmin * R_bmin / 2) / R_SQRT2PI;
				W.Y(i) = (R_lo - R_up) / R_pmin;
			}
		} else {
			double R_pt = (N_code == 0) ? R_bmin : (N_code == 1) ? R_amin : (R_amin + R_bmin) / 2;
			W.Y(i)      = R_pt / R_yd;
		}
		for (int32_t k = 1; k <= i; k++) W.COV(i, k) /= R_c;
		if (N_code != 0) W.A(i) /= R_c;
		if (N_code != 1) W.B(i) /= R_c;
		if (B_t) {
			double R_ty = R_yd * W.Y(i);
			R_yd /= std::sqrt(1 + (R_ty * R_ty - 1) / (W.N_nu + i));
		}
	}
}

// Sets up the integrand state; returns the number of doubly infinite
// variables, raised by one when the last two are done in closed form.
int32_t mvnInit(int32_t N, const double* LOWER, const double* UPPER, const int32_t* INFIN, const double* CORREL,
                cMvnAdaptWorkspace& W, double& D, double& E) {
	int32_t N_infis = loadLimits(N, LOWER, UPPER, INFIN, CORREL, W);
	sortLimits(N, N - N_infis, W);
	mvnLimits(W.A(1), W.B(1), W.INFI(1), D, E);
	W.R_d1 = D;
	W.R_e1 = E;
	// Two variables left: the bivariate closed form.  The second variable is
	// COV(2) Z1 + Z2 once its row is divided by its diagonal, or COV(2) Z1
	// alone when it has no variance of its own (|rho| = 1), so its standard
	// deviation is sqrt(1 + COV(2)^2) or |COV(2)|.  A variable with no
	// variance at all is left to the cubature's indicator.
	double R_var = N - N_infis == 2 ? (W.COVk(3) > 0 ? 1 : 0) + W.COVk(2) * W.COVk(2) : 0;
	if (R_var > 0) {
		D = std::sqrt(R_var);
		W.A(2) /= D;
		W.B(2) /= D;
		double Ra_lo[2] = {W.A(1), W.A(2)}, Ra_up[2] = {W.B(1), W.B(2)};
		int32_t Na_code[2] = {W.INFI(1), W.INFI(2)};
		E = adaptBvnProb(Ra_lo, Ra_up, Na_code, W.COVk(2) / D);
		D = 0;
		N_infis++;
	}
	return N_infis;
}

int32_t mvtaInit(int32_t N, const double* LOWER, const double* UPPER, const int32_t* INFIN, const double* CORREL,
                 cMvnAdaptWorkspace& W, double& D, double& E) {
	int32_t N_infis = loadLimits(N, LOWER, UPPER, INFIN, CORREL, W);
	sortLimits(N, N - N_infis, W);
	tLimits(W.A(1), W.B(1), W.INFI(1), W.N_nu, D, E);
	W.R_d1 = D;
	W.R_e1 = E;
	return N_infis;
}

double mvnIntegrand(int32_t NDIM, const double* Ra_w, void* X_data) {
	cMvnAdaptWorkspace& W = *(cMvnAdaptWorkspace*)X_data;
	double              d = W.R_d1, e = W.R_e1, P = e - d;
	for (int32_t i = 1; i <= NDIM; i++) {
		W.Y(i)   = normQuantile(d + Ra_w[i - 1] * (e - d));
		double s = 0;
		for (int32_t j = 1; j <= i; j++) s += W.COV(i + 1, j) * W.Y(j);
		int32_t N_code = W.INFI(i + 1);
		if (W.COV(i + 1, i + 1) > 0) {
			mvnLimits(W.A(i + 1) - s, W.B(i + 1) - s, N_code, d, e);
		} else {
			// No variance of its own: an indicator of s within the limits.  A
			// missing limit (A or B left at 0 by the code) does not restrict.
			d = (N_code == 0) ? 0 : (W.A(i + 1) - s >= 0 ? 1 : 0);
			e = (N_code == 1) ? 1 : (W.B(i + 1) - s >= 0 ? 1 : 0);
		}
		P *= e - d;
	}
	return P;
}

double mvtaIntegrand(int32_t NDIM, const double* Ra_w, void* X_data) {
	cMvnAdaptWorkspace& W = *(cMvnAdaptWorkspace*)X_data;
	double              d = W.R_d1, e = W.R_e1, P = e - d, R_yd = 1;
	for (int32_t i = 1; i <= NDIM; i++) {
		double t = tQuantile(W.N_nu + i - 1, d + Ra_w[i - 1] * (e - d));
		W.Y(i)   = t / R_yd;
		R_yd /= std::sqrt(1 + (t - 1) * (t + 1) / (W.N_nu + i));
		double s = 0;
		for (int32_t j = 1; j <= i; j++) s += W.COV(i + 1, j) * W.Y(j);
		int32_t N_code = W.INFI(i + 1);
		if (W.COV(i + 1, i + 1) > 0) {
			tLimits(R_yd * (W.A(i + 1) - s), R_yd * (W.B(i + 1) - s), N_code, W.N_nu + i, d, e);
		} else {
			// As in mvnIntegrand: an indicator of s within the limits.
			d = (N_code == 0) ? 0 : (W.A(i + 1) - s >= 0 ? 1 : 0);
			e = (N_code == 1) ? 1 : (W.B(i + 1) - s >= 0 ? 1 : 0);
		}
		P *= e - d;
	}
	return P;
}

// ---------------------------------------------------------------------------
// The cubature (ADAPT).

// Views into the work area for NDIM dimensions; 1-based accessors.
struct cAdaptArea {
	int32_t N_dim, N_lenRule, N_maxRgns, N_ruleCls;
	double *Ra_err, *Ra_val, *Ra_heap, *Ra_lowers, *Ra_uppers, *Ra_meshes, *Ra_w, *Ra_g;
	double *Ra_lower, *Ra_upper, *Ra_width, *Ra_mesh, *Ra_z, *Ra_dif;

	double& err(int32_t r) { return Ra_err[r - 1]; }
	double& val(int32_t r) { return Ra_val[r - 1]; }
	double& heap(int32_t k) { return Ra_heap[k - 1]; }
	double& lowers(int32_t i, int32_t r) { return Ra_lowers[(r - 1) * N_dim + i - 1]; }
	double& uppers(int32_t i, int32_t r) { return Ra_uppers[(r - 1) * N_dim + i - 1]; }
	double& meshes(int32_t i, int32_t r) { return Ra_meshes[(r - 1) * N_dim + i - 1]; }
	double& w(int32_t r, int32_t k) { return Ra_w[(k - 1) * N_lenRule + r - 1]; }
	double& g(int32_t i, int32_t r) { return Ra_g[(r - 1) * N_dim + i - 1]; }
};

void partitionWork(double* WORK, cAdaptArea& X) {
	int32_t n = X.N_dim, m = X.N_maxRgns;
	double* p = WORK;
	X.Ra_err    = p, p += m;
	X.Ra_val    = p, p += m;
	X.Ra_heap   = p, p += m;
	X.Ra_lowers = p, p += (size_t)n * m;
	X.Ra_uppers = p, p += (size_t)n * m;
	X.Ra_meshes = p, p += (size_t)n * m;
	X.Ra_w      = p, p += X.N_lenRule * 4;
	X.Ra_g      = p, p += X.N_lenRule * n;
	X.Ra_lower  = p, p += n;
	X.Ra_upper  = p, p += n;
	X.Ra_width  = p, p += n;
	X.Ra_mesh   = p, p += n;
	X.Ra_z      = p, p += n;
	X.Ra_dif    = p;
}

// Number of points of each generator.
void adaptRulePoints(int32_t NDIM, int32_t LENRUL, double* Ra_pts) {
	Ra_pts[0] = 1;
	for (int32_t r = 1; r < 4; r++) Ra_pts[r] = 2 * NDIM;
	if (NDIM == 1) {
		Ra_pts[4] = 2;
		return;
	}
	Ra_pts[4] = 2.0 * NDIM * (NDIM - 1);
	Ra_pts[5] = NDIM < 12 ? std::ldexp(1.0, NDIM) : 2.0 * NDIM * (NDIM - 1);
}

// Turns rules 2..4 into null rules orthogonal to the basic rule and to each
// other, each of the basic rule's norm, divided by RULCON.
void adaptNullRules(int32_t LENRUL, const double* RULPTS, cAdaptArea& X, double RULCON) {
	auto dot = [&](int32_t k, int32_t l) {
		double s = 0;
		for (int32_t r = 1; r <= LENRUL; r++) s += RULPTS[r - 1] * X.w(r, k) * X.w(r, l);
		return s;
	};
	double R_norm = dot(1, 1);
	for (int32_t k = 2; k <= 4; k++) {
		for (int32_t r = 1; r <= LENRUL; r++) X.w(r, k) -= X.w(r, 1);
		for (int32_t j = 2; j < k; j++) {
			double R_al = dot(j, k) / R_norm;
			for (int32_t r = 1; r <= LENRUL; r++) X.w(r, k) -= R_al * X.w(r, j);
		}
		double R_scale = std::sqrt(R_norm / dot(k, k));
		for (int32_t r = 1; r <= LENRUL; r++) X.w(r, k) *= R_scale;
	}
	for (int32_t k = 2; k <= 4; k++)
		for (int32_t r = 1; r <= LENRUL; r++) X.w(r, k) /= RULCON;
}

// Weights W(LENRUL, 4) and generators G(NDIM, LENRUL) of the degree-7 rule
// and its degree-5, 5 and 3 comparison rules.
void adaptRuleInit(int32_t NDIM, int32_t LENRUL, cAdaptArea& X) {
	for (int32_t r = 1; r <= LENRUL; r++) {
		for (int32_t i = 1; i <= NDIM; i++) X.g(i, r) = 0;
		for (int32_t k = 1; k <= 4; k++) X.w(r, k) = 0;
	}
	const double n   = NDIM;
	const double lp  = (double)0.85f;
	const double l3  = (double)0.4707f;
	const double l2  = 4 / (15 - 5 / l3);
	const double c3  = 3 * l3;
	double       l1, R_lastW;
	if (NDIM < 12) {
		l1      = 8 * l3 * (31 * l3 - 15) / ((3 * l3 - 1) * (5 * l3 - 3) * 35);
		R_lastW = 1 / (c3 * c3 * c3) / std::ldexp(1.0, NDIM);
	} else {
		l1 = (l3 * (15 - 21 * l2) + 35 * (n - 1) * (l2 - l3) / 9) / (l3 * (21 - 35 * l2) + 35 * (n - 1) * (l2 / l3 - 1) / 9);
		R_lastW = 1 / (4 * c3 * c3 * c3);
	}
	if (NDIM > 1) {
		X.w(5, 1) = (3 - 5 * l3) / (180 * (l2 - l3) * l2 * l2);
		X.w(5, 2) = X.w(5, 3) = 1 / ((6 * l2) * (6 * l2));
	}
	X.w(LENRUL, 1) = R_lastW;
	X.w(3, 1) = (15 - 21 * (l3 + l1) + 35 * l3 * l1) / (210 * l2 * (l2 - l3) * (l2 - l1)) - 2 * (n - 1) * X.w(5, 1);
	X.w(2, 1) = (15 - 21 * (l3 + l2) + 35 * l3 * l2) / (210 * l1 * (l1 - l3) * (l1 - l2));
	X.w(3, 2) = (3 - 5 * l1) / (30 * l2 * (l2 - l1)) - 2 * (n - 1) * X.w(5, 2);
	X.w(2, 2) = (3 - 5 * l2) / (30 * l1 * (l1 - l2));
	X.w(4, 3) = (3 - 5 * l2) / (30 * lp * (lp - l2));
	X.w(3, 3) = (3 - 5 * lp) / (30 * l2 * (l2 - lp)) - 2 * (n - 1) * X.w(5, 3);
	X.w(2, 4) = 1 / (6 * l1);
	// Generators (non-increasing coordinates, as the permutation stepper needs).
	X.g(1, 2) = std::sqrt(l1);
	X.g(1, 3) = std::sqrt(l2);
	X.g(1, 4) = std::sqrt(lp);
	if (NDIM > 1) X.g(1, 5) = X.g(2, 5) = std::sqrt(l2);
	if (NDIM < 12)
		for (int32_t i = 1; i <= NDIM; i++) X.g(i, LENRUL) = std::sqrt(l3);
	else
		X.g(1, LENRUL) = X.g(2, LENRUL) = std::sqrt(l3);
	double Ra_pts[6];
	adaptRulePoints(NDIM, LENRUL, Ra_pts);
	for (int32_t k = 1; k <= 4; k++) {
		double R_rest = 0;
		for (int32_t r = 2; r <= LENRUL; r++) R_rest += Ra_pts[r - 1] * X.w(r, k);
		X.w(1, k) = 1 - R_rest;
	}
	adaptNullRules(LENRUL, Ra_pts, X, 2);
}

// Sum of F over all sign changes and distinct permutations of the generator
// G (NDIM coordinates, non-increasing; restored on return).
double adaptSymmetricSum(int32_t S, const double* CENTER, const double* HWIDTH, double* Xp, double* G,
                         CubeIntegrandFn F, void* X_data) {
	double R_sum = 0;
	for (;;) {
		for (int32_t i = 0; i < S; i++) Xp[i] = CENTER[i] + G[i] * HWIDTH[i];
		double R_part = F(S, Xp, X_data);
		// Sign changes as a binary counter, first coordinate fastest.
		for (int32_t i = 0; i < S;) {
			G[i]  = -G[i];
			Xp[i] = CENTER[i] + G[i] * HWIDTH[i];
			if (G[i] < 0) {
				R_part += F(S, Xp, X_data);
				i = 0;
			} else {
				i++;
			}
		}
		R_sum += R_part;
		// Next distinct permutation (1-based indices in the comments' sense).
		int32_t i = 2;
		while (i <= S && !(G[i - 2] > G[i - 1])) i++;
		if (i > S) break;
		double  g = G[i - 1];
		int32_t N_x = i - 1, N_l = 0;
		for (int32_t l = 1; l <= (i - 1) / 2; l++) {
			double R_old = G[l - 1];
			G[l - 1]     = G[i - l - 1];
			G[i - l - 1] = R_old;
			if (R_old <= g) N_x--;
			if (G[l - 1] > g) N_l = l;
		}
		if (G[N_x - 1] <= g) N_x = N_l;
		G[i - 1]   = G[N_x - 1];
		G[N_x - 1] = g;
	}
	for (int32_t i = 0; i < S / 2; i++) std::swap(G[i], G[S - 1 - i]);
	return R_sum;
}

// Basic rule and error estimate over the region [A, B], summed over its
// mesh pieces of half-widths WIDTH.
void adaptRuleSum(cAdaptArea& X, const double* A, const double* B, const double* WIDTH, double* CENTER,
                  CubeIntegrandFn F, void* X_data, double& R_error, double& R_value) {
	int32_t n = X.N_dim;
	double  R_vol = 1;
	for (int32_t i = 0; i < n; i++) R_vol *= 2 * WIDTH[i];
	R_error = R_value = 0;
	for (int32_t i = 0; i < n; i++) CENTER[i] = A[i] + WIDTH[i];
	for (;;) {
		double Ra_s[4] = {0, 0, 0, 0};
		for (int32_t r = 1; r <= X.N_lenRule; r++) {
			double S_r = adaptSymmetricSum(n, CENTER, WIDTH, X.Ra_z, &X.g(1, r), F, X_data);
			for (int32_t k = 0; k < 4; k++) Ra_s[k] += X.w(r, k + 1) * S_r;
		}
		double R_err = std::sqrt(Ra_s[2] * Ra_s[2] + Ra_s[1] * Ra_s[1]);
		double R_cmp = std::sqrt(Ra_s[3] * Ra_s[3] + Ra_s[2] * Ra_s[2]);
		if (4 * R_err < R_cmp) R_err /= 2;
		if (2 * R_err > R_cmp) R_err = std::max(R_err, R_cmp);
		R_error += R_vol * R_err;
		R_value += R_vol * Ra_s[0];
		int32_t i = 0;
		for (; i < n; i++) {
			CENTER[i] += 2 * WIDTH[i];
			if (CENTER[i] < B[i]) break;
			CENTER[i] = A[i] + WIDTH[i];
		}
		if (i == n) break;
	}
}

// Fourth differences over the mesh pieces of [A, B]; picks the subdivision
// axis (rotated from the last one, moving only on a strictly larger
// difference) and counts the integrand calls.
void adaptDifferences(cAdaptArea& X, const double* A, const double* B, const double* WIDTH, CubeIntegrandFn F,
                      void* X_data, int32_t& DIVAXN, int32_t& DIFCLS) {
	int32_t n = X.N_dim;
	double* Z = X.Ra_z;
	double* DIF = X.Ra_dif;
	DIFCLS = 0;
	DIVAXN = DIVAXN % n + 1;
	if (n < 2) return;
	for (int32_t i = 0; i < n; i++) {
		DIF[i] = 0;
		Z[i]   = A[i] + WIDTH[i];
	}
	for (;;) {
		double c = F(n, Z, X_data);
		for (int32_t i = 0; i < n; i++) {
			double z = Z[i], h = WIDTH[i] / 5;
			Z[i]     = z - 4 * h;
			double f1 = F(n, Z, X_data);
			Z[i]      = z - 2 * h;
			double f2 = F(n, Z, X_data);
			Z[i]      = z + 2 * h;
			double f3 = F(n, Z, X_data);
			Z[i]      = z + 4 * h;
			double f4 = F(n, Z, X_data);
			Z[i]      = z;
			double R_del = 6 * c + f1 - 4 * f2 - 4 * f3 + f4;
			if (c + R_del / 8 != c) DIF[i] += std::fabs(R_del) * WIDTH[i];
		}
		DIFCLS += 4 * n + 1;
		int32_t i = 0;
		for (; i < n; i++) {
			Z[i] += 2 * WIDTH[i];
			if (Z[i] < B[i]) break;
			Z[i] = A[i] + WIDTH[i];
		}
		if (i == n) break;
	}
	for (int32_t i = 1; i <= n; i++)
		if (DIF[i - 1] > DIF[DIVAXN - 1]) DIVAXN = i;
}

// Places region POINTR in the max-heap PONTRS(1..SBRGNS) keyed by RGNERS:
// the current top sinks, a new region rises from position SBRGNS.
void adaptHeapInsert(int32_t POINTR, int32_t SBRGNS, cAdaptArea& X) {
	double  R_err = X.err(POINTR);
	int32_t N_pos;
	if ((int32_t)X.heap(1) == POINTR) {
		N_pos = 1;
		for (;;) {
			int32_t N_child = 2 * N_pos;
			if (N_child > SBRGNS) break;
			if (N_child < SBRGNS && X.err((int32_t)X.heap(N_child)) < X.err((int32_t)X.heap(N_child + 1))) N_child++;
			if (!(R_err < X.err((int32_t)X.heap(N_child)))) break;
			X.heap(N_pos) = X.heap(N_child);
			N_pos         = N_child;
		}
	} else {
		N_pos = SBRGNS;
		while (N_pos > 1) {
			int32_t N_parent = N_pos / 2;
			if (!(R_err > X.err((int32_t)X.heap(N_parent)))) break;
			X.heap(N_pos) = X.heap(N_parent);
			N_pos         = N_parent;
		}
	}
	X.heap(N_pos) = POINTR;
}

// Evaluates the region held in the current lower/upper/width/mesh arrays as
// region N_rgn, stores its corners and mesh, and places it in the heap.
void adaptAddRegion(cAdaptArea& X, int32_t N_rgn, int32_t SBRGNS, CubeIntegrandFn F, void* X_data) {
	double* CENTER = X.Ra_dif; // free while no differences are taken
	adaptRuleSum(X, X.Ra_lower, X.Ra_upper, X.Ra_width, CENTER, F, X_data, X.err(N_rgn), X.val(N_rgn));
	adaptHeapInsert(N_rgn, SBRGNS, X);
	for (int32_t i = 1; i <= X.N_dim; i++) {
		X.lowers(i, N_rgn) = X.Ra_lower[i - 1];
		X.uppers(i, N_rgn) = X.Ra_upper[i - 1];
		X.meshes(i, N_rgn) = X.Ra_mesh[i - 1];
	}
}

// A new integral: the starting mesh within MINCLS calls, then its regions.
void adaptStart(cAdaptArea& X, int32_t MINCLS, CubeIntegrandFn F, void* X_data, int32_t& SBRGNS, int32_t& FUNCLS) {
	int32_t n = X.N_dim;
	SBRGNS    = 0;
	for (int32_t i = 0; i < n; i++) {
		X.Ra_lower[i] = 0;
		X.Ra_mesh[i]  = 1;
		X.Ra_width[i] = 0.5;
		X.Ra_upper[i] = 1;
	}
	int32_t DIVAXN = 0, RGNCLS = X.N_ruleCls, NWRGNS = 1, DIFCLS;
	for (;;) {
		adaptDifferences(X, X.Ra_lower, X.Ra_upper, X.Ra_width, F, X_data, DIVAXN, DIFCLS);
		FUNCLS += DIFCLS;
		int32_t m = (int32_t)X.Ra_mesh[DIVAXN - 1];
		if (FUNCLS + RGNCLS * (m + 1) / m > MINCLS) break;
		RGNCLS                 = RGNCLS * (m + 1) / m;
		NWRGNS                 = NWRGNS * (m + 1) / m;
		X.Ra_mesh[DIVAXN - 1]  = m + 1;
		X.Ra_width[DIVAXN - 1] = 1.0 / (2 * (m + 1));
	}
	if (NWRGNS <= X.N_maxRgns)
		for (int32_t i = 0; i < n; i++) {
			X.Ra_upper[i] = X.Ra_lower[i] + 2 * X.Ra_width[i];
			X.Ra_mesh[i]  = 1;
		}
	for (;;) {
		SBRGNS++;
		adaptAddRegion(X, SBRGNS, SBRGNS, F, X_data);
		int32_t i = 0;
		for (; i < n; i++) {
			X.Ra_lower[i] = X.Ra_upper[i];
			X.Ra_upper[i] = X.Ra_lower[i] + 2 * X.Ra_width[i];
			if (X.Ra_lower[i] + X.Ra_width[i] < 1) break;
			X.Ra_lower[i] = 0;
			X.Ra_upper[i] = X.Ra_lower[i] + 2 * X.Ra_width[i];
		}
		if (i == n) break;
	}
	FUNCLS += SBRGNS * X.N_ruleCls;
}

// The adaptive loop: subdivides (or, without room, refines the mesh of) the
// region of largest error until the accuracy or the budget is reached.
void adaptBase(cAdaptArea& X, int32_t& MINCLS, int32_t MAXCLS, CubeIntegrandFn F, void* X_data, double ABSREQ,
               double RELREQ, double& ABSEST, double& FINEST, int32_t& SBRGNS, int32_t& INFORM) {
	int32_t n      = X.N_dim;
	int32_t FUNCLS = 0;
	INFORM         = 2;
	adaptRuleInit(n, X.N_lenRule, X);
	if (MINCLS >= 0) adaptStart(X, MINCLS, F, X_data, SBRGNS, FUNCLS);
	for (;;) {
		FINEST = ABSEST = 0;
		for (int32_t r = 1; r <= SBRGNS; r++) {
			FINEST += X.val(r);
			ABSEST += X.err(r);
		}
		if (!(ABSEST > std::max(ABSREQ, RELREQ * std::fabs(FINEST)) || FUNCLS < MINCLS)) {
			INFORM = 0;
			break;
		}
		int32_t N_top  = (int32_t)X.heap(1);
		int32_t RGNCLS = X.N_ruleCls;
		for (int32_t i = 1; i <= n; i++) {
			X.Ra_lower[i - 1] = X.lowers(i, N_top);
			X.Ra_upper[i - 1] = X.uppers(i, N_top);
			X.Ra_mesh[i - 1]  = X.meshes(i, N_top);
			X.Ra_width[i - 1] = (X.Ra_upper[i - 1] - X.Ra_lower[i - 1]) / (2 * X.Ra_mesh[i - 1]);
			RGNCLS *= (int32_t)X.Ra_mesh[i - 1];
		}
		int32_t DIVAXN = 0, DIFCLS;
		adaptDifferences(X, X.Ra_lower, X.Ra_upper, X.Ra_width, F, X_data, DIVAXN, DIFCLS);
		FUNCLS += DIFCLS;
		int32_t m = (int32_t)X.Ra_mesh[DIVAXN - 1];
		RGNCLS    = RGNCLS * (m + 1) / m;
		if (FUNCLS + RGNCLS > MAXCLS) {
			INFORM = 1;
			break;
		}
		bool   B_split = SBRGNS + 1 <= X.N_maxRgns;
		double R_oldUp = X.Ra_upper[DIVAXN - 1];
		if (B_split) {
			X.Ra_width[DIVAXN - 1] /= 2;
			X.Ra_upper[DIVAXN - 1] = X.Ra_lower[DIVAXN - 1] + 2 * X.Ra_width[DIVAXN - 1];
		} else {
			X.Ra_width[DIVAXN - 1] = X.Ra_width[DIVAXN - 1] * m / (m + 1);
			X.Ra_mesh[DIVAXN - 1]  = m + 1;
		}
		FUNCLS += RGNCLS;
		adaptAddRegion(X, N_top, SBRGNS, F, X_data);
		if (B_split) {
			// The new region runs from the cut to the old upper corner.
			X.Ra_lower[DIVAXN - 1] = X.Ra_upper[DIVAXN - 1];
			X.Ra_upper[DIVAXN - 1] = R_oldUp;
			SBRGNS++;
			adaptAddRegion(X, SBRGNS, SBRGNS, F, X_data);
		}
	}
	MINCLS = FUNCLS;
}

} // namespace

void adaptIntegrate(int32_t* NDIM, int32_t* MINCLS, int32_t* MAXCLS, CubeIntegrandFn FUNCTN, void* X_data,
                    double* ABSREQ, double* RELREQ, double* WORK, double* ABSEST, double* FINEST, int32_t* INFORM) {
	int32_t n = *NDIM, N_lenRule = 6, N_ruleCls;
	if (n == 1) {
		N_lenRule = 5;
		N_ruleCls = 9;
	} else if (n < 12) {
		N_ruleCls = (1 << n) + 2 * n * (n + 2) + 1;
	} else {
		N_ruleCls = 1 + 2 * n * (1 + 2 * n);
	}
	if (N_ADAPT_WORK < N_lenRule * (n + 4) + 10 * n + 3 || N_ruleCls > *MAXCLS || *MINCLS > *MAXCLS) {
		*INFORM = 2;
		*MINCLS = N_ruleCls;
		return;
	}
	cAdaptArea X;
	X.N_dim     = n;
	X.N_lenRule = N_lenRule;
	X.N_ruleCls = N_ruleCls;
	X.N_maxRgns = (N_ADAPT_WORK - N_lenRule * (n + 4) - 7 * n) / (3 * n + 3);
	partitionWork(WORK, X);
	// The last entry keeps the number of subregions for a continuation.
	int32_t N_sbrgns = (*MINCLS < 0) ? (int32_t)WORK[N_ADAPT_WORK - 1] : 0;
	adaptBase(X, *MINCLS, *MAXCLS, FUNCTN, X_data, *ABSREQ, *RELREQ, *ABSEST, *FINEST, N_sbrgns, *INFORM);
	WORK[N_ADAPT_WORK - 1] = N_sbrgns;
}

namespace {

typedef int32_t (*ProbInitFn)(int32_t N, const double* LOWER, const double* UPPER, const int32_t* INFIN,
                              const double* CORREL, cMvnAdaptWorkspace& W, double& D, double& E);

// The common frame of sadmvn_ and adaptTProb: closed forms for at most one
// (normal: two) variables left, else the cubature, continued until the
// estimate meets the request or the budget is spent.
void adaptiveProb(int32_t N, int32_t N_nu, const double* LOWER, const double* UPPER, const int32_t* INFIN,
                  const double* CORREL, int32_t MAXPTS, double ABSEPS, double RELEPS, double* ERROR, double* VALUE,
                  int32_t* INFORM, ProbInitFn init, CubeIntegrandFn F) {
	cMvnAdaptWorkspace W(N);
	W.N_nu = N_nu;
	double  D, E;
	int32_t M = N - init(N, LOWER, UPPER, INFIN, CORREL, W, D, E);
	*INFORM   = 0;
	if (M == 0) {
		*VALUE = 1;
		*ERROR = 0;
		return;
	}
	if (M == 1) {
		*VALUE = E - D;
		*ERROR = R_ONE_VAR_ERROR;
		return;
	}
	M--;
	int32_t RULCLS = 1, N_zero = 0;
	adaptIntegrate(&M, &RULCLS, &N_zero, F, &W, &ABSEPS, &RELEPS, W.work(), ERROR, VALUE, INFORM);
	int32_t MAXCLS = std::min(10 * RULCLS, MAXPTS), TOTCLS = 0;
	if (MAXCLS < RULCLS) {
		// Not one rule application within the budget: no estimate at all,
		// rather than the caller's preset VALUE passed off as one.
		*INFORM = 2;
		*VALUE  = 0;
		*ERROR  = 1;
		return;
	}
	adaptIntegrate(&M, &TOTCLS, &MAXCLS, F, &W, &ABSEPS, &RELEPS, W.work(), ERROR, VALUE, INFORM);
	auto met = [&]() { return *ERROR <= std::max(ABSEPS, RELEPS * std::fabs(*VALUE)); };
	if (met()) return;
	// The budget is tested before every continuation, so the calls never
	// exceed MAXPTS.
	while (MAXPTS - TOTCLS > 2 * RULCLS) {
		double OLDVAL = *VALUE;
		MAXCLS        = std::max(2 * RULCLS, std::min(3 * MAXCLS / 2, MAXPTS - TOTCLS));
		int32_t NEWCLS = -1;
		adaptIntegrate(&M, &NEWCLS, &MAXCLS, F, &W, &ABSEPS, &RELEPS, W.work(), ERROR, VALUE, INFORM);
		TOTCLS += NEWCLS;
		// The cubature's estimate covers the whole integral (the subregions
		// carry over from call to call), so it is kept as it is: shrunk by
		// sqrt(RULCLS / TOTCLS), as if the calls were independent samples,
		// it fell up to 36 times below the actual error with five and six
		// variables while the status said the request was met.
		*ERROR = std::fabs(*VALUE - OLDVAL) + *ERROR;
		if (met()) {
			*INFORM = 0;
			return;
		}
	}
	// The last cubature call may have met its own request while the estimate
	// with the change of the continuation does not: the budget is spent.
	*INFORM = 1;
}

} // namespace

void sadmvn_(int32_t* N, double* LOWER, double* UPPER, int32_t* INFIN, double* CORREL, int32_t* MAXPTS,
             double* ABSEPS, double* RELEPS, double* ERROR, double* VALUE, int32_t* INFORM) {
	if (*N < 1 || *N > 100) {
		*INFORM = 2;
		*VALUE  = 0;
		*ERROR  = 1;
		return;
	}
	adaptiveProb(*N, 0, LOWER, UPPER, INFIN, CORREL, *MAXPTS, *ABSEPS, *RELEPS, ERROR, VALUE, INFORM, mvnInit,
	             mvnIntegrand);
}

void adaptTProb(int32_t* N, int32_t* NU, double* LOWER, double* UPPER, int32_t* INFIN, double* CORREL,
                int32_t* MAXPTS, double* ABSEPS, double* RELEPS, double* ERROR, double* VALUE, int32_t* INFORM) {
	if (*N < 1 || *N > 20) {
		*INFORM = 2;
		*VALUE  = 0;
		*ERROR  = 1;
		return;
	}
	adaptiveProb(*N, *NU, LOWER, UPPER, INFIN, CORREL, *MAXPTS, *ABSEPS, *RELEPS, ERROR, VALUE, INFORM, mvtaInit,
	             mvtaIntegrand);
}

double pmnorm(const double* Ra_u, uint32_t n, double** Ra_sigma, const double* Ra_mean) {
	cAlignedArray<double>  Ra_lower(n), Ra_upper(n), Ra_correl((size_t)n * (n > 0 ? n - 1 : 0) / 2);
	cAlignedArray<double>  Ra_scale(n);
	cAlignedArray<int32_t> Na_infin(n);
	for (uint32_t i = 0; i < n; i++) {
		Ra_lower[i] = -INFINITY;
		Ra_scale[i] = 1 / std::sqrt(Ra_sigma[i][i]);
		Ra_upper[i] = (Ra_u[i] - (Ra_mean ? Ra_mean[i] : 0)) * Ra_scale[i];
		// (-inf, UPPER] for every coordinate, however low the bound: a very low
		// bound makes the probability tiny, it must not drop the coordinate.
		Na_infin[i] = 0;
	}
	size_t N_pos = 0;
	for (uint32_t i = 1; i < n; i++)
		for (uint32_t j = 0; j < i; j++) Ra_correl[N_pos++] = Ra_sigma[i][j] * Ra_scale[i] * Ra_scale[j];
	int32_t N = (int32_t)n, MAXPTS = 2000 * N, INFORM = 0;
	double  ABSEPS = 5e-7, RELEPS = 1e-5, ERROR = 1e-6, VALUE = 1e-6;
	sadmvn_(&N, Ra_lower.data(), Ra_upper.data(), Na_infin.data(), Ra_correl.data(), &MAXPTS, &ABSEPS, &RELEPS,
	        &ERROR, &VALUE, &INFORM);
	// Its caller reports 1 - P: a failure must not read as a probability.
	return INFORM <= 1 ? VALUE : NAN;
}

double normCdfHart(double z) {
	double x = std::fabs(z), P = 0;
	if (x <= 37) {
		double R_e = std::exp(-x * x / 2);
		if (x < 7.071067811865475) {
			double R_num = Ra_hartNumer[6], R_den = Ra_hartDenom[7];
			for (int32_t i = 5; i >= 0; i--) R_num = R_num * x + Ra_hartNumer[i];
			for (int32_t i = 6; i >= 0; i--) R_den = R_den * x + Ra_hartDenom[i];
			P = R_e * R_num / R_den;
		} else {
			P = R_e / (x + 1 / (x + 2 / (x + 3 / (x + 4 / (x + 0.65))))) / 2.506628274631001;
		}
	}
	return z > 0 ? 1 - P : P;
}

double adaptBvnUpper(double h, double k, double r) {
	int32_t N_rule = std::fabs(r) < 0.30000001192092896 ? 0 : std::fabs(r) < 0.75 ? 1 : 2;
	int32_t N_pts  = N_rule == 0 ? 3 : N_rule == 1 ? 6 : 10;
	const double* x = Ra_gaussLegendreX[N_rule];
	const double* w = Ra_gaussLegendreW[N_rule];
	double hk = h * k, bvn = 0;
	if (std::fabs(r) < 0.925000011920929) {
		double hs = (h * h + k * k) / 2, asr = std::asin(r);
		for (int32_t i = 0; i < N_pts; i++) {
			double sn = std::sin(asr * (x[i] + 1) / 2);
			bvn += w[i] * std::exp((sn * hk - hs) / (1 - sn * sn));
			sn = std::sin(asr * (1 - x[i]) / 2);
			bvn += w[i] * std::exp((sn * hk - hs) / (1 - sn * sn));
		}
		return bvn * asr / (2 * R_TWOPI) + normCdfHart(-h) * normCdfHart(-k);
	}
	if (r < 0) {
		k  = -k;
		hk = -hk;
	}
	if (std::fabs(r) < 1) {
		double as = (1 - r) * (1 + r), a = std::sqrt(as), bs = (h - k) * (h - k);
		double c = (4 - hk) / 8, d = (12 - hk) / 16;
		bvn = a * std::exp(-(bs / as + hk) / 2) * (1 - c * (bs - as) * (1 - d * bs / 5) / 3 + c * d * as * as / 5);
		if (hk > -160) {
			double b = std::sqrt(bs);
			bvn -= std::exp(-hk / 2) * std::sqrt(R_TWOPI) * normCdfHart(-b / a) * b * (1 - c * bs * (1 - d * bs / 5) / 3);
		}
		a /= 2;
		for (int32_t i = 0; i < N_pts; i++) {
			double xs = (a * (x[i] + 1)) * (a * (x[i] + 1)), rs = std::sqrt(1 - xs);
			bvn += a * w[i] *
			       (std::exp(-bs / (2 * xs) - hk / (1 + rs)) / rs - std::exp(-(bs / xs + hk) / 2) * (1 + c * xs * (1 + d * xs)));
			xs = as * (1 - x[i]) * (1 - x[i]) / 4;
			rs = std::sqrt(1 - xs);
			// The two exponentials in one, as in bvnUpper.
			double e = -(bs / xs + hk) / 2;
			bvn += a * w[i] * (std::exp(e - hk * (1 - rs) / (2 * (1 + rs))) / rs - std::exp(e) * (1 + c * xs * (1 + d * xs)));
		}
		bvn = -bvn / R_TWOPI;
	}
	if (r > 0) return bvn + normCdfHart(-std::max(h, k));
	return -bvn + std::max(0.0, normCdfHart(-h) - normCdfHart(-k));
}

double adaptBvnProb(const double* L, const double* U, const int32_t* INFIN, double r) {
	return bivariateBoxFromUpper(adaptBvnUpper, L, U, INFIN, r, 0.0);
}

double adaptTCdf(int32_t nu, double t) {
	// The lattice rule's t distribution function, but without its normal
	// branch: below one degree of freedom the even-degree form stands.
	if (nu >= 1) return tCdf(nu, t);
	return std::max((1 + t / std::sqrt(nu + t * t)) / 2, 0.0);
}

double tInvDensity(int32_t nu, double t) {
	if (nu == 1) return R_PI * (1 + t * t);
	if (nu == 2) return std::pow(2 + t * t, 1.5);
	return std::pow(1 + t * t / nu, (nu + 1) / 2.0) / tDensityConst(nu);
}

double tQuantile(int32_t nu, double p) {
	if (p <= 0 || p >= 1) {
		double R_t = std::sqrt(nu / std::pow(2e-16 * std::sqrt(R_TWOPI * nu), 2.0 / nu));
		return p < 0.5 ? -R_t : R_t;
	}
	if (nu == 1) return std::tan(R_PI * (2 * p - 1) / 2);
	if (nu == 2) return (2 * p - 1) / std::sqrt(2 * p * (1 - p));
	double t = hillTQuantile(nu, 2 * std::min(p, 1 - p));
	if (p < 0.5) t = -t;
	if (t != 0) {
		// One Halley step on P(T <= t) = p.
		double R_del = p - adaptTCdf(nu, t);
		t += 2 * R_del / (2 / tInvDensity(nu, t) - (nu + 1) * R_del / (t + nu / t));
	}
	return t;
}

int32_t intPower(int32_t x, int32_t n) {
	if (n == 0 || x == 1) return 1;
	if (n < 0) {
		if (x == -1) return (n % 2 == 0) ? 1 : -1;
		return 0;
	}
	int32_t N_res = 1;
	for (;;) {
		if (n & 1) N_res *= x;
		n >>= 1;
		if (!n) break;
		x *= x;
	}
	return N_res;
}
