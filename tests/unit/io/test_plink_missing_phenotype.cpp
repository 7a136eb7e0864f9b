// The missing phenotype of PLINK sample lines in every reader (BED/FAM,
// PED, TPED/TFAM): PLINK's -9 is missing under every --mispheno, which adds
// its own code beside it; the readers agree on the order of the missing
// codes and the case/control codes.
#include <gtest/gtest.h>

#include <cmath>

#include "frame/common.h"
#include "test_plink_text_fixture.h"

namespace TESSIR_TEST_FILE {

using namespace plinktext;

namespace {

const double M = R_MISSING_VALUE;

struct MissingPhenotypeCase {
	const char*         S_name;
	const char*         S_mispheno; // nullptr: the default
	bool                B_1case;
	std::vector<const char*> Sa_token;  // the phenotype column, one sample each
	std::vector<double> Ra_expect;  // M: missing
	bool                B_cont;     // the trait is read as quantitative
};

const MissingPhenotypeCase Xa_case[] = {
	{"default", nullptr, false, {"2", "1", "-9", "-9.0", "1", "2"}, {2, 1, M, M, 1, 2}, false},
	{"default_zero_is_value", nullptr, false, {"2", "1", "-9", "0", "1", "2"}, {2, 1, M, 0, 1, 2}, true},
	// A covariate file writing NA: the FAM's -9 stays missing, the 1/2 trait binary.
	{"na", "NA", false, {"2", "1", "-9", "NA", "1", "2"}, {2, 1, M, M, 1, 2}, false},
	{"na_quantitative", "NA", false, {"1.5", "-9", "NA", "0", "3", "-9.0"}, {1.5, M, M, 0, 3, M}, true},
	// The advice for a FAM with both 0 and -9: both are then missing.
	{"zero", "0", false, {"2", "1", "-9", "0", "1", "2"}, {2, 1, M, M, 1, 2}, false},
	{"na_1case", "NA", true, {"1", "0", "-9", "NA", "0", "1"}, {1, 0, M, M, 0, 1}, false},
};

void PrintTo(const MissingPhenotypeCase& X, std::ostream* Xp_os) { *Xp_os << X.S_name; }

const char* const Sa_iid[] = {"a", "b", "c", "d", "e", "f"};

class PlinkMissingPhenotype : public cTextTest, public ::testing::WithParamInterface<MissingPhenotypeCase> {
protected:
	void SetUp() override {
		cTextTest::SetUp();
		const MissingPhenotypeCase& X = GetParam();
		if (X.S_mispheno) setStr("mispheno", OPT.S_mispheno, X.S_mispheno);
		if (X.B_1case) OPT.N_phenoCase = 1, OPT.N_phenoCtrl = 0;
	}
	// The sample columns of each line: FID IID PAT MAT SEX PHENOTYPE.
	std::string sampleLine(size_t s) const {
		return std::string("f ") + Sa_iid[s] + " 0 0 " + (s % 2 ? "2 " : "1 ") + GetParam().Sa_token[s];
	}
	std::string famText() const {
		std::string S;
		for (size_t s = 0; s < GetParam().Sa_token.size(); s++) S += sampleLine(s) + "\n";
		return S;
	}
	void expectPhenotypes(const cIO& X_io, const char* S_reader) const {
		const MissingPhenotypeCase& X = GetParam();
		SCOPED_TRACE(S_reader);
		ASSERT_EQ(X_io.N_sample, X.Ra_expect.size());
		for (size_t s = 0; s < X.Ra_expect.size(); s++) {
			double R_read = X_io.Ra_pheno[0][s];
			EXPECT_EQ(isMissingValue(R_read), isMissingValue(X.Ra_expect[s])) << "sample " << Sa_iid[s];
			if (!isMissingValue(X.Ra_expect[s])) { EXPECT_EQ(R_read, X.Ra_expect[s]) << "sample " << Sa_iid[s]; }
		}
		EXPECT_EQ(X_io.Ba_contPheno[0], X.B_cont ? 1 : 0);
	}
};

TEST_P(PlinkMissingPhenotype, BedFam) {
	size_t    N = GetParam().Sa_token.size();
	GenoTable Xa_g(1, std::vector<int>(N, 1));
	std::string S_bed = writeDataset(X_dir, "d", makeBed(Xa_g, N, true), "1 v1 0 100 A G\n", famText());
	expectPhenotypes(*loadBed(S_bed), "BED/FAM");
}

TEST_P(PlinkMissingPhenotype, Ped) {
	std::string S_ped;
	for (size_t s = 0; s < GetParam().Sa_token.size(); s++) S_ped += sampleLine(s) + " A G\n";
	write("d.map", "1 v1 0 100\n");
	expectPhenotypes(*loadPed(write("d.ped", S_ped)), "PED");
}

TEST_P(PlinkMissingPhenotype, TpedTfam) {
	std::string S_tped = "1 v1 0 100";
	for (size_t s = 0; s < GetParam().Sa_token.size(); s++) S_tped += " A G";
	write("d.tfam", famText());
	expectPhenotypes(*loadTped(write("d.tped", S_tped + "\n")), "TPED/TFAM");
}

INSTANTIATE_TEST_SUITE_P(Codes, PlinkMissingPhenotype, ::testing::ValuesIn(Xa_case),
                         [](const ::testing::TestParamInfo<MissingPhenotypeCase>& X) { return X.param.S_name; });

} // namespace
} // namespace TESSIR_TEST_FILE
