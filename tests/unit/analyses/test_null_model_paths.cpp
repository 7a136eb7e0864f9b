// The null-model object's paths beyond the default fit: the iteration log
// and caps of EM-REML, AI-REML and NR-ML, the Newton-Raphson update and its
// singular Hessian, the spectral refit of every phenotype once one
// iterative fit has failed, and the one-phenotype form of the object.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "analyses/nullmodel/emai.h"
#include "analyses/nullmodel/polygenic.h"
#include "frame/common.h"
#include "test_polygenic_fixture.h"

namespace TESSIR_TEST_FILE {

using namespace polyfix;

namespace {

struct cModelRun {
	const cPolyFixture&  F = cPolyFixture::get();
	const cRotatedModel& M = model(KIN_GRM);
	cOwned               Y;
	std::vector<uint8_t> Ba_mask;
	explicit cModelRun(const std::vector<std::string>& Sa_case) : Y(_sseMatrix(Sa_case.size(), F.n), Sa_case.size()) {
		for (size_t j = 0; j < Sa_case.size(); j++)
			std::copy(F.pheno(Sa_case[j]).begin(), F.pheno(Sa_case[j]).end(), Y[j]);
		Ba_mask.assign(F.n, 0);
	}
	std::unique_ptr<cEmAiAnalysisV2> make(const NullModelSettings& X_set, uint32_t N_pheno) {
		return std::unique_ptr<cEmAiAnalysisV2>(new cEmAiAnalysisV2(nullptr, F.X.R, F.p, Y.R, N_pheno, F.n, M.K.R,
		                                                            Ba_mask.data(), M.E.U.R, M.E.Ra_val, X_set));
	}
};

// Runs the model, returning what it logged.
std::string runLogged(cEmAiAnalysisV2& X_m) {
	testing::internal::CaptureStderr();
	X_m.run();
	return testing::internal::GetCapturedStderr();
}

std::vector<double> numbersAfter(const std::string& S_log, const std::string& S_pattern) {
	std::vector<double> Ra;
	std::regex          X_re(S_pattern);
	for (std::sregex_iterator X_it(S_log.begin(), S_log.end(), X_re), X_end; X_it != X_end; ++X_it)
		Ra.push_back(std::strtod((*X_it)[1].str().c_str(), nullptr));
	return Ra;
}

} // namespace

// Each EM-REML line carries the restricted log-likelihood at the variances
// the step started from: EM never lowers it, and it stays below R's
// optimum, which the AI-REML iterations then reach.
TEST(NullModelIterations, EmRemlLinesLogTheRisingRestrictedLikelihood) {
	cModelRun         R({"h05"});
	NullModelSettings X_set;
	X_set.X_fit.N_emCount = 6;
	auto        X_m       = R.make(X_set, 1);
	std::string S_log     = runLogged(*X_m);
	std::vector<double> Ra_logL =
	    numbersAfter(S_log, "EM_REML\\S* \\(sig2\\) [^ ]+ \\(sig2g\\) [^ ]+ \\(logL\\) ([^ ]+) \\(tV\\) [^ \\n]+\\n");
	ASSERT_EQ(Ra_logL.size(), 5u) << S_log;
	double R_opt = R.F.Ref("reml.h05.logL");
	for (size_t k = 0; k < Ra_logL.size(); k++) {
		EXPECT_LE(Ra_logL[k], R_opt + 1e-6) << k;
		if (k) { EXPECT_GE(Ra_logL[k], Ra_logL[k - 1] - 1e-6 * std::fabs(R_opt)) << k; }
	}
	// %g keeps six digits: the first line lies measurably below the optimum.
	EXPECT_LT(Ra_logL[0], R_opt - 1e-3);
	ASSERT_NE(S_log.find("AI_REML"), std::string::npos);
	EXPECT_EQ(S_log.find("(logL)", S_log.find("AI_REML")), std::string::npos) << "AI-REML lines carry no logL";
	EXPECT_NEAR(X_m->getEstimate(0)[2], R_opt, 1e-6);

	// A silent model logs neither the start nor the iterations.
	auto X_quiet = R.make(X_set, 1);
	X_quiet->setSilent(true);
	std::string S_quiet = runLogged(*X_quiet);
	EXPECT_EQ(S_quiet.find("sig2 ["), std::string::npos) << S_quiet;
	EXPECT_EQ(S_quiet.find("(sig2)"), std::string::npos) << S_quiet;
	EXPECT_EQ(X_quiet->getEstimate(0)[1], X_m->getEstimate(0)[1]);
}

// NR-ML accepts 29 updates and fails on the 30th, --nostop or not; AI-REML
// makes 30 and, under --nostop, runs to its long cap.
TEST(NullModelIterations, UpdateCaps) {
	const cPolyFixture&  F = cPolyFixture::get();
	const cRotatedModel& M = model(KIN_GRM);
	std::vector<double>  yRot;
	PolygenicData        X_d = M.data(F.pheno("h05"), yRot);
	struct {
		bool     B_reml, B_noStop;
		uint32_t N_updates;
	} Xa_case[] = {{false, false, 30}, {false, true, 30}, {true, false, 30}, {true, true, 40}};
	for (const auto& C : Xa_case) {
		SCOPED_TRACE(std::string(C.B_reml ? "REML" : "ML") + (C.B_noStop ? " --nostop" : ""));
		PolygenicSettings X_set;
		X_set.B_reml          = C.B_reml;
		X_set.B_noStop        = C.B_noStop;
		X_set.N_maxIterNoStop = 40;
		X_set.R_aiThr = X_set.R_nrThr = 0.0; // no change meets it
		PolygenicFit X = fitIterative(X_d, 0.5, 0.5, X_set);
		EXPECT_EQ(X.X_failure, POLYFAIL_NOT_CONVERGED);
		EXPECT_EQ(X.N_updates, C.N_updates);
		// Every update made is in the trace, the failing one included.
		EXPECT_EQ(X.Xa_trace.size(), X.N_emSteps + X.N_updates);
	}
	// With its threshold, NR-ML converges well within its cap.
	PolygenicSettings X_ml;
	X_ml.B_reml    = false;
	PolygenicFit X = fitIterative(X_d, 0.5, 0.5, X_ml);
	ASSERT_TRUE(X.ok());
	EXPECT_LT(X.N_updates, 29u);
	EXPECT_LT(relDiff(X.R_sig2g, F.Ref("ml.h05.sig2g")), 1e-4);
}

// Phenotype h00's iterative fit fails and h05's succeeds: the spectral
// search then gives both records and both fixed effects, while h05 keeps
// the fixed fit and BLUP of its iterative fit.
TEST(NullModelSpectralRefit, OneFailedPhenotypeMovesEveryRecordToTheSearch) {
	cModelRun         R({"h05", "h00"});
	NullModelSettings X_set;
	auto              X_two = R.make(X_set, 2);
	std::string       S_log = runLogged(*X_two);
	ASSERT_FALSE(X_two->anyFailed());
	EXPECT_TRUE(X_two->isSpectral()) << "the BLUP file is SD.blup";
	EXPECT_NE(S_log.find("[2]th phenotype failed to converge"), std::string::npos) << S_log;
	EXPECT_EQ(S_log.find("[1]th phenotype failed to converge"), std::string::npos) << S_log;

	cModelRun X_alone({"h05"});
	auto      X_one = X_alone.make(X_set, 1);
	runLogged(*X_one);
	ASSERT_FALSE(X_one->isSpectral()) << "h05 alone is fitted by AI-REML";

	const char* Sa_case[] = {"h05", "h00"};
	for (uint32_t j = 0; j < 2; j++) {
		SCOPED_TRACE(Sa_case[j]);
		PolygenicFit X_sd = fitSpectral(X_two->rotatedData(j), X_set.X_fit);
		ASSERT_TRUE(X_sd.ok());
		EXPECT_EQ(X_two->getEstimate(j)[0], X_sd.R_sig2);
		EXPECT_EQ(X_two->getEstimate(j)[1], X_sd.R_sig2g);
		EXPECT_EQ(X_two->getEstimate(j)[2], X_sd.R_logL);
		for (uint32_t k = 0; k < R.F.p; k++) EXPECT_EQ(X_two->getBeta(j)[k], X_sd.Ra_beta[k]) << k;
		// Both methods reach R's optimum.
		EXPECT_LT(relDiff(X_two->getEstimate(j)[1], R.F.Ref(std::string("reml.") + Sa_case[j] + ".sig2g")), 1e-6);
	}
	for (uint32_t i = 0; i < R.F.n; i++) {
		ASSERT_EQ(X_two->getBlup(0)[i], X_one->getBlup(0)[i]) << i;
		ASSERT_EQ(X_two->getFixedFit(0)[i], X_one->getFixedFit(0)[i]) << i;
	}
	// The failed phenotype's rows come from the search's variances.
	std::vector<double> Ra_b, Ra_f, Ra_g, yRot;
	ASSERT_TRUE(polygenicPrediction(R.M.data(R.F.pheno("h00"), yRot), R.M.E.U.R, R.F.X.R, X_two->getEstimate(1)[0],
	                                X_two->getEstimate(1)[1], Ra_b, Ra_f, Ra_g));
	for (uint32_t i = 0; i < R.F.n; i++) EXPECT_NEAR(X_two->getBlup(1)[i], Ra_g[i], 1e-12) << i;

	// With every iterative fit succeeding, nothing is refitted.
	cModelRun X_ok({"h05", "h08"});
	auto      X_both = X_ok.make(X_set, 2);
	runLogged(*X_both);
	EXPECT_FALSE(X_both->isSpectral());
	EXPECT_EQ(X_both->getEstimate(0)[1], X_one->getEstimate(0)[1]);
}

// The one-phenotype form is the matrix form with one row; its samples must
// agree between X, y and K.
TEST(NullModelOnePhenotype, EqualsTheMatrixFormAndChecksItsSizes) {
	cModelRun         R({"h08"});
	NullModelSettings X_set;
	auto              X_mat = R.make(X_set, 1);
	runLogged(*X_mat);
	cVector X_y(R.Y[0], R.F.n, true);
	EigenRotation X_U(R.M.E.U.R, R.F.n);
	cEmAiAnalysisV2 X_vec(nullptr, R.F.X.R, R.F.p, R.F.n, X_y, R.M.K.R, R.F.n, R.Ba_mask.data(), X_U, R.M.E.Ra_val,
	                      X_set);
	EXPECT_EQ(X_vec.sizePheno(), 1u);
	runLogged(X_vec);
	ASSERT_FALSE(X_vec.anyFailed());
	for (uint32_t r = 0; r < 3; r++) EXPECT_EQ(X_vec.getEstimate(0)[r], X_mat->getEstimate(0)[r]) << r;
	for (uint32_t i = 0; i < R.F.n; i++) ASSERT_EQ(X_vec.getBlup(0)[i], X_mat->getBlup(0)[i]) << i;

	GTEST_FLAG_SET(death_test_style, "fast");
	cVector X_short(R.Y[0], R.F.n - 1, true);
	struct {
		uint32_t       N_xCol, N_kRow;
		const cVector* Xp_y;
	} Xa_bad[] = {{R.F.n - 1, R.F.n, &X_y}, {R.F.n, R.F.n - 1, &X_y}, {R.F.n, R.F.n, &X_short}};
	for (const auto& B : Xa_bad)
		EXPECT_EXIT(cEmAiAnalysisV2(nullptr, R.F.X.R, R.F.p, B.N_xCol, *B.Xp_y, R.M.K.R, B.N_kRow, R.Ba_mask.data(), X_U,
		                            R.M.E.Ra_val, X_set),
		            ::testing::ExitedWithCode(1), "cEmAiAnalysisV2.*Dimension of given matrices is unmatched");
}

namespace {

// The pieces of the fixture's model of one phenotype as the AI-REML form
// takes them.
struct cParts {
	std::vector<double> yRot, xx, xy;
	AiRemlParts         X;
	cParts(const cRotatedModel& M, const std::vector<double>& y) {
		const cPolyFixture& F = cPolyFixture::get();
		yRot                  = rotateVector(M.E.U.R, M.n, y.data());
		xx.assign(F.p * F.p, 0.0);
		xy.assign(F.p, 0.0);
		for (uint32_t k = 0; k < F.p; k++)
			for (uint32_t i = 0; i < F.n; i++) {
				xy[k] += F.X[k][i] * y[i];
				for (uint32_t l = 0; l < F.p; l++) xx[k * F.p + l] += F.X[k][i] * F.X[l][i];
			}
		X.N_sample  = F.n;
		X.N_fixed   = F.p;
		X.Ra_lambda = M.E.Ra_val;
		X.Ra_xRot   = M.XRot.R;
		X.Ra_yRot   = yRot.data();
		X.Ra_xx     = xx.data();
		X.Ra_xy     = xy.data();
	}
};

} // namespace

// The AI-REML form on (sig2g, delta) reaches R's direct REML optimum (the
// restricted likelihood maximised in sample space) from the moment start
// and from other starts near it; the twins' relatedness has
// zero eigenvalues.  From a start far off its delta updates can oscillate:
// it then fails at its cap rather than report a point that is no optimum.
TEST(NullModelAiRemlParts, ReachesTheDirectRemlOptimum) {
	const cPolyFixture& F = cPolyFixture::get();
	for (const char* S_case : {"h02", "h05", "h08", "twins"}) {
		const cRotatedModel& M = model(std::string(S_case) == "twins" ? KIN_TWINS : KIN_GRM);
		cParts               P(M, F.pheno(S_case));
		PolygenicStart       X_st;
		ASSERT_TRUE(momentStart(M.K.R, F.pheno(S_case).data(), F.X.R, F.n, F.p, true, X_st));
		struct {
			double R_sig2g, R_delta;
		} Xa_start[] = {{X_st.R_sig2g, X_st.R_sig2 / X_st.R_sig2g},
		                {2.0 * X_st.R_sig2g, X_st.R_sig2 / X_st.R_sig2g / 2.0},
		                {1.5 * X_st.R_sig2g, 1.5 * X_st.R_sig2 / X_st.R_sig2g}};
		std::string S = std::string("reml.") + S_case + ".";
		for (const auto& T : Xa_start) {
			SCOPED_TRACE(std::string(S_case) + " from " + std::to_string(T.R_sig2g) + ", " + std::to_string(T.R_delta));
			PolygenicFit X = aiRemlFromParts(P.X, T.R_sig2g, T.R_delta, PolygenicSettings());
			ASSERT_TRUE(X.ok()) << (int)X.X_failure;
			EXPECT_LT(relDiff(X.R_sig2, F.Ref(S + "sig2")), 1e-6);
			EXPECT_LT(relDiff(X.R_sig2g, F.Ref(S + "sig2g")), 1e-6);
			EXPECT_NEAR(X.R_logL, F.Ref(S + "logL"), 1e-6);
			for (uint32_t k = 0; k < F.p; k++) EXPECT_NEAR(X.Ra_beta[k], F.Ref(S + "beta" + std::to_string(k)), 1e-6);
			EXPECT_LE(X.N_updates, 30u);
		}
	}
}

TEST(NullModelAiRemlParts, CapsInputsAndTheObjectsRows) {
	const cPolyFixture&  F = cPolyFixture::get();
	const cRotatedModel& M = model(KIN_GRM);
	cParts               P(M, F.pheno("h05"));
	PolygenicSettings    X_set;
	X_set.R_aiThr  = 0.0;
	PolygenicFit X = aiRemlFromParts(P.X, 0.4, 1.0, X_set);
	EXPECT_EQ(X.X_failure, POLYFAIL_NOT_CONVERGED);
	EXPECT_EQ(X.N_updates, 30u);
	X_set.B_noStop        = true;
	X_set.N_maxIterNoStop = 45;
	EXPECT_EQ(aiRemlFromParts(P.X, 0.4, 1.0, X_set).N_updates, 45u);
	EXPECT_EQ(aiRemlFromParts(P.X, 0.03, 20.0, PolygenicSettings()).X_failure, POLYFAIL_NOT_CONVERGED);
	EXPECT_EQ(aiRemlFromParts(P.X, 0.0, 1.0, PolygenicSettings()).X_failure, POLYFAIL_INPUT);
	EXPECT_EQ(aiRemlFromParts(P.X, 0.4, NAN, PolygenicSettings()).X_failure, POLYFAIL_INPUT);

	// Through the object: the rows equal those of the default fit.
	cModelRun         R({"h05"});
	NullModelSettings X_ms;
	auto              X_def = R.make(X_ms, 1);
	runLogged(*X_def);
	auto X_v2 = R.make(X_ms, 1);
	testing::internal::CaptureStderr();
	ASSERT_TRUE(X_v2->AI_REMLv2(0, P.X, 0.4, 1.0));
	std::string S_log = testing::internal::GetCapturedStderr();
	EXPECT_NE(S_log.find("AI_REMLv2"), std::string::npos);
	EXPECT_FALSE(X_v2->anyFailed());
	for (uint32_t r = 0; r < 3; r++)
		EXPECT_NEAR(X_v2->getEstimate(0)[r], X_def->getEstimate(0)[r], 1e-6 * std::fabs(X_def->getEstimate(0)[r])) << r;
	for (uint32_t i = 0; i < F.n; i++) EXPECT_NEAR(X_v2->getBlup(0)[i], X_def->getBlup(0)[i], 1e-6) << i;
	auto X_cap = R.make(X_ms, 1);
	testing::internal::CaptureStderr();
	EXPECT_FALSE(X_cap->AI_REMLv2(0, P.X, 0.0, 1.0));
	EXPECT_NE(testing::internal::GetCapturedStderr().find("[1]th phenotype failed to converge"), std::string::npos);
	EXPECT_TRUE(X_cap->anyFailed());
}

namespace {

// The sums of one Newton-Raphson update.
NrMlTerms nrTerms(double R_n, double R_a, double R_b, double R_c, double R_t1, double R_t2) {
	NrMlTerms X;
	X.R_n = R_n, X.R_a = R_a, X.R_b = R_b, X.R_c = R_c, X.R_t1 = R_t1, X.R_t2 = R_t2;
	return X;
}

} // namespace

// The Newton-Raphson update of the ML fit on (sig2g, delta), with s = sig2g:
// Hessian [E G; G F], E = n/(2s^2) - a/s^3, G = -b/(2s^2), F = t2/2 - c/s,
// gradient (-n/(2s) + a/(2s^2), b/(2s) - t1/2).  An exactly singular Hessian
// and one that is not a number leave the parameters alone and say why; a
// regular one gives theta - J^-1 g.
TEST(NullModelNewtonUpdate, SingularHessiansAndClosedFormSteps) {
	const double R_nan = std::numeric_limits<double>::quiet_NaN(), R_inf = std::numeric_limits<double>::infinity();
	struct {
		const char*       S_case;
		NrMlTerms         X_t;
		double            R_sig2g;
		ePolygenicFailure X_why;
	} Xa_refused[] = {
	    {"E = F = 1, G = -1", nrTerms(2, 0, 2, 0, 1, 2), 1.0, POLYFAIL_SINGULAR_INFO},
	    // Equal eigenvalues (H = I) and RSS = a = b = c: on the ridge of
	    // maxima s = RSS/n, E = F = G = -2; with s = 2, E = -1/2, G = -1, F = -2.
	    {"ridge of equal eigenvalues", nrTerms(4, 4, 4, 4, 4, 4), 1.0, POLYFAIL_SINGULAR_INFO},
	    {"the same ridge at sig2g 2", nrTerms(4, 8, 8, 8, 4, 4), 2.0, POLYFAIL_SINGULAR_INFO},
	    // Equal eigenvalues, the other root of the determinant: s = 3 RSS/n.
	    {"equal eigenvalues, s = 3 RSS/n", nrTerms(6, 2, 2, 2, 6, 6), 1.0, POLYFAIL_SINGULAR_INFO},
	    {"zero Hessian", nrTerms(2, 1, 0, 1, 1, 2), 1.0, POLYFAIL_SINGULAR_INFO},
	    {"zero first row", nrTerms(2, 1, 0, 0, 1, 2), 1.0, POLYFAIL_SINGULAR_INFO},
	    {"NaN quadratic form", nrTerms(4, R_nan, 4, 4, 4, 4), 1.0, POLYFAIL_NOT_A_NUMBER},
	    {"infinite trace", nrTerms(4, 1, 1, 1, 4, R_inf), 1.0, POLYFAIL_NOT_A_NUMBER},
	    // Only the gradient is NaN: the determinant is finite, the step is not.
	    {"NaN trace in the gradient", nrTerms(4, 3, 1, 1, R_nan, 4), 1.0, POLYFAIL_NOT_A_NUMBER},
	    // E = F = 2e200.
	    {"overflowing determinant", nrTerms(4, 0, 0, 0, 1, 4e200), 1e-100, POLYFAIL_NOT_A_NUMBER},
	};
	for (const auto& C : Xa_refused) {
		SCOPED_TRACE(C.S_case);
		double R_sig2g = C.R_sig2g, R_delta = 0.7;
		EXPECT_EQ(nrMlUpdate(C.X_t, R_sig2g, R_delta), C.X_why);
		EXPECT_EQ(R_sig2g, C.R_sig2g);
		EXPECT_EQ(R_delta, 0.7);
	}

	// s = 1: J = [-2 -1; -1 -3], g = (0.5, 1): J^-1 g = (-0.1, -0.3).
	// s = 2: J = [-1 -1; -1 -2], g = (0, 1): J^-1 g = (1, -1).
	// s = 0.5: J = [0 -0.5; -0.5 0], g = (-0.5, -1.25): J^-1 g = (2.5, 1).
	struct {
		NrMlTerms X_t;
		double    R_sig2g, R_newSig2g, R_dDelta;
	} Xa_step[] = {{nrTerms(2, 3, 2, 4, 0, 2), 1.0, 1.1, 0.3},
	               {nrTerms(8, 16, 8, 6, 2, 2), 2.0, 1.0, 1.0},
	               {nrTerms(1, 0.25, 0.25, 0.5, 3, 2), 0.5, -2.0, -1.0}};
	for (size_t k = 0; k < sizeof(Xa_step) / sizeof(Xa_step[0]); k++) {
		SCOPED_TRACE(k);
		double R_sig2g = Xa_step[k].R_sig2g, R_delta = 0.75;
		ASSERT_EQ(nrMlUpdate(Xa_step[k].X_t, R_sig2g, R_delta), POLYFAIL_NONE);
		EXPECT_DOUBLE_EQ(R_sig2g, Xa_step[k].R_newSig2g);
		EXPECT_DOUBLE_EQ(R_delta, 0.75 + Xa_step[k].R_dDelta);
	}
}

// The first update from a given start equals the Newton step on (sig2g,
// delta) that make_newton_steps.R takes densely in sample space, with the
// analytic derivatives checked there against differences of the
// likelihood; the change it logs is the plain distance between the two
// points.  From these starts the fit then reaches R's ML optimum, except
// that an update leaving the parameter space is still the step, and fails
// the fit.
TEST(NullModelNewtonUpdate, FirstUpdateIsTheDenseNewtonStep) {
	const cPolyFixture& F = cPolyFixture::get();
	PolygenicSettings   X_set;
	X_set.B_reml    = false;
	X_set.N_emCount = 0;
	size_t N_rows = 0, N_left = 0;
	for (const std::string& S_line : readLines("newton_steps.tsv")) {
		std::istringstream X_s(S_line);
		std::string        S_case, S_kin;
		double             R_sig2g, R_delta, R_newSig2g, R_newDelta;
		ASSERT_TRUE(X_s >> S_case >> S_kin >> R_sig2g >> R_delta >> R_newSig2g >> R_newDelta) << S_line;
		SCOPED_TRACE(S_line);
		std::vector<double> yRot;
		PolygenicData       X_d = model(S_kin == "twins" ? KIN_TWINS : KIN_GRM).data(F.pheno(S_case), yRot);
		PolygenicFit        X   = fitIterative(X_d, R_delta * R_sig2g, R_sig2g, X_set);
		ASSERT_GE(X.Xa_trace.size(), 1u);
		EXPECT_EQ(X.N_emSteps, 0u);
		const PolygenicStep& X_first = X.Xa_trace[0];
		EXPECT_FALSE(X_first.B_em);
		EXPECT_LT(relDiff(X_first.R_sig2g, R_newSig2g), 1e-9);
		EXPECT_LT(relDiff(X_first.R_sig2, R_newSig2g * R_newDelta), 1e-9);
		EXPECT_LT(relDiff(X_first.R_change, std::hypot(R_newDelta - R_delta, R_newSig2g - R_sig2g)), 1e-9);
		N_rows++;
		if (R_newSig2g <= 0.0 || R_newDelta <= 0.0) {
			N_left++;
			EXPECT_EQ(X.X_failure, POLYFAIL_LEFT_SPACE);
			EXPECT_EQ(X.Xa_trace.size(), 1u);
			continue;
		}
		ASSERT_TRUE(X.ok()) << (int)X.X_failure;
		std::string S = "ml." + S_case + ".";
		EXPECT_LT(relDiff(X.R_sig2g, F.Ref(S + "sig2g")), 1e-6);
		EXPECT_LT(relDiff(X.R_sig2, F.Ref(S + "sig2")), 1e-6);
		EXPECT_NEAR(X.R_logL, F.Ref(S + "logL"), 1e-6);
		for (uint32_t k = 0; k < F.p; k++) EXPECT_NEAR(X.Ra_beta[k], F.Ref(S + "beta" + std::to_string(k)), 1e-6);
	}
	EXPECT_EQ(N_rows, 7u);
	EXPECT_EQ(N_left, 1u);
}

// The iteration stops at the first update that moves (sig2g, delta) by less
// than 1e-5, however large the variances: with the phenotype in units 10^4
// times smaller, sig2g is 10^8 times larger and the stop waits for the same
// plain change (a relative change would stop one update earlier, at a move
// of about 0.07).  The optimum scales accordingly.
TEST(NullModelNewtonUpdate, StopsOnThePlainChange) {
	const cPolyFixture&  F = cPolyFixture::get();
	const cRotatedModel& M = model(KIN_GRM);
	PolygenicSettings    X_set;
	X_set.B_reml = false;
	for (double R_scale : {1.0, 1e4}) {
		SCOPED_TRACE(R_scale);
		std::vector<double> y = F.pheno("h05"), yRot;
		for (double& R_v : y) R_v *= R_scale;
		PolygenicData  X_d = M.data(y, yRot);
		PolygenicStart X_st;
		ASSERT_TRUE(momentStart(M.K.R, y.data(), F.X.R, F.n, F.p, false, X_st));
		PolygenicFit X = fitIterative(X_d, X_st.R_sig2, X_st.R_sig2g, X_set);
		ASSERT_TRUE(X.ok()) << (int)X.X_failure;
		ASSERT_EQ(X.Xa_trace.size(), X.N_emSteps + X.N_updates);
		for (size_t k = X.N_emSteps; k + 1 < X.Xa_trace.size(); k++) EXPECT_GE(X.Xa_trace[k].R_change, 1e-5) << k;
		EXPECT_LT(X.Xa_trace.back().R_change, 1e-5);
		double R_s2 = R_scale * R_scale;
		EXPECT_LT(relDiff(X.R_sig2g, R_s2 * F.Ref("ml.h05.sig2g")), 1e-6);
		EXPECT_LT(relDiff(X.R_sig2, R_s2 * F.Ref("ml.h05.sig2")), 1e-6);
		EXPECT_LT(relDiff(X.R_delta, F.Ref("ml.h05.delta")), 1e-6);
		EXPECT_EQ(X.Xa_trace.back().R_sig2g, X.R_sig2g);
	}
}

namespace {

// Four samples, an intercept, and a relatedness whose eigenvalues all equal
// lambda (U = I): only sig2 + lambda sig2g is identified, and the ML
// likelihood has a ridge of maxima where it equals RSS/n.  The numbers are
// chosen so that every sum is exact in binary: on the ridge the EM-ML steps
// stay where they are and the Newton Hessian on (sig2g, delta) is exactly
// singular.
struct cEqualEigenvalues {
	std::vector<double> Ra_lambda, y, Ra_one;
	double*             Ra_x;
	cEqualEigenvalues(double R_l, double R_high)
	    : Ra_lambda(4, R_l), y{R_high, 0, R_high, 0}, Ra_one(4, 1.0), Ra_x(Ra_one.data()) {}
	PolygenicData data() {
		PolygenicData X_d;
		X_d.N_sample = 4, X_d.N_fixed = 1, X_d.Ra_lambda = Ra_lambda.data(), X_d.Ra_xRot = &Ra_x;
		X_d.Ra_yRot = y.data();
		return X_d;
	}
};

} // namespace

// On the ridge the iterative ML fit ends at its first Newton update with the
// singular-information failure, after EM steps that do not move; the whole
// rule then fits by the spectral search, which finds a point of the ridge.
TEST(NullModelNewtonUpdate, RidgeOfEqualEigenvaluesMakesTheHessianExactlySingular) {
	// (lambda, y's high value, sig2, sig2g): RSS = y_high^2 and sig2 + lambda sig2g = RSS / 4.
	struct {
		double R_lambda, R_high, R_sig2, R_sig2g;
	} Xa_case[] = {{0.5, 2, 0.5, 1}, {0.5, 4, 2, 4}, {2, 2, 0.5, 0.25}};
	PolygenicSettings X_ml;
	X_ml.B_reml = false;
	for (const auto& C : Xa_case) {
		SCOPED_TRACE(C.R_lambda);
		cEqualEigenvalues D(C.R_lambda, C.R_high);
		PolygenicData     X_d = D.data();
		PolygenicFit      X   = fitIterative(X_d, C.R_sig2, C.R_sig2g, X_ml);
		EXPECT_EQ(X.X_failure, POLYFAIL_SINGULAR_INFO);
		EXPECT_EQ(X.N_emSteps, X_ml.N_emCount);
		EXPECT_EQ(X.N_updates, 0u);
		ASSERT_EQ(X.Xa_trace.size(), (size_t)X_ml.N_emCount);
		for (const PolygenicStep& X_em : X.Xa_trace) {
			EXPECT_EQ(X_em.R_sig2, C.R_sig2);
			EXPECT_EQ(X_em.R_sig2g, C.R_sig2g);
		}
		PolygenicStart X_st;
		X_st.R_sig2 = C.R_sig2, X_st.R_sig2g = C.R_sig2g;
		PolygenicFit X_all = fitPolygenic(X_d, X_st, X_ml);
		ASSERT_TRUE(X_all.ok());
		EXPECT_EQ(X_all.X_method, POLY_SPECTRAL);
		EXPECT_EQ(X_all.X_iterFailure, POLYFAIL_SINGULAR_INFO);
		EXPECT_NEAR(X_all.R_sig2 + C.R_lambda * X_all.R_sig2g, C.R_high * C.R_high / 4.0, 1e-12);
	}
}

namespace {

// The fixture's design and phenotype h05 with the relatedness 2I: every
// eigenvalue is 2, so only sig2 + 2 sig2g is identified and, 2 being a power
// of two, the AI matrix of every REML update is exactly singular.
struct cDoubledIdentity {
	const cPolyFixture&  F = cPolyFixture::get();
	cOwned               K, U;
	std::vector<double>  Ra_lambda;
	std::vector<uint8_t> Ba_mask;
	cDoubledIdentity()
	    : K(_sseMatrix(F.n, F.n), F.n), U(_sseMatrix(F.n, F.n), F.n), Ra_lambda(F.n, 2.0), Ba_mask(F.n, 0) {
		for (uint32_t i = 0; i < F.n; i++)
			for (uint32_t k = 0; k < F.n; k++) K[i][k] = 2.0 * (U[i][k] = (i == k));
	}
	PolygenicData data(const std::vector<double>& y) const {
		PolygenicData X_d;
		X_d.N_sample = F.n, X_d.N_fixed = F.p, X_d.Ra_lambda = Ra_lambda.data(), X_d.Ra_xRot = F.X.R;
		X_d.Ra_yRot = y.data();
		return X_d;
	}
};

} // namespace

// A relatedness with one eigenvalue repeated n times (1 or 2) ends AI-REML
// at its first update with the singular-information failure.
TEST(NullModelAiReml, EqualEigenvaluesMakeTheAiMatrixExactlySingular) {
	cDoubledIdentity    D;
	std::vector<double> Ra_one(D.F.n, 1.0);
	for (const double* Ra_l : {Ra_one.data(), D.Ra_lambda.data()}) {
		SCOPED_TRACE(Ra_l[0]);
		PolygenicData X_d = D.data(D.F.pheno("h05"));
		X_d.Ra_lambda     = Ra_l;
		PolygenicFit X_ai = fitIterative(X_d, 0.4, 0.3, PolygenicSettings());
		EXPECT_EQ(X_ai.X_failure, POLYFAIL_SINGULAR_INFO);
		EXPECT_EQ(X_ai.N_updates, 0u);
	}
}

// Through the model object, a singular AI matrix is logged as the
// phenotype's failure right after the last iteration line, and without the
// NR-ML error line; the spectral search then fits the phenotype.
TEST(NullModelAiReml, SingularAiMatrixIsLoggedAsTheFailure) {
	cDoubledIdentity D;
	cOwned           Y(_sseMatrix(1, D.F.n), 1);
	std::copy(D.F.pheno("h05").begin(), D.F.pheno("h05").end(), Y[0]);
	const std::string S_lines =
	    logLabel("AI_REML", true) + "[1]th phenotype failed to converge... (the information matrix is singular)\n";
	NullModelSettings X_set;
	cEmAiAnalysisV2   X_m(nullptr, D.F.X.R, D.F.p, Y.R, 1, D.F.n, D.K.R, D.Ba_mask.data(), D.U.R, D.Ra_lambda.data(),
	                      X_set);
	std::string       S_log = runLogged(X_m);
	size_t            N_at  = S_log.find(S_lines);
	ASSERT_NE(N_at, std::string::npos) << S_log;
	EXPECT_EQ(S_log.rfind("(tV)", N_at), S_log.rfind("(tV)")) << S_log;
	EXPECT_EQ(S_log.find("not invertible"), std::string::npos) << S_log;
	EXPECT_EQ(S_log.find("phenotype failed"), S_log.rfind("phenotype failed")) << S_log;
	EXPECT_FALSE(X_m.anyFailed());
	EXPECT_TRUE(X_m.isSpectral());
}

// Through the model object under ML, the NR_ML lines are the Newton updates
// of the fit, "(sig2) sig2g' delta' (sig2g) sig2g' (tV) change", and the
// record is R's ML optimum.
TEST(NullModelIterations, NewtonLinesLogTheUpdatesOnSig2gAndDelta) {
	cModelRun         R({"h05"});
	NullModelSettings X_set;
	X_set.X_fit.B_reml = false;
	auto        X_m    = R.make(X_set, 1);
	std::string S_log  = runLogged(*X_m);
	ASSERT_FALSE(X_m->anyFailed());
	EXPECT_FALSE(X_m->isSpectral());

	PolygenicStart X_st;
	ASSERT_TRUE(momentStart(R.M.K.R, R.F.pheno("h05").data(), R.F.X.R, R.F.n, R.F.p, false, X_st));
	PolygenicFit X = fitIterative(X_m->rotatedData(0), X_st.R_sig2, X_st.R_sig2g, X_set.X_fit);
	ASSERT_TRUE(X.ok());
	std::regex X_re("NR_ML\\S* \\(sig2\\) ([^ ]+) \\(sig2g\\) ([^ ]+) \\(tV\\) ([^ \\n]+)\\n");
	std::vector<std::vector<double>> Ra_line;
	for (std::sregex_iterator X_it(S_log.begin(), S_log.end(), X_re), X_end; X_it != X_end; ++X_it) {
		Ra_line.emplace_back();
		for (size_t k = 1; k <= 3; k++) Ra_line.back().push_back(std::strtod((*X_it)[k].str().c_str(), nullptr));
	}
	ASSERT_EQ(Ra_line.size(), X.N_updates) << S_log;
	ASSERT_GE(X.N_updates, 2u);
	for (size_t k = 0; k < Ra_line.size(); k++) {
		const PolygenicStep& X_up = X.Xa_trace[X.N_emSteps + k];
		// %g keeps six digits.
		EXPECT_LT(relDiff(Ra_line[k][0], X_up.R_sig2), 1e-5) << k;
		EXPECT_LT(relDiff(Ra_line[k][1], X_up.R_sig2g), 1e-5) << k;
		EXPECT_LT(relDiff(Ra_line[k][2], X_up.R_change), 1e-5) << k;
	}
	// The first update starts where the last EM step ended.
	const PolygenicStep &X_em = X.Xa_trace[X.N_emSteps - 1], &X_up = X.Xa_trace[X.N_emSteps];
	EXPECT_LT(relDiff(X_up.R_change, std::hypot(X_up.R_sig2 / X_up.R_sig2g - X_em.R_sig2 / X_em.R_sig2g,
	                                            X_up.R_sig2g - X_em.R_sig2g)),
	          1e-9);
	EXPECT_LT(relDiff(X_m->getEstimate(0)[0], R.F.Ref("ml.h05.sig2")), 1e-6);
	EXPECT_LT(relDiff(X_m->getEstimate(0)[1], R.F.Ref("ml.h05.sig2g")), 1e-6);
	EXPECT_NEAR(X_m->getEstimate(0)[2], R.F.Ref("ml.h05.logL"), 1e-6);
}

// The lines closing a fit whose iterations failed: an exactly singular
// Newton-Raphson Hessian is named before the failure line under ML only.
class cOutcomeLog : public cEmAiAnalysisV2 {
public:
	using cEmAiAnalysisV2::cEmAiAnalysisV2;
	using cEmAiAnalysisV2::_logOutcome;
};

TEST(NullModelIterations, FailureLinesNameTheSingularNewtonHessianUnderMlOnly) {
	const std::string S_failed = "[2]th phenotype failed to converge... (the information matrix is singular)\n";
	struct Case {
		bool              B_reml;
		ePolygenicFailure X_why;
		std::string       S_expect;
	};
	const Case Xa_case[] = {
	    {false, POLYFAIL_SINGULAR_INFO,
	     logLabel("NR_ML", true) + "NR-ML error, not invertible II\n" + logLabel("NR_ML", true) + S_failed},
	    {true, POLYFAIL_SINGULAR_INFO, logLabel("AI_REML", true) + S_failed},
	    {false, POLYFAIL_NONE, ""},
	};
	cModelRun R({"h05", "h02"});
	for (const Case& C : Xa_case) {
		SCOPED_TRACE(C.B_reml);
		NullModelSettings X_set;
		X_set.X_fit.B_reml = C.B_reml;
		cOutcomeLog X_m(nullptr, R.F.X.R, R.F.p, R.Y.R, 2, R.F.n, R.M.K.R, R.Ba_mask.data(), R.M.E.U.R, R.M.E.Ra_val,
		                X_set);
		PolygenicFit X_fit;
		X_fit.X_method      = C.B_reml ? POLY_AI_REML : POLY_NR_ML;
		X_fit.X_iterFailure = C.X_why;
		X_fit.X_failure     = C.X_why;
		testing::internal::CaptureStderr();
		X_m._logOutcome(1, X_fit);
		EXPECT_EQ(testing::internal::GetCapturedStderr(), C.S_expect);
	}
}

}  // namespace TESSIR_TEST_FILE
