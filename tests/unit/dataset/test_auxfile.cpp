// BLUP, null-model estimate, variant-weight and variant-variable files read
// into small datasets built through the reader protocol.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "dev/memmgr.h"
#include "dataset/auxfile.h"
#include "test_dataset_fixture.h"

namespace TESSIR_TEST_FILE {

namespace {

// One variant as the tests give it to build(): only a chromosome number and a name. The number may
// lie outside the usual chromosomes, since tests pass 0, -1 and 99 to see how lookup and weights
// treat such variants.
struct VariantDef {
	int32_t     N_chr;
	std::string S_name;
};

// Kept samples in line order, one phenotype row per entry of Ra_pheno, the
// named phenotypes, and variants without genotypes.
void build(cTestIO& X_io, const std::vector<std::string>& Sa_line, const std::vector<std::vector<double>>& Ra_pheno,
           const std::vector<std::string>& Sa_phenoName, const std::vector<VariantDef>& Xa_def = {}) {
	X_io.N_sampleLine = X_io.N_sample = 0;
	X_io.lines(Sa_line);
	X_io._registMissingFounder();
	for (const VariantDef& X_def : Xa_def) {
		VariantRecord X_vrt;
		X_vrt.N_chr  = X_def.N_chr;
		// The caller's list of definitions is often a temporary that is gone once build() returns,
		// so the record must not keep a pointer into X_def.
		X_vrt.S_name = dupText(X_def.S_name.c_str());
		X_io.Xa_vrt.push_back(X_vrt);
	}
	X_io.N_variant = X_io.N_variantLine = (uint32_t)Xa_def.size();
	X_io._initMemories(true);
	// The old matrix is released with the old phenotype count, so this must come before N_pheno
	// takes the new one.
	deallocMatrix(X_io.Ra_pheno, X_io.N_pheno, true);
	X_io.N_pheno  = (uint32_t)Ra_pheno.size();
	// With no phenotype rows one row is still requested, so the allocation is not asked for an
	// empty matrix, while N_pheno itself stays 0.
	X_io.Ra_pheno = _sseMatrix(X_io.N_pheno ? X_io.N_pheno : 1, X_io.N_sample);
	// The index of a sample in the data is the number of its line, so column i of every phenotype
	// row belongs to entry i of Sa_line. Entries of the map without a line of their own (negative
	// N_line) are not given an index here.
	for (auto& X_pair : X_io.Xm_sample)
		if (X_pair.second.N_line >= 0) {
			SampleRecord& X_rec = X_pair.second;
			X_rec.N_idx         = X_rec.N_line;
		}
	// Sized before the loop below, which writes by index in the order of the map and not in line
	// order. The entries are pointers to the map's own records, so a later change of a record
	// through Xm_sample is seen through Xa_sample too.
	X_io.Xa_sample.resize(X_io.N_sample);
	for (auto& X_pair : X_io.Xm_sample)
		if (X_pair.second.N_idx >= 0) X_io.Xa_sample[(size_t)X_pair.second.N_idx] = &X_pair.second;
	// Each row must hold a value for every kept sample, as at() throws on a shorter one. The
	// values pass through fileValue() as if read from a file, which is how the tests write a
	// missing phenotype as -9.
	for (uint32_t p = 0; p < X_io.N_pheno; p++)
		for (uint32_t i = 0; i < X_io.N_sample; i++) X_io.Ra_pheno[p][i] = fileValue(Ra_pheno[p].at(i));
	// Names are added independently of the rows of Ra_pheno, so a test must pass as many names as
	// rows for the two to agree.
	for (const std::string& S_name : Sa_phenoName) {
		PhenotypeInfo X_info;
		X_info.S_name = S_name;
		X_io.Xa_phenoInfo.push_back(X_info);
	}
}

// The samples most tests share: index 0 is F1:P, index 1 is F1:M and index 2 is F2:A. Phenotype
// and covariate rows list their values in this order, and there are two families so that a sample
// can be named under the wrong one.
const std::vector<std::string> THREE = {"F1 P 0 0 1", "F1 M 0 0 2", "F2 A 0 0 2"};

// A plain substring search, so brackets in an expected log text are written as they are. The
// patterns given to EXPECT_EXIT are regular expressions instead and need their brackets escaped.
bool has(const std::string& S_log, const std::string& S_text) { return S_log.find(S_text) != std::string::npos; }

} // namespace

// Adds to the dataset fixture the writing of small input files under S_dir and the pointing of an
// option at them. Reusing a name within a test overwrites the earlier file, so a loader must run
// before the next file of that name is written.
class DatasetAuxTest : public DatasetTest {
protected:
	std::string write(const char* S_name, const std::string& S_text) {
		std::string S_path = S_dir + "/" + S_name;
		FILE*       H      = fopen(S_path.c_str(), "w");
		fputs(S_text.c_str(), H);
		fclose(H);
		return S_path;
	}
	// Writes the file and sets the option to its path in one step. S_opt and S_member must belong
	// to the same option; the member is taken by reference so that the new value reaches OPT
	// itself and not a copy of the pointer.
	void useFile(const char* S_opt, char*& S_member, const char* S_name, const std::string& S_text) {
		std::string S_path = write(S_name, S_text);
		setStrOption(S_opt, S_path.c_str(), S_member);
	}
};

// --- BLUP file ----------------------------------------------------------------------------

TEST_F(DatasetAuxTest, BlupSubtractsBothValuesAndRenamesPhenotypes) {
	cTestIO X_io;
	build(X_io, THREE, {{1.0, 2.0, 3.0}, {10.0, 20.0, 30.0}}, {"A", "B"});
	// Columns in another order than the phenotypes.
	useFile("blup", OPT.S_blup, "b.txt",
	        "FID IID BLUP_B PRED_B BLUP_A PRED_A\nF1 P 1 2 0.25 0.25\nF1 M 0 0 0.5 -1\nF2 A 3 -3 1 1\n");
	// The loader reports on stderr, so the capture must start before the call and be collected
	// before the log can be searched.
	testing::internal::CaptureStderr();
	X_io._loadBlup();
	std::string S_log = testing::internal::GetCapturedStderr();
	// Phenotype A takes its values from the last two columns: 1 - 0.25 - 0.25 = 0.5, then 2 - (-1)
	// - 0.5 = 2.5, then 3 - 1 - 1 = 1.
	EXPECT_DOUBLE_EQ(X_io.Ra_pheno[0][0], 0.5);
	EXPECT_DOUBLE_EQ(X_io.Ra_pheno[0][1], 2.5);
	EXPECT_DOUBLE_EQ(X_io.Ra_pheno[0][2], 1.0);
	// Phenotype B takes the first two value columns: 10 - 2 - 1 = 7, while 20 loses nothing and in
	// the third row 3 and -3 cancel, leaving 30.
	EXPECT_DOUBLE_EQ(X_io.Ra_pheno[1][0], 7.0);
	EXPECT_DOUBLE_EQ(X_io.Ra_pheno[1][1], 20.0);
	EXPECT_DOUBLE_EQ(X_io.Ra_pheno[1][2], 30.0);
	EXPECT_EQ(X_io.Xa_phenoInfo[0].S_name, "A-BLUP");
	EXPECT_EQ(X_io.Xa_phenoInfo[1].S_name, "B-BLUP");
	EXPECT_EQ(X_io.B_blupLoaded, 1);
	// A field here is a pair of BLUP and PRED columns, so the four value columns count as 2.
	EXPECT_TRUE(has(S_log, "2 fields were found in blup file"));
	EXPECT_TRUE(has(S_log, "3 samples were found at BLUP file"));
	EXPECT_TRUE(has(S_log, "BLUP for [2] phenotypes with [3] samples retrieved"));
}

TEST_F(DatasetAuxTest, BlupMissingSampleLosesPhenotypesUnlessOneIsMissing) {
	cTestIO X_io;
	build(X_io, THREE, {{1.0, -9.0, 3.0}}, {"A"});
	// Only F1:P has a line. F1:M has none either but its phenotype is already missing, so F2:A is
	// the one sample that loses a value, and the WARNING counts 1.
	useFile("blup", OPT.S_blup, "b.txt", "FID IID BLUP_A PRED_A\nF1 P 1 0\n");
	testing::internal::CaptureStderr();
	X_io._loadBlup();
	std::string S_log = testing::internal::GetCapturedStderr();
	// The one sample with a line is still adjusted: 1 - 1 - 0 = 0.
	EXPECT_DOUBLE_EQ(X_io.Ra_pheno[0][0], 0.0);
	EXPECT_TRUE(isMissingValue(X_io.Ra_pheno[0][1]));
	EXPECT_TRUE(isMissingValue(X_io.Ra_pheno[0][2]));
	EXPECT_TRUE(has(S_log, "Sample [F2:A] excluded from the subsequent analyses"));
	EXPECT_FALSE(has(S_log, "Sample [F1:M] excluded"));
	EXPECT_TRUE(has(S_log, "[WARNING] [1] samples with a phenotype and every covariate have no line in BLUP file ["));
	EXPECT_TRUE(has(S_log, "b.txt]: their phenotypes are taken as missing"));
	// The phenotypes as read, for the tests that read them: the sample left
	// out has none there either.
	ASSERT_EQ(X_io.Ra_phenoBeforeBlup.size(), 1u);
	ASSERT_EQ(X_io.Ra_phenoBeforeBlup[0].size(), 3u);
	// The saved copy keeps 1.0, the value before the subtraction, where Ra_pheno now holds 0.
	EXPECT_DOUBLE_EQ(X_io.Ra_phenoBeforeBlup[0][0], 1.0);
	EXPECT_TRUE(isMissingValue(X_io.Ra_phenoBeforeBlup[0][1]));
	EXPECT_TRUE(isMissingValue(X_io.Ra_phenoBeforeBlup[0][2]));
}

// The samples that the fit writing the file left out for a missing covariate
// lose their phenotypes too, but only those with every covariate are counted
// in the WARNING: the others are left out of the analyses anyway.
TEST_F(DatasetAuxTest, BlupWarningCountsOnlySamplesWithEveryCovariate) {
	cTestIO X_io;
	build(X_io, THREE, {{1.0, 2.0, 3.0}}, {"A"});
	// F2:A has no covariate C. Neither F1:M nor F2:A has a line in the file, so both lose their
	// phenotypes, but only F1:M has every covariate and is counted.
	setCovariates(X_io, {{0.5, 1.5, -9.0}}, {"C"});
	useFile("blup", OPT.S_blup, "b.txt", "#FIXED_EFFECTS\tintercept,C\nFID IID BLUP_A PRED_A\nF1 P 1 0\n");
	testing::internal::CaptureStderr();
	X_io._loadBlup();
	std::string S_log = testing::internal::GetCapturedStderr();
	EXPECT_DOUBLE_EQ(X_io.Ra_pheno[0][0], 0.0);
	EXPECT_TRUE(isMissingValue(X_io.Ra_pheno[0][1]));
	EXPECT_TRUE(isMissingValue(X_io.Ra_pheno[0][2]));
	EXPECT_TRUE(has(S_log, "[WARNING] [1] samples with a phenotype and every covariate have no line in BLUP file ["))
	    << S_log;
	// The first line of the file names the same fixed effects as the run, so the WARNING about an
	// unrecorded fit must stay away.
	EXPECT_FALSE(has(S_log, "does not record")) << S_log;
}

// The first line of the file records the fixed effects of its fit: those of
// the run are taken (the data lines counted after it), others are refused
// naming both, and a file without it is read with a WARNING.
TEST_F(DatasetAuxTest, BlupFixedEffectsMustBeThoseOfTheRun) {
	// Each case ends in one of three ways: a halt when S_halt is set, a load with a WARNING when
	// S_warn is set, or a load without any WARNING when both are null.
	struct RecordCase {
		const char* S_name;
		const char* S_first; // the file's first line, null: none
		const char* S_halt;  // null: loads
		const char* S_warn;  // null: no WARNING
	} Xa_case[] = {
	    {"same", "#FIXED_EFFECTS\tintercept,C", nullptr, nullptr},
	    {"none", nullptr, nullptr,
	     "does not record the fixed effects of its fit (a file of an earlier version): the run cannot check that it "
	     "was fitted with this run's [intercept,C]"},
	    {"fewer", "#FIXED_EFFECTS\tintercept",
	     "BLUP file \\[.*/b.txt\\] holds a fit of the fixed effects \\[intercept\\], but the null model of this run "
	     "has \\[intercept,C\\]",
	     nullptr},
	    {"other", "#FIXED_EFFECTS\tintercept,D", "holds a fit of the fixed effects \\[intercept,D\\]", nullptr},
	    {"malformed", "#FIXED_EFFECTS intercept C",
	     "Line 1 of BLUP file \\[.*/b.txt\\] must hold #FIXED_EFFECTS and the fixed effects of the fit", nullptr},
	};
	for (const RecordCase& X : Xa_case) {
		SCOPED_TRACE(X.S_name);
		// A dataset for each case, since a load subtracts from the phenotypes and renames them,
		// and a second load would start from the changed values.
		cTestIO X_io;
		build(X_io, THREE, {{1.0, 2.0, 3.0}}, {"A"});
		setCovariates(X_io, {{0.5, 1.5, 2.5}}, {"C"});
		std::string S_text = std::string(X.S_first ? X.S_first : "") + (X.S_first ? "\n" : "") +
		                     "FID IID BLUP_A PRED_A\nF1 P 1 0\nF1 M 0 1\nF2 A 0.5 0.5\n";
		useFile("blup", OPT.S_blup, "b.txt", S_text);
		if (X.S_halt) {
			// The load runs in a child process, which is the one that exits; the dataset of this
			// process stays as it was built, so there is nothing to check in it and the loop goes
			// on.
			EXPECT_EXIT(X_io._loadBlup(), ::testing::ExitedWithCode(1), X.S_halt);
			continue;
		}
		testing::internal::CaptureStderr();
		X_io._loadBlup();
		std::string S_log = testing::internal::GetCapturedStderr();
		// Compared as two truth values, so the test fails both when an expected WARNING is absent
		// and when an unexpected one appears.
		EXPECT_EQ(has(S_log, "WARNING"), X.S_warn != nullptr) << S_log;
		if (X.S_warn) { EXPECT_TRUE(has(S_log, X.S_warn)) << S_log; }
		EXPECT_TRUE(has(S_log, "BLUP for [1] phenotypes with [3] samples retrieved")) << S_log;
		// The file's values are chosen so that each residual equals the sample's index: 1 - 0 - 1
		// = 0, 2 - 1 - 0 = 1 and 3 - 0.5 - 0.5 = 2.
		for (uint32_t i = 0; i < 3; i++) EXPECT_DOUBLE_EQ(X_io.Ra_pheno[0][i], (double)i) << i;
	}
	// A line after the record names its line of the file.
	cTestIO X_io;
	build(X_io, THREE, {{1.0, 2.0, 3.0}}, {"A"});
	setCovariates(X_io, {{0.5, 1.5, 2.5}}, {"C"});
	useFile("blup", OPT.S_blup, "b.txt", "#FIXED_EFFECTS\tintercept,C\nFID IID BLUP_A PRED_A\nF1 P 1 0\nF1 M 1 x\n");
	EXPECT_EXIT(X_io._loadBlup(), ::testing::ExitedWithCode(1), "Invalid number \\[x\\] in line 4 of \\[.*/b.txt\\], column 4");
}

TEST_F(DatasetAuxTest, BlupSkipsSamplesOutsideTheDataset) {
	cTestIO X_io;
	build(X_io, THREE, {{1.0, 2.0, 3.0}}, {"A"});
	// A negative index marks a sample that is known but left out of the dataset. The map is keyed
	// by the IID alone, which is why a family that does not fit has to be checked apart from the
	// lookup.
	X_io.Xm_sample.at("M").N_idx = -1;
	// A sample that the dataset lacks is skipped, as every reader of samples skips it.
	useFile("blup", OPT.S_blup, "b.txt", "FID IID BLUP_A PRED_A\nF1 P 1 0\nF1 M 5 5\nF9 Q 7 7\nF2 A 1 1\n");
	testing::internal::CaptureStderr();
	X_io._loadBlup();
	const std::string S_log = testing::internal::GetCapturedStderr();
	EXPECT_DOUBLE_EQ(X_io.Ra_pheno[0][0], 0.0);
	EXPECT_DOUBLE_EQ(X_io.Ra_pheno[0][2], 1.0);
	// Only F9 Q is counted. F1 M is left out as well, but its name is known to the dataset.
	EXPECT_TRUE(has(S_log, "[1] lines of the BLUP file [" + std::string(OPT.S_blup) + "] name no sample of the dataset"))
	    << S_log;
	// One entry for each data line of the file, in file order: the index of its sample, or -1
	// where the line is skipped. P gives 0, M and Q give -1 and A gives 2.
	EXPECT_EQ(X_io.Na_blupSample, (std::vector<int32_t>{0, -1, -1, 2}));
}

// The BLUP file that --makeblup writes (every value with 17 digits) read
// back: each phenotype becomes the residual y - fixed fit - BLUP that the
// run that wrote it tested, to the last bit, in the order that run took.
TEST_F(DatasetAuxTest, BlupReadBackGivesTheResidualOfTheWritingRun) {
	const double Ra_y[]    = {-2.920992050670755, -1.192394042905726, 2.787797683854368};
	const double Ra_fixed[] = {2.02481449257876, -2.8139294911815, 2.4281759070734203};
	const double Ra_blup[] = {-0.4812919713439847, 0.7310544739578912, 0.13821500694864697};
	cTestIO      X_io;
	build(X_io, THREE, {{Ra_y[0], Ra_y[1], Ra_y[2]}}, {"A"});
	std::string S_text = "FID\tIID\tBLUP_A\tPRED_A\n";
	const char* Sa_id[] = {"F1\tP", "F1\tM", "F2\tA"};
	// Seventeen significant digits are enough for a double to be read back to the same bits; with
	// fewer, the exact comparison below could fail through the text alone.
	for (int i = 0; i < 3; i++) S_text += strFormat("%s\t%.17g\t%.17g\n", Sa_id[i], Ra_blup[i], Ra_fixed[i]);
	useFile("blup", OPT.S_blup, "b.txt", S_text);
	testing::internal::CaptureStderr();
	X_io._loadBlup();
	testing::internal::GetCapturedStderr();
	// EXPECT_EQ and not EXPECT_DOUBLE_EQ, which allows a few units in the last place and would
	// hide a changed order of subtraction. The fixed fit goes first and the BLUP second, although
	// the file lists the BLUP first.
	for (int i = 0; i < 3; i++) EXPECT_EQ(X_io.Ra_pheno[0][i], Ra_y[i] - Ra_fixed[i] - Ra_blup[i]) << i;
	// The values were chosen so that the other order of the sum gives other bits.
	EXPECT_NE(Ra_y[0] - Ra_fixed[0] - Ra_blup[0], Ra_y[0] - (Ra_blup[0] + Ra_fixed[0]));
}

// A parent that --filmf erased (his line excluded at load) is skipped like
// an excluded sample; named under another family, he halts as any sample
// does: under a family of the dataset too, which may have meant one of its own.
TEST_F(DatasetAuxTest, BlupSkipsAParentErasedUnderFilmf) {
	cTestIO X_io;
	build(X_io, THREE, {{1.0, 2.0, 3.0}}, {"A"});
	// The map of erased samples leads from an IID to the family it had, which is what lets the
	// loader tell a skipped line of F1 Q from a Q of some other family.
	X_io.Xm_erasedSample["Q"] = "F1";
	useFile("blup", OPT.S_blup, "b.txt", "FID IID BLUP_A PRED_A\nF1 P 1 0\nF1 Q 5 5\nF1 M 1 1\nF2 A 1 1\n");
	testing::internal::CaptureStderr();
	X_io._loadBlup();
	testing::internal::GetCapturedStderr();
	// The line of Q stands between those of P and M and must not shift them: 1 - 1 - 0 = 0, 2 - 1
	// - 1 = 0 and 3 - 1 - 1 = 1.
	EXPECT_DOUBLE_EQ(X_io.Ra_pheno[0][0], 0.0);
	EXPECT_DOUBLE_EQ(X_io.Ra_pheno[0][1], 0.0);
	EXPECT_DOUBLE_EQ(X_io.Ra_pheno[0][2], 1.0);
	// A second dataset, as the first is already loaded. It serves both halts below, because each
	// load runs in a child process and leaves it untouched here.
	cTestIO X_other;
	build(X_other, THREE, {{1.0, 2.0, 3.0}}, {"A"});
	X_other.Xm_erasedSample["Q"] = "F1";
	useFile("blup", OPT.S_blup, "b.txt", "FID IID BLUP_A PRED_A\nF9 Q 5 5\n");
	EXPECT_EXIT(X_other._loadBlup(), ::testing::ExitedWithCode(1), "Sample \\[F9::Q\\] registered \\[F1\\] family in data");
	// F9 above is no family of the dataset, but F2 is one, and so the message differs: the line
	// may have meant a sample of F2 that the dataset lacks.
	useFile("blup", OPT.S_blup, "b.txt", "FID IID BLUP_A PRED_A\nF2 Q 5 5\n");
	EXPECT_EXIT(X_other._loadBlup(), ::testing::ExitedWithCode(1),
	            "gives \\[F2::Q\\], but the family \\[F2\\] of the dataset has no sample \\[Q\\]: the line may name "
	            "the dataset's sample \\[F1::Q\\] of another family");
}

// A named input and the halt it must cause, shared by the BLUP, estimate and weight tests. S_text
// is the whole file, except in the FIXED_EFFECTS test, where it is only the content of that row.
// S_message is a regular expression that needs to match just a part of stderr.
struct BlupHaltCase {
	const char* S_name;
	const char* S_text;
	const char* S_message;
};

TEST_F(DatasetAuxTest, BlupFileFaultsHalt) {
	const BlupHaltCase Xa_case[] = {
		{"empty", "", "Can't read blup file header!"},
		{"one column", "FID\n", "Given blup file have less two columns in the first row"},
		{"no field", "FID IID\n", "Given blup file have no field"},
		{"bad ids", "FAM IID BLUP_A PRED_A\n", "First two columns of BLUP file should be 'FID' and 'IID'"},
		{"odd", "FID IID BLUP_A PRED_A BLUP_B\n", "# of BLUP fields\\[3\\] cannot be odd"},
		{"count", "FID IID BLUP_A PRED_A BLUP_B PRED_B BLUP_C PRED_C\n",
		 "# of fields\\[3\\] does not match with # of phenotypes\\[2\\]"},
		{"unmatched", "FID IID BLUP_A PRED_A BLUP_X PRED_X\n", "BLUP column \\[BLUP_X\\] failed to matching"},
		{"twice", "FID IID BLUP_A PRED_A BLUP_A PRED_A\n", "BLUP column \\[BLUP_A\\] failed to matching"},
		{"one token", "FID IID BLUP_A PRED_A BLUP_B PRED_B\nF1\n", "1 th line have insufficient data"},
		{"no values", "FID IID BLUP_A PRED_A BLUP_B PRED_B\nF1 P 1 1 1 1\nF1 M\n", "2 th line have no phenotype data"},
		{"prefixed", "FID IID BLUP_A PRED_A BLUP_B PRED_B\nF1 F1_P 1 1 1 1\n",
		 "\\[1\\] lines of the BLUP file \\[.*/b.txt\\] name samples by the IID with the family ID prefixed"},
		{"family", "FID IID BLUP_A PRED_A BLUP_B PRED_B\nF9 P 1 1 1 1\n", "Sample \\[F9::P\\] registered \\[F1\\] family"},
		{"a family that lacks the IID", "FID IID BLUP_A PRED_A BLUP_B PRED_B\nF2 P 1 1 1 1\n",
		 "gives \\[F2::P\\], but the family \\[F2\\] of the dataset has no sample \\[P\\]"},
		{"missing", "FID IID BLUP_A PRED_A BLUP_B PRED_B\nF2 A 1 1 1 1\n",
		 "BLUP for sample \\[A\\] assigned, but its phenotype \\[B\\] seems to NA"},
		{"short", "FID IID BLUP_A PRED_A BLUP_B PRED_B\nF1 P 1 1 1\n",
		 "Line 2 of BLUP file \\[.*/b.txt\\] holds fewer than the \\[4\\] values that its header names"},
		{"duplicate", "FID IID BLUP_A PRED_A BLUP_B PRED_B\nF1 P 1 1 1 1\nF1 P 1 1 1 1\n",
		 "Sample \\[F1::P\\] is listed more than once in BLUP file"},
	};
	for (const BlupHaltCase& X_case : Xa_case) {
		SCOPED_TRACE(X_case.S_name);
		cTestIO X_io;
		// The last sample, F2:A, has no value of B. The case "missing" depends on it: a BLUP given
		// for a phenotype that is not there must halt.
		build(X_io, THREE, {{1.0, 2.0, 3.0}, {1.0, 2.0, -9.0}}, {"A", "B"});
		useFile("blup", OPT.S_blup, "b.txt", X_case.S_text);
		EXPECT_EXIT(X_io._loadBlup(), ::testing::ExitedWithCode(1), X_case.S_message);
	}
}

// --- Null-model estimate file ---------------------------------------------------------------

// The row names of an estimate record with N_fixed fixed effects, in record order.
std::vector<std::string> estimateRows(int N_fixed) {
	// Eight rows come before the fixed effects and each effect adds two, so a record has 8 + 2 *
	// N_fixed rows: 10 for one effect and 12 for two. The result vectors in the tests are sized by
	// this, and beta_0 is at index 8.
	std::vector<std::string> Sa = {"sig2", "sig2g", "logL", "Var(sig2)", "Var(sig2g)", "h^2", "Var(h^2)", "Var(sig2+sig2g)"};
	for (int k = 0; k < N_fixed; k++) {
		Sa.push_back("beta_" + std::to_string(k));
		Sa.push_back("Var(beta_" + std::to_string(k) + ")");
	}
	return Sa;
}

// An estimate file whose columns are named Sa_col and whose rows are Sa_row
// in that order; row r of column c holds 10c + r + 1 (every variance positive).
std::string estimateText(const std::vector<std::string>& Sa_col, const std::vector<std::string>& Sa_row) {
	std::string S_text = "ESTNAME";
	for (const std::string& S : Sa_col) S_text += "\t" + S;
	S_text += "\nANYTHING AT ALL\n";
	for (size_t r = 0; r < Sa_row.size(); r++) {
		S_text += Sa_row[r];
		// The sum is an integer and is written without decimals, which the tests that replace the
		// text of one value rely on. From the eleventh row on, values repeat those of the next
		// column (row 10 of column 0 and row 0 of column 1 are both 11), but within a row the
		// columns always differ by 10.
		for (size_t c = 0; c < Sa_col.size(); c++) S_text += "\t" + std::to_string(10 * c + r + 1);
		S_text += "\n";
	}
	return S_text;
}

const std::vector<std::string> Y01 = {"Y0", "Y1"};

TEST_F(DatasetAuxTest, EstimatesFillOneVectorPerPhenotype) {
	std::string         S_path = write("e.txt", estimateText(Y01, estimateRows(2)));
	// Filled with -1, a value the file does not hold, so that an entry the loader leaves unwritten
	// is noticed. The caller provides the vectors, one for each phenotype, with room for every
	// row.
	std::vector<double> Ra_a(12, -1.0), Ra_b(12, -1.0);
	double*             Ra_est[2] = {Ra_a.data(), Ra_b.data()};
	loadEstimates(S_path.c_str(), Ra_est, Y01, fixedNames(2));
	for (int r = 0; r < 12; r++) {
		EXPECT_DOUBLE_EQ(Ra_a[r], r + 1);
		EXPECT_DOUBLE_EQ(Ra_b[r], 10 + r + 1);
	}
}

// Columns go to the phenotypes of their names and rows to the entries of
// their names, whatever order the file gives them in.
TEST_F(DatasetAuxTest, EstimatesAreMatchedByColumnAndRowNames) {
	std::vector<std::string> Sa_row = estimateRows(2);
	// Rows reversed and columns swapped at once. The row sig2 becomes file row 11, so Y1, now the
	// first column, gets 11 + 1 = 12 for it and Y0 gets 22.
	std::vector<std::string> Sa_shuffled(Sa_row.rbegin(), Sa_row.rend());
	std::string              S_path = write("e.txt", estimateText({"Y1", "Y0"}, Sa_shuffled));
	std::vector<double>      Ra_a(12, -1.0), Ra_b(12, -1.0);
	double*                  Ra_est[2] = {Ra_a.data(), Ra_b.data()};
	loadEstimates(S_path.c_str(), Ra_est, Y01, fixedNames(2));
	for (int r = 0; r < 12; r++) {
		int N_fileRow = 11 - r; // the file's rows are reversed
		EXPECT_DOUBLE_EQ(Ra_b[r], N_fileRow + 1) << Sa_row[r];
		EXPECT_DOUBLE_EQ(Ra_a[r], 10 + N_fileRow + 1) << Sa_row[r];
	}
}

TEST_F(DatasetAuxTest, EstimateFileFaultsHalt) {
	std::string S_rows;
	for (const std::string& S : estimateRows(1)) S_rows += S + "\t1\t1\n";
	const std::string S_twice = "ESTNAME\tY0\tY1\nM\tREML\tREML\n" + S_rows + "sig2g\t1\t1\n";
	const BlupHaltCase Xa_case[] = {
		{"empty", "", "Invalid poly.est, must start with 'ESTNAME'!"},
		{"first token", "estname\tY0\tY1\n", "Invalid poly.est, must start with 'ESTNAME'!"},
		{"few names", "ESTNAME\tY0\n", "Phenotype \\[Y1\\] has no column in line 1 of \\[.*/e.txt\\]"},
		{"unknown name", "ESTNAME\tY0\tNOSUCH\n", "Column \\[NOSUCH\\] in line 1 of \\[.*/e.txt\\] names no phenotype"},
		{"name twice", "ESTNAME\tY0\tY0\tY1\n", "Phenotype \\[Y0\\] has two columns in line 1 of \\[.*/e.txt\\]"},
		{"few values", "ESTNAME\tY0\tY1\nM\tREML\tREML\nsig2\t1\n",
		 "Line 3 of \\[.*/e.txt\\] holds \\[1\\] values, but line 1 names \\[2\\] phenotypes"},
		{"many values", "ESTNAME\tY0\tY1\nM\tREML\tREML\nsig2\t1\t2\t3\n",
		 "Line 3 of \\[.*/e.txt\\] holds \\[3\\] values, but line 1 names \\[2\\] phenotypes"},
		{"unknown row", "ESTNAME\tY0\tY1\nM\tREML\tREML\nsigma\t1\t1\n",
		 "Line 3 of \\[.*/e.txt\\] holds the estimate \\[sigma\\], which a null model of \\[1\\] fixed effects"},
		{"row twice", S_twice.c_str(),
		 "Line 13 of \\[.*/e.txt\\] repeats the estimate \\[sig2g\\] of line 4"},
		{"missing row", "ESTNAME\tY0\tY1\nM\tREML\tREML\nsig2\t1\t1\n", "Estimate file \\[.*/e.txt\\] has no line for \\[sig2g\\]"},
	};
	for (const BlupHaltCase& X_case : Xa_case) {
		SCOPED_TRACE(X_case.S_name);
		std::string S_path = write("e.txt", X_case.S_text);
		// Ten entries for a record with one fixed effect. They need no starting values, since the
		// load runs in a child process and nothing is read from them here.
		double      Ra_a[10], Ra_b[10];
		double*     Ra_est[2] = {Ra_a, Ra_b};
		EXPECT_EXIT(loadEstimates(S_path.c_str(), Ra_est, Y01, fixedNames(1)), ::testing::ExitedWithCode(1), X_case.S_message);
	}
}

// The row FIXED_EFFECTS records the fit's fixed effects, per phenotype
// column: those of the run are taken (loadEstimates says the file records
// them), others are refused naming both; a file without the row (of an
// earlier version) loads and says it does not record them.
TEST_F(DatasetAuxTest, EstimatesRecordTheFixedEffectsOfTheirFit) {
	std::vector<std::string> Sa_row = estimateRows(2);
	std::string              S_body = estimateText(Y01, Sa_row);
	auto withRecord = [&](const std::string& S_record) {
		size_t N_at = S_body.find("\nsig2\t") + 1; // after ESTNAME and the method line
		return S_body.substr(0, N_at) + "FIXED_EFFECTS\t" + S_record + "\n" + S_body.substr(N_at);
	};
	std::vector<double> Ra_a(12, -1.0), Ra_b(12, -1.0);
	double*             Ra_est[2] = {Ra_a.data(), Ra_b.data()};
	EXPECT_TRUE(loadEstimates(write("e.txt", withRecord("intercept,C1\tintercept,C1")).c_str(), Ra_est, Y01, fixedNames(2)));
	// The last row of the second column is still 10 + 11 + 1 = 22: the additional row takes no
	// entry of the result and moves no other row.
	EXPECT_DOUBLE_EQ(Ra_b[11], 10 + 12);
	EXPECT_FALSE(loadEstimates(write("e.txt", S_body).c_str(), Ra_est, Y01, fixedNames(2)));
	// In the first case only the second column differs from the run, so checking the record of the
	// first phenotype alone would let it through.
	const BlupHaltCase Xa_case[] = {
		{"other covariate", "intercept,C1\tintercept,AGE",
		 "Estimate file \\[.*/e.txt\\] holds at line 3 a fit of the fixed effects \\[intercept,AGE\\], but the null "
		 "model of this run has \\[intercept,C1\\]"},
		{"no covariate", "intercept\tintercept", "holds at line 3 a fit of the fixed effects \\[intercept\\], but"},
		{"one column", "intercept,C1", "Line 3 of \\[.*/e.txt\\] holds \\[1\\] values, but line 1 names \\[2\\] phenotypes"},
	};
	for (const BlupHaltCase& X_case : Xa_case) {
		SCOPED_TRACE(X_case.S_name);
		std::string S_path = write("e.txt", withRecord(X_case.S_text));
		EXPECT_EXIT(loadEstimates(S_path.c_str(), Ra_est, Y01, fixedNames(2)), ::testing::ExitedWithCode(1),
		            X_case.S_message);
	}
}

TEST_F(DatasetAuxTest, EstimateRowsMustMatchTheFixedEffects) {
	std::vector<double> Ra_a(12);
	double*             Ra_est[1] = {Ra_a.data()};
	std::vector<std::string> Sa_few = estimateRows(2);
	// Takes away the last row, Var(beta_1), so beta_1 itself is present but its variance is not.
	Sa_few.pop_back();
	EXPECT_EXIT(loadEstimates(write("few.txt", estimateText({"Y0"}, Sa_few)).c_str(), Ra_est, {"Y0"}, fixedNames(2)),
	            ::testing::ExitedWithCode(1), "Estimate file \\[.*/few.txt\\] has no line for \\[Var\\(beta_1\\)\\]");
	EXPECT_EXIT(loadEstimates(write("many.txt", estimateText({"Y0"}, estimateRows(3))).c_str(), Ra_est, {"Y0"}, fixedNames(2)),
	            ::testing::ExitedWithCode(1),
	            "Line 15 of \\[.*/many.txt\\] holds the estimate \\[beta_2\\], which a null model of \\[2\\] fixed "
	            "effects does not have; maybe the covariates are different\\?");
	// A trailing line of blanks after the last row is no extra row.
	std::string S_blank = write("blank.txt", estimateText({"Y0"}, estimateRows(2)) + "   \n");
	loadEstimates(S_blank.c_str(), Ra_est, {"Y0"}, fixedNames(2));
	EXPECT_DOUBLE_EQ(Ra_a[11], 12.0);
}

// sig2 is a positive variance, sig2g one that is not negative; the
// log-likelihood may be "nan" (the program writes it so after a failed fit).
TEST_F(DatasetAuxTest, EstimatedVariancesMustBeVariances) {
	struct VarianceCase {
		const char* S_sig2;
		const char* S_sig2g;
		const char* S_halt; // null: loads
	};
	// The limit on sig2 depends on sig2g: 1e-300 halts next to 0.4 but loads next to 0. The check
	// therefore needs both values and cannot be made when the row sig2 alone has been read.
	const VarianceCase Xa_case[] = {
	    {"0", "0.4", "sig2 \\[0\\] of phenotype \\[Y0\\] in line 3 of \\[.*/v.txt\\] is not a positive variance"},
	    {"1e-300", "0.4", "sig2 \\[1e-300\\] of phenotype \\[Y0\\] in line 3 of \\[.*/v.txt\\] is not a positive variance"},
	    {"-0.5", "0.4", "sig2 \\[-0.5\\] of phenotype \\[Y0\\] in line 3 of \\[.*/v.txt\\] is not a positive variance"},
	    {"0.5", "-0.1", "sig2g \\[-0.1\\] of phenotype \\[Y0\\] in line 4 of \\[.*/v.txt\\] is not a variance"},
	    {"0.5", "0", nullptr},
	    {"1e-300", "0", nullptr}, // without a polygenic part the scale of sig2 does not matter
	    {"0.5", "0.4", nullptr},
	};
	for (const VarianceCase& X_case : Xa_case) {
		SCOPED_TRACE(std::string(X_case.S_sig2) + " " + X_case.S_sig2g);
		std::string S_text = "ESTNAME\tY0\nESTMETHOD\tREML\nsig2\t" + std::string(X_case.S_sig2) + "\nsig2g\t" +
		                     X_case.S_sig2g + "\nlogL\tnan\n";
		// Starts at 3, as sig2, sig2g and logL are already written above with the values of the
		// case.
		for (size_t r = 3; r < estimateRows(1).size(); r++) S_text += estimateRows(1)[r] + "\t1\n";
		std::string         S_path = write("v.txt", S_text);
		std::vector<double> Ra_a(10);
		double*             Ra_est[1] = {Ra_a.data()};
		if (X_case.S_halt) {
			EXPECT_EXIT(loadEstimates(S_path.c_str(), Ra_est, {"Y0"}, fixedNames(1)), ::testing::ExitedWithCode(1), X_case.S_halt);
			continue;
		}
		loadEstimates(S_path.c_str(), Ra_est, {"Y0"}, fixedNames(1));
		// Index 2 is logL. Its "nan" must reach the result as not-a-number and not be refused or
		// turned into 0.
		EXPECT_TRUE(std::isnan(Ra_a[2]));
	}
	// Only the log-likelihood may be "nan".
	std::string S_text = "ESTNAME\tY0\nESTMETHOD\tREML\nsig2\tnan\n";
	std::vector<double> Ra_a(10);
	double*             Ra_est[1] = {Ra_a.data()};
	EXPECT_EXIT(loadEstimates(write("n.txt", S_text).c_str(), Ra_est, {"Y0"}, fixedNames(1)), ::testing::ExitedWithCode(1),
	            "Non-finite number \\[nan\\] in line 3 of \\[.*/n.txt\\]");
}

// "NA", which the program writes for an estimate it could not compute, reads
// as not-a-number where nothing reads the value back (the log-likelihood, the
// variances and h^2); sig2, sig2g and the fixed effects must be numbers.
TEST_F(DatasetAuxTest, EstimatesWrittenNAReadBackWhereUnused) {
	std::vector<std::string> Sa_row = estimateRows(1);
	for (size_t r = 0; r < Sa_row.size(); r++) {
		SCOPED_TRACE(Sa_row[r]);
		std::string S_text = "ESTNAME\tY0\nESTMETHOD\tREML\n";
		// Each pass writes a complete record in which just row r is "NA", so whatever happens is
		// due to that one row.
		for (size_t k = 0; k < Sa_row.size(); k++) S_text += Sa_row[k] + "\t" + (k == r ? "NA" : "0.5") + "\n";
		std::string         S_path = write("na.txt", S_text);
		std::vector<double> Ra_a(Sa_row.size(), -1.0);
		double*             Ra_est[1] = {Ra_a.data()};
		// Rows 0 and 1 are sig2 and sig2g, and row 8 is beta_0, the single fixed effect here. Row
		// 9, the variance of beta_0, may be "NA" and loads.
		if (r < 2 || r == 8) {
			std::string S_halt = "Invalid number \\[NA\\] in line " + std::to_string(r + 3) + " of \\[.*/na.txt\\]";
			EXPECT_EXIT(loadEstimates(S_path.c_str(), Ra_est, {"Y0"}, fixedNames(1)), ::testing::ExitedWithCode(1), S_halt);
			continue;
		}
		loadEstimates(S_path.c_str(), Ra_est, {"Y0"}, fixedNames(1));
		// The remaining entries must still hold 0.5, so an "NA" changes its own entry only. The
		// value has an exact binary form and can be compared with EXPECT_EQ.
		for (size_t k = 0; k < Sa_row.size(); k++)
			if (k == r) EXPECT_TRUE(std::isnan(Ra_a[k]));
			else EXPECT_EQ(Ra_a[k], 0.5) << Sa_row[k];
	}
}

TEST_F(DatasetAuxTest, StandardDeviationFromEstimatesIsRootOfSig2) {
	cTestIO X_io;
	build(X_io, THREE, {{1.0, 2.0, 3.0}, {1.0, 2.0, 3.0}}, {"A", "B"});
	// No covariate: one fixed effect, 10 rows; sig2 is 4 and 9.
	std::string S_text = "ESTNAME\tB\tA\nESTMETHOD\tREML\tREML\nsig2\t9\t4\n";
	for (size_t r = 1; r < estimateRows(1).size(); r++) S_text += estimateRows(1)[r] + "\t1\t1\n";
	useFile("est", OPT.S_est, "e.txt", S_text);
	std::vector<double> Ra_sd;
	X_io._phenoSdFromEstimates(Ra_sd);
	ASSERT_EQ(Ra_sd.size(), 2u);
	EXPECT_DOUBLE_EQ(Ra_sd[0], 2.0);
	EXPECT_DOUBLE_EQ(Ra_sd[1], 3.0);
}

// --- Variant-weight file ------------------------------------------------------------------------

TEST_F(DatasetAuxTest, WeightsFollowTheVariantNames) {
	cTestIO X_io;
	build(X_io, THREE, {{1.0, 2.0, 3.0}}, {"A"}, {{1, "v1"}, {2, "v2"}, {1, "v3"}});
	// The lines are in another order than the variants. One has a further column, which is
	// ignored, and zz is no variant of the dataset, which is no error either, though it still
	// counts among the 4 lines reported.
	useFile("weight", OPT.S_weight, "w.txt", "v3 0.5 extra\nzz 9\nv1 2\nv2 -1.5e-1\n");
	testing::internal::CaptureStderr();
	X_io._loadVariantWeight();
	std::string S_log = testing::internal::GetCapturedStderr();
	ASSERT_NE(X_io.Ra_weight, nullptr);
	EXPECT_DOUBLE_EQ(X_io.Ra_weight[0], 2.0);
	EXPECT_DOUBLE_EQ(X_io.Ra_weight[1], -0.15);
	EXPECT_DOUBLE_EQ(X_io.Ra_weight[2], 0.5);
	EXPECT_TRUE(has(S_log, "4 lines retrieved from weight definition file"));
}

// The table that --makeweight writes is read by its header, in any column order.
TEST_F(DatasetAuxTest, WeightsAreReadFromTheExportedTableByItsHeader) {
	// The second table has WEIGHT before VARIANT and neither POS nor ALT, so the columns must be
	// found by name, and those two are not needed while the names are unique.
	const char* Sa_text[] = {"CHR\tVARIANT\tPOS\tALT\tWEIGHT\n1\tv3\t3\tA\t0.5\n1\tv1\t1\tA\t2\n2\tv2\t2\tC\t-0.15\n",
	                         "CHR WEIGHT VARIANT\n1 0.5 v3\n1 2 v1\n2 -0.15 v2\n"};
	for (const char* S_text : Sa_text) {
		cTestIO X_io;
		build(X_io, THREE, {{1.0, 2.0, 3.0}}, {"A"}, {{1, "v1"}, {2, "v2"}, {1, "v3"}});
		useFile("weight", OPT.S_weight, "w.txt", S_text);
		testing::internal::CaptureStderr();
		X_io._loadVariantWeight();
		std::string S_log = testing::internal::GetCapturedStderr();
		EXPECT_TRUE(has(S_log, "has a header: weights taken from its columns VARIANT and WEIGHT")) << S_log;
		EXPECT_DOUBLE_EQ(X_io.Ra_weight[0], 2.0);
		EXPECT_DOUBLE_EQ(X_io.Ra_weight[1], -0.15);
		EXPECT_DOUBLE_EQ(X_io.Ra_weight[2], 0.5);
	}
}

// Two variants of one name: the table --makeweight writes tells them apart by
// CHR, POS and ALT, in any line order; variants alike in every column take
// their lines in turn.  The two-column layout cannot, and says so.
TEST_F(DatasetAuxTest, WeightsOfVariantsSharingANameFollowTheirPlace) {
	// Four of the five variants are called dup. Indices 1 and 3 share chromosome and position and
	// differ only in the allele, index 4 differs in position, and index 2 has chromosome -1, which
	// the table writes as Un.
	auto X_shared = [](cTestIO& X_io) {
		build(X_io, THREE, {{1.0, 2.0, 3.0}}, {"A"}, {{1, "v1"}, {2, "dup"}, {-1, "dup"}, {2, "dup"}, {2, "dup"}});
		const uint32_t Na_pos[] = {100, 200, 300, 200, 400};
		const char     Ca_alt[] = {'A', 'G', 'G', 'T', 'T'};
		for (uint32_t v = 0; v < 5; v++) X_io.Xa_vrt[v].N_pos = Na_pos[v], X_io.Xa_vrt[v].C_al2 = Ca_alt[v];
	};
	cTestIO X_io;
	X_shared(X_io);
	useFile("weight", OPT.S_weight, "w.txt",
	        "CHR\tVARIANT\tPOS\tALT\tWEIGHT\n2\tdup\t400\tT\t5\nUn\tdup\t300\tG\t3\n1\tv1\t100\tA\t1\n"
	        "2\tdup\t200\tT\t4\n2\tdup\t200\tG\t2\n");
	testing::internal::CaptureStderr();
	X_io._loadVariantWeight();
	testing::internal::GetCapturedStderr();
	// Every line carries the index of its variant plus 1 as its weight, so the result reads 1 to 5
	// exactly when each line found its own variant, whatever the order of the lines.
	EXPECT_EQ(std::vector<double>(X_io.Ra_weight, X_io.Ra_weight + 5), std::vector<double>({1, 2, 3, 4, 5}));

	// Alike in every column: the lines in turn; a third line is one too many.
	cTestIO X_alike;
	build(X_alike, THREE, {{1.0, 2.0, 3.0}}, {"A"}, {{1, "dup"}, {1, "dup"}});
	// build() sets neither position nor allele, and such a variant matches 0 and <NA> in the
	// table. Both lines fit both variants, so the first takes 7 and the second 8.
	useFile("weight", OPT.S_weight, "w.txt", "CHR VARIANT POS ALT WEIGHT\n1 dup 0 <NA> 7\n1 dup 0 <NA> 8\n");
	testing::internal::CaptureStderr();
	X_alike._loadVariantWeight();
	testing::internal::GetCapturedStderr();
	EXPECT_EQ(std::vector<double>(X_alike.Ra_weight, X_alike.Ra_weight + 2), std::vector<double>({7, 8}));
	useFile("weight", OPT.S_weight, "w.txt",
	        "CHR VARIANT POS ALT WEIGHT\n1 dup 0 <NA> 7\n1 dup 0 <NA> 8\n1 dup 0 <NA> 9\n");
	EXPECT_EXIT(X_alike._loadVariantWeight(), ::testing::ExitedWithCode(1),
	            "gives \\[1\\] variants more than one weight: dup \\(lines 2 and 4\\)");

	cTestIO X_plain;
	X_shared(X_plain);
	// There are enough lines for all five variants, but a name alone leads to the first dup, at
	// index 1. Indices 2, 3 and 4 are left without a weight, which gives 3 of 5.
	useFile("weight", OPT.S_weight, "w.txt", "v1 1\ndup 2\ndup 3\ndup 4\ndup 5\n");
	EXPECT_EXIT(X_plain._loadVariantWeight(), ::testing::ExitedWithCode(1),
	            "has no weight for \\[3\\] of the \\[5\\] variants of the dataset: dup, dup, dup \\(a name that "
	            "several variants share weighs the first of them, unless the file is the table --makeweight writes, "
	            "whose CHR, POS and ALT tell them apart\\)");
}

TEST_F(DatasetAuxTest, WeightsAreNotReadWithoutTheOption) {
	cTestIO X_io;
	build(X_io, THREE, {{1.0, 2.0, 3.0}}, {"A"}, {{1, "v1"}});
	// The pointer stays null when no file is given, so null means that there are no weights, and
	// not that they are zero.
	X_io._loadVariantWeight();
	EXPECT_EQ(X_io.Ra_weight, nullptr);
}

TEST_F(DatasetAuxTest, WeightFileFaultsHalt) {
	// Several cases have at least as many lines as there are variants, so comparing counts would
	// not notice the fault; each variant has to be checked for having exactly one weight. An empty
	// line ends the reading, so v3 after it counts as absent.
	const BlupHaltCase Xa_case[] = {
		{"unmatched", "v1 1\nv2 1\nzz 1\n", "has no weight for \\[1\\] of the \\[3\\] variants of the dataset: v3\n"},
		{"no weight", "v1 1\nv2\n", "Invalid line formatting in line 2 of weight file"},
		{"stops at empty line", "v1 1\nv2 1\n\nv3 1\n", "has no weight for \\[1\\] of the \\[3\\] variants"},
		// As many lines as variants, but one variant named twice and one not at all.
		{"twice", "v1 1\nv2 1\nv1 2\n", "gives \\[1\\] variants more than one weight: v1 \\(lines 1 and 3\\); it has no "
		 "weight for \\[1\\] of the \\[3\\] variants of the dataset: v3"},
		{"twice, nothing missing", "v1 1\nv2 1\nv3 1\nv2 1\n", "w.txt\\] gives \\[1\\] variants more than one weight: "
		 "v2 \\(lines 2 and 4\\)\n"},
	};
	for (const BlupHaltCase& X_case : Xa_case) {
		SCOPED_TRACE(X_case.S_name);
		cTestIO X_io;
		build(X_io, THREE, {{1.0, 2.0, 3.0}}, {"A"}, {{1, "v1"}, {2, "v2"}, {1, "v3"}});
		useFile("weight", OPT.S_weight, "w.txt", X_case.S_text);
		EXPECT_EXIT(X_io._loadVariantWeight(), ::testing::ExitedWithCode(1), X_case.S_message);
	}
}

TEST_F(DatasetAuxTest, WeightFileWithEmptyLinePassedUnderPassEmptyLine) {
	cTestIO X_io;
	build(X_io, THREE, {{1.0, 2.0, 3.0}}, {"A"}, {{1, "v1"}, {2, "v2"}});
	// With this setting the empty line is passed over and not taken as the end of the file, so v2
	// after it is reached and the load completes.
	X_settings.passEmptyLine(true);
	useFile("weight", OPT.S_weight, "w.txt", "v1 1\n\nv2 3\n");
	testing::internal::CaptureStderr();
	X_io._loadVariantWeight();
	testing::internal::GetCapturedStderr();
	EXPECT_DOUBLE_EQ(X_io.Ra_weight[1], 3.0);
}

// A value that is not a number would otherwise read as 0 and silently change
// a phenotype, an estimate or a weight.
TEST_F(DatasetAuxTest, NonNumericValuesHaltNamingFileLineAndToken) {
	std::string S_est = estimateText({"A"}, estimateRows(1));
	// Row h^2 has index 5, so its value is 6 and its line is 8. There is a single column, so the
	// value stands between a tab and the line break, and the search finds that row alone.
	S_est.replace(S_est.find("\t6\n"), 3, "\t5x\n"); // h^2, line 8
	// S_text is a std::string here, and not a pointer as in BlupHaltCase, because the estimate
	// file is built at run time.
	const struct {
		const char* S_opt;
		const char* S_name;
		std::string S_text;
		const char* S_message;
	} Xa_case[] = {
		{"weight", "w.txt", "v1 1\nv2 abc\n", "Invalid number \\[abc\\] in line 2 of \\[.*/w.txt\\]"},
		{"weight", "w.txt", "v1 1\nv2 .\n", "Invalid number \\[.\\] in line 2 of"},
		{"blup", "b.txt", "FID IID BLUP_A PRED_A\nF1 P 0.5 1\nF1 M 0.1 x1\n", "Invalid number \\[x1\\] in line 3 of \\[.*/b.txt\\]"},
		{"est", "e.txt", S_est, "Invalid number \\[5x\\] in line 8 of \\[.*/e.txt\\]"},
	};
	for (const auto& X_case : Xa_case) {
		SCOPED_TRACE(X_case.S_message);
		cTestIO X_io;
		build(X_io, THREE, {{1.0, 2.0, 3.0}}, {"A"}, {{1, "v1"}, {2, "v2"}});
		std::string S_path = write(X_case.S_name, X_case.S_text);
		if (!strcmp(X_case.S_opt, "weight")) {
			setStrOption("weight", S_path.c_str(), OPT.S_weight);
			EXPECT_EXIT(X_io._loadVariantWeight(), ::testing::ExitedWithCode(1), X_case.S_message);
		} else if (!strcmp(X_case.S_opt, "blup")) {
			setStrOption("blup", S_path.c_str(), OPT.S_blup);
			EXPECT_EXIT(X_io._loadBlup(), ::testing::ExitedWithCode(1), X_case.S_message);
		} else {
			double  Ra_a[10];
			double* Ra_est[1] = {Ra_a};
			// The estimates are read through the function itself, without the option or the
			// dataset, so the phenotype and the fixed effects are named directly and Ra_a needs 10
			// entries.
			EXPECT_EXIT(loadEstimates(S_path.c_str(), Ra_est, {"A"}, {"intercept"}), ::testing::ExitedWithCode(1), X_case.S_message);
		}
	}
	// A non-finite estimate has no use: it halts like a text.
	std::string S_nan = estimateText({"A"}, estimateRows(1));
	S_nan.replace(S_nan.find("\t6\n"), 3, "\tnan\n");
	double  Ra_a[10];
	double* Ra_est[1] = {Ra_a};
	EXPECT_EXIT(loadEstimates(write("nan.txt", S_nan).c_str(), Ra_est, {"A"}, {"intercept"}), ::testing::ExitedWithCode(1),
	            "Non-finite number \\[nan\\] in line 8 of \\[.*/nan.txt\\]");
}

// --- Variant-variable files ---------------------------------------------------------------------

TEST_F(DatasetAuxTest, VariantLookupPrefersTheLowestSlotAndTheFirstVariant) {
	cTestIO X_io;
	// The name s is on chromosomes 2, 1 and 0 in that order, and t is twice on chromosome 1. The
	// chromosomes -1 and 99 of u and w must still have a slot.
	build(X_io, THREE, {{1.0, 2.0, 3.0}}, {"A"}, {{2, "s"}, {1, "s"}, {0, "s"}, {1, "t"}, {1, "t"}, {-1, "u"}, {99, "w"}});
	VariantSlots Xa_slot = buildVariantSlots(X_io);
	// Chromosome 0 has the lowest slot of the three, so s gives index 2 although two variants of
	// that name come before it. For t, both in one slot, the earlier index 3 wins.
	EXPECT_EQ(findVariantInSlots(Xa_slot, "s"), 2);
	EXPECT_EQ(findVariantInSlots(Xa_slot, "t"), 3);
	EXPECT_EQ(findVariantInSlots(Xa_slot, "u"), 5);
	EXPECT_EQ(findVariantInSlots(Xa_slot, "w"), 6);
	EXPECT_EQ(findVariantInSlots(Xa_slot, "nothere"), -1);
}

TEST_F(DatasetAuxTest, VariantVariableFilesAreCheckedAndLeaveTheDatasetAlone) {
	cTestIO X_io;
	build(X_io, THREE, {{1.0, 2.0, 3.0}}, {"A"}, {{1, "v1"}, {2, "v2"}});
	// The header names only the variables, not the column of variant names, so a data line has one
	// token more than the header. CLASS holds text, which is no error, and zz is no variant of the
	// dataset.
	std::string S_a = write("a.txt", "SCORE\tCLASS\nv1 1 x\nzz 2 y\nv2 3 z\n");
	std::string S_b = write("b.txt", "OTHER\nv2 4\n");
	setStrOption("variantvar", (S_a + "," + S_b).c_str(), OPT.S_variantvar);
	// The two required names come from different files and are asked for in the opposite order to
	// the files, so the headers of both must be gathered before the requirement is checked.
	X_io._loadVariantVar(std::vector<std::string>{"OTHER", "SCORE"});
	EXPECT_EQ(X_io.N_variant, 2u);
	EXPECT_DOUBLE_EQ(X_io.Ra_pheno[0][1], 2.0);
	EXPECT_STREQ(X_io.Xa_vrt[1].S_name, "v2");
}

TEST_F(DatasetAuxTest, VariantVariableFaultsHalt) {
	// None of these files has the variable NEED that the call requires. The first three cases
	// still expect another message, so a repeated or empty header must halt before the required
	// names are looked for.
	struct {
		const char* S_name;
		const char* S_first;
		const char* S_second;
		const char* S_message;
	} Xa_case[] = {
		{"across files", "SCORE\n", "X SCORE\n", "Header \\[SCORE\\] in variant variable file \\[.*b.txt\\] is duplicated!"},
		{"one header", "SCORE A SCORE\n", "X\n", "Header \\[SCORE\\] in variant variable file \\[.*a.txt\\] is duplicated!"},
		{"empty first line", "\nSCORE\n", "X\n", "Given variant variable file \\[.*a.txt\\] is invalid!"},
		{"required", "SCORE\n", "X\n", "Required variant variable \\[NEED\\] is not found!"},
	};
	for (const auto& X_case : Xa_case) {
		SCOPED_TRACE(X_case.S_name);
		cTestIO X_io;
		build(X_io, THREE, {{1.0, 2.0, 3.0}}, {"A"}, {{1, "v1"}});
		std::string S_a = write("a.txt", X_case.S_first);
		std::string S_b = write("b.txt", X_case.S_second);
		// Both paths go into one option value, joined by a comma, and the files are read in that
		// order: a name repeated across them is reported for the second file.
		setStrOption("variantvar", (S_a + "," + S_b).c_str(), OPT.S_variantvar);
		EXPECT_EXIT(X_io._loadVariantVar(std::vector<std::string>{"NEED"}), ::testing::ExitedWithCode(1), X_case.S_message);
	}
}

TEST_F(DatasetAuxTest, VariantVariableEmptyFirstLinePassedUnderPassEmptyLine) {
	cTestIO X_io;
	build(X_io, THREE, {{1.0, 2.0, 3.0}}, {"A"}, {{1, "v1"}});
	X_settings.passEmptyLine(true);
	// The header is the second line here. Without the setting above, the empty first line would
	// make the file invalid, as in the halting case of the test before.
	std::string S_a = write("a.txt", "\nSCORE\nv1 1\n");
	setStrOption("variantvar", S_a.c_str(), OPT.S_variantvar);
	X_io._loadVariantVar(std::vector<std::string>{"SCORE"});
	EXPECT_EQ(X_io.N_variant, 1u);
}

TEST_F(DatasetAuxTest, LinesLongerThanTheBufferStayWhole) {
	cTestIO X_io;
	build(X_io, THREE, {{1.0, 2.0, 3.0}}, {"A"}, {{1, "v1"}, {2, "v2"}});
	// The filler makes the first line longer than 5000 characters. If it were split, the rest
	// would be taken as a line of its own and the count of 2 lines below would not hold.
	useFile("weight", OPT.S_weight, "w.txt", "v1 1.5 " + std::string(5000, 'x') + "\nv2 2\n");
	testing::internal::CaptureStderr();
	X_io._loadVariantWeight();
	std::string S_log = testing::internal::GetCapturedStderr();
	EXPECT_TRUE(has(S_log, "2 lines retrieved from weight definition file"));
	EXPECT_DOUBLE_EQ(X_io.Ra_weight[0], 1.5);
	EXPECT_DOUBLE_EQ(X_io.Ra_weight[1], 2.0);
}

TEST_F(DatasetAuxTest, GzipBlupFileIsRead) {
	cTestIO X_io;
	build(X_io, THREE, {{1.0, 2.0, 3.0}}, {"A"});
	std::string S_path = write("b.txt", "FID IID BLUP_A PRED_A\nF1 P 1 0\nF1 M 1 0\nF2 A 1 1\n");
	// gzip replaces b.txt by b.txt.gz, and -f lets it overwrite one that is already there. The
	// quotes keep a path with blanks together. The test needs the gzip command on the machine and
	// stops here when it fails.
	ASSERT_EQ(system(("gzip -f '" + S_path + "'").c_str()), 0);
	setStrOption("blup", (S_path + ".gz").c_str(), OPT.S_blup);
	testing::internal::CaptureStderr();
	X_io._loadBlup();
	testing::internal::GetCapturedStderr();
	// The same arithmetic as for a plain file: 1 - 0 - 1 = 0 for the first sample and 3 - 1 - 1 =
	// 1 for the last.
	EXPECT_DOUBLE_EQ(X_io.Ra_pheno[0][0], 0.0);
	EXPECT_DOUBLE_EQ(X_io.Ra_pheno[0][2], 1.0);
}

}  // namespace TESSIR_TEST_FILE
