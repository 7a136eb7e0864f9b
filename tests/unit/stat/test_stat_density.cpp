// Densities, distribution functions and special functions against R.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "stat/specfunc.h"
#include "stat_fixture.h"

namespace TESSIR_TEST_FILE {

namespace {
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// Maps a fixture row's function name to the call it stands for. Rows carry four generic argument
// columns, and each branch reads only those its function takes. An unknown name records a failure
// and returns 0, so the loop in the caller goes on to the next row.
double evalDensity(const std::string& fn, double a1, double a2, double a3, double a4) {
	if (fn == "dbeta") return dbeta(a1, a2, a3, 0);
	if (fn == "dchisq") return dchisq(a1, a2, 0);
	if (fn == "phyper") return phyper(a1, (uint32_t)a2, (uint32_t)a3, (uint32_t)a4, 1, 0);
	if (fn == "lbeta") return lbeta(a1, a2);
	if (fn == "qnorm") return qnorm(a1, 0, 1, 1, 0);
	if (fn == "qnorm_log") return qnorm(a1, 0, 1, 1, 1);
	if (fn == "pnorm_upper") return pnorm(a1, 0, 1, 0, 0);
	if (fn == "gamma") return gammafn(a1);
	if (fn == "lgamma") return lgammafn(a1);
	if (fn == "log1p") return logOnePlus(a1);
	if (fn == "expm1") return expMinusOne(a1);
	if (fn == "dbinom") return dbinom(a1, a2, a3, 0);
	if (fn == "dhyper") return dhyper(a1, a2, a3, a4, 0);
	if (fn == "dgamma") return dgamma(a1, a2, a3, 0);
	// MatchesR skips digamma rows before calling, so its loop does not reach this branch.
	if (fn == "digamma") return NaN; // DCDFLIB psi is checked with the core
	ADD_FAILURE() << "unknown function " << fn;
	return 0;
}
} // namespace

TEST(StatDensity, MatchesR) {
	auto Xa = loadStatFixture("densities.tsv");
	// Without a minimum row count, an empty or truncated table would let the loop pass with
	// nothing checked.
	ASSERT_GT(Xa.size(), 150u);
	for (const auto& r : Xa) {
		std::string fn = r.str("fn");
		if (fn == "digamma") continue;
		double a1 = r.num("a1"), a2 = r.num("a2"), a3 = r.num("a3"), a4 = r.num("a4"), want = r.num("value");
		double got = evalDensity(fn, a1, a2, a3, a4);
		// A relative error is undefined when the expected value is 0, so those rows must match
		// exactly.
		if (want == 0.0)
			EXPECT_EQ(got, 0.0) << fn << "(" << a1 << "," << a2 << "," << a3 << "," << a4 << ")";
		else
			EXPECT_TRUE(relClose(got, want, 1e-13))
			    << fn << "(" << a1 << "," << a2 << "," << a3 << "," << a4 << ") = " << got << " want " << want;
	}
}

TEST(StatDensity, BetaWeightDensity) {
	// With shapes 1 and 25 the density is 25 (1 - x)^24, hence 25 at x = 0 and 0 at x = 1.
	EXPECT_EQ(dbeta(0, 1, 25, 0), 25.0);
	EXPECT_EQ(dbeta(1, 1, 25, 0), 0.0);
	EXPECT_NEAR(dbeta(0.5, 1, 25, 0), 25 * std::pow(0.5, 24), 1e-20);
	for (double x : {1e-6, 0.01, 0.1, 0.37, 0.8})
		EXPECT_NEAR(dbeta(x, 1, 25, 0) / (25 * std::pow(1 - x, 24)), 1.0, 1e-13) << x;
	// 1/B(3, 4) = 6!/(2! 3!) = 60, times 0.3^2 = 0.09 and 0.7^3 = 0.343, gives 1.8522, whose
	// logarithm the last check of this test uses.
	EXPECT_NEAR(dbeta(0.3, 3, 4, 0), 60 * 0.09 * 0.343, 1e-13);
	EXPECT_EQ(dbeta(0.4, 3, Inf, 0), 0.0);
	EXPECT_EQ(dbeta(-0.1, 2, 2, 1), -Inf);
	EXPECT_TRUE(std::isnan(dbeta(0.5, 0, 2, 0)));
	// A shape below 1 puts a pole at its own end of the interval: the first shape at 0, the second
	// at 1.
	EXPECT_EQ(dbeta(0, 0.5, 2, 0), Inf);
	EXPECT_EQ(dbeta(1, 2, 0.5, 0), Inf);
	EXPECT_EQ(dbeta(1, 3, 1, 0), 3.0);
	EXPECT_NEAR(dbeta(0, 1, 25, 1), std::log(25.0), 1e-15);
	EXPECT_NEAR(dbeta(0.3, 3, 4, 1), std::log(1.8522), 1e-13);
}

TEST(StatDensity, ChisqAndGammaDensity) {
	EXPECT_NEAR(dchisq(1, 1, 0) / 0.2419707245191433, 1.0, 1e-14);
	EXPECT_EQ(dchisq(-1, 1, 1), -Inf);
	// The value at 0 depends on the degrees of freedom: infinite below 2, exactly 1/2 at 2, and 0
	// above.
	EXPECT_EQ(dchisq(0, 1, 0), Inf);
	EXPECT_EQ(dchisq(0, 2, 0), 0.5);
	EXPECT_EQ(dchisq(0, 3, 0), 0.0);
	EXPECT_TRUE(std::isnan(dgamma(1, -1, 1, 0)));
	EXPECT_TRUE(std::isnan(dgamma(1, 1, 0, 0)));
	// Shape 0 is a point mass at 0, so the density is infinite there and 0 elsewhere.
	EXPECT_EQ(dgamma(0, 0, 1, 0), Inf);
	EXPECT_EQ(dgamma(2, 0, 1, 0), 0.0);
	EXPECT_NEAR(dchisq(3, 4, 1), std::log(dchisq(3, 4, 0)), 1e-14);
}

TEST(StatDensity, Hypergeometric) {
	// Of the C(10,4) = 210 draws, 50 hold three white and 5 hold four, leaving 155 with at most
	// two.
	EXPECT_NEAR(phyper(2, 5, 5, 4, 1, 0), 155.0 / 210.0, 1e-15);
	EXPECT_EQ(phyper(4, 5, 5, 4, 1, 0), 1.0);
	EXPECT_NEAR(phyper(1, 3, 7, 5, 1, 0), 0.5, 1e-15);
	EXPECT_TRUE(std::isnan(phyper(0, 1, 1, 3, 1, 0)));
	// Six draws cannot yield more than six white, so the result is 1 even with no black at all.
	for (uint32_t black : {0u, 3u, 100u}) EXPECT_EQ(phyper(6, 9, black, 6, 1, 0), 1.0) << black;
	EXPECT_EQ(phyper(-1, 5, 5, 4, 1, 0), 0.0);
	EXPECT_EQ(phyper(-1, 5, 5, 4, 0, 0), 1.0);
	// The upper tail is the complement; the log forms agree.
	EXPECT_NEAR(phyper(2, 5, 5, 4, 0, 0), 55.0 / 210.0, 1e-15);
	EXPECT_NEAR(phyper(2, 5, 5, 4, 1, 1), std::log(155.0 / 210.0), 1e-15);
	EXPECT_NEAR(phyper(2, 5, 5, 4, 0, 1), std::log(55.0 / 210.0), 1e-14);
	// Counts beyond 32-bit products still pick the right tail.
	double lo = phyper(1e4, 4000000000u, 4000000000u, 20000, 1, 0);
	// Equal colours make the distribution symmetric about 10000, so the lower tail is one half
	// plus half the small probability of exactly 10000.
	EXPECT_GT(lo, 0.5);
	EXPECT_LT(lo, 0.51);
	EXPECT_NEAR(dhyper(2, 5, 5, 4, 0), 100.0 / 210.0, 1e-15);
	EXPECT_TRUE(std::isnan(dhyper(1, 2.5, 5, 4, 0)));
	EXPECT_EQ(dhyper(5, 5, 5, 4, 0), 0.0);
	EXPECT_EQ(dhyper(0, 5, 5, 0, 0), 1.0);
	// pdhyper is the ratio of the cumulative to the point probability, here 155/100 = 1.55.
	EXPECT_NEAR(pdhyper(2, 5, 5, 4, 0), (155.0 / 210.0) / (100.0 / 210.0), 1e-14);
}

TEST(StatDensity, GammaAndBetaFunctions) {
	EXPECT_EQ(gammafn(5), 24.0);
	EXPECT_TRUE(std::isnan(gammafn(-2)));
	EXPECT_TRUE(std::isnan(gammafn(0)));
	EXPECT_TRUE(std::isnan(gammafn(NaN)));
	// gamma(172) = 171! exceeds the largest double.
	EXPECT_EQ(gammafn(172), Inf);
	EXPECT_EQ(gammafn(-171.5), 0.0);
	EXPECT_EQ(lgammafn(-2), Inf);
	// Between negative integers the sign of gamma alternates: negative on (-3, -2), positive on
	// (-2, -1).
	int32_t sgn = 0;
	lgammafn_sign(-2.5, &sgn);
	EXPECT_EQ(sgn, -1);
	lgammafn_sign(-1.5, &sgn);
	EXPECT_EQ(sgn, 1);
	EXPECT_EQ(lgammafn(3e305), Inf);
	EXPECT_NEAR(lbeta(1, 25), -std::log(25.0), 1e-15);
	EXPECT_EQ(lbeta(0, 3), Inf);
	EXPECT_EQ(lbeta(2, Inf), -Inf);
	EXPECT_TRUE(std::isnan(lbeta(-1, 3)));
	// lgammacor is what remains of log gamma after Stirling's main part; 0.9189385332046728 is
	// log(sqrt(2 pi)).
	EXPECT_NEAR(lgammacor(10), lgammafn(10) - (0.9189385332046728 + 9.5 * std::log(10.0) - 10), 1e-14);
	EXPECT_EQ(lgammacor(1e8), 1 / (12 * 1e8));
	EXPECT_TRUE(std::isnan(lgammacor(5)));
	EXPECT_EQ(stirlerr(0.5), 0.15342640972002736);
	EXPECT_NEAR(stirlerr(0.25), std::lgamma(1.25) - 0.75 * std::log(0.25) + 0.25 - 0.9189385332046728, 1e-14);
	EXPECT_NEAR(stirlerr(16.5), std::lgamma(17.5) - 17 * std::log(16.5) + 16.5 - 0.9189385332046728, 1e-13);
	for (int k = 1; k <= 30; k++) {
		double n = k / 2.0;
		EXPECT_NEAR(stirlerr(n), std::lgamma(n + 1) - (n + 0.5) * std::log(n) + n - 0.9189385332046728, 2e-14) << n;
	}
}

TEST(StatDensity, ElementaryHelpers) {
	EXPECT_EQ(logOnePlus(0), 0.0);
	EXPECT_EQ(logOnePlus(-1), -Inf);
	EXPECT_TRUE(std::isnan(logOnePlus(-2)));
	// 1 + 1e-17 rounds to 1, so a plain log(1 + x) would return 0 here.
	EXPECT_EQ(logOnePlus(1e-17), 1e-17);
	EXPECT_EQ(expMinusOne(1e-20), 1e-20);
	// The recurrence on this single infinite coefficient would give Inf, so NaN shows that 1.2 was
	// rejected as out of range.
	EXPECT_TRUE(std::isnan(chebyshevEval(1.2, &Inf, 1)));
	double a[3] = {2.0, 0.5, 0.25};
	EXPECT_TRUE(std::isnan(chebyshevEval(0.5, a, 0)));
	// (b0 - b2)/2 of the Clenshaw recurrence: a0/2 + a1 T1 + a2 T2.
	EXPECT_NEAR(chebyshevEval(0.5, a, 3), 1.0 + 0.25 + 0.25 * (2 * 0.25 - 1), 1e-15);
	EXPECT_EQ(ftrunc(-2.7), -2.0);
	EXPECT_EQ(ftrunc(2.7), 2.0);
	EXPECT_EQ(imin2(3, -4), -4);
	EXPECT_EQ(fmin2(1, 2), 1.0);
	EXPECT_EQ(fmax2(1, 2), 2.0);
	// bd0(x, np) is x log(x/np) + np - x; the close pair here and the distant pair below test it
	// at both extremes.
	EXPECT_NEAR(bd0(10, 10.5), 10 * std::log(10 / 10.5) + 0.5, 1e-13);
	EXPECT_NEAR(bd0(30, 2), 30 * std::log(15.0) + 2 - 30, 1e-12);
	EXPECT_TRUE(std::isnan(bd0(1, 0)));
	EXPECT_NEAR(dpois_raw(3, 2.5, 0), std::exp(-2.5) * std::pow(2.5, 3) / 6, 1e-15);
	EXPECT_EQ(dpois_raw(0, 0, 0), 1.0);
	EXPECT_EQ(dpois_raw(1, 0, 1), -Inf);
	EXPECT_NEAR(dnorm(1, 0, 1, 0), 0.24197072451914337, 1e-16);
	EXPECT_NEAR(dnorm(1, 0, 2, 1), std::log(0.17603266338214976), 1e-14);
	EXPECT_EQ(dnorm(1, 1, 0, 0), Inf);
	EXPECT_TRUE(std::isnan(dnorm(1, 0, -1, 0)));
	EXPECT_NEAR(dbinom(3, 10, 0.3, 0), 0.26682793200000005, 1e-15);
	EXPECT_TRUE(std::isnan(dbinom(3, 10.5, 0.3, 0)));
	EXPECT_EQ(dbinom(11, 10, 0.3, 0), 0.0);
}

TEST(StatDensity, NormalTailsAndQuantile) {
	// Starting from -1, which no probability can equal, exposes an output left unwritten.
	double cum = -1, ccum = -1;
	pnormBoth(37.5193, &cum, &ccum, 1, 0);
	EXPECT_EQ(ccum, 0.0);
	pnormBoth(-8.2924, &cum, &ccum, 1, 0);
	EXPECT_EQ(ccum, 1.0);
	pnormBoth(1.3, &cum, &ccum, 2, 0);
	EXPECT_NEAR(cum + ccum, 1.0, 1e-16);
	pnormBoth(-3, &cum, &ccum, 2, 1);
	EXPECT_NEAR(cum, std::log(0.0013498980316301035), 1e-13);
	EXPECT_NEAR(ccum, std::log1p(-0.0013498980316301035), 1e-15);
	// With sd 0 the distribution is a step at the mean: nothing lies above 3, everything lies
	// above 2.
	EXPECT_EQ(pnorm(3, 3, 0, 0, 0), 0.0);
	EXPECT_EQ(pnorm(2, 3, 0, 0, 0), 1.0);
	EXPECT_TRUE(std::isnan(pnorm(1, 0, -1, 1, 0)));
	EXPECT_NEAR(qnorm(0.975, 0, 1, 1, 0), 1.959963984540054, 1e-15);
	EXPECT_EQ(qnorm(0, 0, 1, 1, 0), -Inf);
	EXPECT_EQ(qnorm(1, 0, 1, 1, 0), Inf);
	EXPECT_EQ(qnorm(0, 0, 1, 0, 0), Inf);
	EXPECT_TRUE(std::isnan(qnorm(1.5, 0, 1, 1, 0)));
	// On the log scale a probability cannot exceed 0, so 0.1 is invalid, while 0 means p = 1 and
	// gives Inf.
	EXPECT_TRUE(std::isnan(qnorm(0.1, 0, 1, 1, 1)));
	EXPECT_EQ(qnorm(0, 0, 1, 1, 1), Inf);
	EXPECT_EQ(qnorm(0.3, 2.5, 0, 1, 0), 2.5);
	EXPECT_NEAR(qnorm(0.025, 10, 2, 0, 0), 10 + 2 * 1.959963984540054, 1e-13);
	EXPECT_NEAR(qnorm(std::log(0.975), 0, 1, 1, 1), 1.959963984540054, 1e-14);
}

}  // namespace TESSIR_TEST_FILE
