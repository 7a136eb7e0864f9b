// Incomplete beta ratio (every branch of its method selection), its error
// codes, and the inverse incomplete gamma ratio, against R.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "stat/dcdflib.h"
#include "stat_fixture.h"

namespace TESSIR_TEST_FILE {

namespace {

// Subnormal results keep only the bits that remain; elsewhere bratio and
// R's TOMS 708 agree to a few units in the last place.
double tailTol(double v) { return (v < DBL_MIN) ? 1e-6 : 1e-13; }

} // namespace

TEST(StatBratio, EveryBranchMatchesPbetaBothTails) {
	auto Xa = loadStatFixture("dcdf_bratio.tsv");
	ASSERT_GT(Xa.size(), 30u);
	for (const auto& r : Xa) {
		double  a = r.num("a"), b = r.num("b"), x = r.num("x"), y = r.num("y");
		double  w = -1, w1 = -1, want = r.num("w"), want1 = r.num("w1");
		int32_t ierr = -1;
		bratio(&a, &b, &x, &y, &w, &w1, &ierr);
		const std::string& S = r.str("branch");
		EXPECT_EQ(ierr, 0) << S;
		EXPECT_TRUE(relClose(w, want, tailTol(want))) << S << ": w " << w << " want " << want;
		EXPECT_TRUE(relClose(w1, want1, tailTol(want1))) << S << ": w1 " << w1 << " want " << want1;
	}
}

TEST(StatBratio, FarTailsStayPositive) {
	// Tails below 1e-300 come out as such, not as 0 from a complement.
	auto Xa = loadStatFixture("dcdf_bratio.tsv");
	int  N_far = 0;
	for (const auto& r : Xa) {
		double want = std::fmin(r.num("w"), r.num("w1"));
		if (want > 1e-300 || want == 0.0) continue;
		N_far++;
		double  a = r.num("a"), b = r.num("b"), x = r.num("x"), y = r.num("y"), w, w1;
		int32_t ierr;
		bratio(&a, &b, &x, &y, &w, &w1, &ierr);
		EXPECT_GT(std::fmin(w, w1), 0.0) << r.str("branch");
	}
	EXPECT_GE(N_far, 3);
}

TEST(StatBratio, ErrorCodesLeaveBothResultsZero) {
	struct Case {
		double  a, b, x, y;
		int32_t N_code;
	};
	const Case Xa[] = {
	    {-1.0, 2.0, 0.3, 0.7, 1}, {2.0, -0.5, 0.3, 0.7, 1}, {0.0, 0.0, 0.3, 0.7, 2},  {2.0, 3.0, -0.1, 1.1, 3},
	    {2.0, 3.0, 1.2, -0.2, 3}, {2.0, 3.0, 0.3, -0.7, 4}, {2.0, 3.0, 0.3, 1.5, 4},   {2.0, 3.0, 0.3, 0.6, 5},
	    {0.0, 3.0, 0.0, 1.0, 6},  {2.0, 0.0, 1.0, 0.0, 7},
	};
	for (const Case& c : Xa) {
		double  a = c.a, b = c.b, x = c.x, y = c.y, w = 9, w1 = 9;
		int32_t ierr = 0;
		bratio(&a, &b, &x, &y, &w, &w1, &ierr);
		EXPECT_EQ(ierr, c.N_code) << a << " " << b << " " << x << " " << y;
		EXPECT_EQ(w, 0.0);
		EXPECT_EQ(w1, 0.0);
	}
}

TEST(StatBratio, DegenerateEnds) {
	struct Case {
		double a, b, x, w;
	};
	// x = 0 or b = 0: no mass below x; y = 0 or a = 0: all of it.
	const Case Xa[] = {{2.0, 3.0, 0.0, 0.0}, {2.0, 3.0, 1.0, 1.0}, {0.0, 3.0, 0.4, 1.0}, {2.0, 0.0, 0.4, 0.0}};
	for (const Case& c : Xa) {
		double  a = c.a, b = c.b, x = c.x, y = 1.0 - c.x, w, w1;
		int32_t ierr = -1;
		bratio(&a, &b, &x, &y, &w, &w1, &ierr);
		EXPECT_EQ(ierr, 0);
		EXPECT_EQ(w, c.w) << a << " " << b << " " << x;
		EXPECT_EQ(w1, 1.0 - c.w);
	}
}

TEST(StatGaminv, MatchesQgammaBothTails) {
	auto Xa = loadStatFixture("dcdf_gaminv.tsv");
	ASSERT_GT(Xa.size(), 40u);
	for (const auto& r : Xa) {
		double  a = r.num("a"), p = r.num("p"), q = r.num("q"), x = -1, x0 = 0.0;
		int32_t ierr = 99;
		gaminv(&a, &x, &x0, &p, &q, &ierr);
		EXPECT_GE(ierr, 0) << "a=" << a << " p=" << p;
		EXPECT_TRUE(relClose(x, r.num("x"), 1e-9)) << "a=" << a << " p=" << p << " got " << x << " want " << r.num("x");
	}
}

TEST(StatGaminv, ErrorCodes) {
	double  x, x0 = 0.0, a = -1.0, p = 0.3, q = 0.7;
	int32_t ierr = 0;
	gaminv(&a, &x, &x0, &p, &q, &ierr);
	EXPECT_EQ(ierr, -2);
	a = 2.0;
	q = 0.6;
	gaminv(&a, &x, &x0, &p, &q, &ierr);
	EXPECT_EQ(ierr, -4);
	// P = 0 and Q = 0 are answered without iteration: 0 and the largest double.
	p = 0.0;
	q = 1.0;
	gaminv(&a, &x, &x0, &p, &q, &ierr);
	EXPECT_EQ(ierr, 0);
	EXPECT_EQ(x, 0.0);
	p = 1.0;
	q = 0.0;
	gaminv(&a, &x, &x0, &p, &q, &ierr);
	EXPECT_EQ(ierr, 0);
	EXPECT_EQ(x, DBL_MAX);
}

TEST(StatGaminv, StartValueIsUsedWhenGiven) {
	// From a start value the iteration runs (ierr counts its steps) and lands
	// on the same quantile as from the built-in approximation.
	double  a = 5.0, p = 0.3, q = 0.7, x0 = 0.0, xFree, xStart;
	int32_t ierr = 0;
	gaminv(&a, &xFree, &x0, &p, &q, &ierr);
	x0 = 3.0;
	gaminv(&a, &xStart, &x0, &p, &q, &ierr);
	EXPECT_GT(ierr, 0);
	EXPECT_TRUE(relClose(xStart, xFree, 1e-9));
}

}  // namespace TESSIR_TEST_FILE
