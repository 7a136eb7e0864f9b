// The record of a fit's relatedness that its BLUP file holds: written and
// read back, agreeing with the same relatedness stored to single precision
// or printed to six digits and with its samples in any order, and telling
// apart another relatedness of the same samples (one cell moved, two samples
// swapped, another estimate) and the relatedness of other samples.
#include <algorithm>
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

// Sample k is named "S<k>" unless other names are given.
std::vector<std::string> names(uint32_t n, const char* S_stem = "S") {
	std::vector<std::string> Sa;
	for (uint32_t k = 0; k < n; k++) Sa.push_back(S_stem + std::to_string(k));
	return Sa;
}

RelatednessSignature signatureOf(const Matrix& K, const std::vector<std::string>& Sa_iid) {
	return relatednessSignature(Sa_iid, [&K](uint32_t k, uint32_t l) { return K[k][l]; });
}
RelatednessSignature signatureOf(const Matrix& K) { return signatureOf(K, names((uint32_t)K.size())); }

// The samples in the order Na_order (new position k holds old sample
// Na_order[k]), with their cells.
Matrix permuted(const Matrix& K, const std::vector<uint32_t>& Na_order) {
	Matrix P(K.size(), std::vector<double>(K.size()));
	for (size_t k = 0; k < K.size(); k++)
		for (size_t l = 0; l < K.size(); l++) P[k][l] = K[Na_order[k]][Na_order[l]];
	return P;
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
	const std::string    S_record = relatednessRecord(X);
	ASSERT_EQ(parseRelatednessRecord(S_record, X_read), "") << S_record;
	EXPECT_EQ(S_record.find(";probe_by_iid="), S_record.rfind(';')) << S_record;
	EXPECT_EQ(X_read.N_samples, 40u);
	EXPECT_EQ(X_read.R_trace, X.R_trace);
	ASSERT_EQ(X_read.Ra_probe.size(), (size_t)N_RELATEDNESS_PROBES);
	EXPECT_EQ(X_read.Ra_probe, X.Ra_probe);
	EXPECT_FALSE(X_read.B_byLine);
	// A record by line, as files of an earlier version hold it, reads as one.
	ASSERT_EQ(parseRelatednessRecord("samples=4294967295;trace=1.5;probe=-2e-3", X_read), "");
	EXPECT_TRUE(X_read.B_byLine);
	EXPECT_EQ(X_read.N_samples, 4294967295u);
	EXPECT_EQ(X_read.Ra_probe, std::vector<double>{-2e-3});
	// Each text that is not a record, and what is wrong with it.
	const std::string S_form =
	    "it is not samples=<count>;trace=<value>;probe_by_iid=<4 values joined by commas>";
	struct Case {
		const char* S_text;
		std::string S_why;
	};
	for (const Case& X_case : {
	         Case{"", S_form},
	         Case{"samples=40", S_form},
	         Case{"trace=1;probe_by_iid=2,3,4,5", S_form},
	         Case{"samples=40;trace=1;probe_by_iid=2,3,4,5;more", S_form},
	         Case{"samples=40;trace=1;probes=2", S_form},
	         Case{"samples=40;probe_by_iid=2,3,4,5;trace=1", S_form},
	         Case{"samples=4294967296;trace=1;probe_by_iid=2,3,4,5",
	              "its sample count [4294967296] is beyond the largest that a run can have [4294967295]"},
	         Case{"samples=18446744073709551617;trace=1;probe_by_iid=2,3,4,5",
	              "its sample count [18446744073709551617] is beyond the largest that a run can have [4294967295]"},
	         Case{"samples=-;trace=1;probe_by_iid=2,3,4,5", "its sample count [-] is not a whole number"},
	         Case{"samples=-1;trace=1;probe=2", "its sample count [-1] is not a whole number"},
	         Case{"samples=4e1;trace=1;probe_by_iid=2,3,4,5", "its sample count [4e1] is not a whole number"},
	         Case{"samples=;trace=1;probe_by_iid=2,3,4,5", "its sample count [] is not a whole number"},
	         Case{"samples=40;trace=x;probe_by_iid=1,2,3,4", "its trace [x] is not a finite number"},
	         Case{"samples=40;trace=inf;probe_by_iid=1,2,3,4", "its trace [inf] is not a finite number"},
	         Case{"samples=40;trace=1;probe_by_iid=2", "it holds [1] probe values where [4] are recorded"},
	         Case{"samples=40;trace=1;probe_by_iid=2,3,4,5,6", "it holds [5] probe values where [4] are recorded"},
	         Case{"samples=40;trace=1;probe=2,3", "it holds [2] probe values where [1] are recorded"},
	         Case{"samples=40;trace=1;probe_by_iid=2,3,,5", "its probe [] is not a finite number"},
	         Case{"samples=40;trace=1;probe_by_iid=2,3,4,nan", "its probe [nan] is not a finite number"},
	         Case{"samples=40;trace=1;probe=2x", "its probe [2x] is not a finite number"},
	     })
		EXPECT_EQ(parseRelatednessRecord(X_case.S_text, X_read), X_case.S_why) << X_case.S_text;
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

// The record is the same whatever the order of the samples, taken with
// their cells: a BLUP file's lines are found by IID, in any order.  A
// record by line (an earlier version's) is not: that is why it is checked in
// the file's order, then in the run's.
TEST(RelatednessSignature, SameRecordInAnyOrderOfTheSamples) {
	const uint32_t           n     = 300;
	Matrix                   K     = relatedness(n, 0.03, 3);
	std::vector<std::string> Sa_id = names(n);
	std::vector<uint32_t>    Na_reversed, Na_shuffled;
	for (uint32_t k = 0; k < n; k++) Na_reversed.push_back(n - 1 - k);
	Na_shuffled = Na_reversed;
	std::shuffle(Na_shuffled.begin(), Na_shuffled.end(), std::mt19937(11));
	auto X_lineSignature = [](const Matrix& M) {
		return relatednessLineSignature((uint32_t)M.size(), [&M](uint32_t k, uint32_t l) { return M[k][l]; });
	};
	RelatednessSignature X_recorded = signatureOf(K, Sa_id);
	for (const std::vector<uint32_t>* Np_order : {&Na_reversed, &Na_shuffled}) {
		std::vector<std::string> Sa_order;
		for (uint32_t k : *Np_order) Sa_order.push_back(Sa_id[k]);
		RelatednessSignature X_run = signatureOf(permuted(K, *Np_order), Sa_order);
		EXPECT_TRUE(sameRelatedness(X_recorded, X_run));
		for (uint32_t p = 0; p < N_RELATEDNESS_PROBES; p++)
			EXPECT_NEAR(X_run.Ra_probe[p], X_recorded.Ra_probe[p], 1e-12 * X_run.Ra_probeScale[p]);
		EXPECT_FALSE(sameRelatedness(X_lineSignature(K), X_lineSignature(permuted(K, *Np_order))));
	}
}

// Another relatedness of the same samples differs: another estimate (other
// noise), the pedigree's beside an estimate, any one cell moved by 0.1 (the
// probes, of magnitude 1/2 at least, move by 0.05 at least, above the
// rounding that six digits allow these 160000 noisy cells, 0.03), two
// samples trading their rows, and one sample more.  So does the same matrix
// of other samples, and of a part of the samples.
TEST(RelatednessSignature, AnotherRelatednessDiffers) {
	const uint32_t       n          = 400;
	Matrix               K          = relatedness(n, 0.03, 7);
	RelatednessSignature X_recorded = signatureOf(K);
	EXPECT_FALSE(sameRelatedness(X_recorded, signatureOf(relatedness(n, 0.03, 8))));
	EXPECT_FALSE(sameRelatedness(X_recorded, signatureOf(relatedness(n, 0.0, 7))));
	for (double R_scale : X_recorded.Ra_probeScale) EXPECT_LT(1e-5 * R_scale, 0.05);
	for (auto X_at : {std::make_pair(200, 100), std::make_pair(1, 0), std::make_pair(399, 398), std::make_pair(5, 250),
	                  std::make_pair(17, 17)}) {
		Matrix K_cell = K;
		K_cell[X_at.first][X_at.second] += 0.1;
		if (X_at.first != X_at.second) K_cell[X_at.second][X_at.first] += 0.1;
		EXPECT_FALSE(sameRelatedness(X_recorded, signatureOf(K_cell))) << X_at.first << ", " << X_at.second;
	}
	for (auto X_pair : {std::make_pair(0, 1), std::make_pair(0, 5), std::make_pair(10, 390)}) {
		Matrix K_swap = K;
		std::swap(K_swap[X_pair.first], K_swap[X_pair.second]);
		for (auto& Ra_row : K_swap) std::swap(Ra_row[X_pair.first], Ra_row[X_pair.second]);
		EXPECT_FALSE(sameRelatedness(X_recorded, signatureOf(K_swap))) << X_pair.first << " and " << X_pair.second;
	}
	EXPECT_FALSE(sameRelatedness(X_recorded, signatureOf(relatedness(n + 1, 0.03, 7))));
	EXPECT_FALSE(sameRelatedness(X_recorded, signatureOf(K, names(n, "T"))));
	Matrix K_part(K.begin(), K.end() - 1);
	for (auto& Ra_row : K_part) Ra_row.pop_back();
	EXPECT_FALSE(sameRelatedness(X_recorded, signatureOf(K_part)));
}

} // namespace TESSIR_TEST_FILE
