// Frequency-based genotype imputation and the dataset's imputed matrix.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dataset/impute.h"
#include "test_geno_fixture.h"

namespace TESSIR_TEST_FILE {

namespace {

class ImputeTest : public DatasetFreq {
protected:
	int32_t N_X = 0, N_Y = 0;
	void    SetUp() override {
		DatasetFreq::SetUp();
		N_X = chrXCode(), N_Y = getChr("Y");
		ASSERT_GT(N_Y, N_X);
	}
};

// The bytes of variant v as doubles, by genotype row.
std::vector<double> byteColumn(const cIO& X_io, uint32_t v) {
	std::vector<double> Ra_col;
	for (uint32_t i = 0; i < X_io.N_sample; i++) Ra_col.push_back(X_io.Na_data[i][v]);
	return Ra_col;
}

} // namespace

TEST_F(ImputeTest, ExpectedCopiesByChromosomeAndSex) {
	for (int8_t N_sex : {1, 2, -9}) {
		EXPECT_DOUBLE_EQ(expectedCopies(0.2, N_sex, 1), 0.4);
		EXPECT_DOUBLE_EQ(expectedCopies(0.2, N_sex, N_X), 0.4); // a male's X call is coded 0 or 2
		EXPECT_DOUBLE_EQ(expectedCopies(0.2, N_sex, N_Y), N_sex == 1 ? 0.4 : 0.0);
		EXPECT_DOUBLE_EQ(expectedCopies(0.2, N_sex, -1), 0.4);
	}
}

TEST_F(ImputeTest, FoundersOnlyDataFilledFromFrequencies) {
	cTestIO X_io;
	// Samples: male, female, unknown sex, male, female, unknown sex; all
	// founders.  Variants: chromosome 1, X, Y, and chromosome 1 without
	// missing values.
	buildPedigree(X_io, {"A a 0 0 1", "B b 0 0 2", "C c 0 0 0", "D d 0 0 1", "E e 0 0 2", "F f 0 0 0"},
	              {"12.2", ".1.0", "2200", "0.20", "..01", "...0"}, {1, N_X, N_Y, 1});
	ASSERT_EQ(X_io.N_founder, X_io.N_sample);
	std::vector<double> Ra_untouched = byteColumn(X_io, 3);
	cMAFimpute*         X_imp        = new cMAFimpute(&X_io);
	X_io.impute(X_imp);
	double** R = X_io.getImputedData();
	ASSERT_EQ(R, X_imp->getMatrix());
	const MafRecord* Xa_maf = X_io.getMAF();
	// X: 5 of 6 founder copies are allele 2, so the variant is flipped before
	// the matrix is filled and its observed cells hold the flipped codes.
	ASSERT_EQ(Xa_maf[1].B_flipped, 1);
	ASSERT_DOUBLE_EQ(Xa_maf[0].R_founderMaf, 0.5);
	ASSERT_DOUBLE_EQ(Xa_maf[1].R_founderMaf, 1.0 / 6);
	ASSERT_DOUBLE_EQ(Xa_maf[2].R_founderMaf, 1.0 / 3);
	double Ra_want[4][6] = {
		{1, 1.0, 2, 0, 1.0, 1.0},                    // chromosome 1: 2p for every sample
		{0, 1, 0, 1.0 / 3, 1.0 / 3, 1.0 / 3},        // X: 2p for a male, a female and unknown sex
		{2.0 / 3, 0, 0, 2, 0, 0},                    // Y: 2p for a male, 0 for a female or unknown sex
		{2, 0, 0, 0, 1, 0},                          // nothing missing
	};
	for (uint32_t v = 0; v < 4; v++)
		for (uint32_t i = 0; i < 6; i++) EXPECT_DOUBLE_EQ(R[v][i], Ra_want[v][i]) << "variant " << v << " sample " << i;
	for (uint32_t i = 0; i < 6; i++) EXPECT_EQ(R[3][i], Ra_untouched[i]);
}

TEST_F(ImputeTest, DatasetKeepsOneImputerAndFreesIt) {
	cTestIO X_io;
	buildPedigree(X_io, {"A a 0 0 1", "B b 0 0 2"}, {"1.", ".0"});
	EXPECT_EQ(X_io.getImputedData(), nullptr);
	X_io.impute(new cMAFimpute(&X_io));
	double** R_first = X_io.getImputedData();
	ASSERT_NE(R_first, nullptr);
	EXPECT_EQ(X_io.X_impute->sizeVariant(), 2u);
	EXPECT_EQ(X_io.X_impute->sizeSample(), 2u);
	// A second imputer replaces the first, which is deleted (the sanitizer
	// build sees a leak otherwise); the dataset deletes the last one.
	X_io.impute(new cMAFimpute(&X_io));
	EXPECT_NE(X_io.getImputedData(), nullptr);
	EXPECT_DOUBLE_EQ(X_io.getImputedData()[0][1], 1.0);
}

TEST_F(ImputeTest, DosagesAreKeptAndOnlyMissingOnesFilled) {
	cTestIO X_io;
	buildPedigree(X_io, {"A a 0 0 1", "B b 0 0 2", "C c 0 0 2"}, {}, {1, N_Y});
	markAssigned("dosage");
	float Ra_dose[3][2] = {{0.25f, 1.5f}, {-9.0f, -9.0f}, {1.75f, 0.5f}};
	X_io.Ra_dosage      = new float*[3];
	for (int i = 0; i < 3; i++) {
		X_io.Ra_dosage[i] = (float*)aligned_alloc(16, 16);
		for (int v = 0; v < 2; v++) X_io.Ra_dosage[i][v] = Ra_dose[i][v];
	}
	cMAFimpute* X_imp = new cMAFimpute(&X_io);
	EXPECT_TRUE(X_imp->isDosage());
	X_io.impute(X_imp);
	double** R = X_io.getImputedData();
	// A dosage dataset has no founder frequencies: a missing dosage gets 0.
	double Ra_want[2][3] = {{0.25, 0, 1.75}, {1.5, 0, 0.5}};
	for (int v = 0; v < 2; v++)
		for (int i = 0; i < 3; i++) EXPECT_DOUBLE_EQ(R[v][i], Ra_want[v][i]) << v << "," << i;
}

}  // namespace TESSIR_TEST_FILE
