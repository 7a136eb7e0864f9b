// Distribution routines of the DCDFLIB port (beta, binomial, F, non-central
// F, gamma, negative binomial, normal, Poisson, t) in every mode against R,
// their status codes, the likelihood-ratio test, and the sweep of every
// routine and mode against R and 60-digit values (with the two-sided t
// p-value).
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "stat/dcdflib.h"
#include "stat/hypothesis_tests.h"
#include "stat/specfunc.h"
#include "stat_fixture.h"

namespace TESSIR_TEST_FILE {

namespace {

const double R_NAN = std::numeric_limits<double>::quiet_NaN();

// Calls routine fn in mode `which` on v = {P, Q, then its arguments in order}.
void callRoutine(const std::string& fn, int32_t which, double* v, int32_t* status, double* bound) {
	if (fn == "cdfbet") return cdfbet(&which, v, v + 1, v + 2, v + 3, v + 4, v + 5, status, bound);
	if (fn == "cdfbin") return cdfbin(&which, v, v + 1, v + 2, v + 3, v + 4, v + 5, status, bound);
	if (fn == "cdff") return cdff(&which, v, v + 1, v + 2, v + 3, v + 4, status, bound);
	if (fn == "cdffnc") return cdffnc(&which, v, v + 1, v + 2, v + 3, v + 4, v + 5, status, bound);
	if (fn == "cdfgam") return cdfgam(&which, v, v + 1, v + 2, v + 3, v + 4, status, bound);
	if (fn == "cdfnbn") return cdfnbn(&which, v, v + 1, v + 2, v + 3, v + 4, v + 5, status, bound);
	if (fn == "cdfnor") return cdfnor(&which, v, v + 1, v + 2, v + 3, v + 4, status, bound);
	if (fn == "cdfpoi") return cdfpoi(&which, v, v + 1, v + 2, v + 3, status, bound);
	if (fn == "cdft") return cdft(&which, v, v + 1, v + 2, v + 3, status, bound);
	if (fn == "cdfchi") return cdfchi(&which, v, v + 1, v + 2, v + 3, status, bound);
	if (fn == "cdfchn") return cdfchn(&which, v, v + 1, v + 2, v + 3, v + 4, status, bound);
	ADD_FAILURE() << "unknown routine " << fn;
}

// The slots of v that mode `which` computes.
std::vector<int> unknownSlots(const std::string& fn, int which) {
	if (which == 1) return {0, 1};
	if (fn == "cdfbet") return (which == 2) ? std::vector<int>{2, 3} : std::vector<int>{which + 1};
	if ((fn == "cdfbin" || fn == "cdfnbn") && which == 4) return {4, 5};
	return {which};
}

std::vector<double> rowValues(const StatFixtureRow& r) {
	return {r.num("p"), r.num("q"), r.num("a1"), r.num("a2"), r.num("a3"), r.num("a4")};
}

// Mode 1 against R.  The t distribution goes through a beta of half its df,
// whose reflection costs a few more ulps than the others.
double tailTol(const std::string& fn, double want) {
	if (want < DBL_MIN) return 1e-6;
	return (fn == "cdft") ? 1e-11 : 1e-12;
}

// An inversion finds its unknown to the search's relative tolerance 1e-8
// (absolute 1e-50, 1e-300 for a probability pair); the normal's are closed
// forms, known to a small fraction of the standard deviation.  In a pair mode
// the partner is 1 minus the value found, so it is known to 1e-8 absolute
// only.
bool unknownClose(const std::string& fn, const std::vector<double>& v, double got, double want, bool B_partner) {
	if (B_partner) return std::fabs(got - want) <= 1e-6 * std::fabs(want) + 1e-7;
	double R_floor = (fn == "cdfnor") ? 1e-12 * v[4] : 1e-49;
	return std::fabs(got - want) <= 1e-8 * std::fabs(want) + R_floor;
}

// The slot of the routine's k-th argument (k >= 2, P being argument 2).
int argSlot(int k) { return k - 2; }

// The number of arguments after `which` that routine fn takes before status.
int argCount(const std::string& fn) {
	if (fn == "cdfbet" || fn == "cdfbin" || fn == "cdfnbn" || fn == "cdffnc") return 6;
	if (fn == "cdff" || fn == "cdfgam" || fn == "cdfnor" || fn == "cdfchn") return 5;
	return 4;
}

int modeCount(const std::string& fn) {
	if (fn == "cdffnc") return 5;
	if (fn == "cdfpoi" || fn == "cdft" || fn == "cdfchi") return 3;
	return 4;
}

} // namespace

TEST(StatDcdfDist, ProbabilitiesMatchR) {
	auto Xa = loadStatFixture("dcdf_dist.tsv");
	ASSERT_GT(Xa.size(), 200u);
	for (const auto& r : Xa) {
		const std::string& fn = r.str("fn");
		std::vector<double> v  = rowValues(r);
		v[0] = v[1] = R_NAN;
		int32_t status  = -99;
		double  bound   = 0;
		callRoutine(fn, 1, v.data(), &status, &bound);
		double p = r.num("p"), q = r.num("q");
		EXPECT_EQ(status, 0) << fn;
		EXPECT_TRUE(relClose(v[0], p, tailTol(fn, p))) << fn << " a1=" << v[2] << " a2=" << v[3] << " a3=" << v[4]
		                                                << ": P " << v[0] << " want " << p;
		EXPECT_TRUE(relClose(v[1], q, tailTol(fn, q))) << fn << " a1=" << v[2] << " a2=" << v[3] << " a3=" << v[4]
		                                                << ": Q " << v[1] << " want " << q;
	}
}

TEST(StatDcdfDist, InversionsRecoverEachArgument) {
	// Far tails included: the zero finder meets values near 1e-200 and
	// 1e-300 there, whose products underflow (its sign test compares the
	// signs themselves), and |T| reaches 4e268 at df = 0.01.
	auto Xa = loadStatFixture("dcdf_dist.tsv");
	int  N_checked = 0, N_farTail = 0;
	for (const auto& r : Xa) {
		const std::string& fn = r.str("fn");
		for (char c : r.str("modes")) {
			int which = c - '0';
			if (which == 1) continue;
			std::vector<double> v = rowValues(r), want = v;
			for (int k : unknownSlots(fn, which)) v[k] = R_NAN;
			int32_t status = -99;
			double  bound  = 0;
			callRoutine(fn, which, v.data(), &status, &bound);
			EXPECT_EQ(status, 0) << fn << " mode " << which << " p=" << want[0];
			std::vector<int> Na_slot = unknownSlots(fn, which);
			// Of a pair, the first moves when P <= Q, the second otherwise.
			int N_partner = (Na_slot.size() == 2) ? Na_slot[want[0] <= want[1] ? 1 : 0] : -1;
			for (int k : Na_slot)
				EXPECT_TRUE(unknownClose(fn, want, v[k], want[k], k == N_partner))
				    << fn << " mode " << which << " p=" << want[0] << " q=" << want[1] << ": slot " << k << " got "
				    << v[k] << " want " << want[k];
			N_checked++;
			if (std::fmin(want[0], want[1]) < 1e-140) N_farTail++;
		}
	}
	EXPECT_GT(N_checked, 400);
	EXPECT_GT(N_farTail, 60);
}

TEST(StatDcdfDist, FarTailQuantilesAgreeWithR) {
	// The t at P = 1e-200 with df 100 (R -968.22; the product test gave
	// -2369.4), the F at Q = 1e-300 with df 1.5 and 1000 (R 1978.45; 9623.6),
	// the t at P = 0.001 with df 0.01 (R -3.96e268, beyond the 1.34e154 where
	// t^2 overflows).
	struct Case {
		const char* S_fn;
		double      R_df1, R_df2;
	};
	const Case Xa_case[] = {{"cdft", 100, 0}, {"cdff", 1.5, 1000}, {"cdft", 0.01, 0}};
	auto       Xa        = loadStatFixture("dcdf_dist.tsv");
	for (const Case& c : Xa_case) {
		int N_found = 0;
		for (const auto& r : Xa) {
			std::vector<double> v = rowValues(r), want = v;
			if (r.str("fn") != c.S_fn || v[3] != c.R_df1 || (c.R_df2 != 0 && v[4] != c.R_df2)) continue;
			if (!(std::fmin(v[0], v[1]) < 1e-150 || std::fabs(v[2]) > 1e154)) continue;
			N_found++;
			v[2]           = R_NAN;
			int32_t status = -99;
			double  bound  = 0;
			callRoutine(c.S_fn, 2, v.data(), &status, &bound);
			EXPECT_EQ(status, 0) << c.S_fn << " p=" << want[0] << " q=" << want[1];
			EXPECT_TRUE(relClose(v[2], want[2], 1e-8)) << c.S_fn << " got " << v[2] << " want " << want[2];
		}
		EXPECT_GT(N_found, 0) << c.S_fn << " " << c.R_df1;
	}
}

TEST(StatDcdfDist, BinomialTrialsBelowTheSearchStart) {
	// XN from 1 to 4 put the usual start S = 5 outside [0, XN], which halted.
	auto Xa = loadStatFixture("dcdf_dist.tsv");
	int  N  = 0;
	for (const auto& r : Xa) {
		std::vector<double> v = rowValues(r), want = v;
		if (r.str("fn") != "cdfbin" || !(v[3] < 5)) continue;
		N++;
		v[2]           = R_NAN;
		int32_t status = -99;
		double  bound  = 0;
		callRoutine("cdfbin", 2, v.data(), &status, &bound);
		EXPECT_EQ(status, 0) << "XN=" << want[3];
		EXPECT_TRUE(relClose(v[2], want[2], 1e-8)) << "XN=" << want[3] << " got " << v[2] << " want " << want[2];
	}
	EXPECT_EQ(N, 4);
	// One trial, P(S <= 0) = 0.6 above P = 0.3: the answer lies below 0.
	double  v[6]   = {0.3, 0.7, R_NAN, 1.0, 0.4, 0.6}, bound = -99;
	int32_t status = -99;
	callRoutine("cdfbin", 2, v, &status, &bound);
	EXPECT_EQ(status, 1);
	EXPECT_EQ(bound, 0.0);
}

TEST(StatDcdfDist, LimitsAtInfinity) {
	// Mode 1 at infinite arguments and inversions at infinite or vanishing
	// df against R; a quantile R puts at -Inf or +Inf is a search that ends
	// below or above its range (the t at df 1e-100, whose tails at +-1e300
	// are both 1/2 in double).
	auto Xa = loadStatFixture("dcdf_limits.tsv");
	ASSERT_GT(Xa.size(), 40u);
	for (const auto& r : Xa) {
		const std::string& fn    = r.str("fn");
		int32_t            which = (int32_t)r.num("which");
		std::vector<double> v    = rowValues(r);
		double want = r.num("want"), tol = r.num("tol"), bound = -99;
		int32_t status = -99;
		callRoutine(fn, which, v.data(), &status, &bound);
		int         k   = unknownSlots(fn, which)[0];
		std::string S_at = fn + " mode " + std::to_string(which) + " a1=" + r.str("a1") + " a2=" + r.str("a2") +
		                   " a3=" + r.str("a3") + " a4=" + r.str("a4");
		if (std::isinf(want)) {
			EXPECT_EQ(status, want < 0 ? 1 : 2) << S_at;
			EXPECT_EQ(bound, want < 0 ? -1e300 : 1e300) << S_at;
			continue;
		}
		EXPECT_EQ(status, 0) << S_at;
		EXPECT_TRUE(relClose(v[k], want, tol)) << S_at << ": got " << v[k] << " want " << want;
		if (which == 1) {
			EXPECT_TRUE(relClose(v[1], 1.0 - want, tol)) << S_at << ": Q " << v[1];
		}
	}
}

TEST(StatDcdfDist, NaNArgumentsGiveNaNAndAStatus) {
	// Every routine, every mode, each argument it reads set to NaN in turn:
	// status -k for argument k with bound NaN, and NaN in the unknowns (P = NaN
	// in cdft mode 2 gave a T with status 0).
	const std::vector<std::vector<double>> Xa_row = {
	    {0.3, 0.7, 0.4, 0.6, 2, 3}, {0.3, 0.7, 3, 10, 0.4, 0.6}, {0.3, 0.7, 2, 3, 4, 0}, {0.3, 0.7, 2, 3, 4, 1},
	    {0.3, 0.7, 2, 3, 1, 0},     {0.3, 0.7, 3, 10, 0.4, 0.6}, {0.3, 0.7, 2, 3, 4, 0}, {0.3, 0.7, 2, 3, 0, 0},
	    {0.3, 0.7, 2, 3, 0, 0},     {0.3, 0.7, 2, 3, 0, 0},      {0.3, 0.7, 2, 3, 1, 0}};
	const char* Sa_fn[] = {"cdfbet", "cdfbin", "cdff", "cdffnc", "cdfgam", "cdfnbn",
	                       "cdfnor", "cdfpoi", "cdft", "cdfchi", "cdfchn"};
	int N_checked = 0;
	for (size_t i = 0; i < Xa_row.size(); i++) {
		std::string fn = Sa_fn[i];
		for (int which = 1; which <= modeCount(fn); which++) {
			std::vector<int> Na_unknown = unknownSlots(fn, which);
			for (int k = 2; k < 2 + argCount(fn); k++) {
				int N_slot = argSlot(k);
				bool B_unknown = std::find(Na_unknown.begin(), Na_unknown.end(), N_slot) != Na_unknown.end();
				// Q is not read by the non-central routines.
				if (B_unknown || (k == 3 && (fn == "cdffnc" || fn == "cdfchn"))) continue;
				std::vector<double> v = Xa_row[i];
				v[N_slot]             = R_NAN;
				int32_t status        = -99;
				double  bound         = -99;
				callRoutine(fn, which, v.data(), &status, &bound);
				EXPECT_EQ(status, -k) << fn << " mode " << which << " argument " << k;
				EXPECT_TRUE(std::isnan(bound)) << fn << " mode " << which << " argument " << k;
				for (int u : Na_unknown)
					EXPECT_TRUE(std::isnan(v[u])) << fn << " mode " << which << " argument " << k << " unknown " << u;
				N_checked++;
			}
		}
	}
	EXPECT_GT(N_checked, 150);
	// X and MEAN of the normal infinite alike: no standardised value.
	double  v[5] = {0, 0, INFINITY, INFINITY, 1}, bound = -99;
	int32_t status = -99;
	callRoutine("cdfnor", 1, v, &status, &bound);
	EXPECT_EQ(status, -4);
	EXPECT_TRUE(std::isnan(v[0]) && std::isnan(v[1]));
}

TEST(StatDcdfDist, NonCentralF) {
	// Against the Poisson mixture of beta ratios that defines the tails,
	// summed in R with pbeta to the end of the Poisson mass, on a grid of
	// non-centralities up to 200 (the former stop at terms below 1e-4 of the
	// sum was 2.9e-4 off at F = 100, df 4 and 20, ncp 200); R's own pf(ncp=)
	// stops at about 1e-9.
	auto Xa = loadStatFixture("dcdf_fnc.tsv");
	ASSERT_GT(Xa.size(), 1000u);
	int N_ncp200 = 0;
	for (const auto& r : Xa) {
		double v[6] = {R_NAN, R_NAN, r.num("f"), r.num("dfn"), r.num("dfd"), r.num("ncp")};
		int32_t status = -99;
		double  bound  = 0;
		callRoutine("cdffnc", 1, v, &status, &bound);
		EXPECT_EQ(status, 0);
		std::string S_at = "f=" + r.str("f") + " dfn=" + r.str("dfn") + " dfd=" + r.str("dfd") + " ncp=" + r.str("ncp");
		EXPECT_NEAR(v[0], r.num("p_mixture"), 1e-13) << S_at;
		EXPECT_NEAR(v[1], r.num("q_mixture"), 1e-13) << S_at;
		EXPECT_NEAR(v[0], r.num("p_R"), 2e-9) << S_at;
		if (v[5] == 200) N_ncp200++;
	}
	EXPECT_GT(N_ncp200, 100);
	// F = +infinity: the whole mass lies below it (Q was 1.26e-5).
	double  v[6] = {R_NAN, R_NAN, INFINITY, 4, 20, 200}, bound = 0;
	int32_t status = -99;
	callRoutine("cdffnc", 1, v, &status, &bound);
	EXPECT_EQ(status, 0);
	EXPECT_EQ(v[0], 1.0);
	EXPECT_EQ(v[1], 0.0);
}

TEST(StatDcdfDist, NonCentralFInversions) {
	// F and PNONC found again from the defining mixture's lower tail.  (The
	// DFN and DFD searches reach 1e300, where the sum's log-gamma differences
	// of huge arguments leave [0, 1]; they are not checked here.)
	auto Xa = loadStatFixture("dcdf_fnc.tsv");
	int  N_row = 0;
	for (const auto& r : Xa) {
		double p = r.num("p_mixture");
		if (N_row++ % 3 != 0 || p < 0.05 || p > 0.95) continue;
		const double want[6] = {p, 1.0 - p, r.num("f"), r.num("dfn"), r.num("dfd"), r.num("ncp")};
		for (int which : {2, 5}) {
			double v[6];
			std::copy(want, want + 6, v);
			v[which] = R_NAN;
			int32_t status = -99;
			double  bound  = 0;
			callRoutine("cdffnc", which, v, &status, &bound);
			EXPECT_EQ(status, 0) << "mode " << which << " p=" << p;
			EXPECT_TRUE(relClose(v[which], want[which], 1e-6))
			    << "mode " << which << " p=" << p << " got " << v[which] << " want " << want[which];
		}
	}
}

TEST(StatDcdfDist, NonCentralFWithoutNonCentralityIsCentral) {
	for (double f : {0.2, 1.0, 3.7, 40.0}) {
		double  v[6] = {0, 0, f, 3.0, 11.0, 0.0}, c[5] = {0, 0, f, 3.0, 11.0}, bound;
		int32_t status;
		callRoutine("cdffnc", 1, v, &status, &bound);
		callRoutine("cdff", 1, c, &status, &bound);
		EXPECT_EQ(v[0], c[0]);
		EXPECT_EQ(v[1], c[1]);
	}
}

TEST(StatDcdfDist, NonCentralFNeverLoopsOnNaN) {
	// A NaN argument or a non-centrality past the 32-bit central index gives
	// NaN tails instead of an endless forward sum.
	const double Xa[][4] = {{R_NAN, 3, 10, 2}, {2, R_NAN, 10, 2}, {2, 3, R_NAN, 2}, {2, 3, 10, R_NAN},
	                        {2, 3, 10, 4294967296.0}, {2, 3, 10, 1e300}};
	for (const auto& c : Xa) {
		double  v[6] = {0, 0, c[0], c[1], c[2], c[3]}, bound;
		int32_t status;
		callRoutine("cdffnc", 1, v, &status, &bound);
		EXPECT_TRUE(std::isnan(v[0]) && std::isnan(v[1])) << c[0] << " " << c[1] << " " << c[2] << " " << c[3];
	}
}

TEST(StatDcdfDist, SpecialValues) {
	int32_t status, which = 1;
	double  bound;
	for (double df : {0.3, 1.0, 7.0, 1e6}) {
		double p, q, t = 0.0, d = df;
		cdft(&which, &p, &q, &t, &d, &status, &bound);
		EXPECT_EQ(p, 0.5);
		EXPECT_EQ(q, 0.5);
	}
	{
		double p, q, x = 3.25, mean = 3.25, sd = 2.0;
		cdfnor(&which, &p, &q, &x, &mean, &sd, &status, &bound);
		EXPECT_EQ(p, 0.5);
		EXPECT_EQ(q, 0.5);
	}
	// Quantiles of the standard tables: t(10) and N(3, 2^2) at 0.975.
	which = 2;
	{
		double p = 0.975, q = 0.025, t, df = 10.0;
		cdft(&which, &p, &q, &t, &df, &status, &bound);
		EXPECT_EQ(status, 0);
		EXPECT_NEAR(t / 2.2281388519649385, 1.0, 1e-8);
	}
	{
		double p = 0.975, q = 0.025, x, mean = 3.0, sd = 2.0;
		cdfnor(&which, &p, &q, &x, &mean, &sd, &status, &bound);
		EXPECT_EQ(status, 0);
		EXPECT_NEAR(x / 6.9199279690801072, 1.0, 1e-12);
	}
}

TEST(StatDcdfDist, BinomialAtAndBeyondTheTrialCount) {
	int32_t which = 1, status = -99;
	double  p = -1, q = -1, s = 12.0, xn = 12.0, pr = 0.4, ompr = 0.6, bound = -1;
	cdfbin(&which, &p, &q, &s, &xn, &pr, &ompr, &status, &bound);
	EXPECT_EQ(status, 0);
	EXPECT_EQ(p, 1.0);
	EXPECT_EQ(q, 0.0);
	s = 12.5;
	cdfbin(&which, &p, &q, &s, &xn, &pr, &ompr, &status, &bound);
	EXPECT_EQ(status, -4);
	EXPECT_EQ(bound, 12.0);
}

// ---------------------------------------------------------------------------
// Status codes
// ---------------------------------------------------------------------------

namespace {

struct StatusCase {
	const char* S_fn;
	int32_t     N_which;
	double      Ra_v[6];
	int32_t     N_status;
	double      R_bound;
};

// Valid rows with one value spoiled; the arguments are numbered from which = 1.
const StatusCase Xa_status[] = {
    // `which` out of range: bound 1 below, the highest mode above.
    {"cdfbet", 0, {0.3, 0.7, 0.4, 0.6, 2, 3}, -1, 1},
    {"cdfbet", 5, {0.3, 0.7, 0.4, 0.6, 2, 3}, -1, 4},
    {"cdfbin", 0, {0.3, 0.7, 3, 10, 0.4, 0.6}, -1, 1},
    {"cdfbin", 5, {0.3, 0.7, 3, 10, 0.4, 0.6}, -1, 4},
    {"cdff", 5, {0.3, 0.7, 2, 3, 4, 0}, -1, 4},
    {"cdffnc", 6, {0.3, 0.7, 2, 3, 4, 1}, -1, 5},
    {"cdfgam", -3, {0.3, 0.7, 2, 3, 4, 0}, -1, 1},
    {"cdfgam", 5, {0.3, 0.7, 2, 3, 4, 0}, -1, 4},
    {"cdfnbn", 5, {0.3, 0.7, 3, 10, 0.4, 0.6}, -1, 4},
    {"cdfnor", 5, {0.3, 0.7, 2, 3, 4, 0}, -1, 4},
    {"cdfpoi", 4, {0.3, 0.7, 2, 3, 0, 0}, -1, 3},
    {"cdft", 0, {0.3, 0.7, 2, 3, 0, 0}, -1, 1},
    {"cdft", 4, {0.3, 0.7, 2, 3, 0, 0}, -1, 3},
    // Argument k out of range: -k with the crossed edge.
    {"cdfbet", 2, {-0.1, 0.7, 0, 0, 2, 3}, -2, 0},
    {"cdfbet", 2, {0.3, 1.2, 0, 0, 2, 3}, -3, 1},
    {"cdfbet", 1, {0, 0, 1.5, 0.6, 2, 3}, -4, 1},
    {"cdfbet", 1, {0, 0, 0.4, -0.6, 2, 3}, -5, 0},
    {"cdfbet", 1, {0, 0, 0.4, 0.6, 0, 3}, -6, 0},
    {"cdfbet", 1, {0, 0, 0.4, 0.6, 2, -3}, -7, 0},
    {"cdfbin", 1, {0, 0, 3, 0, 0.4, 0.6}, -5, 0},
    {"cdfbin", 1, {0, 0, -1, 10, 0.4, 0.6}, -4, 0},
    {"cdfbin", 1, {0, 0, 3, 10, 1.4, 0.6}, -6, 1},
    {"cdfbin", 1, {0, 0, 3, 10, 0.4, -0.6}, -7, 0},
    {"cdff", 2, {0.3, 0.0, 0, 3, 4, 0}, -3, 0},
    {"cdff", 1, {0, 0, -2, 3, 4, 0}, -4, 0},
    {"cdff", 1, {0, 0, 2, 0, 4, 0}, -5, 0},
    {"cdff", 1, {0, 0, 2, 3, -4, 0}, -6, 0},
    {"cdffnc", 2, {1.0, 0.0, 0, 3, 4, 1}, -2, 1.0 - 1.0e-16},
    {"cdffnc", 2, {-0.5, 0.0, 0, 3, 4, 1}, -2, 0},
    {"cdffnc", 1, {0, 0, -2, 3, 4, 1}, -4, 0},
    {"cdffnc", 1, {0, 0, 2, 3, 4, -1}, -7, 0},
    {"cdfgam", 1, {0, 0, -2, 3, 4, 0}, -4, 0},
    {"cdfgam", 1, {0, 0, 2, 0, 4, 0}, -5, 0},
    {"cdfgam", 1, {0, 0, 2, 3, 0, 0}, -6, 0},
    {"cdfnbn", 1, {0, 0, -3, 10, 0.4, 0.6}, -4, 0},
    {"cdfnbn", 1, {0, 0, 3, -10, 0.4, 0.6}, -5, 0},
    {"cdfnor", 2, {0.0, 1.0, 0, 3, 4, 0}, -2, 0},
    {"cdfnor", 2, {0.5, 0.0, 0, 3, 4, 0}, -3, 0},
    {"cdfnor", 1, {0, 0, 2, 3, 0, 0}, -6, 0},
    {"cdfpoi", 1, {0, 0, -2, 3, 0, 0}, -4, 0},
    {"cdfpoi", 1, {0, 0, 2, -3, 0, 0}, -5, 0},
    {"cdft", 2, {0.0, 1.0, 0, 3, 0, 0}, -2, 0},
    {"cdft", 1, {0, 0, 2, 0, 0, 0}, -5, 0},
    // P + Q (3) and X + Y, PR + OMPR (4).
    {"cdfbet", 3, {0.3, 0.6, 0.4, 0.6, 0, 3}, 3, 1},
    {"cdfbet", 1, {0, 0, 0.4, 0.5, 2, 3}, 4, 1},
    {"cdfbin", 2, {0.3, 0.8, 0, 10, 0.4, 0.6}, 3, 1},
    {"cdfbin", 2, {0.3, 0.7, 0, 10, 0.4, 0.5}, 4, 1},
    {"cdfnbn", 3, {0.3, 0.7, 3, 0, 0.4, 0.5}, 4, 1},
    {"cdff", 2, {0.3, 0.6, 0, 3, 4, 0}, 3, 1},
    {"cdfgam", 3, {0.3, 0.6, 2, 0, 4, 0}, 3, 1},
    {"cdfnor", 2, {0.3, 0.6, 0, 3, 4, 0}, 3, 1},
    {"cdfpoi", 2, {0.3, 0.6, 0, 3, 0, 0}, 3, 1},
    {"cdft", 2, {0.3, 0.6, 0, 3, 0, 0}, 3, 1},
    // Searches that end without enclosing the answer: status 1 or 2 with the
    // bound of the mode (binomial S above its largest value in [0, XN]).
    {"cdfbin", 2, {1e-30, 1.0, 0, 10, 0.99, 0.01}, 1, 0},
    {"cdft", 3, {0.01, 0.99, -1.5, 0, 0, 0}, 2, 1e10},
};

} // namespace

TEST(StatDcdfDist, StatusTable) {
	for (const StatusCase& c : Xa_status) {
		double  v[6];
		int32_t status = -99;
		double  bound  = -99;
		std::copy(c.Ra_v, c.Ra_v + 6, v);
		callRoutine(c.S_fn, c.N_which, v, &status, &bound);
		EXPECT_EQ(status, c.N_status) << c.S_fn << " which=" << c.N_which;
		EXPECT_EQ(bound, c.R_bound) << c.S_fn << " which=" << c.N_which;
	}
}

TEST(StatDcdfDist, GammaStatusTen) {
	// Modes 2 and 4 report gaminv's failures; mode 3 reports gratio's error
	// value met by the shape search (x = shape = 1e300 at the range's top).
	struct Case {
		int32_t N_which;
		double  Ra_v[5];
	};
	const Case Xa[] = {{2, {1e-305, 1.0, 0, 0.5, 1}}, {4, {1e-305, 1.0, 2, 0.5, 0}}, {3, {0.3, 0.7, 1e300, 0, 1}}};
	for (const Case& c : Xa) {
		double v[5];
		std::copy(c.Ra_v, c.Ra_v + 5, v);
		int32_t status = -99;
		double  bound  = -99;
		callRoutine("cdfgam", c.N_which, v, &status, &bound);
		EXPECT_EQ(status, 10) << "mode " << c.N_which;
		EXPECT_EQ(bound, -99) << "mode " << c.N_which;
	}
}

TEST(StatDcdfDist, NormalStandardDeviationOutOfReach) {
	// X = MEAN, and X on the other side of MEAN from the quantile, have no SD.
	const double Xa[][4] = {{0.7, 0.3, 3.0, 3.0}, {0.9, 0.1, 1.0, 3.0}, {0.1, 0.9, 5.0, 3.0}};
	for (const auto& c : Xa) {
		double  v[5] = {c[0], c[1], c[2], c[3], 42.0}, bound = -99;
		int32_t status = -99;
		callRoutine("cdfnor", 4, v, &status, &bound);
		EXPECT_EQ(status, 1) << "P=" << c[0] << " X=" << c[2];
		EXPECT_EQ(bound, 0.0);
		EXPECT_EQ(v[4], 42.0);
	}
}

// ---------------------------------------------------------------------------
// Likelihood-ratio test
// ---------------------------------------------------------------------------

TEST(StatLrtPval, StatisticAndUpperTail) {
	double stat = 0, pval = 0;
	lrtPval(-10.0, -7.0, &stat, &pval, 2.0);
	EXPECT_EQ(stat, 6.0);
	EXPECT_NEAR(pval / std::exp(-3.0), 1.0, 1e-14);
	// Either pointer may be null.
	pval = -1;
	lrtPval(-10.0, -7.0, nullptr, &pval, 2.0);
	EXPECT_NEAR(pval / std::exp(-3.0), 1.0, 1e-14);
	stat = -1;
	lrtPval(-10.0, -7.0, &stat, nullptr, 2.0);
	EXPECT_EQ(stat, 6.0);
}

TEST(StatLrtPval, NonFiniteAndRejectedStatistics) {
	const double R_INF = std::numeric_limits<double>::infinity();
	struct Case {
		double L0, L1, df;
		bool   B_nan;
		double R_p;
	};
	const Case Xa[] = {
	    {R_NAN, -7.0, 2.0, true, 0},    {-10.0, -7.0, R_NAN, true, 0}, {-R_INF, 0.0, 2.0, false, 0.0},
	    {-1.0, -5.0, 2.0, false, 1.0},  // negative statistic: rejected, p = 1
	    {-10.0, -7.0, 0.0, false, 1.0}, // df of 0: rejected
	};
	for (const Case& c : Xa) {
		double stat, pval = -1;
		lrtPval(c.L0, c.L1, &stat, &pval, c.df);
		if (c.B_nan)
			EXPECT_TRUE(std::isnan(pval)) << c.L0 << " " << c.L1 << " " << c.df;
		else
			EXPECT_EQ(pval, c.R_p) << c.L0 << " " << c.L1 << " " << c.df;
	}
}

// ---------------------------------------------------------------------------
// The sweep: every routine in every mode at points drawn log-uniform over
// wide ranges (tails to 1e-300, shapes 1e-3 to 1e6), against R where R is
// right and 60-digit values where it is not (make_dcdf_sweep.py).
// ---------------------------------------------------------------------------

namespace {

// Within rel of the reference; a reference below the smallest normal double
// is met by any value there (the routines' tails underflow below it).
bool sweepClose(double got, double want, double rel) {
	if (std::fabs(want) < DBL_MIN) return std::fabs(got) < DBL_MIN;
	return std::fabs(got - want) <= rel * std::fabs(want);
}

// The accuracy each routine's header states: 1e-8 relative for the tails,
// the unknowns and the t p-value.
const double R_SWEEP_TOL = 1e-8;

} // namespace

TEST(StatDcdfSweep, EveryRoutineAndModeRightOrRefused) {
	auto Xa = loadStatFixture("dcdf_sweep.tsv");
	ASSERT_GT(Xa.size(), 3500u);
	std::map<std::string, int> Na_checked, Na_refused;
	for (const auto& r : Xa) {
		const std::string& fn    = r.str("fn");
		int32_t            which = (int32_t)r.num("which");
		std::string        S_key = fn + " mode " + std::to_string(which);
		std::string        S_at  = S_key + " p=" + r.str("p") + " q=" + r.str("q") + " a1=" + r.str("a1") +
		                   " a2=" + r.str("a2") + " a3=" + r.str("a3") + " a4=" + r.str("a4");
		Na_checked[S_key]++;
		if (fn == "ttwo") {
			double t = r.num("a1"), df = r.num("a2"), got = tTwoSidedPval(&t, &df);
			if (std::isnan(got)) {
				Na_refused[S_key]++;
				continue;
			}
			EXPECT_TRUE(sweepClose(got, r.num("want1"), R_SWEEP_TOL)) << S_at << ": got " << got << " want "
			                                                           << r.str("want1");
			continue;
		}
		std::vector<double> v = rowValues(r);
		int32_t             status = -99;
		double              bound  = 0;
		callRoutine(fn, which, v.data(), &status, &bound);
		std::vector<int> Na_slot = unknownSlots(fn, which);
		bool B_nan = false;
		for (int k : Na_slot) B_nan = B_nan || std::isnan(v[k]);
		if (status != 0 || B_nan) {
			Na_refused[S_key]++;
			continue;
		}
		const char* Sa_want[2] = {"want1", "want2"};
		for (size_t j = 0; j < Na_slot.size(); j++)
			EXPECT_TRUE(sweepClose(v[Na_slot[j]], r.num(Sa_want[j]), R_SWEEP_TOL))
			    << S_at << ": slot " << Na_slot[j] << " got " << v[Na_slot[j]] << " want " << r.str(Sa_want[j]);
	}
	// Every routine and mode is there (42 modes and the t p-value), and
	// refusals stay the exception (a non-centrality beyond the 1e4 of its
	// search, gaminv at an upper tail of 1e-300).
	EXPECT_EQ(Na_checked.size(), 43u);
	for (const auto& c : Na_checked) {
		EXPECT_GE(c.second, 10) << c.first;
		EXPECT_LE(Na_refused[c.first], c.second / 10) << c.first << ": " << Na_refused[c.first] << " refused of "
		                                              << c.second;
	}
}

TEST(StatDcdfSweep, CornersOnceAnsweredWrongly) {
	int32_t status = -99, which = 1;
	double  bound  = 0, p = R_NAN, q = R_NAN;
	// The non-central chi-square at twice its mean: the upper tail is
	// 1.05e-623 (it was 2.5e-4), the lower 1 - that.
	{
		double x = 28961.47, df = 5257.21, nc = 9327.05;
		cdfchn(&which, &p, &q, &x, &df, &nc, &status, &bound);
		EXPECT_EQ(status, 0);
		EXPECT_NEAR(p, 1.0, 1e-13);
		EXPECT_LT(q, DBL_MIN);
	}
	// ... and at x = 1.8e-308, where every central tail but the first
	// underflows (P was 0).
	{
		double x = 1.8e-308, df = 0.00178, nc = 4.95;
		cdfchn(&which, &p, &q, &x, &df, &nc, &status, &bound);
		EXPECT_EQ(status, 0);
		EXPECT_TRUE(relClose(p, 0.044790226322667735, 1e-12)) << p;
		EXPECT_TRUE(relClose(q, 0.95520977367733227, 1e-12)) << q;
	}
	// Quantiles below the former absolute tolerance 1e-50 (they came back
	// as 0 with status 0): the chi-square (R 7.0339e-153), the F (R's qf
	// gives 0 here) and the non-central F.
	{
		double  P = 1.7176e-12, Q = 1.0 - P, x = R_NAN, df = 0.15457;
		int32_t w = 2;
		cdfchi(&w, &P, &Q, &x, &df, &status, &bound);
		EXPECT_EQ(status, 0);
		EXPECT_TRUE(relClose(x, 7.033854685611942e-153, 1e-8)) << x;
	}
	{
		double  P = 1e-12, Q = 1.0 - P, f = R_NAN, dfn = 0.4, dfd = 3.0, nc = 2.0;
		int32_t w = 2;
		cdff(&w, &P, &Q, &f, &dfn, &dfd, &status, &bound);
		EXPECT_EQ(status, 0);
		EXPECT_TRUE(relClose(f, 4.3195873177089938e-60, 1e-8)) << f;
		f = R_NAN;
		cdffnc(&w, &P, &Q, &f, &dfn, &dfd, &nc, &status, &bound);
		EXPECT_EQ(status, 0);
		EXPECT_TRUE(relClose(f, 6.4108359984061684e-58, 1e-8)) << f;
	}
	// The beta quantile near 0 found on X itself to the relative tolerance
	// (the search on Y = 1 - X gave 7.6e-9).
	{
		double  P = 0.91613, Q = 1.0 - P, x = R_NAN, y = R_NAN, a = 0.00562, b = 383.47;
		int32_t w = 2;
		cdfbet(&w, &P, &Q, &x, &y, &a, &b, &status, &bound);
		EXPECT_EQ(status, 0);
		EXPECT_TRUE(relClose(x, 2.5058434997307812e-10, 1e-8)) << x;
		EXPECT_EQ(y, 1.0 - x);
	}
	// The two-sided t p-value where t^2 overflows (it gave 0).
	{
		double t = -3.6e170, df = 0.01495;
		EXPECT_TRUE(relClose(tTwoSidedPval(&t, &df), 0.0027044428464078763, 1e-8)) << tTwoSidedPval(&t, &df);
	}
	// The non-central F at tiny F with small DFN (P was 1 and 0).
	{
		double f = 2.41e-307, dfn = 0.0279, dfd = 0.302, nc = 1.575;
		cdffnc(&which, &p, &q, &f, &dfn, &dfd, &nc, &status, &bound);
		EXPECT_EQ(status, 0);
		EXPECT_TRUE(relClose(p, 2.1340906719634632e-05, 1e-10)) << p;
		EXPECT_TRUE(relClose(q, 0.99997865909328037, 1e-12)) << q;
		f = 5.5e-200, dfn = 0.0271, dfd = 0.199, nc = 19.3;
		cdffnc(&which, &p, &q, &f, &dfn, &dfd, &nc, &status, &bound);
		EXPECT_EQ(status, 0);
		EXPECT_TRUE(relClose(p, 1.1035715571161593e-07, 1e-10)) << p;
		EXPECT_TRUE(relClose(q, 0.99999988964284429, 1e-12)) << q;
	}
}

}  // namespace TESSIR_TEST_FILE
