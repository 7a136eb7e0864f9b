// Liu, Satterthwaite and saddlepoint approximations of weighted chi-square
// tails and the root search behind the saddlepoint, against the reference
// table made by tests/data/stat/make_qf_fixtures.R.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "dev/memmgr.h"
#include "stat/qf.h"
#include "stat/hypothesis_tests.h"
#include "stat_fixture.h"

namespace TESSIR_TEST_FILE {

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

// Cases whose reference tables carry the routine's value.
std::vector<StatFixtureRow> cases() { return loadStatFixture("qf_cases.tsv"); }

} // namespace

// ---- Liu ------------------------------------------------------------------------------

TEST(QfLiu, MatchesThePublishedFormula) {
	auto Xa = cases();
	ASSERT_GE(Xa.size(), 35u);
	for (const auto& r : Xa) {
		auto   w   = r.list("weights");
		double got = liuPval(r.num("x"), w.data(), (uint32_t)w.size());
		// The same formula through the same truncated non-central series.
		EXPECT_NEAR(got, r.num("liu"), 1e-12) << r.str("set") << " x=" << r.num("x");
		// And through an exact non-central tail: within the series' truncation.
		EXPECT_NEAR(got, r.num("liu_exact"), 2e-5) << r.str("set") << " x=" << r.num("x");
	}
}

TEST(QfLiu, EdgeCases) {
	const double w1 = 1.0, Ra_w[3] = {2.0, 1.0, 0.5};
	// One weight: l = 1, delta = 0 and q* = q, the chi-square tail itself.
	EXPECT_NEAR(liuPval(3.84, &w1, 1), chisqPval(3.84, 1.0), 1e-12);
	EXPECT_NEAR(liuPval(3.84, &w1, 1), 0.05, 2e-4);
	// Far below the mean q* < 0: 1.  Beyond the largest double: 0.
	EXPECT_EQ(liuPval(-50.0, Ra_w, 3), 1.0);
	EXPECT_EQ(liuPval(INFINITY, Ra_w, 3), 0.0);
	EXPECT_EQ(liuPval(DBL_MAX, Ra_w, 3), 0.0) << "q* overflows to infinity";
	// Equal weights give s1^2 = s2; for 3 x 0.3 rounding puts s1^2 just above s2,
	// and the non-central branch (a tiny delta) still gives the scaled chi-square tail.
	const double Ra_eq[3] = {0.3, 0.3, 0.3};
	for (double x : {0.2, 1.0, 3.0}) EXPECT_NEAR(liuPval(x, Ra_eq, 3), chisqPval(x / 0.3, 3.0), 2e-5) << x;
	// No weights, or a statistic that is not a number: NaN.
	EXPECT_TRUE(std::isnan(liuPval(1.0, nullptr, 0)));
	EXPECT_TRUE(std::isnan(liuPval(NaN, Ra_w, 3)));
}

// ---- Satterthwaite -------------------------------------------------------------------

TEST(QfSatterthwaite, TailsAndRepeatedWeights) {
	for (const auto& r : cases()) {
		auto     w = r.list("weights");
		uint32_t n = (uint32_t)w.size();
		double   x = r.num("x");
		std::string S = r.str("set") + " x=" + std::to_string(x);
		for (uint8_t N_mode : {0, 3, 255}) {
			EXPECT_TRUE(relClose(mixChisqPval(x, 1.0, w.data(), n, 0, N_mode), r.num("satt_up"), 1e-12)) << S;
			// The lower tail is a complement: absolute accuracy only.
			EXPECT_NEAR(mixChisqPval(x, 1.0, w.data(), n, 1, N_mode), r.num("satt_low"), 1e-14) << S;
		}
		// Two (and 2.9, truncated) degrees of freedom repeat every weight twice.
		EXPECT_TRUE(relClose(mixChisqPval(x, 2.0, w.data(), n, 0, 0), r.num("satt2_up"), 1e-12)) << S;
		EXPECT_TRUE(relClose(mixChisqPval(x, 2.9, w.data(), n, 0, 0), r.num("satt2_up"), 1e-12)) << S;
	}
}

TEST(QfSatterthwaite, ScaleDegreesOfFreedomAndEdges) {
	const double Ra_w[4] = {3, 2, 1, 0.5}; // S1 = 6.5, S2 = 14.25
	double       df      = 0;
	EXPECT_NEAR(satterthwaiteScale(Ra_w, 4, 1, &df), 14.25 / 6.5, 1e-15);
	EXPECT_NEAR(df, 6.5 * 6.5 / 14.25, 1e-13);
	EXPECT_NEAR(satterthwaiteScale(Ra_w, 4, 3, &df), 14.25 / 6.5, 1e-15);
	EXPECT_NEAR(df, 3 * 6.5 * 6.5 / 14.25, 1e-13);
	// Equal weights: exactly a scaled chi-square on r x k degrees of freedom.
	const double Ra_eq[3] = {0.5, 0.5, 0.5};
	EXPECT_NEAR(mixChisqPval(2.0, 2.0, Ra_eq, 3, 0, 0), chisqPval(4.0, 6.0), 1e-14);
	// Empty lists are NaN; the extreme statistics give the degenerate tails.
	EXPECT_TRUE(std::isnan(mixChisqPval(1.0, 1.0, nullptr, 0, 0, 0)));
	EXPECT_TRUE(std::isnan(mixChisqPval(1.0, 0.5, Ra_w, 4, 0, 0)));
	EXPECT_TRUE(std::isnan(mixChisqPval(NaN, 1.0, Ra_w, 4, 0, 0)));
	EXPECT_EQ(mixChisqPval(INFINITY, 1.0, Ra_w, 4, 0, 0), 0.0);
	EXPECT_EQ(mixChisqPval(INFINITY, 1.0, Ra_w, 4, 1, 0), 1.0);
	EXPECT_EQ(mixChisqPval(-1.0, 1.0, Ra_w, 4, 0, 0), 1.0);
	EXPECT_EQ(mixChisqPval(-1.0, 1.0, Ra_w, 4, 1, 0), 0.0);
}

TEST(QfArrayMax, Values) {
	const double Ra[4] = {-3, 7.5, 2, 7.25};
	EXPECT_EQ(arrayMax(Ra, 4), 7.5);
	EXPECT_EQ(arrayMax(Ra, 1), -3.0);
	EXPECT_TRUE(std::isnan(arrayMax(Ra, 0)));
}

// ---- refinement by the exact methods (mode 1) ----------------------------------------

TEST(QfMixChisq, ExactModeChoosesFarebrotherOrDavies) {
	for (const auto& r : cases()) {
		auto     w = r.list("weights");
		uint32_t n = (uint32_t)w.size();
		double   x = r.num("x");
		bool     B_pos = true;
		for (double v : w) B_pos = B_pos && v > 0;
		if (B_pos && x <= 0) continue; // Farebrother's NaN: covered below
		double R_want = B_pos ? farebrother(x, w.data(), n) : davies(x, w.data(), n);
		// Degrees of freedom do not enter: one per weight.
		EXPECT_EQ(mixChisqPval(x, 3.0, w.data(), n, 0, 1), R_want) << r.str("set") << " " << x;
		EXPECT_EQ(mixChisqPval(x, 1.0, w.data(), n, 1, 1), 1.0 - R_want) << r.str("set") << " " << x;
	}
	// A zero weight sends the sum to Davies' method.
	const double Ra_z[3] = {2.0, 0.0, 1.0};
	EXPECT_EQ(mixChisqPval(3.0, 1.0, Ra_z, 3, 0, 1), davies(3.0, Ra_z, 3));
	// Davies' failure value is returned as it is (and complemented).
	const double Ra_nan[1] = {NaN}, Ra_wide[3] = {1e6, 1e-6, -1e-6};
	EXPECT_EQ(mixChisqPval(1e-3, 1.0, Ra_wide, 3, 0, 1), -1.0);
	EXPECT_EQ(mixChisqPval(1e-3, 1.0, Ra_wide, 3, 1, 1), 2.0);
	// Farebrother's NaN falls back to the Satterthwaite value.
	const double Ra_pos[2] = {2.0, 1.0};
	EXPECT_EQ(mixChisqPval(-1.0, 1.0, Ra_pos, 2, 0, 1), mixChisqPval(-1.0, 1.0, Ra_pos, 2, 0, 0));
	EXPECT_EQ(mixChisqPval(-1.0, 1.0, Ra_pos, 2, 1, 1), mixChisqPval(-1.0, 1.0, Ra_pos, 2, 1, 0));
	// No weights: Farebrother's NaN, then the Satterthwaite NaN.
	EXPECT_TRUE(std::isnan(mixChisqPval(1.0, 1.0, nullptr, 0, 0, 1)));
	// A weight that is not a number is not "<= 0": Farebrother refuses it.
	EXPECT_TRUE(std::isnan(mixChisqPval(1.0, 1.0, Ra_nan, 1, 0, 1)));
}

// ---- saddlepoint (mode 2) ----------------------------------------------------------------

TEST(QfSaddlepoint, MatchesTheReferenceAndStaysNearTheExactTail) {
	int N_checked = 0;
	for (const auto& r : cases()) {
		auto     w = r.list("weights");
		uint32_t n = (uint32_t)w.size();
		double   x = r.num("x");
		std::string S = r.str("set") + " x=" + std::to_string(x);
		double   R_sp = r.num("saddle");
		if (std::isnan(R_sp)) continue; // statistic at the mean or no root bracket
		double got = mixChisqPval(x, 1.0, w.data(), n, 0, 2);
		EXPECT_NEAR(got, R_sp, 1e-9) << S;
		EXPECT_NEAR(mixChisqPval(x, 1.0, w.data(), n, 1, 2), 1.0 - R_sp, 1e-9) << S;
		EXPECT_NEAR(got, r.num("exact"), 0.02) << S;
		if (!std::isnan(r.num("saddle2"))) {
			EXPECT_NEAR(mixChisqPval(x, 2.0, w.data(), n, 0, 2), r.num("saddle2"), 1e-9) << S;
		}
		N_checked++;
	}
	EXPECT_GE(N_checked, 30);
}

TEST(QfSaddlepoint, DirectCallRescalesInPlace) {
	// Aligned and unaligned arrays alike.
	double* Ra_al = _sseVector(4);
	double  Ra_buf[5];
	double* Ra_un = Ra_buf + 1;
	for (double* Ra : {Ra_al, Ra_un}) {
		Ra[0] = 3, Ra[1] = 2, Ra[2] = 1, Ra[3] = 0.5;
		double p = saddlepointPval(12.0, Ra, 4);
		EXPECT_NEAR(p, 0.12795901369639412, 1e-9);
		EXPECT_EQ(Ra[0], 1.0);
		EXPECT_NEAR(Ra[1], 2.0 / 3.0, 1e-16);
		EXPECT_NEAR(Ra[3], 0.5 / 3.0, 1e-16);
	}
	free(Ra_al);
	// The root function: K'(zeta) - x.
	const double       Ra_w[2] = {1.0, 0.5};
	SaddlepointWeights X_w     = {Ra_w, 2, 4.0};
	EXPECT_DOUBLE_EQ(saddlepointEquation(0.0, X_w), -2.5);
	EXPECT_DOUBLE_EQ(saddlepointEquation(0.25, X_w), 1.0 / 0.5 + 0.5 / 0.75 - 4.0);
}

TEST(QfSaddlepoint, EmptyListHalts) {
	const double Ra_w[2] = {1.0, 2.0};
	EXPECT_EXIT(mixChisqPval(1.0, 1.0, nullptr, 0, 0, 2), ::testing::ExitedWithCode(1),
	            "lower < upper  is not fulfilled");
	EXPECT_EXIT(mixChisqPval(1.0, 0.5, Ra_w, 2, 0, 2), ::testing::ExitedWithCode(1),
	            "lower < upper  is not fulfilled");
}

// ---- root search -----------------------------------------------------------------------

namespace {
double cubic(double x, int32_t N_shift) { return x * x * x - 2 * x - 5 - N_shift; }
double cosFix(double x, int32_t) { return cos(x) - x; }
double nanAbove(double x, int32_t) { return x > 1 ? NaN : x; }
double nanBelow(double x, int32_t) { return x < 0 ? NaN : x - 0.5; }
double square(double x, int32_t) { return x * x + 1; }
} // namespace

TEST(QfRoot, UnirootFindsRoots) {
	struct Case {
		rootFunc f;
		double   lo, hi;
		int32_t  N_info;
		double   R_root;
	};
	const Case Xa[] = {
		{cubic, 2, 3, 0, 2.0945514815423265},
		{cubic, 0, 5, 0, 2.0945514815423265},
		{cubic, 2, 3, 1, 2.1799810721581574}, // x^3 - 2x - 6: the info word reaches f
		{cosFix, 0, 1, 0, 0.73908513321516064},
		{cosFix, -2, 0.7390851332151607, 0, 0.73908513321516064},
	};
	for (const auto& c : Xa) EXPECT_NEAR(uniroot(c.f, c.lo, c.hi, c.N_info, 1e-10), c.R_root, 1e-9) << c.lo << " " << c.hi;
}

TEST(QfRoot, UnirootChecksHalt) {
	struct Case {
		rootFunc    f;
		double      lo, hi;
		const char* S_msg;
	};
	const Case Xa[] = {
		{cubic, 3, 2, "lower < upper  is not fulfilled"},
		{cubic, 2, 2, "lower < upper  is not fulfilled"},
		{cubic, NaN, 2, "lower < upper  is not fulfilled"},
		{nanBelow, -1, 2, "f.lower = f\\(lower\\) is NA"},
		{nanAbove, -1, 2, "f.upper = f\\(upper\\) is NA"},
		{square, -1, 2, "f\\(\\) values at end points not of opposite sign"},
	};
	for (const auto& c : Xa) EXPECT_EXIT(uniroot(c.f, c.lo, c.hi, 0, 1e-8), ::testing::ExitedWithCode(1), c.S_msg);
}

TEST(QfRoot, BrentReportsItsWork) {
	// A root at an end point: no passes and no bracket left.
	double  tol = 1e-8;
	int32_t it  = 50;
	EXPECT_EQ(brentRoot(2.0, 3.0, 0.0, 1.0, cubic, 0, tol, it), 2.0);
	EXPECT_EQ(tol, 0.0);
	EXPECT_EQ(it, 0);
	tol = 1e-8, it = 50;
	EXPECT_EQ(brentRoot(2.0, 3.0, -1.0, 0.0, cubic, 0, tol, it), 3.0);
	EXPECT_EQ(it, 0);
	// Converged: the passes used, and a final bracket within the tolerance.
	tol = 1e-12, it = 100;
	double x = brentRoot(2.0, 3.0, cubic(2.0, 0), cubic(3.0, 0), cubic, 0, tol, it);
	EXPECT_NEAR(x, 2.0945514815423265, 1e-11);
	EXPECT_GT(it, 1);
	EXPECT_LT(it, 100);
	EXPECT_LE(tol, 1e-11);
	// Out of passes: -1, the estimate so far and the bracket it left.
	tol = 1e-14, it = 2;
	x = brentRoot(0.0, 5.0, cubic(0.0, 0), cubic(5.0, 0), cubic, 0, tol, it);
	EXPECT_EQ(it, -1);
	EXPECT_GT(tol, 1e-6);
	EXPECT_GT(x, 0.0);
	EXPECT_LT(x, 5.0);
}

}  // namespace TESSIR_TEST_FILE
