// Kernels of the empirical relatedness and of the relatedness-based frequency
// estimate: the tiled product against a double-precision sum and across its
// vector paths and thread counts, pair counts against a count bit by bit, the
// diagonal terms and the estimate against closed forms.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <random>
#include <utility>
#include <vector>

#include "analyses/relatedness/freq_estimate.h"
#include "analyses/relatedness/relatedness_kernels.h"
#include "test_pool.h"

namespace TESSIR_TEST_FILE {

namespace {

// N rows of K standardised-looking values: genotype codes centred and scaled
// by a per-column frequency, 0 where a call is missing.
struct cRows {
	std::vector<std::vector<float>> Ra;
	std::vector<const float*>       Rp;
	cRows(uint32_t N, uint32_t K, unsigned N_seed) : Ra(N, std::vector<float>(K)), Rp(N) {
		std::mt19937                      X_rng(N_seed);
		std::uniform_real_distribution<> X_u(0.05, 0.95);
		std::vector<double>               Ra_p(K);
		for (double& p : Ra_p) p = X_u(X_rng);
		for (uint32_t i = 0; i < N; i++) {
			for (uint32_t k = 0; k < K; k++) {
				double p = Ra_p[k];
				int    g = (X_u(X_rng) < p) + (X_u(X_rng) < p);
				Ra[i][k] = X_rng() % 23 == 0 ? 0.0f : (float)((g - 2 * p) / std::sqrt(2 * p * (1 - p)));
			}
			Rp[i] = Ra[i].data();
		}
	}
};

// The pieces a kernel reports as finished, from whichever thread: they must
// chain from 0 to the row count, each row in exactly one piece.
struct cProgressLog {
	std::mutex                                 X_lock;
	std::vector<std::pair<uint32_t, uint32_t>> Xa_piece;
	RowProgress                                callback() {
		return [this](uint32_t N_before, uint32_t N_after) {
			std::lock_guard<std::mutex> X_guard(X_lock);
			Xa_piece.emplace_back(N_before, N_after);
		};
	}
	void expectChain(uint32_t N_row, const char* S_what) {
		std::sort(Xa_piece.begin(), Xa_piece.end());
		uint32_t N_at = 0;
		for (const auto& X : Xa_piece) {
			EXPECT_EQ(X.first, N_at) << S_what;
			EXPECT_GT(X.second, X.first) << S_what;
			N_at = X.second;
		}
		EXPECT_EQ(N_at, N_row) << S_what;
		Xa_piece.clear();
	}
};

// An output matrix; by default filled with NaN, as an untouched block may
// hold anything: the products must write every cell they own.
struct cOut {
	std::vector<std::vector<double>> Ra;
	std::vector<double*>             Rp;
	explicit cOut(uint32_t N, double R_fill = std::nan("")) : Ra(N, std::vector<double>(N, R_fill)), Rp(N) {
		for (uint32_t i = 0; i < N; i++) Rp[i] = Ra[i].data();
	}
};

// A count block whose cells all hold a value no count of the tests takes.
cPairCounts garbageCounts(uint32_t N) {
	cPairCounts X(N);
	for (uint32_t i = 0; i < N; i++) std::fill(X.row(i), X.row(i) + i + 1, 0xDEADBEEFu);
	return X;
}

cOut product(const cRows& X, uint32_t K, eProductPath X_path) {
	cOut X_out((uint32_t)X.Ra.size());
	symmetricProducts(X.Rp.data(), (uint32_t)X.Ra.size(), K, X_out.Rp.data(), X_path);
	return X_out;
}

class RelatednessKernels : public ::testing::Test {
protected:
	void TearDown() override { X_pool.stop(); }
	cTestPool X_pool;
};

// Sizes off the tile (16 rows) and block (128 columns) grid, and one past a
// packed panel of 2048 columns.
const struct {
	uint32_t N, K;
} SIZES[] = {{1, 1}, {5, 3}, {17, 129}, {37, 300}, {33, 2048 + 130}};

TEST_F(RelatednessKernels, ProductMatchesTheDoubleSumWithinTheDocumentedBound) {
	for (const auto& S : SIZES) {
		cRows X(S.N, S.K, 11 + S.N);
		cOut  X_out = product(X, S.K, bestProductPath());
		for (uint32_t i = 0; i < S.N; i++)
			for (uint32_t j = 0; j <= i; j++) {
				double R_exact = 0.0, R_abs = 0.0;
				for (uint32_t k = 0; k < S.K; k++) {
					double t = (double)X.Ra[i][k] * X.Ra[j][k];
					R_exact += t;
					R_abs += std::fabs(t);
				}
				double R_bound = ((PRODUCT_BLOCK + 1) * std::ldexp(1.0, -24) + S.K * std::ldexp(1.0, -53)) * R_abs;
				ASSERT_LE(std::fabs(X_out.Ra[i][j] - R_exact), R_bound) << S.N << "x" << S.K << " (" << i << "," << j << ")";
			}
	}
}

TEST_F(RelatednessKernels, EveryVectorPathGivesTheSameBits) {
	for (const auto& S : SIZES) {
		cRows X(S.N, S.K, 3 * S.K);
		cOut  X_ref = product(X, S.K, PRODUCT_SCALAR);
		for (eProductPath X_path : {PRODUCT_SSE, PRODUCT_AVX2, PRODUCT_AVX512}) {
			if (!productPathAvailable(X_path)) continue;
			cOut X_out = product(X, S.K, X_path);
			for (uint32_t i = 0; i < S.N; i++)
				ASSERT_EQ(memcmp(X_out.Ra[i].data(), X_ref.Ra[i].data(), sizeof(double) * (i + 1)), 0)
					<< "path " << X_path << " size " << S.N << "x" << S.K << " row " << i;
		}
	}
}

TEST_F(RelatednessKernels, ThreadCountChangesNoBit) {
	const uint32_t N = 70, K = 2048 + 300;
	cRows          X(N, K, 5);
	cOut           X_one = product(X, K, bestProductPath());
	X_pool.start(4);
	ASSERT_GE(parallelSlots(), 2);
	cOut X_four = product(X, K, bestProductPath());
	for (uint32_t i = 0; i < N; i++)
		ASSERT_EQ(memcmp(X_one.Ra[i].data(), X_four.Ra[i].data(), sizeof(double) * (i + 1)), 0) << i;
}

// No column: every product of the lower triangle is 0, what the output held
// before notwithstanding; the cells above the diagonal are not the kernel's.
TEST_F(RelatednessKernels, ZeroColumnsGiveZeroProducts) {
	cRows X(3, 4, 1);
	cOut  X_out(3);
	symmetricProducts(X.Rp.data(), 3, 0, X_out.Rp.data());
	for (uint32_t i = 0; i < 3; i++)
		for (uint32_t j = 0; j < 3; j++)
			if (j <= i)
				EXPECT_EQ(X_out.Ra[i][j], 0.0) << i << "," << j;
			else
				EXPECT_TRUE(std::isnan(X_out.Ra[i][j])) << i << "," << j;
}

// The products overwrite the lower triangle: over an output that held
// anything (NaN) they are the bits of an output cleared beforehand, on every
// path and panel count.
TEST_F(RelatednessKernels, ProductsNeedNoClearedOutput) {
	for (const auto& S : SIZES) {
		cRows X(S.N, S.K, 7 + S.K);
		for (eProductPath X_path : {PRODUCT_SCALAR, bestProductPath()}) {
			cOut X_cleared(S.N, 0.0), X_any(S.N);
			symmetricProducts(X.Rp.data(), S.N, S.K, X_cleared.Rp.data(), X_path);
			symmetricProducts(X.Rp.data(), S.N, S.K, X_any.Rp.data(), X_path);
			for (uint32_t i = 0; i < S.N; i++)
				ASSERT_EQ(memcmp(X_any.Ra[i].data(), X_cleared.Ra[i].data(), sizeof(double) * (i + 1)), 0)
				    << "path " << X_path << " size " << S.N << "x" << S.K << " row " << i;
		}
	}
}

namespace {

// Output rows whose cells above the diagonal lie on a page that can be
// neither read nor written: a kernel that touches one of them faults.
struct cGuardedLowerTriangle {
	std::vector<std::pair<void*, size_t>> Xa_map;
	std::vector<double*>                  Rp;
	explicit cGuardedLowerTriangle(uint32_t N) : Rp(N) {
		const size_t N_page = (size_t)sysconf(_SC_PAGESIZE);
		for (uint32_t i = 0; i < N; i++) {
			size_t N_room = ((i + 1) * sizeof(double) + N_page - 1) / N_page * N_page;
			void*  P      = mmap(nullptr, N_room + N_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
			if (P == MAP_FAILED || mprotect((char*)P + N_room, N_page, PROT_NONE) != 0) return;
			Xa_map.emplace_back(P, N_room + N_page);
			Rp[i] = (double*)((char*)P + N_room) - (i + 1);
		}
	}
	~cGuardedLowerTriangle() {
		for (const auto& X : Xa_map) munmap(X.first, X.second);
	}
	bool ready() const { return Xa_map.size() == Rp.size(); }
};

} // namespace

// The products neither read nor write the cells above the diagonal (of the
// diagonal tiles of the later panels above all, whose totals start from the
// output): over rows that end at the diagonal they give the bits of a whole
// square output, on every path, with the pool at work.
TEST_F(RelatednessKernels, ProductsTouchOnlyTheLowerTriangle) {
	const struct {
		uint32_t N, K;
	} Xa_size[] = {{33, 2048 + 130}, {37, 2 * 2048 + 10}};
	X_pool.start(3);
	for (const auto& S : Xa_size) {
		cRows X(S.N, S.K, 13 + S.N);
		for (eProductPath X_path : {PRODUCT_SCALAR, PRODUCT_SSE, PRODUCT_AVX2, PRODUCT_AVX512}) {
			if (!productPathAvailable(X_path)) continue;
			SCOPED_TRACE(testing::Message() << "path " << X_path << " size " << S.N << "x" << S.K);
			cOut X_ref = product(X, S.K, X_path);
			EXPECT_EXIT_FORKED(
			    {
				    cGuardedLowerTriangle X_out(S.N);
				    if (!X_out.ready()) _exit(3);
				    symmetricProducts(X.Rp.data(), S.N, S.K, X_out.Rp.data(), X_path);
				    for (uint32_t i = 0; i < S.N; i++)
					    if (memcmp(X_out.Rp[i], X_ref.Ra[i].data(), sizeof(double) * (i + 1)) != 0) _exit(2);
				    _exit(0);
			    },
			    ::testing::ExitedWithCode(0), "");
		}
	}
}

// The products report each row group once, after its last panel of columns
// (3000 columns make two panels), whatever the thread count; and the columns
// done after each panel, on the calling thread.
TEST_F(RelatednessKernels, ProductsReportEveryRowOnceWhenDone) {
	const uint32_t N = 37, K = 3000;
	cRows          X(N, K, 4);
	cProgressLog   X_log;
	for (int N_thread : {1, 3}) {
		X_pool.start(N_thread);
		cOut                                       X_out(N);
		std::vector<std::pair<uint32_t, uint32_t>> Xa_columns;
		symmetricProducts(X.Rp.data(), N, K, X_out.Rp.data(), X_log.callback(),
		                  [&](uint32_t N_done, uint32_t N_col) { Xa_columns.emplace_back(N_done, N_col); });
		X_log.expectChain(N, "products");
		EXPECT_EQ(Xa_columns, (std::vector<std::pair<uint32_t, uint32_t>>{{2048, K}, {K, K}}));
		X_pool.stop();
	}
	cOut X_none(N);
	symmetricProducts(X.Rp.data(), N, K, X_none.Rp.data()); // no progress asked: nothing to call
}

TEST_F(RelatednessKernels, PairCountsAreTheVariantsObservedInBoth) {
	const uint32_t N = 300, K = 150, W = (K + 63) / 64; // rows past one block of 256
	std::mt19937   X_rng(9);
	std::vector<std::vector<uint8_t>>  Ba_obs(N, std::vector<uint8_t>(K, 1));
	std::vector<std::vector<uint64_t>> Na_mask(N);
	std::vector<const uint64_t*>       Np_mask(N, nullptr);
	std::vector<uint32_t>              Na_bits(N, 0);
	for (uint32_t i = 0; i < N; i++) {
		if (i % 3 == 0) continue; // complete rows carry no mask
		Na_mask[i].assign(W, 0);
		for (uint32_t k = 0; k < K; k++) {
			Ba_obs[i][k] = X_rng() % 5 != 0;
			if (Ba_obs[i][k]) Na_mask[i][k / 64] |= (uint64_t)1 << (k % 64);
		}
		Np_mask[i] = Na_mask[i].data();
		Na_bits[i] = maskBitCount(Np_mask[i], W);
	}
	// The count blocks hold whatever the allocator left: every cell must be written.
	cPairCounts X_out = garbageCounts(N), X_alt = garbageCounts(N);
	// The same counts from the lists of rows missing each column.
	std::vector<std::vector<uint32_t>> Na_missRows(K);
	std::vector<uint32_t>              Na_miss(N, 0);
	for (uint32_t i = 0; i < N; i++)
		for (uint32_t k = 0; k < K; k++)
			if (!Ba_obs[i][k]) Na_missRows[k].push_back(i), Na_miss[i]++;
	X_pool.start(3);
	cProgressLog X_log;
	pairCounts(Np_mask.data(), Na_bits.data(), N, W, K, X_out, X_log.callback());
	X_log.expectChain(N, "masks");
	pairCountsFromMissing(Na_missRows, Na_miss.data(), N, K, X_alt, X_log.callback());
	X_log.expectChain(N, "missing lists");
	for (uint32_t i = 0; i < N; i++)
		for (uint32_t j = 0; j <= i; j++) {
			uint32_t N_both = 0;
			for (uint32_t k = 0; k < K; k++) N_both += Ba_obs[i][k] && Ba_obs[j][k];
			ASSERT_EQ(X_out(i, j), N_both) << i << "," << j;
			ASSERT_EQ(X_alt(i, j), N_both) << i << "," << j;
			ASSERT_EQ(X_alt(j, i), N_both) << j << "," << i;
		}
}

// Counts at the top of their 32-bit range: rows without a mask take N_full
// whole, and the counts from the missing lists, whose N_full + b_ij passes
// 32 bits before m_i and m_j come off, are N_full - m_i - m_j + b_ij exactly.
// Only the columns some row misses need a list.
TEST_F(RelatednessKernels, PairCountsHoldTheWholeThirtyTwoBitRange) {
	const uint32_t N = 5, N_full = UINT32_MAX;
	// Rows missing columns {}, {0}, {0, 1}, {1, 2, 3}, {0, 1, 2, 3}.
	const std::vector<std::vector<uint32_t>> Na_missRows = {{1, 2, 4}, {2, 3, 4}, {3, 4}, {3, 4}};
	const uint32_t                           Na_miss[N]  = {0, 1, 2, 3, 4};
	const uint32_t Na_both[N][N] = {{0, 0, 0, 0, 0}, {0, 1, 1, 0, 1}, {0, 1, 2, 1, 2}, {0, 0, 1, 3, 3}, {0, 1, 2, 3, 4}};
	for (int N_thread : {1, 3}) {
		X_pool.start(N_thread);
		cPairCounts X_list = garbageCounts(N);
		pairCountsFromMissing(Na_missRows, Na_miss, N, N_full, X_list);
		for (uint32_t i = 0; i < N; i++)
			for (uint32_t j = 0; j <= i; j++)
				EXPECT_EQ(X_list(i, j), (uint64_t)N_full - Na_miss[i] - Na_miss[j] + Na_both[i][j]) << i << "," << j;
		EXPECT_EQ(X_list(0, 0), UINT32_MAX);
		EXPECT_EQ(X_list(4, 4), UINT32_MAX - 4);
		// Masks of one word: row 1 observes 40 columns, row 2 the first 7 of them.
		const uint64_t         Na_m1 = ((uint64_t)1 << 40) - 1, Na_m2 = 0x7F;
		const uint64_t*        Np_mask[3] = {nullptr, &Na_m1, &Na_m2};
		const uint32_t         Na_bits[3] = {0, 40, 7};
		cPairCounts            X_mask     = garbageCounts(3);
		pairCounts(Np_mask, Na_bits, 3, 1, N_full, X_mask);
		EXPECT_EQ(X_mask(0, 0), UINT32_MAX);
		EXPECT_EQ(X_mask(1, 0), 40u);
		EXPECT_EQ(X_mask(0, 2), 7u);
		EXPECT_EQ(X_mask(2, 1), 7u);
		X_pool.stop();
	}
}

// The counts of the genotype rows against a count variant by variant, for
// missing rates that take either way of counting (few missing calls: the
// lists; many: the masks), with a sample missing every call (count 0 with
// everyone) and one missing none; the same on one and three threads, over
// count blocks that held anything before.
TEST_F(RelatednessKernels, ObservedCountsMatchAVariantByVariantCount) {
	const uint32_t N = 300, V = 220, K = 150; // rows past one chunk of 256
	std::vector<uint32_t> Na_var(K);
	for (uint32_t c = 0; c < K; c++) Na_var[c] = (c * 7) % V; // columns in another order than the variants
	for (double R_miss : {0.0, 0.02, 0.6}) {
		std::mt19937                     X_rng(21);
		std::vector<std::vector<int8_t>> Na_g(N, std::vector<int8_t>(V));
		std::vector<const int8_t*>       Np_g(N);
		for (uint32_t i = 0; i < N; i++) {
			for (int8_t& g : Na_g[i]) g = std::uniform_real_distribution<>(0, 1)(X_rng) < R_miss ? -9 : (int8_t)(X_rng() % 3);
			if (i == 5) std::fill(Na_g[i].begin(), Na_g[i].end(), (int8_t)-9);
			if (i == 7) std::fill(Na_g[i].begin(), Na_g[i].end(), (int8_t)1);
			Np_g[i] = Na_g[i].data();
		}
		std::vector<cPairCounts> Xa_out;
		for (int N_thread : {1, 3}) {
			X_pool.start(N_thread);
			Xa_out.push_back(garbageCounts(N));
			observedPairCounts(Np_g.data(), N, Na_var.data(), K, Xa_out.back());
			X_pool.stop();
		}
		for (uint32_t i = 0; i < N; i++)
			for (uint32_t j = 0; j <= i; j++) {
				uint32_t N_both = 0;
				for (uint32_t c = 0; c < K; c++) N_both += Na_g[i][Na_var[c]] != -9 && Na_g[j][Na_var[c]] != -9;
				ASSERT_EQ(Xa_out[0](i, j), N_both) << "missing " << R_miss << " (" << i << "," << j << ")";
				ASSERT_EQ(Xa_out[1](i, j), N_both) << "missing " << R_miss << " (" << i << "," << j << ")";
			}
		EXPECT_EQ(Xa_out[0](5, 5), 0u);
		EXPECT_EQ(Xa_out[0](7, 7), K);
	}
}

// The noise of the product cells, from the difference of their two halves:
// by hand on four columns; on independent rows the variance of a cell, 1 /
// columns for standardised values; rows that share a part (the pairs of one
// population, their cells well above 0) keep that noise, since the shared
// part is in both halves; a pair without an observed column in a half is
// left out.
TEST_F(RelatednessKernels, ProductNoiseIsTheVarianceOfACellAndNotItsRelatedness) {
	{
		// Halves {0, 1} and {2, 3}: R1 = (1 x 2 + 0.5 x 1) / 2 = 1.25, R2 = (-1 x 1) / 1
		// (column 3 missing in the second row) = -1: (2.25)^2 x 2 x 1 / 9.
		std::vector<float>  Ra_a = {1, 0.5f, -1, 2}, Ra_b = {2, 1, 1, 0};
		std::vector<int8_t> Na_a = {0, 1, 2, 1}, Na_b = {1, 1, 0, -9};
		const float*        Rp[2] = {Ra_a.data(), Ra_b.data()};
		const int8_t*       Np[2] = {Na_a.data(), Na_b.data()};
		std::vector<uint32_t> Na_var = {0, 1, 2, 3};
		uint32_t            N_pairs = 0;
		EXPECT_NEAR(productNoiseVariance(Rp, Np, Na_var.data(), 4, {1}, {0}, &N_pairs), 2.25 * 2.25 * 2.0 / 9.0, 1e-12);
		EXPECT_EQ(N_pairs, 1u);
		// The second row without a call in the first half: no pair.
		Na_b[0] = Na_b[1] = -9;
		EXPECT_TRUE(std::isnan(productNoiseVariance(Rp, Np, Na_var.data(), 4, {1}, {0}, &N_pairs)));
		EXPECT_EQ(N_pairs, 0u);
	}
	// Disjoint pairs, so that their estimates are independent: 500 of each kind.
	const uint32_t N = 2000, K = 1000;
	std::mt19937   X_rng(5);
	std::normal_distribution<> X_n;
	std::vector<double>        Ra_shared(K);
	for (double& R : Ra_shared) R = X_n(X_rng);
	std::vector<std::vector<float>>  Ra(N, std::vector<float>(K));
	std::vector<int8_t>              Na_called(K, 1);
	std::vector<const float*>        Rp(N);
	std::vector<const int8_t*>       Np(N, Na_called.data());
	std::vector<uint32_t>            Na_var(K);
	for (uint32_t k = 0; k < K; k++) Na_var[k] = k;
	// Rows 0 .. 999 independent; rows 1000 .. 1999 share 0.3 of a common
	// part: their cells are about 0.3^2 / (1 + 0.3^2) = 0.083.
	for (uint32_t i = 0; i < N; i++) {
		const bool B_shared = i >= N / 2;
		for (uint32_t k = 0; k < K; k++)
			Ra[i][k] = (float)(B_shared ? (X_n(X_rng) + 0.3 * Ra_shared[k]) / std::sqrt(1.09) : X_n(X_rng));
		Rp[i] = Ra[i].data();
	}
	std::vector<uint32_t> Na_a[2], Na_b[2];
	for (uint32_t i = 0; i < N / 2; i += 2) {
		Na_a[0].push_back(i + 1), Na_b[0].push_back(i);
		Na_a[1].push_back(N / 2 + i + 1), Na_b[1].push_back(N / 2 + i);
	}
	uint32_t     N_pairs = 0;
	const double R_free  = productNoiseVariance(Rp.data(), Np.data(), Na_var.data(), K, Na_a[0], Na_b[0], &N_pairs);
	EXPECT_EQ(N_pairs, 500u);
	EXPECT_NEAR(R_free, 1.0 / K, 0.25 / K);
	const double R_shared = productNoiseVariance(Rp.data(), Np.data(), Na_var.data(), K, Na_a[1], Na_b[1], &N_pairs);
	double       R_square = 0.0; // the mean squared cell of those pairs, relatedness and noise
	for (size_t t = 0; t < Na_a[1].size(); t++) {
		double R = 0.0;
		for (uint32_t k = 0; k < K; k++) R += (double)Ra[Na_a[1][t]][k] * Ra[Na_b[1][t]][k];
		R_square += (R / K) * (R / K) / Na_a[1].size();
	}
	EXPECT_NEAR(R_shared, 1.0 / K, 0.25 / K);
	EXPECT_GT(R_square, 5.0 * R_shared);
}

TEST_F(RelatednessKernels, DiagonalTermsFollowTheirClosedForms) {
	// p = 0.2: g = 0 gives p/(1-p); g = 1 gives -1 for any p; g = 2 gives (1-p)/p.
	EXPECT_NEAR(diagonalTerm(0, 0.2), 0.25, 1e-14);
	EXPECT_NEAR(diagonalTerm(1, 0.2), -1.0, 1e-14);
	EXPECT_NEAR(diagonalTerm(2, 0.2), 4.0, 1e-13);
	EXPECT_NEAR(diagonalTerm(1, 0.7), -1.0, 1e-14);
	const double   Ra_p[]   = {0.2, 0.5, 0.3, 0.4};
	const int8_t   Na_g[]   = {2, -9, 1, 0};
	const uint8_t  Ba_use[] = {1, 1, 1, 0}; // the last is not on an autosome
	double         Ra_term[12];
	diagonalTermTable(Ra_p, 4, Ra_term);
	uint32_t N_term = 0;
	EXPECT_NEAR(diagonalTermSum(Na_g, Ra_term, Ba_use, 4, &N_term), 4.0 - 1.0, 1e-13);
	EXPECT_EQ(N_term, 2u);
}

// --- Frequency estimate ---------------------------------------------------------------

TEST_F(RelatednessKernels, IndependentSamplesGiveHalfTheMeanOfTheObservedCalls) {
	const int8_t  Na_r0[] = {0, 2, -9}, Na_r1[] = {1, -9, -9}, Na_r2[] = {2, 2, -9};
	const int8_t* Na_g[]  = {Na_r0, Na_r1, Na_r2};
	std::vector<double> Ra_p = blueFrequencies(std::vector<double>(3, 1.0), Na_g, nullptr, 3, 3);
	EXPECT_DOUBLE_EQ(Ra_p[0], 0.5);
	EXPECT_DOUBLE_EQ(Ra_p[1], 1.0); // the missing call counts neither as 0 nor in the total
	EXPECT_TRUE(std::isnan(Ra_p[2]));
	const float  Ra_d0[] = {0.5f, -9.0f}, Ra_d1[] = {1.5f, 1.0f};
	const float* Ra_d[]  = {Ra_d0, Ra_d1};
	std::vector<double> Ra_q = blueFrequencies(std::vector<double>(2, 1.0), nullptr, Ra_d, 2, 2);
	EXPECT_DOUBLE_EQ(Ra_q[0], 0.5);
	EXPECT_DOUBLE_EQ(Ra_q[1], 0.5);
}

// Weights of an inverse relatedness are not all positive: the weighted mean
// can fall a rounding below 0 (an allele only a sample of weight 0 carries)
// or beyond 1; a frequency is held to [0, 1].
TEST_F(RelatednessKernels, FrequencyIsHeldToZeroAndOne) {
	const int8_t  Na_r0[] = {0, 2, 1}, Na_r1[] = {0, 0, 1}, Na_r2[] = {1, 0, 1};
	const int8_t* Na_g[]  = {Na_r0, Na_r1, Na_r2};
	std::vector<double> Ra_p = blueFrequencies({1.0, 1.0, -1e-17}, Na_g, nullptr, 3, 3);
	EXPECT_EQ(Ra_p[0], 0.0);
	EXPECT_FALSE(std::signbit(Ra_p[0]));
	EXPECT_EQ(Ra_p[2], 0.5); // within the bounds, as it is
	Ra_p = blueFrequencies({1.0, -0.5, 0.0}, Na_g, nullptr, 3, 3);
	EXPECT_EQ(Ra_p[1], 1.0); // 0.5 (1 x 2) / (1 - 0.5) = 2
	EXPECT_EQ(Ra_p[2], 0.5);
}

// Imputed rows (variant by sample) stand in for the calls, every sample
// counting: 0.5 sum w x / sum w over all of them.
TEST_F(RelatednessKernels, ImputedRowsStandInForTheCalls) {
	const int8_t  Na_r0[] = {0, -9}, Na_r1[] = {-9, -9}, Na_r2[] = {2, 1};
	const int8_t* Na_g[]  = {Na_r0, Na_r1, Na_r2};
	// Variant 0: sample 1's missing call imputed as 0.8; variant 1: samples
	// 0 and 1 imputed.
	const double  Ra_i0[] = {0.0, 0.8, 2.0}, Ra_i1[] = {1.25, 0.5, 1.0};
	const double* Ra_imp[] = {Ra_i0, Ra_i1};
	std::vector<double> Ra_w = {0.5, 1.5, 2.0};
	std::vector<double> Ra_p = blueFrequencies(Ra_w, Na_g, nullptr, 3, 2, Ra_imp);
	EXPECT_NEAR(Ra_p[0], 0.5 * (0.5 * 0.0 + 1.5 * 0.8 + 2.0 * 2.0) / 4.0, 1e-15);
	EXPECT_NEAR(Ra_p[1], 0.5 * (0.5 * 1.25 + 1.5 * 0.5 + 2.0 * 1.0) / 4.0, 1e-15);
	// Without them the missing calls leave both sums.
	std::vector<double> Ra_q = blueFrequencies(Ra_w, Na_g, nullptr, 3, 2);
	EXPECT_NEAR(Ra_q[0], 0.5 * (2.0 * 2.0) / 2.5, 1e-15);
	EXPECT_NEAR(Ra_q[1], 0.5 * 1.0, 1e-15);
}

// The relatedness of the full n x n matrix given row by row.
SymmetricOperator relatednessOf(const std::vector<std::vector<double>>& Ra_rows) {
	uint32_t   n = (uint32_t)Ra_rows.size();
	RealMatrix X(n, n);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < n; j++) X.at(i, j) = Ra_rows[i][j];
	return symmetricFromDense(X);
}

TEST_F(RelatednessKernels, WeightsAreTheRowSumsOfTheInverse) {
	// V = [[1, .5], [.5, 1]]: V^-1 = [[4/3, -2/3], [-2/3, 4/3]], row sums 2/3.
	// A parent and child with codes 2 and 0 then give pHat = 0.5 (2 w + 0 w) / (2 w) = 0.5.
	// Three samples, V with unequal relations: compared with w = V^-1 1 from
	// the solved system V w = 1 (w = (1, 0, 1) / 1.5 here, checked by hand:
	// V (2/3, 0, 2/3)' = (1, 1, 1)').  Regular, both are the same through
	// the Cholesky factor and through the eigenvalues (B_generalized).
	const SymmetricOperator X_two   = relatednessOf({{1.0, 0.5}, {0.5, 1.0}});
	const SymmetricOperator X_three = relatednessOf({{1.0, 0.75, 0.5}, {0.75, 1.0, 0.75}, {0.5, 0.75, 1.0}});
	for (bool B_generalized : {false, true}) {
		RelatednessInverseSummary X_sum;
		std::vector<double>       Ra_w = inverseRowSums(X_two, 0.0, B_generalized, &X_sum);
		EXPECT_NEAR(Ra_w[0], 2.0 / 3, 1e-12) << B_generalized;
		EXPECT_NEAR(Ra_w[1], 2.0 / 3, 1e-12) << B_generalized;
		Ra_w = inverseRowSums(X_three, 0.0, B_generalized, &X_sum);
		EXPECT_NEAR(Ra_w[0], 2.0 / 3, 1e-12) << B_generalized;
		EXPECT_NEAR(Ra_w[1], 0.0, 1e-12) << B_generalized;
		EXPECT_NEAR(Ra_w[2], 2.0 / 3, 1e-12) << B_generalized;
		EXPECT_EQ(X_sum.N_decomposed, B_generalized ? 3u : 0u);
		EXPECT_EQ(X_sum.N_zero, 0u);
	}
}

// A block within its cells' rounding of singular: the third sample's cells
// 0.75 make V = [[1, 1/8, 3/4], [1/8, 1, 3/4], [3/4, 3/4, 1]] singular, its
// null vector u = (1, 1, -3/2) not orthogonal to 1 (as the antisymmetric
// one of MZ twins is), so that its weights depend on how the inverse takes
// it.  Its generalized inverse gives w = V^+ 1 = (120, 120, 160) / 289
// (the least-norm solution of V w = 1: w orthogonal to u, V w the part of 1
// orthogonal to u, (15, 15, 20) / 17; R: MASS::ginv(V) %*% rep(1, 3) * 289).
// Written 0.7499999 in a six-digit file its eigenvalue is 1.4e-7, within
// the rounding of the cells (the floor) of 0: the weights stay those of the
// singular matrix, whichever inverse meets it first, and the eigenvalue is
// counted as 0.  Cells taken as exact (no floor) keep it as genuine, and
// the Cholesky inverse gives V^-1 1 = (833333.7, 833333.7, -1249999.4) (R:
// solve()), which once came out of a six-digit file too.
TEST_F(RelatednessKernels, WeightsOfABlockWithinItsCellsRoundingOfSingularAreThoseOfTheSingularBlock) {
	auto X_block = [](double R_c) { return relatednessOf({{1.0, 0.125, R_c}, {0.125, 1.0, R_c}, {R_c, R_c, 1.0}}); };
	const double R_floor = 1e-5;
	const std::vector<double> Ra_ginv = {120.0 / 289, 120.0 / 289, 160.0 / 289};
	for (double R_c : {0.75, 0.7499999})
		for (bool B_generalized : {false, true}) {
			RelatednessInverseSummary X_sum;
			std::vector<double>       Ra_w = inverseRowSums(X_block(R_c), R_floor, B_generalized, &X_sum);
			for (uint32_t i = 0; i < 3; i++) EXPECT_NEAR(Ra_w[i], Ra_ginv[i], 1e-6) << R_c << " " << B_generalized;
			EXPECT_EQ(X_sum.N_zero, 1u) << R_c << " " << B_generalized;
			EXPECT_EQ(X_sum.N_negative, 0u) << R_c << " " << B_generalized;
		}
	RelatednessInverseSummary X_sum;
	std::vector<double>       Ra_w = inverseRowSums(X_block(0.7499999), 0.0, false, &X_sum);
	EXPECT_EQ(X_sum.N_decomposed, 0u);
	EXPECT_NEAR(Ra_w[0], 833333.7, 1.0);
	EXPECT_NEAR(Ra_w[2], -1249999.4, 1.0);
	// Beside a parent and child (weights 2/3) as a family of its own: each
	// family by its own rule, the pair by its Cholesky factor unless every
	// family is taken through its eigenvalues.
	const double R_c = 0.7499999;
	const SymmetricOperator X_two = relatednessOf({{1.0, 0.5, 0.0, 0.0, 0.0},
	                                               {0.5, 1.0, 0.0, 0.0, 0.0},
	                                               {0.0, 0.0, 1.0, 0.125, R_c},
	                                               {0.0, 0.0, 0.125, 1.0, R_c},
	                                               {0.0, 0.0, R_c, R_c, 1.0}});
	for (bool B_generalized : {false, true}) {
		Ra_w = inverseRowSums(X_two, R_floor, B_generalized, &X_sum);
		EXPECT_NEAR(Ra_w[0], 2.0 / 3, 1e-12) << B_generalized;
		EXPECT_NEAR(Ra_w[1], 2.0 / 3, 1e-12) << B_generalized;
		for (uint32_t i = 0; i < 3; i++) EXPECT_NEAR(Ra_w[2 + i], Ra_ginv[i], 1e-6) << B_generalized;
		EXPECT_EQ(X_sum.N_decomposed, B_generalized ? 5u : 3u);
		EXPECT_EQ(X_sum.N_zero, 1u);
	}
}

} // namespace

}  // namespace TESSIR_TEST_FILE
