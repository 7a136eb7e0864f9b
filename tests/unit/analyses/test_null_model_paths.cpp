// The null-model object's paths beyond the default fit: the iteration log
// and caps of EM-REML, AI-REML and NR-ML, the spectral refit of every
// phenotype once one iterative fit has failed, and the one-phenotype form
// of the object.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "analyses/nullmodel/emai.h"
#include "analyses/nullmodel/polygenic.h"
#include "test_polygenic_fixture.h"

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
		if (k) EXPECT_GE(Ra_logL[k], Ra_logL[k - 1] - 1e-6 * std::fabs(R_opt)) << k;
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
