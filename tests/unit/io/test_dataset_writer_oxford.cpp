// The GEN, BGEN, Beagle and Merlin writers: exact lines and bytes of small
// cases (the Merlin files checked by hand: no Merlin reader is packaged).
#include <zlib.h>

#include "test_dataset_writer_fixture.h"

namespace TESSIR_TEST_FILE {

using namespace writertest;
using ::testing::ExitedWithCode;

namespace {

// Three samples of one variant with alleles A and G: genotypes 0, 2, missing.
class OxfordTest : public WriterTest {
protected:
	std::unique_ptr<cPlinkIO> three() {
		return loadMade({{0, 2, -9}, {1, 1, 1}}, 3, "1\trs1\t0\t10\tG\tA\n2\trs22\t0\t20\tC\tT\n",
		                "F a 0 0 1 2\nF b 0 0 2 1\nF c 0 0 0 -9\n");
	}
};


// Replaces an owned text of a variant record.
void setText(char*& S_field, const std::string& S_text) {
	delete[] S_field;
	S_field = dupText(S_text.c_str());
}

TEST_F(OxfordTest, GenLinesAndSampleFile) {
	auto X_io = three();
	setPhenotypes(*X_io, {{1, 0, -9}, {1.5, -9, 2}}, {"aff", "height"});
	X_io->Ba_contPheno[1] = 1;
	setCovariates(*X_io, {{0.25, -9, 3}, {1, 2, 3}}, {"age", "pc1"});
	exportGEN(X_io.get());
	EXPECT_EQ(text("gen"), "0 rs1 10 A G 1 0 0 0 0 1 0 0 0\n0 rs22 20 T C 0 1 0 0 1 0 0 1 0\n");
	// Binary 1/0/NA, NA for any missing value, 0 for an unknown sex.
	EXPECT_EQ(text("sample"), "ID_1 ID_2 missing sex aff height age pc1\n0 0 0 D B P C C\n"
	                          "F a 0 1 1 1.5 0.25 1\nF b 0 2 0 NA NA 2\nF c 0 0 NA 2 3 3\n");
	exportBGEN(X_io.get(), false);
	EXPECT_EQ(text("sample"), "ID_1 ID_2 missing aff height age pc1\n0 0 0 B P C C\n"
	                          "F a 0 1 1.5 0.25 1\nF b 0 0 NA NA 2\nF c 0 NA 2 3 3\n");
}

TEST_F(OxfordTest, GenAllelesWhenOneIsAbsent) {
	auto X_io = three();
	X_io->Xa_vrt[0].C_al2 = 0;
	exportGEN(X_io.get());
	EXPECT_EQ(output("gen")[0].substr(0, 12), "0 rs1 10 A A");
	DatasetWriterSettings X;
	X.B_indel = true;
	settings(X);
	X_io->Xa_vrt[0].S_al1 = dupText("AT");
	X_io->Xa_vrt[1].S_al1 = dupText("C");
	X_io->Xa_vrt[1].S_al2 = dupText("CTT");
	exportGEN(X_io.get());
	EXPECT_EQ(output("gen")[0].substr(0, 16), "0 rs1 10 AT <NA>");
	EXPECT_EQ(output("gen")[1].substr(0, 16), "0 rs22 20 C CTT ");
}

// Layout 1: the header, then per variant N, three 2-byte-length texts,
// the position, two 4-byte-length alleles and three 16-bit values per sample.
TEST_F(OxfordTest, BgenBytesOfTheUncompressedForm) {
	auto X_io = three();
	exportBGEN(X_io.get(), false);
	std::string S = text("bgen");
	const size_t N = 3;
	EXPECT_EQ(le32(S, 0), 20u);
	EXPECT_EQ(le32(S, 4), 20u);
	EXPECT_EQ(le32(S, 8), 2u);
	EXPECT_EQ(le32(S, 12), 3u);
	EXPECT_EQ(le32(S, 16), 0u);
	EXPECT_EQ(le32(S, 20), 4u);
	size_t p = 24;
	EXPECT_EQ(le32(S, p), N);
	EXPECT_EQ(le16(S, p + 4), 8u);
	EXPECT_EQ(S.substr(p + 6, 8), "VARIANT1");
	EXPECT_EQ(le16(S, p + 14), 3u);
	EXPECT_EQ(S.substr(p + 16, 3), "rs1");
	EXPECT_EQ(le16(S, p + 19), 1u);
	EXPECT_EQ(S.substr(p + 21, 1), "1");
	EXPECT_EQ(le32(S, p + 22), 10u);
	EXPECT_EQ(le32(S, p + 26), 1u);
	EXPECT_EQ(S.substr(p + 30, 1), "A");
	EXPECT_EQ(le32(S, p + 31), 1u);
	EXPECT_EQ(S.substr(p + 35, 1), "G");
	const uint32_t Na_prob[9] = {32768, 0, 0, 0, 0, 32768, 0, 0, 0};
	for (int k = 0; k < 9; k++) EXPECT_EQ(le16(S, p + 36 + 2 * k), Na_prob[k]) << k;
	// Per variant: 4 + (2 + 8) + (2 + name) + (2 + 1) + 4 + (4 + 1) + (4 + 1) + 6N bytes.
	size_t N_first = 4 + 10 + 5 + 3 + 4 + 5 + 5 + 6 * N, N_second = 4 + 10 + 6 + 3 + 4 + 5 + 5 + 6 * N;
	EXPECT_EQ(S.size(), 24 + N_first + N_second);
	EXPECT_EQ(S.substr(24 + N_first + 6, 8), "VARIANT2");
}

TEST_F(OxfordTest, BgenCompressedProbabilitiesInflateToTheUncompressedOnes) {
	auto X_io = three();
	exportBGEN(X_io.get(), false);
	std::string S_plain = text("bgen");
	exportBGEN(X_io.get(), true);
	std::string S_zip = text("bgen");
	EXPECT_EQ(le32(S_zip, 20), 5u);
	// The identifying fields are the same; the probabilities follow their length.
	size_t      N_head = 4 + 10 + 5 + 3 + 4 + 5 + 5;
	EXPECT_EQ(S_zip.substr(24, N_head), S_plain.substr(24, N_head));
	uint32_t    N_len = le32(S_zip, 24 + N_head);
	std::string S_out(18, '\0');
	uLongf      N_out = 18;
	ASSERT_EQ(uncompress((Bytef*)&S_out[0], &N_out, (const Bytef*)S_zip.data() + 24 + N_head + 4, N_len), Z_OK);
	EXPECT_EQ(N_out, 18u);
	EXPECT_EQ(S_out, S_plain.substr(24 + N_head, 18));
}

// The name and chromosome fields carry a 16-bit length, the alleles a 32-bit
// one: a name of 65,535 characters fills its field, one more is refused with
// the variant named before any file exists; alleles far longer are written.
TEST_F(OxfordTest, BgenTextsAtTheEdgeOfTheirLengthFields) {
	auto X_io = three();
	setText(X_io->Xa_vrt[0].S_name, std::string(65535, 'r'));
	exportBGEN(X_io.get(), false);
	std::string S = text("bgen");
	size_t      p = 24 + 4 + 10;
	EXPECT_EQ(le16(S, p), 65535u);
	EXPECT_EQ(S.substr(p + 2, 65535), std::string(65535, 'r'));
	EXPECT_EQ(le16(S, p + 2 + 65535), 1u);
	EXPECT_EQ(S.substr(p + 4 + 65535, 1), "1");
	EXPECT_EQ(le32(S, p + 5 + 65535), 10u);
	EXPECT_EQ(S.size(), 24 + (4 + 10 + 2 + 65535 + 3 + 4 + 5 + 5 + 18) + (4 + 10 + 6 + 3 + 4 + 5 + 5 + 18));

	DatasetWriterSettings X_indel;
	X_indel.B_indel = true;
	settings(X_indel);
	setText(X_io->Xa_vrt[0].S_al1, std::string(70000, 'A'));
	setText(X_io->Xa_vrt[0].S_al2, "G");
	exportBGEN(X_io.get(), false);
	S = text("bgen");
	p += 2 + 65535 + 3 + 4;
	EXPECT_EQ(le32(S, p), 70000u);
	EXPECT_EQ(S.substr(p + 4, 70000), std::string(70000, 'A'));
	EXPECT_EQ(le32(S, p + 4 + 70000), 1u);
	EXPECT_EQ(S.substr(p + 8 + 70000, 1), "G");

	settings(DatasetWriterSettings());
	X_settings.outputPrefix(X_dir.path("long"));
	for (size_t N_len : {65536, 70000}) {
		setText(X_io->Xa_vrt[1].S_name, "rs22" + std::string(N_len - 4, 'x'));
		std::string S_regex = "Variant \\[rs22x{36}\\.\\.\\.\\(" + std::to_string(N_len) +
		                      " characters\\)\\] at 2:20 cannot be exported to BGEN: its name has " +
		                      std::to_string(N_len) + " characters, more than the 65535";
		EXPECT_EXIT(exportBGEN(X_io.get(), false), ExitedWithCode(1), S_regex);
	}
	EXPECT_FALSE(fs::exists(X_dir.path("long.bgen")));
	EXPECT_FALSE(fs::exists(X_dir.path("long.sample")));
}

TEST_F(OxfordTest, InvalidCodeGivesAllZeroProbabilities) {
	auto X_io = three();
	X_io->Na_data[0][0] = 7;
	exportGEN(X_io.get());
	EXPECT_EQ(output("gen")[0], "0 rs1 10 A G 0 0 0 0 0 1 0 0 0");
}

TEST_F(OxfordTest, BeagleFiles) {
	auto X_io = three();
	exportBeagle(X_io.get());
	// Two columns per sample in every line; heterozygotes allele 1 first.
	EXPECT_EQ(text("bgl"), "I id a a b b c c\nA phenotype 2 2 1 1 -9 -9\nM rs1 A A G G 0 0\nM rs22 T C T C T C\n");
	EXPECT_EQ(text("markers"), "rs1 10 A G\nrs22 20 T C\n");
	X_io->Na_data[1][1] = 4;
	EXPECT_EXIT(exportBeagle(X_io.get()), ExitedWithCode(1),
	            "Genotype data of \\[rs22\\] for sample \\[F:b\\] have invalid value \\[4\\]");
}

TEST_F(OxfordTest, MerlinFiles) {
	DatasetWriterSettings X;
	X.B_split = true;
	settings(X);
	auto X_io = three();
	setPhenotypes(*X_io, {{1, 0, -9}, {1.5, -9, 2}}, {"aff", "height"});
	X_io->Ba_contPheno[1] = 1;
	setCovariates(*X_io, {{0.25, -9, 3}}, {"age"});
	exportMerlin(X_io.get());
	// One file set per chromosome; the sample columns in each.
	EXPECT_EQ(text("chr1.dat"), "A\taff\nT\theight\nC\tage\nM\trs1\n");
	EXPECT_EQ(text("chr2.dat"), "A\taff\nT\theight\nC\tage\nM\trs22\n");
	EXPECT_EQ(text("chr1.map"), "CHROMOSOME\tMARKER\tPOSITION\n1\trs1\t10\n");
	EXPECT_EQ(text("chr2.map"), "CHROMOSOME\tMARKER\tPOSITION\n2\trs22\t20\n");
	EXPECT_EQ(text("chr1.ped"), "F a 0 0 1 2 1.5 0.25  A A\nF b 0 0 2 1 -9 -9  G G\nF c 0 0 -9 -9 2 3  0 0");
	// Heterozygotes allele 2 first, no line feed after the last sample.
	EXPECT_EQ(text("chr2.ped"), "F a 0 0 1 2 1.5 0.25  C T\nF b 0 0 2 1 -9 -9  C T\nF c 0 0 -9 -9 2 3  C T");
	EXPECT_FALSE(exists("ped"));
}

TEST_F(OxfordTest, MerlinUnplacedVariantsTakeCodeZero) {
	auto X_io = family();
	exportMerlin(X_io.get());
	EXPECT_EQ(output("map").back(), "0\tu1\t600");
	EXPECT_EQ(output("map")[4], "23\tx1\t400");
}

TEST_F(OxfordTest, GeneticModelCodes) {
	EXPECT_EQ(_getModel("additive"), 0);
	EXPECT_EQ(_getModel("DOMINANT"), 1);
	EXPECT_EQ(_getModel("Recessive"), 2);
	EXPECT_EQ(_getModel("multiplicative"), 3);
	EXPECT_EXIT(_getModel("codominant"), ExitedWithCode(1), "Genetic model \\[codominant\\] is incorrect!");
}

} // namespace

}  // namespace TESSIR_TEST_FILE
