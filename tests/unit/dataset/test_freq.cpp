// Allele frequencies, allele flipping and the frequency filters, on hand-made
// datasets and against the plink references of tests/data/freq.
#include <cmath>
#include <map>
#include <set>

#include "test_dataset_fixture.h"
#include "test_geno_fixture.h"
#include "io/test_plink_fixture.h"
#include "frame/log.h"
#include "frame/worker.h"

namespace TESSIR_TEST_FILE {

namespace {

// Four founders (F1_P, F1_M, U1, U2) and two children.
const std::vector<std::string> FAMILY = {"F1 F1_P 0 0 1", "F1 F1_M 0 0 2", "F1 C1 F1_P F1_M 1", "F1 C2 F1_P F1_M 2",
                                         "U1 U1 0 0 1",   "U2 U2 0 0 2"};

// One variant over the six samples of FAMILY. The expected numbers are the state after getMAF, so
// after a possible flip. In above_half_flips the founders hold 2, 1, 1, 1, which is 5/8; this
// exceeds one half, so the variant flips and 3/8 is expected, while the frequency over all samples
// goes from 9/12 to 3/12. Founders at exactly one half do not flip, even when all samples together
// stand at 8/12.
struct FlipCase {
	const char* S_name;
	std::vector<std::string> Sa_geno; // one column: the variant of the case
	bool        B_full;               // no missing genotype
	uint8_t     B_flipped;
	double      R_founderMaf, R_allMaf;
	// N_allele is twice the number of called genotypes: flip_with_missing has four calls and so 8
	// alleles. After its flip 3 of them are minor, 1 of these in a founder.
	uint32_t    N_allele, N_mac, N_founderMac;
	// Expected second allele. buildPedigree sets A and C in this order, so an A here shows that
	// the flip swapped the allele letters along with the genotypes.
	char        C_minor;
};

// Founders are rows 0, 1, 4, 5.
const std::vector<FlipCase> FLIPS = {
	{"half_stays", {"1", "1", "2", "2", "1", "1"}, true, 0, 0.5, 8.0 / 12, 12, 8, 4, 'C'},
	{"above_half_flips", {"2", "1", "2", "2", "1", "1"}, true, 1, 3.0 / 8, 3.0 / 12, 12, 3, 3, 'A'},
	{"below_half_stays", {"0", "1", "2", "2", "1", "0"}, true, 0, 0.25, 6.0 / 12, 12, 6, 2, 'C'},
	{"missing_founders_zero", {".", ".", "2", "2", ".", "."}, false, 0, 0.0, 1.0, 4, 4, 0, 'C'},
	{"flip_with_missing", {"2", ".", "0", ".", "2", "1"}, false, 1, 1.0 / 6, 3.0 / 8, 8, 3, 1, 'A'},
	{"monomorphic", {"0", "0", "0", "0", "0", "0"}, true, 0, 0.0, 0.0, 12, 0, 0, 'C'},
};

class DatasetFreqFlip : public DatasetFreq, public ::testing::WithParamInterface<FlipCase> {};

TEST_P(DatasetFreqFlip, RecordAndFlip) {
	const FlipCase& X = GetParam();
	cTestIO         X_io;
	buildPedigree(X_io, FAMILY, X.Sa_geno);
	ASSERT_EQ(X_io.N_founder, 4u);
	ASSERT_EQ((bool)X_io.B_fullGeno, X.B_full);
	// getMAF rewrites the genotypes in place, so the cells are copied before the call to have
	// something to compare with.
	std::vector<int> Na_before;
	for (uint32_t s = 0; s < 6; s++) Na_before.push_back(X_io.Na_data[s][0]);
	MafRecord* Xa = X_io.getMAF();
	EXPECT_EQ(Xa[0].B_flipped, X.B_flipped);
	EXPECT_DOUBLE_EQ(Xa[0].R_founderMaf, X.R_founderMaf);
	EXPECT_DOUBLE_EQ(Xa[0].R_allMaf, X.R_allMaf);
	EXPECT_EQ(Xa[0].N_allele, X.N_allele);
	EXPECT_EQ(Xa[0].N_mac, X.N_mac);
	EXPECT_EQ(Xa[0].N_founderMac, X.N_founderMac);
	EXPECT_EQ(X_io.Xa_vrt[0].C_al2, X.C_minor);
	for (uint32_t s = 0; s < 6; s++) {
		// A flip maps g to 2 - g. The missing code must pass through unchanged, as 2 - (-9) would
		// give 11.
		int N_want = Na_before[s] == -9 ? -9 : (X.B_flipped ? 2 - Na_before[s] : Na_before[s]);
		EXPECT_EQ(X_io.Na_data[s][0], N_want) << "sample " << s;
	}
	// A second call returns the same array and computes nothing again.
	EXPECT_EQ(X_io.getMAF(), Xa);
	// After a recomputation the flipped variant is not flipped back.
	X_io.B_mafComputed = 0;
	// With the mark cleared the call counts the genotypes as they now stand. In above_half_flips
	// the founders then hold 0, 1, 1, 1, which is 3/8, so no flip is due and the frequency comes
	// out as before.
	Xa                 = X_io.getMAF();
	EXPECT_EQ(Xa[0].B_flipped, 0);
	EXPECT_DOUBLE_EQ(Xa[0].R_founderMaf, X.R_founderMaf);
}

INSTANTIATE_TEST_SUITE_P(Cases, DatasetFreqFlip, ::testing::ValuesIn(FLIPS),
                         [](const ::testing::TestParamInfo<FlipCase>& X) { return std::string(X.param.S_name); });

TEST_F(DatasetFreq, FlipIsLogged) {
	cTestIO X_io;
	// The founders hold 2, 1, 1, 1 at the first variant, 5/8, and 1, 1, 1, 1 at the second,
	// exactly one half. One flip is therefore logged, and both variants have a minor allele.
	buildPedigree(X_io, FAMILY, {"21", "11", "22", "22", "11", "11"});
	testing::internal::CaptureStderr();
	X_io.getMAF();
	std::string S_err = testing::internal::GetCapturedStderr();
	EXPECT_NE(S_err.find("[1] variants were flipped due to flipped MAF"), std::string::npos) << S_err;
	EXPECT_NE(S_err.find("MAF recalculation end, 0 variants having no minor allele found"), std::string::npos);
}

TEST_F(DatasetFreq, NoVariantWarns) {
	cTestIO X_io;
	X_io.lines(FAMILY);
	X_io._registMissingFounder();
	X_io._initMemories(false);
	testing::internal::CaptureStderr();
	// Without variants the call still returns an array and marks the frequencies as computed, so
	// callers need no special case for an empty dataset.
	EXPECT_NE(X_io.getMAF(), nullptr);
	std::string S_err = testing::internal::GetCapturedStderr();
	EXPECT_NE(S_err.find("No MAF recalculation performed due to the lack of variants"), std::string::npos);
	EXPECT_TRUE(X_io.B_mafComputed);
}

// In founder mode the MAF column is the founder frequency: v0 flips from 5/8 to 0.375 and v1 has
// 1/8. MAC still counts all six samples, which is why v1 shows MAC 3 beside FMAC 1.
TEST_F(DatasetFreq, FounderReportRows) {
	cTestIO X_io;
	buildPedigree(X_io, FAMILY, {"21", "10", "22", "20", "10", "10"});
	X_io.Xa_vrt[1].C_al2 = 0; // an absent allele
	setStrOption("freq", "founder", OPT.S_freq);
	X_io._freq();
	std::string S = readText(out("founders.maf"));
	EXPECT_EQ(S, "CHR\tVARIANT\tMAJOR\tMINOR\tMAF\tMAC\tFMAC\tNIND\n"
	             "1\tv0\tC\tA\t0.375\t3\t3\t6\n"
	             "1\tv1\tA\t<NA>\t0.125\t3\t1\t6\n");
	EXPECT_FALSE(fileThere(out("sample.maf")));
	// The absent allele is stored as a zero character. Written raw it would put a NUL byte into
	// the text, so the report has to print <NA> instead.
	EXPECT_EQ(S.find('\0'), std::string::npos);
}

TEST_F(DatasetFreq, AllReportAndSampleCounts) {
	cTestIO X_io;
	buildPedigree(X_io, FAMILY, {"21", "1.", "22", "20", "10", "10"});
	setStrOption("freq", "all", OPT.S_freq);
	X_io._freq();
	// Here the MAF column covers all samples: v0 has 3/12 after its flip and v1 has 3/10, because
	// the missing call of F1_M lowers NIND to 5. FMAC stays a founder count.
	EXPECT_EQ(readText(out("all.maf")), "CHR\tVARIANT\tMAJOR\tMINOR\tMAF\tMAC\tFMAC\tNIND\n"
	                                    "1\tv0\tC\tA\t0.25\t3\t3\t6\n"
	                                    "1\tv1\tA\tC\t0.3\t3\t1\t5\n");
	// Counted after the flip of v0: F1_P holds 0 and 1.
	EXPECT_EQ(readText(out("sample.maf")), "FID\tIID\tN_AA\tN_Aa\tN_aa\tN_miss\n"
	                                       "F1\tF1_P\t1\t1\t0\t0\n"
	                                       "F1\tF1_M\t0\t1\t0\t1\n"
	                                       "F1\tC1\t1\t0\t1\t0\n"
	                                       "F1\tC2\t2\t0\t0\t0\n"
	                                       "U1\tU1\t1\t1\t0\t0\n"
	                                       "U2\tU2\t1\t1\t0\t0\n");
	// Later readers see the all-sample frequency.
	EXPECT_DOUBLE_EQ(X_io.getMAF()[0].R_founderMaf, 0.25);
}

// Mode names are case-sensitive: "founder" is accepted, "Founder" ends the run with exit code 1.
TEST_F(DatasetFreq, InvalidModeHalts) {
	cTestIO X_io;
	buildPedigree(X_io, FAMILY, {"0", "1", "2", "0", "1", "2"});
	setStrOption("freq", "Founder", OPT.S_freq);
	EXPECT_EXIT(X_io._freq(), ::testing::ExitedWithCode(1), "Invalid option parameter \\[Founder\\] for --freq");
}

// --- The samples the run keeps ------------------------------------------------------------

// Two variants over FAMILY: F1_P "2.", F1_M "11", C1 "21", C2 "20", U1 "10", U2 "00".
const std::vector<std::string> KEPT_GENO = {"2.", "11", "21", "20", "10", "00"};

// Na_fate has one entry per sample in data order: 0 removed, 1 nullified, 2 kept. In U2_nullified
// the remaining founders hold 2, 1, 1 at the first variant, 4/6, so it flips and 1/3 is expected;
// its call rate is 5/6, below 0.9, hence reason 15.
struct KeptCase {
	const char*          S_name;
	std::vector<uint8_t> Na_fate; // empty: every sample kept as it is
	double               Ra_founderMaf[2], Ra_allMaf[2];
	uint32_t             Na_allele[2];
	std::vector<uint8_t> Na_reason; // under --filgvar '<0.9'
};

// By hand: a removed sample is not counted, a nullified one counts as
// missing at every variant; the call rate is over the samples kept.
const std::vector<KeptCase> KEPT = {
	{"every_sample", {}, {0.5, 1.0 / 6}, {8.0 / 12, 0.2}, {12, 10}, {0, 15}},
	{"F1_P_removed", {0, 2, 2, 2, 2, 2}, {1.0 / 3, 1.0 / 6}, {0.6, 0.2}, {10, 10}, {0, 0}},
	{"U2_nullified", {2, 2, 2, 2, 2, 1}, {1.0 / 3, 0.25}, {0.2, 0.25}, {10, 8}, {15, 15}},
	{"U2_removed_F1_P_nullified", {1, 2, 2, 2, 2, 0}, {0.5, 0.25}, {0.75, 0.25}, {8, 8}, {15, 15}},
};

class DatasetFreqKept : public DatasetFreq, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(DatasetFreqKept, CountsTheKeptCalls) {
	const KeptCase& X = GetParam();
	cTestIO         X_io;
	buildPedigree(X_io, FAMILY, KEPT_GENO);
	setStrOption("freq", "founder", OPT.S_freq);
	setRangeOption("filgvar", "<0.9", OPT.X_filgvar);
	SampleFates X_fates;
	X_fates.Na_fate = X.Na_fate;
	// A nullified sample still belongs to the kept ones and stays in the denominator of the call
	// rate, so just the removed ones are left out. With an empty Na_fate nothing is added to
	// N_kept.
	for (uint8_t N : X.Na_fate) X_fates.N_kept += N != SAMPLE_REMOVED;
	X_io._freq(X_fates);
	for (uint32_t v = 0; v < 2; v++) {
		SCOPED_TRACE(v);
		EXPECT_DOUBLE_EQ(X_io.Xa_maf[v].R_founderMaf, X.Ra_founderMaf[v]);
		EXPECT_DOUBLE_EQ(X_io.Xa_maf[v].R_allMaf, X.Ra_allMaf[v]);
		EXPECT_EQ(X_io.Xa_maf[v].N_allele, X.Na_allele[v]);
	}
	EXPECT_EQ(X_io.Na_vrtFilter, X.Na_reason);
}

INSTANTIATE_TEST_SUITE_P(Cases, DatasetFreqKept, ::testing::ValuesIn(KEPT),
                         [](const ::testing::TestParamInfo<KeptCase>& X) { return std::string(X.param.S_name); });

// The sample report lists the samples kept, a nullified one without a call.
TEST_F(DatasetFreq, SampleReportOfTheKeptSamples) {
	cTestIO X_io;
	buildPedigree(X_io, FAMILY, KEPT_GENO);
	setStrOption("freq", "all", OPT.S_freq);
	SampleFates X_fates;
	// F1_P is nullified and U2 removed: the first keeps its row with both variants missing, the
	// second has no row.
	X_fates.Na_fate = {1, 2, 2, 2, 2, 0};
	X_fates.N_kept  = 5;
	X_io._freq(X_fates);
	// The first variant is not flipped although all kept samples together hold 6/8: the two
	// founders still called, F1_M and U1, stand at 2/4. The choice to flip rests on founders even
	// when the report covers all samples, so C1 with "21" counts one Aa and one aa.
	EXPECT_EQ(readText(out("sample.maf")), "FID\tIID\tN_AA\tN_Aa\tN_aa\tN_miss\n"
	                                       "F1\tF1_P\t0\t0\t0\t2\n"
	                                       "F1\tF1_M\t0\t2\t0\t0\n"
	                                       "F1\tC1\t0\t1\t1\t0\n"
	                                       "F1\tC2\t1\t0\t1\t0\n"
	                                       "U1\tU1\t1\t1\t0\t0\n");
}

// Filters over six variants; each case flags the listed variants with its reason.
struct FilterCase {
	const char* S_name;
	std::vector<std::pair<const char*, const char*>> Xa_opt;
	// One code per variant, 0 for a variant that stays: 14 comes from the allele count filters, 15
	// from the genotyping rate and 16 from the frequency.
	std::vector<uint8_t> Na_reason;
	bool        B_report; // "all.maf" written (no --freq given)
};

// One string per variant over the six founders; MAF / MAC / genotyping rate:
// v0 0/0/1, v1 0.17/2/1, v2 0.33/4/1, v3 0.5/4/0.67, v4 0.1/1/0.83 (flipped), v5 0.5/1/0.17.
const std::vector<std::string> FILTER_GENO = {"000000", "110000", "111100", "1111..", "2222.1", "1....."};

// A "fil" option drops what lies inside its range, an "inc" option what lies outside. In
// first_reason_kept v5 has MAC 1 and rate 0.17, matching two filters, and keeps the 14 of the
// earlier one. In fil_before_inc v1 to v3 miss ">=100" but stay, since the given filmac takes
// precedence over incmac.
const std::vector<FilterCase> FILTERS = {
	{"filfreq", {{"filfreq", "<0.2"}}, {16, 16, 0, 0, 16, 0}, true},
	{"incfreq", {{"incfreq", "[0.3,0.4]"}}, {16, 16, 0, 16, 16, 16}, true},
	{"filmac", {{"filmac", "<=1"}}, {14, 0, 0, 0, 14, 14}, true},
	{"incmac", {{"incmac", ">=4"}}, {14, 14, 0, 0, 14, 14}, true},
	{"filgvar", {{"filgvar", "<0.7"}}, {0, 0, 0, 15, 0, 15}, true},
	{"incgvar", {{"incgvar", ">0.9"}}, {0, 0, 0, 15, 15, 15}, true},
	{"first_reason_kept", {{"filfreq", "<0.2"}, {"filmac", "<=1"}, {"filgvar", "<0.7"}}, {16, 16, 0, 15, 16, 14}, true},
	{"fil_before_inc", {{"filmac", "<=1"}, {"incmac", ">=100"}}, {14, 0, 0, 0, 14, 14}, true},
	{"blue_no_maf_filter", {{"freq", "blue"}, {"filfreq", "<0.2"}}, {0, 0, 0, 0, 0, 0}, false},
};

class DatasetFreqFilter : public DatasetFreq, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(DatasetFreqFilter, FlagsVariants) {
	const FilterCase& X = GetParam();
	cTestIO           X_io;
	// FILTER_GENO is written by variant while buildPedigree takes one text per sample, so the loop
	// transposes the table.
	std::vector<std::string> Sa_rows = {"", "", "", "", "", ""};
	for (const std::string& S_col : FILTER_GENO)
		for (size_t s = 0; s < 6; s++) Sa_rows[s] += S_col[s];
	// Six unrelated people are all founders, so the frequency over founders equals the one over
	// all samples.
	buildPedigree(X_io, {"A a 0 0 1", "B b 0 0 1", "C c 0 0 1", "D d 0 0 1", "E e 0 0 1", "F f 0 0 1"}, Sa_rows);
	for (const auto& X_opt : X.Xa_opt) {
		if (std::string(X_opt.first) == "freq") { setStrOption("freq", X_opt.second, OPT.S_freq); continue; }
		OptionRecord& X_rec = OPT.getRecord(OPT.findOption(X_opt.first));
		OPT.assign(X_opt.first, X_opt.second, true);
		std::string S_name = X_opt.first;
		// assign fills the option's record, but the filters read the typed member of OPT, so the
		// range is copied over by hand. A name not listed ends up in X_incgvar, so a case with a
		// new option needs its own branch here.
		RangeValue& X_member = S_name == "filfreq" ? OPT.X_filfreq : S_name == "incfreq" ? OPT.X_incfreq
		                     : S_name == "filmac"  ? OPT.X_filmac  : S_name == "incmac"  ? OPT.X_incmac
		                     : S_name == "filgvar" ? OPT.X_filgvar : OPT.X_incgvar;
		X_member = X_rec.X_value.X_range;
	}
	X_io._freq();
	EXPECT_EQ(X_io.Na_vrtFilter, X.Na_reason);
	// The number of removed variants must agree with the nonzero reasons; a variant matched by two
	// filters counts once.
	uint32_t N_flag = 0;
	for (uint8_t N : X.Na_reason) N_flag += N != 0;
	EXPECT_EQ(X_io.N_vrtRemove, N_flag);
	// With a filter and no --freq the reports for all samples are written. The blue case writes
	// the founder report instead, and neither of the other two.
	EXPECT_EQ(fileThere(out("all.maf")), X.B_report);
	EXPECT_EQ(fileThere(out("sample.maf")), X.B_report);
	EXPECT_EQ(fileThere(out("founders.maf")), !X.B_report);
}

INSTANTIATE_TEST_SUITE_P(Cases, DatasetFreqFilter, ::testing::ValuesIn(FILTERS),
                         [](const ::testing::TestParamInfo<FilterCase>& X) { return std::string(X.param.S_name); });

} // namespace

}  // namespace TESSIR_TEST_FILE
