// Every whole-dataset writer (and the VCF writer) on a dataset without
// samples and on one without variants: each writes its files sound, the
// lines and bytes of what is there and nothing of what is not.  Run in the
// sanitizer build too, where an access into an empty row or block shows.
#include "io/vcf_writer.h"
#include "test_dataset_writer_fixture.h"
#include "test_tool_runner.h"

namespace TESSIR_TEST_FILE {

using namespace writertest;

namespace {

class EmptyWriterTest : public WriterTest {
protected:
	// Runs every writer, each under its own prefix; under B_split too.
	void writeEvery(cIO* X_io, bool B_split) {
		DatasetWriterSettings X;
		X.B_split = B_split;
		settings(X);
		writeAs("ped", [&] { exportPED(X_io); });
		writeAs("tped", [&] { exportTPED(X_io); });
		writeAs("lgen", [&] { exportLGEN(X_io); });
		writeAs("bedv", [&] { exportBED(X_io, true); });
		writeAs("beds", [&] { exportBED(X_io, false); });
		for (int N_mode = 0; N_mode < 4; N_mode++)
			writeAs("raw" + std::to_string(N_mode), [&] { exportRAW(X_io, N_mode); });
		writeAs("gen", [&] { exportGEN(X_io); });
		writeAs("bgen", [&] { exportBGEN(X_io, false); });
		writeAs("bgenz", [&] { exportBGEN(X_io, true); });
		writeAs("bgl", [&] { exportBeagle(X_io); });
		writeAs("merlin", [&] { exportMerlin(X_io); });
		writeAs("vcf", [&] { exportVCF(X_io, false); });
	}
	template <class F>
	void writeAs(const std::string& S_prefix, F F_write) {
		X_settings.outputPrefix(X_dir.path(S_prefix));
		testing::internal::CaptureStderr();
		F_write();
		testing::internal::GetCapturedStderr();
		X_settings.outputPrefix(X_dir.path("res"));
	}
	std::string file(const std::string& S_name) const { return readFile(X_dir.path(S_name)); }
};

TEST_F(EmptyWriterTest, NoSamplesWritesTheVariantFilesAndEmptySampleFiles) {
	auto X_io = noSamples();
	ASSERT_EQ(X_io->Xa_sample.size(), 0u);
	ASSERT_EQ(X_io->Xa_vrt.size(), 2u);
	writeEvery(X_io.get(), false);
	const std::string S_map = "1 v1 0 100\n2 v2 0 200\n";
	EXPECT_EQ(file("ped.ped"), "");
	EXPECT_EQ(file("ped.map"), S_map);
	EXPECT_EQ(file("tped.tped"), "1\tv1\t0\t100\n2\tv2\t0\t200\n");
	EXPECT_EQ(file("tped.tfam"), "");
	EXPECT_EQ(file("lgen.lgen"), "");
	EXPECT_EQ(file("lgen.map"), S_map);
	EXPECT_EQ(file("lgen.fam"), "");
	// Header and mode byte; every block of zero samples has zero bytes.
	EXPECT_EQ(file("bedv.bed"), std::string("\x6c\x1b\x01", 3));
	EXPECT_EQ(file("beds.bed"), std::string("\x6c\x1b\x00", 3));
	EXPECT_EQ(file("bedv.fam"), "");
	EXPECT_EQ(file("bedv.bim"), "1 v1 0 100 G A\n2 v2 0 200 T C\n");
	EXPECT_EQ(file("raw0.raw"), "FID IID PAT MAT SEX PHENOTYPE v1 v2\n");
	EXPECT_EQ(file("raw1.raw"), "FID IID PAT MAT SEX PHENOTYPE v1 v2\n");
	EXPECT_EQ(file("raw3.raw"), "v1\tv2\tClass\n");
	EXPECT_EQ(file("gen.gen"), "0 v1 100 A G\n0 v2 200 C T\n");
	EXPECT_EQ(lines(file("gen.sample")), (std::vector<std::string>{"ID_1 ID_2 missing sex PHENOTYPE", "0 0 0 D B"}));
	// The BGEN header counts 2 blocks of 0 samples; each block is its fields
	// and no probability (uncompressed) or the compressed empty data.
	std::string S_bgen = file("bgen.bgen"), S_zip = file("bgenz.bgen");
	EXPECT_EQ(le32(S_bgen, 8), 2u);
	EXPECT_EQ(le32(S_bgen, 12), 0u);
	const size_t N_block = 4 + 10 + 4 + 3 + 4 + 5 + 5;
	EXPECT_EQ(S_bgen.size(), 24 + 2 * N_block);
	EXPECT_EQ(le32(S_zip, 24 + N_block), S_zip.size() / 2 - 12 - N_block - 4);
	EXPECT_EQ(lines(file("bgl.bgl")), (std::vector<std::string>{"I id", "A phenotype", "M v1", "M v2"}));
	EXPECT_EQ(file("bgl.markers"), "v1 100 A G\nv2 200 C T\n");
	EXPECT_EQ(file("merlin.ped"), "");
	EXPECT_EQ(file("merlin.map"), "CHROMOSOME\tMARKER\tPOSITION\n1\tv1\t100\n2\tv2\t200\n");
	std::vector<std::string> Sa_vcf = lines(file("vcf.vcf"));
	ASSERT_GE(Sa_vcf.size(), 3u);
	// No FORMAT column and no FORMAT key without samples.
	EXPECT_EQ(Sa_vcf[Sa_vcf.size() - 3], "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO");
	EXPECT_EQ(Sa_vcf[Sa_vcf.size() - 2], "1\t100\tv1\tA\tG\t.\tPASS\t.");
	EXPECT_EQ(Sa_vcf[Sa_vcf.size() - 1], "2\t200\tv2\tC\tT\t.\tPASS\t.");
	SKIP_WITHOUT("bcftools");
	// bcftools reads the sites-only file and writes its rows back unchanged.
	EXPECT_TRUE(tooltest::runIn(X_dir.path(""), "bcftools view -H -O v -o rows.txt vcf.vcf")) << file("tool.log");
	EXPECT_EQ(lines(file("rows.txt")), std::vector<std::string>(Sa_vcf.end() - 2, Sa_vcf.end()));
}

TEST_F(EmptyWriterTest, NoVariantsWritesTheSampleFilesAndEmptyVariantFiles) {
	auto X_io = noVariants();
	ASSERT_EQ(X_io->Xa_sample.size(), 6u);
	writeEvery(X_io.get(), false);
	// The pedigree columns and phenotype of each sample (an unknown sex is -9).
	const std::vector<std::string> Sa_fam = {"F1 f 0 0 1 1",    "F1 m 0 0 2 2",  "F1 c1 f m 1 2",
	                                         "F1 c2 f m 2 -9", "F2 a 0 0 1 1", "F2 b 0 0 -9 2"};
	std::vector<std::string> Sa_ped = lines(file("ped.ped"));
	EXPECT_EQ(Sa_ped, Sa_fam);
	EXPECT_EQ(file("ped.map"), "");
	EXPECT_EQ(file("tped.tped"), "");
	EXPECT_EQ(lines(file("tped.tfam")), Sa_fam);
	EXPECT_EQ(file("lgen.lgen"), "");
	EXPECT_EQ(lines(file("lgen.fam")), Sa_fam);
	EXPECT_EQ(file("bedv.bed"), std::string("\x6c\x1b\x01", 3));
	// Sample-major: one block of zero variants (zero bytes) per sample.
	EXPECT_EQ(file("beds.bed"), std::string("\x6c\x1b\x00", 3));
	EXPECT_EQ(file("bedv.bim"), "");
	EXPECT_EQ(lines(file("bedv.fam")), Sa_fam);
	std::vector<std::string> Sa_raw = lines(file("raw0.raw"));
	ASSERT_EQ(Sa_raw.size(), 7u);
	EXPECT_EQ(Sa_raw[0], "FID IID PAT MAT SEX PHENOTYPE");
	for (size_t j = 0; j < 6; j++) EXPECT_EQ(Sa_raw[j + 1], Sa_fam[j]);
	// MDR: the samples with a phenotype, each only its class.
	EXPECT_EQ(lines(file("raw3.raw")), (std::vector<std::string>{"Class", "0", "1", "1", "0", "1"}));
	EXPECT_EQ(file("gen.gen"), "");
	EXPECT_EQ(lines(file("gen.sample")).size(), 8u);
	std::string S_bgen = file("bgen.bgen");
	EXPECT_EQ(S_bgen.size(), 24u);
	EXPECT_EQ(le32(S_bgen, 8), 0u);
	EXPECT_EQ(le32(S_bgen, 12), 6u);
	EXPECT_EQ(file("bgenz.bgen").size(), 24u);
	EXPECT_EQ(lines(file("bgl.bgl")).size(), 2u);
	EXPECT_EQ(file("bgl.markers"), "");
	EXPECT_EQ(lines(file("merlin.ped")).size(), 6u);
	EXPECT_EQ(file("merlin.map"), "CHROMOSOME\tMARKER\tPOSITION\n");
	std::vector<std::string> Sa_vcf = lines(file("vcf.vcf"));
	ASSERT_FALSE(Sa_vcf.empty());
	EXPECT_EQ(Sa_vcf.back().substr(0, 6), "#CHROM");
	SKIP_WITHOUT("bcftools");
	// bcftools parses it and writes the same column line back.
	EXPECT_TRUE(tooltest::runIn(X_dir.path(""), "bcftools view -O v -o back.vcf vcf.vcf")) << file("tool.log");
	std::vector<std::string> Sa_back = lines(file("back.vcf"));
	ASSERT_FALSE(Sa_back.empty());
	EXPECT_EQ(Sa_back.back(), Sa_vcf.back());
}

// Under the split no chromosome holds a variant of the dataset without
// variants, and the one without samples still writes each chromosome's files.
TEST_F(EmptyWriterTest, SplitFormsOfBothEmptyDatasets) {
	auto X_empty = noVariants();
	writeEvery(X_empty.get(), true);
	EXPECT_FALSE(fs::exists(X_dir.path("ped.chr1.ped")));
	EXPECT_FALSE(fs::exists(X_dir.path("bgen.chrUn.bgen")));
	auto X_none = noSamples();
	writeEvery(X_none.get(), true);
	EXPECT_EQ(file("bedv.chr1.bim"), "1 v1 0 100 G A\n");
	EXPECT_EQ(file("bedv.chr2.bed"), std::string("\x6c\x1b\x01", 3));
	EXPECT_EQ(file("ped.chr2.map"), "2 v2 0 200\n");
	EXPECT_EQ(file("raw0.chr2.raw"), "FID IID PAT MAT SEX PHENOTYPE v2\n");
}

} // namespace

}  // namespace TESSIR_TEST_FILE
