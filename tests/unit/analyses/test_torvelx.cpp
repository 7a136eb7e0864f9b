// The X-chromosome form of the own test against the independent reference
// of tests/data/skat/make_fixtures.R, Brown's combination and the grid.
#include <gtest/gtest.h>

#include <cmath>

#include "analyses/genetest/skat.h"
#include "analyses/genetest/torvelx.h"
#include "kernel_fixture.h"
#include "stat/hypothesis_tests.h"

namespace TESSIR_TEST_FILE {

namespace {

struct XCase {
	RealMatrix           G;
	std::vector<double>  Y;
	SymmetricOperator    phi, phiInv;
	std::vector<uint8_t> female, founder;
};

XCase loadX() {
	XCase      X;
	RealMatrix G = loadKernelMatrix("fam_G.mat");
	X.G          = RealMatrix(4, G.N_col);
	for (uint32_t v = 0; v < 4; v++)
		for (uint32_t i = 0; i < G.N_col; i++) X.G.at(v, i) = G.at(v, i);
	X.Y              = loadKernelVector("fam_Y.mat");
	RealMatrix X_phi = loadKernelMatrix("fam_phi.mat"), X_inv;
	EXPECT_TRUE(choleskyInverse(X_phi, X_inv));
	X.phi    = symmetricFromDense(X_phi);
	X.phiInv = symmetricFromDense(X_inv);
	for (double v : loadKernelVector("fam_female.mat")) X.female.push_back(v != 0.0);
	for (double v : loadKernelVector("fam_founder.mat")) X.founder.push_back(v != 0.0);
	return X;
}

} // namespace

TEST(XForm, GridHasExactlyTheRequestedValues) {
	EXPECT_EQ(xFormGrid(5), (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
	EXPECT_EQ(xFormGrid(1), std::vector<double>{0});
	for (uint32_t N : {10u, 12u, 19u, 70u}) {
		std::vector<double> d = xFormGrid(N);
		ASSERT_EQ(d.size(), N);
		EXPECT_EQ(d.back(), 1.0);
	}
}

TEST(XForm, MatchesIndependentComputation) {
	XCase         C = loadX();
	XFormSettings S;
	XFormTerms    T = makeXFormTerms(C.Y, C.phi, C.phiInv, C.phiInv.N_n, C.female, C.founder, S);
	EXPECT_TRUE(T.B_founderFreq);
	XFormResult R = xFormTest(T, C.G, defaultRhoGrid());
	cKernelExpected E;
	ASSERT_EQ(R.Ra_pBurden.size(), 5u);
	for (int u = 0; u < 4; u++) EXPECT_NEAR(R.Ra_weight[u], E.get("xform", "weight", u), 1e-9 * R.Ra_weight[u]);
	for (int j = 0; j < 5; j++) {
		EXPECT_NEAR(R.Ra_pBurden[j], E.get("xform", "pB", j), 1e-10) << j;
		EXPECT_NEAR(R.Ra_pKernel[j], E.get("xform", "pC", j), 1e-4) << j; // Davies' accuracy
		EXPECT_TRUE(pvalClose(R.Ra_pOptimal[j], E.get("xform", "pO", j))) << j;
		EXPECT_FALSE(R.Ba_kernelLiu[j]);
	}
	// Brown's combination inherits the kernel p-values' accuracy.
	EXPECT_NEAR(R.R_pBrown1, E.get("xform", "R1"), 1e-4);
	EXPECT_NEAR(R.R_pBrown2, E.get("xform", "R2"), 1e-4);
	// d = 0 removes the female phenotypes: changing them moves no test of
	// the first grid value, and moves those of the others.
	std::vector<double> Y = C.Y;
	for (uint32_t i = 0; i < Y.size(); i++)
		if (C.female[i]) Y[i] += 1.5 * (i % 3) - 1.0;
	XFormResult Rf = xFormTest(makeXFormTerms(Y, C.phi, C.phiInv, C.phiInv.N_n, C.female, C.founder, S), C.G, defaultRhoGrid());
	EXPECT_NEAR(Rf.Ra_pBurden[0], R.Ra_pBurden[0], 1e-12);
	EXPECT_NEAR(Rf.Ra_pKernel[0], R.Ra_pKernel[0], 1e-10);
	EXPECT_NEAR(Rf.Ra_pOptimal[0], R.Ra_pOptimal[0], 1e-10);
	EXPECT_GT(std::fabs(Rf.Ra_pBurden[4] - R.Ra_pBurden[4]), 1e-4);
}

TEST(XForm, BrownCombinationCountsEachVarianceOnce) {
	// Independent statistics: Brown's method is Fisher's, T ~ chi-square(2 x count).
	std::vector<double> p{0.2, 0.03, 0.5, 0.7};
	RealMatrix          I(4, 4);
	for (uint32_t a = 0; a < 4; a++) I.at(a, a) = 1.0;
	double T = 0;
	for (double v : p) T += -2 * std::log(v);
	EXPECT_NEAR(brownCombination(p, I, 3.263, 0.71, 0.027), chisqPval(T, 8.0), 1e-14);
	// Perfectly correlated statistics with g(1) = 4: Var = 4N + 4N(N-1) = (2N)^2 ... the sum is N times one
	// statistic, scaled to a 2-df chi-square: the p-value of one of them.
	std::vector<double> q(4, 0.04);
	RealMatrix          J(4, 4, 1.0);
	EXPECT_NEAR(brownCombination(q, J, 4.0, 0.0, 0.0), 0.04, 1e-12);
	// A p-value that is not a number gives no combination.
	q[1] = std::nan("");
	EXPECT_TRUE(std::isnan(brownCombination(q, J, 4.0, 0.0, 0.0)));
}

TEST(XForm, WithoutKeptFounderUsesLeastSquaresFrequencies) {
	XCase                C = loadX();
	std::vector<uint8_t> none(C.founder.size(), 0);
	XFormSettings        S;
	XFormTerms           T = makeXFormTerms(C.Y, C.phi, C.phiInv, C.phiInv.N_n, C.female, none, S);
	EXPECT_TRUE(T.B_noFounder);
	EXPECT_FALSE(T.B_founderFreq);
	S.B_founderFreq  = false;
	XFormTerms  Tg   = makeXFormTerms(C.Y, C.phi, C.phiInv, C.phiInv.N_n, C.female, C.founder, S);
	XFormResult R    = xFormTest(T, C.G, defaultRhoGrid());
	XFormResult Rg   = xFormTest(Tg, C.G, defaultRhoGrid());
	EXPECT_FALSE(Tg.B_noFounder);
	for (int u = 0; u < 4; u++) {
		EXPECT_TRUE(std::isfinite(R.Ra_weight[u]));
		EXPECT_EQ(R.Ra_weight[u], Rg.Ra_weight[u]);
	}
	EXPECT_FALSE(std::isnan(R.R_pBrown1));
}

// The least-squares frequency (G Phi^-1 v) xs weighs some samples below 0:
// an allele that only such a sample carries has frequency 0 (its weight the
// Beta(1, 25) density at 0, 25), not a negative one of density 0.  The
// other variants keep theirs.
TEST(XForm, LeastSquaresFrequencyIsNeverBelowZero) {
	XCase         C = loadX();
	XFormSettings S;
	S.B_founderFreq = false;
	XFormTerms T    = makeXFormTerms(C.Y, C.phi, C.phiInv, C.phiInv.N_n, C.female, C.founder, S);
	uint32_t   N_low = 0;
	for (uint32_t i = 1; i < T.N_n; i++)
		if (T.Ra_phiInvV[i] < T.Ra_phiInvV[N_low]) N_low = i;
	ASSERT_LT(T.Ra_phiInvV[N_low], 0.0);
	RealMatrix G = C.G;
	for (uint32_t i = 0; i < G.N_col; i++) G.at(0, i) = i == N_low ? 1.0 : 0.0;
	XFormResult R = xFormTest(T, G, defaultRhoGrid());
	XFormResult Rc = xFormTest(T, C.G, defaultRhoGrid());
	EXPECT_EQ(R.Ra_weight[0], 25.0);
	for (int u = 1; u < 4; u++) EXPECT_EQ(R.Ra_weight[u], Rc.Ra_weight[u]);
}

TEST(XForm, GridSizesOneAndFiveAndSingleVariant) {
	XCase C = loadX();
	for (uint32_t N : {1u, 5u}) {
		XFormSettings S;
		S.N_div       = N;
		XFormTerms  T = makeXFormTerms(C.Y, C.phi, C.phiInv, C.phiInv.N_n, C.female, C.founder, S);
		RealMatrix  G1(1, C.G.N_col);
		for (uint32_t i = 0; i < C.G.N_col; i++) G1.at(0, i) = C.G.at(1, i);
		for (const RealMatrix* G : {&C.G, &G1}) {
			XFormResult R = xFormTest(T, *G, defaultRhoGrid());
			ASSERT_EQ(R.Ra_pOptimal.size(), N);
			for (uint32_t j = 0; j < N; j++) {
				EXPECT_GE(R.Ra_pKernel[j], 0.0);
				EXPECT_LE(R.Ra_pKernel[j], 1.0);
				EXPECT_FALSE(std::isnan(R.Ra_pOptimal[j]));
			}
			EXPECT_GE(R.R_pBrown1, 0.0);
			EXPECT_LE(R.R_pBrown2, 1.0);
		}
	}
}

TEST(XForm, PhenotypeScaleLeavesEveryPValue) {
	XCase       C = loadX();
	XFormResult R = xFormTest(makeXFormTerms(C.Y, C.phi, C.phiInv, C.phiInv.N_n, C.female, C.founder, {}), C.G, defaultRhoGrid());
	for (double f : {3.0, 1.0 / 3.0}) {
		std::vector<double> Y = C.Y;
		for (double& y : Y) y *= f;
		XFormResult Rs = xFormTest(makeXFormTerms(Y, C.phi, C.phiInv, C.phiInv.N_n, C.female, C.founder, {}), C.G, defaultRhoGrid());
		for (size_t j = 0; j < R.Ra_pBurden.size(); j++) {
			EXPECT_NEAR(Rs.Ra_pBurden[j], R.Ra_pBurden[j], 1e-12);
			EXPECT_NEAR(Rs.Ra_pKernel[j], R.Ra_pKernel[j], 1e-10);
			EXPECT_NEAR(Rs.Ra_pOptimal[j], R.Ra_pOptimal[j], 1e-10);
		}
		EXPECT_NEAR(Rs.R_pBrown1, R.R_pBrown1, 1e-10);
	}
}

TEST(XForm, AKernelWithoutAPositiveEigenvalueGivesNoKernelOrOptimalPValue) {
	// A negative definite relatedness makes S, and so the kernel, negative
	// definite: no kernel p-value, and the optimum must not be formed from the
	// burden part alone under its name.
	XCase      C = loadX();
	uint32_t   n = C.G.N_col;
	RealMatrix P(n, n);
	for (uint32_t i = 0; i < n; i++) P.at(i, i) = -1.0;
	XFormTerms  T = makeXFormTerms(C.Y, symmetricFromDense(P), symmetricFromDense(P), n, C.female, C.founder, {});
	XFormResult R = xFormTest(T, C.G, defaultRhoGrid());
	EXPECT_TRUE(R.B_noKernel);
	ASSERT_EQ(R.Ra_pOptimal.size(), 5u);
	for (size_t j = 0; j < R.Ra_pOptimal.size(); j++) {
		EXPECT_TRUE(std::isnan(R.Ra_pKernel[j])) << j;
		EXPECT_TRUE(std::isnan(R.Ra_pOptimal[j])) << j << ": " << R.Ra_pOptimal[j];
	}
	// The fixture's own relatedness has a kernel.
	EXPECT_FALSE(xFormTest(makeXFormTerms(C.Y, C.phi, C.phiInv, C.phiInv.N_n, C.female, C.founder, {}), C.G, defaultRhoGrid()).B_noKernel);
}

}  // namespace TESSIR_TEST_FILE
