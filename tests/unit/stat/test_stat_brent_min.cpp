// Brent's minimiser against R's optimize (the same algorithm) on the
// functions, intervals and tolerances of tests/data/stat/brent_min.tsv,
// written by tests/data/stat/make_variate_fixtures.R.
#include <gtest/gtest.h>

#include <cmath>

#include "stat/qf.h"
#include "stat_fixture.h"

namespace TESSIR_TEST_FILE {

namespace {

// The functions of the table, numbered as its fn column; the arithmetic is
// written as the script writes it.
double tableFunction(double x, int32_t N_fn) {
	switch (N_fn) {
	case 0: return (x - 1) * (x - 1);
	case 1: return sin(x);
	case 2: return x * x * x * x - 3 * x;
	case 3: return exp(x) - 2 * x;
	case 4: return fabs(x - 0.3);
	case 5: return cos(x) + 0.1 * x;
	case 6: return x * log(x);
	case 7: return -exp(-(x - 2) * (x - 2));
	case 8: return 1.0;
	default: return x;
	}
}

} // namespace

TEST(BrentMin, MatchesOptimize) {
	auto Xa = loadStatFixture("brent_min.tsv");
	ASSERT_EQ(Xa.size(), 40u);
	for (const auto& r : Xa) {
		double got = brentMin(r.num("lower"), r.num("upper"), tableFunction, (int32_t)r.num("fn"), r.num("tol"));
		EXPECT_NEAR(got, r.num("minimum"), 1e-12) << "fn " << r.str("fn") << " tol " << r.str("tol");
	}
}

}  // namespace TESSIR_TEST_FILE
