// The whole-dataset writers against plink1.9 and plink2: every file set is
// written into the test's temporary folder and the tool is run there.  The
// tests skip when the tool is not installed.
#include <map>
#include <set>

#include "io/vcf_writer.h"
#include "test_dataset_writer_fixture.h"
#include "test_tool_runner.h"

namespace TESSIR_TEST_FILE {

using namespace writertest;
using tooltest::runIn;

// One thread and a small workspace: the tools start faster on a busy machine.
#define TOOL_LIMITS "--threads 1 --memory 640"

namespace {

// Calls of a VCF: variant ID to one allele-letter pair per sample (letters
// sorted, "--" when missing, a haploid call doubled).
typedef std::map<std::string, std::vector<std::string>> VcfCalls;

VcfCalls vcfCalls(const std::string& S_path) {
	VcfCalls X_calls;
	for (const std::string& S_line : lines(readFile(S_path))) {
		if (S_line.empty() || S_line[0] == '#') continue;
		std::vector<std::string> Sa = fields(S_line, '\t');
		std::vector<std::string> Sa_allele = {Sa[3]};
		for (const std::string& S_alt : fields(Sa[4], ',')) Sa_allele.push_back(S_alt);
		std::vector<std::string> Sa_call;
		for (size_t k = 9; k < Sa.size(); k++) {
			std::string S_gt = fields(Sa[k], ':')[0];
			std::vector<std::string> Sa_idx = fields(S_gt, S_gt.find('|') != std::string::npos ? '|' : '/');
			if (Sa_idx.size() == 1) Sa_idx.push_back(Sa_idx[0]);
			if (Sa_idx[0] == "." || Sa_idx[1] == ".") {
				Sa_call.push_back("--");
				continue;
			}
			std::string S_a = Sa_allele[std::stoul(Sa_idx[0])], S_b = Sa_allele[std::stoul(Sa_idx[1])];
			Sa_call.push_back(S_a < S_b ? S_a + "/" + S_b : S_b + "/" + S_a);
		}
		X_calls[Sa[2]] = Sa_call;
	}
	return X_calls;
}

// The phenotype column of a FAM file.
std::vector<std::string> famPhenotypes(const std::string& S_path) {
	std::vector<std::string> Sa;
	for (const auto& Sa_row : splitTable(readFile(S_path))) Sa.push_back(Sa_row[5]);
	return Sa;
}

class WriterToolTest : public WriterTest {
protected:
	std::string dir() const { return X_dir.path(""); }
	void settingsWith(bool B_split, bool B_indel) {
		DatasetWriterSettings X;
		X.B_split = B_split;
		X.B_indel = B_indel;
		settings(X);
	}
	// Writes the file set with the prefix S_prefix (in the test folder).
	template <class F>
	void writeAs(const std::string& S_prefix, F F_write) {
		X_settings.outputPrefix(X_dir.path(S_prefix));
		F_write();
		X_settings.outputPrefix(X_dir.path("res"));
	}
	// What plink1.9 keeps of the original files, as VCF calls.
	VcfCalls origCalls(const std::string& S_orig = "made") {
		EXPECT_TRUE(runIn(dir(), "plink1.9 " TOOL_LIMITS " --bfile " + S_orig + " --recode vcf --allow-no-sex --out orig_vcf"));
		return vcfCalls(X_dir.path("orig_vcf.vcf"));
	}
	// The calls of a variant subset.
	static VcfCalls subset(const VcfCalls& X_all, const VcfCalls& X_like) {
		VcfCalls X;
		for (const auto& X_v : X_like)
			if (X_all.count(X_v.first)) X[X_v.first] = X_all.at(X_v.first);
		return X;
	}
};

// The family dataset with its unplaced variant first: plink orders the
// unplaced variants (code 0) before chromosome 1, so only this order can be
// reproduced byte for byte.
const char* const S_BIM_UNPLACED_FIRST =
	"0\tu1\t0\t600\tG\tA\n1\tv1\t0.5\t100\tC\tA\n1\tv2\t0\t200\tG\tT\n3\tv3\t1.25\t300\tT\tC\n"
	"23\tx1\t0\t400\tA\tG\n23\tx2\t0\t500\tC\tT\n";
GenoTable unplacedFirst() {
	GenoTable Xa = writerGenotypes();
	std::rotate(Xa.begin(), Xa.end() - 1, Xa.end());
	return Xa;
}

// --- PLINK layouts -------------------------------------------------------------------------

TEST_F(WriterToolTest, PlinkRemakesTheBedByteForByteFromBothOrders) {
	SKIP_WITHOUT("plink1.9");
	auto X_io = loadMade(unplacedFirst(), 6, S_BIM_UNPLACED_FIRST, S_FAM);
	writeAs("vm", [&] { exportBED(X_io.get(), true); });
	writeAs("sm", [&] { exportBED(X_io.get(), false); });
	ASSERT_TRUE(runIn(dir(), "plink1.9 " TOOL_LIMITS " --bfile vm --keep-allele-order --make-bed --allow-no-sex --out vm_p"));
	ASSERT_TRUE(runIn(dir(), "plink1.9 " TOOL_LIMITS " --bfile sm --keep-allele-order --make-bed --allow-no-sex --out sm_p"));
	std::string S_bed = readFile(X_dir.path("vm.bed"));
	EXPECT_EQ(readFile(X_dir.path("vm_p.bed")), S_bed);
	EXPECT_EQ(readFile(X_dir.path("sm_p.bed")), S_bed);
	EXPECT_EQ(S_bed, readFile(X_dir.path("made.bed")));
	// The BIM columns (genetic distance included) and FAM phenotypes survive.
	EXPECT_EQ(splitTable(readFile(X_dir.path("vm_p.bim"))), splitTable(readFile(X_dir.path("vm.bim"))));
	EXPECT_EQ(famPhenotypes(X_dir.path("vm_p.fam")), famPhenotypes(X_dir.path("made.fam")));
}

TEST_F(WriterToolTest, PlinkMergeFindsNoMismatchingCall) {
	SKIP_WITHOUT("plink1.9");
	auto X_io = family();
	writeAs("w_ped", [&] { exportPED(X_io.get()); });
	writeAs("w_tped", [&] { exportTPED(X_io.get()); });
	writeAs("w_lgen", [&] { exportLGEN(X_io.get()); });
	ASSERT_TRUE(runIn(dir(), "plink1.9 " TOOL_LIMITS " --tfile w_tped --make-bed --allow-no-sex --out t_bed"));
	ASSERT_TRUE(runIn(dir(), "plink1.9 " TOOL_LIMITS " --lfile w_lgen --make-bed --allow-no-sex --out l_bed"));
	const char* Sa_merge[] = {"--merge w_ped.ped w_ped.map", "--bmerge t_bed", "--bmerge l_bed"};
	int         N_run      = 0;
	for (const char* S_merge : Sa_merge) {
		std::string S_out = "merged" + std::to_string(N_run++);
		ASSERT_TRUE(runIn(dir(), std::string("plink1.9 " TOOL_LIMITS " --bfile made ") + S_merge +
		                             " --merge-mode 6 --allow-no-sex --out " + S_out))
		    << S_merge;
		std::string S_log = readFile(X_dir.path(S_out + ".log"));
		// 36 calls, 3 missing: every one of the 33 others concordant.
		EXPECT_NE(S_log.find("33 concordant, for a concordance rate of 1."), std::string::npos) << S_merge << S_log;
	}
}

TEST_F(WriterToolTest, RawValuesEqualPlinkRecodeA) {
	SKIP_WITHOUT("plink1.9");
	auto X_io = family();
	exportRAW(X_io.get(), 0);
	// --keep-allele-order counts BIM column 5, the program's allele 2.
	ASSERT_TRUE(runIn(dir(), "plink1.9 " TOOL_LIMITS " --bfile made --keep-allele-order --recode A --allow-no-sex --out plink_raw"));
	auto Xa_ours  = splitTable(text("raw"));
	auto Xa_plink = splitTable(readFile(X_dir.path("plink_raw.raw")));
	ASSERT_EQ(Xa_ours.size(), Xa_plink.size());
	for (size_t r = 1; r < Xa_ours.size(); r++) {
		EXPECT_EQ(std::vector<std::string>(Xa_ours[r].begin() + 6, Xa_ours[r].end()),
		          std::vector<std::string>(Xa_plink[r].begin() + 6, Xa_plink[r].end()))
		    << r;
		EXPECT_EQ(Xa_ours[r][1], Xa_plink[r][1]);
	}
}

TEST_F(WriterToolTest, PlinkAcceptsEveryWrittenFileSet) {
	SKIP_WITHOUT("plink1.9");
	auto              X_io  = family();
	const VcfCalls    X_ref = origCalls();
	const std::string S_ref = readFile(X_dir.path("made.fam"));
	for (bool B_split : {false, true}) {
		settingsWith(B_split, false);
		writeAs("a_ped", [&] { exportPED(X_io.get()); });
		writeAs("a_tped", [&] { exportTPED(X_io.get()); });
		writeAs("a_lgen", [&] { exportLGEN(X_io.get()); });
		writeAs("a_bed", [&] { exportBED(X_io.get(), true); });
		std::vector<std::string> Sa_part = B_split ? std::vector<std::string>{".chr1", ".chr3", ".chrX", ".chrUn"}
		                                           : std::vector<std::string>{""};
		VcfCalls X_seen;
		for (const std::string& S_part : Sa_part) {
			const std::string Sa_load[] = {"--file a_ped" + S_part, "--tfile a_tped" + S_part,
			                               "--lfile a_lgen" + S_part, "--bfile a_bed" + S_part};
			for (const std::string& S_load : Sa_load) {
				ASSERT_TRUE(runIn(dir(), "plink1.9 " TOOL_LIMITS " " + S_load +
				                             " --recode vcf --make-bed --allow-no-sex --out back"))
				    << S_load << readFile(X_dir.path("tool.log"));
				VcfCalls X_back = vcfCalls(X_dir.path("back.vcf"));
				EXPECT_EQ(X_back, subset(X_ref, X_back)) << S_load;
				for (const auto& X_v : X_back) X_seen[X_v.first] = X_v.second;
				EXPECT_EQ(famPhenotypes(X_dir.path("back.fam")), famPhenotypes(X_dir.path("made.fam"))) << S_load;
			}
		}
		EXPECT_EQ(X_seen, X_ref) << "split " << B_split;
	}
}

// --- GEN and BGEN ------------------------------------------------------------------------------

// The variant counts of a BGEN header: number of variant blocks (bytes 8-11).
uint32_t bgenVariantCount(const std::string& S_bgen) {
	uint32_t N = 0;
	for (int b = 0; b < 4; b++) N |= (uint32_t)(uint8_t)S_bgen[8 + b] << (8 * b);
	return N;
}

struct OxfordForm {
	const char* S_what;
	const char* S_ext;
	bool        B_compressed;
};
const OxfordForm Xa_OXFORD[] = {{"GEN", "gen", false}, {"BGEN", "bgen", false}, {"BGEN compressed", "bgen", true}};

// plink's loading options of a written file set.
std::string oxfordLoad(const OxfordForm& X, const std::string& S_prefix, bool B_plink2) {
	std::string S_ref = B_plink2 ? " ref-last" : "";
	return std::string(X.S_ext[0] == 'g' ? "--gen " : "--bgen ") + S_prefix + "." + X.S_ext + S_ref + " --sample " +
	       S_prefix + ".sample";
}

class OxfordToolTest : public WriterToolTest {
protected:
	// Writes every Oxford form of the dataset, split or not, and checks the
	// calls and phenotypes that the tool reads back against plink1.9's
	// reading of the original files.
	void checkForms(cIO* X_io, const std::string& S_tool, bool B_indel, std::vector<bool> Ba_split = {false, true}) {
		const VcfCalls    X_ref   = origCalls();
		const std::string S_flags = S_tool == "plink2" ? "" : " --allow-no-sex";
		for (bool B_split : Ba_split) {
			settingsWith(B_split, B_indel);
			for (const OxfordForm& X : Xa_OXFORD) {
				std::string S_prefix = std::string("o_") + X.S_ext + (X.B_compressed ? "z" : "");
				writeAs(S_prefix, [&] {
					if (X.S_ext[0] == 'g')
						exportGEN(X_io);
					else
						exportBGEN(X_io, X.B_compressed);
				});
				std::vector<std::string> Sa_part = B_split ? std::vector<std::string>{".chr1", ".chr3", ".chrX", ".chrUn"}
				                                           : std::vector<std::string>{""};
				VcfCalls X_seen;
				for (const std::string& S_part : Sa_part) {
					std::string S_load = oxfordLoad(X, S_prefix + S_part, S_tool == "plink2");
					std::string S_what = S_tool + " " + X.S_what + S_part + (B_indel ? " indel" : "");
					if (X.S_ext[0] == 'b') {
						// Each file's header counts its own variant blocks.
						std::string S_bgen = readFile(X_dir.path(S_prefix + S_part + ".bgen"));
						size_t      N_expect = !B_split ? 6 : S_part == ".chr1" || S_part == ".chrX" ? 2 : 1;
						EXPECT_EQ(bgenVariantCount(S_bgen), N_expect) << S_what;
					}
					std::string S_export = S_tool == "plink2" ? " --export vcf" : " --recode vcf";
					ASSERT_TRUE(runIn(dir(), S_tool + " " TOOL_LIMITS " " + S_load + S_export + " --make-bed" + S_flags +
					                             " --out back"))
					    << S_what << readFile(X_dir.path("back.log"));
					VcfCalls X_back = vcfCalls(X_dir.path("back.vcf"));
					EXPECT_EQ(X_back, subset(X_ref, X_back)) << S_what;
					for (const auto& X_v : X_back) X_seen[X_v.first] = X_v.second;
					EXPECT_EQ(famPhenotypes(X_dir.path("back.fam")), famPhenotypes(X_dir.path("made.fam"))) << S_what;
				}
				EXPECT_EQ(X_seen, X_ref) << S_tool << " " << X.S_what << " split " << B_split;
			}
		}
	}
	// The family dataset under allele strings, the original files written with them.
	std::unique_ptr<cPlinkIO> indelFamily(const std::string& S_fam) {
		const char* S_bim = "1\tv1\t0.5\t100\tCAT\tA\n1\tv2\t0\t200\tG\tTTG\n3\tv3\t1.25\t300\tT\tCA\n"
		                    "23\tx1\t0\t400\tA\tGGGG\n23\tx2\t0\t500\tC\tT\n0\tu1\t0\t600\tGA\tA\n";
		auto X_io = loadMade(writerGenotypes(), 6, S_BIM, S_fam);
		writeFile(X_dir.path("made.bim"), S_bim);
		auto Sa_bim = splitTable(S_bim);
		for (size_t v = 0; v < X_io->Xa_vrt.size(); v++) {
			VariantRecord& X_v = X_io->Xa_vrt[v];
			X_v.S_al1          = dupText(Sa_bim[v][5].c_str());
			X_v.S_al2          = dupText(Sa_bim[v][4].c_str());
		}
		return X_io;
	}
};

// The family without a missing phenotype: plink2 of this release cannot
// read "NA" in a SAMPLE file.
const char* const S_FAM_FULL_PHENO =
	"F1 f 0 0 1 1\nF1 m 0 0 2 2\nF1 c1 f m 1 2\nF1 c2 f m 2 1\nF2 a 0 0 1 1\nF2 b 0 0 0 2\n";

TEST_F(OxfordToolTest, Plink19ReadsTheCallsAndPhenotypes) {
	SKIP_WITHOUT("plink1.9");
	auto X_io = family();
	checkForms(X_io.get(), "plink1.9", false);
}

TEST_F(OxfordToolTest, Plink2ReadsTheCallsAndPhenotypes) {
	SKIP_WITHOUT("plink2");
	SKIP_WITHOUT("plink1.9");
	auto X_io = loadMade(writerGenotypes(), 6, S_BIM, S_FAM_FULL_PHENO);
	checkForms(X_io.get(), "plink2", false);
}

TEST_F(OxfordToolTest, IndelFormReadsBack) {
	SKIP_WITHOUT("plink2");
	SKIP_WITHOUT("plink1.9");
	auto X_io = indelFamily(S_FAM_FULL_PHENO);
	checkForms(X_io.get(), "plink2", true, {false});
	checkForms(X_io.get(), "plink1.9", true, {true});
}

// Indels, an MNP and SNVs of the six samples of S_FAM_FULL_PHENO, some with
// the ALT allele the more frequent one: plink1.9 writes the minor allele to
// BIM column 5, whose copies the BED codes count.
const char* const S_INDEL_VCF =
	"##fileformat=VCFv4.2\n##contig=<ID=1>\n##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
	"#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tf\tm\tc1\tc2\ta\tb\n"
	"1\t100\tdel1\tAT\tA\t.\t.\t.\tGT\t0/0\t0/1\t1/1\t0/0\t0/1\t0/0\n"
	"1\t200\tins1\tC\tCGG\t.\t.\t.\tGT\t0/1\t0/0\t0/0\t1/1\t./.\t0/0\n"
	"1\t300\tsnv1\tG\tT\t.\t.\t.\tGT\t0/1\t1/1\t0/0\t0/1\t1/1\t1/1\n"
	"1\t400\tmnp1\tAC\tGT\t.\t.\t.\tGT\t0/1\t0/1\t./.\t1/1\t0/0\t0/0\n"
	"1\t500\tdel2\tCTT\tC\t.\t.\t.\tGT\t1/1\t1/1\t0/1\t1/1\t1/1\t0/1\n"
	"1\t600\tins2\tT\tTAAAC\t.\t.\t.\tGT\t1/1\t0/1\t1/1\t1/1\t./.\t1/1\n";

// A BED with indels that plink1.9 made from a VCF, read under --indel: every
// writer's files read back in plink1.9 (and the BED, VCF and Oxford forms in
// plink2) with the calls plink1.9 reads from the original BED.
TEST_F(OxfordToolTest, PlinkIndelBedReadsBackFromEveryWriter) {
	SKIP_WITHOUT("plink1.9");
	SKIP_WITHOUT("plink2");
	writeFile(X_dir.path("i.vcf"), S_INDEL_VCF);
	ASSERT_TRUE(runIn(dir(), "plink1.9 " TOOL_LIMITS " --vcf i.vcf --make-bed --out made"));
	writeFile(X_dir.path("made.fam"), S_FAM_FULL_PHENO);
	OPT.B_indel = 1;
	auto           X_io  = readBack(X_dir.path("made.bed"), cPlinkIO::PLINK_BED);
	const VcfCalls X_ref = origCalls();
	ASSERT_EQ(X_ref.size(), 6u);
	settingsWith(false, true);
	writeAs("a_ped", [&] { exportPED(X_io.get()); });
	writeAs("a_tped", [&] { exportTPED(X_io.get()); });
	writeAs("a_lgen", [&] { exportLGEN(X_io.get()); });
	writeAs("a_bed", [&] { exportBED(X_io.get(), true); });
	writeAs("a_vcf", [&] { exportVCF(X_io.get(), false); });
	const std::string Sa_load[] = {"plink1.9 --file a_ped",  "plink1.9 --tfile a_tped", "plink1.9 --lfile a_lgen",
	                               "plink1.9 --bfile a_bed", "plink1.9 --vcf a_vcf.vcf", "plink2 --bfile a_bed",
	                               "plink2 --vcf a_vcf.vcf"};
	for (const std::string& S_load : Sa_load) {
		bool        B_plink2 = S_load.compare(0, 6, "plink2") == 0;
		std::string S_tail   = B_plink2 ? " --export vcf --out back" : " --recode vcf --allow-no-sex --out back";
		std::string S_tool   = S_load.substr(0, S_load.find(' '));
		ASSERT_TRUE(runIn(dir(), S_tool + " " TOOL_LIMITS + S_load.substr(S_tool.size()) + S_tail))
		    << S_load << readFile(X_dir.path("tool.log"));
		EXPECT_EQ(vcfCalls(X_dir.path("back.vcf")), X_ref) << S_load;
	}
	checkForms(X_io.get(), "plink2", true, {false});
	checkForms(X_io.get(), "plink1.9", true, {false});
}

// The rows of a VCF without its header lines.
std::vector<std::string> vcfRows(const std::string& S_path) {
	std::vector<std::string> Sa;
	for (const std::string& S_line : lines(readFile(S_path)))
		if (!S_line.empty() && S_line[0] != '#') Sa.push_back(S_line);
	return Sa;
}

// Long texts in BGEN: a name of 16,000 characters (the longest variant name
// plink2 takes) and an allele of 70,000 read back as the same rows as the
// dataset with short texts, once the texts are put back.
TEST_F(OxfordToolTest, Plink2ReadsLongNamesAndAlleles) {
	SKIP_WITHOUT("plink2");
	auto X_io = indelFamily(S_FAM_FULL_PHENO);
	settingsWith(false, true);
	VariantRecord&    X_v       = X_io->Xa_vrt[0];
	const std::string S_name    = X_v.S_name, S_allele = X_v.S_al1;
	const std::string S_longName = S_name + std::string(16000 - S_name.size(), 'r');
	const std::string S_longAllele(70000, 'A');
	writeAs("short", [&] { exportBGEN(X_io.get(), false); });
	delete[] X_v.S_name;
	delete[] X_v.S_al1;
	X_v.S_name = dupText(S_longName.c_str());
	X_v.S_al1  = dupText(S_longAllele.c_str());
	writeAs("long", [&] { exportBGEN(X_io.get(), true); });
	for (const char* S_set : {"short", "long"}) {
		ASSERT_TRUE(runIn(dir(), std::string("plink2 " TOOL_LIMITS " --bgen ") + S_set + ".bgen ref-last --sample " +
		                             S_set + ".sample --export vcf --out " + S_set + "_back"))
		    << readFile(X_dir.path(std::string(S_set) + "_back.log"));
	}
	std::vector<std::string> Sa_short = vcfRows(X_dir.path("short_back.vcf")), Sa_long = vcfRows(X_dir.path("long_back.vcf"));
	ASSERT_EQ(Sa_long.size(), Sa_short.size());
	ASSERT_EQ(Sa_long.size(), 6u);
	std::vector<std::string> Sa_field = fields(Sa_long[0], '\t');
	EXPECT_EQ(Sa_field[2], S_longName);
	EXPECT_TRUE(Sa_field[3] == S_longAllele || Sa_field[4] == S_longAllele);
	for (int k = 2; k <= 4; k++) {
		if (Sa_field[k] == S_longName) Sa_field[k] = S_name;
		if (Sa_field[k] == S_longAllele) Sa_field[k] = S_allele;
	}
	std::string S_row = Sa_field[0];
	for (size_t k = 1; k < Sa_field.size(); k++) S_row += "\t" + Sa_field[k];
	Sa_long[0] = S_row;
	EXPECT_EQ(Sa_long, Sa_short);
}

// --- Beagle -----------------------------------------------------------------------------------

// The "M" lines of Beagle files, name to genotype pairs (alleles sorted).
std::map<std::string, std::vector<std::string>> beagleMarkers(const std::string& S_text) {
	std::map<std::string, std::vector<std::string>> Xm;
	for (const auto& Sa : splitTable(S_text)) {
		if (Sa[0] != "M") continue;
		std::vector<std::string> Sa_pair;
		for (size_t k = 2; k + 1 < Sa.size(); k += 2)
			Sa_pair.push_back(Sa[k] < Sa[k + 1] ? Sa[k] + Sa[k + 1] : Sa[k + 1] + Sa[k]);
		Xm[Sa[1]] = Sa_pair;
	}
	return Xm;
}

TEST_F(WriterToolTest, BeagleMarkersEqualPlinkRecodeBeagle) {
	SKIP_WITHOUT("plink1.9");
	auto X_io = family();
	exportBeagle(X_io.get());
	ASSERT_TRUE(runIn(dir(), "plink1.9 " TOOL_LIMITS " --bfile made --recode beagle --allow-no-sex --out plink_bgl"));
	auto Xm_ours = beagleMarkers(text("bgl"));
	// plink writes one file pair per autosome or unplaced set, and leaves X out.
	std::map<std::string, std::vector<std::string>> Xm_plink;
	std::map<std::string, std::vector<std::string>> Xm_plinkMarker;
	for (const char* S_chr : {"0", "1", "3"}) {
		std::string S_base = X_dir.path(std::string("plink_bgl.chr-") + S_chr);
		for (const auto& X : beagleMarkers(readFile(S_base + ".dat"))) Xm_plink.insert(X);
		for (const auto& Sa : splitTable(readFile(S_base + ".map"))) Xm_plinkMarker[Sa[0]] = Sa;
	}
	ASSERT_EQ(Xm_plink.size(), 4u);
	for (const auto& X : Xm_plink) EXPECT_EQ(Xm_ours.at(X.first), X.second) << X.first;
	// MARKERS: name and position, the two alleles in either order.
	for (const auto& Sa : splitTable(text("markers"))) {
		if (!Xm_plinkMarker.count(Sa[0])) continue;
		const auto& Sa_p = Xm_plinkMarker.at(Sa[0]);
		EXPECT_EQ(Sa[1], Sa_p[1]);
		EXPECT_EQ(std::set<std::string>({Sa[2], Sa[3]}), std::set<std::string>({Sa_p[2], Sa_p[3]})) << Sa[0];
	}
}

} // namespace

}  // namespace TESSIR_TEST_FILE
#undef TOOL_LIMITS
