// Multivariate normal and t probabilities by separation of variables and a
// randomised lattice rule (Genz and Bretz); the univariate and bivariate
// functions beneath them.  Inside this file the arrays of the working state
// are 1-based (entry 0 unused), as the algorithm is written.
#include "stat/mvn.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "utils/random.h"

namespace {

const double R_PI     = 3.141592653589793;
const double R_TWO_PI = 6.283185307179586;
// -log(sqrt(2/pi)), the log constant of the chi density.
const double R_LOG_CHI = 0.22579135264472744;

// Working state of one mvtProb call, sized to its N.
struct cMvtWorkspace {
	int32_t                N_nd     = 0;
	int32_t                N_nu     = 0;
	double                 R_sqrtNu = 0;
	cAlignedArray<double>  Ra_a, Ra_b, Ra_dl, Ra_y, Ra_cov;
	cAlignedArray<int32_t> Na_infi;
	cChiQuantileCache      X_chi;
	explicit cMvtWorkspace(int32_t N_n)
	    : Ra_a(N_n + 1), Ra_b(N_n + 1), Ra_dl(N_n + 1), Ra_y(N_n + 1),
	      Ra_cov((size_t)N_n * (N_n + 1) / 2 + 1), Na_infi(N_n + 1) {}
	// Entry (i, j), j <= i, of the packed lower triangle.
	double& cov(int32_t i, int32_t j) { return Ra_cov[j + (size_t)i * (i - 1) / 2]; }
};

// Horner evaluation of the 8 coefficients Ra_c (lowest power first) at R_r.
double poly8(const double* Ra_c, double R_r) {
	double R_s = Ra_c[7];
	for (int i = 6; i >= 0; i--) R_s = R_s * R_r + Ra_c[i];
	return R_s;
}

void swapInts(int32_t* N_x, int32_t* N_y) {
	int32_t N_t = *N_x;
	*N_x        = *N_y;
	*N_y        = N_t;
}

// Exchanges variables p < q of the limits, shifts, codes and packed factor.
void mvtSwapVars(int32_t p, int32_t q, cMvtWorkspace& W, int32_t N_n) {
	swapReals(&W.Ra_a[p], &W.Ra_a[q]);
	swapReals(&W.Ra_b[p], &W.Ra_b[q]);
	swapReals(&W.Ra_dl[p], &W.Ra_dl[q]);
	swapInts(&W.Na_infi[p], &W.Na_infi[q]);
	swapReals(&W.cov(p, p), &W.cov(q, q));
	for (int32_t j = 1; j < p; j++) swapReals(&W.cov(p, j), &W.cov(q, j));
	for (int32_t i = p + 1; i < q; i++) swapReals(&W.cov(i, p), &W.cov(q, i));
	for (int32_t i = q + 1; i <= N_n; i++) swapReals(&W.cov(i, p), &W.cov(i, q));
}

// Copies the problem into the working state and moves the doubly infinite
// variables last.
void mvtLoadLimits(int32_t N_n, const double* Ra_lower, const double* Ra_upper, const double* Ra_delta,
                   const double* Ra_correl, const int32_t* Na_infin, cMvtWorkspace& W) {
	W.N_nd         = N_n;
	int32_t N_corr = 0;
	for (int32_t i = 1; i <= N_n; i++) {
		W.Na_infi[i] = Na_infin[i - 1];
		if (W.Na_infi[i] < 0) {
			W.N_nd--;
		} else {
			if (W.Na_infi[i] != 0) W.Ra_a[i] = Ra_lower[i - 1];
			if (W.Na_infi[i] != 1) W.Ra_b[i] = Ra_upper[i - 1];
			W.Ra_dl[i] = Ra_delta[i - 1];
		}
		for (int32_t j = 1; j < i; j++) W.cov(i, j) = Ra_correl[N_corr++];
		W.cov(i, i) = 1;
	}
	if (W.N_nd <= 0) return;
	for (int32_t i = N_n; i > W.N_nd; i--) {
		if (W.Na_infi[i] < 0) continue;
		for (int32_t j = 1; j < i; j++)
			if (W.Na_infi[j] < 0) {
				mvtSwapVars(j, i, W, N_n);
				break;
			}
	}
}

// Step a of the sort: among variables i..N_last, the one of smallest
// conditional probability given the expected values Y(1..i-1).
struct cPivot {
	int32_t N_j   = 0;
	double  R_a   = 0, R_b = 0, R_p = 1, R_c = 0;
};
cPivot mvtChoosePivot(int32_t i, int32_t N_last, double R_eps, cMvtWorkspace& W) {
	cPivot X;
	X.N_j = i;
	for (int32_t j = i; j <= N_last; j++) {
		if (!(W.cov(j, j) > R_eps)) continue;
		double R_s = std::sqrt(W.cov(j, j));
		double R_m = W.Ra_dl[j];
		for (int32_t k = 1; k < i; k++) R_m += W.cov(j, k) * W.Ra_y[k];
		double R_a = (W.Ra_a[j] - R_m) / R_s, R_b = (W.Ra_b[j] - R_m) / R_s, R_d, R_e;
		limitProbs(R_a, R_b, W.Na_infi[j], &R_d, &R_e);
		if (X.R_p >= R_e - R_d) {
			X.N_j = j;
			X.R_a = R_a;
			X.R_b = R_b;
			X.R_p = R_e - R_d;
			X.R_c = R_s;
		}
	}
	return X;
}

// Step d: column i of the factor, the expected value of variable i, and the
// scaling of row i and of its limits by the diagonal c > 0.
void mvtFactorColumn(int32_t i, const cPivot& X, double R_eps, cMvtWorkspace& W) {
	double R_c = X.R_c;
	for (int32_t l = i + 1; l <= W.N_nd; l++) {
		W.cov(l, i) /= R_c;
		for (int32_t k = i + 1; k <= l; k++) W.cov(l, k) -= W.cov(l, i) * W.cov(k, i);
	}
	int32_t N_code = W.Na_infi[i];
	if (X.R_p > R_eps) {
		double R_y = 0;
		if (N_code != 0) R_y = tDensityIntegrand(0, X.R_a);
		if (N_code != 1) R_y -= tDensityIntegrand(0, X.R_b);
		W.Ra_y[i] = R_y / X.R_p;
	} else if (N_code == 0) {
		W.Ra_y[i] = X.R_b;
	} else if (N_code == 1) {
		W.Ra_y[i] = X.R_a;
	} else {
		W.Ra_y[i] = (X.R_a + X.R_b) / 2;
	}
	for (int32_t j = 1; j <= i; j++) W.cov(i, j) /= R_c;
	W.Ra_a[i] /= R_c;
	W.Ra_b[i] /= R_c;
	W.Ra_dl[i] /= R_c;
}

// Moves variable i up to position l < i: its factor row and limits travel
// past the rows l..i-1.
void mvtMoveUp(int32_t i, int32_t l, cMvtWorkspace& W) {
	for (int32_t k = i - 1; k >= l; k--) {
		for (int32_t m = 1; m <= k; m++) swapReals(&W.cov(k, m), &W.cov(k + 1, m));
		swapReals(&W.Ra_a[k], &W.Ra_a[k + 1]);
		swapReals(&W.Ra_b[k], &W.Ra_b[k + 1]);
		swapReals(&W.Ra_dl[k], &W.Ra_dl[k + 1]);
		swapInts(&W.Na_infi[k], &W.Na_infi[k + 1]);
	}
}

// Step e: variable i has no variance left of its own; its limits are
// expressed in the last earlier variable it depends on, and it joins that
// variable's group.
void mvtSingularRow(int32_t i, double R_eps, cMvtWorkspace& W) {
	for (int32_t l = i + 1; l <= W.N_nd; l++) W.cov(l, i) = 0;
	for (int32_t j = i - 1; j >= 1; j--) {
		double R_lead = W.cov(i, j);
		if (!(std::fabs(R_lead) > R_eps)) {
			W.cov(i, j) = 0;
			continue;
		}
		W.Ra_a[i] /= R_lead;
		W.Ra_b[i] /= R_lead;
		W.Ra_dl[i] /= R_lead;
		if (R_lead < 0) {
			swapReals(&W.Ra_a[i], &W.Ra_b[i]);
			if (W.Na_infi[i] != 2) W.Na_infi[i] = 1 - W.Na_infi[i];
		}
		for (int32_t l = 1; l <= j; l++) W.cov(i, l) /= R_lead;
		for (int32_t l = j + 1; l < i; l++)
			if (W.cov(l, j + 1) > 0) {
				mvtMoveUp(i, l, W);
				break;
			}
		break;
	}
	W.Ra_y[i] = 0;
}

// Reordering (pivoting always on) and Cholesky factor; returns the status.
int32_t mvtSortLimits(int32_t N_n, const double* Ra_lower, const double* Ra_upper, const double* Ra_delta,
                      const double* Ra_correl, const int32_t* Na_infin, cMvtWorkspace& W) {
	int32_t N_inform = MVT_OK;
	mvtLoadLimits(N_n, Ra_lower, Ra_upper, Ra_delta, Ra_correl, Na_infin, W);
	for (int32_t i = 1; i <= W.N_nd; i++) {
		double R_eps = i * 1e-10;
		cPivot X     = mvtChoosePivot(i, W.N_nd, R_eps, W);
		if (X.N_j > i) mvtSwapVars(i, X.N_j, W, N_n);
		if (W.cov(i, i) < -R_eps) N_inform = MVT_NOT_PSD;
		W.cov(i, i) = X.R_c;
		if (X.R_c > 0)
			mvtFactorColumn(i, X, R_eps, W);
		else
			mvtSingularRow(i, R_eps, W);
	}
	return N_inform;
}

// One-variable probability of [A(1), B(1)] (codes as usual) without shift.
double mvtOneVariable(int32_t N_nu, int32_t N_code, double R_a, double R_b) {
	double R_v = 1;
	if (N_code != 1) R_v = tCdf(N_nu, R_b);
	if (N_code != 0) R_v -= tCdf(N_nu, R_a);
	return std::max(R_v, 0.0);
}

// Two variables: the bivariate closed form, or for a singular pair the one
// variable of the intersected limits.
void mvtTwoVariables(cMvtWorkspace& W, double* R_value, double* R_error) {
	double*  A    = W.Ra_a.data();
	double*  B    = W.Ra_b.data();
	int32_t* INFI = W.Na_infi.data();
	for (int32_t i = 1; i <= 2; i++) {
		if (INFI[i] != 0) A[i] -= W.Ra_dl[i];
		if (INFI[i] != 1) B[i] -= W.Ra_dl[i];
	}
	if (std::fabs(W.Ra_cov[3]) > 0) {
		double R_r = std::sqrt(1 + W.Ra_cov[2] * W.Ra_cov[2]);
		if (INFI[2] != 0) A[2] /= R_r;
		if (INFI[2] != 1) B[2] /= R_r;
		W.Ra_cov[2] /= R_r;
		*R_value = bvtProb(W.N_nu, A + 1, B + 1, INFI + 1, W.Ra_cov[2]);
		*R_error = 1e-15;
		return;
	}
	if (INFI[1] != 0) {
		if (INFI[2] != 0) A[1] = std::max(A[1], A[2]);
	} else if (INFI[2] != 0) {
		A[1] = A[2];
	}
	if (INFI[1] != 1) {
		if (INFI[2] != 1) B[1] = std::min(B[1], B[2]);
	} else if (INFI[2] != 1) {
		B[1] = B[2];
	}
	if (INFI[1] != INFI[2]) INFI[1] = 2;
	*R_value = mvtOneVariable(W.N_nu, INFI[1], A[1], B[1]);
	*R_error = 2e-16;
}

// Closed forms for no, one or two variables left; otherwise fixes the number
// of lattice dimensions.
void mvtSpecialCases(cMvtWorkspace& W, double* R_value, double* R_error, int32_t N_inform) {
	int32_t N_nd = W.N_nd;
	bool    B_central = W.N_nu < 1;
	if (N_inform > 0) {
		*R_value = 0;
		*R_error = 1;
	} else if (N_nd == 0) {
		*R_value = 1;
		*R_error = 0;
	} else if (N_nd == 1 && (B_central || W.Ra_dl[1] == 0)) {
		*R_value = mvtOneVariable(W.N_nu, W.Na_infi[1], W.Ra_a[1] - W.Ra_dl[1], W.Ra_b[1] - W.Ra_dl[1]);
		*R_error = 2e-16;
		W.N_nd   = 0;
	} else if (N_nd == 2 && (B_central || std::fabs(W.Ra_dl[1]) + std::fabs(W.Ra_dl[2]) == 0)) {
		mvtTwoVariables(W, R_value, R_error);
		W.N_nd = 0;
	} else if (W.N_nu > 0) {
		W.R_sqrtNu = std::sqrt((double)W.N_nu);
	} else {
		W.N_nd--;
	}
}

// Product of the conditional probabilities at the point W(1..) of the unit
// cube, the limits scaled by R_r (the chi variable of a t problem).
double mvtCondProduct(int32_t N_n, const double* Ra_w, double R_r, cMvtWorkspace& W) {
	double  R_value = 1, R_lo = 0, R_hi = 0;
	bool    B_lo = false, B_hi = false;
	int32_t N_ny = 0;
	for (int32_t i = 1; i <= N_n; i++) {
		double R_m = W.Ra_dl[i];
		for (int32_t j = 1; j <= std::min(i - 1, N_ny); j++) R_m += W.cov(i, j) * W.Ra_y[j];
		if (W.Na_infi[i] != 0) {
			double R_t = R_r * W.Ra_a[i] - R_m;
			R_lo       = B_lo ? std::max(R_lo, R_t) : R_t;
			B_lo       = true;
		}
		if (W.Na_infi[i] != 1) {
			double R_t = R_r * W.Ra_b[i] - R_m;
			R_hi       = B_hi ? std::min(R_hi, R_t) : R_t;
			B_hi       = true;
		}
		// A group closes at its last variable: the next row has a diagonal of its own.
		if (i == N_n || W.cov(i + 1, N_ny + 2) > 0) {
			double R_d, R_e;
			limitProbs(R_lo, R_hi, 2 * (int32_t)B_lo + (int32_t)B_hi - 1, &R_d, &R_e);
			if (R_d >= R_e) return 0;
			R_value *= R_e - R_d;
			N_ny++;
			if (i < N_n) W.Ra_y[N_ny] = normQuantile(R_d + Ra_w[N_ny] * (R_e - R_d));
			B_lo = B_hi = false;
		}
	}
	return R_value;
}

// FUNSUB of mvtProb; Ra_x is 0-based, W(k) = Ra_x[k - 1].
void mvtIntegrand(int32_t N_dim, const double* Ra_x, int32_t N_f, double* Ra_fs, void* X_ctx) {
	cMvtWorkspace& W  = *(cMvtWorkspace*)X_ctx;
	const double*  Ra_w = Ra_x - 1;
	if (W.N_nu <= 0) {
		Ra_fs[0] = mvtCondProduct(N_dim + 1, Ra_w, 1.0, W);
	} else {
		double R_r = chiQuantile(W.N_nu, Ra_w[N_dim], W.X_chi) / W.R_sqrtNu;
		Ra_fs[0]   = mvtCondProduct(N_dim, Ra_w, R_r, W);
	}
}

// Lattice generator vector VK(1..N_dim) for lattice size index N_np.
void latticeGenerators(int32_t N_dim, int32_t N_np, double* Ra_vk) {
	double R_prime = Na_latticeSize[N_np - 1];
	Ra_vk[1]       = 1 / R_prime;
	double R_g     = 1;
	double R_coef  = N_dim >= 2 ? Na_korobovGen[N_np - 1][std::min(N_dim - 1, 99) - 1] : 0;
	for (int32_t i = 2; i <= N_dim; i++) {
		if (i <= LATTICE_N_DIMS) {
			R_g      = realMod(R_coef * R_g, R_prime);
			Ra_vk[i] = R_g * Ra_vk[1];
		} else {
			Ra_vk[i] = std::trunc(R_prime * std::pow(2.0, (double)(i - 100) / (N_dim - 99)));
			Ra_vk[i] = realMod(Ra_vk[i] / R_prime, 1);
		}
	}
}

} // namespace

// ---------------------------------------------------------------------------
// Univariate and bivariate functions

double realMod(double R_a, double R_p) { return R_a - R_p * std::trunc(R_a / R_p); }

void swapReals(double* R_x, double* R_y) {
	double R_t = *R_x;
	*R_x       = *R_y;
	*R_y       = R_t;
}

double normCdf(double R_z) {
	double R_x = std::fabs(R_z) / 1.4142135623730951;
	double R_p = 0;
	if (R_x <= 100) {
		double R_t = (8 * R_x - 30) / (4 * R_x + 15);
		double R_bm = 0, R_b = 0, R_bp = 0;
		for (int i = 24; i >= 0; i--) {
			R_bp = R_b;
			R_b  = R_bm;
			R_bm = R_t * R_b - R_bp + Ra_schonfelder[i];
		}
		R_p = std::exp(-R_x * R_x) * (R_bm - R_bp) / 4;
	}
	return R_z > 0 ? 1 - R_p : R_p;
}

double normQuantile(double R_p) {
	double R_q = (2 * R_p - 1) / 2;
	if (std::fabs(R_q) <= 0.425) {
		double R_r = 0.180625 - R_q * R_q;
		return R_q * poly8(Ra_as241Num[0], R_r) / poly8(Ra_as241Den[0], R_r);
	}
	double R_r = std::min(R_p, 1 - R_p), R_v;
	if (R_r > 0) {
		R_r = std::sqrt(-std::log(R_r));
		int N_region = R_r <= 5 ? 1 : 2;
		R_r -= N_region == 1 ? 1.6 : 5.0;
		R_v = poly8(Ra_as241Num[N_region], R_r) / poly8(Ra_as241Den[N_region], R_r);
	} else {
		R_v = 9;
	}
	return R_q < 0 ? -R_v : R_v;
}

double tCdf(int32_t N_nu, double R_t) {
	if (N_nu < 1) return normCdf(R_t);
	if (N_nu == 1) return (1 + 2 * std::atan(R_t) / R_PI) / 2;
	if (N_nu == 2) return (1 + R_t / std::sqrt(2 + R_t * R_t)) / 2;
	double R_c = N_nu / (N_nu + R_t * R_t), R_s = 1, R_v;
	for (int32_t j = N_nu - 2; j >= 2; j -= 2) R_s = 1 + (j - 1) * R_c * R_s / j;
	if (N_nu % 2 == 1) {
		double R_u = R_t / std::sqrt((double)N_nu);
		R_v        = (1 + 2 * (std::atan(R_u) + R_u * R_c * R_s) / R_PI) / 2;
	} else {
		R_v = (1 + R_s * R_t / std::sqrt(N_nu + R_t * R_t)) / 2;
	}
	return R_v < 0 ? 0 : R_v;
}

double tDensityIntegrand(int32_t N_nu, double R_x) {
	if (N_nu <= 0) return std::fabs(R_x) < 10 ? std::exp(-R_x * R_x / 2) / 2.506628274631001 : 0;
	double R_k = 1 / std::sqrt((double)N_nu);
	for (int32_t i = N_nu - 2; i >= 1; i -= 2) R_k = R_k * (i + 1) / i;
	R_k = N_nu % 2 == 0 ? R_k / 2 : R_k / R_PI;
	return R_k / std::pow(std::sqrt(1 + R_x * R_x / N_nu), N_nu + 1);
}

double chiQuantileStep(double R_logK, int32_t N_nu, double R_p, double R_r) {
	double R_s = R_r * R_r, R_chi;
	if (N_nu < 2) {
		R_chi = 2 * normCdf(-R_r);
	} else if (N_nu < 100) {
		double R_g = 1;
		for (int32_t i = N_nu - 2; i >= 2; i -= 2) R_g = 1 + R_s * R_g / i;
		R_s /= 2;
		if (N_nu % 2 == 0)
			R_chi = std::exp(std::log(R_g) - R_s);
		else
			R_chi = std::exp(std::log(R_r * R_g) - R_LOG_CHI - R_s) + 2 * normCdf(-R_r);
	} else {
		R_s /= 2;
		double R_al = N_nu / 2.0;
		R_chi = std::exp(-R_s + R_al * std::log(R_s) + R_logK + (N_nu - 2) * std::log(2.0) / 2);
		if (R_al + 1 > R_s) {
			// Incomplete gamma series.
			double R_d = R_chi;
			for (int i = 1; i <= 1000; i++) {
				R_d = R_d * R_s / (R_al + i);
				R_chi += R_d;
				if (std::fabs(R_d * R_s / (R_al + i + 1 - R_s)) < 1e-14) break;
			}
			R_chi = 1 - R_chi / R_al;
		} else {
			// Incomplete gamma continued fraction.
			double R_b = R_s + 1 - R_al, R_c = 1e14, R_e = R_b;
			R_chi /= R_b;
			for (int i = 1; i <= 250; i++) {
				double R_a = i * (R_al - i);
				R_b += 2;
				R_c = R_b + R_a / R_c;
				if (R_c == 0) R_c = 1e-14;
				R_e = R_b + R_a / R_e;
				if (R_e == 0) R_e = 1e-14;
				R_chi *= R_c / R_e;
				if (std::fabs(R_c / R_e - 1) < 1e-14) break;
			}
		}
	}
	double R_delta = (R_p - R_chi) / std::exp(R_logK + (N_nu - 1) * std::log(R_r) - R_s);
	return R_r - R_delta * (1 - R_delta * (R_r - (N_nu - 1) / R_r) / 2);
}

double chiQuantile(int32_t N_nu, double R_p, cChiQuantileCache& X_cache) {
	if (N_nu <= 1) return -normQuantile(R_p / 2);
	if (R_p >= 1) return 0;
	if (N_nu == 2) return std::sqrt(-2 * std::log(R_p));
	if (N_nu != X_cache.N_nu) {
		X_cache.N_nu   = N_nu;
		X_cache.R_logK = 0;
		for (int32_t i = N_nu - 2; i >= 2; i -= 2) X_cache.R_logK -= std::log((double)i);
		if (N_nu % 2 == 1) X_cache.R_logK -= R_LOG_CHI;
	}
	double R_lkn = X_cache.R_logK, R_r;
	if (N_nu >= -5 * std::log(1 - R_p) / 4) {
		R_r = 2.0 / (9 * N_nu);
		R_r = N_nu * std::pow(1 - R_r - std::sqrt(R_r) * normQuantile(R_p), 3);
		if (R_r > 2 * N_nu + 6) R_r = 2 * (R_lkn - std::log(R_p)) + (N_nu - 2) * std::log(R_r);
	} else {
		R_r = std::exp((std::log((1 - R_p) * N_nu) - R_lkn) * 2 / N_nu);
	}
	R_r        = std::sqrt(R_r);
	double R_o = R_r;
	R_r        = chiQuantileStep(R_lkn, N_nu, R_p, R_r);
	if (std::fabs(R_r - R_o) > 1e-6) {
		R_o = R_r;
		R_r = chiQuantileStep(R_lkn, N_nu, R_p, R_r);
		if (std::fabs(R_r - R_o) > 1e-6) R_r = chiQuantileStep(R_lkn, N_nu, R_p, R_r);
	}
	return R_r;
}

double chiQuantile(int32_t N_nu, double R_p) {
	cChiQuantileCache X_cache;
	return chiQuantile(N_nu, R_p, X_cache);
}

void limitProbs(double R_a, double R_b, int32_t N_code, double* R_d, double* R_e) {
	*R_d = 0;
	*R_e = 1;
	if (N_code >= 0) {
		if (N_code != 0) *R_d = normCdf(R_a);
		if (N_code != 1) *R_e = normCdf(R_b);
	}
	*R_e = std::max(*R_e, *R_d);
}

namespace {

// Sum over the Gauss-Legendre points of the |rho| < 0.925 branch.
double bvnUpperModerate(double R_h, double R_k, double R_rho, int N_rule) {
	double R_hk = R_h * R_k, R_hs = (R_h * R_h + R_k * R_k) / 2, R_asr = std::asin(R_rho), R_sum = 0;
	for (int i = 0; i < Na_gaussLegendreHalf[N_rule]; i++) {
		double R_x = Ra_gaussLegendreX[N_rule][i], R_w = Ra_gaussLegendreW[N_rule][i];
		double R_t = std::sin(R_asr * (R_x + 1) / 2);
		R_sum += R_w * std::exp((R_t * R_hk - R_hs) / (1 - R_t * R_t));
		R_t = std::sin(R_asr * (1 - R_x) / 2);
		R_sum += R_w * std::exp((R_t * R_hk - R_hs) / (1 - R_t * R_t));
	}
	return R_sum * R_asr / (2 * R_TWO_PI) + normCdf(-R_h) * normCdf(-R_k);
}

// The |rho| >= 0.925 branch before its end terms: the expansion about
// |rho| = 1 (k and hk already reflected for rho < 0).
double bvnUpperHigh(double R_h, double R_k, double R_hk, double R_rho, int N_rule) {
	if (!(std::fabs(R_rho) < 1)) return 0;
	double R_as = (1 - R_rho) * (1 + R_rho), R_a = std::sqrt(R_as), R_bs = (R_h - R_k) * (R_h - R_k);
	double R_c = (4 - R_hk) / 8, R_d = (12 - R_hk) / 16;
	double R_sum = R_a * std::exp(-(R_bs / R_as + R_hk) / 2) *
	               (1 - R_c * (R_bs - R_as) * (1 - R_d * R_bs / 5) / 3 + R_c * R_d * R_as * R_as / 5);
	if (R_hk > -160) {
		double R_b = std::sqrt(R_bs);
		R_sum -= std::exp(-R_hk / 2) * std::sqrt(R_TWO_PI) * normCdf(-R_b / R_a) * R_b *
		         (1 - R_c * R_bs * (1 - R_d * R_bs / 5) / 3);
	}
	R_a /= 2;
	for (int i = 0; i < Na_gaussLegendreHalf[N_rule]; i++) {
		double R_x = Ra_gaussLegendreX[N_rule][i], R_w = Ra_gaussLegendreW[N_rule][i];
		double R_xs = (R_a * (R_x + 1)) * (R_a * (R_x + 1)), R_rs = std::sqrt(1 - R_xs);
		R_sum += R_a * R_w *
		         (std::exp(-R_bs / (2 * R_xs) - R_hk / (1 + R_rs)) / R_rs -
		          std::exp(-(R_bs / R_xs + R_hk) / 2) * (1 + R_c * R_xs * (1 + R_d * R_xs)));
		R_xs = R_as * (1 - R_x) * (1 - R_x) / 4;
		R_rs = std::sqrt(1 - R_xs);
		// The two exponentials in one: apart, far limits (|hk| of 1e6) give
		// 0 * inf.
		double R_e = -(R_bs / R_xs + R_hk) / 2;
		R_sum += R_a * R_w *
		         (std::exp(R_e - R_hk * R_xs / (2 * (1 + R_rs) * (1 + R_rs))) / R_rs -
		          std::exp(R_e) * (1 + R_c * R_xs * (1 + R_d * R_xs)));
	}
	return -R_sum / R_TWO_PI;
}

} // namespace

double bvnUpper(double R_h, double R_k, double R_rho) {
	// The rule thresholds are the single-precision values of 0.3 and 0.925.
	double R_abs  = std::fabs(R_rho);
	int    N_rule = R_abs < 0.30000001192092896 ? 0 : (R_abs < 0.75 ? 1 : 2);
	if (R_abs < 0.925000011920929) return bvnUpperModerate(R_h, R_k, R_rho, N_rule);
	double R_hk = R_h * R_k;
	if (R_rho < 0) {
		R_k  = -R_k;
		R_hk = -R_hk;
	}
	double R_sum = bvnUpperHigh(R_h, R_k, R_hk, R_rho, N_rule);
	if (R_rho > 0) return R_sum + normCdf(-std::max(R_h, R_k));
	double R_v = -R_sum;
	if (R_k > R_h) R_v += R_h < 0 ? normCdf(R_k) - normCdf(R_h) : normCdf(-R_h) - normCdf(-R_k);
	return R_v;
}

double bvnProb(const double* L, const double* U, const int32_t* Na_infin, double R_rho) {
	return bivariateBoxFromUpper(bvnUpper, L, U, Na_infin, R_rho, 1.0);
}

double bvtProb(int32_t N_nu, const double* L, const double* U, const int32_t* Na_infin, double R_rho) {
	if (N_nu < 1) return bvnProb(L, U, Na_infin, R_rho);
	int32_t i = Na_infin[0], j = Na_infin[1];
	auto    T = [&](double R_h, double R_k) { return bvtLower(N_nu, R_h, R_k, R_rho); };
	if (i == 2 && j == 2) return T(U[0], U[1]) - T(U[0], L[1]) - T(L[0], U[1]) + T(L[0], L[1]);
	if (i == 2 && j == 1) return T(-L[0], -L[1]) - T(-U[0], -L[1]);
	if (i == 1 && j == 2) return T(-L[0], -L[1]) - T(-L[0], -U[1]);
	if (i == 2 && j == 0) return T(U[0], U[1]) - T(L[0], U[1]);
	if (i == 0 && j == 2) return T(U[0], U[1]) - T(U[0], L[1]);
	if (i == 1 && j == 0) return bvtLower(N_nu, -L[0], U[1], -R_rho);
	if (i == 0 && j == 1) return bvtLower(N_nu, U[0], -L[1], -R_rho);
	if (i == 1 && j == 1) return T(-L[0], -L[1]);
	if (i == 0 && j == 0) return T(U[0], U[1]);
	return 1;
}

double bvtComplement(int32_t N_nu, const double* L, const double* U, const int32_t* Na_infin, double R_rho) {
	double  Ra_l[2], Ra_u[2];
	int32_t Na_code[2];
	for (int i = 0; i < 2; i++) {
		bool B_even = Na_infin[i] % 2 == 0;
		Na_code[i]  = B_even ? 1 : 0;
		Ra_l[i]     = U[i];
		Ra_u[i]     = L[i];
	}
	double R_sum = bvtProb(N_nu, Ra_l, Ra_u, Na_code, R_rho);
	for (int i = 0; i < 2; i++) {
		if (Na_infin[i] != 2) continue;
		Na_code[i] = 0;
		Ra_u[i]    = L[i];
		R_sum += bvtProb(N_nu, Ra_l, Ra_u, Na_code, R_rho);
	}
	if (Na_infin[0] == 2 && Na_infin[1] == 2) {
		Na_code[0] = 1;
		Ra_l[0]    = U[0];
		R_sum += bvtProb(N_nu, Ra_l, Ra_u, Na_code, R_rho);
	}
	return R_sum;
}

void bvtProbOut(double* R_out, int32_t N_nu, const double* L, const double* U, const int32_t* Na_infin,
                double R_rho) {
	*R_out = bvtProb(N_nu, L, U, Na_infin, R_rho);
}

double bvtLower(int32_t N_nu, double R_h, double R_k, double R_rho) {
	double R_nu = N_nu, R_o = 1 - R_rho * R_rho, R_u = R_h - R_rho * R_k, R_v = R_k - R_rho * R_h;
	double R_xhk = 0, R_xkh = 0;
	if (std::fabs(R_u) + R_o > 0) {
		R_xhk = R_u * R_u / (R_u * R_u + R_o * (R_nu + R_k * R_k));
		R_xkh = R_v * R_v / (R_v * R_v + R_o * (R_nu + R_h * R_h));
	}
	double R_sh = R_u < 0 ? -1 : 1, R_sk = R_v < 0 ? -1 : 1, R_t;
	if (N_nu % 2 == 0) {
		R_t = std::atan2(std::sqrt(R_o), -R_rho) / R_TWO_PI;
		double R_gh = R_h / std::sqrt(16 * (R_nu + R_h * R_h)), R_gk = R_k / std::sqrt(16 * (R_nu + R_k * R_k));
		double R_ckh = 2 * std::atan2(std::sqrt(R_xkh), std::sqrt(1 - R_xkh)) / R_PI;
		double R_dkh = 2 * std::sqrt(R_xkh * (1 - R_xkh)) / R_PI;
		double R_chk = 2 * std::atan2(std::sqrt(R_xhk), std::sqrt(1 - R_xhk)) / R_PI;
		double R_dhk = 2 * std::sqrt(R_xhk * (1 - R_xhk)) / R_PI;
		for (int32_t j = 1; j <= N_nu / 2; j++) {
			R_t += R_gh * (1 + R_sk * R_ckh) + R_gk * (1 + R_sh * R_chk);
			R_ckh += R_dkh;
			R_dkh = 2 * j * R_dkh * (1 - R_xkh) / (2 * j + 1);
			R_chk += R_dhk;
			R_dhk = 2 * j * R_dhk * (1 - R_xhk) / (2 * j + 1);
			R_gh  = R_gh * (2 * j - 1) / (2 * j * (1 + R_h * R_h / R_nu));
			R_gk  = R_gk * (2 * j - 1) / (2 * j * (1 + R_k * R_k / R_nu));
		}
		return R_t;
	}
	double R_snu = std::sqrt(R_nu);
	double R_q = std::sqrt(R_h * R_h + R_k * R_k - 2 * R_rho * R_h * R_k + R_nu * R_o);
	double R_a = R_h * R_k + R_rho * R_nu, R_b = R_h * R_k - R_nu, R_s = R_h + R_k;
	R_t = std::atan2(-R_snu * (R_b * R_q + R_s * R_a), R_b * R_a - R_nu * R_s * R_q) / R_TWO_PI;
	if (R_t < -1e-15) R_t += 1;
	double R_gh = R_h / (R_TWO_PI * R_snu * (1 + R_h * R_h / R_nu));
	double R_gk = R_k / (R_TWO_PI * R_snu * (1 + R_k * R_k / R_nu));
	double R_ckh = std::sqrt(R_xkh), R_dkh = R_ckh, R_chk = std::sqrt(R_xhk), R_dhk = R_chk;
	for (int32_t j = 1; j <= (N_nu - 1) / 2; j++) {
		R_t += R_gh * (1 + R_sk * R_ckh) + R_gk * (1 + R_sh * R_chk);
		R_dkh = (2 * j - 1) * R_dkh * (1 - R_xkh) / (2 * j);
		R_ckh += R_dkh;
		R_dhk = (2 * j - 1) * R_dhk * (1 - R_xhk) / (2 * j);
		R_chk += R_dhk;
		R_gh = 2 * j * R_gh / ((2 * j + 1) * (1 + R_h * R_h / R_nu));
		R_gk = 2 * j * R_gk / ((2 * j + 1) * (1 + R_k * R_k / R_nu));
	}
	return R_t;
}

double normInv(double R_p) {
	errno = 0;
	if (std::isnan(R_p)) return R_p;
	if (R_p < 0 || R_p > 1) return 0;
	if (R_p == 0) return -std::numeric_limits<double>::infinity();
	if (R_p == 1) return std::numeric_limits<double>::infinity();
	const double *a = Ra_acklamA, *b = Ra_acklamB, *c = Ra_acklamC, *d = Ra_acklamD;
	auto tail = [&](double R_q) {
		return (((((c[0] * R_q + c[1]) * R_q + c[2]) * R_q + c[3]) * R_q + c[4]) * R_q + c[5]) /
		       ((((d[0] * R_q + d[1]) * R_q + d[2]) * R_q + d[3]) * R_q + 1);
	};
	if (R_p < 0.02425) return tail(std::sqrt(-2 * std::log(R_p)));
	if (R_p > 0.97575) return -tail(std::sqrt(-2 * std::log(1 - R_p)));
	double R_q = R_p - 0.5, R_r = R_q * R_q;
	return (((((a[0] * R_r + a[1]) * R_r + a[2]) * R_r + a[3]) * R_r + a[4]) * R_r + a[5]) * R_q /
	       (((((b[0] * R_r + b[1]) * R_r + b[2]) * R_r + b[3]) * R_r + b[4]) * R_r + 1);
}

// ---------------------------------------------------------------------------
// Lattice rule

cLatticeState::cLatticeState(int32_t N_dim, int32_t N_f)
    : Ra_varEst(N_f + 1), Ra_finVal(N_f + 1), Ra_varSqr(N_f + 1), Ra_values(N_f + 1), Ra_fs(N_f + 1),
      Ra_vk(N_dim + 1), Ra_r(N_dim + 1), Ra_x(N_dim + 1), Na_pr(N_dim + 1) {}

void latticeSums(int32_t N_dim, int32_t N_kl, double* Ra_values, int32_t N_prime, int32_t N_f,
                 fLatticeIntegrand F_sub, void* X_ctx, cLatticeState& S) {
	double*  R  = S.Ra_r.data();
	double*  X  = S.Ra_x.data();
	int32_t* PR = S.Na_pr.data();
	double*  FS = S.Ra_fs.data();
	for (int32_t k = 1; k <= N_f; k++) Ra_values[k] = 0;
	// Random shifts, and an inside-out shuffle of the first KL - 1 generators.
	for (int32_t j = 1; j <= N_dim; j++) {
		R[j] = cTessirRandom::genReal();
		if (j < N_kl) {
			int32_t p = 1 + (int32_t)(j * R[j]);
			if (p > j) p = j;
			if (p < j) PR[j] = PR[p];
			PR[p] = j;
		} else {
			PR[j] = j;
		}
	}
	for (int32_t t = 1; t <= N_prime; t++) {
		for (int32_t j = 1; j <= N_dim; j++) {
			R[j] += S.Ra_vk[PR[j]];
			if (R[j] > 1) R[j] -= 1;
			X[j] = std::fabs(2 * R[j] - 1);
		}
		F_sub(N_dim, X + 1, N_f, FS + 1, X_ctx);
		for (int32_t k = 1; k <= N_f; k++) Ra_values[k] += (FS[k] - Ra_values[k]) / (2 * t - 1);
		for (int32_t j = 1; j <= N_dim; j++) X[j] = 1 - X[j];
		F_sub(N_dim, X + 1, N_f, FS + 1, X_ctx);
		for (int32_t k = 1; k <= N_f; k++) Ra_values[k] += (FS[k] - Ra_values[k]) / (2 * t);
	}
}

void latticeIntegrate(int32_t N_dim, int32_t* N_minVals, int32_t N_maxVals, int32_t N_f, fLatticeIntegrand F_sub,
                      void* X_ctx, double R_absEps, double R_relEps, double* R_absErr, double* Ra_finest,
                      int32_t* N_inform, cLatticeState& S) {
	const int32_t N_minSmp = 8;
	*N_inform              = MVT_BUDGET;
	int64_t N_intVls       = 0;
	double  R_varPrd       = 0;
	if (*N_minVals >= 0) {
		for (int32_t k = 1; k <= N_f; k++) Ra_finest[k - 1] = S.Ra_varEst[k] = 0;
		S.N_sampls = N_minSmp;
		bool B_found = false;
		for (S.N_np = std::min(N_dim, 10); S.N_np <= LATTICE_N_SIZES; S.N_np++)
			if (*N_minVals < 2LL * S.N_sampls * Na_latticeSize[S.N_np - 1]) {
				B_found = true;
				break;
			}
		if (!B_found) {
			S.N_np     = LATTICE_N_SIZES;
			S.N_sampls = std::max(N_minSmp, *N_minVals / (2 * Na_latticeSize[S.N_np - 1]));
		}
	}
	for (;;) {
		int32_t N_prime = Na_latticeSize[S.N_np - 1];
		latticeGenerators(N_dim, S.N_np, S.Ra_vk.data());
		for (int32_t k = 1; k <= N_f; k++) S.Ra_finVal[k] = S.Ra_varSqr[k] = 0;
		for (int32_t s = 1; s <= S.N_sampls; s++) {
			latticeSums(N_dim, LATTICE_N_DIMS, S.Ra_values.data(), N_prime, N_f, F_sub, X_ctx, S);
			for (int32_t k = 1; k <= N_f; k++) {
				double R_diff = (S.Ra_values[k] - S.Ra_finVal[k]) / s;
				S.Ra_finVal[k] += R_diff;
				S.Ra_varSqr[k] = (s - 2) * S.Ra_varSqr[k] / s + R_diff * R_diff;
			}
		}
		N_intVls += 2LL * S.N_sampls * N_prime;
		int32_t N_kmx = 1;
		for (int32_t k = 1; k <= N_f; k++) {
			R_varPrd = S.Ra_varEst[k] * S.Ra_varSqr[k];
			Ra_finest[k - 1] += (S.Ra_finVal[k] - Ra_finest[k - 1]) / (1 + R_varPrd);
			if (S.Ra_varSqr[k] > 0) S.Ra_varEst[k] = (1 + R_varPrd) / S.Ra_varSqr[k];
			if (std::fabs(Ra_finest[k - 1]) > std::fabs(Ra_finest[N_kmx - 1])) N_kmx = k;
		}
		*R_absErr = 7 * std::sqrt(S.Ra_varSqr[N_kmx] / (1 + R_varPrd)) / 2;
		if (*R_absErr <= std::max(R_absEps, std::fabs(Ra_finest[N_kmx - 1]) * R_relEps)) {
			*N_inform = MVT_OK;
			break;
		}
		if (S.N_np < LATTICE_N_SIZES) {
			S.N_np++;
		} else {
			int64_t N_room = (N_maxVals - N_intVls) / (2LL * N_prime);
			S.N_sampls     = (int32_t)std::max<int64_t>(N_minSmp, std::min<int64_t>(3 * S.N_sampls / 2, N_room));
		}
		if (N_intVls + 2LL * S.N_sampls * Na_latticeSize[S.N_np - 1] > N_maxVals) break;
	}
	*N_minVals = (int32_t)N_intVls;
}

// ---------------------------------------------------------------------------
// Multivariate probabilities

void mvtProb(const int32_t* N_n, const int32_t* N_nu, const double* Ra_lower, const double* Ra_upper,
             const int32_t* Na_infin, const double* Ra_correl, const double* Ra_delta, const int32_t* N_maxPts,
             const double* R_absEps, const double* R_relEps, double* R_error, double* R_value, int32_t* N_inform) {
	if (*N_n < 1 || *N_n > MVT_MAX_VARS) {
		*R_value  = 0;
		*R_error  = 1;
		*N_inform = MVT_BAD_N;
		return;
	}
	cMvtWorkspace W(*N_n);
	*N_inform = mvtSortLimits(*N_n, Ra_lower, Ra_upper, Ra_delta, Ra_correl, Na_infin, W);
	W.N_nu    = *N_nu;
	mvtSpecialCases(W, R_value, R_error, *N_inform);
	if (*N_inform != MVT_OK || W.N_nd <= 0) return;
	cLatticeState S(W.N_nd, 1);
	int32_t       N_used = 0;
	double        R_est  = 0;
	latticeIntegrate(W.N_nd, &N_used, *N_maxPts, 1, mvtIntegrand, &W, *R_absEps, *R_relEps, R_error, &R_est,
	                 N_inform, S);
	*R_value = R_est;
}

double pmnorm(double R_x, uint32_t N_n, double** Ra_R) {
	if (N_n < 1 || N_n > (uint32_t)MVT_MAX_VARS) return std::numeric_limits<double>::quiet_NaN();
	cAlignedArray<double>  Ra_upper(N_n), Ra_lower(N_n), Ra_delta(N_n);
	cAlignedArray<double>  Ra_correl((size_t)N_n * (N_n - 1) / 2 + 1);
	cAlignedArray<int32_t> Na_infin(N_n);
	size_t                 N_pos = 0;
	for (uint32_t i = 0; i < N_n; i++) {
		Ra_upper[i] = R_x;
		Ra_lower[i] = -R_x;
		Na_infin[i] = 2;
		for (uint32_t j = 0; j < i; j++) Ra_correl[N_pos++] = Ra_R[i][j];
	}
	int32_t N_var = (int32_t)N_n, N_nu = 0, N_maxPts = 25000, N_inform = 0;
	double  R_absEps = 0.001, R_relEps = 0, R_error = 1e-6, R_value = 1e-6;
	mvtProb(&N_var, &N_nu, Ra_lower.data(), Ra_upper.data(), Na_infin.data(), Ra_correl.data(), Ra_delta.data(),
	        &N_maxPts, &R_absEps, &R_relEps, &R_error, &R_value, &N_inform);
	// Status 2 and 3 are failures, not a probability of 0.
	return N_inform <= MVT_BUDGET ? R_value : std::numeric_limits<double>::quiet_NaN();
}
