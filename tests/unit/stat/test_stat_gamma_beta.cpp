// Gamma distribution function and quantile, the series behind them, and the
// continued-fraction incomplete beta, against the tables written by
// tests/data/stat/gamma_beta_reference.R.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>

#include "stat/specfunc.h"
#include "stat_fixture.h"

namespace TESSIR_TEST_FILE {

namespace {
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// Exact for zeros and infinities, relative otherwise.
::testing::AssertionResult closeTo(double got, double want, double tol) {
	if (want == 0 ? got == 0 : relClose(got, want, tol)) return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << got << " against " << want << " (rel. "
	                                     << std::fabs(got - want) / std::fabs(want) << ")";
}
} // namespace

// ---------------------------------------------------------------------------
// pgamma

TEST(StatGammaCdf, MatchesRInEveryStepBothTailsAndLogScale) {
	auto Xa = loadStatFixture("gamma_cdf.tsv");
	ASSERT_GT(Xa.size(), 300u);
	std::set<std::string> Sa_steps;
	bool B_underflowSeen = false;
	for (const auto& r : Xa) {
		double x = r.num("x"), shape = r.num("shape"), scale = r.num("scale"), want = r.num("value");
		int32_t lower = (int32_t)r.num("lower"), lg = (int32_t)r.num("log");
		Sa_steps.insert(r.str("step"));
		if (!lg && want > 0 && want < 1.0020841800044864e-292) B_underflowSeen = true;
		// Far tails come through exp() of a deviance near 100 in size, whose
		// last-bit differences are magnified to about 2e-13.
		EXPECT_TRUE(closeTo(pgamma(x, shape, scale, lower, lg), want, 5e-13))
		    << "pgamma(" << x << ", " << shape << ", " << scale << ", lower " << lower << ", log " << lg << ")";
	}
	// The table reaches every step of the algorithm, the re-computation of
	// results near underflow on the log scale included.
	for (const char* S : {"edge", "small_x", "upper_series", "lower_series", "lower_cf_shape_below_1", "asymptotic",
	                      "asymptotic_far", "scale"})
		EXPECT_TRUE(Sa_steps.count(S)) << S;
	EXPECT_TRUE(B_underflowSeen);
}

TEST(StatGammaCdf, EndsAndInvalidArguments) {
	EXPECT_EQ(pgamma(0, 2, 1, 1, 0), 0.0);
	EXPECT_EQ(pgamma(0, 2, 1, 0, 0), 1.0);
	EXPECT_EQ(pgamma(0, 2, 1, 1, 1), -Inf);
	EXPECT_EQ(pgamma(Inf, 2, 1, 0, 1), -Inf);
	for (double x : {1e-300, 0.5, 7.0}) EXPECT_EQ(pgamma(x, 0, 1, 1, 0), 1.0) << x;
	EXPECT_TRUE(std::isnan(pgamma(1, -0.5, 1, 1, 0)));
	EXPECT_TRUE(std::isnan(pgamma(1, 2, 0, 1, 0)));
	EXPECT_EQ(pd_lower_cf(0, 3.5), 0.0);
}

TEST(StatGammaCdf, PoissonDensityNearZeroCount) {
	// dpoisWrap(x + 1, lambda) is the Poisson density at x for real x.
	struct Case {
		double R_xPlus1, R_lambda;
	};
	for (Case X : {Case{3.5, 2.0}, Case{1.0 + 1e-9, 4.0}, Case{0.3, 5.0}, Case{1.0, 0.7}}) {
		double R_want = std::exp((X.R_xPlus1 - 1) * std::log(X.R_lambda) - X.R_lambda - std::lgamma(X.R_xPlus1));
		EXPECT_NEAR(dpoisWrap(X.R_xPlus1, X.R_lambda, 0) / R_want, 1.0, 1e-13) << X.R_xPlus1;
		EXPECT_NEAR(dpoisWrap(X.R_xPlus1, X.R_lambda, 1), std::log(R_want), 1e-13) << X.R_xPlus1;
	}
	EXPECT_EQ(dpoisWrap(0.5, Inf, 0), 0.0);
	EXPECT_EQ(dpoisWrap(0.5, Inf, 1), -Inf);
}

// ---------------------------------------------------------------------------
// qgamma

TEST(StatGammaQuantile, MatchesRFromTinyToNearOneProbabilities) {
	auto Xa = loadStatFixture("gamma_quantile.tsv");
	ASSERT_GT(Xa.size(), 390u);
	for (const auto& r : Xa) {
		double p = r.num("arg"), shape = r.num("shape"), scale = r.num("scale"), want = r.num("value");
		int32_t lower = (int32_t)r.num("lower"), lg = (int32_t)r.num("log");
		EXPECT_TRUE(closeTo(qgamma(p, shape, scale, lower, lg), want, 1e-13))
		    << "qgamma(" << p << ", " << shape << ", " << scale << ", lower " << lower << ", log " << lg << ")";
	}
}

TEST(StatGammaQuantile, BoundariesAndInvalidArguments) {
	EXPECT_NEAR(qgamma(0.5, 1, 1, 1, 0), 0.6931471805599453, 1e-15);
	struct Case {
		double R_p;
		int32_t B_lower, B_log;
		double R_want;
	};
	for (Case X : {Case{0, 1, 0, 0}, Case{0, 0, 0, Inf}, Case{1, 1, 0, Inf}, Case{1, 0, 0, 0}, Case{0, 1, 1, Inf},
	               Case{0, 0, 1, 0}, Case{-Inf, 1, 1, 0}, Case{-Inf, 0, 1, Inf}})
		EXPECT_EQ(qgamma(X.R_p, 2, 1, X.B_lower, X.B_log), X.R_want) << X.R_p << " " << X.B_lower << X.B_log;
	for (double p : {-0.1, 1.5}) EXPECT_TRUE(std::isnan(qgamma(p, 2, 1, 1, 0))) << p;
	EXPECT_TRUE(std::isnan(qgamma(0.1, 2, 1, 1, 1)));
	EXPECT_TRUE(std::isnan(qgamma(0.5, -1, 1, 1, 0)));
	EXPECT_TRUE(std::isnan(qgamma(0.5, 2, 0, 1, 0)));
	EXPECT_EQ(qgamma(0.5, 0, 1, 1, 0), 0.0);
	EXPECT_TRUE(std::isnan(qchisqAppr(0.5, 0, 0, 1, 0, 1e-2)));
}

// ---------------------------------------------------------------------------
// The series

TEST(StatGammaSeries, MatchDirectFormulasAndPowerSeries) {
	auto Xa = loadStatFixture("gamma_series.tsv");
	ASSERT_GT(Xa.size(), 40u);
	for (const auto& r : Xa) {
		const std::string& fn = r.str("fn");
		double a1 = r.num("a1"), a2 = r.num("a2"), want = r.num("value"), got = NaN;
		if (fn == "log1pmx") got = log1pmx(a1);
		else if (fn == "lgamma1p") got = lgamma1p(a1);
		else if (fn == "logspace_add") got = logspaceAdd(a1, a2);
		else if (fn == "logspace_sub") got = logspaceSub(a1, a2);
		else ADD_FAILURE() << "unknown function " << fn;
		EXPECT_TRUE(closeTo(got, want, 1e-13)) << fn << "(" << a1 << ", " << a2 << ")";
	}
}

// ---------------------------------------------------------------------------
// The continued-fraction incomplete beta

TEST(StatBetaCf, BetaiMatchesPbeta) {
	auto Xa = loadStatFixture("beta_cf.tsv");
	size_t N_rows = 0;
	for (const auto& r : Xa) {
		if (r.str("fn") != "betai") continue;
		N_rows++;
		double a = r.num("a1"), b = r.num("a2"), x = r.num("a3");
		EXPECT_TRUE(closeTo(betai(a, b, x), r.num("value"), 1e-9)) << "betai(" << a << ", " << b << ", " << x << ")";
	}
	EXPECT_GT(N_rows, 190u);
	EXPECT_EQ(betai(2, 3, 0), 0.0);
	EXPECT_EQ(betai(2, 3, 1), 1.0);
}

TEST(StatBetaCf, TwoSidedTPvalueMatchesR) {
	auto Xa = loadStatFixture("beta_cf.tsv");
	size_t N_rows = 0;
	for (const auto& r : Xa) {
		if (r.str("fn") != "t_two_sided") continue;
		N_rows++;
		double t = r.num("a1"), df = r.num("a2"), want = r.num("value");
		// The prefactor of the fraction loses what the log-gammas of df/2
		// cancel (df/2 log(df/2) units in the last place) and what rounding
		// x = df/(df + t^2) leaves of 1 - x; through the complement the
		// result carries that error times (1 - p)/p.  Up to df = 1e3 this is
		// far below 1e-9; at df = 1e8 it reaches 1e-7.
		double R_half = df / 2, R_oneMinusX = t * t / (df + t * t);
		double R_prefactor = DBL_EPSILON * (4 * R_half * std::log(R_half + 1) + 0.5 / R_oneMinusX);
		double tol = 1e-9 + R_prefactor * std::fmax(1.0, (1 - want) / want);
		EXPECT_TRUE(closeTo(tTwoSidedPval(&t, &df), want, tol)) << "t " << t << ", df " << df;
	}
	EXPECT_GT(N_rows, 50u);
	double t0 = 0, df = 5;
	EXPECT_EQ(tTwoSidedPval(&t0, &df), 1.0);
}

TEST(StatBetaCf, HaltsOnBadXAndOnTheStepLimit) {
	struct Case {
		const char*           S_label;
		std::function<void()> F_run;
		const char*           S_halt;
	};
	const char* S_limit = "a or b too big, or MAXIT too small in betacf";
	const Case  Xa_case[] = {
	    {"x above 1", [] { betai(2, 3, 1.5); }, "Bad x in routine betai"},
	    {"x below 0", [] { betai(2, 3, -1e-300); }, "Bad x in routine betai"},
	    {"fraction, shapes 2e4", [] { betacf(2e4, 2e4, 0.5, 100); }, S_limit},
	    {"betai, shapes 2e4", [] { betai(2e4, 2e4, 0.5); }, S_limit},
	    {"betai, shapes 1.4e4", [] { betai(1.4e4, 1.4e4, 0.5); }, S_limit},
	    {"shapes 1e4 in 89 steps", [] { betacf(1e4, 1e4, 0.5, 89); }, S_limit},
	    {"shapes 1.35e4 in 99 steps", [] { betacf(1.35e4, 1.35e4, 0.5, 99); }, S_limit},
	};
	for (const Case& X : Xa_case) {
		SCOPED_TRACE(X.S_label);
		EXPECT_EXIT(X.F_run(), ::testing::ExitedWithCode(1), X.S_halt);
	}
}

TEST(StatBetaCf, HundredStepsSufficeUpToEqualShapesOf1p35e4) {
	// 90 steps suffice at equal shapes 1e4, 100 at 1.35e4 (x = 0.5, where
	// the fraction is slowest); the answer is then 1/2 to the 1e-10 test.
	EXPECT_NEAR(betai(1e4, 1e4, 0.5), 0.5, 1e-9);
	EXPECT_NEAR(betai(1.35e4, 1.35e4, 0.5), 0.5, 1e-9);
	double R_full = betacf(1e4, 1e4, 0.5, 100);
	EXPECT_EQ(betacf(1e4, 1e4, 0.5, 90), R_full);
	EXPECT_NEAR(betai(100, 100, 0.5), 0.5, 1e-10);
}

}  // namespace TESSIR_TEST_FILE
