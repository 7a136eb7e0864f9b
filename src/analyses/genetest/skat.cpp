// SKAT and SKAT-O for one gene.
#include "analyses/genetest/skat.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "frame/timer.h"
#include "stat/chisq_tails.h"
#include "stat/hypothesis_tests.h"
#include "stat/integrate.h"
#include "stat/qf.h"
#include "stat/specfunc.h"

namespace {
const double R_NaN = std::numeric_limits<double>::quiet_NaN();
const double R_INF = std::numeric_limits<double>::infinity();
} // namespace

// ---- rho grids ---------------------------------------------------------------------

std::vector<double> defaultRhoGrid() { return {0.0, 0.01, 0.04, 0.09, 0.16, 0.25, 0.5, 1.0}; }

std::vector<double> rhoGridDivisions(uint32_t N_div) {
	std::vector<double> Ra(N_div);
	for (uint32_t j = 0; j < N_div; j++) Ra[j] = N_div == 1 ? 0.0 : (double)j / (double)(N_div - 1);
	return Ra;
}

int32_t firstInvalidRho(const std::vector<double>& Ra_rho) {
	if (Ra_rho.empty()) return 0;
	for (size_t j = 0; j < Ra_rho.size(); j++)
		if (!(Ra_rho[j] >= 0.0 && Ra_rho[j] <= 1.0)) return (int32_t)j;
	return -1;
}

// ---- Liu's moment matching -----------------------------------------------------------

LiuParams liuMatch(double c1, double c2, double c3, double c4) {
	LiuParams X;
	X.R_c2     = c2;
	X.R_c3     = c3;
	X.R_c4     = c4;
	X.R_muQ    = c1;
	X.R_sigmaQ = std::sqrt(2.0 * c2);
	if (c2 != 0.0) {
		double s1 = c3 / std::pow(c2, 1.5), s2 = c4 / (c2 * c2);
		if (s2 != 0.0) {
			if (s1 * s1 > s2) {
				double a  = 1.0 / (s1 - std::sqrt(s1 * s1 - s2));
				X.R_delta = s1 * a * a * a - a * a;
				X.R_l     = a * a - 2.0 * X.R_delta;
			} else {
				X.R_l     = 1.0 / s2;
				X.R_delta = 0.0;
			}
		}
	}
	X.R_muX    = X.R_l + X.R_delta;
	X.R_sigmaX = std::sqrt(2.0 * (X.R_l + 2.0 * X.R_delta));
	return X;
}

namespace {
double _liuScale(const LiuParams& X_p, double R_q) { return (R_q - X_p.R_muQ) / X_p.R_sigmaQ * X_p.R_sigmaX + X_p.R_muX; }
} // namespace

double liuUpper(const LiuParams& X_p, double R_q) { return ncChisqUpper(_liuScale(X_p, R_q), X_p.R_l, X_p.R_delta); }

double liuLower(const LiuParams& X_p, double R_q) { return ncChisqLower(_liuScale(X_p, R_q), X_p.R_l, X_p.R_delta); }

double liuQuantile(const LiuParams& X_p, double R_pUpper) {
	double x = ncChisqUpperQuantile(R_pUpper, X_p.R_l, X_p.R_delta);
	return (x - X_p.R_muX) * X_p.R_sigmaQ / X_p.R_sigmaX + X_p.R_muQ;
}

namespace {

void _traceTime(VerboseTrace* Xp_trace, cTimer& X_timer, const char* S_what) {
	if (Xp_trace) traceLine(Xp_trace, "liuCov", "%s %s\n", S_what, X_timer.getReadable());
}

} // namespace

LiuParams liuCov(const RealMatrix& A, const RealMatrix& R, double R_c1, const RealMatrix* Xp_RA,
                 const RealMatrix* Xp_RA2, VerboseTrace* Xp_trace) {
	cTimer     X_timer;
	RealMatrix X_RA, X_RA2;
	if (!Xp_RA) {
		X_RA  = matMul(R, A);
		Xp_RA = &X_RA;
	}
	_traceTime(Xp_trace, X_timer, "ttt1");
	if (!Xp_RA2) {
		X_RA2  = matMul(*Xp_RA, *Xp_RA);
		Xp_RA2 = &X_RA2;
	}
	_traceTime(Xp_trace, X_timer, "ttt2");
	if (std::isnan(R_c1)) R_c1 = trace(*Xp_RA);
	LiuParams X = liuMatch(R_c1, trace(*Xp_RA2), traceOfProduct(*Xp_RA2, *Xp_RA), traceOfProduct(*Xp_RA2, *Xp_RA2));
	_traceTime(Xp_trace, X_timer, "rest");
	return X;
}

LiuParams liuCov(const RealMatrix& A, const RealMatrix& R, const RealMatrix* Xp_RA, const RealMatrix* Xp_RA2,
                 VerboseTrace* Xp_trace) {
	return liuCov(A, R, R_NaN, Xp_RA, Xp_RA2, Xp_trace);
}

LiuParams liuCovSS(const RealMatrix& M1, const RealMatrix& M2) {
	return liuMatch(trace(M1), trace(M2), traceOfProduct(M2, M1), traceOfProduct(M2, M2));
}

double scaledQuadForm(const RealMatrix& V, const std::vector<double>& Ra_x) {
	uint32_t            n = V.N_row;
	std::vector<double> Ra_z(n);
	for (uint32_t i = 0; i < n; i++) Ra_z[i] = Ra_x[i] / std::sqrt(V.at(i, i));
	double R_q = 0.0;
	for (uint32_t i = 0; i < n; i++) R_q += Ra_z[i] * dot(V.row(i), Ra_z.data(), n);
	return 2.0 * R_q;
}

double adaptivePermutationStop(uint32_t N_done, uint32_t N_every, uint32_t N_above, uint32_t N_below, double R_target,
                               bool B_twoSided) {
	const double R_GO_ON = 9.0;
	if (N_every < 6 || N_done == 0 || N_done % N_every != 0) return R_GO_ON;
	double R_hits = B_twoSided ? 2.0 * std::min(N_above, N_below) : (double)N_above;
	double f      = (R_hits + 1.0) / (N_done + 1.0);
	return R_target < f - 6.0 * std::sqrt(f * (1.0 - f) / N_done) ? f : R_GO_ON;
}

// ---- score test -----------------------------------------------------------------------

ScoreTestResult geneScoreTest(const double* Ra_y, const double* Ra_x, const uint8_t* Ba_mask, uint32_t N_sample,
                              double R_var) {
	double a = 0.0;
	for (uint32_t i = 0; i < N_sample; i++)
		if (Ba_mask[i]) a += Ra_y[i] * Ra_x[i];
	ScoreTestResult X{a * a / R_var, R_NaN};
	if (std::isnan(X.R_stat)) return X;
	X.R_pval = chisqPval(X.R_stat, 1.0);
	return X;
}

// ---- kernel tail ----------------------------------------------------------------------

double kernelTailPval(double R_q, const std::vector<double>& Ra_lambda, bool* Bp_liu) {
	*Bp_liu         = false;
	bool B_positive = false;
	for (double l : Ra_lambda) B_positive |= l > 0.0;
	if (!B_positive || std::isnan(R_q)) return R_NaN;
	uint8_t N_method = CHISQ_TAIL_DAVIES;
	double  p        = weightedChisqTail(R_q, Ra_lambda.data(), (uint32_t)Ra_lambda.size(), &N_method);
	*Bp_liu          = N_method != CHISQ_TAIL_DAVIES;
	return p > 1.0 ? 1.0 : p;
}

// ---- SKAT ---------------------------------------------------------------------------------

SkatResult skatTest(const RealMatrix& X_G, const double* Ra_w, const std::vector<double>& Ra_Y,
                    const std::vector<double>& Ra_meanW, double R_scale) {
	uint32_t   k = X_G.N_row, n = X_G.N_col;
	SkatResult X_res{0.0, R_NaN, false, {}};
	RealMatrix X_wg(k, n);
	for (uint32_t v = 0; v < k; v++) {
		const double* g  = X_G.row(v);
		// The centring mean takes the genotypes as the statistic sees them,
		// imputed values included.
		double        mu = dot(g, Ra_meanW.data(), n);
		double        s  = 0.0;
		for (uint32_t i = 0; i < n; i++) s += (g[i] - mu) * Ra_Y[i];
		s *= Ra_w[v];
		X_res.R_stat += s * s;
		for (uint32_t i = 0; i < n; i++) X_wg.at(v, i) = g[i] * Ra_w[v];
	}
	X_res.Ra_lambda = symEigenvalues(rowCovariance(X_wg));
	X_res.R_pval    = kernelTailPval(X_res.R_stat / R_scale, X_res.Ra_lambda, &X_res.B_liu);
	return X_res;
}

SkatResult skatFromScores(const std::vector<double>& Ra_S, const RealMatrix& X_H, const double* Ra_w, double R_scale) {
	uint32_t   k = (uint32_t)Ra_S.size();
	SkatResult X_res{0.0, R_NaN, false, {}};
	RealMatrix K = X_H;
	for (uint32_t u = 0; u < k; u++) {
		double s = Ra_w[u] * Ra_S[u];
		X_res.R_stat += s * s;
		for (uint32_t v = 0; v < k; v++) K.at(u, v) *= Ra_w[u] * Ra_w[v];
	}
	X_res.Ra_lambda = symEigenvalues(K);
	if (R_scale > 0.0 && std::isfinite(R_scale))
		X_res.R_pval = kernelTailPval(X_res.R_stat / R_scale, X_res.Ra_lambda, &X_res.B_liu);
	return X_res;
}

// ---- SKAT-O ---------------------------------------------------------------------------------

namespace {

// K 1 (= (1'K)' for the symmetric K).
std::vector<double> _rowSums(const RealMatrix& K) {
	std::vector<double> Ra_k1(K.N_row, 0.0);
	for (uint32_t i = 0; i < K.N_row; i++)
		for (uint32_t j = 0; j < K.N_col; j++) Ra_k1[i] += K.at(i, j);
	return Ra_k1;
}

// M x for the square M.
std::vector<double> _apply(const RealMatrix& M, const std::vector<double>& Ra_x) {
	std::vector<double> Ra_y(M.N_row);
	for (uint32_t i = 0; i < M.N_row; i++) Ra_y[i] = dot(M.row(i), Ra_x.data(), M.N_col);
	return Ra_y;
}

eBurdenVariance _burdenVariance(const RealMatrix& K, double R_s1) {
	double R_size = 0.0;
	for (uint32_t i = 0; i < K.N_row; i++)
		for (uint32_t j = 0; j < K.N_col; j++) R_size += std::fabs(K.at(i, j));
	const double R_tol = R_KERNEL_RANK_TOL * R_size;
	return R_s1 > R_tol ? BURDEN_POSITIVE : R_s1 < -R_tol ? BURDEN_NEGATIVE : BURDEN_ZERO;
}

// The remainder K2 = K - k1 k1'/s1, its Liu match from one product, and
// tr(K^j), j = 2..4, from the same product: with K1 = k1 k1'/s1 and
// q_m = k1'K2^m k1 / s1 (q_0 = s2/s1, q_1 = tr(K1 K2)),
//   tr(K^2) = tr(K2^2) + 2 q1 + q0^2,
//   tr(K^3) = tr(K2^3) + 3 q2 + 3 q1 q0 + q0^3,
//   tr(K^4) = tr(K2^4) + 4 q3 + 4 q2 q0 + 2 q1^2 + 4 q1 q0^2 + q0^4,
// sums of non-negative terms, K2 and K1 being positive semi-definite.  A
// kernel of rank 1, or without a burden direction, makes every rho the same
// test (the rho = 1 test being void in the second case) and needs no
// remainder: false, and K's traces are left to the caller.
bool _remainderTerms(const RealMatrix& K, const std::vector<double>& Ra_k1, SkatoKernelTerms& X) {
	uint32_t p = X.N_order;
	double   R_b = X.Ra_moment[0], R_trK = X.Ra_trace[0];
	if (!(R_b > R_KERNEL_RANK_TOL * p * R_trK)) {
		X.B_sameTest = true;
		return false;
	}
	RealMatrix K2 = K;
	for (uint32_t i = 0; i < p; i++)
		for (uint32_t j = 0; j < p; j++) K2.at(i, j) -= Ra_k1[i] * Ra_k1[j] / R_b;
	double R_trK2 = trace(K2);
	if (!(R_trK2 > R_KERNEL_RANK_TOL * R_trK)) {
		X.B_sameTest = true;
		return false;
	}
	double T[3];
	symPowerTraces(K2, T);
	X.X_remainder           = liuMatch(R_trK2, T[0], T[1], T[2]);
	std::vector<double> u1  = _apply(K2, Ra_k1), u2 = _apply(K2, u1);
	double              q0  = X.Ra_moment[1] / R_b, q1 = dot(Ra_k1.data(), u1.data(), p) / R_b;
	double              q2  = dot(u1.data(), u1.data(), p) / R_b, q3 = dot(u1.data(), u2.data(), p) / R_b;
	double              q00 = q0 * q0;
	X.R_cross               = q1;
	X.Ra_trace[1]           = T[0] + 2.0 * q1 + q00;
	X.Ra_trace[2]           = T[1] + 3.0 * q2 + 3.0 * q1 * q0 + q00 * q0;
	X.Ra_trace[3]           = T[2] + 4.0 * q3 + 4.0 * q2 * q0 + 2.0 * q1 * q1 + 4.0 * q1 * q00 + q00 * q00;
	return true;
}

} // namespace

SkatoKernelTerms skatoKernelTerms(const RealMatrix& K, const SkatoTrace* Xp_trace) {
	VerboseTrace*    Xp_lines = Xp_trace ? Xp_trace->Xp_lines : nullptr;
	cTimer           X_timer;
	SkatoKernelTerms X;
	uint32_t         p = X.N_order = K.N_row;
	X.Ra_trace[0]    = trace(K);
	// s1..s4 from k1 = K 1 and K k1.
	std::vector<double> Ra_k1 = _rowSums(K), Ra_kk1 = _apply(K, Ra_k1);
	for (double v : Ra_k1) X.Ra_moment[0] += v;
	X.Ra_moment[1] = dot(Ra_k1.data(), Ra_k1.data(), p);
	X.Ra_moment[2] = dot(Ra_k1.data(), Ra_kk1.data(), p);
	X.Ra_moment[3] = dot(Ra_kk1.data(), Ra_kk1.data(), p);
	X.N_burden     = _burdenVariance(K, X.Ra_moment[0]);
	if (Xp_lines) traceLine(Xp_lines, "_getSKATo", "[%s] Prepare Z\n", X_timer.getReadable());
	// One product per gene: of the remainder, or of K when there is none.
	bool B_remainder = _remainderTerms(K, Ra_k1, X);
	if (!B_remainder) symPowerTraces(K, X.Ra_trace + 1);
	if (Xp_lines) {
		traceLine(Xp_lines, "_getSKATo", "[%s] Prepare IMV\n", X_timer.getReadable());
		if (B_remainder && Xp_trace->B_multiPhenotype) traceLine(Xp_lines, "_getSKATo", "liuCovSS\n");
	}
	return X;
}

LiuParams skatoRhoMatch(const SkatoKernelTerms& X_k, double R_rho) {
	const double *t = X_k.Ra_trace, *s = X_k.Ra_moment;
	double        a = 1.0 - R_rho, b = R_rho;
	double        a2 = a * a, b2 = b * b, s11 = s[0] * s[0];
	double        c1 = a * t[0] + b * s[0];
	double        c2 = a2 * t[1] + 2.0 * a * b * s[1] + b2 * s11;
	double        c3 = a2 * a * t[2] + 3.0 * a2 * b * s[2] + 3.0 * a * b2 * s[0] * s[1] + b2 * b * s11 * s[0];
	double        c4 = a2 * a2 * t[3] + 4.0 * a2 * a * b * s[3] + a2 * b2 * (4.0 * s[0] * s[2] + 2.0 * s[1] * s[1]) +
	            4.0 * a * b2 * b * s11 * s[1] + b2 * b2 * s11 * s11;
	return liuMatch(c1, c2, c3, c4);
}

namespace {

// What the integrand of the minimum p-value reads.
struct OptimalTerms {
	std::vector<double> Ra_rho, Ra_tau, Ra_qmin;
	double              R_muQ    = 0; // tr of the remainder
	double              R_factor = 0; // sqrt(sdQ^2 - sdRemain^2) / sdQ
	LiuParams           X_rem;        // Liu match of the remainder
	int32_t             N_line   = -1; // the rho whose bound is the smallest on the current piece; -1: not known
};

// (qmin - tau x) / (1 - rho), at rho = 1 its limit: the rho = 1 test alone
// bounds the burden part, so the term is +inf where tau x is below qmin and
// -inf where it is above.
double _bound(double R_qmin, double R_tau, double R_rho, double x) {
	double R_num = R_qmin - R_tau * x;
	if (R_rho == 1.0) return std::isnan(R_num) ? R_NaN : (R_num >= 0.0 ? R_INF : -R_INF);
	return R_num / (1.0 - R_rho);
}

// The smallest bound at x: on a piece of the envelope the bound of its rho,
// else the minimum over the grid.
double _smallestBound(const OptimalTerms& T, double x) {
	if (T.N_line >= 0) return _bound(T.Ra_qmin[T.N_line], T.Ra_tau[T.N_line], T.Ra_rho[T.N_line], x);
	double R_min = R_INF;
	for (size_t k = 0; k < T.Ra_rho.size(); k++) {
		double b = _bound(T.Ra_qmin[k], T.Ra_tau[k], T.Ra_rho[k], x);
		if (!(b >= R_min)) R_min = b; // a NaN bound makes the minimum NaN
	}
	return R_min;
}

// P(remainder > q**(x)): the probability that the minimum p-value is not
// below pmin given the burden part x.
double _remainderUpper(const OptimalTerms& T, double x) {
	double R_min = _smallestBound(T, x);
	if (R_min == R_INF) return 0.0;
	if (R_min == -R_INF) return 1.0;
	return liuUpper(T.X_rem, T.R_muQ + (R_min - T.R_muQ) * T.R_factor);
}

// In t = sqrt(x) the chi-square(1) density of the burden part becomes
// 2 phi(t) dt: no pole at 0 left.
void _integrand(double* Ra_t, int32_t N_t, IntegrationRequest* X_req) {
	const OptimalTerms& T = *(const OptimalTerms*)X_req->X_data;
	for (int32_t i = 0; i < N_t; i++) {
		double t = Ra_t[i];
		Ra_t[i]  = _remainderUpper(T, t * t) * 2.0 * dnorm(t, 0.0, 1.0, 0);
	}
}

IntegrationResult _integrate(OptimalTerms& T, double R_lower, double R_upper) {
	IntegrationRequest X_req;
	X_req.integrand = _integrand;
	X_req.R_lower   = R_lower;
	X_req.R_upper   = R_upper;
	X_req.N_limit   = 500;
	X_req.R_epsAbs  = 1e-300; // relative accuracy, also for the smallest p-values
	X_req.R_epsRel  = 1e-10;
	X_req.Ra_eval   = nullptr;
	X_req.X_data    = &T;
	IntegrationResult* Xp = integrate(&X_req, 0);
	IntegrationResult  X  = *Xp;
	delete Xp;
	free(X_req.Ra_eval);
	return X;
}

// The x beyond which the remainder's probability is 1: the bound of rho = 1
// jumps to -inf at qmin / tau, and every other bound, decreasing in x,
// reaches the point where the remainder's Liu match has no mass below it.
double _integrandEnd(const OptimalTerms& T) {
	const LiuParams& R = T.X_rem;
	double R_qFloor = T.R_factor > 0.0 ? T.R_muQ + (R.R_muQ - R.R_muX * R.R_sigmaQ / R.R_sigmaX - T.R_muQ) / T.R_factor
	                                   : -R_INF;
	double R_end = 40.0;
	for (size_t k = 0; k < T.Ra_rho.size(); k++) {
		double R_rho = T.Ra_rho[k], x;
		if (R_rho == 1.0)
			x = T.Ra_qmin[k] / T.Ra_tau[k];
		else
			x = (T.Ra_qmin[k] - (1.0 - R_rho) * R_qFloor) / T.Ra_tau[k];
		if (x < R_end) R_end = x; // NaN never wins
	}
	return std::fmax(R_end, 0.0);
}

// A piece of (0, end) from R_from on, where the bound of rho N_line is the
// smallest (-1: not known, every rho is compared).
struct EnvelopePiece {
	double  R_from;
	int32_t N_line;
};

// The lower envelope of the bounds of rho < 1 over (0, end): the integrand
// has a kink only where it passes from one rho to another.  The bounds are
// lines a_k - b_k x, a_k = qmin_k / (1 - rho_k) and b_k = tau_k / (1 - rho_k);
// from the lowest at 0 the envelope moves, at the nearest crossing, to a
// line falling faster, so it has at most one piece per rho and costs O(grid)
// per piece.  Bounds of +inf (pmin = 0) never take part; with a bound that
// is not a number, or none that is finite, the integrand compares every rho
// on one piece.
std::vector<EnvelopePiece> _envelope(const OptimalTerms& T, double R_end) {
	std::vector<size_t> Na_line;
	for (size_t k = 0; k < T.Ra_rho.size(); k++) {
		if (std::isnan(T.Ra_qmin[k]) || std::isnan(T.Ra_tau[k])) return {{0.0, -1}};
		if (T.Ra_rho[k] == 1.0) continue;
		if (!(T.Ra_tau[k] > 0.0 && T.Ra_tau[k] < R_INF)) return {{0.0, -1}};
		if (T.Ra_qmin[k] < R_INF) Na_line.push_back(k);
	}
	if (Na_line.empty()) return {{0.0, -1}};
	auto   at0   = [&](size_t k) { return T.Ra_qmin[k] / (1.0 - T.Ra_rho[k]); };
	auto   slope = [&](size_t k) { return T.Ra_tau[k] / (1.0 - T.Ra_rho[k]); };
	size_t c     = Na_line[0];
	for (size_t k : Na_line)
		if (at0(k) < at0(c) || (at0(k) == at0(c) && slope(k) > slope(c))) c = k;
	std::vector<EnvelopePiece> Xa{{0.0, (int32_t)c}};
	for (;;) {
		double R_from = Xa.back().R_from, R_next = R_INF;
		size_t N_next = c;
		for (size_t k : Na_line) {
			if (!(slope(k) > slope(c))) continue;
			// Line k lies above c at R_from: they cross at or after it.
			double x = std::fmax((at0(k) - at0(c)) / (slope(k) - slope(c)), R_from);
			if (x < R_next || (x == R_next && slope(k) > slope(N_next))) {
				R_next = x;
				N_next = k;
			}
		}
		if (!(R_next < R_end)) break;
		c = N_next;
		Xa.push_back({R_next, (int32_t)c});
	}
	return Xa;
}

// P_SKATO = 1 - int_0^40 F(q**(x)) dchisq(x, 1) dx, F the remainder's
// distribution: summed as the integral of its upper tail 1 - F up to the end
// of the integrand's support plus the chi-square tail beyond it, so that a
// small p-value keeps its relative accuracy, and piece by piece along the
// envelope of the bounds, so that a support shorter than the quadrature's
// first rule over [0, 40] is not missed.
double _optimalPval(OptimalTerms& T, int32_t* Np_code) {
	double R_end = _integrandEnd(T);
	*Np_code     = 0;
	if (std::isnan(R_end)) return R_NaN;
	std::vector<EnvelopePiece> Xa_piece = _envelope(T, R_end);
	double                     p        = ncChisqUpper(R_end, 1.0, 0.0);
	for (size_t i = 0; i < Xa_piece.size(); i++) {
		double R_lo = std::sqrt(Xa_piece[i].R_from);
		double R_hi = std::sqrt(i + 1 < Xa_piece.size() ? Xa_piece[i + 1].R_from : R_end);
		if (!(R_hi > R_lo)) continue;
		T.N_line            = Xa_piece[i].N_line;
		IntegrationResult X = _integrate(T, R_lo, R_hi);
		if (X.N_ier > *Np_code) *Np_code = X.N_ier;
		p += X.R_value;
	}
	return p > 1.0 ? 1.0 : p;
}

} // namespace

double skatoOptimalPval(const std::vector<LiuParams>& Xa_rho, const std::vector<double>& Ra_rho, double R_pmin,
                        const SkatoKernelTerms& X_k, int32_t* Np_code, const SkatoTrace* Xp_trace) {
	VerboseTrace* Xp_lines = Xp_trace ? Xp_trace->Xp_lines : nullptr;
	cTimer        X_timer;
	OptimalTerms  T;
	double       R_b = X_k.Ra_moment[0], R_kk = X_k.Ra_moment[1];
	T.Ra_rho         = Ra_rho;
	for (size_t k = 0; k < Ra_rho.size(); k++) {
		double rho = Ra_rho[k];
		T.Ra_tau.push_back(rho * R_b + (1.0 - rho) * R_kk / R_b);
		T.Ra_qmin.push_back(R_pmin == 0.0 ? R_INF : liuQuantile(Xa_rho[k], R_pmin));
	}
	T.X_rem      = X_k.X_remainder;
	T.R_muQ      = X_k.X_remainder.R_muQ;
	double R_T2  = X_k.X_remainder.R_c2;
	double R_W   = std::fmax(0.0, X_k.R_cross);
	double R_sdQ = std::sqrt(2.0 * R_T2 + 4.0 * R_W);
	T.R_factor   = std::sqrt(2.0 * R_T2) / R_sdQ;
	if (Xp_lines) traceLine(Xp_lines, "_getSKATo", "[%s] Prepare sigXi\n", X_timer.getReadable());
	double p = _optimalPval(T, Np_code);
	if (Xp_lines) traceLine(Xp_lines, "_getSKATo", "[%s] Get liuFinal\n", X_timer.getReadable());
	return p;
}

SkatoResult skatoTest(const std::vector<double>& Ra_score, double R_scale, const SkatoKernelTerms& X_k,
                      const std::vector<double>& Ra_rho, const SkatoTrace* Xp_trace) {
	VerboseTrace* Xp_lines = Xp_trace ? Xp_trace->Xp_lines : nullptr;
	SkatoResult   X_res;
	double      QS = 0.0, QB = 0.0;
	for (double s : Ra_score) {
		QS += s * s;
		QB += s;
	}
	QB *= QB;

	// A negative burden variance leaves the burden part of every rho above 0
	// without a distribution: those tests, and the optimum over them, are void.
	X_res.B_negativeBurden = X_k.N_burden == BURDEN_NEGATIVE;
	double R_pmin = 2.0;
	for (size_t k = 0; k < Ra_rho.size(); k++) {
		double rho = Ra_rho[k];
		// The kernel and the scores must be of one order.
		traceLine(Xp_lines, "_getSKATo_rho", "Loop for rho %g [%d?=%d]\n", rho, (int)X_k.N_order, (int)Ra_score.size());
		if (X_res.B_negativeBurden && rho > 0.0) {
			LiuParams X_void;
			X_void.R_stat = X_void.R_pval = X_void.R_l = R_NaN;
			X_res.Xa_rho.push_back(X_void);
			continue;
		}
		LiuParams X = skatoRhoMatch(X_k, rho);
		X.R_stat    = ((1.0 - rho) * QS + rho * QB) / R_scale;
		X.R_pval    = liuUpper(X, X.R_stat);
		traceLine(Xp_lines, "_getSKATo_rho", "Rho [%g], stat [%g], p-value [%g]\n", rho, X.R_stat, X.R_pval);
		X_res.Xa_rho.push_back(X);
		if (X.R_pval < R_pmin) {
			R_pmin       = X.R_pval;
			X_res.N_best = (int32_t)k;
		}
	}
	if (X_res.N_best < 0 || X_res.B_negativeBurden) {
		X_res.R_rho = X_res.R_pval = R_NaN;
		return X_res;
	}
	X_res.R_rho = Ra_rho[X_res.N_best];
	if (X_k.B_sameTest) {
		X_res.B_sameTest = true;
		X_res.R_pval     = R_pmin;
		return X_res;
	}
	X_res.R_pval = skatoOptimalPval(X_res.Xa_rho, Ra_rho, R_pmin, X_k, &X_res.N_integralCode, Xp_trace);
	return X_res;
}

SkatoResult skatoTest(const SkatoInput& X_in, const std::vector<double>& Ra_rho, const SkatoTrace* Xp_trace) {
	return skatoTest(X_in.Ra_score, X_in.R_scale, skatoKernelTerms(X_in.X_kernel, Xp_trace), Ra_rho, Xp_trace);
}
