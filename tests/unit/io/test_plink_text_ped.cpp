// The PED and PLINK RAW reader on small hand-written files: allele coding
// and missing character, allele order, options of the genotype columns,
// the lists it writes and every refusal.
#include <gtest/gtest.h>

#include <functional>

#include "frame/common.h"
#include "test_plink_text_fixture.h"

namespace TESSIR_TEST_FILE {

using namespace plinktext;
using ::testing::ExitedWithCode;

namespace {

// A MAP of n variants v1..vn on chromosome 1.
std::string mapOf(int n) {
	std::string S;
	for (int i = 1; i <= n; i++) S += "1 v" + std::to_string(i) + " 0 " + std::to_string(100 * i) + "\n";
	return S;
}

class PlinkTextPed : public cTextTest {
protected:
	// Writes d.ped (sample columns "fK sK 0 0 1 1" before each genotype text) and d.map.
	std::string ped(const std::vector<std::string>& Sa_geno, int N_var) {
		std::string S;
		for (size_t i = 0; i < Sa_geno.size(); i++)
			S += "f" + std::to_string(i + 1) + " s" + std::to_string(i + 1) + " 0 0 1 1 " + Sa_geno[i] + "\n";
		write("d.map", mapOf(N_var));
		return write("d.ped", S);
	}
};

// --- Coding detection ----------------------------------------------------------------------

struct CodingCase {
	const char*              S_name;
	std::vector<std::string> Sa_geno; // one variant, three samples
	char                     C_missing, C_al1, C_al2;
	std::vector<int>         Na_codes;
};

class PlinkTextPedCoding : public PlinkTextPed, public ::testing::WithParamInterface<CodingCase> {};

TEST_P(PlinkTextPedCoding, CodingMissingCharacterAndAlleleOrder) {
	const CodingCase& X_c  = GetParam();
	auto              X_io = loadPed(ped(X_c.Sa_geno, 1));
	EXPECT_EQ(X_io->C_missing, X_c.C_missing);
	ASSERT_EQ(X_io->N_variant, 1u);
	EXPECT_EQ(X_io->Xa_vrt[0].C_al1, X_c.C_al1);
	EXPECT_EQ(X_io->Xa_vrt[0].C_al2, X_c.C_al2);
	EXPECT_EQ(column(*X_io, 0), X_c.Na_codes);
	int N_miss = (int)std::count(X_c.Na_codes.begin(), X_c.Na_codes.end(), -9);
	EXPECT_EQ(X_io->N_missGeno, (uint32_t)N_miss);
	EXPECT_EQ(X_io->Xa_vrt[0].N_missGeno, (uint32_t)N_miss);
	EXPECT_EQ(X_io->B_fullGeno, X_c.C_missing == '-' ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Codings, PlinkTextPedCoding,
    ::testing::Values(
        CodingCase{"Code1234", {"1 1", "1 2", "0 0"}, '0', '1', '2', {0, 1, -9}},
        CodingCase{"Code1234MissingN", {"3 3", "N N", "1 3"}, 'N', '3', '1', {0, -9, 1}},
        CodingCase{"Code1234NoMissing", {"1 1", "4 1", "1 1"}, '-', '1', '4', {0, 1, 0}},
        // "0" is an allele of 0/1 coding; on a tie the allele seen first is allele 2.
        CodingCase{"Code01", {"1 0", "0 0", "1 1"}, '-', '0', '1', {1, 0, 2}},
        CodingCase{"Code01MissingN", {"1 0", "N N", "0 0"}, 'N', '0', '1', {1, -9, 0}},
        CodingCase{"Acgt", {"A G", "0 0", "A A"}, '0', 'A', 'G', {1, -9, 0}},
        CodingCase{"AcgtMissingN", {"T T", "N N", "C T"}, 'N', 'T', 'C', {0, -9, 1}},
        CodingCase{"AcgtLowerCase", {"a g", "g g", "g g"}, '-', 'G', 'A', {1, 0, 0}},
        CodingCase{"AcgtDI", {"D I", "I I", "0 0"}, '0', 'I', 'D', {1, 0, -9}},
        // One side missing is a missing genotype.
        CodingCase{"HalfMissing", {"A 0", "C C", "C A"}, '0', 'C', 'A', {-9, 0, 1}}),
    [](const ::testing::TestParamInfo<CodingCase>& X) { return std::string(X.param.S_name); });

// 30 copies of A and 10 of G: G is allele 2, and the codes count it.
TEST_F(PlinkTextPed, LessFrequentAlleleIsAlleleTwo) {
	std::vector<std::string> Sa;
	for (int i = 0; i < 10; i++) Sa.push_back("A G");
	for (int i = 0; i < 10; i++) Sa.push_back("A A");
	Sa.push_back("G G");
	auto X_io = loadPed(ped(Sa, 1));
	EXPECT_EQ(X_io->Xa_vrt[0].C_al1, 'A');
	EXPECT_EQ(X_io->Xa_vrt[0].C_al2, 'G');
	std::vector<int> Na_exp(10, 1);
	Na_exp.insert(Na_exp.end(), 10, 0);
	Na_exp.push_back(2);
	EXPECT_EQ(column(*X_io, 0), Na_exp);
}

// --- Samples, variants and columns --------------------------------------------------------

TEST_F(PlinkTextPed, SampleColumnsAndPedigree) {
	write("d.map", mapOf(2));
	std::string S_path = write("d.ped", "F1 p 0 0 1 1 A A C C\n"
	                                    "F1 m 0 0 2 -9 A A C C\n"
	                                    "F1 c p m 2 2.5 G G C T\n");
	auto X_io = loadPed(S_path);
	ASSERT_EQ(X_io->N_sample, 3u);
	EXPECT_EQ(X_io->N_sampleLine, 3u);
	EXPECT_EQ(X_io->N_founder, 2u);
	EXPECT_EQ(X_io->Xa_sample[2]->Xp_father->S_IID, "p");
	EXPECT_EQ(X_io->Xa_sample[2]->Xp_mother->S_IID, "m");
	EXPECT_EQ(X_io->Ra_pheno[0][0], 1.0);
	EXPECT_TRUE(isMissingValue(X_io->Ra_pheno[0][1]));
	EXPECT_EQ(X_io->Ra_pheno[0][2], 2.5);
	EXPECT_EQ(X_io->Ba_contPheno[0], 1);
	EXPECT_EQ(X_io->N_variantLine, 2u);
	EXPECT_STREQ(X_io->Xa_vrt[1].S_name, "v2");
	EXPECT_EQ(X_io->Xa_vrt[1].N_pos, 200u);
	EXPECT_EQ(row(*X_io, 2), std::vector<int>({2, 1}));
}

TEST_F(PlinkTextPed, ColumnOptions) {
	OPT.B_nofid = OPT.B_noparent = OPT.B_nosex = OPT.B_nopheno = 1;
	write("d.map", mapOf(2));
	auto X_io = loadPed(write("d.ped", "a A A C T\nb G A C C\nc A A C C\n"));
	ASSERT_EQ(X_io->N_sample, 3u);
	EXPECT_EQ(X_io->Xa_sample[1]->S_IID, "b");
	EXPECT_EQ(X_io->Xa_sample[1]->S_FID, "b");
	EXPECT_TRUE(isMissingValue(X_io->Ra_pheno[0][1]));
	EXPECT_EQ(row(*X_io, 1), std::vector<int>({1, 0}));
	EXPECT_EQ(row(*X_io, 0), std::vector<int>({0, 1}));
}

TEST_F(PlinkTextPed, JoinedAndSeparatedAlleles) {
	OPT.B_consecallele = 1;
	auto X_io = loadPed(ped({"AG CC", "AA CT", "AA CC"}, 2));
	EXPECT_EQ(row(*X_io, 0), std::vector<int>({1, 0}));
	EXPECT_EQ(row(*X_io, 1), std::vector<int>({0, 1}));
	OPT.B_consecallele = 0;
	setStr("sepallele", OPT.S_sepallele, "/");
	X_io = loadPed(ped({"A/G C/C", "A/A C T", "A A C/C"}, 2));
	EXPECT_EQ(row(*X_io, 0), std::vector<int>({1, 0}));
	EXPECT_EQ(row(*X_io, 1), std::vector<int>({0, 1}));
}

// Columns of dropped variants and lines of excluded samples are read past.
TEST_F(PlinkTextPed, DroppedVariantsAndExcludedSamples) {
	OPT.B_autoonly = OPT.B_filmale = 1;
	write("d.map", "1 v1 0 1\nX vx 0 2\n2 v2 0 3\n");
	auto X_io = loadPed(write("d.ped", "f a 0 0 1 1 T T A A G G\n"
	                                   "f b 0 0 2 1 A C Z Z G T\n"
	                                   "f c 0 0 2 1 A A Z Z G G\n"));
	ASSERT_EQ(X_io->N_sample, 2u);
	ASSERT_EQ(X_io->N_variant, 2u);
	EXPECT_EQ(X_io->N_variantLine, 3u);
	EXPECT_STREQ(X_io->Xa_vrt[1].S_name, "v2");
	EXPECT_EQ(row(*X_io, 0), std::vector<int>({1, 1}));
	EXPECT_EQ(row(*X_io, 1), std::vector<int>({0, 0}));
	EXPECT_EQ(X_io->Xa_vrt[0].C_al2, 'C');
}

TEST_F(PlinkTextPed, NoMapNamesVariantsInOrder) {
	OPT.B_nomap = 1;
	auto X_io = loadPed(write("d.ped", "f s 0 0 1 1 A A C C G T\n"));
	ASSERT_EQ(X_io->N_variant, 3u);
	for (int i = 0; i < 3; i++) EXPECT_EQ(X_io->Xa_vrt[i].S_name, "VARIANT_" + std::to_string(i + 1));
}

// A PED given without ".ped" is found with it; its MAP sits beside it.
TEST_F(PlinkTextPed, AddsThePedExtension) {
	ped({"A A", "A G"}, 1);
	auto X_io = loadPed(X_dir.path("d"));
	EXPECT_EQ(X_io->N_sample, 2u);
}

// Lines far longer than any fixed buffer are read whole.
TEST_F(PlinkTextPed, VeryLongLines) {
	const int   N_var = 40000;
	std::string S_g;
	for (int v = 0; v < N_var; v++) S_g += v % 3 ? " A C" : " C C";
	// The last genotype of the second line is the only T of its variant.
	auto X_io = loadPed(ped({S_g.substr(1), S_g.substr(1, S_g.size() - 4) + "C T"}, N_var));
	ASSERT_EQ(X_io->N_variant, (uint32_t)N_var);
	int N_wrong = 0;
	for (int v = 0; v < N_var - 1; v++) N_wrong += X_io->Na_data[1][v] != (v % 3 ? 1 : 0);
	EXPECT_EQ(N_wrong, 0);
	EXPECT_EQ(X_io->Na_data[1][N_var - 1], 1);
	EXPECT_EQ(X_io->Xa_vrt[N_var - 1].C_al2, 'T');
}

TEST_F(PlinkTextPed, AllMissingSampleIsFlagged) {
	auto X_io = loadPed(ped({"A A C C", "0 0 0 0", "A G C T"}, 2));
	EXPECT_EQ(X_io->N_sampRemove, 1u);
	EXPECT_EQ(X_io->Na_sampFilter, std::vector<uint8_t>({0, 1, 0}));
	EXPECT_EQ(X_io->Xa_sample[1]->N_missGeno, 2u);
	EXPECT_EQ(X_io->Xa_sample[1]->B_fullGenoSample, -1);
	OPT.B_nodata = 1;
	X_io = loadPed(ped({"A A C C", "0 0 0 0", "A G C T"}, 2));
	EXPECT_EQ(X_io->N_sampRemove, 0u);
}

TEST_F(PlinkTextPed, DuplicatedIidRenamedUnderDupnaming) {
	OPT.B_dupnaming = 1;
	write("d.map", mapOf(1));
	auto X_io = loadPed(write("d.ped", "f a 0 0 1 1 A A\nf a 0 0 1 1 A G\n"));
	ASSERT_EQ(X_io->N_sample, 2u);
	EXPECT_EQ(X_io->Xa_sample[1]->S_IID, "a_1");
	EXPECT_EQ(column(*X_io, 0), std::vector<int>({0, 1}));
}

// --- Indel texts --------------------------------------------------------------------------

TEST_F(PlinkTextPed, IndelAlleleStrings) {
	OPT.B_indel = 1;
	auto X_io = loadPed(ped({"A A C C", "A AT C C", "AT AT C C", "AT AT 0 0"}, 2));
	const VariantRecord& X_v = X_io->Xa_vrt[0];
	// "AT" is met 5 times, "A" 3 times: "A" is allele 2 and the codes count it.
	EXPECT_STREQ(X_v.S_al1, "AT");
	EXPECT_STREQ(X_v.S_al2, "A");
	EXPECT_EQ(column(*X_io, 0), std::vector<int>({2, 1, 0, 0}));
	EXPECT_EQ(column(*X_io, 1), std::vector<int>({0, 0, 0, -9}));
	EXPECT_EQ(X_io->N_vrtRemove, 0u);
}

TEST_F(PlinkTextPed, ThirdIndelAlleleIsListedAndRemoved) {
	OPT.B_indel = 1;
	auto X_io = loadPed(ped({"A A C C", "A AT C C", "ATT A C CG"}, 2));
	// Listed, and gone from the dataset the reader hands over.
	EXPECT_EQ(readFile(X_dir.path("r.allelic.excl.lst")), "v1\n");
	EXPECT_EQ(variantNames(*X_io), std::vector<std::string>({"v2"}));
	EXPECT_EQ(X_io->N_vrtRemove, 0u);
	EXPECT_EQ(X_io->Na_vrtFilter, std::vector<uint8_t>({0}));
	EXPECT_EQ(column(*X_io, 0), std::vector<int>({0, 0, 1}));
}

// A variant's kind needs both alleles: one whose first genotypes are
// homozygous is judged only once every line is read.  The kinds that
// --snvonly and --indelonly leave out are logged with a line of their own,
// not as variants of more than two alleles, and listed in the exclusion list.
TEST_F(PlinkTextPed, IndelKindsWaitForTheWholeFile) {
	// v1 an insertion (A/ATT), v2 an SNV, v3 an MNP (GT/AC), v4 the older "-" notation.
	const std::vector<std::string> Sa_geno = {"A A C C GT GT - -", "A ATT C T GT AC - A", "ATT ATT T T AC AC A A"};
	struct Case {
		bool                     B_snvonly, B_indelonly;
		std::vector<std::string> Sa_kept;
		const char*              S_log;
		const char*              S_list;
	} Xa_case[] = {
	    {false, false, {"v1", "v2", "v3", "v4"}, nullptr, nullptr},
	    {true, false, {"v2"}, "[3] variants are not single-nucleotide variants, --snvonly leaves them out", "v1\nv3\nv4\n"},
	    {false, true, {"v1", "v4"}, "[2] variants are not indels, --indelonly leaves them out", "v2\nv3\n"}};
	for (const Case& X : Xa_case) {
		SCOPED_TRACE(std::to_string(X.B_snvonly) + std::to_string(X.B_indelonly));
		fs::remove(X_dir.path("r.allelic.excl.lst"));
		OPT.B_indel     = 1;
		OPT.B_snvonly   = X.B_snvonly;
		OPT.B_indelonly = X.B_indelonly;
		testing::internal::CaptureStderr();
		auto        X_io  = loadPed(ped(Sa_geno, 4));
		std::string S_err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(variantNames(*X_io), X.Sa_kept);
		EXPECT_EQ(X_io->Na_vrtFilter, std::vector<uint8_t>(X.Sa_kept.size(), 0));
		if (X.S_log) {
			EXPECT_NE(S_err.find(X.S_log), std::string::npos) << S_err;
		}
		EXPECT_EQ(S_err.find("more than two alleles"), std::string::npos) << S_err;
		if (X.S_list)
			EXPECT_EQ(readFile(X_dir.path("r.allelic.excl.lst")), X.S_list);
		else
			EXPECT_FALSE(fs::exists(X_dir.path("r.allelic.excl.lst")));
	}
}

// A third allele and a kind left out: both lists go to the one file, each
// counted in its own line.
TEST_F(PlinkTextPed, ThirdAlleleAndKindShareTheExclusionList) {
	OPT.B_indel   = 1;
	OPT.B_snvonly = 1;
	testing::internal::CaptureStderr();
	auto        X_io  = loadPed(ped({"A C A AT", "G G A A"}, 2));
	std::string S_err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(X_io->N_variant, 0u);
	EXPECT_EQ(readFile(X_dir.path("r.allelic.excl.lst")), "v1\nv2\n");
	EXPECT_NE(S_err.find("[1] variants will be excluded because they have more than two alleles"), std::string::npos);
	EXPECT_NE(S_err.find("[1] variants are not single-nucleotide variants"), std::string::npos) << S_err;
}

// The genotyping-rate rule counts the variants that stay: s3 misses only the
// indel, which is all that --indelonly keeps.
TEST_F(PlinkTextPed, GenotypingRateOverTheKeptVariants) {
	OPT.B_indel = 1;
	auto X_io   = loadPed(ped({"A AT C C", "AT AT C T", "0 0 T T"}, 2));
	EXPECT_EQ(X_io->Na_sampFilter, std::vector<uint8_t>({0, 0, 0}));
	OPT.B_indelonly = 1;
	X_io            = loadPed(ped({"A AT C C", "AT AT C T", "0 0 T T"}, 2));
	EXPECT_EQ(variantNames(*X_io), std::vector<std::string>({"v1"}));
	EXPECT_EQ(X_io->Na_sampFilter, std::vector<uint8_t>({0, 0, 1}));
	EXPECT_EQ(X_io->N_sampRemove, 1u);
	// The missing calls are those of the variant that stays.
	EXPECT_EQ(X_io->N_missGeno, 1u);
	EXPECT_EQ(X_io->Xa_sample[2]->N_missGeno, 1u);
	EXPECT_EQ(X_io->Xa_sample[0]->B_fullGenoSample, 0);
}

// Under --indel the --misgeno text marks a missing genotype, whatever its letters.
TEST_F(PlinkTextPed, IndelMissingTextOfMisgeno) {
	OPT.B_indel = 1;
	setStr("misgeno", OPT.S_misgeno, "-");
	auto X_io = loadPed(ped({"A AT", "- -", "AT AT"}, 1));
	EXPECT_EQ(column(*X_io, 0), std::vector<int>({1, -9, 0}));
}

// A PED of sample columns only (no genotype column) keeps its samples: with
// no variant there is no missing call to judge a sample by.
TEST_F(PlinkTextPed, PedigreeWithoutGenotypesKeepsItsSamples) {
	write("d.map", "");
	auto X_io = loadPed(write("d.ped", "f p 0 0 1 1\nf m 0 0 2 1\nf c p m 1 2\n"));
	EXPECT_EQ(X_io->N_sample, 3u);
	EXPECT_EQ(X_io->N_variant, 0u);
	EXPECT_EQ(X_io->N_sampRemove, 0u);
}

// The MAP reader places a contig with trailing text nowhere, with one NOTE.
TEST_F(PlinkTextPed, MapContigsWithTrailingTextAreUnplaced) {
	write("d.map", "chr6_cox_hap2 v1 0 10\n6 v2 0 20\n17_ctg5_hap1 v3 0 30\n");
	std::string S_path = write("d.ped", "f1 s1 0 0 1 1 A A C C G G\n");
	testing::internal::CaptureStderr();
	auto        X_io  = loadPed(S_path);
	std::string S_err = testing::internal::GetCapturedStderr();
	ASSERT_EQ(X_io->N_variant, 3u);
	EXPECT_EQ(X_io->Xa_vrt[0].N_chr, -1);
	EXPECT_EQ(X_io->Xa_vrt[1].N_chr, 6);
	EXPECT_EQ(X_io->Xa_vrt[2].N_chr, -1);
	EXPECT_NE(S_err.find("[2] variants in [" + X_dir.path("d.map") + "] lie on contigs that name no chromosome"),
	          std::string::npos)
	    << S_err;
}

// --- PLINK RAW ----------------------------------------------------------------------------

TEST_F(PlinkTextPed, RawValues) {
	setStr("misgeno", OPT.S_misgeno, "NA");
	std::string S_path = write("d.raw", "FID IID PAT MAT SEX PHENOTYPE rs1_A rs2_C rs3_G\n"
	                                    "f1 s1 0 0 1 2 0 1 2\n"
	                                    "f2 s2 0 0 2 1 NA 3 -1\n"
	                                    "f3 s3 0 0 1 1 2 2 0\n");
	auto X_io = loadPed(S_path);
	ASSERT_EQ(X_io->N_variant, 3u);
	EXPECT_STREQ(X_io->Xa_vrt[1].S_name, "rs2_C");
	EXPECT_EQ(X_io->Xa_vrt[1].C_al1, '0');
	EXPECT_EQ(X_io->Xa_vrt[1].C_al2, '1');
	EXPECT_EQ(X_io->Xa_vrt[1].N_chr, 0);
	EXPECT_EQ(row(*X_io, 0), std::vector<int>({0, 1, 2}));
	EXPECT_EQ(row(*X_io, 1), std::vector<int>({-9, -9, -9}));
	EXPECT_EQ(row(*X_io, 2), std::vector<int>({2, 2, 0}));
	EXPECT_EQ(X_io->N_missGeno, 3u);
	EXPECT_EQ(X_io->Xa_vrt[0].N_missGeno, 1u);
	// The sample without any genotype goes, and is listed.
	EXPECT_EQ(X_io->N_sampRemove, 1u);
	EXPECT_EQ(readFile(X_dir.path("r.allmiss.sample.lst")), "f2\ts2\n");
}

TEST_F(PlinkTextPed, RawAllMissingKeptUnderNodataAndNofid) {
	OPT.B_nodata = OPT.B_nofid = 1;
	setStr("misgeno", OPT.S_misgeno, "NA");
	auto X_io = loadPed(write("d.raw", "IID PAT MAT SEX PHENOTYPE a_A\ns1 0 0 1 2 NA\ns2 0 0 1 2 1\n"));
	ASSERT_EQ(X_io->N_sample, 2u);
	EXPECT_EQ(X_io->N_sampRemove, 0u);
	EXPECT_FALSE(fs::exists(X_dir.path("r.allmiss.sample.lst")));
	EXPECT_EQ(column(*X_io, 0), std::vector<int>({-9, 1}));
}

// --- Refusals -----------------------------------------------------------------------------

struct PedHalt {
	const char*           S_name;
	std::string           S_file; // d.ped (or d.raw when it begins with "FID")
	int                   N_mapLines;
	std::function<void()> X_setup;
	const char*           S_regex;
};

class PlinkTextPedHalt : public PlinkTextPed, public ::testing::WithParamInterface<PedHalt> {};

TEST_P(PlinkTextPedHalt, Halts) {
	const PedHalt& X_c = GetParam();
	write("d.map", mapOf(X_c.N_mapLines));
	std::string S_path = write("d.ped", X_c.S_file);
	if (X_c.X_setup) X_c.X_setup();
	EXPECT_EXIT(loadPed(S_path), ExitedWithCode(1), X_c.S_regex);
}

const std::string S_TWO = "f1 s1 0 0 1 1 A A C C\n";

INSTANTIATE_TEST_SUITE_P(
    Refusals, PlinkTextPedHalt,
    ::testing::Values(
        PedHalt{"ZeroAndN", S_TWO + "f2 s2 0 0 1 1 0 0 N N\n", 2, nullptr,
                "INVL_PEDMISCHAR.*\n.*A/C/G/T\\] coding, but multiple missing characters\\[at least 2 of 0/3/N\\]"},
        PedHalt{"ZeroAndN1234", "f1 s1 0 0 1 1 1 2 0 0\nf2 s2 0 0 1 1 N N 1 1\n", 2, nullptr,
                "1/2/3/4\\] coding, but multiple missing characters\\[0 and N\\]"},
        PedHalt{"ForeignLetter", S_TWO + "f2 s2 0 0 1 1 A X C C\n", 2, nullptr,
                "INVL_PEDCHAR.*\n.*seems \\[A/C/G/T\\] coding, but non-permitted characters\\[X\\]"},
        PedHalt{"LetterIn1234", "f1 s1 0 0 1 1 1 2 A A\n", 2, nullptr, "\\[1/2/3/4\\] coding, but non-permitted characters\\[A\\]"},
        PedHalt{"MapTooLong", S_TWO, 3, nullptr,
                "INVL_NVRTMAP_W_NVRTPED.*\n.*MAP file \\[3\\] is different in variant count in PED file \\[2\\]"},
        PedHalt{"OddAlleleColumns", "f1 s1 0 0 1 1 A A C\n", 2, nullptr, "Allele count is not the even!"},
        PedHalt{"ShortLine", S_TWO + "f2 s2 0 0 1 1 A A C\n", 2, nullptr,
                "INVL_NVRTOFSAMPLE.*\n.*Sample \\[f2:s2\\] expected to have \\[2/2\\].*found \\[1/1\\]"},
        PedHalt{"LongLine", S_TWO + "f2 s2 0 0 1 1 A A C C G G\n", 2, nullptr, "INVL_NVRTOFSAMPLE.*\n.*found \\[3/2\\]"},
        PedHalt{"LongAllele", S_TWO + "f2 s2 0 0 1 1 A AG C C\n", 2, nullptr,
                "INVL_ALLELEFORMAT.*\n.*\\[1\\] th variant in \\[1\\] th sample is incorrect allele \\[AG\\]"},
        PedHalt{"JoinedTooLong", "f1 s1 0 0 1 1 AGA CC\n", 2, [] { OPT.B_consecallele = 1; }, "INVL_ALLELEFORMAT"},
        PedHalt{"Empty", "", 2, nullptr, "NULL_PEDCONTENTS.*\n.*PED file \\[.*d.ped\\] have no contents"},
        PedHalt{"SingleToken", "lonely\n", 2, nullptr, "INVL_PLINK_INPUT"},
        PedHalt{"ThirdAllele", S_TWO + "f2 s2 0 0 1 1 A G C C\nf3 s3 0 0 1 1 G T C C\n", 2, nullptr,
                "Variant \\[v1\\] have more than two \\[3\\] alleles at variant of sample \\[s3\\]"},
        PedHalt{"BadPhenotype", S_TWO + "f2 s2 0 0 1 x A A C C\n", 2, nullptr,
                "Phenotype \\[x\\] for sample \\[f2\\] looks invalid"},
        PedHalt{"DuplicatedIid", S_TWO + "f1 s1 0 0 1 1 A A C C\n", 2, nullptr, "duplicated"},
        PedHalt{"IndelOneSideMissing", "f1 s1 0 0 1 1 A 0 C C\n", 2, [] { OPT.B_indel = 1; },
                "CANT_ONEALLELE_MISSING.*\n.*variant \\[v1\\]"},
        PedHalt{"RawWithIndel", "FID IID PAT MAT SEX PHENOTYPE a\nf s 0 0 1 1 1\n", 0, [] { OPT.B_indel = 1; },
                "CANT_OPT_W_SOMESTATE.*\n.*\\[--indel\\] option is not allowed when \\[input is PLINK RAW format\\]"},
        PedHalt{"RawText", "FID IID PAT MAT SEX PHENOTYPE a\nf s 0 0 1 1 NB\n", 0, nullptr,
                "looks like RAW file, but non-numeric character \\[NB\\] found in line \\[2\\]"},
        // PED allele pairs take 0 or N as missing: a --misgeno text found among them is told as such.
        PedHalt{"MisgenoNotForPairs", S_TWO + "f2 s2 0 0 1 1 - - C C\n", 2, [] { setStr("misgeno", OPT.S_misgeno, "-"); },
                "PED file \\[.*d.ped\\] holds \\[-\\], the --misgeno text, but a PED or LGEN file takes only 0 or N "
                "as a missing allele"},
        PedHalt{"RawShortLine", "FID IID PAT MAT SEX PHENOTYPE a b\nf s 0 0 1 1 1\n", 0, nullptr,
                "INVL_NVRTOFSAMPLE"}),
    [](const ::testing::TestParamInfo<PedHalt>& X) { return std::string(X.param.S_name); });

// plink's --dummy alleles are A and B, which no coding allows (a gzip PED).
TEST_F(PlinkTextPed, PlinkDummyAllelesFitNoCoding) {
	setStr("map", OPT.S_map, textFixture("dummy.map").c_str());
	EXPECT_EXIT(loadPed(textFixture("dummy.ped.gz")), ExitedWithCode(1),
	            "seems \\[A/C/G/T\\] coding, but non-permitted characters\\[B\\]");
}

} // namespace

}  // namespace TESSIR_TEST_FILE
