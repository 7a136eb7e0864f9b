// The gene annotation as the dataset build runs it, switched on through its
// settings (no option sets them): the annotated variants and the variants
// the genic filters keep, on a small gene file, against a table worked by
// hand (tests/data/annot/expected.tsv).
#include "test_paths.h"
#include "test_pool.h"
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "analyses/annot.h"
#include "dataset/dataset.h"
#include "dataset/gene_region.h"
#include "dispatch.h"
#include "io/test_plink_fixture.h"
#include "test_layer_settings.h"

namespace TESSIR_TEST_FILE {

using namespace plinktest;

namespace {

std::string annotData(const char* S_name) { return std::string(testDataDir()) + "/annot/" + S_name; }

// Column name -> variant -> value of expected.tsv.
std::map<std::string, std::map<std::string, std::string>> expectedTable() {
	std::map<std::string, std::map<std::string, std::string>> Xm;
	std::ifstream                                              X_in(annotData("expected.tsv"));
	std::vector<std::string>                                   Sa_head;
	for (std::string S_line; std::getline(X_in, S_line);) {
		if (S_line.empty() || S_line[0] == '#') continue;
		std::vector<std::string> Sa;
		std::stringstream        X_f(S_line);
		for (std::string S; std::getline(X_f, S, '\t');) Sa.push_back(S);
		if (Sa_head.empty()) {
			Sa_head = Sa;
			continue;
		}
		for (size_t k = 1; k < Sa.size() && k < Sa_head.size(); k++) Xm[Sa_head[k]][Sa[0]] = Sa[k];
	}
	return Xm;
}

class DispatchAnnotationTest : public ::testing::Test {
protected:
	void SetUp() override {
		chooseDeathTestStyle();
		resetOptions();
		setStr("out", OPT.S_out, X_dir.path("res").c_str());
		X_settings.outputPrefix(X_dir.path("res"));
		setStr("ped", OPT.S_ped, annotData("small.ped").c_str());
		X_saved = annotSettings();
		Xm_expect = expectedTable();
		ASSERT_EQ(Xm_expect.size(), 5u);
	}
	void TearDown() override {
		releaseAnnot();
		setAnnotSettings(X_saved);
		OPT.resetForTesting();
	}
	// Builds the dataset under the settings; the kept variants' annotations
	// by name.  The annotation object of the run is released after it.
	std::map<std::string, std::string> build(const AnnotSettings& X_set) {
		setAnnotSettings(X_set);
		testing::internal::CaptureStderr();
		cIO* X_io = tsInitData();
		S_log     = testing::internal::GetCapturedStderr();
		std::map<std::string, std::string> Xm;
		for (uint32_t v = 0; v < X_io->N_variant; v++)
			Xm[X_io->Xa_vrt[v].S_name] = X_io->Xa_vrt[v].S_annot ? X_io->Xa_vrt[v].S_annot : "";
		releaseCache(X_io);
		releaseAnnot();
		return Xm;
	}
	// The settings with the annotation run that start-up installs.
	AnnotSettings geneFile(int64_t N_range = -1) const {
		AnnotSettings X;
		X.S_geneFile = annotData("genes.txt");
		X.N_range    = N_range;
		X.F_annotate = [](cIO* X_io) { tsAnnot(X_io); };
		return X;
	}
	// The variants of a KEPT column marked 1.
	std::vector<std::string> kept(const char* S_column) {
		std::vector<std::string> Sa;
		for (const auto& X : Xm_expect.at(S_column))
			if (X.second == "1") Sa.push_back(X.first);
		return Sa;
	}
	static std::vector<std::string> names(const std::map<std::string, std::string>& Xm) {
		std::vector<std::string> Sa;
		for (const auto& X : Xm) Sa.push_back(X.first);
		return Sa;
	}

	cTempDir                                                   X_dir;
	cLayerSettingsScope                                        X_settings;
	AnnotSettings                                              X_saved;
	std::map<std::string, std::map<std::string, std::string>> Xm_expect;
	std::string                                                S_log;
};

} // namespace

// Under the gene-annotation setting every variant is annotated, with and
// without a range.
TEST_F(DispatchAnnotationTest, AnnotationSettingAnnotatesEveryVariant) {
	for (int64_t N_range : {(int64_t)-1, (int64_t)1000}) {
		SCOPED_TRACE(N_range);
		AnnotSettings X = geneFile(N_range);
		X.B_annotate    = true;
		std::map<std::string, std::string> Xm = build(X);
		EXPECT_EQ(Xm, Xm_expect.at(N_range < 0 ? "PLAIN" : "RANGE1000"));
		EXPECT_NE(S_log.find("[5] annotation entries loaded"), std::string::npos) << S_log;
	}
}

// The genic filters annotate on their own and keep the variants the table
// marks; both at once halt.
TEST_F(DispatchAnnotationTest, GenicFiltersKeepTheTablesVariants) {
	const struct {
		const char* S_column;
		bool        B_genic;
		int64_t     N_range;
		const char* S_count;
	} Xa_case[] = {
	    {"KEPT_GENIC", true, -1, "[5] genic variants will be removed"},
	    {"KEPT_INTERGENIC", false, -1, "[7] intergenic variants will be removed"},
	    {"KEPT_GENIC_RANGE1000", true, 1000, "[11] genic variants will be removed"},
	};
	for (const auto& X_c : Xa_case) {
		SCOPED_TRACE(X_c.S_column);
		AnnotSettings X = geneFile(X_c.N_range);
		(X_c.B_genic ? X.B_filGenic : X.B_filIntergenic) = true;
		std::map<std::string, std::string> Xm = build(X);
		EXPECT_EQ(names(Xm), kept(X_c.S_column));
		EXPECT_NE(S_log.find(X_c.S_count), std::string::npos) << S_log;
		// The kept variants carry their annotation.
		for (const auto& X_v : Xm)
			EXPECT_EQ(X_v.second, Xm_expect.at(X_c.N_range < 0 ? "PLAIN" : "RANGE1000").at(X_v.first)) << X_v.first;
	}
	AnnotSettings X = geneFile();
	X.B_filGenic = X.B_filIntergenic = true;
	setAnnotSettings(X);
	EXPECT_EXIT(tsInitData(), ::testing::ExitedWithCode(1), "CANT_EXCL_OPT.*--filgenic.*--filintergenic");
}

// The dataset build asks for the annotation once, through the run that
// start-up installed, and leaves the settings as start-up filled them.
TEST_F(DispatchAnnotationTest, BuildAnnotatesOnceThroughTheInstalledRun) {
	static int N_calls;
	N_calls         = 0;
	AnnotSettings X = geneFile();
	X.B_annotate    = true;
	X.F_annotate    = [](cIO*) { N_calls++; };
	std::map<std::string, std::string> Xm = build(X);
	EXPECT_EQ(N_calls, 1);
	// Only the installed run annotates: the gene file was never read.
	EXPECT_EQ(S_log.find("annotation entries loaded"), std::string::npos) << S_log;
	for (const auto& X_v : Xm) EXPECT_EQ(X_v.second, "") << X_v.first;
	// Without a run installed nothing installs one.
	build(AnnotSettings());
	EXPECT_EQ(annotSettings().F_annotate, nullptr);
}

// Without the settings the variants carry no annotation and all are kept.
TEST_F(DispatchAnnotationTest, WithoutTheSettingsNothingIsAnnotated) {
	std::map<std::string, std::string> Xm = build(AnnotSettings());
	EXPECT_EQ(Xm.size(), 12u);
	for (const auto& X_v : Xm) EXPECT_EQ(X_v.second, "") << X_v.first;
	EXPECT_EQ(S_log.find("annotation entries loaded"), std::string::npos) << S_log;
}

}  // namespace TESSIR_TEST_FILE
