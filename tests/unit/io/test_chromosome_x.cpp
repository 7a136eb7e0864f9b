// Chromosome X as PLINK numbers it (23 in a BIM) and names it (X in a MAP or
// PED): both give the same dataset, and --chr selects it by either.
#include <gtest/gtest.h>

#include <map>

#include "test_variant_view.h"

namespace TESSIR_TEST_FILE {

using namespace plinktext;

namespace {

std::vector<std::string> iids(const cIO& X_io) {
	std::vector<std::string> Sa;
	for (const SampleRecord* Xp : X_io.Xa_sample) Sa.push_back(Xp->S_IID);
	return Sa;
}

// Variant names of a BIM whose first column is S_chr, in file order.
std::vector<std::string> bimNames(const std::string& S_bim, const std::string& S_chr) {
	std::vector<std::string> Sa;
	for (const auto& Sa_row : splitTable(readFile(S_bim)))
		if (Sa_row.at(0) == S_chr) Sa.push_back(Sa_row.at(1));
	return Sa;
}

// The BED fixtures were written by plink from a PED/MAP naming the
// chromosomes X, Y, XY and MT; plink numbered them 23 to 26.
const char* const Sa_letterFixtures[] = {"bed/fam", "chrx/chrx"};

} // namespace

class ChromosomeX : public cTextTest {};

TEST_F(ChromosomeX, NumberedBedAndLetteredPedLoadIdentically) {
	for (const char* S_base : Sa_letterFixtures) {
		SCOPED_TRACE(S_base);
		std::string S_path = dataFile(S_base);
		auto        X_bed  = loadBed(S_path + ".bed");
		auto        X_ped  = loadPed(S_path + ".ped");
		ASSERT_EQ(X_ped->N_variant, X_bed->N_variant);
		EXPECT_EQ(X_ped->N_variantLine, X_bed->N_variantLine);
		EXPECT_EQ(iids(*X_ped), iids(*X_bed));
		EXPECT_EQ(byName(*X_ped), byName(*X_bed));
		// Every X of the MAP is the BIM's 23, and its name is X again.
		std::vector<std::string> Sa_x = bimNames(S_path + ".bim", "23");
		ASSERT_FALSE(Sa_x.empty());
		for (const std::string& S : Sa_x) {
			EXPECT_EQ(byName(*X_ped).at(S).N_chr, 23) << S;
			EXPECT_STREQ(getChrStr(byName(*X_ped).at(S).N_chr), "X") << S;
		}
		EXPECT_EQ(X_bed->N_missGeno, X_ped->N_missGeno);
	}
}

// --chr by name or by code keeps the variants plink numbers 23, in the same
// order and with the same genotypes, from the BED and from the lettered PED.
TEST_F(ChromosomeX, ChrXSelectsTheSameVariantsFromBothLayouts) {
	for (const char* S_base : Sa_letterFixtures) {
		std::string              S_path = dataFile(S_base);
		std::vector<std::string> Sa_x   = bimNames(S_path + ".bim", "23");
		std::map<std::string, VariantView> Xm_all = byName(*loadBed(S_path + ".bed"));
		for (const char* S_chr : {"X", "chrX", "23"}) {
			SCOPED_TRACE(std::string(S_base) + " --chr " + S_chr);
			setStr("chr", OPT.S_chr, S_chr);
			auto X_bed = loadBed(S_path + ".bed");
			auto X_ped = loadPed(S_path + ".ped");
			EXPECT_EQ(names(*X_bed), Sa_x);
			EXPECT_EQ(names(*X_ped), Sa_x);
			for (const auto& X_pair : byName(*X_ped)) EXPECT_EQ(X_pair.second, Xm_all.at(X_pair.first));
			EXPECT_EQ(byName(*X_bed), byName(*X_ped));
		}
	}
}

}  // namespace TESSIR_TEST_FILE
