// Vectors with a diagonal or identity matrix operand: products, quadratic and
// bilinear forms, masked identity forms, the unit and constant-value closed
// forms, their size checks, and the refused dense eigen slots.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "frame/option.h"
#include "test_decomp_fixture.h"
#include "test_kernel_util.h"
#include "linalg/matrices/diag.h"
#include "linalg/matrices/idt.h"
#include "linalg/matrices/std.h"
#include "linalg/vector.h"

namespace TESSIR_TEST_FILE {

using namespace latest;

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

// Sizes with an empty, odd and even lengths.
const std::vector<uint32_t> Na_SIZES = {0, 1, 2, 3, 5, 8};

#define EXPECT_REL(a, b) EXPECT_NEAR((a), (b), 1e-12 * (1.0 + std::fabs(b)))

cVector randV(uint32_t n, uint64_t N_seed) {
	cOwnedVec X = randVec(n, N_seed);
	cVector   V(n);
	if (n) memcpy(V.get(), X.P, sizeof(double) * n);
	return V;
}

cDiagMatrix randD(uint32_t n, uint64_t N_seed) {
	cOwnedVec X = randVec(n, N_seed);
	cDiagMatrix D(n);
	if (n) memcpy(D.get(), X.P, sizeof(double) * n);
	return D;
}

// Mask keeping the elements whose index is not a multiple of 3.
cMaskVector maskOf(uint32_t n) {
	cMaskVector M(n, true);
	for (uint32_t i = 0; i < n; i += 3) memset(M.get() + i, 0, sizeof(double));
	return M;
}

double plainDot(const cVector& A, const cVector& B) {
	double s = 0.0;
	for (uint32_t i = 0; i < A.size(); i++) s += A.get()[i] * B.get()[i];
	return s;
}

// ---------------------------------------------------------------------------
// cVector
// ---------------------------------------------------------------------------

TEST(VectorOps, DiagonalProductsAreElementwise) {
	for (uint32_t n : Na_SIZES) {
		cVector     X = randV(n, 10 + n);
		cDiagMatrix D = randD(n, 20 + n);
		std::vector<double> Ra_x(X.get(), X.get() + n);
		cVector     P = X * D;
		ASSERT_EQ(P.size(), n);
		for (uint32_t i = 0; i < n; i++) {
			EXPECT_EQ(P.get()[i], Ra_x[i] * D.get()[i]) << "n=" << n << " i=" << i;
			EXPECT_EQ(X.get()[i], Ra_x[i]) << "operator* must leave x unchanged";
		}
		cVector& R = (X *= D);
		EXPECT_EQ(&R, &X);
		for (uint32_t i = 0; i < n; i++) EXPECT_EQ(X.get()[i], Ra_x[i] * D.get()[i]) << "n=" << n << " i=" << i;
	}
}

TEST(VectorOps, IdentityProductsKeepTheValues) {
	for (uint32_t n : Na_SIZES) {
		cVector    X = randV(n, 30 + n);
		cIdtMatrix I(n);
		std::vector<double> Ra_x(X.get(), X.get() + n);
		cVector    C = X * I;
		ASSERT_EQ(C.size(), n);
		if (n) {
			EXPECT_NE(C.get(), X.get()) << "a copy, not the same array";
		}
		for (uint32_t i = 0; i < n; i++) EXPECT_EQ(C.get()[i], Ra_x[i]);
		cVector& R = (X *= I);
		EXPECT_EQ(&R, &X);
		for (uint32_t i = 0; i < n; i++) EXPECT_EQ(X.get()[i], Ra_x[i]);
	}
	// The new-vector product has no size check: a copy whatever the order.
	cVector X = randV(3, 1);
	cVector C = X * cIdtMatrix(5);
	ASSERT_EQ(C.size(), 3u);
	for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(C.get()[i], X.get()[i]);
}

TEST(VectorOps, FormsMatchPlainSums) {
	for (uint32_t n : Na_SIZES) {
		cVector     X = randV(n, 40 + n), Y = randV(n, 50 + n);
		cDiagMatrix D = randD(n, 60 + n);
		cIdtMatrix  I(n);
		double      R_xx = 0, R_xy = 0, R_xdx = 0, R_xdy = 0;
		for (uint32_t i = 0; i < n; i++) {
			double x = X.get()[i], y = Y.get()[i], d = D.get()[i];
			R_xx += x * x, R_xy += x * y, R_xdx += x * x * d, R_xdy += x * d * y;
		}
		SCOPED_TRACE("n=" + std::to_string(n));
		EXPECT_REL(X.qf(I), R_xx);
		EXPECT_REL(X.qf(I, Y), R_xy);
		EXPECT_REL(X.qf(D), R_xdx);
		EXPECT_REL(X.qf(D, Y), R_xdy);
	}
}

TEST(VectorOps, FormsWithNegativeAndMissingValues) {
	// -9 is an ordinary number; signs are kept.
	cVector     X(3), Y(3);
	cDiagMatrix D(3);
	const double Ra_x[] = {-9, 2, -1}, Ra_y[] = {1, -9, 4}, Ra_d[] = {0.5, -2, 3};
	for (uint32_t i = 0; i < 3; i++) X.get()[i] = Ra_x[i], Y.get()[i] = Ra_y[i], D.get()[i] = Ra_d[i];
	EXPECT_EQ(X.qf(cIdtMatrix(3)), 81.0 + 4.0 + 1.0);
	EXPECT_EQ(X.qf(cIdtMatrix(3), Y), -9.0 - 18.0 - 4.0);
	EXPECT_EQ(X.qf(D), 40.5 - 8.0 + 3.0);
	EXPECT_EQ(X.qf(D, Y), -4.5 + 36.0 - 12.0);
}

TEST(VectorOps, MaskedIdentityFormsSumOverKeptElements) {
	for (uint32_t n : Na_SIZES) {
		cVector     Y = randV(n, 70 + n), Z = randV(n, 80 + n);
		cMaskVector M = maskOf(n);
		cIdtMatrix  I(n);
		double      R_yy = 0, R_yz = 0;
		for (uint32_t i = 0; i < n; i++)
			if (i % 3) R_yy += Y.get()[i] * Y.get()[i], R_yz += Y.get()[i] * Z.get()[i];
		SCOPED_TRACE("n=" + std::to_string(n));
		EXPECT_REL(M.qf(Y, I), R_yy);
		EXPECT_REL(M.qf(Y, I, Z), R_yz);
		// All kept: the unmasked sums; none kept: 0.
		cMaskVector A(n, true), N(n, false);
		EXPECT_REL(A.qf(Y, I), plainDot(Y, Y));
		EXPECT_REL(A.qf(Y, I, Z), plainDot(Y, Z));
		EXPECT_EQ(N.qf(Y, I), 0.0);
		EXPECT_EQ(N.qf(Y, I, Z), 0.0);
	}
}

TEST(VectorOps, SizeChecksHalt) {
	cVector     X = randV(3, 1), Y2 = randV(2, 2), Y3 = randV(3, 3), Y4 = randV(4, 4);
	cDiagMatrix D3 = randD(3, 5), D4 = randD(4, 6);
	cIdtMatrix  I3(3), I4(4);
	cMaskVector M3(3, true), M4(4, true);
	const std::string S_vm = "Dimension error on \\[Vector-matrix multiplication\\], ";
	const std::string S_qf = "Dimension error on \\[Quadratic form\\], ";
	struct Case {
		const char*           S_name;
		std::function<void()> H_call;
		std::string           S_regex;
	};
	const std::vector<Case> Xa_cases = {
	    {"x * D", [&] { (void)(X * D4); }, "HALTED in \\[operator\\*\\][^*]*SYST_INVL_DIM_MSG[^*]*" + S_vm +
	                                 "source wants \\[3\\] but target have \\[4\\]"},
	    {"x *= D", [&] { X *= D4; }, "HALTED in \\[operator\\*=\\][^*]*" + S_vm + "source wants \\[3\\] but target have \\[4\\]"},
	    {"x *= I", [&] { X *= I4; }, "HALTED in \\[operator\\*=\\][^*]*" + S_vm + "source wants \\[3\\] but target have \\[4\\]"},
	    {"qf(I)", [&] { X.qf(I4); }, "HALTED in \\[qf\\][^*]*" + S_qf + "source wants \\[3\\] but target have \\[4\\]"},
	    {"qf(D)", [&] { X.qf(D4); }, "HALTED in \\[qf\\][^*]*" + S_qf + "source wants \\[3\\] but target have \\[4\\]"},
	    {"qf(I, y)", [&] { X.qf(I4, Y3); }, S_qf + "source wants \\[3\\] but target have \\[4\\]"},
	    {"qf(D, y)", [&] { X.qf(D4, Y3); }, S_qf + "source wants \\[3\\] but target have \\[4\\]"},
	    {"qf(I, short y)", [&] { X.qf(I3, Y2); }, S_qf + "source wants \\[3\\] but target have \\[2\\]"},
	    {"qf(D, long y)", [&] { X.qf(D3, Y4); }, S_qf + "source wants \\[3\\] but target have \\[4\\]"},
	    {"masked y", [&] { M3.qf(Y4, I3); }, "HALTED in \\[qf\\][^*]*\nERR\n"},
	    {"masked I", [&] { M3.qf(Y3, I4); }, "HALTED in \\[qf\\][^*]*\nERR\n"},
	    {"masked mask", [&] { M4.qf(Y3, I3); }, "HALTED in \\[qf\\][^*]*\nERR\n"},
	    {"masked z", [&] { M3.qf(Y3, I3, Y2); }, "HALTED in \\[qf\\][^*]*\nERR\n"},
	    {"masked y with z", [&] { M3.qf(Y4, I3, Y3); }, "HALTED in \\[qf\\][^*]*\nERR\n"},
	};
	for (const Case& C : Xa_cases) EXPECT_EXIT(C.H_call(), ::testing::ExitedWithCode(1), C.S_regex) << C.S_name;
}

TEST(VectorOps, ArraylessVectorIsRefused) {
	// A unit vector seen as a plain cVector has a size but no elements.
	cUnitVector U(3);
	const cVector& X = U;
	cDiagMatrix    D = randD(3, 9);
	EXPECT_EXIT(X * D, ::testing::ExitedWithCode(1), "SYST_NULL_DATA");
	EXPECT_EXIT(X.qf(cIdtMatrix(3)), ::testing::ExitedWithCode(1), "SYST_NULL_DATA");
	EXPECT_EXIT(X.qf(D), ::testing::ExitedWithCode(1), "SYST_NULL_DATA");
}

// ---------------------------------------------------------------------------
// cUnitVector and cValVector
// ---------------------------------------------------------------------------

TEST(VectorOps, UnitAndValueFormsMatchPlainVectors) {
	const std::vector<double> Ra_vals = {1.0, 2.5, -0.75, 0.0};
	for (uint32_t n : Na_SIZES) {
		cVector     Y = randV(n, 90 + n);
		cDiagMatrix D = randD(n, 100 + n);
		cIdtMatrix  I(n);
		cUnitVector U(n);
		double      R_d = 0, R_y = 0, R_dy = 0;
		for (uint32_t i = 0; i < n; i++) R_d += D.get()[i], R_y += Y.get()[i], R_dy += D.get()[i] * Y.get()[i];
		SCOPED_TRACE("n=" + std::to_string(n));
		EXPECT_EQ(U.qf(I), (double)n);
		EXPECT_REL(U.qf(D), R_d);
		EXPECT_REL(U.qf(I, Y), R_y);
		EXPECT_REL(U.qf(D, Y), R_dy);
		cVector P = U * D;
		ASSERT_EQ(P.size(), n);
		if (n) {
			EXPECT_NE(P.get(), D.get()) << "a copy of the diagonal";
		}
		for (uint32_t i = 0; i < n; i++) EXPECT_EQ(P.get()[i], D.get()[i]);
		for (double v : Ra_vals) {
			cValVector V(n, v);
			SCOPED_TRACE("v=" + std::to_string(v));
			EXPECT_REL(V.qf(I), n * v * v);
			EXPECT_REL(V.qf(D), v * v * R_d);
			EXPECT_REL(V.qf(I, Y), v * R_y);
			EXPECT_REL(V.qf(D, Y), v * R_dy);
			cVector Q = V * D;
			ASSERT_EQ(Q.size(), n);
			for (uint32_t i = 0; i < n; i++) EXPECT_EQ(Q.get()[i], v * D.get()[i]);
		}
	}
}

TEST(VectorOps, UnitAndValueSizeChecksHalt) {
	cUnitVector U(3);
	cValVector  V(3, 2.0);
	cVector     Y3 = randV(3, 1), Y4 = randV(4, 2);
	cDiagMatrix D3 = randD(3, 3), D4 = randD(4, 4);
	cIdtMatrix  I3(3), I4(4);
	const std::string S_34 = "\\], source wants \\[3\\] but target have \\[4\\]";
	struct Case {
		const char*           S_name;
		std::function<void()> H_call;
		std::string           S_label;
	};
	const std::vector<Case> Xa_cases = {
	    {"U.qf(I)", [&] { U.qf(I4); }, "vector-identity matrix QF"},
	    {"U.qf(D)", [&] { U.qf(D4); }, "vector-diagonal matrix QF"},
	    {"U.qf(I, y) #1", [&] { U.qf(I4, Y3); }, "vector-identity matrix QF #1"},
	    {"U.qf(I, y) #2", [&] { U.qf(I3, Y4); }, "vector-identity matrix QF #2"},
	    {"U.qf(D, y) #1", [&] { U.qf(D4, Y3); }, "vector-diagonal matrix QF #1"},
	    {"U.qf(D, y) #2", [&] { U.qf(D3, Y4); }, "vector-diagonal matrix QF #2"},
	    {"U * D", [&] { (void)(U * D4); }, "vector-matrix multiplication"},
	    {"V.qf(I)", [&] { V.qf(I4); }, "vector-identity matrix QF"},
	    {"V.qf(D)", [&] { V.qf(D4); }, "vector-diagonal matrix QF"},
	    {"V.qf(I, y) #2", [&] { V.qf(I3, Y4); }, "vector-identity matrix QF #2"},
	    {"V.qf(D, y) #1", [&] { V.qf(D4, Y3); }, "vector-diagonal matrix QF #1"},
	    {"V * D", [&] { (void)(V * D4); }, "vector-matrix multiplication"},
	};
	for (const Case& C : Xa_cases)
		EXPECT_EXIT(C.H_call(), ::testing::ExitedWithCode(1), "SYST_INVL_DIM_MSG[^*]*Dimension error on \\[" + C.S_label + S_34)
		    << C.S_name;
}

// ---------------------------------------------------------------------------
// Dense eigen slots
// ---------------------------------------------------------------------------

TEST(VectorOps, DenseEigenDecomposesThenHalts) {
	::testing::FLAGS_gtest_death_test_style = "fast";
	decomp::cTempOut X_out;
	cStdMatrix    Q(2, 2), E;
	Q.getRowArray()[0][0] = 2.0, Q.getRowArray()[0][1] = 1.0;
	Q.getRowArray()[1][0] = 1.0, Q.getRowArray()[1][1] = 3.0;
	cStdMatrix V;
	const char* S_refused = "HALTED in \\[eigen\\][^*]*\nEigendecomposition failed\n";
	EXPECT_EXIT(Q.eigen(), ::testing::ExitedWithCode(1), S_refused);
	EXPECT_EXIT(Q.eigen(V), ::testing::ExitedWithCode(1), S_refused);
	EXPECT_FALSE(X_out.exists("eigen.failed.mat"));
	// An empty square matrix has nothing to decompose and is refused likewise.
	EXPECT_EXIT(E.eigen(), ::testing::ExitedWithCode(1), S_refused);

	// A decomposition that does not converge halts in the decomposition and
	// leaves the diagnostic file.
	Q.getRowArray()[1][0] = NaN;
	const char* S_diverged = "HALTED in \\[EIGENDECOMPOSITION\\][^*]*Eigendecomposition failed of dimension \\[2\\] matrix";
	EXPECT_EXIT(Q.eigen(), ::testing::ExitedWithCode(1), S_diverged);
	EXPECT_TRUE(X_out.exists("eigen.failed.mat"));
	EXPECT_EXIT(Q.eigen(V), ::testing::ExitedWithCode(1), S_diverged);
	EXPECT_EQ(Q.getRowArray()[0][0], 2.0) << "the matrix is not changed";
	EXPECT_EQ(V.row(), 0u) << "the vectors argument is not changed";
}

} // namespace

}  // namespace TESSIR_TEST_FILE
#undef EXPECT_REL
