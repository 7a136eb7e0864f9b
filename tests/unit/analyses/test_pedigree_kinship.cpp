// Pedigree kinship: the coefficients of the plain pedigree against the
// closed forms of the usual relationships (autosomal, X-linked and their
// one-copy ratio), pedigrees with loops and twins, deep pedigrees; and the
// relatedness object on hand-made datasets (its matrix, which --x2 leaves
// the autosomes', the hybrid, an empirical matrix that --x2 leaves as
// estimated, and its halts); the X-chromosome relatedness of a pedigree with
// loops, twins and inbreeding against R's tabular method.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <utility>
#include <string>
#include <vector>

#include "analyses/genetest/x_model.h"
#include "analyses/relatedness/corr.h"
#include "analyses/relatedness/pedigree_kinship.h"
#include "analyses/relatedness/ppp.h"
#include "test_console.h"
#include "test_paths.h"
#include "test_famstr_fixture.h"

namespace TESSIR_TEST_FILE {

namespace {

// A pedigree from lines "ID father mother sex" ("0" for no parent), with
// twin groups given as lists of IDs.
struct cPed {
	PlainPedigree                  X;
	std::map<std::string, int32_t> Xm;
	cPed(const std::vector<std::string>& Sa_line, const std::vector<std::vector<std::string>>& Sa_twin = {}) {
		for (const std::string& S : Sa_line) {
			char S_id[32], S_f[32], S_m[32];
			int  N_sex;
			sscanf(S.c_str(), "%31s %31s %31s %d", S_id, S_f, S_m, &N_sex);
			int32_t k = X.add((int8_t)N_sex);
			Xm[S_id]  = k;
			if (std::string(S_f) != "0") X.Na_father[k] = Xm.at(S_f), X.Na_mother[k] = Xm.at(S_m);
		}
		for (const auto& Sa : Sa_twin)
			for (const std::string& S : Sa) X.Na_twinOf[Xm.at(S)] = Xm.at(Sa[0]);
	}
	int32_t operator[](const std::string& S) const { return Xm.at(S); }
};

// Three generations and a loop: grandparents GP x GM have P1 and P2 (half
// sibling H1 of P1 through GP and W); P1 x S1 have C1 and C2, P2 x S2 has K1;
// the first cousins C1 and K1 have CC1 and CC2.  MZ twins T1 and T2 (of P1
// and S1) have children TC1 (with W1) and TC2 (with W2).
const std::vector<std::string> FAMILY = {
    "GP 0 0 1",  "GM 0 0 2",  "W 0 0 2",     "P1 GP GM 1",  "P2 GP GM 2",  "H1 GP W 1",  "S1 0 0 2",
    "S2 0 0 1",  "C1 P1 S1 1", "C2 P1 S1 2", "K1 S2 P2 2",  "CC1 C1 K1 1", "CC2 C1 K1 2", "T1 P1 S1 1",
    "T2 P1 S1 1", "W1 0 0 2", "W2 0 0 2",    "TC1 T1 W1 2", "TC2 T2 W2 1", "U 0 0 1"};
const std::vector<std::vector<std::string>> TWINS = {{"T1", "T2"}};

} // namespace

// Twice the kinship coefficient of the usual relationships.  For the children
// of first cousins, F = 1/16 of each child adds to every line through the
// common ancestors: full siblings 0.5 (1 + F), parent and child 0.5 + F.
TEST(PedigreeKinship, TwiceTheKinshipOfTheUsualRelationships) {
	cPed          P(FAMILY, TWINS);
	cKinshipTable T(P.X, false);
	const struct {
		const char *a, *b;
		double      R_value;
	} Xa_case[] = {
	    {"P1", "C1", 0.5},     {"C1", "P1", 0.5},    {"C1", "C2", 0.5},       {"P1", "H1", 0.25},
	    {"GP", "C1", 0.25},    {"C1", "K1", 0.125},  {"T1", "T2", 1.0},       {"TC1", "TC2", 0.25},
	    {"C2", "TC1", 0.25},   {"CC1", "CC2", 0.5625}, {"C1", "CC1", 0.5625}, {"K1", "CC2", 0.5625},
	    {"GP", "CC1", 0.25},   {"P1", "CC1", 0.375}, {"C2", "CC1", 0.3125},   {"S1", "GP", 0.0},
	    {"U", "C1", 0.0},      {"W", "C1", 0.0},     {"H1", "CC1", 0.125},
	};
	for (const auto& X : Xa_case)
		EXPECT_DOUBLE_EQ(pedigreeValue(T, P.X, P[X.a], P[X.b], false), X.R_value) << X.a << " - " << X.b;
	// 1 + F on the diagonal: 1 for the others, 1.0625 for an inbred child.
	EXPECT_DOUBLE_EQ(2 * T.phi(P["C1"], P["C1"]), 1.0);
	EXPECT_DOUBLE_EQ(2 * T.phi(P["CC1"], P["CC1"]), 1.0625);
}

// X-linked: c_a c_b phi_X with one X copy for a male and two for a female.
TEST(PedigreeKinship, XFormsOfTheUsualRelationships) {
	// N of unknown sex; GD the son's daughter; GS unrelated.
	cPed          P({"F 0 0 1", "M 0 0 2", "S F M 1", "D F M 2", "S2 F M 1", "D2 F M 2", "N F M 0", "GS 0 0 1",
	                 "WF 0 0 2", "GD S WF 2"});
	const PlainPedigree& X = P.X;
	cKinshipTable        T(X, true);
	const struct {
		const char *a, *b;
		double      R_value;
	} Xa_case[] = {
	    {"F", "S", 0.0},  {"S", "F", 0.0},  {"F", "D", 1.0},   {"D", "F", 1.0},  {"M", "S", 1.0},
	    {"S", "M", 1.0},  {"M", "D", 1.0},  {"D", "D2", 1.5},  {"S", "S2", 0.5}, {"S", "D", 0.5},
	    {"N", "S", 0.0},  {"N", "M", 0.0},  {"F", "GD", 0.0},  {"M", "GD", 1.0}, {"S", "GD", 1.0},
	    {"GS", "S", 0.0},
	};
	for (const auto& X_c : Xa_case)
		EXPECT_DOUBLE_EQ(pedigreeValue(T, X, P[X_c.a], P[X_c.b], true), X_c.R_value) << X_c.a << " - " << X_c.b;
}

// The coefficient to the X chromosome's one-copy scale is the pedigree's X
// value (c_a c_b phi_X) over its autosomal value (2 phi): c_a c_b phi_X /
// (2 phi) between two samples (for one line of descent the ratio of its
// terms, for more lines, as the four of the double first cousins X1 and
// X2, the ratio of the sums), and on the diagonal the X self value (1 for a
// male, 2 (1 + F_X) for a female) over 1 + F.
// I2 and I3, a daughter and a son of F and his daughter D, are inbred:
// F = 1/4 on the autosomes and F_X = 1/2 for I2.
TEST(PedigreeKinship, XOneCopyCoefficientIsTheXValueOverTheAutosomalOne) {
	cPed P({"F 0 0 1", "M 0 0 2", "F2 0 0 1", "M2 0 0 2", "S F M 1", "D F M 2", "S2 F M 1", "D2 F M 2",
	        "B F2 M2 1", "G F2 M2 2", "X1 S G 2", "X2 B D 2", "T1 F M 2", "T2 F M 2", "U 0 0 0", "I2 F D 2",
	        "I3 F D 1"},
	       {{"T1", "T2"}});
	cKinshipTable A(P.X, false), X(P.X, true);
	const struct {
		const char *a, *b;
		double      R_value;
	} Xa_case[] = {
	    {"F", "D", 2.0},  {"D", "F", 2.0},  {"F", "S", 0.0},  {"M", "S", 2.0},  {"M", "D", 2.0}, {"D", "D2", 3.0},
	    {"S", "S2", 1.0}, {"S", "D", 1.0},  {"T1", "T2", 2.0}, {"F", "F", 1.0}, {"M", "M", 2.0}, {"U", "U", 1.0},
	    {"U", "M", 0.0},  {"X1", "X2", 2.0}, {"I2", "I2", 3.0 / 1.25}, {"I3", "I3", 1.0 / 1.25},
	};
	for (const auto& X_c : Xa_case) {
		double R_x = xOneCopyCoefficient(A, X, P.X, P[X_c.a], P[X_c.b]);
		EXPECT_DOUBLE_EQ(R_x, X_c.R_value) << X_c.a << " - " << X_c.b;
		// Times the autosomal value it is the pedigree's X form.
		if (X_c.a != std::string(X_c.b)) {
			EXPECT_DOUBLE_EQ(R_x * pedigreeValue(A, P.X, P[X_c.a], P[X_c.b], false),
			                 pedigreeValue(X, P.X, P[X_c.a], P[X_c.b], true))
			    << X_c.a << " - " << X_c.b;
		}
	}
}

// Founder twins whose children marry: a loop through the twin link, which
// the recursion takes as one founder.
TEST(PedigreeKinship, FounderTwinsWhoseChildrenMarryFinish) {
	cPed P({"FT1 0 0 2", "FT2 0 0 2", "H1 0 0 1", "H2 0 0 1", "B1 H1 FT1 1", "B2 H2 FT2 2", "B3 B1 B2 2"},
	       {{"FT1", "FT2"}});
	cKinshipTable T(P.X, false);
	EXPECT_DOUBLE_EQ(pedigreeValue(T, P.X, P["FT1"], P["FT2"], false), 1.0);
	EXPECT_DOUBLE_EQ(pedigreeValue(T, P.X, P["B1"], P["B2"], false), 0.25);
	EXPECT_DOUBLE_EQ(pedigreeValue(T, P.X, P["B3"], P["FT2"], false), 0.5);
	EXPECT_DOUBLE_EQ(pedigreeValue(T, P.X, P["B3"], P["B1"], false), 0.5 + 0.125);
}

TEST(PedigreeKinship, DeepPedigreesAndGenerations) {
	// 20000 generations of father-son lines, each son with a founder mother:
	// no recursion in the generation walk or the table.
	PlainPedigree X;
	int32_t       N_line = X.add(1);
	for (int g = 0; g < 20000; g++) {
		int32_t m = X.add(2), c = X.add(1);
		X.Na_father[c] = N_line, X.Na_mother[c] = m;
		N_line         = c;
	}
	std::vector<uint32_t> Na_gen = pedigreeGenerations(X);
	EXPECT_EQ(Na_gen[N_line], 20000u);
	EXPECT_EQ(Na_gen[1], 0u);
	// Generations of a small pedigree listed children first.
	cPed P({"A 0 0 1", "B 0 0 2", "C A B 1", "D 0 0 2", "E C D 2"});
	PlainPedigree Y;
	for (int k = 4; k >= 0; k--) Y.add(P.X.Na_sex[k]);
	for (int k = 4; k >= 0; k--)
		if (P.X.Na_father[k] >= 0) Y.Na_father[4 - k] = 4 - P.X.Na_father[k], Y.Na_mother[4 - k] = 4 - P.X.Na_mother[k];
	EXPECT_EQ(pedigreeGenerations(Y), std::vector<uint32_t>({2, 0, 1, 0, 0}));
	cKinshipTable T(Y, false);
	EXPECT_DOUBLE_EQ(pedigreeValue(T, Y, 0, 4, false), 0.25); // E and her grandfather A
}

TEST(PedigreeKinshipDeath, ACycleHalts) {
	PlainPedigree X;
	X.add(1), X.add(2), X.add(1);
	X.Na_father[0] = 2, X.Na_mother[0] = 1;
	X.Na_father[2] = 0, X.Na_mother[2] = 1;
	EXPECT_EXIT(pedigreeGenerations(X), ::testing::ExitedWithCode(1), "the pedigree has a cycle");
}

// --- The relatedness object on datasets ---------------------------------------------------

namespace {

const std::vector<std::string> DATA_FAM = {"F1 P 0 0 1",   "F1 M 0 0 2",   "F1 S P M 1", "F1 D P M 2",
                                           "F2 A 0 0 1",   "F2 B 0 0 2",   "F2 C A B 0", "U U 0 0 2"};
const std::vector<std::string> DATA_GENO = {"0121012101221", "1120021100120", "0211101220111", "1021120021010",
                                            "2110220210220", "0120110201121", "1101200120011", "2210011021002"};

class PedigreeRelatedness : public PedigreeTest {
protected:
	void build(cTestIO& X_io, const std::vector<std::string>& Sa_geno = DATA_GENO) {
		buildPedigree(X_io, DATA_FAM, Sa_geno);
		setRangeOption("cormaf", "[0,1]", OPT.X_cormaf);
	}
	// A run whose messages stay on the console (for the halts).
	static void runKinship(cIO& X_io) {
		cPDDTAnalysis X(&X_io, SampleValueSource());
		X.run();
	}
	// The matrix of the pedigree object, its log captured; X_values gives
	// the values of --hybrid.
	std::vector<std::vector<double>> kinship(cIO& X_io, SampleValueSource X_values = SampleValueSource()) {
		testing::internal::CaptureStderr();
		cPDDTAnalysis X(&X_io, X_values);
		X.run();
		testing::internal::GetCapturedStderr();
		std::vector<std::vector<double>> R(X_io.N_sample);
		for (uint32_t i = 0; i < X_io.N_sample; i++) R[i].assign(X.getCorr()[i], X.getCorr()[i] + X_io.N_sample);
		return R;
	}
	struct cEmpirical {
		std::unique_ptr<cFamStrAnalysis> X_fam;
		std::unique_ptr<cPPPAnalysisV2>  X_ppp;
		std::unique_ptr<cCorrAnalysis>   X_corr;
	};
	void empirical(cIO& X_io, cEmpirical& X) {
		testing::internal::CaptureStderr();
		X.X_fam.reset(new cFamStrAnalysis(&X_io));
		X.X_fam->run();
		X.X_ppp.reset(new cPPPAnalysisV2(&X_io, X.X_fam.get(), 1));
		X.X_ppp->run();
		X.X_corr.reset(new cCorrAnalysis(&X_io, X.X_ppp.get(), X.X_ppp->standardisedValues()));
		X.X_corr->run();
		testing::internal::GetCapturedStderr();
	}
};

} // namespace

TEST_F(PedigreeRelatedness, KinshipMatrixAndItsXForms) {
	cTestIO X_io;
	build(X_io);
	OPT.B_kinship = 1;
	// Without --hybrid the pedigree alone gives the matrix: no value is fetched.
	int               N_fetched = 0;
	SampleValueSource X_counted = [&] {
		N_fetched++;
		return SampleValues();
	};
	std::vector<std::vector<double>> K = kinship(X_io, X_counted);
	EXPECT_EQ(N_fetched, 0);
	// Rows P M S D A B C U: parents and children 0.5, siblings 0.5, nothing between families.
	const std::vector<std::vector<double>> AUTO = {
	    {1, 0, .5, .5, 0, 0, 0, 0}, {0, 1, .5, .5, 0, 0, 0, 0}, {.5, .5, 1, .5, 0, 0, 0, 0}, {.5, .5, .5, 1, 0, 0, 0, 0},
	    {0, 0, 0, 0, 1, 0, .5, 0},  {0, 0, 0, 0, 0, 1, .5, 0},  {0, 0, 0, 0, .5, .5, 1, 0},  {0, 0, 0, 0, 0, 0, 0, 1}};
	EXPECT_EQ(K, AUTO);
	// --x: father-son 0, father-daughter 1, mother-son 1, mother-daughter 1,
	// brother-sister 0.5; C of unknown sex 0; the diagonal 1.
	OPT.B_x = 1;
	const std::vector<std::vector<double>> XFORM = {
	    {1, 0, 0, 1, 0, 0, 0, 0}, {0, 1, 1, 1, 0, 0, 0, 0},  {0, 1, 1, .5, 0, 0, 0, 0}, {1, 1, .5, 1, 0, 0, 0, 0},
	    {0, 0, 0, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 1, 0, 0},  {0, 0, 0, 0, 0, 0, 1, 0},  {0, 0, 0, 0, 0, 0, 0, 1}};
	EXPECT_EQ(kinship(X_io), XFORM);
	// --x2 leaves the run's relatedness the autosomes': the polygenic model
	// and the written file take it, and only the X-chromosome gene test its
	// X-chromosome form.
	OPT.B_x = 0, OPT.B_x2 = 1;
	EXPECT_EQ(kinship(X_io), AUTO);
	OPT.B_x = 1;
	EXPECT_EXIT(runKinship(X_io), ::testing::ExitedWithCode(1), haltedWith("CANT_EXCL_OPT"));
}

// Twice the X kinship coefficient of the samples, 2 phi_X, worked out by hand
// from which X copies each pair can share: a nuclear family with a child of
// unknown sex, three generations, paternal half-sisters and the daughter of
// a brother and sister (both children of W2), whose parents' X kinship 1/4
// makes her diagonal 1 + 1/4.  pedgene takes it as the X-chromosome
// relatedness of the gene tests' model (c_a c_b phi_X, one copy for a male),
// built from the pedigree kinship of the samples, on its own scale: the
// table holds both, c_a c_b / 2 times the value on the one-copy scale (a
// sample of unknown sex: one X on his diagonal, none shared).
TEST_F(PedigreeRelatedness, XKinshipOfSamplesByHand) {
	cTestIO X_io;
	buildPedigree(X_io,
	              {"F1 P 0 0 1",     "F1 M 0 0 2",     "F1 S P M 1",      "F1 D P M 2",    "F1 N P M 0",
	               "F2 GF 0 0 1",    "F2 GM 0 0 2",    "F2 K GF GM 2",    "F2 SP 0 0 1",   "F2 GS SP K 1",
	               "F2 GD SP K 2",   "F3 S3 0 0 1",    "F3 W1 0 0 2",     "F3 W2 0 0 2",   "F3 A S3 W1 2",
	               "F3 B S3 W2 2",   "F3 C S3 W2 1",   "F3 I C B 2",      "U U 0 0 2"},
	              {});
	// The matrix row of a sample.
	auto                             row    = [&](const std::string& S_iid) { return (uint32_t)X_io.rec(S_iid).N_idx; };
	std::vector<std::vector<double>> Ra_kin = kinship(X_io);
	// The two scales of the samples Na, in that order.
	auto X_scales = [&](const std::vector<uint32_t>& Na, RealMatrix& X_one, RealMatrix& X_two) {
		const uint32_t      n = (uint32_t)Na.size();
		RealMatrix          K(n, n);
		std::vector<int8_t> Na_sex(n);
		for (uint32_t a = 0; a < n; a++) {
			Na_sex[a] = X_io.Xa_sample[Na[a]]->N_sex;
			for (uint32_t b = 0; b < n; b++) K.at(a, b) = Ra_kin[Na[a]][Na[b]];
		}
		SymmetricOperator X_x = xLinkedRelatedness(symmetricFromDense(K), &X_io, Na);
		X_one                 = symDense(X_x);
		X_two                 = symDense(xTwiceKinship(X_x, Na_sex));
	};
	std::vector<uint32_t> Na_all(X_io.N_sample);
	for (uint32_t i = 0; i < X_io.N_sample; i++) Na_all[i] = i;
	RealMatrix K1, K;
	X_scales(Na_all, K1, K);
	const struct {
		const char *a, *b;
		double      R_value;
	} Xa_case[] = {
	    // the diagonal: 2 x 1 for a male, 2 x 1/2 for a female, 0 without sex
	    {"P", "P", 2.0},    {"M", "M", 1.0},    {"N", "N", 0.0},   {"U", "U", 1.0},    {"I", "I", 1.25},
	    // nuclear family
	    {"P", "M", 0.0},    {"P", "S", 0.0},    {"P", "D", 1.0},   {"M", "S", 1.0},    {"M", "D", 0.5},
	    {"S", "D", 0.5},    {"N", "P", 0.0},    {"N", "M", 0.0},
	    // three generations: the grandson's X is his mother's, from either grandparent
	    {"GF", "K", 1.0},   {"GM", "K", 0.5},   {"GF", "GS", 1.0}, {"GF", "GD", 0.5},  {"GM", "GS", 0.5},
	    {"GM", "GD", 0.25}, {"K", "GS", 1.0},   {"K", "GD", 0.5},  {"SP", "GS", 0.0},  {"SP", "GD", 1.0},
	    {"GS", "GD", 0.5},  {"GF", "SP", 0.0},
	    // paternal half-sisters share their father's X; the brother shares none with A
	    {"A", "B", 0.5},    {"A", "C", 0.0},    {"B", "C", 0.5},   {"S3", "C", 0.0},   {"W2", "C", 1.0},
	    {"I", "B", 0.75},   {"I", "C", 1.25},   {"I", "S3", 0.5},
	    // different families
	    {"P", "GF", 0.0},   {"D", "U", 0.0},
	};
	auto X_copies = [&](const char* S) { return xCopies(X_io.rec(S).N_sex); };
	for (const auto& X_c : Xa_case) {
		const uint32_t a = row(X_c.a), b = row(X_c.b);
		EXPECT_DOUBLE_EQ(K.at(a, b), X_c.R_value) << X_c.a << " - " << X_c.b;
		EXPECT_DOUBLE_EQ(K.at(b, a), X_c.R_value) << X_c.b << " - " << X_c.a;
		const double R_one = a == b && !X_copies(X_c.a) ? 1.0 : X_copies(X_c.a) * X_copies(X_c.b) / 2.0 * X_c.R_value;
		EXPECT_DOUBLE_EQ(K1.at(a, b), R_one) << X_c.a << " - " << X_c.b << " on the one-copy scale";
	}
	// A subset in its own order of rows: the grandparents stay related to
	// the grandchildren through their daughter, who is left out.
	std::vector<uint32_t> Na_sub = {row("GF"), row("GM"), row("GS"), row("GD"), row("U")};
	RealMatrix            S1, S;
	X_scales(Na_sub, S1, S);
	ASSERT_EQ(S.N_row, 5u);
	const std::vector<std::vector<double>> SUB = {
	    {2, 0, 1, .5, 0}, {0, 1, .5, .25, 0}, {1, .5, 2, .5, 0}, {.5, .25, .5, 1, 0}, {0, 0, 0, 0, 1}};
	for (uint32_t i = 0; i < 5; i++)
		for (uint32_t j = 0; j < 5; j++) EXPECT_DOUBLE_EQ(S.at(i, j), SUB[i][j]) << i << "," << j;
}

// The X-chromosome relatedness of the gene tests (c_a c_b phi_X, one copy
// for a male), formed from the pedigree kinship of the dataset "kinship"
// (three generations with a loop, MZ twins with children, a child of
// unknown sex, children of first cousins, founder MZ twins whose children
// marry), against R's tabular method on the X-linked recursion
// (tests/cli/data/make_kinship.sh): the pedigree's own X values.
TEST_F(PedigreeRelatedness, XRelatednessOfAPedigreeAgainstTheTabularMethod) {
	const std::string        S_dir = std::string(testDataDir()) + "/kinship/";
	std::vector<std::string> Sa_fam;
	std::istringstream       X_fam(readText(S_dir + "k.fam"));
	for (std::string S_fid, S_iid, S_f, S_m, S_sex, S_pheno; X_fam >> S_fid >> S_iid >> S_f >> S_m >> S_sex >> S_pheno;)
		Sa_fam.push_back(S_fid + " " + S_iid + " " + S_f + " " + S_m + " " + S_sex);
	cTestIO X_io;
	buildPedigree(X_io, Sa_fam, {}, {1});
	const uint32_t n   = X_io.N_sample;
	auto           row = [&](const std::string& S_iid) { return (uint32_t)X_io.rec(S_iid).N_idx; };
	// The twin groups of the twin file, linked as the loader links them.
	std::set<int32_t>  Xs_group;
	std::istringstream X_twin(readText(S_dir + "k.twin"));
	std::string        S_line, S_fid, S_iid;
	std::getline(X_twin, S_line);
	for (int32_t N_group = 0; X_twin >> S_fid >> S_iid >> N_group;) {
		X_io.rec(S_iid).N_twinIdx = N_group;
		if (N_group) Xs_group.insert(N_group);
	}
	X_io._buildTwin();
	ASSERT_EQ(Xs_group.size(), 2u);
	OPT.B_kinship = 1;
	std::vector<std::vector<double>> Ra_kin = kinship(X_io);
	RealMatrix                       K(n, n);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < n; j++) K.at(i, j) = Ra_kin[i][j];
	std::vector<uint32_t> Na_all(n);
	for (uint32_t i = 0; i < n; i++) Na_all[i] = i;
	std::vector<std::pair<uint32_t, uint32_t>> Xa_beyond;
	RealMatrix X = symDense(xLinkedRelatedness(symmetricFromDense(K), &X_io, Na_all, &Xa_beyond));
	EXPECT_TRUE(Xa_beyond.empty());
	// The reference: a header of IIDs, then the rows.
	std::istringstream       X_ref(readText(S_dir + "x_relatedness.cor"));
	std::vector<std::string> Sa_id;
	std::getline(X_ref, S_line);
	std::istringstream X_head(S_line);
	for (std::string S; X_head >> S;) Sa_id.push_back(S);
	ASSERT_EQ(Sa_id.size(), n);
	for (uint32_t a = 0; a < n; a++)
		for (uint32_t b = 0; b < n; b++) {
			double R_ref = 0.0;
			ASSERT_TRUE(X_ref >> R_ref) << a << "," << b;
			EXPECT_NEAR(X.at(row(Sa_id[a]), row(Sa_id[b])), R_ref, 1e-14) << Sa_id[a] << " - " << Sa_id[b];
		}
}

TEST_F(PedigreeRelatedness, KinshipFilesInBothForms) {
	cTestIO X_io;
	build(X_io);
	OPT.B_kinship = OPT.B_makecor = 1;
	kinship(X_io);
	std::string S = readText(out("theo.cor"));
	EXPECT_EQ(S.substr(0, S.find('\n') + 1), "P\tM\tS\tD\tA\tB\tC\tU\t\n");
	EXPECT_NE(S.find("\n0.5\t0.5\t1\t0.5\t0\t0\t0\t0\t\n"), std::string::npos) << S;
	OPT.B_corpair = 1;
	kinship(X_io);
	S = readText(out("theo.cor"));
	const std::string S_head = "SAMP1\tSAMP2\tKINSHIP2\nP\tP\t1\nM\tP\t0\nM\tM\t1\n";
	EXPECT_EQ(S.substr(0, S_head.size()), S_head);
	EXPECT_NE(S.find("\nC\tA\t0.5\n"), std::string::npos);
	EXPECT_EQ(std::count(S.begin(), S.end(), '\n'), 1 + 8 * 9 / 2);
}

// Between families the hybrid takes the empirical matrix's value, over the
// variants both samples observe; within them the pedigree's.
TEST_F(PedigreeRelatedness, HybridTakesEmpiricalValuesBetweenFamilies) {
	std::vector<std::string> Sa_geno = DATA_GENO;
	Sa_geno[2][4] = Sa_geno[6][0] = Sa_geno[7][12] = '.';
	cTestIO X_io;
	build(X_io, Sa_geno);
	cEmpirical E;
	empirical(X_io, E);
	OPT.B_hybrid = 1;
	int               N_fetched = 0;
	SampleValueSource X_counted = [&] {
		N_fetched++;
		return E.X_ppp->standardisedValues();
	};
	std::vector<std::vector<double>> K = kinship(X_io, X_counted);
	EXPECT_EQ(N_fetched, 1);
	double**                         R = E.X_corr->getMatrixData();
	std::vector<std::string>         Sa_fid = {"F1", "F1", "F1", "F1", "F2", "F2", "F2", "U"};
	for (uint32_t i = 0; i < 8; i++)
		for (uint32_t j = 0; j < 8; j++) {
			if (i == j) {
				EXPECT_EQ(K[i][j], 1.0);
			} else if (Sa_fid[i] != Sa_fid[j]) {
				EXPECT_DOUBLE_EQ(K[i][j], R[i][j]) << i << "," << j;
			}
		}
	EXPECT_EQ(K[2][0], 0.5);
	EXPECT_EQ(K[4][5], 0.0);
}

// --x2 leaves an empirical matrix as estimated: the polygenic model and
// the written file take it, and the X-chromosome gene test forms its
// X-chromosome form.
TEST_F(PedigreeRelatedness, X2LeavesTheEmpiricalMatrixAsEstimated) {
	cTestIO X_io;
	build(X_io);
	cEmpirical E;
	empirical(X_io, E);
	std::vector<std::vector<double>> R0(8);
	for (uint32_t i = 0; i < 8; i++) R0[i].assign(E.X_corr->getMatrixData()[i], E.X_corr->getMatrixData()[i] + 8);
	OPT.B_x2 = 1;
	cEmpirical E2;
	empirical(X_io, E2);
	double** R = E2.X_corr->getMatrixData();
	for (uint32_t i = 0; i < 8; i++)
		for (uint32_t j = 0; j < 8; j++) EXPECT_DOUBLE_EQ(R[i][j], R0[i][j]) << i << "," << j;
}

TEST_F(PedigreeRelatedness, SamplesWithOneParentHaltWhenTheirFamilyIsPaired) {
	cTestIO X_io;
	build(X_io);
	OPT.B_kinship = 1;
	// A parent removed from the pedigree after loading (as --filmf does).
	X_io.Xa_sample[3]->Xp_mother = nullptr;
	EXPECT_EXIT(runKinship(X_io), ::testing::ExitedWithCode(1), "Mother of \\[F1:D\\] is missing but Father");
	X_io.Xa_sample[3]->Xp_mother = X_io.Xa_sample[1];
	X_io.Xa_sample[2]->Xp_father = nullptr;
	EXPECT_EXIT(runKinship(X_io), ::testing::ExitedWithCode(1), "Father of \\[F1:S\\] is missing but Mother");
}

// On a terminal, a line per sample of a family as its values are set (seven
// samples in two families; the singleton has none), then the closing line.
TEST_F(PedigreeRelatedness, KinshipShowsEachSampleOnATerminal) {
	cTestIO X_io;
	build(X_io);
	OPT.B_kinship = 1;
	for (bool B_terminal : {true, false}) {
		std::string S_console = consoleText(B_terminal, [&] {
			cPDDTAnalysis X(&X_io, SampleValueSource());
			X.run();
		});
		size_t N_at = 0;
		for (int i = 0; i < 7 && B_terminal; i++) {
			N_at = S_console.find(" " + std::to_string(i) + "/8 kinship coefficient calculated\r", N_at);
			ASSERT_NE(N_at, std::string::npos) << i << "\n" << S_console;
		}
		EXPECT_EQ(S_console.find("7/8 kinship coefficient calculated"), std::string::npos) << S_console;
		EXPECT_EQ(S_console.find("kinship coefficient calculated\r") != std::string::npos, B_terminal) << S_console;
		EXPECT_NE(S_console.find("8/8 kinship coefficient calculated\n", N_at), std::string::npos) << S_console;
	}
}

}  // namespace TESSIR_TEST_FILE
