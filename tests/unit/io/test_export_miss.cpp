// The missingness lists of --miss against plink's --missing counts of the
// same BED fixtures, on hand-made datasets and under a chromosome selection.
#include <cstdio>
#include <map>
#include <set>

#include "test_export_fixture.h"
#include "test_pool.h"

namespace TESSIR_TEST_FILE {

using namespace exporttest;

namespace {

std::string fmtReal(double R) {
	char Sa[64];
	snprintf(Sa, sizeof(Sa), "%g", R);
	return Sa;
}

// Data rows of a table file, tab-separated fields.
std::vector<std::vector<std::string>> rows(const std::vector<std::string>& Sa_lines) {
	std::vector<std::vector<std::string>> Xa_out;
	for (size_t i = 1; i < Sa_lines.size(); i++) Xa_out.push_back(fields(Sa_lines[i], '\t'));
	return Xa_out;
}

// The variant list reads the frequency records, which are counted on the pool.
class ExportMiss : public ExportTest {
protected:
	void SetUp() override {
		ExportTest::SetUp();
		X_pool.start();
	}
	void TearDown() override {
		X_pool.stop();
		ExportTest::TearDown();
	}
	cTestPool X_pool;
};

// plink leaves the Y calls of non-males out of N_GENO; this program counts
// them as missing, so they are added back: count = N_MISS + (all - N_GENO).
uint32_t plinkCount(const std::vector<std::string>& Sa_row, size_t N_miss, size_t N_geno, uint32_t N_all) {
	return (uint32_t)(std::stoul(Sa_row[N_miss]) + (N_all - std::stoul(Sa_row[N_geno])));
}

class ExportMissPlink : public ExportMiss, public ::testing::WithParamInterface<const char*> {};

TEST_P(ExportMissPlink, ListsMatchPlinkMissing) {
	const std::string S_set = GetParam();
	auto              X_io  = load(S_set);
	exportMissingness(X_io.get());
	const uint32_t N_sample = X_io->N_sample, N_variant = X_io->N_variant;

	auto Xa_imiss  = splitTable(readGzip(fixture(S_set + ".imiss.gz")));
	auto Sa_sample = output("sample.miss.lst");
	ASSERT_EQ(Sa_sample.size(), N_sample + 1);
	EXPECT_EQ(Sa_sample[0], "FID\tIID\tNMISS\tPROP");
	std::map<std::string, std::pair<uint64_t, uint32_t>> Xm_family;
	for (uint32_t s = 0; s < N_sample; s++) {
		const auto& Sa_plink = Xa_imiss[s + 1];
		uint32_t    N_miss   = plinkCount(Sa_plink, 3, 4, N_variant);
		EXPECT_EQ(Sa_sample[s + 1],
		          Sa_plink[0] + "\t" + Sa_plink[1] + "\t" + std::to_string(N_miss) + "\t" + fmtReal((double)N_miss / N_variant));
		Xm_family[Sa_plink[0]].first += N_miss;
		Xm_family[Sa_plink[0]].second++;
	}

	auto Xa_lmiss   = splitTable(readGzip(fixture(S_set + ".lmiss.gz")));
	auto Sa_variant = output("variant.miss.lst");
	ASSERT_EQ(Sa_variant.size(), N_variant + 1);
	EXPECT_EQ(Sa_variant[0], "CHR\tVARIANT\tPOS\tALT\tNMISS\tPROP");
	auto Xa_bim = splitTable(readFile(fixture(S_set + ".bim")));
	for (uint32_t v = 0; v < N_variant; v++) {
		const auto& Sa_plink = Xa_lmiss[v + 1];
		uint32_t    N_miss   = plinkCount(Sa_plink, 2, 3, N_sample);
		// The CHR column shows this program's name of the BIM code.
		std::string S_alt = Xa_bim[v][4] == "0" ? "<NA>" : Xa_bim[v][4];
		EXPECT_EQ(Sa_variant[v + 1], std::string(getChrStr(getChr(Xa_bim[v][0].c_str()))) + "\t" + Sa_plink[1] + "\t" +
		                                 Xa_bim[v][3] + "\t" + S_alt + "\t" + std::to_string(N_miss) + "\t" +
		                                 fmtReal((double)N_miss / N_sample));
	}

	std::vector<std::string> Sa_famExp = {"FID\tNMISS\tPROP"};
	for (const auto& X : Xm_family)
		Sa_famExp.push_back(X.first + "\t" + std::to_string(X.second.first) + "\t" +
		                    fmtReal((double)X.second.first / ((double)X.second.second * N_variant)));
	EXPECT_EQ(output("family.miss.lst"), Sa_famExp);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ExportMissPlink, ::testing::Values("dummy", "fam"));

// Under --chr only the selected variants count.  plink's --recode A table of
// the fixture marks each missing call NA, which gives the expected counts.
TEST_F(ExportMiss, CountsOnlyTheSelectedVariants) {
	setStr("chr", OPT.S_chr, "1-22");
	auto X_io = load("fam");
	ASSERT_EQ(X_io->N_variant, 18u); // plink --autosome, expected.txt
	exportMissingness(X_io.get());

	auto                  Xa_raw = splitTable(readGzip(fixture("fam.raw.gz")));
	std::set<std::string> Xa_kept;
	for (const auto& X_v : X_io->Xa_vrt) Xa_kept.insert(X_v.S_name);
	std::vector<size_t> Na_col; // raw columns of the selected variants
	for (size_t c = 6; c < Xa_raw[0].size(); c++)
		if (Xa_kept.count(Xa_raw[0][c].substr(0, Xa_raw[0][c].rfind('_')))) Na_col.push_back(c);
	ASSERT_EQ(Na_col.size(), 18u);

	auto Xa_out = rows(output("sample.miss.lst"));
	ASSERT_EQ(Xa_out.size(), X_io->N_sample);
	uint32_t N_total = 0;
	for (uint32_t s = 0; s < X_io->N_sample; s++) {
		uint32_t N_na = 0;
		for (size_t c : Na_col) N_na += Xa_raw[s + 1][c] == "NA";
		EXPECT_EQ(Xa_out[s][1], Xa_raw[s + 1][1]);
		EXPECT_EQ(Xa_out[s][2], std::to_string(N_na)) << Xa_out[s][1];
		EXPECT_EQ(Xa_out[s][3], fmtReal(N_na / 18.0));
		N_total += N_na;
	}
	uint32_t N_famTotal = 0;
	for (const auto& Sa_row : rows(output("family.miss.lst"))) N_famTotal += std::stoul(Sa_row[1]);
	EXPECT_EQ(N_famTotal, N_total);
	EXPECT_EQ(rows(output("variant.miss.lst")).size(), 18u);
}

// A family of three with 30 missing calls over 1000 variants, beside families
// whose FIDs sort differently as bytes than as numbers or in any letter case.
TEST_F(ExportMiss, FamilyTotalsAndOrder) {
	const size_t N_var = 1000, N_samp = 6;
	GenoTable    Xa_g(N_var, std::vector<int>(N_samp, 1));
	// 12 + 10 + 8 missing in the three members of family F2 (samples 1 to 3).
	for (size_t v = 0; v < 12; v++) Xa_g[v * 7][1] = -9;
	for (size_t v = 0; v < 10; v++) Xa_g[v * 11 + 3][2] = -9;
	for (size_t v = 0; v < 8; v++) Xa_g[v * 13 + 500][3] = -9;
	Xa_g[999][0] = -9; // one in F10
	std::string S_bim;
	for (size_t v = 0; v < N_var; v++)
		S_bim += "1\tm" + std::to_string(v) + "\t0\t" + std::to_string(v + 1) + "\tA\tG\n";
	const char* S_fam = "F10 x1 0 0 1 1\nF2 p 0 0 1 1\nF2 m 0 0 2 1\nF2 k p m 1 2\nf1 y 0 0 2 2\nF1 z 0 0 1 2\n";
	auto        X_io  = loadMade(Xa_g, N_samp, S_bim, S_fam);
	exportMissingness(X_io.get());
	EXPECT_EQ(output("family.miss.lst"),
	          (std::vector<std::string>{"FID\tNMISS\tPROP", "F1\t0\t0", "F10\t1\t0.001", "F2\t30\t0.01", "f1\t0\t0"}));
	auto Xa_sample = rows(output("sample.miss.lst"));
	ASSERT_EQ(Xa_sample.size(), N_samp);
	EXPECT_EQ(Xa_sample[1], (std::vector<std::string>{"F2", "p", "12", "0.012"}));
	EXPECT_EQ(Xa_sample[3], (std::vector<std::string>{"F2", "k", "8", "0.008"}));
	auto Xa_variant = rows(output("variant.miss.lst"));
	ASSERT_EQ(Xa_variant.size(), N_var);
	EXPECT_EQ(Xa_variant[0], (std::vector<std::string>{"1", "m0", "1", "A", "1", "0.166667"}));
	EXPECT_EQ(Xa_variant[1], (std::vector<std::string>{"1", "m1", "2", "A", "0", "0"}));
	EXPECT_EQ(Xa_variant[999], (std::vector<std::string>{"1", "m999", "1000", "A", "1", "0.166667"}));
}

// The lists read the dataset as it stands: after the rows of variants are
// dropped and the per-sample counts recounted, only remaining variants count.
TEST_F(ExportMiss, ReadsTheCurrentDataset) {
	GenoTable Xa_g = {{-9, 0, 1}, {-9, -9, 1}, {0, 1, 2}};
	auto      X_io = loadMade(Xa_g, 3, "1\ta\t0\t1\tC\tA\n1\tb\t0\t2\tC\tA\n1\tc\t0\t3\tC\tA\n",
	                          "F a 0 0 1 1\nF b 0 0 2 1\nG c 0 0 1 2\n");
	// Keep variant c only, as a resize would, counts included.
	for (uint32_t s = 0; s < 3; s++) X_io->Na_data[s][0] = X_io->Na_data[s][2];
	for (int v = 0; v < 2; v++) releaseVariantTexts(X_io->Xa_vrt[v]);
	X_io->Xa_vrt.erase(X_io->Xa_vrt.begin(), X_io->Xa_vrt.begin() + 2);
	X_io->N_variant = 1;
	for (SampleRecord* Xp : X_io->Xa_sample) Xp->N_missGeno = 0;
	exportMissingness(X_io.get());
	EXPECT_EQ(rows(output("sample.miss.lst"))[0], (std::vector<std::string>{"F", "a", "0", "0"}));
	auto Xa_variant = rows(output("variant.miss.lst"));
	ASSERT_EQ(Xa_variant.size(), 1u);
	EXPECT_EQ(Xa_variant[0], (std::vector<std::string>{"1", "c", "3", "C", "0", "0"}));
	EXPECT_EQ(rows(output("family.miss.lst"))[0], (std::vector<std::string>{"F", "0", "0"}));
}

// Without variants every proportion is undefined and written NA.
TEST_F(ExportMiss, NoVariantGivesNA) {
	auto X_io = loadMade({{1, 0}}, 2, "1\tv\t0\t1\tC\tA\n", "F a 0 0 1 1\nF b 0 0 2 1\n");
	// Every variant removed, as a resize leaves the dataset.
	for (auto& X_v : X_io->Xa_vrt) releaseVariantTexts(X_v);
	X_io->Xa_vrt.clear();
	X_io->N_variant = 0;
	for (SampleRecord* Xp : X_io->Xa_sample) Xp->N_missGeno = 0;
	exportMissingness(X_io.get());
	EXPECT_EQ(output("sample.miss.lst"), (std::vector<std::string>{"FID\tIID\tNMISS\tPROP", "F\ta\t0\tNA", "F\tb\t0\tNA"}));
	EXPECT_EQ(output("variant.miss.lst"), (std::vector<std::string>{"CHR\tVARIANT\tPOS\tALT\tNMISS\tPROP"}));
	EXPECT_EQ(output("family.miss.lst"), (std::vector<std::string>{"FID\tNMISS\tPROP", "F\t0\tNA"}));
}

TEST_F(ExportMiss, GzipWritesTheSameListsCompressed) {
	auto X_io = load("dummy");
	exportMissingness(X_io.get());
	const char*        Sa_ext[] = {"sample.miss.lst", "variant.miss.lst", "family.miss.lst"};
	std::map<std::string, std::string> Xm_plain;
	for (const char* S_ext : Sa_ext) Xm_plain[S_ext] = readFile(path(S_ext));
	X_settings.gzip(true);
	exportMissingness(X_io.get());
	for (const char* S_ext : Sa_ext) {
		std::string S_raw = readFile(path(S_ext));
		ASSERT_GE(S_raw.size(), 2u) << S_ext;
		EXPECT_EQ((unsigned char)S_raw[0], 0x1F) << S_ext;
		EXPECT_EQ(readGzip(path(S_ext)), Xm_plain[S_ext]) << S_ext;
	}
}

} // namespace

}  // namespace TESSIR_TEST_FILE
