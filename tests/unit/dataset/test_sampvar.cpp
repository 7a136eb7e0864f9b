// Sample-variable files and twin groups on small hand-built datasets.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "dev/memmgr.h"
#include "frame/stream.h"
#include "frame/text.h"
#include "test_dataset_fixture.h"

namespace TESSIR_TEST_FILE {

namespace {

// Sample lines (FID IID father mother sex phenotype) registered as a reader
// would, each kept sample taking the next data row in line order.
void build(cTestIO& X_io, const std::vector<std::string>& Sa_line) {
	// Both counters start from zero so that the first line given gets line number 0. Xa_sample is
	// not emptied in this function, so a cTestIO is built once: a second call would append its
	// samples after the first ones and shift every data row.
	X_io.N_sampleLine = X_io.N_sample = 0;
	X_io.lines(Sa_line);
	X_io._registMissingFounder();
	X_io._initMemories(false);
	// Xm_sample need not hold the samples in line order, so they are sorted here by N_line.
	// Entries with a negative N_line came from no sample line and are left out, so they get no
	// data row.
	std::map<int32_t, SampleRecord*> Xm_byLine;
	for (auto& X_pair : X_io.Xm_sample)
		if (X_pair.second.N_line >= 0) Xm_byLine[X_pair.second.N_line] = &X_pair.second;
	for (uint32_t k = 0; k < X_io.N_sampleLine; k++) {
		// The at() throws when a line number has no sample, so a gap stops the test instead of
		// leaving a hole in the rows. N_idx is taken before the push_back, which keeps
		// Xa_sample[N_idx] pointing to the sample itself.
		SampleRecord* Xp = Xm_byLine.at((int32_t)k);
		Xp->N_idx        = (int32_t)X_io.Xa_sample.size();
		X_io.Xa_sample.push_back(Xp);
	}
}

// The line order fixes the data rows: A, B, C, D, E are rows 0 to 4, and the expected vectors of
// the tests below are in that order. A and B are the parents of C and D. E is alone in family G
// with sex 0, the sample on which an unknown sex shows. The phenotypes are 1 1 2 2 1, which differ
// from the H column of the tables below, so a test can tell which of the two was loaded.
const std::vector<std::string> Sa_family = {"F A 0 0 1 1", "F B 0 0 2 1", "F C A B 1 2", "F D A B 2 2", "G E 0 0 0 1"};

// Fixture for the sample-variable reader. A test either calls load(), which writes the file, sets
// the options, builds the dataset and reads the file, or does these steps itself when it needs
// other options. The options live in the global OPT, while the dataset is the member X_io, so a
// test that loads several times in one process uses a fresh cTestIO for each.
class SampVarTest : public DatasetTest {
protected:
	void SetUp() override {
		DatasetTest::SetUp();
		// Forced defaults that the frame would fill in.
		setStrOption("mispheno", "-9", OPT.S_mispheno);
		// With 2 as case and 1 as control, a phenotype column that holds only these and the
		// missing code can be read as case and control. A value such as 1.5 makes it continuous.
		OPT.N_phenoCase = 2;
		OPT.N_phenoCtrl = 1;
	}
	std::string write(const char* S_name, const std::string& S_text) {
		std::string S_path = S_dir + "/" + S_name;
		// The stream is a temporary that is destroyed at the end of this statement, so the text is
		// flushed and the file closed before the path is returned and a reader opens it.
		std::ofstream(S_path) << S_text;
		return S_path;
	}
	// A null name leaves its option unassigned, which differs from an empty list: with S_pname
	// null the dataset keeps the phenotype of its sample lines. The options must be set before
	// _loadSampVar() runs, and build() must come before it too, since the file's lines are matched
	// to samples already registered.
	void load(const std::string& S_text, const char* S_pname, const char* S_cname, const char* S_fname = nullptr) {
		// The path is kept in a member, so the text behind c_str() lives as long as the test and
		// not only as long as this call.
		S_file = write("sv.txt", S_text);
		setStrOption("sampvar", S_file.c_str(), OPT.S_sampvar);
		if (S_pname) setStrOption("pname", S_pname, OPT.S_pname);
		if (S_cname) setStrOption("cname", S_cname, OPT.S_cname);
		if (S_fname) setStrOption("fname", S_fname, OPT.S_fname);
		build(X_io, Sa_sampleLines);
		X_io._loadSampVar();
	}
	// The position in Xa_covInfo and the row in Ra_cov are two different numbers, so the row is
	// read from N_covRow. The result is -1 when no covariate has the name, which a test uses to
	// show that a factor's baseline level got no indicator.
	int covRow(const char* S_name) {
		for (uint32_t c = 0; c < X_io.N_cov; c++)
			if (std::string(X_io.Xa_covInfo[c].S_name) == S_name) return X_io.Xa_covInfo[c].N_covRow;
		return -1;
	}
	std::vector<double> cov(const char* S_name) {
		int N_row = covRow(S_name);
		// An unknown name gives an empty vector, so the comparison with the expected values fails
		// with a readable message instead of indexing Ra_cov with -1.
		if (N_row < 0) return {};
		return asFileValues(X_io.Ra_cov[N_row], X_io.N_sample); // a missing value as -9
	}
	cTestIO     X_io;
	std::string S_file;
	// The dataset's sample lines that load() registers.
	std::vector<std::string> Sa_sampleLines = Sa_family;
};

// --- Twin groups ---------------------------------------------------------------------
struct TwinCase {
	const char*              S_label;
	std::vector<std::string> Sa_line;
	// A 0 puts the sample in no group. Any other number is only a label, so numbers may be large
	// and leave gaps, as 2 and 100000 do in one case.
	std::vector<int>         Na_twin; // per line
	const char*              S_halt;  // null: links expected
};

// Sets the group numbers straight on the samples and calls _buildTwin(), so the grouping rules are
// tested without reading a file. A group must lie in one family, compared with case (F and f are
// two), must share the same parents and must not hold both a male and a female. An unknown sex
// conflicts with neither.
TEST_F(SampVarTest, TwinGroupsLinkOrHalt) {
	// The case of zygosity codes and the case of two families both break the one-family rule, but
	// the messages differ. Group 1 with two samples in two families gets the plain message. When
	// the column holds only 0, 1 and 2 and group 1 has four samples in two families, the message
	// says that the numbers look like codes.
	const std::vector<TwinCase> Xa_case = {
	    {"triplets", {"F A 0 0 1 1", "F B 0 0 2 1", "F C A B 1 1", "F D A B 1 1", "F E A B 1 1"}, {0, 0, 1, 1, 1}, nullptr},
	    {"two founders", {"F A 0 0 2 1", "F B 0 0 2 1"}, {1, 1}, nullptr},
	    {"unknown sex passes", {"F A 0 0 1 1", "F B 0 0 0 1"}, {1, 1}, nullptr},
	    {"group of one", {"F A 0 0 1 1"}, {1}, nullptr},
	    {"gap and large numbers", {"F A 0 0 1 1", "F B 0 0 1 1", "F C 0 0 2 1", "F D 0 0 2 1"}, {2, 2, 100000, 100000},
	     nullptr},
	    {"opposite sex", {"F A 0 0 1 1", "F B 0 0 2 1", "F C A B 1 1", "F E A B 2 1"}, {0, 0, 7, 7},
	     "Twin group \\[7\\] of the twin column \\[TWIN\\]: \\[F::C\\] is male and \\[F::E\\] female, so they are no MZ twins"},
	    {"two families", {"F A 0 0 1 1", "G B 0 0 1 1"}, {1, 1},
	     "Twin group \\[1\\] of the twin column \\[TWIN\\] holds samples of \\[2\\] families \\(\\[F::A\\] and \\[G::B\\]\\)"},
	    {"fid case", {"F A 0 0 1 1", "f B 0 0 1 1"}, {1, 1}, "Twin group \\[1\\] of the twin column \\[TWIN\\] holds samples of \\[2\\] families"},
	    {"zygosity codes", {"F A 0 0 1 1", "F B 0 0 1 1", "G C 0 0 2 1", "G D 0 0 2 1", "H E 0 0 1 1", "H F 0 0 2 1"},
	     {1, 1, 1, 1, 2, 2}, "holds only 0, 1 and 2, and group \\[1\\] has \\[4\\] samples in \\[2\\] families: it looks like zygosity codes"},
	    {"founder and child", {"F A 0 0 1 1", "F B 0 0 2 1", "F C A B 1 1"}, {1, 0, 1},
	     "Twin group \\[1\\] of the twin column \\[TWIN\\]: \\[F::A\\] \\(father \\[0\\], mother \\[0\\]\\) and \\[F::C\\] \\(father "
	     "\\[A\\], mother \\[B\\]\\) have different parents"},
	};
	for (const TwinCase& X_c : Xa_case) {
		SCOPED_TRACE(X_c.S_label);
		cTestIO X_t;
		build(X_t, X_c.Sa_line);
		for (size_t k = 0; k < X_c.Sa_line.size(); k++) {
			// Row k is line k because build() fills Xa_sample in line order, so Na_twin can be
			// written in the order of the case's lines.
			X_t.Xa_sample[k]->N_twinIdx = X_c.Na_twin[k];
		}
		if (X_c.S_halt) {
			EXPECT_DEATH(X_t._buildTwin(), X_c.S_halt);
			continue;
		}
		X_t._buildTwin();
		// The expected links are worked out again by comparing each pair of samples. For the
		// triplets C, D and E this gives C the list D, E and D the list C, E, while A and B with
		// number 0 get none. The vectors are compared element by element, so the co-twins must
		// also stand in data row order.
		for (SampleRecord* Xp : X_t.Xa_sample) {
			std::vector<SampleRecord*> Xa_expect;
			for (SampleRecord* Xq : X_t.Xa_sample)
				if (Xq != Xp && Xp->N_twinIdx && Xq->N_twinIdx == Xp->N_twinIdx) Xa_expect.push_back(Xq);
			EXPECT_EQ(Xp->Xa_coTwin, Xa_expect) << Xp->S_IID;
		}
	}
}

// --- Header check and column registry -----------------------------------------------------
TEST_F(SampVarTest, NoHeaderNumbersColumnsAcrossFiles) {
	// Without a header the names V1, V2 and so on run on from one file to the next: the first file
	// has three columns after its two IDs, so the second begins at V4. A column's code is 10000
	// times the file's index plus the column's index, both from zero, so V4 is 10000 and V5 is
	// 10001.
	std::string S_a = write("a.txt", "F A 1 2 3\n"), S_b = write("b.txt", "F A 4 5\n");
	setStrOption("sampvar", (S_a + "," + S_b).c_str(), OPT.S_sampvar);
	OPT.B_nosampvarhdr = 1;
	// The flag's value is set directly on the line above, and this call marks the option as given,
	// which setting the value alone does not do.
	markAssigned("nosampvarhdr");
	std::vector<PhenotypeInfo>     Xa_p;
	std::vector<CovariateInfo>     Xa_c;
	std::map<std::string, int32_t> Xm_code;
	std::vector<std::string>       Sa_name;
	std::vector<int32_t>           Na_special;
	cStrFile**                     Xa_file = X_io._loadSampVar_check(Xa_p, Xa_c, Xm_code, Sa_name, Na_special);
	EXPECT_EQ(Sa_name, (std::vector<std::string>{"V1", "V2", "V3", "V4", "V5"}));
	const std::map<std::string, int32_t> Xm_expect = {{"V1", 0}, {"V2", 1}, {"V3", 2}, {"V4", 10000}, {"V5", 10001}};
	EXPECT_EQ(Xm_code, Xm_expect);
	EXPECT_EQ(Na_special, (std::vector<int32_t>{0, 0, 0, 0}));
	// The check hands its opened files to the caller: each cStrFile is deleted by itself, then the
	// array that held the pointers.
	delete Xa_file[0];
	delete Xa_file[1];
	delete[] Xa_file;
}

// Column names are looked up over both files, and FID and IID are accepted in lower case.
// --twincol replaces the default name, so ZYG is the twin column although TWIN stands in the first
// file and twin in the second. AGE, BMI and GRP are in neither header and the check still returns,
// so it does not look the requested covariates up.
TEST_F(SampVarTest, SpecialColumnsAndRequests) {
	std::string S_a = write("a.txt", "fid iid TWIN ZYG PROBAND\n"), S_b = write("b.txt", "FID IID POP_GROUP twin\n");
	setStrOption("sampvar", (S_a + "," + S_b).c_str(), OPT.S_sampvar);
	setStrOption("twincol", "ZYG", OPT.S_twincol);
	setStrOption("cname", "AGE,,BMI", OPT.S_cname);
	setStrOption("fname", "GRP", OPT.S_fname);
	setStrOption("baseline", "GRP=x,,GRP=y", OPT.S_baseline);
	std::vector<PhenotypeInfo>     Xa_p;
	std::vector<CovariateInfo>     Xa_c;
	std::map<std::string, int32_t> Xm_code;
	std::vector<std::string>       Sa_name;
	std::vector<int32_t>           Na_special;
	cStrFile**                     Xa_file = X_io._loadSampVar_check(Xa_p, Xa_c, Xm_code, Sa_name, Na_special);
	// Proband is column 3 of file 1, twin (ZYG) column 2, group column 1 of file 2.
	EXPECT_EQ(Na_special, (std::vector<int32_t>{3, 2, 10001, 0}));
	// The list \"AGE,,BMI\" gives three entries, the middle one with an empty name, and --fname
	// adds GRP as the fourth with type 2. In --baseline the empty item is passed over and the
	// later of two values for one column holds, so GRP gets y and not x.
	ASSERT_EQ(Xa_c.size(), 4u);
	EXPECT_STREQ(Xa_c[1].S_name, "");
	EXPECT_EQ(Xa_c[3].N_type, 2);
	EXPECT_STREQ(Xa_c[3].S_baseline, "y");
	// The names and baselines were allocated for the caller, who frees them with delete[]. A null
	// pointer among them is harmless, since delete[] does nothing on null.
	for (auto& X_r : Xa_c) {
		delete[] X_r.S_name;
		delete[] X_r.S_baseline;
	}
	delete Xa_file[0];
	delete Xa_file[1];
	delete[] Xa_file;
}

struct CheckHalt {
	const char* S_label;
	const char* S_text;
	const char* S_option; // extra option name, or null
	const char* S_value;
	// A regular expression searched for in what the dying process writes to stderr, so brackets
	// and dots meant literally are escaped.
	const char* S_halt;
};

// The options are set in the test's own process, so they carry over from case to case. The cases
// that give --baseline stand last for this reason: a case without it placed after them would still
// run with the earlier value. The expected text of the case with a wrong ID header ends in a
// newline, which proves that no cause is added when none is recognized.
TEST_F(SampVarTest, HeaderAndBaselineFailuresHalt) {
	const std::vector<CheckHalt> Xa_case = {
	    {"one token", "FID\n", nullptr, nullptr, "At least three columns are required at the first row"},
	    {"ID header", "ID IID X\n", nullptr, nullptr, "First two column names must be 'FID' and 'IID'\n"},
	    // What R and pandas write by default names its cause.
	    {"comma-separated", "FID,IID,X\n", nullptr, nullptr,
	     "At least three columns are required at the first row: the first line holds commas, as a comma-separated "
	     "file .* has them.* write the file with write.table\\(..., sep = \"\\\\t\", row.names = FALSE\\)"},
	    {"comma-separated, quoted", "\"FID\",\"IID\",\"X\"\n", nullptr, nullptr, "the first line holds commas"},
	    // A CSV file where a comma marks the decimals separates by semicolons.
	    {"semicolon-separated", "FID;IID;X\n", nullptr, nullptr,
	     "At least three columns are required at the first row: the first line holds semicolons, as a spreadsheet "
	     "saves a CSV file where a comma marks the decimals \\(R's write.csv2 too\\).* save the sheet as tab-delimited "
	     "text with a decimal point"},
	    {"header over row names", "\"\" \"FID\" \"IID\" \"X\"\n", nullptr, nullptr,
	     "First two column names must be 'FID' and 'IID': the first name is empty and FID and IID follow it, as R's "
	     "write.table\\(..., col.names = NA\\) names a column of row names: write the file with row.names = FALSE"},
	    {"baseline without =", "FID IID X\n", "baseline", "X", "--baseline error, should formatted as column=baseline_value"},
	    {"baseline unknown", "FID IID X\n", "baseline", "Y=1", "--baseline error, column \\[Y\\] is not assigned in --cname"},
	};
	for (const CheckHalt& X_c : Xa_case) {
		SCOPED_TRACE(X_c.S_label);
		std::string S_path = write("h.txt", X_c.S_text);
		setStrOption("sampvar", S_path.c_str(), OPT.S_sampvar);
		setStrOption("cname", "X", OPT.S_cname);
		// The value is stored in OPT.S_baseline whatever S_option says, so baseline is the one
		// option a case can name here.
		if (X_c.S_option) setStrOption(X_c.S_option, X_c.S_value, OPT.S_baseline);
		std::vector<PhenotypeInfo>     Xa_p;
		std::vector<CovariateInfo>     Xa_c;
		std::map<std::string, int32_t> Xm_code;
		std::vector<std::string>       Sa_name;
		std::vector<int32_t>           Na_special;
		EXPECT_DEATH(X_io._loadSampVar_check(Xa_p, Xa_c, Xm_code, Sa_name, Na_special), X_c.S_halt);
	}
}

// --- Loading ---------------------------------------------------------------------------------
const char* S_table =
    "FID IID H CASE X Y GRP TWIN PROBAND POP_GROUP\n"
    "F A 1.5 0 2 3 A 0 1 EUR\n"
    "F B 2 1 -9 4 B 0 0 AFR\n"
    "F C 1 0 5 6 A 1 0 EUR\n"
    "F D 2 -9 7 -9 -9 1 0 EUR\n"
    "G E 1 1 1 1 B 0 1 ASN\n";

// Loads one table with a derived term of each kind. CASE is 0 1 0 -9 1 and its negation 1 0 1 -9
// 0. A product is missing when either factor is: B lacks X and D lacks Y, so X*Y is 6 -9 30 -9 1.
// The square needs X alone, so D keeps 7*7 = 49 there.
TEST_F(SampVarTest, DerivedTermsSexAndFactors) {
	load(S_table, "H", "!CASE,X*Y,SEX,GRP,X^2");
	ASSERT_EQ(X_io.N_pheno, 1u);
	EXPECT_EQ(X_io.Ba_contPheno[0], 1); // 1.5 is neither case nor control
	EXPECT_EQ(std::vector<double>(X_io.Ra_pheno[0], X_io.Ra_pheno[0] + 5), (std::vector<double>{1.5, 2, 1, 2, 1}));
	EXPECT_EQ(cov("!CASE"), (std::vector<double>{1, 0, 1, -9, 0}));
	EXPECT_EQ(cov("X*Y"), (std::vector<double>{6, -9, 30, -9, 1}));
	EXPECT_EQ(cov("X^2"), (std::vector<double>{4, -9, 25, 49, 1}));
	// SEX is no column of the file but comes from the sample lines: male 1 becomes 0, female 2
	// becomes 1, and the unknown sex of E becomes missing.
	EXPECT_EQ(cov("SEX"), (std::vector<double>{0, 1, 0, 1, -9}));
	// GRP has the levels A and B. The first level met, A, is the baseline and gets no covariate of
	// its own, so two levels leave one indicator. The missing GRP of D stays missing and is not
	// counted as a 0.
	EXPECT_EQ(cov("GRP=B"), (std::vector<double>{0, 1, 0, -9, 1}));
	EXPECT_EQ(covRow("GRP=A"), -1);
	EXPECT_EQ(X_io.N_cov, 5u); // four terms and one indicator
	EXPECT_EQ(X_io.rec("C").N_twinIdx, 1);
	EXPECT_EQ(X_io.rec("A").B_proband, 1);
	EXPECT_EQ(X_io.B_probandCol, 1); // the dataset knows its proband flags are read
	// Population groups are numbered from 0 in the order in which they first appear in the file:
	// EUR 0, AFR 1, ASN 2.
	EXPECT_EQ(X_io.rec("E").N_popGroup, 2);
	EXPECT_EQ(X_io.Xa_popGroup, (std::vector<std::string>{"EUR", "AFR", "ASN"}));
}

// The same table as R's write.table (quote = TRUE) and pandas' to_csv write
// it: texts quoted, "" a quote, blanks inside quotes part of the value, a
// quoted missing code missing.
TEST_F(SampVarTest, QuotedFieldsReadAsWritten) {
	// The values match those of S_table except for the texts that need quotes. The level \"B b\"
	// keeps its blank and so gives the covariate name \"GRP=B b\". The quoted 2 in H is still a
	// number, and the quoted -9 in Y still makes the product missing for D.
	load("\"FID\" \"IID\" \"H\" \"CASE\" \"X\" \"Y\" \"GRP\" \"TWIN\" \"PROBAND\" \"POP_GROUP\"\n"
	     "\"F\" \"A\" 1.5 0 2 3 \"A\" 0 1 \"EUR\"\n"
	     "\"F\" \"B\" 2 1 -9 4 \"B b\" 0 0 \"AFR\"\n"
	     "\"F\" \"C\" 1 0 5 6 \"A\" 1 0 \"EUR\"\n"
	     "\"F\" \"D\" \"2\" -9 7 \"-9\" -9 1 0 \"EUR\"\n"
	     "\"G\" \"E\" 1 1 1 1 \"B b\" 0 1 \"A\"\"S\"\n",
	     "H", "X*Y,GRP");
	ASSERT_EQ(X_io.N_pheno, 1u);
	EXPECT_EQ(std::vector<double>(X_io.Ra_pheno[0], X_io.Ra_pheno[0] + 5), (std::vector<double>{1.5, 2, 1, 2, 1}));
	EXPECT_EQ(cov("X*Y"), (std::vector<double>{6, -9, 30, -9, 1}));
	EXPECT_EQ(cov("GRP=B b"), (std::vector<double>{0, 1, 0, -9, 1}));
	EXPECT_EQ(X_io.rec("C").N_twinIdx, 1);
	EXPECT_EQ(X_io.Xa_popGroup, (std::vector<std::string>{"EUR", "AFR", "A\"S"}));
}

// A whole number written with a decimal point, as pandas writes a column of
// whole numbers that holds a missing value, is that number; 1.5 is none.
TEST_F(SampVarTest, WholeNumbersWithADecimalPoint) {
	load("FID IID H TWIN PROBAND\nF A 1 0.0 1.0\nF B 2 -9 0.0\nF C 1 1.0 0.00\nF D 2 1. 0.0\nG E 1 0.0 0.0\n", "H",
	     nullptr);
	EXPECT_EQ(X_io.rec("A").N_twinIdx, 0);
	EXPECT_EQ(X_io.rec("C").N_twinIdx, 1);
	EXPECT_EQ(X_io.rec("D").N_twinIdx, 1);
	EXPECT_EQ(X_io.rec("A").B_proband, 1);
	EXPECT_EQ(X_io.rec("C").B_proband, 0);
	// Digits, a point and then nothing but zeros are cut at the point. Other texts come back as
	// they were: 1.5 has a fraction, .0 has no digit before the point, -1.0 a sign, 1.0e0 an
	// exponent, and 1 has no point to cut at.
	EXPECT_EQ(wholeNumberDigits("12.00"), "12");
	for (const char* S : {"1.5", ".0", "-1.0", "1.0e0", "NA", "1"}) EXPECT_EQ(wholeNumberDigits(S), S);
}

// A file whose every FID is its IID (as a table of R's row names holds them)
// names no family: its samples are found by their IID.
TEST_F(SampVarTest, FileOfFidsThatAreIidsMatchesByIid) {
	// The dataset's families are F and G, so no line of this file matches by FID and IID together.
	// The values of H differ from the phenotypes of the sample lines, so the comparison shows that
	// the file's values reached the right rows.
	load("FID IID H\nA A 1.5\nB B 2\nC C 1\nD D 2\nE E 1\n", "H", nullptr);
	EXPECT_EQ(std::vector<double>(X_io.Ra_pheno[0], X_io.Ra_pheno[0] + 5), (std::vector<double>{1.5, 2, 1, 2, 1}));
}

// Any other FID that differs stops the run, naming both FIDs and what to do.
TEST_F(SampVarTest, FidsThatDifferHalt) {
	struct Case {
		const char*              S_label;
		std::vector<std::string> Sa_samples;
		const char*              S_text;
		const char*              S_halt;
	};
	// The same five samples as Sa_family, each in a family named after itself and without parents.
	// The file's families F and G then differ on all five lines, and the message gives advice on
	// the pedigree instead of offering only a change to the file.
	const std::vector<std::string> Sa_ownFamilies = {"A A 0 0 1 1", "B B 0 0 2 1", "C C 0 0 1 2", "D D 0 0 2 2",
	                                                 "E E 0 0 0 1"};
	const std::vector<Case> Xa_case = {
	    {"one FID other", Sa_family, "FID IID H\nF A 1\nF B 2\nX C 1\nF D 2\nG E 1\n",
	     "Sample \\[X::C\\] registered \\[F\\] family in data: the FIDs differ, the sample variable file "
	     "\\[.*sv.txt\\] giving \\[X\\] at line \\[4\\] and the dataset giving \\[F\\] \\(\\[1\\] line of the file "
	     "differs so\\)\\. A sample is found by its IID, and its FID in the file must be the dataset's: write the "
	     "dataset's FIDs in the file: \\[[^]]*res\\.sampvar\\.mended\\.txt\\] holds the file with the dataset's FIDs on "
	     "the lines that give others, every other line as it is \\(give --sampvar [^)]*res\\.sampvar\\.mended\\.txt\\), "
	     "or give --fam the FAM file whose families the file names"},
	    // FID = IID on some lines only: the file's FIDs mean families.
	    {"some FIDs are IIDs", Sa_family, "FID IID H\nF A 1\nF B 2\nC C 1\nD D 2\nG E 1\n",
	     "Sample \\[C::C\\] registered \\[F\\] family in data: .*\\(\\[2\\] lines of the file differ so\\)"},
	    // The dataset of a VCF file converted with --double-id holds no family.
	    {"dataset of own families", Sa_ownFamilies, "FID IID H\nF A 1\nF B 2\nF C 1\nF D 2\nG E 1\n",
	     "Sample \\[F::A\\] registered \\[A\\] family in data: the FIDs differ.*\\(\\[5\\] lines of the file "
	     "differ so\\)\\. Every sample of the dataset is a family of its own \\(FID = IID\\), as plink1.9 --double-id "
	     "writes the samples of a VCF file, so the dataset holds no pedigree: give the pedigree as --fam"},
	};
	for (const Case& X_c : Xa_case) {
		SCOPED_TRACE(X_c.S_label);
		// load() reads this member when it builds the dataset, so it is set before the call. The
		// load itself runs in the child process of the death test, so X_io stays unbuilt here and
		// one fixture serves every case.
		Sa_sampleLines = X_c.Sa_samples;
		EXPECT_DEATH(load(X_c.S_text, "H", nullptr), X_c.S_halt);
	}
}

// The final covariates' names, as the member gives them, are the header of
// the matrix that --verbose exports.
TEST_F(SampVarTest, CovariateNamesAreTheHeaderOfTheFinalMatrix) {
	// The matrix is exported during the load, so both verbose settings have to be on before it.
	OPT.B_verbose = 1;
	X_settings.verbose(true);
	load(S_table, "H", "!CASE,X*Y,SEX,GRP,X^2");
	std::vector<std::string> Sa_names = X_io.getCovNames();
	ASSERT_EQ(Sa_names.size(), X_io.N_cov);
	std::ifstream X_in(out("final.cov"));
	ASSERT_TRUE(X_in.good());
	std::string S_header;
	std::getline(X_in, S_header);
	std::vector<std::string> Sa_header;
	// Splits the header at tabs and drops empty pieces, so a tab at the end adds no name. For a,
	// tab, b, tab (size 4) the starts are 0, 2 and 4: the last finds no tab, takes the end as one,
	// adds nothing and moves on to 5, which ends the loop.
	for (size_t N_at = 0; N_at <= S_header.size();) {
		size_t N_tab = S_header.find('\t', N_at);
		if (N_tab == std::string::npos) N_tab = S_header.size();
		if (N_tab > N_at) Sa_header.push_back(S_header.substr(N_at, N_tab - N_at));
		N_at = N_tab + 1;
	}
	EXPECT_EQ(Sa_header, Sa_names);
	EXPECT_EQ(Sa_names, (std::vector<std::string>{"!CASE", "X*Y", "SEX", "GRP=B", "X^2"}));
	// A covariate whose type is still undefined halts.
	X_io.Xa_covInfo[1].N_type = 0;
	// Type 0 is the undefined state, set here by hand after a normal load. The halt must be an
	// exit with code 1, which EXPECT_EXIT checks and a plain death test would not.
	EXPECT_EXIT(X_io.getCovNames(), ::testing::ExitedWithCode(1), "SYST_INVL_COVTYPE");
}

// Without a factor in the list a plain column is put before a derived term, even when --cname
// names it second. The preceding test has the factor GRP in its list, and there the covariates
// keep the order of --cname.
TEST_F(SampVarTest, OrderWithoutFactorPutsPlainFirst) {
	load(S_table, nullptr, "X^2,X");
	ASSERT_EQ(X_io.N_cov, 2u);
	EXPECT_STREQ(X_io.Xa_covInfo[0].S_name, "X");
	EXPECT_STREQ(X_io.Xa_covInfo[1].S_name, "X^2");
	EXPECT_EQ(X_io.N_pheno, 1u); // the dataset's own phenotype stays
}

// A factor of more levels than half its samples with a value (fewer than
// two samples a level: each indicator fits its samples by itself) gets a
// WARNING; half as many, or fewer, none.  A decimal comma in a factor given
// to --fname is a level.
TEST_F(SampVarTest, FactorOfNearlyAsManyLevelsAsSamplesWarns) {
	// The limit is two samples a level, counted over samples with a value. Three levels over five
	// samples fall below it and warn. Two levels over four, with C missing, meet it exactly and do
	// not. In the third case the first value x makes the whole column a factor, so each decimal
	// comma number after it is a level and five levels cover five samples.
	struct Case {
		const char* S_label;
		const char* S_text;
		const char* S_fname;
		const char* S_warning; // null: none
	};
	const Case Xa_case[] = {
	    {"three levels over five samples", "FID IID G\nF A a\nF B b\nF C c\nF D a\nG E b\n", nullptr,
	     "Covariate [G] is a factor (read as levels because its first value [a] is no number) of [3] levels over the "
	     "[5] samples that have a value, fewer than two samples a level"},
	    {"two levels over four samples", "FID IID G\nF A a\nF B b\nF C -9\nF D a\nG E b\n", nullptr, nullptr},
	    {"a column of numbers read as levels", "FID IID G\nF A x\nF B 1,5\nF C 2,5\nF D 3,5\nG E 4,5\n", nullptr,
	     "Covariate [G] is a factor (read as levels because its first value [x] is no number) of [5] levels"},
	    {"given to --fname", "FID IID G\nF A 1,5\nF B 2,5\nF C 3,5\nF D 1,5\nG E 2,5\n", "G",
	     "Covariate [G] is a factor (given to --fname) of [3] levels over the [5] samples"},
	};
	for (const Case& X : Xa_case) {
		SCOPED_TRACE(X.S_label);
		cTestIO X_t;
		S_file = write("sv.txt", X.S_text);
		// Clears what the case before assigned, such as --cname, which would otherwise join the
		// next case's --fname. The reset also drops the missing code that SetUp() gave, so it is
		// set again.
		OPT.resetForTesting();
		setStrOption("mispheno", "-9", OPT.S_mispheno);
		setStrOption("sampvar", S_file.c_str(), OPT.S_sampvar);
		if (X.S_fname)
			setStrOption("fname", X.S_fname, OPT.S_fname);
		else
			setStrOption("cname", "G", OPT.S_cname);
		build(X_t, Sa_family);
		testing::internal::CaptureStderr();
		X_t._loadSampVar();
		const std::string S_log = testing::internal::GetCapturedStderr();
		// Checked in both directions: a case without an expected warning fails if one appears.
		EXPECT_EQ(S_log.find("fewer than two samples a level") != std::string::npos, X.S_warning != nullptr) << S_log;
		if (X.S_warning) EXPECT_NE(S_log.find(X.S_warning), std::string::npos) << S_log;
	}
}

// A file without a proband column leaves the dataset without proband information.
TEST_F(SampVarTest, NoProbandColumnNoProbandInformation) {
	load("FID IID X\nF A 1\nF B 2\nF C 3\nF D 4\nG E 5\n", nullptr, "X");
	// A sample's own flag is 0 both when the file has no proband column and when the column says
	// 0, so only B_probandCol tells the two apart.
	EXPECT_EQ(X_io.B_probandCol, 0);
	EXPECT_EQ(X_io.rec("A").B_proband, 0);
}

// H is 1.5 2 1 2 1, so H > 1.2 flags A, B and D for removal, which makes three. No option asks for
// H as a phenotype or covariate: the expression alone is enough to have the column read.
TEST_F(SampVarTest, FilterExpressionFlagsSamples) {
	S_file = write("sv.txt", S_table);
	setStrOption("sampvar", S_file.c_str(), OPT.S_sampvar);
	OPT.assign("filsample", "H > 1.2", true);
	// assign() leaves the parsed expression in the option's record, and the reader takes it from
	// OPT.X_filsample, so the test copies it over by hand.
	OPT.X_filsample = OPT.getRecord(OPT.findOption("filsample")).X_value.X_expr;
	build(X_io, Sa_family);
	X_io._loadSampVar();
	EXPECT_EQ(X_io.Na_sampFilter, (std::vector<uint8_t>{1, 1, 0, 1, 0}));
	EXPECT_EQ(X_io.N_sampRemove, 3u);
}

// A filter expression over the columns of a file: the samples it flags, or
// its refusal.  D holds integers past 2^24 that a float cannot tell apart.
struct FilterCase {
	const char*          S_option;
	const char*          S_expr;
	// One entry per data row, 1 for a sample to be removed. The same expression under --incsample
	// therefore gives the opposite flags, since there the samples that match are kept.
	std::vector<uint8_t> Na_flag; // empty: S_halt expected
	const char*          S_halt;
};

TEST_F(SampVarTest, FilterExpressionsNameColumns) {
	const std::string S_text = "FID IID H D GRP\n"
	                           "F A 1.5 20240100 a\n"
	                           "F B 1.3 20240101 b\n"
	                           "F C 1.0 20240102 a\n"
	                           "F D 1.4 20240101 c\n"
	                           "G E 0.9 20240100 a\n";
	// From 2^24 to 2^25 a float holds only even integers, so 20240101 would become 20240100, and
	// D==20240101 would flag A and E as well. In the combined case H*2 is 3.0 2.6 2.0 2.8 1.8,
	// above 2.7 for A and D, and GRP is other than a for B and D, which leaves D alone. A name
	// that is no column is read as text, so grp==a halts instead of silently flagging nobody.
	const std::vector<FilterCase> Xa_case = {
	    {"filsample", "D==20240101", {0, 1, 0, 1, 0}, nullptr},
	    {"incsample", "D==20240101", {1, 0, 1, 0, 1}, nullptr},
	    {"filsample", "D<20240101", {1, 0, 0, 0, 1}, nullptr},
	    {"filsample", "GRP==a", {1, 0, 1, 0, 1}, nullptr},
	    {"filsample", "a==GRP", {1, 0, 1, 0, 1}, nullptr}, // the column may stand on either side
	    {"filsample", "H*2 > 2.7 & GRP != a", {0, 0, 0, 1, 0}, nullptr},
	    {"filsample", "[GRP==a] == true", {1, 0, 1, 0, 1}, nullptr},
	    // a comparison with no column on either side
	    {"filsample", "NOSUCH==a", {},
	     "Comparison \\[NOSUCH == a\\] of --filsample names no column of the sample variable file\\(s\\): \\[NOSUCH\\] and "
	     "\\[a\\] are no column names"},
	    {"incsample", "grp==a", {}, "Comparison \\[grp == a\\] of --incsample .*\\[grp\\] and \\[a\\] are no column names"},
	    {"filsample", "FID==F", {}, "Comparison \\[FID == F\\] .*FID and IID are not columns"},
	    {"filsample", "H>1 | NOSUCH>2", {}, "Comparison \\[NOSUCH > 2\\] .*: \\[NOSUCH\\] is no column name"},
	    {"filsample", "[NOSUCH==a] == [GRP==a]", {}, "Comparison \\[NOSUCH == a\\]"},
	    {"filsample", "3 > 2", {}, "Comparison \\[3 > 2\\] of --filsample names no column of the sample variable file\\(s\\) \\("},
	    // a column against a value of another type: both named
	    {"filsample", "GRP > 3", {}, "Incomparable two operand, between \\[STRING\\] and \\[NUMERIC\\]: variable \\[GRP\\] = \\[a\\] and \\[3\\]"},
	    {"filsample", "H > x", {}, "variable \\[H\\] = \\[1.5\\] and text \\[x\\]"},
	};
	S_file = write("sv.txt", S_text);
	for (const FilterCase& X_c : Xa_case) {
		SCOPED_TRACE(std::string(X_c.S_option) + " " + X_c.S_expr);
		// Everything from the option reset to the load is in one lambda, so a passing case runs it
		// in this process and a halting case in the child of the death test. The reset removes the
		// previous case's filter, which would otherwise act together with this one.
		auto F_load = [&](cTestIO& X_t) {
			OPT.resetForTesting();
			setStrOption("mispheno", "-9", OPT.S_mispheno);
			setStrOption("sampvar", S_file.c_str(), OPT.S_sampvar);
			OPT.assign(X_c.S_option, X_c.S_expr, true);
			// A reference to the member that the option fills, so the assignment below it writes
			// into OPT and not into a local copy.
			LogicOperation& X_expr = std::string(X_c.S_option) == "filsample" ? OPT.X_filsample : OPT.X_incsample;
			X_expr                 = OPT.getRecord(OPT.findOption(X_c.S_option)).X_value.X_expr;
			build(X_t, Sa_family);
			X_t._loadSampVar();
		};
		cTestIO X_t;
		if (X_c.S_halt) {
			EXPECT_DEATH(F_load(X_t), X_c.S_halt);
			continue;
		}
		F_load(X_t);
		EXPECT_EQ(X_t.Na_sampFilter, X_c.Na_flag);
	}
}

// The text is a std::string because many cases join a shared header and shared lines to the one
// line that differs. Null names leave --pname and --cname unassigned.
struct LoadHalt {
	const char* S_label;
	std::string S_text;
	const char* S_pname;
	const char* S_cname;
	const char* S_halt;
};

TEST_F(SampVarTest, LoadFailuresHalt) {
	const std::string S_head = "FID IID H CASE\n", S_rest = "F B 1 0\nF C 1 0\nF D 1 0\nG E 1 0\n";
	// The first value that is not missing decides a covariate's type. After 3.5 a later x halts,
	// while a first value a makes a factor, to which a power cannot apply, and a column with
	// missing values alone has no type at all. A range such as H-CASE covers both its ends, so
	// \"CASE,H-CASE\" assigns CASE twice. The twin and proband cases give no names: those columns
	// are read without being asked for.
	const std::vector<LoadHalt> Xa_case = {
	    {"negation over three values", "FID IID H CASE\nF A 1 2\nF B 1 0\nF C 1 1\nF D 1 0\nG E 1 0\n", nullptr, "!CASE",
	     "More than two value found for column \\[!CASE\\]"},
	    {"negation over one value", S_head + "F A 1 0\n" + S_rest, nullptr, "!CASE", "must hold the values 0 and 1"},
	    {"factor-like value", "FID IID H CASE\nF A 1 3.5\nF B 1 x\nF C 1 0\nF D 1 0\nG E 1 0\n", nullptr, "CASE",
	     "Covariate \\[CASE\\] recognized as real number, but factor-like \\[x\\] found for sample \\[F::B\\]"},
	    {"all missing", S_head + "F A 1 -9\nF B 1 -9\nF C 1 -9\nF D 1 -9\nG E 1 -9\n", nullptr, "CASE",
	     "Covariate \\[CASE\\] has no value other than missing in \\[.*sv.txt\\], its type cannot be determined"},
	    {"power over factor", "FID IID H CASE\nF A 1 a\nF B 1 b\nF C 1 a\nF D 1 a\nG E 1 a\n", nullptr, "CASE,CASE^2",
	     "Covariate \\[CASE\\] is factor, so \\[CASE\\^2\\] cannot be applied"},
	    {"range twice", S_head + "F A 1 0\n" + S_rest, "CASE,H-CASE", nullptr, "Column \\[CASE\\] in .* assigned twice in --pname!"},
	    // The messages name the file and the option that gave it.
	    {"unknown covariate", S_head + "F A 1 0\n" + S_rest, nullptr, "Z",
	     "Covariate \\[Z\\] was not found in the header of the sample variable file \\[.*sv.txt\\] \\(--sampvar\\): "
	     "--cname takes column names of that header"},
	    {"unknown phenotype", S_head + "F A 1 0\n" + S_rest, "Z", nullptr,
	     "Phenotype \\[Z\\] was not found in the header of the sample variable file \\[.*sv.txt\\] \\(--sampvar\\): "
	     "--pname takes column names of that header"},
	    {"range without an end", S_head + "F A 1 0\n" + S_rest, "H-", nullptr,
	     "Phenotype \\[H-\\] was not found in the header of the sample variable file \\[.*sv.txt\\]"},
	    {"NA in a covariate of numbers", "FID IID H CASE\nF A 1 3.5\nF B 1 NA\nF C 1 0\nF D 1 0\nG E 1 0\n", nullptr,
	     "CASE",
	     "factor-like \\[NA\\] found for sample \\[F::B\\] in \\[.*sv.txt\\] at line \\[3\\]; if NA marks a missing "
	     "value, give --mispheno NA"},
	    // A number with a decimal comma, as a spreadsheet saves it where a
	    // comma marks the decimals: first or later, it halts naming the comma
	    // (first, it would make a column of numbers a factor).
	    {"decimal comma first", "FID IID H CASE\nF A 1 42,5\nF B 1 30\nF C 1 0\nF D 1 0\nG E 1 0\n", nullptr, "CASE",
	     "Covariate \\[CASE\\] has the value \\[42,5\\] for sample \\[F::A\\] in \\[.*sv.txt\\] at line \\[2\\], a number "
	     "written with a decimal comma \\(42.5\\), as a spreadsheet saves numbers where a comma marks the decimals: "
	     "write numbers with a decimal point \\(a column of factor levels that look so is given to --fname\\)"},
	    // Three digits after the comma: a decimal comma or a thousands separator, both named.
	    {"comma before three digits", "FID IID H CASE\nF A 1 1,234\nF B 1 30\nF C 1 0\nF D 1 0\nG E 1 0\n", nullptr,
	     "CASE",
	     "\\[1,234\\] for sample \\[F::A\\] .* a number written with a decimal comma \\(1.234\\) or with a comma between "
	     "its thousands \\(1234\\), as a spreadsheet saves numbers: write numbers with a decimal point and no separator"},
	    {"decimal comma later", "FID IID H CASE\nF A 1 42\nF B 1 30,5\nF C 1 0\nF D 1 0\nG E 1 0\n", nullptr, "CASE",
	     "factor-like \\[30,5\\] found for sample \\[F::B\\] in \\[.*sv.txt\\] at line \\[3\\]; \\[30,5\\] is a number "
	     "written with a decimal comma \\(30.5\\)"},
	    {"decimal comma in the phenotype", "FID IID H CASE\nF A 1,5 0\nF B 1 0\nF C 1 0\nF D 1 0\nG E 1 0\n", "H",
	     nullptr, "Phenotype \\[H\\] have invalid value \\[1,5\\] .* at line \\[2\\]; \\[1,5\\] is a number written with a "
	     "decimal comma"},
	    {"NA in the twin column", "FID IID TWIN\nF A NA\nF B 0\nF C 0\nF D 0\nG E 0\n", nullptr, nullptr,
	     "Sample \\[F::A\\] has \\[NA\\] in the twin column \\[TWIN\\]: .* the number \\(1, 2, ...\\) of its group; if NA "
	     "marks a missing value, give --mispheno NA"},
	    {"twin group beyond nine digits", "FID IID TWIN\nF A 1000000000\nF B 0\nF C 0\nF D 0\nG E 0\n", nullptr, nullptr,
	     "Sample \\[F::A\\] has the twin group number \\[1000000000\\] in the twin column \\[TWIN\\]: at most 999999999"},
	    {"twin group not whole", "FID IID TWIN\nF A 1.5\nF B 0\nF C 0\nF D 0\nG E 0\n", nullptr, nullptr,
	     "Sample \\[F::A\\] has \\[1.5\\] in the twin column \\[TWIN\\]"},
	    {"proband 00", "FID IID PROBAND\nF A 00\nF B 0\nF C 0\nF D 0\nG E 0\n", nullptr, nullptr,
	     "Sample \\[F::A\\] have invalid proband status \\[00\\] : should be 0 or 1"},
	    // Lines of fewer fields than the columns say why.
	    {"empty field, as pandas writes a missing value", "FID\tIID\tH\tCASE\nF\tA\t\t1\n" + S_rest, "H",
	     nullptr,
	     "\\[Sample variable file\\] file \\[.*sv.txt\\] have incomplete data in line \\[2\\]: the field of column "
	     "\\[H\\] is empty \\(a tab beside a tab or at an end of the line\\), as pandas' to_csv writes a missing value "
	     "and a spreadsheet saves an empty cell: write every missing value as the missing code, as "
	     "to_csv\\(sep=\"\\\\t\", na_rep=\"NA\"\\) does, and give --mispheno NA"},
	    {"empty last fields", "FID\tIID\tH\tCASE\nF\tA\t\t\n" + S_rest, "H", nullptr,
	     "line \\[2\\]: the field of column \\[H\\] \\(and \\[1\\] more fields of the line\\) is empty"},
	    {"empty IID", "FID\tIID\tH\tCASE\nF\t\t1\t0\n" + S_rest, "H", nullptr,
	     "line \\[2\\]: the field of column \\[IID\\] is empty .*: every line names its sample by its FID and IID"},
	    {"empty FID", "FID\tIID\tH\tCASE\n\tA\t1\t0\n" + S_rest, "H", nullptr,
	     "line \\[2\\]: the field of column \\[FID\\] is empty"},
	    {"a field short", S_head + "F A 1\n" + S_rest, "H", nullptr,
	     "have incomplete data in line \\[2\\]: the line holds \\[3\\] fields, where its header gives FID, IID and "
	     "\\[2\\] columns"},
	    {"row names first", "FID IID H CASE\n1 F A 1 0\n2 F B 1 0\n", "H", nullptr,
	     "Sample variable file \\[.*sv.txt\\] line \\[2\\] holds \\[5\\] fields, one more than its header names "
	     "\\(FID, IID and \\[2\\] columns\\), as when each line begins with a row name: R's write.table writes row "
	     "names unless row.names = FALSE, pandas' to_csv its index unless index=False"},
	};
	for (const LoadHalt& X_c : Xa_case) {
		SCOPED_TRACE(X_c.S_label);
		// The options are set inside load(), which runs in the child process here, so no case
		// leaves its --pname or --cname behind for the next one.
		EXPECT_DEATH(load(X_c.S_text, X_c.S_pname, X_c.S_cname), X_c.S_halt);
	}
}

// A sheet saved as tab-separated text: a text cell with a blank and an empty
// cell on one line leave the count of fields right, every value between
// them one column over when blanks separate fields too.  In a file whose
// first line holds tabs, such a line stops the run naming both fields,
// wherever it stands; texts in quotes (R's write.table), a stray tab at the
// end of every line and a line separated by blanks alone read as meant.
const std::string S_tabHead = "FID\tIID\tVISIT\tH\tAGE\n";
const std::string S_tabRest = "F\tB\tv1\t2\t30\nF\tC\tv1\t1\t40\nF\tD\tv1\t2\t50\nG\tE\tv1\t1\t60\n";

// Shows why counting fields is not enough. Split at blanks and tabs alike, the line of A in the
// first case gives F, A, visit, 2 and 20: five fields, as many as the header names, with 2 taken
// for the empty H. The reader therefore has to compare the fields between tabs with the fields it
// would read. The line of a sample outside the dataset is checked as well, since a bad line is not
// excused by being skipped.
TEST_F(SampVarTest, TabSeparatedLinesWhoseFieldsCannotBeToldApartHalt) {
	const std::vector<LoadHalt> Xa_case = {
	    {"a blank and an empty cell on one line", S_tabHead + "F\tA\tvisit 2\t\t20\n" + S_tabRest, "H", "AGE",
	     "\\[Sample variable file\\] file \\[.*sv.txt\\] have incomplete data in line \\[2\\]: the field of column "
	     "\\[H\\] is empty .*; and the field \\[visit 2\\] of column \\[VISIT\\] holds a blank, which separates fields "
	     "as a tab does \\(read so, the values after it move by a column\\): write the value without blanks, or in "
	     "double quotes"},
	    {"a blank alone", S_tabHead + "F\tA\tvisit 2\t1.5\t20\n" + S_tabRest, "H", "AGE",
	     "Sample variable file \\[.*sv.txt\\] line \\[2\\] cannot be read field by field: its first line separates "
	     "the fields by tabs, and the field \\[visit 2\\] of column \\[VISIT\\] holds a blank"},
	    {"on the line of a sample the dataset lacks", S_tabHead + "F\tA\tv1\t1.5\t20\n" + S_tabRest + "X\tY\tvisit 2\t\t70\n",
	     "H", "AGE", "have incomplete data in line \\[7\\]: the field of column \\[H\\] is empty"},
	    {"an empty ID beside a blank", S_tabHead + "F\t\tvisit 2 x\t1.5\t20\n" + S_tabRest, "H", "AGE",
	     "line \\[2\\]: the field of column \\[IID\\] is empty"},
	    {"a column name with a blank", "FID\tIID\tVISIT\tH\tAGE at visit\n", "H", nullptr,
	     "\\[Sample variable file\\] file \\[.*sv.txt\\] error : its header separates the names by tabs, and the name "
	     "\\[AGE at visit\\] holds a blank"},
	    {"an empty column name", "FID\tIID\t\tVISIT\tH\tAGE\n", "H", nullptr,
	     "its header separates the names by tabs, and the name of its column \\[3\\] is empty"},
	};
	for (const LoadHalt& X_c : Xa_case) {
		SCOPED_TRACE(X_c.S_label);
		EXPECT_DEATH(load(X_c.S_text, X_c.S_pname, X_c.S_cname), X_c.S_halt);
	}
}

// Adds a parameter to the fixture: a label for the reader and the text of a file. The label is not
// used by the test.
class SampVarTabForm : public SampVarTest, public ::testing::WithParamInterface<std::pair<const char*, std::string>> {};

// The forms share one set of expected values, so each text must carry the same H and AGE, however
// it is separated or quoted.
TEST_P(SampVarTabForm, ReadsAsMeant) {
	load(GetParam().second, "H", "AGE");
	EXPECT_EQ(std::vector<double>(X_io.Ra_pheno[0], X_io.Ra_pheno[0] + 5), (std::vector<double>{1.5, 2, 1, 2, 1}));
	EXPECT_EQ(cov("AGE"), (std::vector<double>{20, 30, 40, 50, 60}));
}

// Each form passes a check that refuses similar lines: a blank inside quotes belongs to the value,
// a tab that ends the header and every line adds no empty column, a line without any tab is split
// at its blanks, and blanks beside a tab are dropped. The tests are named by index because the
// labels hold blanks, which a GoogleTest name may not contain.
INSTANTIATE_TEST_SUITE_P(
    TabSeparated, SampVarTabForm,
    ::testing::Values(
        std::make_pair("texts in quotes",
                       "\"FID\"\t\"IID\"\t\"VISIT\"\t\"H\"\t\"AGE\"\n\"F\"\t\"A\"\t\"visit 2\"\t1.5\t20\n" + S_tabRest),
        std::make_pair("a stray tab ending every line",
                       std::string("FID\tIID\tVISIT\tH\tAGE\t\nF\tA\tv2\t1.5\t20\t\nF\tB\tv1\t2\t30\t\n"
                                   "F\tC\tv1\t1\t40\t\nF\tD\tv1\t2\t50\t\nG\tE\tv1\t1\t60\t\n")),
        std::make_pair("a line separated by blanks", S_tabHead + "F A v2 1.5 20\n" + S_tabRest),
        std::make_pair("blanks beside the tabs", S_tabHead + "F \tA\t v2\t1.5 \t20\n" + S_tabRest)),
    [](const ::testing::TestParamInfo<std::pair<const char*, std::string>>& X) { return "form" + std::to_string(X.index); });

} // namespace

}  // namespace TESSIR_TEST_FILE
