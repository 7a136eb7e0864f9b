// Pair kernels of the relatedness methods against their definitions written
// out pair by pair: identity by state from the state table, Pearson's
// correlation from double sums, Kendall's tau-b by comparing every pair of
// variants, medians by sorting; and the pair loop across thread counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "analyses/relatedness/pair_kernels.h"
#include "test_pool.h"
#include "frame/worker.h"

namespace TESSIR_TEST_FILE {

namespace {

typedef std::vector<int8_t> Codes;

// Random codes 0..2 with a share of missing (-9) calls.
Codes randomCodes(std::mt19937& X_rng, size_t N, double R_miss) {
	std::uniform_real_distribution<> X_u(0, 1);
	Codes                            Na(N);
	double                           p = 0.1 + 0.8 * X_u(X_rng);
	for (int8_t& g : Na) g = X_u(X_rng) < R_miss ? -9 : (int8_t)((X_u(X_rng) < p) + (X_u(X_rng) < p));
	return Na;
}

// Planes of rows given as code vectors, every column taken.
cGenotypePlanes planes(const std::vector<Codes>& Xa) {
	std::vector<const int8_t*> Na_rows;
	for (const Codes& X : Xa) Na_rows.push_back(X.data());
	return cGenotypePlanes(Na_rows.data(), (uint32_t)Xa.size(), nullptr, Xa.empty() ? 0 : (uint32_t)Xa[0].size());
}

bool observed(int8_t g) { return g >= 0 && g <= 2; }

PairValue ibsByTable(const Codes& x, const Codes& y) {
	const int STATE[3][3] = {{2, 1, 0}, {1, 2, 1}, {0, 1, 2}};
	double    c[3]        = {0, 0, 0};
	for (size_t k = 0; k < x.size(); k++)
		if (observed(x[k]) && observed(y[k])) c[STATE[x[k]][y[k]]]++;
	double N = c[0] + c[1] + c[2];
	return {N ? (0.5 * c[1] + c[2]) / N : 0.0, (uint32_t)N};
}

PairValue pearsonBySums(const Codes& x, const Codes& y) {
	double m = 0, Sx = 0, Sy = 0;
	for (size_t k = 0; k < x.size(); k++)
		if (observed(x[k]) && observed(y[k])) m++, Sx += x[k], Sy += y[k];
	if (!m) return {0.0, 0};
	double Cxy = 0, Cxx = 0, Cyy = 0;
	for (size_t k = 0; k < x.size(); k++)
		if (observed(x[k]) && observed(y[k])) {
			double a = x[k] - Sx / m, b = y[k] - Sy / m;
			Cxy += a * b, Cxx += a * a, Cyy += b * b;
		}
	return {Cxy / std::sqrt(Cxx * Cyy), (uint32_t)m};
}

// tau-b by comparing every pair of observations.
template <typename T>
PairValue tauByPairs(const std::vector<T>& x, const std::vector<T>& y) {
	double C = 0, D = 0, Tx = 0, Ty = 0, m = (double)x.size();
	for (size_t k = 0; k < x.size(); k++)
		for (size_t l = k + 1; l < x.size(); l++) {
			if (x[k] == x[l]) Tx++;
			if (y[k] == y[l]) Ty++;
			if (x[k] == x[l] || y[k] == y[l]) continue;
			((x[k] < x[l]) == (y[k] < y[l]) ? C : D)++;
		}
	double Q = m * (m - 1) / 2, R_den = (Q - Tx) * (Q - Ty);
	return {R_den > 0 ? (C - D) / std::sqrt(R_den) : NAN, (uint32_t)Q};
}

// The codes both rows observe, as two vectors.
void bothObserved(const Codes& x, const Codes& y, std::vector<int>& a, std::vector<int>& b) {
	a.clear(), b.clear();
	for (size_t k = 0; k < x.size(); k++)
		if (observed(x[k]) && observed(y[k])) a.push_back(x[k]), b.push_back(y[k]);
}

void expectSame(const PairValue& X, const PairValue& X_expect, double R_tol, const std::string& S_what) {
	EXPECT_EQ(X.N_count, X_expect.N_count) << S_what;
	if (std::isnan(X_expect.R_value))
		EXPECT_TRUE(std::isnan(X.R_value)) << S_what << " gave " << X.R_value;
	else
		EXPECT_NEAR(X.R_value, X_expect.R_value, R_tol) << S_what;
}

// Lengths around the 64-bit words of the planes.
const size_t LENGTHS[] = {0, 1, 5, 63, 64, 65, 130, 700};

} // namespace

TEST(PairKernels, GenotypeKernelsEqualTheirDefinitions) {
	std::mt19937 X_rng(7);
	for (size_t N : LENGTHS)
		for (double R_miss : {0.0, 0.2}) {
			std::vector<Codes> Xa;
			for (int r = 0; r < 6; r++) Xa.push_back(randomCodes(X_rng, N, R_miss));
			cGenotypePlanes X = planes(Xa);
			for (uint32_t a = 0; a < 6; a++)
				for (uint32_t b = 0; b <= a; b++) {
					std::string S = "N=" + std::to_string(N) + " miss=" + std::to_string(R_miss) + " pair " +
					                std::to_string(a) + "," + std::to_string(b);
					expectSame(ibsPair(X.row(a), X.row(b), X.words()), ibsByTable(Xa[a], Xa[b]), 1e-15, "ibs " + S);
					expectSame(pearsonPair(X.row(a), X.row(b), X.words()), pearsonBySums(Xa[a], Xa[b]), 1e-12,
					           "pearson " + S);
					std::vector<int> x, y;
					bothObserved(Xa[a], Xa[b], x, y);
					expectSame(kendallFromTable(genotypeTable(X.row(a), X.row(b), X.words())), tauByPairs(x, y), 1e-12,
					           "tau " + S);
				}
		}
}

TEST(PairKernels, EdgeCasesOfTheGenotypeKernels) {
	const struct {
		const char* S_label;
		Codes       x, y;
		double      R_ibs, R_pearson, R_tau;
		uint32_t    N_ibs;
	} Xa_case[] = {
	    {"a sample with itself", {0, 1, 2, 2, 0, -9}, {0, 1, 2, 2, 0, -9}, 1.0, 1.0, 1.0, 5},
	    {"opposite homozygotes", {0, 2, 0, 2}, {2, 0, 2, 0}, 0.0, -1.0, -1.0, 4},
	    {"no variant observed by both", {0, -9, 2}, {-9, 1, -9}, 0.0, 0.0, NAN, 0},
	    // Codes 0 0 1 2 2 against themselves and reversed; a constant row.
	    {"tau-b of equal codes", {0, 0, 1, 2, 2}, {0, 0, 1, 2, 2}, 1.0, 1.0, 1.0, 5},
	    {"tau-b of reversed codes", {0, 0, 1, 2, 2}, {2, 2, 1, 0, 0}, 0.2, -1.0, -1.0, 5},
	    {"a constant row", {1, 1, 1, 1}, {0, 1, 2, 1}, 0.75, NAN, NAN, 4},
	    // A missing call in one sample leaves the variant out, in the
	    // first word and in the last, partial one.
	    {"missing calls are left out", {2, -9, 1, 0}, {2, 0, -9, 0}, 1.0, 1.0, 1.0, 2},
	};
	for (const auto& X : Xa_case) {
		cGenotypePlanes P = planes({X.x, X.y});
		PairValue       I = ibsPair(P.row(0), P.row(1), P.words());
		EXPECT_DOUBLE_EQ(I.R_value, X.R_ibs) << X.S_label;
		EXPECT_EQ(I.N_count, X.N_ibs) << X.S_label;
		PairValue R = pearsonPair(P.row(0), P.row(1), P.words());
		if (std::isnan(X.R_pearson))
			EXPECT_TRUE(std::isnan(R.R_value)) << X.S_label;
		else
			EXPECT_NEAR(R.R_value, X.R_pearson, 1e-15) << X.S_label;
		PairValue T = kendallFromTable(genotypeTable(P.row(0), P.row(1), P.words()));
		if (std::isnan(X.R_tau))
			EXPECT_TRUE(std::isnan(T.R_value)) << X.S_label;
		else
			EXPECT_NEAR(T.R_value, X.R_tau, 1e-15) << X.S_label;
	}
}

// Codes (0, 0) a times, (2, 2) a times, (0, 2) b times and (2, 0) b times:
// C = a^2, D = b^2, and both marginals tie (a + b)(a + b - 1) pairs out of
// Q = (a + b)(2(a + b) - 1), so tau_b = (a^2 - b^2) / (a + b)^2 = (a - b) / (a + b).
// From m = 92,683 observations on, Q passes 2^32; the count is kept whole.
TEST(PairKernels, KendallCountsVariantPairsBeyondThirtyTwoBits) {
	static_assert(sizeof(PairValue::N_count) == 8, "pair counts of Kendall's tau need 64 bits");
	EXPECT_EQ(kendallPairCount(0), 0u);
	EXPECT_EQ(kendallPairCount(1), 0u);
	EXPECT_EQ(kendallPairCount(92682), 4294930221ull); // the last below 2^32
	EXPECT_EQ(kendallPairCount(92683), 4295022903ull);
	EXPECT_EQ(kendallPairCount(UINT32_MAX), 9223372030412324865ull);
	struct Case {
		uint64_t a, b;
	};
	const Case Xa_case[] = {{40000, 20000}, {46342, 0}, {3, 5}, {1000000000, 1}};
	for (const Case& X : Xa_case) {
		GenotypeTable X_table = {};
		X_table.N[0][0] = X_table.N[2][2] = X.a;
		X_table.N[0][2] = X_table.N[2][0] = X.b;
		uint64_t  m = 2 * (X.a + X.b);
		PairValue T = kendallFromTable(X_table);
		EXPECT_EQ(T.N_count, m / 2 * (m - 1)) << X.a << " " << X.b;
		EXPECT_NEAR(T.R_value, ((double)X.a - (double)X.b) / ((double)X.a + (double)X.b), 1e-12) << X.a << " " << X.b;
	}
}

TEST(PairKernels, PlanesTakeTheGivenColumnsAndCountObservedCalls) {
	Codes                      x = {2, -9, 1, 0, 2}, y = {0, 1, -9, 2, 2};
	std::vector<const int8_t*> Na_rows = {x.data(), y.data()};
	const uint32_t             Na_col[] = {4, 0, 3}; // variants 4, 0 and 3, in that order
	cGenotypePlanes            P(Na_rows.data(), 2, Na_col, 3);
	EXPECT_EQ(P.columns(), 3u);
	EXPECT_EQ(P.observed(0), 3u);
	EXPECT_EQ(P.observed(1), 3u);
	// States over (2,2), (2,0), (0,2): 2, 0, 0.
	PairValue I = ibsPair(P.row(0), P.row(1), P.words());
	EXPECT_DOUBLE_EQ(I.R_value, 2.0 / 6.0);
	EXPECT_EQ(I.N_count, 3u);
}

// On codes of a complete dataset the ranked (real-value) form and the table
// form are the same statistic: the complete-data and missing-data paths of
// Kendall's tau agree.
TEST(PairKernels, KendallOnRanksEqualsTheDefinitionAndTheTableForm) {
	std::mt19937                     X_rng(11);
	std::uniform_int_distribution<>  X_small(0, 6);
	std::normal_distribution<float>  X_norm;
	KendallScratch                   X_work;
	for (size_t N : {0, 1, 2, 7, 64, 301}) {
		// Real values with many ties (a few distinct values) and without.
		for (int N_kind = 0; N_kind < 3; N_kind++) {
			std::vector<float> x(N), y(N);
			for (size_t k = 0; k < N; k++) {
				x[k] = N_kind == 0 ? (float)X_small(X_rng) : N_kind == 1 ? X_norm(X_rng) : (float)(X_small(X_rng) % 3);
				y[k] = N_kind == 0 ? (float)X_small(X_rng) : N_kind == 1 ? X_norm(X_rng) : (float)(X_small(X_rng) % 3);
			}
			RankedRow   a = rankRow(x.data(), (uint32_t)N), b = rankRow(y.data(), (uint32_t)N);
			std::string S = "N=" + std::to_string(N) + " kind " + std::to_string(N_kind);
			expectSame(kendallRanked(a, b, X_work), tauByPairs(x, y), 1e-12, S);
			expectSame(kendallRanked(b, a, X_work), tauByPairs(y, x), 1e-12, S + " swapped");
			if (N_kind == 2) {
				Codes cx(x.begin(), x.end()), cy(y.begin(), y.end());
				cGenotypePlanes P = planes({cx, cy});
				expectSame(kendallRanked(a, b, X_work), kendallFromTable(genotypeTable(P.row(0), P.row(1), P.words())),
				           1e-14, S + " against the table form");
			}
		}
	}
}

TEST(PairKernels, RankRowGivesDenseRanksAndTiedPairs) {
	const float x[] = {0.5f, -1.0f, 0.5f, 2.0f, 0.5f, -1.0f};
	RankedRow   X   = rankRow(x, 6);
	EXPECT_EQ(X.Na_rank, std::vector<uint32_t>({1, 0, 1, 2, 1, 0}));
	EXPECT_EQ(X.Na_order, std::vector<uint32_t>({1, 5, 0, 2, 4, 3}));
	EXPECT_EQ(X.N_tiePairs, 3u + 1u);
}

TEST(PairKernels, MediansAreTheLowerMedian) {
	double a[] = {1, 2, 3, 4};
	EXPECT_EQ(medianOf(a, 4), 2.0);
	double b[] = {3, 1, 2};
	EXPECT_EQ(medianOf(b, 3), 2.0);
	float c[] = {5.0f};
	EXPECT_EQ(medianOf(c, 1), 5.0f);
	// Every rank of random arrays with ties, against a sorted copy.
	std::mt19937 X_rng(3);
	for (size_t N : {1, 2, 3, 10, 101, 1000}) {
		std::vector<double> Ra(N);
		for (double& v : Ra) v = (double)(X_rng() % 17) - 8.0;
		std::vector<double> Ra_sorted = Ra;
		std::sort(Ra_sorted.begin(), Ra_sorted.end());
		for (size_t k = 0; k < N; k += (N > 20 ? 7 : 1)) {
			std::vector<double> Ra_work = Ra;
			EXPECT_EQ(selectKth(Ra_work.data(), N, k), Ra_sorted[k]) << N << " rank " << k;
		}
		std::vector<float> Ra_f(Ra.begin(), Ra.end());
		EXPECT_EQ(medianOf(Ra_f.data(), N), (float)Ra_sorted[(N - 1) / 2]) << N;
	}
}

TEST(PairKernels, MedianProductIsTheLowerMedianOfTheProducts) {
	const float         x[] = {1.0f, -2.0f, 0.5f, 3.0f}, y[] = {2.0f, 1.0f, 0.0f, 1.0f};
	std::vector<double> Ra_work(8);
	// Products 2, -2, 0, 3: lower median 0.
	PairValue X = medianProductPair(x, y, 4, Ra_work.data());
	EXPECT_EQ(X.R_value, 0.0);
	EXPECT_EQ(X.N_count, 4u);
	X = medianProductPair(x, y, 0, Ra_work.data());
	EXPECT_EQ(X.R_value, 0.0);
	EXPECT_EQ(X.N_count, 0u);
}

// The filtered selection against a sorted copy, on arrays where the sample
// brackets the rank and where it cannot (sampled positions holding one value
// apart from the rest, sorted and constant arrays).
TEST(PairKernels, FilteredSelectionEqualsTheSortedRank) {
	std::mt19937                     X_rng(9);
	std::normal_distribution<double> X_norm;
	for (size_t N : {1, 2, 1023, 1024, 1025, 5000, 20001})
		for (int N_kind = 0; N_kind < 5; N_kind++) {
			std::vector<double> Ra(N);
			for (size_t i = 0; i < N; i++) {
				switch (N_kind) {
				case 0: Ra[i] = X_norm(X_rng) * X_norm(X_rng); break;
				case 1: Ra[i] = (double)(X_rng() % 5); break; // many ties
				case 2: Ra[i] = (double)i; break;
				case 3: Ra[i] = 1.5; break;
				default: Ra[i] = -(double)i; // the sampled positions (i * N / 256) set apart below
				}
			}
			if (N_kind == 4)
				for (size_t s = 0; s < 256 && N > 1024; s++) Ra[s * N / 256] = 1e9;
			std::vector<double> Ra_sorted = Ra, Ra_work(N);
			std::sort(Ra_sorted.begin(), Ra_sorted.end());
			for (size_t k : {(size_t)0, (N - 1) / 2, N / 3, N - 1}) {
				std::vector<double> Ra_copy = Ra;
				EXPECT_EQ(selectKthFiltered(Ra.data(), N, k, Ra_work.data()), Ra_sorted[k])
				    << "N=" << N << " kind " << N_kind << " rank " << k;
				EXPECT_EQ(Ra, Ra_copy); // the input is left as it was
			}
		}
}

namespace {

class PairLoop : public ::testing::Test {
protected:
	void TearDown() override { X_pool.stop(); }
	cTestPool X_pool;
};

struct cSquare {
	std::vector<std::vector<double>> Ra;
	cPairCounts                      Na;
	std::vector<double*>             Rp;
	explicit cSquare(uint32_t n, double R_fill = -1.0) : Ra(n, std::vector<double>(n, R_fill)), Na(n), Rp(n) {
		for (uint32_t i = 0; i < n; i++) Rp[i] = Ra[i].data();
	}
};

} // namespace

TEST_F(PairLoop, EveryPairOnceMirroredAndTheSameOnAnyThreadCount) {
	const uint32_t n = 37; // off the block size
	std::mt19937   X_rng(5);
	std::vector<Codes> Xa;
	for (uint32_t r = 0; r < n; r++) Xa.push_back(randomCodes(X_rng, 300, 0.1));
	cGenotypePlanes P = planes(Xa);
	auto X_ibs = [&](uint32_t i, uint32_t j, int) { return ibsPair(P.row(i), P.row(j), P.words()); };
	cSquare X_one(n);
	fillPairs(n, X_one.Rp.data(), &X_one.Na, X_ibs); // no pool: the calling thread
	X_pool.start(4);
	cSquare X_four(n);
	fillPairs(n, X_four.Rp.data(), &X_four.Na, X_ibs);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < n; j++) {
			PairValue X = ibsByTable(Xa[std::max(i, j)], Xa[std::min(i, j)]);
			EXPECT_EQ(X_one.Ra[i][j], X.R_value) << i << "," << j;
			EXPECT_EQ(X_one.Na(i, j), X.N_count) << i << "," << j;
			EXPECT_EQ(X_four.Ra[i][j], X_one.Ra[i][j]) << i << "," << j;
			EXPECT_EQ(X_four.Na(i, j), X_one.Na(i, j)) << i << "," << j;
		}
	// Skipped pairs are left as they were, in both triangles.
	cSquare X_skip(n);
	fillPairs(n, X_skip.Rp.data(), nullptr, X_ibs, [](uint32_t i, uint32_t j) { return (i + j) % 3 == 0; });
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < n; j++)
			EXPECT_EQ(X_skip.Ra[i][j], (i + j) % 3 == 0 ? -1.0 : X_one.Ra[i][j]) << i << "," << j;
}

// The count block is 32-bit: a kernel that gives a count past that (variant
// pairs of Kendall's tau) halts instead of leaving the count cut to its low
// bits; the largest 32-bit count is kept.
TEST_F(PairLoop, CountsPastThirtyTwoBitsHalt) {
	const uint32_t n = 20;
	cSquare        X_max(n);
	fillPairs(n, X_max.Rp.data(), &X_max.Na, [](uint32_t, uint32_t, int) { return PairValue{0.5, UINT32_MAX}; });
	EXPECT_EQ(X_max.Na(n - 1, 0), UINT32_MAX);
	X_pool.start(3);
	EXPECT_EXIT_FORKED(
	    {
		    cSquare X_over(n);
		    fillPairs(n, X_over.Rp.data(), &X_over.Na, [](uint32_t i, uint32_t j, int) {
			    return PairValue{0.5, i == 17 && j == 3 ? kendallPairCount(92683) : 7};
		    });
	    },
	    ::testing::ExitedWithCode(1), "count \\[4295022903\\] of the pair \\[17, 3\\] does not fit");
}

}  // namespace TESSIR_TEST_FILE
