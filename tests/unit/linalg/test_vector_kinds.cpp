// Mask, unit, constant-value and sparse vectors: lanes, closed-form
// reductions and forms against the plain vectors they stand for, hand-over
// and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "frame/option.h"
#include "test_kernel_util.h"
#include "test_layer_settings.h"
#include "linalg/matrices/std.h"
#include "linalg/matrices/sym.h"
#include "linalg/vector.h"
#include "test_temp_folder.h"

namespace TESSIR_TEST_FILE {

using namespace latest;

namespace {

// Used as a mask selector below, where it counts as nonzero and switches its lanes on.
const double NaN = std::numeric_limits<double>::quiet_NaN();

cVector fromList(const std::vector<double>& Ra) {
	cVector V((uint32_t)Ra.size());
	for (size_t i = 0; i < Ra.size(); i++) V.get()[i] = Ra[i];
	return V;
}

// Returns the raw bits of one element. An all-ones lane read as a double is a NaN and would not
// even equal itself, so masks have to be compared as integers. The memcpy reads the bits without
// breaking the aliasing rules.
uint64_t lane(const cVector& V, uint32_t i) {
	uint64_t N;
	memcpy(&N, V.get() + i, sizeof(N));
	return N;
}

cStdMatrix randStd(uint32_t r, uint32_t c, uint64_t N_seed) {
	cOwned X = randDense(r, c, N_seed);
	return cStdMatrix(r, c, _sseMatrix(r, c, X.R));
}

cSymMatrix randSymM(uint32_t n, uint64_t N_seed) {
	cOwned X = randSym(n, N_seed);
	return cSymMatrix(_sseSymMat(n, X.R), n);
}

// Relative closeness: closed forms add in another order than the plain loops.
#define EXPECT_REL(a, b) EXPECT_NEAR((a), (b), 1e-12 * (1.0 + std::fabs(b)))

// The tolerance is absolute near zero and relative for large values; with R_tol = 0 the elements
// must be equal. A size mismatch leaves just this helper, before the loop could read past the
// shorter vector.
void expectSameVec(const cVector& A, const cVector& B, double R_tol, const char* S_what) {
	ASSERT_EQ(A.size(), B.size()) << S_what;
	for (uint32_t i = 0; i < A.size(); i++)
		EXPECT_NEAR(A.get()[i], B.get()[i], R_tol * (1.0 + std::fabs(B.get()[i]))) << S_what << " i=" << i;
}

// ---------------------------------------------------------------------------
// cMaskVector
// ---------------------------------------------------------------------------

TEST(MaskVector, Lanes) {
	// The second argument repeats each selector element, so three selectors give six lanes.
	cMaskVector M(fromList({1, 0, NaN}), 2);
	ASSERT_EQ(M.size(), 6u);
	// All bits set lets a double pass a bitwise AND unchanged, while a lane of zero bits turns it
	// into 0.0.
	const uint64_t ON = ~(uint64_t)0;
	std::vector<uint64_t> Na_want = {ON, ON, 0, 0, ON, ON};
	for (uint32_t i = 0; i < 6; i++) EXPECT_EQ(lane(M, i), Na_want[i]) << i;
	EXPECT_EQ((uintptr_t)M.get() % 16, 0u);

	cMaskVector S(5, true), C(3, false);
	for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(lane(S, i), ON);
	for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(lane(C, i), 0u);
	// init over an existing array refills it and keeps its size.
	double* Ra = S.get();
	// The size 9 has no effect here, because an array already exists. The empty mask E below shows
	// the other case, in which init sets the size and allocates.
	S.init(9, false);
	EXPECT_EQ(S.size(), 5u);
	EXPECT_EQ(S.get(), Ra);
	for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(lane(S, i), 0u);
	cMaskVector E;
	E.init(4, true);
	EXPECT_EQ(E.size(), 4u);
	EXPECT_EQ(lane(E, 3), ON);
	// A copy takes the lanes over.
	cMaskVector T(E);
	// As with plain vectors, copy construction moves ownership: the address stays the same and E
	// is left as a borrower.
	EXPECT_EQ(T.get(), E.get());
	EXPECT_TRUE(T.isOwner());
	EXPECT_FALSE(E.isOwner());
}

// Files of the vector kinds under a temporary output prefix.
class VectorFile : public ::testing::Test {
protected:
	void SetUp() override {
		S_dir     = makeTestFolder("tessir_vecfile");
		ASSERT_FALSE(S_dir.empty());
		S_prefix  = S_dir + "/res";
		// Files are named by this prefix, a dot and the name given to the writer, and read puts
		// the same path together. The folder has to exist before it is used here.
		X_settings.outputPrefix(S_prefix);
		X_settings.gzip(false);
	}
	void TearDown() override {
		(void)!system(("rm -rf '" + S_dir + "'").c_str());
	}
	std::string read(const char* S_name) {
		FILE* H = fopen((S_prefix + "." + S_name).c_str(), "r");
		// The marker makes an absent file differ from an empty one in the failure message.
		if (!H) return "<missing>";
		std::string S_all;
		char        S_buf[256];
		size_t      N;
		while ((N = fread(S_buf, 1, sizeof(S_buf), H)) > 0) S_all.append(S_buf, N);
		fclose(H);
		return S_all;
	}
	std::string         S_dir, S_prefix;
	// As a member it lives as long as the fixture, so the settings made in SetUp still hold while
	// the test body runs.
	cLayerSettingsScope X_settings;
};

TEST_F(VectorFile, EveryKindWritesItsLine) {
	// A mask writes the state of its lanes and not the selector values, so the selector 2 appears
	// as 1.
	cMaskVector(fromList({1, 0, 2}), 1).file("mask");
	EXPECT_EQ(read("mask"), "1\t0\t1\t"); // no line end
	cUnitVector(3).file("unit");
	EXPECT_EQ(read("unit"), "1.0\t1.0\t1.0\t\n");
	cValVector(2, 2.5).file("val");
	EXPECT_EQ(read("val"), "2.5\t2.5\t\n");
	cVector V = fromList({1, -0.5, 3});
	V.exportAsMatrix("plain");
	EXPECT_EQ(read("plain"), "1\t-0.5\t3\t\n");
	// The name is a printf-style format, so the arguments 7 and x give named.7.x.
	V.exportAsMatrix("named.%d.%s", 7, "x");
	EXPECT_EQ(read("named.7.x"), "1\t-0.5\t3\t\n");
}

// ---------------------------------------------------------------------------
// cUnitVector and cValVector against the plain vectors they stand for
// ---------------------------------------------------------------------------

TEST(UnitVector, ClosedFormsEqualThePlainVector) {
	for (uint32_t n : {1u, 3u, 4u, 7u}) {
		cUnitVector U(n);
		// P holds real ones in an array. Results of the closed forms on U are compared with the
		// ordinary loops on P.
		cVector     P = U.toVector();
		ASSERT_EQ(P.size(), n);
		EXPECT_EQ(P.sum(), (double)n);
		EXPECT_EQ(U.get(), nullptr);
		double R_ss = 0;
		EXPECT_EQ(U.sum(&R_ss), (double)n);
		EXPECT_EQ(R_ss, (double)n);
		EXPECT_EQ(U.sumSquares(), (double)n);
		cVector b = fromList(std::vector<double>(n, 0.0));
		for (uint32_t i = 0; i < n; i++) b.get()[i] = 0.5 + i * 1.25;
		EXPECT_DOUBLE_EQ(U.sum(b), P.sum(b));
		EXPECT_DOUBLE_EQ(U.sum(b.get(), n), P.sum(b));

		// M has extra columns and Mt an extra row, so mixing up the two directions of the product
		// changes the size of the result or halts.
		cStdMatrix Q = randStd(n, n, 10 + n), M = randStd(n, n + 2, 20 + n), Mt = randStd(n + 1, n, 30 + n);
		cSymMatrix S = randSymM(n, 40 + n);
		cVector    y = fromList(std::vector<double>(n, 0.0)), y2 = fromList(std::vector<double>(n + 2, 0.0));
		for (uint32_t i = 0; i < n; i++) y.get()[i] = 1.0 / (i + 1);
		for (uint32_t i = 0; i < n + 2; i++) y2.get()[i] = 2.0 - i;
		const double e = 1e-12;
		EXPECT_REL(U.qf(Q), P.qf(Q));
		EXPECT_REL(U.qf(S), P.qf(S));
		EXPECT_REL(U.qf(S, y), P.qf(S, y));
		// With a second vector the matrix need not be square: its rows match U and its columns
		// match y2.
		EXPECT_REL(U.qf(M, y2), (P * M).sum(y2)); // (column sums of M) . y
		expectSameVec(U * M, P * M, e, "1'M");
		expectSameVec(U * S, P * S, e, "1'S");
		expectSameVec(U.Mt(Mt), P.Mt(Mt), e, "M 1");
		// These do one operation per element, with no sums whose order could differ, so the
		// tolerance is 0.
		expectSameVec(U + b, P + b, 0, "1+b");
		expectSameVec(U - b, P - b, 0, "1-b");
		expectSameVec(U / b, P / b, 0, "1/b");
		// Subtracting or dividing by a constant leaves all elements equal, so the result is again
		// a size and one value: 1 - 0.25 = 0.75 and 1 / 4 = 0.25.
		cValVector Vm = U - 0.25, Vd = U / 4.0;
		EXPECT_EQ(Vm.value(), 0.75);
		EXPECT_EQ(Vd.value(), 0.25);
		EXPECT_EQ(Vm.size(), n);
		cStdMatrix O = U.outer(b, 2.0), On = U.outer(b);
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j < n; j++) {
				EXPECT_EQ(O.getRowArray()[i][j], 2.0 * b.get()[j]);
				EXPECT_EQ(On.getRowArray()[i][j], b.get()[j]);
			}
		EXPECT_EQ(U.outerSelf().sum(), (double)n * n);
		cStdMatrix R = U.vec2mat();
		EXPECT_EQ(R.row(), 1u);
		EXPECT_EQ(R.sum(), (double)n);
	}
}

TEST(UnitVector, HandOverAndSubset) {
	cUnitVector* Xp = new cUnitVector(3);
	cVector      V(*Xp); // seen as a plain vector: a size and no array
	delete Xp;
	EXPECT_EQ(V.size(), 3u);
	EXPECT_EQ(V.get(), nullptr);
	cUnitVector A(4);
	cUnitVector B(A);
	EXPECT_EQ(B.size(), 4u);
	// Start 1 and count 3 end exactly at the size 4, which is the longest subset from that start.
	cUnitVector S = A.subset(1, 3);
	EXPECT_EQ(S.size(), 3u);
	// Unlike the plain vector, a unit vector refuses a start equal to its size even when the count
	// is 0.
	EXPECT_EXIT(A.subset(4, 0), ::testing::ExitedWithCode(1), "Dimension error on \\[vector subsetting\\]");
	EXPECT_EXIT(A.subset(2, 3), ::testing::ExitedWithCode(1), "Dimension error on \\[vector subsetting\\]");
}

TEST(UnitVector, RefusalsAndChecks) {
	cUnitVector U(3);
	cVector     b(3), b4(4);
	double      R_v = 1.0;
	double      Ra[4];
	struct Case {
		const char*           S_re;
		std::function<void()> H_call;
	};
	// The first three rows also fix the order of the checks in init: the random flag is reported
	// before a fill value, and a fill value before a source array. In the forms with two vectors,
	// QF #1 concerns the matrix rows and QF #2 the length of the second vector.
	std::vector<Case> Xa_case = {
	    {"Unit vector can't be initiated with random", [&] { U.init(3, nullptr, &R_v, true); }},
	    {"Unit vector can't be initiated with scalar value", [&] { U.init(3, Ra, &R_v); }},
	    {"Unit vector can't be initiated with vector values", [&] { U.init(3, Ra); }},
	    {"This command cannot be done!", [&] { U.set0(); }},
	    {"This command cannot be done!", [&] { U = b; }},
	    {"This command cannot be done!", [&] { U += b; }},
	    {"This command cannot be done!", [&] { U -= b; }},
	    {"This command cannot be done!", [&] { U *= 2.0; }},
	    {"This command cannot be done!", [&] { U /= 2.0; }},
	    {"This command cannot be done!", [&] { U.sub(b, b); }},
	    {"This command cannot be done!", [&] { U.neg(); }},
	    {"Dimension error on \\[vector-vector sum\\]", [&] { U.sum(b4); }},
	    {"Dimension error on \\[vector-matrix QF\\]", [&] { U.qf(cStdMatrix(3, 4)); }},
	    {"Dimension error on \\[vector-symmetric matrix QF\\]", [&] { U.qf(cSymMatrix(4)); }},
	    {"Dimension error on \\[vector-matrix QF #1\\]", [&] { U.qf(cStdMatrix(4, 4), b); }},
	    {"Dimension error on \\[vector-matrix QF #2\\]", [&] { U.qf(cStdMatrix(3, 4), b); }},
	    {"Dimension error on \\[vector-symmetric matrix QF #2\\]", [&] { U.qf(cSymMatrix(3), b4); }},
	    {"Dimension error on \\[vector-matrix multiplication\\]", [&] { U * cStdMatrix(4, 2); }},
	    {"Dimension error on \\[vector-matrix multiplication\\]", [&] { U.Mt(cStdMatrix(3, 2)); }},
	    {"Dimension error on \\[vector-vector division\\]", [&] { U / b4; }},
	};
	for (const Case& X : Xa_case) EXPECT_EXIT(X.H_call(), ::testing::ExitedWithCode(1), X.S_re) << X.S_re;
}

TEST(ValueVector, ClosedFormsEqualThePlainVector) {
	for (uint32_t n : {1u, 2u, 5u}) {
		// The value is exact in binary, so its small multiples are exact too and the sums can be
		// compared for equality.
		const double v = -1.75;
		cValVector   V(n, v);
		cVector      P = V.toVector();
		ASSERT_EQ(P.size(), n);
		EXPECT_EQ(V.sum(), P.sum());
		double R_ss = 0;
		V.sum(&R_ss);
		EXPECT_DOUBLE_EQ(R_ss, P.sumSquares());
		EXPECT_DOUBLE_EQ(V.sumSquares(), P.sumSquares());
		cVector b = fromList(std::vector<double>(n, 0.0));
		for (uint32_t i = 0; i < n; i++) b.get()[i] = 0.5 + i;
		EXPECT_DOUBLE_EQ(V.sum(b), P.sum(b));
		cStdMatrix Q = randStd(n, n, 50 + n), M = randStd(n, 3, 60 + n), Mt = randStd(2, n, 70 + n);
		cSymMatrix S = randSymM(n, 80 + n);
		const double e = 1e-12;
		EXPECT_REL(V.qf(Q), P.qf(Q));
		EXPECT_REL(V.qf(S), P.qf(S));
		EXPECT_REL(V.qf(S, b), P.qf(S, b));
		expectSameVec(V * M, P * M, e, "v'M");
		expectSameVec(V * S, P * S, e, "v'S");
		expectSameVec(V.Mt(Mt), P.Mt(Mt), e, "M v");
		expectSameVec(V + b, P + b, 0, "v+b");
		expectSameVec(V - b, P - b, 0, "v-b");
		cVector b0;
		// Assignment copies the elements, which preserves the divisor for the comparison after the
		// division.
		b0 = b;
		expectSameVec(V / b, P / b, 0, "v/b");
		expectSameVec(b, b0, 0, "the divisor is left as it was");
		EXPECT_EQ((V - 1.0).value(), v - 1.0);
		EXPECT_EQ((V / 2.0).value(), v / 2.0);
		// The value becomes -1.75 * 2.75 = -4.8125, again held as one constant.
		EXPECT_EQ(V.p1p().value(), v * (1 - v));
		EXPECT_EQ(V.clone().value(), v);
		EXPECT_EQ(V.subset(0, n).size(), n);
		cStdMatrix O = V.outer(b, 2.0);
		EXPECT_EQ(O.getRowArray()[n - 1][n - 1], v * 2.0 * b.get()[n - 1]);
		// All n * n elements equal v * v * 3, so for n = 2 the sum is 3.0625 * 3 * 4 = 36.75.
		EXPECT_DOUBLE_EQ(V.outerSelf(3.0).sum(), v * v * 3.0 * n * n);
		EXPECT_DOUBLE_EQ(V.outerSelf().sum(), v * v * n * n);
		EXPECT_DOUBLE_EQ(V.vec2mat().sum(), P.sum());
	}
}

// The square root in closed form equals the root of the plain vector.
TEST(ValueVector, SquareRootOfEveryKind) {
	for (uint32_t n : {1u, 3u, 6u}) {
		// The values cover zero, an exact root (1.5), a rounded root and a negative value, whose
		// root is NaN.
		for (double v : {0.0, 2.25, 7.0, -4.0}) {
			SCOPED_TRACE(std::to_string(n) + " x " + std::to_string(v));
			cValVector R = cValVector(n, v).sqrt();
			cVector    P = cValVector(n, v).toVector().sqrt();
			ASSERT_EQ(R.size(), n);
			// A NaN value would fail an equality check, so the negative case is tested with isnan
			// in the loop below.
			if (v >= 0) {
				EXPECT_EQ(R.value(), std::sqrt(v));
			}
			for (uint32_t i = 0; i < n; i++) {
				if (v < 0) {
					EXPECT_TRUE(std::isnan(R.get()[i]) && std::isnan(P.get()[i]));
				} else {
					EXPECT_EQ(R.get()[i], P.get()[i]);
				}
			}
		}
		// The root of 1 is 1, so the result can remain a unit vector without an array.
		cUnitVector U = cUnitVector(n).sqrt();
		EXPECT_EQ(U.size(), n);
		EXPECT_EQ(U.sum(), (double)n);
		expectSameVec(U.toVector(), cUnitVector(n).toVector().sqrt(), 0, "sqrt of ones");
	}
}

TEST(ValueVector, GetInvAndRefusals) {
	cValVector Z(3, 0.0);
	// A constant vector builds its array on the first call of get and returns the same array
	// afterwards.
	double*    Ra = Z.get();
	ASSERT_NE(Ra, nullptr);
	EXPECT_EQ(Z.get(), Ra); // built once
	for (int i = 0; i < 3; i++) EXPECT_EQ(Ra[i], 0.0);
	EXPECT_EXIT(Z.inv(), ::testing::ExitedWithCode(1), "Can't take inverse to 0 in size \\[3\\] valvector");
	cValVector V(4, 4.0);
	// Called for its effect: the array must exist before inv, so that the test can see the stored
	// elements change along with the value.
	V.get();
	V.inv();
	EXPECT_EQ(V.value(), 0.25);
	EXPECT_EQ(V.get()[3], 0.25); // a built array follows the value
	cValVector W(V); // the copy takes the built array over
	EXPECT_EQ(W.get()[0], 0.25);
	EXPECT_EQ(W.value(), 0.25);
	double R_v = 9.0, Ra_x[2];
	// Unlike a unit vector, a constant vector accepts a new fill value. Size and value are both
	// replaced, giving 2 * 9 = 18.
	W.init(2, nullptr, &R_v);
	EXPECT_EQ(W.size(), 2u);
	EXPECT_EQ(W.sum(), 18.0);
	EXPECT_EXIT(W.init(2, nullptr, nullptr, true), ::testing::ExitedWithCode(1), "Unit vector can't be initiated with random");
	EXPECT_EXIT(W.init(2, Ra_x), ::testing::ExitedWithCode(1), "Unit vector can't be initiated with vector values");
	EXPECT_EXIT(W.set0(), ::testing::ExitedWithCode(1), "This command cannot be done!");
	EXPECT_EXIT(W *= 2.0, ::testing::ExitedWithCode(1), "This command cannot be done!");
	EXPECT_EXIT(W.subset(2, 1), ::testing::ExitedWithCode(1), "vector subsetting");
}

// ---------------------------------------------------------------------------
// cSpsVector
// ---------------------------------------------------------------------------

TEST(SparseVector, SumsAndP1p) {
	double  Ra_val[2] = {2, 3};
	int     Na_pos[2] = {1, 4};
	// The arguments are the stored values, the logical size 5, the number of stored elements and
	// their positions. The vector stands for {0, 2, 0, 0, 3}.
	cSpsVector S(Ra_val, 5, 2, Na_pos);
	EXPECT_EQ(S.size(), 5u);
	double R_ss = 0;
	EXPECT_EQ(S.sum(&R_ss), 5.0);
	EXPECT_EQ(R_ss, 13.0);
	cVector q = fromList({1, 1, 1, 1, 10});
	// Each stored value meets the element at its own position: 2 * q[1] + 3 * q[4] = 2 + 30 = 32.
	EXPECT_EQ(S.sum(q), 32.0);
	EXPECT_EQ(S.sum(q.get(), 5), 32.0);
	// The length must equal the logical size 5, although the last position that is read would be
	// 4.
	EXPECT_EXIT(S.sum(q.get(), 4), ::testing::ExitedWithCode(1), "Dimension error on \\[vector-vector sum\\]");
	// An element 0 maps to 0 * (1 - 0) = 0, so the result can keep the same two positions. It
	// holds them in an array of its own, as the pointer check shows.
	cSpsVector P = S.p1p();
	EXPECT_EQ(P.count(), 2u);
	EXPECT_NE(P.positions(), Na_pos);
	EXPECT_EQ(P.positions()[1], 4);
	// The stored values become 2 * -1 = -2 and 3 * -2 = -6.
	EXPECT_EQ(P.get()[0], 2.0 * (1 - 2.0));
	EXPECT_EQ(P.get()[1], 3.0 * (1 - 3.0));
	S.set0();
	EXPECT_EQ(Ra_val[0], 0.0); // the caller's values, cleared in place
	EXPECT_EQ(S.sum(), 0.0);
}

} // namespace

}  // namespace TESSIR_TEST_FILE
#undef EXPECT_REL
