// The text genotype parser of the dataset, and the same dataset read from
// BED, PED/MAP, PLINK RAW, TPED/TFAM and LGEN.
#include <gtest/gtest.h>

#include <cstring>

#include "frame/common.h"
#include "test_plink_text_fixture.h"
#include "frame/log.h"
#include "frame/worker.h"

namespace TESSIR_TEST_FILE {

using namespace plinktext;
using ::testing::ExitedWithCode;

namespace {

// --- Genotype tokens ----------------------------------------------------------------------

class PlinkTextToken : public cTextTest {
protected:
	// Parses one token of S_text into X_vrt; S_rest receives what follows.
	int parse(const std::string& S_text, std::string* Sp_rest = nullptr) {
		S_buf = S_text;
		char* S_next = nullptr;
		int   N_code = X_io._parseGenotypeToken(X_vrt, &S_buf[0], &S_next);
		if (Sp_rest) *Sp_rest = S_next ? S_next : "<null>";
		return N_code;
	}
	void TearDown() override {
		releaseVariantTexts(X_vrt);
		cTextTest::TearDown();
	}
	cBareIO       X_io;
	VariantRecord X_vrt;
	std::string   S_buf;
};

// One fresh variant, genotype after genotype, as the allele fields fill.
TEST_F(PlinkTextToken, SeparateAllelesLearnTheVariant) {
	X_vrt.S_name = dupText("v1");
	struct Step {
		const char* S_tok;
		int         N_code;
		char        C_al1, C_al2;
	};
	const Step Xa_steps[] = {
	    {"A A", 0, 'A', 0}, {"A G", 1, 'A', 'G'}, {"G G", 2, 'A', 'G'}, {"0 0", -9, 'A', 'G'},
	    {"A 0", -3, 'A', 'G'}, {"0\tG", -3, 'A', 'G'}, {"AG A", -2, 'A', 'G'}, {"G  A", 1, 'A', 'G'},
	};
	for (const Step& X : Xa_steps) {
		EXPECT_EQ(parse(X.S_tok), X.N_code) << X.S_tok;
		EXPECT_EQ(X_vrt.C_al1, X.C_al1) << X.S_tok;
		EXPECT_EQ(X_vrt.C_al2, X.C_al2) << X.S_tok;
	}
	EXPECT_EQ(X_vrt.B_multiAllele, 0);
	EXPECT_EQ(parse("A T"), -4);
	EXPECT_EQ(X_vrt.B_multiAllele, 1);
	EXPECT_EQ(X_vrt.C_al2, 'G');
}

TEST_F(PlinkTextToken, NextPositionAndLineEnds) {
	std::string S_rest;
	EXPECT_EQ(parse("  A G\tC T\n", &S_rest), 1);
	EXPECT_EQ(S_rest, "C T\n");
	EXPECT_EQ(parse("C T\n", &S_rest), -4); // C and T after A and G
	EXPECT_EQ(parse("A G", &S_rest), 1);
	EXPECT_EQ(S_rest, "<null>"); // the last genotype of the line
	for (const char* S_short : {"A", "A\n", "A \r\n", "", "   "}) EXPECT_EQ(parse(S_short, &S_rest), -1) << S_short;
	char* S_next = (char*)"x";
	EXPECT_EQ(X_io._parseGenotypeToken(X_vrt, nullptr, &S_next), -1);
	EXPECT_EQ(S_next, nullptr);
}

TEST_F(PlinkTextToken, JoinedAndSeparatorForms) {
	OPT.B_consecallele = 1;
	std::string S_rest;
	EXPECT_EQ(parse("AG CC", &S_rest), 1);
	EXPECT_EQ(S_rest, "CC");
	EXPECT_EQ(X_vrt.C_al1, 'A');
	EXPECT_EQ(X_vrt.C_al2, 'G');
	EXPECT_EQ(parse("GG"), 2);
	EXPECT_EQ(parse("00"), -9);
	EXPECT_EQ(parse("A0"), -3);
	for (const char* S_bad : {"A", "AGA", "AG/"}) EXPECT_EQ(parse(S_bad), -2) << S_bad;
	OPT.B_consecallele = 0;

	VariantRecord X_fresh;
	std::swap(X_vrt, X_fresh);
	setStr("sepallele", OPT.S_sepallele, "/");
	EXPECT_EQ(parse("A/G C/C", &S_rest), 1);
	EXPECT_EQ(S_rest, "C/C");
	EXPECT_EQ(parse("A G"), 1); // blanks still separate
	EXPECT_EQ(parse("G/G"), 2);
	EXPECT_EQ(parse("A/"), -1);
	std::swap(X_vrt, X_fresh);
	releaseVariantTexts(X_fresh);
}

TEST_F(PlinkTextToken, MissingTextOption) {
	setStr("misgeno", OPT.S_misgeno, "N");
	EXPECT_EQ(parse("N N"), -9);
	EXPECT_EQ(parse("0 0"), 0); // "0" is an allele now
	EXPECT_EQ(X_vrt.C_al1, '0');
	EXPECT_EQ(parse("N 0"), -3);
}

// --1234: the alleles are stored translated.
TEST_F(PlinkTextToken, TranslationTable) {
	X_io.Na_acgt = table1234();
	X_vrt.S_name = dupText("rs7");
	EXPECT_EQ(parse("1 1"), 0);
	EXPECT_EQ(parse("1 2"), 1);
	EXPECT_EQ(parse("2 2"), 2);
	EXPECT_EQ(X_vrt.C_al1, 'A');
	EXPECT_EQ(X_vrt.C_al2, 'C');
	EXPECT_EXIT(parse("1 5"), ExitedWithCode(1), "Character \\[5\\] in variant \\[rs7\\] is not in --acgt");
	// A variant subset limits the table to the variants it names.
	X_io.Xa_varSubset.insert("other");
	VariantRecord X_fresh;
	X_fresh.S_name = dupText("rs8");
	std::swap(X_vrt, X_fresh);
	EXPECT_EQ(parse("1 5"), 1);
	EXPECT_EQ(X_vrt.C_al2, '5');
	std::swap(X_vrt, X_fresh);
	releaseVariantTexts(X_fresh);
}

TEST_F(PlinkTextToken, IndelTexts) {
	OPT.B_indel = 1;
	setStr("misgeno", OPT.S_misgeno, "NA");
	X_vrt.S_name = dupText("del1");
	EXPECT_EQ(parse("A A"), 0);
	EXPECT_EQ(parse("A AT"), 1);
	EXPECT_EQ(parse("AT AT"), 2);
	EXPECT_STREQ(X_vrt.S_al1, "A");
	EXPECT_STREQ(X_vrt.S_al2, "AT");
	EXPECT_EQ(parse("NA NA"), -9);
	EXPECT_EQ(parse("NA A"), -3);
	EXPECT_EQ(parse("A ATT"), -4);
	EXPECT_EQ(X_vrt.B_multiAllele, 1);
}

TEST_F(PlinkTextToken, DirectAlleleRegistration) {
	X_vrt.S_name = dupText("v");
	EXPECT_EQ(X_io._getVariant(X_vrt, 'T', nullptr), 0);
	EXPECT_EQ(X_io._getVariant(X_vrt, 'T', nullptr), 0);
	EXPECT_EQ(X_io._getVariant(X_vrt, 'C', nullptr), 1);
	EXPECT_EQ(X_io._getVariant(X_vrt, 'G', nullptr), -1);
	EXPECT_EQ(X_io._getIndel(X_vrt, "TT", nullptr), 0);
	EXPECT_EQ(X_io._getIndel(X_vrt, "-", nullptr), 1);
	EXPECT_EQ(X_io._getIndel(X_vrt, "T", nullptr), -1);
	char* Na = table1234();
	EXPECT_EXIT(X_io._getIndel(X_vrt, "19", Na), ExitedWithCode(1), "_getIndel.*Character \\[9\\] in variant \\[v\\]");
	delete[] Na;
}

// --- One dataset, every layout -------------------------------------------------------------

class PlinkTextFormats : public cTextTest {};

struct FormatCase {
	const char* S_name;
	int32_t     N_type;
	const char* S_file;
	int         N_pool; // worker threads, 0 none
	bool        B_gzip;
	const char* S_misgeno = "0";
};

class PlinkTextSameDataset : public PlinkTextFormats, public ::testing::WithParamInterface<FormatCase> {};

// Samples, pedigree, phenotypes, variants, missing counts and genotypes match
// the BED reader on the BED that plink converted the text files from.  PED,
// TPED and LGEN choose their own allele order, so genotypes are compared as
// allele letters.
TEST_P(PlinkTextSameDataset, MatchesBed) {
	const FormatCase& X_c = GetParam();
	auto        X_bed = loadBed(fixture("fam.bed"));
	std::string S_path = textFixture(X_c.S_file);
	if (X_c.B_gzip) {
		// A compressed copy beside its companion files.
		for (const char* S_ext : {"map", "fam", "tfam"}) writeFile(X_dir.path(std::string("fam.") + S_ext), readFile(textFixture(std::string("fam.") + S_ext)));
		S_path = X_dir.path(X_c.S_file);
		writeGzip(S_path, readFile(textFixture(X_c.S_file)));
	}
	setStr("misgeno", OPT.S_misgeno, X_c.S_misgeno);
	if (X_c.N_pool) {
		// The pool's distributions must count this dataset's own samples and variants.
		setDatasetCounters(nullptr, nullptr);
		clearReport();
		ASSERT_GE(cWorker::init(X_c.N_pool), 1);
	}
	auto X_io = loadText(S_path, X_c.N_type);
	if (X_c.N_pool) cWorker::terminate();

	cLoadSummary X_exp = summarize(*X_bed), X_got = summarize(*X_io);
	EXPECT_EQ(X_got.N_sampleLine, X_exp.N_sampleLine);
	EXPECT_EQ(X_got.N_sample, X_exp.N_sample);
	EXPECT_EQ(X_got.N_variantLine, X_exp.N_variantLine);
	EXPECT_EQ(X_got.N_variant, X_exp.N_variant);
	EXPECT_EQ(X_got.N_missGeno, X_exp.N_missGeno);
	EXPECT_EQ(X_got.N_founder, X_exp.N_founder);
	EXPECT_EQ(X_got.Sa_iid, X_exp.Sa_iid);
	EXPECT_EQ(X_got.Na_sampMiss, X_exp.Na_sampMiss);
	EXPECT_EQ(X_got.Na_vrtMiss, X_exp.Na_vrtMiss);
	EXPECT_EQ(X_got.Ra_pheno, X_exp.Ra_pheno);
	for (uint32_t s = 0; s < X_io->N_sample; s++) {
		EXPECT_EQ(X_io->Xa_sample[s]->S_FID, X_bed->Xa_sample[s]->S_FID);
		EXPECT_EQ(X_io->Na_isFounder[s], X_bed->Na_isFounder[s]);
		EXPECT_EQ(X_io->Xa_sample[s]->B_fullGenoSample, X_bed->Xa_sample[s]->B_fullGenoSample);
	}
	EXPECT_EQ(X_io->N_sampRemove, 0u);
	EXPECT_EQ(X_io->N_vrtRemove, 0u);
	ASSERT_EQ(X_io->Na_sampFilter.size(), X_io->N_sample);
	ASSERT_EQ(X_io->Na_vrtFilter.size(), X_io->N_variant);

	bool B_raw = X_c.N_type == cPlinkIO::PLINK_PED && strstr(X_c.S_file, ".raw");
	for (uint32_t v = 0; v < X_io->N_variant; v++) {
		const VariantRecord &X_v = X_io->Xa_vrt[v], &X_b = X_bed->Xa_vrt[v];
		if (B_raw) {
			// RAW names carry the counted allele; there is no map.
			EXPECT_EQ(std::string(X_v.S_name), std::string(X_b.S_name) + "_" + (X_b.C_al2 ? X_b.C_al2 : '0'));
			EXPECT_EQ(X_v.N_chr, 0);
			EXPECT_EQ(column(*X_io, v), column(*X_bed, v)) << X_b.S_name;
			continue;
		}
		EXPECT_STREQ(X_v.S_name, X_b.S_name);
		EXPECT_EQ(X_v.N_chr, X_b.N_chr) << X_b.S_name;
		EXPECT_EQ(X_v.N_pos, X_b.N_pos) << X_b.S_name;
		EXPECT_DOUBLE_EQ(X_v.R_gdist, X_b.R_gdist) << X_b.S_name;
	}
	if (!B_raw) {
		EXPECT_EQ(letterMatrix(*X_io), letterMatrix(*X_bed));
	}
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PlinkTextSameDataset,
    ::testing::Values(FormatCase{"Ped", cPlinkIO::PLINK_PED, "fam.ped", 0, false},
                      FormatCase{"PedPool", cPlinkIO::PLINK_PED, "fam.ped", 3, false},
                      FormatCase{"PedGzip", cPlinkIO::PLINK_PED, "fam.ped", 0, true},
                      FormatCase{"Tped", cPlinkIO::PLINK_TPED, "fam.tped", 0, false},
                      FormatCase{"TpedGzip", cPlinkIO::PLINK_TPED, "fam.tped", 0, true},
                      FormatCase{"Lgen", cPlinkIO::PLINK_LGEN, "fam.lgen", 0, false},
                      FormatCase{"LgenPool", cPlinkIO::PLINK_LGEN, "fam.lgen", 2, false},
                      FormatCase{"Raw", cPlinkIO::PLINK_PED, "fam.raw", 0, false, "NA"}),
    [](const ::testing::TestParamInfo<FormatCase>& X) { return std::string(X.param.S_name); });

// Load-time lists and the allele table reach every text layout.
TEST_F(PlinkTextFormats, SelectionListsAndAlleleTable) {
	write("d.tfam", "f a 0 0 1 1\nf b 0 0 2 2\nf c 0 0 1 1\n");
	std::string S_tped = write("d.tped", "1 r1 0 1 A A T T A G\n1 r2 0 2 C C C C C G\n");
	// The second of three samples removed: the third still reads its own genotype.
	setStr("remsamp", OPT.S_remsamp, "b");
	auto X_io = loadTped(S_tped);
	ASSERT_EQ(X_io->N_sample, 2u);
	EXPECT_EQ(X_io->Xa_sample[1]->S_IID, "c");
	EXPECT_EQ(row(*X_io, 1), std::vector<int>({1, 1}));
	OPT.unassign("remsamp");
	OPT.S_remsamp = nullptr;

	write("d.map", "1 v1 0 1\n1 v2 0 2\n");
	write("d.fam", "f a 0 0 1 1\nf b 0 0 2 2\nf c 0 0 1 1\n");
	std::string S_lgen = write("d.lgen", "f a v1 A A\nf a v2 C G\nf b v1 T T\nf b v2 C C\nf c v2 C C\n");
	setStr("selvariant", OPT.S_selvariant, "v2");
	X_io = loadLgen(S_lgen);
	ASSERT_EQ(X_io->N_variant, 1u);
	EXPECT_STREQ(X_io->Xa_vrt[0].S_name, "v2");
	EXPECT_EQ(column(*X_io, 0), std::vector<int>({1, 0, 0}));
	OPT.unassign("selvariant");
	OPT.S_selvariant = nullptr;

	OPT.B_1234 = 1;
	std::string S_ped = write("d.ped", "f a 0 0 1 1 1 1\nf b 0 0 2 2 1 2\nf c 0 0 1 1 1 1\n");
	write("d.map", "1 v1 0 1\n");
	X_io = loadPed(S_ped);
	EXPECT_EQ(X_io->Xa_vrt[0].C_al1, 'A');
	EXPECT_EQ(X_io->Xa_vrt[0].C_al2, 'C');
	EXPECT_EQ(column(*X_io, 0), std::vector<int>({0, 1, 0}));
	// A PED variant with one allele has no allele 2 to translate.
	write("d.ped", "f a 0 0 1 1 1 1\n");
	EXPECT_EXIT(loadPed(S_ped), ExitedWithCode(1), "code2acgt.*\n.*\n.*Character \\[0\\] in variant \\[v1\\] is not in --acgt");
}

// The allele orders the text readers choose, on the same data: PED and LGEN
// make allele 2 the less frequent allele over all samples, TPED too.
TEST_F(PlinkTextFormats, AlleleTwoIsTheLessFrequent) {
	for (auto* Xp : {new cPlinkIO(textFixture("fam.ped").c_str(), cPlinkIO::PLINK_PED),
	                 new cPlinkIO(textFixture("fam.tped").c_str(), cPlinkIO::PLINK_TPED),
	                 new cPlinkIO(textFixture("fam.lgen").c_str(), cPlinkIO::PLINK_LGEN)}) {
		std::unique_ptr<cPlinkIO> X_io(Xp);
		for (uint32_t v = 0; v < X_io->N_variant; v++) {
			int N_called = 0, N_sum = 0;
			for (int g : column(*X_io, v))
				if (g != -9) N_called++, N_sum += g;
			EXPECT_LE(N_sum, N_called) << X_io->Xa_vrt[v].S_name << " file type " << X_io->N_fileType;
		}
	}
}

} // namespace

}  // namespace TESSIR_TEST_FILE
