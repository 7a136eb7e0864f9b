// The VCF writer and the reference sequence: the row forms by annotation,
// the meta lines, the FASTA reference, the written files, and the written
// files read by bcftools, plink2 and samtools (skipped when a tool is missing).
#include <zlib.h>

#include <map>

#include "io/seqfa.h"
#include "io/vcf_writer.h"
#include "test_dataset_writer_fixture.h"
#include "test_tool_runner.h"

namespace TESSIR_TEST_FILE {

using namespace writertest;
using ::testing::ExitedWithCode;
using tooltest::runIn;

namespace {

// Returns an empty string when the file cannot be opened, so a caller that expects no rows has to
// check separately that the file exists. gzread passes uncompressed content through unchanged, and
// a read error (negative count) ends the loop just as the end of the file does.
std::string gunzipText(const std::string& S_path) {
	gzFile      H = gzopen(S_path.c_str(), "rb");
	std::string S;
	char        Ca[4096];
	int         N;
	while (H && (N = gzread(H, Ca, sizeof(Ca))) > 0) S.append(Ca, (size_t)N);
	if (H) gzclose(H);
	return S;
}

// The data rows of a VCF text.
std::vector<std::string> dataRows(const std::string& S_vcf) {
	std::vector<std::string> Sa;
	// Dropping the lines that start with '#' removes both the "##" meta lines and the single
	// "#CHROM" column header.
	for (const std::string& S : lines(S_vcf))
		if (!S.empty() && S[0] != '#') Sa.push_back(S);
	return Sa;
}
// The "#CHROM" line has one '#', so it is neither here nor in dataRows; tests that need it search
// the whole text. Lines shorter than two characters are harmless, since compare clamps the length.
std::vector<std::string> metaRows(const std::string& S_vcf) {
	std::vector<std::string> Sa;
	for (const std::string& S : lines(S_vcf))
		if (S.compare(0, 2, "##") == 0) Sa.push_back(S);
	return Sa;
}

// A record on chromosome 1 at position 12. An allele given as 0 stands for an unknown one.
VariantRecord snv(char C_al1, char C_al2) {
	VariantRecord X;
	X.N_chr = 1, X.N_pos = 12, X.C_al1 = C_al1, X.C_al2 = C_al2;
	// Static because the record keeps only a pointer: the text must outlive this call. Records
	// made here share the one buffer, so they must not edit or free it.
	static char S_name[] = "rs1";
	X.S_name = S_name;
	return X;
}

// --- Annotation and row forms ----------------------------------------------------------

TEST(VcfRowForm, ByAnnotation) {
	// One variable serves the whole table. The first case starts from 9, the later ones from the
	// reason of the case before.
	uint8_t N_reason = 9;
	// Sa_call is indexed by genotype, which counts copies of allele 2. With alleles A and G and
	// base G, REF is G and ALT is A: genotype 0 (A A) becomes 1/1 and genotype 2 (G G) becomes
	// 0/0. The heterozygote is written allele 1 first, hence 1/0 there and not 0/1.
	const struct Case {
		const char* S_what;
		char        C_al1, C_al2, C_base;
		uint8_t     N_reason;
		const char* S_refAlt;
		const char* Sa_call[3];
	} Xa_case[] = {
	    {"allele 1 is the base", 'A', 'G', 'A', ANNOT_FITS, "A\tG", {"0/0", "0/1", "1/1"}},
	    {"allele 2 is the base", 'A', 'G', 'G', ANNOT_FITS, "G\tA", {"1/1", "1/0", "0/0"}},
	    {"both are the base: allele 2 wins", 'G', 'G', 'G', ANNOT_FITS, "G\tG", {"1/1", "1/0", "0/0"}},
	    {"neither", 'A', 'G', 'T', ANNOT_REFALLELE_NOTEXIST, "T\tA,G", {"1/1", "1/2", "2/2"}},
	    {"neither, one allele known", 'A', 0, 'T', ANNOT_REFALLELE_NOTEXIST, "T\tA", {"1/1", "1/2", "2/2"}},
	};
	for (const Case& X : Xa_case) {
		VariantRecord X_v    = snv(X.C_al1, X.C_al2);
		// vcfRowForm is not given the base, so the byte has to carry it: in the "neither" case the
		// T in REF can come from nowhere else.
		uint8_t       N_byte = annotateVariant(X_v, X.C_base, false, &N_reason);
		EXPECT_EQ(N_reason, X.N_reason) << X.S_what;
		VcfRowForm X_form = vcfRowForm(X_v, N_byte, false);
		// S_head holds the nine fixed columns, CHROM to FORMAT, without a closing tab; a row is
		// this head followed by one tab and call per sample.
		EXPECT_EQ(X_form.S_head, std::string("1\t12\trs1\t") + X.S_refAlt + "\t.\tPASS\t.\tGT") << X.S_what;
		for (int g = 0; g < 3; g++) EXPECT_STREQ(X_form.Sa_call[g], X.Sa_call[g]) << X.S_what << g;
	}
	// A position outside the sequence: REF N, both alleles as ALT.
	VcfRowForm X_out = vcfRowForm(snv('A', 'G'), ANNOT_OUTSIDE, false);
	EXPECT_EQ(X_out.S_head, "1\t12\trs1\tN\tA,G\t.\tPASS\t.\tGT");
	// With REF N both alleles are alternates, so they are numbered 1 and 2 as in the "neither"
	// case.
	EXPECT_STREQ(X_out.Sa_call[1], "1/2");
	// Not annotated (no reference, or no sequence for the chromosome): allele 1
	// is REF; an absent allele 2 is ".", an absent allele 1 "N" (never a NUL byte).
	EXPECT_EQ(vcfRowForm(snv('A', 'G'), 0, false).S_head, "1\t12\trs1\tA\tG\t.\tPASS\t.\tGT");
	EXPECT_EQ(vcfRowForm(snv('A', 0), 0, false).S_head, "1\t12\trs1\tA\t.\t.\tPASS\t.\tGT");
	EXPECT_EQ(vcfRowForm(snv(0, 0), 0, false).S_head, "1\t12\trs1\tN\t.\t.\tPASS\t.\tGT");
	// Unplaced variants are on "0", as the PLINK layouts write them.
	VariantRecord X_un = snv('A', 'G');
	// Both -1 and 0 count as unplaced. The tab is part of the comparison, so a longer label that
	// merely begins with 0 would fail.
	X_un.N_chr         = -1;
	EXPECT_EQ(vcfRowForm(X_un, 0, false).S_head.substr(0, 2), "0\t");
	X_un.N_chr = 0;
	EXPECT_EQ(vcfRowForm(X_un, 0, false).S_head.substr(0, 2), "0\t");
}

// With the last argument true, the alleles come from the strings S_al1 and S_al2. The
// single-letter fields are left at 0 on purpose: if they were read by mistake, REF would come out
// as N.
TEST(VcfRowForm, IndelAllelesAsStrings) {
	VariantRecord X_v = snv(0, 0);
	char          S_a1[] = "G", S_a2[] = "GTT";
	X_v.S_al1 = S_a1, X_v.S_al2 = S_a2;
	uint8_t N_reason;
	uint8_t N_byte = annotateVariant(X_v, 'G', true, &N_reason);
	EXPECT_EQ(N_reason, ANNOT_FITS);
	EXPECT_EQ(vcfRowForm(X_v, N_byte, true).S_head, "1\t12\trs1\tG\tGTT\t.\tPASS\t.\tGT");
	// A longer allele never equals the one-base reference: allele 2 is REF.
	X_v.S_al1 = S_a2, X_v.S_al2 = S_a1;
	// Same expected head as before although the alleles have changed places: G is now allele 2 and
	// becomes REF, and GTT, now allele 1, becomes ALT.
	N_byte    = annotateVariant(X_v, 'G', true, &N_reason);
	EXPECT_EQ(vcfRowForm(X_v, N_byte, true).S_head, "1\t12\trs1\tG\tGTT\t.\tPASS\t.\tGT");
	// Neither string equals T, so T is REF and the alternates follow in allele order, GTT before
	// G.
	N_byte = annotateVariant(X_v, 'T', true, &N_reason);
	EXPECT_EQ(N_reason, ANNOT_REFALLELE_NOTEXIST);
	EXPECT_EQ(vcfRowForm(X_v, N_byte, true).S_head, "1\t12\trs1\tT\tGTT,G\t.\tPASS\t.\tGT");
	// A null string is an absent allele and gives ".". With byte 0 allele 1 is REF, whatever its
	// length.
	X_v.S_al2 = nullptr;
	EXPECT_EQ(vcfRowForm(X_v, 0, true).S_head, "1\t12\trs1\tGTT\t.\t.\tPASS\t.\tGT");
}

// --- Meta lines -------------------------------------------------------------------------

TEST(VcfMetaText, StandardLinesWithContigsOfTheFile) {
	// No stored lines, so the standard set is written in full. The command is itself a
	// double-quoted value, which is why its inner double quotes turn into single ones.
	std::string S = vcfMetaText(nullptr, false, {"1", "X"}, "20260102", "torvel --bed \"a b\"");
	EXPECT_EQ(S, "##fileformat=VCFv4.1\n##fileDate=20260102\n##source=TESSIR\n##TESSIRversion=\"1.1.2.1\"\n"
	             "##TESSIRcommand=\"torvel --bed 'a b'\"\n"
	             "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n##contig=<ID=1>\n##contig=<ID=X>\n");
}

TEST(VcfMetaText, StoredLinesOfAnotherProgram) {
	// Stored lines are kept without their leading "##"; vcfMetaText puts it back. The label "chr2"
	// does not match the rows' "2", which is what makes that contig foreign to them.
	std::vector<std::string> Sa_meta = {"fileformat=VCFv4.2", "source=otherTool", "contig=<ID=1,length=100>",
	                                    "contig=<ID=chr2,length=50>", "FORMAT=<ID=GT,Number=1,Type=String>"};
	ASSERT_TRUE(insertTessirSource(Sa_meta));
	// The new source line goes directly after the existing one at index 1, so the other program
	// stays named ahead of TESSIR.
	EXPECT_EQ(Sa_meta[2], "source=TESSIR");
	// With the flag true, the result is the stored lines plus missing contigs, without the date
	// and command lines. With false, as further down, the standard lines are added as well.
	std::string S = vcfMetaText(&Sa_meta, true, {"1", "2"}, "20260102", "cmd");
	// One fileformat line, first; the stored contig of a chromosome the rows
	// lack is left out; the rows' chromosome 2 gets its contig line.
	EXPECT_EQ(S, "##fileformat=VCFv4.2\n##source=otherTool\n##source=TESSIR\n##contig=<ID=1,length=100>\n"
	             "##FORMAT=<ID=GT,Number=1,Type=String>\n##contig=<ID=2>\n");
	// A second export finds TESSIR as the source: nothing inserted, and the
	// standard lines do not repeat what the stored lines define.
	EXPECT_FALSE(insertTessirSource(Sa_meta));
	// Here stored and standard lines are merged, so the counts below guard against a key from both
	// sources appearing twice. The stored fileformat 4.2 wins over the standard 4.1.
	std::vector<std::string> Sa = lines(vcfMetaText(&Sa_meta, false, {"1"}, "20260102", "cmd"));
	EXPECT_EQ(std::count(Sa.begin(), Sa.end(), "##source=TESSIR"), 1);
	EXPECT_EQ(Sa.front(), "##fileformat=VCFv4.2");
	EXPECT_EQ(std::count_if(Sa.begin(), Sa.end(), [](const std::string& S_l) { return S_l.find("fileformat") != std::string::npos; }), 1);
	EXPECT_EQ(std::count_if(Sa.begin(), Sa.end(), [](const std::string& S_l) { return S_l.find("ID=GT") != std::string::npos; }), 1);
	EXPECT_NE(std::find(Sa.begin(), Sa.end(), "##fileDate=20260102"), Sa.end());
}

// --- Reference sequence -----------------------------------------------------------------

class SeqFaTest : public ExportTest {
protected:
	// Writes the text into the test's own directory, gzip-compressed on request, and returns the
	// path to hand to cSeqFa.
	std::string fasta(const std::string& S_name, const std::string& S_text, bool B_gzip = false) {
		std::string S_path = X_dir.path(S_name);
		if (B_gzip)
			writeGzip(S_path, S_text);
		else
			writeFile(S_path, S_text);
		return S_path;
	}
};

TEST_F(SeqFaTest, EntriesLoadUpperCasedWholeLines) {
	// A header line longer than 8 KB must not spill into the sequence.
	std::string S_long(10000, 'd');
	for (bool B_gzip : {false, true}) {
		// The second sequence line ends in a space and a carriage return. Neither may reach the
		// sequence, so chromosome 2 is ACGT plus NNAC, eight bases.
		std::string S_path =
		    fasta(B_gzip ? "g.fa.gz" : "p.fa", ">chr2 " + S_long + "\nacgt\nNNac \r\n>1\nTTTT\n>scaffold_9\nAC\n", B_gzip);
		testing::internal::CaptureStderr();
		cSeqFa      X_ref(S_path.c_str());
		std::string S_log = testing::internal::GetCapturedStderr();
		EXPECT_NE(S_log.find("Unrecognized chromosome label [scaffold_9]"), std::string::npos);
		ASSERT_NE(X_ref.entryOf(2), nullptr);
		ASSERT_NE(X_ref.entryOf(1), nullptr);
		EXPECT_EQ(X_ref.entryOf(3), nullptr);
		// File order: chromosome 2 before chromosome 1.
		EXPECT_EQ(X_ref.codesInFileOrder(), (std::vector<int32_t>{2, 1}));
		// Loaded against the file order: chromosome 1 stands after chromosome 2, so the second
		// load has to go back to an earlier place, in the gzip file too.
		X_ref.load(*X_ref.entryOf(1));
		X_ref.load(*X_ref.entryOf(2));
		EXPECT_EQ(X_ref.entryOf(2)->S_seq, "ACGTNNAC");
		EXPECT_EQ(X_ref.entryOf(1)->S_seq, "TTTT");
	}
}

TEST_F(SeqFaTest, TableSizedByTheSpecies) {
	// The dog has 41 chromosome codes, its mitochondrion the last.
	applySpecies("dog");
	ASSERT_EQ(OPT.N_maxChr, 41);
	// chrM has to resolve to code 41, the top of the table. A table sized for fewer chromosomes
	// would report the label as unrecognized or lose the entry.
	std::string S_path = fasta("dog.fa", ">38\nA\n>chrM\nGATC\n");
	testing::internal::CaptureStderr();
	cSeqFa      X_ref(S_path.c_str());
	std::string S_log = testing::internal::GetCapturedStderr();
	EXPECT_EQ(S_log.find("Unrecognized"), std::string::npos) << S_log;
	ASSERT_NE(X_ref.entryOf(41), nullptr);
	X_ref.load(*X_ref.entryOf(41));
	EXPECT_EQ(X_ref.entryOf(41)->S_seq, "GATC");
	EXPECT_NE(X_ref.entryOf(38), nullptr);
	// The species is kept in the global options and outlives this test, so it is reset for the
	// tests that follow.
	applySpecies(nullptr);
}

TEST_F(SeqFaTest, FileListPassesOverMissingFiles) {
	std::string S_a = fasta("a.fa", ">1\nAC\n"), S_b = fasta("b.fa", ">X\nGG\n");
	// The missing file stands in the middle, so finding chromosome X shows that reading went on to
	// the file after it.
	std::string S_list = S_a + "," + X_dir.path("missing.fa") + "," + S_b;
	testing::internal::CaptureStderr();
	cSeqFa X_ref(S_list.c_str());
	// The text is not needed, but the capture must be ended: googletest allows one stderr capture
	// at a time.
	testing::internal::GetCapturedStderr();
	ASSERT_NE(X_ref.entryOf(chrXCode()), nullptr);
	X_ref.load(*X_ref.entryOf(chrXCode()));
	EXPECT_EQ(X_ref.entryOf(chrXCode())->S_seq, "GG");
}

TEST_F(SeqFaTest, DuplicatedChromosomeAndBadBasesHalt) {
	// "chr1" and "1" are two spellings of one chromosome code, so the second entry is a duplicate
	// although the labels differ. EXPECT_EXIT runs the statement in a child process and matches
	// the message against its stderr.
	std::string S_dup = fasta("d.fa", ">chr1 first\nAC\n>1\nGG\n");
	EXPECT_EXIT(cSeqFa X(S_dup.c_str()), ExitedWithCode(1),
	            "Reference FASTA file \\[.*d.fa\\] found for chromosome \\[1\\] but it is duplicated");
	std::string S_bad = fasta("b.fa", ">1\nAC-T\n");
	EXPECT_EXIT(
	    {
		    cSeqFa X(S_bad.c_str());
		    X.load(*X.entryOf(1));
	    },
	    ExitedWithCode(1), "Invalid base \\[-\\] in the sequence of \\[1\\], line 2 of reference FASTA file");
}

// --- Written files ---------------------------------------------------------------------------

// Chromosome 1: allele 1 is the base, allele 2 is the base, neither, beyond
// the end; chromosome 2 has no FASTA entry; one unplaced variant; X allele 1.
const char* const S_REF_BIM = "1\tr1\t0\t3\tC\tA\n1\tr2\t0\t5\tG\tT\n1\tr3\t0\t8\tC\tT\n1\tr4\t0\t12\tG\tA\n"
                              "2\tr5\t0\t4\tG\tA\n0\tr6\t0\t7\tT\tC\n23\tr7\t0\t2\tA\tG\n";
// The four samples are the four columns of the genotype rows in refSet. In the BIM text above, the
// fifth column is allele 2 and the sixth allele 1.
const char* const S_REF_FAM = "F1 f 0 0 1 2\nF1 m 0 0 2 1\nF1 c f m 1 -9\nF2 a 0 0 2 2\n";
// Chromosome 1 is CTAGGCTAGC, one line lower-case; X is TGCA.
const char* const S_REF_FA = ">1 chromosome one\nctagg\nCTAGC\n>scaffold_7\nAAAA\n>X\nTGCA\n";

class VcfWriterTest : public WriterTest {
protected:
	// One genotype row per BIM line, one value per sample, -9 for missing. The row order must
	// follow S_REF_BIM, because the expected rows are compared by index.
	std::unique_ptr<cPlinkIO> refSet() {
		return loadMade({{0, 1, 2, -9}, {0, 1, 2, 0}, {1, 1, 0, 2}, {2, 0, 0, 1}, {0, 1, 1, 2}, {1, 0, -9, 2},
		                 {0, 2, 0, 2}},
		                4, S_REF_BIM, S_REF_FAM);
	}
	// Writes the FASTA file and sets the path in the caller's struct. It has no effect on the
	// export until that struct is passed to settings().
	void withReference(DatasetWriterSettings& X) {
		writeFile(X_dir.path("ref.fa"), S_REF_FA);
		X.S_reference = X_dir.path("ref.fa");
	}
	std::string dir() const { return X_dir.path(""); }
	// Runs the export under the settings in force at the time, so settings() has to come first. A
	// test that checks only the files can ignore the returned stderr text.
	std::string exportLog(cIO* X_io, bool B_bcf = false) {
		testing::internal::CaptureStderr();
		exportVCF(X_io, B_bcf);
		return testing::internal::GetCapturedStderr();
	}
};

TEST_F(VcfWriterTest, PlainFileRowsAndFam) {
	auto X_io = family();
	exportLog(X_io.get());
	std::string              S_vcf = text("vcf");
	std::vector<std::string> Sa_row = dataRows(S_vcf);
	ASSERT_EQ(Sa_row.size(), 6u);
	// BIM "1 v1 0.5 100 C A": allele 1 A, allele 2 C; genotypes 0 1 2 - 1 0.
	EXPECT_EQ(Sa_row[0], "1\t100\tv1\tA\tC\t.\tPASS\t.\tGT\t0/0\t0/1\t1/1\t./.\t0/1\t0/0");
	EXPECT_EQ(Sa_row[3].substr(0, 2), "X\t");
	EXPECT_EQ(Sa_row[5].substr(0, 2), "0\t");
	std::vector<std::string> Sa_meta = metaRows(S_vcf);
	EXPECT_EQ(Sa_meta.front(), "##fileformat=VCFv4.1");
	// "Un" is used for the unplaced variants in split file names, but must not appear inside the
	// file, where they are on "0".
	EXPECT_EQ(S_vcf.find("Un"), std::string::npos);
	for (const char* S_contig : {"##contig=<ID=1>", "##contig=<ID=3>", "##contig=<ID=X>", "##contig=<ID=0>"})
		EXPECT_NE(std::find(Sa_meta.begin(), Sa_meta.end(), S_contig), Sa_meta.end()) << S_contig;
	// The sample columns carry the individual IDs alone, without the family IDs; those are kept in
	// the .fam file checked next.
	EXPECT_NE(S_vcf.find("\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tf\tm\tc1\tc2\ta\tb\n"),
	          std::string::npos);
	EXPECT_EQ(output("fam"), (std::vector<std::string>{"F1 f 0 0 1 1", "F1 m 0 0 2 2", "F1 c1 f m 1 2",
	                                                   "F1 c2 f m 2 -9", "F2 a 0 0 1 1", "F2 b 0 0 -9 2"}));
}

TEST_F(VcfWriterTest, BcfSwitchWritesVcfTextWithANote) {
	auto        X_io  = family();
	std::string S_log = exportLog(X_io.get(), true);
	EXPECT_NE(S_log.find("BCF output is written as VCF text"), std::string::npos);
	EXPECT_TRUE(exists("vcf"));
	EXPECT_FALSE(exists("bcf"));
	// The closing message names the two files written, so it must show the .vcf name even though
	// BCF was asked for.
	EXPECT_NE(S_log.find("res.vcf] [" + X_dir.path("res") + ".fam]"), std::string::npos) << S_log;
}

TEST_F(VcfWriterTest, SplitWritesGzipFilesForEverySelectedChromosome) {
	DatasetWriterSettings X;
	// One pair of files per chromosome. The .vcf files are gzip-compressed despite their plain
	// extension, which is why they are read through gunzipText.
	X.B_split = true;
	settings(X);
	auto X_io = family();
	exportLog(X_io.get());
	std::vector<std::string> Sa_row = dataRows(gunzipText(path("chr1.vcf")));
	ASSERT_EQ(Sa_row.size(), 2u);
	EXPECT_EQ(Sa_row[1].substr(0, 9), "1\t200\tv2\t");
	EXPECT_EQ(dataRows(gunzipText(path("chrX.vcf"))).size(), 2u);
	// The file name says "Un" while the rows and the contig line inside say "0".
	std::string S_unplaced = gunzipText(path("chrUn.vcf"));
	ASSERT_EQ(dataRows(S_unplaced).size(), 1u);
	EXPECT_EQ(dataRows(S_unplaced)[0].substr(0, 2), "0\t");
	EXPECT_NE(S_unplaced.find("\n##contig=<ID=0>\n"), std::string::npos);
	// A selected chromosome without variants gets its (empty) pair too.
	EXPECT_TRUE(exists("chr2.vcf"));
	EXPECT_TRUE(dataRows(gunzipText(path("chr2.vcf"))).empty());
	// The .fam file lists the full six samples even where the chromosome has no variants.
	EXPECT_EQ(output("chr2.fam").size(), 6u);
	// A split file declares just its own chromosome, not the contigs of the whole dataset.
	std::vector<std::string> Sa_meta = metaRows(gunzipText(path("chr1.vcf")));
	EXPECT_EQ(std::count_if(Sa_meta.begin(), Sa_meta.end(),
	                        [](const std::string& S) { return S.compare(0, 9, "##contig=") == 0; }),
	          1);
}

TEST_F(VcfWriterTest, DosageDatasetTakesTheDosageRule) {
	auto X_io = family();
	// Turn the genotypes into dosages: the rule gives them back.
	X_io->Ra_dosage = new float*[X_io->N_sample];
	// One value per sample, placed at the edges of the rule: 0.49 gives 0, 0.5 and 1.49 give 1,
	// 1.5 gives 2, and -9 is missing. That is 0 1 2 - 1 0, the same row as in the plain export.
	const float Ra_value[] = {0.49f, 0.5f, 1.5f, -9.0f, 1.49f, 0.0f};
	// Dosages are indexed by sample first, then variant.
	for (uint32_t j = 0; j < X_io->N_sample; j++) {
		X_io->Ra_dosage[j] = new float[X_io->N_variant];
		for (uint32_t v = 0; v < X_io->N_variant; v++) X_io->Ra_dosage[j][v] = Ra_value[j];
	}
	DatasetWriterSettings X;
	X.B_dosage = true;
	settings(X);
	exportLog(X_io.get());
	EXPECT_EQ(dataRows(text("vcf"))[0], "1\t100\tv1\tA\tC\t.\tPASS\t.\tGT\t0/0\t0/1\t1/1\t./.\t0/1\t0/0");
	for (uint32_t j = 0; j < X_io->N_sample; j++) delete[] X_io->Ra_dosage[j];
	delete[] X_io->Ra_dosage;
	// The test made these arrays and frees them itself; the pointer is cleared so that the dataset
	// is not left with a dangling one when it is destroyed.
	X_io->Ra_dosage = nullptr;
}

TEST_F(VcfWriterTest, InvalidGenotypeHalts) {
	auto X_io = family();
	// Sample first, then variant: [1][2] is the second sample, m, at the third variant, v3.
	X_io->Na_data[1][2] = 5;
	EXPECT_EXIT(exportVCF(X_io.get(), false), ExitedWithCode(1),
	            "Genotype data of \\[v3\\] for sample \\[F1:m\\] have invalid value \\[5\\]");
	// The halt happened in the child process. The dataset here still holds the 5, so a valid
	// genotype is put back.
	X_io->Na_data[1][2] = 1;
}

TEST_F(VcfWriterTest, AnnotatedRowsAndErrorTable) {
	DatasetWriterSettings X;
	withReference(X);
	X.B_annoGene = true;
	settings(X);
	auto        X_io  = refSet();
	std::string S_log = exportLog(X_io.get());
	EXPECT_NE(S_log.find("Chromosome [2] does not have sequence, skip..."), std::string::npos);
	// The two are r3, whose alleles both differ from the base, and r4, which lies beyond the end.
	// r5 and r6 have no sequence to be checked against and are not counted.
	EXPECT_NE(S_log.find("[2] erroneous variants found during annotation"), std::string::npos);
	std::vector<std::string> Sa_row = dataRows(text("vcf"));
	ASSERT_EQ(Sa_row.size(), 7u);
	// r3 traced: position 8 of CTAGGCTAGC is A, the alleles are T and C, so REF is A with T as 1
	// and C as 2. The genotypes 1 1 0 2 then give 1/2, 1/2, 1/1, 2/2.
	const char* const Sa_expect[] = {
	    "1\t3\tr1\tA\tC\t.\tPASS\t.\tGT\t0/0\t0/1\t1/1\t./.",    // allele 1 is the base
	    "1\t5\tr2\tG\tT\t.\tPASS\t.\tGT\t1/1\t1/0\t0/0\t1/1",    // allele 2 is the base
	    "1\t8\tr3\tA\tT,C\t.\tPASS\t.\tGT\t1/2\t1/2\t1/1\t2/2",  // neither
	    "1\t12\tr4\tN\tA,G\t.\tPASS\t.\tGT\t2/2\t1/1\t1/1\t1/2", // beyond the end
	    "2\t4\tr5\tA\tG\t.\tPASS\t.\tGT\t0/0\t0/1\t0/1\t1/1",    // no sequence: as without a reference
	    "0\t7\tr6\tC\tT\t.\tPASS\t.\tGT\t0/1\t0/0\t./.\t1/1",
	    "X\t2\tr7\tG\tA\t.\tPASS\t.\tGT\t0/0\t1/1\t0/0\t1/1",
	};
	// The size was asserted to be 7 above, so the index stays inside Sa_expect.
	for (size_t i = 0; i < Sa_row.size(); i++) EXPECT_EQ(Sa_row[i], Sa_expect[i]);
	// The ALT column of this table holds allele 2 of the dataset (C for r3, G for r4), not the ALT
	// list of the VCF row, which is "T,C" and "A,G".
	EXPECT_EQ(output("anno.error.lst"),
	          (std::vector<std::string>{"CHR\tVARIANT\tPOS\tALT\tANNOT\tREASON", "1\tr3\t8\tC\t\tREFALLELE_NOTEXIST",
	                                    "1\tr4\t12\tG\t\tINVALID_POSITION"}));
}

TEST_F(VcfWriterTest, NoErrorTableWhenEveryVariantFits) {
	DatasetWriterSettings X;
	withReference(X);
	settings(X);
	// Only r1 is loaded, whose allele 1 is the base at position 3, so there is nothing to report
	// and the file must not be created at all.
	auto X_io = loadMade({{0, 1, 2, -9}}, 4, "1\tr1\t0\t3\tC\tA\n", S_REF_FAM);
	exportLog(X_io.get());
	EXPECT_FALSE(exists("anno.error.lst"));
}

// --- Written files read by the tools ------------------------------------------------------------

class VcfToolTest : public VcfWriterTest {
protected:
	// bcftools reads the file and converts it to BCF.
	void expectBcftoolsReads(const std::string& S_file) {
		EXPECT_TRUE(runIn(dir(), "bcftools view " + S_file + " > /dev/null")) << S_file << "\n"
		                                                                      << readFile(X_dir.path("tool.log"));
		// BCF refers to contigs and FORMAT keys by their place in the header, so the conversion
		// also puts the contig and FORMAT lines to use, beyond parsing the text.
		EXPECT_TRUE(runIn(dir(), "bcftools view -Ob -o out.bcf " + S_file)) << S_file << "\n"
		                                                                     << readFile(X_dir.path("tool.log"));
	}
};

TEST_F(VcfToolTest, BcftoolsReadsEveryForm) {
	SKIP_WITHOUT("bcftools");
	auto X_io = family();
	exportLog(X_io.get());
	expectBcftoolsReads("res.vcf");

	DatasetWriterSettings X;
	X.B_indel = true;
	settings(X);
	// The BIM text gives single letters; the allele strings are set by hand below, since with
	// B_indel the export takes those.
	auto X_indel = loadMade({{0, 1, 2, -9}, {2, 1, 0, 0}}, 4, "1\td1\t0\t10\tT\tG\n1\td2\t0\t20\tA\tC\n",
	                        S_REF_FAM);
	const char* const Sa_allele[2][2] = {{"G", "GTT"}, {"AC", "A"}};
	for (size_t v = 0; v < 2; v++) {
		X_indel->Xa_vrt[v].S_al1 = dupText(Sa_allele[v][0]);
		X_indel->Xa_vrt[v].S_al2 = dupText(Sa_allele[v][1]);
	}
	// This replaces the res.vcf of the export before, so each form has to be read by the tool
	// before the next one is written.
	exportLog(X_indel.get());
	expectBcftoolsReads("res.vcf");
	EXPECT_EQ(dataRows(text("vcf"))[0], "1\t10\td1\tG\tGTT\t.\tPASS\t.\tGT\t0/0\t0/1\t1/1\t./.");

	// Starts again from the defaults; otherwise B_indel would carry over into the split export of
	// a dataset with single-letter alleles.
	X       = DatasetWriterSettings();
	X.B_split = true;
	settings(X);
	exportLog(X_io.get());
	// chr2 has no variants, so this also covers a file that is all header and no rows.
	for (const char* S_file : {"res.chr1.vcf", "res.chr3.vcf", "res.chrX.vcf", "res.chrUn.vcf", "res.chr2.vcf"})
		expectBcftoolsReads(S_file);

	X = DatasetWriterSettings();
	withReference(X);
	settings(X);
	auto X_ref = refSet();
	exportLog(X_ref.get());
	expectBcftoolsReads("res.vcf");
}

// Allele counts of plink2's .acount table: variant ID to (ALT, ALT count, observed count).
std::map<std::string, std::string> alleleCounts(const std::string& S_path) {
	// Columns are taken by position: 1 is the ID, 3 to 5 are the values compared. A repeated ID
	// would overwrite the earlier one, which the caller's size check would show.
	std::map<std::string, std::string> Xm;
	for (const std::string& S : lines(readFile(S_path))) {
		if (S.empty() || S[0] == '#') continue;
		std::vector<std::string> Sa = fields(S, '\t');
		Xm[Sa[1]] = Sa[3] + " " + Sa[4] + " " + Sa[5];
	}
	return Xm;
}

TEST_F(VcfToolTest, Plink2CountsTheSourceAlleles) {
	SKIP_WITHOUT("plink2");
	auto X_io = family();
	exportLog(X_io.get());
	// Sex and parents are left out on both sides: X calls count as diploid
	// and every sample counts in both.
	ASSERT_TRUE(runIn(dir(), "plink2 --threads 1 --memory 640 --vcf res.vcf --nonfounders --freq counts --out from_vcf"));
	// A VCF carries no sex, so awk sets the fifth .fam column to 0 to match. Without this the X
	// calls would be counted differently on the two sides.
	ASSERT_TRUE(runIn(dir(), "awk '{$5=0; print}' made.fam > nosex.fam && plink2 --threads 1 --memory 640 "
	                         "--bed made.bed --bim made.bim --fam nosex.fam --nonfounders --freq counts --out from_bed"));
	std::map<std::string, std::string> Xm_vcf = alleleCounts(X_dir.path("from_vcf.acount"));
	std::map<std::string, std::string> Xm_bed = alleleCounts(X_dir.path("from_bed.acount"));
	// Checked before the comparison because two empty maps would also be equal.
	EXPECT_EQ(Xm_vcf.size(), 6u);
	EXPECT_EQ(Xm_vcf, Xm_bed);
}

// The unplaced variant is on "0": plink1.9 and plink2 read the file without
// being told of extra contigs, put it on their chromosome 0 and read the
// calls that the dataset holds.
TEST_F(VcfToolTest, PlinkToolsReadUnplacedVariantsWithoutExtraOptions) {
	auto X_io = family();
	exportLog(X_io.get());
	const std::vector<std::vector<std::string>> Xa_letters = plinktext::letterMatrix(*X_io);
	const struct {
		const char* S_tool;
		const char* S_cmd;
		const char* S_out;
	} Xa_tool[] = {{"plink1.9", "plink1.9 --threads 1 --memory 640 --vcf res.vcf --make-bed --out p19", "p19"},
	               {"plink2", "plink2 --threads 1 --memory 640 --vcf res.vcf --make-bed --out p2", "p2"}};
	// Collects the names of absent tools. Skipping inside the loop would return at once and leave
	// the other tool untested.
	std::string S_missing;
	for (const auto& X_t : Xa_tool) {
		if (!tooltest::haveTool(X_t.S_tool)) {
			S_missing += std::string(S_missing.empty() ? "" : "; ") + X_t.S_tool + " is not installed";
			continue;
		}
		SCOPED_TRACE(X_t.S_tool);
		ASSERT_TRUE(runIn(dir(), X_t.S_cmd)) << readFile(X_dir.path("tool.log"));
		std::vector<std::string> Sa_bim = lines(readFile(X_dir.path(std::string(X_t.S_out) + ".bim")));
		ASSERT_EQ(Sa_bim.size(), 6u);
		// The prefix of 11 characters covers chromosome, name, genetic distance and position, and
		// stops before the alleles, whose order may differ between tools.
		EXPECT_NE(std::find_if(Sa_bim.begin(), Sa_bim.end(),
		                       [](const std::string& S) { return S.compare(0, 11, "0\tu1\t0\t600\t") == 0; }),
		          Sa_bim.end())
		    << readFile(X_dir.path(std::string(X_t.S_out) + ".bim"));
		// plink1.9 sorts chromosome 0 first: the calls are compared by variant name.
		std::unique_ptr<cPlinkIO> X_back(
		    new cPlinkIO(X_dir.path(std::string(X_t.S_out) + ".bed").c_str(), cPlinkIO::PLINK_BED));
		// Both sizes are asserted because the loops below index one dataset with the bounds of the
		// other.
		ASSERT_EQ(X_back->N_sample, X_io->N_sample);
		ASSERT_EQ(X_back->N_variant, X_io->N_variant);
		const std::vector<std::vector<std::string>> Xa_back = plinktext::letterMatrix(*X_back);
		for (uint32_t w = 0; w < X_back->N_variant; w++) {
			// Linear search by name; v reaching N_variant means not found, and the ASSERT_LT stops
			// the test before v is used as an index.
			uint32_t v = 0;
			while (v < X_io->N_variant && strcmp(X_io->Xa_vrt[v].S_name, X_back->Xa_vrt[w].S_name)) v++;
			ASSERT_LT(v, X_io->N_variant) << X_back->Xa_vrt[w].S_name;
			EXPECT_EQ(X_back->Xa_vrt[w].N_chr, X_io->Xa_vrt[v].N_chr) << X_io->Xa_vrt[v].S_name;
			// Letters are compared, not the 0/1/2 codes, because those depend on which allele the
			// tool's files put first.
			for (uint32_t s = 0; s < X_io->N_sample; s++)
				EXPECT_EQ(Xa_back[s][w], Xa_letters[s][v]) << X_io->Xa_vrt[v].S_name << " sample " << s;
		}
	}
	// The other tool's check ran; this one is told, not passed over.
	if (!S_missing.empty()) GTEST_SKIP() << S_missing;
}

TEST_F(VcfToolTest, ReferenceColumnEqualsTheFasta) {
	SKIP_WITHOUT("samtools");
	SKIP_WITHOUT("bcftools");
	DatasetWriterSettings X;
	withReference(X);
	settings(X);
	auto X_io = refSet();
	exportLog(X_io.get());
	// Builds the index next to ref.fa that the single-base queries below rely on.
	ASSERT_TRUE(runIn(dir(), "samtools faidx ref.fa"));
	std::vector<std::string> Sa_checked;
	for (const std::string& S_row : dataRows(text("vcf"))) {
		std::vector<std::string> Sa = fields(S_row, '\t');
		// Rows with a sequence and a position inside it.
		if (Sa[0] != "1" && Sa[0] != "X") continue;
		// r4 is at position 12 of a 10-base sequence, so there is no base to ask for.
		if (Sa[2] == "r4") continue;
		std::string S_out = X_dir.path("base.txt");
		ASSERT_TRUE(runIn(dir(), "samtools faidx ref.fa " + Sa[0] + ":" + Sa[1] + "-" + Sa[1] + " -o base.txt"));
		std::vector<std::string> Sa_fa = lines(readFile(S_out));
		// One header line and one line with the single base.
		ASSERT_EQ(Sa_fa.size(), 2u);
		std::string S_base = Sa_fa[1];
		// samtools returns the case of the file. r1 and r2 fall on the lower-case line "ctagg",
		// while the writer's REF is upper case.
		for (char& C : S_base) C = (char)toupper(C);
		EXPECT_EQ(Sa[3], S_base) << S_row;
		Sa_checked.push_back(Sa[2]);
	}
	// Guards the loop itself: if rows were missing or skipped by mistake, the comparisons above
	// would pass without having run.
	EXPECT_EQ(Sa_checked, (std::vector<std::string>{"r1", "r2", "r3", "r7"}));
	// bcftools checks every row that has a sequence and a valid position.
	ASSERT_TRUE(runIn(dir(), "(grep -v -P '\\tr(4|5|6)\\t' res.vcf > checked.vcf)"));
	// Leaves r1, r2, r3 and r7; the count shows that grep removed exactly the three rows meant.
	EXPECT_EQ(dataRows(readFile(X_dir.path("checked.vcf"))).size(), 4u);
	// With --check-ref e, bcftools exits with an error at the first REF that differs from the
	// FASTA, so success covers the four rows.
	EXPECT_TRUE(runIn(dir(), "bcftools norm -f ref.fa --check-ref e checked.vcf -o normed.vcf"))
	    << readFile(X_dir.path("tool.log"));
}

} // namespace

}  // namespace TESSIR_TEST_FILE
