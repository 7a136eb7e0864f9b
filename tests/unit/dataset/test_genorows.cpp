#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "dev/memmgr.h"
#include "dataset/genorows.h"

namespace TESSIR_TEST_FILE {

namespace {

using Matrix = std::vector<std::vector<int8_t>>;

// A matrix from allocGenoRows filled with genotypes drawn from {-9, 0, 1, 2}.
int8_t** randomRows(size_t N_row, size_t N_col, uint32_t N_seed, Matrix& X_copy) {
	static const int8_t Na_val[4] = {-9, 0, 1, 2};
	std::mt19937        X_rng(N_seed);
	int8_t**            Na    = allocGenoRows(N_row, N_col);
	X_copy.assign(N_row, std::vector<int8_t>(N_col));
	for (size_t i = 0; i < N_row; i++)
		for (size_t j = 0; j < N_col; j++) Na[i][j] = X_copy[i][j] = Na_val[X_rng() % 4];
	return Na;
}

// Rows start on 16-byte boundaries, one padded row apart, and every cell of
// the padded rows is writable (the address sanitizer checks the last point).
void expectLayout(int8_t** Na, size_t N_row, size_t N_col) {
	size_t N_stride = sseBlockSize(N_col);
	for (size_t i = 0; i < N_row; i++) {
		EXPECT_EQ((uintptr_t)Na[i] % 16, 0u) << "row " << i;
		if (i) {
			EXPECT_EQ(Na[i] - Na[i - 1], (ptrdiff_t)N_stride) << "row " << i;
		}
		memset(Na[i], 0x5A, N_stride);
	}
}

} // namespace

TEST(GenoRows, LayoutOfSmallAndLargeBlocks) {
	// The last shape exceeds the size from which blocks are huge-page aligned.
	const size_t Na_shape[][2] = {{0, 0}, {0, 40}, {1, 0}, {3, 1}, {5, 17}, {4, 16}, {7, 33}, {700, 20001}};
	for (const auto& X_s : Na_shape) {
		SCOPED_TRACE(testing::Message() << X_s[0] << " x " << X_s[1]);
		int8_t** Na = allocGenoRows(X_s[0], X_s[1]);
		ASSERT_NE(Na, nullptr);
		expectLayout(Na, X_s[0], X_s[1]);
		freeGenoRows(Na);
	}
	freeGenoRows(nullptr);
}

// selectGenoRows against a copy made cell by cell from the untouched matrix.
struct SelectCase {
	const char*           S_name;
	size_t                N_row, N_col;
	std::vector<uint32_t> Na_src, Na_col;
	std::vector<uint8_t>  Ba_null;
	bool                  B_inPlace; // the rows stay in their block
};

void PrintTo(const SelectCase& X, std::ostream* Xp_os) { *Xp_os << X.S_name; }

class GenoRowsSelect : public testing::TestWithParam<SelectCase> {};

TEST_P(GenoRowsSelect, MatchesCellByCellCopy) {
	const SelectCase& X = GetParam();
	Matrix            X_old;
	int8_t**          Na     = randomRows(X.N_row, X.N_col, 11, X_old);
	int8_t*           Na_row0 = X.N_row ? Na[0] : nullptr;
	int8_t**          Na_new = selectGenoRows(Na, X.Na_src, X.Ba_null, X.Na_col);
	if (X.B_inPlace) {
		EXPECT_EQ(Na_new, Na);
		if (!X.Na_src.empty()) {
			EXPECT_EQ(Na_new[0], Na_row0);
		}
	}
	for (size_t k = 0; k < X.Na_src.size(); k++) {
		for (size_t c = 0; c < X.Na_col.size(); c++) {
			int N_want = X.Ba_null[k] ? -9 : X_old[X.Na_src[k]][X.Na_col[c]];
			ASSERT_EQ(Na_new[k][c], N_want) << "row " << k << " column " << c;
		}
	}
	expectLayout(Na_new, X.Na_src.size(), X.Na_col.size());
	freeGenoRows(Na_new);
}

namespace {
std::vector<uint32_t> range(uint32_t N_from, uint32_t N_to, uint32_t N_step = 1) {
	std::vector<uint32_t> Na;
	for (uint32_t i = N_from; i < N_to; i += N_step) Na.push_back(i);
	return Na;
}
std::vector<uint32_t> reversed(std::vector<uint32_t> Na) { return {Na.rbegin(), Na.rend()}; }
} // namespace

INSTANTIATE_TEST_SUITE_P(
    Cases, GenoRowsSelect,
    testing::Values(SelectCase{"KeepAll", 6, 37, range(0, 6), range(0, 37), std::vector<uint8_t>(6, 0), true},
                    SelectCase{"DropRowsAndColumns", 9, 50, {1, 2, 5, 8}, range(3, 50, 3), {0, 0, 0, 0}, true},
                    SelectCase{"SortedColumnsInPlace", 5, 20, {0, 2, 4}, reversed(range(0, 20)), {0, 1, 0}, true},
                    SelectCase{"NullifiedRows", 4, 18, range(0, 4), range(0, 18, 2), {1, 0, 1, 0}, true},
                    SelectCase{"ReorderedRows", 7, 40, {6, 0, 3, 5, 1}, range(0, 40), {0, 0, 1, 0, 0}, false},
                    SelectCase{"NothingKept", 3, 10, {}, {}, {}, true},
                    SelectCase{"NoColumnKept", 3, 10, {0, 2}, {}, {0, 0}, true},
                    // Large enough for a huge-page block, whose unused tail is handed back.
                    SelectCase{"LargeBlock", 600, 20000, range(1, 600, 2), range(0, 20000, 3),
                               std::vector<uint8_t>(300, 0), true},
                    SelectCase{"LargeBlockReordered", 600, 20000, reversed(range(0, 600, 2)), range(0, 20000, 5),
                               std::vector<uint8_t>(300, 0), false}),
    [](const testing::TestParamInfo<SelectCase>& X) { return std::string(X.param.S_name); });

// Row pointers swapped by their owner: moving rows in place would overwrite
// a row before it is read, so the selection has to copy instead.
TEST(GenoRows, SelectAfterRowPointersWereSwapped) {
	Matrix   X_old;
	int8_t** Na = randomRows(6, 45, 5, X_old);
	std::swap(Na[1], Na[4]);
	std::swap(X_old[1], X_old[4]);
	std::vector<uint32_t> Na_src = {0, 1, 2, 3, 4, 5}, Na_col = range(0, 45);
	int8_t**              Na_new = selectGenoRows(Na, Na_src, std::vector<uint8_t>(6, 0), Na_col);
	for (size_t k = 0; k < 6; k++)
		for (size_t c = 0; c < 45; c++) ASSERT_EQ(Na_new[k][c], X_old[k][c]) << "row " << k << " column " << c;
	freeGenoRows(Na_new);
}

TEST(GenoRows, SelectHaltsOnFlagCountMismatch) {
	Matrix   X_old;
	int8_t** Na = randomRows(2, 4, 1, X_old);
	EXPECT_EXIT(selectGenoRows(Na, {0, 1}, {0}, {0, 1}), testing::ExitedWithCode(1), "2\\] rows but \\[1\\] nullifying");
	freeGenoRows(Na);
}

// countGenoColumns against plain per-cell counting, over column ranges that
// start off the 16-byte lanes and cross the tile width, and over more rows
// than the byte counters hold before they are flushed.
TEST(GenoRows, ColumnCountsMatchPlainCounting) {
	const size_t N_row = 700, N_col = 9000;
	Matrix       X_m;
	int8_t**     Na = randomRows(N_row, N_col, 3, X_m);
	std::vector<uint32_t> Na_all = range(0, N_row), Na_some = {699, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610};
	const size_t Na_range[][2] = {{0, 9000}, {0, 0}, {5, 6}, {7, 30}, {1, 4097}, {4095, 8193}, {8999, 9000}};
	for (const auto* Xp_rows : {&Na_all, &Na_some})
		for (const auto& X_r : Na_range) {
			SCOPED_TRACE(testing::Message() << Xp_rows->size() << " rows, columns " << X_r[0] << "-" << X_r[1]);
			size_t           N_len = X_r[1] - X_r[0];
			GenoColumnCounts X_cnt(N_len);
			X_cnt.Na_one.assign(N_len, 7); // counts are added to what is there
			countGenoColumns(Na, Xp_rows->data(), Xp_rows->size(), X_r[0], X_r[1], X_cnt);
			for (size_t c = 0; c < N_len; c++) {
				uint32_t Na_want[3] = {7, 0, 0};
				for (uint32_t r : *Xp_rows) {
					int8_t g = X_m[r][X_r[0] + c];
					Na_want[0] += g == 1, Na_want[1] += g == 2, Na_want[2] += g == -9;
				}
				ASSERT_EQ(X_cnt.Na_one[c], Na_want[0]) << "column " << X_r[0] + c;
				ASSERT_EQ(X_cnt.Na_two[c], Na_want[1]) << "column " << X_r[0] + c;
				ASSERT_EQ(X_cnt.Na_miss[c], Na_want[2]) << "column " << X_r[0] + c;
			}
		}
	freeGenoRows(Na);
}

}  // namespace TESSIR_TEST_FILE
