// Numerical core of the DCDFLIB port: constants, search machinery, gamma,
// error-function and normal helpers, against R's independent routines.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "stat/dcdflib.h"
#include "stat_fixture.h"

namespace TESSIR_TEST_FILE {

namespace {

double evalCore(const std::string& fn, double a1, double a2) {
	int32_t K0 = 0, K1 = 1;
	if (fn == "alngam") return alngam(&a1);
	if (fn == "gamln") return gamln(&a1);
	if (fn == "gamln1") return gamln1(&a1);
	if (fn == "gam1") return gam1(&a1);
	if (fn == "Xgamm") return Xgamm(&a1);
	if (fn == "betaln") return betaln(&a1, &a2);
	if (fn == "algdiv") return algdiv(&a1, &a2);
	if (fn == "psi") return psi(&a1);
	if (fn == "rcomp") return rcomp(&a1, &a2);
	if (fn == "dstrem") return dstrem(&a1);
	if (fn == "erf1") return erf1(&a1);
	if (fn == "erfc1_0") return erfc1(&K0, &a1);
	if (fn == "erfc1_1") return erfc1(&K1, &a1);
	if (fn == "rexp") return rexp(&a1);
	if (fn == "rlog") return rlog(&a1);
	if (fn == "rlog1") return rlog1(&a1);
	if (fn == "alnrel") return alnrel(&a1);
	if (fn == "cumnor") {
		double p, q;
		cumnor(&a1, &p, &q);
		return p;
	}
	if (fn == "dinvnr") {
		double q = 1.0 - a1;
		if (a1 < 1e-3) q = 1.0; // p + q need not be exactly 1: the smaller one is used
		return dinvnr(&a1, &q);
	}
	if (fn == "dlanor") return dlanor(&a1);
	ADD_FAILURE() << "unknown function " << fn;
	return 0;
}

// Relative tolerance per routine: the published approximations are accurate
// to about 1e-14; the asymptotic series of dlanor is short at |x| = 5.
double tolFor(const std::string& fn, double a1) {
	if (fn == "dlanor" && std::fabs(a1) < 8) return 1e-6;
	if (fn == "dinvnr") return 1e-12;
	if (fn == "Xgamm" && std::fabs(a1) >= 15) return 1e-12;
	return 2e-13;
}

} // namespace

TEST(StatDcdfCore, RoutinesMatchR) {
	auto Xa = loadStatFixture("dcdf_core.tsv");
	ASSERT_GT(Xa.size(), 150u);
	for (const auto& r : Xa) {
		std::string fn = r.str("fn");
		double      a1 = r.num("a1"), a2 = r.num("a2"), want = r.num("value");
		double      got = evalCore(fn, a1, a2);
		if (want == 0.0) {
			EXPECT_NEAR(got, 0.0, 1e-15) << fn << "(" << a1 << ")";
		} else {
			double tol = tolFor(fn, a1);
			// Values near zero are compared absolutely.
			if (fn == "dstrem") // the reference is a difference of two logs: absolute accuracy
				EXPECT_NEAR(got, want, 5e-14) << fn << "(" << a1 << ")";
			else if (std::fabs(want) < 1e-3 && (fn == "gam1" || fn == "psi" || fn == "gamln1"))
				EXPECT_NEAR(got, want, 1e-15) << fn << "(" << a1 << ", " << a2 << ")";
			else
				EXPECT_TRUE(relClose(got, want, tol)) << fn << "(" << a1 << ", " << a2 << ") = " << got << " want " << want;
		}
	}
}

TEST(StatDcdfCore, MachineConstants) {
	int32_t i1 = 1, i2 = 2, i3 = 3, l0 = 0, l1 = 1;
	EXPECT_EQ(spmpar(&i1), DBL_EPSILON);
	EXPECT_EQ(spmpar(&i2), DBL_MIN);
	EXPECT_EQ(spmpar(&i3), DBL_MAX);
	EXPECT_NEAR(exparg(&l0), 709.7756150662599, 1e-12);
	EXPECT_NEAR(exparg(&l1), -708.3893345680835, 1e-12);
	const int32_t Na_want[10] = {2, 31, 2147483647, 2, 24, -125, 128, 53, -1021, 1024};
	for (int32_t i = 1; i <= 10; i++) EXPECT_EQ(ipmpar(&i), Na_want[i - 1]) << i;
}

TEST(StatDcdfCore, SpecialValues) {
	double one = 1, two = 2, half = 0.5, thousand = 1000, zero = 0, five = 5, thirty = 30, msix = -6;
	int32_t K0 = 0;
	EXPECT_NEAR(alngam(&one), 0.0, 1e-14);
	EXPECT_NEAR(alngam(&two), 0.0, 1e-14);
	EXPECT_NEAR(alngam(&half) / 0.5723649429247001, 1.0, 1e-14);
	EXPECT_EQ(erfc1(&K0, &thirty), 0.0);
	EXPECT_EQ(erfc1(&K0, &msix), 2.0);
	EXPECT_EQ(Xgamm(&thousand), 0.0);
	EXPECT_EQ(Xgamm(&zero), 0.0);
	EXPECT_NEAR(Xgamm(&five), 24.0, 1e-12);
	double p = 0.975, q = 0.025;
	EXPECT_NEAR(dinvnr(&p, &q) / 1.959963984540054, 1.0, 1e-13);
	p = std::numeric_limits<double>::quiet_NaN();
	EXPECT_TRUE(std::isnan(dinvnr(&p, &q)));
	// The normal tails at the infinities and at NaN.
	double inf = std::numeric_limits<double>::infinity(), ninf = -inf, cum = -1, ccum = -1;
	cumnor(&inf, &cum, &ccum);
	EXPECT_EQ(cum, 1.0);
	EXPECT_EQ(ccum, 0.0);
	cumnor(&ninf, &cum, &ccum);
	EXPECT_EQ(cum, 0.0);
	EXPECT_EQ(ccum, 1.0);
	cumnor(&p, &cum, &ccum);
	EXPECT_TRUE(std::isnan(cum) && std::isnan(ccum));
	double pz = 0.0, mone = -1.0;
	EXPECT_EQ(psi(&pz), 0.0);
	EXPECT_EQ(psi(&mone), 0.0);
	double x = 0.25, y = 2.5, sxy = 2.75, sx = 0.25, sy = 2.5;
	double want = -dstrem(&sxy) + dstrem(&sy) + dstrem(&sx);
	EXPECT_EQ(dbetrm(&x, &y), want);
	EXPECT_EQ(dbetrm(&y, &x), want);
	double m = 0.3;
	EXPECT_NEAR(dln1mx(&m), std::log(0.7), 1e-15);
	int32_t mu = 3;
	double  e  = -1.25;
	EXPECT_NEAR(esum(&mu, &e), std::exp(1.75), 1e-14);
	mu = -2;
	e  = 0.5;
	EXPECT_NEAR(esum(&mu, &e), std::exp(-1.5), 1e-15);
	double a = 2.0, b = 3.0;
	EXPECT_NEAR(bcorr(&a, &b) + 0, bcorr(&b, &a), 0); // symmetric
	double c8 = 8.0, c9 = 9.5;
	// del(a0) + del(b0) - del(a0 + b0) with del(x) = lgamma(x) - Stirling.
	double s8 = 8.0, s9 = 9.5, s17 = 17.5;
	EXPECT_NEAR(bcorr(&c8, &c9), dstrem(&s8) + dstrem(&s9) - dstrem(&s17), 1e-14);
	EXPECT_EQ(fifidint(0.99), 0);
	EXPECT_EQ(fifidint(7.9), 7);
	EXPECT_EQ(fifdsign(3.0, -0.0), 3.0);
	EXPECT_EQ(fifdsign(3.0, -1.0), -3.0);
	EXPECT_EQ(fifmod(7, 2), 1);
}

TEST(StatDcdfCore, HaltingGuards) {
	double small = 4.9, zero = 0.0;
	EXPECT_EXIT(dlanor(&small), ::testing::ExitedWithCode(1), "Argument too small in DLANOR");
	EXPECT_EXIT(dstrem(&zero), ::testing::ExitedWithCode(1), "Zero or negative argument in DSTREM");
	SearchState S;
	double      lo = 0, hi = 100, st = 0.5, mul = 5, atol = 1e-50, rtol = 1e-8;
	dstinv(&S, &lo, &hi, &st, &st, &mul, &atol, &rtol);
	auto startOutside = [&S] {
		double   x = 200, fx = 0;
		int32_t  status = 0;
		uint32_t ql, qh;
		dinvr(&S, &status, &x, &fx, &ql, &qh);
	};
	EXPECT_EXIT(startOutside(), ::testing::ExitedWithCode(1), "SMALL, X, BIG not monotone in INVR");
}

namespace {
// Runs a full reverse-communication search, recording every evaluation.
struct SearchRun {
	int32_t             status;
	double              x;
	uint32_t            qleft, qhi;
	std::vector<double> Ra_evals;
};
SearchRun runSearch(const std::function<double(double)>& f, double start, double lo, double hi) {
	SearchState S;
	double      st = 0.5, mul = 5, atol = 1e-50, rtol = 1e-8;
	dstinv(&S, &lo, &hi, &st, &st, &mul, &atol, &rtol);
	SearchRun R{0, start, 9, 9, {}};
	double    fx = 0;
	dinvr(&S, &R.status, &R.x, &fx, &R.qleft, &R.qhi);
	while (R.status == 1) {
		R.Ra_evals.push_back(R.x);
		fx = f(R.x);
		dinvr(&S, &R.status, &R.x, &fx, &R.qleft, &R.qhi);
		if (R.Ra_evals.size() > 10000) break;
	}
	return R;
}
} // namespace

TEST(StatDcdfSearch, BracketsByWideningStepsThenFindsTheZero) {
	SearchRun R = runSearch([](double x) { return x - 1000.0; }, 5.0, 0.0, 1e300);
	ASSERT_EQ(R.status, 0);
	EXPECT_NEAR(R.x / 1000.0, 1.0, 1e-8);
	const double Ra_first[8] = {0.0, 1e300, 5.0, 7.5, 20.0, 82.5, 395.0, 1957.5};
	ASSERT_GT(R.Ra_evals.size(), 8u);
	for (int i = 0; i < 8; i++) EXPECT_EQ(R.Ra_evals[i], Ra_first[i]) << "evaluation " << i;
	// The zero finder starts from the bracket [395, 1957.5].
	EXPECT_EQ(R.Ra_evals[8], 395.0);
	EXPECT_EQ(R.Ra_evals[9], 1957.5);
}

TEST(StatDcdfSearch, DecreasingFunctionsAndFailures) {
	SearchRun R = runSearch([](double x) { return 3.0 - std::sqrt(x); }, 5.0, 0.0, 1e4);
	ASSERT_EQ(R.status, 0);
	EXPECT_NEAR(R.x, 9.0, 9e-8);
	// Positive at both ends and increasing: no zero, both flags set.
	R = runSearch([](double x) { return x + 1.0; }, 5.0, 0.0, 100.0);
	EXPECT_EQ(R.status, -1);
	EXPECT_EQ(R.qleft, 1u);
	EXPECT_EQ(R.qhi, 1u);
	// Negative at both ends and increasing.
	R = runSearch([](double x) { return x - 500.0; }, 5.0, 0.0, 100.0);
	EXPECT_EQ(R.status, -1);
	EXPECT_EQ(R.qleft, 0u);
	EXPECT_EQ(R.qhi, 0u);
	// A zero right at the start point.
	R = runSearch([](double x) { return x - 5.0; }, 5.0, 0.0, 100.0);
	EXPECT_EQ(R.status, 0);
	EXPECT_EQ(R.x, 5.0);
}

namespace {
// Runs the zero finder on [lo, hi] to its end (at most 500 evaluations).
struct ZeroRun {
	int32_t  status;
	double   xlo, xhi;
	uint32_t qleft, qhi;
};
ZeroRun runZeroFinder(const std::function<double(double)>& f, double lo, double hi, double atol, double rtol) {
	ZeroState Z;
	dstzr(&Z, &lo, &hi, &atol, &rtol);
	ZeroRun  R{0, 0, 0, 9, 9};
	double   x = 0, fx = 0;
	dzror(&Z, &R.status, &x, &fx, &R.xlo, &R.xhi, &R.qleft, &R.qhi);
	for (int N = 0; R.status == 1 && N < 500; N++) {
		fx = f(x);
		dzror(&Z, &R.status, &x, &fx, &R.xlo, &R.xhi, &R.qleft, &R.qhi);
	}
	return R;
}
} // namespace

TEST(StatDcdfSearch, ZeroFinderDirectly) {
	ZeroRun R = runZeroFinder([](double x) { return x * x - 2.0; }, 0.0, 2.0, 1e-14, 1e-14);
	ASSERT_EQ(R.status, 0);
	EXPECT_NEAR(R.xlo, std::sqrt(2.0), 1e-13);
	EXPECT_LE(std::fabs(R.xhi - R.xlo), 1e-13);
	// No sign change: status -1, qhi tells which side.
	R = runZeroFinder([](double x) { return x + 1.0; }, 0.0, 2.0, 1e-14, 1e-14);
	EXPECT_EQ(R.status, -1);
	EXPECT_EQ(R.qhi, 1u);
}

TEST(StatDcdfSearch, ZeroFinderWithValuesWhoseProductsUnderflow) {
	// f = s (x - 1/3) with s = 1e-200, 1e-300, 1e-310: the product of two
	// values underflows to 0, which a product test took for agreeing signs.
	for (double s : {1e-200, 1e-300, 1e-310}) {
		ZeroRun R = runZeroFinder([s](double x) { return s * (x - 1.0 / 3.0); }, 0.0, 2.0, 1e-50, 1e-12);
		ASSERT_EQ(R.status, 0) << s;
		EXPECT_NEAR(R.xlo, 1.0 / 3.0, 1e-12) << s;
		EXPECT_LE(std::fabs(R.xhi - R.xlo), 1e-12) << s;
	}
}

TEST(StatDcdfCore, LogGammaOfTinyArgumentsStaysFinite) {
	// The reduction product 1/x overflows below 1/DBL_MAX.
	for (double x : {1e-310, 4e-320, 5.5e-309, 6e-309, 1e-300}) {
		double v = x;
		EXPECT_NEAR(alngam(&v) / -std::log(x), 1.0, 1e-15) << x;
	}
}

TEST(StatDcdfCore, IncompleteGammaRatio) {
	// Lower accuracy levels stay within their target of the full one.
	const double Ra_a[] = {0.3, 0.5, 1.0, 2.0, 3.5, 9.0, 12.0, 16.0, 25.0, 60.0, 200.0};
	const double Ra_r[] = {0.05, 0.5, 0.9, 0.99, 1.0, 1.01, 1.3, 2.0, 4.0};
	for (double a : Ra_a)
		for (double r : Ra_r) {
			double  A = a, X = a * r, P0, Q0, P1, Q1, P2, Q2;
			int32_t i0 = 0, i1 = 1, i2 = 2;
			gratio(&A, &X, &P0, &Q0, &i0);
			gratio(&A, &X, &P1, &Q1, &i1);
			gratio(&A, &X, &P2, &Q2, &i2);
			EXPECT_NEAR(P1, P0, 5e-6 * std::fmax(1e-3, std::fmin(P0, Q0)) + 1e-12) << a << " " << X;
			EXPECT_NEAR(P2, P0, 5e-3 * std::fmax(1e-3, std::fmin(P0, Q0)) + 1e-9) << a << " " << X;
			EXPECT_NEAR(P0 + Q0, 1.0, 4 * DBL_EPSILON);
		}
	// Invalid arguments: ans = 2, qans untouched; degenerate ones.
	double  a = -1, x = 1, ans = 0, qans = -7;
	int32_t ind = 0;
	gratio(&a, &x, &ans, &qans, &ind);
	EXPECT_EQ(ans, 2.0);
	EXPECT_EQ(qans, -7.0);
	a = 0;
	x = 0;
	gratio(&a, &x, &ans, &qans, &ind);
	EXPECT_EQ(ans, 2.0);
	a = 0;
	x = 3;
	gratio(&a, &x, &ans, &qans, &ind);
	EXPECT_EQ(ans, 1.0);
	EXPECT_EQ(qans, 0.0);
	a = 3;
	x = 0;
	gratio(&a, &x, &ans, &qans, &ind);
	EXPECT_EQ(ans, 0.0);
	EXPECT_EQ(qans, 1.0);
	// cumgam of a non-positive x.
	double cum = -1, ccum = -1, mx = -2, sh = 2;
	cumgam(&mx, &sh, &cum, &ccum);
	EXPECT_EQ(cum, 0.0);
	EXPECT_EQ(ccum, 1.0);
}

}  // namespace TESSIR_TEST_FILE
