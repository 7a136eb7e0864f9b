// The polygenic null-model fits against independent values: GEMMA's null
// model (gemma -lmm 4) and sample-space optima of the profile likelihoods
// computed by R (tests/data/polygenic/make_fixtures.R), R's lm, and dense
// sample-space solves for the zero-eigenvalue rule.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "analyses/nullmodel/polygenic.h"
#include "test_console.h"
#include "test_polygenic_fixture.h"
#include "test_pool.h"

namespace TESSIR_TEST_FILE {

using namespace polyfix;

namespace {

struct cFitRun {
	std::vector<double> yRot;
	PolygenicData       X_data;
	PolygenicFit        X_fit;
};

// Fits one fixture phenotype on the given relatedness with the whole rule.
cFitRun fitCase(const std::string& S_case, eKinship X_kin, const PolygenicSettings& X_set) {
	const cPolyFixture&  F = cPolyFixture::get();
	const cRotatedModel& M = model(X_kin);
	cFitRun              X_run;
	X_run.X_data = M.data(F.pheno(S_case), X_run.yRot);
	PolygenicStart X_start;
	EXPECT_TRUE(momentStart(M.K.R, F.pheno(S_case).data(), F.X.R, F.n, F.p, X_set.B_reml, X_start));
	EXPECT_FALSE(X_start.B_independent);
	X_run.X_fit = fitPolygenic(X_run.X_data, X_start, X_set);
	return X_run;
}

PolygenicSettings settings(bool B_reml, bool B_spectral) {
	PolygenicSettings X_set;
	X_set.B_reml     = B_reml;
	X_set.B_spectral = B_spectral;
	return X_set;
}

eKinship kinshipOf(const std::string& S_case) { return S_case == "twins" ? KIN_TWINS : KIN_GRM; }

// Estimates equal R's sample-space optimum (prefix "reml" or "ml").
void expectOptimum(const PolygenicFit& X_fit, const std::string& S_prefix, const std::string& S_case, double R_tol) {
	const cReference& R = cPolyFixture::get().Ref;
	std::string       S = S_prefix + "." + S_case + ".";
	ASSERT_TRUE(X_fit.ok()) << S << " failure " << (int)X_fit.X_failure;
	EXPECT_LT(relDiff(X_fit.R_sig2, R(S + "sig2")), R_tol) << S << X_fit.R_sig2;
	EXPECT_LT(relDiff(X_fit.R_sig2g, R(S + "sig2g")), R_tol) << S << X_fit.R_sig2g;
	EXPECT_NEAR(X_fit.R_logL, R(S + "logL"), 1e-6) << S;
	for (int k = 0; k < 3; k++) EXPECT_NEAR(X_fit.Ra_beta[k], R(S + "beta" + std::to_string(k)), R_tol) << S << k;
}

} // namespace

// REML on the default path (EM, AI-REML) and on the spectral path: GEMMA's
// vg and ve within 1e-3 relative, covariate betas within 1e-3, its REML
// log-likelihood to its printed precision; R's sample-space optimum tightly.
// GEMMA centres K before its fit, which moves only the intercept (see the
// centred case below).
TEST(PolygenicFit, RemlMatchesGemmaAndSampleSpaceOptimum) {
	const cReference& R = cPolyFixture::get().Ref;
	for (const char* S_case : {"h02", "h05", "h08", "twins"})
		for (bool B_spectral : {false, true}) {
			SCOPED_TRACE(std::string(S_case) + (B_spectral ? " spectral" : " iterative"));
			cFitRun      X_run = fitCase(S_case, kinshipOf(S_case), settings(true, B_spectral));
			PolygenicFit& X    = X_run.X_fit;
			ASSERT_TRUE(X.ok());
			EXPECT_EQ(X.X_method, B_spectral ? POLY_SPECTRAL : POLY_AI_REML);
			EXPECT_EQ(X.X_iterFailure, POLYFAIL_NONE);
			std::string S_g = std::string("gemma.") + S_case + ".";
			EXPECT_LT(relDiff(X.R_sig2g, R(S_g + "sig2g")), 1e-3);
			EXPECT_LT(relDiff(X.R_sig2, R(S_g + "sig2")), 1e-3);
			EXPECT_NEAR(X.Ra_beta[1], R(S_g + "beta1"), 1e-3);
			EXPECT_NEAR(X.Ra_beta[2], R(S_g + "beta2"), 1e-3);
			EXPECT_NEAR(X.R_logL, R(S_g + "logL"), 1e-3);
			expectOptimum(X, "reml", S_case, 1e-6);
			// Four EM-REML steps (one fewer than --emcount's 5), none where the
			// MZ pairs give K zero eigenvalues.
			EXPECT_EQ(X.B_emSkipped, !B_spectral && isTwins(S_case));
			EXPECT_EQ(X.N_emSteps, B_spectral || isTwins(S_case) ? 0u : 4u);
		}
}

// The centred relatedness J K J (a zero eigenvalue along the intercept) is
// what GEMMA fits: the same variance components, and GEMMA's intercept.
TEST(PolygenicFit, CentredRelatednessReproducesGemmaIntercept) {
	const cReference& R = cPolyFixture::get().Ref;
	for (const char* S_case : {"h02", "h05", "h08"})
		for (bool B_spectral : {false, true}) {
			SCOPED_TRACE(std::string(S_case) + (B_spectral ? " spectral" : " iterative"));
			cFitRun X_run = fitCase(S_case, KIN_CENTRED, settings(true, B_spectral));
			ASSERT_TRUE(X_run.X_fit.ok());
			std::string S_g = std::string("gemma.") + S_case + ".";
			EXPECT_LT(relDiff(X_run.X_fit.R_sig2g, R(S_g + "sig2g")), 1e-3);
			EXPECT_LT(relDiff(X_run.X_fit.R_sig2, R(S_g + "sig2")), 1e-3);
			for (int k = 0; k < 3; k++) EXPECT_NEAR(X_run.X_fit.Ra_beta[k], R(S_g + "beta" + std::to_string(k)), 1e-3);
		}
}

// Maximum likelihood on the iterative (EM, NR-ML) and the spectral path
// equals R's profile-ML optimum over delta, at the bound for h00.
TEST(PolygenicFit, MaximumLikelihoodMatchesProfileOptimum) {
	for (const char* S_case : {"h02", "h05", "h08", "h00", "h09", "twins"})
		for (bool B_spectral : {false, true}) {
			SCOPED_TRACE(std::string(S_case) + (B_spectral ? " spectral" : " iterative"));
			cFitRun X_run = fitCase(S_case, kinshipOf(S_case), settings(false, B_spectral));
			expectOptimum(X_run.X_fit, "ml", S_case, 1e-6);
			// Five EM-ML steps, then Newton-Raphson (h00 falls back to the search).
			if (!B_spectral && std::string(S_case) != "h00") {
				EXPECT_EQ(X_run.X_fit.X_method, POLY_NR_ML);
				EXPECT_EQ(X_run.X_fit.N_emSteps, isTwins(S_case) ? 0u : 5u);
			}
		}
}

// The spectral search reaches the REML optimum for h2 near 0 (the optimum
// lies beyond delta = 100: the bound, where the derivative points outward)
// and near 0.9.
TEST(PolygenicFit, SpectralSearchReachesRemlOptimum) {
	const cReference& R = cPolyFixture::get().Ref;
	for (const char* S_case : {"h00", "h09", "h02", "h05", "h08", "twins"}) {
		SCOPED_TRACE(S_case);
		cFitRun X_run = fitCase(S_case, kinshipOf(S_case), settings(true, true));
		expectOptimum(X_run.X_fit, "reml", S_case, 1e-6);
		bool B_bound = R(std::string("reml.") + S_case + ".delta") > 99.99;
		EXPECT_EQ(X_run.X_fit.B_atBound, B_bound);
		if (B_bound) {
			EXPECT_EQ(X_run.X_fit.R_delta, 100.0);
		}
	}
}

// Failed iterative fits go to the spectral search and give its optimum: an
// iteration cap of one update, and h2 near 0, where the AI updates leave
// the parameter space or never settle.
TEST(PolygenicFit, FailedIterativeFitFallsBackToSpectralSearch) {
	PolygenicSettings X_capped = settings(true, false);
	X_capped.N_maxIter         = 1;
	cFitRun X_run              = fitCase("h05", KIN_GRM, X_capped);
	EXPECT_EQ(X_run.X_fit.X_method, POLY_SPECTRAL);
	EXPECT_EQ(X_run.X_fit.X_iterFailure, POLYFAIL_NOT_CONVERGED);
	EXPECT_EQ(X_run.X_fit.N_updates, 1u);
	expectOptimum(X_run.X_fit, "reml", "h05", 1e-6);

	for (bool B_reml : {true, false}) {
		SCOPED_TRACE(B_reml ? "REML" : "ML");
		cFitRun X_low = fitCase("h00", KIN_GRM, settings(B_reml, false));
		EXPECT_EQ(X_low.X_fit.X_method, POLY_SPECTRAL);
		EXPECT_NE(X_low.X_fit.X_iterFailure, POLYFAIL_NONE);
		expectOptimum(X_low.X_fit, B_reml ? "reml" : "ml", "h00", 1e-6);
	}
}

// An update that leaves the parameter space fails the iterative fit (never
// a converged result), and --nostop keeps a finite cap.
TEST(PolygenicFit, IterativeFitFailures) {
	const cPolyFixture&  F = cPolyFixture::get();
	const cRotatedModel& M = model(KIN_GRM);
	std::vector<double>  yRot;
	PolygenicData        X_d = M.data(F.pheno("h00"), yRot);
	for (bool B_reml : {true, false}) {
		PolygenicFit X = fitIterative(X_d, 0.9, 0.1, settings(B_reml, false));
		EXPECT_FALSE(X.ok());
		EXPECT_TRUE(X.X_failure == POLYFAIL_LEFT_SPACE || X.X_failure == POLYFAIL_NOT_CONVERGED) << (int)X.X_failure;
		EXPECT_TRUE(std::isnan(X.R_sig2));
	}
	// A threshold that no change meets runs to the cap, also under --nostop.
	PolygenicData     X_h05 = M.data(F.pheno("h05"), yRot);
	PolygenicSettings X_set = settings(true, false);
	X_set.R_aiThr           = 0.0;
	X_set.B_noStop          = true;
	X_set.N_maxIterNoStop   = 50;
	PolygenicFit X          = fitIterative(X_h05, 0.5, 0.5, X_set);
	EXPECT_EQ(X.X_failure, POLYFAIL_NOT_CONVERGED);
	EXPECT_EQ(X.N_updates, 50u);
	// Starting values outside the space or not numbers.
	EXPECT_EQ(fitIterative(X_h05, 0.5, 0.0, settings(true, false)).X_failure, POLYFAIL_LEFT_SPACE);
	EXPECT_EQ(fitIterative(X_h05, NAN, 0.5, settings(true, false)).X_failure, POLYFAIL_NOT_A_NUMBER);
}

// Moment starting values: sig2 + sig2g = E'E/(n-1) for the least-squares
// residuals E, the proportion bounded to [0.01, 0.99] (h00's is negative).
TEST(PolygenicFit, MomentStart) {
	const cPolyFixture& F = cPolyFixture::get();
	for (const char* S_case : {"h02", "h05", "h08", "h00", "h09", "twins"}) {
		SCOPED_TRACE(S_case);
		PolygenicStart X;
		ASSERT_TRUE(momentStart(model(kinshipOf(S_case)).K.R, F.pheno(S_case).data(), F.X.R, F.n, F.p, true, X));
		double R_v = F.Ref(std::string("olsml.") + S_case + ".sig2") * F.n / (F.n - 1.0);
		EXPECT_LT(relDiff(X.R_sig2 + X.R_sig2g, R_v), 1e-12);
		EXPECT_FALSE(X.B_independent);
		bool B_low = std::string(S_case) == "h00";
		EXPECT_EQ(X.B_adjusted, B_low);
		if (B_low) {
			EXPECT_LT(X.R_prop, 0.0);
			EXPECT_LT(relDiff(X.R_sig2g, 0.01 * R_v), 1e-12);
		} else {
			EXPECT_LT(relDiff(X.R_sig2g, X.R_prop * R_v), 1e-12);
		}
	}
}

// Least squares when there is no polygenic part: R's lm, sig2 = RSS/(n-p)
// with p counting the intercept (RSS/n under ML), logL 0; an identity or
// absent relatedness gives an independent start.
TEST(PolygenicFit, IndependentFitEqualsLm) {
	const cPolyFixture& F = cPolyFixture::get();
	const cReference&   R = F.Ref;
	cOwned              I(_sseMatrix(F.n, F.n), F.n);
	for (uint32_t i = 0; i < F.n; i++)
		for (uint32_t j = 0; j < F.n; j++) I[i][j] = i == j;
	for (const char* S_case : {"h02", "h05", "h08", "h00", "h09", "twins"})
		for (bool B_reml : {true, false}) {
			SCOPED_TRACE(std::string(S_case) + (B_reml ? " REML" : " ML"));
			const std::vector<double>& y = F.pheno(S_case);
			for (double** K : {(double**)nullptr, I.R}) {
				PolygenicStart X_start;
				ASSERT_TRUE(momentStart(K, y.data(), F.X.R, F.n, F.p, B_reml, X_start));
				EXPECT_TRUE(X_start.B_independent);
				PolygenicData X_d;
				X_d.N_sample      = F.n;
				X_d.N_fixed       = F.p;
				X_d.Ra_xRot       = F.X.R;
				X_d.Ra_yRot       = y.data();
				std::vector<double> Ra_one(F.n, 1.0);
				X_d.Ra_lambda     = Ra_one.data();
				PolygenicFit X    = fitPolygenic(X_d, X_start, settings(B_reml, false));
				ASSERT_TRUE(X.ok());
				EXPECT_EQ(X.X_method, POLY_INDEPENDENT);
				EXPECT_EQ(X.R_sig2g, 0.0);
				EXPECT_EQ(X.R_logL, 0.0);
				std::string S = std::string(B_reml ? "ols." : "olsml.") + S_case + ".sig2";
				EXPECT_LT(relDiff(X.R_sig2, R(S)), 1e-10);
				for (int k = 0; k < 3; k++)
					EXPECT_NEAR(X.Ra_beta[k], R(std::string("ols.") + S_case + ".beta" + std::to_string(k)), 1e-10);
			}
		}
}

// BLUP = K H^-1 (y - X'b) at the REML optimum equals R's sample-space
// value; the fixed fit is X'b.  With sig2g = 0 (an estimate file of an
// independent fit) the fixed effects are least squares and the BLUP zero.
TEST(PolygenicFit, FixedFitAndBlup) {
	const cPolyFixture&  F = cPolyFixture::get();
	const cRotatedModel& M = model(KIN_GRM);
	cFitRun              X_run = fitCase("h05", KIN_GRM, settings(true, false));
	ASSERT_TRUE(X_run.X_fit.ok());
	std::vector<double> b, f, g;
	ASSERT_TRUE(polygenicPrediction(X_run.X_data, M.E.U.R, F.X.R, X_run.X_fit.R_sig2, X_run.X_fit.R_sig2g, b, f, g));
	for (uint32_t i = 0; i < F.n; i++) {
		EXPECT_NEAR(g[i], F.Ra_blupH05[i], 1e-7) << i;
		double R_fx = 0.0;
		for (uint32_t k = 0; k < F.p; k++) R_fx += F.X[k][i] * b[k];
		EXPECT_NEAR(f[i], R_fx, 1e-12);
	}
	for (int k = 0; k < 3; k++) EXPECT_EQ(b[k], X_run.X_fit.Ra_beta[k]);

	ASSERT_TRUE(polygenicPrediction(X_run.X_data, nullptr, F.X.R, 0.9, 0.0, b, f, g));
	for (int k = 0; k < 3; k++) EXPECT_NEAR(b[k], F.Ref(std::string("ols.h05.beta") + std::to_string(k)), 1e-10);
	for (double v : g) EXPECT_EQ(v, 0.0);

	// Invalid variances: negative, not a number, both 0, sig2 = 0 at the
	// zero eigenvalues of the twins, a polygenic part without eigenvectors.
	const cRotatedModel& T = model(KIN_TWINS);
	std::vector<double>  yt;
	PolygenicData        X_tw = T.data(F.pheno("twins"), yt);
	EXPECT_FALSE(polygenicPrediction(X_run.X_data, M.E.U.R, F.X.R, -0.1, 0.5, b, f, g));
	EXPECT_FALSE(polygenicPrediction(X_run.X_data, M.E.U.R, F.X.R, NAN, 0.5, b, f, g));
	EXPECT_FALSE(polygenicPrediction(X_run.X_data, M.E.U.R, F.X.R, 0.0, 0.0, b, f, g));
	EXPECT_FALSE(polygenicPrediction(X_tw, T.E.U.R, F.X.R, 0.0, 0.5, b, f, g));
	EXPECT_FALSE(polygenicPrediction(X_run.X_data, nullptr, F.X.R, 0.5, 0.5, b, f, g));
}

// The estimate record against the inverse expected restricted information
// of (sig2, sig2g) computed in sample space by R, and GEMMA's standard
// errors of the covariate effects.
TEST(PolygenicFit, EstimateRecord) {
	const cReference& R = cPolyFixture::get().Ref;
	for (const char* S_case : {"h05", "twins"}) {
		SCOPED_TRACE(S_case);
		cFitRun X_run = fitCase(S_case, kinshipOf(S_case), settings(true, false));
		ASSERT_TRUE(X_run.X_fit.ok());
		const PolygenicFit& X = X_run.X_fit;
		std::vector<double> Ra_rec(estimateRecordLength(3));
		ASSERT_TRUE(estimateRecord(X_run.X_data, X.R_sig2, X.R_sig2g, X.R_logL, X.Ra_beta.data(), Ra_rec.data()));
		std::string S = std::string("est.") + S_case + ".";
		EXPECT_EQ(Ra_rec[0], X.R_sig2);
		EXPECT_EQ(Ra_rec[1], X.R_sig2g);
		EXPECT_EQ(Ra_rec[2], X.R_logL);
		EXPECT_LT(relDiff(Ra_rec[3], R(S + "var_sig2")), 1e-5);
		EXPECT_LT(relDiff(Ra_rec[4], R(S + "var_sig2g")), 1e-5);
		EXPECT_LT(relDiff(Ra_rec[5], R(S + "h2")), 1e-6);
		EXPECT_LT(relDiff(Ra_rec[6], R(S + "var_h2")), 1e-5);
		EXPECT_LT(relDiff(Ra_rec[7], R(S + "var_total")), 1e-5);
		for (int k = 0; k < 3; k++) {
			EXPECT_EQ(Ra_rec[8 + 2 * k], X.Ra_beta[k]);
			EXPECT_LT(relDiff(Ra_rec[9 + 2 * k], R(S + "var_beta" + std::to_string(k))), 1e-5);
		}
		for (int k = 1; k < 3; k++)
			EXPECT_LT(relDiff(std::sqrt(Ra_rec[9 + 2 * k]), R(std::string("gemma.") + S_case + ".sebeta" + std::to_string(k))),
			          1e-3);
	}
	// sig2g = 0: h2 0, finite variances; sig2 = 0 has no record.
	cFitRun             X_run = fitCase("h05", KIN_GRM, settings(true, false));
	std::vector<double> Ra_rec(estimateRecordLength(3));
	ASSERT_TRUE(estimateRecord(X_run.X_data, 0.9, 0.0, 0.0, X_run.X_fit.Ra_beta.data(), Ra_rec.data()));
	EXPECT_EQ(Ra_rec[5], 0.0);
	for (double v : Ra_rec) EXPECT_TRUE(std::isfinite(v));
	EXPECT_FALSE(estimateRecord(X_run.X_data, 0.0, 0.5, 0.0, X_run.X_fit.Ra_beta.data(), Ra_rec.data()));
	EXPECT_TRUE(std::isnan(Ra_rec[3]));
}

// Zero eigenvalues follow H = K + delta I: against dense sample-space solves
// on a relatedness built from an eigen pair with exact zeros.
TEST(PolygenicFit, ZeroEigenvaluesFollowH) {
	const uint32_t  n = 60, p = 2, N_zero = 6;
	std::mt19937_64 X_rng(7);
	std::normal_distribution<double> X_norm;
	// Orthonormal U from the eigenvectors of a random symmetric matrix.
	cOwned S(_sseMatrix(n, n), n);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j <= i; j++) S[i][j] = S[j][i] = X_norm(X_rng);
	cEigen              E(S.R, n);
	std::vector<double> lambda(n);
	for (uint32_t i = 0; i < n; i++) lambda[i] = i < n - N_zero ? 0.2 + 3.0 * (n - i) / n : 0.0;
	std::vector<std::vector<double>> K(n, std::vector<double>(n, 0.0));
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < n; j++)
			for (uint32_t k = 0; k < n; k++) K[i][j] += E.U[k][i] * lambda[k] * E.U[k][j];
	cOwned              X(_sseMatrix(p, n), p);
	std::vector<double> y(n);
	// y = 1 + g + e with Var(g) = K: g = U' (sqrt(lambda) .* z).
	std::vector<double> Ra_z(n);
	for (uint32_t i = 0; i < n; i++) Ra_z[i] = std::sqrt(lambda[i]) * X_norm(X_rng);
	for (uint32_t i = 0; i < n; i++) {
		X[0][i] = 1.0, X[1][i] = X_norm(X_rng), y[i] = 1.0 + 0.5 * X_norm(X_rng);
		for (uint32_t k = 0; k < n; k++) y[i] += E.U[k][i] * Ra_z[k];
	}
	cOwned              XRot(rotateRows(E.U.R, n, X.R, p), p);
	std::vector<double> yRot = rotateVector(E.U.R, n, y.data());
	PolygenicData       X_d;
	X_d.N_sample = n, X_d.N_fixed = p, X_d.Ra_lambda = lambda.data(), X_d.Ra_xRot = XRot.R, X_d.Ra_yRot = yRot.data();

	for (double R_delta : {0.05, 1.0, 20.0}) {
		SCOPED_TRACE(R_delta);
		std::vector<std::vector<double>> H = K;
		for (uint32_t i = 0; i < n; i++) H[i][i] += R_delta;
		// b = (X H^-1 X')^-1 X H^-1 y, BLUP = K H^-1 (y - X'b), densely.
		std::vector<std::vector<double>> HiX;
		for (uint32_t k = 0; k < p; k++) HiX.push_back(denseSolve(H, std::vector<double>(X[k], X[k] + n)));
		std::vector<double> Hiy = denseSolve(H, y);
		double              c00 = 0, c01 = 0, c11 = 0, d0 = 0, d1 = 0;
		for (uint32_t i = 0; i < n; i++) {
			c00 += X[0][i] * HiX[0][i], c01 += X[0][i] * HiX[1][i], c11 += X[1][i] * HiX[1][i];
			d0 += X[0][i] * Hiy[i], d1 += X[1][i] * Hiy[i];
		}
		double              det = c00 * c11 - c01 * c01;
		std::vector<double> b = {(c11 * d0 - c01 * d1) / det, (c00 * d1 - c01 * d0) / det}, r(n);
		for (uint32_t i = 0; i < n; i++) r[i] = y[i] - X[0][i] * b[0] - X[1][i] * b[1];
		std::vector<double> Hir = denseSolve(H, r), blup(n, 0.0);
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j < n; j++) blup[i] += K[i][j] * Hir[j];

		std::vector<double> bb, ff, gg;
		ASSERT_TRUE(polygenicPrediction(X_d, E.U.R, X.R, R_delta * 0.7, 0.7, bb, ff, gg));
		for (uint32_t k = 0; k < p; k++) EXPECT_NEAR(bb[k], b[k], 1e-10);
		for (uint32_t i = 0; i < n; i++) EXPECT_NEAR(gg[i], blup[i], 1e-10) << i;
	}
	// The search's optimum is a maximum of the REML likelihood, and the
	// iterative fit (EM skipped) reaches the same point.
	PolygenicFit X_sp = fitSpectral(X_d, settings(true, true));
	ASSERT_TRUE(X_sp.ok());
	EXPECT_FALSE(X_sp.B_atBound);
	PolygenicFit X_it = fitIterative(X_d, X_sp.R_sig2 * 1.3, X_sp.R_sig2g * 0.8, settings(true, false));
	ASSERT_TRUE(X_it.ok()) << (int)X_it.X_failure;
	EXPECT_TRUE(X_it.B_emSkipped);
	EXPECT_LT(relDiff(X_it.R_sig2, X_sp.R_sig2), 1e-6);
	EXPECT_LT(relDiff(X_it.R_sig2g, X_sp.R_sig2g), 1e-6);
	EXPECT_NEAR(X_it.R_logL, X_sp.R_logL, 1e-9);
}

// Inputs the fits refuse with a reason instead of a number.
TEST(PolygenicFit, InvalidInputs) {
	const cPolyFixture&  F = cPolyFixture::get();
	const cRotatedModel& M = model(KIN_GRM);
	std::vector<double>  yRot;
	PolygenicData        X_d = M.data(F.pheno("h05"), yRot);
	// A non-finite eigenvalue.
	std::vector<double> lambda(M.E.Ra_val, M.E.Ra_val + F.n);
	lambda[3]            = NAN;
	PolygenicData X_nan  = X_d;
	X_nan.Ra_lambda      = lambda.data();
	PolygenicStart X_st;
	X_st.R_sig2 = X_st.R_sig2g = 0.5;
	EXPECT_EQ(fitPolygenic(X_nan, X_st, settings(true, false)).X_failure, POLYFAIL_INPUT);
	EXPECT_EQ(fitSpectral(X_nan, settings(true, true)).X_failure, POLYFAIL_INPUT);
	// A design with a repeated covariate.
	double*       Ra_rows[3] = {M.XRot[0], M.XRot[1], M.XRot[1]};
	PolygenicData X_sing     = X_d;
	X_sing.Ra_xRot           = Ra_rows;
	EXPECT_EQ(fitSpectral(X_sing, settings(true, true)).X_failure, POLYFAIL_SINGULAR_DESIGN);
	EXPECT_EQ(fitPolygenic(X_sing, X_st, settings(false, false)).X_failure, POLYFAIL_SINGULAR_DESIGN);
	double* Ra_xs[3] = {F.X[0], F.X[1], F.X[1]};
	EXPECT_EQ(fitIndependent(F.pheno("h05").data(), Ra_xs, F.n, 3, true).X_failure, POLYFAIL_SINGULAR_DESIGN);
	PolygenicStart X_ms;
	EXPECT_FALSE(momentStart(M.K.R, F.pheno("h05").data(), Ra_xs, F.n, 3, true, X_ms));
	// A phenotype in the span of the design: no likelihood anywhere.
	std::vector<double> y(F.n), yr;
	for (uint32_t i = 0; i < F.n; i++) y[i] = 2.0 + 0.5 * F.X[1][i];
	PolygenicData X_span = M.data(y, yr);
	EXPECT_EQ(fitSpectral(X_span, settings(true, true)).X_failure, POLYFAIL_INPUT);
	// Fewer samples than fixed effects.
	EXPECT_EQ(fitIndependent(F.pheno("h05").data(), F.X.R, 3, 3, true).X_failure, POLYFAIL_INPUT);
}

// The fit does not depend on the thread count: the rotations run on the
// pool when one is running.
TEST(PolygenicFit, ThreadCountDoesNotChangeResults) {
	const cPolyFixture& F = cPolyFixture::get();
	auto run = [&]() {
		cRotatedModel       M(F.grm(false), F.X.R, F.n, F.p);
		std::vector<double> yRot, b, f, g;
		PolygenicData       X_d = M.data(F.pheno("h08"), yRot);
		PolygenicStart      X_st;
		EXPECT_TRUE(momentStart(M.K.R, F.pheno("h08").data(), F.X.R, F.n, F.p, true, X_st));
		PolygenicFit X = fitPolygenic(X_d, X_st, settings(true, false));
		EXPECT_TRUE(polygenicPrediction(X_d, M.E.U.R, F.X.R, X.R_sig2, X.R_sig2g, b, f, g));
		g.push_back(X.R_sig2), g.push_back(X.R_sig2g), g.push_back(X.R_logL);
		return g;
	};
	std::vector<double> Ra_serial = run();
	cTestPool           X_pool;
	X_pool.start(4);
	std::vector<double> Ra_pool = run();
	X_pool.stop();
	ASSERT_EQ(Ra_serial.size(), Ra_pool.size());
	for (size_t i = 0; i < Ra_serial.size(); i++) EXPECT_EQ(Ra_serial[i], Ra_pool[i]) << i;
}

// The search's stages on a terminal console, in order; a refused input stops
// after the first; a console that is no terminal shows none.
TEST(PolygenicFit, SpectralSearchShowsItsStagesOnATerminal) {
	const cPolyFixture&  F = cPolyFixture::get();
	const cRotatedModel& M = model(KIN_GRM);
	std::vector<double>  yRot;
	PolygenicData        X_d = M.data(F.pheno("h05"), yRot);
	std::string          S_console = consoleText(true, [&] { EXPECT_TRUE(fitSpectral(X_d, settings(true, true)).ok()); });
	size_t               N_at      = 0;
	for (int k = 1; k <= 5; k++) {
		N_at = S_console.find("Step " + std::to_string(k) + "/7...\r", N_at);
		EXPECT_NE(N_at, std::string::npos) << k << "\n" << S_console;
	}
	EXPECT_EQ(S_console.find("Step 6/7"), std::string::npos) << S_console; // the caller's, after every phenotype
	PolygenicData X_bad = X_d;
	X_bad.N_fixed       = X_d.N_sample;
	S_console = consoleText(true, [&] { EXPECT_EQ(fitSpectral(X_bad, settings(true, true)).X_failure, POLYFAIL_INPUT); });
	EXPECT_NE(S_console.find("Step 1/7...\r"), std::string::npos) << S_console;
	EXPECT_EQ(S_console.find("Step 2/7"), std::string::npos) << S_console;
	S_console = consoleText(false, [&] { fitSpectral(X_d, settings(true, true)); });
	EXPECT_EQ(S_console.find("Step"), std::string::npos) << S_console;
}

}  // namespace TESSIR_TEST_FILE
