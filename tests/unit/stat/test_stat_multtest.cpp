// Multiple-testing correction against R (pchisq, p.adjust and the Sidak
// values written with expm1/log1p) from multtest_reference.R.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "stat/hypothesis_tests.h"
#include "stat/multtest.h"
#include "stat_fixture.h"

namespace TESSIR_TEST_FILE {

namespace {

const char* const Sa_COLUMN[] = {"P_ORIG", "GC", "P_BON", "P_HOLM", "P_SIDAKSS", "P_SIDAKSD", "P_FDRBH", "P_FDRBY"};

double column(const CorrectedTest& X, int N_col) {
	const double Ra_val[] = {X.R_pOrig, X.R_gc, X.R_bonferroni, X.R_holm, X.R_sidakSS, X.R_sidakSD, X.R_fdrBH, X.R_fdrBY};
	return Ra_val[N_col];
}

// The reference rows grouped by set, in input order.
std::map<std::string, std::vector<StatFixtureRow>> referenceSets() {
	std::map<std::string, std::vector<StatFixtureRow>> Xm_set;
	for (const auto& r : loadStatFixture("multtest_reference.tsv")) Xm_set[r.str("set")].push_back(r);
	return Xm_set;
}

std::vector<double> statistics(const std::vector<StatFixtureRow>& Xa_rows) {
	std::vector<double> Ra_stat;
	for (const auto& r : Xa_rows) Ra_stat.push_back(r.num("stat"));
	return Ra_stat;
}

} // namespace

// Every column of every set, with ties, NaN, negative values, zero, a
// statistic above the largest double and two past the chi-square cut-off;
// the tests in increasing p with ties by decreasing statistic.
TEST(StatMultipleTests, ColumnsAndOrderMatchR) {
	auto Xm_set = referenceSets();
	ASSERT_EQ(Xm_set.size(), 8u);
	for (const auto& X_set : Xm_set) {
		const auto&            Xa_rows = X_set.second;
		std::vector<double>    Ra_stat = statistics(Xa_rows);
		MultipleTestCorrection X       = correctMultipleTests(Ra_stat.data(), Ra_stat.size());
		size_t                 N_valid = 0;
		for (const auto& r : Xa_rows) N_valid += r.num("valid") == 1;
		ASSERT_EQ(X.Xa_test.size(), N_valid) << X_set.first;
		EXPECT_TRUE(relClose(X.R_lambda, Xa_rows[0].num("lambda"), 1e-14)) << X_set.first << " " << X.R_lambda;
		EXPECT_TRUE(relClose(X.R_meanStat, Xa_rows[0].num("mean"), 1e-13)) << X_set.first << " " << X.R_meanStat;
		for (size_t j = 0; j < X.Xa_test.size(); j++) {
			const CorrectedTest&  T = X.Xa_test[j];
			const StatFixtureRow& r = Xa_rows.at(T.N_idx);
			std::string           S_at = X_set.first + " idx " + std::to_string(T.N_idx);
			EXPECT_EQ(r.num("rank"), (double)(j + 1)) << S_at;
			EXPECT_EQ(T.R_stat, Ra_stat[T.N_idx]) << S_at;
			for (int c = 0; c < 8; c++)
				EXPECT_TRUE(relClose(column(T, c), r.num(Sa_COLUMN[c]), 1e-10))
				    << S_at << " " << Sa_COLUMN[c] << " " << column(T, c) << " want " << r.num(Sa_COLUMN[c]);
		}
	}
}

// One small p among t tests whose other p-values are 1: both Sidak columns
// keep the value 1 - (1 - p)^t down to p = 1e-20 with t = 10^6 (about 1e-14),
// where computing (1 - p)^t directly gives 0.
TEST(StatMultipleTests, SidakKeepsTinyPValues) {
	auto Xa = loadStatFixture("multtest_sidak.tsv");
	ASSERT_EQ(Xa.size(), 19u);
	for (const auto& r : Xa) {
		std::vector<double> Ra_stat((size_t)r.num("t"), 0.0);
		Ra_stat[0]                 = r.num("stat");
		MultipleTestCorrection X   = correctMultipleTests(Ra_stat.data(), Ra_stat.size());
		const CorrectedTest&   T   = X.Xa_test.at(0);
		double                 R_w = r.num("P_SIDAKSS");
		ASSERT_EQ(T.N_idx, 0u);
		EXPECT_TRUE(relClose(T.R_pOrig, r.num("p"), 1e-10)) << r.num("p") << " got " << T.R_pOrig;
		EXPECT_TRUE(relClose(T.R_sidakSS, R_w, 1e-10)) << "p " << r.num("p") << " t " << r.num("t") << " got " << T.R_sidakSS;
		EXPECT_TRUE(relClose(T.R_sidakSD, R_w, 1e-10)) << "p " << r.num("p") << " t " << r.num("t") << " got " << T.R_sidakSD;
	}
}

// A single valid test: every column is its p-value (lambda 1 for a statistic
// at most 0.456; c = 1 for Benjamini-Yekutieli).  Above 0.456 only the
// genomic-control value moves, to the tail at 0.456.
TEST(StatMultipleTests, OneTestLeavesPUnchanged) {
	const double R_nan = std::numeric_limits<double>::quiet_NaN();
	struct Case { std::vector<double> Ra_stat; uint32_t N_idx; } Xa_case[] = {
		{{0.3}, 0}, {{-1.0, 0.0, R_nan}, 1}, {{R_nan, 0.456}, 1}, {{1e-12}, 0}, {{5.0}, 0}, {{-2.0, 40.0}, 1}};
	for (const Case& X_case : Xa_case) {
		MultipleTestCorrection X = correctMultipleTests(X_case.Ra_stat.data(), X_case.Ra_stat.size());
		ASSERT_EQ(X.Xa_test.size(), 1u);
		const CorrectedTest& T = X.Xa_test[0];
		double               s = X_case.Ra_stat[X_case.N_idx];
		EXPECT_EQ(T.N_idx, X_case.N_idx);
		EXPECT_EQ(T.R_pOrig, chisqPval(s, 1.0));
		EXPECT_DOUBLE_EQ(T.R_gc, chisqPval(std::fmin(s, 0.456), 1.0)) << s;
		for (int c = 2; c < 8; c++) EXPECT_DOUBLE_EQ(column(T, c), T.R_pOrig) << s << " " << Sa_COLUMN[c];
	}
}

TEST(StatMultipleTests, NoValidTestGivesNoRows) {
	const double              R_nan = std::numeric_limits<double>::quiet_NaN();
	const std::vector<double> Xa_case[] = {{}, {R_nan}, {-1.0, R_nan, -1e-300, -INFINITY}};
	for (const auto& Ra_stat : Xa_case)
		EXPECT_TRUE(correctMultipleTests(Ra_stat.data(), Ra_stat.size()).Xa_test.empty()) << Ra_stat.size();
}

// A factor given by the caller replaces the computed one: with 1 the
// genomic-control values are the p-values even where the median is large.
TEST(StatMultipleTests, GivenLambdaReplacesTheMedian) {
	auto                   Xa_rows = referenceSets().at("mixed");
	std::vector<double>    Ra_stat = statistics(Xa_rows);
	MultipleTestCorrection X       = correctMultipleTests(Ra_stat.data(), Ra_stat.size(), 1.0);
	ASSERT_GT(Xa_rows[0].num("lambda"), 1.0);
	EXPECT_EQ(X.R_lambda, 1.0);
	for (const CorrectedTest& T : X.Xa_test) EXPECT_EQ(T.R_gc, T.R_pOrig) << T.R_stat;
}

TEST(StatMultipleTests, GenomicControlFirstCorrectsTheDeflatedStatistics) {
	// Correcting the genomic-control p-values is correcting the statistics
	// divided by lambda with lambda 1: every column, in the same order.
	for (const auto& X_set : referenceSets()) {
		std::vector<double>    Ra_stat = statistics(X_set.second);
		MultipleTestCorrection X_gc    = correctMultipleTests(Ra_stat.data(), Ra_stat.size(),
		                                                      std::numeric_limits<double>::quiet_NaN(), true);
		std::vector<double>    Ra_deflated(Ra_stat);
		for (double& s : Ra_deflated) s /= X_gc.R_lambda;
		MultipleTestCorrection X_ref = correctMultipleTests(Ra_deflated.data(), Ra_deflated.size(), 1.0);
		ASSERT_EQ(X_gc.Xa_test.size(), X_ref.Xa_test.size()) << X_set.first;
		for (size_t i = 0; i < X_gc.Xa_test.size(); i++) {
			EXPECT_EQ(X_gc.Xa_test[i].N_idx, X_ref.Xa_test[i].N_idx) << X_set.first << " row " << i;
			for (int c = 0; c < 8; c++)
				EXPECT_DOUBLE_EQ(column(X_gc.Xa_test[i], c), column(X_ref.Xa_test[i], c))
				    << X_set.first << " row " << i << " " << Sa_COLUMN[c];
		}
	}
}

}  // namespace TESSIR_TEST_FILE
