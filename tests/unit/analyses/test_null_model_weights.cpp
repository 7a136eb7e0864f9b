// The null model with sample weights (residual variance sig2 w_i) against
// R's direct REML and ML fits of Var(y) = sig2g K + sig2 W in sample space
// (tests/data/familymodel/make_reference.R), and the weight file's halts.
#include "test_paths.h"
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analyses/nullmodel/emai.h"
#include "dataset/test_geno_fixture.h"
#include "dev/memmgr.h"
#include "linalg/decomp.h"
#include "linalg/test_kernel_util.h"
#include "test_temp_folder.h"

namespace TESSIR_TEST_FILE {

namespace {

using latest::cOwned;

std::string dataPath(const std::string& S) { return std::string(testDataDir()) + "/familymodel/" + S; }

// The family dataset: 20 families of four (s0..s79), y, the design 1, c1 and
// the relatedness of the R script.
struct cWeightedCase {
	uint32_t                      n = 80;
	cTestIO                       X_io;
	std::vector<double>           y;
	cOwned                        X, K, Y;
	std::vector<uint8_t>          Ba_mask;
	std::map<std::string, double> Ref;
	cWeightedCase() : X(_sseMatrix(2, 80), 2), K(_sseMatrix(80, 80), 80), Y(_sseMatrix(1, 80), 1), Ba_mask(80, 0) {
		std::vector<std::string> Sa_line;
		for (uint32_t i = 0; i < n; i++)
			Sa_line.push_back("f" + std::to_string(i / 4) + " s" + std::to_string(i) + " 0 0 1");
		buildPedigree(X_io, Sa_line, {});
		std::ifstream X_data(dataPath("data.tsv"));
		std::string   S;
		for (uint32_t i = 0; i < n && std::getline(X_data, S); i++) {
			std::istringstream X_s(S);
			X_s >> Y[0][i] >> X[1][i];
			X[0][i] = 1.0;
		}
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j < n; j++)
				K[i][j] = i == j ? 1.0 : (i / 4 == j / 4 && !(i % 4 < 2 && j % 4 < 2) ? 0.5 : 0.0);
		std::ifstream X_ref(dataPath("reference.tsv"));
		for (std::string S_key, S_val; X_ref >> S_key >> S_val;) Ref[S_key] = std::strtod(S_val.c_str(), nullptr);
	}
	// The relatedness as family blocks: the 20 families, K's cells.
	FamilyBlockMatrix familyBlocks() const {
		FamilyBlockMatrix X_blocks(std::vector<double>(n, 1.0));
		for (uint32_t f = 0; f < n / 4; f++) {
			std::vector<uint32_t> Na_member{4 * f, 4 * f + 1, 4 * f + 2, 4 * f + 3};
			FamilyBlockMatrix::Block& X_b = X_blocks.block((uint32_t)X_blocks.addBlock(Na_member));
			for (uint32_t a = 0; a < 4; a++)
				for (uint32_t c = 0; c < 4; c++) X_b.at(a, c) = K[Na_member[a]][Na_member[c]];
		}
		return X_blocks;
	}
	// The model on K's rows, or on K in the form given.
	std::unique_ptr<cEmAiAnalysisV2> make(const NullModelSettings& X_set, const NullRelatedness* Xp_form = nullptr) {
		// The unweighted eigen pair is given, as the score test gives it: the
		// weighted model must not use it.
		double** U      = nullptr;
		double*  Ra_val = EIGENDECOMPOSITION(K.R, n, &U, false, false);
		lambda.assign(Ra_val, Ra_val + n);
		free(Ra_val);
		this->U = cOwned(U, n);
		NullRelatedness X_form = Xp_form ? *Xp_form : NullRelatedness::rows(K.R);
		return std::unique_ptr<cEmAiAnalysisV2>(new cEmAiAnalysisV2(&X_io, X.R, 2, Y.R, 1, n, X_form, Ba_mask.data(),
		                                                            EigenRotation(this->U.R, n), lambda.data(), X_set));
	}
	cOwned            U;
	std::vector<double> lambda;
};

} // namespace

TEST(NullModelWeights, FitsTheWeightedModelAsRDoes) {
	for (bool B_reml : {true, false}) {
		SCOPED_TRACE(B_reml ? "REML" : "ML");
		cWeightedCase     C;
		NullModelSettings X_set;
		X_set.X_fit.B_reml   = B_reml;
		X_set.S_sampleWeight = dataPath("weights.txt");
		testing::internal::CaptureStderr();
		auto X_m = C.make(X_set);
		X_m->run();
		std::string S_log = testing::internal::GetCapturedStderr();
		EXPECT_NE(S_log.find("Sample weights successfully loaded"), std::string::npos) << S_log;
		ASSERT_FALSE(X_m->anyFailed());
		std::string   T = B_reml ? "w.reml." : "w.ml.";
		const double* E = X_m->getEstimate(0);
		EXPECT_NEAR(E[0], C.Ref.at(T + "sig2"), 1e-6 * C.Ref.at(T + "sig2"));
		EXPECT_NEAR(E[1], C.Ref.at(T + "sig2g"), 1e-6 * C.Ref.at(T + "sig2g"));
		EXPECT_NEAR(E[2], C.Ref.at(T + "logL"), 1e-6);
		EXPECT_NEAR(X_m->getBeta(0)[0], C.Ref.at(T + "beta0"), 1e-6);
		EXPECT_NEAR(X_m->getBeta(0)[1], C.Ref.at(T + "beta1"), 1e-6);
		for (uint32_t i : {0u, 1u, 2u, 79u}) {
			EXPECT_NEAR(X_m->getBlup(0)[i], C.Ref.at(T + "blup" + std::to_string(i)), 1e-6) << i;
			EXPECT_NEAR(X_m->getFixedFit(0)[i], C.Ref.at(T + "fixed" + std::to_string(i)), 1e-6) << i;
		}
	}
}

// The relatedness kept as family blocks is that relatedness, not the
// identity that a model without rows would be: the weighted model scales its
// cells and fits as R does on K.
TEST(NullModelWeights, FamilyBlockFormIsTheRelatedness) {
	cWeightedCase     C;
	FamilyBlockMatrix X_blocks = C.familyBlocks();
	NullRelatedness   X_form   = NullRelatedness::blocks(X_blocks);
	ASSERT_EQ(X_form.cell(0, 1), 0.0); // the parents
	ASSERT_EQ(X_form.cell(1, 2), 0.5); // parent and child
	ASSERT_EQ(X_form.cell(3, 4), 0.0); // two families
	NullModelSettings X_set;
	X_set.S_sampleWeight = dataPath("weights.txt");
	testing::internal::CaptureStderr();
	auto X_m = C.make(X_set, &X_form);
	X_m->run();
	testing::internal::GetCapturedStderr();
	ASSERT_FALSE(X_m->anyFailed());
	const double* E = X_m->getEstimate(0);
	EXPECT_NEAR(E[0], C.Ref.at("w.reml.sig2"), 1e-6 * C.Ref.at("w.reml.sig2"));
	EXPECT_NEAR(E[1], C.Ref.at("w.reml.sig2g"), 1e-6 * C.Ref.at("w.reml.sig2g"));
	EXPECT_NEAR(E[2], C.Ref.at("w.reml.logL"), 1e-6);
	// Blocks of another order than the model's samples are refused.
	FamilyBlockMatrix X_small(std::vector<double>(C.n - 1, 1.0));
	NullRelatedness   X_wrong = NullRelatedness::blocks(X_small);
	EXPECT_EXIT(C.make(NullModelSettings(), &X_wrong), ::testing::ExitedWithCode(1), "SYST_INVL_DIM");
}

// Weights of 1 give the unweighted model.
TEST(NullModelWeights, UnitWeightsChangeNothing) {
	cWeightedCase C;
	std::string   S_path = testRunFolder() + "/unit_weights.txt";
	{
		std::ofstream X_out(S_path);
		for (uint32_t i = 0; i < C.n; i++) X_out << "f" << i / 4 << " s" << i << " 1\n";
	}
	NullModelSettings X_plain, X_unit;
	X_unit.S_sampleWeight = S_path;
	testing::internal::CaptureStderr();
	auto X_a = C.make(X_plain);
	X_a->run();
	auto X_b = C.make(X_unit);
	X_b->run();
	testing::internal::GetCapturedStderr();
	for (uint32_t r = 0; r < 3; r++)
		EXPECT_NEAR(X_b->getEstimate(0)[r], X_a->getEstimate(0)[r], 1e-8 * std::fabs(X_a->getEstimate(0)[r])) << r;
	for (uint32_t i = 0; i < C.n; i++) EXPECT_NEAR(X_b->getBlup(0)[i], X_a->getBlup(0)[i], 1e-8) << i;
	std::remove(S_path.c_str());
}

TEST(NullModelWeights, BadWeightFilesHalt) {
	GTEST_FLAG_SET(death_test_style, "fast");
	cWeightedCase C;
	std::string   S_path = testRunFolder() + "/bad_weights.txt";
	struct {
		const char* S_lastLine;
		bool        B_dropLast; // s79 left without a weight
		const char* S_pattern;
	} Xa_case[] = {
	    {"f19 s79 1.5x\n", false, "INVL_FILE_INVALID|Sample weight.*have invalid data \\[x\\] in line \\[80\\]"},
	    {"f19 s79\n", false, "line \\[80\\] has fewer than three fields(.|\n)*Null pointer given to make string"},
	    {"f19 s79 -2\n", false, "Sample weight \\[-2\\] of sample \\[f19::s79\\].*line \\[80\\] is not a positive number"},
	    {"f19 s79 0\n", false, "is not a positive number"},
	    {"", true, "Sample \\[f19::s79\\] does not have sample weight!"},
	};
	for (const auto& X : Xa_case) {
		{
			std::ofstream X_out(S_path);
			for (uint32_t i = 0; i + 1 < C.n; i++) X_out << "f" << i / 4 << " s" << i << " 1\n";
			X_out << X.S_lastLine;
		}
		NullModelSettings X_set;
		X_set.S_sampleWeight = S_path;
		EXPECT_EXIT(C.make(X_set), ::testing::ExitedWithCode(1), X.S_pattern) << X.S_lastLine;
	}
	std::remove(S_path.c_str());
}

}  // namespace TESSIR_TEST_FILE
