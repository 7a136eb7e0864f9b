// The X-chromosome model of the gene tests: a male's X call counted as one
// copy, the least-squares covariance of the copies, the X-chromosome
// relatedness of the kept samples from a relatedness of any source, the
// factors that take the --x2 adjustment to the model's count, and the
// multi-phenotype terms centred on v; a gene of X and other variants gets
// no multi-phenotype result.
#include <cmath>
#include <string>
#include <vector>

#include "analyses/genetest/gene_kernel_tests.h"
#include "analyses/genetest/gene_test_setup.h"
#include "analyses/genetest/x_model.h"
#include "analyses/relatedness/x2_adjustment.h"
#include "dataset/test_geno_fixture.h"

namespace TESSIR_TEST_FILE {

namespace {

// Cell (i, j) of an operator, through its product with e_j.
double _cell(const SymmetricOperator& X_m, uint32_t i, uint32_t j) {
	std::vector<double> e(X_m.N_n, 0.0), y(X_m.N_n);
	e[j] = 1.0;
	symApply(X_m, e.data(), y.data());
	return y[i];
}

} // namespace

// Every code of a sample of two X and of one X, the frequency 0.1: a
// female keeps her code, a male (and a sample of unknown sex, as v takes
// it) counts his homozygote once, his heterozygote is missing, and a
// missing call is the expected count.
TEST(XModel, CopiesCountAMalesXOnce) {
	const int8_t Na_code[] = {0, 1, 2, N_GENO_MISSING, 0, 1, 2, N_GENO_MISSING, 2, 1};
	const double R_q       = 0.1;
	GeneGenotypes X_gene   = makeGeneGenotypes(Na_code, &R_q, 1, 10);
	std::vector<uint8_t> Ba_twoX = {1, 1, 1, 1, 0, 0, 0, 0, 0, 0};
	RealMatrix           G       = xChromosomeCopies(X_gene, Ba_twoX);
	const double         Ra_expect[] = {0, 1, 2, 0.2, 0, 0.1, 1, 0.1, 1, 0.1};
	ASSERT_EQ(G.N_row, 1u);
	ASSERT_EQ(G.N_col, 10u);
	for (uint32_t i = 0; i < 10; i++) EXPECT_DOUBLE_EQ(G.at(0, i), Ra_expect[i]) << i;
	// Without dense rows the same: the copies are read from the cells.
	GenotypeCells X_cells;
	X_cells.N_column = 1, X_cells.N_sample = 10;
	for (uint32_t i = 0; i < 10; i++)
		if (Na_code[i]) X_cells.Na_cellSample.push_back(i), X_cells.Na_cellColumn.push_back(0), X_cells.Na_cellCode.push_back(Na_code[i]);
	GeneGenotypes X_sparse;
	uint32_t      N_keep = 0;
	fillGeneGenotypes(X_sparse, X_cells, &N_keep, &R_q, 1, false);
	EXPECT_EQ(xChromosomeCopies(X_sparse, Ba_twoX).Ra_val, G.Ra_val);
}

// Unrelated samples of one X each (Phi = I, v = 1): the least-squares
// covariance is the sample covariance of the rows; and it is that of the
// model's mean q v, so adding q v to a row (one more copy for a female than
// for a male) changes nothing.
TEST(XModel, LeastSquaresCovarianceRemovesTheMeanOfV) {
	const uint32_t k = 3, n = 12;
	RealMatrix     G(k, n);
	for (uint32_t v = 0; v < k; v++)
		for (uint32_t i = 0; i < n; i++) G.at(v, i) = (double)((i * (v + 2) + v) % 3 == 0);
	std::vector<double> Ra_ones(n, 1.0);
	RealMatrix          S = xGenotypeCovariance(G, symmetricIdentity(n), Ra_ones, 1.0 / n);
	RealMatrix          C = rowCovariance(G);
	for (uint32_t a = 0; a < k; a++)
		for (uint32_t b = 0; b < k; b++) EXPECT_NEAR(S.at(a, b), C.at(a, b), 1e-14) << a << "," << b;
	// Females at even positions, a relatedness of diag v: adding 0.5 v to the
	// first row leaves S as it was.
	std::vector<double> Ra_v(n), Ra_pv(n), Ra_d(n);
	double              R_vpv = 0.0;
	for (uint32_t i = 0; i < n; i++) {
		Ra_v[i] = i % 2 ? 1.0 : 2.0, Ra_d[i] = Ra_v[i], Ra_pv[i] = 1.0;
		R_vpv += Ra_v[i] * Ra_pv[i];
	}
	SymmetricOperator X_inv = symmetricDiagonal(std::vector<double>(n, 0.0));
	for (uint32_t i = 0; i < n; i++) X_inv.Ra_diag[i] = 1.0 / Ra_d[i];
	RealMatrix S1 = xGenotypeCovariance(G, X_inv, Ra_pv, 1.0 / R_vpv);
	RealMatrix G2 = G;
	for (uint32_t i = 0; i < n; i++) G2.at(0, i) += 0.5 * Ra_v[i];
	RealMatrix S2 = xGenotypeCovariance(G2, X_inv, Ra_pv, 1.0 / R_vpv);
	for (uint32_t a = 0; a < k; a++)
		for (uint32_t b = 0; b < k; b++) EXPECT_NEAR(S2.at(a, b), S1.at(a, b), 1e-14) << a << "," << b;
}

// One family (father F, mother M, son S, daughter D), a female U and a
// sample V of unknown sex alone; G2 of another family.
class XRelatedness : public DatasetTest {
protected:
	void SetUp() override {
		DatasetTest::SetUp();
		buildPedigree(X_io, {"A F 0 0 1", "A M 0 0 2", "A S F M 1", "A D F M 2", "B U 0 0 2", "C V 0 0 0"}, {},
		              {1});
	}
	cTestIO X_io;
};

// From the pedigree's own autosomal relatedness the X relatedness of the
// pedigree (--kinship --x2): 1 and 2 on the diagonals, father-daughter 1,
// father-son 0, mother-child 1, brother-sister 1/2, spouses 0; from an
// empirical relatedness every cell of a family scaled alike and the cells
// between families 0; the identity gives the diagonal of v.
TEST_F(XRelatedness, EachCellOfAFamilyTakesItsXCoefficient) {
	std::vector<uint32_t> Na_all = {0, 1, 2, 3, 4, 5};
	RealMatrix            K(6, 6);
	const double          Ra_ped[4][4] = {{1, 0, .5, .5}, {0, 1, .5, .5}, {.5, .5, 1, .5}, {.5, .5, .5, 1}};
	for (uint32_t i = 0; i < 4; i++)
		for (uint32_t j = 0; j < 4; j++) K.at(i, j) = Ra_ped[i][j];
	K.at(4, 4) = K.at(5, 5) = 1.0;
	const double Ra_x[6][6] = {{1, 0, 0, 1, 0, 0},   {0, 2, 1, 1, 0, 0},  {0, 1, 1, .5, 0, 0},
	                           {1, 1, .5, 2, 0, 0}, {0, 0, 0, 0, 2, 0}, {0, 0, 0, 0, 0, 1}};
	SymmetricOperator X_x = xLinkedRelatedness(symmetricFromDense(K), &X_io, Na_all);
	for (uint32_t i = 0; i < 6; i++)
		for (uint32_t j = 0; j < 6; j++) EXPECT_DOUBLE_EQ(_cell(X_x, i, j), Ra_x[i][j]) << i << "," << j;

	// An empirical relatedness: cells off the pedigree's values, and between families.
	RealMatrix E = K;
	E.at(0, 3) = E.at(3, 0) = 0.46;
	E.at(2, 3) = E.at(3, 2) = 0.52;
	E.at(0, 0)              = 1.04;
	E.at(1, 4) = E.at(4, 1) = 0.03;
	SymmetricOperator X_e   = xLinkedRelatedness(symmetricFromDense(E), &X_io, Na_all);
	EXPECT_DOUBLE_EQ(_cell(X_e, 0, 3), 0.46 * 2.0);
	EXPECT_DOUBLE_EQ(_cell(X_e, 2, 3), 0.52 * 1.0);
	EXPECT_DOUBLE_EQ(_cell(X_e, 0, 0), 1.04);
	EXPECT_EQ(_cell(X_e, 1, 4), 0.0);

	// Kept samples: the father left out, the family keeps three.
	std::vector<uint32_t> Na_kept = {1, 2, 3, 4};
	RealMatrix            Kk(4, 4);
	for (uint32_t a = 0; a < 4; a++)
		for (uint32_t b = 0; b < 4; b++) Kk.at(a, b) = K.at(Na_kept[a], Na_kept[b]);
	SymmetricOperator X_k = xLinkedRelatedness(symmetricFromDense(Kk), &X_io, Na_kept);
	for (uint32_t a = 0; a < 4; a++)
		for (uint32_t b = 0; b < 4; b++)
			EXPECT_DOUBLE_EQ(_cell(X_k, a, b), Ra_x[Na_kept[a]][Na_kept[b]]) << a << "," << b;

	SymmetricOperator X_i = xLinkedRelatedness(symmetricIdentity(6), &X_io, Na_all);
	EXPECT_EQ(X_i.N_kind, SymmetricOperator::DIAGONAL);
	EXPECT_EQ(X_i.Ra_diag, (std::vector<double>{1, 2, 1, 2, 2, 1}));
}

// The --x2 adjustment of a relatedness file counts a male's X twice (2 on
// his diagonal): the one-copy factors take it to the X relatedness built
// from the same file, cell by cell.
TEST_F(XRelatedness, OneCopyFactorsTakeTheX2AdjustmentToTheModel) {
	RealMatrix   K(6, 6);
	const double Ra_emp[4][4] = {{1.02, 0.01, .48, .53}, {0.01, .97, .51, .49}, {.48, .51, 1, .55}, {.53, .49, .55, 1.01}};
	for (uint32_t i = 0; i < 4; i++)
		for (uint32_t j = 0; j < 4; j++) K.at(i, j) = Ra_emp[i][j];
	K.at(4, 4) = 0.99, K.at(5, 5) = 1.03;
	K.at(2, 4) = K.at(4, 2) = 0.02;
	std::vector<uint32_t> Na_all = {0, 1, 2, 3, 4, 5};
	SymmetricOperator     X_x    = xLinkedRelatedness(symmetricFromDense(K), &X_io, Na_all);

	RealMatrix           A = K;
	std::vector<double*> Ra_rows;
	for (uint32_t i = 0; i < 6; i++) Ra_rows.push_back(A.row(i));
	std::vector<int32_t> Na_rowOf = {0, 1, 2, 3, 4, 5};
	applyX2Adjustment(Ra_rows.data(), &X_io, Na_rowOf);
	EXPECT_DOUBLE_EQ(A.at(0, 0), 2.0 * 1.02); // a male's diagonal, doubled
	std::vector<int8_t> Na_sex;
	for (uint32_t i = 0; i < 6; i++) Na_sex.push_back(X_io.Xa_sample[i]->N_sex);
	SymmetricOperator X_s = symScaled(symmetricFromDense(A), xOneCopyFactors(Na_sex));
	for (uint32_t i = 0; i < 6; i++)
		for (uint32_t j = 0; j < 6; j++) EXPECT_NEAR(_cell(X_s, i, j), _cell(X_x, i, j), 1e-14) << i << "," << j;
}

// The multi-phenotype terms of the X model: every centred residual row is
// orthogonal to v, so the scores have mean 0 under the model's mean q v,
// and Sigma = R (Phi - v v' / v'Phi^-1 v) R'.
TEST(XModel, MultiPhenotypeResidualsAreCentredOnV) {
	const uint32_t n = 8;
	RealMatrix     P(n, n), R(2, n);
	for (uint32_t i = 0; i < n; i++) {
		P.at(i, i) = i % 2 ? 1.0 : 2.0;
		R.at(0, i) = std::sin(1.0 + i), R.at(1, i) = 0.3 * i - 1.0;
	}
	P.at(0, 1) = P.at(1, 0) = 1.0; // a daughter and her father
	RealMatrix X_inv;
	ASSERT_TRUE(choleskyInverse(P, X_inv));
	std::vector<uint8_t> Ba_female(n);
	std::vector<double>  Ra_v(n);
	for (uint32_t i = 0; i < n; i++) Ba_female[i] = i % 2 == 0, Ra_v[i] = Ba_female[i] ? 2.0 : 1.0;
	XMultiPhenotypeTerms X = makeXMultiPhenotypeTerms(R, symmetricFromDense(P), symmetricFromDense(X_inv), Ba_female);
	double               R_vpv = 0.0;
	for (uint32_t i = 0; i < n; i++) R_vpv += Ra_v[i] * X.Ra_phiInvV[i];
	EXPECT_NEAR(X.R_xScale, 1.0 / R_vpv, 1e-15);
	for (uint32_t a = 0; a < 2; a++) EXPECT_NEAR(dot(X.X_multi.X_centred.row(a), Ra_v.data(), n), 0.0, 1e-12) << a;
	for (uint32_t a = 0; a < 2; a++)
		for (uint32_t b = 0; b < 2; b++) {
			double R_s = 0.0;
			for (uint32_t i = 0; i < n; i++)
				for (uint32_t j = 0; j < n; j++)
					R_s += R.at(a, i) * (P.at(i, j) - Ra_v[i] * Ra_v[j] * X.R_xScale) * R.at(b, j);
			EXPECT_NEAR(X.X_multi.X_sigma.at(a, b), R_s, 1e-12) << a << "," << b;
		}
}

// Under --mthom and --mthet a gene of X variants takes the X model's input,
// one of X and other variants gets no result (with its reason), and any
// other gene the form's own.
TEST(XModel, MultiPhenotypeFormsTakeXGenesInTheModel) {
	const uint32_t      k = 3, n = 30;
	std::vector<int8_t> Na_code((size_t)k * n);
	std::vector<double> Ra_maf = {0.1, 0.15, 0.05}, Ra_w = {1.0, 2.0, 1.5}, Ra_y(n);
	for (uint32_t v = 0; v < k; v++)
		for (uint32_t i = 0; i < n; i++) Na_code[(size_t)v * n + i] = (int8_t)((i * 5 + v * 7) % 9 == 0 ? 2 : 0);
	for (uint32_t i = 0; i < n; i++) Ra_y[i] = std::cos(0.7 * i);
	GeneGenotypes        X_gene = makeGeneGenotypes(Na_code.data(), Ra_maf.data(), k, n);
	SymmetricOperator    X_id   = symmetricIdentity(n);
	PhenotypeTerms       X_ph   = makePhenotypeTerms(Ra_y, X_id, X_id);
	RealMatrix           R(2, n);
	std::vector<uint8_t> Ba_female(n);
	std::vector<double>  Ra_d(n), Ra_dInv(n);
	for (uint32_t i = 0; i < n; i++) {
		R.at(0, i) = Ra_y[i], R.at(1, i) = std::sin(0.4 * i);
		Ba_female[i] = i % 3 == 0;
		Ra_d[i] = Ba_female[i] ? 2.0 : 1.0, Ra_dInv[i] = 1.0 / Ra_d[i];
	}
	MultiPhenotypeTerms  M  = makeMultiPhenotypeTerms(R, X_id, X_ph);
	XMultiPhenotypeTerms XM = makeXMultiPhenotypeTerms(R, symmetricDiagonal(Ra_d), symmetricDiagonal(Ra_dInv), Ba_female);
	for (eSkatoForm N_form : {SKATO_MTHOM, SKATO_MTHET}) {
		KernelTestContext C;
		C.B_skato   = true;
		C.N_form    = N_form;
		C.Ra_rho    = defaultRhoGrid();
		C.Xp_pheno  = &X_ph;
		C.Xp_multi  = &M;
		C.Xp_xMulti = &XM;
		SkatoResult O = skatoTest(xMultiPhenotypeInput(XM, X_gene, Ra_w.data(), N_form == SKATO_MTHET), C.Ra_rho);
		KernelTexts T = kernelTests(C, X_gene, Ra_w.data(), {}, GENE_X);
		EXPECT_EQ(T.S_skato, skatoText(O)) << N_form;
		EXPECT_TRUE(T.Sa_failure.empty());
		EXPECT_NE(kernelTests(C, X_gene, Ra_w.data(), {}, GENE_NOT_X).S_skato, T.S_skato);
		KernelTexts T_mixed = kernelTests(C, X_gene, Ra_w.data(), {}, GENE_X_AND_OTHERS);
		EXPECT_EQ(T_mixed.S_skato, skatoMissingText());
		EXPECT_EQ(T_mixed.Sa_failure, std::vector<std::string>{"SKAT-O: variants on the X chromosome and on others, "
		                                                       "which no one genotype model fits"});
	}
	// The own test is not a multi-phenotype form: its genes of X variants
	// are tested as any other.
	KernelTestContext C;
	C.B_skato   = true;
	C.N_form    = SKATO_OWN;
	C.Ra_rho    = defaultRhoGrid();
	C.Xp_pheno  = &X_ph;
	C.Xp_xMulti = &XM;
	EXPECT_EQ(kernelTests(C, X_gene, Ra_w.data(), {}, GENE_X).S_skato,
	          kernelTests(C, X_gene, Ra_w.data(), {}, GENE_NOT_X).S_skato);
}

}  // namespace TESSIR_TEST_FILE
