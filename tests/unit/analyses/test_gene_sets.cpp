// Gene definitions: the four file forms, form detection, malformed files,
// duplicates, founder-monomorphic variants, ranged matching, gene sets, the
// summaries, the set export and the generated sets.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <zlib.h>

#include "analyses/genetest/setmgr.h"
#include "dataset/test_geno_fixture.h"
#include "dataset/variantmap.h"
#include "utils/chromosome.h"

namespace TESSIR_TEST_FILE {

namespace {

// Samples: founders P, M and U, and C the child of P and M.
const std::vector<std::string> FAM = {"F1 P 0 0 1", "F1 M 0 0 2", "F1 C P M 1", "U U 0 0 2"};

// The variants of the fixture: name, chromosome, position, and the genotypes
// of P, M, C and U ('.' missing).  "mono" is carried by the child only, so
// its founder MAF is 0; "dup" names two variants.
struct VariantRow {
	const char* S_name;
	int32_t     N_chr;
	uint32_t    N_pos;
	const char* S_geno;
};
const VariantRow Xa_VARIANTS[] = {
	{"a", 1, 100, "0110"},  {"b", 1, 200, "1120"},   {"mono", 1, 300, "0010"}, {"c", 1, 400, "2110"},
	{"d", 2, 150, "0101"},  {"e", 2, 250, "1.10"},   {"dup", 2, 350, "1000"},  {"dup", 3, 100, "0001"},
	{"x1", 4, 500, "1001"}, {"x2", 4, 600, "0110"},
};
const size_t N_VARIANTS = sizeof(Xa_VARIANTS) / sizeof(Xa_VARIANTS[0]);

// One gene definition in each form: A = {a, b, c} (mono dropped), B = {d, e,
// dup, dup} ending on the lower position, Z = {mono} (erased), a gene whose
// name looks like a path, and intergenic variants.  The list form repeats b,
// the ranged form has overlapping ranges for A and an entry on no chromosome.
const char* S_PLINK_FORM =
	"A\na\nb\nmono\nc\nEND\n\nB\nd\ne\ndup\nEND\nZ\nmono\nEND\nintergenic\na\nd\nEND\nsub/../N\nx1\nx2\nEND\n";
const char* S_PAIRED_FORM = "A\ta\nA\tb\nintergenic\td\nA\tmono\nA\tc\nB\td\nB\te\nB\tdup\nZ\tmono\n"
                            "sub/../N\tx1\nsub/../N\tx2\n";
const char* S_LIST_FORM  = "A a b mono c b\nB d e dup\nintergenic a d\nZ mono\nsub/../N x1 x2\n";
const char* S_RANGED_FORM = "1 50 250 A\n1 150 450 A\n2 100 400 B\n3 50 150 B\n1 290 310 Z\n"
                            "1 1 1000 intergenic\n0 1 1000 Q\n4 450 650 sub/../N\n";

const GeneDefMap XM_EXPECTED = {{"A", {0, 1, 3}}, {"B", {4, 5, 6, 7}}, {"sub/../N", {8, 9}}};

const char* S_GENE_SUMMARY = "CHR\tNAME\tCOUNT\tSTART\tEND\n"
                             "1\tA\t3\t100\t400\n"
                             "2\tB\t4\t150\t100\n"
                             "4\tsub/../N\t2\t500\t600\n";
// Phenotypes P case, M control, C case, U missing; counted by hand.
const char* S_MAP_SUMMARY = "CHR\tNAME\tVARIANT\tMINOR\tCASE0\tCASE1\tCASE2\tCTRL0\tCTRL1\tCTRL2\n"
                            "1\tA\ta\tC\t1\t1\t0\t0\t1\t0\n"
                            "1\tA\tb\tC\t0\t1\t1\t0\t1\t0\n"
                            "1\tA\tc\tC\t0\t1\t1\t0\t1\t0\n"
                            "2\tB\td\tC\t2\t0\t0\t0\t1\t0\n"
                            "2\tB\te\tC\t0\t2\t0\t0\t0\t0\n"
                            "2\tB\tdup\tC\t1\t1\t0\t1\t0\t0\n"
                            "2\tB\tdup\tC\t2\t0\t0\t1\t0\t0\n"
                            "4\tsub/../N\tx1\tC\t1\t1\t0\t1\t0\t0\n"
                            "4\tsub/../N\tx2\tC\t1\t1\t0\t0\t1\t0\n";

// The log text without the colour codes of the console.
std::string plain(std::string S) {
	for (size_t N_at; (N_at = S.find("\x1b[")) != std::string::npos;) S.erase(N_at, S.find('m', N_at) - N_at + 1);
	return S;
}

} // namespace

class GeneSets : public DatasetFreq {
protected:
	void SetUp() override {
		DatasetFreq::SetUp();
		build();
	}
	void build() {
		std::vector<std::string> Sa_geno(FAM.size());
		std::vector<int32_t>     Na_chr;
		for (const VariantRow& X : Xa_VARIANTS) {
			for (size_t i = 0; i < FAM.size(); i++) Sa_geno[i] += X.S_geno[i];
			Na_chr.push_back(X.N_chr);
		}
		buildPedigree(X_io, FAM, Sa_geno, Na_chr);
		for (size_t v = 0; v < N_VARIANTS; v++) {
			VariantRecord& X_vrt = X_io.Xa_vrt[v];
			delete[] X_vrt.S_name;
			X_vrt.S_name = dupText(Xa_VARIANTS[v].S_name);
			X_vrt.N_pos  = Xa_VARIANTS[v].N_pos;
		}
		const double Ra_pheno[] = {1, 0, 1, R_MISSING_VALUE};
		for (size_t i = 0; i < FAM.size(); i++) X_io.Ra_pheno[0][i] = Ra_pheno[i];
	}
	std::string write(const std::string& S_name, const std::string& S_text) {
		std::string S_path = S_dir + "/" + S_name;
		std::ofstream(S_path, std::ios::binary) << S_text;
		return S_path;
	}
	void useSet(const std::string& S_paths) { setStrOption("set", S_paths.c_str(), OPT.S_set); }
	// A manager over the --set files, run with its log captured in S_log.
	std::unique_ptr<cSetManagerAnalysis> load() {
		std::unique_ptr<cSetManagerAnalysis> X_mgr(new cSetManagerAnalysis(&X_io));
		testing::internal::CaptureStderr();
		X_mgr->run();
		S_log = plain(testing::internal::GetCapturedStderr());
		return X_mgr;
	}
	GeneDefMap loadText(const std::string& S_text) {
		useSet(write("genes.txt", S_text));
		return load()->getGeneDef();
	}
	bool logHas(const std::string& S_text) const { return S_log.find(S_text) != std::string::npos; }

	cTestIO     X_io;
	std::string S_log;
};

// --- The four forms -----------------------------------------------------------------------

TEST_F(GeneSets, TheFourFormsGiveTheSameMapAndSummaries) {
	struct Form {
		const char* S_text;
		const char* S_logged;
	};
	const Form Xa_form[] = {
		{S_PLINK_FORM, "Given gene definition is PLINK form"},
		{S_PAIRED_FORM, "Given gene-set is identified as paired form"},
		{S_LIST_FORM, "Given gene definition is list form"},
		{S_RANGED_FORM, "Given gene definition is ranged form"},
	};
	OPT.B_genesummary  = 1;
	OPT.B_gmapsummary  = 1;
	for (const Form& X : Xa_form) {
		std::unique_ptr<cSetManagerAnalysis> X_mgr;
		useSet(write("genes.txt", X.S_text));
		X_mgr = load();
		EXPECT_TRUE(logHas(X.S_logged)) << S_log;
		EXPECT_EQ(X_mgr->getGeneDef(), XM_EXPECTED) << X.S_logged;
		testing::internal::CaptureStderr();
		X_mgr->summary();
		std::string S_out = plain(testing::internal::GetCapturedStderr());
		EXPECT_NE(S_out.find("Summary of loaded gene definition is exported to [" + S_prefix + ".summary.gene.lst]"),
		          std::string::npos) << S_out;
		EXPECT_EQ(readText(out("summary.gene.lst")), S_GENE_SUMMARY) << X.S_logged;
		EXPECT_EQ(readText(out("summary.gmap.lst")), S_MAP_SUMMARY) << X.S_logged;
		// The gene named like a path is only a row: no file or folder is made from it.
		EXPECT_FALSE(fileThere(S_dir + "/sub")) << X.S_logged;
	}
}

// Every line feed of S_text replaced by S_end.
std::string withLineEnds(const std::string& S_text, const std::string& S_end) {
	std::string S_out;
	for (char C : S_text) S_out += C == '\n' ? S_end : std::string(1, C);
	return S_out;
}

TEST_F(GeneSets, LineEndsMarksAndCompressionLeaveEveryFormAsItIs) {
	struct Encoding {
		const char* S_what;
		const char* S_end;  // the line end
		const char* S_mark; // before the first line
		bool        B_gzip;
	};
	const Encoding Xa_enc[] = {
		{"CR-LF", "\r\n", "", false},
		{"lone CR", "\r", "", false},
		{"byte-order mark", "\n", "\xEF\xBB\xBF", false},
		{"gzip, lone CR", "\r", "", true},
	};
	const char* Sa_form[] = {S_PLINK_FORM, S_PAIRED_FORM, S_LIST_FORM, S_RANGED_FORM};
	for (const Encoding& X : Xa_enc)
		for (const char* S_form : Sa_form) {
			std::string S_text = X.S_mark + withLineEnds(S_form, X.S_end);
			std::string S_path = S_dir + "/genes.dat";
			if (X.B_gzip) {
				gzFile H = gzopen(S_path.c_str(), "wb");
				ASSERT_NE(H, nullptr);
				ASSERT_EQ(gzwrite(H, S_text.data(), (unsigned)S_text.size()), (int)S_text.size());
				gzclose(H);
			} else
				write("genes.dat", S_text);
			useSet(S_path);
			EXPECT_EQ(load()->getGeneDef(), XM_EXPECTED) << X.S_what << ": " << S_form;
		}
}

TEST_F(GeneSets, TheFormIsDecidedByTheFirstLine) {
	struct Case {
		const char* S_text;
		const char* S_form;     // the decision logged
		const char* S_detected; // the detection result logged, or null
		GeneDefMap  Xm_gene;
	};
	const Case Xa_case[] = {
		// Four tokens that are no range: list form after the ranged attempt.
		{"A a b c\nB d\n", "paired form or list form", "identified as list form", {{"A", {0, 1, 3}}, {"B", {4}}}},
		{"A a\nA b\nB d\n", "paired form or list form", "identified as paired form", {{"A", {0, 1}}, {"B", {4}}}},
		// Two tokens first, then a line of three: list form.
		{"A a\nB d e\n", "paired form or list form", "identified as list form", {{"A", {0}}, {"B", {4, 5}}}},
		{"A a b\nB d\n", "Given gene definition is list form", nullptr, {{"A", {0, 1}}, {"B", {4}}}},
		{"A a b c d\n", "Given gene definition is list form", nullptr, {{"A", {0, 1, 3, 4}}}},
		// One token: PLINK form, further tokens on a line ignored.
		{"A\na x\nb\nEND\n", "PLINK form", nullptr, {{"A", {0, 1}}}},
		// A number with trailing characters is no range.
		{"1 100 200x A\n", "paired form or list form", "identified as list form", {}},
		{"chr1 100 200 A\n", "ranged form", nullptr, {{"A", {0, 1}}}},
	};
	for (const Case& X : Xa_case) {
		GeneDefMap Xm = loadText(X.S_text);
		EXPECT_EQ(Xm, X.Xm_gene) << X.S_text;
		EXPECT_TRUE(logHas(X.S_form)) << X.S_text << S_log;
		if (X.S_detected) {
			EXPECT_TRUE(logHas(X.S_detected)) << X.S_text << S_log;
		}
	}
}

TEST_F(GeneSets, LoadersCountLinesPlusOneAndTheRangedOneGivesUp) {
	std::string S_path = write("genes.txt", "A a b c\nB d\n");
	useSet(S_path);
	cSetManagerAnalysis X_mgr(&X_io);
	cGeneDefFile        X_file;
	ASSERT_TRUE(X_file.open(S_path));
	testing::internal::CaptureStderr();
	EXPECT_EQ(X_mgr._initRangedGeneDef(X_file, X_io.Xa_vrt), -2);
	X_file.rewind();
	EXPECT_EQ(X_mgr._initPairedOrListGeneDef(X_file, X_io.Xa_vrt, true), 3);
	X_file.rewind();
	EXPECT_EQ(X_mgr._initPLINKGeneDef(X_file, X_io.Xa_vrt), 3);
	testing::internal::GetCapturedStderr();
	// Read as PLINK form, "A" opens a set whose only line names "B", no variant.
	EXPECT_EQ(X_mgr.getGeneDef(), GeneDefMap({{"A", {0, 1, 3}}, {"B", {4}}}));
}

// --- Malformed files ------------------------------------------------------------------------

TEST_F(GeneSets, MalformedFilesHaltWithTheirCodes) {
	struct Case {
		const char* S_what;
		const char* S_text;
		const char* S_expect; // regex of the halt
	};
	const Case Xa_case[] = {
		{"paired pairs interrupted", "A a\nB d\nA b\n",
		 "line \\[3\\] of .*DUPL_GSID.*Set identifier \\[A\\] is duplicated \\[3\\] line"},
		{"list gene twice", "A a b\nB d e\nA c\n", "DUPL_GSID.*Set identifier \\[A\\] is duplicated \\[3\\] line"},
		{"list two blank lines", "A a b\n\nB d e\n\n", "DUPL_GSID.*Set identifier \\[\\] is duplicated \\[4\\] line"},
		{"PLINK set resumed after another", "A\na\nEND\nB\nd\nEND\nA\nb\nEND\n",
		 "DUPL_GSID.*Set identifier \\[A\\] is duplicated \\[8\\] line"},
		{"PLINK second END", "A\na\nEND\nEND\n", "INVL_GSFMT_DBLEND.*END identifier used double times at \\[4\\] line"},
		{"START equal to END", "1 100 200 A\n1 300 300 B\n",
		 "INVL_GSFMT_REV_GSRANGE.*Range definition \\[300~300\\] have reverse range at \\[2\\] line"},
		{"START above END", "1 400 300 A\n", "INVL_GSFMT_REV_GSRANGE.*\\[400~300\\]"},
		{"START below 1", "1 0 300 A\n",
		 "INVL_GSFMT_NONPOS_GSRANGE.*Range definition \\[0~300\\] have negative value at \\[1\\] line"},
		{"negative END", "1 10 -5 A\n", "INVL_GSFMT_NONPOS_GSRANGE.*\\[10~-5\\]"},
		{"position beyond 32 bits", "1 10 4294967396 A\n", "\\[10~4294967396\\] is beyond the largest position"},
		{"empty file", "", "has no line.*NULL_GENESET_CONTENTS.*Given gene-set file have empty content!"},
		{"ranged line without NAME", "1 100 200 A\n1 300 400\n",
		 "INVL_FILE_INCMPL.*\\[Gene definition\\] file .*genes.txt\\] have incomplete data in line \\[2\\]"},
		// The first line makes the file ranged: later lines are held to that form.
		{"ranged START not a number", "1 100 200 A\n\n1 abc 400 B\n",
		 "line \\[3\\] of .*INVL_FILE_INVALID_DESC.*genes.txt\\] have invalid START \\[abc\\] in line \\[3\\]"},
		{"ranged END with trailing text", "1 100 200 A\n1 300 400x B\n",
		 "INVL_FILE_INVALID_DESC.*have invalid END \\[400x\\] in line \\[2\\]"},
		{"ranged line of a list", "1 100 200 R\nA a b c\n", "have invalid START \\[a\\] in line \\[2\\]"},
		{"ranged line of two fields", "1 100 200 A\nB a\n", "INVL_FILE_INCMPL.*have incomplete data in line \\[2\\]"},
		{"blank first line", "\nA a b\nB d e\n",
		 "line \\[1\\] of .*SYST_INVL_GSTYPE.*Given gene-set \\[.*genes.txt\\] classified invalid gene-set type \\[0\\]"},
		{"blank first line of blanks", " \t\r\nA\na\nEND\n", "SYST_INVL_GSTYPE"},
	};
	for (const Case& X : Xa_case) {
		useSet(write("genes.txt", X.S_text));
		cSetManagerAnalysis X_mgr(&X_io);
		EXPECT_EXIT_FORKED(X_mgr.run(), ::testing::ExitedWithCode(1), X.S_expect) << X.S_what;
	}
}

TEST_F(GeneSets, ANulByteHaltsNamingItsLine) {
	using namespace std::string_literals;
	struct Case {
		std::string S_text;
		int         N_line;
	};
	const Case Xa_case[] = {
		{"A a b\nB d\0e\n"s, 2},             // list form
		{"\0A a\nB d\n"s, 1},                // in the line that decides the form
		{"A a\nA b\n\0\nB d\n"s, 3},        // paired form, where a NUL used to end the file
		{"1 100 200 A\n1 300 400 B\0\n"s, 2}, // ranged form
	};
	for (const Case& X : Xa_case) {
		useSet(write("genes.txt", X.S_text));
		cSetManagerAnalysis X_mgr(&X_io);
		EXPECT_EXIT_FORKED(X_mgr.run(), ::testing::ExitedWithCode(1),
		                   "INVL_FILE_INVALID_DESC.*\\[Gene definition\\] file \\[.*genes.txt\\] have invalid "
		                   "byte \\[NUL\\] in line \\[" + std::to_string(X.N_line) + "\\]")
			<< X.N_line;
	}
}

TEST_F(GeneSets, OptionAndOpenFailuresHaltInTheConstructor) {
	std::string S_good = write("genes.txt", "A a\n");
	useSet(S_good + ",," + S_good);
	EXPECT_EXIT_FORKED(cSetManagerAnalysis X(&X_io), ::testing::ExitedWithCode(1),
	                   "FAIL_OPEN_GSFILE_IDX.*Failed to open \\[1\\] th gene-set definition file \\[\\]");
	useSet(S_dir); // a folder is no definition file
	EXPECT_EXIT_FORKED(cSetManagerAnalysis X(&X_io), ::testing::ExitedWithCode(1), "Failed to open \\[0\\] th gene-set");
	useSet(S_good);
	setStrOption("geneset", (S_dir + "/none.txt").c_str(), OPT.S_geneset);
	EXPECT_EXIT_FORKED(cSetManagerAnalysis X(&X_io), ::testing::ExitedWithCode(1),
	                   "FAIL_OPEN_FILEWITHDESC.*Failed to open \\[Gene-set definition\\] file \\[.*none.txt\\]");
	OPT.assign("gsetconsec", "2", true);
	EXPECT_EXIT_FORKED(cSetManagerAnalysis X(&X_io), ::testing::ExitedWithCode(1),
	                   "CANT_EXCL_OPT.*\\[--gsetconsec\\] option and \\[--geneset\\] option are mutually exclusive");
	OPT.unassign("gsetconsec");
	OPT.unassign("set");
	EXPECT_EXIT_FORKED(cSetManagerAnalysis X(&X_io), ::testing::ExitedWithCode(1),
	                   "\\[--geneset\\] option needs the gene definitions of \\[--set\\]");
}

// --- Loading rules ---------------------------------------------------------------------------

TEST_F(GeneSets, ARepeatedVariantIsKeptOnceAndCounted) {
	EXPECT_EQ(loadText("A a b a\nB d\n"), GeneDefMap({{"A", {0, 1}}, {"B", {4}}}));
	EXPECT_TRUE(logHas("1 entries have ignored in this gene-set")) << S_log;
	// Under --verbose the repeat is named.
	OPT.B_verbose = 1;
	loadText("A\na\nb\na\nEND\n");
	EXPECT_TRUE(logHas("[A:a] duplicated, will be ignored")) << S_log;
	EXPECT_TRUE(logHas("1 entries have ignored in this gene-set")) << S_log;
}

TEST_F(GeneSets, SetsAndGenesMergeWhereTheFormsAllowIt) {
	// A PLINK set closed and reopened at once merges.
	EXPECT_EQ(loadText("A\na\nEND\nA\nb\nEND\n"), GeneDefMap({{"A", {0, 1}}}));
	// Intergenic pairs between the pairs of one gene do not interrupt it.
	EXPECT_EQ(loadText("A a\nintergenic d\nA b\n"), GeneDefMap({{"A", {0, 1}}}));
	// One blank line in list form is an empty gene, erased.
	EXPECT_EQ(loadText("A a b\n\nB d\n"), GeneDefMap({{"A", {0, 1}}, {"B", {4}}}));
	// The same gene in two files merges; what the first file gave is not added again.
	std::string S_one = write("one.txt", "A a b\nB d\n");
	std::string S_two = write("two.txt", "A\nc\nb\nEND\n");
	useSet(S_one + "," + S_two);
	std::unique_ptr<cSetManagerAnalysis> X_mgr = load();
	EXPECT_EQ(X_mgr->getGeneDef(), GeneDefMap({{"A", {0, 1, 3}}, {"B", {4}}}));
	// The count is of the lines read plus one.
	EXPECT_TRUE(logHas("3 lines retrieved from gene definition file [" + S_one + "]")) << S_log;
	EXPECT_TRUE(logHas("1 entries have ignored in this gene-set\n[run] 5 lines retrieved from gene definition file [" +
	                   S_two + "]"))
		<< S_log;
}

TEST_F(GeneSets, FounderMonomorphicAndUnknownVariantsEnterNoGene) {
	// mono is carried by the child only: its founder MAF is 0.
	EXPECT_EQ(X_io.getMAF()[2].R_founderMaf, 0.0);
	EXPECT_EQ(loadText("A a mono\nZ mono\nQ nothing\n"), GeneDefMap({{"A", {0}}}));
	// A name shared by two variants adds both, in dataset order.
	EXPECT_EQ(loadText("D dup\n"), GeneDefMap({{"D", {6, 7}}}));
}

TEST_F(GeneSets, EveryGeneErasedLeavesAnEmptyMap) {
	EXPECT_TRUE(loadText("Z mono\nQ nothing\n").empty());
	EXPECT_TRUE(loadText("1 290 310 Z\n").empty());
}

// Names that enter no gene are counted in the log whatever --verbose says,
// and every gene left without variants is kept with the reason.
TEST_F(GeneSets, NamesThatEnterNoGeneAreNotedAndEmptiedGenesKeepTheirReason) {
	struct Case {
		const char* S_what;
		const char* S_text;
		GeneFailureMap Xm_emptied;
		std::vector<std::string> Sa_logged, Sa_notLogged;
	};
	const Case Xa_case[] = {
		{"list form", "A a nosuch1 b\nB nosuch1 nosuch2\nZ mono\nM mono nosuch3\nE\n",
		 {{"B", "none of its [2] listed variants is in the dataset"},
		  {"E", "no variant is listed"},
		  {"M", "of its [2] listed variants, [1] are not in the dataset and [1] have a founder allele frequency of 0"},
		  {"Z", "its [1] listed variants have a founder allele frequency of 0"}},
		 {"[3] variant names listed in gene definition file [" + S_dir + "/genes.txt] are not in the dataset: "
		  "nosuch1, nosuch2, nosuch3",
		  "[1] variant names listed in gene definition file [" + S_dir + "/genes.txt] have a founder allele "
		  "frequency of 0 and enter no gene: mono; [1] of them are carried by samples that are no founders (where "
		  "the founders were not genotyped, their descendants alone carry a variant): --freq all takes the allele "
		  "frequencies over all samples, and they enter their genes",
		  "[4] genes of gene definition file [" + S_dir + "/genes.txt] are left without variants and are not "
		  "tested: B, E, M, Z"},
		 {}},
		{"paired form", "A\ta\nA\tn1\nQ\tn2\n", {{"Q", "none of its [1] listed variants is in the dataset"}},
		 {"[2] variant names listed", ": n1, n2\n"}, {"founder allele frequency of 0 and enter"}},
		{"PLINK form", "A\na\nEND\nQ\nq1\nq2\nq3\nq4\nq5\nq6\nEND\n",
		 {{"Q", "none of its [6] listed variants is in the dataset"}},
		 {"[6] variant names listed", ": q1, q2, q3, q4, q5, ...\n"}, {"q6"}},
		{"ranged form", "1 290 310 Z\n2 100 200 D\n",
		 {{"Z", "no variant of the dataset with a founder allele frequency above 0 lies in its ranges"}},
		 {"[1] genes of gene definition file",
		  "[1] variants of the dataset that lie in the ranges of gene definition file [" + S_dir + "/genes.txt] have "
		  "a founder allele frequency of 0 and enter no gene: mono; [1] of them are carried by samples that are no "
		  "founders", "--freq all"},
		 {"variant names listed"}},
		{"ranged form, every variant carried by a founder", "1 50 250 A\n", {}, {}, {"founder allele frequency of 0"}},
		{"everything found", "A a b\n", {}, {}, {"variant names listed", "left without variants"}},
	};
	for (const Case& X : Xa_case) {
		useSet(write("genes.txt", X.S_text));
		std::unique_ptr<cSetManagerAnalysis> X_mgr = load();
		EXPECT_EQ(X_mgr->getEmptiedGenes(), X.Xm_emptied) << X.S_what;
		for (const std::string& S : X.Sa_logged) EXPECT_TRUE(logHas(S)) << X.S_what << ": " << S << "\n" << S_log;
		for (const std::string& S : X.Sa_notLogged) EXPECT_FALSE(logHas(S)) << X.S_what << ": " << S << "\n" << S_log;
	}
}

// A variant that no sample carries has a founder frequency of 0 too; over
// all samples it has none either, and --freq all is not offered for it.
TEST_F(GeneSets, VariantsCarriedByNoSampleAreCountedWithoutAdvice) {
	X_io.getMAF()[2].N_mac = 0; // mono, as if the child did not carry it
	for (const char* S_text : {"A a mono\n", "1 290 310 Z\n1 50 150 A\n"}) {
		loadText(S_text);
		EXPECT_TRUE(logHas("have a founder allele frequency of 0 and enter no gene: mono\n")) << S_text << S_log;
		EXPECT_FALSE(logHas("--freq all")) << S_text << S_log;
	}
}

TEST_F(GeneSets, AGeneEmptiedByOneFileAndFilledByTheNextIsNoLongerEmptied) {
	std::string S_first = write("one.txt", "A nosuch\nB nothing\n"), S_second = write("two.txt", "A a\n");
	useSet(S_first + "," + S_second);
	std::unique_ptr<cSetManagerAnalysis> X_mgr = load();
	EXPECT_EQ(X_mgr->getGeneDef(), GeneDefMap({{"A", {0}}}));
	EXPECT_EQ(X_mgr->getEmptiedGenes(), GeneFailureMap({{"B", "none of its [1] listed variants is in the dataset"}}));
}

// --- Ranged form ----------------------------------------------------------------------------------

TEST_F(GeneSets, RangesIncludeTheirEndsAndAddAVariantOnce) {
	// b (200) lies in both ranges of A; the ends are inclusive.
	EXPECT_EQ(loadText("1 100 200 A\n1 200 400 A\n"), GeneDefMap({{"A", {0, 1, 3}}}));
	// Variants enter in dataset order whatever the order of the ranges.
	EXPECT_EQ(loadText("3 1 1000 B\n2 200 400 B\n"), GeneDefMap({{"B", {5, 6, 7}}}));
	EXPECT_EQ(loadText("1 101 399 A\n"), GeneDefMap({{"A", {1}}}));
}

TEST_F(GeneSets, RangesOnNoChromosomeAreSkippedAndCounted) {
	EXPECT_EQ(loadText("0 1 100 A\nchrUn 1 100 B\n99 1 100 C\n2 100 200 D\n"), GeneDefMap({{"D", {4}}}));
	EXPECT_TRUE(logHas("[3] entries have skipped due to its chromosome")) << S_log;
	// Blank lines hold no range.
	EXPECT_EQ(loadText("2 100 200 D\n\n1 50 150 A\n"), GeneDefMap({{"A", {0}}, {"D", {4}}}));
}


TEST_F(GeneSets, MatchRangesPairsVariantsWithRangesInComparisonOrder) {
	std::vector<VariantRecord> Xa_vrt(4);
	const uint32_t             Na_pos[] = {300, 100, 200, 100};
	const int32_t              Na_chr[] = {1, 1, 1, 2};
	for (size_t v = 0; v < 4; v++) Xa_vrt[v].N_chr = Na_chr[v], Xa_vrt[v].N_pos = Na_pos[v];
	std::vector<GeneRange> Xa_range = {{1, 150, 300, "G"}, {1, 100, 200, "H"}, {2, 1, 100, "K"}};
	typedef std::vector<std::pair<uint32_t, uint32_t>> Pairs;
	EXPECT_EQ(matchRanges(Xa_vrt, {0.1, 0.1, 0.1, 0.1}, Xa_range), Pairs({{0, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 2}}));
	// A variant with founder MAF 0 pairs with nothing.
	EXPECT_EQ(matchRanges(Xa_vrt, {0.1, 0.0, 0.1, 0.0}, Xa_range), Pairs({{0, 0}, {2, 0}, {2, 1}}));
}

// The same genes on chromosome X, named "X" or by its code, map to the same variants.
TEST_F(GeneSets, ChromosomeXByNameOrCodeMapsTheSameVariants) {
	int32_t N_x = getChr("X");
	if (N_x < 1) GTEST_SKIP() << "\"X\" names no chromosome of the species yet";
	std::string S_code = std::to_string(N_x);
	X_io.Xa_vrt[8].N_chr = X_io.Xa_vrt[9].N_chr = N_x; // x1 and x2 on chromosome X
	GeneDefMap Xm_byName = loadText("X 450 550 GX1\nX 550 650 GX2\n1 50 150 A\n");
	GeneDefMap Xm_byCode = loadText(S_code + " 450 550 GX1\n" + S_code + " 550 650 GX2\n1 50 150 A\n");
	EXPECT_EQ(Xm_byName, GeneDefMap({{"A", {0}}, {"GX1", {8}}, {"GX2", {9}}}));
	EXPECT_EQ(Xm_byCode, Xm_byName);
}

// --- Gene sets -------------------------------------------------------------------------------------

TEST_F(GeneSets, ConsecutiveGeneSetsCutTheNameOrder) {
	GeneDefMap Xm = {{"C", {1}}, {"A", {1}}, {"B", {1}}};
	EXPECT_EQ(consecutiveGeneSets(Xm, 2), GeneSetMap({{"GENESET1", {"A", "B"}}, {"GENESET2", {"C"}}}));
	EXPECT_EQ(consecutiveGeneSets(Xm, 3), GeneSetMap({{"GENESET1", {"A", "B", "C"}}}));
	EXPECT_EQ(consecutiveGeneSets(Xm, 1).size(), 3u);
	EXPECT_TRUE(consecutiveGeneSets(GeneDefMap(), 2).empty());

	OPT.assign("gsetconsec", "2", true);
	OPT.N_gsetconsec = 2;
	useSet(write("genes.txt", "A a\nB d\nC x1\n"));
	std::unique_ptr<cSetManagerAnalysis> X_mgr = load();
	EXPECT_EQ(X_mgr->getGeneSetDef(), GeneSetMap({{"GENESET1", {"A", "B"}}, {"GENESET2", {"C"}}}));
	EXPECT_TRUE(logHas("[2 gene-sets] defined by [--gsetconsec 2]")) << S_log;
}

TEST_F(GeneSets, MappingFileListsKnownGenesAndCountsEveryListedOne) {
	useSet(write("genes.txt", "A a\nB d\nC x1\n"));
	std::string S_map = write("sets.txt", "S1 A Q B\nS2\nS1 C\n");
	setStrOption("geneset", S_map.c_str(), OPT.S_geneset);
	std::unique_ptr<cSetManagerAnalysis> X_mgr = load();
	EXPECT_EQ(X_mgr->getGeneSetDef(), GeneSetMap({{"S1", {"A", "B", "C"}}, {"S2", {}}}));
	EXPECT_EQ(X_mgr->getGeneSetSizes(), GeneSetSizeMap({{"S1", 4}, {"S2", 0}}));
	EXPECT_TRUE(logHas("[2 gene-sets] loaded from [" + S_map + "]")) << S_log;

	setStrOption("geneset", write("sets.txt", "S1 A\n\nS2 B\n").c_str(), OPT.S_geneset);
	cSetManagerAnalysis X_bad(&X_io);
	EXPECT_EXIT_FORKED(X_bad.run(), ::testing::ExitedWithCode(1),
	                   "INVL_FILE_INCMPL.*\\[Gene-set mapping file\\] file \\[.*sets.txt\\] have incomplete data "
	                   "in line \\[2\\]");
}

// --- Summaries -------------------------------------------------------------------------------------

TEST_F(GeneSets, VerboseGeneSummaryListsTheVariants) {
	OPT.B_genesummary = 1;
	OPT.B_verbose     = 1;
	useSet(write("genes.txt", S_LIST_FORM));
	std::unique_ptr<cSetManagerAnalysis> X_mgr = load();
	testing::internal::CaptureStderr();
	X_mgr->summary();
	testing::internal::GetCapturedStderr();
	EXPECT_EQ(readText(out("summary.gene.lst")), "CHR\tNAME\tCOUNT\tSTART\tEND\tLIST\n"
	                                             "1\tA\t3\t100\t400\ta,b,c,\n"
	                                             "2\tB\t4\t150\t100\td,e,dup,dup,\n"
	                                             "4\tsub/../N\t2\t500\t600\tx1,x2,\n");
	EXPECT_FALSE(fileThere(out("summary.gmap.lst")));
}

TEST_F(GeneSets, MappingSummaryNeedsOneDichotomousPhenotype) {
	OPT.B_gmapsummary = 1;
	OPT.B_genesummary = 1;
	useSet(write("genes.txt", S_LIST_FORM));
	std::unique_ptr<cSetManagerAnalysis> X_mgr = load();
	X_io.Ba_contPheno[0] = 1;
	EXPECT_EXIT_FORKED(X_mgr->summary(), ::testing::ExitedWithCode(1),
	                   "CANT_OPT_W_SOMESTATE.*\\[--gmapsummary\\] option is not allowed when \\[the phenotype is "
	                   "continuous or there are multiple phenotypes\\]");
	X_io.Ba_contPheno[0] = 0;
	X_io.N_pheno         = 2;
	EXPECT_EXIT_FORKED(X_mgr->summary(), ::testing::ExitedWithCode(1), "there are multiple phenotypes");
	// Without a phenotype there is nothing to count by.
	X_io.N_pheno = 0;
	EXPECT_EXIT_FORKED(X_mgr->summary(), ::testing::ExitedWithCode(1),
	                   "\\[--gmapsummary\\] option is not allowed when \\[the dataset has no phenotype\\]");
	X_io.N_pheno = 1;
	// No summary file is written before the check.
	EXPECT_FALSE(fileThere(out("summary.gene.lst")));
}

TEST_F(GeneSets, MappingSummaryWritesAlleleTextsUnderIndel) {
	OPT.B_gmapsummary = 1;
	OPT.B_indel       = 1;
	for (uint32_t v = 0; v < X_io.N_variant; v++) X_io.Xa_vrt[v].S_al2 = dupText("CTT");
	useSet(write("genes.txt", "A a\n"));
	std::unique_ptr<cSetManagerAnalysis> X_mgr = load();
	testing::internal::CaptureStderr();
	X_mgr->summary();
	testing::internal::GetCapturedStderr();
	EXPECT_EQ(readText(out("summary.gmap.lst")),
	          std::string("CHR\tNAME\tVARIANT\tMINOR\tCASE0\tCASE1\tCASE2\tCTRL0\tCTRL1\tCTRL2\n") +
	              "1\tA\ta\tCTT\t1\t1\t0\t0\t1\t0\n");
}

// --- Lookup and export -------------------------------------------------------------------------------

TEST_F(GeneSets, GenesAreLookedUpByName) {
	useSet(write("genes.txt", S_LIST_FORM));
	std::unique_ptr<cSetManagerAnalysis> X_mgr = load();
	EXPECT_EQ(X_mgr->getSNPindicesByName("B"), std::vector<uint32_t>({4, 5, 6, 7}));
	EXPECT_EXIT_FORKED(X_mgr->getSNPindicesByName("Z"), ::testing::ExitedWithCode(1), "Can't find such gene \\[Z\\]");
}

TEST_F(GeneSets, ExportedSetsReadBackToTheSameMap) {
	useSet(write("genes.txt", S_PLINK_FORM));
	std::unique_ptr<cSetManagerAnalysis> X_mgr = load();
	for (int32_t N_type : {0, 1, 2, 3}) {
		testing::internal::CaptureStderr();
		X_mgr->exportSet(N_type);
		std::string S_out = plain(testing::internal::GetCapturedStderr());
		EXPECT_NE(S_out.find("Loaded gene definition is exported to [" + S_prefix + ".set.gene.lst]"), std::string::npos);
		std::string S_copy = write("copy.txt", readText(out("set.gene.lst")));
		useSet(S_copy);
		EXPECT_EQ(load()->getGeneDef(), XM_EXPECTED) << N_type << "\n" << readText(S_copy);
	}
	X_mgr->exportSet(1);
	EXPECT_EQ(readText(out("set.gene.lst")).substr(0, 12), "A\ta\nA\tb\nA\tc\n");
	X_mgr->exportSet(4);
	EXPECT_EQ(readText(out("set.gene.lst")), "A\tall_genes\t1\t+\t100\t400\t100\t400\t1\t100,\t400,\n"
	                                         "B\tall_genes\t2\t+\t100\t350\t100\t350\t1\t100,\t350,\n"
	                                         "sub/../N\tall_genes\t4\t+\t500\t600\t500\t600\t1\t500,\t600,\n");
	EXPECT_EXIT_FORKED(X_mgr->exportSet(5), ::testing::ExitedWithCode(1),
	                   "INVL_OPTVAL_GENERAL_INT.*Integer value \\[5\\] for option \\[--settype\\] is not valid");
}

// --- Generated sets ------------------------------------------------------------------------------------

TEST_F(GeneSets, ConsecutiveSetsStepBySizeLessOverlap) {
	cVariantMap X_map(&X_io);
	GeneratedSetSettings X_set;
	X_set.N_size    = 3;
	X_set.N_overlap = 1;
	testing::internal::CaptureStderr();
	cSetManagerAnalysis X_mgr(&X_io, &X_map, X_set);
	std::string S_out = plain(testing::internal::GetCapturedStderr());
	// Chromosome 1 (positions 100..400: variants 0..3) and 2 (1, 250, 350:
	// 4..6) have at least 3 variants; 3 and 4 have fewer.
	EXPECT_EQ(X_mgr.getGeneDef(), GeneDefMap({{"SET1", {0, 1, 2}}, {"SET2", {2, 3}}, {"SET3", {4, 5, 6}}, {"SET4", {6}}}));
	EXPECT_NE(S_out.find("[4] sets generated by --setconsec option"), std::string::npos) << S_out;

	for (int32_t N_overlap : {3, 4, -1}) {
		X_set.N_overlap = N_overlap;
		EXPECT_EXIT_FORKED(cSetManagerAnalysis(&X_io, &X_map, X_set), ::testing::ExitedWithCode(1),
		                   "Integer value \\[" + std::to_string(N_overlap) + "\\] for option \\[--setoverlap\\]");
	}
}

TEST_F(GeneSets, RandomSetsTakeEveryVariantOnceWithDrawnSizes) {
	cVariantMap          X_map(&X_io);
	GeneratedSetSettings X_set;
	X_set.N_kind  = GeneratedSetSettings::RANDOM;
	X_set.X_sizes = RangeValue{true, true, 1, 2};
	srand(7);
	testing::internal::CaptureStderr();
	cSetManagerAnalysis X_mgr(&X_io, &X_map, X_set);
	testing::internal::GetCapturedStderr();
	std::multiset<uint32_t> Xs_all;
	std::set<int32_t>       Xs_chr;
	for (const auto& X_gene : X_mgr.getGeneDef()) {
		EXPECT_GE(X_gene.second.size(), 1u);
		EXPECT_LE(X_gene.second.size(), 2u);
		Xs_chr.clear();
		for (uint32_t v : X_gene.second) Xs_all.insert(v), Xs_chr.insert(X_io.Xa_vrt[v].N_chr);
		EXPECT_EQ(Xs_chr.size(), 1u) << X_gene.first; // one chromosome per set
	}
	std::multiset<uint32_t> Xs_every;
	for (uint32_t v = 0; v < N_VARIANTS; v++) Xs_every.insert(v);
	EXPECT_EQ(Xs_all, Xs_every);
	// The same seed draws the same sets.
	srand(7);
	testing::internal::CaptureStderr();
	cSetManagerAnalysis X_again(&X_io, &X_map, X_set);
	testing::internal::GetCapturedStderr();
	EXPECT_EQ(X_again.getGeneDef(), X_mgr.getGeneDef());
}

TEST_F(GeneSets, SetSizesAreDrawnWithinTheRangeEnds) {
	struct Case {
		RangeValue X_range;
		uint32_t   N_min, N_max;
	};
	const Case Xa_case[] = {
		{{true, true, 2, 4}, 2, 4}, {{true, false, 2, 4}, 2, 3}, {{false, true, 2, 4}, 3, 4},
		{{false, false, 2, 5}, 3, 4}, {{true, true, 3, 3}, 3, 3},
	};
	srand(11);
	for (const Case& X : Xa_case) {
		std::set<uint32_t> Xs_seen;
		for (int k = 0; k < 400; k++) Xs_seen.insert(drawSetSize(X.X_range));
		EXPECT_EQ(*Xs_seen.begin(), X.N_min);
		EXPECT_EQ(*Xs_seen.rbegin(), X.N_max);
	}
	// Ranges that cannot draw a size of 1 or more, or are open, are refused.
	for (RangeValue X_bad : {RangeValue{true, true, 0, 0}, RangeValue{false, false, 2, 3},
	                         RangeValue{true, true, 1, INFINITY}, RangeValue{true, false, 0, 1}})
		EXPECT_EXIT_FORKED(checkSetSizeRange(X_bad, "--setrandom"), ::testing::ExitedWithCode(1),
		                   "Range of \\[--setrandom\\] must draw set sizes");
}

}  // namespace TESSIR_TEST_FILE
