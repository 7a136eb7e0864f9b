// The exact HWE test leaves out the heterozygote counts whose probability is
// zero or cannot change the sums, and steps the recurrences of several
// tables together; its p-values must stay the very doubles of the plain
// algorithm, which is restated here as it stood: every count of the vector,
// each recurrence in its own loop, one table at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "dataset/dataset.h"

namespace TESSIR_TEST_FILE {

namespace {

double plainHWE(int32_t N_hets, int32_t N_hom1, int32_t N_hom2) {
	if ((int64_t)N_hets + N_hom1 + N_hom2 == 0) return 1.0;
	int64_t N_homr = std::min(N_hom1, N_hom2);
	int64_t N_rare = 2 * N_homr + N_hets, N_geno = (int64_t)N_hets + N_hom1 + N_hom2;
	std::vector<double> Ra_prob((size_t)N_rare + 1, 0.0);
	int64_t N_mid = N_rare * (2 * N_geno - N_rare) / (2 * N_geno);
	if ((N_mid & 1) != (N_rare & 1)) N_mid++;
	Ra_prob[N_mid] = 1.0;
	double  R_sum  = 1.0;
	int64_t N_r = (N_rare - N_mid) / 2, N_c = N_geno - N_mid - N_r;
	for (int64_t h = N_mid; h > 1; h -= 2, N_r++, N_c++) {
		Ra_prob[h - 2] = Ra_prob[h] * h * (h - 1) / (4.0 * (N_r + 1) * (N_c + 1));
		R_sum += Ra_prob[h - 2];
	}
	N_r = (N_rare - N_mid) / 2;
	N_c = N_geno - N_mid - N_r;
	for (int64_t h = N_mid; h <= N_rare - 2; h += 2, N_r--, N_c--) {
		Ra_prob[h + 2] = Ra_prob[h] * 4.0 * N_r * N_c / ((h + 2.0) * (h + 1.0));
		R_sum += Ra_prob[h + 2];
	}
	// Tables as likely as the observed one within the relative tolerance of ties.
	double R_obs = Ra_prob[N_hets], R_p = 0.0;
	for (double R : Ra_prob)
		if (R <= R_obs * (1.0 + 1e-7)) R_p += R / R_sum;
	return R_p > 1.0 ? 1.0 : R_p;
}

uint64_t bits(double R) {
	uint64_t N;
	memcpy(&N, &R, sizeof(N));
	return N;
}

// Tables checked one by one and all in one batch, against the plain algorithm.
struct Tables {
	std::vector<int32_t> Na_het, Na_hom1, Na_hom2;
	void add(int32_t N_het, int32_t N_hom1, int32_t N_hom2) {
		Na_het.push_back(N_het), Na_hom1.push_back(N_hom1), Na_hom2.push_back(N_hom2);
	}
	void expectSameBits() const {
		std::vector<double> Ra_batch(Na_het.size());
		variantHWEs(Na_het.size(), Na_het.data(), Na_hom1.data(), Na_hom2.data(), Ra_batch.data());
		for (size_t i = 0; i < Na_het.size(); i++) {
			double R_want = plainHWE(Na_het[i], Na_hom1[i], Na_hom2[i]);
			double R_one  = variantHWE(Na_het[i], Na_hom1[i], Na_hom2[i]);
			ASSERT_EQ(bits(R_one), bits(R_want))
			    << Na_het[i] << "/" << Na_hom1[i] << "/" << Na_hom2[i] << ": " << R_one << " vs " << R_want;
			ASSERT_EQ(bits(Ra_batch[i]), bits(R_want)) << "in the batch, table " << i << ": " << Na_het[i] << "/"
			                                           << Na_hom1[i] << "/" << Na_hom2[i];
		}
	}
};

} // namespace

TEST(HweExact, SameBitsAsPlainAlgorithmOnSmallTables) {
	Tables X_t; // with the empty table among them
	for (int32_t N_het = 0; N_het <= 40; N_het++)
		for (int32_t N_hom1 = 0; N_hom1 <= 40; N_hom1++)
			for (int32_t N_hom2 = 0; N_hom2 <= 40; N_hom2++) X_t.add(N_het, N_hom1, N_hom2);
	X_t.expectSameBits();
}

// Large tables, where both tails underflow to zero long before the ends of
// the range, and observed counts far out in either tail, down to those whose
// own probability is zero.
TEST(HweExact, SameBitsAsPlainAlgorithmOnLargeTables) {
	const int32_t Na_case[][3] = {{0, 10000, 0},    {10000, 0, 0},   {0, 5000, 5000}, {5000, 0, 5000},
	                              {5000, 2500, 2500}, {1, 9998, 1},   {2, 20000, 0},   {4000, 5000, 1000},
	                              {300, 9600, 100},   {19999, 1, 0},  {0, 1, 19999},   {4900, 2550, 2550},
	                              {9000, 500, 500},   {6000, 2000, 2000}, {5400, 2300, 2300}, {5200, 2400, 2400},
	                              {2600, 7000, 400},  {1800, 8000, 200},  {100, 9800, 100}};
	Tables X_t;
	for (const auto& X : Na_case) X_t.add(X[0], X[1], X[2]);
	std::mt19937 X_rng(17);
	for (int i = 0; i < 300; i++) {
		int32_t N_all = 1 + (int32_t)(X_rng() % 12000);
		int32_t N_het = (int32_t)(X_rng() % (N_all + 1)), N_hom1 = (int32_t)(X_rng() % (N_all - N_het + 1));
		X_t.add(N_het, N_hom1, N_all - N_het - N_hom1);
	}
	// Tables near equilibrium, whose p-values are not tiny, at every distance
	// of the observed count from the expected one.
	for (int32_t N_all : {500, 3000, 10000})
		for (double R_q : {0.02, 0.1, 0.3, 0.5})
			for (int32_t N_shift = -60; N_shift <= 60; N_shift += 3) {
				int32_t N_het  = std::max(0, (int32_t)(2.0 * R_q * (1.0 - R_q) * N_all) + N_shift);
				int32_t N_hom2 = std::max(0, (int32_t)(R_q * R_q * N_all) - N_shift / 2);
				if (N_het + N_hom2 > N_all) continue;
				X_t.add(N_het, N_all - N_het - N_hom2, N_hom2);
				X_t.add(0, 0, 0); // an empty table inside a batch
			}
	X_t.expectSameBits();
}

}  // namespace TESSIR_TEST_FILE
