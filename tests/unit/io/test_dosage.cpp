// The dosage reader: both layouts, the alternative FAM file and its column
// mapping, value coding, load-time lists, the r^2 companion, the refusals,
// and the post-load pipeline on a dataset that holds only dosages.
#include "test_paths.h"
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "test_layer_settings.h"
#include "frame/common.h"
#include "io/dosage.h"
#include "frame/text.h"
#include "io/plink.h"
#include "test_plink_fixture.h"
#include "test_pool.h"

namespace TESSIR_TEST_FILE {

using namespace plinktest;
using ::testing::ExitedWithCode;

namespace {

std::string dosageFixture(const std::string& S_name) { return std::string(testDataDir()) + "/dosage/" + S_name; }

// Shared fixture. Options and dosage switches live in process-wide state, so they are reset around
// each test, and what a test writes goes into its own temporary folder.
class DosageTest : public ::testing::Test {
protected:
	void SetUp() override {
		resetOptions();
		// The output prefix is given both to OPT and to the layer settings, so code that reads it
		// from either place writes into the temporary folder.
		setStr("out", OPT.S_out, X_dir.path("r").c_str());
		X_layers.outputPrefix(X_dir.path("r"));
	}
	void TearDown() override {
		// The switches set with setDosageSettings outlast the reader they were set for. Without
		// this line the next test would load under the delimiter, skip or filter of the one
		// before.
		setDosageSettings(DosageSettings());
		OPT.resetForTesting();
	}
	cLayerSettingsScope X_layers;

public:
	// This helper and the ones below are public because the setup lambdas of DosageHalt call them
	// from outside the class, through a DosageTest reference.
	std::string write(const std::string& S_name, const std::string& S_text) {
		writeFile(X_dir.path(S_name), S_text);
		return X_dir.path(S_name);
	}
	// The reader as the frame builds it: --dosage names the file.
	std::unique_ptr<cDosageIO> load(const std::string& S_path) {
		setStr("dosage", OPT.S_dosage, S_path.c_str());
		return std::unique_ptr<cDosageIO>(new cDosageIO(S_path.c_str()));
	}
	// The text goes to d.dose on each call, so a second load in one test replaces the file of the
	// first. The fixed name is also what makes a d.r2 written by a test the r^2 companion of the
	// load.
	std::unique_ptr<cDosageIO> loadText(const std::string& S_text) { return load(write("d.dose", S_text)); }
	// Has to run before the load: the reader takes the FAM path from OPT while it is being built.
	void useFam(const std::string& S_text) { setStr("fam", OPT.S_fam, write("alt.fam", S_text).c_str()); }

	cTempDir X_dir;
};

// The values of a sample's row, or of a variant's column.
std::vector<float> rowOf(const cIO& X_io, uint32_t s) {
	// Ra_dosage holds one pointer per sample to N_variant consecutive floats, so a row can be
	// copied as a range, while a column has to be gathered sample by sample.
	return std::vector<float>(X_io.Ra_dosage[s], X_io.Ra_dosage[s] + X_io.N_variant);
}
std::vector<float> columnOf(const cIO& X_io, uint32_t v) {
	std::vector<float> Ra;
	for (uint32_t s = 0; s < X_io.N_sample; s++) Ra.push_back(X_io.Ra_dosage[s][v]);
	return Ra;
}
std::vector<std::string> iids(const cIO& X_io) {
	std::vector<std::string> Sa;
	for (const SampleRecord* Xp : X_io.Xa_sample) Sa.push_back(Xp->S_IID);
	return Sa;
}
// The value of the sample named S_iid at variant v.
float valueOf(const cIO& X_io, const std::string& S_iid, uint32_t v) {
	// Looking up by name keeps a check independent of the row order. The sample must be in the
	// dataset: a dropped one can still be in Xm_sample with N_idx -1, which is no valid row.
	return X_io.Ra_dosage[X_io.Xm_sample.at(S_iid).N_idx][v];
}

const std::string S_EXAMPLE = "marker alleleA alleleB s1 s2 s3\nrs1 A G 0.1 NA 1.9999\n";

// --- Layouts ---------------------------------------------------------------------------

TEST_F(DosageTest, BeagleExampleCountsAndRange) {
	::testing::internal::CaptureStderr();
	auto        X_io  = loadText(S_EXAMPLE);
	std::string S_err = ::testing::internal::GetCapturedStderr();

	EXPECT_STREQ(X_io->getType(), "io.dosage");
	EXPECT_EQ(X_io->N_kind, cDosageIO::KIND_BEAGLE);
	ASSERT_EQ(X_io->N_sample, 3u);
	EXPECT_EQ(X_io->N_sampleLine, 3u);
	EXPECT_EQ(iids(*X_io), std::vector<std::string>({"s1", "s2", "s3"}));
	// Without a FAM file a sample's FID is a copy of its IID, so three samples make three
	// families, and with no parents they are founders too.
	EXPECT_EQ(X_io->Xm_family.size(), 3u);
	EXPECT_EQ(X_io->N_founder, 3u);
	for (uint32_t s = 0; s < 3; s++) {
		const SampleRecord* Xp = X_io->Xa_sample[s];
		EXPECT_EQ(Xp->S_FID, Xp->S_IID);
		EXPECT_EQ(Xp->Xp_father, nullptr);
		EXPECT_EQ(Xp->Xp_mother, nullptr);
		EXPECT_EQ(Xp->N_sex, -9);
		EXPECT_EQ(X_io->Na_isFounder[s], 1);
		EXPECT_TRUE(isMissingValue(X_io->Ra_pheno[0][s]));
	}
	ASSERT_EQ(X_io->N_variant, 1u);
	const VariantRecord& X_v = X_io->Xa_vrt[0];
	EXPECT_STREQ(X_v.S_name, "rs1");
	EXPECT_EQ(X_v.C_al1, 'A');
	EXPECT_EQ(X_v.C_al2, 'G');
	EXPECT_EQ(X_v.N_chr, 0);
	EXPECT_EQ(X_v.N_pos, 0u);
	// A dosage dataset has no hard genotype matrix. Code that handles any cIO has to look at
	// Ra_dosage when Na_data is null.
	EXPECT_EQ(X_io->Na_data, nullptr);
	// Exact float comparison works because 0.1 is held as code 1000 and 1.9999 as code 19999, and
	// these turn back into the nearest floats. -9 stands for NA.
	EXPECT_EQ(columnOf(*X_io, 0), std::vector<float>({0.1f, -9.0f, 1.9999f}));
	EXPECT_EQ(X_v.N_missGeno, 1u);
	EXPECT_EQ(X_io->N_missGeno, 1u);
	EXPECT_EQ(X_io->Xa_sample[1]->N_missGeno, 1u);
	// Right after the load, -1 marks a sample with a missing value and 0 one without. A complete
	// sample gets 1 only in _finalize, as the sorting test below shows.
	EXPECT_EQ(X_io->Xa_sample[1]->B_fullGenoSample, -1);
	EXPECT_EQ(X_io->Xa_sample[0]->B_fullGenoSample, 0);
	EXPECT_EQ(X_io->B_fullGeno, 0);
	EXPECT_EQ(X_io->Na_sampFilter.size(), 3u);
	EXPECT_EQ(X_io->Na_vrtFilter.size(), 1u);
	EXPECT_NE(S_err.find("Dosage file [" + X_dir.path("d.dose") + "] seems BEAGLE dosage file"), std::string::npos);
	EXPECT_NE(S_err.find("[3] samples and [1] variants found in dosage data"), std::string::npos);
	// The NA takes no part in the range; otherwise the low end would be -9.
	EXPECT_NE(S_err.find("Range of dosage value : 0.1 ~ 1.9999\n"), std::string::npos);
	EXPECT_NE(S_err.find("Alternative FAM file is not assigned, sex-related option will be ignored"),
	          std::string::npos);
}

TEST_F(DosageTest, GzipCopyLoadsTheSame) {
	std::string S_plain = dosageFixture("beagle.dose"), S_gz = dosageFixture("beagle.dose.gz");
	auto        X_a = load(S_plain);
	auto        X_b = load(S_gz);
	ASSERT_EQ(X_a->N_sample, X_b->N_sample);
	ASSERT_EQ(X_a->N_variant, X_b->N_variant);
	EXPECT_EQ(iids(*X_a), iids(*X_b));
	EXPECT_EQ(X_a->N_missGeno, X_b->N_missGeno);
	for (uint32_t v = 0; v < X_a->N_variant; v++) {
		EXPECT_STREQ(X_a->Xa_vrt[v].S_name, X_b->Xa_vrt[v].S_name);
		EXPECT_EQ(X_a->Xa_vrt[v].C_al1, X_b->Xa_vrt[v].C_al1);
		EXPECT_EQ(X_a->Xa_vrt[v].C_al2, X_b->Xa_vrt[v].C_al2);
		EXPECT_EQ(X_a->Xa_vrt[v].N_missGeno, X_b->Xa_vrt[v].N_missGeno);
	}
	for (uint32_t s = 0; s < X_a->N_sample; s++) EXPECT_EQ(rowOf(*X_a, s), rowOf(*X_b, s));
}

// What PLINK 2 reads from the same file (tests/data/dosage/make_fixture.sh):
// missing dosages per sample and per variant, and each sample's dosage sum.
TEST_F(DosageTest, MissingCountsAndSumsAgreeWithPlink2) {
	auto X_io = load(dosageFixture("beagle.dose"));
	ASSERT_EQ(X_io->N_sample, 40u);
	ASSERT_EQ(X_io->N_variant, 60u);
	auto Xa_samp = splitTable(readFile(dosageFixture("plink2_samples.txt")));
	auto Xa_vrt  = splitTable(readFile(dosageFixture("plink2_variants.txt")));
	// Both reference tables start with a title row, hence 41 and 61 rows for 40 samples and 60
	// variants, and the loops below begin at 1.
	ASSERT_EQ(Xa_samp.size(), 41u);
	ASSERT_EQ(Xa_vrt.size(), 61u);
	uint32_t N_total = 0;
	for (size_t k = 1; k < Xa_samp.size(); k++) {
		// Samples are matched by name, but the variants further down by position: the dataset must
		// keep the variant order of the file.
		const SampleRecord& X_rec = X_io->Xm_sample.at(Xa_samp[k][0]);
		SCOPED_TRACE(X_rec.S_IID);
		double R_sum = 0.0;
		for (float R : rowOf(*X_io, X_rec.N_idx))
			if (R != -9.0f) R_sum += R;
		EXPECT_EQ(X_rec.N_missGeno, (uint32_t)std::stoul(Xa_samp[k][1]));
		// PLINK 2 keeps dosages in steps of 1/16384 and prints six digits.
		EXPECT_NEAR(R_sum, std::stod(Xa_samp[k][2]), 2.5e-3);
		N_total += X_rec.N_missGeno;
	}
	for (size_t k = 1; k < Xa_vrt.size(); k++) {
		EXPECT_STREQ(X_io->Xa_vrt[k - 1].S_name, Xa_vrt[k][0].c_str());
		EXPECT_EQ(X_io->Xa_vrt[k - 1].N_missGeno, (uint32_t)std::stoul(Xa_vrt[k][1]));
	}
	EXPECT_EQ(X_io->N_missGeno, N_total);
}

// A first header word other than "marker" selects the plain layout: samples start at the second
// field, and the alleles, which the file does not give, become the placeholders '0' and '1'.
TEST_F(DosageTest, PlainLayoutHasNoAlleleColumns) {
	auto X_io = loadText("id s1 s2\nv1 0 1.5\nv2 2 NA\n");
	EXPECT_EQ(X_io->N_kind, cDosageIO::KIND_PLAIN);
	ASSERT_EQ(X_io->N_variant, 2u);
	for (const VariantRecord& X_v : X_io->Xa_vrt) {
		EXPECT_EQ(X_v.C_al1, '0');
		EXPECT_EQ(X_v.C_al2, '1');
	}
	EXPECT_EQ(iids(*X_io), std::vector<std::string>({"s1", "s2"}));
	EXPECT_EQ(rowOf(*X_io, 0), std::vector<float>({0.0f, 2.0f}));
	EXPECT_EQ(rowOf(*X_io, 1), std::vector<float>({1.5f, -9.0f}));
}

TEST_F(DosageTest, MarkerInAnyCaseAndTheFirstCharacterOfEachAllele) {
	auto X_io = loadText("MaRkEr a1 a2 s1\nrs1 AT Cg 1\n");
	EXPECT_EQ(X_io->N_kind, cDosageIO::KIND_BEAGLE);
	EXPECT_EQ(X_io->Xa_vrt[0].C_al1, 'A');
	EXPECT_EQ(X_io->Xa_vrt[0].C_al2, 'C');
}

// If the carriage return stayed on the last field, the second sample would be named "s2\r" and its
// "NA\r" would be refused as non-numeric instead of read as missing.
TEST_F(DosageTest, CarriageReturnsEndLines) {
	auto X_io = loadText("marker a b s1 s2\r\nrs1 A G 1 NA\r\nrs2 C T 0.5 2\r\n");
	ASSERT_EQ(X_io->N_sample, 2u);
	EXPECT_EQ(X_io->Xa_sample[1]->S_IID, "s2");
	EXPECT_EQ(rowOf(*X_io, 1), std::vector<float>({-9.0f, 2.0f}));
}

TEST_F(DosageTest, NaInAnyLetterCaseIsMissing) {
	auto X_io = loadText("id s1 s2 s3 s4 s5\nv1 NA na Na nA 1\n");
	EXPECT_EQ(columnOf(*X_io, 0), std::vector<float>({-9.0f, -9.0f, -9.0f, -9.0f, 1.0f}));
	EXPECT_EQ(X_io->N_missGeno, 4u);
	EXPECT_EQ(X_io->Xa_vrt[0].N_missGeno, 4u);
}

TEST_F(DosageTest, HeaderWithoutDataLoadsNoVariant) {
	::testing::internal::CaptureStderr();
	auto        X_io  = loadText("marker a b s1 s2\n");
	std::string S_err = ::testing::internal::GetCapturedStderr();
	EXPECT_EQ(X_io->N_sample, 2u);
	EXPECT_EQ(X_io->N_variant, 0u);
	// With no variant there is no missing value, so the empty dataset counts as complete.
	EXPECT_EQ(X_io->B_fullGeno, 1);
	// These are the starting values of the minimum and maximum search, printed unchanged because
	// no value was read to narrow them.
	EXPECT_NE(S_err.find("Range of dosage value : 999999 ~ -999999\n"), std::string::npos);
}

TEST_F(DosageTest, EmptyLineEndsTheDataUnlessPassed) {
	const std::string S_text = "id s1\nv1 1\n\nv2 2\n";
	// By default the first empty line ends the data without a halt, so v2 is not loaded.
	EXPECT_EQ(loadText(S_text)->N_variant, 1u);
	OPT.B_passemptyline = 1;
	// The switch is held in OPT and in the layer settings; the test sets both so that they agree.
	X_layers.passEmptyLine(true);
	EXPECT_EQ(loadText(S_text)->N_variant, 2u);
}

TEST_F(DosageTest, LineLongerThanAMebibyteIsReadWhole) {
	const uint32_t N   = 150000; // about 1.2 MB per data line
	std::string    S_h = "id", S_v = "v1";
	for (uint32_t i = 0; i < N; i++) {
		S_h += " s" + std::to_string(i);
		S_v += i % 2 ? " 1.2345" : " 0.5000";
	}
	// Seven characters per value make 1,050,002 bytes, only just above the 1,048,576 of a
	// mebibyte. A smaller N or shorter values would no longer test a line beyond that size.
	ASSERT_GT(S_v.size(), (size_t)1 << 20);
	auto X_io = loadText(S_h + "\n" + S_v + "\n" + S_v + "\n");
	ASSERT_EQ(X_io->N_sample, N);
	ASSERT_EQ(X_io->N_variant, 2u);
	// Odd sample indices hold 1.2345 and even ones 0.5, so the last two columns show that the end
	// of the long line was neither cut nor shifted.
	EXPECT_EQ(X_io->Ra_dosage[N - 1][1], 1.2345f);
	EXPECT_EQ(X_io->Ra_dosage[N - 2][0], 0.5f);
}

// --- Value coding ----------------------------------------------------------------------

struct CodeCase {
	// R_back is what the stored code reads back as. It differs from R_value where the coding loses
	// digits or lands on the missing code.
	double  R_value;
	int16_t N_code;
	float   R_back;
};

TEST(DosageCoding, CodesAndValues) {
	// value x 10000 + 0.5, truncated toward zero: halves round up, so an exact
	// negative value moves 0.0001 toward zero, and the values that code to -1
	// read back as missing.
	const CodeCase Xa_case[] = {
	    {0.1, 1000, 0.1f},          {1.9999, 19999, 1.9999f},    {2.0, 20000, 2.0f},
	    {3.2767, 32767, 3.2767f},   {-3.2767, -32766, -3.2766f}, {0.00004, 0, 0.0f},
	    {0.00006, 1, 0.0001f},      {0.00014, 1, 0.0001f},       {-0.5, -4999, -0.4999f},
	    {-0.00004, 0, 0.0f},        {-0.0001, 0, 0.0f},          {-0.00016, -1, -9.0f},
	    {-0.0002, -1, -9.0f},       {-0.00026, -2, -0.0002f},    {-0.0003, -2, -0.0002f},
	};
	for (const CodeCase& X : Xa_case) {
		SCOPED_TRACE(X.R_value);
		// Worked through: 3.2767 gives 32767.5 and so 32767, the largest int16_t; -3.2767 gives
		// -32766.5 and so -32766; -0.00016 gives -1.1 and so -1, the missing code; -0.00026 gives
		// -2.1 and so -2, which is a value again.
		EXPECT_EQ(dosageCode(X.R_value), X.N_code);
		EXPECT_EQ(dosageFromCode(X.N_code), X.R_back);
	}
	EXPECT_EQ(dosageFromCode(DOSAGE_MISSING_CODE), -9.0f);
	// The coding cases above depend on this number: another missing code would change which small
	// negative values read back as missing.
	EXPECT_EQ(DOSAGE_MISSING_CODE, -1);
}

TEST(DosageCoding, NumbersOnly) {
	double R = 0.0;
	for (const char* S : {"1", "0.25", "-1.5", "+2", ".5", "1e-3", "2E0"}) EXPECT_TRUE(parseDosage(S, R)) << S;
	// A bare strtod would not do here: it accepts "nan", "inf" and "0x1", and for "0.5x" or "1e"
	// it returns the leading number. The whole token has to be a decimal number, with digits after
	// any exponent letter.
	for (const char* S : {"", "x", "0.5x", "1,5", "-", ".", "nan", "inf", "0x1", "e5", ".e5", "1e", "2e", "1e+", "1E-"})
		EXPECT_FALSE(parseDosage(S, R)) << S;
	ASSERT_TRUE(parseDosage("1e-3", R));
	EXPECT_EQ(R, 0.001);
}

// The bounds load; -0.0002 codes to the missing code and is counted missing,
// so the dataset is not marked complete while it holds a -9.
TEST_F(DosageTest, BoundsOfTheValueRangeAreAccepted) {
	::testing::internal::CaptureStderr();
	auto        X_io  = loadText("id s1 s2 s3\nv1 3.2767 -3.2767 -0.0002\nv2 1 1 1\n");
	std::string S_err = ::testing::internal::GetCapturedStderr();
	EXPECT_EQ(columnOf(*X_io, 0), std::vector<float>({3.2767f, -3.2766f, -9.0f}));
	EXPECT_EQ(X_io->N_missGeno, 1u);
	EXPECT_EQ(X_io->Xa_vrt[0].N_missGeno, 1u);
	EXPECT_EQ(X_io->Xa_vrt[1].N_missGeno, 0u);
	EXPECT_EQ(X_io->Xm_sample.at("s3").N_missGeno, 1u);
	EXPECT_EQ(X_io->B_fullGeno, 0);
	// The range is that of the values as read.
	EXPECT_NE(S_err.find("Range of dosage value : -3.2767 ~ 3.2767\n"), std::string::npos) << S_err;
}

// --- Alternative FAM file -----------------------------------------------------------------

TEST_F(DosageTest, FamInHeaderOrderTakesPedigreeAndPhenotype) {
	// The header names the samples in FAM order here, so rows, phenotypes and columns run in
	// parallel. Only c has parents, which leaves two founders.
	useFam("F1 p 0 0 1 1\nF1 m 0 0 2 1\nF1 c p m 2 2\n");
	::testing::internal::CaptureStderr();
	auto        X_io  = loadText("marker a b p m c\nrs1 A C 0 1 2\n");
	std::string S_err = ::testing::internal::GetCapturedStderr();
	EXPECT_NE(S_err.find("FAM have [3] samples but actual data have [3] matched samples,so # of samples now adjusted"),
	          std::string::npos);
	EXPECT_NE(S_err.find("3 samples found in FAM file (0 filtered)"), std::string::npos);
	EXPECT_EQ(S_err.find("sex-related option will be ignored"), std::string::npos);
	ASSERT_EQ(X_io->N_sample, 3u);
	EXPECT_EQ(iids(*X_io), std::vector<std::string>({"p", "m", "c"}));
	EXPECT_EQ(X_io->N_founder, 2u);
	const SampleRecord& X_c = X_io->Xm_sample.at("c");
	EXPECT_EQ(X_c.S_FID, "F1");
	EXPECT_EQ(X_c.N_sex, 2);
	// The parent pointer leads to the record inside Xm_sample itself, not to a copy, so a change
	// of the father's record is seen through his child.
	EXPECT_EQ(X_c.Xp_father, &X_io->Xm_sample.at("p"));
	// FAM phenotypes are kept as written: 1 and 2 are not recoded to 0 and 1 by the load.
	EXPECT_EQ(X_io->Ra_pheno[0][X_c.N_idx], 2.0);
	EXPECT_EQ(X_io->Ra_pheno[0][0], 1.0);
	EXPECT_EQ(columnOf(*X_io, 0), std::vector<float>({0.0f, 1.0f, 2.0f}));
}

// Each column belongs to the sample its header names, whatever the FAM order;
// FAM samples that the header lacks leave the dataset.
TEST_F(DosageTest, HeaderOrderOtherThanFamGivesEachSampleItsColumn) {
	useFam("F s3 0 0 1 1\nF s1 0 0 2 2\nG extra 0 0 1 1\nF s2 s3 s1 1 2\n");
	::testing::internal::CaptureStderr();
	// A column of a sample that the FAM file lacks (s9) is not read, as every
	// reader skips a sample that the dataset lacks.
	auto        X_io  = loadText("marker a b s1 s9 s2 s3\nrs1 A C 0.1 9 0.2 0.3\nrs2 A C 1.1 9 NA 1.3\n");
	std::string S_err = ::testing::internal::GetCapturedStderr();
	EXPECT_NE(S_err.find("FAM have [4] samples but actual data have [3] matched samples"), std::string::npos);
	EXPECT_NE(S_err.find("[1] columns of dosage file"), std::string::npos) << S_err;
	ASSERT_EQ(X_io->N_sample, 3u);
	// N_sampleLine counts the names in the header, s9 included, while N_sample counts the samples
	// that are kept.
	EXPECT_EQ(X_io->N_sampleLine, 4u);
	for (const char* S : {"s1", "s2", "s3"}) EXPECT_GE(X_io->Xm_sample.at(S).N_idx, 0) << S;
	// A FAM sample without a column keeps its record but gets no row. Code that walks Xm_sample
	// has to check for N_idx -1 before using it as an index.
	EXPECT_EQ(X_io->Xm_sample.at("extra").N_idx, -1);
	EXPECT_EQ(valueOf(*X_io, "s1", 0), 0.1f);
	EXPECT_EQ(valueOf(*X_io, "s2", 0), 0.2f);
	EXPECT_EQ(valueOf(*X_io, "s3", 0), 0.3f);
	EXPECT_EQ(valueOf(*X_io, "s1", 1), 1.1f);
	EXPECT_EQ(valueOf(*X_io, "s2", 1), -9.0f);
	EXPECT_EQ(valueOf(*X_io, "s3", 1), 1.3f);
	EXPECT_EQ(X_io->Xm_sample.at("s2").N_missGeno, 1u);
	EXPECT_EQ(X_io->Xm_sample.at("s1").N_missGeno, 0u);
	// Rows and phenotypes stay together.
	EXPECT_EQ(X_io->Ra_pheno[0][X_io->Xm_sample.at("s1").N_idx], 2.0);
	EXPECT_EQ(X_io->Ra_pheno[0][X_io->Xm_sample.at("s3").N_idx], 1.0);
	// The founders are s3 and s1. The sample "extra" has no parents either, but is not counted
	// because it left the dataset.
	EXPECT_EQ(X_io->N_founder, 2u);
}

TEST_F(DosageTest, FamPhenotypesMayBeContinuous) {
	// The fraction 0.37 cannot be a case or control code, so it makes the phenotype continuous,
	// and the value is kept as it is.
	useFam("a a 0 0 1 0.37\nb b 0 0 2 0\n");
	::testing::internal::CaptureStderr();
	auto        X_io  = loadText("id a b\nv 1 1\n");
	std::string S_err = ::testing::internal::GetCapturedStderr();
	EXPECT_EQ(X_io->Ba_contPheno[0], 1);
	EXPECT_EQ(X_io->Ra_pheno[0][0], 0.37);
	EXPECT_NE(S_err.find("This file could be coded 0/1 but not assumed that"), std::string::npos);
}

// --- Options ----------------------------------------------------------------------------

TEST_F(DosageTest, RemsampDropsAColumn) {
	setStr("remsamp", OPT.S_remsamp, "s2");
	// The column of a removed sample is not even read.
	auto X_io = loadText("marker a b s1 s2 s3\nrs1 A G 0.1 junk 1.9\nrs2 A G NA NA 0.5\n");
	ASSERT_EQ(X_io->N_sample, 2u);
	EXPECT_EQ(X_io->N_sampleLine, 3u);
	EXPECT_EQ(iids(*X_io), std::vector<std::string>({"s1", "s3"}));
	EXPECT_EQ(X_io->Xm_sample.at("s2").N_idx, -1);
	EXPECT_EQ(rowOf(*X_io, 0), std::vector<float>({0.1f, -9.0f}));
	EXPECT_EQ(rowOf(*X_io, 1), std::vector<float>({1.9f, 0.5f}));
	EXPECT_EQ(X_io->N_missGeno, 1u);
	// The line of rs2 has two NA, but only that of s1 counts: missing values of a removed sample
	// are left out of the counts.
	EXPECT_EQ(X_io->Xa_vrt[1].N_missGeno, 1u);
}

TEST_F(DosageTest, RemsampWithFamDropsTheNamedSample) {
	useFam("f s1 0 0 1 1\nf s2 0 0 1 1\nf s3 0 0 1 1\n");
	setStr("remsamp", OPT.S_remsamp, "s1");
	// The removed sample sits in the middle of the header and the FAM order differs from it, so
	// skipping its column must not shift the value of s2 behind it.
	auto X_io = loadText("id s3 s1 s2\nv 0.3 0.1 0.2\n");
	ASSERT_EQ(X_io->N_sample, 2u);
	EXPECT_EQ(X_io->Xm_sample.at("s1").N_idx, -1);
	EXPECT_EQ(valueOf(*X_io, "s2", 0), 0.2f);
	EXPECT_EQ(valueOf(*X_io, "s3", 0), 0.3f);
}

// Under --filmf a removed parent is erased from the samples: his column is
// read like a removed sample's, and nothing keeps hold of his record.
TEST_F(DosageTest, RemovedParentErasedUnderFilmfLeavesHisColumnUnread) {
	useFam("f p 0 0 1 1\nf m 0 0 2 1\nf c p m 2 2\n");
	setStr("remsamp", OPT.S_remsamp, "p");
	OPT.B_filmf = 1;
	auto X_io   = loadText("id c p m\nv 0.3 junk 0.2\n");
	ASSERT_EQ(X_io->N_sample, 2u);
	// Without --filmf a removed sample stays in Xm_sample with N_idx -1; here the record itself is
	// gone. The header name p then finds no sample, and the child's father pointer has to be
	// cleared or it would dangle.
	EXPECT_EQ(X_io->Xm_sample.count("p"), 0u);
	EXPECT_EQ(valueOf(*X_io, "m", 0), 0.2f);
	EXPECT_EQ(valueOf(*X_io, "c", 0), 0.3f);
	EXPECT_EQ(X_io->Xm_sample.at("c").Xp_father, nullptr);
}

TEST_F(DosageTest, VariantListsDropLines) {
	// The value "bad" would halt the load if it were parsed, so the loads below also show that a
	// dropped line is left by its name alone.
	const std::string S_text = "id s1\nv1 0.1\nv2 bad\nv3 0.3\n";
	setStr("remvariant", OPT.S_remvariant, "v2");
	auto X_rem = loadText(S_text);
	// N_variantLine counts the data lines of the file, dropped ones included; N_variant and the
	// filter array cover only those kept.
	EXPECT_EQ(X_rem->N_variantLine, 3u);
	ASSERT_EQ(X_rem->N_variant, 2u);
	EXPECT_STREQ(X_rem->Xa_vrt[1].S_name, "v3");
	EXPECT_EQ(rowOf(*X_rem, 0), std::vector<float>({0.1f, 0.3f}));
	EXPECT_EQ(X_rem->Na_vrtFilter.size(), 2u);

	// The options are cleared so that the --remvariant list does not act together with
	// --selvariant. The output prefix has to be set again after each reset.
	resetOptions();
	setStr("out", OPT.S_out, X_dir.path("r").c_str());
	setStr("selvariant", OPT.S_selvariant, "v3");
	auto X_sel = loadText(S_text);
	ASSERT_EQ(X_sel->N_variant, 1u);
	EXPECT_STREQ(X_sel->Xa_vrt[0].S_name, "v3");
	EXPECT_EQ(rowOf(*X_sel, 0), std::vector<float>({0.3f}));

	// Under --regex the names are patterns of the whole name, as for the
	// other readers.
	resetOptions();
	setStr("out", OPT.S_out, X_dir.path("r").c_str());
	// The pattern matches v1 and v3 but not v2, whose value could not be parsed.
	setStr("selvariant", OPT.S_selvariant, "v[13]");
	OPT.B_regex = true;
	auto X_re = loadText(S_text);
	ASSERT_EQ(X_re->N_variant, 2u);
	EXPECT_STREQ(X_re->Xa_vrt[0].S_name, "v1");
	EXPECT_STREQ(X_re->Xa_vrt[1].S_name, "v3");
}

TEST_F(DosageTest, ColumnOptionsWithoutFam) {
	// These options describe columns of a FAM file. With none given they leave the result alone:
	// the FID is still the IID and the three samples are founders.
	OPT.B_nofid = OPT.B_noparent = OPT.B_nosex = 1;
	auto X_io = loadText(S_EXAMPLE);
	ASSERT_EQ(X_io->N_sample, 3u);
	EXPECT_EQ(X_io->Xm_sample.at("s2").S_FID, "s2");
	EXPECT_EQ(X_io->N_founder, 3u);
}

TEST_F(DosageTest, SexFiltersAreReportedIgnoredWithoutFam) {
	OPT.B_filmale = OPT.B_filfemale = 1;
	::testing::internal::CaptureStderr();
	auto        X_io  = loadText(S_EXAMPLE);
	std::string S_err = ::testing::internal::GetCapturedStderr();
	EXPECT_NE(S_err.find("    --filmale ignored\n"), std::string::npos);
	EXPECT_NE(S_err.find("    --filfemale ignored\n"), std::string::npos);
	// Only the options that were set are reported as ignored, and --nosex was not among them.
	EXPECT_EQ(S_err.find("--nosex ignored"), std::string::npos);
	EXPECT_EQ(X_io->N_sample, 3u);
}

// --- BEAGLE r^2 --------------------------------------------------------------------------

TEST_F(DosageTest, R2FileBesideTheDosageFile) {
	write("d.r2", "rs1 0.91234567\nrs2 1\nrs1 0.5\n");
	// Only the path is used here: d.dose does not exist yet, and its name leads to d.r2.
	auto Xm = loadBeagleR2(X_dir.path("d.dose").c_str());
	ASSERT_EQ(Xm.size(), 2u);
	// r^2 is stored as an integer, value x 100000 truncated: 0.91234567 gives 91234.567 and so
	// 91234, where rounding would give 91235.
	EXPECT_EQ(Xm.at("rs1"), 91234); // the first value of a repeated name stays
	EXPECT_EQ(Xm.at("rs2"), 100000);
	// The second try drops two extensions: d.dose.gz -> d.r2.
	EXPECT_EQ(loadBeagleR2(X_dir.path("d.dose.gz").c_str()).size(), 2u);
	// A missing companion file gives an empty map and not a halt, since most dosage files load
	// without one in these tests.
	EXPECT_TRUE(loadBeagleR2(X_dir.path("other.dose").c_str()).empty());
	// A valid r^2 file does not disturb the load.
	EXPECT_EQ(loadText(S_EXAMPLE)->N_variant, 1u);
}

// --- Refusals -----------------------------------------------------------------------------

struct DosageHalt {
	// Becomes the suffix of the gtest name, so it has to be unique in the list and made of letters
	// and digits.
	const char*                      S_name;
	std::string                      S_dose;
	// Prepares further files or options before the load; null when the dosage text alone causes
	// the halt.
	std::function<void(DosageTest&)> X_setup;
	// Searched for in the error output. Brackets and carets of the message are escaped because
	// this is a regular expression.
	const char*                      S_regex;
};

class DosageHaltTest : public DosageTest, public ::testing::WithParamInterface<DosageHalt> {};

TEST_P(DosageHaltTest, Halts) {
	const DosageHalt& X_c = GetParam();
	if (X_c.X_setup) X_c.X_setup(*this);
	std::string S_path = write("d.dose", X_c.S_dose);
	// The setup and the dosage file are done in the parent process; only the load runs in the
	// child that EXPECT_EXIT starts, since a refusal ends the process with code 1.
	EXPECT_EXIT(load(S_path), ExitedWithCode(1), X_c.S_regex);
}

// Used for the doubled header name, which is refused with one message when a FAM file is given and
// with another when the header alone defines the samples.
const auto Y_FAM = [](DosageTest& X) { X.useFam("f s1 0 0 1 1\nf s2 0 0 1 1\n"); };

// Line numbers in the messages start at 1 with the header. 3.2768 would need code 32768, one too
// many for int16_t; -3.2768 would still fit as -32767 but is refused as well, so the limits apply
// to the value and are symmetric. In NamesNumberedWithinFamilies the header's "1" fits both f_1
// and g_1. BadR2Value fails on rs2, which the dosage file does not contain: the r^2 file is
// checked as a whole.
INSTANTIATE_TEST_SUITE_P(
    Refusals, DosageHaltTest,
    ::testing::Values(
        DosageHalt{"MinimacHeader", "id DOSE s2\nv 1 1\n", nullptr,
                   "seems minimac dosage file\n(.*\n)*.*Still not implemented for sample-wise"},
        DosageHalt{"MinimacBeagleLowerCase", "marker a b dose\nrs1 A G 1\n", nullptr,
                   "Still not implemented for sample-wise"},
        DosageHalt{"ValueAboveRange", "id s1 s2\nv1 1 1\nv2 0.5 3.2768\n", nullptr,
                   "Invalid dosage value found in variant \\[v2\\] at line 3"},
        DosageHalt{"ValueBelowRange", "id s1\nv1 -3.2768\n", nullptr,
                   "Invalid dosage value found in variant \\[v1\\] at line 2"},
        DosageHalt{"TooManyValues", "id s1 s2\nv1 1 1 1\n", nullptr,
                   "Variant \\[v1\\] at line \\[2\\] have more than \\[2\\] samples, which does not match with the # of "
                   "samples defined in header section"},
        DosageHalt{"TooFewValues", "marker a b s1 s2 s3\nrs1 A G 1 1\n", nullptr,
                   "Number of samples\\[2\\] for variant \\[rs1\\] at \\[2\\] line does not match with the # of "
                   "samples defined in header section"},
        DosageHalt{"NonNumericValue", "id s1 s2\nv1 1 1\nv2 0.5x 1\n", nullptr,
                   "Non-numeric dosage \\[0.5x\\] found in variant \\[v2\\] at line \\[3\\] of dosage file \\[.*d.dose\\]"},
        DosageHalt{"NamesNumberedWithinFamilies", "id 1 2\nv 1 1\n",
                   [](DosageTest& X) { X.useFam("f f_1 0 0 1 1\ng g_1 0 0 1 1\nf f_2 0 0 1 1\n"); },
                   "The header of the dosage file \\[.*d.dose\\] names samples by IIDs numbered within their "
                   "families.*gives \\[1\\], the IID of \\[2\\] samples"},
        DosageHalt{"SampleNamedTwiceWithFam", "id s1 s1\nv 1 1\n", Y_FAM,
                   "Sample \\[s1\\] is named more than once in the header of dosage file"},
        DosageHalt{"SampleNamedTwice", "id s1 s1\nv 1 1\n", nullptr, "duplicated record"},
        DosageHalt{"EmptyFile", "", nullptr, "Failed to read file, maybe the empty file\\?"},
        DosageHalt{"BeagleHeaderWithoutAlleleTitles", "marker a\n", nullptr,
                   "INVL_FILE_INCMPL.*\n.*\\[Dosage\\] file \\[.*d.dose\\] have incomplete data in line \\[1\\]"},
        DosageHalt{"BeagleLineWithoutAlleles", "marker a b s1\nrs1 A\n", nullptr,
                   "\\[Dosage\\] file \\[.*d.dose\\] have incomplete data in line \\[2\\]"},
        DosageHalt{"BadR2Value", "marker a b s1\nrs1 A G 1\n",
                   [](DosageTest& X) { X.write("d.r2", "rs1 0.9\nrs2 0.8x\n"); },
                   "Invalid BEAGLE r\\^2 format found at variant \\[rs2\\] from line \\[2\\]"},
        DosageHalt{"R2TrailingField", "marker a b s1\nrs1 A G 1\n",
                   [](DosageTest& X) { X.write("d.r2", "rs1 0.9 extra\n"); },
                   "Invalid BEAGLE r\\^2 format found at variant \\[rs1\\] from line \\[1\\]"},
        DosageHalt{"MissingFamFile", "id s1\nv 1\n",
                   [](DosageTest&) { setStr("fam", OPT.S_fam, "/nonexistent/alt.fam"); },
                   "Alternative FAM file"}),
    [](const ::testing::TestParamInfo<DosageHalt>& X) { return std::string(X.param.S_name); });

TEST_F(DosageTest, MissingDosageFileHalts) {
	// Kept out of the list above because DosageHaltTest writes a dosage file for each of its
	// cases.
	EXPECT_EXIT(load(X_dir.path("none.dose")), ExitedWithCode(1), "Failed to open \\[Dosage file\\]");
}

// --- Post-load pipeline --------------------------------------------------------------------

TEST_F(DosageTest, SortingKeepsValuesWithTheirSamplesAndCountsMissingAgain) {
	setStr("sortsample", OPT.S_sortsample, "desc");
	auto X_io = loadText("id a b c\nv1 0.1 NA 0.3\nv2 1.1 1.2 NA\n");
	// The load leaves the samples in file order; sorting happens in _finalize, which has to be
	// called explicitly.
	X_io->_finalize();
	EXPECT_EQ(iids(*X_io), std::vector<std::string>({"c", "b", "a"}));
	EXPECT_EQ(rowOf(*X_io, 0), std::vector<float>({0.3f, -9.0f}));
	EXPECT_EQ(rowOf(*X_io, 1), std::vector<float>({-9.0f, 1.2f}));
	EXPECT_EQ(rowOf(*X_io, 2), std::vector<float>({0.1f, 1.1f}));
	// The counts are made anew and not added to those of the load, which would give 4. The missing
	// values are b at v1 and c at v2.
	EXPECT_EQ(X_io->N_missGeno, 2u);
	EXPECT_EQ(X_io->Xa_vrt[0].N_missGeno, 1u);
	EXPECT_EQ(X_io->Xa_vrt[1].N_missGeno, 1u);
	EXPECT_EQ(X_io->Xm_sample.at("b").N_missGeno, 1u);
	EXPECT_EQ(X_io->Xm_sample.at("a").B_fullGenoSample, 1);
	EXPECT_EQ(X_io->B_fullGeno, 0);
}

TEST_F(DosageTest, NullifiedSampleIsMissingEverywhere) {
	setStr("nasamp", OPT.S_nasamp, "b");
	auto X_io = loadText("id a b\nv1 0.1 0.2\nv2 1.1 1.2\n");
	// The file itself has no missing value, so the flag is 1 after the load. It is _finalize that
	// blanks the row of b and has to take the flag back.
	ASSERT_EQ(X_io->B_fullGeno, 1);
	X_io->_finalize();
	EXPECT_EQ(rowOf(*X_io, 1), std::vector<float>({-9.0f, -9.0f}));
	EXPECT_EQ(X_io->N_missGeno, 2u);
	EXPECT_EQ(X_io->Xm_sample.at("b").N_missGeno, 2u);
	// No later step may take the dataset for one without missing values.
	EXPECT_EQ(X_io->B_fullGeno, 0);
}

TEST_F(DosageTest, FrequencyStepLeavesTheDosagesAlone) {
	setStr("freq", OPT.S_freq, "all");
	auto      X_io = loadText(S_EXAMPLE);
	cTestPool X_pool;
	// The pool has to be running while _finalize computes the frequencies, and is stopped only
	// after it returns.
	X_pool.start();
	X_io->_finalize();
	X_pool.stop();
	EXPECT_EQ(X_io->B_mafComputed, 1);
	// The two values read average about 1.05 of a possible 2, so allele 2 is slightly the more
	// frequent one. Still the alleles are not swapped, and the dosages keep counting the same
	// allele.
	EXPECT_EQ(X_io->Xa_maf[0].B_flipped, 0);
	EXPECT_EQ(columnOf(*X_io, 0), std::vector<float>({0.1f, -9.0f, 1.9999f}));
	EXPECT_TRUE(fs::exists(X_dir.path("r.all.maf")));
}

} // namespace

// The single-threaded allele ordering writes allele-2 counts into the dosage
// rows of a dosage dataset.
TEST_F(DosageTest, AlleleOrderingIntoTheDosageRows) {
	// The zeros only give the dataset its size and its rows; calcMAF overwrites them with counts.
	auto X_io = loadText("id s1 s2 s3 s4\nv1 0 0 0 0\nv2 0 0 0 0\nv3 0 0 0 0\nv4 0 0 0 0\n");
	ASSERT_EQ(X_io->N_sample, 4u);
	ASSERT_EQ(X_io->N_variant, 4u);
	// Pairs per sample (rows) and variant (columns); '0' is the missing character.
	const char* Sa_pairs[4][4] = {
		{"AA", "CG", "TT", "00"},
		{"AG", "GG", "TT", "0A"},
		{"GG", "CC", "T0", "AA"},
		{"AA", "GC", "TT", "AC"},
	};
	// Supplies the Na_rawGeno rows that the loop below fills and calcMAF reads.
	cRawAlleles X_raw(X_io.get());
	for (uint32_t s = 0; s < 4; s++)
		for (uint32_t v = 0; v < 4; v++)
			X_io->Na_rawGeno[s][v] = packAlleles((unsigned char)Sa_pairs[s][v][0], (unsigned char)Sa_pairs[s][v][1]);
	EXPECT_EQ(calcMAF(X_io.get(), '0'), 3u);
	// v1: A 5, G 3 -> allele 2 G.  v2: C 4, G 4, a tie -> allele 2 the one seen first (C).
	// v3: only T -> no allele 2, every count 0.  v4: A 3, C 1 -> allele 2 C.
	EXPECT_EQ(columnOf(*X_io, 0), std::vector<float>({0, 1, 2, 0}));
	// With C as allele 2 the pairs CG, GG, CC and GC give 1, 0, 2 and 1; the order of the letters
	// in a pair does not matter.
	EXPECT_EQ(columnOf(*X_io, 1), std::vector<float>({1, 0, 2, 1}));
	// A pair with one missing letter, here T0, is missing as a whole.
	EXPECT_EQ(columnOf(*X_io, 2), std::vector<float>({0, 0, -9, 0}));
	// The A of the pair 0A is not counted either, which is why v4 has only three A: two from AA
	// and one from AC.
	EXPECT_EQ(columnOf(*X_io, 3), std::vector<float>({-9, -9, 0, 1}));
	// A variant with a single allele gets the null character as allele 2, not the missing
	// character '0'.
	const char Ca_al[4][2] = {{'A', 'G'}, {'G', 'C'}, {'T', 0}, {'A', 'C'}};
	const uint32_t Na_miss[4] = {0, 0, 1, 2};
	for (uint32_t v = 0; v < 4; v++) {
		EXPECT_EQ(X_io->Xa_vrt[v].C_al1, Ca_al[v][0]) << v;
		EXPECT_EQ(X_io->Xa_vrt[v].C_al2, Ca_al[v][1]) << v;
		EXPECT_EQ(X_io->Xa_vrt[v].N_missGeno, Na_miss[v]) << v;
	}
	// A third allele halts naming the variant by its index.
	X_io->Na_rawGeno[2][1] = packAlleles('C', 'T');
	// The new pair CT brings a T into v2, which had C and G. The message gives the index from 0,
	// so v2 is [1], and each allele with its character code. The raw pairs are still in place
	// after the first call, so calcMAF can be run again.
	EXPECT_EXIT(calcMAF(X_io.get(), '0'), ExitedWithCode(1),
	            "Variant \\[1\\] have more than two \\[3\\] alleles! \\[ C\\(67\\) G\\(71\\) T\\(84\\) \\]");
}

TEST(DosageCoding, AlleleOrderingNeedsDosageRowsAndPairs) {
	cMetaIO X_io;
	X_io.N_sample  = 2;
	X_io.N_variant = 1;
	// Nothing is set yet, and the missing rows are reported first. Once rows are supplied below,
	// the allele pairs are the only thing still lacking.
	EXPECT_EXIT(calcMAF(&X_io, '0'), ExitedWithCode(1), "Dataset has no dosage rows for its \\[2\\] samples");
	float  Ra_row[2][1] = {{0}, {0}};
	float* Ra_rows[2]   = {Ra_row[0], Ra_row[1]};
	X_io.Ra_dosage      = Ra_rows;
	EXPECT_EXIT(calcMAF(&X_io, '0'), ExitedWithCode(1), "Dataset has no allele pairs to convert");
	X_io.Ra_dosage = nullptr; // not the dataset's to free
}

// --- Switches no option sets -----------------------------------------------------------

class DosageSwitchTest : public DosageTest {
protected:
	// Has no effect until it is passed to setDosageSettings. loadWith does that; a test that calls
	// loadText directly has to do it itself.
	DosageSettings X_set;
	// A load with the switches of X_set, its log captured into S_log.
	std::unique_ptr<cDosageIO> loadWith(const std::string& S_text) {
		// Tests of a refusal use loadText instead of this method: EXPECT_EXIT reads the error
		// output of the child process, and the capture here would divert it.
		setDosageSettings(X_set);
		::testing::internal::CaptureStderr();
		std::unique_ptr<cDosageIO> X_io = loadText(S_text);
		S_log                           = ::testing::internal::GetCapturedStderr();
		return X_io;
	}
	std::vector<std::string> names(const cIO& X_io) {
		std::vector<std::string> Sa;
		for (const VariantRecord& X : X_io.Xa_vrt) Sa.push_back(X.S_name);
		return Sa;
	}
	std::string S_log;
};

TEST_F(DosageSwitchTest, DelimiterCutsEveryLine) {
	X_set.C_delimiter = ',';
	// The blank before NA is deliberate: comma and blank together separate two fields once,
	// without an empty field between them.
	auto X_io         = loadWith("marker,a,b,s1,s2,s3\nrs1,A,G,0.5, NA,2\nrs2,C,T,1,1,0\n");
	EXPECT_NE(S_log.find("Data field delimiter is set to [,]\n"), std::string::npos) << S_log;
	ASSERT_EQ(X_io->N_sample, 3u);
	EXPECT_EQ(iids(*X_io), std::vector<std::string>({"s1", "s2", "s3"}));
	ASSERT_EQ(X_io->N_variant, 2u);
	EXPECT_EQ(X_io->Xa_vrt[1].C_al1, 'C');
	EXPECT_EQ(columnOf(*X_io, 0), std::vector<float>({0.5f, -9.0f, 2.0f}));
	EXPECT_EQ(columnOf(*X_io, 1), std::vector<float>({1.0f, 1.0f, 0.0f}));
	// Blanks still separate fields.
	EXPECT_EQ(loadWith("id s1,s2\nv1 1,0\n")->N_sample, 2u);
	// Without the switch the comma is part of a token.
	X_set.C_delimiter = '\0';
	// Here "s1,s2" is the name of one sample, so the single value on the line is the right number.
	EXPECT_EQ(loadWith("id s1,s2\nv1 1\n")->N_sample, 1u);
	EXPECT_EQ(S_log.find("Data field delimiter"), std::string::npos);
}

TEST_F(DosageSwitchTest, SkippedLinesFollowTheHeader) {
	X_set.N_skip = 2;
	// Unskipped, the two "##" lines would be taken for variants and halt on their fields.
	auto X_io    = loadWith("id s1 s2\n## one\n## two\nv1 1 0.5\nv2 0 2\n");
	EXPECT_EQ(names(*X_io), std::vector<std::string>({"v1", "v2"}));
	EXPECT_EQ(rowOf(*X_io, 1), std::vector<float>({0.5f, 2.0f}));
	// Messages give the line of the file.
	X_set.N_skip = 1;
	setDosageSettings(X_set);
	// The skipped line counts too: header 1, skipped 2, v1 3 and v2 4. The value 4 is above the
	// limit of 3.2767.
	EXPECT_EXIT(loadText("id s1\nskipped\nv1 1\nv2 4\n"), ExitedWithCode(1),
	            "Invalid dosage value found in variant \\[v2\\] at line 4");
	// A file that ends within the lines to skip.
	X_set.N_skip = 3;
	setDosageSettings(X_set);
	// Three lines are to be skipped but only two follow the header, so the file runs out before
	// the data begin.
	EXPECT_EXIT(loadText("id s1\nx\ny\n"), ExitedWithCode(1), "NULL_PEDCONTENTS.*\n.*PED file \\[.*d.dose\\] have no contents");
	// With --fam the data follow the header.
	useFam("f s1 0 0 1 1\n");
	// Five is more than the lines this file has, so a skip applied here would halt as above. That
	// v1 loads shows the switch is not used together with --fam.
	X_set.N_skip = 5;
	EXPECT_EQ(names(*loadWith("id s1\nv1 1\n")), std::vector<std::string>({"v1"}));
}

TEST_F(DosageSwitchTest, QualityFiltersOnTheR2Codes) {
	// r^2 codes: rs1 90000, rs2 30000, rs3 none (0).
	const std::string S_dose = "marker a b s1\nrs1 A G 1\nrs2 A G 1\nrs3 A G 1\n";
	write("d.r2", "rs1 0.9\nrs2 0.3\n");
	struct Case {
		bool                     B_inc, B_fil;
		RangeValue               X_range; // low inclusive, high inclusive, low, high
		std::vector<std::string> Sa_kept;
	};
	// --incqual style ranges keep what lies inside, --filqual style ranges drop it. In the fourth
	// case the open upper end leaves out rs2 at exactly 30000; in the sixth the open lower end
	// spares rs3, whose code is 0.
	const Case Xa_case[] = {
	    {false, false, {true, true, 0, 1}, {"rs1", "rs2", "rs3"}},
	    {true, false, {true, true, 50000, 100000}, {"rs1"}},
	    {true, false, {true, true, 0, 30000}, {"rs2", "rs3"}},
	    {true, false, {true, false, 0, 30000}, {"rs3"}},
	    {false, true, {true, true, 50000, 100000}, {"rs2", "rs3"}},
	    {false, true, {false, true, 0, 100000}, {"rs3"}},
	    {true, true, {true, true, 0, 50000}, {}}, // incqual keeps rs2 and rs3, filqual drops both
	};
	for (const Case& X : Xa_case) {
		SCOPED_TRACE(std::to_string(X.X_range.R_low) + "," + std::to_string(X.X_range.R_high));
		X_set           = DosageSettings();
		X_set.B_incqual = X.B_inc;
		X_set.B_filqual = X.B_fil;
		// Both ranges are filled alike; B_incqual and B_filqual decide which of them is applied.
		X_set.X_incqual = X_set.X_filqual = X.X_range;
		auto X_io                         = loadWith(S_dose);
		EXPECT_EQ(names(*X_io), X.Sa_kept);
		// Filtered variants still count as lines read.
		EXPECT_EQ(X_io->N_variantLine, 3u);
	}
	// Without an r^2 file nothing is filtered.
	remove(X_dir.path("d.r2").c_str());
	X_set.B_filqual = false;
	X_set.B_incqual = true;
	// If a missing r^2 file were treated as codes of 0, this range would drop the three variants;
	// they have to stay.
	X_set.X_incqual = {true, true, 50000, 100000};
	EXPECT_EQ(loadWith(S_dose)->N_variant, 3u);
}

// Bins of 0.001 from the lowest value to the highest (0 ~ 0.0026: bins 0 to
// 0.003); each value goes to the bin of value x 1000 + 0.5 truncated, a
// missing value to none.
TEST_F(DosageSwitchTest, DistributionExportCountsEachSampleAndAll) {
	X_set.B_exportDist = true;
	auto X_io          = loadWith("id s1 s2\nv1 0 0.0014\nv2 0.0026 NA\nv3 0.0004 0.0016\n");
	// The first line lists the bins, then one row follows per sample as FID:IID. For s1 the values
	// 0, 0.0026 and 0.0004 give 0.5, 3.1 and 0.9 and so bins 0, 3 and 0; for s2 the values 0.0014
	// and 0.0016 give 1.9 and 2.1 and so bins 1 and 2.
	EXPECT_EQ(readFile(X_dir.path("r.sample.dist.dsg")), "0\t0.001\t0.002\t0.003\n"
	                                                      "s1:s1\t2\t0\t0\t1\n"
	                                                      "s2:s2\t0\t1\t1\t0\n");
	EXPECT_EQ(readFile(X_dir.path("r.entire.dist.dsg")), "0\t2\n0.001\t1\n0.002\t1\n0.003\t1\n");
	for (const char* S : {"Dosage distribution info will be exported to\n",
	                      "that contains entire distribution\n", "that contains sample-wise distribution\n",
	                      "Sample-wise dosage value distribution is exported to [", "Dosage distribution has successfully calculated!\n",
	                      "Entire dosage value distribution is exported to ["})
		EXPECT_NE(S_log.find(S), std::string::npos) << S << "\n" << S_log;
	// A value coded missing (-0.0002) is left out; the range still starts at it.
	loadWith("id s1\nv1 -0.0002\nv2 0.001\n");
	// -0.0002 gives 0.3 and so bin 0, which therefore exists but stays empty; 0.001 gives 1.5 and
	// so bin 1.
	EXPECT_EQ(readFile(X_dir.path("r.sample.dist.dsg")), "0\t0.001\ns1:s1\t0\t1\n");
	// No value read: no bin.
	loadWith("id s1\n");
	// With no bins the title line is empty, but the sample still gets its row.
	EXPECT_EQ(readFile(X_dir.path("r.sample.dist.dsg")), "\ns1:s1\n");
	EXPECT_EQ(readFile(X_dir.path("r.entire.dist.dsg")), "");
	// Without the switch nothing is written.
	remove(X_dir.path("r.sample.dist.dsg").c_str());
	X_set.B_exportDist = false;
	loadWith("id s1\nv1 1\n");
	EXPECT_FALSE(fileExists(X_dir.path("r.sample.dist.dsg").c_str()));
}

}  // namespace TESSIR_TEST_FILE
