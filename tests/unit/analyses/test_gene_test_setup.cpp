// The gene-level test set-up: kept samples and the test phenotype (with a
// null model, raw, imputed, prevalence-coded, logistic), the statuses, the
// relatedness of the kept samples and its inverse (directly and from the
// eigen cache), and the option-conflict table.  Reference values from
// tests/data/genetests/make_setup.R.
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "torvel.h"
#include "analyses/genetest/gene_test_setup.h"
#include "gene_test_dataset_fixture.h"
#include "linalg/matrix_export.h"

using genetest::near;

namespace {

const double R_TOL = 1e-10;

class GeneTestSetup : public GeneTestDataset {};

// --- kept samples and the test phenotype --------------------------------------------------

TEST_F(GeneTestSetup, WithANullModelTheModelsSamplesAreKeptAndYIsTheirResidual) {
	NullModelView    X_null = nullModel();
	cGSTestAnalysis& X      = make(&X_null);
	// C2 has a phenotype but no covariate, so the model left it out: the kept
	// count is the model's, not the number of phenotyped samples.
	ASSERT_EQ(X.keptCount(), X_null.Na_sample.size());
	EXPECT_EQ(X.keptCount(), (uint32_t)Xm_expect.at("kept"));
	EXPECT_EQ(X.keptSamples(), X_null.Na_sample);
	// Every kept sample's Y is its own residual, also after C2.
	for (uint32_t k = 0; k < X.keptCount(); k++) {
		const SetupSample& X_s = Xa_sample[X.keptSamples()[k]];
		EXPECT_TRUE(near(X.testPhenotype()[k], X_s.R_resid, R_TOL, 0)) << X_s.S_iid;
	}
	EXPECT_TRUE(near(X.phenotypeTerms().R_c, Xm_expect.at("c"), R_TOL));
	EXPECT_TRUE(near(X.phenotypeTerms().R_scale, Xm_expect.at("scale"), R_TOL));
	EXPECT_TRUE(X.isContinuous());
	EXPECT_TRUE(X.status().empty());
	EXPECT_TRUE(logHas("Sample relatedness matrix will reduced from [16] samples to [14] samples from missingness"))
		<< S_log;
	EXPECT_TRUE(logHas("Gene-level test with continuous phenotype will be performed")) << S_log;
}

TEST_F(GeneTestSetup, TheNullModelsOrderDoesNotMatter) {
	NullModelView X_null = nullModel();
	// The same model listing its samples backwards.
	std::reverse(X_null.Na_sample.begin(), X_null.Na_sample.end());
	std::reverse(X_null.Xa_pheno[0].Ra_fixed.begin(), X_null.Xa_pheno[0].Ra_fixed.end());
	std::reverse(X_null.Xa_pheno[0].Ra_blup.begin(), X_null.Xa_pheno[0].Ra_blup.end());
	cGSTestAnalysis& X = make(&X_null);
	for (uint32_t k = 0; k < X.keptCount(); k++)
		EXPECT_TRUE(near(X.testPhenotype()[k], Xa_sample[X.keptSamples()[k]].R_resid, R_TOL, 0));
}

TEST_F(GeneTestSetup, ABrokenNullModelHalts) {
	NullModelView X_failed = nullModel();
	X_failed.Xa_pheno[0].B_failed = true;
	EXPECT_EXIT(build(&X_failed), ::testing::ExitedWithCode(1), "FAIL_FIT_NULLMODEL");
	NullModelView X_short = nullModel();
	X_short.Xa_pheno[0].Ra_blup.pop_back();
	EXPECT_EXIT(build(&X_short), ::testing::ExitedWithCode(1), "SYSERR: Null model of \\[14\\] samples holds");
	NullModelView X_unphenotyped = nullModel();
	X_unphenotyped.Na_sample[13] = sampleIndex("U2");
	EXPECT_EXIT(build(&X_unphenotyped), ::testing::ExitedWithCode(1), "has no value of phenotype");
}

TEST_F(GeneTestSetup, WithoutANullModelTheRawPhenotypeOfThePhenotypedSamples) {
	X_set.B_nolmm = true;
	cGSTestAnalysis& X = make();
	// Everyone with a phenotype, C2 (no covariate) included: nothing reads the covariate.
	EXPECT_EQ(X.keptCount(), 15u);
	EXPECT_EQ(X.phenotypedCount(), 15u);
	for (uint32_t k = 0; k < X.keptCount(); k++) EXPECT_EQ(X.testPhenotype()[k], Xa_sample[X.keptSamples()[k]].R_y);
}

TEST_F(GeneTestSetup, ImputedPhenotypesAreZeroWithAndWithoutANullModel) {
	X_set.B_imputepheno = true;
	X_set.B_nolmm = true;
	X_io.Ba_contPheno[0] = 0;
	binaryPhenotype();
	cGSTestAnalysis& X = make();
	ASSERT_EQ(X.keptCount(), 16u);
	EXPECT_EQ(X.phenotypedCount(), 15u);
	uint32_t u2 = sampleIndex("U2");
	EXPECT_EQ(X.testPhenotype()[u2], 0.0); // never the -9 of the missing value
	EXPECT_EQ(X.phenotypePresent()[u2], 0);
	EXPECT_EQ(X.status()[u2], -9.0);
	EXPECT_TRUE(logHas("Sample relatedness matrix will be retained by --imputepheno")) << S_log;

	// With a model: its samples with their residuals, and U2 with 0; C2,
	// which the model left out, stays out.  (A model of the binary
	// phenotype whose residuals are the fixture's.)
	X_set.B_nolmm = false;
	NullModelView X_null   = nullModel();
	for (uint32_t k = 0; k < X_null.Na_sample.size(); k++) {
		uint32_t s                     = X_null.Na_sample[k];
		X_null.Xa_pheno[0].Ra_fixed[k] = X_io.Ra_pheno[0][s] - Xa_sample[s].R_blup - Xa_sample[s].R_resid;
	}
	cGSTestAnalysis& X2 = make(&X_null);
	ASSERT_EQ(X2.keptCount(), 15u);
	for (uint32_t k = 0; k < X2.keptCount(); k++) {
		const SetupSample& X_s = Xa_sample[X2.keptSamples()[k]];
		EXPECT_NE(X_s.S_iid, "C2");
		EXPECT_TRUE(near(X2.testPhenotype()[k], X_s.S_iid == "U2" ? 0.0 : X_s.R_resid, R_TOL, 0)) << X_s.S_iid;
	}
}

TEST_F(GeneTestSetup, PrevalenceCodesEveryStatusAndKeepsEverySample) {
	binaryPhenotype();
	struct Case {
		const char* S_value;
		const char* S_note;
	};
	const Case Xa_case[] = {{"0.1", "Single prevalence will be applied to TORVEL"},
	                        {"0.1,0.3", "Sex-wise prevalence will be applied to TORVEL"}};
	for (const Case& X_c : Xa_case) {
		X_set.B_prevalence = true, X_set.S_prevalence = X_c.S_value;
		cGSTestAnalysis& X = make();
		ASSERT_EQ(X.keptCount(), 16u) << X_c.S_value;
		EXPECT_TRUE(logHas(X_c.S_note)) << S_log;
		for (uint32_t k = 0; k < 16; k++) {
			double R_k = std::string(X_c.S_value) == "0.1" || Xa_sample[k].N_sex == 1 ? 0.1 : 0.3;
			double R_y = X_io.Ra_pheno[0][k];
			double R_e = R_y == 1.0 ? 1.0 - R_k : R_y == 0.0 ? -R_k : 0.0;
			EXPECT_DOUBLE_EQ(X.testPhenotype()[k], R_e) << X_c.S_value << " " << Xa_sample[k].S_iid;
		}
		EXPECT_EQ(X.status().size(), 16u);
		EXPECT_FALSE(X.isContinuous());
	}
}

TEST_F(GeneTestSetup, PopulationPrevalenceByGroup) {
	binaryPhenotype();
	X_io.Xa_popGroup = {"EUR", "AFR"};
	for (uint32_t i = 0; i < 16; i++) X_io.Xa_sample[i]->N_popGroup = i % 2;
	X_set.B_prevalence = true, X_set.S_prevalence = "EUR=0.1,AFR=0.2";
	cGSTestAnalysis& X = make();
	EXPECT_TRUE(logHas("Population-wise prevalence will be applied to TORVEL")) << S_log;
	for (uint32_t k = 0; k < 16; k++)
		EXPECT_DOUBLE_EQ(X.testPhenotype()[k], prevalenceCoded(X_io.Ra_pheno[0][k], k % 2 ? 0.2 : 0.1));
	X_set.B_prevalence = true, X_set.S_prevalence = "EUR=0.1";
	EXPECT_EXIT(build(), ::testing::ExitedWithCode(1), "Prevalence of group \\[AFR\\] is undefined!");
}

TEST_F(GeneTestSetup, PrevalenceFailures) {
	binaryPhenotype();
	X_set.B_prevalence = true, X_set.S_prevalence = "0.1,0.2,0.3";
	EXPECT_EXIT(build(), ::testing::ExitedWithCode(1), "SYSERR: Unmatched N_availPhenoSamp 0, expected to be 16 \\* 1");
	X_set.B_prevalence = true, X_set.S_prevalence = "A=0.1";
	EXPECT_EXIT(build(), ::testing::ExitedWithCode(1), "--prevalence value \\[A=0.1\\] is invalid!");
	// A case of unknown sex under sex-wise prevalences.
	X_set.B_prevalence = true, X_set.S_prevalence = "0.1,0.2";
	for (uint32_t i = 0; i < 16; i++)
		if (X_io.Ra_pheno[0][i] == 1.0) {
			X_io.Xa_sample[i]->N_sex = -9;
			break;
		}
	EXPECT_EXIT(build(), ::testing::ExitedWithCode(1), "ERROR of sex");
}

TEST_F(GeneTestSetup, LogisticFitMatchesGlm) {
	std::vector<double> Ra_y;
	RealMatrix          X_Z;
	auto                Xa_rows = genetest::readTable("logistic.tsv");
	X_Z                         = RealMatrix(3, (uint32_t)Xa_rows.size(), 1.0);
	for (uint32_t i = 0; i < Xa_rows.size(); i++) {
		Ra_y.push_back(genetest::num(Xa_rows[i][0]));
		X_Z.at(1, i) = genetest::num(Xa_rows[i][1]);
		X_Z.at(2, i) = genetest::num(Xa_rows[i][2]);
	}
	std::map<std::string, double> Xm;
	for (const auto& r : genetest::readTable("logistic.expected.tsv")) Xm[r[0]] = genetest::num(r[1]);
	LogisticFit X = fitLogistic(X_Z, Ra_y);
	ASSERT_TRUE(X.B_converged);
	EXPECT_EQ(X.N_iter, (uint32_t)Xm["iter"]);
	for (int a = 0; a < 3; a++) EXPECT_TRUE(near(X.Ra_beta[a], Xm["beta" + std::to_string(a)], 1e-9));
	for (uint32_t i = 0; i < Xa_rows.size(); i++) {
		EXPECT_TRUE(near(X.Ra_fitted[i], genetest::num(Xa_rows[i][3]), 1e-9));
		EXPECT_DOUBLE_EQ(X.Ra_weight[i], X.Ra_fitted[i] * (1 - X.Ra_fitted[i]));
	}
	// Two identical covariates: no fit.
	RealMatrix X_same(2, 4, 1.0);
	EXPECT_FALSE(fitLogistic(X_same, {0, 1, 0, 1}).B_converged);
}

TEST_F(GeneTestSetup, LogisticKeepsCompleteSamplesAsIndependent) {
	binaryPhenotype();
	X_set.B_logistic = true;
	cGSTestAnalysis& X = make();
	// C2 (no covariate) and U2 (no phenotype) are left out.
	ASSERT_EQ(X.keptCount(), 14u);
	EXPECT_TRUE(X.isContinuous());
	EXPECT_EQ(X.relatedness().N_kind, SymmetricOperator::IDENTITY);
	EXPECT_EQ(X.status().size(), 14u); // the statuses stay for the case/control tests
	for (uint32_t k = 0; k < 14; k++)
		EXPECT_DOUBLE_EQ(X.testPhenotype()[k], X_io.Ra_pheno[0][X.keptSamples()[k]] - X.logisticFitted()[k]);
	EXPECT_TRUE(logHas("Gene-set test will be performed after logistic regression")) << S_log;
	EXPECT_TRUE(logHas("Logistic regression fitting for gene-level test")) << S_log;
}

TEST_F(GeneTestSetup, StatusesFollowTheDatasetsKind) {
	binaryPhenotype();
	X_set.B_nolmm = true;
	EXPECT_EQ(make().status().size(), 15u);
	// --torvel treats a quantitative trait as binary, but it has no statuses.
	X_io.Ba_contPheno[0] = 1;
	X_set.B_torvel = true;
	cGSTestAnalysis& X   = make();
	EXPECT_FALSE(X.isContinuous());
	EXPECT_TRUE(X.status().empty());
	EXPECT_TRUE(X.settings().B_skato);
	EXPECT_TRUE(logHas("Gene-level test with dichotomous phenotype will be performed")) << S_log;
}

// --- relatedness ---------------------------------------------------------------------------

TEST_F(GeneTestSetup, KeptRelatednessAndItsInverseByFamily) {
	X_set.B_nolmm = true;
	cGSTestAnalysis& X = make();
	const auto&      Na_kept = X.keptSamples();
	uint32_t         n       = X.keptCount();
	// Pedigree relatedness: sparse rows, each cell the kept pair's.
	ASSERT_EQ(X.relatedness().N_kind, SymmetricOperator::SPARSE);
	std::vector<double> Ra_e(n), Ra_col(n), Ra_back(n);
	for (uint32_t j = 0; j < n; j++) {
		std::fill(Ra_e.begin(), Ra_e.end(), 0.0);
		Ra_e[j] = 1.0;
		symApply(X.relatedness(), Ra_e.data(), Ra_col.data());
		for (uint32_t i = 0; i < n; i++) EXPECT_EQ(Ra_col[i], Ra_phi[Na_kept[i]][Na_kept[j]]);
		// Phi (Phi^-1 e_j) = e_j.
		symApply(X.relatednessInverse(), Ra_e.data(), Ra_col.data());
		symApply(X.relatedness(), Ra_col.data(), Ra_back.data());
		for (uint32_t i = 0; i < n; i++) EXPECT_NEAR(Ra_back[i], Ra_e[i], 1e-12);
	}
	// Three families and three singletons (U2 has no phenotype).
	std::vector<uint32_t> Na_group = relatednessGroups(X.relatedness());
	EXPECT_EQ(*std::max_element(Na_group.begin(), Na_group.end()) + 1, 3u + 3u);
}

TEST(GeneTestRelatedness, ASingularBlockGetsItsPseudoInverse) {
	// Identical twins (two equal rows) beside an unrelated sample.
	RealMatrix X_full(3, 3, 0.0);
	X_full.at(0, 0) = X_full.at(1, 1) = X_full.at(0, 1) = X_full.at(1, 0) = 1.0;
	X_full.at(2, 2) = 2.0;
	bool              B_pseudo = false;
	SymmetricOperator X_inv    = invertRelatedness(symmetricFromDense(X_full), &B_pseudo);
	EXPECT_TRUE(B_pseudo);
	// The pseudo-inverse of [[1,1],[1,1]] is [[1/4,1/4],[1/4,1/4]].
	std::vector<double> Ra_e = {1, 0, 0}, Ra_c(3);
	symApply(X_inv, Ra_e.data(), Ra_c.data());
	EXPECT_NEAR(Ra_c[0], 0.25, 1e-12);
	EXPECT_NEAR(Ra_c[1], 0.25, 1e-12);
	EXPECT_EQ(Ra_c[2], 0.0);
	Ra_e = {0, 0, 1};
	symApply(X_inv, Ra_e.data(), Ra_c.data());
	EXPECT_NEAR(Ra_c[2], 0.5, 1e-15);
	// A dense matrix of one group is inverted as a whole.
	RealMatrix X_dense(3, 3, 0.2);
	for (uint32_t i = 0; i < 3; i++) X_dense.at(i, i) = 1.0;
	SymmetricOperator X_d = invertRelatedness(symmetricFromDense(X_dense), &B_pseudo);
	EXPECT_FALSE(B_pseudo);
	EXPECT_EQ(X_d.N_kind, SymmetricOperator::DENSE);
	// (I (0.8) + 0.2 J)^-1 = (I - 0.2 / 1.4 J) / 0.8.
	EXPECT_NEAR(X_d.X_dense.at(0, 0), (1 - 0.2 / 1.4) / 0.8, 1e-14);
	EXPECT_NEAR(X_d.X_dense.at(0, 1), -0.2 / 1.4 / 0.8, 1e-14);
}

TEST_F(GeneTestSetup, InverseThatSumsToZeroHalts) {
	// Diagonal relatedness with eight entries of 1 and eight of -1.
	std::vector<std::vector<double>> Ra(16, std::vector<double>(16, 0.0));
	for (uint32_t i = 0; i < 16; i++) Ra[i][i] = i < 8 ? 1.0 : -1.0;
	X_corr.reset(new cFixedRelatedness(&X_io, Ra));
	X_set.B_nolmm = true;
	X_set.B_imputepheno = true;
	binaryPhenotype();
	EXPECT_EXIT(build(), ::testing::ExitedWithCode(1), "1' %\\*% phi\\^-1 %\\*% 1 = 0, cannot proceed!");
}

TEST_F(GeneTestSetup, EigenCacheIsCheckedAndAStaleOneIsNotUsed) {
	X_set.B_nolmm = true;
	X_set.B_makeev = true;
	X_settings.makeEv(true); // what start-up hands the eigen cache under --makeev
	// --makeev without a cache: decomposed here and written.
	cGSTestAnalysis& X0  = make();
	SymmetricOperator X_direct;
	{
		bool B_pseudo = false;
		X_direct      = invertRelatedness(X0.relatedness(), &B_pseudo);
	}
	ASSERT_TRUE(fileThere(out("eigen.vect")));
	ASSERT_TRUE(fileThere(out("eigen.val")));
	auto X_same = [&](const SymmetricOperator& X_inv) {
		uint32_t            n = X_inv.N_n;
		std::vector<double> Ra_e(n), Ra_a(n), Ra_b(n);
		double              R_worst = 0.0;
		for (uint32_t j = 0; j < n; j++) {
			std::fill(Ra_e.begin(), Ra_e.end(), 0.0);
			Ra_e[j] = 1;
			symApply(X_inv, Ra_e.data(), Ra_a.data());
			symApply(X_direct, Ra_e.data(), Ra_b.data());
			for (uint32_t i = 0; i < n; i++) R_worst = std::max(R_worst, std::fabs(Ra_a[i] - Ra_b[i]));
		}
		return R_worst;
	};
	EXPECT_LT(X_same(X0.relatednessInverse()), 1e-10);
	// The cache that now exists is read back (its text keeps six digits).
	cGSTestAnalysis& X1 = make();
	EXPECT_TRUE(logHas("Cached eigendecomposition [" + S_prefix + ".eigen.vec] and [" + S_prefix + ".eigen.val] loaded"))
		<< S_log;
	EXPECT_FALSE(logHas("stale")) << S_log;
	EXPECT_LT(X_same(X1.relatednessInverse()), 1e-4);
	// A cache of the right size but another matrix: a warning, and the
	// relatedness inverted directly.
	std::vector<double> Ra_val(15, 1.0);
	exportVector("eigen.val", Ra_val.data(), 15);
	cGSTestAnalysis& X2 = make();
	EXPECT_TRUE(logHas("does not reproduce the relatedness of the [15] kept samples")) << S_log;
	EXPECT_LT(X_same(X2.relatednessInverse()), 1e-12);
	// A cache of another size halts.
	exportVector("eigen.val", Ra_val.data(), 3);
	std::vector<double>   Ra_row(3, 0.5);
	std::vector<double*>  Ra_rows(3, Ra_row.data());
	exportMatrix("eigen.vect", Ra_rows.data(), 3, 3);
	EXPECT_EXIT(build(), ::testing::ExitedWithCode(1), "Sample size\\[3 \\* 3\\] is not match with analysis size\\[15\\]");
}

TEST_F(GeneTestSetup, IndependentSamplesNeedNoRelatedness) {
	X_set.B_nolmm = true;
	X_set.B_indep = true;
	X_corr.reset(new cFixedRelatedness(&X_io, {}));
	cGSTestAnalysis& X = make();
	EXPECT_EQ(X.relatedness().N_kind, SymmetricOperator::IDENTITY);
	EXPECT_EQ(X.relatednessInverse().N_kind, SymmetricOperator::IDENTITY);
	EXPECT_DOUBLE_EQ(X.phenotypeTerms().R_c, 1.0 / 15);
	// Without --indep a source without rows is a failure.
	X_set.B_indep = false;
	EXPECT_EXIT(build(), ::testing::ExitedWithCode(1), "Failed to get correlation matrix");
}

// --- the option-conflict table ---------------------------------------------------------------

enum eKind { BINARY, CONTINUOUS, TWO_PHENOTYPES };

struct Conflict {
	std::vector<const char*> Sa_on; // ON/OFF options switched on
	const char*              S_blup; // --blup value, or null
	eKind                    N_kind;
	const char*              S_message; // regular expression of the halt
};

void _switchOn(GeneTestSettings& X_set, const char* S_name) {
	const std::string S(S_name);
	bool* Bp = S == "torvelx" ? &X_set.B_torvelx : S == "torvel" ? &X_set.B_torvel : S == "indep" ? &X_set.B_indep
	         : S == "autoonly" ? &X_set.B_autoonly : S == "logistic" ? &X_set.B_logistic : S == "adjf1" ? &X_set.B_adjf1
	         : S == "adjf2" ? &X_set.B_adjf2 : S == "mthom" ? &X_set.B_mthom : S == "mthet" ? &X_set.B_mthet
	         : S == "imputepheno" ? &X_set.B_imputepheno : S == "pedcmc" ? &X_set.B_pedcmc : S == "kbac" ? &X_set.B_kbac
	         : S == "wsum" ? &X_set.B_wsum : S == "nolmm" ? &X_set.B_nolmm : nullptr;
	ASSERT_NE(Bp, nullptr) << S_name;
	*Bp = true;
}

TEST_F(GeneTestSetup, OptionConflictTable) {
	const Conflict Xa_conflict[] = {
		{{"torvelx", "torvel"}, nullptr, BINARY, "\\[--torvelx\\] option and \\[--torvel\\] option are mutually exclusive!"},
		{{"torvelx", "indep"}, nullptr, BINARY, "\\[--torvelx\\] option and \\[--indep\\] option are mutually exclusive!"},
		{{"torvelx", "autoonly"}, nullptr, BINARY,
		 "\\[--torvelx\\] option and \\[--autoonly\\] option are mutually exclusive!"},
		{{"logistic", "adjf1"}, nullptr, BINARY, "--logistic/--adjf1/--adjf2 are mutually exclusive!"},
		{{"mthom"}, nullptr, BINARY, "--mthet/--mthome cannot be used under single phenotype"},
		{{"mthet"}, nullptr, CONTINUOUS, "--mthet/--mthome cannot be used under single phenotype"},
		{{"imputepheno"}, nullptr, CONTINUOUS,
		 "\\[--imputepheno\\] option is not allowed when \\[Continuous phenotype\\]"},
		{{"pedcmc"}, "b.txt", BINARY, "\\[--pedcmc\\] option is not allowed with \\[--blup\\] option"},
		{{"kbac"}, "b.txt", BINARY, "\\[--kbac\\] option is not allowed with \\[--blup\\] option"},
		{{"wsum"}, "b.txt", BINARY, "\\[--wsum\\] option is not allowed with \\[--blup\\] option"},
		{{"adjf1"}, nullptr, BINARY, "--adjf1/--adjf2 requires both --heri and --prevalence!"},
		{{"adjf2"}, nullptr, BINARY, "--adjf1/--adjf2 requires both --heri and --prevalence!"},
		{{"logistic", "pedcmc"}, nullptr, BINARY,
		 "Cannot perform PEDCMC/FB-SKAT with binary trait via --logistic/--adjf1/--adjf2"},
		{{"logistic"}, nullptr, CONTINUOUS,
		 "--logistic/--adjf1/--adjf2 option only can be applied to dichotomous phenotype"},
		{{"logistic", "torvel"}, nullptr, CONTINUOUS,
		 "--adjf1/--adjf2 option only can be applied to dichotomous phenotype"},
		{{"logistic", "imputepheno"}, nullptr, BINARY,
		 "--logistic/--adjf1/--adjf2 option cannot used with --imputepheno"},
		{{"adjf1"}, nullptr, TWO_PHENOTYPES, "Phenotype adjustment with FQLS only can be applied to single phenotype!"},
		{{"logistic"}, nullptr, TWO_PHENOTYPES,
		 "Gene-set test with logistic regression fitting cannot applied to multi-phenotype"},
		{{"nolmm"}, nullptr, TWO_PHENOTYPES, "Gene-set analysis with multiple phenotype is currently unavailable"},
		{{"mthom", "pedcmc"}, nullptr, TWO_PHENOTYPES,
		 "\\[--pedcmc\\] option is not allowed when \\[multiple phenotypes\\]"},
		{{"mthet", "kbac"}, nullptr, TWO_PHENOTYPES, "\\[--kbac\\] option is not allowed when \\[multiple phenotypes\\]"},
		{{"mthom", "wsum"}, nullptr, TWO_PHENOTYPES, "\\[--wsum\\] option is not allowed when \\[multiple phenotypes\\]"},
		{{"mthom", "imputepheno"}, nullptr, TWO_PHENOTYPES,
		 "\\[--imputepheno\\] option is not allowed when \\[Multiple phenotype assignment\\]"},
		{{"pedcmc"}, nullptr, CONTINUOUS, "\\[--pedcmc\\] option is not allowed when \\[continuous phenotype\\]"},
		{{"wsum"}, nullptr, CONTINUOUS, "\\[--wsum\\] option is not allowed when \\[continuous phenotype\\]"},
		{{"kbac"}, nullptr, CONTINUOUS, "\\[--kbac\\] option is not allowed when \\[continuous phenotype\\]"},
		// --torvel clears the working flag, not the phenotype's kind.
		{{"torvel", "kbac"}, nullptr, CONTINUOUS, "\\[--kbac\\] option is not allowed when \\[continuous phenotype\\]"},
		{{"torvel", "pedcmc"}, nullptr, CONTINUOUS,
		 "\\[--pedcmc\\] option is not allowed when \\[continuous phenotype\\]"},
	};
	for (const Conflict& X_c : Xa_conflict) {
		OPT.resetForTesting();
		applySpecies(nullptr);
		OPT.S_out = (char*)S_prefix.c_str();
		resetSettings();
		writeGenes("G\tv1\tv2\tv3\tv4\n");
		for (uint32_t i = 0; i < 16; i++) X_io.Ra_pheno[0][i] = Xa_sample[i].R_y;
		X_io.Ba_contPheno[0] = 1;
		if (X_io.N_pheno == 2) {
			deallocMatrix(X_io.Ra_pheno, 2, true);
			X_io.Ra_pheno = _sseMatrix(1, 16);
			X_io.N_pheno  = 1;
			for (uint32_t i = 0; i < 16; i++) X_io.Ra_pheno[0][i] = Xa_sample[i].R_y;
		}
		if (X_c.N_kind == BINARY) binaryPhenotype();
		if (X_c.N_kind == TWO_PHENOTYPES) secondPhenotype();
		for (const char* S : X_c.Sa_on) _switchOn(X_set, S);
		X_set.B_blup = X_c.S_blup != nullptr;
		std::string S_case;
		for (const char* S : X_c.Sa_on) S_case += std::string(" --") + S;
		EXPECT_EXIT(build(), ::testing::ExitedWithCode(1), X_c.S_message) << S_case;
	}
}

TEST_F(GeneTestSetup, TorvelxNeedsTheXChromosome) {
	_switchOn(X_set, "torvelx");
	binaryPhenotype();
	int32_t N_x            = chrXCode();
	X_io.Ba_chrSel[N_x - 1] = 0;
	EXPECT_EXIT(build(), ::testing::ExitedWithCode(1),
	            "\\[--torvelx\\] option is not allowed when \\[X chromosome is excluded\\]");
}

} // namespace
