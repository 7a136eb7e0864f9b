// PPP coefficients, the relatedness selection, the standardised value matrix
// that the PPP object builds and hands on, and the imputation of missing
// founders, checked against closed forms and against an independent
// computation in R (tests/data/ppp).
#include "test_paths.h"
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include "analyses/relatedness/ppp.h"
#include "dev/memmgr.h"
#include "dispatch.h"
#include "test_famstr_fixture.h"
#include "torvel.h"

namespace TESSIR_TEST_FILE {

namespace {

// P and M are founders with two children; U1 a male and U2 an unknown-sex founder.
const std::vector<std::string> FAM6 = {"F1 P 0 0 1",       "F1 M 0 0 2", "F1 C1 P M 1",
                                       "F1 C2 P M 2",      "U1 U1 0 0 1", "U2 U2 0 0 0"};
// Human codes as PLINK numbers them: 23 "X", 24 "Y"; 25, the
// pseudo-autosomal "XY", is diploid in both sexes and counts as an autosome.
const int32_t CHR_X = 23, CHR_Y = 24, CHR_XY = 25;

// Rows of FAM6 for variants given column-wise: one text per variant with the
// codes of P, M, C1, C2, U1, U2.
std::vector<std::string> byVariant(const std::vector<std::string>& Sa_col) {
	std::vector<std::string> Sa_row(6);
	for (const std::string& S : Sa_col)
		for (size_t i = 0; i < 6; i++) Sa_row[i] += S.at(i);
	return Sa_row;
}

// The family structure and PPP objects of one dataset, run in order.
struct PPPRun {
	std::unique_ptr<cFamStrAnalysis> X_fam;
	std::unique_ptr<cPPPAnalysisV2>  X_ppp;
	std::string                      S_log;
	PPPRun(cIO& X_io, bool B_useMf = false) {
		settleRunWideOptions(); // as start-up does
		X_fam.reset(new cFamStrAnalysis(&X_io));
		testing::internal::CaptureStderr();
		X_fam->run();
		X_ppp.reset(new cPPPAnalysisV2(&X_io, X_fam.get(), 1, B_useMf));
		X_ppp->run();
		S_log = testing::internal::GetCapturedStderr();
	}
};

double sdOf(double p, double m) { return std::sqrt(m * p * (1.0 - p)); }

// A zero-filled value matrix as the PPP object allocates its own.
struct cValueMatrix {
	float** Ra = nullptr;
	uint32_t N = 0;
	cValueMatrix(uint32_t N_row, uint32_t N_col) : N(N_row) {
		Ra = (float**)_rowArray("test", N_row, "test", __LINE__);
		for (uint32_t i = 0; i < N_row; i++) {
			size_t N_bytes = sseBlockSize(N_col * sizeof(float));
			Ra[i]          = (float*)_sseAlloc("test", N_bytes, "test", __LINE__);
			memset(Ra[i], 0, N_bytes);
		}
	}
	~cValueMatrix() { deallocMatrix(Ra, N, true); }
};

// The variants whose standardised values the rows keep, as the PPP object lists them.
std::vector<uint32_t> selectedColumns(const cPPPAnalysisV2& X_ppp, uint32_t V) {
	std::vector<uint32_t> Na;
	for (uint32_t j = 0; j < V; j++)
		if (X_ppp.getSelectionBytes()[j]) Na.push_back(j);
	return Na;
}

// A dosage dataset (no genotype rows): FAM-style lines and one row of dosages
// per kept sample, -9 missing.
void buildDosage(cTestIO& X_io, const std::vector<std::string>& Sa_line, const std::vector<std::vector<float>>& Ra_rows,
                 const std::vector<int32_t>& Na_chr) {
	buildPedigree(X_io, Sa_line, {}, Na_chr);
	X_io.Ra_dosage = (float**)_rowArray("test", X_io.N_sample, "test", __LINE__);
	X_io.N_missGeno = 0;
	for (uint32_t i = 0; i < X_io.N_sample; i++) {
		X_io.Ra_dosage[i] = (float*)_sseAlloc("test", sseBlockSize(Na_chr.size() * sizeof(float)), "test", __LINE__);
		for (size_t j = 0; j < Na_chr.size(); j++) {
			X_io.Ra_dosage[i][j] = Ra_rows.at(i).at(j);
			if (Ra_rows[i][j] == -9.0f) X_io.N_missGeno++;
		}
	}
	X_io.B_fullGeno = X_io.N_missGeno == 0;
	markAssigned("dosage"); // the frequency pass skips a dataset of dosages only under --dosage
}

} // namespace

class PPP : public PedigreeTest {};

// --- Coefficients ---------------------------------------------------------------------

struct CoefCase {
	const char* S_name;
	const char* S_codes; // P, M, C1, C2, U1, U2
	int32_t     N_chr;
	bool        B_empiall;
	double      R_p;
	double      R_m;
};

const CoefCase COEF_CASES[] = {
	// Founders 0, 0, 1, 2: (3 + 0.5) / (8 + 1); the children do not count.
	{"Autosome", "002212", 1, false, 3.5 / 9, 2},
	{"Empiall", "002212", 1, true, 7.5 / 13, 2},
	// Males carry one X allele, females two; a founder of unknown sex is
	// ignored.  A male's X is coded as PLINK writes it: his 2 is one copy.
	{"ChromosomeX", "201102", CHR_X, false, 1.5 / 5, 1},
	// A male's heterozygous X call (U1) is missing: P's copy among P and M.
	{"HeterozygousMaleXIsMissing", "201110", CHR_X, false, 1.5 / 4, 1},
	// Both male founders coded 2 carry one copy each: (2 + 0.5) / (4 + 1),
	// where counting the codes would give 4.5 / 5.
	{"MalesCodedTwoOnX", "200020", CHR_X, false, 2.5 / 5, 1},
	// The pseudo-autosomal XY is diploid in both sexes: the male P's two
	// copies and the unknown-sex U2 count as on an autosome.
	{"PseudoAutosomalXY", "201202", CHR_XY, false, 4.5 / 9, 2},
	// Only males count on Y, one copy each; the heterozygous U1 is missing.
	{"ChromosomeY", "200000", CHR_Y, false, 1.5 / 3, 1},
	{"HeterozygousMaleYIsMissing", "200010", CHR_Y, false, 1.5 / 2, 1},
	{"AllFoundersMissing", "..12..", 1, false, 0.5, 2},
	{"MissingGenotypeSkipped", ".12200", 1, false, 1.5 / 7, 2},
	{"Unplaced", "002212", -1, false, 3.5 / 9, 2},
	// Founders 0, 1, 2, 2 carry allele 2 more often: the frequency pass flips
	// the variant to 2, 1, 0, 0, and the coefficient follows the new allele 2.
	{"Flipped", "012022", 1, false, 3.5 / 9, 2},
	// On X the males P and U1 carry the old allele 2 and the female M one
	// copy of it; the flip leaves M's other copy as the only allele 2.
	{"FlippedOnX", "210022", CHR_X, false, 1.5 / 5, 1},
};

class PPPCoef : public PPP, public ::testing::WithParamInterface<CoefCase> {};

TEST_P(PPPCoef, ClosedForm) {
	const CoefCase& X = GetParam();
	// With no missing genotype, the kernel that skips the missing test must agree.
	for (int B_forceMissingKernel = 0; B_forceMissingKernel < 2; B_forceMissingKernel++) {
		cTestIO X_io;
		buildPedigree(X_io, FAM6, byVariant({X.S_codes}), {X.N_chr});
		if (B_forceMissingKernel) X_io.B_fullGeno = 0;
		OPT.B_empiall = X.B_empiall;
		PPPRun X_run(X_io);
		ASSERT_NE(X_run.X_ppp->getPPP(), nullptr);
		EXPECT_DOUBLE_EQ(X_run.X_ppp->getPPP()[0], X.R_p) << B_forceMissingKernel;
		EXPECT_DOUBLE_EQ(X_run.X_ppp->getSD()[0], sdOf(X.R_p, X.R_m));
		EXPECT_NE(X_run.S_log.find("Sample-wise sum calculated\n"), std::string::npos);
		EXPECT_NE(X_run.S_log.find("1/1 PPPs were processed\n"), std::string::npos);
		EXPECT_NE(X_run.S_log.find("cPPPanalysis complete\n"), std::string::npos);
	}
}

INSTANTIATE_TEST_SUITE_P(Cases, PPPCoef, ::testing::ValuesIn(COEF_CASES),
                         [](const ::testing::TestParamInfo<CoefCase>& X) { return std::string(X.param.S_name); });

// The value matrix of a flipped variant is centred at the frequency of the
// allele it now counts, whether the frequencies were computed before the
// coefficients (as --freq does) or by them.
TEST_F(PPP, FlippedVariantIsCentredAtItsNewAllele) {
	for (int B_mafFirst = 0; B_mafFirst < 2; B_mafFirst++) {
		cTestIO X_io;
		buildPedigree(X_io, FAM6, byVariant({"012022"}), {1});
		if (B_mafFirst) {
			testing::internal::CaptureStderr();
			X_io.getMAF();
			testing::internal::GetCapturedStderr();
		}
		PPPRun X_run(X_io);
		ASSERT_TRUE(X_io.Xa_maf[0].B_flipped);
		testing::internal::CaptureStderr();
		float** Ra = X_run.X_ppp->standardisedValues().Ra_row;
		testing::internal::GetCapturedStderr();
		const double p = 3.5 / 9, sd = sdOf(p, 2);
		const int    Na_flipped[] = {2, 1, 0, 2, 0, 0};
		for (int i = 0; i < 6; i++) {
			ASSERT_EQ(X_io.Na_data[i][0], Na_flipped[i]);
			EXPECT_NEAR(Ra[i][0], (Na_flipped[i] - 2 * p) / sd, 1e-6) << i << " " << B_mafFirst;
		}
	}
}

TEST_F(PPP, MissingFoundersAreCountedOnce) {
	cTestIO X_io;
	buildPedigree(X_io, {"F p 0 0 1", "F c p gone 1", "F s p gone 2", "G q 0 0 1", "G d q lost 2"},
	              {"0", "0", "0", "0", "0"});
	PPPRun X_run(X_io);
	EXPECT_EQ(X_run.X_ppp->getMissingFounderCount(), 2u);
	EXPECT_NE(X_run.S_log.find("2 missing founders were found\n"), std::string::npos) << X_run.S_log;
}

// --- Relatedness selection -------------------------------------------------------------

TEST_F(PPP, DefaultCormafSelectsAutosomalVariantsAbove005) {
	// Ten founders; per variant the codes of the ten.
	std::vector<std::string> Sa_line;
	for (int i = 0; i < 10; i++) Sa_line.push_back("F" + std::to_string(i) + " S" + std::to_string(i) + " 0 0 1");
	const std::vector<std::string> Sa_col = {
		"0000000000", // p = 0.5/21, below 0.05
		"1000000000", // p = 1.5/21
		"1111100000", // X: always excluded
		"1111100000", // Y
		"1111100000", // unplaced: autosomal
		"1111100000", // code 26 (MT), beyond the autosomes
	};
	std::vector<std::string> Sa_row(10);
	for (const std::string& S : Sa_col)
		for (size_t i = 0; i < 10; i++) Sa_row[i] += S[i];
	cTestIO X_io;
	buildPedigree(X_io, Sa_line, Sa_row, {1, 1, CHR_X, CHR_Y, -1, 26});
	ASSERT_FALSE(OPT.isAssigned("cormaf"));
	PPPRun X_run(X_io);
	const cPPPAnalysisV2& X = *X_run.X_ppp;
	EXPECT_DOUBLE_EQ(X.getPPP()[0], 0.5 / 21);
	const uint8_t Ba_sel[] = {0, 0xFF, 0, 0, 0xFF, 0};
	for (int j = 0; j < 6; j++) {
		EXPECT_EQ(X.getSelectionBytes()[j], Ba_sel[j]) << j;
		EXPECT_EQ(X.getSelectionWords()[j], Ba_sel[j] ? -1 : 0) << j;
	}
	EXPECT_EQ(X.getExcludedCount(), 4u);
	EXPECT_EQ(X.getExcludedSexChrCount(), 3u);
	// Later readers see the default as if it had been given.
	EXPECT_TRUE(OPT.isAssigned("cormaf"));
	EXPECT_FALSE(OPT.X_cormaf.B_lowIncl);
	EXPECT_TRUE(OPT.X_cormaf.B_highIncl);
	EXPECT_EQ(OPT.X_cormaf.R_low, 0.05);
	EXPECT_EQ(OPT.X_cormaf.R_high, 1.0);
}

TEST_F(PPP, CormafBoundaries) {
	// Two founders without allele 2: p = 0.5/5 = 0.1 exactly.
	const struct {
		const char* S_range;
		bool        B_selected;
	} Xa_case[] = {{"(0.1,1]", false}, {"[0.1,1]", true}, {"(0.05,0.1)", false}, {"(0.05,0.1]", true}, {"0.1", true}};
	for (const auto& X : Xa_case) {
		cTestIO X_io;
		buildPedigree(X_io, {"A a 0 0 1", "B b 0 0 2"}, {"0", "0"});
		setRangeOption("cormaf", X.S_range, OPT.X_cormaf);
		PPPRun X_run(X_io);
		ASSERT_EQ(X_run.X_ppp->getPPP()[0], 0.1);
		EXPECT_EQ(X_run.X_ppp->getSelectionBytes()[0] != 0, X.B_selected) << X.S_range;
		EXPECT_EQ(X_run.X_ppp->getExcludedCount(), X.B_selected ? 0u : 1u) << X.S_range;
		EXPECT_EQ(X_run.X_ppp->getExcludedSexChrCount(), 0u);
	}
}

TEST_F(PPP, VerboseTableListsEveryVariant) {
	cTestIO X_io;
	buildPedigree(X_io, FAM6, byVariant({"002212", "201102"}), {1, CHR_X});
	OPT.B_verbose = 1;
	PPPRun X_run(X_io);
	EXPECT_NE(X_run.S_log.find("PPP coefficient is exported to [" + out("ppp") + "]"), std::string::npos)
		<< X_run.S_log;
	char S_expect[256];
	snprintf(S_expect, sizeof(S_expect), "CHR\tVARIANT\tPOS\tALT\tPPP\n1\tv0\t100\tC\t%g\n%s\tv1\t101\tC\t%g\n",
	         3.5 / 9, getChrStr(CHR_X), 0.3);
	EXPECT_EQ(readText(out("ppp")), S_expect);
}

TEST_F(PPP, NoTableWithoutVerbose) {
	cTestIO X_io;
	buildPedigree(X_io, FAM6, byVariant({"002212"}), {1});
	PPPRun X_run(X_io);
	EXPECT_FALSE(fileThere(out("ppp")));
}

// The heterozygous male calls on X and Y are reported once, before the
// coefficients, whether the coefficients use them or not: P and U1 on X,
// the non-founder C1 and U1 on Y; none on the pseudo-autosomal XY.
TEST_F(PPP, HeterozygousMaleCallsAreNotedOnce) {
	cTestIO X_io;
	buildPedigree(X_io, FAM6, byVariant({"112211", "001010", "111111"}), {CHR_X, CHR_Y, CHR_XY});
	PPPRun X_run(X_io);
	const std::string S_note = "[4] heterozygous genotypes of males on X or Y count as missing";
	size_t N_at = X_run.S_log.find(S_note);
	EXPECT_NE(N_at, std::string::npos) << X_run.S_log;
	EXPECT_EQ(X_run.S_log.rfind(S_note), N_at);
	EXPECT_LT(N_at, X_run.S_log.find("Sample-wise sum calculated"));
}

// --- Standardised value matrix -----------------------------------------------------------

// The genotype kernel's value of one call, for every sex and chromosome
// kind: a male's X and Y calls are centred at one copy, his 2 counting as 1
// and his heterozygous call as missing (0); other samples count as coded.
TEST_F(PPP, StandardisedGenotypeOfOneCall) {
	const double p = 0.3, sd = 0.45;
	typedef cPPPAnalysisV2 P;
	struct {
		int8_t  N_geno, N_sex;
		uint8_t N_kind;
		double  R_copies, R_expected; // R_copies NAN: the call counts as missing
	} Xa_case[] = {
		{2, 1, P::KIND_AUTOSOME, 2, 2}, {1, 1, P::KIND_AUTOSOME, 1, 2}, {2, 2, P::KIND_AUTOSOME, 2, 2},
		{0, 1, P::KIND_X, 0, 1},        {2, 1, P::KIND_X, 1, 1},        {1, 1, P::KIND_X, NAN, 1},
		{1, 2, P::KIND_X, 1, 2},        {2, 2, P::KIND_X, 2, 2},        {1, -9, P::KIND_X, 1, 2},
		{2, 1, P::KIND_Y, 1, 1},        {1, 1, P::KIND_Y, NAN, 1},      {1, 2, P::KIND_Y, 1, 0},
		{-9, 1, P::KIND_X, NAN, 1},     {-9, 2, P::KIND_AUTOSOME, NAN, 2},
	};
	for (const auto& X : Xa_case) {
		float R_exp = std::isnan(X.R_copies) ? 0.0f : (float)((X.R_copies - X.R_expected * p) / sd);
		EXPECT_EQ(P::standardisedGenotype(X.N_geno, X.N_sex, X.N_kind, p, sd), R_exp)
			<< (int)X.N_geno << " sex " << (int)X.N_sex << " kind " << (int)X.N_kind;
	}
}

// An imputed value x in [0, 2] on the genotype bytes' scale, standardised
// as a call would be: (copies - e p) / sd, a male's x on X or Y counting x / 2
// copies; at the codes of observed calls it gives the call's own value.
TEST_F(PPP, StandardisedValueIsTheContinuousFormOfTheCall) {
	const double p = 0.3, sd = 0.45;
	typedef cPPPAnalysisV2 P;
	struct {
		double  R_x;
		int8_t  N_sex;
		uint8_t N_kind;
		double  R_copies, R_expected;
	} Xa_case[] = {
		{0.7, 1, P::KIND_AUTOSOME, 0.7, 2}, {1.3, 2, P::KIND_AUTOSOME, 1.3, 2}, {0.6, -9, P::KIND_AUTOSOME, 0.6, 2},
		{0.6, 1, P::KIND_X, 0.3, 1},        {0.6, 2, P::KIND_X, 0.6, 2},        {0.6, -9, P::KIND_X, 0.6, 2},
		{1.5, 1, P::KIND_Y, 0.75, 1},       {0.0, 2, P::KIND_Y, 0.0, 0},        {0.0, 1, P::KIND_X, 0.0, 1},
	};
	for (const auto& X : Xa_case)
		EXPECT_EQ(P::standardisedValue(X.R_x, X.N_sex, X.N_kind, p, sd), (float)((X.R_copies - X.R_expected * p) / sd))
			<< X.R_x << " sex " << (int)X.N_sex << " kind " << (int)X.N_kind;
	// Every call that counts as observed.
	for (uint8_t N_kind : {P::KIND_AUTOSOME, P::KIND_X, P::KIND_Y})
		for (int8_t N_sex : {1, 2, 0})
			for (int8_t N_geno : {0, 1, 2}) {
				bool B_hemi = N_sex == 1 && N_kind != P::KIND_AUTOSOME;
				if (B_hemi && N_geno == 1) continue;
				EXPECT_EQ(P::standardisedValue(N_geno, N_sex, N_kind, p, sd),
				          P::standardisedGenotype(N_geno, N_sex, N_kind, p, sd))
					<< (int)N_geno << " sex " << (int)N_sex << " kind " << (int)N_kind;
			}
}

TEST_F(PPP, ValueMatrixIsBuiltOnceFromTheCoefficients) {
	cTestIO X_io;
	// v0 autosomal with C1 missing; v1 on X, which the selection always excludes.
	buildPedigree(X_io, FAM6, byVariant({"00.212", "101102"}), {1, CHR_X});
	{
		cFamStrAnalysis X_fam(&X_io);
		cPPPAnalysisV2  X_notRun(&X_io, &X_fam, 1);
		EXPECT_EXIT(X_notRun.standardisedValues(), ::testing::ExitedWithCode(1),
		            "HALTED in \\[standardisedValues\\].*SYSERR: PPP analysis required priorly!");
	}
	PPPRun X_run(X_io);
	testing::internal::CaptureStderr();
	SampleValues X_val = X_run.X_ppp->standardisedValues();
	std::string  S_log = testing::internal::GetCapturedStderr();
	EXPECT_NE(S_log.find("6/6 samples were normalized\n"), std::string::npos) << S_log;
	float** Ra = X_val.Ra_row;
	ASSERT_NE(Ra, nullptr);
	// Later requests get the same rows without a second standardisation.
	testing::internal::CaptureStderr();
	SampleValues X_again = X_run.X_ppp->standardisedValues();
	S_log                = testing::internal::GetCapturedStderr();
	EXPECT_EQ(S_log.find("normalized"), std::string::npos) << S_log;
	EXPECT_EQ(X_again.Ra_row, Ra);
	EXPECT_EQ(X_again.Na_variant, X_val.Na_variant);
	// The rows belong to the PPP object: the dataset keeps no value matrix.
	EXPECT_EQ(X_io.Ra_dosage, nullptr);
	// The excluded X variant has no column.
	ASSERT_EQ(X_val.N_column, 1u);
	EXPECT_EQ(X_again.N_column, 1u);
	ASSERT_NE(X_val.Na_variant, nullptr);
	EXPECT_EQ(X_val.Na_variant[0], 0u);
	const double p = 3.5 / 9, sd = sdOf(p, 2);
	const int    Na_geno[] = {0, 0, -9, 2, 1, 2};
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ((uintptr_t)Ra[i] % 16, 0u);
		float R_z = Na_geno[i] == -9 ? 0.0f : (float)((Na_geno[i] - 2 * p) / sd);
		EXPECT_EQ(Ra[i][0], R_z) << i;
		for (int c = 1; c < 4; c++) EXPECT_EQ(Ra[i][c], 0.0f) << i; // padding of the 16-byte row
	}
}

// Without any variant in the selection the rows have no column, and the
// view still lists its (no) columns: a missing list would stand for one
// column per variant.
TEST_F(PPP, EmptySelectionGivesRowsWithoutColumns) {
	cTestIO X_io;
	buildPedigree(X_io, FAM6, byVariant({"002212", "101102"}), {1, CHR_X});
	setRangeOption("cormaf", "[0.9,1]", OPT.X_cormaf);
	PPPRun X_run(X_io);
	ASSERT_EQ(X_run.X_ppp->getExcludedCount(), 2u);
	testing::internal::CaptureStderr();
	SampleValues X_val = X_run.X_ppp->standardisedValues();
	testing::internal::GetCapturedStderr();
	EXPECT_EQ(X_val.N_column, 0u);
	EXPECT_NE(X_val.Na_variant, nullptr);
	ASSERT_NE(X_val.Ra_row, nullptr);
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ((uintptr_t)X_val.Ra_row[i] % 16, 0u);
		for (int c = 0; c < 4; c++) EXPECT_EQ(X_val.Ra_row[i][c], 0.0f) << i;
	}
}

// A dosage dataset's values are its dosages, which the dataset keeps.
TEST_F(PPP, DosageDatasetHasNoStandardisedGenotypes) {
	cTestIO X_io;
	buildDosage(X_io, FAM6, std::vector<std::vector<float>>(6, {1.0f}), {1});
	PPPRun X_run(X_io);
	ASSERT_NE(X_run.X_ppp->getSelectionBytes(), nullptr);
	EXPECT_EXIT(X_run.X_ppp->standardisedValues(), ::testing::ExitedWithCode(1),
	            "SYSERR: Dosage dataset has no standardised genotypes!");
}

TEST_F(PPP, DosageKernelsCentreBySexAndChromosome) {
	// Autosome, X, Y; P male, M female, C1 male, C2 female, U1 male, U2 unknown.
	const std::vector<std::vector<float>> Ra_dos = {{0.5f, 1.0f, 1.0f},   {1.5f, 2.0f, 0.0f}, {1.0f, -9.0f, 1.0f},
	                                                {2.0f, 1.5f, 0.25f},  {0.0f, 0.0f, 0.5f}, {1.25f, 2.0f, 1.0f}};
	const int8_t Na_sex[] = {1, 2, 1, 2, 1, -9};
	for (int B_full = 0; B_full < 2; B_full++) {
		cTestIO X_io;
		std::vector<std::vector<float>> Ra_in = Ra_dos;
		if (B_full) Ra_in[2][1] = 0.75f;
		buildDosage(X_io, FAM6, Ra_in, {1, CHR_X, CHR_Y});
		ASSERT_EQ((bool)X_io.B_fullGeno, (bool)B_full);
		PPPRun X_run(X_io);
		const double* Ra_p = X_run.X_ppp->getPPP();
		// Founders P, M, U1, U2.
		EXPECT_DOUBLE_EQ(Ra_p[0], (0.5 + 1.5 + 0.0 + 1.25 + 0.5) / (8 + 1));
		EXPECT_DOUBLE_EQ(Ra_p[1], (1.0 + 2.0 + 0.0 + 0.5) / (1 + 2 + 1 + 1)); // U2 ignored
		EXPECT_DOUBLE_EQ(Ra_p[2], (1.0 + 0.5 + 0.5) / (2 + 1));                // males only
		cValueMatrix X_val(6, 3);
		for (int i = 0; i < 6; i++) memcpy(X_val.Ra[i], Ra_in[i].data(), 3 * sizeof(float));
		X_run.X_ppp->normalize(X_val.Ra, nullptr, 3); // dosage rows keep every variant
		const double Ra_m[] = {2, 1, 1};
		for (int i = 0; i < 6; i++) {
			double Ra_e[] = {2.0, Na_sex[i] == 1 ? 1.0 : 2.0, Na_sex[i] == 1 ? 1.0 : 0.0};
			for (int j = 0; j < 3; j++) {
				float R_x = Ra_in[i][j];
				float R_z = R_x == -9.0f ? -9.0f : (float)((R_x - Ra_e[j] * Ra_p[j]) / sdOf(Ra_p[j], Ra_m[j]));
				EXPECT_EQ(X_val.Ra[i][j], R_z) << "sample " << i << " variant " << j << " full " << B_full;
			}
		}
	}
}

TEST_F(PPP, CompleteAndMissingAwareKernelsAgree) {
	cTestIO X_io;
	buildPedigree(X_io, FAM6, byVariant({"002212", "110100", "221100"}), {1, 1, 2});
	ASSERT_TRUE(X_io.B_fullGeno);
	PPPRun       X_run(X_io);
	cValueMatrix          X_full(6, 3), X_miss(6, 3);
	std::vector<uint32_t> Na_col = selectedColumns(*X_run.X_ppp, 3);
	X_run.X_ppp->normalize(X_full.Ra, Na_col.data(), (uint32_t)Na_col.size());
	X_io.B_fullGeno = 0;
	X_run.X_ppp->normalize(X_miss.Ra, Na_col.data(), (uint32_t)Na_col.size());
	for (int i = 0; i < 6; i++) EXPECT_EQ(memcmp(X_full.Ra[i], X_miss.Ra[i], 3 * sizeof(float)), 0) << i;
}

TEST_F(PPP, PoolAndSingleThreadGiveIdenticalMatrices) {
	if (cWorker::getThreadCount() < 2) GTEST_SKIP() << "needs a pool of two threads or more";
	std::mt19937             X_rng(7);
	const int                N = 57, V = 301;
	std::vector<std::string> Sa_line, Sa_geno(N);
	for (int i = 0; i < N; i++) {
		std::string S_id = "S" + std::to_string(i);
		Sa_line.push_back("F" + std::to_string(i / 3) + " " + S_id + " 0 0 " + std::to_string(1 + i % 2));
		// Every tenth variant is monomorphic, below the frequency range.
		for (int j = 0; j < V; j++)
			Sa_geno[i] += X_rng() % 17 == 0 ? '.' : j % 10 == 0 ? '0' : (char)('0' + X_rng() % 3);
	}
	cTestIO X_io;
	buildPedigree(X_io, Sa_line, Sa_geno);
	PPPRun                X_run(X_io);
	cValueMatrix          X_one(N, V), X_pool(N, V);
	std::vector<uint32_t> Na_col = selectedColumns(*X_run.X_ppp, V);
	const uint32_t        C      = (uint32_t)Na_col.size();
	// Without a pool the rows are standardised on this thread, one after the other.
	PedigreeTest::X_pool.stop();
	X_run.X_ppp->normalize(X_one.Ra, Na_col.data(), C);
	PedigreeTest::X_pool.start(4);
	testing::internal::CaptureStderr();
	X_run.X_ppp->normalize(X_pool.Ra, Na_col.data(), C);
	std::string S_log = testing::internal::GetCapturedStderr();
	EXPECT_NE(S_log.find("57/57 samples were normalized\n"), std::string::npos) << S_log;
	const double* Ra_p  = X_run.X_ppp->getPPP();
	const double* Ra_sd = X_run.X_ppp->getSD();
	ASSERT_GT(C, 0u);
	ASSERT_LT(C, (uint32_t)V); // some variants are left out of the rows
	for (int i = 0; i < N; i++) {
		ASSERT_EQ(memcmp(X_one.Ra[i], X_pool.Ra[i], V * sizeof(float)), 0) << i;
		for (uint32_t c = 0; c < C; c++) {
			uint32_t j   = Na_col[c];
			int      g   = X_io.Na_data[i][j];
			float    R_z = g == -9 ? 0.0f : (float)((g - 2 * Ra_p[j]) / Ra_sd[j]);
			ASSERT_EQ(X_pool.Ra[i][c], R_z) << i << "," << j;
		}
		for (uint32_t c = C; c < (uint32_t)V; c++) ASSERT_EQ(X_pool.Ra[i][c], 0.0f) << i << "," << c;
	}
}

TEST_F(PPP, MakenrmWritesTheMatrixWithTwentyDigits) {
	cTestIO X_io;
	buildPedigree(X_io, FAM6, byVariant({"00.212", "110100"}), {1, 1});
	PPPRun X_run(X_io);
	OPT.B_makenrm = 1;
	testing::internal::CaptureStderr();
	float** Ra = X_run.X_ppp->standardisedValues().Ra_row;
	testing::internal::GetCapturedStderr();
	std::ifstream X_in(out("nrm"));
	std::string   S_line;
	for (int i = 0; i < 6; i++) {
		ASSERT_TRUE(std::getline(X_in, S_line)) << i;
		char S_expect[128];
		std::string S_row;
		for (int j = 0; j < 2; j++) {
			snprintf(S_expect, sizeof(S_expect), "%.20e\t", (double)Ra[i][j]);
			S_row += S_expect;
		}
		EXPECT_EQ(S_line, S_row) << i;
	}
	EXPECT_FALSE(std::getline(X_in, S_line));
	// The missing genotype of C1 is written as its value 0.
	EXPECT_EQ(Ra[2][0], 0.0f);
}

// --- Construction ------------------------------------------------------------------------

TEST_F(PPP, FounderOnlyRefusesMissingFounderImputation) {
	cTestIO X_io;
	buildPedigree(X_io, FAM6, byVariant({"002212"}), {1});
	cFamStrAnalysis X_fam(&X_io);
	OPT.B_founderonly = 1;
	EXPECT_EXIT({ cPPPAnalysisV2 X_bad(&X_io, &X_fam, 1, true); }, ::testing::ExitedWithCode(1),
	            "CANT_EXCL_OPT.*\\[--founderonly\\] option and \\[--usemf\\] option are mutually exclusive");
	cPPPAnalysisV2 X_ppp(&X_io, &X_fam, 1); // without the imputation it is allowed
	EXPECT_NE(X_ppp.getPPP(), nullptr);
}

TEST_F(PPP, DosagesUnderCorpearsonNeedNoCoefficients) {
	cTestIO X_io;
	buildDosage(X_io, FAM6, std::vector<std::vector<float>>(6, {1.0f}), {1});
	OPT.B_corpearson = 1;
	OPT.B_verbose    = 1;
	PPPRun X_run(X_io);
	EXPECT_NE(X_run.S_log.find("--dosage with --corpearson, PPP does not required so pass\n"), std::string::npos);
	EXPECT_EQ(X_run.X_ppp->getPPP(), nullptr);
	EXPECT_EQ(X_run.X_ppp->getSD(), nullptr);
	EXPECT_EQ(X_run.X_ppp->getSelectionBytes(), nullptr);
	EXPECT_FALSE(fileThere(out("ppp")));
	EXPECT_EQ(X_run.S_log.find("Sample-wise sum calculated"), std::string::npos);
}

// --- Missing-founder imputation (no option selects it) ----------------------------------

TEST_F(PPP, MissingFatherIsImputedFromMotherAndChildren) {
	cTestIO X_io;
	// v0 autosomal, v1 X, v2 Y; the father "dad" has no line.  The founder x
	// carries allele 2 on Y (PLINK's code 2, one copy).
	buildPedigree(X_io, {"F m 0 0 2", "F k1 dad m 1", "F k2 dad m 2", "G x 0 0 1"}, {"110", "211", "120", "002"},
	              {1, CHR_X, CHR_Y});
	PPPRun X_run(X_io, true);
	EXPECT_NE(X_run.S_log.find("--usemf assigned, performing imputation of missing founders...\n"), std::string::npos);
	EXPECT_NE(X_run.S_log.find("[1] missing founders imputed\n"), std::string::npos) << X_run.S_log;
	const double* Ra_dad = X_run.X_ppp->getImputedFounder("dad");
	ASSERT_NE(Ra_dad, nullptr);
	EXPECT_EQ(X_run.X_ppp->getImputedFounder("m"), nullptr);
	EXPECT_DOUBLE_EQ(Ra_dad[0], ((2 * 2 - 1) + (2 * 1 - 1)) / 2.0); // 2c - o over both children
	EXPECT_DOUBLE_EQ(Ra_dad[1], 2 * 2 - 1);                         // X: the daughter only
	EXPECT_DOUBLE_EQ(Ra_dad[2], 1);                                 // Y: the son's own value
	// The couple has q = 3 informative members (mother, two children): c = 1/2,
	// adding 1.5 alleles and half their allele-2 count.
	const double* Ra_p = X_run.X_ppp->getPPP();
	EXPECT_DOUBLE_EQ(Ra_p[0], (1 + 0.5 + 0.5 * (1 + 2 + 1)) / (4 + 1 + 1.5));
	EXPECT_DOUBLE_EQ(Ra_p[1], (1 + 0.5 + 0.5 * (1 + 1 + 2)) / (3 + 1 + 1.5));
	EXPECT_DOUBLE_EQ(Ra_p[2], (1 + 0.5 + 0.5 * (0 + 1 + 0)) / (1 + 1 + 1.5));
}

TEST_F(PPP, ImputationWithoutAnotherParent) {
	cTestIO X_io;
	// Both parents of k are missing; on X the male founder passes nothing to a son,
	// and on Y the female founder has nothing to impute.
	buildPedigree(X_io, {"J k pa ma 1", "H ff 0 0 1", "H kid ff mm 2"}, {"210", "000", "1.0"}, {1, CHR_X, CHR_Y});
	PPPRun X_run(X_io, true);
	ASSERT_EQ(X_run.X_ppp->getMissingFounderCount(), 3u);
	const double* Ra_pa = X_run.X_ppp->getImputedFounder("pa");
	const double* Ra_ma = X_run.X_ppp->getImputedFounder("ma");
	const double* Ra_mm = X_run.X_ppp->getImputedFounder("mm");
	EXPECT_DOUBLE_EQ(Ra_pa[0], 2);
	EXPECT_DOUBLE_EQ(Ra_pa[1], -9);
	EXPECT_DOUBLE_EQ(Ra_pa[2], 0);
	EXPECT_DOUBLE_EQ(Ra_ma[0], 2);
	EXPECT_DOUBLE_EQ(Ra_ma[1], 1);
	EXPECT_DOUBLE_EQ(Ra_ma[2], -9);
	// mm: the other parent ff (0) is known: 2 x 1 - 0; the child's X value is missing.
	EXPECT_DOUBLE_EQ(Ra_mm[0], 2);
	EXPECT_DOUBLE_EQ(Ra_mm[1], -9);
	// Couples: (pa, ma) with q = 1 (c = 0) and (ff, mm) with q = 2 (c = 1/3).
	// The only founder with a row is ff (0 at v0).
	const double R_c = 1.0 / 3;
	EXPECT_DOUBLE_EQ(X_run.X_ppp->getPPP()[0], (0 + 0.5 + 1.0 * 2 + (1 - R_c) * (0 + 1)) / (2 + 1 + 1 + (1 + R_c)));
}

// --- Independent reference ------------------------------------------------------------------

// A pedigree of 30 samples and 40 variants (autosomes, X, Y, XY, unplaced;
// 6% missing; males' X and Y coded 0/2 as PLINK writes them, with a few
// heterozygous calls) with the coefficients, selection and standardised values that
// tests/data/ppp/make_reference.R computes from their definitions in R.
TEST_F(PPP, MatchesTheReferenceComputedInR) {
	const std::string S_dir = std::string(testDataDir()) + "/ppp/";
	std::ifstream     X_ped(S_dir + "pedigree.txt");
	ASSERT_TRUE(X_ped.good());
	std::string              S_line, S_word;
	std::vector<int32_t>     Na_chr;
	std::vector<std::string> Sa_line, Sa_geno;
	ASSERT_TRUE(std::getline(X_ped, S_line));
	std::istringstream X_head(S_line);
	X_head >> S_word;
	ASSERT_EQ(S_word, "CHR");
	for (int32_t N_chr; X_head >> N_chr;) Na_chr.push_back(N_chr);
	while (std::getline(X_ped, S_line)) {
		size_t N_cut = S_line.rfind(' ');
		Sa_line.push_back(S_line.substr(0, N_cut));
		Sa_geno.push_back(S_line.substr(N_cut + 1));
	}
	ASSERT_EQ(Sa_line.size(), 30u);
	cTestIO X_io;
	buildPedigree(X_io, Sa_line, Sa_geno, Na_chr);
	const uint32_t V = X_io.N_variant;
	ASSERT_EQ(V, 40u);
	PPPRun X_run(X_io);
	const cPPPAnalysisV2& X = *X_run.X_ppp;

	std::ifstream X_ref(S_dir + "ppp_expected.txt");
	ASSERT_TRUE(std::getline(X_ref, S_line)); // header
	uint32_t N_selected = 0;
	for (uint32_t j = 0; j < V; j++) {
		uint32_t N_vrt;
		double   R_p, R_sd;
		int      B_sel, B_flip;
		ASSERT_TRUE(X_ref >> N_vrt >> R_p >> R_sd >> B_sel >> B_flip) << j;
		ASSERT_EQ(N_vrt, j);
		EXPECT_NEAR(X.getPPP()[j], R_p, 1e-14) << j;
		EXPECT_NEAR(X.getSD()[j], R_sd, 1e-14) << j;
		EXPECT_EQ(X.getSelectionBytes()[j] != 0, B_sel != 0) << j;
		EXPECT_EQ(X_io.Xa_maf[j].B_flipped, B_flip) << j;
		N_selected += B_sel;
	}
	EXPECT_EQ(X.getExcludedCount(), V - N_selected);
	std::ifstream X_het(S_dir + "male_het_expected.txt");
	int64_t       N_het = -1;
	ASSERT_TRUE(X_het >> N_het);
	EXPECT_EQ(X_io.N_maleHetCalls, N_het);

	OPT.N_thread = cWorker::getThreadCount(); // the pool path when there is one
	testing::internal::CaptureStderr();
	SampleValues X_val = X_run.X_ppp->standardisedValues();
	testing::internal::GetCapturedStderr();
	float**               Ra = X_val.Ra_row;
	std::ifstream         X_z(S_dir + "z_expected.txt");
	std::vector<int32_t>  Na_colOf(V, -1);
	ASSERT_EQ(X_val.N_column, N_selected);
	for (uint32_t c = 0; c < X_val.N_column; c++) Na_colOf[X_val.Na_variant[c]] = (int32_t)c;
	for (uint32_t i = 0; i < X_io.N_sample; i++)
		for (uint32_t j = 0; j < V; j++) {
			double R_z;
			ASSERT_TRUE(X_z >> R_z) << i << "," << j;
			double R_got = Na_colOf[j] < 0 ? 0.0 : Ra[i][Na_colOf[j]];
			EXPECT_NEAR(R_got, R_z, 1e-6 * std::max(1.0, std::fabs(R_z))) << i << "," << j;
		}
}

// --- Dispatcher ------------------------------------------------------------------------------

TEST_F(PPP, DispatcherBuildsTheObjectOnce) {
	for (int B_variants = 0; B_variants < 2; B_variants++) {
		cTestIO* X_io = new cTestIO;
		buildPedigree(*X_io, FAM6, B_variants ? byVariant({"002212"}) : std::vector<std::string>(6, ""), {});
		AnalysisCache& X_cache = analysisCache();
		X_cache.X_famStr       = new cFamStrAnalysis(X_io);
		runFamStr(*X_cache.X_famStr);
		testing::internal::CaptureStderr();
		cAnalysis*  X_first = getPPP(X_io);
		cAnalysis*  X_again = getPPP(X_io);
		std::string S_log   = testing::internal::GetCapturedStderr();
		ASSERT_NE(X_first, nullptr);
		EXPECT_EQ(X_again, X_first);
		EXPECT_EQ(X_cache.X_ppp, X_first);
		// Built and run once; the line is logged only for a dataset with variants.
		EXPECT_EQ(S_log.find("cPPPanalysis complete"), S_log.rfind("cPPPanalysis complete"));
		EXPECT_NE(S_log.find("cPPPanalysis complete"), std::string::npos);
		EXPECT_EQ(S_log.find("] PPP calculated\n") != std::string::npos, (bool)B_variants) << S_log;
		releaseCache(X_io);
		EXPECT_EQ(X_cache.X_ppp, nullptr);
		EXPECT_EQ(X_cache.X_famStr, nullptr);
	}
}

// The driver hands on a dosage dataset's own dosages, needing no PPP object,
// and otherwise the PPP object's standardised genotypes, built only when the
// first reader fetches them.
TEST_F(PPP, DispatcherChoosesWhereTheValuesComeFrom) {
	{
		cTestIO X_io;
		buildDosage(X_io, FAM6, std::vector<std::vector<float>>(6, {1.0f, 0.5f}), {1, 1});
		SampleValueSource X_src = sampleValueSource(&X_io, nullptr);
		ASSERT_TRUE((bool)X_src);
		SampleValues X_val = X_src();
		EXPECT_EQ(X_val.Ra_row, X_io.Ra_dosage);
		EXPECT_EQ(X_val.N_column, 2u);
		EXPECT_EQ(X_val.Na_variant, nullptr);
	}
	cTestIO X_io;
	buildPedigree(X_io, FAM6, byVariant({"002212", "101102"}), {1, CHR_X});
	EXPECT_FALSE((bool)sampleValueSource(&X_io, nullptr));
	PPPRun X_run(X_io);
	testing::internal::CaptureStderr();
	SampleValueSource X_src = sampleValueSource(&X_io, X_run.X_ppp.get());
	std::string       S_log = testing::internal::GetCapturedStderr();
	EXPECT_EQ(S_log.find("normalized"), std::string::npos) << S_log;
	testing::internal::CaptureStderr();
	SampleValues X_val = X_src();
	S_log              = testing::internal::GetCapturedStderr();
	EXPECT_NE(S_log.find("6/6 samples were normalized\n"), std::string::npos) << S_log;
	SampleValues X_own = X_run.X_ppp->standardisedValues();
	EXPECT_EQ(X_val.Ra_row, X_own.Ra_row);
	EXPECT_EQ(X_val.Na_variant, X_own.Na_variant);
	EXPECT_EQ(X_val.N_column, 1u);
	EXPECT_EQ(X_io.Ra_dosage, nullptr);
}

}  // namespace TESSIR_TEST_FILE
