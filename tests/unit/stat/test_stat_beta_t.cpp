// The beta distribution function and quantile, the F and Student t
// distribution functions and the normal lower tail, against the tables of
// tests/data/stat/beta_t_reference.R.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "stat/specfunc.h"
#include "stat_fixture.h"

namespace TESSIR_TEST_FILE {

namespace {

const double Inf = std::numeric_limits<double>::infinity();

::testing::AssertionResult closeTo(double got, double want, double rel, double abs) {
	if (std::isnan(want)) {
		if (std::isnan(got)) return ::testing::AssertionSuccess();
		return ::testing::AssertionFailure() << got << " where NaN is wanted";
	}
	if (got == want || std::fabs(got - want) <= std::fmax(rel * std::fabs(want), abs))
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << got << " against " << want << " (rel. "
	                                     << std::fabs(got - want) / std::fabs(want) << ")";
}

// Reference rows of one routine: (a1, a2, a3, lower, logp) -> value.
template <class F> void checkRows(const char* S_fn, double R_rel, double R_abs, F X_fn) {
	int N = 0;
	for (const StatFixtureRow& r : loadStatFixture("beta_t.tsv")) {
		if (r.str("fn") != S_fn) continue;
		N++;
		double R_got = X_fn(r.num("a1"), r.num("a2"), r.num("a3"), (int32_t)r.num("lower"), (int32_t)r.num("logp"));
		EXPECT_TRUE(closeTo(R_got, r.num("value"), R_rel, R_abs))
		    << S_fn << "(" << r.num("a1") << ", " << r.num("a2") << ", " << r.num("a3") << ") lower "
		    << r.num("lower") << " log " << r.num("logp");
	}
	EXPECT_GT(N, 5) << S_fn;
}

} // namespace

TEST(StatBetaT, DistributionFunctionsMatchR) {
	checkRows("pbeta", 1e-13, 1e-300,
	          [](double x, double a, double b, int32_t lo, int32_t) { return betaP(x, a, b, lo, 0); });
	checkRows("pf", 1e-12, 1e-300, [](double x, double d1, double d2, int32_t lo, int32_t) { return pf(x, d1, d2, lo); });
	checkRows("pt", 1e-11, 1e-300, [](double t, double df, double, int32_t, int32_t) { return pt(t, df); });
	checkRows("pnorm", 1e-13, 1e-300,
	          [](double x, double m, double sd, int32_t, int32_t) { return normalLowerTail(x, m, sd); });
}

TEST(StatBetaT, BetaQuantileMatchesR) {
	// The step search stops at acu = 10^(-13 - 2.5/p^2 - 0.5/a^2) in the
	// difference of probabilities, hence a few more digits' loss for
	// shapes below 1.
	checkRows("qbeta", 1e-9, 1e-300, [](double p, double a, double b, int32_t lo, int32_t lg) {
		return qbeta(p, a, b, lo, lg);
	});
}

namespace {

// x lies within 1e-9 relative of a quantile of p (on the tail asked for):
// the library's distribution function brackets p at x (1 -+ 1e-9).  A 0 or 1
// stands for a quantile closer to that end than the smallest normal double.
::testing::AssertionResult ownQuantile(double x, double p, double a, double b, int32_t lower) {
	// The lower-tail probability of a point, and the lower-tail target.
	auto   cdf    = [&](double v) { return betaP(v, a, b, 1, 0); };
	double target = lower ? p : 1 - p;
	bool   B_ok;
	if (x == 0) {
		B_ok = lower ? betaP(DBL_MIN, a, b, 1, 0) >= p : betaP(DBL_MIN, a, b, 0, 0) <= p;
	} else if (x == 1) {
		double R_below = std::nextafter(1.0, 0.0);
		B_ok = lower ? betaP(R_below, a, b, 1, 0) <= p : betaP(R_below, a, b, 0, 0) >= p;
	} else {
		double xl = x * (1 - 1e-9), xh = std::fmin(x * (1 + 1e-9), 1.0);
		B_ok = lower ? (cdf(xl) <= p && p <= cdf(xh))
		             : (betaP(xl, a, b, 0, 0) >= p && p >= betaP(xh, a, b, 0, 0));
	}
	if (B_ok) return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << x << " is no quantile of " << target;
}

} // namespace

TEST(StatBetaT, BetaQuantileGridAgainstR) {
	// Shapes 1e-4 to 1e6, tails 1e-300 to 1 - 1e-15 on either side: R's
	// quantile to 1e-8 where R's own round trip holds, elsewhere a quantile
	// by the library's own distribution function.  The far tails of large
	// shapes and the starts of small ones are where the AS 109 steps alone
	// returned numbers of another probability (0.431 for (1000, 2) at 1e-40,
	// 0.5 for 0.95 at (1e-4, 1e6)).
	auto Xa = loadStatFixture("qbeta_grid.tsv");
	ASSERT_GT(Xa.size(), 2000u);
	int N_nan = 0, N_againstR = 0;
	for (const StatFixtureRow& r : Xa) {
		double  a = r.num("a"), b = r.num("b"), p = r.num("p"), want = r.num("q");
		int32_t lower = (int32_t)r.num("lower");
		double  got   = qbeta(p, a, b, lower, 0);
		if (std::isnan(got)) {
			N_nan++;
			continue;
		}
		if (r.num("roundtrip") == 1) {
			N_againstR++;
			EXPECT_TRUE(closeTo(got, want, 1e-8, 0)) << "qbeta(" << p << ", " << a << ", " << b << ") lower " << lower;
		} else {
			EXPECT_TRUE(ownQuantile(got, p, a, b, lower)) << "qbeta(" << p << ", " << a << ", " << b << ") lower " << lower;
		}
	}
	// NaN would be allowed; none is needed on this grid.
	EXPECT_EQ(N_nan, 0);
	EXPECT_GT(N_againstR, 1500);
}

TEST(StatBetaT, EndsAndDegenerateArguments) {
	EXPECT_EQ(betaP(0, 2, 3, 1, 0), 0.0);
	EXPECT_EQ(betaP(1, 2, 3, 0, 0), 0.0);
	EXPECT_EQ(betaP(0, 2, 2, 1, 1), -Inf); // the ends come before the log refusal
	EXPECT_EQ(betaPraw(0.5, 2, 2, 1, 0), 0.5);
	EXPECT_EQ(pf(1, Inf, Inf, 1), 0.5);
	EXPECT_EQ(pf(0, 3, 4, 1), 0.0);
	EXPECT_EQ(pf(0, 3, 4, 0), 1.0);
	EXPECT_EQ(pf(Inf, 3, 4, 1), 1.0);
	EXPECT_TRUE(std::isnan(pf(2, 0, 4, 1)));
	EXPECT_EQ(pt(0, 5), 0.5);
	EXPECT_NEAR(qbeta(0.5, 2, 2, 1, 0), 0.5, 1e-15);
	EXPECT_EQ(qbeta(0, 2, 3, 1, 0), 0.0);
	EXPECT_EQ(qbeta(1, 2, 3, 1, 0), 1.0);
	EXPECT_EQ(qbeta(0, 2, 3, 0, 0), 1.0);
	EXPECT_EQ(qbeta(0, 2, 3, 1, 1), 1.0);   // log p = 0: the upper end
	EXPECT_EQ(qbeta(-Inf, 2, 3, 1, 1), 0.0);
	EXPECT_TRUE(std::isnan(qbeta(1.5, 2, 3, 1, 0)));
	EXPECT_TRUE(std::isnan(qbeta(0.5, -1, 3, 1, 0)));
	// No standard deviation in range: the status turns into 1.
	EXPECT_EQ(normalLowerTail(0.5, 0, -1), 1.0);
	// A log probability whose smaller tail underflows leaves nothing to
	// search on (R: 2.9e-218).
	EXPECT_TRUE(std::isnan(qbeta(-1000, 2, 3, 1, 1)));
}

TEST(StatBetaT, TwoSidedTPvalueLimits) {
	const double NaN = std::numeric_limits<double>::quiet_NaN();
	double       t = 1.5, df = Inf;
	// R: 2 * pnorm(-1.5) and 2 * pt(-1.5, 7).
	EXPECT_NEAR(tTwoSidedPval(&t, &df), 0.13361440253771614, 1e-15);
	df = 7;
	EXPECT_NEAR(tTwoSidedPval(&t, &df), 0.17729848698997003, 1e-8);
	t = -Inf;
	EXPECT_EQ(tTwoSidedPval(&t, &df), 0.0);
	t = NaN;
	EXPECT_TRUE(std::isnan(tTwoSidedPval(&t, &df)));
	t  = 1.5;
	df = NaN;
	EXPECT_TRUE(std::isnan(tTwoSidedPval(&t, &df)));
	EXPECT_TRUE(std::isnan(betai(2, 3, NaN)));
}

TEST(StatBetaTDeathTest, BetaOnTheLogScaleHalts) {
	EXPECT_DEATH(betaP(0.5, 2, 2, 1, 1), "log_p is not allowed");
}

}  // namespace TESSIR_TEST_FILE
