// The post-load pipeline on small datasets built through the reader protocol.
#include <gtest/gtest.h>

#include <cmath>

#include "torvel.h"
#include "dataset/sample_missing_rate.h"
#include "dev/memmgr.h"
#include "test_dataset_fixture.h"

namespace TESSIR_TEST_FILE {

namespace {

// A dataset as a reader leaves it: the sample lines, one genotype row per
// kept sample ('0', '1', '2', '.' missing) and the phenotype rows (one value
// per kept sample; 3 marks a phenotype continuous when any value is not a
// case/control code or -9).
void build(cTestIO& X_io, const std::vector<std::string>& Sa_line, const std::vector<std::string>& Sa_geno,
           const std::vector<std::vector<double>>& Ra_pheno, const std::vector<uint8_t>& Ba_cont = {}) {
	// Calls each step a reader would, in order. Lines come first because they create the sample
	// records, then parents without a line of their own are registered, then variants are added,
	// and only then is memory sized from the counts. Sa_geno and Ra_pheno have one entry per kept
	// sample, not per line, so a test that loses a sample while loading must leave its values out.
	X_io.N_sampleLine = X_io.N_sample = 0;
	X_io.lines(Sa_line);
	X_io._registMissingFounder();
	X_io.N_variant = Sa_geno.empty() ? 0 : (uint32_t)Sa_geno[0].size();
	for (uint32_t j = 0; j < X_io.N_variant; j++) {
		VariantRecord X_vrt;
		X_vrt.N_chr  = 1;
		X_vrt.N_pos  = 100 * (j + 1);
		X_vrt.S_name = dupText(("v" + std::to_string(j + 1)).c_str());
		X_io.Xa_vrt.push_back(X_vrt);
	}
	X_io.N_variantLine = X_io.N_variant;
	X_io._initMemories(false);
	// The arrays _initMemories leaves behind serve for a single phenotype. Any other number
	// replaces them, freeing with the old N_pheno before it is overwritten. With no phenotype the
	// flag array still gets one element.
	if (Ra_pheno.size() != 1) {
		deallocMatrix(X_io.Ra_pheno, X_io.N_pheno, true);
		delete[] X_io.Ba_contPheno;
		X_io.N_pheno      = (uint32_t)Ra_pheno.size();
		X_io.Ra_pheno     = _sseMatrix(X_io.N_pheno, X_io.N_sample);
		X_io.Ba_contPheno = new uint8_t[X_io.N_pheno ? X_io.N_pheno : 1]();
	}
	// Ba_cont may be shorter than the phenotype list, or empty, which leaves the remaining flags
	// as allocated. It must not be longer, since nothing here checks the index.
	for (size_t p = 0; p < Ba_cont.size(); p++) X_io.Ba_contPheno[p] = Ba_cont[p];

	// Xm_sample is looked up by IID, while the rows must follow the order of the input lines, so
	// the records are indexed again by line number. Parents registered without a line have a
	// negative N_line and stay out.
	std::map<int32_t, SampleRecord*> Xm_byLine;
	for (auto& X_pair : X_io.Xm_sample)
		if (X_pair.second.N_line >= 0) Xm_byLine[X_pair.second.N_line] = &X_pair.second;
	int32_t N_idx = 0;
	for (uint32_t k = 0; k < X_io.N_sampleLine; k++) {
		SampleRecord* Xp = Xm_byLine.at((int32_t)k);
		if (X_io.Na_sampFilter[k]) continue;
		Xp->N_idx = N_idx;
		X_io.Xa_sample.push_back(Xp);
		// A sample is a founder only when both parent pointers are null. In FOUR that makes P, M
		// and A founders, but not C.
		if (!Xp->Xp_father && !Xp->Xp_mother) {
			X_io.Na_isFounder[N_idx] = 1;
			X_io.N_founder++;
		}
		for (uint32_t p = 0; p < X_io.N_pheno; p++) X_io.Ra_pheno[p][N_idx] = fileValue(Ra_pheno[p].at(N_idx));
		for (uint32_t j = 0; j < X_io.N_variant; j++) {
			// The lookup by sample sits inside the variant loop, so an empty Sa_geno, which gives
			// no variants, is never indexed.
			char C = Sa_geno.at(N_idx)[j];
			if (C == '.') {
				// A missing genotype has to be recorded in four places that _finalize relies on
				// together: the cell, the dataset total, the variant's total and the sample's own
				// flag. The -1 in the flag is provisional, and _finalize turns it into 0.
				X_io.Na_data[N_idx][j] = -9;
				X_io.N_missGeno++;
				X_io.Xa_vrt[j].N_missGeno++;
				Xp->B_fullGenoSample = -1;
			} else
				X_io.Na_data[N_idx][j] = (int8_t)(C - '0');
		}
		N_idx++;
	}
	// Tests that want a sample or variant flagged set the flag after build returns, by sample
	// index rather than by line.
	X_io.resetFilters();
}

// A father, a mother and their child in F1, and an unrelated sample in F2. Kept in full they are
// samples 0 to 3 in this order, which is how the value rows and flag lists below are to be read.
const std::vector<std::string> FOUR = {"F1 P 0 0 1", "F1 M 0 0 2", "F1 C P M 1", "F2 A 0 0 2"};

// Runs _finalize with stderr captured, so it suits only datasets that pass. The halting tests call
// _finalize directly, because EXPECT_EXIT matches the stderr of its child process itself.
std::string finalizeLog(cIO& X_io) {
	testing::internal::CaptureStderr();
	X_io._finalize();
	return testing::internal::GetCapturedStderr();
}

// A plain substring search: brackets and dots in S_text are literal here, whereas the EXPECT_EXIT
// patterns are regexes and must escape them.
bool has(const std::string& S_log, const std::string& S_text) { return S_log.find(S_text) != std::string::npos; }

} // namespace

class DatasetFinalizeTest : public DatasetTest {};

// The case code becomes 1, the control code 0, and a missing value stays missing. The last row has
// a case code below the control code: with case 3 and control 4, the values 4, 3, 3 become 0, 1,
// 1.
TEST_F(DatasetFinalizeTest, RecodesDichotomousPhenotypes) {
	struct Case {
		int32_t             N_case, N_ctrl;
		std::vector<double> Ra_in, Ra_out;
	};
	const Case Xa_case[] = {
	    {2, 1, {2, 1, -9, 2}, {1, 0, -9, 1}},
	    {1, 0, {1, 0, -9, 0}, {1, 0, -9, 0}},
	    {3, 4, {4, 3, 3, -9}, {0, 1, 1, -9}},
	};
	for (const Case& X : Xa_case) {
		SCOPED_TRACE(X.N_case);
		OPT.N_phenoCase = X.N_case;
		OPT.N_phenoCtrl = X.N_ctrl;
		cTestIO X_io;
		build(X_io, FOUR, {"01", "11", "22", "00"}, {X.Ra_in});
		std::string S_log = finalizeLog(X_io);
		EXPECT_EQ(asFileValues(X_io.Ra_pheno[0], 4), X.Ra_out);
		// The rows give two different counts: the first and third have two cases and one control,
		// the second has one case and two controls.
		EXPECT_TRUE(has(S_log, "Binary phenotype [PHENOTYPE] have [2] cases, [1] controls, and [1] missings") ||
		            has(S_log, "Binary phenotype [PHENOTYPE] have [1] cases, [2] controls, and [1] missings"))
		    << S_log;
	}
}

// The values 2 and 1 are also the default case and control codes. On a dichotomous phenotype they
// would become 1 and 0, so their survival shows that the continuous flag turns recoding off.
TEST_F(DatasetFinalizeTest, ContinuousPhenotypeIsNotRecoded) {
	cTestIO X_io;
	build(X_io, FOUR, {"0", "1", "2", "0"}, {{2, 1, 3.5, -9}}, {1});
	std::string S_log = finalizeLog(X_io);
	EXPECT_EQ(X_io.Ra_pheno[0][0], 2.0);
	EXPECT_EQ(X_io.Ra_pheno[0][1], 1.0);
	EXPECT_TRUE(has(S_log, "Continuous phenotype [PHENOTYPE] have [1] missings"));
}

// No Ba_cont is given, so the phenotype is dichotomous, and 3 is neither the case code 2, the
// control code 1 nor missing.
TEST_F(DatasetFinalizeTest, InvalidDichotomousValueHalts) {
	cTestIO X_io;
	build(X_io, FOUR, {"0", "1", "2", "0"}, {{2, 1, 3, 2}});
	EXPECT_EXIT(X_io._finalize(), ::testing::ExitedWithCode(1), "Invalid phenotype value \\[3\\] found");
}

TEST_F(DatasetFinalizeTest, PhenotypeNames) {
	struct Case {
		size_t                   N_pheno;
		std::vector<std::string> Sa_name;
	};
	// A single phenotype gets the bare name, several are numbered from 1, and none gives an empty
	// list. The parenthesised vector below makes N_pheno copies of one row, so 0 takes build
	// through its branch without phenotypes.
	const Case Xa_case[] = {{1, {"PHENOTYPE"}}, {3, {"PHENOTYPE1", "PHENOTYPE2", "PHENOTYPE3"}}, {0, {}}};
	for (const Case& X : Xa_case) {
		cTestIO X_io;
		build(X_io, FOUR, {"0", "1", "2", "0"}, std::vector<std::vector<double>>(X.N_pheno, {1, 2, 1, 2}));
		finalizeLog(X_io);
		std::vector<std::string> Sa_name;
		for (const auto& X_info : X_io.Xa_phenoInfo) Sa_name.push_back(X_info.S_name);
		EXPECT_EQ(Sa_name, X.Sa_name);
	}
}

TEST_F(DatasetFinalizeTest, PhenotypeFiltersFlagSamples) {
	struct Case {
		int32_t*             Bp_opt;
		std::vector<uint8_t> Ba_cont;
		std::vector<uint8_t> Na_flag;
		const char*          S_warning; // the WARNING that the option changes nothing, or null
	};
	// Values: case, control, missing, 3.5 (continuous only).  On a
	// quantitative phenotype no sample is a case or a control.
	const char* S_quant = "changes nothing in this run: the phenotype is quantitative (it holds values other than "
	                      "the case code [2], the control code [1] and missing ones)";
	// Na_flag lists the flags the option alone should raise. Its last entry is replaced by 1
	// below, since sample 3 is flagged beforehand in every row.
	const Case Xa_case[] = {
	    {&OPT.B_filcase, {0}, {1, 0, 0, 0}, nullptr},
	    {&OPT.B_filcontrol, {0}, {0, 1, 0, 0}, nullptr},
	    {&OPT.B_filmispheno, {0}, {0, 0, 1, 0}, nullptr},
	    {&OPT.B_filmispheno, {1}, {0, 0, 1, 0}, nullptr},
	    {&OPT.B_filcase, {1}, {0, 0, 0, 0}, S_quant},
	    {&OPT.B_filcontrol, {1}, {0, 0, 0, 0}, S_quant},
	};
	for (const Case& X : Xa_case) {
		*X.Bp_opt = 1;
		{
			cTestIO X_io;
			// In the dichotomous rows sample 3 is a case, so --filcase would match it if it were
			// tested again.
			double  R_last = X.Ba_cont[0] ? 3.5 : 2.0;
			build(X_io, FOUR, {"0", "1", "2", "0"}, {{2, 1, -9, R_last}}, X.Ba_cont);
			// A sample flagged by its reader is not tested again.
			X_io.Na_sampFilter[3] = 1;
			X_io.N_sampRemove     = 1;
			std::vector<uint8_t> Na_expect = X.Na_flag;
			Na_expect[3]                   = 1;
			std::string S_log = finalizeLog(X_io);
			EXPECT_EQ(X_io.Na_sampFilter, Na_expect);
			// The counter must agree with the flags. For the first row these are 1, 0, 0, 1, so
			// N_sampRemove goes from the preset 1 to 2; counting sample 3 twice would give 3.
			uint32_t N_flag = 0;
			for (uint8_t B : Na_expect) N_flag += B;
			EXPECT_EQ(X_io.N_sampRemove, N_flag);
			EXPECT_EQ(has(S_log, "changes nothing"), X.S_warning != nullptr) << S_log;
			if (X.S_warning) {
				EXPECT_TRUE(has(S_log, X.S_warning)) << S_log;
			}
		}
		*X.Bp_opt = 0;
	}
}

// The genotyping-rate rule of the text readers, once they know the variants
// they keep: a variant they remove counts neither as a call nor as missing,
// and a sample flagged before is neither tested nor counted again.
TEST_F(DatasetFinalizeTest, GenotypingRateCountsTheKeptVariantsOnly) {
	struct Case {
		const char*          S_range;  // --filgind; null: the all-missing rule alone
		std::vector<uint8_t> Na_flag;  // P, M, C, A
	};
	// Over the kept v1, v2, v3 (v4 removed): P misses 1 of 3, M 2 of 3, C all
	// 3 (and v4's call does not save it), A none; A was flagged before.
	const Case Xa_case[] = {{nullptr, {0, 0, 1, 1}}, {">0.5", {0, 1, 1, 1}}, {">=0.3", {1, 1, 1, 1}}};
	// The missing rates are 1/3 for P, 2/3 for M and 1 for C. Above 0.5 flags M and C, and from
	// 0.3 upwards flags all three. The options are reset for each row so that the previous range
	// does not carry over.
	for (const Case& X : Xa_case) {
		SCOPED_TRACE(X.S_range ? X.S_range : "none");
		OPT.resetForTesting();
		if (X.S_range) setRangeOption("filgind", X.S_range, OPT.X_filgind);
		cTestIO X_io;
		build(X_io, FOUR, {"0.1.", "..1.", "...1", "1111"}, {{2, 1, 1, 1}});
		X_io.Na_vrtFilter[3]  = 1;
		X_io.Na_sampFilter[3] = 1;
		X_io.N_sampRemove     = 1;
		// The return value counts new flags only, so the sum stops before A, while N_sampRemove
		// also includes A's earlier flag.
		uint32_t N_expect = 0;
		for (size_t s = 0; s < 3; s++) N_expect += X.Na_flag[s];
		EXPECT_EQ(applyGenotypingRateOverKept(&X_io), N_expect);
		EXPECT_EQ(X_io.Na_sampFilter, X.Na_flag);
		EXPECT_EQ(X_io.N_sampRemove, N_expect + 1);
	}
	// The rule over every loaded variant: C misses 3 of 4.
	OPT.resetForTesting();
	// This form takes a sample index and its missing count from the caller. Out of four variants a
	// count of 3 gives 0.75, which is above 0.7, and a count of 2 gives 0.5, which is not. A
	// repeated call for a flagged sample returns false and leaves N_sampRemove alone.
	setRangeOption("filgind", ">0.7", OPT.X_filgind);
	cTestIO X_io;
	build(X_io, FOUR, {"0.1.", "..1.", "...1", "1111"}, {{2, 1, 1, 1}});
	EXPECT_FALSE(applyGenotypingRate(&X_io, 1, 3 - 1)) << "M: 2 of 4";
	EXPECT_TRUE(applyGenotypingRate(&X_io, 2, 3)) << "C: 3 of 4";
	EXPECT_FALSE(applyGenotypingRate(&X_io, 2, 3)) << "flagged once";
	EXPECT_EQ(X_io.N_sampRemove, 1u);
}

// Without a phenotype --filcase has nothing to filter, and says so.
TEST_F(DatasetFinalizeTest, CaseFilterWithoutPhenotypeWarns) {
	OPT.B_filcase = 1;
	cTestIO X_io;
	build(X_io, FOUR, {"0", "1", "2", "0"}, {});
	std::string S_log = finalizeLog(X_io);
	// The option is only reported as having no effect: the run goes on and all four samples stay.
	EXPECT_EQ(X_io.N_sample, 4u);
	EXPECT_TRUE(has(S_log, "Option [--filcase] changes nothing in this run: the dataset has no phenotype")) << S_log;
	OPT.B_filcase = 0;
}

// The frequencies come after the phenotype filters: a sample they remove is
// not counted (P, a founder and the only case).
TEST_F(DatasetFinalizeTest, FrequenciesCountOnlyTheSamplesKept) {
	OPT.B_filcase = 1;
	setStrOption("freq", "founder", OPT.S_freq);
	cTestIO X_io;
	build(X_io, FOUR, {"2", "1", "1", "0"}, {{2, 1, 1, 1}});
	std::string S_log = finalizeLog(X_io);
	EXPECT_EQ(X_io.N_sample, 3u);
	std::string S_maf = readText(out("founders.maf"));
	EXPECT_TRUE(has(S_maf, "\tv1\t")) << S_maf;
	// The founders left are M with genotype 1 and A with 0, so 1 allele of 4 gives 0.25. C is no
	// founder. Had P been counted with its genotype 2, the result would be 3 of 6, or 0.5.
	EXPECT_TRUE(has(S_maf, "\t0.25\t2\t1\t3\n")) << S_maf;
	OPT.B_filcase = 0;
}

TEST_F(DatasetFinalizeTest, OptionConflictsHalt) {
	struct Case {
		std::vector<const char*> Sa_assigned;
		int32_t*                 Bp_opt;
		size_t                   N_pheno;
		std::string              S_regex;
	};
	const Case Xa_case[] = {
	    {{"filsample", "incsample"}, nullptr, 1,
	     haltedWith("CANT_EXCL_OPT") + ".*\\[--filsample\\] option and \\[--incsample\\] option"},
	    {{}, &OPT.B_filcase, 2, haltedWith("CANT_OPT_W_SOMESTATE") + ".*--filcase/--filcontrol"},
	    {{}, &OPT.B_filcontrol, 3, haltedWith("CANT_OPT_W_SOMESTATE") + ".*multiple phenotype assignment"},
	};
	for (const Case& X : Xa_case) {
		// The whole block runs in the child process, so the options it sets never reach this
		// process or the next row.
		EXPECT_EXIT(
		    {
			    for (const char* S : X.Sa_assigned) markAssigned(S);
			    if (X.Bp_opt) *X.Bp_opt = 1;
			    cTestIO X_io;
			    build(X_io, FOUR, {"0", "1", "2", "0"}, std::vector<std::vector<double>>(X.N_pheno, {1, 2, 1, 2}));
			    X_io._finalize();
		    },
		    ::testing::ExitedWithCode(1), X.S_regex);
	}
}

TEST_F(DatasetFinalizeTest, SampleVariableCountMismatchHalts) {
	cTestIO X_io;
	// NAN is not equal to -9, so fileValue passes it through unchanged. It stands for a sample
	// that got no value from the alternative phenotype file, and the message names that sample, C,
	// before the count mismatch of 3 against 4.
	build(X_io, FOUR, {"0", "1", "2", "0"}, {{1, 2, NAN, 2}});
	X_io.N_sampVarSample = 3;
	EXPECT_EXIT(X_io._finalize(), ::testing::ExitedWithCode(1),
	            "Sample \\[F1::C\\] have incomplete phenotype data(.|\n)*# of samples in alternative phenotype "
	            "file\\[3\\] is not same with dataset\\[4\\]!");
}

TEST_F(DatasetFinalizeTest, InlineSampleListWithUnmatchedNameHalts) {
	setStrOption("remsamp", "A,Z", OPT.S_remsamp);
	cTestIO X_io;
	build(X_io, FOUR, {"0", "1", "2", "0"}, {{1, 2, 1, 2}});
	X_io.N_sampListMode     = LISTMODE_REMOVE;
	// The __LIST__ entry marks names given inline on the option rather than read from a file. An
	// entry at 2 was matched by a sample, one at 1 was not, so Z stops the run and the message
	// quotes the option text.
	X_io.Xm_sampList        = {{"__LIST__", 127}, {"A", 2}, {"Z", 1}};
	EXPECT_EXIT(X_io._finalize(), ::testing::ExitedWithCode(1),
	            "Sample filtering keyword \\[A,Z\\] looks invalid \\(stopped by \\[Z\\]\\)");
}

TEST_F(DatasetFinalizeTest, MatchedInlineSampleListWritesNoList) {
	cTestIO X_io;
	build(X_io, FOUR, {"0", "1", "2", "0"}, {{1, 2, 1, 2}});
	X_io.N_sampListMode = LISTMODE_SELECT;
	// The marker entry itself must not be taken for an unmatched name.
	X_io.Xm_sampList    = {{"__LIST__", 127}, {"A", 2}};
	finalizeLog(X_io);
	EXPECT_FALSE(fileThere(out("samplist.miss.lst")));
}

TEST_F(DatasetFinalizeTest, UnmatchedFileListEntriesAreListed) {
	cTestIO X_io;
	build(X_io, FOUR, {"0", "1", "2", "0"}, {{1, 2, 1, 2}});
	X_io.N_sampListMode = LISTMODE_REMOVE;
	// Without the __LIST__ marker the entries come from a file and their keys are "FID,IID".
	// Unmatched ones no longer halt the run: they are warned about and written with the comma
	// turned into a tab.
	X_io.Xm_sampList    = {{"F1,P", 2}, {"F9,Q", 1}, {"F9,R", 1}};
	std::string S_log   = finalizeLog(X_io);
	EXPECT_EQ(readText(out("samplist.miss.lst")), "FID\tIID\nF9\tQ\nF9\tR\n");
	EXPECT_TRUE(has(S_log, "Sample [F9,Q] listed in sample list, but not exists in dataset"));
	EXPECT_TRUE(has(S_log, "[2] samples from sample list are missing in dataset"));
	EXPECT_TRUE(has(S_log, "Samples in sample list but not in dataset are exported to [" + S_prefix +
	                           ".samplist.miss.lst]"));
}

TEST_F(DatasetFinalizeTest, SampleMissingnessFlagsAreSettled) {
	cTestIO X_io;
	build(X_io, FOUR, {"0.", "11", "..", "00"}, {{1, 2, 1, 2}});
	finalizeLog(X_io);
	std::vector<int> Na_flag;
	for (SampleRecord* Xp : X_io.Xa_sample) Na_flag.push_back(Xp->B_fullGenoSample);
	// P and C have missing genotypes and end at 0, even though P misses only one of two. M and A
	// are complete and end at 1.
	EXPECT_EQ(Na_flag, std::vector<int>({0, 1, 0, 1}));
}

TEST_F(DatasetFinalizeTest, InvalidSampleMissingnessHalts) {
	cTestIO X_io;
	build(X_io, FOUR, {"0", "1", "2", "0"}, {{1, 2, 1, 2}});
	// Overwrites the flag that build left with a value outside those it can have, which _finalize
	// must refuse rather than settle.
	X_io.Xa_sample[1]->B_fullGenoSample = 5;
	EXPECT_EXIT(X_io._finalize(), ::testing::ExitedWithCode(1), "Missingness of sample \\[F1:M\\] have invalid value \\[5\\]");
}

TEST_F(DatasetFinalizeTest, GenotypingRatesAndFullGenotypeFlag) {
	{
		cTestIO X_io;
		build(X_io, FOUR, {"0.", "11", "21", "00"}, {{1, 2, 1, 2}});
		// Four samples by two variants with one missing give 7 of 8 before the resize. Dropping C
		// takes away two called genotypes, leaving 5 of 6, so the rate falls although nothing new
		// is missing.
		X_io.Na_sampFilter[2] = 1;
		X_io.N_sampRemove     = 1;
		std::string S_log     = finalizeLog(X_io);
		EXPECT_TRUE(has(S_log, "Pre-resize genotyping rate : 87.50% [7/8]")) << S_log;
		// The flagged sample (no missing genotype) is gone after the resize.
		EXPECT_TRUE(has(S_log, "Total genotyping rate : 83.33% [5/6]")) << S_log;
		EXPECT_FALSE(has(S_log, "full genotypes"));
		EXPECT_EQ(X_io.B_fullGeno, 0);
	}
	cTestIO X_io;
	build(X_io, FOUR, {"01", "11", "21", "00"}, {{1, 2, 1, 2}});
	std::string S_log = finalizeLog(X_io);
	// Nothing flagged and no resize option: no resize.
	EXPECT_FALSE(has(S_log, "Pre-resize"));
	EXPECT_TRUE(has(S_log, "Total genotyping rate : 100.00% [8/8]"));
	EXPECT_TRUE(has(S_log, "This dataset have full genotypes, so analysis speed will be boosted!"));
	EXPECT_EQ(X_io.B_fullGeno, 1);
}

TEST_F(DatasetFinalizeTest, EmptyVariantSetWarnsBeforeTheResize) {
	cTestIO X_io;
	build(X_io, FOUR, {}, {{1, 2, 1, 2}});
	// A flagged sample calls for a resize, so this covers the path where genotypes are counted
	// while there are none.
	X_io.Na_sampFilter[0] = 1;
	X_io.N_sampRemove     = 1;
	std::string S_log     = finalizeLog(X_io);
	EXPECT_TRUE(has(S_log, "No variant found in the dataset"));
	EXPECT_TRUE(has(S_log, "No genotype detected"));
}

TEST_F(DatasetFinalizeTest, ResizeOptionsAloneAnnounceTheResize) {
	for (const char* S_opt :
	     {"sortvariant", "sortsample", "sortpos", "sortiid", "sampresize", "nasamp", "randnasamp"}) {
		SCOPED_TRACE(S_opt);
		// The reset clears the option marked in the previous pass, but also the species and output
		// prefix from SetUp, which is why both are set again before the dataset is built.
		OPT.resetForTesting();
		applySpecies(nullptr);
		OPT.S_out = (char*)S_prefix.c_str();
		markAssigned(S_opt);
		cTestIO X_io;
		build(X_io, FOUR, {"0", "1", "2", "0"}, {{1, 2, 1, 2}});
		EXPECT_TRUE(has(finalizeLog(X_io), "Pre-resize genotyping rate : 100.00% [4/4]"));
	}
}

TEST_F(DatasetFinalizeTest, FamilyAndIndividualCounts) {
	cTestIO X_io;
	build(X_io, FOUR, {"0", "1", "2", "0"}, {{1, 2, 1, 2}});
	std::string S_log = finalizeLog(X_io);
	EXPECT_TRUE(has(S_log, "2 families read\n"));
	EXPECT_TRUE(has(S_log, "4 individuals read\n"));
}

TEST_F(DatasetFinalizeTest, MissingPhenotypeAndSexLists) {
	cTestIO X_io;
	// Both 0 and an unreadable x count as a missing sex. A lacks sex and phenotype and so appears
	// in both lists.
	build(X_io, {"F1 P 0 0 1", "F1 M 0 0 2", "F1 C P M 0", "F2 A 0 0 x"}, {"0", "1", "2", "0"}, {{1, -9, 2, -9}});
	std::string S_log = finalizeLog(X_io);
	EXPECT_EQ(readText(out("miss.pheno.lst")), "FID\tIID\nF1\tM\nF2\tA\n");
	EXPECT_EQ(readText(out("miss.sex.lst")), "FID\tIID\nF1\tC\nF2\tA\n");
	EXPECT_TRUE(has(S_log, "Found that [2] samples having at least one missing phenotype"));
	EXPECT_TRUE(has(S_log, "Found that [2] samples having sex missing"));
	EXPECT_TRUE(has(S_log, "List of them exported to [" + S_prefix + ".miss.pheno.lst]"));
}

TEST_F(DatasetFinalizeTest, NoListsWhenNothingIsMissing) {
	cTestIO X_io;
	build(X_io, FOUR, {"0", "1", "2", "0"}, {{1, 2, 1, 2}});
	finalizeLog(X_io);
	EXPECT_FALSE(fileThere(out("miss.pheno.lst")));
	EXPECT_FALSE(fileThere(out("miss.sex.lst")));
	// The status list depends on --verbose, which is off here, and not on missing data.
	EXPECT_FALSE(fileThere(out("stat.sample.lst")));
}

TEST_F(DatasetFinalizeTest, SampleStatusListUnderVerbose) {
	OPT.B_verbose = 1;
	// Must be set before build, because males are dropped while their lines are being registered.
	OPT.B_filmale = 1;
	cTestIO X_io;
	// P is excluded while loading and Q exists only as a parent.
	build(X_io, {"F1 P 0 0 1", "F1 M 0 0 2", "F1 C P M 2", "F2 A Q R 2", "F2 R 0 0 2"}, {"0", "1", "2", "0"},
	      {{1, 2, -9, 2}});
	finalizeLog(X_io);
	// Rows come in IID order, not file order. P has a line but no index, Q has neither and shows
	// -1, and both get NA as phenotype. The four phenotype values belong to M, C, A and R, and the
	// list shows them after recoding: 1, 2, -9, 2 become 0, 1, -9, 1.
	EXPECT_EQ(readText(out("stat.sample.lst")),
	          "IDX\tFILEIDX\tFID\tIID\tPHENO\n"
	          "2\t3\tF2\tA\t-9\n"
	          "1\t2\tF1\tC\t1\n"
	          "0\t1\tF1\tM\t0\n"
	          "NA\t0\tF1\tP\tNA\n"
	          "NA\t-1\tF2\tQ\tNA\n"
	          "3\t4\tF2\tR\t1\n");
}

TEST_F(DatasetFinalizeTest, PhenotypeStandardisation) {
	OPT.B_phenostdize = 1;
	cTestIO X_io;
	build(X_io, FOUR, {"0", "1", "2", "0"}, {{2, 4, -9, 6}}, {1});
	std::string S_log = finalizeLog(X_io);
	// The mean of 2, 4 and 6 is 4, the squared deviations add up to 8, and 8 / (3 - 1) gives a
	// deviation of 2. Values are divided by it without being centred, and the missing one is
	// neither counted nor changed.
	EXPECT_EQ(asFileValues(X_io.Ra_pheno[0], 4), std::vector<double>({1, 2, -9, 3}));
	EXPECT_TRUE(has(S_log, "Phenotype [PHENOTYPE] standardized by s.d.[2] from [3] samples"));
}

// A phenotype without a positive deviation would become inf or NaN: the run
// stops and names it.
TEST_F(DatasetFinalizeTest, StandardisationWithoutDeviationHalts) {
	struct Case {
		std::vector<double> Ra_value;
		const char*         S_why;
	};
	// Equal values have a deviation of 0, and with one value or none there is no n - 1 to divide
	// by. The first phenotype in the block below varies normally, so the message has to name the
	// second.
	const Case Xa_case[] = {{{5, 5, 5, 5}, "constant"}, {{-9, 3.5, -9, -9}, "one value"}, {{-9, -9, -9, -9}, "none"}};
	for (const Case& X : Xa_case) {
		SCOPED_TRACE(X.S_why);
		EXPECT_EXIT(
		    {
			    OPT.B_phenostdize = 1;
			    cTestIO X_io;
			    build(X_io, FOUR, {"0", "1", "2", "0"}, {{2, 4, 1, 6}, X.Ra_value}, {1, 1});
			    X_io._finalize();
		    },
		    ::testing::ExitedWithCode(1), "Phenotype \\[PHENOTYPE2\\] cannot be standardized by --phenostdize");
	}
}

TEST_F(DatasetFinalizeTest, StandardisationDividesRecodedDichotomousValues) {
	OPT.B_phenostdize = 1;
	cTestIO X_io;
	build(X_io, FOUR, {"0", "1", "2", "0"}, {{2, 1, 2, 1}});
	finalizeLog(X_io);
	// Recoding comes first: 2, 1, 2, 1 become 1, 0, 1, 0 with mean 0.5, squared deviations adding
	// up to 1, and a variance of 1/3. A case ends at about 1.732 and a control stays 0; dividing
	// the raw codes would give about 3.464 for a case.
	double R_sd = std::sqrt(1.0 / 3.0);
	EXPECT_DOUBLE_EQ(X_io.Ra_pheno[0][0], 1.0 / R_sd);
	EXPECT_DOUBLE_EQ(X_io.Ra_pheno[0][1], 0.0);
}

TEST_F(DatasetFinalizeTest, SampleWeightCountMustMatch) {
	cTestIO X_io;
	build(X_io, FOUR, {"0", "1", "2", "0"}, {{1, 2, 1, 2}});
	// Weights are checked against the sample count at the end of the pipeline, so a list must fit
	// the samples that remain.
	X_io.X_sampWeight = {1.0, 2.0};
	EXPECT_EXIT(X_io._finalize(), ::testing::ExitedWithCode(1),
	            "Sample weight #\\[2\\] is not match with final sample size\\[4\\]");
}

TEST_F(DatasetFinalizeTest, VariantSubsetIsEmptied) {
	cTestIO X_io;
	build(X_io, FOUR, {"0", "1", "2", "0"}, {{1, 2, 1, 2}});
	// The list is cleared even though its only name matches a loaded variant.
	X_io.Xa_varSubset = {"v1"};
	finalizeLog(X_io);
	EXPECT_TRUE(X_io.Xa_varSubset.empty());
}

TEST_F(DatasetFinalizeTest, InconsistentLoadedShapeHalts) {
	cTestIO X_io;
	build(X_io, FOUR, {"0", "1", "2", "0"}, {{1, 2, 1, 2}});
	// One variant is loaded but no variant flag is left, so the filter length no longer agrees
	// with N_variant.
	X_io.Na_vrtFilter.clear();
	EXPECT_EXIT(X_io._finalize(), ::testing::ExitedWithCode(1), "SYSERR : Dataset shape is inconsistent");
}

}  // namespace TESSIR_TEST_FILE
