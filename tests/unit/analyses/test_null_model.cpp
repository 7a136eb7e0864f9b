// The rotation chosen per variant (sparse sums for rare variants, one
// product for the others) against the dense rotation and across thread
// counts; the null-model object on the fixture data, with estimates fed
// back (an independent fit's record included); and the eigen cache, which is
// reused only when it reproduces the relatedness.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "analyses/nullmodel/emai.h"
#include "analyses/nullmodel/polygenic.h"
#include "analyses/nullmodel/variant_score.h"
#include "dataset/test_dataset_fixture.h"
#include "test_console.h"
#include "test_layer_settings.h"
#include "test_polygenic_fixture.h"
#include "test_pool.h"
#include "linalg/decomp.h"
#include "test_temp_folder.h"

namespace TESSIR_TEST_FILE {

using namespace polyfix;

namespace {

ScoreNullModel nullModel(const std::string& S_case) {
	const cPolyFixture&  F = cPolyFixture::get();
	const cRotatedModel& M = model(KIN_GRM);
	std::vector<double>  yRot;
	PolygenicData        X_d = M.data(F.pheno(S_case), yRot);
	PolygenicStart       X_st;
	EXPECT_TRUE(momentStart(M.K.R, F.pheno(S_case).data(), F.X.R, F.n, F.p, true, X_st));
	PolygenicFit X_fit = fitPolygenic(X_d, X_st, PolygenicSettings());
	EXPECT_TRUE(X_fit.ok());
	ScoreNullModel X_null;
	EXPECT_TRUE(prepareScoreNull(X_d, X_fit.R_sig2, X_fit.R_sig2g, X_null));
	return X_null;
}

// Variants as the program's value matrix holds them: standardised genotypes
// (a non-carrier's value is -2p/sd, not 0), rare ones with 1 to 12 carriers,
// common ones, one constant row and one all-zero row.
struct cValueRows {
	uint32_t n = 0;
	cOwned   R;
	uint32_t N_rows = 0;
	cValueRows(uint32_t N_sample, uint32_t N_seed) : n(N_sample) {
		std::vector<std::vector<double>> Ra;
		uint32_t                         s = N_seed;
		auto next = [&]() { return (s = s * 1103515245u + 12345u) >> 8; };
		for (uint32_t v = 0; v < 48; v++) {
			bool                B_rare = v % 3 != 2;
			double              p      = B_rare ? 0.01 : 0.3;
			std::vector<double> g(n, 0.0);
			if (B_rare)
				for (uint32_t k = 0; k <= v % 12; k++) g[next() % n] += 1.0;
			else
				for (uint32_t i = 0; i < n; i++) g[i] = (next() % 100 < 30) + (next() % 100 < 30);
			double sd = std::sqrt(2.0 * p * (1.0 - p));
			for (uint32_t i = 0; i < n; i++) g[i] = (g[i] - 2.0 * p) / sd;
			if (v % 5 == 0) g[next() % n] = 0.0; // a missing value
			Ra.push_back(g);
		}
		Ra.push_back(std::vector<double>(n, 0.7));
		Ra.push_back(std::vector<double>(n, 0.0));
		N_rows = (uint32_t)Ra.size();
		R      = cOwned(_sseMatrix(N_rows, n), N_rows);
		for (uint32_t j = 0; j < N_rows; j++) std::copy(Ra[j].begin(), Ra[j].end(), R[j]);
	}
};

std::vector<VariantScore> scoreAll(const ScoreNullModel& X_null, const ScoreRotation& X_rot, double** Ra_rows,
                                   uint32_t N_rows) {
	std::vector<VariantScore> Xa(N_rows);
	scoreVariantBlock(X_null, X_rot, Ra_rows, N_rows, Xa.data());
	return Xa;
}

} // namespace

TEST(NullModelScore, SparseRotationOfRareVariantsMatchesTheProduct) {
	const cPolyFixture& F      = cPolyFixture::get();
	ScoreNullModel      X_null = nullModel("h05");
	double**            U      = model(KIN_GRM).E.U.R;
	cValueRows          X_v(F.n, 7);
	ScoreRotation       X_rot = makeScoreRotation(U, F.n);
	EXPECT_EQ(X_rot.N_sparseMax, F.n / 16);
	std::vector<VariantScore> Xa_dense(X_v.N_rows);
	scoreVariantBlock(X_null, U, X_v.R.R, X_v.N_rows, Xa_dense.data());
	std::vector<VariantScore> Xa = scoreAll(X_null, X_rot, X_v.R.R, X_v.N_rows);
	for (uint32_t j = 0; j + 2 < X_v.N_rows; j++) {
		ASSERT_FALSE(std::isnan(Xa_dense[j].R_stat)) << j;
		EXPECT_NEAR(Xa[j].R_stat, Xa_dense[j].R_stat, 1e-9 * (1.0 + Xa_dense[j].R_stat)) << j;
		EXPECT_NEAR(Xa[j].R_pval, Xa_dense[j].R_pval, 1e-9) << j;
	}
	// A constant row lies in the span of the intercept; an all-zero row is skipped.
	for (uint32_t j = X_v.N_rows - 2; j < X_v.N_rows; j++) {
		EXPECT_TRUE(std::isnan(Xa[j].R_stat)) << j;
		EXPECT_TRUE(std::isnan(Xa_dense[j].R_stat)) << j;
	}
	releaseScoreRotation(X_rot, F.n);
	EXPECT_EQ(X_rot.Ra_Ut, nullptr);
}

TEST(NullModelScore, RotationChoiceGivesTheSameBitsForEveryThreadCount) {
	const cPolyFixture& F      = cPolyFixture::get();
	ScoreNullModel      X_null = nullModel("h08");
	double**            U      = model(KIN_GRM).E.U.R;
	cValueRows          X_v(F.n, 11);
	ScoreRotation       X_rot    = makeScoreRotation(U, F.n);
	std::vector<VariantScore> Xa_one = scoreAll(X_null, X_rot, X_v.R.R, X_v.N_rows);
	cTestPool                 X_pool;
	X_pool.start(4);
	std::vector<VariantScore> Xa_four = scoreAll(X_null, X_rot, X_v.R.R, X_v.N_rows);
	X_pool.stop();
	for (uint32_t j = 0; j < X_v.N_rows; j++) {
		if (std::isnan(Xa_one[j].R_stat)) {
			EXPECT_TRUE(std::isnan(Xa_four[j].R_stat)) << j;
			continue;
		}
		EXPECT_EQ(Xa_one[j].R_stat, Xa_four[j].R_stat) << j;
		EXPECT_EQ(Xa_one[j].R_pval, Xa_four[j].R_pval) << j;
	}
	releaseScoreRotation(X_rot, F.n);
}

// --- the null-model object ------------------------------------------------------------

namespace {

struct cNullModelRun {
	const cPolyFixture&  F = cPolyFixture::get();
	const cRotatedModel& M = model(KIN_GRM);
	cOwned               Y;
	std::vector<uint8_t> Ba_mask;
	cNullModelRun(const std::vector<std::string>& Sa_case) : Y(_sseMatrix(Sa_case.size(), F.n), Sa_case.size()) {
		for (size_t j = 0; j < Sa_case.size(); j++) std::copy(F.pheno(Sa_case[j]).begin(), F.pheno(Sa_case[j]).end(), Y[j]);
		Ba_mask.assign(F.n, 0);
	}
	std::unique_ptr<cEmAiAnalysisV2> make(const NullModelSettings& X_set, uint32_t N_pheno) {
		return std::unique_ptr<cEmAiAnalysisV2>(new cEmAiAnalysisV2(nullptr, F.X.R, F.p, Y.R, N_pheno, F.n, M.K.R,
		                                                            Ba_mask.data(), M.E.U.R, M.E.Ra_val, X_set));
	}
};

// A pedigree relatedness over the fixture's samples: nuclear families of
// four (parents unrelated, 0.5 between parent and child and between the
// children), the last samples (at least 12) alone; and each sample's family.
struct cFamilyRelatedness {
	cOwned                K;
	std::vector<intptr_t> Na_key;
	uint32_t              N_blocks = 0;
	explicit cFamilyRelatedness(uint32_t n) : K(_sseMatrix(n, n), n), Na_key(n) {
		uint32_t N_inFamily = (n - 12) / 4 * 4;
		for (uint32_t i = 0; i < n; i++) Na_key[i] = i < N_inFamily ? (intptr_t)(i / 4) : (intptr_t)(n + i);
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j < n; j++)
				K[i][j] = i == j ? 1.0 : (Na_key[i] == Na_key[j] && !(i % 4 < 2 && j % 4 < 2)) ? 0.5 : 0.0;
		N_blocks = N_inFamily / 4 + (n - N_inFamily);
	}
};

// An estimate file of the records Ra_rec, with the row of the fit's fixed
// effects S_fixed when it is not empty (a file of an earlier version has none).
void writeEstimates(const std::string& S_path, const std::vector<std::vector<double>>& Ra_rec,
                    const std::string& S_fixed = std::string()) {
	static const char* Sa_row[] = {"sig2", "sig2g", "logL", "Var(sig2)", "Var(sig2g)", "h^2", "Var(h^2)",
	                               "Var(sig2+sig2g)"};
	std::ofstream X_out(S_path);
	X_out << "ESTNAME";
	for (size_t j = 0; j < Ra_rec.size(); j++) X_out << "\tP" << j;
	X_out << "\nESTMETHOD";
	for (size_t j = 0; j < Ra_rec.size(); j++) X_out << "\tREML";
	X_out << "\n";
	if (!S_fixed.empty()) {
		X_out << "FIXED_EFFECTS";
		for (size_t j = 0; j < Ra_rec.size(); j++) X_out << "\t" << S_fixed;
		X_out << "\n";
	}
	X_out.precision(17);
	for (size_t r = 0; r < Ra_rec[0].size(); r++) {
		if (r < 8)
			X_out << Sa_row[r];
		else
			X_out << (r % 2 ? "Var(beta_" : "beta_") << (r - 8) / 2 << (r % 2 ? ")" : "");
		for (const auto& Ra : Ra_rec) X_out << "\t" << Ra[r];
		X_out << "\n";
	}
}

} // namespace

TEST(NullModelObject, FitsEveryPhenotypeAndFeedsItsEstimatesBack) {
	cNullModelRun     R({"h05", "h02"});
	NullModelSettings X_set;
	auto              X_fit = R.make(X_set, 2);
	ASSERT_TRUE(X_fit->anyFailed());
	X_fit->run();
	ASSERT_FALSE(X_fit->anyFailed());
	X_fit->getEst();
	cReference Ref;
	EXPECT_NEAR(X_fit->getEstimate(0)[0], Ref("reml.h05.sig2"), 1e-6 * Ref("reml.h05.sig2"));
	EXPECT_NEAR(X_fit->getEstimate(0)[1], Ref("reml.h05.sig2g"), 1e-6 * Ref("reml.h05.sig2g"));
	EXPECT_NEAR(X_fit->getEstimate(1)[1], Ref("reml.h02.sig2g"), 1e-6 * Ref("reml.h02.sig2g"));

	// The records written and read back give the same fixed fits and BLUPs.
	std::string S_path = testRunFolder() + "/null_model_est.txt";
	writeEstimates(S_path, {std::vector<double>(X_fit->getEstimate(0), X_fit->getEstimate(0) + 8 + 2 * R.F.p),
	                        std::vector<double>(X_fit->getEstimate(1), X_fit->getEstimate(1) + 8 + 2 * R.F.p)});
	X_set.S_est        = S_path;
	X_set.Sa_estColumn = {"P0", "P1"};
	X_set.Sa_fixedName = fixedNames(R.F.p);
	auto X_back = R.make(X_set, 2);
	EXPECT_FALSE(X_back->anyFailed());
	for (uint32_t j = 0; j < 2; j++)
		for (uint32_t i = 0; i < R.F.n; i++) {
			EXPECT_NEAR(X_back->getBlup(j)[i], X_fit->getBlup(j)[i], 1e-9) << j << " " << i;
			EXPECT_NEAR(X_back->getFixedFit(j)[i], X_fit->getFixedFit(j)[i], 1e-9) << j << " " << i;
		}
	std::remove(S_path.c_str());
}

// The eigenvectors of a family-by-family decomposition kept by block rotate
// as the n x n matrix of them does, and the model fitted on them is the
// model fitted on that matrix.
TEST(NullModelObject, FamilyBlocksRotateAsTheirMatrix) {
	const cPolyFixture& F = cPolyFixture::get();
	uint32_t            n = F.n;
	cFamilyRelatedness  X_rel(n);
	FamilyEigenvectors  X_blocks;
	latest::cOwnedVec   Ra_val(famEIGENDECOMPOSITION(X_rel.K.R, n, X_rel.Na_key.data(), &X_blocks));
	cOwned              U(X_blocks.rows(), n);
	// Every row of the n x n matrix belongs to exactly one block.
	std::vector<int> Na_seen(n, 0);
	for (const auto& X_b : X_blocks.Xa_block)
		for (uint32_t r : X_b.Na_row) Na_seen[r]++;
	for (uint32_t r = 0; r < n; r++) ASSERT_EQ(Na_seen[r], 1) << r;
	EXPECT_EQ(X_blocks.Xa_block.size(), (size_t)X_rel.N_blocks);

	EigenRotation X_dense(U.R, n), X_family(X_blocks);
	cOwned        A(rotateRows(X_dense, F.X.R, F.p), F.p), B(rotateRows(X_family, F.X.R, F.p), F.p);
	std::vector<double> Ra_back = rotateBack(X_dense, F.pheno("h05").data());
	std::vector<double> Ra_fam  = rotateBack(X_family, F.pheno("h05").data());
	for (uint32_t i = 0; i < n; i++) {
		for (uint32_t k = 0; k < F.p; k++) ASSERT_NEAR(A[k][i], B[k][i], 1e-12) << k << " " << i;
		ASSERT_NEAR(Ra_back[i], Ra_fam[i], 1e-12) << i;
	}

	cOwned               Y(_sseMatrix(1, n), 1);
	std::vector<uint8_t> Ba_mask(n, 0);
	std::copy(F.pheno("h05").begin(), F.pheno("h05").end(), Y[0]);
	NullModelSettings X_set;
	std::unique_ptr<cEmAiAnalysisV2> X_a(
	    new cEmAiAnalysisV2(nullptr, F.X.R, F.p, Y.R, 1, n, X_rel.K.R, Ba_mask.data(), U.R, Ra_val.P, X_set));
	std::unique_ptr<cEmAiAnalysisV2> X_b(
	    new cEmAiAnalysisV2(nullptr, F.X.R, F.p, Y.R, 1, n, X_rel.K.R, Ba_mask.data(), X_family, Ra_val.P, X_set));
	testing::internal::CaptureStderr();
	X_a->run();
	X_b->run();
	testing::internal::GetCapturedStderr();
	ASSERT_FALSE(X_a->anyFailed());
	ASSERT_FALSE(X_b->anyFailed());
	EXPECT_GT(X_a->getEstimate(0)[1], 0.0) << "a polygenic part, so the BLUPs go through the rotation";
	for (uint32_t r = 0; r < 3; r++)
		EXPECT_NEAR(X_b->getEstimate(0)[r], X_a->getEstimate(0)[r], 1e-9 * std::fabs(X_a->getEstimate(0)[r])) << r;
	for (uint32_t i = 0; i < n; i++) {
		EXPECT_NEAR(X_b->getBlup(0)[i], X_a->getBlup(0)[i], 1e-9) << i;
		EXPECT_NEAR(X_b->getFixedFit(0)[i], X_a->getFixedFit(0)[i], 1e-9) << i;
	}
}

// The record of an independent fit (sig2g = 0) read back: least squares and
// a BLUP of zero, not a division by zero.
TEST(NullModelObject, IndependentEstimatesGiveLeastSquaresAndNoBlup) {
	cNullModelRun       R({"h05"});
	const cPolyFixture& F = R.F;
	cReference          Ref;
	std::vector<double> Ra_rec(8 + 2 * F.p, 0.0);
	Ra_rec[0] = Ref("ols.h05.sig2");
	for (uint32_t k = 0; k < F.p; k++) Ra_rec[8 + 2 * k] = Ref("ols.h05.beta" + std::to_string(k));
	std::string S_path = testRunFolder() + "/null_model_est0.txt";
	writeEstimates(S_path, {Ra_rec});
	NullModelSettings X_set;
	X_set.S_est        = S_path;
	X_set.Sa_estColumn = {"P0"};
	X_set.Sa_fixedName = fixedNames(F.p);
	auto X_m           = R.make(X_set, 1);
	for (uint32_t i = 0; i < F.n; i++) {
		double R_fit = 0.0;
		for (uint32_t k = 0; k < F.p; k++) R_fit += F.X[k][i] * Ref("ols.h05.beta" + std::to_string(k));
		EXPECT_NEAR(X_m->getFixedFit(0)[i], R_fit, 1e-9) << i;
		EXPECT_EQ(X_m->getBlup(0)[i], 0.0) << i;
	}
	std::remove(S_path.c_str());
}

// The fixed effects of an estimate file against those its variances give on
// the model's samples: a file of an earlier version (no record of the fit's
// fixed effects) is taken when they agree and refused when they do not (it
// was fitted with other covariates or on other samples); a file that records
// the run's fixed effects is taken with a WARNING when they do not agree.
TEST(NullModelObject, LoadedFixedEffectsAreCheckedAgainstTheRun) {
	cNullModelRun     R({"h05"});
	NullModelSettings X_set;
	auto              X_fit = R.make(X_set, 1);
	X_fit->run();
	ASSERT_FALSE(X_fit->anyFailed());
	X_fit->getEst();
	const double*       Ra_own = X_fit->getEstimate(0);
	std::vector<double> Ra_rec(Ra_own, Ra_own + 8 + 2 * R.F.p);
	std::vector<double> Ra_other = Ra_rec;
	Ra_other[8 + 2] = 123.0; // beta_1
	std::string S_path = testRunFolder() + "/null_model_beta.txt";
	X_set.S_est        = S_path;
	X_set.Sa_estColumn = {"P0"};
	X_set.Sa_fixedName = fixedNames(R.F.p);
	const std::string S_record = fixedEffectRecord(X_set.Sa_fixedName);

	struct BetaCase {
		const char*                S_name;
		const std::vector<double>* Rp_rec;
		bool                       B_recorded;
		const char*                S_halt; // null: loads
		const char*                S_warn; // null: no WARNING
	} Xa_case[] = {
	    {"old file, own betas", &Ra_rec, false, nullptr, nullptr},
	    {"old file, other betas", &Ra_other, false,
	     "does not record the fixed effects of its fit \\(a file of an earlier version\\), and its beta_1 of "
	     "phenotype \\[\\], \\[123\\], is not the \\[.*\\] that its sig2 and sig2g give with this run's fixed "
	     "effects \\[intercept,C1.*\\]: it was fitted with other covariates, on other samples or with another relatedness",
	     nullptr},
	    {"recorded, own betas", &Ra_rec, true, nullptr, nullptr},
	    {"recorded, other betas", &Ra_other, true, nullptr,
	     "are not those that its sig2 and sig2g give on this run's samples (beta_1 [123], here ["},
	};
	for (const BetaCase& X : Xa_case) {
		SCOPED_TRACE(X.S_name);
		writeEstimates(S_path, {*X.Rp_rec}, X.B_recorded ? S_record : std::string());
		if (X.S_halt) {
			EXPECT_EXIT(R.make(X_set, 1), ::testing::ExitedWithCode(1), X.S_halt);
			continue;
		}
		testing::internal::CaptureStderr();
		auto        X_back = R.make(X_set, 1);
		std::string S_log  = testing::internal::GetCapturedStderr();
		EXPECT_EQ(S_log.find("WARNING") != std::string::npos, X.S_warn != nullptr) << S_log;
		if (X.S_warn) { EXPECT_NE(S_log.find(X.S_warn), std::string::npos) << S_log; }
		// The fixed fit is always the one the variances give on these samples.
		for (uint32_t i = 0; i < R.F.n; i++) EXPECT_NEAR(X_back->getFixedFit(0)[i], X_fit->getFixedFit(0)[i], 1e-9) << i;
	}
	std::remove(S_path.c_str());
}

// An iterative fit that fails (here: one update allowed) falls back to the
// spectral search, which reaches the REML optimum and marks the model
// spectral; under --nospecdcmp the phenotype keeps its moment start, with a
// NaN log-likelihood and the BLUP of those values.
TEST(NullModelObject, FailedIterativeFitFallsBackOrKeepsItsStart) {
	cNullModelRun     R({"h05"});
	cReference        Ref;
	NullModelSettings X_set;
	X_set.X_fit.N_maxIter = 1;
	auto X_fb             = R.make(X_set, 1);
	X_fb->run();
	EXPECT_TRUE(X_fb->isSpectral());
	EXPECT_NEAR(X_fb->getEstimate(0)[1], Ref("reml.h05.sig2g"), 1e-6 * Ref("reml.h05.sig2g"));
	EXPECT_NEAR(X_fb->getEstimate(0)[2], Ref("reml.h05.logL"), 1e-6 * std::fabs(Ref("reml.h05.logL")));

	X_set.B_noSpectral = true;
	auto X_ns          = R.make(X_set, 1);
	X_ns->run();
	EXPECT_FALSE(X_ns->isSpectral());
	EXPECT_FALSE(X_ns->anyFailed());
	PolygenicStart X_st;
	ASSERT_TRUE(momentStart(R.M.K.R, R.F.pheno("h05").data(), R.F.X.R, R.F.n, R.F.p, true, X_st));
	EXPECT_EQ(X_ns->getEstimate(0)[0], X_st.R_sig2);
	EXPECT_EQ(X_ns->getEstimate(0)[1], X_st.R_sig2g);
	EXPECT_TRUE(std::isnan(X_ns->getEstimate(0)[2]));
	std::vector<double> Ra_b, Ra_f, Ra_g, yRot;
	ASSERT_TRUE(polygenicPrediction(R.M.data(R.F.pheno("h05"), yRot), R.M.E.U.R, R.F.X.R, X_st.R_sig2, X_st.R_sig2g,
	                                Ra_b, Ra_f, Ra_g));
	for (uint32_t i = 0; i < R.F.n; i++) EXPECT_NEAR(X_ns->getBlup(0)[i], Ra_g[i], 1e-12) << i;
}

// The spectral search's stages on a terminal console: those of the search,
// then the last one after every phenotype; a fit that stays iterative shows
// none of them.
TEST(NullModelObject, SpectralSearchShowsItsLastStageAfterThePhenotypes) {
	cNullModelRun     R({"h05"});
	NullModelSettings X_set;
	X_set.X_fit.N_maxIter = 1;
	auto        X_fb      = R.make(X_set, 1);
	std::string S_console = consoleText(true, [&] { X_fb->run(); });
	ASSERT_TRUE(X_fb->isSpectral());
	size_t N_five = S_console.find("Step 5/7...\r"), N_six = S_console.find("Step 6/7...\r");
	ASSERT_NE(N_five, std::string::npos) << S_console;
	ASSERT_NE(N_six, std::string::npos) << S_console;
	EXPECT_LT(N_five, N_six);
	EXPECT_LT(N_six, S_console.find("Spectral decomposition complete\n")) << S_console;
	auto X_it = R.make(NullModelSettings(), 1);
	S_console = consoleText(true, [&] { X_it->run(); });
	EXPECT_FALSE(X_it->isSpectral());
	EXPECT_EQ(S_console.find("Step "), std::string::npos) << S_console;
}

// --- the eigen cache --------------------------------------------------------------------

TEST(EigenCacheReuse, ReadsBackExactlyAndRefusesAnotherRelatedness) {
	cLayerSettingsScope X_scope;
	std::string         S_prefix = testRunFolder() + "/eigen_reuse";
	X_scope.outputPrefix(S_prefix);
	const uint32_t n = 24;
	cOwned         K(_sseMatrix(n, n), n), K2(_sseMatrix(n, n), n);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < n; j++) {
			K[i][j]  = i == j ? 1.0 : (i / 4 == j / 4 ? 0.5 : 0.01 * std::cos(1.0 + i + j));
			K2[i][j] = i == j ? 1.0 : K[i][j] * (i / 4 == j / 4 ? 1.0 : 2.0); // same diagonal, other cells
		}
	auto decompose = [&](double** M, double*** Rp_v, double** Rp_d) { getEigenPhi(M, n, Rp_v, Rp_d, nullptr); };
	double** V0 = nullptr;
	double*  d0 = nullptr;
	X_scope.makeEv(true);
	decompose(K.R, &V0, &d0);
	X_scope.makeEv(false);
	X_scope.evPrefix(S_prefix.c_str());
	double** V1 = nullptr;
	double*  d1 = nullptr;
	decompose(K.R, &V1, &d1);
	for (uint32_t k = 0; k < n; k++) {
		EXPECT_EQ(d1[k], d0[k]) << k;
		for (uint32_t i = 0; i < n; i++) EXPECT_EQ(V1[k][i], V0[k][i]) << k << " " << i;
	}
	// K2 has K's size and diagonal: the cache must not stand for it.
	double** V2 = nullptr;
	double*  d2 = nullptr;
	decompose(K2.R, &V2, &d2);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < n; j++) {
			double R_s = 0.0;
			for (uint32_t k = 0; k < n; k++) R_s += V2[k][i] * d2[k] * V2[k][j];
			EXPECT_NEAR(R_s, K2[i][j], 1e-10) << i << " " << j;
		}
	for (double** V : {V0, V1, V2}) deallocMatrix(V, n, true);
	for (double* d : {d0, d1, d2}) free(d);
	std::remove((S_prefix + ".eigen.vect").c_str());
	std::remove((S_prefix + ".eigen.val").c_str());
}

}  // namespace TESSIR_TEST_FILE
