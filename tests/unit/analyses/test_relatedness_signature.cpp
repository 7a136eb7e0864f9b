// The record of a fit's relatedness that its BLUP file holds: written and
// read back, agreeing with the same relatedness stored to single precision
// or printed to six digits, and telling apart another relatedness of the
// same samples (one cell moved, two samples swapped, another estimate).
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "analyses/relatedness/relatedness_signature.h"

namespace TESSIR_TEST_FILE {

namespace {

using Matrix = std::vector<std::vector<double>>;

// A positive definite relatedness of n samples: families of four on 1 + F
// diagonals, with estimation noise of the given spread on every cell.
Matrix relatedness(uint32_t n, double R_noise, unsigned N_seed) {
	std::mt19937                     X_gen(N_seed);
	std::normal_distribution<double> X_norm(0.0, R_noise);
	Matrix                           K(n, std::vector<double>(n, 0.0));
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j <= i; j++) {
			double R = i == j ? 1.0 + 0.05 * (i % 3) : (i / 4 == j / 4 ? 0.5 : 0.0);
			K[i][j] = K[j][i] = R + X_norm(X_gen);
		}
	return K;
}

RelatednessSignature signatureOf(const Matrix& K) {
	return relatednessSignature((uint32_t)K.size(), [&K](uint32_t k, uint32_t l) { return K[k][l]; });
}

Matrix rounded(const Matrix& K, bool B_float) {
	Matrix R = K;
	for (auto& Ra_row : R)
		for (double& R_cell : Ra_row) {
			if (B_float) {
				R_cell = (double)(float)R_cell;
				continue;
			}
			char S_buf[32];
			snprintf(S_buf, sizeof(S_buf), "%g", R_cell);
			R_cell = atof(S_buf);
		}
	return R;
}

} // namespace

TEST(RelatednessSignature, RecordReadsBackToItsValues) {
	RelatednessSignature X = signatureOf(relatedness(40, 0.02, 1));
	RelatednessSignature X_read;
	ASSERT_TRUE(parseRelatednessRecord(relatednessRecord(X), X_read)) << relatednessRecord(X);
	EXPECT_EQ(X_read.N_samples, 40u);
	EXPECT_EQ(X_read.R_trace, X.R_trace);
	EXPECT_EQ(X_read.R_probe, X.R_probe);
	for (const char* S_bad : {"", "samples=40", "samples=40;trace=1;probe=", "samples=40;trace=x;probe=1",
	                          "samples=40;trace=1;probe=2;more", "samples=-;trace=1;probe=2", "trace=1;probe=2"})
		EXPECT_FALSE(parseRelatednessRecord(S_bad, X_read)) << S_bad;
}

// The relatedness of a fit, read back from a file of single-precision cells
// (a GRM) or of six significant digits, is the same relatedness.
TEST(RelatednessSignature, SameRelatednessWithinTheRoundingOfItsCells) {
	for (uint32_t n : {5u, 60u, 400u}) {
		SCOPED_TRACE(n);
		Matrix               K          = relatedness(n, 0.03, n);
		RelatednessSignature X_recorded = signatureOf(K);
		EXPECT_TRUE(sameRelatedness(X_recorded, signatureOf(K)));
		EXPECT_TRUE(sameRelatedness(X_recorded, signatureOf(rounded(K, true))));
		EXPECT_TRUE(sameRelatedness(X_recorded, signatureOf(rounded(K, false))));
	}
}

// Another relatedness of the same samples differs: another estimate (other
// noise), the pedigree's beside an estimate, one cell moved by 0.01, two
// samples of unequal diagonals swapped, and one sample more.
TEST(RelatednessSignature, AnotherRelatednessDiffers) {
	const uint32_t       n          = 400;
	Matrix               K          = relatedness(n, 0.03, 7);
	RelatednessSignature X_recorded = signatureOf(K);
	EXPECT_FALSE(sameRelatedness(X_recorded, signatureOf(relatedness(n, 0.03, 8))));
	EXPECT_FALSE(sameRelatedness(X_recorded, signatureOf(relatedness(n, 0.0, 7))));
	Matrix K_cell = K;
	K_cell[200][100] += 0.01;
	K_cell[100][200] += 0.01;
	EXPECT_FALSE(sameRelatedness(X_recorded, signatureOf(K_cell)));
	Matrix K_swap = K;
	std::swap(K_swap[0], K_swap[1]);
	for (auto& Ra_row : K_swap) std::swap(Ra_row[0], Ra_row[1]);
	EXPECT_FALSE(sameRelatedness(X_recorded, signatureOf(K_swap)));
	EXPECT_FALSE(sameRelatedness(X_recorded, signatureOf(relatedness(n + 1, 0.03, 7))));
}

} // namespace TESSIR_TEST_FILE
