#include "stat/multtest.h"

#include <algorithm>
#include <cmath>

#include "stat/hypothesis_tests.h"

namespace {

// 1 - (1 - p)^k without cancellation: (1 - p) rounds to 1 for p below about
// 1e-16, which would make the adjusted value 0.  Starting from 0.0 keeps
// p = 0 at +0 rather than -0 (which "%g" would print as "-0").
double sidak(double R_p, double R_k) { return 0.0 - std::expm1(R_k * std::log1p(-R_p)); }

double median(std::vector<double> Ra_val) {
	std::sort(Ra_val.begin(), Ra_val.end());
	size_t t = Ra_val.size();
	return t % 2 ? Ra_val[t / 2] : (Ra_val[t / 2 - 1] + Ra_val[t / 2]) / 2.0;
}

// Valid tests with their p-values, in increasing p.  Ties are broken by
// decreasing statistic so that a tie order never decides which statistic a
// test's genomic-control value comes from (p is 0 for every statistic past the
// chi-square cut-off, yet their genomic-control values differ).
std::vector<CorrectedTest> validTests(const double* Ra_stat, size_t N_stat) {
	std::vector<CorrectedTest> Xa_test;
	for (size_t i = 0; i < N_stat; i++) {
		double s = Ra_stat[i];
		if (!(s >= 0.0)) continue; // negative or NaN: no valid test
		CorrectedTest X{};
		X.N_idx   = (uint32_t)i;
		X.R_stat  = s;
		X.R_pOrig = chisqPval(s, 1.0);
		Xa_test.push_back(X);
	}
	std::stable_sort(Xa_test.begin(), Xa_test.end(), [](const CorrectedTest& a, const CorrectedTest& b) {
		return a.R_pOrig < b.R_pOrig || (a.R_pOrig == b.R_pOrig && a.R_stat > b.R_stat);
	});
	return Xa_test;
}

// Single-step corrections and the step-down ones that run from the smallest p.
void stepDown(std::vector<CorrectedTest>& Xa_test) {
	double t = (double)Xa_test.size();
	for (size_t i = 0; i < Xa_test.size(); i++) {
		CorrectedTest& X = Xa_test[i];
		double         k = t - (double)i; // t - i + 1 with i counted from 1
		X.R_bonferroni   = std::min(1.0, t * X.R_pOrig);
		X.R_sidakSS      = sidak(X.R_pOrig, t);
		X.R_holm         = std::min(1.0, k * X.R_pOrig);
		X.R_sidakSD      = sidak(X.R_pOrig, k);
		if (i) {
			X.R_holm    = std::max(Xa_test[i - 1].R_holm, X.R_holm);
			X.R_sidakSD = std::max(Xa_test[i - 1].R_sidakSD, X.R_sidakSD);
		}
	}
}

// The false-discovery-rate corrections, which run from the largest p.
void stepUp(std::vector<CorrectedTest>& Xa_test) {
	size_t N_t = Xa_test.size();
	double t = (double)N_t, c = 0.0;
	for (size_t k = N_t; k >= 1; k--) c += 1.0 / (double)k;
	CorrectedTest& X_last = Xa_test[N_t - 1];
	X_last.R_fdrBH        = X_last.R_pOrig;
	X_last.R_fdrBY        = std::min(1.0, c * X_last.R_pOrig);
	for (size_t j = N_t - 1; j-- > 0;) {
		CorrectedTest& X = Xa_test[j];
		double         i = (double)(j + 1);
		X.R_fdrBH        = std::min(Xa_test[j + 1].R_fdrBH, std::min(1.0, t / i * X.R_pOrig));
		X.R_fdrBY        = std::min(Xa_test[j + 1].R_fdrBY, std::min(1.0, c * t / i * X.R_pOrig));
	}
}

} // namespace

MultipleTestCorrection correctMultipleTests(const double* Ra_stat, size_t N_stat, double R_userLambda, bool B_gcFirst) {
	MultipleTestCorrection X_out;
	X_out.Xa_test = validTests(Ra_stat, N_stat);
	if (X_out.Xa_test.empty()) return X_out;

	std::vector<double> Ra_valid;
	double              R_sum = 0.0;
	for (size_t i = 0; i < N_stat; i++)
		if (Ra_stat[i] >= 0.0) {
			Ra_valid.push_back(Ra_stat[i]);
			R_sum += Ra_stat[i];
		}
	X_out.R_meanStat = R_sum / (double)Ra_valid.size();
	X_out.R_lambda   = std::isnan(R_userLambda) ? std::max(1.0, median(Ra_valid) / 0.456) : R_userLambda;

	// Each test's own statistic: the same value as pairing the j-th smallest
	// p with the j-th largest statistic, without depending on a tie order.
	for (CorrectedTest& X : X_out.Xa_test) {
		X.R_gc = chisqPval(X.R_stat / X_out.R_lambda, 1.0);
		// The genomic-control value falls as the statistic grows, so the
		// order by p (ties by decreasing statistic) stays the right one.
		if (B_gcFirst) X.R_pOrig = X.R_gc;
	}
	stepDown(X_out.Xa_test);
	stepUp(X_out.Xa_test);
	return X_out;
}
