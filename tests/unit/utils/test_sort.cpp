/*
 * Checks sorting helpers, text comparison, a vector by sparse matrix product and a combination
 * enumerator against hand-worked tables and simple reference computations. For sorting,
 * buildRealSort pairs each value with its source position, a comparator ranks the records and
 * stableSort reorders them, so the N_idx values left behind show which element went where. Arrays
 * returned by buildRealSort and sparseMpV belong to the caller and are released with free().
 * Random inputs come from fixed seeds, so a failure repeats on the next run. A cComb keeps its
 * place between get() calls, so the order of calls on one object matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "utils/comb.h"
#include "utils/sort.h"

namespace TESSIR_TEST_FILE {

namespace {
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Packed members must not be bound to references, as the check macros do.
double valOf(const RealSort& X) {
	return X.R_val;
}

RealSort rs(int32_t N_idx, double R_val) {
	RealSort X;
	X.N_idx = N_idx;
	X.R_val = R_val;
	return X;
}
} // namespace

TEST(SortRecords, Layout) {
	// 4 bytes of index plus 8 of double, with no padding; natural alignment would usually make
	// this 16.
	EXPECT_EQ(sizeof(RealSort), 12u);
	EXPECT_EQ(sizeof(KeySort), 8u);
}

TEST(SortRecords, RealComparators) {
	struct {
		double R_a, R_b;
		// Expected result for (a, b), where -1 puts a first. For -3 against 2, ascending gives -1,
		// descending 1, and absolute descending -1 because 3 is the larger magnitude.
		int    N_asc, N_desc, N_absDesc;
	} Xa_cases[] = {
		{1, 2, -1, 1, 1},
		{2, 1, 1, -1, -1},
		{1, 1, 0, 0, 0},
		{-3, 2, -1, 1, -1},
		{-2, 2, -1, 1, 0},
		{1e308, -1e308, 1, -1, 0},
		{1 + 2.220446049250313e-16, 1, 1, -1, -1},
		{4.9e-324, 0, 1, -1, -1},
		{NaN, 1, 0, 0, 0},
		{1, NaN, 0, 0, 0},
		{NaN, NaN, 0, 0, 0},
		{-INFINITY, INFINITY, -1, 1, 0},
	};
	for (const auto& X : Xa_cases) {
		SCOPED_TRACE(testing::Message() << X.R_a << " vs " << X.R_b);
		EXPECT_EQ(cmpRealAsc(&X.R_a, &X.R_b), X.N_asc);
		EXPECT_EQ(cmpRealDesc(&X.R_a, &X.R_b), X.N_desc);
		EXPECT_EQ(cmpRealAbsDesc(&X.R_a, &X.R_b), X.N_absDesc);
		// The indices differ on purpose: 1 against 1 must still give 0, so a comparator may not
		// break ties by N_idx.
		RealSort X_a = rs(7, X.R_a), X_b = rs(3, X.R_b);
		EXPECT_EQ(cmpRealSortAsc(&X_a, &X_b), X.N_asc);
		EXPECT_EQ(cmpRealSortDesc(&X_a, &X_b), X.N_desc);
		EXPECT_EQ(cmpRealSortAbsDesc(&X_a, &X_b), X.N_absDesc);
	}
}

TEST(SortRecords, BuildRealSort) {
	const double Ra_val[] = {1.5, -9, NaN, 2};
	// Starts at a wrong count so that the check proves the call wrote it.
	size_t       N_kept   = 99;
	// Passing a count pointer turns on filtering: -9 is dropped while NaN stays. The kept records
	// carry their original positions 0, 2 and 3, not 0, 1 and 2.
	RealSort*    Xa_kept  = buildRealSort(Ra_val, 4, &N_kept);
	ASSERT_EQ(N_kept, 3u);
	EXPECT_EQ(Xa_kept[0].N_idx, 0);
	EXPECT_EQ(valOf(Xa_kept[0]), 1.5);
	EXPECT_EQ(Xa_kept[1].N_idx, 2);
	EXPECT_TRUE(std::isnan(Xa_kept[1].R_val));
	EXPECT_EQ(Xa_kept[2].N_idx, 3);
	EXPECT_EQ(valOf(Xa_kept[2]), 2.0);
	free(Xa_kept);

	// Without the count pointer nothing is dropped, so -9 stays and each record sits at its own
	// index.
	RealSort* Xa_all = buildRealSort(Ra_val, 4);
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(Xa_all[i].N_idx, i);
		// NaN is unequal even to itself, so position 2 cannot go through EXPECT_EQ.
		if (i != 2) {
			EXPECT_EQ(valOf(Xa_all[i]), Ra_val[i]);
		}
	}
	free(Xa_all);

	RealSort* Xa_none = buildRealSort(Ra_val, 0, &N_kept);
	EXPECT_EQ(N_kept, 0u);
	free(Xa_none);
}

TEST(SortRecords, DescendingRecordsGiveIndices) {
	const double Ra_val[] = {3, 1, 2};
	RealSort*    Xa       = buildRealSort(Ra_val, 3);
	stableSort(Xa, 3, sizeof(RealSort), cmpRealSortDesc);
	// The values end up as 3, 2, 1, which came from positions 0, 2 and 1.
	EXPECT_EQ(Xa[0].N_idx, 0);
	EXPECT_EQ(Xa[1].N_idx, 2);
	EXPECT_EQ(Xa[2].N_idx, 1);
	// qsort with the same comparator agrees on a total order.
	RealSort* Xa_q = buildRealSort(Ra_val, 3);
	// qsort does not promise stability, so this agreement holds only because the three values are
	// distinct.
	qsort(Xa_q, 3, sizeof(RealSort), cmpRealSortDesc);
	for (int i = 0; i < 3; i++) EXPECT_EQ(Xa_q[i].N_idx, Xa[i].N_idx);
	free(Xa);
	free(Xa_q);
}

TEST(StableSort, MatchesStdStableSort) {
	std::mt19937 X_rng(11);
	for (size_t N_len : {0, 1, 2, 3, 7, 64, 1000}) {
		std::vector<double> Ra_val(N_len);
		// Few distinct values, so that stability is really exercised.
		for (double& R : Ra_val) R = (double)(X_rng() % 10) - 4.5;
		// The values run from -4.5 to 4.5 in steps of 1, which leaves just five magnitudes; -4.5
		// and 4.5 tie under the absolute comparator.
		RealSort* Xa = buildRealSort(Ra_val.data(), N_len);
		// Copied before sorting, since both sorts must start from the same order for their ties to
		// be comparable.
		std::vector<RealSort> Xa_ref(Xa, Xa + N_len);
		stableSort(Xa, N_len, sizeof(RealSort), cmpRealSortAbsDesc);
		std::stable_sort(Xa_ref.begin(), Xa_ref.end(),
			[](const RealSort& a, const RealSort& b) { return std::fabs(a.R_val) > std::fabs(b.R_val); });
		// Tied records can differ in nothing but N_idx, so comparing values alone would miss a
		// swapped tie.
		for (size_t i = 0; i < N_len; i++) ASSERT_EQ(Xa[i].N_idx, Xa_ref[i].N_idx) << "n=" << N_len << " i=" << i;
		free(Xa);
	}
}

TEST(StableSort, NaNValuesStayWellDefined) {
	// With NaN tied to everything the comparator is no order at all; the sort
	// must still return a permutation of its input, the same one every time.
	std::mt19937        X_rng(3);
	std::vector<double> Ra_val(500);
	for (double& R : Ra_val) R = (X_rng() % 5 == 0) ? NaN : (double)(X_rng() % 100);
	std::vector<double> Ra_a = Ra_val, Ra_b = Ra_val;
	stableSort(Ra_a.data(), Ra_a.size(), sizeof(double), cmpRealDesc);
	stableSort(Ra_b.data(), Ra_b.size(), sizeof(double), cmpRealDesc);
	// Maps NaN to a number above the real values 0 to 99. This makes NaN entries comparable with
	// each other and gives std::sort below a valid order.
	auto key = [](double R) { return std::isnan(R) ? 1e9 : R; };
	std::vector<double> Ra_in, Ra_out;
	for (size_t i = 0; i < Ra_val.size(); i++) {
		Ra_in.push_back(key(Ra_val[i]));
		Ra_out.push_back(key(Ra_a[i]));
		EXPECT_EQ(key(Ra_a[i]), key(Ra_b[i]));
	}
	// Sorting both sides removes the order, so equality means the same values with the same number
	// of repeats: nothing lost or duplicated.
	std::sort(Ra_in.begin(), Ra_in.end());
	std::sort(Ra_out.begin(), Ra_out.end());
	EXPECT_EQ(Ra_in, Ra_out);
	// Without NaN the plain-double comparators give the usual orders.
	std::vector<double> Ra_num = {3, -7, 0.5, 2, -1};
	stableSort(Ra_num.data(), Ra_num.size(), sizeof(double), cmpRealAbsDesc);
	EXPECT_EQ(Ra_num, (std::vector<double>{-7, 3, 2, -1, 0.5}));
	stableSort(Ra_num.data(), Ra_num.size(), sizeof(double), cmpRealAsc);
	EXPECT_EQ(Ra_num, (std::vector<double>{-7, -1, 0.5, 2, 3}));
}

TEST(NatCompare, Cases) {
	struct {
		const char* S_a;
		const char* S_b;
		int         N_nat, N_noCase;
	} Xa_cases[] = {
		{"chr2", "chr10", -1, -1},
		{"rs9", "rs10", -1, -1},
		{"a2", "a10", -1, -1},
		{"007", "7", -1, -1},   // leading zero: digit by digit, 0 against 7
		{"x01", "x1", -1, -1},
		{"x001", "x01", -1, -1},
		{"a 1", "a1", 0, 0},    // blanks are skipped
		{"B", "a", -1, 1},      // upper case first, unless case is ignored
		{"abc", "ABC", 1, 0},
		{"same", "same", 0, 0},
		{"", "", 0, 0},
		{"", "a", -1, -1},
		{"ab", "abc", -1, -1},
		{"a10b", "a10c", -1, -1},
		{"1.10", "1.9", 1, 1},
		{"x12y3", "x12y20", -1, -1},
		{"123", "124", -1, -1},
		{"99", "100", -1, -1},
	};
	for (const auto& X : Xa_cases) {
		SCOPED_TRACE(testing::Message() << "[" << X.S_a << "] vs [" << X.S_b << "]");
		EXPECT_EQ(natCompare(X.S_a, X.S_b), X.N_nat);
		// Swapping the arguments must flip the sign exactly: "chr2" against "chr10" gives -1
		// because 2 is below 10, and the reverse gives 1.
		EXPECT_EQ(natCompare(X.S_b, X.S_a), -X.N_nat);
		EXPECT_EQ(natCompareNoCase(X.S_a, X.S_b), X.N_noCase);
		EXPECT_EQ(natCompareNoCase(X.S_b, X.S_a), -X.N_noCase);
	}
}

TEST(SortRecords, TextAndKeyComparators) {
	const char* Sa_txt[] = {"chr10", "chr2", "Chr1", "chr1"};
	std::vector<StrSort> Xa_str;
	for (int i = 0; i < 4; i++) Xa_str.push_back(StrSort{i, Sa_txt[i]});
	// Takes the vector by value, so every call sorts the original order and no result depends on
	// an earlier one.
	auto order = [](std::vector<StrSort> Xa, cmpFunc H) {
		stableSort(Xa.data(), Xa.size(), sizeof(StrSort), H);
		std::vector<int> Na;
		for (const StrSort& X : Xa) Na.push_back(X.N_idx);
		return Na;
	};
	// Plain character order: "Chr1" leads because upper case sorts first, and "chr10" precedes
	// "chr2" because '1' is below '2'. The natural order further down swaps those two.
	EXPECT_EQ(order(Xa_str, cmpStrSortAsc), (std::vector<int>{2, 3, 0, 1}));
	EXPECT_EQ(order(Xa_str, cmpStrSortDesc), (std::vector<int>{1, 0, 3, 2}));
	EXPECT_EQ(order(Xa_str, cmpNatSortAsc), (std::vector<int>{2, 3, 1, 0}));
	EXPECT_EQ(order(Xa_str, cmpNatSortDesc), (std::vector<int>{0, 1, 3, 2}));

	// Keys compare unsigned: 0xFFFFFFFF is the largest.
	std::vector<KeySort> Xa_key = {{0, 5}, {1, 0xFFFFFFFFu}, {2, 0}, {3, 5}};
	stableSort(Xa_key.data(), Xa_key.size(), sizeof(KeySort), cmpKeySortAsc);
	EXPECT_EQ(Xa_key[0].N_idx, 2);
	// Records 0 and 3 share key 5 and must keep their input order.
	EXPECT_EQ(Xa_key[1].N_idx, 0);
	EXPECT_EQ(Xa_key[2].N_idx, 3);
	EXPECT_EQ(Xa_key[3].N_idx, 1);
	stableSort(Xa_key.data(), Xa_key.size(), sizeof(KeySort), cmpKeySortDesc);
	EXPECT_EQ(Xa_key[0].N_idx, 1);
	EXPECT_EQ(Xa_key[3].N_idx, 2);
}

TEST(SparseMpV, SmallProductAndMask) {
	const double   Ra_x[]    = {1, 2};
	const double   Ra_val[]  = {5, 7};
	// Offset just past each row's last entry; a row starts where the previous one ended. Here row
	// 0 holds 5 in column 0 and row 1 holds 7 in column 2, so the product is 1*5, 0, 2*7.
	const uint32_t Na_end[]  = {1, 2};
	const uint32_t Na_col[]  = {0, 2};
	const double   Ra_keep0[] = {1, 0};
	const double   Ra_keep1[] = {0, NaN};
	struct {
		// One entry per row: a 0 leaves that row out of the sum, and a null mask uses all rows.
		const double* Ra_mask;
		double        Ra_exp[3];
	} Xa_cases[] = {
		{nullptr, {5, 0, 14}},
		{Ra_keep0, {5, 0, 0}},
		{Ra_keep1, {0, 0, 14}},  // NaN counts as not 0
	};
	for (const auto& X : Xa_cases) {
		double* Ra = sparseMpV(Ra_x, 2, Ra_val, 3, Na_end, Na_col, X.Ra_mask);
		// The result must start on a 16-byte boundary, yet still be releasable with free().
		EXPECT_EQ(((uintptr_t)Ra) & 15, 0u);
		for (int j = 0; j < 3; j++) EXPECT_EQ(Ra[j], X.Ra_exp[j]) << j;
		free(Ra);
	}
}

TEST(SparseMpV, AgreesWithDenseProduct) {
	std::mt19937 X_rng(5);
	const size_t N_row = 9, N_col = 6;
	std::vector<std::vector<double>> Ra_dense(N_row, std::vector<double>(N_col, 0));
	std::vector<double>   Ra_val, Ra_x(N_row), Ra_mask(N_row);
	std::vector<uint32_t> Na_end, Na_col;
	for (size_t r = 0; r < N_row; r++) {
		Ra_x[r]    = (double)(X_rng() % 7) - 3;
		Ra_mask[r] = (double)(X_rng() % 2);
		for (size_t c = 0; c < N_col; c++) {
			if (X_rng() % 3) continue; // row 4 may come out empty, which is fine
			// The added 0.25 keeps a stored entry from being 0, as the range is -4.75 to 5.25.
			Ra_dense[r][c] = (double)(X_rng() % 11) - 5 + 0.25;
			Ra_val.push_back(Ra_dense[r][c]);
			Na_col.push_back((uint32_t)c);
		}
		// Pushed even when the row got no entries; an empty row then repeats the previous end.
		Na_end.push_back((uint32_t)Ra_val.size());
	}
	for (bool B_mask : {false, true}) {
		double* Ra = sparseMpV(Ra_x.data(), N_row, Ra_val.data(), N_col, Na_end.data(), Na_col.data(),
			B_mask ? Ra_mask.data() : nullptr);
		for (size_t c = 0; c < N_col; c++) {
			double R_exp = 0;
			for (size_t r = 0; r < N_row; r++)
				if (!B_mask || Ra_mask[r] != 0) R_exp += Ra_x[r] * Ra_dense[r][c];
			EXPECT_DOUBLE_EQ(Ra[c], R_exp) << "col " << c << " mask " << B_mask;
		}
		free(Ra);
	}
}

TEST(SparseMpVDeathTest, ColumnOutsideTheMatrixHalts) {
	const double   Ra_x[]   = {1};
	const double   Ra_val[] = {2};
	const uint32_t Na_end[] = {1};
	// Columns count from 0, so with 3 columns the index 3 is the first one out of range.
	const uint32_t Na_col[] = {3};
	// The call runs in a child process, which lets the test survive the exit. The message is
	// matched as a regular expression, hence the escaped brackets.
	EXPECT_EXIT(sparseMpV(Ra_x, 1, Ra_val, 3, Na_end, Na_col), ::testing::ExitedWithCode(1),
		"Column index \\[3\\] of a sparse matrix exceeds its \\[3\\] columns");
}

namespace {
// Every k-subset of n as sorted index lists, in lexicographic order, by
// brute force over bit masks.
std::vector<std::vector<int32_t>> allSubsets(int N_k, int N_n) {
	std::vector<std::vector<int32_t>> Xa;
	// The shift needs N_n below 32. Mask 0 supplies the empty subset, and when N_k exceeds N_n no
	// mask qualifies and the list stays empty.
	for (uint32_t N_mask = 0; N_mask < (1u << N_n); N_mask++) {
		if (__builtin_popcount(N_mask) != N_k) continue;
		std::vector<int32_t> Na;
		for (int i = 0; i < N_n; i++)
			if (N_mask & (1u << i)) Na.push_back(i);
		Xa.push_back(Na);
	}
	// Mask order is not lexicographic: {1, 2} is mask 6 and comes before {0, 3}, which is mask 9.
	std::sort(Xa.begin(), Xa.end());
	return Xa;
}
} // namespace

TEST(Comb, TwoOfFour) {
	cComb   X_comb(2, 4);
	int32_t Na_out[20];
	// Ten are requested but only 6 pairs exist, so get() returns the smaller number. Stride 0
	// packs the rows N_k apart, as the flat list below shows.
	ASSERT_EQ(X_comb.get(10, Na_out, 0), 6);
	const int32_t Na_exp[] = {0, 1, 0, 2, 0, 3, 1, 2, 1, 3, 2, 3};
	for (int i = 0; i < 12; i++) EXPECT_EQ(Na_out[i], Na_exp[i]) << i;
	EXPECT_EQ(X_comb.get(10, Na_out, 0), 0);
}

TEST(Comb, AgreesWithBruteForceInChunks) {
	// Covers chunks that do not divide the total (35 triples of 7 in fours: eight full chunks,
	// then 3), a single full selection, and selections larger than the set, which yield nothing.
	struct {
		uint32_t N_k;
		int32_t  N_n, N_chunk;
	} Xa_cases[] = {{1, 5, 2}, {3, 7, 4}, {4, 4, 3}, {5, 10, 50}, {6, 3, 5}, {2, 0, 1}};
	for (const auto& X : Xa_cases) {
		SCOPED_TRACE(testing::Message() << X.N_k << " of " << X.N_n);
		std::vector<std::vector<int32_t>> Xa_exp = allSubsets((int)X.N_k, X.N_n);
		cComb                             X_comb(X.N_k, X.N_n);
		// A wider stride leaves the extra column untouched.
		const uint32_t       N_stride = X.N_k + 1;
		std::vector<int32_t> Na_buf((size_t)X.N_chunk * N_stride);
		size_t               N_seen = 0;
		for (;;) {
			// Refilled before each call so that leftovers from the previous chunk cannot pass as
			// new output; -77 is never a valid element.
			std::fill(Na_buf.begin(), Na_buf.end(), -77);
			int32_t N_got = X_comb.get(X.N_chunk, Na_buf.data(), N_stride);
			ASSERT_LE(N_got, X.N_chunk);
			if (N_got == 0) break;
			for (int32_t r = 0; r < N_got; r++, N_seen++) {
				// Stops the test before an excess combination would index past the expected list.
				ASSERT_LT(N_seen, Xa_exp.size());
				for (uint32_t j = 0; j < X.N_k; j++) EXPECT_EQ(Na_buf[r * N_stride + j], Xa_exp[N_seen][j]);
				EXPECT_EQ(Na_buf[r * N_stride + X.N_k], -77);
			}
		}
		// The loop only proves that what arrived was right; this catches an enumeration that ends
		// too early.
		EXPECT_EQ(N_seen, Xa_exp.size());
		EXPECT_EQ(X_comb.get(X.N_chunk, Na_buf.data(), N_stride), 0);
	}
}

TEST(Comb, EmptySelectionIsOneCombination) {
	cComb   X_comb(0, 4);
	int32_t N_dummy = -1;
	// There is exactly one way to choose nothing, so the count is 1 although no element is
	// written, and the next call reports the end.
	EXPECT_EQ(X_comb.get(5, &N_dummy, 0), 1);
	EXPECT_EQ(N_dummy, -1);
	EXPECT_EQ(X_comb.get(5, &N_dummy, 0), 0);
}

TEST(CombDeathTest, UninitialisedEnumeratorHalts) {
	EXPECT_EXIT(
		{
			cComb   X_comb;
			int32_t Na_out[4];
			X_comb.get(1, Na_out, 0);
		},
		::testing::ExitedWithCode(1), "cComb was not initialized!");
}

}  // namespace TESSIR_TEST_FILE
