// Resizing and reordering: removal of flagged samples and variants, the sort
// options, random reduction, genotype nullification and the rebuilt arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "torvel.h"
#include "dev/memmgr.h"
#include "test_dataset_fixture.h"

namespace TESSIR_TEST_FILE {

namespace {

struct Variant {
	int32_t     N_chr;
	uint32_t    N_pos;
	const char* S_name;
};

// A dataset as its reader leaves it: sample lines, one genotype row per sample
// ('0'-'2', '.' missing), variants, phenotype rows and covariate rows.
void build(cTestIO& X_io, const std::vector<std::string>& Sa_line, const std::vector<std::string>& Sa_geno,
           const std::vector<Variant>& Xa_vrt, const std::vector<std::vector<double>>& Ra_pheno = {},
           const std::vector<std::vector<double>>& Ra_cov = {}) {
	// The order of the steps matters: the sample lines and the parents they name are registered
	// first, then the variant counts are set, and only then are the arrays set up that the loop
	// below writes to.
	X_io.lines(Sa_line);
	X_io._registMissingFounder();
	for (const Variant& X : Xa_vrt) {
		VariantRecord X_rec;
		X_rec.N_chr  = X.N_chr;
		X_rec.N_pos  = X.N_pos;
		X_rec.S_name = dupText(X.S_name);
		X_io.Xa_vrt.push_back(X_rec);
	}
	X_io.N_variant = X_io.N_variantLine = (uint32_t)Xa_vrt.size();
	X_io._initMemories(false);
	// Replaces the phenotypes set up by _initMemories, freeing the matrix with the old N_pheno
	// before the new count is stored.
	deallocMatrix(X_io.Ra_pheno, X_io.N_pheno, true);
	delete[] X_io.Ba_contPheno;
	X_io.N_pheno      = (uint32_t)Ra_pheno.size();
	X_io.Ra_pheno     = _sseMatrix(X_io.N_pheno, X_io.N_sample);
	X_io.Ba_contPheno = new uint8_t[X_io.N_pheno + 1]();
	X_io.N_cov        = (uint32_t)Ra_cov.size();
	X_io.Ra_cov       = X_io.N_cov ? _sseMatrix(X_io.N_cov, X_io.N_sample) : nullptr;
	int32_t N_idx     = 0;
	// k counts sample lines and N_idx the samples kept. A line flagged in Na_sampFilter takes no
	// index, so the genotype, phenotype and covariate rows passed in must be counted by kept
	// sample; at() throws when a row is missing or too short.
	for (uint32_t k = 0; k < X_io.N_sampleLine; k++) {
		if (X_io.Na_sampFilter[k]) continue;
		SampleRecord* Xp = nullptr;
		for (auto& X_pair : X_io.Xm_sample)
			if (X_pair.second.N_line == (int32_t)k) Xp = &X_pair.second;
		Xp->N_idx = N_idx;
		X_io.Xa_sample.push_back(Xp);
		// A founder has neither parent linked: A/a10 names a and a2, so LINES gives four founders
		// among five samples.
		if (!Xp->Xp_father && !Xp->Xp_mother) X_io.Na_isFounder[N_idx] = 1, X_io.N_founder++;
		for (uint32_t p = 0; p < X_io.N_pheno; p++) X_io.Ra_pheno[p][N_idx] = fileValue(Ra_pheno[p].at(N_idx));
		for (uint32_t c = 0; c < X_io.N_cov; c++) X_io.Ra_cov[c][N_idx] = fileValue(Ra_cov[c].at(N_idx));
		for (uint32_t j = 0; j < X_io.N_variant; j++) {
			char C = Sa_geno.at(N_idx).at(j);
			X_io.Na_data[N_idx][j] = C == '.' ? -9 : (int8_t)(C - '0');
			if (C == '.') X_io.N_missGeno++, X_io.Xa_vrt[j].N_missGeno++, Xp->B_fullGenoSample = -1;
		}
		N_idx++;
	}
	X_io.resetFilters();
}

// The names tell the sort orders apart: a10 comes before a2 as text and after it in natural order.
// A/a10 is the only sample with parents.
const std::vector<std::string> LINES = {"B b 0 0 1", "A a2 0 0 2", "AB x 0 0 1", "A a10 a a2 2", "C c 0 0 1"};
// Sample order of LINES: B/b, A/a2, AB/x, A/a10, C/c ("a" exists only as a parent).
const std::vector<std::string> GENO = {"012", "1.1", "222", "000", "21."};
const std::vector<Variant>     VRT  = {{2, 500, "rs10"}, {1, 900, "rs2"}, {-1, 5, "rs1"}};

std::vector<std::string> iids(const cIO& X_io) {
	std::vector<std::string> Sa;
	for (const SampleRecord* Xp : X_io.Xa_sample) Sa.push_back(Xp->S_IID);
	return Sa;
}
std::vector<std::string> names(const cIO& X_io) {
	std::vector<std::string> Sa;
	for (const VariantRecord& X : X_io.Xa_vrt) Sa.push_back(X.S_name);
	return Sa;
}
// Turns Na_data back into the text that build reads, -9 as a dot, using the current sample and
// variant counts, so the result can be compared with rows written like those of GENO.
std::vector<std::string> genotypes(const cIO& X_io) {
	std::vector<std::string> Sa;
	for (uint32_t i = 0; i < X_io.N_sample; i++) {
		std::string S;
		for (uint32_t j = 0; j < X_io.N_variant; j++) S += X_io.Na_data[i][j] == -9 ? '.' : (char)('0' + X_io.Na_data[i][j]);
		Sa.push_back(S);
	}
	return Sa;
}

// The random choices made before the resize, then the resize.
std::string resize(cIO& X_io) {
	testing::internal::CaptureStderr();
	// The draw has to come first: it chooses the samples to remove or nullify, and _resizeData
	// applies the choice. The returned log holds the messages of both.
	X_io._drawSamples();
	X_io._resizeData();
	return testing::internal::GetCapturedStderr();
}

bool has(const std::string& S_log, const std::string& S_text) { return S_log.find(S_text) != std::string::npos; }

// Flag and count must change together, and an index may be flagged only once, or the count runs
// ahead of the flags. Call this after build, which ends by resetting the filters. The index is
// that of the loaded order, before sorting or removal.
void flagSample(cIO& X_io, uint32_t i) { X_io.Na_sampFilter[i] = 1, X_io.N_sampRemove++; }
void flagVariant(cIO& X_io, uint32_t j, uint8_t N_reason) { X_io.Na_vrtFilter[j] = N_reason, X_io.N_vrtRemove++; }

} // namespace

class DatasetResizeTest : public DatasetTest {};

TEST_F(DatasetResizeTest, DropsFlaggedSamplesAndVariants) {
	cTestIO X_io;
	build(X_io, LINES, GENO, VRT, {{2, 1, 3.5, 1, -9}}, {{10, 11, 12, 13, 14}});
	X_io.Ba_contPheno[0] = 1;
	// Frequencies computed over the five loaded samples do not hold for the four kept, so this has
	// to return to 0.
	X_io.B_mafComputed   = 1;
	flagSample(X_io, 2);
	flagVariant(X_io, 0, VRTFILT_HWE_TEST);
	std::string S_log = resize(X_io);

	EXPECT_EQ(iids(X_io), (std::vector<std::string>{"b", "a2", "a10", "c"}));
	EXPECT_EQ(names(X_io), (std::vector<std::string>{"rs2", "rs1"}));
	// Column 0 and the row of AB/x are gone: 012 becomes 12 and 1.1 becomes .1. Both missing
	// genotypes lie in rows and columns that stay, hence the count of 2 below.
	EXPECT_EQ(genotypes(X_io), (std::vector<std::string>{"12", ".1", "00", "1."}));
	EXPECT_EQ(asFileValues(X_io.Ra_pheno[0], 4), (std::vector<double>{2, 1, 1, -9}));
	EXPECT_EQ(std::vector<double>(X_io.Ra_cov[0], X_io.Ra_cov[0] + 4), (std::vector<double>{10, 11, 13, 14}));
	// The one continuous value went with its sample.
	EXPECT_EQ(X_io.Ba_contPheno[0], 0);
	EXPECT_EQ(std::vector<uint8_t>(X_io.Na_isFounder, X_io.Na_isFounder + 4), (std::vector<uint8_t>{1, 1, 0, 1}));
	EXPECT_EQ(X_io.N_founder, 3u);
	EXPECT_EQ(X_io.N_sample, 4u);
	EXPECT_EQ(X_io.N_variant, 2u);
	EXPECT_EQ(X_io.N_missGeno, 2u);
	EXPECT_EQ(X_io.B_mafComputed, 0);
	for (uint32_t i = 0; i < X_io.N_sample; i++) EXPECT_EQ(X_io.Xa_sample[i]->N_idx, (int32_t)i);
	// The record of a removed sample can still be looked up in the pedigree; index -1 shows that
	// it has no row in the arrays.
	EXPECT_EQ(X_io.rec("x").N_idx, -1);
	EXPECT_EQ(X_io.rec("x").B_removed, 1);
	// The loaded-state flags stay as they were.
	EXPECT_EQ(X_io.Na_sampFilter.size(), 5u);
	EXPECT_EQ(X_io.N_sampRemove, 1u);
	// One line for each loaded sample in loaded order, removed or not; the parent a, which has no
	// line of its own, is not listed.
	EXPECT_EQ(readText(out("filter.sample.lst")),
	          "B\tb\tREMAINED\nA\ta2\tREMAINED\nAB\tx\tFILTERED\nA\ta10\tREMAINED\nC\tc\tREMAINED\n");
	EXPECT_TRUE(has(S_log, "Post-filtering step, 1 variants and 1 samples should be removed from analysis"));
	EXPECT_TRUE(has(S_log, "Final number of founders is 3"));
	EXPECT_TRUE(has(S_log, "Covariate reconstructed"));
	EXPECT_TRUE(has(S_log, "Post-filtering step complete, data have 2 variants and 4 samples"));
}

TEST_F(DatasetResizeTest, OnlyVariantsFlaggedKeepsEverySample) {
	cTestIO X_io;
	build(X_io, LINES, GENO, VRT, {{2, 1, 2, 1, 2}});
	flagVariant(X_io, 2, VRTFILT_MINORALLELE_FREQ);
	std::string S_log = resize(X_io);
	EXPECT_EQ(iids(X_io), (std::vector<std::string>{"b", "a2", "x", "a10", "c"}));
	EXPECT_EQ(genotypes(X_io), (std::vector<std::string>{"01", "1.", "22", "00", "21"}));
	EXPECT_EQ(readText(out("filter.sample.lst")).find("FILTERED"), std::string::npos);
	EXPECT_FALSE(has(S_log, "Covariate reconstructed"));
}

TEST_F(DatasetResizeTest, SortOptions) {
	// One sort setting and the order it must give. The axis that is not sorted keeps its loaded
	// order, and a null S_log means that the message is not checked.
	struct Case {
		std::vector<std::pair<const char*, const char*>> Xa_opt;
		bool                                             B_natural;
		std::vector<std::string>                         Sa_iid, Sa_vrt;
		const char*                                      S_log;
	};
	const Case Xa_case[] = {
	    // FID~IID: "~" sorts after letters, so family AB comes before family A.
	    {{{"sortsample", "asc"}}, false, {"x", "a10", "a2", "b", "c"}, {"rs10", "rs2", "rs1"},
	     "Samples are sorted by its family ID and individual ID"},
	    {{{"sortsample", "desc"}}, false, {"c", "b", "a2", "a10", "x"}, {"rs10", "rs2", "rs1"}, nullptr},
	    {{{"sortiid", "asc"}}, false, {"a10", "a2", "b", "c", "x"}, {"rs10", "rs2", "rs1"},
	     "Samples are sorted by its individual ID"},
	    {{{"sortiid", "asc"}}, true, {"a2", "a10", "b", "c", "x"}, {"rs10", "rs2", "rs1"}, nullptr},
	    {{{"sortvariant", "asc"}}, false, {"b", "a2", "x", "a10", "c"}, {"rs1", "rs10", "rs2"},
	     "Variants are sorted by its identifier"},
	    {{{"sortvariant", "asc"}}, true, {"b", "a2", "x", "a10", "c"}, {"rs1", "rs2", "rs10"}, nullptr},
	    {{{"sortvariant", "dsc"}}, true, {"b", "a2", "x", "a10", "c"}, {"rs10", "rs2", "rs1"}, nullptr},
	    // Chromosome 1, then 2, then the unplaced variants last.
	    {{{"sortpos", "asc"}}, false, {"b", "a2", "x", "a10", "c"}, {"rs2", "rs10", "rs1"},
	     "Variants are sorted by its chromosome and position"},
	};
	for (const Case& X : Xa_case) {
		SCOPED_TRACE(X.Xa_opt[0].first + std::string(" ") + X.Xa_opt[0].second + (X.B_natural ? " natural" : ""));
		// Options are global: without the reset, the sort of one case would carry over into the
		// next. Species and output prefix are set again after it.
		OPT.resetForTesting();
		applySpecies(nullptr);
		OPT.S_out = (char*)S_prefix.c_str();
		for (const auto& X_opt : X.Xa_opt) {
			char* S_member = nullptr;
			setStrOption(X_opt.first, X_opt.second, S_member);
			std::string S_name(X_opt.first);
			(S_name == "sortsample" ? OPT.S_sortsample
			 : S_name == "sortiid"  ? OPT.S_sortiid
			 : S_name == "sortpos"  ? OPT.S_sortpos
			                        : OPT.S_sortvariant) = S_member;
		}
		OPT.B_natural = X.B_natural;
		cTestIO X_io;
		build(X_io, LINES, GENO, VRT, {{2, 1, 2, 1, -9}});
		std::string S_log = resize(X_io);
		EXPECT_EQ(iids(X_io), X.Sa_iid);
		EXPECT_EQ(names(X_io), X.Sa_vrt);
		if (X.S_log) { EXPECT_TRUE(has(S_log, X.S_log)) << S_log; }
		// Genotypes, phenotypes and indices follow their sample and variant.
		for (uint32_t i = 0; i < X_io.N_sample; i++) {
			const SampleRecord* Xp = X_io.Xa_sample[i];
			EXPECT_EQ(Xp->N_idx, (int32_t)i);
			for (uint32_t j = 0; j < X_io.N_variant; j++) {
				// Finds the variant's column in VRT by name and the sample's line in LINES by ID,
				// so the expected genotype comes from the input and not from the order under test.
				// Both searches end only because each name came from these tables.
				size_t N_vrt = 0;
				while (VRT[N_vrt].S_name != names(X_io)[j]) N_vrt++;
				size_t N_line = 0;
				// compare gives 0 on a match. The trailing space stops an ID from matching a
				// longer one that begins with it, as a would match a10.
				while (LINES[N_line].compare(0, Xp->S_FID.size() + Xp->S_IID.size() + 2, Xp->S_FID + " " + Xp->S_IID + " "))
					N_line++;
				char C = GENO[N_line][N_vrt];
				EXPECT_EQ(X_io.Na_data[i][j], C == '.' ? -9 : C - '0');
			}
		}
	}
}

TEST_F(DatasetResizeTest, DescendingPositionsKeepTheChromosomeOrder) {
	char* S_member = nullptr;
	setStrOption("sortpos", "desc", S_member);
	OPT.S_sortpos = S_member;
	cTestIO X_io;
	build(X_io, {"F a 0 0 1"}, {"012012"},
	      {{2, 10, "c2a"}, {1, 5, "c1a"}, {-1, 7, "u"}, {1, 50, "c1b"}, {2, 20, "c2b"}, {30, 1, "odd"}});
	flagVariant(X_io, 4, VRTFILT_HWE_TEST);
	resize(X_io);
	// Descending applies within a chromosome: positions 50 and 5 of chromosome 1 come first, then
	// chromosome 2, and chromosomes -1 and 30 stay last. The genotypes are taken from columns 3,
	// 1, 0, 2 and 5 of 012012, giving 01022.
	EXPECT_EQ(names(X_io), (std::vector<std::string>{"c1b", "c1a", "c2a", "u", "odd"}));
	EXPECT_EQ(genotypes(X_io), (std::vector<std::string>{"01022"}));
}

TEST_F(DatasetResizeTest, ExclusiveOptionsHalt) {
	const std::vector<std::vector<const char*>> Xa_case = {
	    {"sortiid", "sortsample"}, {"sortpos", "sortvariant"}, {"nasamp", "randnasamp"}};
	for (const auto& X : Xa_case) {
		SCOPED_TRACE(X[0]);
		// The statement runs in a child process, so the options marked in it do not reach the next
		// pair. Only the marks are set here, no values: being given together is enough to halt.
		EXPECT_EXIT(
		    {
			    markAssigned(X[0]);
			    markAssigned(X[1]);
			    cTestIO X_io;
			    build(X_io, LINES, GENO, VRT);
			    X_io._drawSamples();
			    X_io._resizeData();
		    },
		    ::testing::ExitedWithCode(1),
		    haltedWith("CANT_EXCL_OPT") + "(.|\n)*\\[--" + X[0] + "\\] option and \\[--" + X[1] + "\\] option");
	}
}

// --- Nullification ------------------------------------------------------------------------------

TEST_F(DatasetResizeTest, NullifiedSamplesLoseEveryGenotype) {
	struct Case {
		std::map<std::string, uint8_t> Xm_na;
		std::vector<std::string>       Sa_geno;
	};
	// Three forms of the list: FID,IID pairs; bare IIDs, when the __LIST__ key is present; and a
	// name that no sample has, which changes nothing.
	const Case Xa_case[] = {
	    {{{"A,a2", 1}, {"C,c", 1}}, {"012", "...", "222", "000", "..."}},
	    {{{"b", 1}, {"__LIST__", 127}}, {"...", "1.1", "222", "000", "21."}},
	    {{{"B,nobody", 1}}, {"012", "1.1", "222", "000", "21."}},
	};
	for (const Case& X : Xa_case) {
		cTestIO X_io;
		build(X_io, LINES, GENO, VRT, {{2, 1, 2, 1, -9}});
		markAssigned("nasamp");
		X_io.Xm_naSamp = X.Xm_na;
		uint32_t N_before = X_io.N_missGeno, N_null = 0, N_ownMiss = 0;
		// Counts the nullified samples and the genotypes they already lacked. In the first case a2
		// and c lose their genotypes: 2 missing before, plus 2 times 3, less the 2 already
		// missing, makes 6.
		for (size_t i = 0; i < GENO.size(); i++)
			if (X.Sa_geno[i] == "..." && GENO[i] != "...")
				N_null++, N_ownMiss += (uint32_t)std::count(GENO[i].begin(), GENO[i].end(), '.');
		resize(X_io);
		EXPECT_EQ(genotypes(X_io), X.Sa_geno);
		// Each nullified sample adds exactly its variants not yet missing.
		EXPECT_EQ(X_io.N_missGeno, N_before + N_null * 3 - N_ownMiss);
		// Phenotypes stay; the missing counts and flags follow the new matrix.
		EXPECT_EQ(X_io.Ra_pheno[0][1], 1.0);
		for (uint32_t i = 0; i < X_io.N_sample; i++) {
			uint32_t N_miss = (uint32_t)std::count(X.Sa_geno[i].begin(), X.Sa_geno[i].end(), '.');
			EXPECT_EQ(X_io.Xa_sample[i]->N_missGeno, N_miss);
			EXPECT_EQ(X_io.Xa_sample[i]->B_fullGenoSample, N_miss == 0 ? 1 : 0);
		}
		for (uint32_t j = 0; j < 3; j++) {
			uint32_t N_miss = 0;
			for (const std::string& S : X.Sa_geno) N_miss += S[j] == '.';
			EXPECT_EQ(X_io.Xa_vrt[j].N_missGeno, N_miss);
		}
		OPT.resetForTesting();
		applySpecies(nullptr);
		OPT.S_out = (char*)S_prefix.c_str();
	}
}

// The full-genotype flag must not survive a nullification.
TEST_F(DatasetResizeTest, NullificationClearsTheFullGenotypeState) {
	cTestIO X_io;
	build(X_io, {"F a 0 0 1", "F b 0 0 2"}, {"01", "21"}, {{1, 1, "v1"}, {1, 2, "v2"}}, {{2, 1}});
	// Here the option's value is assigned as text and goes through _initFilterings, instead of a
	// map filled by the test. The loaded data has no missing genotype, so both missing ones come
	// from b: 2 of 4 left is the 50% in the log.
	OPT.assign("nasamp", "b", true);
	OPT.S_nasamp = OPT.getRecord(OPT.findOption("nasamp")).X_value.S_val;
	testing::internal::CaptureStderr();
	X_io._initFilterings();
	X_io._finalize();
	std::string S_log = testing::internal::GetCapturedStderr();
	EXPECT_EQ(X_io.B_fullGeno, 0);
	EXPECT_EQ(X_io.N_missGeno, 2u);
	EXPECT_EQ(X_io.Xa_sample[1]->B_fullGenoSample, 0);
	EXPECT_FALSE(has(S_log, "full genotypes"));
	EXPECT_TRUE(has(S_log, "Total genotyping rate : 50.00% [2/4]"));
}

// Nullifies at random from a given seed and returns the IIDs hit. The input has no missing
// genotype, so -9 in the first column is enough to tell a nullified sample, and each one adds two
// to N_missGeno.
std::set<std::string> nullifiedAtRandom(double R_value, unsigned N_seed, uint32_t N_sample,
                                        const std::string& S_prefix, std::string* Sp_log = nullptr) {
	OPT.resetForTesting();
	applySpecies(nullptr);
	OPT.S_out        = (char*)S_prefix.c_str();
	markAssigned("randnasamp");
	OPT.R_randnasamp = R_value;
	std::vector<std::string> Sa_line, Sa_geno;
	for (uint32_t i = 0; i < N_sample; i++) Sa_line.push_back("F s" + std::to_string(i) + " 0 0 1"), Sa_geno.push_back("01");
	cTestIO X_io;
	build(X_io, Sa_line, Sa_geno, {{1, 1, "v1"}, {1, 2, "v2"}});
	// Seeded right before the draw, so nothing in the set-up can use up random numbers.
	srand(N_seed);
	std::string S_log = resize(X_io);
	if (Sp_log) *Sp_log = S_log;
	std::set<std::string> Xs_null;
	for (uint32_t i = 0; i < X_io.N_sample; i++)
		if (X_io.Na_data[i][0] == -9) Xs_null.insert(X_io.Xa_sample[i]->S_IID);
	EXPECT_EQ(X_io.N_missGeno, 2 * Xs_null.size());
	return Xs_null;
}

TEST_F(DatasetResizeTest, RandomNullificationIsReproducible) {
	std::string           S_log;
	// A value below 1 is a share: 0.1 of 25 samples is 2.5, reported as 3. The bounds below accept
	// fewer distinct samples than that.
	std::set<std::string> Xs_a = nullifiedAtRandom(0.1, 17, 25, S_prefix, &S_log);
	EXPECT_TRUE(has(S_log, "[3] samples randomly nullified")) << S_log;
	EXPECT_GE(Xs_a.size(), 1u);
	EXPECT_LE(Xs_a.size(), 3u);
	EXPECT_EQ(nullifiedAtRandom(0.1, 17, 25, S_prefix), Xs_a);
	// From 1 upwards the value is a number of samples: 1 means one sample, not the whole dataset.
	EXPECT_EQ(nullifiedAtRandom(1, 3, 25, S_prefix).size(), 1u);
	EXPECT_LE(nullifiedAtRandom(4, 5, 6, S_prefix).size(), 4u);
}

// Samples named by an active removal list are never drawn; when that names
// every sample there is nothing to draw from.
TEST_F(DatasetResizeTest, RandomNullificationSkipsRemovalListedSamples) {
	markAssigned("randnasamp");
	OPT.R_randnasamp = 3;
	cTestIO X_io;
	build(X_io, {"F a 0 0 1", "F b 0 0 2", "G c 0 0 1"}, {"0", "1", "2"}, {{1, 1, "v1"}});
	X_io.N_sampListMode = LISTMODE_REMOVE;
	// Without the __LIST__ key an entry has to be FID,IID, so the bare G does not name G/c. That
	// leaves c as the only candidate, and asking for three still yields one.
	X_io.Xm_sampList    = {{"G", 1}, {"F,a", 1}, {"F,b", 1}};
	srand(3);
	std::string S_log = resize(X_io);
	EXPECT_EQ(genotypes(X_io), (std::vector<std::string>{"0", "1", "."}));
	EXPECT_EQ(X_io.Xm_naSamp, (std::map<std::string, uint8_t>{{"G,c", 1}}));

	cTestIO X_all;
	build(X_all, {"F a 0 0 1"}, {"0"}, {{1, 1, "v1"}});
	X_all.N_sampListMode = LISTMODE_REMOVE;
	// With the __LIST__ key the bare IID a does name the sample, which leaves none to draw from.
	X_all.Xm_sampList    = {{"__LIST__", 127}, {"a", 1}};
	S_log                = resize(X_all);
	EXPECT_TRUE(has(S_log, "No sample can be randomly nullified"));
	EXPECT_EQ(genotypes(X_all), (std::vector<std::string>{"0"}));

	// Under --regex the list's patterns name the samples: F,[ab] both.
	OPT.B_regex = true;
	cTestIO X_re;
	build(X_re, {"F a 0 0 1", "F b 0 0 2", "G c 0 0 1"}, {"0", "1", "2"}, {{1, 1, "v1"}});
	X_re.N_sampListMode = LISTMODE_REMOVE;
	X_re.Xm_sampList    = {{"F,[ab]", 1}};
	X_re.Xa_fidPattern.push_back(NamePattern::compile("F", "--remsamp"));
	X_re.Xa_iidPattern.push_back(NamePattern::compile("[ab]", "--remsamp"));
	srand(3);
	S_log = resize(X_re);
	EXPECT_EQ(genotypes(X_re), (std::vector<std::string>{"0", "1", "."}));
	EXPECT_EQ(X_re.Xm_naSamp, (std::map<std::string, uint8_t>{{"G,c", 1}}));
}

// --- Random reduction -----------------------------------------------------------------------------

TEST_F(DatasetResizeTest, RandomReduction) {
	markAssigned("sampresize");
	OPT.N_sampresize = 2;
	std::vector<std::vector<std::string>> Xa_kept;
	for (int k = 0; k < 2; k++) {
		cTestIO X_io;
		build(X_io, LINES, GENO, VRT);
		flagSample(X_io, 0);
		srand(11);
		std::string S_log = resize(X_io);
		EXPECT_TRUE(has(S_log, "Samples reduced from [4] samples to [2] samples")) << S_log;
		EXPECT_EQ(X_io.N_sample, 2u);
		// One sample flagged beforehand and two drawn from the other four.
		EXPECT_EQ(X_io.N_sampRemove, 3u);
		EXPECT_EQ(X_io.Na_sampFilter[0], 1);
		Xa_kept.push_back(iids(X_io));
		std::string S_list = readText(out("filter.sample.lst"));
		EXPECT_EQ(std::count(S_list.begin(), S_list.end(), '\n'), 5);
		size_t N_filtered = 0;
		for (size_t p = 0; (p = S_list.find("FILTERED", p)) != std::string::npos; p++) N_filtered++;
		EXPECT_EQ(N_filtered, 3u);
	}
	EXPECT_EQ(Xa_kept[0], Xa_kept[1]);
}

TEST_F(DatasetResizeTest, ReductionLargerThanTheSamplesWarns) {
	markAssigned("sampresize");
	OPT.N_sampresize = 9;
	cTestIO X_io;
	build(X_io, LINES, GENO, VRT);
	// Five loaded less one flagged leaves four, fewer than the nine wanted, so the request removes
	// nobody and only warns.
	flagSample(X_io, 4);
	std::string S_log = resize(X_io);
	EXPECT_TRUE(has(S_log, "Desired reduced sample size[9] is larger than effective number of remained samples[4]"));
	EXPECT_EQ(OPT.N_sampresize, 9); // the option stays as given
	EXPECT_EQ(X_io.N_sample, 4u);
}

}  // namespace TESSIR_TEST_FILE
