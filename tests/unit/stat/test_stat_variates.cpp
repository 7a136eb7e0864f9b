// Beta and binomial variates: moments and goodness of fit against the bins
// of tests/data/stat/variates_{beta,binomial}.tsv (written by
// make_variate_fixtures.R), the invalid and degenerate parameters, and
// uniforms of exactly 0 or 1 fed through the test hook.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "stat/variates.h"
#include "stat_fixture.h"
#include "utils/random.h"

namespace TESSIR_TEST_FILE {

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// The table's rows grouped by parameter set.
std::map<int, std::vector<StatFixtureRow>> bySet(const char* S_table) {
	std::map<int, std::vector<StatFixtureRow>> X_sets;
	for (const auto& r : loadStatFixture(S_table)) X_sets[(int)r.num("set")].push_back(r);
	return X_sets;
}

// Sample mean and variance within 4 standard errors of the exact values,
// and Pearson's statistic over the bins below R's 0.999 quantile.  Bin j
// holds the draws x with lo_j <= x < lo_(j+1); the last bin also takes its hi.
void checkDraws(const std::vector<double>& Ra_x, const std::vector<StatFixtureRow>& Xa_bins) {
	const StatFixtureRow& X_head = Xa_bins[0];
	double N = (double)Ra_x.size(), R_sum = 0, R_sq = 0;
	for (double x : Ra_x) R_sum += x;
	double R_mean = R_sum / N;
	for (double x : Ra_x) R_sq += (x - R_mean) * (x - R_mean);
	double R_var = R_sq / (N - 1), v = X_head.num("var");
	EXPECT_NEAR(R_mean, X_head.num("mean"), 4 * sqrt(v / N));
	EXPECT_NEAR(R_var, v, 4 * sqrt((X_head.num("mu4") - v * v) / N));

	std::vector<double> Ra_lo;
	for (const auto& r : Xa_bins) Ra_lo.push_back(r.num("lo"));
	std::vector<double> Ra_count(Xa_bins.size(), 0.0);
	for (double x : Ra_x) {
		size_t j = std::upper_bound(Ra_lo.begin(), Ra_lo.end(), x) - Ra_lo.begin();
		ASSERT_GT(j, 0u) << x;
		Ra_count[j - 1]++;
	}
	double R_chisq = 0;
	for (size_t j = 0; j < Xa_bins.size(); j++) {
		double R_exp = N * Xa_bins[j].num("prob");
		R_chisq += (Ra_count[j] - R_exp) * (Ra_count[j] - R_exp) / R_exp;
	}
	EXPECT_LT(R_chisq, X_head.num("crit")) << Xa_bins.size() << " bins";
}

// Uniforms for the hook: the listed values first, then the generator;
// N_drawn counts them all.
std::vector<double> Ra_feed;
size_t              N_drawn = 0;
double fedUniform() {
	N_drawn++;
	return N_drawn <= Ra_feed.size() ? Ra_feed[N_drawn - 1] : cTessirRandom::genReal();
}

class VariateFeed : public ::testing::Test {
protected:
	void SetUp() override {
		cTessirRandom::setSeed(977);
		setVariateUniformForTesting(fedUniform);
	}
	void TearDown() override { setVariateUniformForTesting(nullptr); }
	void feed(std::vector<double> Ra) {
		Ra_feed = Ra;
		N_drawn = 0;
	}
};

} // namespace

TEST(Variates, BetaMatchesMomentsAndBins) {
	auto X_sets = bySet("variates_beta.tsv");
	ASSERT_EQ(X_sets.size(), 10u);
	cTessirRandom::setSeed(20240611);
	for (const auto& X_set : X_sets) {
		const StatFixtureRow& X_head = X_set.second[0];
		double a = X_head.num("a"), b = X_head.num("b");
		SCOPED_TRACE(::testing::Message() << "Beta(" << a << ", " << b << ")");
		std::vector<double> Ra_x((size_t)X_head.num("draws"));
		for (double& x : Ra_x) {
			x = rbeta(a, b);
			ASSERT_TRUE(x >= 0.0 && x <= 1.0) << x;
		}
		checkDraws(Ra_x, X_set.second);
	}
}

TEST(Variates, BinomialMatchesMomentsAndBins) {
	auto X_sets = bySet("variates_binomial.tsv");
	ASSERT_EQ(X_sets.size(), 10u);
	cTessirRandom::setSeed(20240611);
	for (const auto& X_set : X_sets) {
		const StatFixtureRow& X_head = X_set.second[0];
		double n = X_head.num("n"), p = X_head.num("p");
		SCOPED_TRACE(::testing::Message() << "Binomial(" << n << ", " << p << ")");
		std::vector<double> Ra_x((size_t)X_head.num("draws"));
		for (double& x : Ra_x) {
			x = genBinomial(n, p);
			ASSERT_TRUE(x >= 0.0 && x <= n && x == floor(x)) << x;
		}
		checkDraws(Ra_x, X_set.second);
	}
}

// BTPE at n up to 2e9, where the squeeze step's k^2 exceeds 32 bits (k above
// 46,340): the sample mean and variance within 4 standard errors of n p and
// n p q (well inside 1%), and the draws beyond 4 standard deviations within
// 4 Poisson standard errors of their expected count (about 63 of 10^6).
TEST(Variates, BinomialAtLargeNKeepsMomentsAndTails) {
	const auto Xa_rows = loadStatFixture("variates_binomial_large.tsv");
	ASSERT_EQ(Xa_rows.size(), 6u);
	cTessirRandom::setSeed(20240612);
	for (const StatFixtureRow& X : Xa_rows) {
		double n = X.num("n"), p = X.num("p"), N = X.num("draws");
		double R_lo = X.num("lo"), R_hi = X.num("hi");
		SCOPED_TRACE(::testing::Message() << "Binomial(" << n << ", " << p << ")");
		double R_sum = 0, R_sq = 0, N_tail = 0, R_shift = X.num("mean");
		for (size_t i = 0; i < (size_t)N; i++) {
			double x = genBinomial(n, p);
			ASSERT_TRUE(x >= 0.0 && x <= n && x == floor(x)) << x;
			// Sums of the deviations from n p keep the variance exact in doubles.
			R_sum += x - R_shift;
			R_sq += (x - R_shift) * (x - R_shift);
			N_tail += x < R_lo || x > R_hi;
		}
		double R_mean = R_shift + R_sum / N;
		double R_var = (R_sq - R_sum * R_sum / N) / (N - 1), v = X.num("var");
		double R_meanTol = 4 * sqrt(v / N), R_varTol = 4 * sqrt((X.num("mu4") - v * v) / N);
		ASSERT_LT(R_meanTol, 0.01 * X.num("mean"));
		ASSERT_LT(R_varTol, 0.01 * v);
		EXPECT_NEAR(R_mean, X.num("mean"), R_meanTol);
		EXPECT_NEAR(R_var, v, R_varTol);
		double R_expTail = N * X.num("tail");
		EXPECT_NEAR(N_tail, R_expTail, 4 * sqrt(R_expTail));
	}
}

TEST(Variates, InvalidAndDegenerateParameters) {
	struct Case {
		double a, b, want;
	};
	for (Case X : {Case{Inf, 2, 1}, Case{2, Inf, 0}, Case{0, 2, NaN}, Case{2, 0, NaN}, Case{-1, 2, NaN},
	               Case{Inf, Inf, NaN}, Case{-Inf, 2, NaN}, Case{NaN, 2, NaN}, Case{2, NaN, NaN}}) {
		double got = rbeta(X.a, X.b);
		EXPECT_TRUE(std::isnan(X.want) ? std::isnan(got) : got == X.want) << "rbeta(" << X.a << ", " << X.b << ") = " << got;
	}
	for (Case X : {Case{0, 0.3, 0}, Case{10, 0, 0}, Case{10, 1, 10}, Case{0, 1, 0}, Case{2.5, 0.3, NaN},
	               Case{10, 1.5, NaN}, Case{10, -0.1, NaN}, Case{-1, 0.5, NaN}, Case{Inf, 0.5, NaN},
	               Case{NaN, 0.5, NaN}, Case{10, NaN, NaN}, Case{10, Inf, NaN}}) {
		double got = genBinomial(X.a, X.b);
		EXPECT_TRUE(std::isnan(X.want) ? std::isnan(got) : got == X.want)
			<< "genBinomial(" << X.a << ", " << X.b << ") = " << got;
	}
}

TEST(Variates, BinomialHaltsOnTooLargeN) {
	EXPECT_EXIT(genBinomial(2147483647.0, 0.5), ::testing::ExitedWithCode(1), "Too large nin");
}

// A uniform of exactly 0 or 1 where the algorithms take a logarithm of it
// would give a Beta draw of exactly 0 or 1, or an infinite tail index in BTPE;
// it must be drawn again.
TEST_F(VariateFeed, BetaRedrawsUniformsAtTheEnds) {
	struct Case {
		double a, b, u1;
	};
	// BC (smaller shape <= 1) and BB, with u1 = 0 and u1 = 1 as first draw.
	for (Case X : {Case{0.5, 0.5, 0.0}, Case{2, 0.5, 1.0}, Case{2, 3, 0.0}, Case{2, 3, 1.0}}) {
		feed({X.u1, 0.2, 0.4, 0.6, 0.3});
		double x = rbeta(X.a, X.b);
		EXPECT_TRUE(x > 0.0 && x < 1.0) << "rbeta(" << X.a << ", " << X.b << ") after u1 = " << X.u1 << ": " << x;
		EXPECT_GT(N_drawn, 2u); // the end value was drawn again
	}
}

TEST_F(VariateFeed, BinomialRedrawsUniformsAtTheEnds) {
	// u near 1 selects BTPE's right tail, where v = 0 would give an infinite
	// index; directly and mirrored (p above 0.5).
	for (double p : {0.3, 0.7}) {
		feed({0.9999999, 0.0});
		double x = genBinomial(1000, p);
		EXPECT_TRUE(x >= 0.0 && x <= 1000 && x == floor(x)) << "genBinomial(1000, " << p << ") = " << x;
		EXPECT_GT(N_drawn, 2u); // v = 0 was drawn again
	}
}

}  // namespace TESSIR_TEST_FILE
