// Contingency-table and rank tests against R (fisher.test, chisq.test,
// wilcox.test, ks.test).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "stat/hypothesis_tests.h"
#include "stat_fixture.h"

namespace TESSIR_TEST_FILE {

// Each fixture row is one table with R's results. The row runs through fisher, the FisherTable
// wrapper, chisq2x2 and chisq2x2Pval, so the entry points are checked against each other as well
// as against R.
TEST(StatTable2x2, FisherAndChisqMatchR) {
	auto Xa = loadStatFixture("table2x2.tsv");
	ASSERT_EQ(Xa.size(), 20u);
	for (const auto& r : Xa) {
		uint32_t    a = (uint32_t)r.num("a"), b = (uint32_t)r.num("b"), c = (uint32_t)r.num("c"),
		            d = (uint32_t)r.num("d");
		std::string S_tab = std::to_string(a) + "," + std::to_string(b) + ";" + std::to_string(c) + "," +
		                    std::to_string(d);
		double pf = fisher((int32_t)a, (int32_t)b, (int32_t)c, (int32_t)d);
		EXPECT_TRUE(relClose(pf, r.num("fisher"), 1e-9)) << S_tab << " fisher " << pf;
		FisherTable X_tab = {{(int32_t)a, (int32_t)b, (int32_t)c, (int32_t)d}};
		EXPECT_EQ(X_tab.fisher(), pf);

		bool    B_fisher = r.num("use_fisher") == 1;
		// Starts at -1, a value chisq2x2 is not expected to report, so a call that left the flag
		// unwritten would fail the check below.
		int32_t used     = -1;
		// The return value has two meanings: Fisher's p-value when used is 1, the chi-square
		// statistic when it is 0. Callers must read the flag before interpreting it.
		double  vy       = chisq2x2(a, b, c, d, true, &used);
		EXPECT_EQ(used, B_fisher ? 1 : 0) << S_tab;
		if (B_fisher) {
			EXPECT_EQ(vy, pf) << S_tab;
		} else {
			// The tolerance is relative for statistics above 1 and absolute below, so a statistic
			// near 0 does not demand an impossible precision.
			EXPECT_NEAR(vy, r.num("stat_yates"), 1e-12 * std::fmax(1.0, r.num("stat_yates"))) << S_tab;
			double vn = chisq2x2(a, b, c, d, false, &used);
			EXPECT_EQ(used, 0);
			EXPECT_NEAR(vn, r.num("stat_plain"), 1e-12 * std::fmax(1.0, r.num("stat_plain"))) << S_tab;
		}
		EXPECT_TRUE(relClose(chisq2x2Pval(a, b, c, d, true), r.num("pval_yates"), 1e-9)) << S_tab;
	}
}

TEST(StatTable2x2, DocumentedEdgeCases) {
	EXPECT_EQ(fisher(0, 0, 0, 0), 1.0);
	// With all margins 4, the five possible tables have probabilities 1, 16, 36, 16 and 1 over 70.
	// The two-sided value adds those no likelier than the observed 16: 1 + 16 + 16 + 1 = 34.
	EXPECT_NEAR(fisher(3, 1, 1, 3), 34.0 / 70.0, 1e-13);
	EXPECT_NEAR(fisher(5, 0, 0, 5), 2.0 / 252.0, 1e-13);
	int32_t used = -1;
	// Every expected count is 10 and every deviation 0, so the correction alone gives 4 * 0.5^2 /
	// 10 = 0.1.
	EXPECT_NEAR(chisq2x2(10, 10, 10, 10, true, &used), 0.1, 1e-15);
	EXPECT_EQ(used, 0);
	// Every expected count is exactly 5, which is not below 5.
	EXPECT_NEAR(chisq2x2(1, 9, 9, 1, true, &used), 9.8, 1e-13);
	EXPECT_EQ(used, 0);
	// The first expected count is 3 * 4 / 10 = 1.2, below 5, so Fisher's p-value comes back even
	// with the correction off.
	EXPECT_EQ(chisq2x2(1, 2, 3, 4, false, &used), fisher(1, 2, 3, 4));
	EXPECT_EQ(used, 1);
	// An empty table: the expected counts are NaN, not below 5.
	EXPECT_TRUE(std::isnan(chisq2x2(0, 0, 0, 0, true, &used)));
	EXPECT_EQ(used, 0);
	// Yates' correction is subtracted also when |O - E| < 0.5.
	EXPECT_NEAR(chisq2x2(25, 25, 24, 26, true, &used), 0.0, 1e-15);
	// Each deviation is about 0.25, so subtracting 0.5 leaves about -0.25, whose square still
	// counts; clamping at 0 would give 0 instead of about 0.001.
	EXPECT_NEAR(chisq2x2(250, 250, 250, 251, true, &used), 4 * 0.25 * 0.25 / 250.0, 1e-6);
	EXPECT_EQ(chisq2x2Pval(1, 2, 3, 4, true), fisher(1, 2, 3, 4));
}

TEST(StatTable2x2, MarginsBeyond32BitProducts) {
	int32_t used = -1;
	// Expected counts are exactly 1e5: each cell adds 0.25 / 1e5.
	EXPECT_NEAR(chisq2x2(100000, 100000, 100000, 100000, true, &used) / 1e-5, 1.0, 1e-12);
	EXPECT_EQ(used, 0);
	// Totals beyond 32 bits: rows 4e9, columns 4e9, n = 8e9.
	uint32_t    a = 3000000000u, b = 1000000000u;
	// Each expected count is 4e9 * 4e9 / 8e9 = 2e9, and each cell lies 1e9 away from it.
	long double e = 2e9L, dev = 1e9L;
	long double want = 4 * dev * dev / e;
	double      got  = chisq2x2(a, b, b, a, false, &used);
	EXPECT_EQ(used, 0);
	EXPECT_NEAR(got / (double)want, 1.0, 1e-12);
}

TEST(StatTable2x2, NegativeCellEndsTheProcess) {
	// The check runs in a child process because the call exits with code 1. The message is a
	// regular expression, hence the escaped brackets.
	EXPECT_EXIT(fisher(1, -1, 0, 0), ::testing::ExitedWithCode(1),
	            "Invalid cell value for Fisher's exact test \\[1,-1 ; 0,0\\]!");
}

TEST(StatTable2x2, FisherOnTwoThreads) {
	// The recurrence state is per thread: concurrent tables do not mix.
	std::vector<double> Ra_want;
	for (int i = 0; i < 200; i++) Ra_want.push_back(fisher(i % 17, 3 + i % 5, 1 + i % 7, 20 + i % 11));
	std::vector<double> Ra_a(200), Ra_b(200);
	std::thread         t1([&] {
        for (int i = 0; i < 200; i++) Ra_a[i] = fisher(i % 17, 3 + i % 5, 1 + i % 7, 20 + i % 11);
    });
	std::thread         t2([&] {
        // Runs backwards so that the two threads are mostly working on different tables at the
        // same moment.
        for (int i = 199; i >= 0; i--) Ra_b[i] = fisher(i % 17, 3 + i % 5, 1 + i % 7, 20 + i % 11);
    });
	t1.join();
	t2.join();
	EXPECT_EQ(Ra_a, Ra_want);
	EXPECT_EQ(Ra_b, Ra_want);
}

namespace {
// The samples of make_fixtures.R.
std::vector<double> sampX(int n) {
	std::vector<double> v;
	// Must stay the same formula as in the R script, or the fixture's p-values belong to other
	// data. The first values are 7.25, 1.5 and 8.
	for (int i = 1; i <= n; i++) v.push_back((double)((i * 7) % 13) + 0.25 * (i % 3));
	return v;
}
std::vector<double> sampY(int n) {
	std::vector<double> v;
	for (int i = 1; i <= n; i++) v.push_back((double)((i * 5) % 11) + 0.5 * (i % 2));
	return v;
}
} // namespace

TEST(StatRankTests, RankSumAndKolmogorovSmirnovMatchR) {
	auto Xa = loadStatFixture("ranktests.tsv");
	ASSERT_EQ(Xa.size(), 4u);
	for (const auto& r : Xa) {
		int                 nx = (int)r.num("nx"), ny = (int)r.num("ny");
		std::vector<double> x = sampX(nx), y = sampY(ny);
		EXPECT_TRUE(relClose(ranksum(nx, x.data(), ny, y.data()), r.num("ranksum_p"), 1e-12)) << nx << " " << ny;
		// ranksum has already been checked on the unsorted samples; kstest gets them in ascending
		// order.
		std::sort(x.begin(), x.end());
		std::sort(y.begin(), y.end());
		testing::internal::CaptureStdout();
		double      p   = kstest(nx, x.data(), ny, y.data());
		std::string out = testing::internal::GetCapturedStdout();
		EXPECT_NEAR(p, r.num("ks_p"), 1e-7) << nx << " " << ny;
		char buf[200];
		// The distance is only printed, not returned, so it is checked through this text, to the
		// six digits of %g.
		snprintf(buf, sizeof buf, " Kolmogorov Probability = %g, Max Dist = %g\n", p, r.num("ks_d"));
		EXPECT_EQ(out, std::string(buf));
	}
	double a[3] = {1, 2, 3};
	// A sample of two values or a null sample gives -1, which cannot be mistaken for a
	// probability.
	EXPECT_EQ(kstest(2, a, 3, a), -1.0);
	EXPECT_EQ(kstest(3, nullptr, 3, a), -1.0);
}

TEST(StatRankTests, KolmogorovDistribution) {
	for (const auto& r : loadStatFixture("kolmogorov.tsv"))
		EXPECT_NEAR(kolmogorovProb(r.num("z")), r.num("p"), 2e-9) << r.num("z");
	EXPECT_EQ(kolmogorovProb(0.1), 1.0);
	// The series' leading term, 2 exp(-2 * 49), is tiny but not 0, so the exact comparison
	// requires a cut-off.
	EXPECT_EQ(kolmogorovProb(7.0), 0.0);
	EXPECT_EQ(kolmogorovProb(-1.2), kolmogorovProb(1.2));
}

TEST(StatRankTests, HelperFunctions) {
	struct {
		double  x;
		int32_t want;
	} cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {2.4, 2}, {2.6, 3}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2}, {-2.6, -3}};
	for (auto& c : cases) EXPECT_EQ(roundHalfEven(c.x), c.want) << c.x;
	for (double z : {0.5, 1.0, 3.7, 10.0, 170.5})
		EXPECT_NEAR(lanczosLogGamma(z), std::lgamma(z), 1e-12 * std::fmax(1.0, std::fabs(std::lgamma(z)))) << z;
	double u = 1.0, v = 2.0;
	EXPECT_EQ(compareDoubles(&v, &u), 1);
	EXPECT_EQ(compareDoubles(&u, &v), -1);
	EXPECT_EQ(compareDoubles(&u, &u), 0);
}

}  // namespace TESSIR_TEST_FILE
