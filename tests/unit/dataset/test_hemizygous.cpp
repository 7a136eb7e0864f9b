// Male genotypes on X and Y counted as one copy, and the one NOTE on the
// heterozygous male calls that such counting treats as missing.
#include "torvel.h"
#include "dataset/hemizygous.h"

#include "test_dataset_fixture.h"
#include "test_geno_fixture.h"

namespace TESSIR_TEST_FILE {

class Hemizygous : public DatasetTest {};

TEST_F(Hemizygous, CopiesOfAMaleCall) {
	struct {
		int8_t N_geno, N_copies;
	} Xa_case[] = {{0, 0}, {2, 1}, {1, -9}, {-9, -9}};
	for (const auto& X : Xa_case) {
		EXPECT_EQ(hemizygousCopies(X.N_geno), X.N_copies) << (int)X.N_geno;
		// Only a male on a hemizygous chromosome is converted.
		EXPECT_EQ(countedCopies(X.N_geno, 1, true), X.N_copies) << (int)X.N_geno;
		for (int8_t N_sex : {2, -9, 0}) EXPECT_EQ(countedCopies(X.N_geno, N_sex, true), X.N_geno);
		EXPECT_EQ(countedCopies(X.N_geno, 1, false), X.N_geno);
	}
}

TEST_F(Hemizygous, ChromosomesAMaleCarriesOnce) {
	struct {
		const char* S_species;
		int32_t     N_chr;
		bool        B_hemi;
	} Xa_case[] = {
		{"human", 1, false},  {"human", 22, false}, {"human", 23, true},  {"human", 24, true},
		{"human", 25, false}, {"human", 26, false}, {"human", -1, false}, {"human", 0, false},
		{"mouse", 19, false}, {"mouse", 20, true},  {"mouse", 21, true},  {"mouse", 22, false},
		{"dog", 39, true},    {"dog", 40, true},    {"rice", 13, false},  {"rice", 14, false},
	};
	for (const auto& X : Xa_case) {
		applySpecies(X.S_species);
		EXPECT_EQ(isHemizygousInMales(X.N_chr), X.B_hemi) << X.S_species << " " << X.N_chr;
	}
}

TEST_F(Hemizygous, HeterozygousMaleCallsAreCountedInOneNote) {
	// Samples: two males, a female, a male of the second family, one of unknown sex.
	const std::vector<std::string> Sa_line = {"F a 0 0 1", "F b 0 0 2", "F c a b 1", "G d 0 0 1", "H e 0 0 0"};
	// Variants: autosome, X, X, Y, XY, MT.  Heterozygous male calls on X and Y:
	// a at both X, c at Y, d at the second X; the rest are not counted.
	const std::vector<std::string> Sa_geno = {"111012", "111101", "120111", "101.01", "111011"};
	cTestIO X_io;
	buildPedigree(X_io, Sa_line, Sa_geno, {1, 23, 23, 24, 25, 26});
	testing::internal::CaptureStderr();
	EXPECT_EQ(noteMaleHeterozygousCalls(X_io), 4u);
	std::string S_log = testing::internal::GetCapturedStderr();
	EXPECT_NE(S_log.find("NOTE"), std::string::npos) << S_log;
	EXPECT_NE(S_log.find("[4] heterozygous genotypes of males on X or Y count as missing where males carry one "
	                     "copy\n"),
	          std::string::npos)
		<< S_log;
	// Asked again: the same number, no second NOTE.
	testing::internal::CaptureStderr();
	EXPECT_EQ(noteMaleHeterozygousCalls(X_io), 4u);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Hemizygous, NoNoteWithoutHeterozygousMaleCalls) {
	cTestIO X_io;
	// PLINK's coding: males homozygous on X, the female heterozygous.
	buildPedigree(X_io, {"F a 0 0 1", "F b 0 0 2"}, {"21", "11"}, {23, 1});
	testing::internal::CaptureStderr();
	EXPECT_EQ(noteMaleHeterozygousCalls(X_io), 0u);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
	// A dataset of dosages has no calls to count.
	cTestIO X_dos;
	buildPedigree(X_dos, {"F a 0 0 1"}, {}, {23});
	EXPECT_EQ(noteMaleHeterozygousCalls(X_dos), 0u);
}

}  // namespace TESSIR_TEST_FILE
