// The kernel tests in the gene loop: the texts of their column groups (no
// "nan" or -1 ever written), each SKAT-O form against the kernels it feeds,
// genes SKAT-O cannot take, the per-run terms the set-up builds for them
// (the grid options, the continuous projection by family blocks, the meta
// vector leaving the inverse the X form reads intact) and whole runs on the
// set-up fixture (the identities of the SKAT-O group, gene.fail.lst).
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "analyses/genetest/gene_kernel_tests.h"
#include "analyses/genetest/gene_test_setup.h"
#include "analyses/genetest/skato_forms.h"
#include "gene_test_dataset_fixture.h"

namespace TESSIR_TEST_FILE {

namespace {

const double R_NAN = std::numeric_limits<double>::quiet_NaN();

// The -1 is searched together with its closing tab, so a score such as -1.25 is not taken for it.
// A -1 in the last cell of a text has no tab after it and is not found.
bool _hasBadText(const std::string& S) {
	return S.find("nan") != std::string::npos || S.find("-1\t") != std::string::npos ||
	       S.find("inf") != std::string::npos;
}

// --- texts --------------------------------------------------------------------------------

TEST(KernelTexts, NotANumberIsWrittenNA) {
	// The cells are the statistic, the p-value and the flag as 1. Each text starts with a tab, so
	// it can be appended straight to a row that already holds its gene columns.
	SkatResult X_skat{12.5, R_NAN, true, {}};
	EXPECT_EQ(skatText(X_skat), "\t12.5\tNA\t1");
	SkatoResult X;
	// Three grid values, but only the first and the last are filled, because the text prints just
	// these two ends: p-value, statistic and R_l for each, then the chosen rho and the overall
	// p-value. That is 3 + 3 + 2 = 8 cells, and the middle entry must leave no trace.
	X.Xa_rho.resize(3);
	X.Xa_rho[0].R_pval = 0.25, X.Xa_rho[0].R_stat = 3, X.Xa_rho[0].R_l = 1.5;
	X.Xa_rho[2].R_pval = R_NAN, X.Xa_rho[2].R_stat = 4, X.Xa_rho[2].R_l = 1;
	X.R_rho = X.R_pval = R_NAN;
	EXPECT_EQ(skatoText(X), "\t0.25\t3\t1.5\tNA\t4\t1\tNA\tNA");
	EXPECT_EQ(skatoText(SkatoResult()), skatoMissingText());
	EXPECT_EQ(skatoMissingText(), "\tNA\tNA\tNA\tNA\tNA\tNA\tNA\tNA");
	EXPECT_EQ(metaMissingText(), "\tNA\tNA\tNA\tNA\tNA");
	// The X form: three values per grid value, then Brown's two.
	XFormResult X_x;
	X_x.Ra_pBurden = {0.5, 0.1}, X_x.Ra_pKernel = {R_NAN, 0.2}, X_x.Ra_pOptimal = {0.3, 0.4};
	X_x.R_pBrown1 = R_NAN, X_x.R_pBrown2 = 0.05;
	EXPECT_EQ(xFormText(X_x), "\t0.5\tNA\t0.3\t0.1\t0.2\t0.4\tNA\t0.05");
}

TEST(KernelTexts, MetaColumnsListEveryVariantAndTheLowerTriangle) {
	std::vector<MetaVariant> Xa = {{"rs1", 3, 40}, {"rs2", 0, 38}, {"rs3", 12, 40}};
	RealMatrix               C(3, 3);
	// Each entry spells its own place, so 21 is row 2, column 1. The expected 11,21,22,31,32,33
	// therefore shows the lower triangle row by row with its diagonal; 12, 13 or 23 would mean
	// that the upper one was written.
	for (uint32_t i = 0; i < 3; i++)
		for (uint32_t j = 0; j < 3; j++) C.at(i, j) = 10 * (i + 1) + (j + 1);
	EXPECT_EQ(metaText(Xa, {0.5, -1.25, R_NAN}, C), "\trs1,rs2,rs3\t3,0,12\t40,38,40\t0.5,-1.25,NA\t11,21,22,31,32,33");
}

TEST(KernelTexts, MetaScoreWeightsAtRoundingAreZero) {
	// Y = (1, 0, 0, 1), c = 1/4, Phi^-1 Y given: the second and third
	// samples' weights are 0 up to the inverse's rounding (1e-17 and -0),
	// the last one's is 0.25 exactly; scale 4, so the weights are halved.
	std::vector<double> Ra_m = metaScoreWeights({1.0, 0.0, 0.0, 1.0}, {2.0, 1e-17, -0.0, 3.0}, 0.25, 4.0);
	ASSERT_EQ(Ra_m.size(), 4u);
	// The weight is (Y - c Phi^-1 Y) / sqrt(scale): the first is (1 - 0.25 * 2) / 2 = 0.25 and the
	// last (1 - 0.25 * 3) / 2 = 0.125. The second would be about -1.25e-18 if it were not set to
	// 0.
	EXPECT_EQ(Ra_m[0], 0.25);
	EXPECT_EQ(Ra_m[3], 0.125);
	for (int i : {1, 2}) {
		EXPECT_EQ(Ra_m[i], 0.0) << i;
		// -0.0 == 0.0 holds, so the comparison above cannot tell them apart. The sign is checked
		// separately because a negative zero would be printed as -0.
		EXPECT_FALSE(std::signbit(Ra_m[i])) << i;
	}
	EXPECT_EQ(metaText({{"a", 1, 8}, {"b", 1, 8}}, {Ra_m[1], Ra_m[2]}, RealMatrix(2, 2)), "\ta,b\t1,1\t8,8\t0,0\t0,0,0");
	// A small weight well above the rounding stays.
	EXPECT_NEAR(metaScoreWeights({1.0, 0.0}, {1.0, 4e-9}, 0.5, 1.0)[1], -2e-9, 1e-24);
}

// --- one gene ----------------------------------------------------------------------------

// A gene of k variants over n unrelated samples, with a phenotype.
struct SmallGene {
	GeneGenotypes       X_gene;
	std::vector<double> Ra_w;
	PhenotypeTerms      X_pheno;
	SymmetricOperator   X_phi;
};

// Codes are laid out variant by variant, sample i of variant v at v * n + i. The modulus gives
// roughly one carrier in eleven: with n = 40, variant 0 is carried by samples 0, 11, 22 and 33,
// variant 1 by 9, 20 and 31. The first eleven variants share no carrier, so their rows are not
// multiples of one another. The frequencies are set by formula, not counted from the codes.
SmallGene _smallGene(uint32_t k, uint32_t n = 40) {
	SmallGene           X;
	std::vector<int8_t> Na_code((size_t)k * n);
	std::vector<double> Ra_maf(k), Ra_y(n);
	for (uint32_t v = 0; v < k; v++) {
		Ra_maf[v] = 0.05 + 0.02 * v;
		for (uint32_t i = 0; i < n; i++) Na_code[(size_t)v * n + i] = (int8_t)((i * 7 + v * 3) % 11 == 0 ? 1 : 0);
	}
	// Variant 0, sample 3, which was a non-carrier (21 % 11 is 10). One missing call makes sure
	// that the tests also pass through the handling of missing genotypes.
	Na_code[3] = N_GENO_MISSING;
	for (uint32_t i = 0; i < n; i++) Ra_y[i] = std::sin(1.0 + i) + 0.1 * i;
	X.X_gene = makeGeneGenotypes(Na_code.data(), Ra_maf.data(), k, n);
	for (uint32_t v = 0; v < k; v++) X.Ra_w.push_back(1.0 + v);
	X.X_phi   = symmetricIdentity(n);
	// The same operator is passed as the relatedness and as its inverse, which is right only
	// because the identity is its own inverse.
	X.X_pheno = makePhenotypeTerms(Ra_y, X.X_phi, X.X_phi);
	return X;
}

// One row per variant and one column per sample, the dense layout the reference computations below
// start from.
RealMatrix _G(const GeneGenotypes& X) { return X.valueRows(); }

TEST(KernelTests, OwnTestAndSkatAreTheKernelsOfTheirInputs) {
	SmallGene         X = _smallGene(4);
	KernelTestContext C;
	C.B_skat = C.B_skato = C.B_keepLambda = true;
	C.Ra_rho   = defaultRhoGrid();
	C.Xp_pheno = &X.X_pheno;
	// The kernel entry point gets the gene as genotype cells, while the expected texts are built
	// from the dense rows G by direct calls. Equal texts show that the switches, weights and
	// phenotype terms reached the right tests. The empty list is the meta variants, not needed
	// without the meta columns.
	KernelTexts T = kernelTests(C, X.X_gene, X.Ra_w.data(), {});
	RealMatrix  G = _G(X.X_gene);
	SkatResult  S = skatTest(G, X.Ra_w.data(), X.X_pheno.Ra_Y, X.X_pheno.Ra_meanW, X.X_pheno.R_scale);
	EXPECT_EQ(T.S_skat, skatText(S));
	// The eigenvalues are returned because B_keepLambda is set, here one for each of the four
	// variants.
	EXPECT_EQ(T.Ra_lambda.size(), 4u);
	SkatoResult O = skatoTest(
	    ownTestInput(geneScores(G, X.X_pheno.Ra_centred), rowCovariance(G), X.Ra_w.data(), X.X_pheno.R_scale),
	    C.Ra_rho);
	EXPECT_EQ(T.S_skato, skatoText(O));
	EXPECT_TRUE(T.Sa_failure.empty());
	EXPECT_FALSE(_hasBadText(T.S_skat + T.S_skato)) << T.S_skat << T.S_skato;
	// STAT_SKAT / scale = STAT_CALPHA.
	EXPECT_NEAR(S.R_stat / X.X_pheno.R_scale, O.Xa_rho.front().R_stat, 1e-12 * O.Xa_rho.front().R_stat);
}

// The tab-separated numbers of a text ("NA" as NaN).
std::vector<double> _numbers(const std::string& S) {
	// N_at stays on the tab in front of a cell. In "\t12.5\tNA\t1" it goes 0, 5, 8 and then to the
	// end, giving 12.5, NaN and 1. The text must start with a tab, or its first character is lost,
	// and an empty cell makes std::stod throw.
	std::vector<double> Ra;
	for (size_t N_at = 0; N_at < S.size();) {
		size_t      N_end = S.find('\t', N_at + 1);
		std::string S_cell = S.substr(N_at + 1, N_end == std::string::npos ? std::string::npos : N_end - N_at - 1);
		Ra.push_back(S_cell == "NA" ? R_NAN : std::stod(S_cell));
		N_at = N_end == std::string::npos ? S.size() : N_end;
	}
	return Ra;
}

// A common scale c of the weights changes no p-value of SKAT or SKAT-O;
// their statistics follow c^2 and are NA, with the reason, where that lies
// beyond the range of a number.  (Weights of 1e160 once halted the run in
// the eigendecomposition, weights of 1e-160 in the root search.)
TEST(KernelTests, PValuesDoNotDependOnTheScaleOfTheWeights) {
	SmallGene         X = _smallGene(4);
	KernelTestContext C;
	C.B_skat = C.B_skato = C.B_keepLambda = true;
	C.Ra_rho   = defaultRhoGrid();
	C.Xp_pheno = &X.X_pheno;
	KernelTexts         T_unit = kernelTests(C, X.X_gene, X.Ra_w.data(), {});
	// Joined, SKAT has cells 0 to 2 and SKAT-O cells 3 to 10. SKAT-O's first grid value takes 3 to
	// 5 and its last 6 to 8, each with the statistic in the middle, hence positions 4 and 7.
	std::vector<double> Ra_unit = _numbers(T_unit.S_skat + T_unit.S_skato);
	// Statistics: SKAT's Q, then SKAT-O's rho = 0 and rho = 1 statistics.
	const std::vector<size_t> Na_stat = {0, 4, 7};
	// Only 1e160 takes the statistics out of range, as its square is 1e320 and a double ends near
	// 1.8e308. The smallest scale, 1e-150, squares to 1e-300, which is still a normal number, so
	// the statistics there must be printed and not lost to 0.
	for (double R_c : {1e19, 1e30, 1e100, 1e160, 1e-19, 1e-30, 1e-100, 1e-150}) {
		SCOPED_TRACE(R_c);
		std::vector<double> Ra_w = X.Ra_w;
		for (double& R_w : Ra_w) R_w *= R_c;
		KernelTexts         T   = kernelTests(C, X.X_gene, Ra_w.data(), {});
		std::vector<double> Ra  = _numbers(T.S_skat + T.S_skato);
		bool                B_beyond = false;
		ASSERT_EQ(Ra.size(), Ra_unit.size());
		for (size_t q = 0; q < Ra.size(); q++) {
			bool   B_stat = std::find(Na_stat.begin(), Na_stat.end(), q) != Na_stat.end();
			// Multiplying by R_c twice, from the left, overflows only when the statistic itself
			// does. Forming R_c * R_c first could reach infinity, or lose digits, before the unit
			// value is taken into account.
			double R_want = B_stat ? Ra_unit[q] * R_c * R_c : Ra_unit[q];
			if (B_stat && std::isinf(R_want)) {
				EXPECT_TRUE(std::isnan(Ra[q])) << q;
				B_beyond = true;
			} else {
				// Six printed digits.
				EXPECT_NEAR(Ra[q], R_want, 1e-5 * std::fabs(R_want)) << q << " in " << T.S_skat << T.S_skato;
			}
		}
		ASSERT_EQ(T.Ra_lambda.size(), T_unit.Ra_lambda.size());
		for (size_t k = 0; k < T.Ra_lambda.size(); k++) {
			double R_want = T_unit.Ra_lambda[k] * R_c * R_c;
			// Eigenvalues follow the square of the scale too. Where the expected one is infinite
			// there is nothing to compare, so only their number is checked.
			if (std::isfinite(R_want)) {
				EXPECT_NEAR(T.Ra_lambda[k], R_want, 1e-9 * std::fabs(R_want)) << k;
			}
		}
		// One reason from SKAT and one from SKAT-O, although three statistic cells are NA: the two
		// ends of SKAT-O's grid share a line.
		EXPECT_EQ(T.Sa_failure.size(), B_beyond ? 2u : 0u);
		for (const std::string& S : T.Sa_failure) EXPECT_NE(S.find("beyond the range of a number"), std::string::npos) << S;
	}
}

TEST(KernelTests, MultiPhenotypeAndContinuousFormsFeedTheirOwnInputs) {
	SmallGene  X = _smallGene(3);
	uint32_t   n = X.X_gene.N_sample;
	RealMatrix R(2, n);
	for (uint32_t i = 0; i < n; i++) R.at(0, i) = X.X_pheno.Ra_Y[i], R.at(1, i) = std::cos(0.3 * i);
	MultiPhenotypeTerms M = makeMultiPhenotypeTerms(R, X.X_phi, X.X_pheno);
	RealMatrix          Z(1, n, 1.0);
	ContinuousTerms     T_c = makeContinuousTerms(symmetricDiagonal(std::vector<double>(n, 0.5)), Z, X.X_pheno.Ra_Y, false);
	// The continuous form takes rows already multiplied by the weights, so a weighted copy Xw is
	// made. The two multi-phenotype forms take the plain rows and the weights separately; giving
	// them Xw would apply the weights twice.
	RealMatrix          G = _G(X.X_gene), H = rowCovariance(G), Xw = G;
	for (uint32_t v = 0; v < 3; v++)
		for (uint32_t i = 0; i < n; i++) Xw.at(v, i) *= X.Ra_w[v];
	struct Case {
		eSkatoForm N_form;
		SkatoInput X_in;
	} Xa[] = {{SKATO_MTHOM, mthomInput(M, G, H, X.Ra_w.data())},
	          {SKATO_MTHET, mthetInput(M, G, H, X.Ra_w.data())},
	          {SKATO_CONTINUOUS, continuousInput(T_c, Xw)}};
	for (const Case& X_c : Xa) {
		// The terms of all the forms are set in every case, so N_form alone decides which input is
		// used. If the wrong terms were picked, the text would come from another kernel and differ
		// from the expected one.
		KernelTestContext C;
		C.B_skato  = true;
		C.N_form   = X_c.N_form;
		C.Ra_rho   = defaultRhoGrid();
		C.Xp_pheno = &X.X_pheno;
		C.Xp_multi = &M;
		C.Xp_cont  = &T_c;
		KernelTexts T = kernelTests(C, X.X_gene, X.Ra_w.data(), {});
		EXPECT_EQ(T.S_skato, skatoText(skatoTest(X_c.X_in, C.Ra_rho))) << X_c.N_form;
		EXPECT_TRUE(T.S_skat.empty());
	}
}

// Genes of rare variants with missing genotypes, and of common variants,
// over n samples (deterministic codes).
std::vector<GeneGenotypes> _cellGenes(uint32_t n) {
	// The generator is a linear congruential one on 32-bit unsigned numbers, whose wrap-around is
	// defined, so each platform gets the same codes. Its state runs on through both genes, and
	// adding a variant or changing n changes the codes that follow.
	std::vector<GeneGenotypes> Xa;
	uint32_t                   N_state = 11;
	for (double R_p : {0.01, 0.3}) {
		uint32_t            k = R_p < 0.1 ? 7 : 4;
		std::vector<int8_t> Na_code;
		std::vector<double> Ra_maf;
		for (uint32_t v = 0; v < k; v++) {
			Ra_maf.push_back(R_p * (1.0 + 0.3 * v));
			for (uint32_t i = 0; i < n; i++) {
				N_state    = N_state * 1103515245u + 12345u;
				// The upper 24 bits divided by 2^24 give a number in [0, 1). For a frequency of
				// 0.3, below 0.02 is missing, up to 0.32 is one copy, above 0.91 is two copies and
				// the rest is none.
				double R_u = (N_state >> 8) / 16777216.0;
				Na_code.push_back(R_u < 0.02 ? N_GENO_MISSING : R_u < 0.02 + Ra_maf[v] ? 1 : R_u > 1 - Ra_maf[v] * Ra_maf[v] ? 2 : 0);
			}
		}
		Xa.push_back(makeGeneGenotypes(Na_code.data(), Ra_maf.data(), k, n));
	}
	return Xa;
}

// The inverse phenotype covariances the continuous form meets: none
// (independent samples), diagonal (logistic weights), by family (a pedigree,
// kept as sparse rows) and dense (every pair related).
std::vector<std::pair<const char*, SymmetricOperator>> _inverseCovariances(uint32_t n) {
	RealMatrix X_fam(n, n), X_dense(n, n);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < n; j++) {
			// Integer division puts samples 0 to 2 in the first family, 3 to 5 in the second and
			// so on, with 0.5 inside a family and 0 outside.
			X_fam.at(i, j)   = i == j ? 1.0 : i / 3 == j / 3 ? 0.5 : 0.0;
			X_dense.at(i, j) = i == j ? 1.0 : 0.05 + 0.1 * std::cos(0.3 * i) * std::cos(0.3 * j);
		}
	SymmetricOperator X_famInv, X_denseInv;
	// The numbers give V = 0.6 Phi + 0.8 I. EXPECT is used because an ASSERT can only return from
	// a function without a result.
	EXPECT_TRUE(polygenicInverse(symmetricFromDense(X_fam), 0.8, 0.6, X_famInv));
	EXPECT_TRUE(polygenicInverse(symmetricFromDense(X_dense), 0.8, 0.6, X_denseInv));
	// The storage kinds are pinned since the caller relies on them to reach the sparse and the
	// dense path. Were both matrices stored alike, one path would go untested without a sign.
	EXPECT_EQ(X_famInv.N_kind, SymmetricOperator::SPARSE);
	EXPECT_EQ(X_denseInv.N_kind, SymmetricOperator::DENSE);
	std::vector<double> Ra_d(n);
	for (uint32_t i = 0; i < n; i++) Ra_d[i] = 0.1 + 0.2 * (i % 5);
	return {{"identity", symmetricIdentity(n)},
	        {"diagonal", symmetricDiagonal(Ra_d)},
	        {"families", X_famInv},
	        {"dense", X_denseInv}};
}

TEST(KernelTests, ContinuousFormFromTheCellsIsThePerGeneDenseForm) {
	const uint32_t      n = 60;
	RealMatrix          Z(2, n, 1.0);
	std::vector<double> Ra_y(n);
	for (uint32_t i = 0; i < n; i++) Z.at(1, i) = std::sin(0.4 * i), Ra_y[i] = std::cos(1.0 + i) + 0.05 * i;
	ContinuousScratch X_scratch; // reused over every case, as the loop does
	for (const auto& X_v : _inverseCovariances(n)) {
		ContinuousTerms T = makeContinuousTerms(X_v.second, Z, Ra_y, false);
		ASSERT_TRUE(T.B_ok) << X_v.first;
		// P = V^-1 - V^-1 Z'(Z V^-1 Z')^-1 Z V^-1, formed whole.
		RealMatrix          P(n, n), A = matMulT(Z, T.X_vInvZ);
		// Applying V^-1 to the j-th unit vector gives its j-th column, written into row j, which
		// is the same thing for a symmetric matrix. The 1 must be put back to 0 before the next
		// round, or columns would add up.
		std::vector<double> Ra_e(n, 0.0);
		for (uint32_t j = 0; j < n; j++) {
			Ra_e[j] = 1.0;
			symApply(X_v.second, Ra_e.data(), P.row(j));
			Ra_e[j] = 0.0;
		}
		// A = Z V^-1 Z' is 2 by 2, one row for the constant and one for the covariate, so its
		// inverse is written out by hand and does not depend on the solver under test.
		double R_det = A.at(0, 0) * A.at(1, 1) - A.at(0, 1) * A.at(1, 0);
		double Ra_ai[2][2] = {{A.at(1, 1) / R_det, -A.at(0, 1) / R_det}, {-A.at(1, 0) / R_det, A.at(0, 0) / R_det}};
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j < n; j++)
				for (uint32_t a = 0; a < 2; a++)
					for (uint32_t b = 0; b < 2; b++) P.at(i, j) -= T.X_vInvZ.at(a, i) * Ra_ai[a][b] * T.X_vInvZ.at(b, j);
		for (const GeneGenotypes& X_g : _cellGenes(n)) {
			uint32_t            k = X_g.N_variant;
			std::vector<double> Ra_w(k);
			for (uint32_t v = 0; v < k; v++) Ra_w[v] = 1.0 + 0.5 * v;
			RealMatrix Xw = X_g.valueRows();
			for (uint32_t v = 0; v < k; v++)
				for (uint32_t i = 0; i < n; i++) Xw.at(v, i) *= Ra_w[v];
			SkatoInput X_dense = continuousInput(T, Xw);
			SkatoInput X_cells = continuousGeneInput(T, X_g, Ra_w.data(), X_scratch);
			// V^-1 is stored exactly symmetric: the same terms in the same order.
			EXPECT_EQ(X_cells.Ra_score, X_dense.Ra_score) << X_v.first << " " << k;
			EXPECT_EQ(X_cells.X_kernel.Ra_val, X_dense.X_kernel.Ra_val) << X_v.first << " " << k;
			EXPECT_EQ(X_cells.R_scale, 1.0);
			// And X P X', X P y against the projection formed whole.
			RealMatrix K_ref = matMulT(Xw, matMulT(Xw, P));
			// The tolerance follows the largest kernel entry. A small entry can be the difference
			// of large terms, and its own size would then be too strict a measure.
			double     R_max = 0.0;
			for (double c : K_ref.Ra_val) R_max = std::fmax(R_max, std::fabs(c));
			for (uint32_t a = 0; a < k; a++)
				for (uint32_t b = 0; b < k; b++)
					EXPECT_NEAR(X_cells.X_kernel.at(a, b), K_ref.at(a, b), 1e-12 * R_max) << X_v.first << " " << a << "," << b;
			std::vector<double> Ra_py(n);
			for (uint32_t i = 0; i < n; i++) Ra_py[i] = dot(P.row(i), Ra_y.data(), n);
			for (uint32_t a = 0; a < k; a++)
				EXPECT_NEAR(X_cells.Ra_score[a], dot(Xw.row(a), Ra_py.data(), n), 1e-12 * std::fabs(X_cells.Ra_score[a]) + 1e-13);
		}
	}
}

TEST(KernelTests, MultiPhenotypeFormsFromTheCellsAreTheDenseForms) {
	SmallGene  X = _smallGene(3);
	uint32_t   n = X.X_gene.N_sample;
	RealMatrix R(2, n);
	for (uint32_t i = 0; i < n; i++) R.at(0, i) = X.X_pheno.Ra_Y[i], R.at(1, i) = std::cos(0.3 * i);
	MultiPhenotypeTerms M = makeMultiPhenotypeTerms(R, X.X_phi, X.X_pheno);
	RealMatrix          G = _G(X.X_gene), H = rowCovariance(G);
	// The two overloads differ only in the genotype argument, dense rows or cells, and share the
	// covariance H. Equality is exact, so a change in the order of summation in either one can
	// fail this test.
	SkatoInput          A = mthomInput(M, G, H, X.Ra_w.data()), B = mthomInput(M, X.X_gene, H, X.Ra_w.data());
	EXPECT_EQ(A.Ra_score, B.Ra_score);
	EXPECT_EQ(A.X_kernel.Ra_val, B.X_kernel.Ra_val);
	EXPECT_EQ(A.R_scale, B.R_scale);
	A = mthetInput(M, G, H, X.Ra_w.data()), B = mthetInput(M, X.X_gene, H, X.Ra_w.data());
	EXPECT_EQ(A.Ra_score, B.Ra_score);
	EXPECT_EQ(A.X_kernel.Ra_val, B.X_kernel.Ra_val);
}

TEST(KernelTests, GenesSkatoCannotTakeAreNAAndListed) {
	// One variant only. SKAT-O and the meta columns both become NA, yet a single reason is listed
	// for the gene.
	SmallGene         X = _smallGene(1);
	KernelTestContext C;
	C.B_skato = C.B_maketorvel = true;
	C.Ra_rho   = defaultRhoGrid();
	C.Xp_pheno = &X.X_pheno;
	KernelTexts T = kernelTests(C, X.X_gene, X.Ra_w.data(), {{"rs1", 1, 80}});
	EXPECT_EQ(T.S_skato, skatoMissingText());
	EXPECT_EQ(T.S_meta, metaMissingText());
	EXPECT_EQ(T.Sa_failure, std::vector<std::string>{"SKAT-O: fewer than two variants"});

	// A test phenotype that does not vary: no statistic, never a division by 0.
	SmallGene X2 = _smallGene(3);
	std::vector<double> Ra_flat(X2.X_gene.N_sample, 2.0);
	// The gene keeps its genotypes and weights, and only the phenotype terms are rebuilt, now from
	// 2.0 for every sample. The context still points to the first gene's terms until Xp_pheno is
	// moved below.
	X2.X_pheno   = makePhenotypeTerms(Ra_flat, X2.X_phi, X2.X_phi);
	C.B_skat     = true;
	C.B_maketorvel = false;
	C.Xp_pheno   = &X2.X_pheno;
	T            = kernelTests(C, X2.X_gene, X2.Ra_w.data(), {});
	EXPECT_EQ(T.S_skato, skatoMissingText());
	EXPECT_NE(T.S_skat.find("\tNA\t0"), std::string::npos) << T.S_skat;
	EXPECT_EQ(T.Sa_failure, (std::vector<std::string>{"SKAT: the test phenotype does not vary",
	                                                  "SKAT-O: the test phenotype does not vary"}));
}

TEST(KernelTests, XFormWritesOnlyItsOwnGroup) {
	SmallGene            X = _smallGene(3);
	uint32_t             n = X.X_gene.N_sample;
	std::vector<uint8_t> Ba_female(n), Ba_founder(n, 1);
	// Odd samples are female and even ones male, so both ways of counting X copies occur. All
	// samples are founders.
	for (uint32_t i = 0; i < n; i++) Ba_female[i] = i % 2;
	XFormSettings X_s;
	XFormTerms    X_t = makeXFormTerms(X.X_pheno.Ra_Y, X.X_phi, X.X_phi, X.X_phi.N_n, Ba_female, Ba_founder, X_s);
	KernelTestContext C;
	C.B_torvelx = C.B_skat = C.B_skato = true;
	C.Ra_rho   = defaultRhoGrid();
	C.Xp_pheno = &X.X_pheno;
	C.Xp_xform = &X_t;
	KernelTexts T = kernelTests(C, X.X_gene, X.Ra_w.data(), {});
	// SKAT and SKAT-O were switched on as well, but with the X form on their texts stay empty and
	// only its own columns are filled.
	EXPECT_TRUE(T.S_skat.empty() && T.S_skato.empty());
	// The X form counts a male's X once: its heterozygous calls here are missing.
	EXPECT_EQ(T.S_xform, xFormText(xFormTest(X_t, xChromosomeCopies(X.X_gene, Ba_female), C.Ra_rho)));
	// The check above would prove little if the sex-aware copies gave the same result as the plain
	// genotypes, so the two are required to differ.
	EXPECT_NE(T.S_xform, xFormText(xFormTest(X_t, _G(X.X_gene), C.Ra_rho)));
	EXPECT_EQ(std::count(T.S_xform.begin(), T.S_xform.end(), '\t'), 3 * 5 + 2);
	EXPECT_TRUE(T.Sa_failure.empty());
	// A negative definite relatedness leaves the X kernel without a positive
	// eigenvalue, and its burden variance below 0: the gene's failure line
	// gives both.
	RealMatrix P(n, n);
	for (uint32_t i = 0; i < n; i++) P.at(i, i) = -1.0;
	SymmetricOperator X_neg = symmetricFromDense(P);
	XFormTerms        X_tn  = makeXFormTerms(X.X_pheno.Ra_Y, X_neg, X_neg, X_neg.N_n, Ba_female, Ba_founder, X_s);
	C.Xp_xform              = &X_tn;
	T                       = kernelTests(C, X.X_gene, X.Ra_w.data(), {});
	EXPECT_EQ(T.Sa_failure,
	          (std::vector<std::string>{"TORVELX: the X kernel has no positive eigenvalue, no kernel or optimal p-value",
	                                    "TORVELX: the burden variance 1'K1 of the X kernel is negative (the relatedness "
	                                    "is not positive definite), no burden, optimal or combined p-value"}));
}

// --- per-run terms ------------------------------------------------------------------------

TEST(KernelSetup, PolygenicInverseByFamilyEqualsTheDenseOne) {
	// Two families of three and a singleton.
	RealMatrix P(7, 7);
	for (uint32_t i = 0; i < 7; i++) P.at(i, i) = 1.0;
	// Members 0 and 1 of a family are unrelated to each other, and each has 0.5 with member 2, as
	// two parents with a child. Samples 0 to 5 form the two families and sample 6 stands alone,
	// related to nobody but itself.
	for (uint32_t f = 0; f < 2; f++)
		for (uint32_t a = 0; a < 3; a++)
			for (uint32_t b = 0; b < 3; b++)
				if (a != b) P.at(3 * f + a, 3 * f + b) = a + b == 1 ? 0.0 : 0.5;
	SymmetricOperator X_phi = symmetricFromDense(P), X_dense;
	ASSERT_TRUE(polygenicInverse(X_phi, 0.7, 0.4, X_dense));
	// Both inverses are applied to one vector and the products compared, as the operators may be
	// stored differently and their fields need not match.
	SymmetricOperator X_block = polygenicCovarianceInverse(X_phi, 0.7, 0.4);
	std::vector<double> Ra_x(7), Ra_a(7), Ra_b(7);
	for (uint32_t i = 0; i < 7; i++) Ra_x[i] = std::sin(2.0 + i);
	symApply(X_dense, Ra_x.data(), Ra_a.data());
	symApply(X_block, Ra_x.data(), Ra_b.data());
	for (uint32_t i = 0; i < 7; i++) EXPECT_NEAR(Ra_a[i], Ra_b[i], 1e-12);
	// Independent samples: a diagonal 1 / (sig2g + sig2).
	SymmetricOperator X_id = polygenicCovarianceInverse(symmetricIdentity(3), 0.7, 0.4);
	EXPECT_EQ(X_id.N_kind, SymmetricOperator::DIAGONAL);
	// Sample variance is 0.7 + 0.4 = 1.1 on the diagonal with nothing beside it, so each entry of
	// the inverse is 1 / 1.1.
	EXPECT_DOUBLE_EQ(X_id.Ra_diag[1], 1.0 / 1.1);
}

class KernelRun : public GeneTestDataset {};

TEST_F(KernelRun, GridOptions) {
	X_set.B_nolmm = X_set.B_torvel = true;
	binaryPhenotype();
	EXPECT_EQ(make().kernelContext().Ra_rho, defaultRhoGrid());
	X_set.B_skatondiv = true;
	// The option counts grid values, not steps: 2 gives just 0 and 1.
	X_set.N_skatondiv = 2;
	EXPECT_EQ(make().kernelContext().Ra_rho, (std::vector<double>{0.0, 1.0}));
	X_set.N_skatondiv = 10;
	EXPECT_EQ(make().kernelContext().Ra_rho.back(), 1.0); // exactly, never 1 + 2^-52
	X_set.B_skatondiv = false;
	X_set.B_skatodivs = true, X_set.S_skatodivs = "0.5,0,1";
	// Listed values keep the order they were typed in; they are not sorted, so the first and last
	// grid entries need not be 0 and 1.
	EXPECT_EQ(make().kernelContext().Ra_rho, (std::vector<double>{0.5, 0.0, 1.0}));
	X_set.B_skatodivs = true, X_set.S_skatodivs = "0.5,-0.1";
	// The build runs in a child process that must end with code 1, so this test goes on
	// afterwards. The position in the message counts from 1.
	EXPECT_EXIT(build(), ::testing::ExitedWithCode(1), "\\[2\\]th optimal weight \\[-0.1\\] is out of the range");
	// The whole item has to be a number. Reading only as far as possible would accept "1e" as 1.
	X_set.B_skatodivs = true, X_set.S_skatodivs = "0.5,1e";
	EXPECT_EXIT(build(), ::testing::ExitedWithCode(1), "\\[2\\]th optimal weight \\[1e\\] is invalid");
}

TEST_F(KernelRun, MaketorvelKeepsTheInverseTheXFormReads) {
	X_set.B_nolmm = X_set.B_torvel = true;
	binaryPhenotype();
	cGSTestAnalysis&    X0    = make();
	uint32_t            n     = X0.keptCount();
	std::vector<double> Ra_e(n, 0.0), Ra_before(n);
	// A unit vector picks out one column of the inverse, here that of kept sample 2. It is read
	// before the second make(), and compared exactly, because the meta vector must be built
	// without touching the inverse.
	Ra_e[2] = 1.0;
	symApply(X0.relatednessInverse(), Ra_e.data(), Ra_before.data());
	X_set.B_maketorvel = true;
	cGSTestAnalysis& X = make();
	std::vector<double> Ra_after(n), Ra_piY(n);
	symApply(X.relatednessInverse(), Ra_e.data(), Ra_after.data());
	EXPECT_EQ(Ra_before, Ra_after);
	// The meta vector: (Y - c Phi^-1 Y) / sqrt(Y'(Phi - cJ)Y).
	const PhenotypeTerms& T = X.phenotypeTerms();
	symApply(X.relatednessInverse(), T.Ra_Y.data(), Ra_piY.data());
	ASSERT_EQ(X.kernelContext().Ra_meta.size(), n);
	for (uint32_t i = 0; i < n; i++)
		EXPECT_NEAR(X.kernelContext().Ra_meta[i], (T.Ra_Y[i] - T.R_c * Ra_piY[i]) / std::sqrt(T.R_scale), 1e-12);
}

TEST_F(KernelRun, ContinuousSkatoProjectsWithTheNullModelsVariances) {
	X_set.B_skato = true;
	NullModelView X_null = nullModel();
	cGSTestAnalysis& X   = make(&X_null);
	ASSERT_EQ(X.kernelContext().N_form, SKATO_CONTINUOUS);
	ASSERT_TRUE(X.continuousTerms().B_ok);
	// b = P y with V = 0.6 Phi + 0.8 I of the kept samples, against a dense inverse.
	SymmetricOperator X_vInv;
	ASSERT_TRUE(polygenicInverse(X.relatedness(), 0.8, 0.6, X_vInv));
	uint32_t   n = X.keptCount();
	RealMatrix Z(2, n, 1.0);
	std::vector<double> Ra_y(n);
	for (uint32_t k = 0; k < n; k++) {
		// k counts kept samples, while the fixture's list holds all of them. keptSamples() gives
		// the place in that list, so covariate and phenotype line up with the rows of V.
		Z.at(1, k)  = Xa_sample[X.keptSamples()[k]].R_cov;
		Ra_y[k]     = Xa_sample[X.keptSamples()[k]].R_y;
	}
	ContinuousTerms T = makeContinuousTerms(X_vInv, Z, Ra_y, false);
	for (uint32_t k = 0; k < n; k++) EXPECT_NEAR(X.continuousTerms().Ra_b[k], T.Ra_b[k], 1e-10);
	runTest();
	auto Xa = geneRes();
	ASSERT_EQ(Xa.size(), 1u);
	EXPECT_NE(Xa[0]["P_SKATO"], "NA");
}

TEST_F(KernelRun, OwnTestRowHoldsItsIdentitiesAndListsSingleVariantGenes) {
	X_set.B_nolmm = X_set.B_torvel = X_set.B_skat = true;
	// G has four variants and serves the identities; H has one, enough for SKAT but too few for
	// SKAT-O.
	writeGenes("G\tv1\tv2\tv3\tv4\nH\tv2\n");
	make();
	runTest();
	auto Xa = geneRes();
	ASSERT_EQ(Xa.size(), 2u);
	auto& R = Xa[0];
	double R_scale = X_test->phenotypeTerms().R_scale;
	// These compare numbers read back from the result file, so the tolerance has to allow for the
	// printed digits.
	EXPECT_TRUE(genetest::near(genetest::num(R["P_BURDEN"]), genetest::num(R["P_CLP"]), 1e-5));
	EXPECT_TRUE(genetest::near(genetest::num(R["STAT_SKAT"]) / R_scale, genetest::num(R["STAT_CALPHA"]), 1e-5));
	double R_rho = genetest::num(R["RHO_SKATO"]);
	std::vector<double> Ra_grid = defaultRhoGrid();
	// std::find compares exactly, so the chosen rho must come back from its printed form as the
	// very grid value.
	EXPECT_NE(std::find(Ra_grid.begin(), Ra_grid.end(), R_rho), Ra_grid.end()) << R_rho;
	EXPECT_EQ(Xa[1]["P_SKATO"], "NA");
	EXPECT_NE(Xa[1]["P_SKAT"], "NA");
	// The whole file is compared: G had no failure and must have no line.
	EXPECT_EQ(readText(out("gene.fail.lst")), "GENE\tREASON\nH\tSKAT-O: fewer than two variants\n");
	std::string S_res = readText(out("gene.res"));
	EXPECT_EQ(S_res.find("nan"), std::string::npos);
	EXPECT_EQ(S_res.find("\t-1\t"), std::string::npos);
}

TEST_F(KernelRun, MthomWithMthetHalts) {
	X_set.B_nolmm = X_set.B_mthom = X_set.B_mthet = true;
	secondPhenotype();
	// The pattern is a regular expression, so the brackets are escaped to be matched as
	// characters.
	EXPECT_EXIT(build(), ::testing::ExitedWithCode(1), "\\[--mthom\\] option and \\[--mthet\\] option are mutually exclusive!");
}

} // namespace

}  // namespace TESSIR_TEST_FILE
