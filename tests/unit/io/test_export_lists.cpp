// The lists and matrices of the final dataset, checked against the FAM and
// BIM files they come from, and their gzip-compressed form.
#include <algorithm>
#include <cmath>

#include "test_export_fixture.h"

namespace TESSIR_TEST_FILE {

using namespace exporttest;

namespace {

// The phenotype a FAM field becomes after loading and recoding (2/1 to 1/0).
std::string recoded(const std::string& S_fam) {
	// Only the two case/control codes are turned round; all other text, a quantitative 1.5
	// included, comes out as -9, so this helper suits FAM files with a binary phenotype only.
	if (S_fam == "2") return "1";
	if (S_fam == "1") return "0";
	return "-9";
}
// An unknown sex, 0 in the FAM, is listed as the missing value -9; other codes pass unchanged.
std::string sexOf(const std::string& S_fam) { return S_fam == "0" ? "-9" : S_fam; }

// a3 is the child of a1 and a2 and the other five are founders. The phenotypes 2, 1, 2, -9, 1, 2
// are listed as 1, 0, 1, -9, 0, 1 after recoding.
const char* S_FAM6 = "A a1 0 0 1 2\nA a2 0 0 2 1\nA a3 a1 a2 1 2\nB b1 0 0 2 -9\nB b2 0 0 1 1\nC c1 0 0 2 2\n";
const char* S_BIM2 = "1\tv1\t0\t10\tC\tA\n1\tv2\t0\t20\tG\tT\n";

class ExportLists : public ExportTest {
protected:
	// The six-sample dataset of S_FAM6 with two variants.
	std::unique_ptr<cPlinkIO> six() {
		// One row per variant and one column per sample, -9 for a missing genotype. The single
		// missing call belongs to b2 at v2, and the registry test relies on it.
		GenoTable Xa_g = {{0, 1, 2, 0, 1, 2}, {1, 1, 0, 0, -9, 2}};
		return loadMade(Xa_g, 6, S_BIM2, S_FAM6);
	}
};

// --- Variant list ---------------------------------------------------------------------

TEST_F(ExportLists, VariantListFollowsTheBim) {
	auto X_io = load("fam");
	exportListVariant(X_io.get());
	auto Sa_out = output("variant.lst");
	auto Xa_bim = splitTable(readFile(fixture("fam.bim")));
	// Fatal on a mismatch, because the loop below indexes the output by variant; the extra line is
	// the header, so variant v stands on line v + 1.
	ASSERT_EQ(Sa_out.size(), Xa_bim.size() + 1);
	EXPECT_EQ(Sa_out[0], "NAME\tMAJOR\tMINOR");
	for (size_t v = 0; v < Xa_bim.size(); v++) {
		// BIM column 6 is allele 1, column 5 allele 2 ("0" when unknown).
		std::string S_minor = Xa_bim[v][4] == "0" ? "<NA>" : Xa_bim[v][4];
		EXPECT_EQ(Sa_out[v + 1], Xa_bim[v][1] + "\t" + Xa_bim[v][5] + "\t" + S_minor);
	}
	// The fixture's monomorphic variants: one by design, one by chance.
	EXPECT_NE(std::find(Sa_out.begin(), Sa_out.end(), "rs1005\tC\t<NA>"), Sa_out.end());
	EXPECT_NE(std::find(Sa_out.begin(), Sa_out.end(), "rs1023\tT\t<NA>"), Sa_out.end());
}

TEST_F(ExportLists, VariantListFollowsTheFinalOrderAndSelection) {
	// The selection has to be set before the dataset is loaded, since it has already taken effect
	// in the variant count checked below.
	setStr("chr", OPT.S_chr, "2,22");
	auto X_io = load("fam");
	exportListVariant(X_io.get());
	auto Sa_out = output("variant.lst");
	ASSERT_EQ(Sa_out.size(), X_io->N_variant + 1);
	ASSERT_EQ(X_io->N_variant, 11u); // 6 on chromosome 2, 5 on 22
	// Names are compared with the dataset in memory rather than with the BIM, so the check holds
	// for whatever order finalising leaves.
	for (uint32_t v = 0; v < X_io->N_variant; v++)
		EXPECT_EQ(fields(Sa_out[v + 1], '\t')[0], X_io->Xa_vrt[v].S_name);
}

// A BIM line without any allele lists both as absent, never as a NUL byte.
TEST_F(ExportLists, VariantWithoutAllelesIsListedAsAbsent) {
	// v1 has both alleles unknown and therefore no called genotype; v2 is an ordinary variant that
	// shows the next row is still written correctly.
	GenoTable Xa_g = {{-9, -9, -9, -9, -9, -9}, {0, 1, 2, 0, 1, 2}};
	auto      X_io = loadMade(Xa_g, 6, "1\tv1\t0\t10\t0\t0\n1\tv2\t0\t20\tG\tT\n", S_FAM6);
	ASSERT_EQ(X_io->N_variant, 2u);
	// An absent allele is held as a zero character. This makes sure the case really arises, as
	// writing that character unchanged would put a NUL into the list.
	ASSERT_EQ(X_io->Xa_vrt[0].C_al1, 0);
	exportListVariant(X_io.get());
	// Read as one text instead of through output(), so that the search for a NUL covers the entire
	// file, line ends included.
	std::string S_text = readFile(path("variant.lst"));
	EXPECT_EQ(S_text.find('\0'), std::string::npos);
	EXPECT_EQ(lines(S_text), (std::vector<std::string>{"NAME\tMAJOR\tMINOR", "v1\t<NA>\t<NA>", "v2\tT\tG"}));
}

TEST_F(ExportLists, VariantListOfIndels) {
	auto X_io = six();
	// With this option on, the list takes its alleles from the texts S_al1 and S_al2 instead of
	// the single characters. It is switched on only after the single-letter dataset is loaded, and
	// TearDown resets it.
	OPT.B_indel = 1;
	VariantRecord& X_a = X_io->Xa_vrt[0];
	VariantRecord& X_b = X_io->Xa_vrt[1];
	X_a.S_al1 = dupText("A"), X_a.S_al2 = dupText("ATTG");
	// A null text stands for an absent allele and is listed as <NA>; here only the minor one is
	// absent.
	X_b.S_al1 = dupText("GC"), X_b.S_al2 = nullptr;
	exportListVariant(X_io.get());
	EXPECT_EQ(output("variant.lst"), (std::vector<std::string>{"NAME\tMAJOR\tMINOR", "v1\tA\tATTG", "v2\tGC\t<NA>"}));
	delete[] X_b.S_al1;
	// The pointer must be cleared after the delete, because the next export reads it again; null
	// also sets up the case of both texts absent.
	X_b.S_al1 = nullptr;
	exportListVariant(X_io.get());
	EXPECT_EQ(output("variant.lst")[2], "v2\t<NA>\t<NA>");
}

// --- Sample and founder lists -------------------------------------------------------------

TEST_F(ExportLists, SampleListHoldsTheFamColumnsAndRecodedPhenotype) {
	auto X_io = load("fam");
	testing::internal::CaptureStderr();
	exportListSample(X_io.get());
	std::string S_log = testing::internal::GetCapturedStderr();
	EXPECT_NE(S_log.find("List of samples in the final dataset is exported to [" + X_dir.path("res") + ".sample.lst]"),
	          std::string::npos);
	// The dataset has exactly one phenotype, so neither the warning for several nor the one for
	// none may appear.
	EXPECT_EQ(S_log.find("WARNING"), std::string::npos);

	auto Sa_out = output("sample.lst");
	auto Xa_fam = splitTable(readFile(fixture("fam.fam")));
	ASSERT_EQ(Sa_out.size(), Xa_fam.size() + 1);
	EXPECT_EQ(Sa_out[0], "FID\tIID\tPAT\tMAT\tSEX\tPHENOTYPE");
	for (size_t s = 0; s < Xa_fam.size(); s++) {
		const auto& F = Xa_fam[s];
		// Tab-separated lines, as the header.
		EXPECT_EQ(Sa_out[s + 1],
		          F[0] + "\t" + F[1] + "\t" + F[2] + "\t" + F[3] + "\t" + sexOf(F[4]) + "\t" + recoded(F[5]));
	}
}

TEST_F(ExportLists, FounderListHoldsOnlyFounders) {
	auto X_io = load("fam");
	exportListFounder(X_io.get());
	auto                     Sa_out = output("founder.lst");
	// The expected list is built from the FAM in file order, keeping rows whose two parent fields
	// are both 0. Comparing whole vectors then checks order and content together.
	std::vector<std::string> Sa_exp = {"FID\tIID\tSEX\tPHENOTYPE"};
	for (const auto& F : splitTable(readFile(fixture("fam.fam"))))
		if (F[2] == "0" && F[3] == "0")
			Sa_exp.push_back(F[0] + "\t" + F[1] + "\t" + sexOf(F[4]) + "\t" + recoded(F[5]));
	EXPECT_EQ(Sa_out, Sa_exp);
	EXPECT_EQ(Sa_out.size(), X_io->N_founder + 1);
}

TEST_F(ExportLists, FounderListOfTriosHoldsTheParents) {
	// k1 and k2 name parents who are in the data, so four of the six samples remain in the list.
	const char* S_fam = "T1 p1 0 0 1 2\nT1 m1 0 0 2 1\nT1 k1 p1 m1 1 2\nT2 p2 0 0 1 1\nT2 m2 0 0 2 1\nT2 k2 p2 m2 2 2\n";
	GenoTable   Xa_g  = {{0, 1, 1, 2, 0, 1}};
	auto        X_io  = loadMade(Xa_g, 6, "1\tv1\t0\t10\tC\tA\n", S_fam);
	exportListFounder(X_io.get());
	EXPECT_EQ(output("founder.lst"), (std::vector<std::string>{"FID\tIID\tSEX\tPHENOTYPE", "T1\tp1\t1\t1", "T1\tm1\t2\t0",
	                                                           "T2\tp2\t1\t0", "T2\tm2\t2\t0"}));
}

// Both lists with two phenotypes (first one exported, warning) and with none.
TEST_F(ExportLists, PhenotypeColumnAndWarnings) {
	struct Case {
		const char* S_what;
		int         N_pheno;
		const char* S_sampleHead;
		const char* S_sampleLine; // the line of a1
		const char* S_founderHead;
		// A printf format whose %s is filled with the list name, as both lists give the same
		// warning apart from that word.
		const char* S_warning;
	} Xa_case[] = {
	    {"two phenotypes", 2, "FID\tIID\tPAT\tMAT\tSEX\tPHENOTYPE", "A\ta1\t0\t0\t1\t1.5", "FID\tIID\tSEX\tPHENOTYPE",
	     "Multiple phenotypes assigned, only the first phenotype [FIRST] is exported in %s list"},
	    {"no phenotype", 0, "FID\tIID\tPAT\tMAT\tSEX", "A\ta1\t0\t0\t1", "FID\tIID\tSEX",
	     "No phenotype assigned, phenotype column will be miss in exported in %s list"},
	};
	for (const Case& X : Xa_case) {
		SCOPED_TRACE(X.S_what);
		auto X_io = six();
		// The new rows replace the loaded phenotype and are stored without the 2/1 recoding, so a1
		// shows 1.5 as given. The 9s of the second phenotype would reveal a wrong choice of row.
		if (X.N_pheno == 2)
			setPhenotypes(*X_io, {{1.5, 2, 3, 4, 5, 6}, {9, 9, 9, 9, 9, 9}}, {"FIRST", "SECOND"});
		else
			setPhenotypes(*X_io, {}, {});
		for (const char* S_list : {"sample", "founder"}) {
			// Googletest allows one stderr capture at a time, so each must be fetched before the
			// next begins.
			testing::internal::CaptureStderr();
			if (std::string(S_list) == "sample")
				exportListSample(X_io.get());
			else
				exportListFounder(X_io.get());
			std::string S_log = testing::internal::GetCapturedStderr();
			char        Sa_warn[256];
			snprintf(Sa_warn, sizeof(Sa_warn), X.S_warning, S_list);
			EXPECT_NE(S_log.find(Sa_warn), std::string::npos) << S_log;
		}
		auto Sa_sample  = output("sample.lst");
		auto Sa_founder = output("founder.lst");
		EXPECT_EQ(Sa_sample.size(), 7u);
		EXPECT_EQ(Sa_sample[0], X.S_sampleHead);
		EXPECT_EQ(Sa_sample[1], X.S_sampleLine);
		EXPECT_EQ(Sa_founder[0], X.S_founderHead);
		EXPECT_EQ(Sa_founder.size(), 6u); // a3 has parents
	}
}

// The phenotype comes from the sample's own entry, not from its list position.
TEST_F(ExportLists, SampleListReadsThePhenotypeAtTheSampleIndex) {
	auto X_io = six();
	// Only the list entries change places; each sample keeps its own N_idx. The first row is now
	// a2 with phenotype 0, whereas a lookup by list position would give it the 1 of a1.
	std::swap(X_io->Xa_sample[0], X_io->Xa_sample[1]);
	exportListSample(X_io.get());
	auto Sa_out = output("sample.lst");
	EXPECT_EQ(Sa_out[1], "A\ta2\t0\t0\t2\t0");
	EXPECT_EQ(Sa_out[2], "A\ta1\t0\t0\t1\t1");
}

TEST_F(ExportLists, SampleWithInvalidIndexHalts) {
	auto X_io                = six();
	// Valid indices for six samples are 0 to 5, so 6 is the first one out of range. The export
	// exits the process, which the death test confines to a child process.
	X_io->Xa_sample[2]->N_idx = 6;
	EXPECT_EXIT(exportListSample(X_io.get()), ::testing::ExitedWithCode(1), "SYSERR : Sample \\[A:a3\\] has invalid index");
}

// --- Phenotype and covariate matrices ------------------------------------------------------

TEST_F(ExportLists, PhenotypeMatrixHoldsRecodedValues) {
	auto X_io = load("fam");
	exportPhenotypes(X_io.get());
	auto Sa_out = output("pheno.mat");
	auto Xa_fam = splitTable(readFile(fixture("fam.fam")));
	ASSERT_EQ(Sa_out.size(), Xa_fam.size() + 1);
	EXPECT_EQ(Sa_out[0], "FID\tIID\tPHENOTYPE");
	for (size_t s = 0; s < Xa_fam.size(); s++)
		EXPECT_EQ(Sa_out[s + 1], Xa_fam[s][0] + "\t" + Xa_fam[s][1] + "\t" + recoded(Xa_fam[s][5]));
}

TEST_F(ExportLists, PhenotypeMatrixShapes) {
	struct Case {
		const char*                      S_what;
		std::vector<std::vector<double>> Ra_rows;
		std::vector<std::string>         Sa_names;
		const char*                      S_head;
		const char*                      S_b1; // the line of b1
	} Xa_case[] = {
	    {"none", {}, {}, "FID\tIID", "B\tb1"},
	    {"two", {{1, 2, 3, -9, 0.25, 6}, {0, 1, 0, 1, 0, 1}}, {"P1", "QT"}, "FID\tIID\tP1\tQT", "B\tb1\t-9\t1"},
	};
	for (const Case& X : Xa_case) {
		SCOPED_TRACE(X.S_what);
		auto X_io = six();
		// Even with no phenotype the matrix keeps its header and all six FID and IID rows, hence
		// seven lines in both cases.
		setPhenotypes(*X_io, X.Ra_rows, X.Sa_names);
		exportPhenotypes(X_io.get());
		auto Sa_out = output("pheno.mat");
		ASSERT_EQ(Sa_out.size(), 7u);
		EXPECT_EQ(Sa_out[0], X.S_head);
		EXPECT_EQ(Sa_out[4], X.S_b1);
	}
}

TEST_F(ExportLists, CovariateMatrix) {
	auto X_io = six();
	testing::internal::CaptureStderr();
	exportCovariates(X_io.get());
	std::string S_log = testing::internal::GetCapturedStderr();
	EXPECT_NE(S_log.find("No covariates found, --makecov have NO effect"), std::string::npos);
	// This has to be checked before covariates are added, since the second export creates the very
	// file that must be absent here.
	EXPECT_FALSE(exists("covar.mat"));

	setCovariates(*X_io, {{30, 31, 5, -9, 40.5, 41}, {1, 0, 1, 0, 1, 0}}, {"AGE", "SMOKE"});
	testing::internal::CaptureStderr();
	exportCovariates(X_io.get());
	S_log = testing::internal::GetCapturedStderr();
	EXPECT_NE(S_log.find("Covariates with final dataset are exported to [" + X_dir.path("res") + ".covar.mat]"),
	          std::string::npos);
	EXPECT_EQ(output("covar.mat"), (std::vector<std::string>{"FID\tIID\tAGE\tSMOKE", "A\ta1\t30\t1", "A\ta2\t31\t0",
	                                                         "A\ta3\t5\t1", "B\tb1\t-9\t0", "B\tb2\t40.5\t1",
	                                                         "C\tc1\t41\t0"}));
}

// --- Per-sample value tables ----------------------------------------------------------------

TEST_F(ExportLists, SampleMatrixFormsSkipMaskedSamples) {
	auto          X_io     = six();
	// Samples whose mask byte equals the value passed along, here 1, are left out. The value
	// arrays hold entries for the four kept samples only, so b1, at sample index 3, takes entry 2.
	const uint8_t Ba_mask[] = {0, 1, 0, 0, 1, 0}; // a2 and b2 left out
	const double  Ra_a[]    = {0.1, 1.0 / 3.0, 2, -9};
	const double  Ra_b[]    = {10, 11, 12, 13};
	const char*   Sa_name[] = {"BLUP_A", "BLUP_B"};
	const double* Ra_val[]  = {Ra_a, Ra_b};

	// The tab form keeps every digit a double needs (17), so that --blup reads back the very values.
	exportSampleMatrix("tab.mat", X_io.get(), Ba_mask, 1, 2, Sa_name, Ra_val);
	EXPECT_EQ(output("tab.mat"), (std::vector<std::string>{"FID\tIID\tBLUP_A\tBLUP_B", "A\ta1\t0.10000000000000001\t10",
	                                                       "A\ta3\t0.33333333333333331\t11", "B\tb1\t2\t12",
	                                                       "C\tc1\t-9\t13"}));

	// The form taking name and array pairs separates by blanks and prints six significant digits,
	// so one third becomes 0.333333 where the tab form gave 17 digits.
	exportSampleMatrix("blank.mat", X_io.get(), Ba_mask, 1, {{"BLUP_A", Ra_a}, {"BLUP_B", Ra_b}});
	EXPECT_EQ(output("blank.mat"), (std::vector<std::string>{"FID IID BLUP_A BLUP_B", "A a1 0.1 10", "A a3 0.333333 11",
	                                                         "B b1 2 12", "C c1 -9 13"}));

	testing::internal::CaptureStderr();
	// With a title as the last argument the table is tab-separated but has six significant digits,
	// and the title opens the log message.
	exportSampleMatrix("table.mat", X_io.get(), Ba_mask, 1, 2, Sa_name, Ra_val, "Test values");
	std::string S_log = testing::internal::GetCapturedStderr();
	EXPECT_NE(S_log.find("Test values is exported to"), std::string::npos);
	EXPECT_EQ(output("table.mat"), (std::vector<std::string>{"FID\tIID\tBLUP_A\tBLUP_B", "A\ta1\t0.1\t10",
	                                                         "A\ta3\t0.333333\t11", "B\tb1\t2\t12", "C\tc1\t-9\t13"}));
}

TEST_F(ExportLists, SampleMatrixMaskValueAndNoMask) {
	auto          X_io     = six();
	// The mask value passed is -1, which equals 0xFF only if the byte is compared as signed. a2
	// and c1 drop out, and the four kept samples take the values 1 to 4.
	const uint8_t Ba_mask[] = {0, 0xFF, 0, 0, 0, 0xFF}; // -9 as a signed byte
	const double  Ra_a[]    = {1, 2, 3, 4, 5, 6};
	const char*   Sa_name[] = {"V"};
	const double* Ra_val[]  = {Ra_a};
	exportSampleMatrix("m.mat", X_io.get(), Ba_mask, -1, 1, Sa_name, Ra_val);
	EXPECT_EQ(output("m.mat"),
	          (std::vector<std::string>{"FID\tIID\tV", "A\ta1\t1", "A\ta3\t2", "B\tb1\t3", "B\tb2\t4"}));
	// Without a mask no sample is skipped, so value and sample indices coincide and c1 gets the
	// sixth value.
	exportSampleMatrix("all.mat", X_io.get(), nullptr, 0, 1, Sa_name, Ra_val);
	EXPECT_EQ(output("all.mat").size(), 7u);
	EXPECT_EQ(output("all.mat")[6], "C\tc1\t6");
	// Without value arrays the table form is FID and IID alone.
	exportSampleMatrix("ids.mat", X_io.get(), nullptr, 0, 0, nullptr, nullptr, nullptr);
	EXPECT_EQ(output("ids.mat")[0], "FID\tIID");
	EXPECT_EQ(output("ids.mat")[6], "C\tc1");
}

// --- Registry dump and per-chromosome counts -------------------------------------------------

TEST_F(ExportLists, SampleMapListsTheRegistryInIidOrder) {
	auto X_io = six();
	exportSampleMap(X_io.get());
	auto Sa_out = output("all.samp.lst");
	ASSERT_EQ(Sa_out.size(), 7u);
	EXPECT_EQ(Sa_out[0], "FID\tIID\tMISSING\tORIIDX\tIDX\tSEX\tMISGENO");
	EXPECT_EQ(Sa_out[1], "A\ta1\t0\t0\t0\t1\t0");
	// No sample was dropped, so the original and the final index agree, both 3 for b1.
	EXPECT_EQ(Sa_out[4], "B\tb1\t0\t3\t3\t2\t0");
	EXPECT_EQ(Sa_out[5], "B\tb2\t0\t4\t4\t1\t1"); // its second genotype is missing
}

TEST_F(ExportLists, CountVariantByChr) {
	auto                  X_io  = load("fam");
	const int32_t         N_max = OPT.N_maxChr;
	// Chromosome c is counted in slot c - 1 and the extra last slot takes unplaced variants. The
	// fill of 99 shows that the function clears the array itself.
	std::vector<uint32_t> Na_count(N_max + 1, 99);
	countVariantByChr(X_io.get(), Na_count.data());
	// fam.bim: codes 1 (7), 2 (6), 22 (5), 23 (7), 24 (4), 25 (3), 26 (2) and 2 unplaced.
	std::vector<uint32_t> Na_exp(N_max + 1, 0);
	const int32_t         Na_chr[][2] = {{1, 7}, {2, 6}, {22, 5}, {23, 7}, {24, 4}, {25, 3}, {26, 2}};
	for (const auto& X : Na_chr) Na_exp[X[0] - 1] = X[1];
	Na_exp[N_max] = 2;
	EXPECT_EQ(Na_count, Na_exp);

	std::vector<uint8_t> Ba_mask(X_io->N_variant, 0);
	// Here a non-zero mask byte means the variant is counted, unlike the sample mask above, where
	// matching samples are left out. The selection is chromosome 2 and the unplaced variants,
	// whose code is -1.
	for (uint32_t v = 0; v < X_io->N_variant; v++) Ba_mask[v] = X_io->Xa_vrt[v].N_chr == 2 || X_io->Xa_vrt[v].N_chr == -1;
	// The array still holds the unmasked counts, so leftovers would show up in the slots expected
	// to be 0.
	countVariantByChr(X_io.get(), Na_count.data(), Ba_mask.data());
	std::vector<uint32_t> Na_masked(N_max + 1, 0);
	Na_masked[1]     = 6;
	Na_masked[N_max] = 2;
	EXPECT_EQ(Na_count, Na_masked);
}

// --- Compression ------------------------------------------------------------------------------

// Under --gz every writer writes the same text gzip-compressed, under the same name.
TEST_F(ExportLists, GzipWritesTheSameTablesCompressed) {
	const struct {
		const char* S_ext;
		void (*F_export)(cIO*);
	} Xa_writer[] = {{"variant.lst", exportListVariant}, {"sample.lst", exportListSample},
	                 {"founder.lst", exportListFounder}, {"pheno.mat", exportPhenotypes},
	                 {"covar.mat", exportCovariates},    {"all.samp.lst", exportSampleMap}};
	auto X_io = load("fam");
	// Without a covariate exportCovariates writes no file, and the loop would have nothing to
	// compare for it.
	setCovariates(*X_io, {std::vector<double>(X_io->N_sample, 2.5)}, {"C1"});
	for (const auto& X : Xa_writer) {
		SCOPED_TRACE(X.S_ext);
		X_settings.gzip(false);
		X.F_export(X_io.get());
		std::string S_plain = readFile(path(X.S_ext));
		ASSERT_GT(S_plain.size(), 0u);
		// Both runs use the same name, so the plain file is removed to prove that the second run
		// writes its own.
		fs::remove(path(X.S_ext));
		X_settings.gzip(true);
		X.F_export(X_io.get());
		std::string S_raw = readFile(path(X.S_ext));
		ASSERT_GE(S_raw.size(), 2u);
		// A gzip stream starts with the bytes 1F 8B. The cast matters where char is signed: 0x8B
		// would read as -117 and never equal 139.
		EXPECT_EQ((unsigned char)S_raw[0], 0x1F);
		EXPECT_EQ((unsigned char)S_raw[1], 0x8B);
		EXPECT_EQ(readGzip(path(X.S_ext)), S_plain);
	}
}

} // namespace

}  // namespace TESSIR_TEST_FILE
