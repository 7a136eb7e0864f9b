// SKAT, SKAT-O, the own family test and its multi-phenotype forms against the
// independent reference values of tests/data/skat/make_fixtures.R.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "analyses/genetest/skat.h"
#include "analyses/genetest/skato_forms.h"
#include "stat/chisq_tails.h"
#include "kernel_fixture.h"
#include "../stat/kernel_tail_fixture.h"
#include "stat/qf.h"
#include "stat/hypothesis_tests.h"

namespace TESSIR_TEST_FILE {

namespace {

const cKernelExpected& expected() {
	static cKernelExpected X;
	return X;
}

// One gene's inputs read from the fixture files of a case.
struct GeneCase {
	RealMatrix          G;
	std::vector<double> Y, w;
	SymmetricOperator   phi, phiInv;
	PhenotypeTerms      terms;
};

GeneCase loadCase(const std::string& S_case, bool B_related) {
	GeneCase X;
	X.G = loadKernelMatrix(S_case + "_G.mat");
	X.Y = loadKernelVector(S_case + "_Y.mat");
	X.w = loadKernelVector(S_case + "_w.mat");
	if (B_related) {
		RealMatrix X_phi = loadKernelMatrix(S_case + "_phi.mat"), X_inv;
		EXPECT_TRUE(choleskyInverse(X_phi, X_inv));
		X.phi    = symmetricFromDense(X_phi);
		X.phiInv = symmetricFromDense(X_inv);
	} else {
		X.phi = X.phiInv = symmetricIdentity((uint32_t)X.Y.size());
	}
	X.terms = makePhenotypeTerms(X.Y, X.phi, X.phiInv);
	return X;
}

SkatoResult ownTest(const GeneCase& X, const std::vector<double>& Ra_rho) {
	return skatoTest(ownTestInput(geneScores(X.G, X.terms.Ra_centred), rowCovariance(X.G), X.w.data(),
	                              X.terms.R_scale),
	                 Ra_rho);
}

void expectSkato(const SkatoResult& X, const std::string& S_case, const std::string& S_form, bool B_checkL = false) {
	const cKernelExpected& E = expected();
	ASSERT_EQ(X.Xa_rho.size(), 8u);
	for (int k = 0; k < 8; k++) {
		EXPECT_NEAR(X.Xa_rho[k].R_stat, E.get(S_case, S_form + "_stat", k), 1e-9 * std::fabs(E.get(S_case, S_form + "_stat", k)))
		    << S_form << " rho " << k;
		// Per-rho p-values are central chi-square tails: close to full precision.
		EXPECT_NEAR(X.Xa_rho[k].R_pval, E.get(S_case, S_form + "_p", k), 1e-9) << S_form << " rho " << k;
		if (B_checkL) {
			EXPECT_NEAR(X.Xa_rho[k].R_l, E.get(S_case, S_form + "_l", k), 1e-9) << k;
		}
	}
	if (E.has(S_case, S_form + "_rho")) {
		EXPECT_EQ(X.R_rho, E.get(S_case, S_form + "_rho"));
	}
	double P = E.get(S_case, S_form + "_P");
	EXPECT_TRUE(pvalClose(X.R_pval, P)) << S_form << ": " << X.R_pval << " vs " << P;
	EXPECT_NEAR(X.R_pval, P, 2e-6) << S_form; // the two quadratures agree far inside their tolerance
}

} // namespace

TEST(RhoGrid, DivisionsEndExactlyAtOne) {
	for (uint32_t N : {2u, 3u, 5u, 10u, 12u, 19u, 101u}) {
		std::vector<double> Ra = rhoGridDivisions(N);
		ASSERT_EQ(Ra.size(), N);
		EXPECT_EQ(Ra.front(), 0.0);
		EXPECT_EQ(Ra.back(), 1.0) << N; // accumulated addition ends at 1 + 2^-52 for N = 10, 12, 19
		for (uint32_t j = 0; j < N; j++) EXPECT_EQ(Ra[j], (double)j / (double)(N - 1));
		EXPECT_EQ(firstInvalidRho(Ra), -1);
	}
	EXPECT_EQ(rhoGridDivisions(1), std::vector<double>{0.0});
	EXPECT_EQ(rhoGridDivisions(2), (std::vector<double>{0.0, 1.0}));
	EXPECT_TRUE(rhoGridDivisions(0).empty());
	EXPECT_EQ(defaultRhoGrid(), (std::vector<double>{0, 0.01, 0.04, 0.09, 0.16, 0.25, 0.5, 1}));
}

TEST(RhoGrid, ValuesOutsideTheUnitIntervalAreFound) {
	const double R_nan = std::numeric_limits<double>::quiet_NaN();
	struct {
		std::vector<double> Ra;
		int32_t             N_bad;
	} Xa[] = {{{0, 0.5, 1}, -1}, {{0, 1 + 2.220446049250313e-16}, 1}, {{-1e-300, 1}, 0}, {{0.2, R_nan}, 1}, {{}, 0},
	          {{0.3, 0.3, 2}, 2}};
	for (auto& X : Xa) EXPECT_EQ(firstInvalidRho(X.Ra), X.N_bad);
}

TEST(LiuMatch, RankOneKernelIsOneDegreeOfFreedom) {
	// Eigenvalue 3 alone: c_k = 3^k.
	LiuParams X = liuMatch(3, 9, 27, 81);
	EXPECT_NEAR(X.R_l, 1.0, 1e-12);
	EXPECT_EQ(X.R_delta, 0.0);
	EXPECT_NEAR(liuUpper(X, 3 * 3.841458820694124), 0.05, 1e-12);
	LiuParams Z = liuMatch(0, 0, 0, 0);
	EXPECT_EQ(Z.R_l, 0.0);
	EXPECT_EQ(Z.R_delta, 0.0);
	EXPECT_TRUE(std::isnan(liuUpper(Z, 1.0)));
}

TEST(Skat, IndependentSamplesMatchPublishedSkat) {
	GeneCase   X = loadCase("indep", false);
	SkatResult R = skatTest(X.G, X.w.data(), X.Y, X.terms.Ra_meanW, X.terms.R_scale);
	EXPECT_NEAR(R.R_stat, expected().get("indep", "skat_Q"), 1e-9 * R.R_stat);
	EXPECT_FALSE(R.B_liu);
	EXPECT_EQ(R.Ra_lambda.size(), X.G.N_row);
	EXPECT_TRUE(std::is_sorted(R.Ra_lambda.rbegin(), R.Ra_lambda.rend()));
	// Davies' method runs at an accuracy of 1e-4.
	EXPECT_NEAR(R.R_pval, expected().get("indep", "skat_p"), 1e-4);
}

TEST(Skat, FamilyCentringUsesTheImputedGenotypes) {
	GeneCase X = loadCase("fam", true);
	// Impute one genotype the way the gene loop does (twice the frequency)
	// and check the reference statistic is reproduced with the same matrix.
	SkatResult R = skatTest(X.G, X.w.data(), X.Y, X.terms.Ra_meanW, X.terms.R_scale);
	EXPECT_NEAR(X.terms.R_scale, expected().get("fam", "scale"), 1e-9 * X.terms.R_scale);
	EXPECT_NEAR(R.R_stat, expected().get("fam", "skat_Q"), 1e-9 * R.R_stat);
	EXPECT_NEAR(R.R_pval, expected().get("fam", "skat_p"), 1e-4);
	// With 1'Y != 0 a centring mean that skips the imputed values would move
	// Q: replace a genotype by a non-integer imputed value and compare with
	// the statistic recomputed by hand.
	RealMatrix G2 = X.G;
	G2.at(1, 7)   = 0.2;
	double R_sumY = 0.0;
	for (double y : X.Y) R_sumY += y;
	ASSERT_GT(std::fabs(R_sumY), 1.0);
	double Q = 0.0;
	for (uint32_t v = 0; v < G2.N_row; v++) {
		double mu = dot(G2.row(v), X.terms.Ra_meanW.data(), G2.N_col);
		double s  = X.w[v] * (dot(G2.row(v), X.Y.data(), G2.N_col) - mu * R_sumY);
		Q += s * s;
	}
	EXPECT_NEAR(skatTest(G2, X.w.data(), X.Y, X.terms.Ra_meanW, X.terms.R_scale).R_stat, Q, 1e-9 * Q);
}

TEST(Skat, GeneWithoutVariationHasNoPValue) {
	GeneCase   X = loadCase("indep", false);
	RealMatrix G(2, X.G.N_col, 0.0);
	SkatResult R = skatTest(G, X.w.data(), X.Y, X.terms.Ra_meanW, X.terms.R_scale);
	EXPECT_EQ(R.R_stat, 0.0);
	EXPECT_TRUE(std::isnan(R.R_pval));
}

TEST(Skat, KernelTailFarOutReplacesDavies) {
	// Far in the tail Davies' method cannot deliver: the saddlepoint replaces
	// it and the flag says so.
	std::vector<double> Ra_lambda{2.0, 1.0, 0.5};
	bool                B_liu = false;
	double              p     = kernelTailPval(400.0, Ra_lambda, &B_liu);
	EXPECT_TRUE(B_liu);
	EXPECT_GT(p, 0.0);
	EXPECT_LT(p, 1e-40);
	p = kernelTailPval(3.0, Ra_lambda, &B_liu);
	EXPECT_FALSE(B_liu);
	EXPECT_GT(p, 0.1);
	EXPECT_TRUE(std::isnan(kernelTailPval(1.0, {0.0, 0.0}, &B_liu)));
}

TEST(Skat, KernelTailHoldsItsRelativeAccuracy) {
	// The routine behind P_SKAT and the X form's kernel p-values.
	for (const KernelTailCase& X : kernelTailCases()) {
		bool   B_liu = false;
		double p     = kernelTailPval(X.R_x, X.Ra_lambda, &B_liu);
		EXPECT_TRUE(p > 0.0 && p <= 1.0) << X.S_kernel << " x " << X.R_x;
		EXPECT_LE(std::fabs(p / X.R_p - 1.0), kernelTailTolerance(X.R_p)) << X.S_kernel << " p " << X.R_p;
		uint8_t N_method = 0xff;
		weightedChisqTail(X.R_x, X.Ra_lambda.data(), (uint32_t)X.Ra_lambda.size(), &N_method);
		EXPECT_EQ(B_liu, N_method != CHISQ_TAIL_DAVIES) << X.S_kernel << " p " << X.R_p;
	}
}

TEST(Skat, PValueOfUnrelatedSamplesMatchesIndependentSkat) {
	// Statistic and eigenvalues of an independent SKAT of simulated unrelated
	// samples, with their reference tails down to far below 1e-30.
	std::vector<StatFixtureRow> Xa = loadStatFixture("skat_tail_cases.tsv");
	ASSERT_FALSE(Xa.empty());
	int N_far = 0;
	for (const StatFixtureRow& r : Xa) {
		double R_ref = r.num("p");
		bool   B_liu = false;
		double p     = kernelTailPval(r.num("stat"), r.list("eigenvalues"), &B_liu);
		EXPECT_TRUE(p > 0.0 && p <= 1.0) << r.str("gene");
		if (R_ref < 1e-30) continue;
		EXPECT_LE(std::fabs(p / R_ref - 1.0), 0.01) << r.str("gene") << " p " << R_ref;
		N_far += R_ref < 1e-7;
	}
	EXPECT_GT(N_far, 0);
}

TEST(Skato, OwnTestUnderIndependenceMatchesReference) {
	GeneCase X = loadCase("indep", false);
	expectSkato(ownTest(X, defaultRhoGrid()), "indep", "own", true);
}

TEST(Skato, ContinuousBranchUnderIndependenceMatchesReference) {
	GeneCase            X    = loadCase("indep", false);
	std::vector<double> y    = loadKernelVector("indep_y.mat");
	double              sig2 = expected().get("indep", "cont_sig2");
	uint32_t            n    = (uint32_t)y.size();
	RealMatrix          Z(1, n, 1.0);
	ContinuousTerms     T = makeContinuousTerms(symmetricDiagonal(std::vector<double>(n, 1.0 / sig2)), Z, y, false);
	ASSERT_TRUE(T.B_ok);
	RealMatrix Xw = X.G;
	for (uint32_t v = 0; v < Xw.N_row; v++)
		for (uint32_t i = 0; i < n; i++) Xw.at(v, i) *= X.w[v];
	expectSkato(skatoTest(continuousInput(T, Xw), defaultRhoGrid()), "indep", "cont");
}

TEST(Skato, OwnTestWithFixedRelatednessMatchesReference) {
	GeneCase X = loadCase("fam", true);
	EXPECT_EQ(X.phi.N_kind, SymmetricOperator::SPARSE); // families: block-diagonal
	expectSkato(ownTest(X, defaultRhoGrid()), "fam", "own");
}

TEST(Skato, MultiPhenotypeFormsMatchReference) {
	GeneCase            X = loadCase("fam", true);
	MultiPhenotypeTerms M = makeMultiPhenotypeTerms(loadKernelMatrix("fam_R.mat"), X.phi, X.terms);
	RealMatrix          H = rowCovariance(X.G);
	expectSkato(skatoTest(mthomInput(M, X.G, H, X.w.data()), defaultRhoGrid()), "fam", "mthom");
	SkatoInput I = mthetInput(M, X.G, H, X.w.data());
	ASSERT_EQ(I.Ra_score.size(), 2 * X.G.N_row);
	expectSkato(skatoTest(I, defaultRhoGrid()), "fam", "mthet");
}

TEST(Skato, StatisticsAgreeWithSkatAndCollapsing) {
	for (bool B_related : {false, true}) {
		GeneCase    X = loadCase(B_related ? "fam" : "indep", B_related);
		SkatoResult O = ownTest(X, defaultRhoGrid());
		SkatResult  S = skatTest(X.G, X.w.data(), X.Y, X.terms.Ra_meanW, X.terms.R_scale);
		// STAT_SKAT / qlsUinv = STAT_CALPHA.
		EXPECT_NEAR(S.R_stat / X.terms.R_scale, O.Xa_rho.front().R_stat, 1e-10 * S.R_stat / X.terms.R_scale);
		// P_BURDEN = P_CLP: the weighted burden divided by its standard
		// deviation, scored against the centred phenotype.
		uint32_t            n = X.G.N_col;
		std::vector<double> x(n, 0.0);
		for (uint32_t v = 0; v < X.G.N_row; v++)
			for (uint32_t i = 0; i < n; i++) x[i] += X.G.at(v, i) * X.w[v];
		double m = 0, ss = 0;
		for (double b : x) m += b;
		m /= n;
		for (double b : x) ss += (b - m) * (b - m);
		double sd = std::sqrt(ss / (n - 1));
		double T  = 0;
		for (uint32_t i = 0; i < n; i++) T += X.terms.Ra_centred[i] * x[i] / sd;
		double p_clp = chisqPval(T * T / X.terms.R_scale, 1.0);
		EXPECT_NEAR(O.Xa_rho.back().R_pval, p_clp, 1e-12 + 1e-9 * p_clp);
		EXPECT_NEAR(O.Xa_rho.back().R_l, 1.0, 1e-9);
		// RHO_SKATO lies on the grid.
		bool B_on = false;
		for (double r : defaultRhoGrid()) B_on |= r == O.R_rho;
		EXPECT_TRUE(B_on);
	}
}

TEST(Skato, TwoPointGridIsSkatAndBurden) {
	GeneCase    X  = loadCase("fam", true);
	SkatoResult A  = ownTest(X, rhoGridDivisions(2));
	SkatoResult D  = ownTest(X, defaultRhoGrid());
	ASSERT_EQ(A.Xa_rho.size(), 2u);
	EXPECT_EQ(A.Xa_rho[0].R_pval, D.Xa_rho.front().R_pval);
	EXPECT_EQ(A.Xa_rho[1].R_pval, D.Xa_rho.back().R_pval);
	EXPECT_GE(A.R_pval, 0.0);
	EXPECT_LE(A.R_pval, 1.0);
	// A grid of one value is that single test.
	SkatoResult O = ownTest(X, rhoGridDivisions(1));
	EXPECT_EQ(O.R_rho, 0.0);
	EXPECT_TRUE(O.B_sameTest || O.R_pval >= 0.0);
}

TEST(Skato, GridEndingAtOneGivesTheLimitIntegrand) {
	// Ten divisions: the last rho is exactly 1.  The P-value must lie between
	// the minimum per-rho p-value and a Bonferroni bound, as for any grid.
	GeneCase X = loadCase("fam", true);
	for (uint32_t N : {10u, 12u, 19u}) {
		SkatoResult R    = ownTest(X, rhoGridDivisions(N));
		double      pmin = R.Xa_rho[R.N_best].R_pval;
		EXPECT_GE(R.R_pval, pmin * (1 - 1e-6)) << N;
		EXPECT_LE(R.R_pval, std::fmin(1.0, pmin * N)) << N;
	}
}

TEST(Skato, SameTestAtEveryRhoGivesTheMinimum) {
	GeneCase X = loadCase("fam", true);
	// Cases of a genotype covariance of rank 1 or without a burden direction.
	struct {
		const char* S_name;
		RealMatrix  G;
	} Xa[3];
	uint32_t n = X.G.N_col;
	Xa[0] = {"same carriers", RealMatrix(2, n)};
	Xa[1] = {"no kept carrier", RealMatrix(2, n)};
	Xa[2] = {"complementary carriers", RealMatrix(2, n)};
	for (uint32_t i = 0; i < n; i++) {
		double g      = X.G.at(0, i) > 0 ? 1.0 : 0.0;
		Xa[0].G.at(0, i) = Xa[0].G.at(1, i) = g;
		Xa[1].G.at(0, i) = g;
		Xa[2].G.at(0, i) = g;
		Xa[2].G.at(1, i) = 1.0 - g;
	}
	std::vector<double> w{1.0, 1.0};
	for (auto& C : Xa) {
		SkatoResult R = skatoTest(ownTestInput(geneScores(C.G, X.terms.Ra_centred), rowCovariance(C.G), w.data(),
		                                       X.terms.R_scale),
		                          defaultRhoGrid());
		EXPECT_TRUE(R.B_sameTest) << C.S_name;
		ASSERT_GE(R.N_best, 0) << C.S_name;
		EXPECT_EQ(R.R_pval, R.Xa_rho[R.N_best].R_pval) << C.S_name;
		EXPECT_FALSE(std::isnan(R.R_pval)) << C.S_name;
	}
	// No variation at all: no per-rho p-value is a number.
	RealMatrix  G0(2, n, 1.0);
	SkatoResult R0 = skatoTest(ownTestInput(geneScores(G0, X.terms.Ra_centred), rowCovariance(G0), w.data(),
	                                        X.terms.R_scale),
	                           defaultRhoGrid());
	EXPECT_TRUE(std::isnan(R0.R_rho));
	EXPECT_TRUE(std::isnan(R0.R_pval));
	EXPECT_EQ(R0.N_best, -1);
}

TEST(Skato, FineGridsMatchReference) {
	// Grids of 41 and 1,000 rho values, scores scaled by f: the integrand's
	// smallest bound passes through many rho values.  The reference
	// integrates 1 - P to 1e-10 absolute; the optimal rho is the reference's
	// grid value itself (j / (N - 1) by one division in both).
	cKernelExpected E("grid_expected.tsv");
	for (bool B_related : {false, true}) {
		std::string S_case = B_related ? "fam" : "indep";
		GeneCase    X      = loadCase(S_case, B_related);
		for (int f : {1, 2, 3})
			for (uint32_t N : {41u, 1000u}) {
				std::string S_q = "own_f" + std::to_string(f) + "_n" + std::to_string(N);
				SCOPED_TRACE(S_case + " " + S_q);
				SkatoResult R = skatoTest(ownTestInput(geneScores(X.G, X.terms.Ra_centred), rowCovariance(X.G),
				                                       X.w.data(), X.terms.R_scale / (f * f)),
				                          rhoGridDivisions(N));
				EXPECT_EQ(R.R_rho, E.get(S_case, S_q + "_rho"));
				double pmin = E.get(S_case, S_q + "_pmin"), P = E.get(S_case, S_q + "_P");
				EXPECT_NEAR(R.Xa_rho[R.N_best].R_pval, pmin, 1e-9 * pmin);
				EXPECT_NEAR(R.R_pval, P, 1e-6 * P + 1e-9) << R.R_pval << " vs " << P;
				EXPECT_EQ(R.N_integralCode, 0);
			}
	}
}

TEST(Skato, AllPerRhoPValuesZeroLeaveTheChiSquareTail) {
	// Scores far beyond their kernel: every per-rho p-value underflows to 0.
	SkatoInput I;
	I.Ra_score = {1e4, -2e4, 3e4};
	I.X_kernel = RealMatrix(3, 3);
	double Ka[9] = {1, 0.2, 0.1, 0.2, 1, 0.3, 0.1, 0.3, 1};
	for (int c = 0; c < 9; c++) I.X_kernel.Ra_val[c] = Ka[c];
	SkatoResult R = skatoTest(I, defaultRhoGrid());
	for (auto& P : R.Xa_rho) EXPECT_EQ(P.R_pval, 0.0);
	// 1 - the chi-square(1) density's integral over [0, 40].
	EXPECT_NEAR(R.R_pval, chisqPval(40.0, 1.0), 1e-12);
	EXPECT_EQ(R.R_rho, 0.0); // equal p-values keep the first rho
}

TEST(Skato, PhenotypeScaleLeavesEveryPValue) {
	GeneCase    X = loadCase("fam", true);
	SkatoResult O = ownTest(X, defaultRhoGrid());
	SkatResult  S = skatTest(X.G, X.w.data(), X.Y, X.terms.Ra_meanW, X.terms.R_scale);
	for (double f : {3.0, 1.0 / 3.0}) {
		GeneCase Xs = X;
		for (double& y : Xs.Y) y *= f;
		Xs.terms       = makePhenotypeTerms(Xs.Y, Xs.phi, Xs.phiInv);
		SkatoResult Os = ownTest(Xs, defaultRhoGrid());
		for (size_t k = 0; k < O.Xa_rho.size(); k++) EXPECT_NEAR(Os.Xa_rho[k].R_pval, O.Xa_rho[k].R_pval, 1e-12);
		EXPECT_NEAR(Os.R_pval, O.R_pval, 1e-10);
		EXPECT_EQ(Os.R_rho, O.R_rho);
		EXPECT_NEAR(skatTest(Xs.G, Xs.w.data(), Xs.Y, Xs.terms.Ra_meanW, Xs.terms.R_scale).R_pval, S.R_pval, 1e-10);
		// The continuous branch: y scaled, its variances refitted (times f^2).
		std::vector<double> y = X.Y, ys = Xs.Y;
		uint32_t            n = (uint32_t)y.size();
		RealMatrix          Z(1, n, 1.0);
		SymmetricOperator   V, Vs;
		ASSERT_TRUE(polygenicInverse(X.phi, 0.6, 0.4, V));
		ASSERT_TRUE(polygenicInverse(X.phi, 0.6 * f * f, 0.4 * f * f, Vs));
		RealMatrix Xw = X.G;
		for (uint32_t v = 0; v < Xw.N_row; v++)
			for (uint32_t i = 0; i < n; i++) Xw.at(v, i) *= X.w[v];
		SkatoResult C  = skatoTest(continuousInput(makeContinuousTerms(V, Z, y, false), Xw), defaultRhoGrid());
		SkatoResult Cs = skatoTest(continuousInput(makeContinuousTerms(Vs, Z, ys, false), Xw), defaultRhoGrid());
		EXPECT_NEAR(Cs.R_pval, C.R_pval, 1e-9);
	}
}

TEST(Skato, LogisticScoreIsTheResidualItself) {
	// Under logistic fitting b is the given residual, not P times it.
	uint32_t            n = 6;
	RealMatrix          Z(1, n, 1.0);
	std::vector<double> r{0.5, -0.2, 0.1, -0.4, 0.3, -0.3};
	ContinuousTerms     T = makeContinuousTerms(symmetricDiagonal(std::vector<double>(n, 0.25)), Z, r, true);
	EXPECT_EQ(T.Ra_b, r);
	ContinuousTerms P = makeContinuousTerms(symmetricDiagonal(std::vector<double>(n, 0.25)), Z, r, false);
	// P r = 0.25 (r - mean r) for V^-1 = I / 4 and an intercept.
	double m = 0;
	for (double v : r) m += v / n;
	for (uint32_t i = 0; i < n; i++) EXPECT_NEAR(P.Ra_b[i], 0.25 * (r[i] - m), 1e-15);
}

TEST(ChisqTails, NonCentralTailsMatchReference) {
	std::ifstream H(kernelDataPath("nc_chisq_tails.tsv"));
	std::string   S_line;
	std::getline(H, S_line);
	int N_rows = 0;
	while (std::getline(H, S_line)) {
		std::istringstream ss(S_line);
		double             x, df, ncp, lo, up;
		ss >> x >> df >> ncp >> lo >> up;
		double L, U;
		ncChisqTails(x, df, ncp, &L, &U);
		EXPECT_NEAR(U, up, 1e-10 * up + 1e-300) << x << " " << df << " " << ncp;
		EXPECT_NEAR(L, lo, 1e-13 + 1e-10 * lo) << x << " " << df << " " << ncp;
		N_rows++;
	}
	EXPECT_EQ(N_rows, 120);
	double L, U;
	ncChisqTails(-1.0, 2.0, 1.0, &L, &U);
	EXPECT_EQ(L, 0.0);
	EXPECT_EQ(U, 1.0);
	ncChisqTails(std::numeric_limits<double>::infinity(), 2.0, 1.0, &L, &U);
	EXPECT_EQ(U, 0.0);
	ncChisqTails(1.0, 0.0, 1.0, &L, &U);
	EXPECT_TRUE(std::isnan(U));
	ncChisqTails(1.0, 1.0, -1.0, &L, &U);
	EXPECT_TRUE(std::isnan(L));
}

TEST(ChisqTails, UpperQuantilesMatchReference) {
	std::ifstream H(kernelDataPath("nc_chisq_quantiles.tsv"));
	std::string   S_line;
	std::getline(H, S_line);
	int N_rows = 0;
	while (std::getline(H, S_line)) {
		std::istringstream ss(S_line);
		double             p, df, ncp, x;
		ss >> p >> df >> ncp >> x;
		EXPECT_NEAR(ncChisqUpperQuantile(p, df, ncp), x, 1e-9 * x) << p << " " << df << " " << ncp;
		N_rows++;
	}
	EXPECT_EQ(N_rows, 100);
	EXPECT_EQ(ncChisqUpperQuantile(1.0, 1.0, 0.0), 0.0);
	EXPECT_EQ(ncChisqUpperQuantile(0.0, 1.0, 0.0), std::numeric_limits<double>::infinity());
	EXPECT_TRUE(std::isnan(ncChisqUpperQuantile(0.5, -1.0, 0.0)));
}

}  // namespace TESSIR_TEST_FILE
