// Two-operand, symmetric and triple products, quadratic forms and traces,
// against a long-double reference over a table of shapes; summation order of
// the dense products; dimension checks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "test_kernel_util.h"
#include "linalg/vector_kernels.h"

namespace TESSIR_TEST_FILE {

using namespace latest;

namespace {

// A lane mask: every third lane (and lane 1) left out.
cOwnedVec makeMask(uint32_t n, std::vector<uint32_t>* Na_kept = nullptr) {
	// At least one element is requested, so n = 0 does not ask for an empty array.
	double* Ra = _sseVector(n ? n : 1);
	for (uint32_t i = 0; i < n; i++) {
		// For n = 7 this keeps lanes 0, 3, 4 and 6.
		bool     B_keep = i % 3 != 2 && i != 1;
		// A kept lane has all 64 bits set and a left-out lane has none. The pattern is copied with
		// memcpy because assigning the integer to a double would convert its value and lose the
		// bits.
		uint64_t N_bits = B_keep ? ~0ULL : 0ULL;
		memcpy(Ra + i, &N_bits, 8);
		if (B_keep && Na_kept) Na_kept->push_back(i);
	}
	return cOwnedVec(Ra);
}

// Read as a double, each lane is a NaN, so the mask makes sense only as bits and not as a number
// to compare or multiply.
cOwnedVec allOnesMask(uint32_t n) {
	double* Ra = _sseVector(n ? n : 1);
	for (uint32_t i = 0; i < n; i++) memset(Ra + i, 0xff, 8);
	return cOwnedVec(Ra);
}

} // namespace

// Each product is compared with a reference that carries values and sums of absolute terms. A is r
// x k and B is k x c; operands whose transpose is taken are made with their sides swapped, so the
// inner dimensions agree.
TEST(LaProducts, DenseProductsAgreeWithReference) {
	for (const Shape& X : productShapes()) {
		SCOPED_TRACE(shapeName(X));
		uint32_t r = X.r, k = X.k, c = X.c;
		cOwned   A = randDense(r, k, 1), B = randDense(k, c, 2), Bt = randDense(c, k, 3);
		cOwned   At = randDense(k, r, 4), C = randDense(k, c, 5), At2 = randDense(k, r, 6);
		cRef     RA = refDense(A.R, r, k), RB = refDense(B.R, k, c), RBt = refDense(Bt.R, c, k);
		cRef     RAt = refDense(At.R, k, r);

		// sseMpM returns the row means through this pointer, and X_mean takes ownership of the
		// array right after the call.
		double*  Ra_mean = nullptr;
		cOwned   P(sseMpM(A.R, r, k, B.R, k, c, &Ra_mean), r);
		cOwnedVec X_mean(Ra_mean);
		expectNear(P.R, refMul(RA, RB), k, false, "sseMpM");
		for (uint32_t i = 0; i < r; i++) EXPECT_TRUE(sameBits(X_mean[i], sseSum(P[i], c) / c));

		cOwned Q(sseMtM(At.R, k, r, C.R, k, c), r);
		expectNear(Q.R, refMul(refT(RAt), refDense(C.R, k, c)), k, false, "sseMtM");

		cOwned Pt(sseMpMt(A.R, r, k, Bt.R, c, k), r);
		expectNear(Pt.R, refMul(RA, refT(RBt)), k, false, "sseMpMt");

		cOwned AAt(sseMMt(A.R, r, k), r);
		cRef   RAAt = refMul(RA, refT(RA));
		expectNear(AAt.R, RAAt, k, false, "sseMMt");
		// A null second operand makes the kernel multiply A by its own transpose. Only the lower
		// triangle is compared, and it must carry the same bits as the full product.
		cOwned L(sym_sseMpMt(A.R, r, k, nullptr, r, k), r);
		for (uint32_t i = 0; i < r; i++)
			for (uint32_t j = 0; j <= i; j++) ASSERT_TRUE(sameBits(L[i][j], AAt[i][j])) << "sym_sseMpMt vs sseMMt";
		// A times the transpose of A2 is not symmetric in general, so this checks that the kernel
		// really uses the second operand.
		cOwned A2 = randDense(r, k, 7);
		cOwned L2(sym_sseMpMt(A.R, r, k, A2.R, r, k), r);
		expectNear(L2.R, refMul(RA, refT(refDense(A2.R, r, k))), k, true, "sym_sseMpMt B");

		// The factor 0.0 leaves the product unscaled. Doubling is exact in binary floating point
		// here, so the result for 2.0 can be compared by bits.
		cOwned G(sym_sseMtMself(At.R, k, r, 0.0), r), G2(sym_sseMtMself(At.R, k, r, 2.0), r);
		cRef   RG = refMul(refT(RAt), RAt);
		expectNear(G.R, RG, k, true, "sym_sseMtMself");
		for (uint32_t i = 0; i < r; i++)
			for (uint32_t j = 0; j <= i; j++) ASSERT_TRUE(sameBits(G2[i][j], 2.0 * G[i][j]));
		cOwned H(sym_sseMtM(At.R, k, r, At2.R, k, r), r);
		expectNear(H.R, refMul(refT(RAt), refDense(At2.R, k, r)), k, true, "sym_sseMtM");

		cOwned Bsq = randDense(k, r, 8);
		cOwned Y(sym_sseMpM(A.R, r, k, Bsq.R, k, r), r);
		expectNear(Y.R, refMul(RA, refDense(Bsq.R, k, r)), k, true, "sym_sseMpM");
		// Cells above the diagonal must be zero, although the true product generally has other
		// values there. The comparison above therefore concerns the lower triangle.
		for (uint32_t i = 0; i < r; i++)
			for (uint32_t j = i + 1; j < r; j++) ASSERT_EQ(Y[i][j], 0.0);

		cOwnedVec d = randVec(k, 9);
		// Scaling by a diagonal leaves one product per cell, hence the term count 1.
		cOwned    AD(sseMpD(A.R, r, k, d.P), r);
		expectNear(AD.R, refMul(RA, refDiag(d.P, k)), 1, false, "sseMpD");

		cOwnedVec v = randVec(k, 10);
		double*   Ra_m = nullptr;
		cOwnedVec vB(sseVpM(v.P, k, B.R, k, c, &Ra_m)), X_m(Ra_m);
		cRef      Rv(1, k);
		// The vector becomes a 1 x k reference matrix, with absolute values kept alongside for the
		// error bound.
		for (uint32_t j = 0; j < k; j++) Rv.V(0, j) = v[j], Rv.A(0, j) = std::fabs(v[j]);
		// expectNear takes row pointers, so the result vector is wrapped as the only row of a
		// matrix.
		double* Ra_row[1] = {vB.P};
		expectNear(Ra_row, refMul(Rv, RB), k, false, "sseVpM");
		// Without columns the mean would be 0 / 0, so the comparison is left out.
		if (c) { EXPECT_TRUE(sameBits(X_m[0], sseSum(vB.P, c) / c)); }
	}
}

// The axpy-order products add A[i][j] * B[j][c] in j order onto 0; the dot
// forms follow the two-lane order.  Blocking must not change a single bit.
TEST(LaProducts, DenseProductsKeepThePerCellSummationOrder) {
	for (const Shape& X : productShapes()) {
		SCOPED_TRACE(shapeName(X));
		uint32_t r = X.r, k = X.k, c = X.c;
		cOwned   A = randDense(r, k, 11), B = randDense(k, c, 12), Bt = randDense(c, k, 13);
		cOwned   P(sseMpM(A.R, r, k, B.R, k, c), r), Pt(sseMpMt(A.R, r, k, Bt.R, c, k), r);
		for (uint32_t i = 0; i < r; i++)
			for (uint32_t j = 0; j < c; j++) {
				// Order matters because each addition rounds: 1e16 + 1 - 1e16 gives 0 in doubles,
				// while 1e16 - 1e16 + 1 gives 1. The bit comparison shows such differences, which
				// a tolerance would hide.
				double s = 0.0;
				for (uint32_t l = 0; l < k; l++) s += A[i][l] * B[l][j];
				ASSERT_TRUE(sameBits(P[i][j], s)) << "sseMpM " << i << "," << j;
				// The dot form is modelled by collecting the k products first and then adding them
				// with twoLane, the order its cells must follow.
				std::vector<double> t(k);
				for (uint32_t l = 0; l < k; l++) t[l] = A[i][l] * Bt[j][l];
				ASSERT_TRUE(sameBits(Pt[i][j], twoLane(t))) << "sseMpMt " << i << "," << j;
			}
	}
}

TEST(LaProducts, SubRangeAndPlainProducts) {
	// C has to start at zero because multMpM adds to its destination.
	cOwned A = randDense(5, 6, 1), B = randDense(7, 4, 2), C(_sseEmptyMatrix(6, 6), 6);
	// Rows 1..3, columns 2..5 of A times rows 3..6, columns 1..3 of B, into C at (2, 1).
	multMpM(A.R, 4, 6, 1, 2, B.R, 7, 4, 3, 1, C.R, 6, 6, 2, 1);
	for (uint32_t i = 0; i < 3; i++)
		for (uint32_t k = 0; k < 3; k++) {
			// The limits passed for the operands are exclusive ends, so A's columns 2 to 5 pair
			// with B's rows 3 to 6, four terms per cell. C[2][1] is the sum of A[1][2 + j] * B[3 +
			// j][1].
			double s = 0.0;
			for (uint32_t j = 0; j < 4; j++) s += A[1 + i][2 + j] * B[3 + j][1 + k];
			EXPECT_EQ(C[2 + i][1 + k], s);
		}
	EXPECT_EQ(C[0][0], 0.0);
	// Adds to what the destination holds: twice is double.
	multMpM(A.R, 4, 6, 1, 2, B.R, 7, 4, 3, 1, C.R, 6, 6, 2, 1);
	// One cell is enough to tell adding from overwriting: a second identical call must leave twice
	// the sum s.
	double s = 0.0;
	for (uint32_t j = 0; j < 4; j++) s += A[1][2 + j] * B[3 + j][1];
	EXPECT_DOUBLE_EQ(C[2][1], 2 * s);

	cOwned  Bt = randDense(3, 6, 3);
	// The means come back in a plain array that the test itself has to delete, unlike the matrices
	// held by cOwned.
	double* Ra_means = nullptr;
	cOwned  D(multMpMt(A.R, 5, 6, Bt.R, 3, 6, &Ra_means), 5);
	expectNear(D.R, refMul(refDense(A.R, 5, 6), refT(refDense(Bt.R, 3, 6))), 6, false, "multMpMt");
	// The mean may be formed in another order than written here, so a few units in the last place
	// are allowed.
	for (uint32_t i = 0; i < 5; i++) EXPECT_DOUBLE_EQ(Ra_means[i], (D[i][0] + D[i][1] + D[i][2]) / 3);
	delete[] Ra_means;

	cOwned S = randSym(6, 4), M = randDense(3, 6, 5);
	// The symmetric factor has order 6, so both products need the 6 columns of M. The first result
	// is 3 x 6 and the second 6 x 3, which sets the row counts of their owners.
	cOwned MS(multMS(M.R, 3, 6, S.R, 6), 3), SMt(multSMt(S.R, 6, M.R, 3, 6), 6);
	expectNear(MS.R, refMul(refDense(M.R, 3, 6), refSym(S.R, 6)), 6, false, "multMS");
	expectNear(SMt.R, refMul(refSym(S.R, 6), refT(refDense(M.R, 3, 6))), 6, false, "multSMt");
}

TEST(LaProducts, SymmetricKernelsAgreeWithReference) {
	for (const Shape& X : productShapes()) {
		// The kernels here have no blocking; the largest order only slows the reference.
		if (X.k > 300) continue;
		SCOPED_TRACE(shapeName(X));
		// The inner length k of the shape becomes the order of the symmetric matrices, while r and
		// c size the dense operands around them.
		uint32_t n = X.k, r = X.r, c = X.c;
		cOwned   S = randSym(n, 21), T = randSym(n, 22), M = randDense(r, n, 23), N = randDense(n, c, 24);
		cOwned   Mc = randDense(c, n, 25), Q = randDense(n, n, 26);
		cRef     RS = refSym(S.R, n), RT = refSym(T.R, n);

		cOwnedVec v = randVec(n, 27);
		cOwnedVec Sv(sseVpS(v.P, n, S.R));
		cRef      Rv(n, 1);
		for (uint32_t i = 0; i < n; i++) Rv.V(i, 0) = v[i], Rv.A(i, 0) = std::fabs(v[i]);
		cRef RSv = refMul(RS, Rv);
		for (uint32_t i = 0; i < n; i++)
			ASSERT_NEAR(Sv[i], (double)RSv.V(i, 0), 4.0 * (n + 2) * DBL_EPSILON * (double)RSv.A(i, 0) + DBL_MIN);

		cOwned ST(sseSpS(S.R, n, T.R, n), n);
		expectNear(ST.R, refMul(RS, RT), n, false, "sseSpS");
		// Leaving out the second operand must equal passing S twice, bit for bit; the lower
		// triangle is what gets compared.
		cOwned SS(sseSpS(S.R, n), n), SS2(sseSpS(S.R, n, S.R, n), n);
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j <= i; j++) ASSERT_TRUE(sameBits(SS[i][j], SS2[i][j])) << "one-operand sseSpS";

		cOwned MS(sseMpS(M.R, r, n, S.R, n), r);
		expectNear(MS.R, refMul(refDense(M.R, r, n), RS), n, false, "sseMpS");
		cOwned SN(sseSpM(S.R, n, N.R, n, c), n);
		expectNear(SN.R, refMul(RS, refDense(N.R, n, c)), n, false, "sseSpM");
		cOwned SMt(sseSpMt(S.R, n, Mc.R, c, n), n);
		expectNear(SMt.R, refMul(RS, refT(refDense(Mc.R, c, n))), n, false, "sseSpMt");
		cOwned QS(sym_sseMS(Q.R, n, n, S.R, n), n);
		expectNear(QS.R, refMul(refDense(Q.R, n, n), RS), n, true, "sym_sseMS");
		// Two sums over n are nested here, so the error bound is given 2 * n terms.
		cOwned MSMt(sym_sseMSMt(M.R, r, n, S.R, n), r);
		cRef   RM = refDense(M.R, r, n);
		expectNear(MSMt.R, refMul(refMul(RM, RS), refT(RM)), 2 * n, true, "sym_sseMSMt");

		cOwnedVec d = randVec(n, 28);
		cOwned    SD(sseSpD(S.R, n, d.P), n), SDS(sym_sseSDS(S.R, n, d.P), n), LtL(sym_sseStS(S.R, n), n);
		expectNear(SD.R, refMul(RS, refDiag(d.P, n)), 1, false, "sseSpD");
		expectNear(SDS.R, refMul(refMul(RS, refDiag(d.P, n)), RS), 2 * n, true, "sym_sseSDS");
		// sym_sseStS takes the stored triangle as a lower triangular matrix L, not as a symmetric
		// one, and forms L'L. The cells above the diagonal of RL therefore stay unset. For n = 2,
		// cell (0, 0) is L[0][0]^2 + L[1][0]^2 and cell (1, 0) is L[1][1] * L[1][0].
		cRef RL(n, n);
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j <= i; j++) RL.V(i, j) = S[i][j], RL.A(i, j) = std::fabs(S[i][j]);
		expectNear(LtL.R, refMul(refT(RL), RL), n, true, "sym_sseStS");
		cOwned MtS(sseMtS(N.R, n, c, S.R, n), c);
		expectNear(MtS.R, refMul(refT(refDense(N.R, n, c)), RS), n, false, "sseMtS");
	}
}

// The bounded product: every cell of the output is the product of the first
// k columns of S with the first k elements of v, whatever the array held.
TEST(LaProducts, SymmetricProductOfTheFirstColumns) {
	// The bounds run from none of the columns to all of them, with odd and even values in between.
	// With k = 0 each output cell has to be zero.
	struct Case {
		uint32_t n, k;
	} Xa_case[] = {{7, 0}, {7, 1}, {7, 3}, {7, 4}, {7, 7}, {1, 1}, {2, 1}, {6, 5}};
	for (const Case& X : Xa_case) {
		SCOPED_TRACE(std::to_string(X.n) + " bound " + std::to_string(X.k));
		uint32_t  n = X.n, k = X.k;
		cOwned    S = randSym(n, 40 + n + k);
		cOwnedVec v = randVec(n, 50 + k), out(_sseVector(n));
		sseFill(out.P, n, 1e6); // what the array held must not survive
		cRef RS = refSym(S.R, n), Rv(n, 1);
		// Entries from k on are left out of the reference vector, so the full product equals the
		// bounded one. For n = 7 and k = 3 only v[0], v[1] and v[2] take part.
		for (uint32_t j = 0; j < k; j++) Rv.V(j, 0) = v[j], Rv.A(j, 0) = std::fabs(v[j]);
		cRef RSv = refMul(RS, Rv);
		// A given array is filled and handed back; with a null one, as in the next call, the
		// kernel allocates the result and the caller owns it.
		EXPECT_EQ(sseVpS(v.P, S.R, n, k, out.P), out.P);
		cOwnedVec fresh(sseVpS(v.P, S.R, n, k, nullptr));
		for (uint32_t i = 0; i < n; i++) {
			double R_tol = 4.0 * (k + 2) * DBL_EPSILON * (double)RSv.A(i, 0) + DBL_MIN;
			EXPECT_NEAR(out[i], (double)RSv.V(i, 0), R_tol) << i;
			EXPECT_EQ(fresh[i], out[i]) << i;
		}
		// With the full bound it is the product with v.
		if (k == n) {
			// The two overloads may add their terms in different orders, so they agree within a
			// tolerance and not by bits.
			cOwnedVec full(sseVpS(v.P, n, S.R));
			for (uint32_t i = 0; i < n; i++) EXPECT_NEAR(out[i], full[i], 1e-13 * (std::fabs(full[i]) + 1)) << i;
		}
	}
	cOwned S3 = randSym(3, 9);
	// Arrays on the stack are aligned by hand to 16 bytes, the boundary SSE's aligned loads need.
	double Ra_v[4] __attribute__((aligned(16))) = {1, 2, 3, 4};
	EXPECT_EXIT(sseVpS(Ra_v, S3.R, 3, 4, nullptr), ::testing::ExitedWithCode(1),
	            "Bound \\[4\\] exceeds the size of symmetric matrix\\[3\\]");
}

TEST(LaProducts, KroneckerWithIdentityKernel) {
	cOwned S3 = randSym(3, 12);
	for (uint32_t m : {1u, 2u, 4u}) {
		cOwned K(krnkSI(S3.R, 3, m), 3 * m);
		for (uint32_t p = 0; p < 3 * m; p++)
			for (uint32_t q = 0; q <= p; q++) {
				// a and b pick the cell of S3, i and j the position within the m x m identity. For
				// m = 2, cell (5, 3) has i = j = 1 and equals S3[2][1], while cell (5, 2) has i =
				// 1 and j = 0 and must be zero.
				uint32_t a = p / m, b = q / m, i = p % m, j = q % m;
				double   s = a >= b ? S3[a][b] : S3[b][a];
				EXPECT_EQ(K[p][q], i == j ? s : 0.0) << m << ": " << p << "," << q;
			}
	}
}

TEST(LaProducts, SymmetricKernelEdgeCases) {
	// n = 1: S(0,0) * v(0).
	cOwned    S1 = randSym(1, 1);
	double    Ra_v[2] __attribute__((aligned(16))) = {3.0, 0.0};
	cOwnedVec r1(sseVpS(Ra_v, 1, S1.R));
	EXPECT_EQ(r1[0], S1[0][0] * 3.0);
	// A given output is zeroed first and returned; an all-clear mask gives zeros.
	cOwned    S = randSym(5, 2);
	// Zm has no bits set, so it masks out all five lanes.
	cOwnedVec v = randVec(5, 3), out(_sseVector(5)), Zm(_sseEmptyVec(5));
	// Filling the output with 99 makes the zeros below proof that the kernel cleared it.
	sseFill(out.P, 5, 99.0);
	EXPECT_EQ(sseVpS(v.P, 5, S.R, 5, Zm.P, out.P), out.P);
	for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(out[i], 0.0);
	// sseSSS with the identity is S*S; with T = S it is S*S*S.
	cOwned I(diagMatrix(std::vector<double>(4, 1.0).data(), 4), 4), S4 = randSym(4, 4);
	// sseSSS forms S * T * S, so two nested sums over order 4 account for the 8 terms in the
	// bound.
	cOwned X(sseSSS(S4.R, 4, I.R, 4), 4), SS(sseSpS(S4.R, 4, S4.R, 4), 4);
	expectNear(X.R, refMul(refSym(S4.R, 4), refSym(S4.R, 4)), 8, false, "sseSSS identity");
	cOwned X3(sseSSS(S4.R, 4, S4.R, 4), 4);
	cRef   R4 = refSym(S4.R, 4);
	expectNear(X3.R, refMul(refMul(R4, R4), R4), 8, false, "sseSSS");
	// Kronecker product of two triangles.
	cOwned S2 = randSym(2, 5), T3 = randSym(3, 6), K(krnkSS(S2.R, 2, T3.R, 3), 6);
	for (uint32_t p = 0; p < 6; p++)
		for (uint32_t q = 0; q <= p; q++) {
			uint32_t a = p / 3, b = q / 3, i = p % 3, j = q % 3;
			// Within a block on or below the diagonal the inner indices may still lie above T3's
			// own diagonal. Cell (3, 2) has a = 1, b = 0, i = 0 and j = 2, so it is S2[1][0] times
			// the mirrored T3[2][0].
			double   s = a >= b ? S2[a][b] : S2[b][a], t = i >= j ? T3[i][j] : T3[j][i];
			EXPECT_EQ(K[p][q], s * t) << p << "," << q;
		}
	// Subset by key byte.
	cOwned      S6 = randSym(6, 7);
	const char* Sa_mask = "\1\0\1\1\0\1";
	// The call keeps the rows and columns whose byte equals 1 and states the expected count, 4.
	// Sub[2][1] is then S6[3][2].
	cOwned      Sub(sseSsubsetRect(S6.R, 6, Sa_mask, 1, 4), 4);
	const uint32_t Na_sel[4] = {0, 2, 3, 5};
	for (uint32_t i = 0; i < 4; i++)
		for (uint32_t j = 0; j <= i; j++) EXPECT_EQ(Sub[i][j], S6[Na_sel[i]][Na_sel[j]]);
	// No byte equals 7. That is accepted when zero rows are expected, but expecting one row must
	// halt.
	cOwned Empty(sseSsubsetRect(S6.R, 6, Sa_mask, 7, 0), 0);
	EXPECT_EXIT(sseSsubsetRect(S6.R, 6, Sa_mask, 7, 1), ::testing::ExitedWithCode(1),
	            "Invalid subset making, desired \\[1\\] but subsetted \\[0\\]");
}

TEST(LaProducts, TripleProductsAgreeWithReference) {
	for (const Shape& X : productShapes()) {
		// Row-by-row kernels without blocking; the longest inner lengths only slow the reference.
		if (X.k > 600) continue;
		SCOPED_TRACE(shapeName(X));
		// m is the inner length of the four-sided products and lies between 1 and 7. The + 1 keeps
		// it from being zero when c is 0 or a multiple of 7; c = 10 gives 4.
		uint32_t r = X.r, k = X.k, c = X.c, m = X.c % 7 + 1;
		cOwned   A = randDense(r, k, 31), S = randSym(k, 32), C = randDense(k, c, 33), Bkm = randDense(k, m, 34);
		cOwned   Ccm = randDense(c, m, 35), Cmc = randDense(m, c, 36), Bkk = randDense(k, k, 37), Cck = randDense(c, k, 38);
		cOwnedVec d = randVec(k, 39);
		cRef     RA = refDense(A.R, r, k);

		cOwned MSM(sseMSM(A.R, r, k, S.R, k, C.R, k, c), r);
		expectNear(MSM.R, refMul(refMul(RA, refSym(S.R, k)), refDense(C.R, k, c)), 2 * k, false, "sseMSM");
		cOwned MDM(sseMDM(A.R, r, k, d.P, C.R, k, c), r);
		expectNear(MDM.R, refMul(refMul(RA, refDiag(d.P, k)), refDense(C.R, k, c)), k + 1, false, "sseMDM");
		// The middle operand here is a general k x m matrix, and the last one is passed as c x m
		// because the kernel multiplies by its transpose.
		cOwned MBCt(sseMSMt(A.R, r, k, Bkm.R, k, m, Ccm.R, c, m), r);
		cRef   RBkm = refDense(Bkm.R, k, m);
		expectNear(MBCt.R, refMul(refMul(RA, RBkm), refT(refDense(Ccm.R, c, m))), k + m, false, "sseMSMt");
		cOwned MMM(sseMMM(A.R, r, k, Bkm.R, k, m, Cmc.R, m, c), r);
		expectNear(MMM.R, refMul(refMul(RA, RBkm), refDense(Cmc.R, m, c)), k + m, false, "sseMMM");
		cOwned MMMt(sseMMMt(A.R, r, k, Bkk.R, k, k), r);
		expectNear(MMMt.R, refMul(refMul(RA, refDense(Bkk.R, k, k)), refT(RA)), 2 * k, true, "sseMMMt");
		cOwned MDMt(sseMDMt(A.R, r, k, d.P, Cck.R, c, k), r);
		expectNear(MDMt.R, refMul(refMul(RA, refDiag(d.P, k)), refT(refDense(Cck.R, c, k))), k + 1, false, "sseMDMt");
		// A null last operand means A itself and gives the full square, while the short form
		// without that argument is checked on the lower triangle alone.
		cOwned MDMtSelf(sseMDMt(A.R, r, k, d.P, nullptr, 0, 0), r), MDMtTri(sseMDMt(A.R, r, k, d.P), r);
		cRef   RADA = refMul(refMul(RA, refDiag(d.P, k)), refT(RA));
		expectNear(MDMtSelf.R, RADA, k + 1, false, "sseMDMt self");
		expectNear(MDMtTri.R, RADA, k + 1, true, "sseMDMt triangle");

		cOwned   PtP(multMtM(A.R, r, k), k);
		// This result is a bare row array without an owner, so it is freed by hand below with its
		// row count r.
		double** Ra_PPt = multMMt(A.R, r, k);
		expectNear(PtP.R, refMul(refT(RA), RA), r, false, "multMtM");
		expectNear(Ra_PPt, refMul(RA, refT(RA)), k, false, "multMMt");
		deallocMatrix(Ra_PPt, r, false);
		cOwnedVec w = randVec(k, 40);
		cOwnedVec Aw(multMpV(A.R, r, k, w.P));
		double*   Ra_Aw[1] = {Aw.P};
		cRef      Rw(k, 1);
		for (uint32_t i = 0; i < k; i++) Rw.V(i, 0) = w[i], Rw.A(i, 0) = std::fabs(w[i]);
		// The product is r x 1, while the result is wrapped as a single row, so the reference is
		// transposed to match.
		cRef RAw = refT(refMul(RA, Rw));
		expectNear(Ra_Aw, RAw, k, false, "multMpV");
	}
}

TEST(LaProducts, TripleProductEdgeCases) {
	// sseMDMt with d all ones equals the lower triangle of A*A'.
	cOwned              A = randDense(5, 7, 1);
	std::vector<double> Ra_one(8, 1.0);
	cOwnedVec           one(_sseVector(7, Ra_one.data()));
	// Multiplying by 1.0 changes no value, so the weighted product must match the unweighted one
	// bit for bit, provided both add in the same order.
	cOwned              T(sseMDMt(A.R, 5, 7, one.P), 5), L(sym_sseMpMt(A.R, 5, 7, nullptr, 5, 7), 5);
	for (uint32_t i = 0; i < 5; i++)
		for (uint32_t j = 0; j <= i; j++) EXPECT_TRUE(sameBits(T[i][j], L[i][j]));
}

TEST(LaQuadForms, FormsAndMasks) {
	// The orders take in the empty form, the smallest sizes and both odd and even lengths.
	for (uint32_t n : {0u, 1u, 2u, 3u, 4u, 7u, 10u, 33u}) {
		SCOPED_TRACE("n=" + std::to_string(n));
		cOwned    S = randSym(n, 51), M = randDense(n, n, 52);
		cOwnedVec x = randVec(n, 53), y = randVec(n, 54);
		cRef      RS = refSym(S.R, n), RM = refDense(M.R, n, n);
		// a' R b over the order of R, with the sum of absolute terms.
		auto bilinear = [](const cRef& R, const double* a, const double* b) {
			long double v = 0, s = 0;
			for (uint32_t i = 0; i < R.r; i++)
				for (uint32_t j = 0; j < R.c; j++) {
					// v gathers the value and s the absolute terms, so the error bound stays
					// meaningful when positive and negative terms cancel.
					long double t = a[i] * R.V(i, j) * b[j];
					v += t, s += std::fabs(t);
				}
			return std::make_pair(v, s);
		};
		auto check = [&](double got, std::pair<long double, long double> want, const char* S_what) {
			EXPECT_NEAR(got, (double)want.first, 8.0 * (2 * n + 2) * DBL_EPSILON * (double)want.second + DBL_MIN)
			    << S_what;
		};
		// Without a second vector the form uses x on both sides.
		check(quadFormS(x.P, S.R, n), bilinear(RS, x.P, x.P), "quadFormS self");
		check(quadFormS(x.P, S.R, n, y.P), bilinear(RS, x.P, y.P), "quadFormS");
		check(sseVpMpV(x.P, M.R, n, y.P), bilinear(RM, x.P, y.P), "sseVpMpV");
		check(sseVpMpV(x.P, M.R, n), bilinear(RM, x.P, x.P), "sseVpMpV self");
		check(multVpMpV(x.P, M.R, n, y.P), bilinear(RM, x.P, y.P), "multVpMpV");

		// An all-ones mask gives the unmasked value exactly.
		cOwnedVec All = allOnesMask(n);
		EXPECT_TRUE(sameBits(quadFormS(x.P, S.R, n, y.P, All.P), quadFormS(x.P, S.R, n, y.P)));
		EXPECT_TRUE(sameBits(sseVpMpV(x.P, M.R, n, y.P, All.P), sseVpMpV(x.P, M.R, n, y.P)));
		EXPECT_TRUE(sameBits(sseDotMask(All.P, x.P, n, y.P), sseDot(x.P, n, y.P)));

		// A mask equals the unmasked form on the explicit sub-vector / sub-matrix.
		std::vector<uint32_t> Na_kept;
		cOwnedVec             Mk = makeMask(n, &Na_kept);
		uint32_t              m  = (uint32_t)Na_kept.size();
		// The key repeats the mask as bytes, 1 for a kept lane and 0 for the others, so that
		// sseSsubsetRect can cut out the same rows. For n = 4 lanes 0 and 3 are kept, and m is 2.
		std::string           S_key(n, '\0');
		for (uint32_t i : Na_kept) S_key[i] = 1;
		cOwned    Sub(sseSsubsetRect(S.R, n, S_key.data(), 1, m), m);
		cOwnedVec xs(_sseVector(m ? m : 1)), ys(_sseVector(m ? m : 1));
		for (uint32_t i = 0; i < m; i++) xs[i] = x[Na_kept[i]], ys[i] = y[Na_kept[i]];
		check(quadFormS(x.P, S.R, n, y.P, Mk.P), bilinear(refSym(Sub.R, m), xs.P, ys.P), "masked quadFormS");
		double R_sub = quadFormS(xs.P, Sub.R, m, ys.P);
		// The tolerance is multiplied by n, so for n = 0 it is zero and both sides have to be
		// equal.
		EXPECT_NEAR(quadFormS(x.P, S.R, n, y.P, Mk.P), R_sub, 1e-12 * (1 + std::fabs(R_sub)) * n);
		long double R_dm = 0, R_dmAbs = 0;
		for (uint32_t i : Na_kept) R_dm += x[i] * y[i], R_dmAbs += std::fabs(x[i] * y[i]);
		EXPECT_NEAR(sseDotMask(Mk.P, x.P, n, y.P), (double)R_dm, 1e-14 * (1 + (double)R_dmAbs) * n);
		// Masked v'Mw: rows not masked, columns and the final terms masked.
		long double R_vm = 0, R_vmAbs = 0;
		// Only the column index k runs over the kept lanes. The row index j covers all of x, so
		// this is not the form on the sub-matrix that the symmetric check uses.
		for (uint32_t k : Na_kept)
			for (uint32_t j = 0; j < n; j++) R_vm += x[j] * M[j][k] * y[k], R_vmAbs += std::fabs(x[j] * M[j][k] * y[k]);
		EXPECT_NEAR(sseVpMpV(x.P, M.R, n, y.P, Mk.P), (double)R_vm, 1e-14 * (1 + (double)R_vmAbs) * n);
		// Masked S*v: left-out rows give 0.
		cOwnedVec Sv(sseVpS(x.P, n, S.R, Mk.P));
		// Only the left-out rows are examined here; kept rows are not compared with a reference.
		for (uint32_t i = 0; i < n; i++)
			if (S_key[i] == 0) { EXPECT_EQ(Sv[i], 0.0); }
	}
	// -9 marks a missing value and is skipped: 1 * 1 + 2 * 2 = 5. The fourth element lies beyond
	// the length 3 passed to the call.
	double Ra_a[4] __attribute__((aligned(16))) = {1, -9, 2, 0};
	EXPECT_EQ(sseDotAvail(Ra_a, 3), 5.0);
	double Ra_b[4] __attribute__((aligned(16))) = {3, 1, -9, 0};
	// A pair is dropped when either side is -9. Positions 1 and 2 go, which leaves 1 * 3 = 3.
	EXPECT_EQ(sseDotAvail(Ra_a, 3, Ra_b), 3.0);
}

TEST(LaQuadForms, Traces) {
	cOwned S = randSym(6, 61), T = randSym(6, 62), A = randDense(2, 3, 63), B = randDense(3, 2, 64);
	cRef   RST = refMul(refSym(S.R, 6), refSym(T.R, 6));
	long double R_tr = 0, R_abs = 0;
	// Only the diagonal of the reference product enters the trace, with its absolute terms giving
	// the scale of the tolerance.
	for (uint32_t i = 0; i < 6; i++) R_tr += RST.V(i, i), R_abs += RST.A(i, i);
	EXPECT_NEAR(trSS(S.R, 6, T.R), (double)R_tr, 1e-14 * (double)R_abs);
	// tr(S S) is the sum of squares of the full matrix, formed the same way.
	EXPECT_TRUE(sameBits(trSS(S.R, 6, S.R), sseSss(S.R, 6)));
	EXPECT_NEAR(trMM(A.R, 2, 3, B.R, 3, 2), A[0][0] * B[0][0] + A[0][1] * B[1][0] + A[0][2] * B[2][0] +
	                                            A[1][0] * B[0][1] + A[1][1] * B[1][1] + A[1][2] * B[2][1],
	            1e-12);
	cOwned M = randDense(4, 4, 65);
	EXPECT_EQ(trM(M.R, 4), M[0][0] + M[1][1] + M[2][2] + M[3][3]);
	// With order 0 neither pointer may be read, so null arguments must give 0.
	EXPECT_NEAR(multVpMpV(nullptr, nullptr, 0), 0.0, 0);
}

TEST(LaProducts, DimensionMismatchesHalt) {
	cOwned A = randDense(2, 3, 1), B = randDense(2, 3, 2), S = randSym(3, 3), S2 = randSym(2, 4);
	// The helper builds the text for a named error code. EXPECT_EXIT matches its pattern against
	// what the child process writes to stderr.
	auto   code = [](const char* S_name) { return std::string("ERROR CODE : ") + S_name; };
	EXPECT_EXIT(sseMpM(A.R, 2, 3, B.R, 2, 3), ::testing::ExitedWithCode(1),
	            "Can't do matrix multiplication, C\\(mat1\\)=\\[3\\] != \\[2\\]=R\\(mat2\\)");
	EXPECT_EXIT(sseMtM(A.R, 2, 3, S.R, 3, 3), ::testing::ExitedWithCode(1), code("SYST_INVL_DIM_MSG"));
	// The call is repeated because each EXPECT_EXIT takes one pattern: the first looks for the
	// error code, this one for the dimensions in the text.
	EXPECT_EXIT(sseMtM(A.R, 2, 3, S.R, 3, 3), ::testing::ExitedWithCode(1),
	            "Dimension error on \\[matrix multiplication\\], source wants \\[2\\] but target have \\[3\\]");
	EXPECT_EXIT(sseMpMt(A.R, 2, 3, S2.R, 2, 2), ::testing::ExitedWithCode(1), "C\\(mat1\\)=\\[3\\] != \\[2\\]=C\\(mat2\\)");
	EXPECT_EXIT(sym_sseMpMt(A.R, 2, 3, S.R, 3, 3), ::testing::ExitedWithCode(1), "R\\(mat1\\)=\\[2\\] != \\[3\\]=R\\(mat2\\)");
	EXPECT_EXIT(sseSpS(S.R, 3, S2.R, 2), ::testing::ExitedWithCode(1), code("SYST_INVL_DIM_MSG"));
	EXPECT_EXIT(sseSpMt(S.R, 3, S2.R, 2, 2), ::testing::ExitedWithCode(1), code("SYST_INVL_DIM_MSG"));
	EXPECT_EXIT(sseMtS(A.R, 2, 3, S.R, 3), ::testing::ExitedWithCode(1), code("SYST_INVL_DIM_MSG"));
	EXPECT_EXIT(sseMpS(A.R, 2, 3, S2.R, 2), ::testing::ExitedWithCode(1),
	            "Column size of first matrix \\[3\\] is not match with dimension of second symmetric matrix \\[2\\]");
	EXPECT_EXIT(sseSpM(S.R, 3, A.R, 2, 3), ::testing::ExitedWithCode(1), "Row size of second matrix \\[2\\]");
	EXPECT_EXIT(sym_sseMS(A.R, 2, 3, S.R, 3), ::testing::ExitedWithCode(1), "First matrix must be square");
	// Row 0 of A serves as a vector of length 3 against a symmetric matrix of order 2.
	EXPECT_EXIT(sseVpS(A[0], 3, S2.R, 2, nullptr, nullptr), ::testing::ExitedWithCode(1),
	            "Vector size\\[3\\] is not match to the size of symmetric matrix\\[2\\]");
	EXPECT_EXIT(sseMSM(A.R, 2, 3, S2.R, 2, A.R, 2, 3), ::testing::ExitedWithCode(1), "Invalid dimension match");
	EXPECT_EXIT(sseMDM(A.R, 2, 3, A[0], B.R, 2, 3), ::testing::ExitedWithCode(1), "Dimension error on \\[MDM\\]");
	EXPECT_EXIT(sseMDMt(A.R, 2, 3, A[0], S2.R, 2, 2), ::testing::ExitedWithCode(1), "Invalid dimension match");
	EXPECT_EXIT(multMpMt(A.R, 2, 3, S2.R, 2, 2), ::testing::ExitedWithCode(1), "DIMERR");
	EXPECT_EXIT(multSMt(S.R, 3, S2.R, 2, 2), ::testing::ExitedWithCode(1), code("SYST_INVL_DIM_MSG"));
}

namespace {
// The full block-diagonal matrix of `repeat` copies of a bs x bs block.
cRef refBlock(double** Ra_block, uint32_t bs, uint32_t repeat) {
	// Only the cells of the copies on the diagonal are written, the rest keep the reference's
	// starting value. With bs = 2, cell (1, 0) of the second copy lands at (3, 2).
	cRef X(bs * repeat, bs * repeat);
	for (uint32_t t = 0; t < repeat; t++)
		for (uint32_t i = 0; i < bs; i++)
			for (uint32_t j = 0; j < bs; j++)
				X.V(t * bs + i, t * bs + j) = Ra_block[i][j], X.A(t * bs + i, t * bs + j) = std::fabs(Ra_block[i][j]);
	return X;
}
// A collapsed operand expanded: each of the `repeat` columns (or rows)
// repeated bs times.
cRef expandCols(double** A, uint32_t r, uint32_t repeat, uint32_t bs) {
	cRef X(r, repeat * bs);
	// Integer division maps a full column to its collapsed one: with bs = 2 and repeat = 3,
	// columns 0 to 5 read 0, 0, 1, 1, 2, 2.
	for (uint32_t i = 0; i < r; i++)
		for (uint32_t t = 0; t < repeat * bs; t++) X.V(i, t) = A[i][t / bs], X.A(i, t) = std::fabs(A[i][t / bs]);
	return X;
}
cRef expandRows(double** A, uint32_t repeat, uint32_t c, uint32_t bs) {
	cRef X(repeat * bs, c);
	// The same mapping as in expandCols, applied to rows: each of the first bs rows reads row 0 of
	// A, the next bs rows read row 1.
	for (uint32_t t = 0; t < repeat * bs; t++)
		for (uint32_t j = 0; j < c; j++) X.V(t, j) = A[t / bs][j], X.A(t, j) = std::fabs(A[t / bs][j]);
	return X;
}
} // namespace

TEST(LaProducts, BlockDiagonalProducts) {
	// bs is the order of the block, repeat the number of its copies on the diagonal, and r the
	// free dimension of the dense operands.
	struct Case {
		uint32_t bs, repeat, r;
	};
	for (Case X : {Case{1, 1, 1}, Case{2, 1, 3}, Case{3, 2, 4}, Case{2, 5, 3}, Case{4, 3, 1}}) {
		uint32_t n = X.bs * X.repeat;
		SCOPED_TRACE("bs " + std::to_string(X.bs) + " repeat " + std::to_string(X.repeat));
		// Ac has one column per block copy where A has one per row of the full matrix. The
		// collapsed calls must act as if each such column were repeated bs times.
		cOwned Blk = randDense(X.bs, X.bs, 71), A = randDense(X.r, n, 72), Ac = randDense(X.r, X.repeat, 73);
		cOwned At = randDense(n, X.r, 74), Atc = randDense(X.repeat, X.r, 75), S = randSym(n, 76);
		cRef   RB = refBlock(Blk.R, X.bs, X.repeat);
		cOwned P(sseMpB(A.R, X.r, n, Blk.R, X.bs, X.repeat), X.r);
		expectNear(P.R, refMul(refDense(A.R, X.r, n), RB), X.bs, false, "sseMpB");
		// The same function takes both forms, and only the column count differs: n for the full
		// operand, repeat for the collapsed one. With bs = 1 the two counts coincide, and so do
		// the expected results.
		cOwned Pc(sseMpB(Ac.R, X.r, X.repeat, Blk.R, X.bs, X.repeat), X.r);
		expectNear(Pc.R, refMul(expandCols(Ac.R, X.r, X.repeat, X.bs), RB), X.bs, false, "sseMpB collapsed");
		cOwned Pt(sseMpBt(A.R, X.r, n, Blk.R, X.bs, X.repeat), X.r);
		expectNear(Pt.R, refMul(refDense(A.R, X.r, n), refT(RB)), X.bs, false, "sseMpBt");
		cOwned SB(sseSpB(S.R, n, Blk.R, X.bs, X.repeat), n);
		expectNear(SB.R, refMul(refSym(S.R, n), RB), X.bs, false, "sseSpB");
		cOwned BM(sseBpM(Blk.R, X.bs, X.repeat, At.R, n, X.r), n);
		expectNear(BM.R, refMul(RB, refDense(At.R, n, X.r)), X.bs, false, "sseBpM");
		// For a left block operand it is the row count that tells the forms apart, so Atc brings
		// repeat rows where At has n.
		cOwned BMc(sseBpM(Blk.R, X.bs, X.repeat, Atc.R, X.repeat, X.r), n);
		expectNear(BMc.R, refMul(RB, expandRows(Atc.R, X.repeat, X.r, X.bs)), X.bs, false, "sseBpM collapsed");
		cOwned BMt(sseBpMt(Blk.R, X.bs, X.repeat, A.R, X.r, n), n);
		expectNear(BMt.R, refMul(RB, refT(refDense(A.R, X.r, n))), X.bs, false, "sseBpMt");
		cOwned BMtc(sseBpMt(Blk.R, X.bs, X.repeat, Ac.R, X.r, X.repeat), n);
		expectNear(BMtc.R, refMul(RB, refT(expandCols(Ac.R, X.r, X.repeat, X.bs))), X.bs, false, "sseBpMt collapsed");
	}
	// Three copies of a 2 x 2 block have order 6. The 5 columns of A match neither 6 nor the
	// collapsed count 3, so the calls below must halt.
	cOwned Blk = randDense(2, 2, 1), A = randDense(2, 5, 2), S = randSym(5, 3);
	EXPECT_EXIT(sseMpB(A.R, 2, 5, Blk.R, 2, 3), ::testing::ExitedWithCode(1),
	            "Column of first matrix\\[5\\] should be dimension of second block matrix\\[2\\] times repetition\\[3\\]");
	EXPECT_EXIT(sseMpBt(A.R, 2, 5, Blk.R, 2, 3), ::testing::ExitedWithCode(1), "Column of first matrix\\[5\\]");
	EXPECT_EXIT(sseSpB(S.R, 5, Blk.R, 2, 3), ::testing::ExitedWithCode(1), "Size of first matrix\\[5\\]");
	// Here the 2 rows of A are what fails to fit, while in the transposed call below it is again
	// the 5 columns.
	EXPECT_EXIT(sseBpM(Blk.R, 2, 3, A.R, 2, 5), ::testing::ExitedWithCode(1), "Incompatible dimension");
	EXPECT_EXIT(sseBpMt(Blk.R, 2, 3, A.R, 2, 5), ::testing::ExitedWithCode(1), "Incompatible dimension");
}

}  // namespace TESSIR_TEST_FILE
