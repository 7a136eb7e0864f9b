// Dataset merging: the merged calls against plink1.9 --bmerge in every merge
// mode, the consensus flags over a list of three datasets, the allele table
// with its error list, the merge-list rules and the merged sample records.
//
// Fixtures (tests/data/merge, BED files made by make_bed.py from the .geno
// tables): a and b share samples s1 and s2 and most variants; b has v2 with
// swapped alleles, v3 and v9 with both alleles where a knows one or the
// reverse, v4 with the same single allele on both sides, v5 with a different
// single allele on each side, missing and conflicting calls in v1 and v8,
// new samples (a family F4 and a child c2 of a's p1 and p2) and a new
// variant v7.  c calls v8 again; d has alleles that no merge accepts.
#include "test_paths.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dataset/dataset.h"
#include "dataset/merge.h"
#include "frame/option.h"
#include "io/test_plink_fixture.h"
#include "io/test_tool_runner.h"
#include "test_layer_settings.h"
#include "test_pool.h"

namespace TESSIR_TEST_FILE {

using namespace plinktest;

namespace {

std::string mergeFixture(const std::string& S_name) { return std::string(testDataDir()) + "/merge/" + S_name; }

typedef std::map<std::pair<std::string, std::string>, std::string> CallTable;

// Every call of a dataset by (IID, variant name), as its two alleles in
// byte order ("AG"), "NA" when missing; an absent allele shows as '0'.
CallTable callsByName(const cIO& X_io) {
	CallTable X_out;
	for (uint32_t i = 0; i < X_io.N_sample; i++)
		for (uint32_t v = 0; v < X_io.N_variant; v++) {
			const VariantRecord& X_v = X_io.Xa_vrt[v];
			int                  g   = X_io.Na_data[i][v];
			std::string          S_call = "NA";
			if (g != -9) {
				S_call = std::string(2 - g, X_v.C_al1 ? X_v.C_al1 : '0') + std::string(g, X_v.C_al2 ? X_v.C_al2 : '0');
				std::sort(S_call.begin(), S_call.end());
			}
			X_out[{X_io.Xa_sample[i]->S_IID, X_v.S_name}] = S_call;
		}
	return X_out;
}

// Every cell of X_ref, and no other, with the same call in X_ours.
void expectSameCalls(const CallTable& X_ours, const CallTable& X_ref) {
	ASSERT_EQ(X_ours.size(), X_ref.size());
	for (const auto& X_cell : X_ref) {
		auto X_it = X_ours.find(X_cell.first);
		ASSERT_NE(X_it, X_ours.end()) << X_cell.first.first << " " << X_cell.first.second;
		EXPECT_EQ(X_it->second, X_cell.second) << X_cell.first.first << " " << X_cell.first.second;
	}
}

std::string callOf(const CallTable& X, const std::string& S_iid, const std::string& S_vrt) {
	auto X_it = X.find({S_iid, S_vrt});
	return X_it == X.end() ? "absent" : X_it->second;
}

// Test-side companion assigner: the options as the driver would set them.
void assignCompanion(const char* S_option, const char* S_path) {
	if (!S_path) return OPT.unassign(S_option);
	if (!strcmp(S_option, "fam")) setStr("fam", OPT.S_fam, S_path);
	if (!strcmp(S_option, "bim")) setStr("bim", OPT.S_bim, S_path);
	if (!strcmp(S_option, "map")) setStr("map", OPT.S_map, S_path);
}

class MergeTest : public ::testing::Test {
protected:
	void SetUp() override {
		// The halting child writes into this test's own folder.
		::testing::FLAGS_gtest_death_test_style = "fast";
		resetOptions();
		setStr("out", OPT.S_out, X_dir.path("res").c_str());
		X_settings.outputPrefix(X_dir.path("res"));
		X_settings.passEmptyLine(false);
	}
	void TearDown() override { OPT.resetForTesting(); }

	static std::unique_ptr<cIO> load(const std::string& S_bed, bool B_capture = true) {
		if (B_capture) testing::internal::CaptureStderr();
		std::unique_ptr<cIO> X_io(cIO::summon(cIO::FMT_BED, S_bed.c_str(), 0));
		if (B_capture) testing::internal::GetCapturedStderr();
		return X_io;
	}
	// Merges the datasets in order into the first, as one list does.
	static std::unique_ptr<cIO> mergeAll(const std::vector<std::string>& Sa_bed, int32_t N_mode) {
		std::unique_ptr<cIO> X_cur = load(Sa_bed[0]);
		MergeLedger          X_ledger;
		MergeSettings        X_set;
		X_set.N_mode = N_mode;
		for (size_t k = 1; k < Sa_bed.size(); k++) {
			std::unique_ptr<cIO> X_new = load(Sa_bed[k]);
			testing::internal::CaptureStderr();
			cMergeIO::merge(X_cur.get(), X_new.get(), X_ledger, X_set);
			testing::internal::GetCapturedStderr();
		}
		return X_cur;
	}
	// Merges the list into a; returns the log.  B_capture off leaves the log
	// on standard error, where a death test looks for the halt.
	std::string runList(const std::string& S_list, bool B_capture = true, int32_t N_mode = MERGE_CONSENSUS) {
		std::unique_ptr<cIO> X_cur = load(mergeFixture("a.bed"), B_capture);
		if (B_capture) testing::internal::CaptureStderr();
		MergeSettings X_set;
		X_set.N_mode = N_mode;
		cMergeIO    X_merge(X_cur.get(), S_list.c_str(), X_set, assignCompanion);
		std::string S_log = B_capture ? testing::internal::GetCapturedStderr() : "";
		X_calls           = callsByName(*X_cur);
		X_merged          = std::move(X_cur);
		return S_log;
	}
	std::string copyFixture(const std::string& S_from, const std::string& S_to) {
		std::filesystem::copy_file(mergeFixture(S_from), X_dir.path(S_to));
		return X_dir.path(S_to);
	}

	cTempDir             X_dir;
	cLayerSettingsScope  X_settings;
	CallTable            X_calls;
	std::unique_ptr<cIO> X_merged;
};

// --- Against plink1.9 ------------------------------------------------------------------

TEST_F(MergeTest, CallsEqualPlinkInEveryMode) {
	SKIP_WITHOUT("plink1.9");
	for (int N_mode = 1; N_mode <= 5; N_mode++) {
		SCOPED_TRACE("merge mode " + std::to_string(N_mode));
		std::string S_out = "m" + std::to_string(N_mode);
		ASSERT_TRUE(tooltest::runIn(X_dir.path(""), "plink1.9 --bfile " + mergeFixture("a") + " --bmerge " +
		                                               mergeFixture("b") + " --merge-mode " +
		                                               std::to_string(N_mode) + " --make-bed --out " + S_out))
		    << readFile(X_dir.path("tool.log"));
		CallTable X_plink = callsByName(*load(X_dir.path(S_out + ".bed")));
		expectSameCalls(callsByName(*mergeAll({mergeFixture("a.bed"), mergeFixture("b.bed")}, N_mode)), X_plink);
	}
}

// A VCF among the BED datasets of a list: b's VCF export, read with b's FAM
// file, merges as plink1.9 merges b itself.
TEST_F(MergeTest, VcfEntryOfTheListEqualsPlinkMergeOfItsBed) {
	SKIP_WITHOUT("plink1.9");
	ASSERT_TRUE(tooltest::runIn(X_dir.path(""), "plink1.9 --bfile " + mergeFixture("b") +
	                                               " --recode vcf-iid --keep-allele-order --out bv"))
	    << readFile(X_dir.path("tool.log"));
	std::string S_list = X_dir.path("list.txt");
	writeFile(S_list, X_dir.path("bv.vcf") + "\t" + mergeFixture("b.fam") + "\n");
	for (int N_mode = 1; N_mode <= 5; N_mode++) {
		SCOPED_TRACE("merge mode " + std::to_string(N_mode));
		std::string S_out = "m" + std::to_string(N_mode);
		ASSERT_TRUE(tooltest::runIn(X_dir.path(""), "plink1.9 --bfile " + mergeFixture("a") + " --bmerge " +
		                                               mergeFixture("b") + " --merge-mode " +
		                                               std::to_string(N_mode) + " --make-bed --out " + S_out))
		    << readFile(X_dir.path("tool.log"));
		runList(S_list, true, N_mode);
		expectSameCalls(X_calls, callsByName(*load(X_dir.path(S_out + ".bed"))));
	}

	// Then a BED line with its own companions: the list equals the BED-only one,
	// phenotypes and families included.
	writeFile(S_list, X_dir.path("bv.vcf") + "\t" + mergeFixture("b.fam") + "\n" + mergeFixture("c.bed") + "\t" +
	                      mergeFixture("c.bim") + "\t" + mergeFixture("c.fam") + "\n");
	runList(S_list);
	std::unique_ptr<cIO> X_bed =
	    mergeAll({mergeFixture("a.bed"), mergeFixture("b.bed"), mergeFixture("c.bed")}, MERGE_CONSENSUS);
	expectSameCalls(X_calls, callsByName(*X_bed));
	ASSERT_EQ(X_merged->N_sample, X_bed->N_sample);
	for (uint32_t i = 0; i < X_bed->N_sample; i++) {
		const SampleRecord& X_rec = X_merged->Xm_sample.at(X_bed->Xa_sample[i]->S_IID);
		SCOPED_TRACE(X_rec.S_IID);
		EXPECT_EQ(X_merged->Ra_pheno[0][X_rec.N_idx], X_bed->Ra_pheno[0][i]);
		EXPECT_EQ(X_rec.S_FID, X_bed->Xa_sample[i]->S_FID);
		EXPECT_EQ(X_rec.Xp_father ? X_rec.Xp_father->S_IID : "0",
		          X_bed->Xa_sample[i]->Xp_father ? X_bed->Xa_sample[i]->Xp_father->S_IID : "0");
		EXPECT_EQ(X_merged->Na_sampFilter[X_rec.N_idx], X_bed->Na_sampFilter[i]);
	}
	for (const auto& X_fam : X_bed->Xm_family)
		EXPECT_EQ(X_merged->Xm_family.at(X_fam.first).N_member, X_fam.second.N_member) << X_fam.first;
}

// BIM lines that name only one allele ("A 0": every call counts copies of A;
// "0 G": every call counts copies of an allele the line does not name) on
// either side, against two-allele lines in either order and against each
// other: the merged calls equal plink1.9 --bmerge in every mode, and each
// side's lone allele is completed.
TEST_F(MergeTest, LoneColumnFiveAllelesMergeAsPlink) {
	SKIP_WITHOUT("plink1.9");
	const char* S_fam1 = "F s1 0 0 1 1\nF s2 0 0 2 1\nF s3 0 0 1 2\n";
	const char* S_fam2 = "F s2 0 0 2 1\nF s3 0 0 1 2\nF s4 0 0 2 2\n";
	// Copies of column 5 per variant and sample.
	writeDataset(X_dir, "x",
	             makeBed({{2, 2, -9}, {0, 1, 2}, {2, -9, 2}, {2, 2, 2}, {2, 2, -9}, {2, -9, 2}, {0, 0, 0}, {0, 0, -9}},
	                     3, true),
	             "1 v1 0 100 A 0\n1 v2 0 200 G A\n1 v3 0 300 C 0\n1 v4 0 400 A 0\n"
	             "1 v5 0 500 A 0\n1 v6 0 600 A 0\n1 v7 0 700 0 G\n1 v8 0 800 0 A\n",
	             S_fam1);
	writeDataset(X_dir, "y",
	             makeBed({{0, 1, 2}, {2, -9, 2}, {2, 0, 1}, {-9, 2, 2}, {-9, 2, 2}, {0, 0, -9}, {2, -9, 2}, {2, 2, -9}},
	                     3, true),
	             "1 v1 0 100 G A\n1 v2 0 200 A 0\n1 v3 0 300 T C\n1 v4 0 400 A 0\n"
	             "1 v5 0 500 G 0\n1 v6 0 600 0 G\n1 v7 0 700 A 0\n1 v8 0 800 A 0\n",
	             S_fam2);
	for (int N_mode = 1; N_mode <= 5; N_mode++) {
		SCOPED_TRACE("merge mode " + std::to_string(N_mode));
		std::string S_out = "m" + std::to_string(N_mode);
		ASSERT_TRUE(tooltest::runIn(X_dir.path(""), "plink1.9 --bfile x --bmerge y --merge-mode " +
		                                               std::to_string(N_mode) + " --make-bed --out " + S_out))
		    << readFile(X_dir.path("tool.log"));
		std::unique_ptr<cIO> X_io = mergeAll({X_dir.path("x.bed"), X_dir.path("y.bed")}, N_mode);
		expectSameCalls(callsByName(*X_io), callsByName(*load(X_dir.path(S_out + ".bed"))));
		std::map<std::string, std::string> Xm_alleles;
		for (const VariantRecord& X_v : X_io->Xa_vrt)
			Xm_alleles[X_v.S_name] = std::string(1, X_v.C_al1 ? X_v.C_al1 : '0') + (X_v.C_al2 ? X_v.C_al2 : '0');
		EXPECT_EQ(Xm_alleles["v1"], "GA"); // x's lone A completed by y
		EXPECT_EQ(Xm_alleles["v2"], "AG");
		EXPECT_EQ(Xm_alleles["v3"], "TC");
		EXPECT_EQ(Xm_alleles["v4"], "0A");
		// A lone allele on both sides: the two alleles of one variant, in
		// whichever column each side names its own.
		EXPECT_EQ(Xm_alleles["v5"], "GA");
		EXPECT_EQ(Xm_alleles["v6"], "GA");
		EXPECT_EQ(Xm_alleles["v7"], "GA");
		EXPECT_EQ(Xm_alleles["v8"], "A0"); // one allele, named by both
	}
}

// A name twice in one dataset: each dataset is warned of, naming its first
// duplicate; only the first variant of the name merges with the name in the
// other dataset, the second of each stays a variant of its own, so no call
// of one replaces a call of the other (mode 5 included).
TEST_F(MergeTest, DuplicateNamesWarnAndStayApart) {
	const char* S_fam = "F s1 0 0 1 1\nF s2 0 0 2 1\n";
	writeDataset(X_dir, "x", makeBed({{0, 1}, {2, 2}, {0, 0}}, 2, true),
	             "1 v1 0 100 G A\n1 dup 0 200 G A\n1 dup 0 300 C T\n", S_fam);
	writeDataset(X_dir, "y", makeBed({{1, 0}, {1, 1}, {-9, 2}, {2, 1}}, 2, true),
	             "1 v1 0 100 G A\n1 dup 0 200 G A\n1 v2 0 400 C T\n1 dup 0 300 C T\n", S_fam);
	for (int32_t N_mode : {MERGE_CONSENSUS, MERGE_OVERWRITE}) {
		SCOPED_TRACE("merge mode " + std::to_string(N_mode));
		std::unique_ptr<cIO> X_cur = load(X_dir.path("x.bed")), X_new = load(X_dir.path("y.bed"));
		MergeLedger          X_ledger;
		MergeSettings        X_set;
		X_set.N_mode = N_mode;
		testing::internal::CaptureStderr();
		cMergeIO::merge(X_cur.get(), X_new.get(), X_ledger, X_set, "y.bed");
		std::string S_log = testing::internal::GetCapturedStderr();
		for (const char* S_source : {"the first dataset", "y.bed"})
			EXPECT_NE(S_log.find(std::string("[") + S_source + "] contains [1] duplicate variant names (first [dup])"),
			          std::string::npos)
			    << S_log;
		// x's two dup, y's v2 and y's second dup, in this order.
		ASSERT_EQ(X_cur->N_variant, 5u);
		std::vector<uint32_t> Na_pos;
		for (const VariantRecord& X_v : X_cur->Xa_vrt) Na_pos.push_back(X_v.N_pos);
		EXPECT_EQ(Na_pos, (std::vector<uint32_t>{100, 200, 300, 400, 300}));
		for (uint32_t i = 0; i < 2; i++) {
			SCOPED_TRACE(i);
			// The first dup: x's 2 against y's 1 (s1 and s2).
			EXPECT_EQ(X_cur->Na_data[i][1], N_mode == MERGE_OVERWRITE ? 1 : -9);
			// x's second dup and y's second dup keep their own calls.
			EXPECT_EQ(X_cur->Na_data[i][2], 0);
			EXPECT_EQ(X_cur->Na_data[i][4], (int8_t)(i ? 1 : 2));
		}
	}
}

// The same cells without the tool: the consensus rule and the allele table.
TEST_F(MergeTest, ConsensusCallsAndCompletedAlleles) {
	std::unique_ptr<cIO> X_io = mergeAll({mergeFixture("a.bed"), mergeFixture("b.bed")}, MERGE_CONSENSUS);
	CallTable            X    = callsByName(*X_io);
	EXPECT_EQ(callOf(X, "s1", "v1"), "AG");  // the same call on both sides
	EXPECT_EQ(callOf(X, "s2", "v1"), "NA");  // AA against AG: a conflict
	EXPECT_EQ(callOf(X, "s1", "v2"), "GG");  // swapped alleles, the same call
	EXPECT_EQ(callOf(X, "s2", "v2"), "AG");  // missing in a, filled by b
	EXPECT_EQ(callOf(X, "s2", "v5"), "AA");  // missing in b: a's call stays
	EXPECT_EQ(callOf(X, "s1", "v5"), "NA");  // AA against GG
	EXPECT_EQ(callOf(X, "n1", "v5"), "GG");  // b's single allele on a new sample
	EXPECT_EQ(callOf(X, "n1", "v3"), "AG");
	EXPECT_EQ(callOf(X, "p1", "v7"), "NA");  // a's samples in b's new variant
	EXPECT_EQ(callOf(X, "n1", "v6"), "NA");  // b's samples in a's own variant
	std::map<std::string, std::string> Xm_alleles;
	for (const VariantRecord& X_v : X_io->Xa_vrt)
		Xm_alleles[X_v.S_name] = std::string(1, X_v.C_al1 ? X_v.C_al1 : '0') + (X_v.C_al2 ? X_v.C_al2 : '0');
	EXPECT_EQ(Xm_alleles["v2"], "AG"); // the current order is kept
	EXPECT_EQ(Xm_alleles["v3"], "AG"); // a's single allele completed by b
	EXPECT_EQ(Xm_alleles["v4"], "A0"); // the same single allele on both sides
	EXPECT_EQ(Xm_alleles["v5"], "AG"); // each side's single allele
	EXPECT_EQ(Xm_alleles["v9"], "AG");
	EXPECT_EQ(Xm_alleles["v7"], "CT");
	EXPECT_EQ(X_io->N_variant, 9u);
	EXPECT_EQ(X_io->N_sample, 9u);
}

// --- Lists of several datasets ---------------------------------------------------------------

TEST_F(MergeTest, ConflictStaysMissingAndTwiceMissingIsFilled) {
	std::string S_list = X_dir.path("list.txt");
	writeFile(S_list, mergeFixture("b.bed") + "\n" + mergeFixture("c.bed") + "\n");
	runList(S_list);
	// s1 v8: a AG, b GG (a conflict), c AG again: stays missing.
	EXPECT_EQ(callOf(X_calls, "s1", "v8"), "NA");
	// s2 v8: missing in a and in b, c calls it.
	EXPECT_EQ(callOf(X_calls, "s2", "v8"), "GG");
	// p2 v8: missing in a, absent from b, c calls it.
	EXPECT_EQ(callOf(X_calls, "p2", "v8"), "GG");
	EXPECT_EQ(callOf(X_calls, "c1", "v8"), "AA");
}

TEST_F(MergeTest, MissingCountsFollowEachMerge) {
	std::unique_ptr<cIO> X_io = mergeAll({mergeFixture("a.bed"), mergeFixture("b.bed"), mergeFixture("c.bed")},
	                                     MERGE_CONSENSUS);
	uint32_t                   N_total = 0;
	std::vector<uint32_t>      Na_vrt(X_io->N_variant, 0);
	for (uint32_t i = 0; i < X_io->N_sample; i++) {
		uint32_t N_row = 0;
		for (uint32_t v = 0; v < X_io->N_variant; v++)
			if (X_io->Na_data[i][v] == -9) N_row++, Na_vrt[v]++;
		EXPECT_EQ(X_io->Xa_sample[i]->N_missGeno, N_row) << X_io->Xa_sample[i]->S_IID;
		EXPECT_EQ(X_io->Xa_sample[i]->B_fullGenoSample, N_row ? -1 : 0);
		N_total += N_row;
	}
	for (uint32_t v = 0; v < X_io->N_variant; v++) EXPECT_EQ(X_io->Xa_vrt[v].N_missGeno, Na_vrt[v]);
	EXPECT_EQ(X_io->N_missGeno, N_total);
	EXPECT_GT(N_total, 0u);
}

// --- Genotyping rate -------------------------------------------------------------------------

// x: s1 calls nothing, s2 one of two variants, s3 both.  y calls s1 on v1
// and on two new variants, nothing of s3 and of a new sample s4.  Merged
// (consensus): s1 misses 1 of 4 calls, s2 3, s3 2, s4 4.
const char* const S_RATE_HEAD = "##fileformat=VCFv4.2\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT";
const char* const S_RATE_X    = "\ts1\ts2\ts3\n"
                                "1\t10\tv1\tA\tG\t.\t.\t.\tGT\t./.\t0/1\t0/0\n"
                                "1\t20\tv2\tA\tG\t.\t.\t.\tGT\t./.\t./.\t0/1\n";
const char* const S_RATE_Y    = "\ts1\ts3\ts4\n"
                                "1\t10\tv1\tA\tG\t.\t.\t.\tGT\t0/1\t./.\t./.\n"
                                "1\t30\tv3\tA\tG\t.\t.\t.\tGT\t1/1\t./.\t./.\n"
                                "1\t40\tv4\tA\tG\t.\t.\t.\tGT\t0/0\t./.\t./.\n";

struct RateCase {
	const char*           S_option; // null, "filgind" or "incgind"
	const char*           S_range;
	std::vector<int>      Na_before; // flags of x's s1, s2, s3 as loaded
	std::map<std::string, int> Xm_after;
};

TEST_F(MergeTest, GenotypingRateFollowsTheMergedCalls) {
	const RateCase Xa_case[] = {
	    {nullptr, nullptr, {1, 0, 0}, {{"s1", 0}, {"s2", 0}, {"s3", 0}, {"s4", 1}}},
	    // Missing rates after the merge: s1 0.25, s2 0.75, s3 0.5, s4 1.
	    {"filgind", "[0.5,1]", {1, 1, 0}, {{"s1", 0}, {"s2", 1}, {"s3", 1}, {"s4", 1}}},
	    {"incgind", "[0,0.5]", {1, 0, 0}, {{"s1", 0}, {"s2", 1}, {"s3", 0}, {"s4", 1}}},
	};
	writeFile(X_dir.path("x.vcf"), std::string(S_RATE_HEAD) + S_RATE_X);
	writeFile(X_dir.path("y.vcf"), std::string(S_RATE_HEAD) + S_RATE_Y);
	for (const RateCase& X_c : Xa_case) {
		SCOPED_TRACE(X_c.S_option ? X_c.S_option : "all missing only");
		resetOptions();
		if (X_c.S_option && !strcmp(X_c.S_option, "filgind")) setRange("filgind", OPT.X_filgind, X_c.S_range);
		if (X_c.S_option && !strcmp(X_c.S_option, "incgind")) setRange("incgind", OPT.X_incgind, X_c.S_range);
		testing::internal::CaptureStderr();
		std::unique_ptr<cIO> X_cur(cIO::summon(cIO::FMT_VCF, X_dir.path("x.vcf").c_str(), 0));
		std::unique_ptr<cIO> X_new(cIO::summon(cIO::FMT_VCF, X_dir.path("y.vcf").c_str(), 0));
		testing::internal::GetCapturedStderr();
		EXPECT_EQ(std::vector<int>(X_cur->Na_sampFilter.begin(), X_cur->Na_sampFilter.end()), X_c.Na_before);

		MergeLedger X_ledger;
		testing::internal::CaptureStderr();
		cMergeIO::merge(X_cur.get(), X_new.get(), X_ledger, MergeSettings());
		testing::internal::GetCapturedStderr();
		ASSERT_EQ(X_cur->Na_sampFilter.size(), 4u);
		std::map<std::string, int> Xm_flag;
		uint32_t                   N_flagged = 0;
		for (uint32_t i = 0; i < X_cur->N_sample; i++) {
			Xm_flag[X_cur->Xa_sample[i]->S_IID] = X_cur->Na_sampFilter[i];
			N_flagged += X_cur->Na_sampFilter[i];
		}
		EXPECT_EQ(Xm_flag, X_c.Xm_after);
		EXPECT_EQ(X_cur->N_sampRemove, N_flagged);
	}
}

// The merged flags decide which samples the post-load pipeline keeps.
TEST_F(MergeTest, SampleCalledOnlyByALaterDatasetIsKept) {
	writeFile(X_dir.path("x.vcf"), std::string(S_RATE_HEAD) + S_RATE_X);
	writeFile(X_dir.path("y.vcf"), std::string(S_RATE_HEAD) + S_RATE_Y);
	writeFile(X_dir.path("list.txt"), X_dir.path("y.vcf") + "\n");
	testing::internal::CaptureStderr();
	std::unique_ptr<cIO> X_cur(cIO::summon(cIO::FMT_VCF, X_dir.path("x.vcf").c_str(), 0));
	cMergeIO             X_merge(X_cur.get(), X_dir.path("list.txt").c_str(), MergeSettings(), assignCompanion);
	cTestPool            X_pool;
	X_pool.start();
	X_cur->_finalize();
	X_pool.stop();
	testing::internal::GetCapturedStderr();
	std::vector<std::string> Sa_iid;
	for (const SampleRecord* Xp : X_cur->Xa_sample) Sa_iid.push_back(Xp->S_IID);
	EXPECT_EQ(Sa_iid, std::vector<std::string>({"s1", "s2", "s3"}));
	EXPECT_EQ(X_cur->N_variant, 4u);
}

// --- Samples -------------------------------------------------------------------------------

TEST_F(MergeTest, NewSamplesJoinRegistryRowsAndFamilies) {
	std::unique_ptr<cIO> X_io = mergeAll({mergeFixture("a.bed"), mergeFixture("b.bed")}, MERGE_CONSENSUS);
	ASSERT_EQ(X_io->Xa_sample.size(), X_io->N_sample);
	for (uint32_t i = 0; i < X_io->N_sample; i++) {
		EXPECT_EQ(X_io->Xa_sample[i]->N_idx, (int32_t)i);
		EXPECT_EQ(X_io->Xa_sample[i], &X_io->Xm_sample.at(X_io->Xa_sample[i]->S_IID));
	}
	// b's phenotypes for b's new samples, a's for the shared ones.
	std::map<std::string, double> Xm_pheno;
	for (uint32_t i = 0; i < X_io->N_sample; i++) Xm_pheno[X_io->Xa_sample[i]->S_IID] = X_io->Ra_pheno[0][i];
	EXPECT_EQ(Xm_pheno["n1"], 2.0);
	EXPECT_EQ(Xm_pheno["c2"], 1.0);
	EXPECT_EQ(X_io->N_pheno, 1u);

	// c2's parents are a's records, which list c2 as their child.
	SampleRecord& X_c2 = X_io->Xm_sample.at("c2");
	SampleRecord& X_p1 = X_io->Xm_sample.at("p1");
	EXPECT_EQ(X_c2.Xp_father, &X_p1);
	EXPECT_EQ(X_c2.Xp_mother, &X_io->Xm_sample.at("p2"));
	EXPECT_NE(std::find(X_p1.Xa_child.begin(), X_p1.Xa_child.end(), &X_c2), X_p1.Xa_child.end());
	// The new family with its founders; n3 a child of them.
	const FamilyRecord& X_f4 = X_io->Xm_family.at("F4");
	EXPECT_EQ(X_f4.N_member, 3);
	std::set<std::string> Ss_founder;
	for (const SampleRecord* Xp : X_f4.Xa_founder) Ss_founder.insert(Xp->S_IID);
	EXPECT_EQ(Ss_founder, (std::set<std::string>{"n1", "n2"}));
	EXPECT_EQ(X_io->Xm_sample.at("n3").Xp_father, &X_io->Xm_sample.at("n1"));
	EXPECT_EQ(X_io->Xm_family.at("F1").N_member, 4);
	// Founders: p1, p2, s1, s2 of a; n1, n2 of b.
	EXPECT_EQ(X_io->N_founder, 6u);
	uint32_t N_flags = 0;
	for (uint32_t i = 0; i < X_io->N_sample; i++) N_flags += X_io->Na_isFounder[i];
	EXPECT_EQ(N_flags, 6u);
	EXPECT_EQ(X_io->Na_sampFilter.size(), X_io->N_sample);
	EXPECT_EQ(X_io->Na_vrtFilter.size(), X_io->N_variant);
}

// --- Allele table ------------------------------------------------------------------------------

VariantRecord alleles(char C_al1, char C_al2) {
	VariantRecord X;
	X.C_al1 = C_al1;
	X.C_al2 = C_al2;
	return X;
}

TEST(MergeAlleleTable, VerdictsAndTypes) {
	struct Case {
		char         Ca_cur[2], Ca_new[2];
		eAlleleMatch N_match;
		const char*  S_type;
	} Xa_case[] = {
		{{'A', 'G'}, {'A', 'G'}, ALLELES_SAME, nullptr},
		{{'A', 'G'}, {'G', 'A'}, ALLELES_FLIPPED, nullptr},
		{{'A', 0}, {'A', 'G'}, ALLELES_SAME, nullptr},
		{{'A', 'G'}, {'A', 0}, ALLELES_SAME, nullptr},
		{{'A', 'G'}, {'G', 0}, ALLELES_FLIPPED, nullptr},
		{{'A', 0}, {'A', 0}, ALLELES_SAME, nullptr},  // the same single allele
		{{'A', 0}, {'G', 0}, ALLELES_FLIPPED, nullptr}, // a single allele each
		{{0, 0}, {'A', 'G'}, ALLELES_SAME, nullptr},
		// Allele 1 absent, allele 2 known (a BIM line "x 0"): the known allele decides.
		{{'A', 'G'}, {0, 'G'}, ALLELES_SAME, nullptr},
		{{'A', 'G'}, {0, 'A'}, ALLELES_FLIPPED, nullptr},
		{{0, 'G'}, {'A', 'G'}, ALLELES_SAME, nullptr},
		{{0, 'A'}, {'A', 'G'}, ALLELES_FLIPPED, nullptr},
		{{0, 'A'}, {'A', 0}, ALLELES_FLIPPED, nullptr},
		// A lone allele each, in column 5 on both sides ("A 0" and "G 0") or
		// in column 5 on one side and column 6 on the other: two alleles.
		{{0, 'A'}, {0, 'G'}, ALLELES_FLIPPED, nullptr},
		{{0, 'A'}, {'G', 0}, ALLELES_SAME, nullptr},
		{{'G', 0}, {0, 'A'}, ALLELES_SAME, nullptr},
		{{0, 'A'}, {0, 'A'}, ALLELES_SAME, nullptr},
		// A third allele, whichever columns hold the known ones.
		{{'A', 'G'}, {0, 'T'}, ALLELES_INCOMPATIBLE, "UNMATCH"},
		{{0, 'G'}, {'A', 'T'}, ALLELES_INCOMPATIBLE, "UNMATCH"},
		{{'A', 'C'}, {'A', 'G'}, ALLELES_INCOMPATIBLE, "FILPPED"},
		{{'A', 'G'}, {'A', 'T'}, ALLELES_INCOMPATIBLE, "TRIALLELIC"},
		{{'G', 'A'}, {'C', 'A'}, ALLELES_INCOMPATIBLE, "UNMATCH"},
		{{'A', 0}, {'C', 'G'}, ALLELES_INCOMPATIBLE, "UNMATCH"},
	};
	for (const Case& X : Xa_case) {
		VariantRecord X_cur = alleles(X.Ca_cur[0], X.Ca_cur[1]), X_new = alleles(X.Ca_new[0], X.Ca_new[1]);
		SCOPED_TRACE(std::string("cur ") + (X.Ca_cur[0] ? X.Ca_cur[0] : '0') + (X.Ca_cur[1] ? X.Ca_cur[1] : '0') +
		             " new " + (X.Ca_new[0] ? X.Ca_new[0] : '0') + (X.Ca_new[1] ? X.Ca_new[1] : '0'));
		EXPECT_EQ(matchAlleles(X_cur, X_new, false), X.N_match);
		if (X.S_type) {
			EXPECT_STREQ(incompatibilityType(X_cur, X_new, false), X.S_type);
		}
	}
}

TEST(MergeAlleleTable, IndelAllelesAsStrings) {
	VariantRecord X_cur, X_new, X_other;
	char          S_a[] = "A", S_at[] = "AT", S_at2[] = "AT", S_a2[] = "A", S_g[] = "G", S_at3[] = "AT";
	X_cur.S_al1 = S_a, X_cur.S_al2 = S_at;
	X_new.S_al1 = S_at2, X_new.S_al2 = S_a2;
	X_other.S_al1 = S_at3, X_other.S_al2 = S_g;
	EXPECT_EQ(matchAlleles(X_cur, X_new, true), ALLELES_FLIPPED);
	EXPECT_EQ(matchAlleles(X_cur, X_other, true), ALLELES_INCOMPATIBLE);
	EXPECT_STREQ(incompatibilityType(X_cur, X_other, true), "UNMATCH");
	X_other.S_al1 = S_a2;
	EXPECT_STREQ(incompatibilityType(X_cur, X_other, true), "TRIALLELIC");
}

TEST(MergeCallRule, EveryModeOnEveryPair) {
	// held, cur, new, then the result of modes 1 to 5 (consensus without a
	// flag).  A cell that no dataset held is empty, not a missing call: even
	// "do not overwrite" fills it.
	const int Na_case[][8] = {
		{1, 0, 0, 0, 0, 0, 0, 0},        {1, 0, 2, -9, 0, 2, 0, 2},   {1, 0, -9, 0, 0, 0, 0, -9},
		{1, -9, 1, 1, 1, 1, -9, 1},      {1, -9, -9, -9, -9, -9, -9, -9},
		{0, -9, 1, 1, 1, 1, 1, 1},       {0, -9, -9, -9, -9, -9, -9, -9},
	};
	for (const auto& X : Na_case)
		for (int N_mode = 1; N_mode <= 5; N_mode++) {
			bool B_flag = false;
			EXPECT_EQ(mergeCall(N_mode, (int8_t)X[1], (int8_t)X[2], X[0] != 0, &B_flag), X[N_mode + 2])
			    << "mode " << N_mode << " held " << X[0] << " cur " << X[1] << " new " << X[2];
			// Only two different calls are a conflict.
			EXPECT_EQ(B_flag, N_mode == 1 && X[1] != -9 && X[2] != -9 && X[1] != X[2]);
		}
	// A flagged cell stays missing whatever comes.
	bool B_flag = true;
	EXPECT_EQ(mergeCall(MERGE_CONSENSUS, -9, 2, true, &B_flag), -9);
	EXPECT_STREQ(mergeModeName(1), "Consensus call");
	EXPECT_STREQ(mergeModeName(5), "Always overwrite");
	EXPECT_STREQ(mergeModeName(0), "Invalid merge mode");
	EXPECT_STREQ(mergeModeName(6), "Invalid merge mode");
}

TEST_F(MergeTest, IncompatibleAllelesWriteTheErrorListAndHalt) {
	std::string S_list = X_dir.path("list.txt");
	writeFile(S_list, mergeFixture("d.bed") + "\n");
	EXPECT_EXIT(runList(S_list, false), ::testing::ExitedWithCode(1), "Found that \\[4\\] variants have incompatible alleles");
	std::vector<std::vector<std::string>> Xa_rows = splitTable(readFile(X_dir.path("res.variant.err.lst")));
	const std::vector<std::vector<std::string>> Xa_expected = {
		{"VARIANT", "ORIG_AL1", "ORIG_AL2", "ALT_AL1", "ALT_AL2", "TYPE"},
		{"v1", "A", "G", "A", "C", "FILPPED"},
		{"v2", "A", "G", "A", "T", "TRIALLELIC"},
		{"v3", "A", "<NA>", "C", "G", "UNMATCH"},
		{"v6", "A", "G", "C", "A", "UNMATCH"},
	};
	EXPECT_EQ(Xa_rows, Xa_expected);
	SKIP_WITHOUT("plink1.9");
	// The variants plink1.9 refuses on the same pair.
	tooltest::runIn(X_dir.path(""), "plink1.9 --bfile " + mergeFixture("a") + " --bmerge " + mergeFixture("d") +
	                                    " --make-bed --out pd");
	std::vector<std::vector<std::string>> Xa_missnp = splitTable(readFile(X_dir.path("pd-merge.missnp")));
	ASSERT_EQ(Xa_missnp.size(), Xa_expected.size() - 1);
	for (size_t k = 0; k < Xa_missnp.size(); k++) EXPECT_EQ(Xa_missnp[k][0], Xa_expected[k + 1][0]);
}

TEST_F(MergeTest, RefusedInputs) {
	std::unique_ptr<cIO> X_cur = load(mergeFixture("a.bed"));
	MergeLedger          X_ledger;
	MergeSettings        X_set;
	for (int N_mode : {0, 6}) {
		X_set.N_mode = N_mode;
		std::unique_ptr<cIO> X_new = load(mergeFixture("c.bed"));
		EXPECT_EXIT(cMergeIO::merge(X_cur.get(), X_new.get(), X_ledger, X_set), ::testing::ExitedWithCode(1),
		            "Invalid merge mode \\[" + std::to_string(N_mode) + "\\] assigned");
	}
	// A quantitative phenotype against a dichotomous one.
	copyFixture("c.bed", "q.bed");
	copyFixture("c.bim", "q.bim");
	writeFile(X_dir.path("q.fam"), "F1 p2 0 0 2 1.5\nF2 s1 0 0 2 2\nF3 s2 0 0 1 1\n");
	X_set.N_mode               = MERGE_CONSENSUS;
	std::unique_ptr<cIO> X_new = load(X_dir.path("q.bed"));
	EXPECT_EXIT(cMergeIO::merge(X_cur.get(), X_new.get(), X_ledger, X_set), ::testing::ExitedWithCode(1),
	            "Phenotype type is different each other, cannot proceed!");
}

// --- Merge list ----------------------------------------------------------------------------------

TEST_F(MergeTest, CompanionFilesStayInForceAndAreRestored) {
	// Line 1 names its BIM and FAM files; line 2's BED has none of its own.
	copyFixture("c.bed", "first.bed");
	copyFixture("c.bim", "alt.bim");
	copyFixture("c.fam", "alt.fam");
	writeFile(X_dir.path("second.bed"), std::string("\x6C\x1B\x01", 3) + std::string(1, (char)0x03));
	// A PED line with its MAP file named.
	writeFile(X_dir.path("e.ped"), "F6 e1 0 0 1 1 A A C T\n");
	writeFile(X_dir.path("other.map"), "1 v1 0 100\n1 v7 0 700\n");
	// The first dataset's own FAM option, put back after the list.
	setStr("fam", OPT.S_fam, mergeFixture("a.fam").c_str());
	std::string S_list = X_dir.path("list.txt");
	writeFile(S_list, X_dir.path("first.bed") + "\t" + X_dir.path("alt.bim") + ", " + X_dir.path("alt.fam") + "\n" +
	                      X_dir.path("second.bed") + "\n" + X_dir.path("e.ped") + " " + X_dir.path("other.map") +
	                      "\n");
	std::string S_log = runList(S_list);
	// v8: first.bed fills p2 and s2 with GG; second.bed (read with alt.bim
	// and alt.fam) calls p2 AA, s1 GG and s2 GG.
	EXPECT_EQ(callOf(X_calls, "p2", "v8"), "NA");
	EXPECT_EQ(callOf(X_calls, "s1", "v8"), "NA");
	EXPECT_EQ(callOf(X_calls, "s2", "v8"), "GG");
	EXPECT_EQ(callOf(X_calls, "e1", "v1"), "AA");
	EXPECT_EQ(callOf(X_calls, "e1", "v7"), "CT");
	EXPECT_NE(S_log.find("Using alternative BIM file for BED loading [" + X_dir.path("alt.bim") + "]"),
	          std::string::npos);
	EXPECT_TRUE(OPT.isAssigned("fam"));
	EXPECT_EQ(std::string(OPT.S_fam), mergeFixture("a.fam"));
	EXPECT_FALSE(OPT.isAssigned("bim"));
	EXPECT_FALSE(OPT.isAssigned("map"));
}

// A list line is read whole, however long its paths are.
TEST_F(MergeTest, LongListLines) {
	std::string S_deep = X_dir.path("");
	for (int k = 0; k < 4; k++) S_deep += std::string(200, (char)('a' + k)) + "/";
	std::filesystem::create_directories(S_deep);
	for (const char* S_ext : {".bed", ".bim", ".fam"})
		std::filesystem::copy_file(mergeFixture(std::string("c") + S_ext), S_deep + "c" + S_ext);
	std::string S_line = S_deep + "c.bed " + S_deep + "c.bim " + S_deep + "c.fam";
	ASSERT_GT(S_line.size(), 2000u);
	writeFile(X_dir.path("list.txt"), S_line + "\n");
	runList(X_dir.path("list.txt"));
	EXPECT_EQ(callOf(X_calls, "p2", "v8"), "GG");
	EXPECT_EQ(X_merged->N_sample, 5u);
}

TEST_F(MergeTest, ExtensionRules) {
	struct Case {
		std::string S_list, S_message;
	} Xa_case[] = {
		{mergeFixture("c.bed") + "\nnodot\n", "Extension must be assigned on line \\[2\\]!"}, // no '.' in the whole field
		{mergeFixture("c.bed.gz") + "\n", "Unsupported file extension \\[gz\\] on line \\[1\\]"},
		{mergeFixture("c.BED") + "\n", "c\\.BED\\] on line \\[1\\] of merge list \\[.*list\\.txt\\] cannot be merged: a "
		                                 "merge list takes datasets ending in \\.bed, \\.ped, \\.raw, \\.lgen, \\.tped or "
		                                 "\\.vcf"},
		{X_dir.path("X.bgen") + "\n", "Unsupported file extension \\[bgen\\] on line \\[1\\](.|\n)*X\\.bgen\\] on line "
		                              "\\[1\\] of merge list .* cannot be merged: a merge list takes datasets ending in "
		                              "\\.bed, \\.ped, \\.raw, \\.lgen, \\.tped or \\.vcf"},
		{mergeFixture("c.bed") + "\n   \n", "Empty line found on line \\[2\\]"},
	};
	for (const Case& X : Xa_case) {
		writeFile(X_dir.path("list.txt"), X.S_list);
		EXPECT_EXIT(runList(X_dir.path("list.txt"), false), ::testing::ExitedWithCode(1), X.S_message) << X.S_list;
	}
	// A path that opens no file is the list's only line.
	EXPECT_EXIT(runList(X_dir.path("data.xyz"), false), ::testing::ExitedWithCode(1),
	            "seems to not a valid path, try to interpret as a file set(.|\n)*Unsupported file extension \\[xyz\\] "
	            "on line \\[1\\]");
}

TEST_F(MergeTest, EmptyLinesEndTheListUnlessPassed) {
	std::string S_list = X_dir.path("list.txt");
	writeFile(S_list, mergeFixture("b.bed") + "\n\n" + mergeFixture("c.bed") + "\n");
	runList(S_list);
	EXPECT_EQ(callOf(X_calls, "s2", "v8"), "NA"); // c was not read
	X_settings.passEmptyLine(true);
	writeFile(S_list, mergeFixture("b.bed") + "\n\n  \n" + mergeFixture("c.bed") + "\n");
	runList(S_list);
	EXPECT_EQ(callOf(X_calls, "s2", "v8"), "GG");
}

// --- Lists of three datasets against plink1.9 --merge-list -----------------------------------

// Three overlapping PED datasets of one study, drawn with a fixed seed:
// a calls s1-s30 at v1-v40, b s16-s45 at v21-v60, c s1-s10, s31-s40 and
// s46-s50 at v1-v10 and v31-v50; about one call in eight is missing and the
// shared cells often disagree.  After a and b, the cells of s1-s15 at
// v41-v60 were never held by any dataset; c holds s1-s10 at v41-v50.
class MergeListTest : public MergeTest {
protected:
	struct Part {
		const char* S_name;
		std::vector<std::pair<int, int>> Xa_samples, Xa_variants; // inclusive ranges
	};
	void SetUp() override {
		MergeTest::SetUp();
		const Part Xa_part[] = {{"a", {{1, 30}}, {{1, 40}}},
		                        {"b", {{16, 45}}, {{21, 60}}},
		                        {"c", {{1, 10}, {31, 40}, {46, 50}}, {{1, 10}, {31, 50}}}};
		uint64_t N_state = 20260105;
		auto     F_draw  = [&N_state](uint32_t N_range) {
			N_state = N_state * 6364136223846793005ULL + 1442695040888963407ULL;
			return (uint32_t)((N_state >> 33) % N_range);
		};
		for (const Part& X_p : Xa_part) {
			std::string S_ped, S_map;
			std::vector<int> Na_vrt;
			for (const auto& X_r : X_p.Xa_variants)
				for (int v = X_r.first; v <= X_r.second; v++) Na_vrt.push_back(v);
			for (int v : Na_vrt) S_map += "1 v" + std::to_string(v) + " 0 " + std::to_string(1000 + 10 * v) + "\n";
			for (const auto& X_r : X_p.Xa_samples)
				for (int i = X_r.first; i <= X_r.second; i++) {
					S_ped += "F" + std::to_string(i) + " s" + std::to_string(i) + " 0 0 " + std::to_string(1 + i % 2) +
					         " " + std::to_string(1 + i % 3 % 2);
					for (int v : Na_vrt) {
						const char* S_al = v % 2 ? "AG" : "CT";
						if (F_draw(8) == 0) {
							S_ped += " 0 0";
							continue;
						}
						// Allele 2 of the pair at about one in three.
						S_ped += std::string(" ") + S_al[F_draw(3) == 0] + " " + S_al[F_draw(3) == 0];
					}
					S_ped += "\n";
				}
			writeFile(X_dir.path(std::string(X_p.S_name) + ".ped"), S_ped);
			writeFile(X_dir.path(std::string(X_p.S_name) + ".map"), S_map);
		}
		writeFile(X_dir.path("list.txt"), X_dir.path("b.ped") + " " + X_dir.path("b.map") + "\n" + X_dir.path("c.ped") +
		                                      " " + X_dir.path("c.map") + "\n");
	}
	// The list merged into a in mode N_mode.
	CallTable ours(int32_t N_mode) {
		testing::internal::CaptureStderr();
		std::unique_ptr<cIO> X_cur(cIO::summon(cIO::FMT_PED, X_dir.path("a.ped").c_str(), 0));
		MergeSettings        X_set;
		X_set.N_mode = N_mode;
		cMergeIO X_merge(X_cur.get(), X_dir.path("list.txt").c_str(), X_set, assignCompanion);
		testing::internal::GetCapturedStderr();
		return callsByName(*X_cur);
	}
};

TEST_F(MergeListTest, EveryModeEqualsPlinkMergeList) {
	SKIP_WITHOUT("plink1.9");
	for (int N_mode = 1; N_mode <= 5; N_mode++) {
		SCOPED_TRACE("merge mode " + std::to_string(N_mode));
		std::string S_out = "m" + std::to_string(N_mode);
		ASSERT_TRUE(tooltest::runIn(X_dir.path(""), "plink1.9 --file a --merge-list list.txt --merge-mode " +
		                                               std::to_string(N_mode) + " --make-bed --out " + S_out))
		    << readFile(X_dir.path("tool.log"));
		CallTable X_plink = callsByName(*load(X_dir.path(S_out + ".bed")));
		CallTable X_ours  = ours(N_mode);
		expectSameCalls(X_ours, X_plink);
		if (N_mode != MERGE_KEEP) continue;
		// The cells that a and b never held and c calls are c's calls, not missing.
		uint32_t N_filled = 0;
		for (int i = 1; i <= 10; i++)
			for (int v = 41; v <= 50; v++)
				N_filled += callOf(X_ours, "s" + std::to_string(i), "v" + std::to_string(v)) != "NA";
		EXPECT_GT(N_filled, 60u);
	}
}

// Without the tool: in "do not overwrite" a missing call that a dataset held
// stays missing, a cell that none held takes the later call.
TEST_F(MergeListTest, KeepModeFillsOnlyCellsNeverHeld) {
	CallTable X_keep = ours(MERGE_KEEP), X_fill = ours(MERGE_FILL_MISSING);
	uint32_t  N_never = 0, N_held = 0;
	for (const auto& X_cell : X_keep) {
		int i = std::stoi(X_cell.first.first.substr(1)), v = std::stoi(X_cell.first.second.substr(1));
		bool B_neverHeld = i <= 10 && v >= 41 && v <= 50;
		if (B_neverHeld) {
			// Only c holds these cells: both modes take its call.
			EXPECT_EQ(X_cell.second, X_fill.at(X_cell.first)) << X_cell.first.first << " " << X_cell.first.second;
			N_never += X_cell.second != "NA";
		} else if (i <= 30 && v <= 40 && X_cell.second == "NA" && X_fill.at(X_cell.first) != "NA") {
			// a held the cell as missing: kept missing, where "fill missing" takes a later call.
			N_held++;
		}
	}
	EXPECT_GT(N_never, 60u);
	EXPECT_GT(N_held, 5u);
}

// --- Variant places, sample identities, phenotypes --------------------------------------------

const char* const S_VCF_HEAD = "##fileformat=VCFv4.2\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ts1\ts2\n";

TEST_F(MergeTest, VariantAtAnotherPositionIsListedOverTheWholeList) {
	writeFile(X_dir.path("x.vcf"), std::string(S_VCF_HEAD) + "1\t10\tv1\tA\tG\t.\t.\t.\tGT\t0/1\t1/1\n"
	                                                           "1\t20\tv2\tC\tT\t.\t.\t.\tGT\t0/0\t0/1\n");
	writeFile(X_dir.path("y.vcf"), std::string(S_VCF_HEAD) + "1\t15\tv1\tA\tG\t.\t.\t.\tGT\t0/1\t1/1\n"
	                                                           "1\t20\tv2\tC\tT\t.\t.\t.\tGT\t0/0\t0/1\n");
	// z: v2 elsewhere; v1 unplaced and without position, which says nothing against it.
	writeFile(X_dir.path("z.vcf"), std::string(S_VCF_HEAD) + "0\t0\tv1\tA\tG\t.\t.\t.\tGT\t0/1\t1/1\n"
	                                                           "1\t25\tv2\tC\tT\t.\t.\t.\tGT\t0/0\t0/1\n");
	writeFile(X_dir.path("list.txt"), X_dir.path("y.vcf") + "\n" + X_dir.path("z.vcf") + "\n");
	// The list goes where the writers put their files, which the WARNING names.
	X_settings.outputPrefix(X_dir.path("merged"));
	testing::internal::CaptureStderr();
	std::unique_ptr<cIO> X_cur(cIO::summon(cIO::FMT_VCF, X_dir.path("x.vcf").c_str(), 0));
	cMergeIO             X_merge(X_cur.get(), X_dir.path("list.txt").c_str(), MergeSettings(), assignCompanion);
	std::string          S_log = testing::internal::GetCapturedStderr();
	ASSERT_EQ(X_cur->N_variant, 2u);
	EXPECT_EQ(X_cur->Xa_vrt[0].N_pos, 10u);
	EXPECT_EQ(X_cur->Xa_vrt[0].N_chr, 1);
	EXPECT_EQ(X_cur->Xa_vrt[1].N_pos, 20u);
	EXPECT_NE(S_log.find("[1] variants of [" + X_dir.path("y.vcf") +
	                     "] have the name of a merged variant at another position (first [v1 at 10, there at 15])"),
	          std::string::npos)
	    << S_log;
	EXPECT_NE(S_log.find("(first [v2 at 20, there at 25])"), std::string::npos) << S_log;
	EXPECT_NE(S_log.find("are listed in [" + X_dir.path("merged.variant.err.lst") + "]"), std::string::npos) << S_log;
	// The rows of both datasets: the second did not erase the first's.
	const std::vector<std::vector<std::string>> Xa_expected = {
		{"VARIANT", "ORIG_AL1", "ORIG_AL2", "ALT_AL1", "ALT_AL2", "TYPE"},
		{"v1", "A", "G", "A", "G", "POSITION"},
		{"v2", "C", "T", "C", "T", "POSITION"},
	};
	EXPECT_EQ(splitTable(readFile(X_dir.path("merged.variant.err.lst"))), Xa_expected);
}

TEST_F(MergeTest, VariantOnAnotherChromosomeHaltsNamingIt) {
	writeFile(X_dir.path("x.vcf"), std::string(S_VCF_HEAD) + "1\t10\tv1\tA\tG\t.\t.\t.\tGT\t0/1\t1/1\n"
	                                                           "1\t20\tv2\tC\tT\t.\t.\t.\tGT\t0/0\t0/1\n");
	writeFile(X_dir.path("y.vcf"), std::string(S_VCF_HEAD) + "1\t10\tv1\tA\tG\t.\t.\t.\tGT\t0/1\t1/1\n"
	                                                           "X\t20\tv2\tC\tT\t.\t.\t.\tGT\t0/0\t0/1\n");
	testing::internal::CaptureStderr();
	std::unique_ptr<cIO> X_cur(cIO::summon(cIO::FMT_VCF, X_dir.path("x.vcf").c_str(), 0));
	std::unique_ptr<cIO> X_new(cIO::summon(cIO::FMT_VCF, X_dir.path("y.vcf").c_str(), 0));
	testing::internal::GetCapturedStderr();
	MergeLedger X_ledger;
	EXPECT_EXIT(cMergeIO::merge(X_cur.get(), X_new.get(), X_ledger, MergeSettings(), "y.vcf"),
	            ::testing::ExitedWithCode(1),
	            "Variant \\[v2\\] is on chromosome \\[1\\] in the merged dataset but on chromosome \\[X\\] in "
	            "\\[y\\.vcf\\], cannot merge");
}

// s1 has another family ID in y and calls that all conflict with x's; s2
// another sex; s3 an unknown sex in y, which differs from nothing.
TEST_F(MergeTest, SampleOfTheSameIidWithAnotherFamilyOrSex) {
	writeFile(X_dir.path("x.ped"), "F1 s1 0 0 1 1 A G C C\nF2 s2 0 0 2 1 A A C T\nF3 s3 0 0 1 1 G G T T\n");
	writeFile(X_dir.path("x.map"), "1 v1 0 10\n1 v2 0 20\n");
	writeFile(X_dir.path("y.ped"), "F9 s1 0 0 1 1 A A C T\nF2 s2 0 0 1 1 A A C T\nF3 s3 0 0 0 1 G G T T\n");
	writeFile(X_dir.path("y.map"), "1 v1 0 10\n1 v2 0 20\n");
	for (int32_t N_mode : {MERGE_CONSENSUS, MERGE_KEEP}) {
		SCOPED_TRACE("merge mode " + std::to_string(N_mode));
		testing::internal::CaptureStderr();
		std::unique_ptr<cIO> X_cur(cIO::summon(cIO::FMT_PED, X_dir.path("x.ped").c_str(), 0));
		std::unique_ptr<cIO> X_new(cIO::summon(cIO::FMT_PED, X_dir.path("y.ped").c_str(), 0));
		MergeLedger          X_ledger;
		MergeSettings        X_set;
		X_set.N_mode = N_mode;
		cMergeIO::merge(X_cur.get(), X_new.get(), X_ledger, X_set, "y.ped");
		std::string S_log = testing::internal::GetCapturedStderr();
		EXPECT_NE(S_log.find("[2] samples of [y.ped] have the IID of a merged sample but another family ID or sex "
		                     "(first [s1: family [F1] against [F9], sex 1 against 1])"),
		          std::string::npos)
		    << S_log;
		ASSERT_EQ(X_cur->N_sample, 3u);
		CallTable X = callsByName(*X_cur);
		const std::string S_note = "[1] samples have no call left after their calls conflicting with [y.ped] were set "
		                           "missing (first [s1])";
		if (N_mode == MERGE_CONSENSUS) {
			EXPECT_EQ(callOf(X, "s1", "v1"), "NA");
			EXPECT_EQ(callOf(X, "s1", "v2"), "NA");
			EXPECT_NE(S_log.find(S_note), std::string::npos) << S_log;
		} else {
			EXPECT_EQ(callOf(X, "s1", "v1"), "AG");
			EXPECT_EQ(S_log.find("no call left"), std::string::npos) << S_log;
		}
		EXPECT_EQ(callOf(X, "s2", "v2"), "CT");
		// The merged samples keep the first dataset's family and sex.
		EXPECT_EQ(X_cur->Xm_sample.at("s1").S_FID, "F1");
		EXPECT_EQ(X_cur->Xm_sample.at("s2").N_sex, 2);
	}
}

// The merged dataset keeps one phenotype, so only the kinds of the first
// ones are compared: under --nopheno a BED dataset has none while a VCF
// has its missing one, and the two merge either way round.
TEST_F(MergeTest, DatasetWithoutPhenotypeMerges) {
	OPT.B_nopheno = 1;
	// c: p2, s1 and s2 at v8 (alleles A and G).
	writeFile(X_dir.path("y.vcf"), "##fileformat=VCFv4.2\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ts1\ts3\n"
	                               "1\t800\tv8\tA\tG\t.\t.\t.\tGT\t0/1\t1/1\n");
	for (bool B_bedFirst : {true, false}) {
		SCOPED_TRACE(B_bedFirst ? "BED first" : "VCF first");
		testing::internal::CaptureStderr();
		std::unique_ptr<cIO> X_bed(cIO::summon(cIO::FMT_BED, mergeFixture("c.bed").c_str(), 0));
		std::unique_ptr<cIO> X_vcf(cIO::summon(cIO::FMT_VCF, X_dir.path("y.vcf").c_str(), 0));
		testing::internal::GetCapturedStderr();
		ASSERT_EQ(X_bed->N_pheno, 0u);
		ASSERT_EQ(X_vcf->N_pheno, 1u);
		cIO*        X_cur = B_bedFirst ? X_bed.get() : X_vcf.get();
		cIO*        X_new = B_bedFirst ? X_vcf.get() : X_bed.get();
		MergeLedger X_ledger;
		testing::internal::CaptureStderr();
		cMergeIO::merge(X_cur, X_new, X_ledger, MergeSettings(), "second");
		testing::internal::GetCapturedStderr();
		ASSERT_EQ(X_cur->N_sample, 4u);
		if (B_bedFirst) {
			EXPECT_EQ(X_cur->N_pheno, 0u);
			continue;
		}
		// The VCF's samples keep their missing phenotype; the BED's new ones get one.
		ASSERT_EQ(X_cur->N_pheno, 1u);
		for (uint32_t i = 0; i < 4; i++) EXPECT_TRUE(isMissingValue(X_cur->Ra_pheno[0][i])) << X_cur->Xa_sample[i]->S_IID;
	}
}

TEST_F(MergeTest, MissingListedFileIsNamedAsTheListNamesIt) {
	std::string S_list = X_dir.path("list.txt");
	writeFile(S_list, mergeFixture("c.bed") + "\n" + X_dir.path("nonexist.ped") + "\n");
	EXPECT_EXIT(runList(S_list, false), ::testing::ExitedWithCode(1),
	            "Failed to open \\[[^]]*/nonexist\\.ped\\] named on line \\[2\\] of merge list \\[[^]]*list\\.txt\\]");
}

} // namespace

}  // namespace TESSIR_TEST_FILE
