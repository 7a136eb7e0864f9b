// X-chromosome form of the program's own test.
#include "analyses/genetest/torvelx.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analyses/genetest/skat.h"
#include "analyses/genetest/skato_forms.h"
#include "analyses/genetest/x_model.h"
#include "stat/specfunc.h"
#include "stat/hypothesis_tests.h"
#include "utils/numeric.h"

namespace {
const double R_NaN = std::numeric_limits<double>::quiet_NaN();
} // namespace

std::vector<double> xFormGrid(uint32_t N_div) { return rhoGridDivisions(N_div); }

XFormTerms makeXFormTerms(const std::vector<double>& Ra_Y, const SymmetricOperator& X_phi,
                          const SymmetricOperator& X_phiInv, uint32_t N_rank, const std::vector<uint8_t>& Ba_female,
                          const std::vector<uint8_t>& Ba_founder, const XFormSettings& X_set) {
	XFormTerms X;
	uint32_t   n = X.N_n = (uint32_t)Ra_Y.size();
	X.Ra_grid          = xFormGrid(X_set.N_div);
	X.X_phiInv         = X_phiInv;
	X.N_rank           = N_rank;
	X.Ba_female        = Ba_female;
	std::vector<double> Ra_v;
	X.R_xScale = xCentringScale(X_phiInv, Ba_female, Ra_v, X.Ra_phiInvV);

	// Founder frequency weights; without a kept founder their scale would be
	// 1/0, so the generalised least-squares frequencies take over.
	std::vector<double> Ra_d = symDiagonal(X_phi);
	X.Ra_founderW.assign(n, 0.0);
	double R_sum = 0.0;
	for (uint32_t i = 0; i < n; i++)
		if (Ba_founder[i]) {
			double a         = Ba_female[i] ? 2.0 * X_set.R_femaleFounder : 1.0;
			X.Ra_founderW[i] = a / Ra_d[i];
			R_sum += a * a / Ra_d[i];
		}
	X.B_noFounder    = X_set.B_founderFreq && !(R_sum > 0.0);
	X.B_founderFreq  = X_set.B_founderFreq && !X.B_noFounder;
	X.R_founderScale = X.B_founderFreq ? 1.0 / R_sum : 0.0;

	// y_d, M'y_d = y_d - Phi^-1 v * xs * (v'y_d), and y_d'A y_e with
	// A = Phi - xs v v'.
	uint32_t                         N = (uint32_t)X.Ra_grid.size();
	std::vector<std::vector<double>> Ra_y(N), Ra_phiY(N);
	std::vector<double>              Ra_vy(N);
	for (uint32_t j = 0; j < N; j++) {
		Ra_y[j] = Ra_Y;
		for (uint32_t i = 0; i < n; i++)
			if (Ba_female[i]) Ra_y[j][i] *= X.Ra_grid[j];
		Ra_phiY[j].resize(n);
		symApply(X_phi, Ra_y[j].data(), Ra_phiY[j].data());
		Ra_vy[j] = dot(Ra_v.data(), Ra_y[j].data(), n);
		std::vector<double> Ra_r(n);
		for (uint32_t i = 0; i < n; i++) Ra_r[i] = Ra_y[j][i] - X.Ra_phiInvV[i] * X.R_xScale * Ra_vy[j];
		X.Ra_r.push_back(Ra_r);
	}
	X.X_q = RealMatrix(N, N);
	for (uint32_t a = 0; a < N; a++)
		for (uint32_t b = 0; b <= a; b++)
			X.X_q.at(a, b) = X.X_q.at(b, a) =
			    dot(Ra_y[a].data(), Ra_phiY[b].data(), n) - X.R_xScale * Ra_vy[a] * Ra_vy[b];
	return X;
}

double brownCombination(const std::vector<double>& Ra_p, const RealMatrix& X_R, double c1, double c2, double c3) {
	size_t N_s = Ra_p.size();
	double T   = 0.0;
	for (double p : Ra_p) T += -2.0 * std::log(p);
	// The variance of T counts every statistic's own variance (4) once and
	// each pair's covariance twice.
	double V = 4.0 * (double)N_s;
	for (size_t a = 0; a < N_s; a++)
		for (size_t b = 0; b < N_s; b++)
			if (a != b) {
				double r = X_R.at((uint32_t)a, (uint32_t)b);
				V += c1 * r + c2 * r * r + c3 * r * r * r;
			}
	double E = 2.0 * (double)N_s;
	if (std::isnan(T)) return R_NaN;
	return chisqPval(T * 2.0 * E / V, 2.0 * E * E / V);
}

XFormResult xFormTest(const XFormTerms& X_t, const RealMatrix& X_G, const std::vector<double>& Ra_rho) {
	return xFormTest(X_t, cellsOfRows(X_G), Ra_rho);
}

XFormResult xFormTest(const XFormTerms& X_t, const CellMatrix& X_G, const std::vector<double>& Ra_rho) {
	uint32_t    k = X_G.N_row, N = (uint32_t)X_t.Ra_grid.size();
	XFormResult X_res;

	// Frequencies and Beta(1, 25) weights.
	std::vector<double> Ra_gpv(k), Ra_gfw(k);
	cellRowProducts(X_G, X_t.Ra_phiInvV.data(), Ra_gpv.data());
	if (X_t.B_founderFreq) cellRowProducts(X_G, X_t.Ra_founderW.data(), Ra_gfw.data());
	X_res.Ra_weight.resize(k);
	for (uint32_t u = 0; u < k; u++) {
		// The least-squares weights Phi^-1 v are not all positive: the
		// weight's density would drop to 0 at a frequency a rounding below 0.
		double f = boundedFrequency(X_t.B_founderFreq ? Ra_gfw[u] * X_t.R_founderScale : Ra_gpv[u] * X_t.R_xScale);
		X_res.Ra_weight[u] = dbeta(f, 1.0, 25.0, 0);
	}
	const std::vector<double>& w = X_res.Ra_weight;

	// S = (G Phi^-1 G' - xs (G Phi^-1 v)(G Phi^-1 v)') / (r - 1); K = W S W.
	RealMatrix S = xGenotypeCovariance(X_G, X_t.X_phiInv, X_t.Ra_phiInvV, X_t.R_xScale, X_t.N_rank);
	RealMatrix K = S;
	for (uint32_t a = 0; a < k; a++)
		for (uint32_t b = 0; b < k; b++) K.at(a, b) *= w[a] * w[b];
	std::vector<double> Ra_lambda = symEigenvalues(K);
	X_res.B_noKernel              = std::none_of(Ra_lambda.begin(), Ra_lambda.end(), [](double l) { return l > 0.0; });
	// The kernel's terms serve the optimal test of every grid value and give
	// the burden variance s1 = 1'K1, the kernel variance t2 = tr(K^2) and
	// their covariance s2 = 1'K^2 1.
	SkatoKernelTerms X_kernel = skatoKernelTerms(K);
	double           s1 = X_kernel.Ra_moment[0], s2 = X_kernel.Ra_moment[1], t2 = X_kernel.Ra_trace[1];
	// A burden variance that is 0, or negative (S from the inverse of a
	// relatedness that is not positive definite), within rounding or beyond
	// it, leaves nothing to divide by: its sign and size would be those of
	// the inverse's rounding.
	X_res.N_burden = X_kernel.N_burden;

	std::vector<double> Ra_sd(N);
	for (uint32_t j = 0; j < N; j++) {
		double q  = X_t.X_q.at(j, j);
		Ra_sd[j]  = std::sqrt(1.0 / q);
		std::vector<double> U0(k);
		cellRowProducts(X_G, X_t.Ra_r[j].data(), U0.data());
		std::vector<double> Ra_wU0(k);
		double              Qc = 0.0, R_sumU = 0.0;
		for (uint32_t u = 0; u < k; u++) {
			double U = Ra_sd[j] * w[u] * U0[u];
			Qc += U * U;
			R_sumU += U;
			Ra_wU0[u] = w[u] * U0[u];
		}
		double Qb = R_sumU * R_sumU;
		SkatoResult X_o = skatoTest(Ra_wU0, q, X_kernel, Ra_rho);
		bool   B_liu = false;
		X_res.Ra_pBurden.push_back(X_res.noBurden() ? R_NaN : chisqPval(Qb / s1, 1.0));
		X_res.Ra_pKernel.push_back(kernelTailPval(Qc, Ra_lambda, &B_liu));
		X_res.Ba_kernelLiu.push_back(B_liu);
		// Without the kernel part the optimum would be the burden test alone
		// under another name, without the burden part the kernel test.
		X_res.Ra_pOptimal.push_back(X_res.B_noKernel || X_res.noBurden() ? R_NaN : X_o.R_pval);
	}
	if (X_res.noBurden()) {
		X_res.R_pBrown1 = X_res.R_pBrown2 = R_NaN;
		return X_res;
	}

	// Correlations of the 2N statistics: index 2j the kernel statistic of
	// grid value j, 2j + 1 its burden statistic.
	uint32_t            N2 = 2 * N;
	RealMatrix          C(N2, N2), R(N2, N2);
	std::vector<double> Ra_p(N2);
	for (uint32_t a = 0; a < N2; a++) {
		C.at(a, a) = a % 2 == 0 ? t2 : s1 * s1;
		Ra_p[a]    = a % 2 == 0 ? X_res.Ra_pKernel[a / 2] : X_res.Ra_pBurden[a / 2];
		for (uint32_t b = 0; b < a; b++) {
			double rho = Ra_sd[a / 2] * Ra_sd[b / 2] * X_t.X_q.at(a / 2, b / 2);
			double c   = (a % 2 == 0 && b % 2 == 0) ? t2 : (a % 2 == 1 && b % 2 == 1) ? s1 * s1 : s2;
			C.at(a, b) = C.at(b, a) = c * rho;
		}
	}
	for (uint32_t a = 0; a < N2; a++)
		for (uint32_t b = 0; b < N2; b++) R.at(a, b) = C.at(a, b) / std::sqrt(C.at(a, a) * C.at(b, b));
	X_res.R_pBrown1 = N == 0 ? R_NaN : brownCombination(Ra_p, R, 3.279, 0.711, 0.0);
	X_res.R_pBrown2 = N == 0 ? R_NaN : brownCombination(Ra_p, R, 3.263, 0.71, 0.027);
	return X_res;
}
