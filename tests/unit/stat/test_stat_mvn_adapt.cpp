// Adaptive multivariate normal and t probabilities and the functions beneath
// them, against the reference tables of mvn_adapt_reference.R.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "stat/mvn.h"
#include "stat/mvn_adapt.h"
#include "stat/specfunc.h"
#include "stat_fixture.h"

namespace TESSIR_TEST_FILE {

namespace {

std::vector<int32_t> intList(const StatFixtureRow& r, const char* S_col) {
	std::vector<int32_t> Na;
	for (double v : r.list(S_col)) Na.push_back((int32_t)v);
	return Na;
}

struct cBoxResult {
	double  R_value = 0, R_error = 0;
	int32_t N_inform = -1;
};

// One box through sadmvn_ (nu 0) or adaptTProb.
cBoxResult boxProb(int32_t nu, std::vector<double> Ra_lo, std::vector<double> Ra_up, std::vector<int32_t> Na_inf,
                   std::vector<double> Ra_cor, int32_t MAXPTS, double ABSEPS, double RELEPS) {
	cBoxResult X;
	int32_t    N = (int32_t)Na_inf.size();
	Ra_cor.push_back(0); // a valid address also for N = 1
	if (nu == 0)
		sadmvn_(&N, Ra_lo.data(), Ra_up.data(), Na_inf.data(), Ra_cor.data(), &MAXPTS, &ABSEPS, &RELEPS, &X.R_error,
		        &X.R_value, &X.N_inform);
	else
		adaptTProb(&N, &nu, Ra_lo.data(), Ra_up.data(), Na_inf.data(), Ra_cor.data(), &MAXPTS, &ABSEPS, &RELEPS,
		           &X.R_error, &X.R_value, &X.N_inform);
	return X;
}

cBoxResult boxRow(const StatFixtureRow& r, int32_t nu, int32_t MAXPTS, double ABSEPS) {
	std::vector<double> Ra_cor = r.str("correl").empty() ? std::vector<double>() : r.list("correl");
	return boxProb(nu, r.list("lower"), r.list("upper"), intList(r, "infin"), Ra_cor, MAXPTS, ABSEPS, 0);
}

// Equicorrelated correlations (strict lower triangle) of n variables.
std::vector<double> equiCorrel(int32_t n, double rho) { return std::vector<double>((size_t)n * (n - 1) / 2, rho); }

} // namespace

// ---------------------------------------------------------------------------
// Published tables

TEST(MvnAdaptTables, HartCoefficientSums) {
	double R_num = 0, R_den = 0;
	for (double v : Ra_hartNumer) R_num += v;
	for (double v : Ra_hartDenom) R_den += v;
	EXPECT_NEAR(R_num, 594.5222294231363, 1e-12);
	EXPECT_NEAR(R_den, 2272.8270957961895, 1e-12);
	EXPECT_EQ(Ra_hartNumer[0], 220.2068679123761);
	EXPECT_EQ(Ra_hartDenom[0], 440.4137358247522);
	EXPECT_EQ(Ra_hartDenom[7], 0.08838834764831845);
}

TEST(MvnAdaptTables, GaussLegendreMatchesComputedNodes) {
	auto rows = loadStatFixture("mvn_adapt_legendre.tsv");
	ASSERT_EQ(rows.size(), 19u);
	for (const auto& r : rows) {
		int32_t N_rule = r.num("points") == 6 ? 0 : r.num("points") == 12 ? 1 : 2;
		int32_t i      = (int32_t)r.num("i") - 1;
		EXPECT_NEAR(Ra_gaussLegendreX[N_rule][i], r.num("x"), 1e-15) << r.num("points") << " " << i;
		EXPECT_NEAR(Ra_gaussLegendreW[N_rule][i], r.num("w"), 1e-15) << r.num("points") << " " << i;
	}
}

// ---------------------------------------------------------------------------
// Univariate functions

TEST(MvnAdaptUnivariate, NormCdfHartAgainstPnorm) {
	for (const auto& r : loadStatFixture("mvn_adapt_univariate.tsv")) {
		if (r.str("fn") != "pnorm") continue;
		double x = r.num("x"), R_ref = r.num("ref"), R_got = normCdfHart(x);
		EXPECT_NEAR(R_got, R_ref, 1e-15) << x;
		// Relative accuracy in the lower tail up to the cut at -37.
		if (x >= -37) EXPECT_LE(std::fabs(R_got - R_ref), 2e-8 * R_ref) << x;
		else EXPECT_EQ(R_got, 0.0) << x;
	}
	EXPECT_EQ(normCdfHart(0), 0.5);
	EXPECT_EQ(normCdfHart(40), 1.0);
}

TEST(MvnAdaptUnivariate, TCdfAgainstPt) {
	int32_t N_seen = 0;
	for (const auto& r : loadStatFixture("mvn_adapt_univariate.tsv")) {
		if (r.str("fn") != "pt") continue;
		N_seen++;
		EXPECT_NEAR(adaptTCdf((int32_t)r.num("nu"), r.num("x")), r.num("ref"), 1e-14) << r.num("nu") << " " << r.num("x");
	}
	EXPECT_EQ(N_seen, 300);
}

TEST(MvnAdaptUnivariate, TQuantileAgainstQt) {
	for (const auto& r : loadStatFixture("mvn_adapt_univariate.tsv")) {
		if (r.str("fn") != "qt") continue;
		int32_t nu = (int32_t)r.num("nu");
		double  p  = r.num("x"), R_ref = r.num("ref");
		// Accuracy is limited by P(T <= t) near 0, computed as 1/2 + something.
		double R_tol = (std::min(p, 1 - p) < 1e-5 ? 1e-5 : 1e-11) * std::max(1.0, std::fabs(R_ref));
		EXPECT_NEAR(tQuantile(nu, p), R_ref, R_tol) << nu << " " << p;
	}
}

TEST(MvnAdaptUnivariate, TQuantileEndsAreFiniteAndBeyondTheInterior) {
	for (int32_t nu : {1, 2, 3, 10}) {
		double R_t = tQuantile(nu, 1);
		EXPECT_TRUE(std::isfinite(R_t)) << nu;
		EXPECT_EQ(tQuantile(nu, 0), -R_t) << nu;
		EXPECT_EQ(tQuantile(nu, -0.5), -R_t) << nu;
		EXPECT_GT(R_t, tQuantile(nu, 1 - 1e-12)) << nu;
	}
}

TEST(MvnAdaptUnivariate, TInvDensityAgainstDt) {
	for (const auto& r : loadStatFixture("mvn_adapt_univariate.tsv")) {
		if (r.str("fn") != "dt") continue;
		EXPECT_TRUE(relClose(1 / tInvDensity((int32_t)r.num("nu"), r.num("x")), r.num("ref"), 1e-13))
		    << r.num("nu") << " " << r.num("x");
	}
}

TEST(MvnAdaptUnivariate, IntPower) {
	struct {
		int32_t x, n, N_want;
	} Xa_cases[] = {{2, 10, 1024}, {2, 30, 1 << 30}, {-2, 3, -8}, {5, 3, 125}, {7, 0, 1}, {0, 0, 1}, {0, 3, 0},
	                {1, -5, 1},    {2, -1, 0},       {-1, -3, -1}, {-1, -4, 1}, {3, -2, 0}, {-1, 7, -1}};
	for (const auto& c : Xa_cases) EXPECT_EQ(intPower(c.x, c.n), c.N_want) << c.x << "^" << c.n;
}

// ---------------------------------------------------------------------------
// Bivariate normal

TEST(MvnAdaptBivariate, OrthantAtZeroOnBothSidesOfTheRuleThresholds) {
	const double Ra_rho[] = {-1, -0.999, -0.92501, -0.92499, -0.7501, -0.7499, -0.30001, -0.29999, -0.1, 0,
	                         0.1, 0.29999, 0.30001, 0.7499, 0.7501, 0.92499, 0.92501, 0.999, 1};
	for (double r : Ra_rho) EXPECT_NEAR(adaptBvnUpper(0, 0, r), 0.25 + std::asin(r) / (2 * M_PI), 1e-12) << r;
	EXPECT_EQ(adaptBvnUpper(0, 0, 0), 0.25);
}

TEST(MvnAdaptBivariate, PerfectCorrelation) {
	for (double h : {-2.0, -0.4, 0.0, 1.3})
		for (double k : {-1.1, 0.0, 0.7, 2.2}) {
			EXPECT_NEAR(adaptBvnUpper(h, k, 1), pnorm(-std::max(h, k), 0, 1, 1, 0), 1e-12) << h << " " << k;
			// X > h and -X > k: the interval (h, -k).
			double R_want = std::max(0.0, pnorm(-k, 0, 1, 1, 0) - pnorm(h, 0, 1, 1, 0));
			EXPECT_NEAR(adaptBvnUpper(h, k, -1), R_want, 1e-12) << h << " " << k;
		}
}

// Far limits in the strong-correlation branch: each quadrant is 0 or 1 (one
// limit far out, the other at 1.5 in the last rows), never NaN.
TEST(MvnAdaptBivariate, FarLimits) {
	for (double r : {0.93, 0.99, -0.93, -0.99})
		for (double R_far : {40.0, 1e3, 1e6}) {
			EXPECT_EQ(adaptBvnUpper(R_far, -R_far, r), 0.0) << r << " " << R_far;
			EXPECT_EQ(adaptBvnUpper(-R_far, R_far, r), 0.0) << r << " " << R_far;
			EXPECT_EQ(adaptBvnUpper(R_far, R_far, r), 0.0) << r << " " << R_far;
			EXPECT_NEAR(adaptBvnUpper(-R_far, -R_far, r), 1.0, 1e-15) << r << " " << R_far;
			EXPECT_NEAR(adaptBvnUpper(-R_far, 1.5, r), normCdfHart(-1.5), 1e-15) << r << " " << R_far;
		}
}

TEST(MvnAdaptBivariate, UpperProbabilityAgainstIntegral) {
	auto rows = loadStatFixture("mvn_adapt_bvn.tsv");
	ASSERT_FALSE(rows.empty());
	for (const auto& r : rows)
		EXPECT_NEAR(adaptBvnUpper(r.num("h"), r.num("k"), r.num("rho")), r.num("ref"), 1e-12)
		    << r.num("h") << " " << r.num("k") << " " << r.num("rho");
}

// ---------------------------------------------------------------------------
// The cubature

namespace {

// The monomial prod z_i^e_i, its exponents in X_data.
double monomial(int32_t n, const double* Ra_z, void* X_data) {
	const std::vector<int32_t>& Na_e = *(const std::vector<int32_t>*)X_data;
	double                      R_p  = 1;
	for (int32_t i = 0; i < n; i++) R_p *= std::pow(Ra_z[i], Na_e[i]);
	return R_p;
}

struct cCountedFn {
	int64_t N_calls = 0;
};
double countedExp(int32_t n, const double* Ra_z, void* X_data) {
	((cCountedFn*)X_data)->N_calls++;
	double s = 0;
	for (int32_t i = 0; i < n; i++) s += (i + 1) * Ra_z[i] * Ra_z[i];
	return std::exp(-s);
}

int32_t ruleCalls(int32_t n) {
	std::vector<double> Ra_work(N_ADAPT_WORK);
	int32_t             N_min = 0, N_max = 0, N_inform;
	double              R_abs = 0, R_rel = 0, R_err, R_val;
	cCountedFn          X_fn;
	adaptIntegrate(&n, &N_min, &N_max, countedExp, &X_fn, &R_abs, &R_rel, Ra_work.data(), &R_err, &R_val, &N_inform);
	EXPECT_EQ(N_inform, 2);
	EXPECT_EQ(X_fn.N_calls, 0);
	return N_min;
}

} // namespace

// One application of the degree-7 rule integrates every monomial of total
// degree up to 7 exactly, in every dimension and both rule families (< 12
// and >= 12 dimensions).
TEST(MvnAdaptCubature, DegreeSevenRuleIsExact) {
	const std::vector<std::vector<int32_t>> Xa_exps = {
	    {7},       {6},          {4, 2},          {3, 3, 1},     {2, 2, 2},          {6, 1},           {1, 1, 1, 1, 1},
	    {5, 0, 2}, {2, 2, 2, 1}, {1, 2, 1, 2, 1}, {0, 0, 0, 0, 7}, {2, 0, 2, 0, 2, 0, 1}};
	for (int32_t n : {1, 2, 3, 5, 7, 11, 12, 14}) {
		for (const auto& e0 : Xa_exps) {
			if ((int32_t)e0.size() > n) continue;
			// From 12 dimensions on the rule's points have at most two non-zero
			// coordinates: exact for monomials in at most two variables.
			if (n >= 12 && e0.size() - std::count(e0.begin(), e0.end(), 0) > 2) continue;
			std::vector<int32_t> Na_e(e0);
			Na_e.resize(n, 0);
			double R_exact = 1;
			for (int32_t k : Na_e) R_exact /= k + 1;
			std::vector<double> Ra_work(N_ADAPT_WORK);
			int32_t             N_dim = n, N_min = 0, N_max = ruleCalls(n), N_inform;
			// Only the first region's rule fits: the budget is one application.
			N_max += n > 1 ? 4 * n + 1 : 0;
			double R_abs = 1e300, R_rel = 0, R_err, R_val;
			adaptIntegrate(&N_dim, &N_min, &N_max, monomial, &Na_e, &R_abs, &R_rel, Ra_work.data(), &R_err, &R_val,
			               &N_inform);
			EXPECT_EQ(N_inform, 0);
			EXPECT_NEAR(R_val, R_exact, 1e-13 * R_exact) << "n=" << n << " first exponent " << e0[0];
		}
	}
}

TEST(MvnAdaptCubature, RuleCallsAndBudgetBelowOneRule) {
	struct {
		int32_t n, N_rule;
	} Xa_cases[] = {{1, 9}, {2, 21}, {3, 39}, {5, 103}, {11, 2335}, {12, 601}, {20, 1641}};
	for (const auto& c : Xa_cases) EXPECT_EQ(ruleCalls(c.n), c.N_rule) << c.n;
	// MINCLS above MAXCLS is refused the same way.
	std::vector<double> Ra_work(N_ADAPT_WORK);
	int32_t             n = 3, N_min = 500, N_max = 400, N_inform;
	double              R_abs = 0, R_rel = 0, R_err, R_val;
	cCountedFn          X_fn;
	adaptIntegrate(&n, &N_min, &N_max, countedExp, &X_fn, &R_abs, &R_rel, Ra_work.data(), &R_err, &R_val, &N_inform);
	EXPECT_EQ(N_inform, 2);
	EXPECT_EQ(N_min, 39);
}

// The calls reported are the calls made, the budget holds, and a
// continuation from the kept subregions reaches the request.
TEST(MvnAdaptCubature, CountsBudgetAndContinuation) {
	for (int32_t n : {1, 2, 4}) {
		std::vector<double> Ra_work(N_ADAPT_WORK);
		int32_t             N_dim = n, N_min = 0, N_max = 3000, N_inform;
		double              R_abs = 0, R_rel = 0, R_err, R_val;
		cCountedFn          X_fn;
		adaptIntegrate(&N_dim, &N_min, &N_max, countedExp, &X_fn, &R_abs, &R_rel, Ra_work.data(), &R_err, &R_val,
		               &N_inform);
		EXPECT_EQ(N_inform, 1) << n;
		EXPECT_EQ(N_min, X_fn.N_calls) << n;
		EXPECT_LE(X_fn.N_calls, N_max) << n;
		// Continue with a larger budget and a reachable request.
		X_fn.N_calls = 0;
		N_min        = -1;
		N_max        = 400000;
		R_abs        = 1e-8;
		adaptIntegrate(&N_dim, &N_min, &N_max, countedExp, &X_fn, &R_abs, &R_rel, Ra_work.data(), &R_err, &R_val,
		               &N_inform);
		EXPECT_EQ(N_inform, 0) << n;
		EXPECT_EQ(N_min, X_fn.N_calls) << n;
		EXPECT_LE(R_err, 1e-8);
		// The exact value: prod over i of the integral of exp(-i z^2) on [0, 1].
		double R_exact = 1;
		for (int32_t i = 1; i <= n; i++)
			R_exact *= std::sqrt(M_PI / i) * (pnorm(std::sqrt(2.0 * i), 0, 1, 1, 0) - 0.5);
		EXPECT_NEAR(R_val, R_exact, R_err + 1e-15) << n;
	}
}

// ---------------------------------------------------------------------------
// Normal boxes

// Boxes against the reference.  Two variables are a closed form (its stated
// error is that of one variable; the reference is good to about 1e-12).
// Beyond, the reported error is the cubature's estimate over the whole cube
// (plus the change of the last continuation) and bounds the actual error on
// every box, for three to ten variables; the status says whether it meets
// the request within the budget.
TEST(MvnAdaptNormal, ErrorEstimateBoundsEveryBox) {
	int32_t N_met = 0, N_spent = 0;
	for (const auto& r : loadStatFixture("mvn_adapt_boxes.tsv")) {
		if (r.str("case").rfind("singular", 0) == 0) continue;
		std::vector<int32_t> Na_inf = intList(r, "infin");
		bool B_pair = std::count_if(Na_inf.begin(), Na_inf.end(), [](int32_t c) { return c >= 0; }) == 2;
		for (double R_req : {1e-5, 1e-6}) {
			cBoxResult X = boxRow(r, 0, 300000, R_req);
			EXPECT_EQ(X.N_inform, X.R_error > R_req ? 1 : 0) << r.str("case") << " " << R_req;
			(X.N_inform ? N_spent : N_met)++;
			double R_bound = B_pair ? 1e-12 : X.R_error;
			EXPECT_LE(std::fabs(X.R_value - r.num("ref")), R_bound) << r.str("case") << " " << R_req << " " << X.R_value;
		}
	}
	// Most boxes meet both requests; six and ten variables spend the budget.
	EXPECT_GE(N_met, 20);
	EXPECT_GE(N_spent, 2);
}

// Two equal coordinates, one-sided: the variable left without variance of
// its own is an indicator of its limits, and the probability is that of the
// pair it reduces to.  The integrand is discontinuous, so the cubature's
// estimate is no bound here.
TEST(MvnAdaptNormal, SingularBoxesReduceToTheirPair) {
	int32_t N_seen = 0;
	for (const auto& r : loadStatFixture("mvn_adapt_boxes.tsv")) {
		if (r.str("case").rfind("singular", 0) != 0) continue;
		N_seen++;
		cBoxResult X = boxRow(r, 0, 2000000, 1e-7);
		// The cubature stops early on the step (some 4e-6 off at a request
		// of 1e-7); the limit codes ignored would lose about 0.1.
		EXPECT_NEAR(X.R_value, r.num("ref"), 2e-5) << r.str("case");
	}
	EXPECT_EQ(N_seen, 4);
}

// Two variables with rho = +-1 (also among three, one of them unbounded):
// the interval of Z1 that satisfies both, through the bivariate closed form.
TEST(MvnAdaptNormal, PerfectlyCorrelatedPair) {
	auto Phi = [](double x) { return pnorm(x, 0, 1, 1, 0); };
	const double Ra_box[][4] = {{-1, 1.5, -0.5, 2}, {-2, 0.3, 0.1, 1}, {-0.5, 0.5, 1, 2}};
	for (const auto& b : Ra_box)
		for (double R_rho : {1.0, -1.0}) {
			double R_lo = R_rho > 0 ? std::max(b[0], b[2]) : std::max(b[0], -b[3]);
			double R_up = R_rho > 0 ? std::min(b[1], b[3]) : std::min(b[1], -b[2]);
			double R_want = std::max(0.0, Phi(R_up) - Phi(R_lo));
			cBoxResult X = boxProb(0, {b[0], b[2]}, {b[1], b[3]}, {2, 2}, {R_rho}, 100000, 1e-6, 0);
			EXPECT_NEAR(X.R_value, R_want, 1e-12) << R_rho << " " << b[0];
			X = boxProb(0, {b[0], 0, b[2]}, {b[1], 0, b[3]}, {2, -1, 2}, {0.3, R_rho, 0.3}, 100000, 1e-6, 0);
			EXPECT_NEAR(X.R_value, R_want, 1e-12) << R_rho << " " << b[0] << " among three";
		}
}

TEST(MvnAdaptNormal, ClosedFormsWithoutCubature) {
	// One variable: E - D of its limits, with the fixed error.
	cBoxResult X = boxProb(0, {-0.5}, {1.2}, {2}, {}, 1000, 1e-6, 0);
	EXPECT_NEAR(X.R_value, normCdfHart(1.2) - normCdfHart(-0.5), 1e-16);
	EXPECT_EQ(X.R_error, 2.000000033724767e-16);
	// Every limit infinite: the whole space.
	for (int32_t nu : {0, 4}) {
		X = boxProb(nu, {0, 0, 0}, {0, 0, 0}, {-1, -1, -1}, equiCorrel(3, 0.5), 1000, 1e-6, 0);
		EXPECT_EQ(X.R_value, 1.0);
		EXPECT_EQ(X.R_error, 0.0);
		EXPECT_EQ(X.N_inform, 0);
	}
}

TEST(MvnAdaptNormal, DimensionOutOfRange) {
	struct {
		int32_t nu, n;
	} Xa_cases[] = {{0, 0}, {0, 101}, {3, 0}, {3, 21}};
	for (const auto& c : Xa_cases) {
		std::vector<double> Ra_lim(std::max(c.n, 1), 1.0);
		cBoxResult X = boxProb(c.nu, Ra_lim, Ra_lim, std::vector<int32_t>(std::max(c.n, 1), 0),
		                       equiCorrel(std::max(c.n, 1), 0.1), 100000, 1e-6, 0);
		if (c.n == 0) X = boxProb(c.nu, {}, {}, {}, {}, 100000, 1e-6, 0);
		EXPECT_EQ(X.N_inform, 2) << c.nu << " " << c.n;
		EXPECT_EQ(X.R_value, 0.0);
		EXPECT_EQ(X.R_error, 1.0);
	}
}

// A budget below one rule application (four variables left: 3 dimensions,
// 39 calls) gives no estimate; one rule application gives one.
TEST(MvnAdaptNormal, BudgetBelowOneRuleGivesNoEstimate) {
	for (int32_t nu : {0, 4})
		for (int32_t N_max : {1, 38, 39}) {
			cBoxResult X = boxProb(nu, {-1, -1, -1, -1}, {1, 1, 1, 1}, {2, 2, 2, 2}, equiCorrel(4, 0.2), N_max, 1e-6, 0);
			EXPECT_EQ(X.N_inform, N_max < 39 ? 2 : 1) << nu << " " << N_max;
			if (N_max < 39) {
				EXPECT_EQ(X.R_value, 0.0);
				EXPECT_EQ(X.R_error, 1.0);
			} else {
				EXPECT_GT(X.R_value, 0.2);
			}
		}
}

// A budget too small for the request ends in status 1, and the status
// always says whether the final error meets the request.
TEST(MvnAdaptNormal, SpentBudgetIsReported) {
	// Small budgets: a continuation can meet the cubature's own request and
	// still leave the estimate with the change of the continuation above the
	// caller's.
	int32_t N_spent = 0;
	for (double R_req : {1e-5, 1e-6, 1e-7})
		for (int32_t N_max = 100; N_max <= 60000; N_max = N_max * 21 / 20 + 1) {
			cBoxResult X = boxProb(0, {-1, -2, -0.5}, {1, 0.5, 2}, {2, 2, 2}, {0.3, -0.2, 0.5}, N_max, R_req, 0);
			EXPECT_EQ(X.N_inform, X.R_error > R_req ? 1 : 0) << N_max << " " << R_req << " error " << X.R_error;
			N_spent += X.N_inform == 1;
		}
	EXPECT_GT(N_spent, 0);
	// A request far below what the budget allows.
	cBoxResult X = boxProb(0, {-1, -2, -0.5, -1.5}, {1, 0.5, 2, 1.5}, {2, 2, 2, 2}, {0.3, -0.2, 0.5, 0.1, 0.4, -0.3},
	                       5000, 1e-14, 0);
	EXPECT_EQ(X.N_inform, 1);
	EXPECT_GT(X.R_error, 1e-14);
}

// Each call owns its state: a call of another size in between changes nothing.
TEST(MvnAdaptNormal, CallsOfDifferentSizesDoNotInteract) {
	for (int32_t nu : {0, 5}) {
		auto three = [&]() { return boxProb(nu, {-1, -2, 0}, {1, 0.5, 2}, {2, 2, 1}, {0.3, -0.2, 0.5}, 50000, 1e-6, 0); };
		cBoxResult X_first = three();
		boxProb(nu, {-1, -1, -1, -1, -1}, {2, 1, 0.3, 1, 1}, {2, 2, 2, 0, 2}, equiCorrel(5, 0.4), 50000, 1e-6, 0);
		cBoxResult X_again = three();
		EXPECT_EQ(X_first.R_value, X_again.R_value);
		EXPECT_EQ(X_first.R_error, X_again.R_error);
	}
}

// ---------------------------------------------------------------------------
// Lower orthants with a covariance and a mean

namespace {

struct cSigma {
	std::vector<std::vector<double>> Xa_rows;
	std::vector<double*>             Ra_ptr;
	explicit cSigma(const std::vector<double>& Ra_tri) {
		size_t N_pos = 0;
		for (size_t i = 0; N_pos < Ra_tri.size(); i++) {
			Xa_rows.emplace_back(Ra_tri.begin() + N_pos, Ra_tri.begin() + N_pos + i + 1);
			N_pos += i + 1;
		}
		for (auto& r : Xa_rows) Ra_ptr.push_back(r.data());
	}
};

} // namespace

TEST(MvnAdaptLowerOrthant, AgainstReference) {
	auto rows = loadStatFixture("mvn_adapt_lower.tsv");
	ASSERT_FALSE(rows.empty());
	for (const auto& r : rows) {
		cSigma              X_sig(r.list("sigma"));
		std::vector<double> Ra_u = r.list("u"), Ra_mean = r.list("mean");
		double R_ref = r.num("ref"), R_got = pmnorm(Ra_u.data(), (uint32_t)Ra_u.size(), X_sig.Ra_ptr.data(), Ra_mean.data());
		if (r.num("referr") == 0) {
			// Diagonal: the product of the normal probabilities, however small.
			// normCdfHart's far tail is good to about 1e-8 relative.
			EXPECT_NEAR(R_got, R_ref, 1e-8 * R_ref) << r.str("case");
		} else {
			EXPECT_NEAR(R_got, R_ref, std::max(5e-7, 1e-5 * R_ref) + 3 * r.num("referr")) << r.str("case");
			EXPECT_GT(R_got, 0) << r.str("case");
		}
	}
}

// A coordinate far below its mean makes the probability tiny; it is never
// dropped from the problem.
TEST(MvnAdaptLowerOrthant, FarLowBoundKeepsRestricting) {
	std::vector<double> Ra_u = {-10, 0, 0};
	cSigma              X_id({1, 0, 1, 0, 0, 1});
	double              R_want = pnorm(-10, 0, 1, 1, 0) / 4;
	EXPECT_NEAR(pmnorm(Ra_u.data(), 3, X_id.Ra_ptr.data(), nullptr), R_want, 1e-8 * R_want);
}

TEST(MvnAdaptLowerOrthant, FailureIsNotANumber) {
	std::vector<double> Ra_u(101, 1.0);
	std::vector<double> Ra_tri;
	for (int32_t i = 0; i < 101; i++)
		for (int32_t j = 0; j <= i; j++) Ra_tri.push_back(i == j ? 1 : 0);
	cSigma X_id(Ra_tri);
	EXPECT_TRUE(std::isnan(pmnorm(Ra_u.data(), 101, X_id.Ra_ptr.data(), nullptr)));
	EXPECT_TRUE(std::isnan(pmnorm(Ra_u.data(), 0, X_id.Ra_ptr.data(), nullptr)));
	// 100 variables are within range.
	EXPECT_FALSE(std::isnan(pmnorm(Ra_u.data(), 100, X_id.Ra_ptr.data(), nullptr)));
}

// ---------------------------------------------------------------------------
// Student t boxes

TEST(MvnAdaptT, BoxesAgainstReference) {
	auto rows = loadStatFixture("mvn_adapt_t.tsv");
	ASSERT_FALSE(rows.empty());
	for (const auto& r : rows) {
		cBoxResult X = boxRow(r, (int32_t)r.num("nu"), 500000, 1e-6);
		EXPECT_EQ(X.N_inform, X.R_error > 1e-6 ? 1 : 0) << r.str("case");
		EXPECT_LE(X.R_error, 1e-5) << r.str("case");
		// The reported error bounds the actual one, up to the reference's own.
		EXPECT_NEAR(X.R_value, r.num("ref"), X.R_error + 3 * r.num("referr")) << r.str("case");
	}
}

// The third variable equals the second (upper limit 0 and lower limit -1.5):
// the probability of the pair with the second limited to (-0.5, 0.8).  The
// integrand has a step, so the cubature gets only to about 1e-3.
TEST(MvnAdaptT, SingularBoxReducesToItsPair) {
	for (int32_t nu : {1, 3, 10}) {
		cBoxResult X3 = boxProb(nu, {-1, -0.5, -1.5}, {1.2, 0, 0.8}, {2, 1, 0}, {0.4, 0.4, 1}, 2000000, 1e-6, 0);
		cBoxResult X2 = boxProb(nu, {-1, -0.5}, {1.2, 0.8}, {2, 2}, {0.4}, 2000000, 1e-8, 0);
		EXPECT_NEAR(X3.R_value, X2.R_value, 1e-3) << nu;
	}
}

}  // namespace TESSIR_TEST_FILE
