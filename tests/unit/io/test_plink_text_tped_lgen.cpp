// The TPED and LGEN readers on small hand-written files: companion files,
// allele order, variant filters, the exclusion list and every refusal.
#include <gtest/gtest.h>

#include <functional>

#include "frame/common.h"
#include "test_plink_text_fixture.h"

namespace TESSIR_TEST_FILE {

using namespace plinktext;
using ::testing::ExitedWithCode;

namespace {

const std::string S_FAM3 = "f a 0 0 1 1\nf b 0 0 2 2\ng c 0 0 1 -9\n";

// --- TPED ---------------------------------------------------------------------------------

class PlinkTextTped : public cTextTest {
protected:
	std::string tped(const std::string& S_body, const std::string& S_tfam = S_FAM3, const char* S_famExt = "tfam") {
		write(std::string("d.") + S_famExt, S_tfam);
		return write("d.tped", S_body);
	}
};

TEST_F(PlinkTextTped, ReadsVariantsSamplesAndGenotypes) {
	auto X_io = loadTped(tped("1 r1 0.5 100 A A A G G G\n"
	                          "X r2 0 200 C C 0 0 C T\n"
	                          "2 r3 0 300 0 0 0 0 0 0\n"));
	ASSERT_EQ(X_io->N_sample, 3u);
	ASSERT_EQ(X_io->N_variant, 3u);
	EXPECT_EQ(X_io->N_variantLine, 3u);
	EXPECT_EQ(X_io->Xa_sample[2]->S_IID, "c");
	EXPECT_EQ(X_io->Ra_pheno[0][1], 2.0);
	EXPECT_EQ(X_io->N_pheno, 1u);
	const VariantRecord& X_v = X_io->Xa_vrt[1];
	EXPECT_STREQ(X_v.S_name, "r2");
	EXPECT_EQ(X_v.N_chr, 23); // X as PLINK numbers it
	EXPECT_EQ(X_v.N_pos, 200u);
	EXPECT_DOUBLE_EQ(X_io->Xa_vrt[0].R_gdist, 0.5);
	// A tie keeps the allele seen first as allele 1.
	EXPECT_EQ(column(*X_io, 0), std::vector<int>({0, 1, 2}));
	EXPECT_EQ(X_io->Xa_vrt[0].C_al2, 'G');
	EXPECT_EQ(column(*X_io, 1), std::vector<int>({0, -9, 1}));
	EXPECT_EQ(column(*X_io, 2), std::vector<int>({-9, -9, -9}));
	EXPECT_EQ(X_io->N_missGeno, 4u);
	EXPECT_EQ(X_io->Xa_vrt[2].N_missGeno, 3u);
	EXPECT_EQ(X_io->Xa_sample[1]->N_missGeno, 2u);
	EXPECT_EQ(X_io->Xa_sample[1]->B_fullGenoSample, -1);
	EXPECT_EQ(X_io->Na_sampFilter.size(), 3u);
	EXPECT_EQ(X_io->Na_vrtFilter.size(), 3u);
}

// The allele seen second is the more frequent: the alleles swap.
TEST_F(PlinkTextTped, MoreFrequentSecondAlleleSwaps) {
	auto X_io = loadTped(tped("1 r1 0 100 A A G G G G\n"));
	EXPECT_EQ(X_io->Xa_vrt[0].C_al1, 'G');
	EXPECT_EQ(X_io->Xa_vrt[0].C_al2, 'A');
	EXPECT_EQ(column(*X_io, 0), std::vector<int>({2, 0, 0}));
}

// The kind filters and the genotyping-rate rule apply to TPED input as to
// the other forms: c misses both calls of the indel that --indelonly keeps.
TEST_F(PlinkTextTped, KindAndRateFilters) {
	std::string S_path = tped("1 ins 0 1 A A A ATT 0 0\n1 snv 0 2 C C C T T T\n1 mnp 0 3 GT GT GT AC AC AC\n");
	OPT.B_indel = 1;
	auto X_io   = loadTped(S_path);
	EXPECT_EQ(X_io->Na_vrtFilter, std::vector<uint8_t>({0, 0, 0}));
	EXPECT_EQ(X_io->Na_sampFilter, std::vector<uint8_t>({0, 0, 0}));
	OPT.B_snvonly = 1;
	X_io          = loadTped(S_path);
	EXPECT_EQ(variantNames(*X_io), std::vector<std::string>({"snv"}));
	EXPECT_EQ(column(*X_io, 0), std::vector<int>({0, 1, 2}));
	EXPECT_EQ(X_io->Na_vrtFilter, std::vector<uint8_t>({0}));
	EXPECT_EQ(X_io->Na_sampFilter, std::vector<uint8_t>({0, 0, 0}));
	EXPECT_EQ(X_io->N_missGeno, 0u);
	OPT.B_snvonly   = 0;
	OPT.B_indelonly = 1;
	X_io            = loadTped(S_path);
	EXPECT_EQ(variantNames(*X_io), std::vector<std::string>({"ins"}));
	EXPECT_EQ(X_io->Na_sampFilter, std::vector<uint8_t>({0, 0, 1}));
	// --filgind over all three variants: c misses one of three.
	OPT.B_indelonly = 0;
	setRange("filgind", OPT.X_filgind, ">0.3");
	X_io = loadTped(S_path);
	EXPECT_EQ(X_io->Na_sampFilter, std::vector<uint8_t>({0, 0, 1}));
	setRange("filgind", OPT.X_filgind, ">0.5");
	X_io = loadTped(S_path);
	EXPECT_EQ(X_io->Na_sampFilter, std::vector<uint8_t>({0, 0, 0}));
}

TEST_F(PlinkTextTped, CompanionFileNames) {
	// data.tfam first, then data.fam.
	write("d.fam", "x y 0 0 1 1\n");
	auto X_io = loadTped(tped("1 r 0 1 A A A A C C\n"));
	EXPECT_EQ(X_io->N_sample, 3u);
	fs::remove(X_dir.path("d.tfam"));
	write("d.tped", "1 r 0 1 A C\n");
	X_io = loadTped(X_dir.path("d.tped"));
	EXPECT_EQ(X_io->Xa_sample[0]->S_IID, "y");
	// --fam names it outright (checked against d.fam as beside a BED file:
	// other IDs for its one male sample).
	write("other.txt", "p q 0 0 1 1\n");
	setStr("fam", OPT.S_fam, X_dir.path("other.txt").c_str());
	X_io = loadTped(X_dir.path("d.tped"));
	EXPECT_EQ(X_io->Xa_sample[0]->S_IID, "q");
}

TEST_F(PlinkTextTped, IndelTextsFollowTheSwap) {
	OPT.B_indel = 1;
	setStr("misgeno", OPT.S_misgeno, "NA");
	auto X_io = loadTped(tped("1 d1 0 1 A A AT AT AT AT\n1 d2 0 2 CTT C NA NA C C\n"));
	EXPECT_STREQ(X_io->Xa_vrt[0].S_al1, "AT");
	EXPECT_STREQ(X_io->Xa_vrt[0].S_al2, "A");
	EXPECT_EQ(column(*X_io, 0), std::vector<int>({2, 0, 0}));
	EXPECT_STREQ(X_io->Xa_vrt[1].S_al2, "CTT");
	EXPECT_EQ(column(*X_io, 1), std::vector<int>({1, -9, 0}));
}

TEST_F(PlinkTextTped, JoinedAllelesAndNoPhenotype) {
	OPT.B_consecallele = OPT.B_nopheno = 1;
	auto X_io = loadTped(tped("1 r1 0 100 AG GG 00\n", "f a 0 0 1\nf b 0 0 2\nf c 0 0 1\n"));
	// G is met three times and A once: A becomes allele 2.
	EXPECT_EQ(column(*X_io, 0), std::vector<int>({1, 0, -9}));
	EXPECT_TRUE(isMissingValue(X_io->Ra_pheno[0][0]));
	EXPECT_EQ(X_io->N_pheno, 1u);
}

// Excluded samples keep their place in each line: their genotypes are read
// past, teach the variant nothing and are not stored.
TEST_F(PlinkTextTped, ExcludedSamplesAreReadPast) {
	OPT.B_filmale = 1;
	auto X_io = loadTped(tped("1 r1 0 100 T T A G C C\n1 r2 0 200 A 0 G G A A\n"));
	ASSERT_EQ(X_io->N_sample, 1u);
	EXPECT_EQ(X_io->Xa_sample[0]->S_IID, "b");
	EXPECT_EQ(X_io->Xa_vrt[0].C_al1, 'A');
	EXPECT_EQ(X_io->Xa_vrt[0].C_al2, 'G');
	EXPECT_EQ(column(*X_io, 0), std::vector<int>({1}));
	EXPECT_EQ(column(*X_io, 1), std::vector<int>({0}));
	EXPECT_EQ(X_io->Xa_vrt[1].C_al2, 0);
}

// Dropped variant lines are skipped in the genotype pass.
TEST_F(PlinkTextTped, AutosomesOnly) {
	OPT.B_autoonly = 1;
	auto X_io = loadTped(tped("1 r1 0 100 A A A A C C\nX r2 0 200 C C 0 0 T T\n3 r3 0 300 G T T T T T\n"));
	ASSERT_EQ(X_io->N_variant, 2u);
	EXPECT_EQ(X_io->N_variantLine, 3u);
	EXPECT_STREQ(X_io->Xa_vrt[1].S_name, "r3");
	EXPECT_EQ(column(*X_io, 1), std::vector<int>({1, 0, 0}));
}

TEST_F(PlinkTextTped, RandomVariantReduction) {
	std::string S_body;
	for (int v = 1; v <= 20; v++)
		S_body += "1 r" + std::to_string(v) + " 0 " + std::to_string(v) + (v % 2 ? " A A A C C C\n" : " G T T T T T\n");
	std::string S_path = tped(S_body);
	setInt("varresize", OPT.N_varresize, "5");
	auto X_io = loadTped(S_path);
	ASSERT_EQ(X_io->N_variant, 5u);
	EXPECT_EQ(X_io->Na_vrtFilter.size(), 5u);
	for (uint32_t v = 0; v < 5; v++) {
		int N_num = atoi(X_io->Xa_vrt[v].S_name + 1);
		EXPECT_EQ(column(*X_io, v), N_num % 2 ? std::vector<int>({0, 1, 2}) : std::vector<int>({1, 0, 0}))
		    << X_io->Xa_vrt[v].S_name;
	}
	setInt("varresize", OPT.N_varresize, "50");
	EXPECT_EQ(loadTped(S_path)->N_variant, 20u);
}

struct TpedHalt {
	const char*           S_name;
	std::string           S_body;
	std::function<void()> X_setup;
	const char*           S_regex;
};

class PlinkTextTpedHalt : public PlinkTextTped, public ::testing::WithParamInterface<TpedHalt> {};

TEST_P(PlinkTextTpedHalt, Halts) {
	std::string S_path = tped(GetParam().S_body);
	if (GetParam().X_setup) GetParam().X_setup();
	EXPECT_EXIT(loadTped(S_path), ExitedWithCode(1), GetParam().S_regex);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, PlinkTextTpedHalt,
    ::testing::Values(
        TpedHalt{"OneSideMissing", "1 r1 0 1 A A A 0 C C\n", nullptr,
                 "CANT_ONEALLELE_MISSING.*\n.*variant \\[r1\\] in line \\[1\\]"},
        TpedHalt{"LongAllele", "1 r1 0 1 A A C C A C\n1 r2 0 2 A A AG A C C\n", nullptr,
                 "CANT_MULTILOCUS_WO_INDEL.*\n.*at line \\[2\\] from input \\[.*d.tped\\]"},
        TpedHalt{"ShortLine", "1 r1 0 1 A A C C\n", nullptr,
                 "INVL_PEDCONTENTS.*\n.*Unexpected end of line found at line \\[1\\]"},
        TpedHalt{"TooManySamples", "1 r1 0 1 A A C C A C T T\n", nullptr,
                 "Variant \\[r1\\] have more than \\[3\\] samples, than expected!"},
        // A third allele is named with the place and the missing mark: N is
        // no missing allele unless --misgeno says so.
        TpedHalt{"ThirdAllele", "1 r1 0 1 A A C C A T\n", nullptr,
                 "Variant \\[r1\\] at line \\[1\\] of TPED file \\[.*d.tped\\] has a third allele \\[T\\] "
                 "\\(sample \\[c\\]\\) besides \\[A\\] and \\[C\\]"},
        TpedHalt{"MissingWrittenN", "1 r1 0 1 A A C C A C\n1 r2 0 2 A A G G N N\n", nullptr,
                 "Variant \\[r2\\] at line \\[2\\] of TPED file \\[.*d.tped\\] has a third allele \\[N\\] "
                 "\\(sample \\[c\\]\\) besides \\[A\\] and \\[G\\]; a variant takes two alleles, and a "
                 "missing allele is written as the --misgeno text \\[0\\]"},
        TpedHalt{"ThirdIndelAllele", "1 r1 0 1 A A AT AT A G\n", [] { OPT.B_indel = 1; },
                 "has a third allele \\[G\\] \\(sample \\[c\\]\\) besides \\[A\\] and \\[AT\\]"},
        TpedHalt{"LongMissingText", "1 r1 0 1 A A C C A C\n", [] { setStr("misgeno", OPT.S_misgeno, "NA"); },
                 "CANT_DO_WO_SOMEOPT.*\n.*\\[--misgeno with multiple characters\\] is not allowed without \\[--indel\\]"},
        TpedHalt{"NoMap", "1 r1 0 1 A A C C A C\n", [] { OPT.B_nomap = 1; }, "CANT_OPT_W_SOMESTATE"},
        TpedHalt{"BadPosition", "1 r1 0 1x A A C C A C\n", nullptr, "INVL_VARIANTPOS"},
        TpedHalt{"MissingFamFile", "1 r1 0 1 A A C C A C\n",
                 [] { OPT.assign("fam", "/nonexistent/x.fam", true); OPT.S_fam = OPT.getRecord(OPT.findOption("fam")).X_value.S_val; },
                 "FAIL_OPEN_FILEWITHDESC.*\n.*\\[TFAM\\] file \\[/nonexistent/x.fam\\]"},
        TpedHalt{"TfamFromStandardInput", "1 r1 0 1 A A C C A C\n",
                 [] { OPT.assign("fam", ".", true); OPT.S_fam = OPT.getRecord(OPT.findOption("fam")).X_value.S_val; },
                 "TFAM file \\[<<STANDARD INPUT>>\\] is read twice, so it cannot come from standard input"}),
    [](const ::testing::TestParamInfo<TpedHalt>& X) { return std::string(X.param.S_name); });

TEST_F(PlinkTextTped, MissingCompanionHalts) {
	std::string S_noDot = write("noext", "1 r 0 1 A A\n");
	EXPECT_EXIT(loadTped(S_noDot), ExitedWithCode(1), "FAIL_AUTOOPEN_TFAMEXTMISS.*\n.*TPED \\[.*noext\\] does not have extension");
	std::string S_alone = write("alone.tped", "1 r 0 1 A A\n");
	EXPECT_EXIT(loadTped(S_alone), ExitedWithCode(1), "FAIL_AUTOOPEN_TFAMNOTEXIST.*\n.*TPED \\[.*alone.tped\\]");
}

// --- LGEN ---------------------------------------------------------------------------------

class PlinkTextLgen : public cTextTest {
protected:
	std::string lgen(const std::string& S_body, int N_var = 2) {
		std::string S_map;
		for (int v = 1; v <= N_var; v++) S_map += "1 v" + std::to_string(v) + " 0 " + std::to_string(v * 10) + "\n";
		write("d.map", S_map);
		write("d.fam", S_FAM3);
		return write("d.lgen", S_body);
	}
};

TEST_F(PlinkTextLgen, GenotypesByName) {
	std::string S_path = lgen("f a v1 A G\n"
	                 "f b v1 g g\n"       // lower case
	                 "g c v1 A A\n"
	                 "f a v9 CCC C\n"     // not in the MAP: ignored, alleles unread
	                 "f a v2 C C\n"
	                 "f b v2 T T\n"
	                 "f b v2 C T\n"       // a repeated pair: the later line wins
	                 "g c v2 0 0\n");
	auto X_lg = loadLgen(S_path);
	ASSERT_EQ(X_lg->N_sample, 3u);
	ASSERT_EQ(X_lg->N_variant, 2u);
	EXPECT_EQ(X_lg->C_missing, '0');
	// v1: G 3 times, A 3 times, A seen first: allele 2 A.
	EXPECT_EQ(X_lg->Xa_vrt[0].C_al2, 'A');
	EXPECT_EQ(column(*X_lg, 0), std::vector<int>({1, 0, 2}));
	EXPECT_EQ(column(*X_lg, 1), std::vector<int>({0, 1, -9}));
	EXPECT_EQ(X_lg->N_missGeno, 1u);
	EXPECT_EQ(X_lg->Xa_sample[2]->N_missGeno, 1u);
	EXPECT_EQ(X_lg->N_vrtRemove, 0u);
}

// Lines of an excluded sample are not used.
TEST_F(PlinkTextLgen, ExcludedSampleLinesUnused) {
	OPT.B_filmale = 1;
	auto X_io = loadLgen(lgen("f a v1 T T\nf b v1 A G\ng c v1 C C\nf b v2 C C\n"));
	ASSERT_EQ(X_io->N_sample, 1u);
	// T and C of the excluded samples are no alleles; on the tie A, seen first, is allele 2.
	EXPECT_EQ(X_io->Xa_vrt[0].C_al1, 'G');
	EXPECT_EQ(X_io->Xa_vrt[0].C_al2, 'A');
	EXPECT_EQ(row(*X_io, 0), std::vector<int>({1, 0}));
}

// A genotype the file never lists is missing.
TEST_F(PlinkTextLgen, UnlistedGenotypeIsMissing) {
	auto X_io = loadLgen(lgen("f a v1 A G\nf b v1 A A\ng c v1 G G\nf a v2 C C\n"));
	EXPECT_EQ(column(*X_io, 1), std::vector<int>({0, -9, -9}));
	EXPECT_EQ(X_io->N_missGeno, 2u);
}

TEST_F(PlinkTextLgen, ThirdAlleleIsListedAndRemoved) {
	auto X_io = loadLgen(lgen("f a v1 A G\nf b v1 A A\ng c v1 T T\nf a v2 C C\nf b v2 C T\ng c v2 C C\n"));
	EXPECT_EQ(readFile(X_dir.path("r.alleleic.excl")), "v1\n");
	EXPECT_EQ(variantNames(*X_io), std::vector<std::string>({"v2"}));
	EXPECT_EQ(X_io->N_vrtRemove, 0u);
	EXPECT_EQ(column(*X_io, 0), std::vector<int>({0, 1, 0}));
}

TEST_F(PlinkTextLgen, SeparatorAndJoinedAlleles) {
	setStr("sepallele", OPT.S_sepallele, "/");
	auto X_io = loadLgen(lgen("f a v1 A/G\nf b v1 G/G\ng c v1 G G\n", 1));
	EXPECT_EQ(column(*X_io, 0), std::vector<int>({1, 0, 0}));
	OPT.unassign("sepallele");
	OPT.S_sepallele    = nullptr;
	OPT.B_consecallele = 1;
	X_io               = loadLgen(lgen("f a v1 AG\nf b v1 GG\ng c v1 GG\n", 1));
	EXPECT_EQ(column(*X_io, 0), std::vector<int>({1, 0, 0}));
}

// An LGEN genotype names its variant: a MAP that names two variants alike
// halts, naming the name and both lines, once one of them is kept (the
// dropped one's genotypes would land on it); two dropped ones do no harm.
TEST_F(PlinkTextLgen, VariantNamedTwiceHalts) {
	write("d.map", "1 v1 0 10\n2 v2 0 20\n3 v1 0 30\n");
	write("d.fam", S_FAM3);
	std::string S_path = write("d.lgen", "f a v1 A G\nf b v1 A A\ng c v1 G G\nf a v2 A A\n");
	const char* S_halt = "Variant \\[v1\\] is named at lines \\[1\\] and \\[3\\] of MAP file \\[.*d.map\\]";
	EXPECT_EXIT(loadLgen(S_path), ExitedWithCode(1), S_halt);
	for (const char* S_chr : {"1", "3"}) {
		setStr("chr", OPT.S_chr, S_chr);
		EXPECT_EXIT(loadLgen(S_path), ExitedWithCode(1), S_halt) << S_chr;
	}
	setStr("chr", OPT.S_chr, "2");
	auto X_io = loadLgen(S_path);
	ASSERT_EQ(X_io->N_variant, 1u);
	EXPECT_STREQ(X_io->Xa_vrt[0].S_name, "v2");
}

// The indel kinds under --indel, judged once every genotype is read.
TEST_F(PlinkTextLgen, IndelKinds) {
	OPT.B_indel     = 1;
	OPT.B_indelonly = 1;
	std::string S_path = lgen("f a v1 A A\nf b v1 A ATT\ng c v1 ATT ATT\nf a v2 C C\nf b v2 C T\ng c v2 T T\n");
	auto        X_io   = loadLgen(S_path);
	EXPECT_EQ(variantNames(*X_io), std::vector<std::string>({"v1"}));
	// Listed in the reader's exclusion list, as the PED reader lists them.
	EXPECT_EQ(readFile(X_dir.path("r.alleleic.excl")), "v2\n");
	// A third allele and a kind left out share the list.
	fs::remove(X_dir.path("r.alleleic.excl"));
	OPT.B_indelonly = 0;
	OPT.B_snvonly   = 1;
	X_io = loadLgen(lgen("f a v1 A A\nf b v1 A ATT\ng c v1 ATT ATT\nf a v2 C C\nf b v2 C T\ng c v2 G G\n"));
	EXPECT_EQ(X_io->N_variant, 0u);
	EXPECT_EQ(readFile(X_dir.path("r.alleleic.excl")), "v2\nv1\n");
}

// Under --filmf a parent excluded at load is erased from the samples; his
// genotype lines are skipped like an excluded sample's, while a sample that
// no FAM line names, or a line that puts him in another family, still halts.
TEST_F(PlinkTextLgen, LinesOfAnErasedParentAreSkipped) {
	write("d.map", "1 v1 0 10\n");
	write("d.fam", "f p 0 0 1 1\nf m 0 0 2 1\nf c p m 2 2\n");
	OPT.B_filmale = 1;
	OPT.B_filmf   = 1;
	auto X_io = loadLgen(write("d.lgen", "f p v1 A A\nf m v1 A G\nf c v1 G G\n"));
	ASSERT_EQ(X_io->N_sample, 2u);
	EXPECT_EQ(X_io->Xm_sample.count("p"), 0u);
	EXPECT_EQ(column(*X_io, 0), std::vector<int>({1, 0}));
	EXPECT_EXIT(loadLgen(write("d.lgen", "f p v1 A A\nf zz v1 A A\n")), ExitedWithCode(1),
	            "Sample \\[f::zz\\] at line \\[2\\] exists in LGEN but not exists in FAM file");
	EXPECT_EXIT(loadLgen(write("d.lgen", "q p v1 A A\n")), ExitedWithCode(1),
	            "Sample \\[p\\] registered at family \\[f\\] but marked family \\[q\\]");
}

struct LgenHalt {
	const char*           S_name;
	std::string           S_body;
	std::function<void()> X_setup;
	const char*           S_regex;
};

class PlinkTextLgenHalt : public PlinkTextLgen, public ::testing::WithParamInterface<LgenHalt> {};

TEST_P(PlinkTextLgenHalt, Halts) {
	std::string S_path = lgen(GetParam().S_body);
	if (GetParam().X_setup) GetParam().X_setup();
	EXPECT_EXIT(loadLgen(S_path), ExitedWithCode(1), GetParam().S_regex);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, PlinkTextLgenHalt,
    ::testing::Values(
        LgenHalt{"UnknownSample", "f a v1 A A\nf zz v1 A A\n", nullptr,
                 "INVL_SAMPNAME.*\n.*Sample \\[f::zz\\] at line \\[2\\] exists in LGEN but not exists in FAM file"},
        LgenHalt{"OtherFamily", "f a v1 A A\nq b v1 A A\n", nullptr,
                 "Sample \\[b\\] registered at family \\[f\\] but marked family \\[q\\] in genotype data, at line \\[1\\]"},
        LgenHalt{"NoAlleles", "f a v1\n", nullptr, "INVL_FILE_INCMPL.*\n.*\\[LGEN file\\] file \\[.*d.lgen\\] have incomplete data in line \\[1\\]"},
        LgenHalt{"OneAllele", "f a v1 A A\nf b v1 A\n", nullptr, "INVL_FILE_INCMPL.*\n.*line \\[2\\]"},
        LgenHalt{"LongAllele", "f a v1 A AT\n", nullptr, "Variant at line \\[0\\] is invalid"},
        LgenHalt{"JoinedTooLong", "f a v1 AGT\n", [] { OPT.B_consecallele = 1; },
                 "INVL_FILE_INVALID_DESC.*\n.*have invalid variant data \\[AGT\\] in line \\[1\\]"},
        LgenHalt{"IndelOneSide", "f a v1 A 0\n", [] { OPT.B_indel = 1; }, "_indelSub.*\n.*\n.*CANT_ONEALLELE_MISSING"},
        LgenHalt{"NoMap", "f a v1 A A\n", [] { OPT.B_nomap = 1; }, "CANT_OPT_W_OTHEROPT"},
        LgenHalt{"ForeignLetter", "f a v1 A Z\n", nullptr, "INVL_PEDCHAR"}),
    [](const ::testing::TestParamInfo<LgenHalt>& X) { return std::string(X.param.S_name); });

} // namespace

}  // namespace TESSIR_TEST_FILE
