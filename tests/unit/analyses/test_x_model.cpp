// The X-chromosome model of the gene tests: a male's X call counted as one
// copy, the least-squares covariance of the copies (on which an MZ co-twin
// adds nothing), the X-chromosome relatedness of the kept samples from a
// relatedness of any source (a relatedness itself where the source departs
// from the pedigree on MZ twins), and the multi-phenotype terms centred on
// v; a gene of X and other variants gets no multi-phenotype result.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "analyses/genetest/gene_kernel_tests.h"
#include "analyses/genetest/gene_test_setup.h"
#include "analyses/genetest/x_model.h"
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
	RealMatrix          S = xGenotypeCovariance(G, symmetricIdentity(n), Ra_ones, 1.0 / n, n);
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
	RealMatrix S1 = xGenotypeCovariance(G, X_inv, Ra_pv, 1.0 / R_vpv, n);
	RealMatrix G2 = G;
	for (uint32_t i = 0; i < n; i++) G2.at(0, i) += 0.5 * Ra_v[i];
	RealMatrix S2 = xGenotypeCovariance(G2, X_inv, Ra_pv, 1.0 / R_vpv, n);
	for (uint32_t a = 0; a < k; a++)
		for (uint32_t b = 0; b < k; b++) EXPECT_NEAR(S2.at(a, b), S1.at(a, b), 1e-14) << a << "," << b;
}

// MZ twin sisters T1 and T2 of a father F and a mother M, their brother S
// and an unrelated woman U, in the X relatedness of the pedigree (one copy
// for a male): the twins' rows are the same, so Phi is singular and is
// inverted through its generalized inverse.  Their X copies are the same
// too: the co-twin adds no information on q (1 - q), and the least-squares
// covariance over the six samples is that over the five without T2.  Taken
// over n - 1 = 5 rather than the rank less one, 4, it would be 4/5 of it,
// and the tests' variance with it.
TEST(XModel, AnMZCoTwinAddsNothingToTheCovariance) {
	// F M T1 T2 S U: father-daughter 1, mother-child 1, sister-brother 1/2.
	const std::vector<std::vector<double>> PHI = {{1, 0, 1, 1, 0, 0},   {0, 2, 1, 1, 1, 0}, {1, 1, 2, 2, .5, 0},
	                                              {1, 1, 2, 2, .5, 0}, {0, 1, .5, .5, 1, 0}, {0, 0, 0, 0, 0, 2}};
	const std::vector<uint8_t>             FEMALE = {0, 1, 1, 1, 0, 1};
	// Copies of three variants, T2's those of T1.
	const std::vector<std::vector<double>> COPIES = {{1, 1, 1, 1, 0, 0}, {0, 2, 1, 1, 1, 1}, {1, 0, 2, 2, 0, 1}};
	auto X_covariance = [&](const std::vector<uint32_t>& Na) {
		const uint32_t n = (uint32_t)Na.size(), k = (uint32_t)COPIES.size();
		RealMatrix     P(n, n), G(k, n);
		std::vector<uint8_t> Ba_female(n);
		for (uint32_t a = 0; a < n; a++) {
			Ba_female[a] = FEMALE[Na[a]];
			for (uint32_t b = 0; b < n; b++) P.at(a, b) = PHI[Na[a]][Na[b]];
			for (uint32_t v = 0; v < k; v++) G.at(v, a) = COPIES[v][Na[a]];
		}
		RelatednessInverseSummary X_summary;
		SymmetricOperator         X_inv = invertRelatedness(symmetricFromDense(P), &X_summary);
		std::vector<double>       Ra_v, Ra_pv;
		double                    R_xs = xCentringScale(X_inv, Ba_female, Ra_v, Ra_pv);
		return xGenotypeCovariance(G, X_inv, Ra_pv, R_xs, n - X_summary.N_zero);
	};
	RealMatrix S_twins = X_covariance({0, 1, 2, 3, 4, 5}), S_one = X_covariance({0, 1, 2, 4, 5});
	for (uint32_t a = 0; a < 3; a++)
		for (uint32_t b = 0; b < 3; b++) EXPECT_NEAR(S_twins.at(a, b), S_one.at(a, b), 1e-12) << a << "," << b;
	EXPECT_GT(S_one.at(0, 0), 0.1);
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

// MZ twin sisters T1 and T2 of F and M, with their brother S, and MZ twin
// brothers B1 and B2 of G and H, in a relatedness file that gives each pair
// 1 (their diagonals).  With the twins declared (the twin column's groups)
// the pedigree takes each pair as one individual: the sisters' X cell is 2,
// their X diagonal.  Undeclared, the sisters are full sisters to the
// pedigree, whose coefficient (3: X value 1.5 over autosomal 0.5) would
// give 3 between them over diagonals of 2, no relatedness: the cell is
// taken at the geometric mean of the diagonals, 2, and the pair reported;
// the brothers' coefficient is 1, which gives their cell 1, their
// diagonals, as it should.  A cell beyond the bound below 0 keeps its sign.
class XRelatednessTwins : public DatasetTest {
protected:
	void SetUp() override {
		DatasetTest::SetUp();
		buildPedigree(X_io,
		              {"W F 0 0 1", "W M 0 0 2", "W T1 F M 2", "W T2 F M 2", "W S F M 1", "V G 0 0 1", "V H 0 0 2",
		               "V B1 G H 1", "V B2 G H 1", "V B3 G H 2"},
		              {}, {1});
	}
	cTestIO X_io;
};

TEST_F(XRelatednessTwins, AFileThatKnowsTwinsGivesARelatedness) {
	const uint32_t n = 10;
	RealMatrix     K(n, n);
	for (uint32_t f = 0; f < 2; f++) {
		const uint32_t o = 5 * f; // father, mother, three children
		for (uint32_t i = 0; i < 5; i++) K.at(o + i, o + i) = 1.0;
		for (uint32_t c = 2; c < 5; c++) {
			K.at(o, o + c) = K.at(o + c, o) = K.at(o + 1, o + c) = K.at(o + c, o + 1) = 0.5;
			for (uint32_t d = 2; d < c; d++) K.at(o + c, o + d) = K.at(o + d, o + c) = 0.5;
		}
		K.at(o + 2, o + 3) = K.at(o + 3, o + 2) = 1.0; // the twins
	}
	std::vector<uint32_t> Na_all(n);
	for (uint32_t i = 0; i < n; i++) Na_all[i] = i;
	auto X_check = [&](const SymmetricOperator& X_x, const char* S_what) {
		EXPECT_DOUBLE_EQ(_cell(X_x, 2, 3), 2.0) << S_what;                            // the sisters
		EXPECT_DOUBLE_EQ(_cell(X_x, 7, 8), 1.0) << S_what;                            // the brothers
		EXPECT_DOUBLE_EQ(_cell(X_x, 2, 4), 0.5) << S_what;                            // sister and brother
		EXPECT_DOUBLE_EQ(_cell(X_x, 0, 2), 1.0) << S_what;                            // father and daughter
		EXPECT_DOUBLE_EQ(_cell(X_x, 5, 7), 0.0) << S_what;                            // father and son
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j < n; j++)
				EXPECT_LE(std::fabs(_cell(X_x, i, j)), std::sqrt(_cell(X_x, i, i) * _cell(X_x, j, j)) * (1 + 1e-15))
				    << S_what << ": " << i << "," << j;
		std::vector<double> Ra_eigen = symEigenvalues(symDense(X_x));
		EXPECT_GT(*std::min_element(Ra_eigen.begin(), Ra_eigen.end()), -1e-12) << S_what;
	};
	std::vector<std::pair<uint32_t, uint32_t>> Xa_beyond;
	X_check(xLinkedRelatedness(symmetricFromDense(K), &X_io, Na_all, &Xa_beyond), "undeclared");
	EXPECT_EQ(Xa_beyond, (std::vector<std::pair<uint32_t, uint32_t>>{{3, 2}}));

	// Declared: no pair is beyond its diagonals.
	X_io.rec("T1").N_twinIdx = X_io.rec("T2").N_twinIdx = 1;
	X_io.rec("B1").N_twinIdx = X_io.rec("B2").N_twinIdx = 2;
	X_io._buildTwin();
	Xa_beyond.clear();
	X_check(xLinkedRelatedness(symmetricFromDense(K), &X_io, Na_all, &Xa_beyond), "declared");
	EXPECT_TRUE(Xa_beyond.empty());

	// Declared twins of an empirical relatedness, whose diagonals are
	// estimated otherwise than their cell: 1.03 between them over diagonals
	// of 1.02 and 1.01.  The cell is taken at the geometric mean of the X
	// diagonals, the value of MZ twins, and the pair is no undeclared one.
	RealMatrix E = K;
	E.at(2, 2) = 1.02, E.at(3, 3) = 1.01, E.at(2, 3) = E.at(3, 2) = 1.03;
	Xa_beyond.clear();
	SymmetricOperator X_e = xLinkedRelatedness(symmetricFromDense(E), &X_io, Na_all, &Xa_beyond);
	EXPECT_TRUE(Xa_beyond.empty());
	EXPECT_DOUBLE_EQ(_cell(X_e, 2, 3), std::sqrt(_cell(X_e, 2, 2) * _cell(X_e, 3, 3)));
	EXPECT_DOUBLE_EQ(_cell(X_e, 2, 2), 2.04);

	// A cell far below 0 between full sisters: -0.8 x 3 is taken at -2.
	for (uint32_t i = 0; i < 2; i++) X_io.Xa_sample[2 + i]->Xa_coTwin.clear();
	K.at(2, 3) = K.at(3, 2) = -0.8;
	Xa_beyond.clear();
	EXPECT_DOUBLE_EQ(_cell(xLinkedRelatedness(symmetricFromDense(K), &X_io, Na_all, &Xa_beyond), 2, 3), -2.0);
	EXPECT_EQ(Xa_beyond.size(), 1u);
}

// Declared twin sisters of an estimated relatedness: their cell above the
// geometric mean of their diagonals (taken at it, the pair MZ on the X
// chromosome), and their cells with their parents and brother a little
// apart, as an estimate's missing calls leave them.  The pair's contrast
// is then an eigenvalue of about -|e|^2 (here -1.3e-3) that exact cells
// would invert as a variance: the departure of the second twin's row from
// proportion to the first's, |E|_F = sqrt(2 sum e_k^2), is the precision of
// those cells, and within it the eigenvalue is 0, whatever the rounding of
// the cells (exact here).  Rows in proportion depart by nothing.
TEST_F(XRelatednessTwins, TwinsAtTheBoundAreSingularWithinTheirRowsDeparture) {
	X_io.rec("T1").N_twinIdx = X_io.rec("T2").N_twinIdx = 1;
	X_io._buildTwin();
	const uint32_t        n = 5;
	std::vector<uint32_t> Na_family = {0, 1, 2, 3, 4};
	RealMatrix            E(n, n);
	const double          Ra_e[5][5] = {{1.00, 0.00, 0.51, 0.49, 0.50},
	                                    {0.00, 1.01, 0.50, 0.52, 0.49},
	                                    {0.51, 0.50, 1.02, 1.03, 0.48},
	                                    {0.49, 0.52, 1.03, 1.01, 0.50},
	                                    {0.50, 0.49, 0.48, 0.50, 0.99}};
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < n; j++) E.at(i, j) = Ra_e[i][j];
	std::vector<double> Ra_departure;
	SymmetricOperator   X_x = xLinkedRelatedness(symmetricFromDense(E), &X_io, Na_family, nullptr, nullptr, &Ra_departure);
	ASSERT_EQ(Ra_departure.size(), n);
	const double R_ratio = std::sqrt(_cell(X_x, 3, 3) / _cell(X_x, 2, 2));
	double       R_sum   = 0.0;
	for (uint32_t k : {0u, 1u, 4u}) R_sum += 2.0 * std::pow(_cell(X_x, 3, k) - R_ratio * _cell(X_x, 2, k), 2);
	EXPECT_NEAR(Ra_departure[3], std::sqrt(R_sum), 1e-15);
	EXPECT_GT(Ra_departure[3], 0.05);
	for (uint32_t k : {0u, 1u, 2u, 4u}) EXPECT_EQ(Ra_departure[k], 0.0) << k;
	// Exact cells: inverted as a variance of -1.3e-3 (R: eigen()).  With
	// the departure: 0.
	RelatednessInverseSummary X_summary;
	invertRelatedness(X_x, &X_summary, BlockFloor());
	EXPECT_EQ(X_summary.N_negative, 1u);
	EXPECT_NEAR(X_summary.R_smallest, -0.001262793, 1e-9);
	EXPECT_GT(X_summary.R_smallest, -Ra_departure[3]);
	OperatorRounding X_rounding;
	X_rounding.Ra_rowDeparture = Ra_departure;
	invertRelatedness(X_x, &X_summary, BlockFloor(X_rounding));
	EXPECT_EQ(X_summary.N_negative, 0u);
	EXPECT_EQ(X_summary.N_zero, 1u);
	// The pedigree's own cells: the twins' rows in proportion.
	RealMatrix K(n, n);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < n; j++) K.at(i, j) = i == j ? 1.0 : (i < 2 && j < 2) ? 0.0 : 0.5;
	K.at(2, 3) = K.at(3, 2) = 1.0;
	xLinkedRelatedness(symmetricFromDense(K), &X_io, Na_family, nullptr, nullptr, &Ra_departure);
	for (uint32_t k = 0; k < n; k++) EXPECT_EQ(Ra_departure[k], 0.0) << k;
}

// The terms of the X model: the test phenotype and every residual row of
// the multi-phenotype tests centred on v, so that the scores have mean 0
// under the model's mean q v, with the scales r'Phi r and Sigma = R (Phi -
// v v' / v'Phi^-1 v) R'; the least-squares weights m sum to 1 over v.
TEST(XModel, PhenotypeAndResidualsAreCentredOnV) {
	const uint32_t n = 8;
	RealMatrix     P(n, n), R(2, n);
	std::vector<double> Ra_y(n);
	for (uint32_t i = 0; i < n; i++) {
		P.at(i, i) = i % 2 ? 1.0 : 2.0;
		R.at(0, i) = std::sin(1.0 + i), R.at(1, i) = 0.3 * i - 1.0;
		Ra_y[i] = std::cos(0.3 + 2.0 * i);
	}
	P.at(0, 1) = P.at(1, 0) = 1.0; // a daughter and her father
	RealMatrix X_inv;
	ASSERT_TRUE(choleskyInverse(P, X_inv));
	std::vector<uint8_t> Ba_female(n);
	std::vector<double>  Ra_v(n);
	for (uint32_t i = 0; i < n; i++) Ba_female[i] = i % 2 == 0, Ra_v[i] = Ba_female[i] ? 2.0 : 1.0;
	XModelTerms X = makeXModelTerms(Ra_y, R, symmetricFromDense(P), symmetricFromDense(X_inv), n, Ba_female);
	double      R_vpv = 0.0;
	for (uint32_t i = 0; i < n; i++) R_vpv += Ra_v[i] * X.Ra_phiInvV[i];
	EXPECT_NEAR(X.R_xScale, 1.0 / R_vpv, 1e-15);
	EXPECT_NEAR(dot(X.Ra_meanW.data(), Ra_v.data(), n), 1.0, 1e-14);
	// Sigma of the rows of R, and the one-row scale of Y, in full.
	auto X_form = [&](const double* a, const double* b) {
		double R_s = 0.0;
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j < n; j++) R_s += a[i] * (P.at(i, j) - Ra_v[i] * Ra_v[j] * X.R_xScale) * b[j];
		return R_s;
	};
	ASSERT_EQ(X.X_multi.N_m, 2u);
	for (uint32_t a = 0; a < 2; a++) EXPECT_NEAR(dot(X.X_multi.X_centred.row(a), Ra_v.data(), n), 0.0, 1e-12) << a;
	for (uint32_t a = 0; a < 2; a++)
		for (uint32_t b = 0; b < 2; b++)
			EXPECT_NEAR(X.X_multi.X_sigma.at(a, b), X_form(R.row(a), R.row(b)), 1e-12) << a << "," << b;
	ASSERT_EQ(X.X_single.N_m, 1u);
	EXPECT_NEAR(dot(X.X_single.Ra_colSums.data(), Ra_v.data(), n), 0.0, 1e-12);
	EXPECT_NEAR(X.X_single.R_sigmaTotal, X_form(Ra_y.data(), Ra_y.data()), 1e-12);
	// Without residuals of several phenotypes, no multi-phenotype terms.
	XModelTerms X_one = makeXModelTerms(Ra_y, RealMatrix(), symmetricFromDense(P), symmetricFromDense(X_inv), n, Ba_female);
	EXPECT_EQ(X_one.X_multi.N_m, 0u);
}

namespace {

// A gene of three X variants over 30 unrelated samples, every third a
// female (relatedness diag v), heterozygous calls of males and missing
// calls among them.
struct XGeneCase {
	static const uint32_t k = 3, n = 30;
	std::vector<int8_t>   Na_code = std::vector<int8_t>((size_t)k * n);
	std::vector<double>   Ra_maf = {0.1, 0.15, 0.05}, Ra_w = {1.0, 2.0, 1.5}, Ra_y = std::vector<double>(n);
	std::vector<uint8_t>  Ba_female = std::vector<uint8_t>(n);
	RealMatrix            R = RealMatrix(2, n);
	GeneGenotypes         X_gene;
	XModelTerms           XM;
	XGeneCase() {
		std::vector<double> Ra_d(n), Ra_dInv(n);
		for (uint32_t i = 0; i < n; i++) {
			Ba_female[i] = i % 3 == 0;
			Ra_y[i] = std::cos(0.7 * i);
			R.at(0, i) = Ra_y[i], R.at(1, i) = std::sin(0.4 * i);
			Ra_d[i] = Ba_female[i] ? 2.0 : 1.0, Ra_dInv[i] = 1.0 / Ra_d[i];
			for (uint32_t v = 0; v < k; v++)
				Na_code[(size_t)v * n + i] = (int8_t)((i * 5 + v * 7) % 9 == 0 ? 2
				                                      : (i + v) % 11 == 0       ? 1
				                                      : (i * 3 + v) % 17 == 4   ? N_GENO_MISSING
				                                                                : 0);
		}
		X_gene = makeGeneGenotypes(Na_code.data(), Ra_maf.data(), k, n);
		XM     = makeXModelTerms(Ra_y, R, symmetricDiagonal(Ra_d), symmetricDiagonal(Ra_dInv), n, Ba_female);
	}
};

} // namespace

// SKAT and every SKAT-O form take a gene of X variants in the X model: the
// own test and the continuous form the scores of the test phenotype,
// --mthom and --mthet those of the residuals; a gene of X and other
// variants gets no result from any of them (with its reasons), and any
// other gene the form's own.
TEST(XModel, EveryKernelFormTakesXGenesInTheModel) {
	XGeneCase              T;
	const uint32_t         n    = XGeneCase::n;
	SymmetricOperator      X_id = symmetricIdentity(n);
	PhenotypeTerms         X_ph = makePhenotypeTerms(T.Ra_y, X_id, X_id);
	MultiPhenotypeTerms    M    = makeMultiPhenotypeTerms(T.R, X_id, X_ph);
	ContinuousTerms        X_c  = makeContinuousTerms(X_id, RealMatrix(1, n, 1.0), T.Ra_y, false);
	XGene                  X_g  = xGene(T.XM, T.X_gene);
	for (eSkatoForm N_form : {SKATO_OWN, SKATO_CONTINUOUS, SKATO_MTHOM, SKATO_MTHET}) {
		KernelTestContext C;
		C.B_skat = C.B_skato = true;
		C.N_form              = N_form;
		C.Ra_rho              = defaultRhoGrid();
		C.Xp_pheno            = &X_ph;
		C.Xp_cont             = &X_c;
		C.Xp_multi            = &M;
		C.Xp_xModel           = &T.XM;
		SkatoInput X_in = N_form == SKATO_MTHOM || N_form == SKATO_MTHET
		                      ? xMultiPhenotypeInput(T.XM, X_g, T.Ra_w.data(), N_form == SKATO_MTHET)
		                      : xOwnTestInput(T.XM, X_g, T.Ra_w.data());
		KernelTexts X_t = kernelTests(C, T.X_gene, T.Ra_w.data(), {}, GENE_X);
		EXPECT_EQ(X_t.S_skato, skatoText(skatoTest(X_in, C.Ra_rho))) << N_form;
		EXPECT_EQ(X_t.S_skat, skatText(xSkat(T.XM, X_g, T.Ra_w.data()))) << N_form;
		EXPECT_TRUE(X_t.Sa_failure.empty()) << N_form;
		KernelTexts X_auto = kernelTests(C, T.X_gene, T.Ra_w.data(), {}, GENE_NOT_X);
		EXPECT_NE(X_auto.S_skato, X_t.S_skato) << N_form;
		EXPECT_NE(X_auto.S_skat, X_t.S_skat) << N_form;
		KernelTexts X_mixed = kernelTests(C, T.X_gene, T.Ra_w.data(), {}, GENE_X_AND_OTHERS);
		EXPECT_EQ(X_mixed.S_skato, skatoMissingText()) << N_form;
		EXPECT_EQ(X_mixed.S_skat, "\tNA\tNA\t0") << N_form;
		const std::string S_why = "variants on the X chromosome and on others, which no one genotype model fits";
		EXPECT_EQ(X_mixed.Sa_failure, (std::vector<std::string>{"SKAT: " + S_why, "SKAT-O: " + S_why})) << N_form;
	}
}

// The own test in the model is the one-phenotype case of --mthom, and on
// unrelated samples (Phi_X = diag v) its scores and scale have closed forms:
// m = 1 / sum v, r = Y - m v'Y and r'Phi_X r = sum v_i r_i^2; the copies
// count a male's homozygote once, and his heterozygote or a missing call as
// the expected count q v.
TEST(XModel, OwnTestIsTheOnePhenotypeMultiPhenotypeTest) {
	XGeneCase      T;
	const uint32_t n = XGeneCase::n, k = XGeneCase::k;
	RealMatrix     X_y(1, n);
	std::copy(T.Ra_y.begin(), T.Ra_y.end(), X_y.row(0));
	std::vector<double> Ra_d(n), Ra_dInv(n), Ra_v(n);
	double              R_sv = 0.0, R_vy = 0.0;
	for (uint32_t i = 0; i < n; i++) {
		Ra_v[i] = Ra_d[i] = T.Ba_female[i] ? 2.0 : 1.0, Ra_dInv[i] = 1.0 / Ra_d[i];
		R_sv += Ra_v[i], R_vy += Ra_v[i] * T.Ra_y[i];
	}
	XModelTerms XY = makeXModelTerms(T.Ra_y, X_y, symmetricDiagonal(Ra_d), symmetricDiagonal(Ra_dInv), n, T.Ba_female);
	XGene       X_g = xGene(T.XM, T.X_gene);
	SkatoInput  O = xOwnTestInput(T.XM, X_g, T.Ra_w.data()), H = xMultiPhenotypeInput(XY, X_g, T.Ra_w.data(), false);
	EXPECT_EQ(O.Ra_score, H.Ra_score);
	EXPECT_EQ(O.X_kernel.Ra_val, H.X_kernel.Ra_val);
	EXPECT_EQ(O.R_scale, H.R_scale);
	double R_scale = 0.0;
	std::vector<double> Ra_r(n);
	for (uint32_t i = 0; i < n; i++) {
		Ra_r[i] = T.Ra_y[i] - R_vy / R_sv;
		R_scale += Ra_v[i] * Ra_r[i] * Ra_r[i];
	}
	EXPECT_NEAR(O.R_scale, R_scale, 1e-12);
	for (uint32_t v = 0; v < k; v++) {
		double R_s = 0.0;
		for (uint32_t i = 0; i < n; i++) {
			int8_t c = T.Na_code[(size_t)v * n + i];
			double g = T.Ba_female[i] ? (c == N_GENO_MISSING ? 2.0 * T.Ra_maf[v] : c)
			                          : (c == 2 ? 1.0 : c == 0 ? 0.0 : T.Ra_maf[v]); // 1 and missing
			R_s += g * Ra_r[i];
		}
		EXPECT_NEAR(O.Ra_score[v], T.Ra_w[v] * R_s, 1e-12) << v;
	}
}

// CMC and collapsing in the model.  Carriers: a female's code 1 or 2, a
// male's 2 (his heterozygote is missing).  CMC on unrelated samples (Phi_X
// = diag v): the sexes' carrier frequencies a_s are their proportions, r~
// is Y centred by each sex's mean, and the statistic (sum_i r~_i sqrt(v_i)
// c_i / sqrt(a_s (1 - a_s)))^2 / sum_i v_i r~_i^2 over the sexes whose
// carriers vary.  Collapsing: the burden of the copies over its
// least-squares standard deviation, the burden test of SKAT-O (rho = 1) of
// the same weights written another way, (sum w_v S_v)^2 / (w'S w r'Phi_X
// r); a common factor of the weights changes nothing.
TEST(XModel, BurdenTestsInTheModel) {
	XGeneCase      T;
	const uint32_t n = XGeneCase::n;
	std::vector<double> Ra_c;
	fillXCarrierVector(T.X_gene, T.Ba_female, Ra_c);
	double R_sum[2] = {0, 0}, R_count[2] = {0, 0}, R_ySum[2] = {0, 0};
	for (uint32_t i = 0; i < n; i++) {
		bool B_carrier = false;
		for (uint32_t v = 0; v < XGeneCase::k; v++) {
			int8_t c = T.Na_code[(size_t)v * n + i];
			B_carrier |= c == 2 || (c == 1 && T.Ba_female[i]);
		}
		EXPECT_EQ(Ra_c[i], B_carrier ? 1.0 : 0.0) << i;
		R_sum[T.Ba_female[i]] += Ra_c[i], R_count[T.Ba_female[i]]++, R_ySum[T.Ba_female[i]] += T.Ra_y[i];
	}
	// The closed form over the sexes whose carriers vary (Ba_use).
	auto X_cmc = [&](const std::vector<double>& Ra_carrier, const bool* Ba_use) {
		double R_a[2], R_t = 0.0, R_v = 0.0;
		for (int s = 0; s < 2; s++) R_a[s] = 0.0;
		for (uint32_t i = 0; i < n; i++) R_a[T.Ba_female[i]] += Ra_carrier[i] / R_count[T.Ba_female[i]];
		for (uint32_t i = 0; i < n; i++) {
			int    s  = T.Ba_female[i];
			double vi = s ? 2.0 : 1.0, r = T.Ra_y[i] - R_ySum[s] / R_count[s];
			if (!Ba_use[s]) continue;
			R_t += r * std::sqrt(vi) * Ra_carrier[i] / std::sqrt(R_a[s] * (1.0 - R_a[s]));
			R_v += vi * r * r;
		}
		return R_t * R_t / R_v;
	};
	ASSERT_GT(R_sum[0], 0.0);
	ASSERT_GT(R_sum[1], 0.0);
	std::string  S_why;
	const bool   Ba_both[2] = {true, true}, Ba_males[2] = {true, false};
	BurdenResult X_cmc1     = xCmcTest(T.XM, Ra_c.data(), &S_why);
	EXPECT_NEAR(X_cmc1.R_stat, X_cmc(Ra_c, Ba_both), 1e-10 * X_cmc1.R_stat);
	EXPECT_TRUE(S_why.empty());
	// Every female a carrier: only the males' carriers vary.
	std::vector<double> Ra_f = Ra_c;
	for (uint32_t i = 0; i < n; i++)
		if (T.Ba_female[i]) Ra_f[i] = 1.0;
	BurdenResult X_cmc2 = xCmcTest(T.XM, Ra_f.data(), &S_why);
	EXPECT_NEAR(X_cmc2.R_stat, X_cmc(Ra_f, Ba_males), 1e-10 * X_cmc2.R_stat);
	// The carriers are the females: no sex's carriers vary.
	std::vector<double> Ra_s(n);
	for (uint32_t i = 0; i < n; i++) Ra_s[i] = T.Ba_female[i];
	EXPECT_TRUE(std::isnan(xCmcTest(T.XM, Ra_s.data(), &S_why).R_pval));
	EXPECT_EQ(S_why, "the carriers do not vary within either sex");
	S_why.clear();
	EXPECT_TRUE(std::isnan(xCmcTest(T.XM, std::vector<double>(n, 0.0).data(), &S_why).R_pval));
	EXPECT_TRUE(S_why.empty());

	std::vector<double> Ra_b;
	fillXBurdenVector(T.XM, T.X_gene, T.Ra_w.data(), Ra_b);
	BurdenResult X_clp = xCollapsingTest(T.XM, Ra_b.data());
	XGene        X_g   = xGene(T.XM, T.X_gene);
	SkatoInput   X_in  = xOwnTestInput(T.XM, X_g, T.Ra_w.data());
	double       R_ws = 0.0, R_wsw = 0.0;
	for (uint32_t u = 0; u < XGeneCase::k; u++) {
		R_ws += X_in.Ra_score[u];
		for (uint32_t v = 0; v < XGeneCase::k; v++) R_wsw += X_in.X_kernel.at(u, v);
	}
	EXPECT_NEAR(X_clp.R_stat, R_ws * R_ws / (R_wsw * X_in.R_scale), 1e-10 * X_clp.R_stat);
	EXPECT_NEAR(X_clp.R_score * X_clp.R_score, R_ws * R_ws / R_wsw, 1e-10 * R_ws * R_ws / R_wsw);
	std::vector<double> Ra_huge;
	for (double w : T.Ra_w) Ra_huge.push_back(w * 1e150);
	fillXBurdenVector(T.XM, T.X_gene, Ra_huge.data(), Ra_b);
	BurdenResult X_huge = xCollapsingTest(T.XM, Ra_b.data());
	EXPECT_NEAR(X_huge.R_stat, X_clp.R_stat, 1e-12 * X_clp.R_stat);
	// A burden without variation, or proportional to v, has no statistic.
	std::vector<double> Ra_v(n);
	for (uint32_t i = 0; i < n; i++) Ra_v[i] = T.Ba_female[i] ? 2.0 : 1.0;
	EXPECT_TRUE(std::isnan(xCollapsingTest(T.XM, Ra_v.data()).R_pval));
	EXPECT_TRUE(std::isnan(xCollapsingTest(T.XM, std::vector<double>(n, 0.0).data()).R_pval));
}

// pedgene's X relatedness is the model's on the scale of two copies for a
// male: each cell times 2 / (c_a c_b), 0 for a sample of unknown sex, in
// every kind of operator (a family and five samples alone: sparse; the same
// with tiny cells everywhere: dense; the diagonal of unrelated samples).
TEST(XModel, TwiceXKinshipDoublesAMalesCopy) {
	const uint32_t            n      = 10;
	const std::vector<int8_t> Na_sex = {1, 2, 1, 2, 0, 1, 2, 1, 2, 0};
	const double Ra_p[5][5] = {{1, 1, 0, 0, 0}, {1, 2, 1, 1, 0}, {0, 1, 1, .5, 0}, {0, 1, .5, 2.5, 0}, {0, 0, 0, 0, 1}};
	const double Ra_e[5][5] = {
	    {2, 1, 0, 0, 0}, {1, 1, 1, .5, 0}, {0, 1, 2, .5, 0}, {0, .5, .5, 1.25, 0}, {0, 0, 0, 0, 0}};
	RealMatrix   P(n, n), E(n, n);
	for (uint32_t i = 0; i < n; i++) {
		P.at(i, i) = 1.0;
		E.at(i, i) = Na_sex[i] == 1 ? 2.0 : Na_sex[i] == 2 ? 0.5 : 0.0;
	}
	for (uint32_t i = 0; i < 5; i++)
		for (uint32_t j = 0; j < 5; j++) P.at(i, j) = Ra_p[i][j], E.at(i, j) = Ra_e[i][j];
	RealMatrix X_full = P;
	for (double& R : X_full.Ra_val)
		if (R == 0.0) R = 1e-300;
	SymmetricOperator X_sparse = symmetricFromDense(P), X_dense = symmetricFromDense(X_full);
	ASSERT_EQ(X_sparse.N_kind, SymmetricOperator::SPARSE);
	ASSERT_EQ(X_dense.N_kind, SymmetricOperator::DENSE);
	for (const SymmetricOperator* Xp_m : {&X_sparse, &X_dense}) {
		RealMatrix K = symDense(xTwiceKinship(*Xp_m, Na_sex));
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j < n; j++) {
				if (P.at(i, j) == 0.0) continue;
				EXPECT_EQ(K.at(i, j), E.at(i, j)) << i << "," << j << " kind " << (int)Xp_m->N_kind;
			}
	}
	RealMatrix D = symDense(xTwiceKinship(symmetricIdentity(n), Na_sex));
	for (uint32_t i = 0; i < n; i++) EXPECT_EQ(D.at(i, i), Na_sex[i] == 1 ? 2.0 : Na_sex[i] == 2 ? 0.5 : 0.0) << i;
}

}  // namespace TESSIR_TEST_FILE
