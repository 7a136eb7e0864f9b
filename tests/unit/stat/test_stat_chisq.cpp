// Chi-square tail probabilities and quantiles against R (pchisq, qchisq).
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "stat/dcdflib.h"
#include "stat/hypothesis_tests.h"
#include "stat_fixture.h"

namespace TESSIR_TEST_FILE {

namespace {
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();
} // namespace

TEST(StatChisqCentral, UpperTailMatchesRIntoThe1e300Region) {
	auto Xa = loadStatFixture("chisq_central.tsv");
	ASSERT_GT(Xa.size(), 300u);
	int N_checked = 0;
	for (const auto& r : Xa) {
		double df = r.num("df"), x = r.num("x"), q = r.num("q");
		double got = chisqPval(x, df);
		if (q < 1e-305) continue; // the region of the one-df cut-off is tested below
		EXPECT_TRUE(relClose(got, q, 1e-10)) << "df=" << df << " x=" << x << " got " << got << " want " << q;
		N_checked++;
	}
	EXPECT_GT(N_checked, 300);
}

TEST(StatChisqCentral, LowerTailFromCdfchiMatchesR) {
	for (const auto& r : loadStatFixture("chisq_central.tsv")) {
		double  x = r.num("x"), df = r.num("df"), P = -1, Q = -1, bound = 0;
		int32_t which = 1, status = -99;
		cdfchi(&which, &P, &Q, &x, &df, &status, &bound);
		ASSERT_EQ(status, 0);
		double p = r.num("p");
		if (p > 1e-300) { EXPECT_TRUE(relClose(P, p, 1e-10)) << "df=" << df << " x=" << x << " P=" << P << " want " << p; }
		EXPECT_NEAR(P + Q, 1.0, 4 * DBL_EPSILON);
	}
}

TEST(StatChisqCentral, OneDfCutOffGivesExactZero) {
	const double xCut = 1416.778669136167; // x/2 passes the erfc cut-off 708.3893345680835
	EXPECT_GT(chisqPval(1400.0, 1.0), 0.0);
	EXPECT_NEAR(chisqPval(1400.0, 1.0) / 2.101015e-306, 1.0, 1e-6);
	EXPECT_GT(chisqPval(1416.7, 1.0), 0.0);
	EXPECT_EQ(chisqPval(std::nextafter(xCut, 2000.0) + 1e-9, 1.0), 0.0);
	EXPECT_EQ(chisqPval(1417.0, 1.0), 0.0);
	EXPECT_EQ(chisqPval(1e6, 1.0), 0.0);
}

TEST(StatChisqCentral, SpecialArguments) {
	EXPECT_TRUE(std::isnan(chisqPval(NaN, 1.0)));
	EXPECT_TRUE(std::isnan(chisqPval(1.0, NaN)));
	double nc = 2.0;
	EXPECT_EQ(chisqPval(Inf, 3.0), 0.0);
	EXPECT_EQ(chisqPval(Inf, 3.0, &nc), 0.0);
	struct {
		double x, df, nc;
		bool   B_nc;
	} cases[] = {{0.0, 1.0, 0, false}, {-1.0, 1.0, 0, false}, {5.0, 0.0, 0, false},
	             {5.0, -2.0, 0, false}, {5.0, 2.0, -0.5, true}, {0.0, 3.0, 1.0, true}};
	for (auto& c : cases)
		EXPECT_EQ(chisqPval(c.x, c.df, c.B_nc ? &c.nc : nullptr), 1.0) << c.x << " " << c.df << " " << c.nc;
	EXPECT_NEAR(chisqPval(3.841458820694124, 1.0) / 0.05, 1.0, 1e-14);
	// The fourth argument has no effect.
	EXPECT_EQ(chisqPval(7.0, 2.0, nullptr, 1), chisqPval(7.0, 2.0, nullptr, 0));
	// The caller's values are left alone.
	double x = 4.0, df = 3.0, pn = 1.5;
	chisqPval(x, df, &pn);
	EXPECT_EQ(pn, 1.5);
}

TEST(StatChisqNonCentral, MatchesRWhereRIsRight) {
	// R's upper tail is a complement below about 1e-9 (it is off by about
	// 1e-18 absolute): compare there to that absolute error.
	auto Xa = loadStatFixture("chisq_noncentral.tsv");
	ASSERT_GT(Xa.size(), 300u);
	for (const auto& r : Xa) {
		double df = r.num("df"), ncp = r.num("ncp"), x = r.num("x"), q = r.num("q_exact");
		double got = chisqPval(x, df, &ncp);
		EXPECT_NEAR(got, q, 1e-9 * q + 1e-17) << "df=" << df << " ncp=" << ncp << " x=" << x;
	}
}

TEST(StatChisqNonCentral, FarUpperTailKeepsItsRelativeAccuracy) {
	// The upper tail is a sum of its own, not the complement of the lower
	// one (it was about 1e-6 at x = 100, df 1, ncp 2).  60-digit values.
	struct Case {
		double x, df, nc, q;
	} Xa[] = {{100.0, 1.0, 2.0, 4.5108562031298851e-18},
	          {200.0, 1.0, 0.5, 1.884607246345404e-41},
	          {200.0, 1.0, 7.3, 1.315109464247713e-30},
	          {60.0, 1.0, 0.5, 9.6910972685293497e-13}};
	for (const Case& c : Xa) {
		double nc = c.nc;
		EXPECT_TRUE(relClose(chisqPval(c.x, c.df, &nc), c.q, 1e-11)) << c.x << " " << c.df << " " << c.nc;
	}
}

TEST(StatChisqNonCentral, TinyNonCentralityIsTheCentralResult) {
	for (double nc : {0.0, 1e-10, 5e-11}) {
		for (double x : {0.3, 2.0, 15.0, 80.0}) EXPECT_EQ(chisqPval(x, 4.0, &nc), chisqPval(x, 4.0)) << nc << " " << x;
	}
	// Beyond the index a 32-bit integer can hold the tails are refused as NaN.
	double huge = 5e9, bad = NaN;
	EXPECT_TRUE(std::isnan(chisqPval(10.0, 1.0, &huge)));
	EXPECT_TRUE(std::isnan(chisqPval(10.0, 1.0, &bad)));
}

TEST(StatChisqQuantile, CentralModesMatchQchisq) {
	auto Xa = loadStatFixture("qchisq_central.tsv");
	ASSERT_GT(Xa.size(), 50u);
	for (const auto& r : Xa) {
		double  p = r.num("p"), q = 1.0 - p, df = r.num("df"), want = r.num("x");
		double  x = -1, bound = 0, nc = 0.0;
		int32_t which = 2, status = -99;
		cdfchi(&which, &p, &q, &x, &df, &status, &bound);
		if (std::fabs(p + q - 1.0) <= 3 * DBL_EPSILON) {
			ASSERT_EQ(status, 0) << p << " " << df;
			EXPECT_TRUE(relClose(x, want, 1e-8)) << "cdfchi p=" << p << " df=" << df << " got " << x << " want " << want;
		}
		// cdfchn with pnonc 0 sums the central tail; Q may be null.
		x      = -1;
		status = -99;
		cdfchn(&which, &p, nullptr, &x, &df, &nc, &status, &bound);
		ASSERT_EQ(status, 0);
		EXPECT_TRUE(relClose(x, want, 1e-8)) << "cdfchn p=" << p << " df=" << df << " got " << x << " want " << want;
	}
}

TEST(StatChisqQuantile, DegreesOfFreedomMode) {
	// Mode 3 inverts for df: the df whose upper tail at x is q.
	double  p = 1.0 - 0.01, q = 0.01, x = 20.0, df = -1, bound = 0;
	int32_t which = 3, status = -99;
	cdfchi(&which, &p, &q, &x, &df, &status, &bound);
	ASSERT_EQ(status, 0);
	EXPECT_NEAR(chisqPval(20.0, df), 0.01, 1e-9);
}

TEST(StatChisqQuantile, NonCentralMode2) {
	for (const auto& r : loadStatFixture("qchisq_noncentral.tsv")) {
		double  p = r.num("p"), df = r.num("df"), nc = r.num("ncp"), x = -1, bound = 0;
		int32_t which = 2, status = -99;
		cdfchn(&which, &p, nullptr, &x, &df, &nc, &status, &bound);
		ASSERT_EQ(status, 0);
		// Against R's quantile: the search tolerance.
		EXPECT_TRUE(relClose(x, r.num("x_exact"), 1e-8)) << p << " " << df << " " << nc << " got " << x;
	}
	// Mode 4 recovers a non-centrality.
	double  p = 1.0 - chisqPval(9.0, 3.0, nullptr), x = 9.0, df = 3.0, nc = -1, bound = 0;
	int32_t which = 4, status = -99;
	double  target = 4.0;
	p              = 1.0 - chisqPval(9.0, 3.0, &target);
	cdfchn(&which, &p, nullptr, &x, &df, &nc, &status, &bound);
	ASSERT_EQ(status, 0);
	EXPECT_NEAR(nc, 4.0, 1e-6);
}

TEST(StatChisqStatus, ArgumentChecksAndBounds) {
	struct Case {
		int32_t which;
		double  p, q, x, df;
		int32_t status;
		double  bound;
	} cases[] = {
	    {0, 0.5, 0.5, 1, 1, -1, 1.0},      {4, 0.5, 0.5, 1, 1, -1, 3.0},     {2, -0.1, 0.5, 1, 1, -2, 0.0},
	    {2, 1.1, 0.5, 1, 1, -2, 1.0},      {2, 0.5, 0.0, 1, 1, -3, 0.0},     {2, 0.5, 1.5, 1, 1, -3, 1.0},
	    {1, 0, 0, -1, 1, -4, 0.0},         {1, 0, 0, 1, 0, -5, 0.0},         {2, 0.3, 0.6, 1, 1, 3, 1.0},
	};
	for (const Case& c : cases) {
		Case    v      = c;
		int32_t status = -99;
		double  bound  = -99;
		cdfchi(&v.which, &v.p, &v.q, &v.x, &v.df, &status, &bound);
		EXPECT_EQ(status, c.status) << "which=" << c.which << " p=" << c.p << " q=" << c.q;
		EXPECT_EQ(bound, c.bound) << "which=" << c.which << " p=" << c.p << " q=" << c.q;
	}
	// cdfchn: P = 1 is out of range, bound the largest double below 1.
	int32_t which = 2, status = 0;
	double  p = 1.0, x = 0, df = 1, nc = 0, bound = 0;
	cdfchn(&which, &p, nullptr, &x, &df, &nc, &status, &bound);
	EXPECT_EQ(status, -2);
	EXPECT_EQ(bound, std::nextafter(1.0, 0.0));
	which = 5;
	cdfchn(&which, &p, nullptr, &x, &df, &nc, &status, &bound);
	EXPECT_EQ(status, -1);
	EXPECT_EQ(bound, 4.0);
	which = 1;
	nc    = -1;
	double q;
	x = 1;
	cdfchn(&which, &p, &q, &x, &df, &nc, &status, &bound);
	EXPECT_EQ(status, -6);
	// A quantile of P = 0 lies at the low end of the range: status 1 or x = 0.
	which = 2;
	p     = 0.0;
	q     = 1.0;
	x     = -1;
	cdfchi(&which, &p, &q, &x, &df, &status, &bound);
	EXPECT_TRUE((status == 0 && x == 0.0) || (status == 1 && bound == 0.0)) << status << " " << x;
}

TEST(StatChisqThreads, ConcurrentCallsGiveTheSingleThreadResults) {
	// A large table of central and non-central arguments.
	std::vector<double> Ra_x, Ra_df, Ra_nc;
	for (int i = 0; i < 4000; i++) {
		Ra_x.push_back(0.01 + (i % 97) * 0.73 + (i % 7) * 11.0);
		Ra_df.push_back(1.0 + (i % 13) * 0.5 + (i % 3) * 20.0);
		Ra_nc.push_back((i % 4 == 0) ? -1.0 : (i % 11) * 1.7);
	}
	auto eval = [&](size_t i) {
		return Ra_nc[i] < 0 ? chisqPval(Ra_x[i], Ra_df[i]) : chisqPval(Ra_x[i], Ra_df[i], &Ra_nc[i]);
	};
	std::vector<double> Ra_serial(Ra_x.size());
	for (size_t i = 0; i < Ra_x.size(); i++) Ra_serial[i] = eval(i);

	const int                        N_threads = 6;
	std::vector<std::vector<double>> Raa_par(N_threads, std::vector<double>(Ra_x.size()));
	std::vector<std::thread>         Xa_thr;
	// Every thread walks the whole table, each from a different start, so
	// the same arguments run at the same moment on different threads.
	for (int t = 0; t < N_threads; t++)
		Xa_thr.emplace_back([&, t] {
			size_t n = Ra_x.size();
			for (int rep = 0; rep < 3; rep++)
				for (size_t k = 0; k < n; k++) {
					size_t i       = (k + (size_t)t * 577) % n;
					Raa_par[t][i] = eval(i);
				}
		});
	for (auto& th : Xa_thr) th.join();
	for (int t = 0; t < N_threads; t++)
		for (size_t i = 0; i < Ra_x.size(); i++)
			ASSERT_EQ(std::memcmp(&Raa_par[t][i], &Ra_serial[i], sizeof(double)), 0) << "thread " << t << " item " << i;
}

}  // namespace TESSIR_TEST_FILE
