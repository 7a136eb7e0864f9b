// The whole-dataset writers in PLINK layouts: the shared rules (phenotype
// text, allele text, dosage rule, BED code, BIM line), the exact lines of a
// small family dataset, and round trips through the program's own readers.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>

#include "io/dosage.h"
#include "test_dataset_writer_fixture.h"

namespace TESSIR_TEST_FILE {

using namespace writertest;
using ::testing::ExitedWithCode;

namespace {

// --- Shared rules ------------------------------------------------------------------------

TEST_F(WriterTest, PhenotypeTextRule) {
	// One row of the rule table: an in-memory value, whether its phenotype is continuous, the
	// settings in force and the text a writer must produce for them.
	struct Case {
		const char* S_what;
		double      R_value;
		bool        B_cont;
		DatasetWriterSettings X_set;
		const char* S_text;
	};
	DatasetWriterSettings X_plain, X_missing, X_zeroOne, X_caCt;
	X_missing.B_missingPheno = true, X_missing.S_missingPheno = "NA";
	X_zeroOne.B_zeroOneCoding = true;
	X_caCt.B_outCaCt = true, X_caCt.S_outCaCt = "yes,no";
	// Held values are 1 for a case and 0 for a control, and come out as 2 and 1 unless
	// B_zeroOneCoding or B_outCaCt recodes them. A continuous 1 stays "1". The row with -9 under
	// X_missing fixes that -9 is an ordinary number at this point: the missing text belongs to
	// R_MISSING_VALUE, so -9 must not turn into "NA".
	const Case Xa_case[] = {
	    {"case", 1, false, X_plain, "2"},           {"control", 0, false, X_plain, "1"},
	    {"missing", R_MISSING_VALUE, false, X_plain, "-9"},
	    {"missing text", R_MISSING_VALUE, false, X_missing, "NA"},
	    {"missing continuous", R_MISSING_VALUE, true, X_missing, "NA"},
	    {"a value of -9", -9, true, X_missing, "-9"},
	    {"continuous", 1.5, true, X_plain, "1.5"},  {"continuous 1", 1, true, X_plain, "1"},
	    {"0/1 case", 1, false, X_zeroOne, "1"},     {"0/1 control", 0, false, X_zeroOne, "0"},
	    {"outcact case", 1, false, X_caCt, "yes"},  {"outcact control", 0, false, X_caCt, "no"},
	};
	auto X_io = family();
	for (const Case& X : Xa_case) {
		// The settings go in through the constructor, so the rows need no call of settings() and
		// cannot affect one another.
		cPhenotypeText X_text(X_io.get(), X.X_set);
		EXPECT_EQ(X_text.valueText(X.R_value, X.B_cont), X.S_text) << X.S_what;
	}
	// Through the dataset: sample c2 (row 3) has no phenotype, m (row 1) is a case.
	cPhenotypeText X_text(X_io.get(), X_plain);
	// The first argument picks the phenotype and the second the sample row, so the held value goes
	// through the same rule as valueText.
	EXPECT_EQ(X_text.text(0, 1), "2");
	EXPECT_EQ(X_text.text(0, 0), "1");
	EXPECT_EQ(X_text.text(0, 3), "-9");
	// A dataset without phenotypes writes "-9" whatever the missing text.
	setPhenotypes(*X_io, {}, {});
	EXPECT_EQ(cPhenotypeText(X_io.get(), X_missing).text(0, 1), "-9");
}

TEST_F(WriterTest, CaseControlTextsNeedTwoCommaSeparatedTexts) {
	// In turn: one text, three texts, a blank after the comma, an empty first text and an empty
	// second text.
	for (const char* S_bad : {"yes", "a,b,c", "a, b", ",b", "a,"}) {
		DatasetWriterSettings X;
		X.B_outCaCt = true, X.S_outCaCt = S_bad;
		// EXPECT_EXIT runs its statement in a child process. The halt ends that child alone and
		// its changes to memory are lost, so the loop goes on with the parent's state untouched;
		// files the child creates do stay on disk.
		EXPECT_EXIT(getOutCaCt(X), ExitedWithCode(1),
		            "Parameter of --outcact must be two strings divided by comma without whitespace!")
		    << S_bad;
	}
}

// The second argument says whether the phenotype is continuous. Unlike the PLINK texts, a case
// stays 1 and a control 0, and a missing value is "NA" for both kinds without any setting.
TEST_F(WriterTest, SampleFileValuesUseTheFormatsCodes) {
	EXPECT_EQ(sampleFileValue(1, false), "1");
	EXPECT_EQ(sampleFileValue(0, false), "0");
	EXPECT_EQ(sampleFileValue(R_MISSING_VALUE, false), "NA");
	EXPECT_EQ(sampleFileValue(R_MISSING_VALUE, true), "NA");
	EXPECT_EQ(sampleFileValue(-9, true), "-9"); // a value, not the missing one
	EXPECT_EQ(sampleFileValue(2.25, true), "2.25");
}

TEST_F(WriterTest, AlleleTextOfAGenotype) {
	VariantRecord X_v;
	X_v.C_al1 = 'T', X_v.C_al2 = 'C';
	// The record points at these stack arrays and does not own them, so the pointers are cleared
	// at the end of the test, before the arrays go.
	char Ca_a1[] = "TTA", Ca_a2[] = "T";
	X_v.S_al1 = Ca_a1, X_v.S_al2 = Ca_a2;
	struct Case {
		int         N_geno;
		bool        B_a2First, B_indel;
		const char* S_pair;
	} Xa_case[] = {{0, true, false, "T T"},     {2, true, false, "C C"},     {1, true, false, "C T"},
	               {1, false, false, "T C"},    {-9, true, false, "0 0"},    {0, false, true, "TTA TTA"},
	               {1, false, true, "TTA T"},   {1, true, true, "T TTA"},    {-9, false, true, "0 0"}};
	// The code counts copies of allele 2: with T as allele 1 and C as allele 2, code 0 gives "T T"
	// and code 2 gives "C C". B_a2First changes the order of a heterozygote alone, while B_indel
	// takes S_al1 and S_al2 in place of the single characters. Code -9 is a valid input and gives
	// "0 0".
	for (const Case& X : Xa_case) {
		std::string S_a, S_b;
		ASSERT_TRUE(genotypeAlleles(X_v, X.N_geno, X.B_a2First, X.B_indel, S_a, S_b));
		EXPECT_EQ(S_a + " " + S_b, X.S_pair) << X.N_geno << X.B_a2First << X.B_indel;
	}
	std::string S_a, S_b;
	// A false return marks a code outside 0, 1, 2 and -9. Here -1 is refused although it is
	// negative like the missing code, so a test for "below zero" would not do as the missing rule.
	EXPECT_FALSE(genotypeAlleles(X_v, 3, false, false, S_a, S_b));
	EXPECT_FALSE(genotypeAlleles(X_v, -1, false, false, S_a, S_b));
	// An absent allele is PLINK's "0", never a NUL byte.
	X_v.C_al2 = 0;
	ASSERT_TRUE(genotypeAlleles(X_v, 1, true, false, S_a, S_b));
	EXPECT_EQ(S_a + S_b, "0T");
	X_v.S_al1 = X_v.S_al2 = nullptr;
}

// A dosage is rounded to the nearest genotype with halves going up: below 0.5 is 0, from 0.5 to
// below 1.5 is 1, and from 1.5 to 2 is 2. Exactly -9 is missing. Other negatives, values above 2
// and NaN are invalid; NaN needs care because each ordered comparison with it is false.
TEST_F(WriterTest, DosageRule) {
	const struct {
		float R_d;
		int   N_geno;
	} Xa_case[] = {{0.0f, 0}, {0.49f, 0}, {0.5f, 1}, {0.9f, 1}, {1.49f, 1}, {1.5f, 2}, {2.0f, 2},
	               {-9.0f, -9}, {-0.1f, DOSAGE_INVALID}, {2.1f, DOSAGE_INVALID}, {NAN, DOSAGE_INVALID}};
	for (const auto& X : Xa_case) EXPECT_EQ(dosageCall(X.R_d), X.N_geno) << X.R_d;
}

TEST_F(WriterTest, BedBlockOfFiveSamples) {
	const int     Na_geno[5] = {0, 1, 2, -9, 0};
	// The output starts as 0xEE so that bits left over from an earlier use would show:
	// packBedBlock has to set whole bytes, including the unused high bits of the last one.
	uint8_t       Na_code[5], Na_out[2] = {0xEE, 0xEE};
	for (int i = 0; i < 5; i++) Na_code[i] = bedCode(Na_geno[i]);
	packBedBlock(Na_code, 5, Na_out);
	// Two bits per sample, the first sample in the lowest bits. Genotypes 0, 1, 2 and missing take
	// codes 3, 2, 0 and 1, so the first byte is 3 + (2 << 2) + (0 << 4) + (1 << 6) = 0x4B. The
	// fifth sample starts a new byte, 0x03, whose other six bits are zero.
	EXPECT_EQ(Na_out[0], 0x4B);
	EXPECT_EQ(Na_out[1], 0x03);
	EXPECT_EQ(bedCode(3), BED_INVALID);
	EXPECT_EQ(bedCode(-1), BED_INVALID);

	// The same block from the writer, after the three header bytes.
	// A second variant: a sample without any genotype would be left out.
	auto X_io = loadMade({{0, 1, 2, -9, 0}, {0, 0, 0, 0, 0}}, 5, "1\tv\t0\t10\tC\tT\n1\tw\t0\t20\tC\tT\n",
	                     "A a 0 0 1 1\nA b 0 0 1 1\nA c 0 0 1 1\nA d 0 0 1 1\nA e 0 0 1 1\n");
	exportBED(X_io.get(), true);
	// Each variant starts on a byte boundary: 4B 03 is v, and FF 03 is w with five codes of 3. The
	// explicit length matters for the sample-major string below, whose third byte is zero and
	// would otherwise end the text.
	EXPECT_EQ(text("bed"), std::string("\x6C\x1B\x01\x4B\x03\xFF\x03", 7));
	exportBED(X_io.get(), false);
	// Sample-major: one byte per sample holding its two variants.
	EXPECT_EQ(text("bed"), std::string("\x6C\x1B\x00\x0F\x0E\x0C\x0D\x0F", 8));
}

TEST_F(WriterTest, BimLineRule) {
	VariantRecord X_v;
	char          Ca_name[] = "rs9";
	X_v.S_name = Ca_name, X_v.N_chr = 2, X_v.N_pos = 77, X_v.R_gdist = 0.125;
	X_v.C_al1 = 'T', X_v.C_al2 = 'C';
	// Allele 2 is written in column 5 and allele 1 in column 6, the reverse of their numbering,
	// because the genotype codes count copies of allele 2. Swapping the columns would turn 0 into
	// 2 for whoever reads the BED file.
	EXPECT_EQ(bimLine(X_v, false), "2 rs9 0.125 77 C T\n");
	X_v.C_al2 = 0;
	EXPECT_EQ(bimLine(X_v, false), "2 rs9 0.125 77 0 T\n");
	X_v.C_al1 = 0;
	EXPECT_EQ(bimLine(X_v, false), "2 rs9 0.125 77 0 0\n");
	// Allele 2 alone (a BIM line "C 0" read back) stays in column 5, whose copies the codes count.
	X_v.C_al2 = 'C';
	EXPECT_EQ(bimLine(X_v, false), "2 rs9 0.125 77 C 0\n");
	// Unplaced variants take PLINK's code 0; a distance that is no number is 0.
	X_v.N_chr = -1, X_v.R_gdist = NAN, X_v.C_al1 = 'A', X_v.C_al2 = 'G';
	EXPECT_EQ(bimLine(X_v, false), "0 rs9 0 77 G A\n");
	char Ca_a1[] = "AT", Ca_a2[] = "A";
	X_v.S_al1 = Ca_a1, X_v.S_al2 = Ca_a2;
	// With B_indel set the line takes S_al1 and S_al2, and a null pointer is written as "0", just
	// as a zero character is without it.
	EXPECT_EQ(bimLine(X_v, true), "0 rs9 0 77 A AT\n");
	X_v.S_al2 = nullptr;
	EXPECT_EQ(bimLine(X_v, true), "0 rs9 0 77 0 AT\n");
	X_v.S_al1 = nullptr, X_v.S_al2 = Ca_a2;
	EXPECT_EQ(bimLine(X_v, true), "0 rs9 0 77 A 0\n");
	// The name and allele pointers refer to local arrays, so the record drops them before it goes
	// out of scope.
	X_v.S_al2 = nullptr, X_v.S_name = nullptr;
}

// --- Exact lines of the family dataset ------------------------------------------------------

TEST_F(WriterTest, PedAndMapLines) {
	// The genotype table counts the BIM's fifth-column allele, so f with code 0 for v1 (C, A)
	// reads "A A" and m with code 1 reads "C A". Sample b, whose sex is 0 in the input, is written
	// with -9 in the sex column.
	auto X_io = family();
	exportPED(X_io.get());
	// Heterozygotes allele 2 first; the last line has no line feed.
	EXPECT_EQ(text("ped"), "F1 f 0 0 1 1  A A  G T  T T  G G  0 0  G A\n"
	                       "F1 m 0 0 2 2  C A  G T  C C  A G  C C  G G\n"
	                       "F1 c1 f m 1 2  C C  T T  T C  G G  C C  A A\n"
	                       "F1 c2 f m 2 -9  0 0  G G  T C  A A  C T  G A\n"
	                       "F2 a 0 0 1 1  C A  0 0  C C  A A  T T  G G\n"
	                       "F2 b 0 0 -9 2  A A  G T  T T  A G  T T  G A");
	// The map carries the numeric code 23 for X, where the TPED file writes the name.
	EXPECT_EQ(text("map"), "1 v1 0.5 100\n1 v2 0 200\n3 v3 1.25 300\n23 x1 0 400\n23 x2 0 500\n0 u1 0 600\n");
}

TEST_F(WriterTest, TpedAndTfamLines) {
	DatasetWriterSettings X;
	X.B_missingPheno = true, X.S_missingPheno = "NA";
	// The settings must be in place before the export. The missing text reaches the .tfam file: c2
	// ends in "NA" there, while the -9 of b's unknown sex is not a phenotype and stays.
	settings(X);
	auto X_io = family();
	exportTPED(X_io.get());
	// Heterozygotes allele 1 first; chromosome names, 0 for the unplaced variant.
	EXPECT_EQ(text("tped"), "1\tv1\t0.5\t100  A A  A C  C C  0 0  A C  A A\n"
	                        "1\tv2\t0\t200  T G  T G  T T  G G  0 0  T G\n"
	                        "3\tv3\t1.25\t300  T T  C C  C T  C T  C C  T T\n"
	                        "X\tx1\t0\t400  G G  G A  G G  A A  A A  G A\n"
	                        "X\tx2\t0\t500  0 0  C C  C C  T C  T T  T T\n"
	                        "0\tu1\t0\t600  A G  G G  A A  A G  G G  A G\n");
	EXPECT_EQ(text("tfam"), "F1 f 0 0 1 1\nF1 m 0 0 2 2\nF1 c1 f m 1 2\nF1 c2 f m 2 NA\nF2 a 0 0 1 1\nF2 b 0 0 -9 2\n");
}

TEST_F(WriterTest, LgenMapAndFamLines) {
	auto X_io = family();
	exportLGEN(X_io.get());
	auto Sa_lgen = output("lgen");
	ASSERT_EQ(Sa_lgen.size(), 36u);
	// Sample by sample; heterozygotes allele 1 first.
	EXPECT_EQ(Sa_lgen[0], "F1\tf\tv1\tA A");
	EXPECT_EQ(Sa_lgen[1], "F1\tf\tv2\tT G");
	EXPECT_EQ(Sa_lgen[4], "F1\tf\tx2\t0 0");
	EXPECT_EQ(Sa_lgen[35], "F2\tb\tu1\tA G");
	EXPECT_EQ(text("fam"), "F1 f 0 0 1 1\nF1 m 0 0 2 2\nF1 c1 f m 1 2\nF1 c2 f m 2 -9\nF2 a 0 0 1 1\nF2 b 0 0 -9 2\n");
	EXPECT_EQ(output("map")[5], "0 u1 0 600");
}

TEST_F(WriterTest, BedSetLinesAndLog) {
	auto X_io = family();
	// The closing log line goes to stderr and names the complete file set, so it is captured
	// around the export.
	testing::internal::CaptureStderr();
	exportBED(X_io.get(), true);
	std::string S_log = testing::internal::GetCapturedStderr();
	std::string S_res = X_dir.path("res");
	EXPECT_NE(S_log.find("Final dataset is exported with [" + S_res + ".bed] [" + S_res + ".fam] [" + S_res + ".bim]"),
	          std::string::npos);
	EXPECT_EQ(text("bim"), "1 v1 0.5 100 C A\n1 v2 0 200 G T\n3 v3 1.25 300 T C\n23 x1 0 400 A G\n"
	                       "23 x2 0 500 C T\n0 u1 0 600 G A\n");
	EXPECT_EQ(text("fam"), "F1 f 0 0 1 1\nF1 m 0 0 2 2\nF1 c1 f m 1 2\nF1 c2 f m 2 -9\nF2 a 0 0 1 1\nF2 b 0 0 -9 2\n");
	// The written blocks are the loaded ones.
	EXPECT_EQ(text("bed"), readFile(X_dir.path("made.bed")));
}

// --- Round trips -----------------------------------------------------------------------------

TEST_F(WriterTest, EveryLayoutReadsBackToTheSameDataset) {
	auto              X_io = family();
	const DatasetView X_orig = viewOf(*X_io);
	// Pins the founder list by value, since a mistake shared by both views would pass the
	// comparisons below. The children c1 and c2 have both parents in the data and are not
	// founders.
	ASSERT_EQ(X_orig.Sa_founder, (std::vector<std::string>{"f", "m", "a", "b"}));
	const struct {
		const char* S_what;
		// The lambdas capture the dataset, which a plain function pointer could not hold.
		std::function<void()> F_write;
		const char* S_file;
		int32_t     N_type;
	} Xa_case[] = {
	    {"BED variant-major", [&] { exportBED(X_io.get(), true); }, "bed", cPlinkIO::PLINK_BED},
	    {"BED sample-major", [&] { exportBED(X_io.get(), false); }, "bed", cPlinkIO::PLINK_BED},
	    {"PED", [&] { exportPED(X_io.get()); }, "ped", cPlinkIO::PLINK_PED},
	    {"TPED", [&] { exportTPED(X_io.get()); }, "tped", cPlinkIO::PLINK_TPED},
	    {"LGEN", [&] { exportLGEN(X_io.get()); }, "lgen", cPlinkIO::PLINK_LGEN},
	};
	for (const auto& X : Xa_case) {
		// The layouts share one output prefix, so a later case overwrites files of an earlier one:
		// both BED forms write the same .bed, and PED and LGEN both write .map. Each set therefore
		// has to be read back before the next one is written.
		X.F_write();
		auto X_back = readBack(path(X.S_file), X.N_type);
		DatasetView X_view = viewOf(*X_back);
		EXPECT_EQ(X_view.Sa_variant, X_orig.Sa_variant) << X.S_what;
		EXPECT_EQ(X_view.Na_chr, X_orig.Na_chr) << X.S_what;
		EXPECT_EQ(X_view.Na_pos, X_orig.Na_pos) << X.S_what;
		EXPECT_EQ(X_view.Sa_sample, X_orig.Sa_sample) << X.S_what;
		EXPECT_EQ(X_view.Sa_founder, X_orig.Sa_founder) << X.S_what;
		EXPECT_EQ(X_view.Na_sex, X_orig.Na_sex) << X.S_what;
		EXPECT_EQ(X_view.Ra_pheno, X_orig.Ra_pheno) << X.S_what;
		// Genotypes are compared as letters and not as codes: a PED or TPED line does not say
		// which allele is the counted one, so a reader can number the two alleles the other way
		// round and still hold the same data.
		EXPECT_EQ(X_view.Xa_letters, X_orig.Xa_letters) << X.S_what;
	}
}

TEST_F(WriterTest, RawAdditiveHoldsTheAlleleCounts) {
	auto X_io = family();
	exportRAW(X_io.get(), 0);
	auto Xa_raw = splitTable(text("raw"));
	// One header line and six samples; below, 12 columns are the six leading ones and six
	// variants.
	ASSERT_EQ(Xa_raw.size(), 7u);
	EXPECT_EQ(Xa_raw[0], (std::vector<std::string>{"FID", "IID", "PAT", "MAT", "SEX", "PHENOTYPE", "v1", "v2", "v3",
	                                                "x1", "x2", "u1"}));
	for (uint32_t j = 0; j < X_io->N_sample; j++) {
		const SampleRecord* Xp = X_io->Xa_sample[j];
		ASSERT_EQ(Xa_raw[j + 1].size(), 12u);
		EXPECT_EQ(Xa_raw[j + 1][1], Xp->S_IID);
		for (uint32_t v = 0; v < X_io->N_variant; v++) {
			// Output rows follow Xa_sample, while the genotype matrix is indexed by N_idx, so the
			// row has to be looked up through the sample. The additive coding is the stored count
			// itself, with "NA" for -9.
			int g = X_io->Na_data[Xp->N_idx][v];
			EXPECT_EQ(Xa_raw[j + 1][6 + v], g == -9 ? "NA" : std::to_string(g)) << j << " " << v;
		}
	}
}

TEST_F(WriterTest, RawCodingsAndMdrMode) {
	// Variant p has the codes 0, 1, 2 and missing, so one column covers all inputs of a coding.
	// Model 1 gives 1 for one or two copies (0 1 1 NA), and model 2 gives 1 for two copies alone
	// (0 0 1 NA).
	auto X_io = loadMade({{0, 1, 2, -9}, {2, 1, 0, 0}}, 4, "1\tp\t0\t1\tC\tT\n1\tq\t0\t2\tG\tA\n",
	                     "A a 0 0 1 2\nA b 0 0 2 1\nA c 0 0 1 -9\nA d 0 0 2 2\n");
	exportRAW(X_io.get(), 1);
	EXPECT_EQ(output("raw"), (std::vector<std::string>{"FID IID PAT MAT SEX PHENOTYPE p q", "A a 0 0 1 2 0 1",
	                                                   "A b 0 0 2 1 1 1", "A c 0 0 1 -9 1 0", "A d 0 0 2 2 NA 0"}));
	exportRAW(X_io.get(), 2);
	EXPECT_EQ(output("raw"), (std::vector<std::string>{"FID IID PAT MAT SEX PHENOTYPE p q", "A a 0 0 1 2 0 1",
	                                                   "A b 0 0 2 1 0 0", "A c 0 0 1 -9 1 0", "A d 0 0 2 2 NA 0"}));
	// MDR: no sample with a missing phenotype, the class digit last.
	exportRAW(X_io.get(), 3);
	// Sample c has no phenotype and gets no line. The genotypes stay plain counts, columns are
	// separated by tabs, and the class is 1 for a case and 0 for a control, not PLINK's 2 and 1.
	EXPECT_EQ(output("raw"), (std::vector<std::string>{"p\tq\tClass", "0\t2\t1", "1\t1\t0", "NA\t0\t1"}));
	// Phenotype only, and no header.
	DatasetWriterSettings X;
	// Drops the five columns before PHENOTYPE. Sample c keeps its line here, with -9, unlike in
	// the MDR form.
	X.B_phenoOnly = true;
	settings(X);
	exportRAW(X_io.get(), 0);
	EXPECT_EQ(output("raw"), (std::vector<std::string>{"PHENOTYPE p q", "2 0 2", "1 1 1", "-9 2 0", "2 NA 0"}));
	// X still has B_phenoOnly set, so the first line is now the data of sample a without its
	// identifying columns.
	X.B_rawNoHeader = true;
	settings(X);
	exportRAW(X_io.get(), 0);
	EXPECT_EQ(output("raw")[0], "2 0 2");
}

// --- Split by chromosome ----------------------------------------------------------------------

TEST_F(WriterTest, SplitFileSetsReadBackToEachChromosome) {
	DatasetWriterSettings X;
	X.B_split = true;
	settings(X);
	auto              X_io   = family();
	const DatasetView X_orig = viewOf(*X_io);
	testing::internal::CaptureStderr();
	// All four sets are written before any is read, under the same per-chromosome names. The LGEN
	// export replaces the .map files of PED and the .fam files of BED, so the read-back below also
	// relies on these shared files being interchangeable between layouts.
	exportPED(X_io.get());
	exportBED(X_io.get(), true);
	exportLGEN(X_io.get());
	exportTPED(X_io.get());
	std::string S_log = testing::internal::GetCapturedStderr();
	// The log gives one pattern with chr*** for the whole group of files instead of a line per
	// chromosome.
	EXPECT_NE(S_log.find("[" + X_dir.path("res") + ".chr***.ped] [" + X_dir.path("res") + ".chr***.map]"),
	          std::string::npos);
	EXPECT_FALSE(exists("ped"));
	// The family dataset has no variant on chromosome 2, and a chromosome without variants gets no
	// file.
	EXPECT_FALSE(exists("chr2.ped"));
	const struct {
		const char*           S_chr;
		// Indexes of the chromosome's variants in the whole dataset. File names use chromosome
		// names, X and not 23, and unplaced variants go to chrUn.
		std::vector<uint32_t> Na_vrt;
	} Xa_part[] = {{"chr1", {0, 1}}, {"chr3", {2}}, {"chrX", {3, 4}}, {"chrUn", {5}}};
	const struct {
		const char* S_ext;
		int32_t     N_type;
	} Xa_kind[] = {{"ped", cPlinkIO::PLINK_PED}, {"bed", cPlinkIO::PLINK_BED}, {"lgen", cPlinkIO::PLINK_LGEN},
	               {"tped", cPlinkIO::PLINK_TPED}};
	for (const auto& X_part : Xa_part) {
		for (const auto& X_kind : Xa_kind) {
			std::string S_file = std::string(X_part.S_chr) + "." + X_kind.S_ext;
			ASSERT_TRUE(exists(S_file.c_str())) << S_file;
			auto        X_back = readBack(path(S_file.c_str()), X_kind.N_type);
			DatasetView X_view = viewOf(*X_back);
			std::vector<std::string> Sa_vrt;
			for (uint32_t v : X_part.Na_vrt) Sa_vrt.push_back(X_orig.Sa_variant[v]);
			EXPECT_EQ(X_view.Sa_variant, Sa_vrt) << S_file;
			EXPECT_EQ(X_view.Sa_sample, X_orig.Sa_sample) << S_file;
			EXPECT_EQ(X_view.Sa_founder, X_orig.Sa_founder) << S_file;
			// Column k of a part is variant Na_vrt[k] of the whole dataset: in chrX, column 1 is
			// compared with column 4, x2. The sample loop can use the original count because each
			// sample has at least one genotype on each chromosome and so none is dropped on
			// reading.
			for (size_t j = 0; j < X_orig.Sa_sample.size(); j++)
				for (size_t k = 0; k < X_part.Na_vrt.size(); k++)
					EXPECT_EQ(X_view.Xa_letters[j][k], X_orig.Xa_letters[j][X_part.Na_vrt[k]]) << S_file;
		}
	}
}

// A sample-major block holds all variants of one sample, so the export warns, ignores the split
// and writes a single set covering all chromosomes.
TEST_F(WriterTest, SampleMajorBedIgnoresTheSplit) {
	DatasetWriterSettings X;
	X.B_split = true;
	settings(X);
	auto X_io = family();
	testing::internal::CaptureStderr();
	exportBED(X_io.get(), false);
	std::string S_log = testing::internal::GetCapturedStderr();
	EXPECT_NE(S_log.find("Sample-wise BED export does not support --split, will be ignored"), std::string::npos);
	EXPECT_TRUE(exists("bed"));
	EXPECT_FALSE(exists("chr1.bed"));
}

// --- Alleles as digits, dosages, refusals ---------------------------------------------------------

TEST_F(WriterTest, PedAllelesAsDigits) {
	DatasetWriterSettings X;
	X.B_out1234 = true;
	settings(X);
	auto X_io = family();
	exportPED(X_io.get());
	// A, G and T become 1, 3 and 4, so "G T" is "3 4". The "0 0" of a missing genotype is left as
	// it is.
	EXPECT_EQ(output("ped")[0], "F1 f 0 0 1 1  1 1  3 4  4 4  3 3  0 0  3 1");
	// Sample f has two copies of allele 1 at v1, so the character without a digit is met at the
	// first genotype.
	X_io->Xa_vrt[0].C_al1 = 'N';
	EXPECT_EXIT(exportPED(X_io.get()), ExitedWithCode(1),
	            "Invalid character \\[N\\] found, this dataset can't be converted with --out1234!");
}

TEST_F(WriterTest, InvalidGenotypeCodesHalt) {
	auto X_io = family();
	// Row 1 is sample m and column 2 is variant v3, the names the messages must carry. PED, TPED
	// and LGEN share one message; BED reports the code alone, and RAW has its own wording with
	// "::" between the two IDs.
	X_io->Na_data[1][2] = 5;
	const std::string S_code130 = "Genotype data of \\[v3\\] for sample \\[F1:m\\] have invalid value \\[5\\]";
	EXPECT_EXIT(exportPED(X_io.get()), ExitedWithCode(1), S_code130);
	EXPECT_EXIT(exportTPED(X_io.get()), ExitedWithCode(1), S_code130);
	EXPECT_EXIT(exportLGEN(X_io.get()), ExitedWithCode(1), S_code130);
	EXPECT_EXIT(exportBED(X_io.get(), true), ExitedWithCode(1), "Invalid genotype \\[5\\] found");
	EXPECT_EXIT(exportRAW(X_io.get(), 0), ExitedWithCode(1),
	            "Invalid genotype \\[5\\] found in variant \\[v3\\] for sample \\[F1::m\\]");
	X_io->Na_data[1][2] = 1;
}

TEST_F(WriterTest, PhenotypeOnlyWarningOfTheFixedLayouts) {
	DatasetWriterSettings X;
	X.B_phenoOnly = true;
	settings(X);
	auto X_io = family();
	testing::internal::CaptureStderr();
	exportTPED(X_io.get());
	std::string S_log = testing::internal::GetCapturedStderr();
	// The warning speaks of a BED file whichever writer runs, so the function name in the log is
	// what tells them apart.
	EXPECT_NE(S_log.find("BED file does not support --outphenoonly, will be ignored"), std::string::npos);
	EXPECT_NE(S_log.find("exportTPED"), std::string::npos);
}

// Every writer starts the same way: the phenotype-only warning under its own
// name, then its OUTPUT line; a bad case/control text halts before any of
// its files exists.
TEST_F(WriterTest, EveryWriterWarnsThenOpensAndHaltsBeforeOpening) {
	const struct {
		const char* S_func;
		const char* S_file;
		// Plain function pointers suffice because the lambdas capture nothing; they only fix the
		// second argument of exportBED and exportBGEN. exportRAW is not in the table since it
		// carries out B_phenoOnly instead of warning about it.
		void (*F_write)(cIO*);
	} Xa_writer[] = {
	    {"exportPED", "ped", exportPED},
	    {"exportTPED", "tped", exportTPED},
	    {"exportLGEN", "lgen", exportLGEN},
	    {"exportBED", "bed", [](cIO* X) { exportBED(X, true); }},
	    {"exportGEN", "gen", exportGEN},
	    {"exportBGEN", "bgen", [](cIO* X) { exportBGEN(X, false); }},
	    {"exportBeagle", "bgl", exportBeagle},
	    {"exportMerlin", "dat", exportMerlin},
	};
	auto X_io = family();
	for (const auto& X_w : Xa_writer) {
		DatasetWriterSettings X;
		X.B_phenoOnly = true;
		settings(X);
		testing::internal::CaptureStderr();
		X_w.F_write(X_io.get());
		std::string S_log  = testing::internal::GetCapturedStderr();
		size_t      N_warn = S_log.find("BED file does not support --outphenoonly, will be ignored");
		size_t      N_out  = S_log.find("Final dataset is exported with");
		ASSERT_NE(N_warn, std::string::npos) << X_w.S_func;
		EXPECT_LT(N_warn, N_out) << X_w.S_func;
		EXPECT_NE(S_log.find(X_w.S_func), std::string::npos);
		// The successful export has just created this file. It must go first, or the existence
		// check after the halt would find it and say nothing about the halting run.
		std::remove(path(X_w.S_file).c_str());

		// A single text without a comma is refused by getOutCaCt. The export runs in a child
		// process, but a file it opened would remain on the shared disk, which is what the check
		// below looks for.
		X.B_outCaCt = true, X.S_outCaCt = "yes";
		settings(X);
		EXPECT_EXIT(X_w.F_write(X_io.get()), ExitedWithCode(1), "Parameter of --outcact") << X_w.S_func;
		EXPECT_FALSE(std::ifstream(path(X_w.S_file)).good()) << X_w.S_func;
	}
}

// Runs the writers on a dataset of dosages instead of genotypes. dosages() builds it from text
// rows and switches the writer settings to B_dosage for the rest of the test; pedGenotype() spells
// the expected allele pairs.
class DosageWriterTest : public WriterTest {
protected:
	// Three samples, the values of one variant per line (alleles A and G).
	std::unique_ptr<cDosageIO> dosages(const std::string& S_rows) {
		// The path is fixed, so a second call within a test overwrites the first file.
		std::string S_path = X_dir.path("d.dose");
		writeFile(S_path, "marker alleleA alleleB s1 s2 s3\n" + S_rows);
		// The program option is set as well as the writer setting, and before the reader is
		// constructed.
		setStr("dosage", OPT.S_dosage, S_path.c_str());
		std::unique_ptr<cDosageIO> X_io(new cDosageIO(S_path.c_str()));
		DatasetWriterSettings X;
		X.B_dosage = true;
		settings(X);
		return X_io;
	}
	// A genotype as the letters of its two alleles, allele 2 first in a heterozygote.
	std::string pedGenotype(const cIO& X_io, uint32_t v, int g) {
		std::string S_a, S_b;
		genotypeAlleles(X_io.Xa_vrt[v], g, true, false, S_a, S_b);
		return S_a + " " + S_b;
	}
};

TEST_F(DosageWriterTest, WritersTakeTheDosageRule) {
	auto X_io = dosages("r1 A G 0.49 0.5 1.5\nr2 A G 2.0 NA 0.9\n");
	ASSERT_EQ(X_io->N_variant, 2u);
	// There is no genotype matrix to fall back on: whatever the writers produce has to come from
	// the dosages.
	ASSERT_EQ(X_io->Na_data, nullptr);
	exportPED(X_io.get());
	auto Sa_ped = output("ped");
	ASSERT_EQ(Sa_ped.size(), 3u);
	// One row per sample, one column per variant, so the input lines are transposed: s1 has 0.49
	// and 2.0, giving 0 and 2; s2 has 0.5 and NA, giving 1 and -9; s3 has 1.5 and 0.9, giving 2
	// and 1.
	std::vector<std::vector<int>> Na_expect = {{0, 2}, {1, -9}, {2, 1}};
	for (uint32_t j = 0; j < 3; j++) {
		uint32_t r = (uint32_t)X_io->Xa_sample[j]->N_idx;
		// The last eight characters are the two genotypes: three for each pair such as "A G" and
		// two blanks between them.
		EXPECT_EQ(Sa_ped[j].substr(Sa_ped[j].size() - 8),
		          pedGenotype(*X_io, 0, Na_expect[r][0]) + "  " + pedGenotype(*X_io, 1, Na_expect[r][1]))
		    << j;
	}
	// Every writer that reads genotypes reads them the same way.
	exportBED(X_io.get(), true);
	auto X_back = readBack(path("bed"), cPlinkIO::PLINK_BED);
	for (uint32_t j = 0; j < 3; j++)
		for (uint32_t v = 0; v < 2; v++) {
			int g = Na_expect[X_io->Xa_sample[j]->N_idx][v];
			std::string S_a, S_b;
			genotypeAlleles(X_io->Xa_vrt[v], g, false, false, S_a, S_b);
			// The expected pair is put in alphabetical order, with "--" for missing, to match the
			// form that plinktext::letters returns.
			std::string S_pair = g == -9 ? "--" : S_a < S_b ? S_a + S_b : S_b + S_a;
			EXPECT_EQ(plinktext::letters(*X_back, j, v), S_pair);
		}
	exportLGEN(X_io.get());
	EXPECT_EQ(output("lgen").size(), 6u);
	// RAW: additive keeps the dosage, dominant and recessive take its genotype.
	exportRAW(X_io.get(), 1);
	auto Xa_raw = splitTable(text("raw"));
	for (uint32_t j = 0; j < 3; j++) {
		int r = X_io->Xa_sample[j]->N_idx;
		// Integer division gives the dominant coding: 0 becomes 0, while 1 and 2 both become 1.
		EXPECT_EQ(Xa_raw[j + 1][6], std::to_string((Na_expect[r][0] + 1) / 2));
		EXPECT_EQ(Xa_raw[j + 1][7], Na_expect[r][1] == -9 ? "NA" : std::to_string((Na_expect[r][1] + 1) / 2));
	}
	exportRAW(X_io.get(), 0);
	Xa_raw = splitTable(text("raw"));
	// The additive model writes 0.49 itself, not the genotype 0 it would round to.
	EXPECT_EQ(Xa_raw[1][6], "0.49");
	EXPECT_EXIT(exportRAW(X_io.get(), 3), ExitedWithCode(1), "--makemdr cannot be used to export non-genotype data!");
}

TEST_F(DosageWriterTest, DosageOutOfRangeHalts) {
	// The reader codes value x 10000 + 0.5 truncated: -0.1001 is held as -0.1.
	const std::pair<const char*, const char*> Xa_case[] = {{"-0.1001", "-0.1"}, {"2.1", "2.1"}};
	// For -0.1001 the sum is -1001 + 0.5 = -1000.5, which truncates towards zero to -1000, or
	// -0.1. For 2.1 it is 21000.5, truncated to 21000, so the value returns unchanged. Both lie
	// outside 0 to 2 and neither is the missing code.
	for (const auto& X : Xa_case) {
		auto X_io = dosages(std::string("r1 A G 1 ") + X.first + " 0\n");
		EXPECT_EXIT(exportPED(X_io.get()), ExitedWithCode(1),
		            "Dosage \\[r1\\] of sample \\[s2\\] have invalid value \\[" + escapeRegex(X.second) + "\\]");
		// The BED message gives the value alone, without variant or sample. The value is escaped
		// because the expected text is a regular expression, in which a bare dot would match any
		// character.
		EXPECT_EXIT(exportBED(X_io.get(), true), ExitedWithCode(1),
		            "Invalid genotype \\[" + escapeRegex(X.second) + "\\] found");
	}
}

} // namespace

}  // namespace TESSIR_TEST_FILE
