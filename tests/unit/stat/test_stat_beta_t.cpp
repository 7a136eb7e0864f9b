// The beta distribution function and quantile, the F and Student t
// distribution functions and the normal lower tail, against the tables of
// tests/data/stat/beta_t_reference.R.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "stat/specfunc.h"
#include "stat_fixture.h"

namespace TESSIR_TEST_FILE {

namespace {

const double Inf = std::numeric_limits<double>::infinity();

::testing::AssertionResult closeTo(double got, double want, double rel, double abs) {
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
}

TEST(StatBetaTDeathTest, BetaOnTheLogScaleHalts) {
	EXPECT_DEATH(betaP(0.5, 2, 2, 1, 1), "log_p is not allowed");
}

}  // namespace TESSIR_TEST_FILE
