/*
 * Checks the stores that collect result rows of 32-bit cells: one that keeps the best rows by a
 * ranking cell, one that keeps every row, and one that refuses updates. Rows are fed as flat
 * arrays, with the leading cells first and the following cells after them, and floats travel as
 * their bit patterns. The helpers build such rows and read the ranking values back, so the tests
 * can compare plain floats. Halts are checked in child processes, since they end the program.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "test_pool.h"
#include "frame/accumulate.h"

namespace TESSIR_TEST_FILE {

namespace {

// Copies the bits rather than converting the value: 1.0f becomes 0x3F800000, not 1.
uint32_t cellOf(float R_val) {
	uint32_t N_cell;
	memcpy(&N_cell, &R_val, sizeof(N_cell));
	return N_cell;
}

// The inverse of cellOf(); NaN and infinities survive the round trip as well.
float floatOf(uint32_t N_cell) {
	float R_val;
	memcpy(&R_val, &N_cell, sizeof(R_val));
	return R_val;
}

// Rows of one leading cell (the row's number) and two following cells (a
// filler and the ranking value).
std::vector<uint32_t> rankedRows(const std::vector<float>& Ra_rank) {
	// Each row takes three cells: ranks {5, 9} give 0, 0xABCD0000, bits of 5, then 1, 0xABCD0001,
	// bits of 9. The filler repeats the row number, so a cell that ended up in the wrong row
	// shows.
	std::vector<uint32_t> Na_rows;
	for (size_t i = 0; i < Ra_rank.size(); i++) {
		Na_rows.push_back((uint32_t)i);
		Na_rows.push_back(0xABCD0000u + (uint32_t)i);
		Na_rows.push_back(cellOf(Ra_rank[i]));
	}
	return Na_rows;
}

std::vector<float> keptRanks(const cResult& X_res) {
	std::vector<float> Ra_rank;
	// Cell 2 of each three-cell row is the ranking value, matching the layout of rankedRows().
	for (size_t i = 0; i < X_res.getRowCount(); i++) Ra_rank.push_back(floatOf(X_res.getRows()[i * 3 + 2]));
	return Ra_rank;
}

const float R_NAN = std::numeric_limits<float>::quiet_NaN();

} // namespace

TEST(TopResultTest, KeepsTheBestRowsInOrder) {
	struct Case {
		uint32_t           N_capacity;
		bool               B_largest;
		std::vector<float> Ra_fed;
		std::vector<float> Ra_kept;
	};
	const Case Xa_case[] = {
	    {3, true, {5, 9, 1, 7}, {9, 7, 5}},
	    {3, false, {5, 9, 1, 7}, {1, 5, 7}},
	    {3, true, {5, 5, 5, 5}, {5, 5, 5}},             // a tie beats nothing
	    {2, true, {1, 2, 3, 4, 5}, {5, 4}},
	    {5, true, {2, 8}, {8, 2}},                      // room left
	    {0, false, {4, -1, 3, 10, 0}, {-1, 0, 3, 4, 10}}, // open store keeps all
	    {1, true, {-INFINITY, 3, INFINITY}, {INFINITY}},
	};
	for (const Case& X : Xa_case) {
		// One leading cell, two following cells, and ranking by following cell 1, counted from
		// zero; that is cell 2 of the whole row.
		cTopResult            X_top(X.N_capacity, 1, 2, 1, X.B_largest);
		std::vector<uint32_t> Na_rows = rankedRows(X.Ra_fed);
		X_top.update(Na_rows.data(), X.Ra_fed.size());
		EXPECT_EQ(keptRanks(X_top), X.Ra_kept) << "capacity " << X.N_capacity << " largest " << X.B_largest;
	}
}

TEST(TopResultTest, RowsMoveWhole) {
	cTopResult            X_top(3, 1, 2, 1, true);
	std::vector<uint32_t> Na_rows = rankedRows({5, 9, 1, 7});
	// Fed one row at a time, the rows come out with their other cells.
	for (size_t i = 0; i < 4; i++) X_top.update(Na_rows.data() + i * 3, 1);
	// The fed ranks are 5, 9, 1, 7. Rows 0, 1 and 2 fill the store, then row 3 with 7 pushes out
	// row 2 with 1, which leaves 9, 7, 5 from rows 1, 3, 0.
	const uint32_t  Na_lead[] = {1, 3, 0};
	const uint32_t* Na_kept   = X_top.getRows();
	ASSERT_EQ(X_top.getRowCount(), 3u);
	for (size_t i = 0; i < 3; i++) {
		EXPECT_EQ(Na_kept[i * 3], Na_lead[i]);
		EXPECT_EQ(Na_kept[i * 3 + 1], 0xABCD0000u + Na_lead[i]);
	}
	// The row storage starts on a 16-byte boundary.
	EXPECT_EQ((uintptr_t)Na_kept % 16, 0u);
}

TEST(TopResultTest, NanNeverBeats) {
	for (bool B_largest : {true, false}) {
		cTopResult            X_top(2, 1, 2, 1, B_largest);
		// The first NaN arrives while there is room, yet 4 and 6 must both be kept at the end,
		// whichever direction ranks.
		std::vector<uint32_t> Na_rows = rankedRows({R_NAN, 4, R_NAN, 6, R_NAN});
		X_top.update(Na_rows.data(), 5);
		std::vector<float> Ra_kept = keptRanks(X_top);
		ASSERT_EQ(Ra_kept.size(), 2u);
		EXPECT_EQ(Ra_kept[0], B_largest ? 6.f : 4.f);
		EXPECT_EQ(Ra_kept[1], B_largest ? 4.f : 6.f);
	}
	// Only NaNs: they are kept in arrival order while there is room.
	cTopResult            X_top(2, 1, 2, 1, true);
	std::vector<uint32_t> Na_rows = rankedRows({R_NAN, R_NAN, R_NAN});
	X_top.update(Na_rows.data(), 3);
	ASSERT_EQ(X_top.getRowCount(), 2u);
	EXPECT_EQ(X_top.getRows()[0], 0u);
	// Cell 3 is the leading cell of the second kept row, so the third NaN has displaced neither of
	// the first two.
	EXPECT_EQ(X_top.getRows()[3], 1u);
	EXPECT_TRUE(std::isnan(floatOf(X_top.getRows()[2])));
}

TEST(AllResultTest, OpenStoreGrows) {
	// Through the base, as the kinds are used.
	std::unique_ptr<cResult> X_all(new cAllResult(0, 2, 1));
	const size_t             N_rows = 5000;
	std::vector<uint32_t>    Na_rows;
	for (size_t i = 0; i < N_rows; i++) {
		Na_rows.push_back((uint32_t)i);
		Na_rows.push_back((uint32_t)(i * 7));
		Na_rows.push_back((uint32_t)(N_rows - i));
	}
	// In uneven pieces, across the first growth.
	X_all->update(Na_rows.data(), 1000);
	X_all->update(Na_rows.data() + 3000, 1500);
	X_all->update(Na_rows.data() + 7500, N_rows - 2500);
	ASSERT_EQ(X_all->getRowCount(), N_rows);
	EXPECT_EQ(std::vector<uint32_t>(X_all->getRows(), X_all->getRows() + 3 * N_rows), Na_rows);
	// An empty update may pass a null pointer and leaves the rows as they are.
	X_all->update(nullptr, 0);
	EXPECT_EQ(X_all->getRowCount(), N_rows);
}

TEST(AllResultTest, BoundedStoreHaltsOnOverflow) {
	chooseDeathTestStyle();
	const uint32_t Na_rows[] = {1, 2, 3, 4, 5, 6};
	cAllResult     X_all(2, 1, 1);
	X_all.update(Na_rows, 2);
	EXPECT_EQ(X_all.getRowCount(), 2u);
	// The store holds 2 rows of two cells and is full, so the third row, at cell 4, halts.
	EXPECT_EXIT(X_all.update(Na_rows + 4, 1), ::testing::ExitedWithCode(1), "SYSERR: AllResult overflow \\[2\\]");
	cAllResult X_all2(2, 1, 1);
	// A single update that is too large for an empty store halts in the same way.
	EXPECT_EXIT(X_all2.update(Na_rows, 3), ::testing::ExitedWithCode(1), "SYSERR: AllResult overflow \\[2\\]");
}

TEST(CondResultTest, UpdateHalts) {
	chooseDeathTestStyle();
	const uint32_t Na_row[] = {1, 2};
	cCondResult    X_cond(1, 1, 0.5, 0, 1);
	EXPECT_EXIT(X_cond.update(Na_row, 1), ::testing::ExitedWithCode(1), "This option should be forbidden");
	// With two following cells the valid ranking columns are 0 and 1, so column 2 halts in the
	// constructor.
	EXPECT_EXIT(cTopResult(3, 1, 2, 2, true), ::testing::ExitedWithCode(1), "ranking column \\[2\\]");
}

}  // namespace TESSIR_TEST_FILE
