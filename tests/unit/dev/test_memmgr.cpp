/*
 * Checks the raw aligned allocators, the matrix release, the block registry and the checked
 * container fill. The allocation tests share one pattern: allocate, check alignment and usable
 * size, compare the contents, then overwrite the whole padded block and release it in the way that
 * matches its allocation. Overwriting comes last because it destroys the values. Requests that
 * overflow or that the system refuses must end the process with code 1 and a message naming the
 * function, so those run as death tests. The registry tests follow the count of held blocks and
 * the report written from it.
 */
#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dev/memmgr.h"
#include "test_layer_settings.h"
#include "test_temp_folder.h"

namespace TESSIR_TEST_FILE {

namespace {

// A 16-byte aligned address has its four lowest bits clear, which is what the mask 15 tests.
bool isAligned(const void* P) {
	return ((uintptr_t)P & 15) == 0;
}

// Bytes the allocator really holds for the block; at least the padded size.
size_t usable(const void* P) {
	return malloc_usable_size(const_cast<void*>(P));
}

// Whole padded block is writable: the SSE kernels store the padding lane too.
void touchBlock(void* P, size_t N_bytes) {
	memset(P, 0x5A, sseBlockSize(N_bytes));
}

#if defined(__SANITIZE_ADDRESS__)
// GTEST_SKIP returns from the function it stands in, so the macro has to be used in the test body
// itself, ahead of the huge request. In other builds it expands to an empty statement.
#define SKIP_HUGE_ALLOC() GTEST_SKIP() << "sanitizer allocator aborts on huge requests"
#else
#define SKIP_HUGE_ALLOC() (void)0
#endif

} // namespace

// Sizes round up to a multiple of 16, so 17 becomes 32 and 16 stays as it is. Zero still takes one
// block of 16, which gives empty vectors an address of their own.
TEST(MemMgr, BlockSizeRounding) {
	struct {
		size_t N_in, N_exp;
	} Xa_cases[] = {{0, 16}, {1, 16}, {8, 16}, {16, 16}, {17, 32}, {24, 32}, {32, 32}, {33, 48}};
	for (const auto& X : Xa_cases) EXPECT_EQ(sseBlockSize(X.N_in), X.N_exp) << X.N_in;
}

TEST(MemMgr, VectorsAreAlignedPaddedAndFilledAsAsked) {
	enum { PLAIN, COPY, EMPTY, DBL };
	for (size_t N_len : {0, 1, 2, 3, 4, 5, 17}) {
		// The extra element keeps data() non-null at length 0, so the copy case still passes a
		// real source pointer.
		std::vector<double> Ra_src(N_len + 1);
		for (size_t i = 0; i < N_len; i++) Ra_src[i] = 0.5 + (double)i;
		for (int N_kind : {PLAIN, COPY, EMPTY, DBL}) {
			SCOPED_TRACE(testing::Message() << "n=" << N_len << " kind=" << N_kind);
			// Dirty the heap first so that a missing clear would show.
			double* Ra_dirty = _sseVector(N_len);
			// Bytes of 0xFF read as NaN. A block of the same size requested right after the free
			// is likely to reuse this memory, and a NaN then fails the comparison with 0.
			memset(Ra_dirty, 0xFF, 8 * N_len);
			free(Ra_dirty);

			double* Ra = N_kind == PLAIN  ? _sseVector(N_len)
			             : N_kind == COPY ? _sseVector(N_len, Ra_src.data())
			             : N_kind == EMPTY ? _sseEmptyVec(N_len)
			                               : _dblVector(N_len);
			ASSERT_NE(Ra, nullptr);
			EXPECT_TRUE(isAligned(Ra));
			EXPECT_GE(usable(Ra), sseBlockSize(8 * N_len));
			// Only the copied and the cleared kinds promise contents. The values of the other two
			// kinds are left unread.
			for (size_t i = 0; i < N_len; i++) {
				if (N_kind == COPY) {
					EXPECT_EQ(Ra[i], Ra_src[i]);
				}
				if (N_kind == EMPTY) {
					EXPECT_EQ(Ra[i], 0.0);
				}
			}
			touchBlock(Ra, 8 * N_len);
			free(Ra);
		}
	}
	// The case named by the block rule: 3 doubles take 32 bytes.
	EXPECT_EQ(sseBlockSize(3 * sizeof(double)), 32u);
}

TEST(MemMgr, RectangularMatrices) {
	struct {
		size_t N_row, N_col;
	} Xa_cases[] = {{0, 0}, {0, 3}, {3, 0}, {1, 1}, {3, 5}, {4, 2}};
	// Shapes with no rows must still give a non-null row array, and shapes with no columns must
	// still give each row a padded block of its own.
	for (const auto& X : Xa_cases) {
		SCOPED_TRACE(testing::Message() << X.N_row << "x" << X.N_col);
		// Source rows of exactly N_col doubles, so an over-read is a sanitizer error.
		std::vector<std::vector<double>> Xa_src(X.N_row, std::vector<double>(X.N_col));
		std::vector<const double*>       Ra_srcRows;
		for (size_t i = 0; i < X.N_row; i++) {
			for (size_t j = 0; j < X.N_col; j++) Xa_src[i][j] = (double)(10 * i + j);
			Ra_srcRows.push_back(Xa_src[i].data());
		}
		// Both allocators share one signature, so each shape is run through the same checks for
		// both, once without a source and once with one.
		double** (*Ha_alloc[])(size_t, size_t, const double* const*) = {_sseMatrix, _dblMatrix};
		for (auto H_alloc : Ha_alloc) {
			double** Ra_plain = H_alloc(X.N_row, X.N_col, nullptr);
			double** Ra_copy  = H_alloc(X.N_row, X.N_col, Ra_srcRows.data());
			ASSERT_NE(Ra_plain, nullptr);
			ASSERT_NE(Ra_copy, nullptr);
			for (size_t i = 0; i < X.N_row; i++) {
				EXPECT_TRUE(isAligned(Ra_plain[i]));
				EXPECT_TRUE(isAligned(Ra_copy[i]));
				EXPECT_NE(Ra_plain[i], Ra_copy[i]);
				EXPECT_GE(usable(Ra_copy[i]), sseBlockSize(8 * X.N_col));
				for (size_t j = 0; j < X.N_col; j++) EXPECT_EQ(Ra_copy[i][j], Xa_src[i][j]);
				touchBlock(Ra_plain[i], 8 * X.N_col);
			}
			// The last argument says how the rows were allocated: true for rows from the aligned
			// allocators, false for rows from new[].
			deallocMatrix(Ra_plain, X.N_row, true);
			deallocMatrix(Ra_copy, X.N_row, true);
		}
	}
}

TEST(MemMgr, LowerTriangleRows) {
	const size_t N_sz = 4;
	double**     Ra_src = _sseSymMat(N_sz);
	for (size_t i = 0; i < N_sz; i++)
		for (size_t j = 0; j <= i; j++) Ra_src[i][j] = (double)(i * 10 + j);
	double** Ra_copy = _sseSymMat(N_sz, Ra_src);
	// Row i holds i + 1 doubles, that is 8, 16, 24 and 32 bytes, which round up to these blocks.
	// Elements right of the diagonal have no storage of their own, so the loops stop at j = i.
	const size_t Na_block[] = {16, 16, 32, 32};
	for (size_t i = 0; i < N_sz; i++) {
		EXPECT_TRUE(isAligned(Ra_copy[i]));
		EXPECT_EQ(sseBlockSize(8 * (i + 1)), Na_block[i]);
		EXPECT_GE(usable(Ra_copy[i]), Na_block[i]);
		for (size_t j = 0; j <= i; j++) EXPECT_EQ(Ra_copy[i][j], (double)(i * 10 + j));
		touchBlock(Ra_copy[i], 8 * (i + 1));
	}
	deallocMatrix(Ra_src, N_sz, true);
	deallocMatrix(Ra_copy, N_sz, true);
	double** Ra_empty = _sseSymMat(0);
	ASSERT_NE(Ra_empty, nullptr);
	deallocMatrix(Ra_empty, 0, true);
}

TEST(MemMgr, RowsOf32BitElements) {
	// The largest 32-bit value shows that the elements are copied bit for bit, without a signed
	// conversion.
	uint32_t  Na_row0[5] = {1, 2, 3, 4, 0xFFFFFFFFu};
	uint32_t  Na_row1[5] = {5, 6, 7, 8, 9};
	uint32_t* Na_src[2]  = {Na_row0, Na_row1};
	uint32_t** Na_mat    = _sseUmatrix(2, 5, Na_src);
	for (size_t i = 0; i < 2; i++) {
		EXPECT_TRUE(isAligned(Na_mat[i]));
		EXPECT_GE(usable(Na_mat[i]), 32u); // 20 bytes rounded up
		EXPECT_EQ(memcmp(Na_mat[i], Na_src[i], sizeof(Na_row0)), 0);
		touchBlock(Na_mat[i], 20);
	}
	deallocMatrix(Na_mat, 2, true);
}

TEST(MemMgr, PlainMatrixReleasedWithArrayDelete) {
	double** Ra = allocateMatrix(3, 4);
	for (size_t i = 0; i < 3; i++)
		for (size_t j = 0; j < 4; j++) Ra[i][j] = 1.0;
	deallocMatrix(Ra, 3, false);
}

TEST(MemMgr, DeallocSkipsNullArrayAndRows) {
	// A bare nullptr and a typed null pointer both have to compile and return without touching
	// anything, whatever row count is given.
	deallocMatrix(nullptr, 5, true);
	double** Ra_null = nullptr;
	deallocMatrix(Ra_null, 5, true);

	// Rows of other element types, some of them missing.
	float** Ra_f = new float*[3];
	// The rows come from the aligned allocator while the array of row pointers comes from new[].
	// The flag therefore describes the rows alone, and a null row is passed over.
	Ra_f[0]      = (float*)_sseAlloc("test", 12, "test", __LINE__);
	Ra_f[1]      = nullptr;
	Ra_f[2]      = (float*)_sseAlloc("test", 4, "test", __LINE__);
	deallocMatrix(Ra_f, 3, true);

	int8_t** Na_g = new int8_t*[2];
	Na_g[0]       = nullptr;
	Na_g[1]       = new int8_t[7];
	deallocMatrix(Na_g, 2, false);
}

TEST(MemMgrDeathTest, OversizedRequestsHalt) {
	SKIP_HUGE_ALLOC();
	// Two limits are tested. SIZE_MAX / 4 doubles overflow the byte count itself, while 2^59
	// doubles make 2^62 = 4611686018427387904 bytes, which fit in size_t but are refused by the
	// system. The triangle case fails earlier, on its row pointers: 2^58 * 8 = 2305843009213693952
	// bytes. A count of -1 converts to SIZE_MAX.
	struct {
		const char* S_name;
		void (*H_run)();
		const char* S_regex;
	} Xa_cases[] = {
		{"vector count overflows size_t", [] { _sseVector(SIZE_MAX / 4); }, "HALTED in \\[_sseVector\\].*size overflow"},
		{"negative count from a signed caller", [] { _sseEmptyVec((size_t)(int)-1); },
			"HALTED in \\[_sseEmptyVec\\].*size overflow"},
		{"vector the system refuses", [] { _sseVector((size_t)1 << 59); },
			"HALTED in \\[_sseVector\\].*FAIL_MEMALLOC\n.*Failed to allocate \\[4611686018427387904\\] bytes from "
			"\\[dev/memmgr\\] at \\[[0-9]+\\] line"},
		{"matrix row the system refuses", [] { _sseMatrix(2, (size_t)1 << 59); },
			"HALTED in \\[_sseMatrix\\].*FAIL_MEMALLOC\n.*Failed to allocate \\[4611686018427387904\\] bytes"},
		{"triangle row array the system refuses", [] { _sseSymMat((size_t)1 << 58); },
			"HALTED in \\[_sseSymMat\\].*FAIL_MEMALLOC_W_SYSMSG\n.*Failed to allocate \\[2305843009213693952\\] "
			"bytes from \\[dev/memmgr\\] at \\[[0-9]+\\] line\n System \\["},
		{"row array count overflows size_t", [] { _dblMatrix(SIZE_MAX / 2, 1); },
			"HALTED in \\[_dblMatrix\\].*size overflow"},
		{"plain matrix row the system refuses", [] { allocateMatrix(1, (size_t)1 << 59); },
			"HALTED in \\[allocateMatrix\\].*FAIL_MEMALLOC_W_SYSMSG"},
	};
	for (const auto& X : Xa_cases) {
		SCOPED_TRACE(X.S_name);
		EXPECT_EXIT(X.H_run(), ::testing::ExitedWithCode(1), X.S_regex);
	}
}

TEST(MemRegistry, TracksAndFreesBlocks) {
	cMemRegistry X_reg;
	// The last argument asks for a cleared block. The third request has size 0 and still counts as
	// a held block.
	char*   S_plain = (char*)X_reg.alloc("S_plain", "test_memmgr", __LINE__, 40, true);
	double* R_sse   = (double*)X_reg.alloc16("R_sse", "test_memmgr", __LINE__, 24, true);
	void*   P_raw   = X_reg.alloc("P_raw", "test_memmgr", __LINE__, 0, false);
	EXPECT_EQ(X_reg.getCount(), 3u);
	EXPECT_TRUE(isAligned(R_sse));
	for (int i = 0; i < 40; i++) EXPECT_EQ(S_plain[i], 0);
	for (int i = 0; i < 4; i++) EXPECT_EQ(R_sse[i], 0.0); // padding lane cleared too

	int N_stack = 0;
	// The address lies on the stack, so passing it on to free would corrupt the heap. The registry
	// has to look it up first.
	X_reg.memfree("test_memmgr", __LINE__, &N_stack); // not registered: only logged
	EXPECT_EQ(X_reg.getCount(), 3u);
	X_reg.memfree("test_memmgr", __LINE__, R_sse);
	EXPECT_EQ(X_reg.getCount(), 2u);
	X_reg.memfree("test_memmgr", __LINE__, S_plain);
	X_reg.memfree("test_memmgr", __LINE__, S_plain); // second free is refused, not repeated
	EXPECT_EQ(X_reg.getCount(), 1u);
	X_reg.memfree("test_memmgr", __LINE__, P_raw);
	EXPECT_EQ(X_reg.getCount(), 0u);
}

TEST(MemRegistry, ReportListsBlocksStillHeld) {
	const std::string S_dir = makeTestFolder("memreport");
	ASSERT_FALSE(S_dir.empty());
	std::string S_prefix = S_dir + "/res";
	{
		cLayerSettingsScope X_settings;
		// The report name is appended to this prefix, giving the file res.memtrack that is read
		// back below.
		X_settings.outputPrefix(S_prefix);
		cMemRegistry X_reg;
		void*        P_a = X_reg.alloc("Ra_a", "unitA", 11, 24, false);
		void*        P_b = X_reg.alloc16("Ra_b", "unitB", 22, 40, false);
		X_reg.memfree("unitA", 12, P_a);
		X_reg._report("memtrack");
		X_reg._report(); // to the log only
		X_reg.memfree("unitB", 23, P_b);
	}
	std::ifstream     H_in(S_prefix + ".memtrack");
	std::stringstream S_all;
	S_all << H_in.rdbuf();
	// The block freed before the report is absent, and the size listed is the 40 bytes requested,
	// not the 48 of the padded block.
	EXPECT_EQ(S_all.str(), "FILE\tLINE\tVARNAME\tSZ\nunitB\t22\tRa_b\t40\n");
	remove((S_prefix + ".memtrack").c_str());
	rmdir(S_dir.c_str());
}

TEST(MemMgr, CheckedAssignSizesTheContainer) {
	std::vector<uint32_t> Na = {9, 9, 9, 9, 9, 9, 9};
	// The old contents are longer than the request, so this also shows that the container shrinks
	// and that no old value survives.
	_checkedAssign("test", Na, 3, 4u, "test", __LINE__);
	EXPECT_EQ(Na, (std::vector<uint32_t>{4, 4, 4}));
}

TEST(MemMgrDeathTest, CheckedAssignHaltsBeyondAnyBlock) {
	std::vector<double> Ra;
	// Bytes overflow size_t; the count alone exceeds what the container can address.
	EXPECT_EXIT(_checkedAssign("fill", Ra, SIZE_MAX / 4, 0.0, "test", 1), ::testing::ExitedWithCode(1),
	            "HALTED in \\[fill\\].*size overflow");
	// With 64-bit libstdc++ this count is 2^60, whose 2^63 bytes still fit in size_t. A check of
	// the byte product alone would let it through.
	EXPECT_EXIT(_checkedAssign("fill", Ra, Ra.max_size() + 1, 0.0, "test", 1), ::testing::ExitedWithCode(1),
	            "HALTED in \\[fill\\].*size overflow");
}

TEST(MemMgrDeathTest, CheckedAssignHaltsWhenTheSystemRefuses) {
	SKIP_HUGE_ALLOC();
	std::vector<double> Ra;
	// The count is within max_size(), so the failure comes from the allocation itself. The message
	// must carry the file and line passed by the caller.
	EXPECT_EXIT(_checkedAssign("fill", Ra, (size_t)1 << 59, 0.0, "unit/file", 77), ::testing::ExitedWithCode(1),
	            "HALTED in \\[fill\\].*FAIL_MEMALLOC\n.*Failed to allocate \\[4611686018427387904\\] bytes from "
	            "\\[unit/file\\] at \\[77\\] line");
}

}  // namespace TESSIR_TEST_FILE
#undef SKIP_HUGE_ALLOC
#undef SKIP_HUGE_ALLOC
