// Davies' and Farebrother's methods for tails of weighted chi-square sums,
// against the reference table made by tests/data/stat/make_qf_fixtures.R:
// exact tails by inversion of the characteristic function, and Davies'
// algorithm written out independently in R.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "stat/qf.h"
#include "stat/specfunc.h"
#include "stat/hypothesis_tests.h"
#include "stat_fixture.h"
#include "frame/log.h"
#include "frame/worker.h"

namespace TESSIR_TEST_FILE {

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

struct QfCase {
	std::string         S_set;
	std::vector<double> Ra_w;
	StatFixtureRow      X_row;
	double              x() const { return X_row.num("x"); }
	bool                allPositive() const {
		for (double w : Ra_w)
			if (!(w > 0)) return false;
		return true;
	}
};

std::vector<QfCase> loadCases() {
	std::vector<QfCase> Xa;
	for (const auto& r : loadStatFixture("qf_cases.tsv")) Xa.push_back({r.str("set"), r.list("weights"), r});
	return Xa;
}

double qfcOnce(std::vector<double> Ra_w, double c, int32_t N_lim, double R_acc, int32_t* Np_fault,
               double* Ra_trace) {
	std::vector<double>  Ra_nc(Ra_w.size(), 0.0);
	std::vector<int32_t> Na_df(Ra_w.size(), 1);
	return qfc(Ra_w.data(), Ra_nc.data(), Na_df.data(), (int32_t)Ra_w.size(), 0.0, c, N_lim, R_acc, Ra_trace,
	           Np_fault);
}

} // namespace

// ---- Davies -----------------------------------------------------------------------

TEST(QfDavies, WithinItsAccuracyOfTheExactTailAndEqualToTheReferenceAlgorithm) {
	auto Xa = loadCases();
	ASSERT_GE(Xa.size(), 35u);
	std::set<std::string> Sa_sets;
	for (const auto& c : Xa) {
		double got = davies(c.x(), c.Ra_w.data(), (uint32_t)c.Ra_w.size());
		double ref = c.X_row.num("davies"), exact = c.X_row.num("exact");
		EXPECT_NEAR(got, ref, 1e-9) << c.S_set << " x=" << c.x();
		if (ref != -1.0) {
			EXPECT_NEAR(got, exact, 1e-4) << c.S_set << " x=" << c.x();
		}
		Sa_sets.insert(c.S_set);
	}
	// Positive, mixed-sign, single, many small, equal and kernel-like weights.
	for (const char* S : {"positive", "mixed", "one", "small", "equal", "kernel", "negdom"}) EXPECT_TRUE(Sa_sets.count(S)) << S;
}

TEST(QfDavies, OneWeightIsTheChiSquareTail) {
	const double w = 1.0;
	for (double x : {0.05, 0.5, 1.0, 3.84, 7.0, 12.0}) EXPECT_NEAR(davies(x, &w, 1), chisqPval(x, 1.0), 1e-4) << x;
	// A scaled weight scales the statistic.
	const double w3 = 3.0;
	for (double x : {0.6, 6.0, 20.0}) EXPECT_NEAR(davies(x, &w3, 1), chisqPval(x / 3.0, 1.0), 1e-4) << x;
}

TEST(QfDavies, DegenerateSumsAndStatisticsBeyondTheCutOffs) {
	const double Ra_zero[3] = {0.0, 0.0, 0.0};
	const double Ra_pos[4]  = {3, 2, 1, 0.5};
	struct Case {
		const char*   S_what;
		const double* Ra_w;
		uint32_t      N_r;
		double        x;
		double        R_want;
	};
	const Case Xa[] = {
		{"no weights, x > 0", nullptr, 0, 1.5, 0.0},
		{"no weights, x = 0", nullptr, 0, 0.0, 1.0},
		{"no weights, x < 0", nullptr, 0, -2.0, 1.0},
		{"zero weights, x > 0", Ra_zero, 3, 0.1, 0.0},
		{"zero weights, x = 0", Ra_zero, 3, 0.0, 1.0},
		{"above the upper cut-off", Ra_pos, 4, 200.0, 0.0},
		{"below the lower cut-off", Ra_pos, 4, -5.0, 1.0},
		{"at zero for positive weights", Ra_pos, 4, 0.0, 1.0},
	};
	for (const auto& c : Xa) EXPECT_EQ(davies(c.x, c.Ra_w, c.N_r), c.R_want) << c.S_what;
}

TEST(QfDavies, FailuresGiveMinusOneAndEdgeValuesPassUnchanged) {
	for (const auto& c : loadCases()) {
		double got = davies(c.x(), c.Ra_w.data(), (uint32_t)c.Ra_w.size());
		if (c.S_set == "negtail") {
			EXPECT_LT(got, 0.0) << "a value just below 0 is returned as it is";
		}
		if (c.S_set == "overone") {
			EXPECT_EQ(got, -1.0) << "a distribution value below 0 is a failure";
		}
	}
	// The requested accuracy cannot be reached within 10000 terms.
	const double Ra_wide[3] = {1e6, 1e-6, 1e-6};
	EXPECT_EQ(davies(1e-3, Ra_wide, 3), -1.0);
	// Weights that are not numbers, alone or beside ordinary ones.
	const double Ra_nan[2] = {NaN, NaN}, Ra_mix[2] = {NaN, 1.0}, Ra_inf[2] = {Inf, 1.0};
	EXPECT_EQ(davies(1.0, Ra_nan, 2), -1.0);
	EXPECT_EQ(davies(1.0, Ra_mix, 2), -1.0);
	EXPECT_EQ(davies(1.0, Ra_inf, 2), -1.0);
	// A statistic that is not a finite number: the convergence factor and the
	// term count break down, which is a failure and not a value.
	const double Ra_pos[3] = {2.0, 1.0, 0.5};
	for (double x : {NaN, Inf, -Inf}) EXPECT_EQ(davies(x, Ra_pos, 3), -1.0) << x;
}

TEST(QfDavies, QfcFaultsAndTrace) {
	const std::vector<double> Ra_w = {3, 2, 1, 0.5};
	double                    Ra_trace[QFC_TRACE_LEN];
	int32_t                   N_fault = -1;

	double ok = qfcOnce(Ra_w, 12.0, 10000, 1e-4, &N_fault, Ra_trace);
	EXPECT_EQ(N_fault, QFC_OK);
	EXPECT_NEAR(ok, 0.13067350391300603, 1e-4);
	EXPECT_GT(Ra_trace[0], 0.0); // error bound of the final integration
	EXPECT_GE(Ra_trace[1], Ra_trace[2]); // at least one term per integration
	EXPECT_GE(Ra_trace[2], 1.0);
	EXPECT_GT(Ra_trace[3], 0.0);
	EXPECT_GT(Ra_trace[4], 0.0);
	EXPECT_GT(Ra_trace[6], 0.0);

	// An accuracy out of reach of the term allowance.
	EXPECT_TRUE(std::isnan(qfcOnce(Ra_w, 12.0, 10000, 1e-12, &N_fault, Ra_trace)));
	EXPECT_EQ(N_fault, QFC_NO_ACCURACY);

	// Invalid degrees of freedom and non-centralities.
	std::vector<double>  Ra_nc = {0, 0, 0, 0}, Ra_ncBad = {0, -0.5, 0, 0};
	std::vector<int32_t> Na_df = {1, 1, 1, 1}, Na_dfBad = {1, 1, -1, 1};
	EXPECT_TRUE(std::isnan(qfc(Ra_w.data(), Ra_nc.data(), Na_dfBad.data(), 4, 0, 12, 10000, 1e-4, Ra_trace, &N_fault)));
	EXPECT_EQ(N_fault, QFC_INVALID);
	EXPECT_TRUE(std::isnan(qfc(Ra_w.data(), Ra_ncBad.data(), Na_df.data(), 4, 0, 12, 10000, 1e-4, Ra_trace, &N_fault)));
	EXPECT_EQ(N_fault, QFC_INVALID);

	// A normal term alone: the tail of sigma Z.
	EXPECT_NEAR(qfc(nullptr, nullptr, nullptr, 0, 2.0, 1.0, 10000, 1e-4, Ra_trace, &N_fault),
	            pnorm(0.5, 0, 1, 0, 0), 1e-4);
	EXPECT_NE(N_fault, QFC_INVALID);
}

TEST(QfDavies, TermCounterLimitIsAFailureAndTheNextRunIsUnaffected) {
	const std::vector<double> Ra_w = {3, 2, 1, 0.5};
	double                    Ra_trace[QFC_TRACE_LEN];
	int32_t                   N_fault = -1;
	for (int32_t N_lim : {0, 3, 10}) {
		EXPECT_TRUE(std::isnan(qfcOnce(Ra_w, 12.0, N_lim, 1e-4, &N_fault, Ra_trace))) << N_lim;
		EXPECT_EQ(N_fault, QFC_TERM_LIMIT) << N_lim;
		EXPECT_EQ(Ra_trace[6], N_lim + 1.0) << "the counter stops at the first call past the limit";
	}
	// The process is still here and the working state starts afresh.
	double R_again = qfcOnce(Ra_w, 12.0, 10000, 1e-4, &N_fault, Ra_trace);
	EXPECT_EQ(N_fault, QFC_OK);
	EXPECT_EQ(R_again, davies(12.0, Ra_w.data(), 4));
	EXPECT_NEAR(R_again, 0.13067350391300603, 1e-4);
}

TEST(QfDavies, EvaluationsOnThePoolEqualThoseOnTheMainThread) {
	// Every evaluation has its own working state: many at once on the pool give
	// the very values of the same evaluations one after another.
	const uint32_t       N_eval = 64;
	std::vector<double>  Ra_serial(N_eval), Ra_pool(N_eval);
	auto weights = [](uint32_t i) { return std::vector<double>{2.0 + i % 5, 1.0, 0.5 + 0.01 * i, 0.25}; };
	for (uint32_t i = 0; i < N_eval; i++) Ra_serial[i] = davies(1.0 + 0.2 * i, weights(i).data(), 4);
	clearReport();
	ASSERT_GE(cWorker::init(4), 1);
	parallelRanges(N_eval, 1, [&](uint32_t N_begin, uint32_t N_end, int) {
		for (uint32_t i = N_begin; i < N_end; i++) Ra_pool[i] = davies(1.0 + 0.2 * i, weights(i).data(), 4);
	});
	cWorker::terminate();
	for (uint32_t i = 0; i < N_eval; i++) {
		EXPECT_EQ(Ra_pool[i], Ra_serial[i]) << i;
		EXPECT_GT(Ra_serial[i], 0.0) << i;
	}
}

// ---- Farebrother -------------------------------------------------------------------

TEST(QfFarebrother, PositiveWeightsMatchTheExactTail) {
	int N_checked = 0;
	for (const auto& c : loadCases()) {
		if (!c.allPositive() || c.x() <= 0) continue;
		double got = farebrother(c.x(), c.Ra_w.data(), (uint32_t)c.Ra_w.size());
		EXPECT_NEAR(got, c.X_row.num("exact"), 1e-8) << c.S_set << " x=" << c.x();
		N_checked++;
	}
	EXPECT_GE(N_checked, 20);
}

TEST(QfFarebrother, ChiSquareSpecialCases) {
	const double w1 = 1.0;
	for (double x : {0.01, 0.7, 3.84, 15.0, 40.0}) EXPECT_NEAR(farebrother(x, &w1, 1), chisqPval(x, 1.0), 1e-12) << x;
	// Equal weights: beta is the weight and the series is one chi-square term.
	for (uint32_t r : {2u, 3u, 6u}) {
		std::vector<double> Ra_w(r, 0.4);
		for (double x : {0.3, 1.5, 5.0}) EXPECT_NEAR(farebrother(x, Ra_w.data(), r), chisqPval(x / 0.4, r), 1e-12) << r << " " << x;
	}
	// Far out the chi-square terms are carried in logarithms; the tail stays finite.
	const double Ra_w2[2] = {1.0, 2.0};
	double       far      = farebrother(2000.0, Ra_w2, 2);
	EXPECT_TRUE(std::isfinite(far));
	EXPECT_NEAR(far, 0.0, 1e-8) << "within the series' accuracy of the complement";
}

TEST(QfFarebrother, InvalidInputIsNaN) {
	const double Ra_ok[2] = {1.0, 2.0}, Ra_zero[2] = {1.0, 0.0}, Ra_neg[2] = {-1.0, 2.0}, Ra_nan[2] = {1.0, NaN};
	struct Case {
		const char*   S_what;
		double        x;
		const double* Ra_w;
		uint32_t      N_r;
	};
	const Case Xa[] = {
		{"x = 0", 0.0, Ra_ok, 2},      {"x < 0", -1.0, Ra_ok, 2},         {"no weights", 1.0, nullptr, 0},
		{"zero weight", 1.0, Ra_zero, 2}, {"negative weight", 1.0, Ra_neg, 2}, {"weight NaN", 1.0, Ra_nan, 2},
		{"x NaN", NaN, Ra_ok, 2},
	};
	for (const auto& c : Xa) EXPECT_TRUE(std::isnan(farebrother(c.x, c.Ra_w, c.N_r))) << c.S_what;
}

TEST(QfFarebrother, SeriesFaultsAndDensity) {
	const double         Ra_w[3]  = {1.0, 2.0, 0.5};
	const double         Ra_d0[3] = {0, 0, 0};
	const int32_t        Na_m1[3] = {1, 1, 1};
	double               mode = 1.0, eps = 1e-9, dens = -1;
	int32_t              maxit = 100000, fault = 0;
	// A finished series reports 4; the density of one chi-square is its density.
	const double w1 = 1.0;
	double       p  = farebrotherSeries(&w1, Na_m1, Ra_d0, 1, 2.0, mode, maxit, eps, &dens, &fault);
	EXPECT_EQ(fault, 4);
	EXPECT_NEAR(p, 1.0 - chisqPval(2.0, 1.0), 1e-12);
	EXPECT_NEAR(dens, dchisq(2.0, 1.0, 0), 1e-12);

	struct Case {
		const char* S_what;
		int32_t     N_r;
		double      c;
		int32_t     N_maxit;
		double      R_eps;
		int32_t     Na_mult[3];
		double      Ra_delta[3];
		int32_t     N_fault;
	};
	const Case Xa[] = {
		{"no terms", 0, 1.0, 100, 1e-9, {1, 1, 1}, {0, 0, 0}, 2},
		{"c <= 0", 3, 0.0, 100, 1e-9, {1, 1, 1}, {0, 0, 0}, 2},
		{"maxit < 1", 3, 1.0, 0, 1e-9, {1, 1, 1}, {0, 0, 0}, 2},
		{"eps <= 0", 3, 1.0, 100, 0.0, {1, 1, 1}, {0, 0, 0}, 2},
		{"multiplicity 0 at term 2", 3, 1.0, 100, 1e-9, {1, 0, 1}, {0, 0, 0}, -2},
		{"negative non-centrality at term 3", 3, 1.0, 100, 1e-9, {1, 1, 1}, {0, 0, -1}, -3},
	};
	for (const auto& c : Xa) {
		double  m = 1.0, e = c.R_eps;
		int32_t it = c.N_maxit, f = 0;
		EXPECT_TRUE(std::isnan(farebrotherSeries(Ra_w, c.Na_mult, c.Ra_delta, c.N_r, c.c, m, it, e, &dens, &f))) << c.S_what;
		EXPECT_EQ(f, c.N_fault) << c.S_what;
	}
	// Non-centralities, against R's pchisq(3, 1, ncp = 2) and pchisq(5, 2, ncp = 1.5).
	const int32_t Na_two[1] = {2};
	const double  R_nc2 = 2.0, R_nc15 = 1.5;
	double        mm = 1.0, ee = 1e-10;
	int32_t       ii = 100000, ff = 0;
	EXPECT_NEAR(farebrotherSeries(&w1, Na_m1, &R_nc2, 1, 3.0, mm, ii, ee, &dens, &ff), 0.62386894927820957, 1e-9);
	EXPECT_NEAR(farebrotherSeries(&w1, Na_two, &R_nc15, 1, 5.0, mm, ii, ee, &dens, &ff), 0.75546114413204024, 1e-9);

	// Multiplicities and a harmonic-mean beta: 2 x chi2(2) + chi2(1) against the
	// same sum written term by term.
	const int32_t Na_m[2] = {2, 1};
	const double  Ra_w2[2] = {2.0, 1.0}, Ra_w3[3] = {2.0, 2.0, 1.0}, Ra_dz[3] = {0, 0, 0};
	double        m0 = 0.0, m1 = 1.0, e1 = 1e-10, e2 = 1e-10, d1, d2;
	int32_t       it1 = 100000, it2 = 100000, f1, f2;
	double        pa = farebrotherSeries(Ra_w2, Na_m, Ra_dz, 2, 5.0, m0, it1, e1, &d1, &f1);
	double        pb = farebrotherSeries(Ra_w3, Na_m1, Ra_dz, 3, 5.0, m1, it2, e2, &d2, &f2);
	EXPECT_EQ(f1, 4);
	EXPECT_NEAR(pa, pb, 1e-9);
	EXPECT_NEAR(d1, d2, 1e-9);
}

}  // namespace TESSIR_TEST_FILE
