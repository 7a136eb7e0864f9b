// The per-gene BED export: one BED, FAM and BIM set per gene, named by the
// gene loop's file stems, each reading back to the gene's variants.
#include "analyses/family/gene_bed_export.h"
#include "analyses/genetest/gene_loop.h"
#include "io/dataset_writer.h"
#include "../io/test_dataset_writer_fixture.h"

namespace TESSIR_TEST_FILE {

using namespace writertest;
using ::testing::ExitedWithCode;

namespace {

TEST_F(WriterTest, GeneBedSetsReadBackToTheirVariants) {
	auto X_io = family();
	const DatasetView X_orig = viewOf(*X_io);
	// A gene name that would leave the output folder, and a plain one.
	GeneDefMap Xm_gene = {{"../up/GENE", {0, 2, 5}}, {"BRCA", {3, 4}}};
	testing::internal::CaptureStderr();
	exportBEDgene(X_io.get(), true, Xm_gene);
	std::string S_log = testing::internal::GetCapturedStderr();
	std::string S_res = X_dir.path("res");
	EXPECT_NE(S_log.find("Final dataset is exported with [" + S_res + ".***.bed] [" + S_res + ".***.fam] [" + S_res +
	                     ".***.bim] by gene definition"),
	          std::string::npos);
	EXPECT_NE(S_log.find("[2/2] genes written..."), std::string::npos);

	std::vector<std::string> Sa_name;
	for (const auto& X : Xm_gene) Sa_name.push_back(X.first);
	std::vector<std::string> Sa_stem = geneFileStems(Sa_name, geneBedStemLimit(S_res));
	EXPECT_EQ(Sa_stem[1], "BRCA");
	EXPECT_EQ(Sa_stem[0].find('/'), std::string::npos);
	size_t k = 0;
	for (const auto& X_gene : Xm_gene) {
		std::string S_bed = X_dir.path("res." + Sa_stem[k++] + ".bed");
		ASSERT_TRUE(fs::exists(S_bed)) << S_bed;
		auto        X_back = readBack(S_bed, cPlinkIO::PLINK_BED);
		DatasetView X_view = viewOf(*X_back);
		std::vector<std::string> Sa_vrt;
		for (uint32_t v : X_gene.second) Sa_vrt.push_back(X_orig.Sa_variant[v]);
		EXPECT_EQ(X_view.Sa_variant, Sa_vrt) << X_gene.first;
		EXPECT_EQ(X_view.Sa_sample, X_orig.Sa_sample);
		EXPECT_EQ(X_view.Sa_founder, X_orig.Sa_founder);
		EXPECT_EQ(X_view.Ra_pheno, X_orig.Ra_pheno);
		for (size_t j = 0; j < X_orig.Sa_sample.size(); j++)
			for (size_t i = 0; i < X_gene.second.size(); i++)
				EXPECT_EQ(X_view.Xa_letters[j][i], X_orig.Xa_letters[j][X_gene.second[i]]);
	}
	// Nothing was written outside the output folder.
	EXPECT_FALSE(fs::exists(X_dir.path("up")));
	EXPECT_FALSE(fs::exists(X_dir.path("res.../up/GENE.bed")));
}

TEST_F(WriterTest, GeneBedStemsStayWithinTheFileNameLimit) {
	auto       X_io = family();
	GeneDefMap Xm_gene = {{std::string(400, 'G'), {0}}};
	exportBEDgene(X_io.get(), true, Xm_gene);
	size_t N_found = 0;
	for (const auto& X_entry : fs::directory_iterator(X_dir.path(""))) {
		std::string S_name = X_entry.path().filename().string();
		if (S_name.size() > 4 && S_name.substr(S_name.size() - 4) == ".bed" && S_name.rfind("res.G", 0) == 0) {
			EXPECT_LE(S_name.size(), 255u);
			N_found++;
		}
	}
	EXPECT_EQ(N_found, 1u);
}

TEST_F(WriterTest, GeneBedSampleMajorAndBadCodesHalt) {
	auto       X_io = family();
	GeneDefMap Xm_gene = {{"A", {0, 1}}};
	EXPECT_EXIT(exportBEDgene(X_io.get(), false, Xm_gene), ExitedWithCode(1), "Still not supported");
	X_io->Na_data[2][1] = 6;
	EXPECT_EXIT(exportBEDgene(X_io.get(), true, Xm_gene), ExitedWithCode(1), "Invalid genotype found");
	X_io->Na_data[2][1] = 0;
}

// Without samples each gene's BED is its three header bytes and its BIM
// lists the gene's variants; without variants a gene of no variant gets the
// header bytes, an empty BIM and every sample in its FAM.
TEST_F(WriterTest, GeneBedSetsOfEmptyDatasets) {
	auto X_none = noSamples();
	testing::internal::CaptureStderr();
	exportBEDgene(X_none.get(), true, GeneDefMap{{"G", {0, 1}}});
	auto X_empty = noVariants();
	X_settings.outputPrefix(X_dir.path("nov"));
	exportBEDgene(X_empty.get(), true, GeneDefMap{{"G", {}}});
	testing::internal::GetCapturedStderr();
	EXPECT_EQ(readFile(X_dir.path("res.G.bed")), std::string("\x6c\x1b\x01", 3));
	EXPECT_EQ(readFile(X_dir.path("res.G.bim")), "1 v1 0 100 G A\n2 v2 0 200 T C\n");
	EXPECT_EQ(readFile(X_dir.path("res.G.fam")), "");
	EXPECT_EQ(readFile(X_dir.path("nov.G.bed")), std::string("\x6c\x1b\x01", 3));
	EXPECT_EQ(readFile(X_dir.path("nov.G.bim")), "");
	EXPECT_EQ(lines(readFile(X_dir.path("nov.G.fam"))).size(), 6u);
}

} // namespace

}  // namespace TESSIR_TEST_FILE
