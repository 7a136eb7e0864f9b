// The gene-level test set-up: kept samples and the test phenotype (with a
// null model, raw, imputed, prevalence-coded, logistic), the statuses, the
// relatedness of the kept samples and its inverse (directly and from the
// eigen cache), and the option-conflict table.  Reference values from
// tests/data/genetests/make_setup.R.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "torvel.h"
#include "analyses/genetest/gene_test_setup.h"
#include "analyses/nullmodel/score.h"
#include "gene_test_dataset_fixture.h"
#include "dev/buffers.h"
#include "linalg/decomp.h"
#include "linalg/matrices/sym.h"
#include "linalg/matrix_export.h"
#include "linalg/matrix_kernels.h"
#include "linalg/test_kernel_util.h"
#include "test_pool.h"

namespace TESSIR_TEST_FILE {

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
	EXPECT_EXIT_FORKED(build(&X_failed), ::testing::ExitedWithCode(1), "FAIL_FIT_NULLMODEL");
	NullModelView X_short = nullModel();
	X_short.Xa_pheno[0].Ra_blup.pop_back();
	EXPECT_EXIT_FORKED(build(&X_short), ::testing::ExitedWithCode(1), "SYSERR: Null model of \\[14\\] samples holds");
	NullModelView X_unphenotyped = nullModel();
	X_unphenotyped.Na_sample[13] = sampleIndex("U2");
	EXPECT_EXIT_FORKED(build(&X_unphenotyped), ::testing::ExitedWithCode(1), "has no value of phenotype");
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
	EXPECT_EXIT_FORKED(build(), ::testing::ExitedWithCode(1), "Prevalence of group \\[AFR\\] is undefined!");
}

TEST_F(GeneTestSetup, PrevalenceFailures) {
	binaryPhenotype();
	const struct {
		const char* S_value;
		const char* S_halt;
	} Xa_case[] = {
	    {"0.1,0.2,0.3", "--prevalence \\[0.1,0.2,0.3\\] gives \\[3\\] values: one phenotype takes one prevalence, or two"},
	    {"A=0.1", "--prevalence value \\[A=0.1\\] is invalid!"},
	    {"1.5", "--prevalence \\[1.5\\] holds \\[1.5\\]: a prevalence must lie strictly between 0 and 1"},
	    {"0", "--prevalence \\[0\\] holds \\[0\\]: a prevalence must lie strictly between 0 and 1"},
	    {"1", "--prevalence \\[1\\] holds \\[1\\]: a prevalence must lie strictly between 0 and 1"},
	    {"0.1,-0.2", "--prevalence \\[0.1,-0.2\\] holds \\[-0.2\\]: a prevalence must lie strictly between 0 and 1"},
	};
	for (const auto& X_case : Xa_case) {
		SCOPED_TRACE(X_case.S_value);
		X_set.B_prevalence = true, X_set.S_prevalence = X_case.S_value;
		EXPECT_EXIT_FORKED(build(), ::testing::ExitedWithCode(1), X_case.S_halt);
	}
	// A case of unknown sex under sex-wise prevalences.
	X_set.B_prevalence = true, X_set.S_prevalence = "0.1,0.2";
	for (uint32_t i = 0; i < 16; i++)
		if (X_io.Ra_pheno[0][i] == 1.0) {
			X_io.Xa_sample[i]->N_sex = -9;
			break;
		}
	EXPECT_EXIT_FORKED(build(), ::testing::ExitedWithCode(1), "ERROR of sex");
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
	// The NOTE names the trait's kind, and the form the test takes it in.
	EXPECT_TRUE(logHas("Gene-level test with continuous phenotype will be performed: the program's own test takes "
	                   "its null model's residual in the form it has for a binary trait"))
	    << S_log;
	EXPECT_FALSE(logHas("dichotomous phenotype")) << S_log;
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
	RelatednessInverseSummary X_summary;
	SymmetricOperator         X_inv = invertRelatedness(symmetricFromDense(X_full), &X_summary);
	// The twins' block through its eigenvalues (2 and an exact 0), the other
	// by its Cholesky factor.
	EXPECT_EQ(X_summary.N_decomposed, 2u);
	EXPECT_EQ(X_summary.N_zero, 1u);
	EXPECT_EQ(X_summary.N_negative, 0u);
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
	SymmetricOperator X_d = invertRelatedness(symmetricFromDense(X_dense), &X_summary);
	EXPECT_EQ(X_summary.N_decomposed, 0u);
	EXPECT_EQ(X_d.N_kind, SymmetricOperator::DENSE);
	// (I (0.8) + 0.2 J)^-1 = (I - 0.2 / 1.4 J) / 0.8.
	EXPECT_NEAR(X_d.X_dense.at(0, 0), (1 - 0.2 / 1.4) / 0.8, 1e-14);
	EXPECT_NEAR(X_d.X_dense.at(0, 1), -0.2 / 1.4 / 0.8, 1e-14);
}

// --- the inverse of a relatedness that is not positive definite -----------------------------

// A relatedness fixture of make_relatedness_inverse.R and R's inverse of it.
struct RelatednessReference {
	uint32_t          n = 0;
	SymmetricOperator X_phi;
	RealMatrix        X_inv;
	double            R_largest = 0.0; // the largest cell of the inverse
};

RelatednessReference relatednessReference(const std::string& S_name) {
	RelatednessReference X;
	auto                 Xa_inv = genetest::readTable("relinv." + S_name + ".inv.tsv");
	for (const auto& r : Xa_inv) X.n = std::max(X.n, (uint32_t)std::stoul(r[1]) + 1);
	std::vector<std::vector<double>> Ra_phi;
	std::vector<const double*>       Ra_rows;
	genetest::readPhi("relinv." + S_name + ".phi.tsv", X.n, Ra_phi, Ra_rows);
	RealMatrix X_full(X.n, X.n);
	for (uint32_t i = 0; i < X.n; i++) std::copy(Ra_phi[i].begin(), Ra_phi[i].end(), X_full.row(i));
	X.X_phi = symmetricFromDense(X_full);
	X.X_inv = RealMatrix(X.n, X.n);
	for (const auto& r : Xa_inv) {
		size_t i = std::stoul(r[0]), j = std::stoul(r[1]);
		X.X_inv.at(i, j) = X.X_inv.at(j, i) = genetest::num(r[2]);
		X.R_largest = std::max(X.R_largest, std::fabs(X.X_inv.at(i, j)));
	}
	return X;
}

// The largest difference of two inverses, cell by cell, relative to R_scale.
double inverseDifference(const SymmetricOperator& X_a, const RealMatrix& X_b, double R_scale) {
	RealMatrix X_full  = symDense(X_a);
	double     R_worst = 0.0;
	for (uint32_t i = 0; i < X_b.N_row; i++)
		for (uint32_t j = 0; j < X_b.N_col; j++) R_worst = std::max(R_worst, std::fabs(X_full.at(i, j) - X_b.at(i, j)));
	return R_worst / R_scale;
}

// The inverse from given eigenpairs (as the null model hands them over):
// its signed decomposition of the relatedness.
SymmetricOperator inverseFromOwnPairs(const SymmetricOperator& X_phi, RelatednessInverseSummary* Xp_summary,
                                      const BlockFloor& X_floor = BlockFloor()) {
	uint32_t             n      = X_phi.N_n;
	RealMatrix           X_full = symDense(X_phi);
	std::vector<double*> Ra_rows(n);
	for (uint32_t i = 0; i < n; i++) Ra_rows[i] = X_full.row(i);
	double**          Ra_vecs = nullptr;
	double*           Ra_val  = signedEIGENDECOMPOSITION(Ra_rows.data(), n, &Ra_vecs, false);
	SymmetricOperator X_inv;
	EXPECT_TRUE(inverseFromEigenpairs(Ra_vecs, Ra_val, n, X_phi, X_floor, &X_inv, Xp_summary));
	deallocMatrix(Ra_vecs, n, true);
	free(Ra_val);
	return X_inv;
}

// The check that eigenpairs give back the relatedness (of the null model,
// or of an eigen cache) is relative: at any scale of the cells, the pairs of
// the matrix itself pass and those of another matrix of that scale fail (a
// floor of 1 once let every pair pass against a matrix of small cells).
TEST(GeneTestRelatedness, EigenpairsAreCheckedAtTheMatrixScale) {
	const uint32_t n = 6;
	for (double R_scale : {1e-9, 1e-4, 1.0, 1e5}) {
		RealMatrix A(n, n), B(n, n);
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j < n; j++) {
				A.at(i, j) = R_scale * (i == j ? 1.0 : 0.25 / (1.0 + i + j));
				// Another relatedness of the same scale: one pair's cell differs.
				B.at(i, j) = A.at(i, j) + ((i == 4 && j == 1) || (i == 1 && j == 4) ? 0.1 * R_scale : 0.0);
			}
		std::vector<double*> Ra_rows(n);
		for (uint32_t i = 0; i < n; i++) Ra_rows[i] = A.row(i);
		double** Ra_vecs = nullptr;
		double*  Ra_val  = signedEIGENDECOMPOSITION(Ra_rows.data(), n, &Ra_vecs, false);
		for (double R_tol : {1e-8, 1e-4}) {
			EXPECT_TRUE(eigenpairsReproduce(Ra_vecs, Ra_val, n, symmetricFromDense(A), R_tol))
			    << "scale " << R_scale << ", tolerance " << R_tol << ": its own pairs";
			EXPECT_FALSE(eigenpairsReproduce(Ra_vecs, Ra_val, n, symmetricFromDense(B), R_tol))
			    << "scale " << R_scale << ", tolerance " << R_tol << ": the pairs of another matrix";
		}
		deallocMatrix(Ra_vecs, n, true);
		free(Ra_val);
	}
}

// MZ twins written 0.9999999 in a file of six-digit cells ("1" on the
// diagonal stands for 1 +- 5e-6): their block's eigenvalue of 1e-7 lies
// within the cells' rounding (the floor) of 0.  The Cholesky factor inverts
// the block, but the rule of the generalized inverse counts that eigenvalue
// as 0: so must every route, the blocks and the inverse from eigenpairs
// alike, giving the pseudo-inverse of the twins written 1 (to the size of
// the cells' own departure).  Without a floor (cells exact) the eigenvalue
// is genuine, and the block keeps its Cholesky inverse.
TEST(GeneTestRelatedness, ABlockWithinItsCellsRoundingOfSingularIsSingularInEveryRoute) {
	// Parents (rows 0, 1) of MZ twins (2, 3), beside an unrelated sample (4).
	auto X_family = [](double R_mz) {
		RealMatrix X(5, 5, 0.0);
		for (uint32_t i = 0; i < 5; i++) X.at(i, i) = 1.0;
		for (uint32_t c : {2u, 3u})
			for (uint32_t p : {0u, 1u}) X.at(c, p) = X.at(p, c) = 0.5;
		X.at(2, 3) = X.at(3, 2) = R_mz;
		return X;
	};
	RelatednessInverseSummary X_exactSum;
	RealMatrix                X_exact = symDense(invertRelatedness(symmetricFromDense(X_family(1.0)), &X_exactSum));
	const SymmetricOperator   X_phi   = symmetricFromDense(X_family(0.9999999));
	const double              R_floor = 1e-5;
	for (int N_path = 0; N_path < 2; N_path++) {
		RelatednessInverseSummary X_sum;
		SymmetricOperator         X_inv;
		if (N_path)
			X_inv = inverseFromOwnPairs(X_phi, &X_sum, R_floor);
		else
			X_inv = invertRelatedness(X_phi, &X_sum, R_floor);
		EXPECT_EQ(X_sum.N_zero, 1u) << N_path;
		EXPECT_EQ(X_sum.N_negative, 0u) << N_path;
		EXPECT_LT(inverseDifference(X_inv, X_exact, 1.0), 1e-6) << N_path;
	}
	RelatednessInverseSummary X_sum;
	SymmetricOperator         X_inv = invertRelatedness(X_phi, &X_sum, 0.0);
	EXPECT_EQ(X_sum.N_decomposed, 0u);
	EXPECT_EQ(X_sum.N_zero, 0u);
	// The genuine eigenvalue of 1e-7 puts 1 / (2e-7) into the twins' cells.
	EXPECT_GT(symDense(X_inv).at(2, 2), 1e6);
}

namespace {

// The lower triangle of exponents of an n x n rounding: e_a for the cells
// of the samples below N_split, e_b for the others (their cells between the
// two parts are 0 and exact).
std::vector<int8_t> twoPartExponents(uint32_t n, uint32_t N_split, int8_t e_a, int8_t e_b) {
	std::vector<int8_t> Na;
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j <= i; j++)
			Na.push_back((i < N_split) != (j < N_split) ? cCellRounding::EXACT : i < N_split ? e_a : e_b);
	return Na;
}

} // namespace

// Parents (0, 1) of MZ twins (2, 3) written 0.9999 in six digits, whose
// block has the eigenvalue 1e-4 and its own cells' bound 1.9e-6, beside a
// family of six (4 to 9) whose cells are rounded coarsely, a bound of
// 2.9e-3.  The twins' family is judged by its own cells: regular, its
// Cholesky inverse that of exact cells, in every route and however the
// other family's cells are rounded (the Frobenius norm over both, the bound
// of the whole matrix, once took the twins for singular).  Only its own
// cells rounded as coarsely make it singular.
TEST(GeneTestRelatedness, EachFamilyIsJudgedByTheRoundingOfItsOwnCells) {
	const uint32_t n = 10;
	RealMatrix     X_full(n, n, 0.0);
	for (uint32_t i = 0; i < n; i++) X_full.at(i, i) = 1.0;
	for (uint32_t c : {2u, 3u})
		for (uint32_t p : {0u, 1u}) X_full.at(c, p) = X_full.at(p, c) = 0.5;
	X_full.at(2, 3) = X_full.at(3, 2) = 0.9999;
	for (uint32_t c : {6u, 7u, 8u, 9u})
		for (uint32_t p : {4u, 5u}) X_full.at(c, p) = X_full.at(p, c) = 0.5;
	for (uint32_t a : {6u, 7u, 8u, 9u})
		for (uint32_t b : {6u, 7u, 8u, 9u})
			if (a != b) X_full.at(a, b) = 0.5;
	const SymmetricOperator   X_phi = symmetricFromDense(X_full);
	RelatednessInverseSummary X_exactSum;
	const RealMatrix          X_exact = symDense(invertRelatedness(X_phi, &X_exactSum));
	ASSERT_EQ(X_exactSum.N_zero, 0u);
	for (int8_t e_other : {(int8_t)-3, (int8_t)-7, cCellRounding::EXACT}) {
		const cCellRounding X_cells = cCellRounding::decimal(n, twoPartExponents(n, 4, -6, e_other));
		OperatorRounding    X_rounding;
		X_rounding.Xp_cells = &X_cells;
		const BlockFloor X_floor(X_rounding);
		// The twins' family: 14 cells other than 0 of 5e-7; the other family 34 of 5e-4.
		const double R_twins = std::sqrt(14 * 25e-14);
		EXPECT_NEAR(X_floor.of(X_phi, {0, 1, 2, 3}), R_twins, 1e-18);
		EXPECT_NEAR(largestBlockFloor(X_phi, X_floor), e_other == -3 ? std::sqrt(34.0) * 5e-4 : R_twins, 1e-15)
		    << (int)e_other;
		for (int N_path = 0; N_path < 2; N_path++) {
			RelatednessInverseSummary X_sum;
			SymmetricOperator         X_inv;
			if (N_path)
				X_inv = inverseFromOwnPairs(X_phi, &X_sum, X_floor);
			else
				X_inv = invertRelatedness(X_phi, &X_sum, X_floor);
			EXPECT_EQ(X_sum.N_zero, 0u) << (int)e_other << " route " << N_path;
			EXPECT_LT(inverseDifference(X_inv, X_exact, 1e4), 1e-9) << (int)e_other << " route " << N_path;
		}
	}
	const cCellRounding X_coarse = cCellRounding::decimal(n, twoPartExponents(n, 4, -3, -3));
	OperatorRounding    X_rounding;
	X_rounding.Xp_cells = &X_coarse;
	for (int N_path = 0; N_path < 2; N_path++) {
		RelatednessInverseSummary X_sum;
		if (N_path)
			inverseFromOwnPairs(X_phi, &X_sum, BlockFloor(X_rounding));
		else
			invertRelatedness(X_phi, &X_sum, BlockFloor(X_rounding));
		EXPECT_EQ(X_sum.N_zero, 1u) << "route " << N_path;
	}
}

// Two families of MZ twins written 0.9999 (the eigenvalue 1e-4 in each),
// the first of cells of eight digits (a bound of 1e-7: regular), the
// second of coarse cells (a bound of 1e-3: singular).  Eigenpairs that
// keep each twin direction in its family give each its own rule; pairs
// that mix the two equal eigenvalues (as a decomposition of the whole
// matrix may) cannot, and are refused, so that the caller inverts family by
// family.  Mixed pairs of families judged alike serve.
TEST(GeneTestRelatedness, EigenpairsMixingFamiliesJudgedApartAreRefused) {
	const double r = 0.9999, h = std::sqrt(0.5);
	RealMatrix   X_full(4, 4, 0.0);
	for (uint32_t i = 0; i < 4; i++) X_full.at(i, i) = 1.0;
	X_full.at(0, 1) = X_full.at(1, 0) = X_full.at(2, 3) = X_full.at(3, 2) = r;
	const SymmetricOperator X_phi = symmetricFromDense(X_full);
	// Rows: the eigenvectors; values 1 + r twice, then 1 - r twice.
	const double Ra_pure[4][4]  = {{h, h, 0, 0}, {0, 0, h, h}, {h, -h, 0, 0}, {0, 0, h, -h}};
	const double Ra_mixed[4][4] = {{h, h, 0, 0}, {0, 0, h, h}, {.5, -.5, .5, -.5}, {.5, -.5, -.5, .5}};
	const double Ra_val[4]      = {1 + r, 1 + r, 1 - r, 1 - r};
	const struct {
		const char* S_what;
		const double (*Ra_vec)[4];
		int8_t e_second;
		bool   B_own;
		uint32_t N_zero;
	} Xa_case[] = {{"pure, judged apart", Ra_pure, -3, true, 1},
	               {"mixed, judged apart", Ra_mixed, -3, false, 0},
	               {"mixed, both regular", Ra_mixed, -7, true, 0}};
	for (const auto& X_c : Xa_case) {
		const cCellRounding X_cells = cCellRounding::decimal(4, twoPartExponents(4, 2, -7, X_c.e_second));
		OperatorRounding    X_rounding;
		X_rounding.Xp_cells = &X_cells;
		std::vector<const double*> Ra_rows = {X_c.Ra_vec[0], X_c.Ra_vec[1], X_c.Ra_vec[2], X_c.Ra_vec[3]};
		std::vector<double>        Ra_floor;
		EXPECT_EQ(eigenvalueFloors(Ra_rows.data(), Ra_val, 4, X_phi, X_rounding, &Ra_floor), X_c.B_own) << X_c.S_what;
		EXPECT_EQ(Ra_floor[0], 0.0) << X_c.S_what << ": a value that every floor keeps";
		RelatednessInverseSummary X_sum, X_blockSum;
		SymmetricOperator         X_inv;
		EXPECT_EQ(inverseFromEigenpairs(Ra_rows.data(), Ra_val, 4, X_phi, X_rounding, &X_inv, &X_sum), X_c.B_own)
		    << X_c.S_what;
		const RealMatrix X_byBlock = symDense(invertRelatedness(X_phi, &X_blockSum, X_rounding));
		EXPECT_EQ(X_blockSum.N_zero, X_c.e_second == -3 ? 1u : 0u) << X_c.S_what;
		if (!X_c.B_own) continue;
		EXPECT_EQ(X_sum.N_zero, X_c.N_zero) << X_c.S_what;
		EXPECT_LT(inverseDifference(X_inv, X_byBlock, 1e4), 1e-9) << X_c.S_what;
	}
}

// Against R: solve() of an indefinite empirical relatedness, MASS::ginv() of
// a singular pedigree relatedness; the eigenvalues the set-up reports, and c.
TEST(GeneTestRelatedness, InverseEqualsRsOnAnIndefiniteAndASingularRelatedness) {
	std::map<std::string, double> Xm_expect;
	for (const auto& r : genetest::readTable("relinv.expected.tsv")) Xm_expect[r[0]] = genetest::num(r[1]);
	struct Case {
		const char* S_name;
		uint32_t    N_decomposed; // samples inverted through their block's eigenvalues
	};
	for (const Case& X_c : {Case{"indefinite", 40}, Case{"singular", 6}}) {
		std::string          S = X_c.S_name;
		RelatednessReference X = relatednessReference(S);
		for (int N_path = 0; N_path < 2; N_path++) {
			RelatednessInverseSummary X_sum;
			SymmetricOperator X_inv = N_path ? inverseFromOwnPairs(X.X_phi, &X_sum) : invertRelatedness(X.X_phi, &X_sum);
			std::string S_what = S + (N_path ? " from given pairs" : " by blocks");
			EXPECT_LT(inverseDifference(X_inv, X.X_inv, X.R_largest), 1e-10) << S_what;
			EXPECT_EQ(X_sum.N_negative, (uint32_t)Xm_expect.at(S + ".negative")) << S_what;
			EXPECT_EQ(X_sum.N_zero, (uint32_t)Xm_expect.at(S + ".zero")) << S_what;
			EXPECT_NEAR(X_sum.R_smallest, Xm_expect.at(S + ".smallest"), 1e-12) << S_what;
			EXPECT_EQ(X_sum.N_decomposed, N_path ? X.n : X_c.N_decomposed) << S_what;
			std::vector<double> Ra_y(X.n);
			for (uint32_t i = 0; i < X.n; i++) Ra_y[i] = std::sin(0.5 + i);
			EXPECT_TRUE(near(makePhenotypeTerms(Ra_y, X.X_phi, X_inv).R_c, Xm_expect.at(S + ".c"), 1e-10)) << S_what;
		}
	}
}

// An empirical relatedness of 300 samples from 120 variants with the
// replaced diagonal (1 plus the mean diagonal term), as the program
// estimates it: indefinite.  Park-Miller stream, genotypes 0/1/2.
RealMatrix empiricalRelatedness(uint32_t n, uint32_t m) {
	double R_s   = 12345.0;
	auto   X_unif = [&]() {
		R_s = std::fmod(16807.0 * R_s, 2147483647.0);
		return R_s / 2147483647.0;
	};
	std::vector<std::vector<double>> G(n, std::vector<double>(m)), Z = G, T = G;
	for (uint32_t j = 0; j < m; j++) {
		double q = 0.05 + 0.45 * X_unif(), p = 0.0;
		for (uint32_t i = 0; i < n; i++) p += G[i][j] = (X_unif() < q) + (X_unif() < q);
		p /= 2.0 * n;
		for (uint32_t i = 0; i < n; i++) {
			double g = G[i][j], v = 2 * p * (1 - p);
			Z[i][j]  = (g - 2 * p) / std::sqrt(v);
			T[i][j]  = (g * g - (1 + 2 * p) * g + 2 * p * p) / v;
		}
	}
	RealMatrix K(n, n);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t k = 0; k < n; k++) {
			double s = 0.0;
			for (uint32_t j = 0; j < m; j++) s += i == k ? T[i][j] : Z[i][j] * Z[k][j];
			K.at(i, k) = i == k ? 1.0 + s / m : s / m;
		}
	return K;
}

// The program before took the singular-value pseudo-inverse of a relatedness
// that is not positive definite: that inverse stays the reference, for the
// inverse itself and for the phenotype terms every gene reads.
TEST(GeneTestRelatedness, IndefiniteRelatednessGetsTheSingularValuePseudoInverse) {
	// The decomposition and the product on a pool of three, ended also when
	// an assertion leaves the test early.
	struct cPoolOfThree {
		cTestPool X;
		cPoolOfThree() { X.start(3); }
		~cPoolOfThree() { X.stop(); }
	} X_pool;
	const uint32_t n = 300;
	RealMatrix     K = empiricalRelatedness(n, 120);
	cSymMatrix     S_tri(n);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j <= i; j++) S_tri.getRowArray()[i][j] = K.at(i, j);
	std::unique_ptr<cSymMatrix> X_svd(S_tri.invSVD());
	ASSERT_EQ(X_svd->row(), n);
	RealMatrix X_ref(n, n);
	double     R_largest = 0.0;
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j <= i; j++) {
			X_ref.at(i, j) = X_ref.at(j, i) = X_svd->getRowArray()[i][j];
			R_largest                       = std::max(R_largest, std::fabs(X_ref.at(i, j)));
		}
	SymmetricOperator         X_phi = symmetricFromDense(K);
	std::vector<double>       Ra_y(n);
	for (uint32_t i = 0; i < n; i++) Ra_y[i] = std::cos(0.3 * i) + (i % 7 == 0);
	SymmetricOperator X_refOp = symmetricFromDense(X_ref);
	PhenotypeTerms    X_refTerms = makePhenotypeTerms(Ra_y, X_phi, X_refOp);
	for (int N_path = 0; N_path < 2; N_path++) {
		RelatednessInverseSummary X_sum;
		SymmetricOperator X_inv = N_path ? inverseFromOwnPairs(X_phi, &X_sum) : invertRelatedness(X_phi, &X_sum);
		EXPECT_GT(X_sum.N_negative, 0u) << N_path;
		EXPECT_EQ(X_sum.N_zero, 0u) << N_path;
		EXPECT_LT(inverseDifference(X_inv, X_ref, R_largest), 1e-9) << N_path;
		PhenotypeTerms X_t = makePhenotypeTerms(Ra_y, X_phi, X_inv);
		EXPECT_TRUE(near(X_t.R_c, X_refTerms.R_c, 1e-8, 0.0)) << N_path;
		EXPECT_TRUE(near(X_t.R_scale, X_refTerms.R_scale, 1e-8, 0.0)) << N_path;
		for (uint32_t i = 0; i < n; i++) {
			ASSERT_TRUE(near(X_t.Ra_meanW[i], X_refTerms.Ra_meanW[i], 1e-8, 0.0)) << N_path << " w " << i;
			ASSERT_TRUE(near(X_t.Ra_centred[i], X_refTerms.Ra_centred[i], 1e-8, 0.0)) << N_path << " Y centred " << i;
		}
	}
}

// Keeping every sample in order, a dense relatedness is read where the run
// keeps it (no second n x n copy); the inverse, the polygenic covariance's
// inverse and the phenotype terms are bit for bit those of a copy, and the
// rows are left as they were.  A subset or a reordering still copies.
TEST(GeneTestRelatedness, EverySampleKeptReadsTheRelatednessInPlace) {
	const uint32_t       n = 120;
	RealMatrix           K = empiricalRelatedness(n, 80);
	const RealMatrix     K_before = K;
	std::vector<double*> Ra_rows(n);
	for (uint32_t i = 0; i < n; i++) Ra_rows[i] = K.row(i);
	std::vector<uint32_t> Na_all(n), Na_reversed(n);
	for (uint32_t i = 0; i < n; i++) Na_all[i] = i, Na_reversed[i] = n - 1 - i;

	SymmetricOperator X_view = keptRelatedness(Ra_rows.data(), Na_all);
	ASSERT_EQ(X_view.N_kind, SymmetricOperator::DENSE);
	EXPECT_TRUE(X_view.X_dense.Ra_val.empty());
	ASSERT_EQ(X_view.Ra_rowView.size(), n);
	for (uint32_t i = 0; i < n; i++) EXPECT_EQ(X_view.denseRow(i), K.row(i));
	SymmetricOperator X_copy = symmetricFromRows(Ra_rows.data(), n);
	ASSERT_EQ(X_copy.Ra_rowView.size(), 0u);
	latest::expectSameOperator(X_view, X_copy);
	latest::expectSameOperator(symmetricOwned(X_view), X_copy);
	SymmetricOperator X_reordered = keptRelatedness(Ra_rows.data(), Na_reversed);
	EXPECT_TRUE(X_reordered.Ra_rowView.empty());
	EXPECT_EQ(X_reordered.denseAt(0, 1), K.at(n - 1, n - 2));

	RelatednessInverseSummary X_sumView, X_sumCopy;
	SymmetricOperator         X_invView = invertRelatedness(X_view, &X_sumView);
	SymmetricOperator         X_invCopy = invertRelatedness(X_copy, &X_sumCopy);
	latest::expectSameOperator(X_invView, X_invCopy);
	EXPECT_EQ(X_sumView.N_negative, X_sumCopy.N_negative);
	latest::expectSameOperator(polygenicCovarianceInverse(X_view, 0.7, 1.3), polygenicCovarianceInverse(X_copy, 0.7, 1.3));
	std::vector<double> Ra_y(n);
	for (uint32_t i = 0; i < n; i++) Ra_y[i] = std::sin(1.0 + i);
	PhenotypeTerms A = makePhenotypeTerms(Ra_y, X_view, X_invView), B = makePhenotypeTerms(Ra_y, X_copy, X_invCopy);
	EXPECT_TRUE(latest::sameBits(A.R_c, B.R_c));
	EXPECT_TRUE(latest::sameBits(A.R_scale, B.R_scale));
	EXPECT_EQ(A.Ra_meanW, B.Ra_meanW);
	EXPECT_EQ(K.Ra_val, K_before.Ra_val);
}

// A dense indefinite relatedness over the 16 samples with known eigenpairs:
// H diag(lambda) H / 16, H the Sylvester-Hadamard matrix of order 16 (H H' =
// 16 I, cells +-1), so that every cell is exact in binary and the inverse is
// H diag(1 / lambda) H / 16.
const std::vector<double> Ra_HADAMARD_LAMBDA = {3,   2.5, 2,    1.75, 1.5,   1.25,  1,     1,
                                                0.75, 0.5, 0.5, 0.25, 0.125, 0.125, -0.25, -0.5};

double hadamard(uint32_t i, uint32_t j) { return __builtin_popcount(i & j) % 2 ? -1.0 : 1.0; }

std::vector<std::vector<double>> hadamardRelatedness(bool B_inverse) {
	std::vector<std::vector<double>> Ra(16, std::vector<double>(16, 0.0));
	for (uint32_t i = 0; i < 16; i++)
		for (uint32_t j = 0; j < 16; j++)
			for (uint32_t k = 0; k < 16; k++)
				Ra[i][j] += hadamard(i, k) * (B_inverse ? 1.0 / Ra_HADAMARD_LAMBDA[k] : Ra_HADAMARD_LAMBDA[k]) *
				            hadamard(k, j) / 16.0;
	return Ra;
}

TEST_F(GeneTestSetup, IndefiniteRelatednessIsInvertedFromItsEigendecomposition) {
	X_corr.reset(new cFixedRelatedness(&X_io, hadamardRelatedness(false)));
	// Every sample kept (the one without a phenotype imputed), no model.
	X_set.B_nolmm       = true;
	X_set.B_imputepheno = true;
	binaryPhenotype();
	cGSTestAnalysis& X   = make();
	auto             Ra_inv = hadamardRelatedness(true);
	ASSERT_EQ(X.keptCount(), 16u);
	RealMatrix X_expect(16, 16);
	for (uint32_t i = 0; i < 16; i++) std::copy(Ra_inv[i].begin(), Ra_inv[i].end(), X_expect.row(i));
	EXPECT_LT(inverseDifference(X.relatednessInverse(), X_expect, 1.0), 1e-13);
	EXPECT_TRUE(logHas("Sample relatedness matrix of [16] samples inverted from its eigendecomposition")) << S_log;
	EXPECT_TRUE(logHas("Sample relatedness matrix is not positive definite: 2 negative eigenvalues, the smallest -0.5; "
	                   "the generalized inverse is used"))
		<< S_log;
	EXPECT_FALSE(logHas("singular")) << S_log;
}

// With a null model over the kept samples whose eigenpairs give back their
// relatedness, the inverse comes from those pairs; pairs that do not (the
// model's zeroed values, another order) are not used.
TEST_F(GeneTestSetup, TheNullModelsEigendecompositionServesWhenItGivesBackTheRelatedness) {
	auto Ra_full = hadamardRelatedness(false);
	X_corr.reset(new cFixedRelatedness(&X_io, Ra_full));
	NullModelView         X_null = nullModel();
	uint32_t              n      = (uint32_t)X_null.Na_sample.size();
	cRowMatrix            X_kept(n, n);
	for (uint32_t a = 0; a < n; a++)
		for (uint32_t b = 0; b < n; b++) X_kept[a][b] = Ra_full[X_null.Na_sample[a]][X_null.Na_sample[b]];
	auto X_eigen        = std::make_shared<RelatednessEigen>(n);
	X_eigen->Ra_signed  = signedEIGENDECOMPOSITION(X_kept.rows(), n, &X_eigen->Ra_vecRows, false);
	X_eigen->Ra_model   = _sseVector(n, X_eigen->Ra_signed);
	zeroNegligibleEigenvalues(X_eigen->Ra_model, n);
	ASSERT_LT(X_eigen->Ra_signed[n - 1], 0.0) << "the kept samples' relatedness is indefinite as well";
	X_null.X_eigen = X_eigen;

	cGSTestAnalysis& X = make(&X_null);
	ASSERT_EQ(X.keptCount(), n);
	EXPECT_TRUE(logHas("Sample relatedness matrix of [14] samples inverted from the eigendecomposition of the null "
	                   "model"))
		<< S_log;
	EXPECT_TRUE(logHas("is not positive definite")) << S_log;
	RelatednessInverseSummary X_sum;
	SymmetricOperator         X_direct = invertRelatedness(X.relatedness(), &X_sum);
	RealMatrix                X_d      = symDense(X_direct);
	EXPECT_LT(inverseDifference(X.relatednessInverse(), X_d, 1.0), 1e-12);

	// The zeroed values do not give the relatedness back: decomposed anew.
	auto X_zeroed        = std::make_shared<RelatednessEigen>(n);
	X_zeroed->Ra_vecRows = _sseMatrix(n, n, X_eigen->Ra_vecRows);
	X_zeroed->Ra_signed  = _sseVector(n, X_eigen->Ra_model);
	X_null.X_eigen       = X_zeroed;
	cGSTestAnalysis& X2  = make(&X_null);
	EXPECT_TRUE(logHas("samples inverted from its eigendecomposition")) << S_log;
	EXPECT_LT(inverseDifference(X2.relatednessInverse(), X_d, 1.0), 1e-12);
	// Nor do pairs of a model whose samples are not the kept ones.
	X_null.X_eigen = X_eigen;
	X_set.B_imputepheno = true;
	binaryPhenotype();
	make(&X_null);
	EXPECT_FALSE(logHas("of the null model")) << S_log;
}

// The score-test object shares its eigendecomposition with the gene-level
// test through the view, and lets go of its n x n matrices when asked; the
// view's pairs stay readable until the view lets go of them too.
TEST_F(GeneTestSetup, TheNullModelsMatricesAreReleasedAfterTheSetUp) {
	std::vector<std::vector<double>> Ra_pd(16, std::vector<double>(16, 0.0));
	for (uint32_t i = 0; i < 16; i++)
		for (uint32_t j = 0; j < 16; j++)
			for (uint32_t k = 0; k < 16; k++)
				Ra_pd[i][j] += hadamard(i, k) * std::fabs(Ra_HADAMARD_LAMBDA[k]) * hadamard(k, j) / 16.0;
	X_corr.reset(new cFixedRelatedness(&X_io, Ra_pd));
	if (X_io.Xa_phenoInfo.empty()) X_io.Xa_phenoInfo.push_back(PhenotypeInfo{"y", "", 0, {}}); // "poly.est.res" names it
	testing::internal::CaptureStderr();
	cTestScoreAnalysis X_score(&X_io, X_corr.get(), SampleValueSource(), ScoreTestSettings());
	NullModelView      X_null = nullModelView(X_score);
	testing::internal::GetCapturedStderr();
	ASSERT_TRUE(X_null.X_eigen);
	EXPECT_EQ(X_null.X_eigen, X_score.getEigen());
	EXPECT_EQ(X_null.X_eigen->N_order, X_null.Na_sample.size());
	make(&X_null);
	EXPECT_TRUE(logHas("inverted from the eigendecomposition of the null model")) << S_log;

	X_score.releaseDenseMatrices();
	EXPECT_FALSE(X_score.getEigen());
	EXPECT_EQ(X_score.getNullModel(), nullptr);
	ASSERT_EQ(X_null.X_eigen.use_count(), 1) << "the view holds the last reference";
	EXPECT_GT(X_null.X_eigen->Ra_model[0], 0.0);
	X_score.run(); // nothing left to work on, and nothing to fail
}

TEST_F(GeneTestSetup, InverseThatSumsToZeroHalts) {
	// Diagonal relatedness with eight entries of 1 and eight of -1.
	std::vector<std::vector<double>> Ra(16, std::vector<double>(16, 0.0));
	for (uint32_t i = 0; i < 16; i++) Ra[i][i] = i < 8 ? 1.0 : -1.0;
	X_corr.reset(new cFixedRelatedness(&X_io, Ra));
	X_set.B_nolmm = true;
	X_set.B_imputepheno = true;
	binaryPhenotype();
	EXPECT_EXIT_FORKED(build(), ::testing::ExitedWithCode(1), "1' %\\*% phi\\^-1 %\\*% 1 = 0, cannot proceed!");
}

TEST_F(GeneTestSetup, EigenCacheIsCheckedAndAStaleOneIsNotUsed) {
	X_set.B_nolmm = true;
	X_set.B_makeev = true;
	X_settings.makeEv(true); // what start-up hands the eigen cache under --makeev
	// --makeev without a cache: decomposed here and written.
	cGSTestAnalysis& X0  = make();
	SymmetricOperator X_direct;
	{
		RelatednessInverseSummary X_summary;
		X_direct = invertRelatedness(X0.relatedness(), &X_summary);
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
	EXPECT_TRUE(logHas("Cached eigendecomposition [" + S_prefix + ".eigen.vect] and [" + S_prefix + ".eigen.val] loaded"))
		<< S_log;
	EXPECT_FALSE(logHas("stale")) << S_log;
	EXPECT_LT(X_same(X1.relatednessInverse()), 1e-4);
	// Under --makeev a cache at the output prefix that is not this
	// relatedness's is not used: a NOTE, and the relatedness decomposed anew
	// and the cache written in its place.  So go a cache of the right size
	// but another matrix, one without the record of its matrix, and one of
	// another size (of other samples).
	std::vector<double>  Ra_val(15, 1.0), Ra_row(3, 0.5);
	std::vector<double*> Ra_rows(3, Ra_row.data());
	const std::string    S_cache = "Cached eigendecomposition [" + S_prefix + ".eigen.vect] and [" + S_prefix +
	                            ".eigen.val] ";
	const struct {
		const char* S_what;
		std::string S_message;
	} Xa_case[] = {
	    {"another matrix", "does not reproduce the relatedness of the [15] samples: it is stale and not used"},
	    {"no record", "holds no record of the relatedness it decomposes"},
	    {"another size", "holds [1 x 3] values for [15] samples: it is stale and not used"},
	};
	for (const auto& X_case : Xa_case) {
		const std::string S_what = X_case.S_what;
		if (S_what == "another matrix")
			exportVector("eigen.val", Ra_val.data(), 15, 0, "\n#RELATEDNESS\tsamples=15;cells=0123456789abcdef\n");
		if (S_what == "no record") exportVector("eigen.val", Ra_val.data(), 15);
		if (S_what == "another size") {
			exportVector("eigen.val", Ra_val.data(), 3);
			exportMatrix("eigen.vect", Ra_rows.data(), 3, 3);
		}
		cGSTestAnalysis& X2 = make();
		EXPECT_TRUE(logHas("[NOTE] " + S_cache + X_case.S_message)) << S_what << S_log;
		EXPECT_FALSE(logHas("loaded")) << S_what << S_log;
		EXPECT_LT(X_same(X2.relatednessInverse()), 1e-10) << S_what;
		cGSTestAnalysis& X3 = make();
		EXPECT_TRUE(logHas(S_cache + "loaded")) << S_what << ": the cache written in its place" << S_log;
		EXPECT_LT(X_same(X3.relatednessInverse()), 1e-10) << S_what;
	}
	// --ev naming a cache that is not this relatedness's: a WARNING, and the
	// relatedness inverted directly.
	exportVector("eigen.val", Ra_val.data(), 15, 0, "\n#RELATEDNESS\tsamples=15;cells=0123456789abcdef\n");
	X_set.B_ev       = true;
	X_set.S_evPrefix = S_prefix;
	cGSTestAnalysis& X4 = make();
	EXPECT_TRUE(logHas("[WARNING] " + S_cache + Xa_case[0].S_message)) << S_log;
	EXPECT_LT(X_same(X4.relatednessInverse()), 1e-12);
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
	EXPECT_EXIT_FORKED(build(), ::testing::ExitedWithCode(1), "Failed to get correlation matrix");
}

// --- the option-conflict table ---------------------------------------------------------------

enum eKind { BINARY, CONTINUOUS, TWO_PHENOTYPES };

// The refusal of an option that needs a case/control trait, on a
// quantitative one: it says how a binary trait is coded.
#define QUANTITATIVE_REFUSAL(OPTION)                                                                  \
	"\\[--" OPTION "\\] option is not allowed when \\[continuous phenotype: a binary trait is read as " \
	"case/control only when coded 2 \\(case\\) and 1 \\(control\\), 1 and 0 with --1case, or as --cact gives\\]"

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
	         : S == "wsum" ? &X_set.B_wsum : S == "nolmm" ? &X_set.B_nolmm : S == "skat" ? &X_set.B_skat
	         : S == "pedgene" ? &X_set.B_pedgene : nullptr;
	ASSERT_NE(Bp, nullptr) << S_name;
	*Bp = true;
}

TEST_F(GeneTestSetup, OptionConflictTable) {
	const Conflict Xa_conflict[] = {
		{{"torvelx", "torvel"}, nullptr, BINARY, "\\[--torvelx\\] option and \\[--torvel\\] option are mutually exclusive!"},
		{{"torvelx", "indep"}, nullptr, BINARY, "\\[--torvelx\\] option and \\[--indep\\] option are mutually exclusive!"},
		{{"torvelx", "autoonly"}, nullptr, BINARY,
		 "\\[--torvelx\\] option and \\[--autoonly\\] option are mutually exclusive!"},
		// The X form tests the first phenotype only and writes only its own columns.
		{{"torvelx", "mthom"}, nullptr, TWO_PHENOTYPES,
		 "\\[--torvelx\\] option and \\[--mthom\\] option are mutually exclusive!"},
		{{"torvelx", "mthet"}, nullptr, TWO_PHENOTYPES,
		 "\\[--torvelx\\] option and \\[--mthet\\] option are mutually exclusive!"},
		{{"torvelx", "skat"}, nullptr, BINARY, "\\[--torvelx\\] option and \\[--skat\\] option are mutually exclusive!"},
		{{"torvelx", "kbac"}, nullptr, BINARY, "\\[--torvelx\\] option and \\[--kbac\\] option are mutually exclusive!"},
		{{"torvelx", "pedgene"}, nullptr, BINARY,
		 "\\[--torvelx\\] option and \\[--pedgene\\] option are mutually exclusive!"},
		{{"logistic", "adjf1"}, nullptr, BINARY, "--logistic/--adjf1/--adjf2 are mutually exclusive!"},
		{{"mthom"}, nullptr, BINARY, "--mthet/--mthom cannot be used under single phenotype"},
		{{"mthet"}, nullptr, CONTINUOUS, "--mthet/--mthom cannot be used under single phenotype"},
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
		{{"nolmm"}, nullptr, TWO_PHENOTYPES,
		 "Gene-set analysis of \\[2\\] phenotypes at once is done by --mthom \\(one shared effect\\) or --mthet"},
		{{"mthom", "pedcmc"}, nullptr, TWO_PHENOTYPES,
		 "\\[--pedcmc\\] option is not allowed when \\[multiple phenotypes\\]"},
		{{"mthet", "kbac"}, nullptr, TWO_PHENOTYPES, "\\[--kbac\\] option is not allowed when \\[multiple phenotypes\\]"},
		{{"mthom", "wsum"}, nullptr, TWO_PHENOTYPES, "\\[--wsum\\] option is not allowed when \\[multiple phenotypes\\]"},
		{{"mthom", "imputepheno"}, nullptr, TWO_PHENOTYPES,
		 "\\[--imputepheno\\] option is not allowed when \\[Multiple phenotype assignment\\]"},
		{{"pedcmc"}, nullptr, CONTINUOUS, QUANTITATIVE_REFUSAL("pedcmc")},
		{{"wsum"}, nullptr, CONTINUOUS, QUANTITATIVE_REFUSAL("wsum")},
		{{"kbac"}, nullptr, CONTINUOUS, QUANTITATIVE_REFUSAL("kbac")},
		// --torvel clears the working flag, not the phenotype's kind.
		{{"torvel", "kbac"}, nullptr, CONTINUOUS, QUANTITATIVE_REFUSAL("kbac")},
		{{"torvel", "pedcmc"}, nullptr, CONTINUOUS, QUANTITATIVE_REFUSAL("pedcmc")},
	};
#undef QUANTITATIVE_REFUSAL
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
		EXPECT_EXIT_FORKED(build(), ::testing::ExitedWithCode(1), X_c.S_message) << S_case;
	}
}

TEST_F(GeneTestSetup, TorvelxNeedsTheXChromosome) {
	_switchOn(X_set, "torvelx");
	binaryPhenotype();
	int32_t N_x            = chrXCode();
	X_io.Ba_chrSel[N_x - 1] = 0;
	EXPECT_EXIT_FORKED(build(), ::testing::ExitedWithCode(1),
	                   "\\[--torvelx\\] option is not allowed when \\[X chromosome is excluded\\]");
}

} // namespace

}  // namespace TESSIR_TEST_FILE
