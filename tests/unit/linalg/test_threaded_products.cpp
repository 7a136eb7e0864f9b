// Threaded matrix products: bit-identity with the single-thread kernels for
// every pool size, plain forms, guards and logs.
#include <gtest/gtest.h>

#include <string>

#include "test_kernel_util.h"
#include "linalg/threaded_products.h"
#include "frame/log.h"
#include "frame/worker.h"

namespace TESSIR_TEST_FILE {

using namespace latest;

namespace {

// Starts a pool of N threads, ended on scope exit; the products spread their
// rows over it when it has more than one thread.
class cPoolScope {
public:
	explicit cPoolScope(int N) {
		clearReport();
		N_granted = cWorker::init(N);
	}
	// Ending the pool here lets each loop pass or test start one of its own size. As the scope
	// object is declared first, it is destroyed last, after the matrices of its block.
	~cPoolScope() { cWorker::terminate(); }
	int N_granted;
};

// Plain row arrays (rows from new[]).
struct cPlain {
	// Filled by brace initialisation, so the order of R and N matters. The destructor releases the
	// rows, hence an instance must not be copied: both copies would release the same rows.
	double** R;
	uint32_t N;
	~cPlain() { deallocMatrix(R, N, false); }
};

} // namespace

// Every pool size gives the bits of the single-thread kernels.
TEST(LaThreadedProducts, BitIdenticalForEveryThreadCount) {
	// The sizes cover fewer rows than threads (1 and 3 rows on up to 8 threads), a row count that
	// 2, 3, 4 and 8 all leave with a remainder (17), and one that splits evenly on 2, 4 and 8
	// (64).
	const Shape Xa_shapes[] = {{1, 1, 1}, {3, 2, 5}, {10, 7, 9}, {17, 300, 33}, {64, 65, 130}};
	for (int N_thr : {1, 2, 3, 4, 8}) {
		cPoolScope X_pool(N_thr);
		// mult3MatrixSSE2 warns about the operand order of some shapes.
		testing::internal::CaptureStderr();
		for (const Shape& X : Xa_shapes) {
			SCOPED_TRACE("threads " + std::to_string(X_pool.N_granted) + " " + shapeName(X));
			uint32_t r = X.r, k = X.k, c = X.c;
			cOwned   A = randDense(r, k, 1), B = randDense(k, c, 2), Bt = randDense(c, k, 3);
			cOwned   S = randSym(r, 4), T = randSym(r, 5);

			// The single-thread product is the reference, and the comparison is by bits: how the
			// rows are spread over the threads must not alter even the rounding.
			cOwned P1(sseMpM(A.R, r, k, B.R, k, c), r), Pn(sseThrRowMM(A.R, r, k, B.R, k, c), r);
			expectSameBits(Pn.R, P1.R, r, c, "sseThrRowMM");
			cOwned S1(sseSpS(S.R, r, T.R, r), r), Sn(sseThrRowSS(S.R, r, T.R, r), r);
			expectSameBits(Sn.R, S1.R, r, r, "sseThrRowSS");
			cOwned Q1(sseMpMt(A.R, r, k, Bt.R, c, k), r), Qn(sseThrRowMMt(A.R, r, k, Bt.R, c, k), r);
			expectSameBits(Qn.R, Q1.R, r, c, "sseThrRowMMt");
			// A null second operand with zero sizes asks for A times its own transpose, so the
			// result is r x r and is compared with sseMMt.
			cOwned G1(sseMMt(A.R, r, k), r), Gn(sseThrRowMMt(A.R, r, k, nullptr, 0, 0), r);
			expectSameBits(Gn.R, G1.R, r, r, "sseThrRowMMt self");

			cPlain M1{multMM(A.R, r, k, B.R, k, c), r}, Mn{multThrRowMM(A.R, r, k, B.R, k, c), r};
			expectSameBits(Mn.R, M1.R, r, c, "multThrRowMM");
			cOwned C = randDense(c, 3, 6);
			cPlain T1{_mult3Matrix(A.R, r, k, B.R, k, c, C.R, c, 3), r};
			cPlain Tn{multMMM(A.R, r, k, B.R, k, c, C.R, c, 3), r};
			cOwned Ts(mult3MatrixSSE(A.R, r, k, B.R, k, c, C.R, c, 3), r);
			expectSameBits(Tn.R, T1.R, r, 3, "multMMM");
			expectSameBits(Ts.R, T1.R, r, 3, "mult3MatrixSSE");
			cOwned T2(mult3MatrixSSE2(A.R, r, k, B.R, k, c, C.R, c, 3), r);
			// Checked against the reference within a tolerance and not by bits, since (A B) C and
			// A (B C) round differently.
			expectNear(T2.R, refMul(refMul(refDense(A.R, r, k), refDense(B.R, k, c)), refDense(C.R, c, 3)), k + c,
			           false, "mult3MatrixSSE2");
		}
		// Drops the captured warnings. The capture has to end in each pass, because the next one
		// starts its own and captures of the same stream cannot be nested.
		testing::internal::GetCapturedStderr();
	}
}

TEST(LaThreadedProducts, PlainFormsAgreeWithReference) {
	cOwned A = randDense(6, 5, 1), B = randDense(5, 4, 2), Bt = randDense(3, 5, 3);
	cPlain M{multMM(A.R, 6, 5, B.R, 5, 4), 6}, M2{_mult2Matrix(A.R, 6, 5, B.R, 5, 4), 6};
	cPlain Mt{multMMt(A.R, 6, 5, Bt.R, 3, 5), 6};
	cRef   RA = refDense(A.R, 6, 5);
	expectNear(M.R, refMul(RA, refDense(B.R, 5, 4)), 5, false, "multMM");
	expectSameBits(M2.R, M.R, 6, 4, "_mult2Matrix");
	expectNear(Mt.R, refMul(RA, refT(refDense(Bt.R, 3, 5))), 5, false, "multMMt");
	// Without a second vector multVpV gives the sum of squares. EXPECT_DOUBLE_EQ allows 4 units in
	// the last place, which leaves room for another order of summation; the length 1 case below
	// has a single product and is compared exactly.
	EXPECT_DOUBLE_EQ(multVpV(A[0], 5), A[0][0] * A[0][0] + A[0][1] * A[0][1] + A[0][2] * A[0][2] +
	                                       A[0][3] * A[0][3] + A[0][4] * A[0][4]);
	EXPECT_EQ(multVpV(A[0], 1, B[0]), A[0][0] * B[0][0]);
}

TEST(LaThreadedProducts, SizeChecks) {
	cOwned A = randDense(2, 3, 1), B = randDense(2, 3, 2);
	// A pool of one thread (--thread 1) runs the single-thread kernel, with
	// its own message; so does no pool at all.
	EXPECT_EXIT(
	    {
		    cPoolScope X_pool(1);
		    sseThrRowMM(A.R, 2, 3, B.R, 2, 3);
	    },
	    ::testing::ExitedWithCode(1), "C\\(mat1\\)=\\[3\\] != \\[2\\]");
	EXPECT_EXIT(
	    {
		    cPoolScope X_pool(1);
		    sseThrRowSS(A.R, 2, B.R, 3);
	    },
	    ::testing::ExitedWithCode(1), "SYST_INVL_DIM_MSG");
	EXPECT_EXIT(sseThrRowMM(A.R, 2, 3, B.R, 2, 3), ::testing::ExitedWithCode(1), "C\\(mat1\\)=\\[3\\] != \\[2\\]");
	EXPECT_EXIT(sseThrRowSS(A.R, 2, B.R, 3), ::testing::ExitedWithCode(1), "SYST_INVL_DIM_MSG");
	// With two threads the same mismatch, 3 columns against 2 rows, is caught by the check of the
	// threaded path. The different message shows which of the two paths ran.
	EXPECT_EXIT(
	    {
		    cPoolScope X_pool(2);
		    sseThrRowMM(A.R, 2, 3, B.R, 2, 3);
	    },
	    ::testing::ExitedWithCode(1), "Invalid dimension match, source wants \\[3\\] but target have \\[2\\]");
	// B is allocated as 2 x 3 but passed as 3 x 2. That is harmless only because the size check, 3
	// columns against 2, halts before an element is read.
	EXPECT_EXIT(sseThrRowMMt(A.R, 2, 3, B.R, 3, 2), ::testing::ExitedWithCode(1), "Invalid dimension match");
	EXPECT_EXIT(multThrRowMM(A.R, 2, 3, B.R, 2, 3), ::testing::ExitedWithCode(1), "Invalid dimension match");
	// The first pair fits, 2 x 3 by 3 x 2, so it is the 2 x 2 result against the 3 rows of the
	// third operand that must be refused. In the _mult3Matrix call below the first pair already
	// fails.
	EXPECT_EXIT(multMMM(A.R, 2, 3, B.R, 3, 2, A.R, 3, 2), ::testing::ExitedWithCode(1), "Invalid dimension match");
	EXPECT_EXIT(_mult3Matrix(A.R, 2, 3, A.R, 2, 3, A.R, 2, 3), ::testing::ExitedWithCode(1), "Invalid dimension match");
}

namespace {
// Starts a threaded product from inside pool jobs.
void runNestedProduct() {
	// The 2 x 2 operands fit each other, so the only ground for a halt is that the product starts
	// while the pool is busy with the outer job.
	cPoolScope X_pool(2);
	cOwned     A = randDense(2, 2, 1);
	parallelRanges(4, 1, [&](uint32_t, uint32_t, int) { sseThrRowMM(A.R, 2, 2, A.R, 2, 2); });
}
} // namespace

TEST(LaThreadedProducts, ProductStartedInsideAJobHalts) {
	// The "threadsafe" style starts the test binary afresh for the child instead of just forking,
	// which suits a statement that creates threads. The flag is global, so it is set back to
	// "fast" for the tests that follow.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(runNestedProduct(), ::testing::ExitedWithCode(1), "threaded matrix product is already running");
	GTEST_FLAG_SET(death_test_style, "fast");
}

TEST(LaThreadedProducts, InefficiencyWarningAndIdentityError) {
	cOwned A = randDense(10, 1, 1), B = randDense(1, 10, 2), C = randDense(10, 10, 3);
	testing::internal::CaptureStderr();
	cOwned R1(mult3MatrixSSE2(A.R, 10, 1, B.R, 1, 10, C.R, 10, 10), 10);
	std::string S_err = testing::internal::GetCapturedStderr();
	// (A B) C costs 10*10*11, A (B C) 1*10*20: 5.5 times.
	EXPECT_NE(S_err.find("Warning, 5.5 times inefficient"), std::string::npos) << S_err;
	// For equal squares both orders cost 4 * 4 * 8 = 128, a ratio of 1, and the warning is still
	// printed.
	cOwned E = randDense(4, 4, 4);
	testing::internal::CaptureStderr();
	cOwned R2(mult3MatrixSSE2(E.R, 4, 4, E.R, 4, 4, E.R, 4, 4), 4);
	EXPECT_NE(testing::internal::GetCapturedStderr().find("Warning, 1 times inefficient"), std::string::npos);
	// Here working from the left is cheaper: (W X) X costs 100 + 100 = 200 and W (X X) costs 1000
	// + 100 = 1100, so no warning may appear.
	cOwned W = randDense(1, 10, 5), X = randDense(10, 10, 6);
	testing::internal::CaptureStderr();
	cOwned R3(mult3MatrixSSE2(W.R, 1, 10, X.R, 10, 10, X.R, 10, 10), 1);
	EXPECT_EQ(testing::internal::GetCapturedStderr().find("inefficient"), std::string::npos);

	cOwned I(_sseEmptyMatrix(3, 3), 3);
	for (uint32_t i = 0; i < 3; i++) I[i][i] = 1.0;
	testing::internal::CaptureStderr();
	getIdentityError(I.R, 3);
	EXPECT_NE(testing::internal::GetCapturedStderr().find("Matrix error is (0) 0~0"), std::string::npos);
	// The deviations from the identity are now +0.5 at (0, 1) and 0.75 - 1 = -0.25 at (2, 2). The
	// message gives the smallest and largest of them as the range, after 0.75, which equals 0.5 +
	// 0.25.
	I[0][1] = 0.5, I[2][2] = 0.75;
	testing::internal::CaptureStderr();
	getIdentityError(I.R, 3);
	EXPECT_NE(testing::internal::GetCapturedStderr().find("Matrix error is (0.75) -0.25~0.5"), std::string::npos);
}

}  // namespace TESSIR_TEST_FILE
