// The BED reader against plink's own view of the same datasets, from every
// container (plain, gzip, standard input, individual-major), under the
// chromosome selections, and on broken input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "frame/common.h"
#include "test_plink_fixture.h"
#include "frame/log.h"
#include "frame/worker.h"

namespace TESSIR_TEST_FILE {

using namespace plinktest;
using ::testing::ExitedWithCode;

namespace {

// The numbers plink reported when the fixtures were made (expected.txt).
std::map<std::string, long> expectedNumbers() {
	// A row of three fields a, b, c becomes key "a.b" with value c, so the count for "fam" and
	// "variants" is found under "fam.variants"; rows of another width are skipped. Callers look
	// keys up with operator[], which gives 0 for an absent key, so a misspelt key shows up as a
	// failed comparison and not as an exception.
	std::map<std::string, long> Xm_out;
	for (auto& Sa_row : splitTable(readFile(fixture("expected.txt"))))
		if (Sa_row.size() == 3) Xm_out[Sa_row[0] + "." + Sa_row[1]] = std::stol(Sa_row[2]);
	return Xm_out;
}

// Counts rows of an uncompressed text table; the .gz fixtures go through readGzip and splitTable
// instead.
size_t lineCount(const std::string& S_path) { return splitTable(readFile(S_path)).size(); }

// OPT is one global object that the loader reads, so options set in a test body, such as B_filmale
// or S_chr, would reach the next test without the reset on both sides.
class PlinkBed : public ::testing::Test {
protected:
	void SetUp() override { resetOptions(); }
	void TearDown() override { OPT.resetForTesting(); }
};

// --- Agreement with plink -------------------------------------------------------------

class PlinkBedReference : public PlinkBed, public ::testing::WithParamInterface<const char*> {};

// Counts, genotypes (plink --recode A counts the BIM column-5 allele, which is
// allele 2 here) and missing counts per variant, per sample and in total.
TEST_P(PlinkBedReference, MatchesPlinkOutputs) {
	const std::string S_set = GetParam();
	auto              X_io  = loadBed(fixture(S_set + ".bed"));
	auto              Xm_ex = expectedNumbers();
	// The *Line counts are lines in the input files, while N_sample and N_variant are what was
	// kept. These are ASSERTs because the loops below index the plink tables and the dataset by
	// the kept counts.
	ASSERT_EQ(X_io->N_sampleLine, lineCount(fixture(S_set + ".fam")));
	ASSERT_EQ(X_io->N_sample, (uint32_t)Xm_ex[S_set + ".samples"]);
	ASSERT_EQ(X_io->N_variant, (uint32_t)Xm_ex[S_set + ".variants"]);
	ASSERT_EQ(X_io->N_variantLine, lineCount(fixture(S_set + ".bim")));
	EXPECT_EQ(X_io->getType(), std::string("io.plink"));

	auto Xa_raw = splitTable(readGzip(fixture(S_set + ".raw.gz")));
	// One header row, then one row per sample: sample s is row s + 1. Six leading columns (FID,
	// IID, parents, sex, phenotype) come before the genotypes, so variant v is column 6 + v.
	ASSERT_EQ(Xa_raw.size(), X_io->N_sample + 1);
	const auto& Sa_head = Xa_raw[0];
	ASSERT_EQ(Sa_head.size(), 6 + X_io->N_variant);
	for (uint32_t v = 0; v < X_io->N_variant; v++) {
		const VariantRecord& X_v   = X_io->Xa_vrt[v];
		const std::string&   S_col = Sa_head[6 + v];
		// The header is the variant name, an underscore and the counted allele. The cut is at the
		// last underscore because the name may hold some itself: "a_1_G" gives "a_1" and "G".
		size_t               N_cut = S_col.rfind('_');
		EXPECT_EQ(S_col.substr(0, N_cut), X_v.S_name);
		std::string S_counted = S_col.substr(N_cut + 1);
		// A counted allele of "0" stands for a missing allele code. The loader holds that as the
		// zero byte and not as the character '0', so the letters can't be compared for such a
		// variant.
		if (S_counted != "0") {
			EXPECT_EQ(std::string(1, X_v.C_al2), S_counted) << X_v.S_name;
		}
	}
	for (uint32_t s = 0; s < X_io->N_sample; s++) {
		EXPECT_EQ(X_io->Xa_sample[s]->S_IID, Xa_raw[s + 1][1]);
		for (uint32_t v = 0; v < X_io->N_variant; v++) {
			const std::string& S_cell = Xa_raw[s + 1][6 + v];
			// -9 is the dataset's code for a missing call. A mismatch stops the test at the first
			// wrong cell, since one shifted column would otherwise print a failure for nearly each
			// cell after it.
			int                N_exp  = S_cell == "NA" ? -9 : std::stoi(S_cell);
			ASSERT_EQ(X_io->Na_data[s][v], N_exp) << "sample " << s << " variant " << X_io->Xa_vrt[v].S_name;
		}
	}

	// plink leaves the Y calls of non-males out of its counts (N_GENO); the
	// fixtures hold those calls as missing, so they are added back.
	auto     Xa_lmiss = splitTable(readGzip(fixture(S_set + ".lmiss.gz")));
	uint64_t N_total  = 0;
	for (uint32_t v = 0; v < X_io->N_variant; v++) {
		const auto& Sa_row = Xa_lmiss[v + 1];
		ASSERT_EQ(Sa_row[1], X_io->Xa_vrt[v].S_name);
		// With 6 samples, N_MISS 1 and N_GENO 4, two calls were left out by plink and the expected
		// count is 1 + (6 - 4) = 3. The row order of the table is checked by name just before, so
		// v + 1 is known to be the right row.
		uint32_t N_exp = std::stoul(Sa_row[2]) + (X_io->N_sample - std::stoul(Sa_row[3]));
		EXPECT_EQ(X_io->Xa_vrt[v].N_missGeno, N_exp) << Sa_row[1];
		N_total += N_exp;
	}
	auto Xa_imiss = splitTable(readGzip(fixture(S_set + ".imiss.gz")));
	for (uint32_t s = 0; s < X_io->N_sample; s++) {
		const auto& Sa_row = Xa_imiss[s + 1];
		// The same correction by sample, with the number of variants as the full count. The
		// per-sample table has a phenotype column after the two IDs, so N_MISS and N_GENO sit in
		// columns 3 and 4 here, not 2 and 3.
		uint32_t    N_exp  = std::stoul(Sa_row[3]) + (X_io->N_variant - std::stoul(Sa_row[4]));
		EXPECT_EQ(X_io->Xa_sample[s]->N_missGeno, N_exp) << Sa_row[1];
		// Not a true/false flag in the usual sense: 0 means the sample has no missing call, and -1
		// means at least one is missing.
		EXPECT_EQ(X_io->Xa_sample[s]->B_fullGenoSample, N_exp ? -1 : 0) << Sa_row[1];
	}
	// The dataset total has to equal the sum over variants, so a decoder that updates the
	// per-variant counts but loses part of the total is caught here.
	EXPECT_EQ(X_io->N_missGeno, N_total);
	if (S_set == "dummy") {
		EXPECT_EQ(X_io->N_missGeno, (uint32_t)Xm_ex["dummy.missing_lmiss"]);
	}
	// Nothing is flagged for removal at load: no sample lacks every genotype.
	EXPECT_EQ(X_io->N_sampRemove, 0u);
	// The filter vectors have one entry per kept sample and kept variant, not per input line, so
	// they can be indexed with the same s and v as the records.
	EXPECT_EQ(X_io->Na_sampFilter.size(), X_io->N_sample);
	EXPECT_EQ(X_io->Na_vrtFilter.size(), X_io->N_variant);
}

// plink1.9's --recode A file of the same set, with "NA" for each missing
// call, loads as a RAW file under the default options (--ped x.raw) to the
// calls, missing counts, samples and phenotypes of the BED it came from.
TEST_P(PlinkBedReference, ItsPlinkRawLoadsToTheSameCalls) {
	const std::string S_set = GetParam();
	cLoadSummary      X_bed = summarize(*loadBed(fixture(S_set + ".bed")));
	// Without a missing call in the set the comparison would pass without touching the NA
	// handling; this check and the search for " NA" in the text below keep the test meaningful.
	ASSERT_GT(X_bed.N_missGeno, 0u);
	cTempDir    X_dir;
	std::string S_raw = X_dir.path(S_set + ".raw");
	writeFile(S_raw, readGzip(fixture(S_set + ".raw.gz")));
	ASSERT_NE(readFile(S_raw).find(" NA"), std::string::npos);
	// Points the output prefix into the temporary directory, so that a file named from it doesn't
	// end up in the working directory.
	setStr("out", OPT.S_out, X_dir.path("r").c_str());
	testing::internal::CaptureStderr();
	// The RAW file is handed over as PLINK_PED, the type an ordinary PED also gets, so the loader
	// has to tell the two formats apart by itself.
	std::unique_ptr<cPlinkIO> X_io(new cPlinkIO(S_raw.c_str(), cPlinkIO::PLINK_PED));
	testing::internal::GetCapturedStderr();
	cLoadSummary X_raw = summarize(*X_io);
	// The fields are compared one by one, not with operator== on the whole summary as in the
	// container tests, because the source files differ and only these parts are required to agree.
	EXPECT_EQ(X_raw.Sa_iid, X_bed.Sa_iid);
	EXPECT_EQ(X_raw.N_variant, X_bed.N_variant);
	EXPECT_EQ(X_raw.Xa_geno, X_bed.Xa_geno);
	EXPECT_EQ(X_raw.N_missGeno, X_bed.N_missGeno);
	EXPECT_EQ(X_raw.Na_vrtMiss, X_bed.Na_vrtMiss);
	EXPECT_EQ(X_raw.Na_sampMiss, X_bed.Na_sampMiss);
	EXPECT_EQ(X_raw.Ra_pheno, X_bed.Ra_pheno);
	EXPECT_EQ(X_raw.N_founder, X_bed.N_founder);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PlinkBedReference, ::testing::Values("dummy", "fam"));

// Samples, pedigree, phenotypes and variant fields of the family fixture.
TEST_F(PlinkBed, FamilyFixtureRecords) {
	auto X_io = loadBed(fixture("fam.bed"));
	auto Xa_fam = splitTable(readFile(fixture("fam.fam")));
	auto Xa_bim = splitTable(readFile(fixture("fam.bim")));
	ASSERT_EQ(X_io->N_sample, Xa_fam.size());
	uint32_t N_founders = 0;
	for (uint32_t s = 0; s < X_io->N_sample; s++) {
		const SampleRecord& X_s = *X_io->Xa_sample[s];
		EXPECT_EQ(X_s.S_FID, Xa_fam[s][0]);
		EXPECT_EQ(X_s.S_IID, Xa_fam[s][1]);
		// N_idx is the sample's position in Xa_sample; with nothing excluded that is also its FAM
		// line, counted from 0.
		EXPECT_EQ(X_s.N_idx, (int32_t)s);
		// The father column alone decides here, and both parent records are then looked into for a
		// non-founder. The check therefore relies on the fixture naming both parents of a sample
		// or neither.
		bool B_founder = Xa_fam[s][2] == "0";
		EXPECT_EQ(X_io->Na_isFounder[s], B_founder ? 1 : 0) << X_s.S_IID;
		if (!B_founder) {
			ASSERT_NE(X_s.Xp_father, nullptr);
			EXPECT_EQ(X_s.Xp_father->S_IID, Xa_fam[s][2]);
			EXPECT_EQ(X_s.Xp_mother->S_IID, Xa_fam[s][3]);
		}
		N_founders += B_founder;
		// Phenotype codes are stored as the numbers in the FAM, with no recoding of 1 and 2 to 0
		// and 1, so exact equality with the parsed text is the right comparison.
		EXPECT_EQ(X_io->Ra_pheno[0][s], std::stod(Xa_fam[s][5])) << X_s.S_IID;
	}
	EXPECT_EQ(X_io->N_founder, N_founders);
	EXPECT_EQ(X_io->N_pheno, 1u);
	EXPECT_EQ(X_io->Ba_contPheno[0], 0); // only 1, 2 and -9
	for (uint32_t v = 0; v < X_io->N_variant; v++) {
		const VariantRecord& X_v = X_io->Xa_vrt[v];
		const auto&          Sa  = Xa_bim[v];
		EXPECT_STREQ(X_v.S_name, Sa[1].c_str());
		EXPECT_EQ(X_v.N_chr, getChr(Sa[0].c_str()));
		EXPECT_EQ(X_v.N_pos, std::stoul(Sa[3]));
		EXPECT_DOUBLE_EQ(X_v.R_gdist, std::stod(Sa[2]));
		// In both branches allele 1 comes from BIM column 6 and allele 2 from column 5, the
		// reverse of the column order. The genotype value counts copies of allele 2, so swapping
		// the two here would mean turning 0 and 2 around as well.
		if (Sa[4] == "0") { // the monomorphic variant: one allele, allele 1
			EXPECT_EQ(X_v.C_al1, Sa[5][0]);
			EXPECT_EQ(X_v.C_al2, 0);
		} else {
			EXPECT_EQ(X_v.C_al1, Sa[5][0]);
			EXPECT_EQ(X_v.C_al2, Sa[4][0]);
		}
	}
	// Chromosome 0 is unplaced.
	EXPECT_EQ(X_io->Xa_vrt[0].N_chr, -1);
}

// --- Other containers of the same data -------------------------------------------------------

// Individual-major rewrite of a variant-major BED.
std::string toSampleMajor(const std::string& S_bed, size_t N_sample, size_t N_var) {
	// N_sample and N_var must be the line counts of the FAM and BIM, since a BED has a cell for
	// each input line whether or not it is kept at load. With the kept counts the block width
	// would be wrong as soon as something is excluded.
	return makeBed(decodeVariantMajor(S_bed, N_sample, N_var), N_sample, false);
}

// One way of storing the same three files. The flags combine freely, and the summary of each
// combination has to equal that of the plain variant-major files.
struct ContainerCase {
	const char* S_name;
	bool        B_gzip;       // every file gzip-compressed under its usual name
	bool        B_sampleMajor;
	bool        B_noExtension; // --bed given without ".bed"
};

class PlinkBedContainer : public PlinkBed, public ::testing::WithParamInterface<ContainerCase> {};

TEST_P(PlinkBedContainer, LoadsTheSameDataset) {
	const ContainerCase& X_case = GetParam();
	for (const char* S_set : {"dummy", "fam"}) {
		SCOPED_TRACE(S_set);
		cLoadSummary X_ref = summarize(*loadBed(fixture(std::string(S_set) + ".bed")));
		cTempDir     X_dir;
		std::string  S_bed = readFile(fixture(std::string(S_set) + ".bed"));
		if (X_case.B_sampleMajor) S_bed = toSampleMajor(S_bed, X_ref.N_sampleLine, X_ref.N_variantLine);
		std::string S_bim = readFile(fixture(std::string(S_set) + ".bim"));
		std::string S_fam = readFile(fixture(std::string(S_set) + ".fam"));
		// The three files share the stem "d", which is how the .bim and .fam are found, as no
		// option names them. Compressed data go under the same names without ".gz", so compression
		// has to be recognised from the content and not from the name.
		for (auto& X_f : {std::make_pair(".bed", S_bed), std::make_pair(".bim", S_bim), std::make_pair(".fam", S_fam)}) {
			std::string S_path = X_dir.path(std::string("d") + X_f.first);
			if (X_case.B_gzip)
				writeGzip(S_path, X_f.second);
			else
				writeFile(S_path, X_f.second);
		}
		auto X_io = loadBed(X_dir.path(X_case.B_noExtension ? "d" : "d.bed"));
		EXPECT_TRUE(summarize(*X_io) == X_ref);
	}
}

INSTANTIATE_TEST_SUITE_P(Containers, PlinkBedContainer,
                         ::testing::Values(ContainerCase{"gzip", true, false, false},
                                           ContainerCase{"sampleMajor", false, true, false},
                                           ContainerCase{"sampleMajorGzip", true, true, false},
                                           ContainerCase{"noExtension", false, false, true},
                                           ContainerCase{"noExtensionGzip", true, false, true}),
                         [](const ::testing::TestParamInfo<ContainerCase>& X) { return std::string(X.param.S_name); });

// "--bed ." reads standard input (plain or gzip, either layout) with --bim and --fam.
TEST_F(PlinkBed, StandardInputWithBimAndFam) {
	// Taken before the child processes start, so that the reference comes from a load by path,
	// with no option set.
	cLoadSummary X_ref = summarize(*loadBed(fixture("fam.bed")));
	cTempDir     X_dir;
	std::string  S_bed = readFile(fixture("fam.bed"));
	writeGzip(X_dir.path("gz.bed"), S_bed);
	writeFile(X_dir.path("im.bed"), toSampleMajor(S_bed, X_ref.N_sampleLine, X_ref.N_variantLine));
	for (std::string S_src : {fixture("fam.bed"), X_dir.path("gz.bed"), X_dir.path("im.bed")}) {
		SCOPED_TRACE(S_src);
		// The load runs in a child process because it replaces standard input and sets OPT; the
		// parent keeps its own for the next source. The child reports through its exit code: 0 if
		// the summaries are equal, 3 if not, so a failed comparison can be told from a halt of the
		// loader, which exits with 1.
		EXPECT_EXIT(
			{
				stdinFrom(S_src);
				setStr("bim", OPT.S_bim, fixture("fam.bim").c_str());
				setStr("fam", OPT.S_fam, fixture("fam.fam").c_str());
				auto X_io = loadBed(".");
				exit(summarize(*X_io) == X_ref ? 0 : 3);
			},
			ExitedWithCode(0), "");
	}
}

// The pooled decoder gives what the single-thread one gives, in both layouts.
TEST_F(PlinkBed, WorkerPoolDecodesTheSame) {
	cTempDir     X_dir;
	// The reference has to be loaded before the pool is started, or it would be decoded by the
	// code under test.
	cLoadSummary X_ref = summarize(*loadBed(fixture("dummy.bed")));
	std::string  S_bed = readFile(fixture("dummy.bed"));
	writeFile(X_dir.path("im.bed"), toSampleMajor(S_bed, X_ref.N_sampleLine, X_ref.N_variantLine));
	writeFile(X_dir.path("im.bim"), readFile(fixture("dummy.bim")));
	writeFile(X_dir.path("im.fam"), readFile(fixture("dummy.fam")));
	clearReport();
	ASSERT_GE(cWorker::init(3), 1);
	cLoadSummary X_vm = summarize(*loadBed(fixture("dummy.bed")));
	cLoadSummary X_im = summarize(*loadBed(X_dir.path("im.bed")));
	// Both layouts are loaded between init and terminate; the summaries outlive the pool, so the
	// comparisons can wait until it is gone and a failure can't leave it running.
	cWorker::terminate();
	EXPECT_TRUE(X_vm == X_ref);
	EXPECT_TRUE(X_im == X_ref);
}

// Small chunks put chunk boundaries inside the data (and between excluded
// lines) in both layouts, on one thread and on the pool.
TEST_F(PlinkBed, ChunkBoundaries) {
	cTempDir     X_dir;
	cLoadSummary X_ref = summarize(*loadBed(fixture("fam.bed")));
	std::string  S_bed = readFile(fixture("fam.bed"));
	writeDataset(X_dir, "im", toSampleMajor(S_bed, X_ref.N_sampleLine, X_ref.N_variantLine),
	             readFile(fixture("fam.bim")), readFile(fixture("fam.fam")));
	// Variant-major blocks are 4 bytes and individual-major ones 9.
	struct Case { size_t N_bytes, N_maxBlocks; int N_pool; } Xa_case[] = {
		{1, 1, 0}, {9, 3, 0}, {20, 5, 0}, {40, 7, 3}, {4, 2, 3}};
	// A budget of 9 bytes has room for two 4-byte variant blocks but just one 9-byte individual
	// block, and 20 bytes for five and two. Budgets of 1 and 4 are smaller than one or both block
	// sizes, and the load must still give the whole dataset.
	for (const auto& X_case : Xa_case) {
		SCOPED_TRACE(std::to_string(X_case.N_bytes) + " bytes, " + std::to_string(X_case.N_maxBlocks) + " blocks");
		setBedChunkForTesting(X_case.N_bytes, X_case.N_maxBlocks);
		if (X_case.N_pool) {
			clearReport();
			cWorker::init(X_case.N_pool);
		}
		cLoadSummary X_vm = summarize(*loadBed(fixture("fam.bed")));
		cLoadSummary X_im = summarize(*loadBed(X_dir.path("im.bed")));
		// Leaving out the males puts gaps into the data: in the variant-major file they lie within
		// each block, in the individual-major file whole blocks are skipped. Both have to work
		// when a chunk ends next to a gap.
		OPT.B_filmale     = 1;
		cLoadSummary X_vmEx = summarize(*loadBed(fixture("fam.bed")));
		cLoadSummary X_imEx = summarize(*loadBed(X_dir.path("im.bed")));
		OPT.B_filmale       = 0;
		if (X_case.N_pool) cWorker::terminate();
		// The chunk setting isn't part of OPT, so the fixture's TearDown doesn't undo it. It is
		// cleared here, before the filtered reference is loaded and before later tests run.
		setBedChunkForTesting(0, 0);
		// The filtered reference uses neither the small chunks nor the pool. The lambda clears the
		// option again before it returns, because the next case starts with loads that must hold
		// all samples.
		cLoadSummary X_refEx = [] {
			OPT.B_filmale = 1;
			cLoadSummary X    = summarize(*loadBed(fixture("fam.bed")));
			OPT.B_filmale = 0;
			return X;
		}();
		EXPECT_TRUE(X_vm == X_ref);
		EXPECT_TRUE(X_im == X_ref);
		EXPECT_TRUE(X_vmEx == X_refEx);
		EXPECT_TRUE(X_imEx == X_refEx);
		// Makes sure the exclusion took effect; if no male had been dropped, the two filtered
		// comparisons would only repeat the full ones.
		EXPECT_LT(X_refEx.N_sample, X_ref.N_sample);
	}
}

// --- Chromosome selections -------------------------------------------------------------------------

struct ChrCase {
	// One selection by option and the key of its variant count in expected.txt, without the "fam."
	// prefix that the test adds.
	const char* S_name;
	const char* S_chr; // --chr value or null
	bool        B_autoonly, B_sexonly;
	const char* S_expKey; // count that plink reported for the same selection
};

class PlinkBedChr : public PlinkBed, public ::testing::WithParamInterface<ChrCase> {};

// The selection keeps plink's count of variants, and their genotype columns
// are those of the full load.
TEST_P(PlinkBedChr, KeepsTheSelectedVariants) {
	const ChrCase& X_case = GetParam();
	// The full load comes first, while no selection is set, and is the source of each expected
	// cell below.
	cLoadSummary   X_all  = summarize(*loadBed(fixture("fam.bed")));
	if (X_case.S_chr) setStr("chr", OPT.S_chr, X_case.S_chr);
	OPT.B_autoonly = X_case.B_autoonly;
	OPT.B_sexonly  = X_case.B_sexonly;
	auto X_io      = loadBed(fixture("fam.bed"));
	EXPECT_EQ(X_io->N_variant, (uint32_t)expectedNumbers()[std::string("fam.") + X_case.S_expKey]);
	EXPECT_EQ(X_io->N_variantLine, X_all.N_variantLine);
	for (uint32_t v = 0; v < X_io->N_variant; v++) {
		const VariantRecord& X_v = X_io->Xa_vrt[v];
		bool B_auto = X_v.N_chr >= 1 && X_v.N_chr <= OPT.N_maxAutoChr;
		if (X_case.B_autoonly) {
			EXPECT_TRUE(B_auto) << X_v.S_name;
		}
		if (X_case.B_sexonly) {
			// The check is wider than the option's name: a variant passes if it is placed (not -1)
			// and lies outside 1 to N_maxAutoChr, so it isn't restricted to X and Y.
			EXPECT_TRUE(!B_auto && X_v.N_chr != -1) << X_v.S_name;
		}
		// Columns move up when variants are dropped, so the full load's column is looked up by
		// name. A name that isn't found gives size(), which the ASSERT catches before it is used
		// as an index.
		size_t N_col = std::find(X_all.Sa_vrt.begin(), X_all.Sa_vrt.end(), X_v.S_name) - X_all.Sa_vrt.begin();
		ASSERT_LT(N_col, X_all.Sa_vrt.size());
		// Missing counts per variant cover the kept samples only, so they are comparable just when
		// both loads hold the same number of samples.
		if (X_io->N_sample == X_all.N_sample) {
			EXPECT_EQ(X_v.N_missGeno, X_all.Na_vrtMiss[N_col]);
		}
		// Rows by IID: --autoonly also leaves out the sample of unknown sex.
		for (uint32_t s = 0; s < X_io->N_sample; s++) {
			size_t N_row = std::find(X_all.Sa_iid.begin(), X_all.Sa_iid.end(), X_io->Xa_sample[s]->S_IID) -
			               X_all.Sa_iid.begin();
			ASSERT_LT(N_row, X_all.Sa_iid.size());
			ASSERT_EQ(X_io->Na_data[s][v], X_all.Xa_geno[N_row][N_col]);
		}
	}
}

// "23", "X" and "chrX" are three spellings of one chromosome and so share one expected count.
INSTANTIATE_TEST_SUITE_P(Selections, PlinkBedChr,
                         ::testing::Values(ChrCase{"range", "1-2", false, false, "chr_1-2"},
                                           ChrCase{"single", "22", false, false, "chr_22"},
                                           ChrCase{"xByCode", "23", false, false, "chr_X"},
                                           ChrCase{"xByName", "X", false, false, "chr_X"},
                                           ChrCase{"xByPrefixedName", "chrX", false, false, "chr_X"},
                                           ChrCase{"autoonly", nullptr, true, false, "autosome"},
                                           ChrCase{"sexonly", nullptr, false, true, "nonauto"}),
                         [](const ::testing::TestParamInfo<ChrCase>& X) { return std::string(X.param.S_name); });

// Excluded FAM lines and dropped BIM lines in both layouts: every kept cell
// is the full load's cell of the same sample and variant, and the log counts
// F x B - N x V genotypes as not loaded.
TEST_F(PlinkBed, ExclusionsInBothLayouts) {
	cLoadSummary X_all = summarize(*loadBed(fixture("fam.bed")));
	cTempDir     X_dir;
	std::string  S_bed = readFile(fixture("fam.bed"));
	writeDataset(X_dir, "im", toSampleMajor(S_bed, X_all.N_sampleLine, X_all.N_variantLine),
	             readFile(fixture("fam.bim")), readFile(fixture("fam.fam")));
	for (std::string S_path : {fixture("fam.bed"), X_dir.path("im.bed")}) {
		SCOPED_TRACE(S_path);
		// The second pass would otherwise start with the options the first one set.
		resetOptions();
		OPT.B_filmale  = 1; // males leave at load
		OPT.B_autoonly = 1; // so do non-autosomal variants and the sample of unknown sex
		::testing::internal::CaptureStderr();
		auto        X_io  = loadBed(S_path);
		std::string S_err = ::testing::internal::GetCapturedStderr();
		ASSERT_EQ(X_io->N_sample, 6u);
		ASSERT_EQ(X_io->N_variant, 18u);
		// Calls not loaded are counted over the whole grid: 6 kept samples by 18 kept variants
		// leave 108 cells, and the rest is skipped, including the cells of dropped samples in kept
		// variants.
		uint64_t N_skip = (uint64_t)X_all.N_sampleLine * X_all.N_variantLine - 6 * 18;
		EXPECT_NE(S_err.find(std::to_string(N_skip) + " genotypes were filtered, 18 variants"), std::string::npos);
		uint32_t N_miss = 0;
		for (uint32_t s = 0; s < X_io->N_sample; s++) {
			EXPECT_EQ(X_io->Xa_sample[s]->N_sex, 2);
			size_t N_row = std::find(X_all.Sa_iid.begin(), X_all.Sa_iid.end(), X_io->Xa_sample[s]->S_IID) -
			               X_all.Sa_iid.begin();
			uint32_t N_rowMiss = 0;
			for (uint32_t v = 0; v < X_io->N_variant; v++) {
				size_t N_col = std::find(X_all.Sa_vrt.begin(), X_all.Sa_vrt.end(), X_io->Xa_vrt[v].S_name) -
				               X_all.Sa_vrt.begin();
				ASSERT_EQ(X_io->Na_data[s][v], X_all.Xa_geno[N_row][N_col]);
				N_rowMiss += X_io->Na_data[s][v] == -9;
			}
			// Missing calls in dropped rows or columns must not be counted. The same number is
			// reached three ways below: by sample, by variant and as the dataset total.
			EXPECT_EQ(X_io->Xa_sample[s]->N_missGeno, N_rowMiss);
			N_miss += N_rowMiss;
		}
		EXPECT_EQ(X_io->N_missGeno, N_miss);
		uint32_t N_vrtMiss = 0;
		for (auto& X_v : X_io->Xa_vrt) N_vrtMiss += X_v.N_missGeno;
		EXPECT_EQ(N_vrtMiss, N_miss);
	}
}

// --- Hand-made datasets ----------------------------------------------------------------------------

const char* S_FAM5 = "F A 0 0 1 2\nF B 0 0 2 1\nF C A B 1 2\nG D 0 0 1 1\nG E 0 0 2 -9\n";
// Two variants on chromosome 1 and one on chromosome 2, so that a selection of chromosome 1 drops
// exactly one column.
const char* S_BIM3 = "1 v1 0 100 A G\n1 v2 0 200 C T\n2 v3 0.5 300 G T\n";
// Columns: variants; entries: samples.
const GenoTable Xa_G5 = {{2, 1, 0, -9, 2}, {0, 0, 1, 1, -9}, {-9, 2, 2, 0, 1}};

// Five samples make two-byte blocks: whatever the pad bits hold is ignored.
TEST_F(PlinkBed, PadBitsAreIgnored) {
	cTempDir    X_dir;
	std::string S_bed = makeBed(Xa_G5, 5, true);
	// Three header bytes and two bytes per variant put the second byte of variant 1 at 3 + 2 + 1 =
	// 6. Pairs fill a byte from the low bits, so the lowest pair is the fifth sample and 0x54 (01
	// 01 01 00) leaves it alone while changing the three unused pairs above.
	for (size_t v = 0; v < 3; v++) S_bed[3 + 2 * v + 1] |= (char)0x54; // "missing" in the three pad pairs
	auto X_io = loadBed(writeDataset(X_dir, "pad", S_bed, S_BIM3, S_FAM5));
	ASSERT_EQ(X_io->N_sample, 5u);
	for (uint32_t s = 0; s < 5; s++)
		for (uint32_t v = 0; v < 3; v++) EXPECT_EQ(X_io->Na_data[s][v], Xa_G5[v][s]);
	// Each variant of the table has one missing call, in samples 3, 4 and 0. Counting pad pairs
	// would raise this total although the genotype cells above still match.
	EXPECT_EQ(X_io->N_missGeno, 3u);
	EXPECT_EQ(X_io->Xa_vrt[0].N_missGeno, 1u);
	EXPECT_EQ(X_io->Xa_sample[3]->N_missGeno, 1u);
	EXPECT_EQ(X_io->Xa_sample[2]->B_fullGenoSample, 0);
}

// Allele columns: A1 "A" A2 "G" gives allele 1 G and allele 2 A, and code 00
// (two copies of A1) reads as 2; so A1 "A" with A2 "0" gives allele 2 A.
TEST_F(PlinkBed, AlleleAssignment) {
	// Columns are A1, A2 and the expected alleles 1 and 2. The last case shows that blanks after
	// A2 are not part of the allele.
	struct Case { const char *S_a1, *S_a2; char C_al1, C_al2; } Xa_case[] = {
		{"0", "0", 0, 0}, {"0", "C", 'C', 0}, {"A", "0", 0, 'A'}, {"A", "G", 'G', 'A'}, {"A", "G  \t", 'G', 'A'}};
	std::string S_bim;
	for (size_t i = 0; i < 5; i++)
		S_bim += "1 v" + std::to_string(i) + " 0 " + std::to_string(10 + i) + " " + Xa_case[i].S_a1 + " " +
		         Xa_case[i].S_a2 + "\n";
	cTempDir  X_dir;
	GenoTable Xa_g(5, std::vector<int>{2, 0, 1, 2, 2});
	auto      X_io = loadBed(writeDataset(X_dir, "al", makeBed(Xa_g, 5, true), S_bim, S_FAM5));
	ASSERT_EQ(X_io->N_variant, 5u);
	for (size_t i = 0; i < 5; i++) {
		EXPECT_EQ(X_io->Xa_vrt[i].C_al1, Xa_case[i].C_al1) << i;
		EXPECT_EQ(X_io->Xa_vrt[i].C_al2, Xa_case[i].C_al2) << i;
		// Sample 0 has two copies of A1 in each variant, and reads as 2 even where one or both
		// allele letters are missing: the allele codes don't change the genotype.
		EXPECT_EQ(X_io->Na_data[0][i], 2);
	}
	// A BIM line with no allele columns: alleles 1 and 2.
	auto X_two = loadBed(writeDataset(X_dir, "na", makeBed(Xa_G5, 5, true), "1 v1 0 1\n1 v2 0 2\n2 v3 0 3\n", S_FAM5));
	// These are the characters '1' and '2', unlike the zero byte that a written "0" gives.
	EXPECT_EQ(X_two->Xa_vrt[2].C_al1, '1');
	EXPECT_EQ(X_two->Xa_vrt[2].C_al2, '2');
}

// A contig named after a chromosome with trailing text is unplaced, counted
// in one NOTE, and no --chr selection of its leading number takes it.
TEST_F(PlinkBed, ContigsWithTrailingTextAreUnplaced) {
	const std::string S_bim = "chr1_gl000191_random v1 0 10 A G\nchr6_cox_hap2 v2 0 20 A G\n17_ctg5_hap1 v3 0 30 A G\n"
	                          "chr1 v4 0 40 A G\n1 v5 0 50 A G\nX v6 0 60 A G\nchrX v7 0 70 A G\n0 v8 0 80 A G\n"
	                          "chr17 v9 0 90 A G\n";
	cTempDir    X_dir;
	std::string S_path = writeDataset(X_dir, "ctg", makeBed(GenoTable(9, std::vector<int>{2, 0, 0, 2, 2}), 5, true),
	                                  S_bim, S_FAM5);
	testing::internal::CaptureStderr();
	auto        X_io  = loadBed(S_path);
	std::string S_err = testing::internal::GetCapturedStderr();
	std::vector<int> Na_chr;
	for (const VariantRecord& X : X_io->Xa_vrt) Na_chr.push_back(X.N_chr);
	// v8, on chromosome 0, is unplaced like the three contigs, but it isn't one of them: the NOTE
	// below counts 3, not 4.
	EXPECT_EQ(Na_chr, std::vector<int>({-1, -1, -1, 1, 1, 23, 23, -1, 17}));
	EXPECT_NE(S_err.find("[3] variants in [" + X_dir.path("ctg.bim") +
	                     "] lie on contigs that name no chromosome of the species (first [chr1_gl000191_random])"),
	          std::string::npos)
	    << S_err;
	// The numbers are those the three contig names begin with. Nothing in the file lies on
	// chromosome 6 itself, so a prefix match would show up as v1, v2 or v3 in the kept names.
	setStr("chr", OPT.S_chr, "1,6,17");
	testing::internal::CaptureStderr();
	auto X_sel = loadBed(S_path);
	testing::internal::GetCapturedStderr();
	std::vector<std::string> Sa_name;
	for (const VariantRecord& X : X_sel->Xa_vrt) Sa_name.push_back(X.S_name);
	EXPECT_EQ(Sa_name, std::vector<std::string>({"v4", "v5", "v9"}));
}

// A translation table turns both BIM alleles (and indel texts) into letters.
TEST_F(PlinkBed, AlleleTranslation) {
	cTempDir    X_dir;
	std::string S_path = writeDataset(X_dir, "tr", makeBed(Xa_G5, 5, true), "1 v1 0 1 1 3\n1 v2 0 2 2 4\n2 v3 0 3 4 1\n",
	                                  S_FAM5);
	// The reader is called directly because the table has to be in the object before loading
	// starts. The expected letters show the mapping: 1 is A, 2 is C, 3 is G and 4 is T.
	cBareIO X_io;
	X_io.Na_acgt = table1234();
	_loadBED(&X_io, S_path.c_str());
	ASSERT_EQ(X_io.N_variant, 3u);
	EXPECT_EQ(X_io.Xa_vrt[0].C_al1, 'G');
	EXPECT_EQ(X_io.Xa_vrt[0].C_al2, 'A');
	EXPECT_EQ(X_io.Xa_vrt[2].C_al1, 'A');
	EXPECT_EQ(X_io.Xa_vrt[2].C_al2, 'T');
	EXPECT_EQ(X_io.Na_data[0][0], 2);

	// With --indel the alleles are read as texts, and each character is translated: "12" becomes
	// "AC".
	OPT.B_indel = 1;
	cBareIO X_ind;
	X_ind.Na_acgt = table1234();
	std::string S_ind = writeDataset(X_dir, "ti", makeBed(Xa_G5, 5, true), "1 v1 0 1 12 3\n1 v2 0 2 2 4\n2 v3 0 3 4 1\n",
	                                 S_FAM5);
	_loadBED(&X_ind, S_ind.c_str());
	EXPECT_STREQ(X_ind.Xa_vrt[0].S_al1, "G");
	EXPECT_STREQ(X_ind.Xa_vrt[0].S_al2, "AC");
	// A letter is not an input symbol of the table, so an allele that is already "A" halts the
	// load. The load runs in a child process because it exits.
	EXPECT_EXIT(
		{
			cBareIO X_bad;
			X_bad.Na_acgt = table1234();
			_loadBED(&X_bad, writeDataset(X_dir, "tb", makeBed(Xa_G5, 5, true), "1 v1 0 1 12 3\n1 v2 0 2 2 A\n2 v3 0 3 4 1\n",
			                              S_FAM5).c_str());
		},
		ExitedWithCode(1), "Character \\[A\\] in 2nd indel on variant \\[v2\\] is not in --acgt");
}

// --indel keeps the allele texts, column 5 as allele 2 as without --indel;
// --snvonly and --indelonly choose by them.
TEST_F(PlinkBed, IndelAlleles) {
	// Column 6 runs to the end of the line: "G T" is one allele text.
	const char* S_bim = "1 snv 0 1 A G\n1 del 0 2 -AT A\n1 ins 0 3 A ATT\n1 mnp 0 4 AC GT\n1 tail 0 5 A G T \n";
	// Sample 1 is heterozygous in all five variants, so the genotype check at the end of the loop
	// holds for whichever variants a selection keeps.
	GenoTable   Xa_g(5, std::vector<int>{2, 1, 0, 1, 2});
	struct Case { bool B_snvonly, B_indelonly; std::vector<std::string> Sa_kept; } Xa_case[] = {
		{false, false, {"snv", "del", "ins", "mnp", "tail"}},
		{true, false, {"snv"}},
		// Alleles of different lengths, or one written "-": the MNP is neither kind.
		{false, true, {"del", "ins", "tail"}}};
	for (const auto& X_case : Xa_case) {
		resetOptions();
		OPT.B_indel     = 1;
		OPT.B_snvonly   = X_case.B_snvonly;
		OPT.B_indelonly = X_case.B_indelonly;
		cTempDir X_dir;
		auto     X_io = loadBed(writeDataset(X_dir, "id", makeBed(Xa_g, 5, true), S_bim, S_FAM5));
		std::vector<std::string> Sa_kept;
		for (auto& X_v : X_io->Xa_vrt) Sa_kept.push_back(X_v.S_name);
		EXPECT_EQ(Sa_kept, X_case.Sa_kept);
		// The fixed indices below are valid only when all five variants were kept.
		if (!X_case.B_snvonly && !X_case.B_indelonly) {
			EXPECT_STREQ(X_io->Xa_vrt[1].S_al2, "-AT");
			EXPECT_STREQ(X_io->Xa_vrt[1].S_al1, "A");
			EXPECT_STREQ(X_io->Xa_vrt[2].S_al1, "ATT");
			EXPECT_STREQ(X_io->Xa_vrt[4].S_al1, "G T");
		}
		for (uint32_t v = 0; v < X_io->N_variant; v++) EXPECT_EQ(X_io->Na_data[1][v], 1);
	}
}

// Lines of any length: a long variant name and a long tail on A2 under --indel.
TEST_F(PlinkBed, LongBimAndFamLines) {
	// The lengths run through three different fields: the variant name, the last BIM column and
	// the first FAM column. The short second FAM line is checked too, as left-over text of a long
	// line would shift its fields.
	std::string S_longName(5000, 'n'), S_longFid(6000, 'f');
	std::string S_bim = "1 " + S_longName + " 0 1 A G\n1 v2 0 2 C " + std::string(3000, 'T') + "\n";
	std::string S_fam = S_longFid + " A 0 0 1 2\nF B 0 0 2 1\n";
	OPT.B_indel       = 1;
	cTempDir X_dir;
	auto     X_io = loadBed(writeDataset(X_dir, "long", makeBed({{2, 1}, {0, -9}}, 2, true), S_bim, S_fam));
	ASSERT_EQ(X_io->N_variant, 2u);
	ASSERT_EQ(X_io->N_sample, 2u);
	EXPECT_EQ(std::string(X_io->Xa_vrt[0].S_name), S_longName);
	EXPECT_EQ(strlen(X_io->Xa_vrt[1].S_al1), 3000u);
	EXPECT_EQ(X_io->Xa_sample[0]->S_FID, S_longFid);
	EXPECT_EQ(X_io->Xa_sample[1]->S_IID, "B");
	EXPECT_EQ(X_io->Ra_pheno[0][1], 1.0);
	EXPECT_EQ(X_io->Na_data[1][1], -9);
}

// The genotyping-rate rule after a variant-major and an individual-major read.
TEST_F(PlinkBed, GenotypingRateRule) {
	// Sample B has every genotype missing; D one of three.
	const GenoTable Xa_g = {{2, -9, 0, -9, 1}, {1, -9, 0, 1, 1}, {0, -9, 2, 2, 1}};
	// Missing rates are 0 for A, C and E, 1 for B and 1/3 for D. The range [0.3,0.5] flags D,
	// while B is flagged for having no genotype at all. With [0,0.1] as the range to keep, B and D
	// both fall outside it, even with B_nodata set.
	struct Case { const char* S_name; bool B_nodata; const char *S_filg, *S_incg; std::vector<uint8_t> Na_flag; } Xa_case[] = {
		{"default", false, nullptr, nullptr, {0, 1, 0, 0, 0}},
		{"nodata", true, nullptr, nullptr, {0, 0, 0, 0, 0}},
		{"filgind", false, "[0.3,0.5]", nullptr, {0, 1, 0, 1, 0}},
		{"incgind", true, nullptr, "[0,0.1]", {0, 1, 0, 1, 0}},
	};
	for (bool B_vm : {true, false})
		for (const auto& X_case : Xa_case) {
			SCOPED_TRACE(std::string(X_case.S_name) + (B_vm ? " variant-major" : " individual-major"));
			resetOptions();
			OPT.B_nodata = X_case.B_nodata;
			if (X_case.S_filg) setRange("filgind", OPT.X_filgind, X_case.S_filg);
			if (X_case.S_incg) setRange("incgind", OPT.X_incgind, X_case.S_incg);
			cTempDir X_dir;
			auto     X_io = loadBed(writeDataset(X_dir, "gr", makeBed(Xa_g, 5, B_vm), S_BIM3, S_FAM5));
			// Loading only flags these samples; their records stay in place, which is why
			// Xa_sample[1] can still be read below.
			EXPECT_EQ(X_io->Na_sampFilter, X_case.Na_flag);
			uint32_t N_flagged = (uint32_t)std::count(X_case.Na_flag.begin(), X_case.Na_flag.end(), 1);
			EXPECT_EQ(X_io->N_sampRemove, N_flagged);
			EXPECT_EQ(X_io->Xa_sample[1]->N_missGeno, 3u);
		}
}

// The log line counts F x B - N x V genotypes as filtered.
TEST_F(PlinkBed, FilteredGenotypeCount) {
	setStr("chr", OPT.S_chr, "1");
	cTempDir X_dir;
	std::string S_path = writeDataset(X_dir, "fc", makeBed(Xa_G5, 5, true), S_BIM3, S_FAM5);
	::testing::internal::CaptureStderr();
	auto        X_io  = loadBed(S_path);
	std::string S_err = ::testing::internal::GetCapturedStderr();
	EXPECT_EQ(X_io->N_variant, 2u);
	// Five samples by three BIM lines are 15 calls and five by two kept variants are 10, so 5 are
	// reported.
	EXPECT_NE(S_err.find("5 genotypes were filtered, 2 variants in the dataset"), std::string::npos) << S_err;
}

// --- Broken input ---------------------------------------------------------------------------------

struct BrokenBedCase {
	const char* S_name;
	// A std::string and not a char pointer, because BED bytes can be zero and would end a C string
	// early.
	std::string S_bed;
	// Searched for in the child's error output, so it needs to match only a part of it; ".*\n.*"
	// steps from the error code to the message on the next line.
	const char* S_regex;
};

class PlinkBedBroken : public PlinkBed, public ::testing::WithParamInterface<BrokenBedCase> {};

TEST_P(PlinkBedBroken, Halts) {
	cTempDir    X_dir;
	// The BIM and FAM are valid, so the BED bytes are the one cause of the halt.
	std::string S_path = writeDataset(X_dir, "bad", GetParam().S_bed, S_BIM3, S_FAM5);
	EXPECT_EXIT(loadBed(S_path), ExitedWithCode(1), GetParam().S_regex);
}

// Three header bytes plus three two-byte blocks make 9 bytes variant-major; individual-major it is
// three plus five one-byte blocks, 8 bytes. The short and long cases below are one byte off these
// sizes.
std::string bedBytes(bool B_vm) { return makeBed(Xa_G5, 5, B_vm); }

// The two bad-signature cases swap the header but keep the data bytes, so the file size is right
// and can't be what halts them. The header-only case has a good signature and halts on the size.
INSTANTIATE_TEST_SUITE_P(
	Bed, PlinkBedBroken,
	::testing::Values(
		BrokenBedCase{"empty", "", "INVL_BEDSIGNATURE"},
		BrokenBedCase{"oneByte", "\x6C", "FAIL_READ_BEDSIG"},
		BrokenBedCase{"twoBytes", "\x6C\x1B", "FAIL_READ_BEDSIG"},
		BrokenBedCase{"badSecond", std::string("\x6C\x1C\x01", 3) + bedBytes(true).substr(3), "INVL_BEDVERSION"},
		BrokenBedCase{"badFirst", std::string("\x6D\x1B\x01", 3) + bedBytes(true).substr(3), "INVL_BEDVERSION"},
		BrokenBedCase{"shortVariantMajor", bedBytes(true).substr(0, bedBytes(true).size() - 1),
		              "INVL_BEDSIZE.*\n.*smaller than expected.*\\[3 variants\\*5 samples\\]"},
		BrokenBedCase{"longVariantMajor", bedBytes(true) + "x", "INVL_BEDSIZE.*\n.*larger than expected"},
		BrokenBedCase{"shortSampleMajor", bedBytes(false).substr(0, bedBytes(false).size() - 1),
		              "INVL_BEDSIZE.*\n.*smaller"},
		BrokenBedCase{"longSampleMajor", bedBytes(false) + "x", "INVL_BEDSIZE.*\n.*larger"},
		BrokenBedCase{"headerOnly", std::string("\x6C\x1B\x01", 3), "smaller"}),
	[](const ::testing::TestParamInfo<BrokenBedCase>& X) { return std::string(X.param.S_name); });

// A BIM text that must halt the load, beside a BED that is right for three variants.
struct BrokenBimCase {
	const char* S_name;
	const char* S_bim;
	bool        B_acgt;
	const char* S_regex;
};

class PlinkBimBroken : public PlinkBed, public ::testing::WithParamInterface<BrokenBimCase> {};

// With B_acgt the dataset carries the --1234 translation table.
TEST_P(PlinkBimBroken, Halts) {
	cTempDir    X_dir;
	std::string S_path = writeDataset(X_dir, "bad", bedBytes(true), GetParam().S_bim, S_FAM5);
	// loadBed takes only a path, so the cases with a table build the object themselves, set the
	// table and call the reader.
	if (!GetParam().B_acgt) {
		EXPECT_EXIT(loadBed(S_path), ExitedWithCode(1), GetParam().S_regex);
		return;
	}
	EXPECT_EXIT(
		{
			cBareIO X_io;
			X_io.Na_acgt = table1234();
			_loadBED(&X_io, S_path.c_str());
		},
		ExitedWithCode(1), GetParam().S_regex);
}

// Line numbers in the messages count from 1. The position 4294967296 is 2^32, one more than 32
// unsigned bits can hold. In the last two cases each line is well formed and the count is wrong:
// two variants need 3 + 2 * 2 = 7 bytes and four need 11, against the 9 in the file.
INSTANTIATE_TEST_SUITE_P(
	Bim, PlinkBimBroken,
	::testing::Values(
		BrokenBimCase{"fiveColumns", "1 v1 0 100 A G\n1 v2 0 200 C\n2 v3 0 300 G T\n", false,
		              "INVL_BIMFORMAT.*\n.*at \\[2\\] line"},
		BrokenBimCase{"threeColumns", "1 v1 0 100 A G\n1 v2 0\n2 v3 0 300 G T\n", false, "INVL_BIMFORMAT"},
		BrokenBimCase{"oneColumn", "1\n1 v2 0 200 C T\n2 v3 0 300 G T\n", false, "INVL_BIMFORMAT.*\n.*\\[1\\] line"},
		BrokenBimCase{"longAllele", "1 v1 0 100 A G\n1 v2 0 200 AT C\n2 v3 0 300 G T\n", false,
		              "CANT_GETINDEL_WO_INDEL.*\n.*\\[2\\] line"},
		BrokenBimCase{"textAfterA2", "1 v1 0 100 A G extra\n1 v2 0 200 C T\n2 v3 0 300 G T\n", false,
		              "CANT_GETINDEL_WO_INDEL"},
		BrokenBimCase{"positionText", "1 v1 0 1e2 A G\n1 v2 0 200 C T\n2 v3 0 300 G T\n", false,
		              "INVL_VARIANTPOS.*\n.*Variant \\[v1\\] have invalid position \\[1e2\\]"},
		BrokenBimCase{"distanceExponentWithoutDigits", "1 v1 0 100 A G\n1 v2 1e 200 C T\n2 v3 0 300 G T\n", false,
		              "Invalid genetic distance format \\[1e\\] in line \\[2\\] of BIM file \\[.*bad.bim\\], column \\[3\\]"},
		BrokenBimCase{"distanceText", "1 v1 0 100 A G\n1 v2 0 200 C T\n2 v3 nan 300 G T\n", false,
		              "Invalid genetic distance format \\[nan\\] in line \\[3\\]"},
		BrokenBimCase{"positionTooLarge", "1 v1 0 4294967296 A G\n1 v2 0 200 C T\n2 v3 0 300 G T\n", false,
		              "INVL_VARIANTPOS"},
		BrokenBimCase{"noAllelesWithTable", "1 v1 0 100\n1 v2 0 200 3 4\n2 v3 0 300 3 4\n", true,
		              "INVL_FILE_INCMPL.*\n.*BIM.*line \\[1\\]"},
		BrokenBimCase{"singleAlleleWithTable", "1 v1 0 100 1 0\n1 v2 0 200 3 4\n2 v3 0 300 3 4\n", true,
		              "code2acgt.*\n(.*\n)*.*Character \\[.*\\] in variant \\[v1\\] is not in --acgt"},
		BrokenBimCase{"letterWithTable", "1 v1 0 100 1 2\n1 v2 0 200 3 A\n2 v3 0 300 3 4\n", true,
		              "Character \\[A\\] in variant \\[v2\\] is not in --acgt"},
		BrokenBimCase{"fewerLinesThanBed", "1 v1 0 100 A G\n1 v2 0 200 C T\n", false, "INVL_BEDSIZE.*\n.*larger"},
		BrokenBimCase{"moreLinesThanBed", "1 v1 0 100 A G\n1 v2 0 200 C T\n2 v3 0 300 G T\n2 v4 0 400 G T\n", false,
		              "INVL_BEDSIZE.*\n.*smaller"}),
	[](const ::testing::TestParamInfo<BrokenBimCase>& X) { return std::string(X.param.S_name); });

// Missing companion files and standard input without them.
TEST_F(PlinkBed, MissingFilesHalt) {
	cTempDir    X_dir;
	std::string S_path = writeDataset(X_dir, "m", bedBytes(true), S_BIM3, S_FAM5);
	// The message names "absent.bed.bed" because a name may be given without its extension, so
	// ".bed" is added to the given path when looking for the file.
	EXPECT_EXIT(loadBed(X_dir.path("absent.bed")), ExitedWithCode(1),
	            "FAIL_OPEN_FILEWITHDESC.*\n.*Binary PED file.*absent.bed.bed");
	fs::remove(X_dir.path("m.fam"));
	EXPECT_EXIT(loadBed(S_path), ExitedWithCode(1), "FAIL_OPEN_FILEWITHDESC.*\n.*FAM file.*m.fam");
	// The order of removal matters: with both files gone the message names the BIM, so the BIM is
	// opened before the FAM and a missing FAM can be seen only while the BIM is still there.
	fs::remove(X_dir.path("m.bim"));
	EXPECT_EXIT(loadBed(S_path), ExitedWithCode(1), "FAIL_OPEN_FILEWITHDESC.*\n.*BIM file.*m.bim");
	EXPECT_EXIT(
		{
			stdinFrom(fixture("fam.bed"));
			loadBed(".");
		},
		ExitedWithCode(1), "CANT_DO_WO_SOMEOPT.*\n.*BED loading from STDIN");
	// One of the two options isn't enough: a stream has no path from which the other file's name
	// could be derived.
	EXPECT_EXIT(
		{
			stdinFrom(fixture("fam.bed"));
			setStr("bim", OPT.S_bim, fixture("fam.bim").c_str());
			loadBed(".");
		},
		ExitedWithCode(1), "CANT_DO_WO_SOMEOPT.*\n.*--bim and --fam");
}

// --chr rechecked by the BIM reader: ranges need whole-number bounds.
TEST_F(PlinkBed, ChrRangeNeedsNumbers) {
	// Both bounds are numbers, so the range itself is well formed; the halt comes from combining
	// it with --autoonly, as 23 is the X chromosome.
	EXPECT_EXIT(
		{
			setStr("chr", OPT.S_chr, "1-23");
			OPT.B_autoonly = 1;
			loadBed(fixture("fam.bed"));
		},
		ExitedWithCode(1), "autoonly");
	// A chromosome name is accepted on its own, as "X" is in the selections above, but not as the
	// end of a range.
	EXPECT_EXIT(
		{
			setStr("chr", OPT.S_chr, "21-XY");
			loadBed(fixture("fam.bed"));
		},
		ExitedWithCode(1), "INVL_OPTVAL_GENERAL_STR.*\n.*\\[21-XY\\] for option \\[--chr\\]");
}

} // namespace

}  // namespace TESSIR_TEST_FILE
