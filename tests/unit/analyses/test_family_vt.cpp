// The family variable-threshold test against tests/data/famvt/make_famvt.R
// (1 - pmvnorm(-Zmax, Zmax, corr = C) with mvtnorm), its refusals, and the
// gene-level GEMMA routine.
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analyses/genetest/family_vt.h"
#include "analyses/genetest/skato_forms.h"
#include "gene_test_dataset_fixture.h"
#include "test_paths.h"

namespace TESSIR_TEST_FILE {

namespace {

std::string famvtPath(const std::string& S_name) { return std::string(testDataDir()) + "/famvt/" + S_name; }

std::vector<std::vector<std::string>> readRows(const std::string& S_name, bool B_header) {
	std::ifstream H_in(famvtPath(S_name));
	EXPECT_TRUE(H_in.good()) << S_name;
	std::vector<std::vector<std::string>> Xa;
	std::string                           S_line;
	if (B_header) std::getline(H_in, S_line);
	while (std::getline(H_in, S_line)) {
		std::vector<std::string> Sa;
		std::stringstream        H(S_line);
		std::string              S;
		while (std::getline(H, S, '\t')) Sa.push_back(S);
		Xa.push_back(Sa);
	}
	return Xa;
}

double num(const std::string& S) { return S == "NA" ? std::nan("") : std::strtod(S.c_str(), nullptr); }

std::vector<double> numbers(const std::string& S_list) {
	std::vector<double> Ra;
	std::stringstream   H(S_list);
	std::string         S;
	while (std::getline(H, S, ',')) Ra.push_back(num(S));
	return Ra;
}

RealMatrix readMatrix(const std::string& S_name) {
	auto       Xa = readRows(S_name, false);
	RealMatrix X((uint32_t)Xa.size(), (uint32_t)Xa[0].size());
	for (uint32_t i = 0; i < X.N_row; i++)
		for (uint32_t j = 0; j < X.N_col; j++) X.at(i, j) = num(Xa[i][j]);
	return X;
}

struct VTGene {
	std::string         S_name;
	std::vector<double> Ra_maf, Ra_w;
	std::vector<int8_t> Na_code; // k x n
	uint32_t            N_step = 0;
	double              R_zmax = 0, R_p = 0, R_error = 0;
};

std::vector<VTGene> readGenes() {
	std::vector<VTGene> Xa;
	for (const auto& r : readRows("famvt.genes.tsv", true)) {
		VTGene X;
		X.S_name = r[0], X.Ra_maf = numbers(r[1]), X.Ra_w = numbers(r[2]);
		for (double R : numbers(r[3])) X.Na_code.push_back((int8_t)R);
		X.N_step = (uint32_t)num(r[4]), X.R_zmax = num(r[5]), X.R_p = num(r[6]), X.R_error = num(r[7]);
		Xa.push_back(X);
	}
	return Xa;
}

// Scores and kernel of the weighted rows from P and r, directly.
FamilyVTResult fromProjection(const VTGene& X, const RealMatrix& P, const std::vector<double>& r) {
	const uint32_t k = (uint32_t)X.Ra_maf.size(), n = P.N_row;
	RealMatrix     G(k, n);
	for (uint32_t v = 0; v < k; v++)
		for (uint32_t i = 0; i < n; i++) G.at(v, i) = X.Ra_w[v] * X.Na_code[(size_t)v * n + i];
	std::vector<double> Ra_s(k, 0.0);
	RealMatrix          K(k, k);
	for (uint32_t a = 0; a < k; a++) {
		for (uint32_t i = 0; i < n; i++) Ra_s[a] += G.at(a, i) * r[i];
		for (uint32_t b = 0; b < k; b++)
			for (uint32_t i = 0; i < n; i++)
				for (uint32_t j = 0; j < n; j++) K.at(a, b) += G.at(a, i) * P.at(i, j) * G.at(b, j);
	}
	return familyVT(Ra_s, K, X.Ra_maf);
}

// pmnorm asks for an absolute error of 0.001; R's own estimate adds to it.
void expectAgrees(const FamilyVTResult& X_got, const VTGene& X) {
	SCOPED_TRACE(X.S_name);
	EXPECT_EQ(X_got.N_step, X.N_step);
	if (std::isnan(X.R_p)) {
		EXPECT_TRUE(std::isnan(X_got.R_pval));
		EXPECT_FALSE(X_got.S_fail.empty());
		return;
	}
	EXPECT_TRUE(X_got.S_fail.empty()) << X_got.S_fail;
	EXPECT_NEAR(X_got.R_zmax, X.R_zmax, 1e-9);
	EXPECT_NEAR(X_got.R_pval, X.R_p, 1e-3 + X.R_error);
}

TEST(FamilyVT, MatchesTheReferenceFromTheProjection) {
	RealMatrix          P = readMatrix("famvt.P.tsv");
	std::vector<double> r;
	for (const auto& Sa : readRows("famvt.r.tsv", false)) r.push_back(num(Sa[0]));
	auto Xa_gene = readGenes();
	ASSERT_EQ(Xa_gene.size(), 6u);
	for (const VTGene& X : Xa_gene) expectAgrees(fromProjection(X, P, r), X);
	// One variant: the two-sided normal p-value.
	FamilyVTResult X_one = fromProjection(Xa_gene[0], P, r);
	EXPECT_NEAR(X_one.R_pval, 2.0 * 0.5 * std::erfc(X_one.R_zmax / std::sqrt(2.0)), 1e-12);
	// Tied MAFs are taken in their gene order: the two orders give two tests.
	EXPECT_GT(std::fabs(Xa_gene[2].R_p - Xa_gene[3].R_p), 0.004);
}

// The null model's terms from Phi, the variances and the design, as the
// gene-level test builds them; the genes as the gene loop holds them.
TEST(FamilyVT, FromTheGenotypesAndTheNullModel) {
	RealMatrix          X_phi = readMatrix("famvt.phi.tsv");
	const uint32_t      n     = X_phi.N_row;
	auto                Xa_model = readRows("famvt.model.tsv", true);
	RealMatrix          X_z(2, n, 1.0);
	std::vector<double> Ra_y(n);
	for (uint32_t i = 0; i < n; i++) X_z.at(1, i) = num(Xa_model[i][0]), Ra_y[i] = num(Xa_model[i][1]);
	SymmetricOperator X_vInv;
	ASSERT_TRUE(polygenicInverse(symmetricFromDense(X_phi), 0.8, 0.6, X_vInv));
	ContinuousTerms X_cont = makeContinuousTerms(X_vInv, X_z, Ra_y, false);
	ASSERT_TRUE(X_cont.B_ok);
	for (const VTGene& X : readGenes()) {
		GeneGenotypes X_gene = makeGeneGenotypes(X.Na_code.data(), X.Ra_maf.data(), (uint32_t)X.Ra_maf.size(), n);
		expectAgrees(familyVTGene(X_gene, X.Ra_w.data(), X_cont), X);
		// The z-statistics do not depend on a common scale of the weights,
		// even where their squares leave the range of a number.
		for (double R_c : {1e160, 1e-160}) {
			SCOPED_TRACE(R_c);
			std::vector<double> Ra_w = X.Ra_w;
			for (double& R_w : Ra_w) R_w *= R_c;
			expectAgrees(familyVTGene(X_gene, Ra_w.data(), X_cont), X);
		}
	}
}

TEST(FamilyVT, ZeroVarianceStepsAndRefusals) {
	// A first step without variance is left out, whatever the scores say.
	RealMatrix     K(2, 2);
	K.at(1, 1)         = 4.0;
	FamilyVTResult X   = familyVT({0.0, 3.0}, K, {0.0, 0.1});
	EXPECT_EQ(X.N_step, 1u);
	EXPECT_DOUBLE_EQ(X.R_zmax, 1.5);
	// Nothing varies: no result, with the reason.
	X = familyVT({0.0, 0.0}, RealMatrix(2, 2), {0.1, 0.2});
	EXPECT_TRUE(std::isnan(X.R_pval));
	EXPECT_NE(X.S_fail.find("no threshold"), std::string::npos);
	// A kernel that is no covariance: correlations above 1.
	RealMatrix B(2, 2, 2.0);
	B.at(0, 0) = B.at(1, 1) = 1.0;
	X = familyVT({1.0, 1.0}, B, {0.1, 0.2});
	EXPECT_TRUE(std::isnan(X.R_pval));
	EXPECT_NE(X.S_fail.find("not positive semi-definite"), std::string::npos) << X.S_fail;
	// More thresholds than the multivariate normal takes.
	const uint32_t k = 1001;
	RealMatrix     I(k, k);
	for (uint32_t i = 0; i < k; i++) I.at(i, i) = 1.0;
	std::vector<double> Ra_maf(k), Ra_s(k, 0.5);
	for (uint32_t i = 0; i < k; i++) Ra_maf[i] = 0.001 * i;
	X = familyVT(Ra_s, I, Ra_maf);
	EXPECT_TRUE(std::isnan(X.R_pval));
	EXPECT_EQ(X.N_step, k);
	EXPECT_NE(X.S_fail.find("more than 1000"), std::string::npos);
}

TEST(GeneGemma, GivesNoNumbers) {
	RealMatrix      X_design(2, 3, 1.0);
	GeneGemmaResult X = geneGemma(X_design, {0.0, 1.0, 2.0});
	EXPECT_TRUE(std::isnan(X.R_lrt) && std::isnan(X.R_score) && std::isnan(X.R_wald));
}

// --- in the gene-level run ------------------------------------------------------------------

class FamilyVTRun : public GeneTestDataset {};

TEST_F(FamilyVTRun, ColumnsOfTheRunAndTheReasonWithoutAContinuousModel) {
	X_set.B_famvt = X_set.B_ggemma = X_set.B_asum = true;
	NullModelView X_null = nullModel();
	make(&X_null);
	runTest();
	EXPECT_TRUE(logHas("Variable-threshold test for family will performed")) << S_log;
	std::string S_res = readText(out("gene.res"));
	EXPECT_NE(S_res.find("\tP_ASUM\tP_FAMVT\tP_GGEMMA_LRT\tP_GGEMMA_SCORE\tP_GGEMMA_WALD\n"), std::string::npos) << S_res;
	auto Xa = geneRes();
	ASSERT_EQ(Xa.size(), 1u);
	double R_p = genetest::num(Xa[0]["P_FAMVT"]);
	EXPECT_TRUE(R_p >= 0.0 && R_p <= 1.0) << Xa[0]["P_FAMVT"];
	for (const char* S : {"P_GGEMMA_LRT", "P_GGEMMA_SCORE", "P_GGEMMA_WALD"}) EXPECT_EQ(Xa[0][S], "NA");
	// A binary phenotype has no continuous model: NA, and the reason.
	binaryPhenotype();
	X_set.B_ggemma = X_set.B_asum = false;
	X_set.B_prevalence = true, X_set.S_prevalence = "0.1";
	make();
	runTest();
	Xa = geneRes();
	ASSERT_EQ(Xa.size(), 1u);
	EXPECT_EQ(Xa[0]["P_FAMVT"], "NA");
	EXPECT_EQ(readText(out("gene.fail.lst")), "GENE\tREASON\nG\tFAMVT: the test needs a continuous phenotype\n");
}

} // namespace

}  // namespace TESSIR_TEST_FILE
