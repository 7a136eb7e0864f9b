// Owning aligned arrays and row matrices: alignment and padding, zero fill,
// zero sizes, moves, hand-over to and from the raw allocators, halts.  Run
// under the sanitizer build, a lost or doubly freed block fails the suite.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "dev/buffers.h"
#include "dev/memmgr.h"
#include "linalg/matrix_kernels.h"

namespace TESSIR_TEST_FILE {

namespace {

bool alignedTo(const void* P, size_t N_align) { return ((uintptr_t)P & (N_align - 1)) == 0; }

// The padded block is there and writable (the SSE kernels store the padding lane too).
void touchPadded(void* P, size_t N_bytes, size_t N_align) {
	size_t N_block = N_bytes == 0 ? N_align : (N_bytes + N_align - 1) / N_align * N_align;
	ASSERT_GE(malloc_usable_size(P), N_block);
	memset(P, 0x5A, N_block);
}

// Leaves freed blocks full of ones, so that a missing zero fill would show.
void dirtyHeap(size_t N_bytes) {
	for (int i = 0; i < 4; i++) {
		void* P = _sseAlloc("dirtyHeap", N_bytes, "test", __LINE__);
		memset(P, 0xFF, sseBlockSize(N_bytes));
		free(P);
	}
}

struct Pair {
	int32_t N_a;
	float   R_b;
};

#if defined(__SANITIZE_ADDRESS__)
#define SKIP_HUGE_ALLOC() GTEST_SKIP() << "sanitizer allocator aborts on huge requests"
#else
#define SKIP_HUGE_ALLOC() (void)0
#endif

static_assert(!std::is_copy_constructible<cAlignedArray<double>>::value, "arrays must not copy");
static_assert(!std::is_copy_assignable<cAlignedArray<double>>::value, "arrays must not copy");
static_assert(std::is_nothrow_move_constructible<cAlignedArray<double>>::value, "arrays move");
static_assert(!std::is_copy_constructible<cRowMatrix>::value, "matrices must not copy");
static_assert(!std::is_copy_assignable<cRowMatrix>::value, "matrices must not copy");
static_assert(std::is_nothrow_move_assignable<cRowMatrix>::value, "matrices move");

template <typename T, size_t N_ALIGN>
void checkArray(size_t N_len) {
	SCOPED_TRACE(testing::Message() << "len " << N_len << " of " << sizeof(T) << " bytes, aligned " << N_ALIGN);
	dirtyHeap(N_len * sizeof(T));
	cAlignedArray<T, N_ALIGN> Xa(N_len);
	ASSERT_NE(Xa.data(), nullptr); // a block of its own even when empty
	EXPECT_EQ(Xa.size(), N_len);
	EXPECT_TRUE(alignedTo(Xa.data(), N_ALIGN));
	const unsigned char* Ca = (const unsigned char*)Xa.data();
	size_t               N_nonZero = 0;
	for (size_t i = 0; i < N_len * sizeof(T); i++) N_nonZero += Ca[i] != 0;
	EXPECT_EQ(N_nonZero, 0u);
	EXPECT_EQ(Xa.end() - Xa.begin(), (ptrdiff_t)N_len);
	touchPadded(Xa.data(), N_len * sizeof(T), N_ALIGN);
}

} // namespace

TEST(OwnedArray, AlignedZeroFilledAndPaddedForEveryLength) {
	for (size_t N_len : {0, 1, 2, 3, 7, 8, 17, 1000}) {
		checkArray<double, SSE_ALIGN>(N_len);
		checkArray<double, CACHE_ALIGN>(N_len);
		checkArray<uint32_t, SSE_ALIGN>(N_len);
		checkArray<int8_t, CACHE_ALIGN>(N_len);
		checkArray<Pair, SSE_ALIGN>(N_len);
	}
}

TEST(OwnedArray, DefaultHoldsNothing) {
	cAlignedArray<double> Xa;
	EXPECT_EQ(Xa.data(), nullptr);
	EXPECT_EQ(Xa.size(), 0u);
	EXPECT_EQ(Xa.begin(), Xa.end());
}

TEST(OwnedArray, MovesHandTheBlockOver) {
	cAlignedArray<double> Xa(5);
	Xa[4]     = 2.5;
	double* P = Xa.data();
	cAlignedArray<double> Xb(std::move(Xa));
	EXPECT_EQ(Xa.data(), nullptr);
	EXPECT_EQ(Xa.size(), 0u);
	EXPECT_EQ(Xb.data(), P);
	EXPECT_EQ(Xb.size(), 5u);
	EXPECT_EQ(Xb[4], 2.5);

	// Assignment frees the block it held (the sanitizer build reports a leak otherwise).
	cAlignedArray<double> Xc(3);
	Xc = std::move(Xb);
	EXPECT_EQ(Xc.data(), P);
	EXPECT_EQ(Xc.size(), 5u);
	EXPECT_EQ(Xb.data(), nullptr);
	// Moving into itself keeps the block.
	cAlignedArray<double>& Xself = Xc;
	Xc                           = std::move(Xself);
	EXPECT_EQ(Xc.data(), P);
	EXPECT_EQ(Xc[4], 2.5);
	// An emptied array may be filled again.
	Xb = cAlignedArray<double>(2);
	EXPECT_EQ(Xb.size(), 2u);
}

TEST(OwnedArray, ReleaseHandsTheBlockToFree) {
	cAlignedArray<uint32_t, CACHE_ALIGN> Xa(9);
	Xa[8]       = 7;
	uint32_t* P = Xa.release();
	EXPECT_EQ(Xa.data(), nullptr);
	EXPECT_EQ(Xa.size(), 0u);
	EXPECT_EQ(P[8], 7u);
	free(P);
}

TEST(OwnedRowMatrix, RowsAlignedZeroFilledAndPadded) {
	const struct {
		size_t N_row, N_col;
	} Xa_case[] = {{1, 1}, {3, 5}, {4, 4}, {2, 0}, {0, 3}, {0, 0}, {17, 33}};
	for (const auto& X : Xa_case) {
		SCOPED_TRACE(testing::Message() << X.N_row << " x " << X.N_col);
		dirtyHeap(X.N_col * sizeof(double));
		cRowMatrix M(X.N_row, X.N_col);
		ASSERT_NE(M.rows(), nullptr);
		EXPECT_EQ(M.rowCount(), X.N_row);
		EXPECT_EQ(M.colCount(), X.N_col);
		for (size_t i = 0; i < X.N_row; i++) {
			ASSERT_NE(M[i], nullptr);
			EXPECT_EQ(M.rows()[i], M[i]);
			EXPECT_TRUE(alignedTo(M[i], SSE_ALIGN));
			for (size_t j = 0; j < X.N_col; j++) EXPECT_EQ(M[i][j], 0.0) << i << "," << j;
			touchPadded(M[i], X.N_col * sizeof(double), SSE_ALIGN);
		}
		// Rows are blocks of their own.
		for (size_t i = 1; i < X.N_row; i++) EXPECT_NE(M[i], M[i - 1]);
	}
}

TEST(OwnedRowMatrix, DefaultAndMovedFromHoldNothing) {
	cRowMatrix M;
	EXPECT_EQ(M.rows(), nullptr);
	EXPECT_EQ(M.rowCount(), 0u);
	EXPECT_EQ(M.colCount(), 0u);

	cRowMatrix A(3, 2);
	A[2][1]     = 4.0;
	double** Ra = A.rows();
	cRowMatrix B(std::move(A));
	EXPECT_EQ(A.rows(), nullptr);
	EXPECT_EQ(A.rowCount(), 0u);
	EXPECT_EQ(B.rows(), Ra);
	EXPECT_EQ(B.rowCount(), 3u);
	EXPECT_EQ(B.colCount(), 2u);

	// Assignment frees the rows it held; moving into itself keeps them.
	cRowMatrix C(5, 5);
	C = std::move(B);
	EXPECT_EQ(C.rows(), Ra);
	EXPECT_EQ(C[2][1], 4.0);
	EXPECT_EQ(B.rows(), nullptr);
	cRowMatrix& Cself = C;
	C                 = std::move(Cself);
	EXPECT_EQ(C.rows(), Ra);
	EXPECT_EQ(C.rowCount(), 3u);
}

TEST(OwnedRowMatrix, KernelsTakeAndReturnRows) {
	// The rows go into a kernel as they are, and the kernel's result is adopted.
	cRowMatrix A(2, 3), B(3, 2);
	for (size_t i = 0; i < 2; i++)
		for (size_t j = 0; j < 3; j++) A[i][j] = (double)(i + 1) * (j + 1), B[j][i] = (double)j - (double)i;
	cRowMatrix R = cRowMatrix::adopt(sseMpM(A.rows(), 2, 3, B.rows(), 3, 2), 2, 2);
	ASSERT_EQ(R.rowCount(), 2u);
	// Row i of A is (i+1)(1, 2, 3); column k of B is (0, 1, 2) - k.
	for (size_t i = 0; i < 2; i++)
		for (size_t k = 0; k < 2; k++) EXPECT_EQ(R[i][k], (double)(i + 1) * (8.0 - 6.0 * (double)k)) << i << "," << k;

	cRowMatrix X_none = cRowMatrix::adopt(nullptr, 4, 4);
	EXPECT_EQ(X_none.rows(), nullptr);
	EXPECT_EQ(X_none.rowCount(), 0u);

	// Released rows are freed the raw way.
	double** Ra = R.release();
	EXPECT_EQ(R.rows(), nullptr);
	EXPECT_EQ(R.rowCount(), 0u);
	deallocMatrix(Ra, 2, true);
}

TEST(OwnedBuffersDeathTest, OversizedRequestsHalt) {
	EXPECT_EXIT(cAlignedArray<double>(SIZE_MAX / 4), ::testing::ExitedWithCode(1),
	            "HALTED in \\[cAlignedArray\\].*size overflow");
	EXPECT_EXIT(cRowMatrix(2, SIZE_MAX / 4), ::testing::ExitedWithCode(1), "HALTED in \\[cRowMatrix\\].*size overflow");
	EXPECT_EXIT(cRowMatrix(SIZE_MAX / 2, 1), ::testing::ExitedWithCode(1), "HALTED in \\[cRowMatrix\\].*size overflow");
}

TEST(OwnedBuffersDeathTest, RefusedAllocationsHalt) {
	SKIP_HUGE_ALLOC();
	EXPECT_EXIT(cAlignedArray<double>((size_t)1 << 59), ::testing::ExitedWithCode(1),
	            "HALTED in \\[cAlignedArray\\].*FAIL_MEMALLOC\n.*Failed to allocate \\[4611686018427387904\\] bytes "
	            "from \\[dev/buffers\\]");
	EXPECT_EXIT((cAlignedArray<int8_t, CACHE_ALIGN>((size_t)1 << 62)), ::testing::ExitedWithCode(1),
	            "HALTED in \\[cAlignedArray\\].*FAIL_MEMALLOC");
	EXPECT_EXIT(cRowMatrix(2, (size_t)1 << 59), ::testing::ExitedWithCode(1),
	            "HALTED in \\[cRowMatrix\\].*FAIL_MEMALLOC\n.*Failed to allocate \\[4611686018427387904\\] bytes");
}

}  // namespace TESSIR_TEST_FILE
#undef SKIP_HUGE_ALLOC
#undef SKIP_HUGE_ALLOC
