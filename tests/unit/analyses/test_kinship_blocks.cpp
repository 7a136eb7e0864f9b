// The pedigree kinship kept as family blocks through the steps that read it:
// its blocks against R's kinship of the fixture pedigree, the fill on the
// pool against the fill on one thread, the moment start of the null model
// against the dense cell-by-cell form, and the null model and the gene-level
// test's set-up on the blocks against the same on the dense rows, which they
// must never form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "analyses/family/famstr.h"
#include "analyses/genetest/gene_test_setup.h"
#include "analyses/nullmodel/polygenic.h"
#include "analyses/nullmodel/score.h"
#include "analyses/relatedness/pedigree_kinship.h"
#include "analyses/relatedness/ppp.h"
#include "gene_test_dataset_fixture.h"
#include "test_famstr_fixture.h"
#include "test_layer_settings.h"
#include "test_polygenic_fixture.h"

namespace TESSIR_TEST_FILE {

namespace {

// The kinship object, counting the calls that would form its dense rows.
class cCountingKinship : public cPDDTAnalysis {
public:
	using cPDDTAnalysis::cPDDTAnalysis;
	double** getCorr() override {
		N_rows++;
		return cPDDTAnalysis::getCorr();
	}
	int N_rows = 0;
};

// The lines "LOG [run] [a] <=> [b] = v" of a captured --verbose run, in order.
std::vector<std::string> pairLines(const std::string& S_log) {
	std::vector<std::string> Sa;
	for (size_t N_at = S_log.find("<=>"); N_at != std::string::npos; N_at = S_log.find("<=>", N_at + 1)) {
		size_t N_begin = S_log.rfind('\n', N_at) + 1, N_end = S_log.find('\n', N_at);
		Sa.push_back(S_log.substr(N_begin, N_end - N_begin));
	}
	return Sa;
}

} // namespace

// --- the fill on the pool ---------------------------------------------------------------

class KinshipBlocksFill : public PedigreeTest {};

// Forty families (nuclear ones, three generations, a child of half siblings)
// with a singleton after each: the pool, taking the families in chunks,
// gives the blocks and the --verbose lines of one thread.
TEST_F(KinshipBlocksFill, ThePoolFillsAsOneThreadDoes) {
	std::vector<std::string> Sa_line;
	for (int f = 0; f < 40; f++) {
		std::string F = "F" + std::to_string(f) + " ", P = "f" + std::to_string(f);
		Sa_line.push_back(F + P + "a 0 0 1");
		Sa_line.push_back(F + P + "b 0 0 2");
		Sa_line.push_back(F + P + "c " + P + "a " + P + "b 1");
		Sa_line.push_back(F + P + "d " + P + "a " + P + "b 2");
		if (f % 4 == 1) {
			Sa_line.push_back(F + P + "e 0 0 2");
			Sa_line.push_back(F + P + "g " + P + "c " + P + "e 1");
		} else if (f % 4 == 2) {
			Sa_line.push_back(F + P + "e 0 0 1");
			Sa_line.push_back(F + P + "g " + P + "e " + P + "b 2");
			Sa_line.push_back(F + P + "h " + P + "c " + P + "g 1");
		}
		Sa_line.push_back("U" + std::to_string(f) + " u" + std::to_string(f) + " 0 0 " + std::to_string(1 + f % 2));
	}
	cTestIO X_io;
	buildPedigree(X_io, Sa_line, {});
	OPT.B_kinship = 1;
	cLayerSettingsScope X_settings;
	X_settings.verbose(true);
	auto X_fill = [&](std::vector<std::string>& Sa_pairs) {
		testing::internal::CaptureStderr();
		cPDDTAnalysis X(&X_io, SampleValueSource());
		X.run();
		Sa_pairs = pairLines(testing::internal::GetCapturedStderr());
		const FamilyBlockMatrix* Xp = X.familyBlocks();
		EXPECT_TRUE(Xp);
		return Xp ? *Xp : FamilyBlockMatrix();
	};
	std::vector<std::string> Sa_pool, Sa_one;
	FamilyBlockMatrix        X_byPool = X_fill(Sa_pool); // the fixture's pool of four
	X_pool.stop();
	FamilyBlockMatrix X_one = X_fill(Sa_one);
	X_pool.start(4);
	ASSERT_EQ(X_byPool.order(), X_io.N_sample);
	ASSERT_EQ(X_byPool.blocks().size(), 40u);
	ASSERT_EQ(X_one.blocks().size(), 40u);
	for (size_t b = 0; b < 40; b++) {
		EXPECT_EQ(X_byPool.blocks()[b].Na_member, X_one.blocks()[b].Na_member);
		EXPECT_EQ(X_byPool.blocks()[b].Ra_cell, X_one.blocks()[b].Ra_cell) << b;
	}
	for (uint32_t i = 0; i < X_io.N_sample; i++) EXPECT_EQ(X_byPool.cell(i, i), X_one.cell(i, i));
	EXPECT_EQ(Sa_pool, Sa_one);
	// Ten families of each form: 6, 15, 21 and 6 pairs.
	EXPECT_EQ(Sa_pool.size(), 10u * (6 + 15 + 21 + 6));
	// The child of half siblings: 1 + F = 1.125 on its diagonal.
	const FamilyBlockMatrix::Block& X_loop = X_byPool.blocks()[X_byPool.blockOf(X_io.Xm_sample.at("f2h").N_idx)];
	EXPECT_EQ(X_loop.at(6, 6), 1.125);
	EXPECT_EQ(X_byPool.blockOf(X_io.Xm_sample.at("u2").N_idx), -1);
}

// The families are the pedigree's connected parts, whatever the FID column
// says: a study that gives every sample one FID, its families joined by
// their parents alone, has the blocks of the same study with an FID per
// family, cell for cell; an FID that holds two families apart (a couple and
// its child, another couple and theirs) gives two blocks.  Nuclear families,
// three generations, half siblings and samples alone.
TEST_F(KinshipBlocksFill, TheBlocksAreThePedigreesConnectedParts) {
	auto X_lines = [](bool B_oneFid) {
		std::vector<std::string> Sa;
		for (int f = 0; f < 12; f++) {
			std::string F = B_oneFid ? "ALL " : "F" + std::to_string(f) + " ", P = "f" + std::to_string(f);
			Sa.push_back(F + P + "a 0 0 1");
			Sa.push_back(F + P + "b 0 0 2");
			Sa.push_back(F + P + "c " + P + "a " + P + "b 1");
			if (f % 3 == 1) { // a third generation
				Sa.push_back(F + P + "e 0 0 2");
				Sa.push_back(F + P + "g " + P + "c " + P + "e 2");
			} else if (f % 3 == 2) { // the father's child with another mother
				Sa.push_back(F + P + "e 0 0 2");
				Sa.push_back(F + P + "g " + P + "a " + P + "e 1");
			}
			Sa.push_back((B_oneFid ? "ALL " : "U" + std::to_string(f) + " ") + "u" + std::to_string(f) + " 0 0 2");
		}
		// Two couples and their children under one FID.
		std::string F = B_oneFid ? "ALL " : "T ";
		for (const char* S : {"ta 0 0 1", "tb 0 0 2", "tc ta tb 2", "td 0 0 1", "te 0 0 2", "tf td te 1"})
			Sa.push_back(F + S);
		return Sa;
	};
	OPT.B_kinship = 1;
	FamilyBlockMatrix Xa_blocks[2];
	for (int B_oneFid = 0; B_oneFid < 2; B_oneFid++) {
		SCOPED_TRACE(B_oneFid ? "one FID" : "an FID per family");
		cTestIO X_io;
		buildPedigree(X_io, X_lines(B_oneFid), {});
		std::vector<int32_t> Na_rowOf(X_io.N_sample);
		for (uint32_t i = 0; i < X_io.N_sample; i++) Na_rowOf[i] = (int32_t)i;
		// 12 families, the 12 samples alone, the two couples' families.
		std::vector<int32_t> Na_family = pedigreeFamilyOfSamples(&X_io, Na_rowOf);
		EXPECT_EQ(*std::max_element(Na_family.begin(), Na_family.end()), 12 + 12 + 2 - 1);
		EXPECT_NE(Na_family[X_io.Xm_sample.at("tc").N_idx], Na_family[X_io.Xm_sample.at("tf").N_idx]);
		EXPECT_EQ(Na_family[X_io.Xm_sample.at("f2g").N_idx], Na_family[X_io.Xm_sample.at("f2c").N_idx]);
		EXPECT_EQ(datasetFamilies(&X_io, Na_rowOf).size(), 14u);
		testing::internal::CaptureStderr();
		cPDDTAnalysis X(&X_io, SampleValueSource());
		X.run();
		testing::internal::GetCapturedStderr();
		ASSERT_TRUE(X.familyBlocks());
		Xa_blocks[B_oneFid] = *X.familyBlocks();
		EXPECT_EQ(Xa_blocks[B_oneFid].blocks().size(), 14u);
		EXPECT_EQ(Xa_blocks[B_oneFid].blockOf(X_io.Xm_sample.at("u3").N_idx), -1);
	}
	ASSERT_EQ(Xa_blocks[0].order(), Xa_blocks[1].order());
	ASSERT_EQ(Xa_blocks[0].blocks().size(), Xa_blocks[1].blocks().size());
	for (size_t b = 0; b < Xa_blocks[0].blocks().size(); b++) {
		EXPECT_EQ(Xa_blocks[0].blocks()[b].Na_member, Xa_blocks[1].blocks()[b].Na_member) << b;
		EXPECT_EQ(Xa_blocks[0].blocks()[b].Ra_cell, Xa_blocks[1].blocks()[b].Ra_cell) << b;
	}
	for (uint32_t i = 0; i < Xa_blocks[0].order(); i++) EXPECT_EQ(Xa_blocks[0].cell(i, i), Xa_blocks[1].cell(i, i));
}

// Under --hybrid the matrix is kept whole, without blocks.
TEST_F(KinshipBlocksFill, TheHybridIsKeptWhole) {
	cTestIO X_io;
	buildPedigree(X_io, {"F a 0 0 1", "F b 0 0 2", "F c a b 1", "G d 0 0 1"}, {"0120", "1101", "2011", "0210"});
	setRangeOption("cormaf", "[0,1]", OPT.X_cormaf);
	OPT.B_hybrid = 1;
	cFamStrAnalysis X_fam(&X_io);
	runFamStr(X_fam);
	cPPPAnalysisV2 X_ppp(&X_io, &X_fam, 1);
	testing::internal::CaptureStderr();
	X_ppp.run();
	cPDDTAnalysis X(&X_io, [&] { return X_ppp.standardisedValues(); });
	X.run();
	testing::internal::GetCapturedStderr();
	EXPECT_FALSE(X.familyBlocks());
	ASSERT_TRUE(X.getCorr());
	EXPECT_EQ(X.getCorr()[2][0], 0.5);
}

// --- the moment start -------------------------------------------------------------------

// The fixture's relatedness cut to families of three to six samples (and
// samples alone, some with a diagonal of 2), a quarter added within the
// families: the start from the blocks is the cell-by-cell start of the same
// matrix, to the rounding of another order of sums; a relatedness whose only
// non-zero cells are ones on the diagonal starts independent.
TEST(KinshipBlocksStart, MomentStartEqualsTheDenseForm) {
	using namespace polyfix;
	const cPolyFixture& F = cPolyFixture::get();
	cOwned              K = F.grm(false);
	// Families of 3 to 6 consecutive samples; every fifth run of samples alone.
	std::vector<std::vector<uint32_t>> Na_fams;
	std::vector<double>                Ra_diag(F.n);
	for (uint32_t i = 0, f = 0; i < F.n; f++) {
		uint32_t k = 3 + f % 4;
		if (f % 5 != 4) Na_fams.emplace_back();
		for (uint32_t a = 0; a < k && i < F.n; a++, i++) {
			Ra_diag[i] = f % 5 != 4 ? K[i][i] : i % 7 ? 1.0 : 2.0;
			if (f % 5 != 4) Na_fams.back().push_back(i);
		}
	}
	FamilyBlockMatrix X(Ra_diag);
	for (const std::vector<uint32_t>& Na : Na_fams) {
		FamilyBlockMatrix::Block& X_b = X.block((uint32_t)X.addBlock(Na));
		for (uint32_t a = 0; a < X_b.size(); a++)
			for (uint32_t c = 0; c < X_b.size(); c++) X_b.at(a, c) = K[Na[a]][Na[c]] + (a == c ? 0.0 : 0.25);
	}
	ASSERT_LT(X.storedCells(), (size_t)F.n * F.n / 4);
	cOwned D(X.denseRows(), F.n);
	for (const char* S_case : {"h02", "h05", "h08", "h00"})
		for (bool B_reml : {true, false}) {
			SCOPED_TRACE(std::string(S_case) + (B_reml ? " REML" : " ML"));
			PolygenicStart X_dense, X_blocks;
			ASSERT_TRUE(momentStart(D.R, F.pheno(S_case).data(), F.X.R, F.n, F.p, B_reml, X_dense));
			ASSERT_TRUE(momentStart(X, F.pheno(S_case).data(), F.X.R, F.p, B_reml, X_blocks));
			EXPECT_FALSE(X_blocks.B_independent);
			EXPECT_EQ(X_blocks.B_adjusted, X_dense.B_adjusted);
			// The dense form adds its n^2 terms one by one: the two agree to its
			// rounding, while a term left out of either sum moves the
			// proportion by 1e-3.
			EXPECT_NEAR(X_blocks.R_prop, X_dense.R_prop, 1e-11);
			EXPECT_LT(relDiff(X_blocks.R_sig2, X_dense.R_sig2), 1e-12);
			EXPECT_NEAR(X_blocks.R_sig2g, X_dense.R_sig2g, 1e-11 * (X_dense.R_sig2 + X_dense.R_sig2g));
		}
	FamilyBlockMatrix I(std::vector<double>(F.n, 1.0));
	I.addBlock({0, 1, 2});
	PolygenicStart X_start;
	ASSERT_TRUE(momentStart(I, F.pheno("h05").data(), F.X.R, F.p, true, X_start));
	EXPECT_TRUE(X_start.B_independent);
	EXPECT_EQ(X_start.R_sig2g, 0.0);
}

// --- the null model and the set-up on the fixture's pedigree ------------------------------

class KinshipBlocksModel : public GeneTestDataset {
protected:
	void SetUp() override {
		GeneTestDataset::SetUp();
		OPT.B_kinship = 1;
		X_kin.reset(new cCountingKinship(&X_io, SampleValueSource()));
		testing::internal::CaptureStderr();
		X_kin->run();
		X_fam.reset(new cFamStrAnalysis(&X_io));
		X_fam->run();
		testing::internal::GetCapturedStderr();
		if (X_io.Xa_phenoInfo.empty()) X_io.Xa_phenoInfo.push_back(PhenotypeInfo{"y", "", 0, {}});
		X_st.B_kinship = true;
	}
	void TearDown() override {
		X_kin.reset();
		X_fam.reset();
		GeneTestDataset::TearDown();
	}
	std::unique_ptr<cTestScoreAnalysis> model(cRelatednessSource* X_corr) {
		testing::internal::CaptureStderr();
		std::unique_ptr<cTestScoreAnalysis> X(
		    new cTestScoreAnalysis(&X_io, X_corr, SampleValueSource(), X_st));
		S_log = testing::internal::GetCapturedStderr();
		return X;
	}
	std::unique_ptr<cCountingKinship> X_kin;
	std::unique_ptr<cFamStrAnalysis>  X_fam;
	ScoreTestSettings                 X_st;
};

// The blocks are R's kinship of the pedigree (setup.phi.tsv).
TEST_F(KinshipBlocksModel, TheBlocksAreThePedigreeKinship) {
	const FamilyBlockMatrix* Xp = X_kin->familyBlocks();
	ASSERT_TRUE(Xp);
	ASSERT_EQ(Xp->order(), Ra_phi.size());
	EXPECT_EQ(Xp->blocks().size(), 3u) << "three families; the four singletons keep their diagonal";
	for (uint32_t i = 0; i < Xp->order(); i++)
		for (uint32_t j = 0; j < Xp->order(); j++) EXPECT_EQ(Xp->cell(i, j), Ra_phi[i][j]) << i << "," << j;
	EXPECT_EQ(X_kin->N_rows, 0);
}

// The null model of the samples with phenotype and covariate on the kept
// blocks: the fit of the dense rows, with its eigenvectors by family and
// without the rows ever formed.
TEST_F(KinshipBlocksModel, TheNullModelOfTheBlocksIsThatOfTheRows) {
	std::unique_ptr<cTestScoreAnalysis> X_blocks = model(X_kin.get());
	std::unique_ptr<cTestScoreAnalysis> X_rows   = model(X_corr.get());
	EXPECT_EQ(X_kin->N_rows, 0);
	ASSERT_EQ(X_blocks->getKeptRows(), X_rows->getKeptRows());
	EXPECT_EQ(X_blocks->sizeKept(), (uint32_t)Xm_expect.at("kept"));
	ASSERT_TRUE(X_blocks->getEigen());
	EXPECT_EQ(X_blocks->getEigen()->Ra_vecRows, nullptr) << "eigenvectors kept by family";
	const cEmAiAnalysisV2 *A = X_blocks->getNullModel(), *B = X_rows->getNullModel();
	for (uint32_t r = 0; r < 3; r++)
		EXPECT_LT(polyfix::relDiff(A->getEstimate(0)[r], B->getEstimate(0)[r]), 1e-10) << r;
	for (uint32_t k = 0; k < X_blocks->sizeKept(); k++) {
		EXPECT_NEAR(A->getBlup(0)[k], B->getBlup(0)[k], 1e-10) << k;
		EXPECT_NEAR(A->getFixedFit(0)[k], B->getFixedFit(0)[k], 1e-10) << k;
	}
}

// The set-up on the blocks: the relatedness, its inverse and the phenotype
// terms of the dense rows; the rows are not formed.
TEST_F(KinshipBlocksModel, TheSetUpOfTheBlocksIsThatOfTheRows) {
	std::unique_ptr<cTestScoreAnalysis> X_score = model(X_kin.get());
	NullModelView                       X_null  = nullModelView(*X_score);
	cGSTestAnalysis&                    X_rows  = make(&X_null);
	cSetManagerAnalysis                 X_mgr(&X_io);
	testing::internal::CaptureStderr();
	X_mgr.run();
	cGSTestAnalysis X_blocks(&X_io, nullptr, X_kin.get(), &X_mgr, &X_null, X_set);
	testing::internal::GetCapturedStderr();
	EXPECT_EQ(X_kin->N_rows, 0);
	EXPECT_EQ(X_blocks.relatedness().N_kind, SymmetricOperator::SPARSE);
	latest::expectSameOperator(X_blocks.relatedness(), X_rows.relatedness());
	latest::expectSameOperator(X_blocks.relatednessInverse(), X_rows.relatednessInverse());
	EXPECT_EQ(X_blocks.testPhenotype(), X_rows.testPhenotype());
	EXPECT_EQ(X_blocks.phenotypeTerms().R_scale, X_rows.phenotypeTerms().R_scale);
}

}  // namespace TESSIR_TEST_FILE
