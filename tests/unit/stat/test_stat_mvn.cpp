// Multivariate normal and t probabilities by the randomised lattice rule, and
// the univariate and bivariate functions beneath them, against closed forms
// and the tables of mvn_reference.R.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "stat/mvn.h"
#include "stat_fixture.h"
#include "utils/random.h"

namespace TESSIR_TEST_FILE {

namespace {
const double Inf = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();

// One box problem in the argument form of mvtProb.
struct cBox {
	std::string          S_name;
	int32_t              N_n = 0, N_nu = 0;
	std::vector<double>  Ra_lower, Ra_upper, Ra_correl, Ra_delta;
	std::vector<int32_t> Na_infin;
	double               R_ref = 0, R_acc = 0;
};

// Limits with an infinite end become the limit codes.
cBox boxFromRow(const StatFixtureRow& r) {
	cBox X;
	X.S_name    = r.str("name");
	X.N_n       = (int32_t)r.num("n");
	X.N_nu      = (int32_t)r.num("nu");
	X.Ra_lower  = r.list("lower");
	X.Ra_upper  = r.list("upper");
	X.Ra_correl = r.list("correl");
	X.Ra_delta.assign(X.N_n, 0);
	X.R_ref = r.num("ref");
	X.R_acc = r.num("acc");
	for (int32_t i = 0; i < X.N_n; i++) {
		bool B_lo = std::isfinite(X.Ra_lower[i]), B_hi = std::isfinite(X.Ra_upper[i]);
		X.Na_infin.push_back(B_lo && B_hi ? 2 : (B_lo ? 1 : (B_hi ? 0 : -1)));
		if (!B_lo) X.Ra_lower[i] = 0;
		if (!B_hi) X.Ra_upper[i] = 0;
	}
	return X;
}

std::vector<cBox> loadBoxes() {
	std::vector<cBox> Xa;
	for (const auto& r : loadStatFixture("mvn_boxes.tsv")) Xa.push_back(boxFromRow(r));
	return Xa;
}

struct cMvtOut {
	double  R_value = 0, R_error = 0;
	int32_t N_inform = -1;
};

cMvtOut runMvt(const cBox& X, int32_t N_maxPts, double R_absEps, double R_relEps = 0) {
	cMvtOut O;
	mvtProb(&X.N_n, &X.N_nu, X.Ra_lower.data(), X.Ra_upper.data(), X.Na_infin.data(), X.Ra_correl.data(),
	        X.Ra_delta.data(), &N_maxPts, &R_absEps, &R_relEps, &O.R_error, &O.R_value, &O.N_inform);
	return O;
}

// Equicorrelated box [-x, x]^n.
cBox equiBox(int32_t N_n, double R_rho, double R_x) {
	cBox X;
	X.N_n = N_n;
	X.Ra_lower.assign(N_n, -R_x);
	X.Ra_upper.assign(N_n, R_x);
	X.Ra_delta.assign(N_n, 0);
	X.Na_infin.assign(N_n, 2);
	X.Ra_correl.assign((size_t)N_n * (N_n - 1) / 2, R_rho);
	return X;
}

// Row-pointer copy of the full correlation matrix of a box, for pmnorm.
struct cCorrRows {
	std::vector<std::vector<double>> Xa_rows;
	std::vector<double*>             Ra_ptr;
	explicit cCorrRows(const cBox& X) : Xa_rows(X.N_n, std::vector<double>(X.N_n, 0)) {
		size_t N_pos = 0;
		for (int32_t i = 0; i < X.N_n; i++) {
			Xa_rows[i][i] = 1;
			for (int32_t j = 0; j < i; j++) Xa_rows[i][j] = Xa_rows[j][i] = X.Ra_correl[N_pos++];
		}
		for (auto& row : Xa_rows) Ra_ptr.push_back(row.data());
	}
	double** get() { return Ra_ptr.data(); }
};

bool isSymmetricNormalBox(const cBox& X) {
	if (X.N_nu != 0) return false;
	for (int32_t i = 0; i < X.N_n; i++)
		if (X.Na_infin[i] != 2 || X.Ra_lower[i] != -X.Ra_upper[0] || X.Ra_upper[i] != X.Ra_upper[0]) return false;
	return true;
}

cBox boxNamed(const std::string& S_name) {
	for (const cBox& X : loadBoxes())
		if (X.S_name == S_name) return X;
	ADD_FAILURE() << "no case " << S_name;
	return cBox();
}

uint32_t nextDrawAfterSeed(uint32_t N_seed) {
	cTessirRandom::setSeed(N_seed);
	return cTessirRandom::genUint32();
}
} // namespace

// ---------------------------------------------------------------------------
// Tables: each pinned by the sum of its entries; AS 241 by the hash sums of
// mantissas published with the algorithm; the Gauss-Legendre halves by the
// moments their rules integrate exactly.

TEST(StatMvnTables, LatticeSizesAndGenerators) {
	long long N_sizes = 0, N_gens = 0;
	for (int k = 0; k < LATTICE_N_SIZES; k++) {
		N_sizes += Na_latticeSize[k];
		for (int j = 0; j < LATTICE_N_DIMS - 1; j++) N_gens += Na_korobovGen[k][j];
	}
	EXPECT_EQ(N_sizes, 6094626);
	EXPECT_EQ(N_gens, 144343738);
	const int32_t Na_first[5] = {12, 9, 9, 13, 12};
	for (int j = 0; j < 5; j++) EXPECT_EQ(Na_korobovGen[0][j], Na_first[j]) << j;
	EXPECT_EQ(Na_latticeSize[0], 31);
	EXPECT_EQ(Na_latticeSize[LATTICE_N_SIZES - 1], 2031713);
}

TEST(StatMvnTables, CoefficientSums) {
	auto sum = [](const double* Ra, int N) {
		double R_s = 0;
		for (int i = 0; i < N; i++) R_s += Ra[i];
		return R_s;
	};
	EXPECT_NEAR(sum(Ra_schonfelder, 25), 0.305071540961600209652813843724, 1e-15);
	EXPECT_NEAR(sum(Ra_acklamA, 6), 15.520339769479119, 1e-12);
	EXPECT_NEAR(sum(Ra_acklamB, 5), 4.93138853476424, 1e-12);
	EXPECT_NEAR(sum(Ra_acklamC, 6), 2.032155955614612207, 1e-14);
	EXPECT_NEAR(sum(Ra_acklamD, 4), 6.529794623829493262, 1e-14);
}

TEST(StatMvnTables, As241HashSums) {
	auto mantissa = [](double R_c) { return R_c / std::pow(10.0, std::floor(std::log10(std::fabs(R_c)))); };
	const double Ra_hash[3] = {55.8831928806149014439, 49.33206503301610289036, 47.52583317549289671629};
	for (int r = 0; r < 3; r++) {
		double R_s = 0;
		for (int i = 0; i < 8; i++) R_s += mantissa(Ra_as241Num[r][i]);
		for (int i = 1; i < 8; i++) R_s += mantissa(Ra_as241Den[r][i]);
		EXPECT_NEAR(R_s, Ra_hash[r], 1e-12) << "region " << r;
	}
}

TEST(StatMvnTables, GaussLegendreMoments) {
	// A half rule with its mirror integrates x^2m over [-1, 1]: the half gives 1/(2m+1).
	for (int r = 0; r < 3; r++)
		for (int m = 0; m < Na_gaussLegendreHalf[r]; m++) {
			double R_s = 0;
			for (int i = 0; i < Na_gaussLegendreHalf[r]; i++)
				R_s += Ra_gaussLegendreW[r][i] * std::pow(Ra_gaussLegendreX[r][i], 2 * m);
			EXPECT_NEAR(R_s, 1.0 / (2 * m + 1), 1e-14) << "rule " << r << " moment " << 2 * m;
		}
}

// ---------------------------------------------------------------------------
// Univariate functions

TEST(StatMvnUnivariate, MatchesR) {
	auto Xa = loadStatFixture("mvn_univariate.tsv");
	ASSERT_GT(Xa.size(), 250u);
	for (const auto& r : Xa) {
		std::string S_fn = r.str("fn");
		int32_t     N_nu = (int32_t)r.num("nu");
		double      R_x = r.num("x"), R_ref = r.num("ref");
		if (S_fn == "pnorm") {
			// Relative in the lower tail, where exp(-z^2/2) carries a relative
			// rounding of about z^2 eps, and down into the subnormals.
			EXPECT_NEAR(normCdf(R_x), R_ref, 1e-13 * R_ref * std::max(1.0, R_x * R_x / 50) + 1e-320) << R_x;
		} else if (S_fn == "qnorm") {
			EXPECT_TRUE(relClose(normQuantile(R_x), R_ref, 1e-14)) << R_x;
			EXPECT_TRUE(relClose(normInv(R_x), R_ref, 1.2e-9)) << R_x;
		} else if (S_fn == "pt") {
			EXPECT_NEAR(tCdf(N_nu, R_x), R_ref, 2e-15) << N_nu << " " << R_x;
		} else if (S_fn == "chiq") {
			EXPECT_TRUE(relClose(chiQuantile(N_nu, R_x), R_ref, 1e-9)) << N_nu << " " << R_x << " "
			                                                            << chiQuantile(N_nu, R_x);
		} else {
			ADD_FAILURE() << "unknown function " << S_fn;
		}
	}
}

TEST(StatMvnUnivariate, EndValues) {
	EXPECT_EQ(normQuantile(0), -9);
	EXPECT_EQ(normQuantile(1), 9);
	EXPECT_EQ(normCdf(-200), 0);
	EXPECT_EQ(normCdf(200), 1);
	EXPECT_EQ(tCdf(1, 1), 0.75);
	EXPECT_EQ(tCdf(2, 0), 0.5);
	for (double R_t : {-3.0, 0.2, 4.0}) EXPECT_EQ(tCdf(0, R_t), normCdf(R_t));
	EXPECT_EQ(chiQuantile(5, 1.0), 0);
}

TEST(StatMvnUnivariate, NormInvEdges) {
	struct {
		double R_p, R_want;
	} Xa[] = {{0.5, 0}, {0, -Inf}, {1, Inf}, {-0.1, 0}, {1.1, 0}};
	for (const auto& c : Xa) {
		errno = EDOM;
		EXPECT_EQ(normInv(c.R_p), c.R_want) << c.R_p;
		EXPECT_EQ(errno, 0);
	}
	EXPECT_TRUE(std::isnan(normInv(NaN)));
	// The region ends belong to the central formula (the table checks 0.02425 against qnorm).
	double R_c = 0.97575 - 0.5, R_r = R_c * R_c;
	const double *a = Ra_acklamA, *b = Ra_acklamB;
	double R_central = (((((a[0] * R_r + a[1]) * R_r + a[2]) * R_r + a[3]) * R_r + a[4]) * R_r + a[5]) * R_c /
	                   (((((b[0] * R_r + b[1]) * R_r + b[2]) * R_r + b[3]) * R_r + b[4]) * R_r + 1);
	EXPECT_EQ(normInv(0.97575), R_central);
}

// ---------------------------------------------------------------------------
// Bivariate functions

TEST(StatMvnBivariate, BvnUpperAtOrigin) {
	// Every rule size on both sides of its threshold, both branches, and rho = +-1.
	for (double R_rho : {0.0, 0.1, 0.2999, 0.3, 0.31, 0.5, 0.7499, 0.75, 0.76, 0.9, 0.9249, 0.925, 0.93, 0.99,
	                     0.999999, 1.0}) {
		for (double R_s : {1.0, -1.0}) {
			double R_r = R_s * R_rho;
			EXPECT_NEAR(bvnUpper(0, 0, R_r), 0.25 + std::asin(R_r) / (2 * M_PI), 1e-12) << R_r;
		}
	}
	EXPECT_EQ(bvnUpper(0, 0, 0), 0.25);
}

TEST(StatMvnBivariate, BvnUpperSingular) {
	for (double R_h : {-1.5, 0.0, 0.7})
		for (double R_k : {-0.4, 1.2}) {
			EXPECT_NEAR(bvnUpper(R_h, R_k, 1), normCdf(-std::max(R_h, R_k)), 1e-15);
			// X > h and -X > k: h < X < -k.
			EXPECT_NEAR(bvnUpper(R_h, R_k, -1), std::max(0.0, normCdf(-R_k) - normCdf(R_h)), 1e-15);
		}
}

TEST(StatMvnBivariate, BvnUpperReflection) {
	// P(X > h, Y > k; rho) + P(X > h, Y > -k; -rho) = P(X > h) in every branch.
	for (double R_rho : {0.1, 0.5, 0.8, 0.95, -0.2, -0.6, -0.97})
		for (double R_h : {-2.0, -0.3, 0.8})
			for (double R_k : {-1.1, 0.4, 2.2})
				EXPECT_NEAR(bvnUpper(R_h, R_k, R_rho) + bvnUpper(R_h, -R_k, -R_rho), normCdf(-R_h), 2e-15)
				    << R_rho << " " << R_h << " " << R_k;
}

// Far limits in the strong-correlation branch: each quadrant is 0 or 1 (one
// limit far out, the other at 1.5 in the last rows), never NaN.
TEST(StatMvnBivariate, BvnUpperFarLimits) {
	for (double R_rho : {0.93, 0.99, -0.93, -0.99})
		for (double R_far : {40.0, 1e3, 1e6}) {
			EXPECT_EQ(bvnUpper(R_far, -R_far, R_rho), 0.0) << R_rho << " " << R_far;
			EXPECT_EQ(bvnUpper(-R_far, R_far, R_rho), 0.0) << R_rho << " " << R_far;
			EXPECT_EQ(bvnUpper(R_far, R_far, R_rho), 0.0) << R_rho << " " << R_far;
			EXPECT_NEAR(bvnUpper(-R_far, -R_far, R_rho), 1.0, 1e-15) << R_rho << " " << R_far;
			EXPECT_NEAR(bvnUpper(-R_far, 1.5, R_rho), normCdf(-1.5), 1e-15) << R_rho << " " << R_far;
		}
}

TEST(StatMvnBivariate, BvtLowerMatchesR) {
	auto Xa = loadStatFixture("mvn_bvt.tsv");
	ASSERT_EQ(Xa.size(), 360u);
	for (const auto& r : Xa) {
		int32_t N_nu = (int32_t)r.num("nu");
		double  R_h = r.num("h"), R_k = r.num("k"), R_rho = r.num("rho");
		EXPECT_NEAR(bvtLower(N_nu, R_h, R_k, R_rho), r.num("ref"), 1e-12) << N_nu << " " << R_h << " " << R_k
		                                                                   << " " << R_rho;
	}
}

TEST(StatMvnBivariate, RectangleCodesAgree) {
	// Every pair of codes against the four-corner form with far limits standing in for infinity.
	double       Ra_l[2] = {-0.7, 0.2}, Ra_u[2] = {1.1, 1.9};
	for (int32_t N_nu : {0, 1, 4, 7})
		for (double R_rho : {-0.6, 0.35, 0.95})
			for (int32_t c1 = 0; c1 <= 2; c1++)
				for (int32_t c2 = 0; c2 <= 2; c2++) {
					int32_t Na_code[2] = {c1, c2}, Na_both[2] = {2, 2};
					// Far limits: 40 for the normal, 1e6 for the slowly decaying t tails.
					double  R_big = N_nu == 0 ? 40 : 1e6, Ra_lf[2], Ra_uf[2];
					for (int i = 0; i < 2; i++) {
						Ra_lf[i] = Na_code[i] == 0 ? -R_big : Ra_l[i];
						Ra_uf[i] = Na_code[i] == 1 ? R_big : Ra_u[i];
					}
					// For nu = 1 the far limits leave about 2/(pi 1e6) out.
					double R_tol = N_nu == 0 ? 1e-14 : (N_nu == 1 ? 1e-6 : 1e-10);
					EXPECT_NEAR(bvtProb(N_nu, Ra_l, Ra_u, Na_code, R_rho), bvtProb(N_nu, Ra_lf, Ra_uf, Na_both, R_rho),
					            R_tol)
					    << N_nu << " " << R_rho << " " << c1 << c2;
				}
}

TEST(StatMvnBivariate, ComplementIsBothBeyond) {
	double  Ra_l[2] = {-0.8, -1.2}, Ra_u[2] = {0.9, 0.5};
	int32_t Na_one[2] = {1, 1}, Na_zero[2] = {0, 0}, Na_two[2] = {2, 2};
	const double R_rho = 0.4;
	for (int32_t N_nu : {0, 3, 6}) {
		// Codes (1, 1): beyond is below both lower limits.
		EXPECT_NEAR(bvtComplement(N_nu, Ra_l, Ra_u, Na_one, R_rho), bvtProb(N_nu, Ra_u, Ra_l, Na_zero, R_rho), 1e-15);
		// Codes (2, 2): the four corners, 1 - P(X in) - P(Y in) + P(both in).
		double R_in1 = tCdf(N_nu, Ra_u[0]) - tCdf(N_nu, Ra_l[0]), R_in2 = tCdf(N_nu, Ra_u[1]) - tCdf(N_nu, Ra_l[1]);
		EXPECT_NEAR(bvtComplement(N_nu, Ra_l, Ra_u, Na_two, R_rho),
		            1 - R_in1 - R_in2 + bvtProb(N_nu, Ra_l, Ra_u, Na_two, R_rho), 1e-14)
		    << N_nu;
		double R_out = 0;
		bvtProbOut(&R_out, N_nu, Ra_l, Ra_u, Na_two, R_rho);
		EXPECT_EQ(R_out, bvtProb(N_nu, Ra_l, Ra_u, Na_two, R_rho));
	}
}

// ---------------------------------------------------------------------------
// pmnorm closed forms

TEST(StatMvnPmnorm, OneVariableDrawsNothing) {
	double  Ra_row[1] = {1};
	double* Ra_R[1]   = {Ra_row};
	for (double R_x : {-1.0, 0.0, 0.5, 2.0}) {
		uint32_t N_next = nextDrawAfterSeed(77);
		cTessirRandom::setSeed(77);
		EXPECT_EQ(pmnorm(R_x, 1, Ra_R), std::max(0.0, normCdf(R_x) - normCdf(-R_x))) << R_x;
		EXPECT_EQ(cTessirRandom::genUint32(), N_next);
	}
}

TEST(StatMvnPmnorm, IdentityIsPowerWithoutError) {
	for (int32_t N_n : {3, 4, 7, 12})
		for (double R_x : {0.5, 1.7, 3.0}) {
			cBox    X = equiBox(N_n, 0, R_x);
			cMvtOut O = runMvt(X, 25000, 0.001);
			double  R_want = std::pow(2 * normCdf(R_x) - 1, N_n);
			EXPECT_NEAR(O.R_value, R_want, 1e-14) << N_n << " " << R_x;
			EXPECT_EQ(O.R_error, 0);
			EXPECT_EQ(O.N_inform, MVT_OK);
			cCorrRows M(X);
			EXPECT_NEAR(pmnorm(R_x, N_n, M.get()), R_want, 1e-14);
		}
}

TEST(StatMvnPmnorm, ZeroHalfWidthGivesZero) {
	for (int32_t N_n : {1, 2, 3, 6}) {
		cBox       X = equiBox(N_n, 0.3, 0);
		cCorrRows M(X);
		EXPECT_EQ(pmnorm(0, N_n, M.get()), 0) << N_n;
	}
}

// ---------------------------------------------------------------------------
// Box probabilities against the reference table

TEST(StatMvnBoxes, TightRequestWithinError) {
	// A request of 1e-7 on every box.  Up to four normal variables it is met
	// within 2e7 values; beyond, and for t, a lattice sum meeting it costs
	// too much for a unit test, so a budget of 5e5 values ends with status 1
	// and the estimate is checked by its ERROR all the same.
	std::vector<cBox> Xa = loadBoxes();
	ASSERT_EQ(Xa.size(), 17u);
	for (size_t k = 0; k < Xa.size(); k++) {
		const cBox& X = Xa[k];
		// Each case on its own seed, so that none depends on the draws of the others.
		cTessirRandom::setSeed(1000 + (uint32_t)k);
		bool    B_met = X.N_nu == 0 && X.N_n <= 4;
		cMvtOut O     = runMvt(X, B_met ? 20000000 : 500000, 1e-7);
		EXPECT_EQ(O.N_inform, O.R_error > 1e-7 ? MVT_BUDGET : MVT_OK) << X.S_name;
		if (B_met) { EXPECT_EQ(O.N_inform, MVT_OK) << X.S_name; }
		EXPECT_NEAR(O.R_value, X.R_ref, O.R_error + X.R_acc) << X.S_name;
	}
}

TEST(StatMvnBoxes, PmnormWithinItsRequest) {
	cTessirRandom::setSeed(5);
	int N_checked = 0;
	for (const cBox& X : loadBoxes()) {
		if (!isSymmetricNormalBox(X)) continue;
		cCorrRows M(X);
		EXPECT_NEAR(pmnorm(X.Ra_upper[0], X.N_n, M.get()), X.R_ref, 0.001) << X.S_name;
		N_checked++;
	}
	EXPECT_GE(N_checked, 10);
}

TEST(StatMvnBoxes, ShiftsMoveTheLimits) {
	// The limits apply to the variable minus its shift: shifting limits and
	// variable together leaves the probability unchanged.
	cTessirRandom::setSeed(4);
	for (const cBox& X0 : loadBoxes()) {
		if (X0.N_nu != 0 || X0.N_n > 5) continue;
		cBox X = X0;
		for (int32_t i = 0; i < X.N_n; i++) {
			X.Ra_delta[i] = 0.1 * ((i % 3) - 1) + 0.05;
			X.Ra_lower[i] += X.Ra_delta[i];
			X.Ra_upper[i] += X.Ra_delta[i];
		}
		cMvtOut O = runMvt(X, 2000000, 1e-5);
		EXPECT_NEAR(O.R_value, X.R_ref, O.R_error + X.R_acc) << X.S_name;
	}
}

TEST(StatMvnBoxes, ErrorCoversTruthInMostSeeds) {
	// ERROR is 3.5 standard errors of a random estimate: about 99 % coverage.
	for (const cBox& X : loadBoxes()) {
		int N_covered = 0;
		for (uint32_t N_seed = 1; N_seed <= 100; N_seed++) {
			cTessirRandom::setSeed(N_seed);
			cMvtOut O = runMvt(X, 25000, 0.001);
			if (std::fabs(O.R_value - X.R_ref) <= O.R_error + X.R_acc) N_covered++;
		}
		EXPECT_GE(N_covered, 95) << X.S_name;
	}
}

// ---------------------------------------------------------------------------
// Reproducibility and the working state of a call

TEST(StatMvnState, SameSeedAndDrawsRepeatBitForBit) {
	cBox X = boxNamed("gen_n5");
	auto run = [&](uint32_t N_seed, int N_before) {
		cTessirRandom::setSeed(N_seed);
		for (int i = 0; i < N_before; i++) cTessirRandom::genReal();
		return runMvt(X, 25000, 0.001);
	};
	cMvtOut O1 = run(11, 3), O2 = run(11, 3), O3 = run(12, 3), O4 = run(11, 4);
	EXPECT_EQ(O1.R_value, O2.R_value);
	EXPECT_EQ(O1.R_error, O2.R_error);
	for (const cMvtOut& O : {O3, O4}) {
		EXPECT_NE(O.R_value, O1.R_value);
		EXPECT_LE(std::fabs(O.R_value - O1.R_value), O.R_error + O1.R_error);
	}
}

TEST(StatMvnState, TwoVariablesDrawNothing) {
	for (double R_rho : {-1.0, -0.5, 0.0, 0.6, 1.0}) {
		cBox     X      = equiBox(2, R_rho, 1.3);
		uint32_t N_next = nextDrawAfterSeed(3);
		cTessirRandom::setSeed(3);
		cMvtOut O = runMvt(X, 25000, 0.001);
		EXPECT_EQ(cTessirRandom::genUint32(), N_next) << R_rho;
		EXPECT_EQ(O.N_inform, MVT_OK);
		double  Ra_l[2] = {-1.3, -1.3}, Ra_u[2] = {1.3, 1.3};
		int32_t Na_c[2] = {2, 2};
		// rho = +-1: one variable of the intersected limits, here the same interval.
		double R_want = std::fabs(R_rho) == 1 ? normCdf(1.3) - normCdf(-1.3) : bvnProb(Ra_l, Ra_u, Na_c, R_rho);
		EXPECT_NEAR(O.R_value, R_want, 1e-15) << R_rho;
	}
}

TEST(StatMvnState, DifferentSizesInSequenceDoNotLeak) {
	cBox X3 = boxNamed("neg_n3"), X5 = boxNamed("gen_n5");
	ASSERT_EQ(X3.N_n, 3);
	ASSERT_EQ(X5.N_n, 5);
	cTessirRandom::setSeed(21);
	cMvtOut O1 = runMvt(X3, 25000, 0.001);
	cTessirRandom::setSeed(21);
	runMvt(X5, 25000, 0.001);
	cTessirRandom::setSeed(21);
	cMvtOut O3 = runMvt(X3, 25000, 0.001);
	EXPECT_EQ(O1.R_value, O3.R_value);
	EXPECT_EQ(O1.R_error, O3.R_error);
}

// ---------------------------------------------------------------------------
// Failure codes

TEST(StatMvnFailure, VariableCountOutOfRange) {
	for (int32_t N_n : {0, -3, 1001}) {
		cBox X = equiBox(std::max(N_n, 1), 0, 1);
		X.N_n  = N_n;
		cMvtOut O = runMvt(X, 25000, 0.001);
		EXPECT_EQ(O.N_inform, MVT_BAD_N) << N_n;
		EXPECT_EQ(O.R_value, 0);
		EXPECT_EQ(O.R_error, 1);
	}
	EXPECT_TRUE(std::isnan(pmnorm(1.0, 0, nullptr)));
	cBox       X = equiBox(1001, 0, 1);
	cCorrRows M(X);
	EXPECT_TRUE(std::isnan(pmnorm(1.0, 1001, M.get())));
}

TEST(StatMvnFailure, NotPositiveSemiDefinite) {
	cBox    X = equiBox(3, -0.9, 1.5);
	cMvtOut O = runMvt(X, 25000, 0.001);
	EXPECT_EQ(O.N_inform, MVT_NOT_PSD);
	EXPECT_EQ(O.R_value, 0);
	EXPECT_EQ(O.R_error, 1);
	cCorrRows M(X);
	EXPECT_TRUE(std::isnan(pmnorm(1.5, 3, M.get())));
}

TEST(StatMvnFailure, BudgetBelowFirstBatch) {
	cBox X = boxNamed("gen_n5");
	cTessirRandom::setSeed(8);
	cMvtOut O = runMvt(X, 100, 1e-9);
	EXPECT_EQ(O.N_inform, MVT_BUDGET);
	EXPECT_GT(O.R_error, 1e-9);
	EXPECT_NEAR(O.R_value, X.R_ref, O.R_error);
	// pmnorm returns the estimate of a spent budget.
	cTessirRandom::setSeed(8);
	cCorrRows M(X);
	EXPECT_FALSE(std::isnan(pmnorm(2.2, 5, M.get())));
}

TEST(StatMvnFailure, AllLimitsInfinite) {
	for (int32_t N_nu : {0, 4}) {
		cBox X = equiBox(4, 0.5, 1);
		X.N_nu = N_nu;
		X.Na_infin.assign(4, -1);
		cMvtOut O = runMvt(X, 25000, 0.001);
		EXPECT_EQ(O.R_value, 1);
		EXPECT_EQ(O.R_error, 0);
		EXPECT_EQ(O.N_inform, MVT_OK);
	}
}

}  // namespace TESSIR_TEST_FILE
