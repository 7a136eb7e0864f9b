// The table of multiple-testing corrected p-values: the file against the
// values R gives for the same statistics (tests/data/stat/multtest_reference.R),
// with and without --indel and --gz, and the cases that write no file.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "analyses/multcomp.h"
#include "dataset/test_dataset_fixture.h"
#include "stat/hypothesis_tests.h"
#include "stat/stat_fixture.h"

namespace TESSIR_TEST_FILE {

namespace {

const char* const Sa_COLUMN[] = {"P_ORIG", "GC", "P_BON", "P_HOLM", "P_SIDAKSS", "P_SIDAKSD", "P_FDRBH", "P_FDRBY"};
const double      R_NAN       = std::numeric_limits<double>::quiet_NaN();

std::string logText(std::string S) {
	for (size_t N_at; (N_at = S.find("\x1b[")) != std::string::npos;) S.erase(N_at, S.find('m', N_at) - N_at + 1);
	return S;
}

// The whole file, inflated when compressed (gzread passes plain files through).
std::string readAll(const std::string& S_path) {
	gzFile      H = gzopen(S_path.c_str(), "rb");
	std::string S_out;
	char        Ca_buf[4096];
	int         N;
	while (H && (N = gzread(H, Ca_buf, sizeof(Ca_buf))) > 0) S_out.append(Ca_buf, N);
	if (H) gzclose(H);
	return S_out;
}
bool isGzip(const std::string& S_path) {
	std::string S_head = readText(S_path).substr(0, 2);
	return S_head == "\x1f\x8b";
}

std::string fmtReal(double R) {
	char Sa[64];
	snprintf(Sa, sizeof(Sa), "%g", R);
	return Sa;
}

class MultipleTestTable : public DatasetTest {
protected:
	// Variant v: chromosome X for every third, else 1 to 5; allele 2 absent
	// for v = 1, 5, 9, ...; under --indel allele texts of one to three letters.
	void addVariants(size_t N_vrt) {
		for (size_t v = 0; v < N_vrt; v++) {
			VariantRecord X;
			X.N_chr   = v % 3 == 0 ? 23 : 1 + (int32_t)(v % 5);
			X.N_pos   = (uint32_t)(10000 + 37 * v);
			X.S_name  = dupText(("rs" + std::to_string(1000 + v)).c_str());
			X.S_annot = dupText(("GENE" + std::to_string(v % 4)).c_str());
			X.C_al1   = 'A';
			if (v % 4 != 1) {
				X.C_al2 = "CGTA"[v % 4];
				X.S_al2 = dupText(std::string(v % 3 + 1, X.C_al2).c_str());
			}
			X_io.Xa_vrt.push_back(X);
		}
		X_io.N_variant = X_io.N_variantLine = (uint32_t)N_vrt;
	}
	// Runs the writer with the log captured; returns the log.
	std::string run(const std::vector<double>& Ra_stat, const MultipleTestTableSettings& X_set = {},
	                bool B_list = false) {
		testing::internal::CaptureStderr();
		if (B_list)
			multcomp(&X_io, Ra_stat, "test.adjust.res", X_set);
		else
			multcomp(&X_io, Ra_stat.data(), (uint32_t)Ra_stat.size(), "test.adjust.res", X_set);
		return logText(testing::internal::GetCapturedStderr());
	}
	std::string path() const { return out("test.adjust.res"); }

	cTestIO X_io;
};

std::vector<StatFixtureRow> referenceSet(const std::string& S_set) {
	std::vector<StatFixtureRow> Xa;
	for (const auto& r : loadStatFixture("multtest_reference.tsv"))
		if (r.str("set") == S_set) Xa.push_back(r);
	return Xa;
}

} // namespace

// The file byte for byte: the header, then the valid tests in R's order
// (increasing p, ties by decreasing statistic), the variant columns as the
// dataset spells them and R's values printed with "%g".  The statistics hold
// ties, NaN, negative values, zero, infinity and two past the cut-off.
TEST_F(MultipleTestTable, FileMatchesR) {
	struct Case { const char* S_what; bool B_indel, B_gzip, B_annot, B_list; } Xa_case[] = {
		{"plain", false, false, false, false},
		{"indel", true, false, false, true},
		{"gz", false, true, false, false},
		{"indel gz", true, true, false, false},
		{"annotated", false, false, true, true},
	};
	auto Xa_ref = referenceSet("mixed");
	ASSERT_EQ(Xa_ref.size(), 18u);
	addVariants(Xa_ref.size());
	std::vector<double> Ra_stat;
	for (const auto& r : Xa_ref) Ra_stat.push_back(r.num("stat"));

	for (const Case& X_case : Xa_case) {
		OPT.B_indel = X_case.B_indel;
		X_settings.gzip(X_case.B_gzip);
		MultipleTestTableSettings X_set;
		X_set.B_annot = X_case.B_annot;
		std::string S_log = run(Ra_stat, X_set, X_case.B_list);

		std::string S_want = X_case.B_annot ? "CHR\tVARIANT\tPOS\tALT\tANNOT" : "CHR\tVARIANT\tPOS\tALT";
		for (const char* S_col : Sa_COLUMN) S_want += std::string("\t") + S_col;
		S_want += "\n";
		std::vector<std::string> Sa_row(Xa_ref.size());
		size_t                   N_valid = 0;
		for (size_t v = 0; v < Xa_ref.size(); v++) {
			if (Xa_ref[v].num("valid") != 1) continue;
			const VariantRecord& X_v = X_io.Xa_vrt[v];
			std::string          S_alt = X_v.C_al2 ? std::string(1, X_v.C_al2) : "<NA>";
			if (X_case.B_indel) S_alt = X_v.S_al2 ? X_v.S_al2 : "<NA>";
			std::string S_row = std::string(getChrStr(X_v.N_chr)) + "\t" + X_v.S_name + "\t" +
			                    std::to_string(X_v.N_pos) + "\t" + S_alt;
			if (X_case.B_annot) S_row += std::string("\t") + X_v.S_annot;
			for (const char* S_col : Sa_COLUMN) S_row += "\t" + fmtReal(Xa_ref[v].num(S_col));
			Sa_row.at((size_t)Xa_ref[v].num("rank") - 1) = S_row + "\n";
			N_valid++;
		}
		for (size_t j = 0; j < N_valid; j++) S_want += Sa_row[j];

		EXPECT_EQ(readAll(path()), S_want) << X_case.S_what;
		EXPECT_EQ(isGzip(path()), X_case.B_gzip) << X_case.S_what;
		EXPECT_NE(S_log.find("Computing corrected significance values (fdr, Sidak, etc)\n"), std::string::npos);
		EXPECT_NE(S_log.find("Genomic control 'lambda' is [" + fmtReal(Xa_ref[0].num("lambda")) +
		                     "] (Computed from median of chi-squared statistics)\n"),
		          std::string::npos)
		    << S_log;
		EXPECT_NE(S_log.find("Mean chi-squared statistic is " + fmtReal(Xa_ref[0].num("mean")) + "\n"), std::string::npos) << S_log;
		EXPECT_NE(S_log.find("Correcting for " + std::to_string(N_valid) + " tests\n"), std::string::npos) << S_log;
		EXPECT_NE(S_log.find("Multiple-test corrected p-values are exported to [" + S_prefix + ".test.adjust.res]\n"),
		          std::string::npos)
		    << S_log;
		std::remove(path().c_str());
	}
}

// No valid test: the two log lines and no file.
TEST_F(MultipleTestTable, NoValidTestWritesNoFile) {
	addVariants(3);
	std::string S_log = run({R_NAN, -1.0, -0.5});
	EXPECT_FALSE(fileThere(path()));
	EXPECT_NE(S_log.find("Zero valid tests computed -- no adjusted values calculated\n"), std::string::npos) << S_log;
	EXPECT_EQ(S_log.find("lambda"), std::string::npos) << S_log;
	EXPECT_EQ(S_log.find("exported"), std::string::npos) << S_log;
}

// A dataset without variants: nothing at all, whatever the statistics.
TEST_F(MultipleTestTable, NoVariantDoesNothing) {
	EXPECT_EQ(run({}), "");
	EXPECT_EQ(run({1.0, 2.0}), "");
	EXPECT_FALSE(fileThere(path()));
}

// One valid test with a statistic below 0.456 (lambda 1): every column is p.
TEST_F(MultipleTestTable, OneTestEveryColumnIsP) {
	addVariants(3);
	run({-1.0, 0.3, R_NAN});
	std::string S_p = fmtReal(chisqPval(0.3, 1.0));
	std::string S_want = "CHR\tVARIANT\tPOS\tALT\tP_ORIG\tGC\tP_BON\tP_HOLM\tP_SIDAKSS\tP_SIDAKSD\tP_FDRBH\tP_FDRBY\n";
	S_want += std::string(getChrStr(X_io.Xa_vrt[1].N_chr)) + "\trs1001\t10037\t<NA>";
	for (int c = 0; c < 8; c++) S_want += "\t" + S_p;
	EXPECT_EQ(readAll(path()), S_want + "\n");
}

// A count of statistics other than the dataset's number of variants halts.
TEST_F(MultipleTestTable, CountMismatchHalts) {
	addVariants(3);
	for (size_t N_count : {2, 4})
		EXPECT_EXIT(multcomp(&X_io, std::vector<double>(N_count, 1.0), "test.adjust.res"), ::testing::ExitedWithCode(1),
		            "SYSERR: Internal problem in multiple comparison routine")
		    << N_count;
	EXPECT_FALSE(fileThere(path()));
}

}  // namespace TESSIR_TEST_FILE
