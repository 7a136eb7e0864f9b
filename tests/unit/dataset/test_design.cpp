// The null-model design matrix over a subset of the samples
// (cIO::getFiltNullDesignMat): an intercept row, one row per covariate and
// the caller's extra rows, one column per kept sample.
#include <vector>

#include "dev/memmgr.h"
#include "test_dataset_fixture.h"

namespace TESSIR_TEST_FILE {

namespace {

class DesignMatrix : public DatasetTest {
protected:
	// Four samples, two covariates: sample i has covariates 10 + i and -i.
	void fill(cTestIO& X_io) {
		X_io.N_sample = 4;
		X_io.N_cov    = 2;
		X_io.Ra_cov   = _sseMatrix(2, 4);
		for (uint32_t i = 0; i < 4; i++) X_io.Ra_cov[0][i] = 10.0 + i, X_io.Ra_cov[1][i] = -(double)i;
		for (const char* S : {"c1", "c2"}) {
			CovariateInfo X_info;
			X_info.S_name = dupText(S);
			X_io.Xa_covInfo.push_back(X_info);
		}
	}
};

TEST_F(DesignMatrix, KeepsTheSamplesWhoseMaskDiffersFromTheSkipValue) {
	cTestIO X_io;
	fill(X_io);
	const uint8_t Na_mask[] = {0, 1, 0, 0}; // sample 1 skipped
	double**      T         = nullptr;
	double**      X         = X_io.getFiltNullDesignMat(Na_mask, 1, 3, 2, &T);
	const double  Ra_c1[] = {10, 12, 13}, Ra_c2[] = {0, -2, -3};
	for (uint32_t k = 0; k < 3; k++) {
		EXPECT_EQ(X[0][k], 1.0);
		EXPECT_EQ(X[1][k], Ra_c1[k]);
		EXPECT_EQ(X[2][k], Ra_c2[k]);
		EXPECT_EQ(X[3][k], 0.0); // the caller's rows start cleared
		EXPECT_EQ(X[4][k], 0.0);
		EXPECT_EQ(T[k][0], 1.0);
		EXPECT_EQ(T[k][1], Ra_c1[k]);
		EXPECT_EQ(T[k][2], Ra_c2[k]);
	}
	deallocMatrix(X, 5, true);
	deallocMatrix(T, 3, true);
}

TEST_F(DesignMatrix, WithoutCovariatesItIsARowOfOnes) {
	cTestIO X_io;
	X_io.N_sample         = 3;
	const uint8_t Na_mask[] = {2, 2, 0};
	double**      X         = X_io.getFiltNullDesignMat(Na_mask, 0, 2, 0);
	EXPECT_EQ(X[0][0], 1.0);
	EXPECT_EQ(X[0][1], 1.0);
	deallocMatrix(X, 1, true);
}

TEST_F(DesignMatrix, AKeptCountOtherThanExpectedHalts) {
	cTestIO X_io;
	fill(X_io);
	const uint8_t Na_mask[] = {0, 0, 0, 1};
	for (uint32_t N_expected : {2u, 4u})
		EXPECT_EXIT(X_io.getFiltNullDesignMat(Na_mask, 1, N_expected, 0), ::testing::ExitedWithCode(1),
		            "SYSERR : Built size\\[3\\] is not match with expected size\\[" + std::to_string(N_expected) + "\\]");
}

} // namespace

}  // namespace TESSIR_TEST_FILE
