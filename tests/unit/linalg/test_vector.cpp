// Vector class: ownership transfer, construction, arithmetic and reductions
// against their plain definitions, products with matrices, masked sums and
// forms, and the refusals.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <set>
#include <vector>

#include "test_kernel_util.h"
#include "linalg/matrices/std.h"
#include "linalg/matrices/sym.h"
#include "linalg/vector.h"

namespace TESSIR_TEST_FILE {

using namespace latest;

namespace {

// Serves as the argument of the subFrom NaN row in elemCases, where the expected element is plain
// negation -a and not NaN.
const double NaN = std::numeric_limits<double>::quiet_NaN();
// Zero covers the empty vector. Odd sizes leave one element over after the pairs, even sizes leave
// none; 33, for instance, is 16 pairs and a single last element.
const std::vector<uint32_t> Na_sizes = {0, 1, 2, 3, 5, 8, 9, 33};

// A vector of n values of mixed sign and magnitude.
cVector randVector(uint32_t n, uint64_t N_seed) {
	// The values are copied into the array that V allocated itself, so the returned vector does
	// not depend on X, which goes away at the end of the function.
	cOwnedVec X = randVec(n, N_seed);
	cVector   V(n);
	for (uint32_t i = 0; i < n; i++) V.get()[i] = X[i];
	return V;
}

// An empty list gives a vector of size 0, and the loop then writes nothing.
cVector fromList(const std::vector<double>& Ra) {
	cVector V((uint32_t)Ra.size());
	for (size_t i = 0; i < Ra.size(); i++) V.get()[i] = Ra[i];
	return V;
}

// Two NaN count as equal whatever their sign or payload bits, because the table takes roots of
// negative elements and the library and the plain definition may produce different NaN patterns.
bool sameValue(double a, double b) { return sameBits(a, b) || (std::isnan(a) && std::isnan(b)); }

// |got - want| within a bound of N terms of magnitude R_abs.
void expectClose(double R_got, long double R_want, long double R_abs, uint32_t N, const std::string& S_what) {
	// The bound scales with the sum of magnitudes and not with the result, so a sum that cancels
	// to nearly zero is not held to an impossible precision. With N = 8 and R_abs = 1 it is 40 *
	// DBL_EPSILON, about 8.9e-15. DBL_MIN keeps the bound above zero when R_abs is 0, as it is for
	// an empty vector.
	long double R_tol = 4.0L * (N + 2) * DBL_EPSILON * R_abs + DBL_MIN;
	// A NaN result fails here too, because a comparison with NaN is false.
	EXPECT_LE(std::fabs((long double)R_got - R_want), R_tol) << S_what << " got " << R_got << " want " << (double)R_want;
}

// ---------------------------------------------------------------------------
// Ownership
// ---------------------------------------------------------------------------

// Each row of the table moves or copies an array between two vectors and
// states who owns what afterwards.  Every array is released exactly once:
// under LeakSanitizer a missed release fails the run, under AddressSanitizer
// a double release does.
struct OwnCase {
	const char*                             S_name;
	// The source arrives owning five values and the target arrives empty; the operation may give
	// the target an array of its own first.
	std::function<void(cVector&, cVector&)> H_op; // (source, target)
	// Expected state after H_op. B_samePtr says whether the target ends up holding the very
	// address the source had before, which tells a hand-over from a copy of the elements.
	bool B_srcOwns, B_dstOwns, B_samePtr;
};

TEST(VectorOwnership, TransferTable) {
	// In the rows with a local vector t, the array travels from s to t to d. When t goes out of
	// scope it no longer owns anything, so its destructor must leave the array alone. The two rows
	// that call init first make the target own an array that has to be released when it is
	// replaced.
	std::vector<OwnCase> Xa_case = {
	    {"copy construct", [](cVector& s, cVector& d) { cVector t(s); d.take(t); }, false, true, true},
	    {"take", [](cVector& s, cVector& d) { d.take(s); }, false, true, true},
	    {"operator= copies", [](cVector& s, cVector& d) { d = s; }, true, true, false},
	    {"take over an owned target", [](cVector& s, cVector& d) { d.init(4); d.take(s); }, false, true, true},
	    {"operator= over an owned target", [](cVector& s, cVector& d) { d.init(7); d = s; }, true, true, false},
	    {"return by value", [](cVector& s, cVector& d) {
		     // The local r takes the array from x and is then returned. Whether the compiler
		     // elides the copy or runs the copy constructor, ownership moves along and the address
		     // stays the same.
		     auto f = [](cVector& x) { cVector r(x); return r; };
		     cVector t = f(s);
		     d.take(t);
	     }, false, true, true},
	};
	for (const OwnCase& X : Xa_case) {
		cVector S = randVector(5, 3);
		cVector D;
		// Remembered before the operation, since afterwards it is the reference for both the
		// address check and the element check.
		double* Ra_src = S.get();
		X.H_op(S, D);
		EXPECT_EQ(S.isOwner(), X.B_srcOwns) << X.S_name;
		EXPECT_EQ(D.isOwner(), X.B_dstOwns) << X.S_name;
		EXPECT_EQ(D.get() == Ra_src, X.B_samePtr) << X.S_name;
		ASSERT_EQ(D.size(), 5u) << X.S_name;
		// Reading through Ra_src is valid in each row: after a hand-over the target keeps that
		// array alive, after a copy the source still does.
		for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(D.get()[i], Ra_src[i]) << X.S_name;
	}
}

TEST(VectorOwnership, BorrowedArraysAreNeverReleased) {
	double* Ra = _sseVector(3);
	Ra[0] = 1, Ra[1] = 2, Ra[2] = 3;
	{
		// The third argument marks the array as borrowed, so B reads it without becoming
		// responsible for its release. The inner scope makes all three vectors go away before the
		// array is read again below.
		cVector B(Ra, 3, true);
		cVector C(B); // a copy of a borrower borrows too
		EXPECT_FALSE(C.isOwner());
		cVector D;
		D.take(C); // and so does a vector that takes it
		EXPECT_FALSE(D.isOwner());
		EXPECT_EQ(D.sum(), 6.0);
	}
	EXPECT_EQ(Ra[2], 3.0); // still ours: LeakSanitizer/ASan would flag a wrong release
	// No vector owned the array, so the test has to release it itself.
	free(Ra);
}

TEST(VectorOwnership, AdoptedArrayIsReleasedByTheVector) {
	double* Ra = _sseVector(4);
	for (int i = 0; i < 4; i++) Ra[i] = i;
	// Without the borrow flag the constructor adopts the pointer. The test must therefore not call
	// free on Ra, which would release it a second time.
	cVector V(Ra, 4);
	EXPECT_TRUE(V.isOwner());
	EXPECT_EQ(V.get(), Ra);
	// With neither a source array nor a fill value, init fills the new elements with zeros, which
	// the sum below confirms.
	V.init(2, nullptr, nullptr); // releases the adopted array first
	EXPECT_EQ(V.size(), 2u);
	EXPECT_EQ(V.sum(), 0.0);
}

// After freeData a nonzero size no longer implies that there is an array. Methods that read
// elements have to check the pointer themselves, and sum does so by halting.
TEST(VectorOwnership, FreeDataKeepsSize) {
	cVector V(1.5, 3);
	V.freeData();
	EXPECT_EQ(V.size(), 3u);
	EXPECT_EQ(V.get(), nullptr);
	// EXPECT_EXIT runs the statement in a child process and matches the pattern against its error
	// output, so the halt does not end the test program and the vector here stays as it was.
	EXPECT_EXIT(V.sum(), ::testing::ExitedWithCode(1), "SYSERR : A pointer of data for \\[vector elements\\]");
}

// Releasing the target's array before looking at the source would destroy the elements when both
// are the same object. The unchanged address and the sum 1 + 2 + 3 = 6 show that neither operation
// does this.
TEST(VectorOwnership, SelfAssignmentAndSelfTakeKeepTheArray) {
	cVector V = fromList({1, 2, 3});
	double* Ra = V.get();
	V = V;
	V.take(V);
	EXPECT_EQ(V.get(), Ra);
	EXPECT_TRUE(V.isOwner());
	EXPECT_EQ(V.sum(), 6.0);
}

// ---------------------------------------------------------------------------
// Construction and access
// ---------------------------------------------------------------------------

TEST(VectorBuild, Constructors) {
	// The constructor with just a size zero-fills, which other tests rely on when they use such
	// vectors as targets.
	cVector Z(5);
	for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(Z.get()[i], 0.0);
	cVector C(2.5, 3);
	for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(C.get()[i], 2.5);
	EXPECT_EQ(cVector().size(), 0u);
	EXPECT_EQ(cVector().get(), nullptr);
	// Aligned SSE loads and stores of two doubles need an address that is a multiple of 16.
	EXPECT_EQ((uintptr_t)cVector(7).get() % 16, 0u);

	// The random constructor takes one rand() per element in index order and maps it to rand() %
	// 1000 - 500, that is -500 to 499. The expected values are drawn first from the same seed.
	srand(11);
	std::vector<int> Na_want;
	for (int i = 0; i < 9; i++) Na_want.push_back(rand() % 1000 - 500);
	// Seeding again rewinds the sequence. Another rand() call between this line and the
	// constructor would shift the values and fail the comparison.
	srand(11);
	cVector R(9, true);
	for (int i = 0; i < 9; i++) EXPECT_EQ(R.get()[i], (double)Na_want[i]);
}

TEST(VectorBuild, RecordsRepeatAndInit) {
	// Just the value part of the records is taken, in array order and without regard to the index
	// part. The count 3 leaves the last record out, so 99.0 must not show up.
	RealSort Xa[4] = {{3, 7.5}, {0, -1.0}, {2, 4.0}, {9, 99.0}};
	cVector  V(Xa, 3);
	ASSERT_EQ(V.size(), 3u);
	EXPECT_EQ(V.get()[0], 7.5);
	EXPECT_EQ(V.get()[1], -1.0);
	EXPECT_EQ(V.get()[2], 4.0);

	// Repetition works element by element: {1, 2} twice gives {1, 1, 2, 2} and not {1, 2, 1, 2}.
	cVector R(fromList({1, 2}), 2);
	ASSERT_EQ(R.size(), 4u);
	EXPECT_EQ(R.get()[0], 1.0);
	EXPECT_EQ(R.get()[1], 1.0);
	EXPECT_EQ(R.get()[2], 2.0);
	EXPECT_EQ(R.get()[3], 2.0);
	// Three copies of each element give (4 + 5 + 6) * 3 = 45.
	cVector R3(fromList({4, 5, 6}), 3);
	EXPECT_EQ(R3.sum(), 45.0);
	cVector R1(fromList({4, 5}), 1);
	EXPECT_EQ(R1.get()[1], 5.0);

	// The fill value is passed by address, so that a null pointer can stand for no value. Here
	// five elements of -2 sum to -10.
	double R_val = -2.0;
	cVector I;
	I.init(5, nullptr, &R_val);
	EXPECT_EQ(I.sum(), -10.0);
	I.set(3.0);
	EXPECT_EQ(I.sum(), 15.0);
	I.set0();
	// The sum of absolute values is checked because positive and negative leftovers cannot cancel
	// in it.
	EXPECT_EQ(I.sumAbs(), 0.0);
}

TEST(VectorBuild, CloneSubsetPermuteShuffle) {
	cVector V = randVector(7, 5);
	// Without a length, clone copies the whole vector; with one, it copies that many leading
	// elements. The copy has its own array, so the source keeps its ownership.
	cVector A = V.clone();
	cVector B = V.clone(7);
	cVector C = V.clone(3);
	ASSERT_EQ(A.size(), 7u);
	ASSERT_EQ(C.size(), 3u);
	EXPECT_NE(A.get(), V.get());
	for (uint32_t i = 0; i < 7; i++) {
		EXPECT_EQ(A.get()[i], V.get()[i]);
		EXPECT_EQ(B.get()[i], V.get()[i]);
	}
	for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(C.get()[i], V.get()[i]);
	EXPECT_EQ(cVector().clone().size(), 0u);

	// The arguments are a start and a count, so this takes elements 2 to 5.
	cVector S = V.subset(2, 4);
	ASSERT_EQ(S.size(), 4u);
	for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(S.get()[i], V.get()[i + 2]);
	// A start equal to the size is accepted when the count is 0 and yields an empty vector.
	EXPECT_EQ(V.subset(7, 0).size(), 0u);

	// The index array names where each result element comes from: Na_idx[0] = 6 puts V[6] first.
	// It does not name where an element goes to.
	int     Na_idx[7] = {6, 0, 5, 1, 4, 2, 3};
	cVector P         = V.permute(Na_idx);
	for (uint32_t i = 0; i < 7; i++) EXPECT_EQ(P.get()[i], V.get()[Na_idx[i]]);

	cVector D = fromList({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
	srand(3);
	cVector          X = D.shuffle();
	// Multisets ignore order but keep duplicates, so this proves that no element was lost or
	// repeated, independently of the draw rule checked next.
	std::multiset<double> Xa_got(X.get(), X.get() + X.size()), Xa_want(D.get(), D.get() + D.size());
	EXPECT_EQ(Xa_got, Xa_want);
	// The draw rule: position rand() % (n - i) of the shrinking remainder.
	srand(3);
	std::vector<double> Ra_rest(D.get(), D.get() + 11), Ra_want;
	for (int i = 0; i < 11; i++) {
		// The first draw lies in 0 to 10 and the last is rand() % 1, which still uses up one
		// rand() call.
		int p = rand() % (11 - i);
		Ra_want.push_back(Ra_rest[p]);
		// Erasing keeps the order of the remaining elements. Filling the gap with the last element
		// instead would lead to another result from the same draws.
		Ra_rest.erase(Ra_rest.begin() + p);
	}
	for (int i = 0; i < 11; i++) EXPECT_EQ(X.get()[i], Ra_want[i]);
}

TEST(VectorBuild, RangeErrorsHalt) {
	cVector V(5);
	EXPECT_EXIT(V.clone(6), ::testing::ExitedWithCode(1), "Dimension error on \\[Vector cloning with length\\]");
	// The message shows the inclusive end: start 3 and count 3 end at 3 + 3 - 1 = 5, beyond the
	// last index 4.
	EXPECT_EXIT(V.subset(3, 3), ::testing::ExitedWithCode(1), "SYSERR : Subset range \\(3~5\\) overflow \\(>5\\)");
	// A start beyond the size is refused even for a count of 0; the printed end is then 6 + 0 - 1
	// = 5, smaller than the start.
	EXPECT_EXIT(V.subset(6, 0), ::testing::ExitedWithCode(1), "Subset range \\(6~5\\) overflow \\(>5\\)");
}

TEST(VectorBuild, Vec2matAndOuter) {
	cVector    V = fromList({1, -2, 3});
	// The result is a matrix of one row with its own copy of the elements, as the address
	// comparison below shows.
	cStdMatrix M = V.vec2mat();
	ASSERT_EQ(M.row(), 1u);
	ASSERT_EQ(M.col(), 3u);
	for (int j = 0; j < 3; j++) EXPECT_EQ(M.getRowArray()[0][j], V.get()[j]);
	EXPECT_NE(M.getRowArray()[0], V.get());

	cVector    B = fromList({0.5, 2, -1, 4});
	// The rows follow V and the columns follow B, so O[1][3] is -2 * 4 = -8 and the scaled
	// Of[1][3] is -24.
	cStdMatrix O = V.outer(B);
	cStdMatrix Of = V.outer(B, 3.0);
	ASSERT_EQ(O.row(), 3u);
	ASSERT_EQ(O.col(), 4u);
	for (int i = 0; i < 3; i++)
		for (int j = 0; j < 4; j++) {
			EXPECT_EQ(O.getRowArray()[i][j], V.get()[i] * B.get()[j]);
			// The factor may be multiplied in at another point than in the expression here, so a
			// few units in the last place are allowed, while the unscaled product must match
			// exactly.
			EXPECT_DOUBLE_EQ(Of.getRowArray()[i][j], V.get()[i] * B.get()[j] * 3.0);
		}
	// The result is symmetric, and the loops read just its lower triangle, where j <= i.
	cSymMatrix S  = V.outerSelf();
	cSymMatrix Sf = V.outerSelf(-2.0);
	ASSERT_EQ(S.row(), 3u);
	for (int i = 0; i < 3; i++)
		for (int j = 0; j <= i; j++) {
			EXPECT_EQ(S.getRowArray()[i][j], V.get()[i] * V.get()[j]);
			EXPECT_DOUBLE_EQ(Sf.getRowArray()[i][j], V.get()[i] * V.get()[j] * -2.0);
		}
}

// ---------------------------------------------------------------------------
// Element-by-element arithmetic against the plain definitions
// ---------------------------------------------------------------------------

struct ElemCase {
	// A row pairs a vector operation with the scalar formula that must hold for each element.
	// S_name labels the failures.
	const char*                                                S_name;
	std::function<cVector(const cVector&, const cVector&)>     H_op; // a, b (b > 0)
	std::function<double(double, double)>                      H_def;
};

// Having static storage, this can be used by the lambdas in the table without being captured. The
// value has no exact binary form, so an implementation that rounds differently becomes visible.
double R_X = 1.7;

// The in-place rows fill t by assignment, which copies the elements, so the operand a is still
// intact when the scalar formula reads it afterwards. Division of a new vector by a constant is
// absent because it does not equal a / x bit for bit; it has its own test below.
std::vector<ElemCase> elemCases() {
	return {
	    {"operator+ c", [](auto& a, auto&) { return a + R_X; }, [](double a, double) { return a + R_X; }},
	    {"operator+ v", [](auto& a, auto& b) { return a + b; }, [](double a, double b) { return a + b; }},
	    {"operator- c", [](auto& a, auto&) { return a - R_X; }, [](double a, double) { return a - R_X; }},
	    {"operator- v", [](auto& a, auto& b) { return a - b; }, [](double a, double b) { return a - b; }},
	    {"operator* c", [](auto& a, auto&) { return a * R_X; }, [](double a, double) { return R_X * a; }},
	    {"operator* v", [](auto& a, auto& b) { return a * b; }, [](double a, double b) { return a * b; }},
	    {"operator/ v", [](auto& a, auto& b) { return a / b; }, [](double a, double b) { return a / b; }},
	    {"square", [](auto& a, auto&) { return a.square(); }, [](double a, double) { return a * a; }},
	    {"cube", [](auto& a, auto&) { return a.cube(); }, [](double a, double) { return a * a * a; }},
	    {"sqrt of b", [](auto&, auto& b) { return b.sqrt(); }, [](double, double b) { return std::sqrt(b); }},
	    {"sqrt of a", [](auto& a, auto&) { return a.sqrt(); }, [](double a, double) { return std::sqrt(a); }},
	    {"p1p", [](auto& a, auto&) { return a.p1p(); }, [](double a, double) { return a * (1 - a); }},
	    {"p1pSq", [](auto& a, auto&) { return a.p1pSq(); },
	     [](double a, double) { return (a * (1 - a)) * (a * (1 - a)); }},
	    // In place, applied to a copy.
	    {"+= c", [](auto& a, auto&) { cVector t; t = a; t += R_X; return t; }, [](double a, double) { return a + R_X; }},
	    {"+= unsigned", [](auto& a, auto&) { cVector t; t = a; t += 3u; return t; },
	     [](double a, double) { return a + 3.0; }},
	    {"+= v", [](auto& a, auto& b) { cVector t; t = a; t += b; return t; }, [](double a, double b) { return a + b; }},
	    {"-= c", [](auto& a, auto&) { cVector t; t = a; t -= R_X; return t; }, [](double a, double) { return a - R_X; }},
	    {"-= v", [](auto& a, auto& b) { cVector t; t = a; t -= b; return t; }, [](double a, double b) { return a - b; }},
	    {"*= c", [](auto& a, auto&) { cVector t; t = a; t *= R_X; return t; }, [](double a, double) { return a * R_X; }},
	    {"*= v", [](auto& a, auto& b) { cVector t; t = a; t *= b; return t; }, [](double a, double b) { return a * b; }},
	    {"/= c", [](auto& a, auto&) { cVector t; t = a; t /= R_X; return t; }, [](double a, double) { return a / R_X; }},
	    {"/= v", [](auto& a, auto& b) { cVector t; t = a; t /= b; return t; }, [](double a, double b) { return a / b; }},
	    {"subFrom v", [](auto& a, auto& b) { cVector t; t = a; t.subFrom(b); return t; },
	     [](double a, double b) { return b - a; }},
	    {"subFrom c", [](auto& a, auto&) { cVector t; t = a; t.subFrom(R_X); return t; },
	     [](double a, double) { return R_X - a; }},
	    {"subFrom NaN", [](auto& a, auto&) { cVector t; t = a; t.subFrom(NaN); return t; },
	     [](double a, double) { return -a; }},
	    {"sqrtAbs", [](auto& a, auto&) { cVector t; t = a; t.sqrtAbs(); return t; },
	     [](double a, double) { return std::sqrt(std::fabs(a)); }},
	    {"inv", [](auto& a, auto&) { cVector t; t = a; t.inv(); return t; }, [](double a, double) { return 1.0 / a; }},
	    {"mul", [](auto& a, auto&) { cVector t(a.size()); a.mul(R_X, t); return t; },
	     [](double a, double) { return R_X * a; }},
	    {"sub", [](auto& a, auto& b) { cVector t(a.size()); cVector& r = a.sub(b, t); EXPECT_EQ(&r, &t); return t; },
	     [](double a, double b) { return a - b; }},
	};
}

TEST(VectorArith, ElementsEqualPlainDefinitionAtEverySize) {
	for (uint32_t n : Na_sizes) {
		cVector a = randVector(n, 100 + n), b = randVector(n, 200 + n);
		// The second operand is at least 0.25, so dividing by it and taking its root are well
		// defined. The first keeps its signs, so its root also covers NaN.
		for (uint32_t i = 0; i < n; i++) b.get()[i] = std::fabs(b.get()[i]) + 0.25;
		// The guard is needed because the size 0 vector has no element to write to.
		if (n) a.get()[0] = 0.0; // 1/0 and the division rules of IEEE
		for (const ElemCase& X : elemCases()) {
			cVector R = X.H_op(a, b);
			ASSERT_EQ(R.size(), n) << X.S_name;
			for (uint32_t i = 0; i < n; i++)
				EXPECT_TRUE(sameValue(R.get()[i], X.H_def(a.get()[i], b.get()[i])))
				    << X.S_name << " n=" << n << " i=" << i << " got " << R.get()[i];
		}
	}
}

TEST(VectorArith, OperandsAreUnchangedByNewVectorOperators) {
	cVector a = randVector(5, 1), b = randVector(5, 2);
	cVector A, B;
	// This must be assignment and not copy construction. A vector constructed from a would take
	// over its very array, and the loop below would compare that array with itself.
	A = a, B = b;
	cVector r1 = a + b, r2 = a - b, r3 = a * b, r4 = a / b, r5 = a / 3.0, r6 = a.square(), r7 = a.krnk(b);
	for (uint32_t i = 0; i < 5; i++) {
		EXPECT_EQ(a.get()[i], A.get()[i]);
		EXPECT_EQ(b.get()[i], B.get()[i]);
	}
}

TEST(VectorArith, DivisionByConstantUsesReciprocalOnPairs) {
	// Pairs are multiplied by 1/x, the odd last element divided by x.
	for (uint32_t n : {1u, 2u, 3u, 5u, 8u}) {
		cVector a = randVector(n, 40 + n);
		double  x = 3.0;
		cVector r = a / x;
		// Clearing the lowest bit rounds down to an even number: 5 becomes 4 and 1 becomes 0, so a
		// single element is just divided.
		uint32_t e = n & ~1u;
		for (uint32_t i = 0; i < n; i++) {
			// The reciprocal of 3 is itself rounded, so the two forms can differ in the last bit.
			// Replacing one by the other in the operator would change results, and this test would
			// notice.
			double R_want = i < e ? a.get()[i] * (1.0 / x) : a.get()[i] / x;
			EXPECT_TRUE(sameBits(r.get()[i], R_want)) << "n=" << n << " i=" << i;
		}
	}
}

TEST(VectorArith, Kronecker) {
	cVector a = fromList({1, 2, 3}), b = fromList({-1, 0.5});
	// Element i * 2 + j of the result is a[i] * b[j], so the last one, at index 5, is 3 * 0.5 =
	// 1.5.
	cVector k = a.krnk(b);
	ASSERT_EQ(k.size(), 6u);
	for (uint32_t i = 0; i < 3; i++)
		for (uint32_t j = 0; j < 2; j++) EXPECT_EQ(k.get()[i * 2 + j], a.get()[i] * b.get()[j]);
	// With an empty right operand the size is 3 * 0 = 0, which is a valid result and not an error.
	EXPECT_EQ(a.krnk(cVector()).size(), 0u);
}

TEST(VectorArith, SizeChecksHaltWithTheirLabels) {
	cVector a(3), b(4);
	struct Case {
		const char*           S_re;
		std::function<void()> H_call;
	};
	// In the messages the source is the left operand, of size 3, and the target is the other one.
	// The two sub rows check the operand and the output vector separately.
	std::vector<Case> Xa_case = {
	    {"Dimension error on \\[Vector addition\\], source wants \\[3\\] but target have \\[4\\]", [&] { a += b; }},
	    {"Dimension error on \\[Vector addition\\]", [&] { cVector r = a + b; }},
	    {"Dimension error on \\[Vector subtraction\\]", [&] { a -= b; }},
	    {"Dimension error on \\[Vector subtraction\\]", [&] { cVector r = a - b; }},
	    {"Dimension error on \\[Vector multiplication\\]", [&] { a *= b; }},
	    {"Dimension error on \\[Vector multiplication\\]", [&] { cVector r = a * b; }},
	    {"Dimension error on \\[Vector division\\]", [&] { a /= b; }},
	    {"Dimension error on \\[Vector division\\]", [&] { cVector r = a / b; }},
	    {"Dimension error on \\[Vector-scalar multiplication\\]", [&] { a.mul(2.0, b); }},
	    {"Dimension error on \\[Vector subtraction\\]", [&] { cVector o(3); a.sub(b, o); }},
	    {"Dimension error on \\[Vector subtraction\\]", [&] { cVector o(4); a.sub(a, o); }},
	    {"Invalid dimension match, source wants \\[3\\] but target have \\[4\\]", [&] { a.subFrom(b); }},
	    {"Dimension error on \\[vector-vector sum\\]", [&] { a.sum(b); }},
	    {"Dimension error on \\[vector-vector sum\\], source wants \\[3\\] but target have \\[2\\]",
	     [&] { a.sum(b.get(), 2); }},
	    {"Invalid dimension match, source wants \\[3\\] but target have \\[4\\]", [&] { a.wMean(b.get(), 4); }},
	};
	// Each call runs in its own child process, so a statement such as a += b cannot affect the
	// rows after it.
	for (const Case& X : Xa_case) EXPECT_EXIT(X.H_call(), ::testing::ExitedWithCode(1), X.S_re) << X.S_re;
}

// ---------------------------------------------------------------------------
// Reductions
// ---------------------------------------------------------------------------

TEST(VectorReduce, EqualPlainDefinitionsAtEverySize) {
	for (uint32_t n : Na_sizes) {
		cVector a = randVector(n, 300 + n), b = randVector(n, 400 + n), c = randVector(n, 500 + n);
		const double *x = a.get(), *y = b.get(), *z = c.get();
		// The reference sums use long double, so their own rounding stays small beside the
		// tolerance where that type is wider than double. S and the names starting with S hold
		// results, the ones starting with A hold the sums of magnitudes for expectClose.
		long double S = 0, SS = 0, SA = 0, Sab = 0, Sabc = 0, Sw = 0, Sd = 0, Sad = 0, Saad = 0, Sw2 = 0;
		long double A = 0, AA = 0, Aab = 0, Aabc = 0, Aw = 0, Ad = 0;
		for (uint32_t i = 0; i < n; i++) {
			S += x[i], A += std::fabs(x[i]);
			SS += (long double)x[i] * x[i], AA += (long double)x[i] * x[i];
			SA += std::fabs(x[i]);
			Sab += (long double)x[i] * y[i], Aab += std::fabs((long double)x[i] * y[i]);
			Sabc += (long double)x[i] * y[i] * z[i], Aabc += std::fabs((long double)x[i] * y[i] * z[i]);
			Sw += (long double)x[i] * x[i] * z[i], Aw += std::fabs((long double)x[i] * x[i] * z[i]);
			// The magnitude of a difference is taken as |x| + |y|, because x - y may cancel almost
			// completely. The same bound covers both absolute difference sums.
			Sd += (long double)x[i] - y[i], Ad += std::fabs(x[i]) + std::fabs(y[i]);
			Sad += std::fabs((long double)x[i] - y[i]);
			Saad += std::fabs(std::fabs((long double)x[i]) - std::fabs(y[i]));
			Sw2 += z[i];
		}
		std::string S_n = " n=" + std::to_string(n);
		double      R_ss;
		// The optional pointer receives the sum of squares from the same call. R_ss is reused
		// below, so each check of it has to follow directly after the call that fills it.
		expectClose(a.sum(&R_ss), S, A, n, "sum" + S_n);
		expectClose(R_ss, SS, AA, n, "sum sumSq" + S_n);
		expectClose(a.sumSquares(), SS, AA, n, "sumSquares" + S_n);
		expectClose(a.sumAbs(&R_ss), SA, SA, n, "sumAbs" + S_n);
		expectClose(R_ss, SS, AA, n, "sumAbs sumSq" + S_n);
		expectClose(a.sum(b), Sab, Aab, n, "sum(v)" + S_n);
		expectClose(a.sum(b.get(), n), Sab, Aab, n, "sum(p, m)" + S_n);
		expectClose(a.sum3(b.get(), c.get(), n), Sabc, Aabc, n, "sum3" + S_n);
		expectClose(a.weightedSumSquares(c.get(), n), Sw, Aw, n, "weightedSumSquares" + S_n);
		expectClose(a.diffSum(b), Sd, Ad, n, "diffSum" + S_n);
		expectClose(a.absDiffSum(b), Sad, Ad, n, "absDiffSum" + S_n);
		expectClose(a.absAbsDiffSum(b), Saad, Ad, n, "absAbsDiffSum" + S_n);
		// The mean of an empty vector is NaN, which expectClose would report as a failure, so that
		// case is left to the EmptyVector test.
		if (n) {
			expectClose(a.mean(), S / n, A / n, n, "mean" + S_n);
			// wMean: sum x_i w_i * m / sum w_i with positive weights.
			cVector w = c;
			// Copy construction handed the array of c over to w, so this loop overwrites the
			// values seen through c and z. The checks that read c must stay above it.
			for (uint32_t i = 0; i < n; i++) w.get()[i] = std::fabs(w.get()[i]) + 1.0;
			long double Sxw = 0, Axw = 0, SwP = 0;
			for (uint32_t i = 0; i < n; i++)
				Sxw += (long double)x[i] * w.get()[i], Axw += std::fabs((long double)x[i] * w.get()[i]), SwP += w.get()[i];
			// Because of the factor n, this differs from the usual weighted mean: x = {1, 3} with
			// weights {1, 3} gives (1 + 9) * 2 / 4 = 5.
			EXPECT_NEAR(a.wMean(w.get(), n), (double)(Sxw * n / SwP), (double)(Axw * n / SwP) * 1e-13) << S_n;
		}
		bool B_neg = false;
		for (uint32_t i = 0; i < n; i++) B_neg |= x[i] < 0;
		EXPECT_EQ(a.hasNegative(), B_neg) << S_n;
	}
}

TEST(VectorReduce, SumFollowsTheTwoLaneOrder) {
	// 1e16 + 1 + (-1e16) + 1 ...: the lane order is visible in the result.
	cVector a = fromList({1e16, 1.0, -1e16, 1.0, 3.0});
	// Adding left to right gives 4, because 1e16 + 1 rounds back to 1e16. Adding positions 0 and 2
	// and positions 1 and 3 separately gives 0 and 2, and the last element makes 5. A change of
	// summation order is thus caught.
	EXPECT_TRUE(sameBits(a.sum(), twoLane({1e16, 1.0, -1e16, 1.0, 3.0})));
}

TEST(VectorReduce, EmptyVector) {
	cVector E;
	EXPECT_EQ(E.sum(), 0.0);
	// Zero divided by a count of zero gives NaN; the mean of nothing does not halt.
	EXPECT_TRUE(std::isnan(E.mean()));
	EXPECT_EQ(E.sumSquares(), 0.0);
	EXPECT_FALSE(E.hasNegative());
	EXPECT_EQ(fromList({0.0, 2.0}).hasNegative(), false);
	EXPECT_EQ(fromList({0.0, -0.5, 2.0}).hasNegative(), true);
}

// ---------------------------------------------------------------------------
// Products with matrices and quadratic forms
// ---------------------------------------------------------------------------

TEST(VectorProduct, DenseAndSymmetricProducts) {
	for (uint32_t n : {1u, 2u, 3u, 5u, 8u}) {
		// The matrix has two more columns than rows, so a product that swaps the two dimensions
		// cannot pass by chance.
		uint32_t   c = n + 2;
		cOwned     Mr = randDense(n, c, 600 + n);
		cStdMatrix M(n, c, _sseMatrix(n, c, Mr.R));
		cOwned     Sr = randSym(n, 700 + n);
		cSymMatrix S(_sseSymMat(n, Sr.R), n);
		cVector    x = randVector(n, 800 + n), y = randVector(c, 900 + n);
		// The reference views give element access by row and column, so the loops below can follow
		// the textbook formulas without using the product code under test.
		cRef       Rm = refDense(Mr.R, n, c), Rs = refSym(Sr.R, n);

		cVector xM = x * M; // x'M, c values
		ASSERT_EQ(xM.size(), c);
		cVector Mty = y.Mt(M); // M y, n values
		ASSERT_EQ(Mty.size(), n);
		cVector xS = x * S;
		ASSERT_EQ(xS.size(), n);
		for (uint32_t j = 0; j < c; j++) {
			long double s = 0, a = 0;
			for (uint32_t i = 0; i < n; i++) s += x.get()[i] * Rm.V(i, j), a += std::fabs(x.get()[i] * Rm.V(i, j));
			expectClose(xM.get()[j], s, a, n, "x'M");
		}
		for (uint32_t i = 0; i < n; i++) {
			long double s = 0, a = 0;
			for (uint32_t j = 0; j < c; j++) s += Rm.V(i, j) * y.get()[j], a += std::fabs(Rm.V(i, j) * y.get()[j]);
			expectClose(Mty.get()[i], s, a, c, "My");
			s = a = 0;
			// The sum runs over column i of the symmetric matrix, matching the row vector times
			// matrix form of the operator.
			for (uint32_t k = 0; k < n; k++) s += x.get()[k] * Rs.V(k, i), a += std::fabs(x.get()[k] * Rs.V(k, i));
			expectClose(xS.get()[i], s, a, n, "x'S");
		}
		// Forms.
		cOwned     Qr = randDense(n, n, 1000 + n);
		cStdMatrix Q(n, n, _sseMatrix(n, n, Qr.R));
		cVector    z  = randVector(n, 1100 + n);
		long double q = 0, qa = 0, b = 0, ba = 0, sq = 0, sqa = 0, sb = 0, sba = 0;
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j < n; j++) {
				// Widening the factors first makes the triple products run in long double, so the
				// references carry less rounding error than the results under test.
				long double xi = x.get()[i], xj = x.get()[j], zj = z.get()[j];
				q += xi * Qr.R[i][j] * xj, qa += std::fabs(xi * Qr.R[i][j] * xj);
				b += xi * Qr.R[i][j] * zj, ba += std::fabs(xi * Qr.R[i][j] * zj);
				sq += xi * Rs.V(i, j) * xj, sqa += std::fabs(xi * Rs.V(i, j) * xj);
				sb += xi * Rs.V(i, j) * zj, sba += std::fabs(xi * Rs.V(i, j) * zj);
			}
		// A form nests two summations of n terms, one within each row and one over the rows, so
		// the bound is given 2 * n terms.
		expectClose(x.qf(Q), q, qa, 2 * n, "x'Qx");
		expectClose(x.qf(Q, z), b, ba, 2 * n, "x'Qz");
		// The overload on raw rows has no matrix object to ask for its dimension and is given n
		// explicitly.
		expectClose(x.qf(Qr.R, n), q, qa, 2 * n, "x'Qx raw");
		expectClose(x.qf(Qr.R, n, z.get()), b, ba, 2 * n, "x'Qz raw");
		expectClose(x.qf(S), sq, sqa, 2 * n, "x'Sx");
		expectClose(x.qf(S, z), sb, sba, 2 * n, "x'Sz");
	}
}

TEST(VectorProduct, ProductResultOwnsAlignedStorage) {
	cStdMatrix M(3, 5, 2.0);
	cVector    x(1.0, 3);
	cVector    r = x * M;
	EXPECT_TRUE(r.isOwner());
	EXPECT_EQ((uintptr_t)r.get() % 16, 0u);
	// Each of the 5 columns sums three products 1 * 2 to 6, which makes 30.
	EXPECT_EQ(r.sum(), 30.0);
}

TEST(VectorProduct, SizeChecksHalt) {
	// M has the right number of rows for x3 but 4 columns, and R the right number of rows for x4
	// but 3 columns. Forms with them show that the columns are checked as well as the rows.
	cStdMatrix M(3, 4), Q(3, 3), R(4, 3);
	cSymMatrix S(3);
	cVector    x2(2), x3(3), x4(4);
	EXPECT_EXIT(x2 * M, ::testing::ExitedWithCode(1), "Can't do matrix multiplication");
	EXPECT_EXIT(x2 * S, ::testing::ExitedWithCode(1), "Dimension error on \\[Vector-matrix multiplication\\], source wants \\[2\\] but target have \\[3\\]");
	// Mt multiplies by the vector from the right, so the length must match the 4 columns of M and
	// not its 3 rows.
	EXPECT_EXIT(x3.Mt(M), ::testing::ExitedWithCode(1), "Dimension error on \\[Vector-matrix multiplication\\], source wants \\[3\\] but target have \\[4\\]");
	EXPECT_EXIT(x2.qf(Q), ::testing::ExitedWithCode(1), "Dimension error on \\[Quadratic form\\]");
	EXPECT_EXIT(x3.qf(M), ::testing::ExitedWithCode(1), "Dimension error on \\[Quadratic form\\], source wants \\[3\\] but target have \\[4\\]");
	EXPECT_EXIT(x4.qf(R), ::testing::ExitedWithCode(1), "Dimension error on \\[Quadratic form\\]");
	EXPECT_EXIT(x3.qf(Q, x2), ::testing::ExitedWithCode(1), "Dimension error on \\[Quadratic form\\]");
	EXPECT_EXIT(x2.qf(S), ::testing::ExitedWithCode(1), "Dimension error on \\[Quadratic form\\]");
	EXPECT_EXIT(x3.qf(S, x4), ::testing::ExitedWithCode(1), "Dimension error on \\[Quadratic form\\]");
	EXPECT_EXIT(x2.qf(Q.getRowArray(), 3), ::testing::ExitedWithCode(1), "Dimension error on \\[Quadratic form\\]");
}

// ---------------------------------------------------------------------------
// Masked sums and forms
// ---------------------------------------------------------------------------

TEST(VectorMasked, vvEqualsSumOverKeptElements) {
	for (uint32_t n : {1u, 2u, 3u, 5u, 8u, 9u}) {
		cVector a = randVector(n, 1200 + n), b = randVector(n, 1300 + n);
		cVector Sel(n);
		// Drops positions 1, 4 and 7, so the pairs (0, 1), (2, 3) and (4, 5) cover a dropped
		// second, a fully kept and a dropped first element.
		for (uint32_t i = 0; i < n; i++) Sel.get()[i] = (i % 3 != 1) ? 1.0 : 0.0;
		Sel.get()[n - 1] = 1.0; // the odd last element is kept
		cMaskVector m(Sel, 1);
		long double s = 0, sa = 0, q = 0;
		for (uint32_t i = 0; i < n; i++)
			if (Sel.get()[i] != 0) s += (long double)a.get()[i] * b.get()[i], sa += std::fabs(a.get()[i] * b.get()[i]),
			                           q += (long double)a.get()[i] * a.get()[i];
		expectClose(m.vv(a, b), s, sa, n, "vv n=" + std::to_string(n));
		// Squares are not negative, so the sum serves as its own magnitude.
		expectClose(m.vv(a), q, q, n, "vv self n=" + std::to_string(n));
		// The last element is now dropped and a second mask is built from the changed selector, so
		// both outcomes for the tail are tested at each size.
		Sel.get()[n - 1] = 0.0;
		cMaskVector m0(Sel, 1);
		// Taking the last product out of the earlier sum gives the new reference. For n = 1
		// nothing remains and the result must be 0. The older magnitude sa is still a valid upper
		// bound.
		long double s0 = s - (long double)a.get()[n - 1] * b.get()[n - 1];
		expectClose(m0.vv(a, b), s0, sa, n, "vv last dropped n=" + std::to_string(n));
	}
}

TEST(VectorMasked, vvWithWiderTargets) {
	// Mask of 3 over targets of 6: mask element j covers targets 2j, 2j+1.
	cMaskVector m(fromList({1, 0, 1}), 1);
	cVector     a = fromList({1, 2, 3, 4, 5, 6}), b = fromList({10, 20, 30, 40, 50, 60});
	// Mask element 1 is off, which drops targets 2 and 3. What remains is 10 + 40 + 250 + 360 =
	// 660.
	EXPECT_EQ(m.vv(a, b), 1 * 10 + 2 * 20 + 5 * 50 + 6 * 60);
	EXPECT_EQ(m.vv(a), 1 + 4 + 25 + 36);
	// Seven is not a multiple of 3, so the mask cannot be spread evenly over the target.
	cVector a7(7), b7(7);
	EXPECT_EXIT(m.vv(a7, b7), ::testing::ExitedWithCode(1),
	            "SYSERR : Source mask size\\[3\\] must equal to target vector\\[7\\] or its exact multiply!");
	EXPECT_EXIT(m.vv(a, b7), ::testing::ExitedWithCode(1), "Source mask size\\[3\\] must equal to target vector");
	cMaskVector E;
	EXPECT_EXIT(E.vv(a, b), ::testing::ExitedWithCode(1), "Source mask size\\[0\\] must equal to target vector\\[6\\]");
}

TEST(VectorMasked, MaskedFormsEqualFormsOverTheKeptElements) {
	for (uint32_t n : {1u, 2u, 3u, 6u, 7u}) {
		cOwned     Sr = randSym(n, 1400 + n);
		cSymMatrix S(_sseSymMat(n, Sr.R), n);
		cVector    y = randVector(n, 1500 + n), z = randVector(n, 1600 + n);
		cVector    Sel(n);
		for (uint32_t i = 0; i < n; i++) Sel.get()[i] = (i % 2 == 0) ? 1.0 : 0.0;
		cMaskVector m(Sel, 1);
		cRef        Rs = refSym(Sr.R, n);
		long double q = 0, qa = 0, b = 0, ba = 0;
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j < n; j++) {
				// A matrix element counts just when both its row and its column are kept. For n =
				// 3 positions 0 and 2 remain, so the form runs over a 2 by 2 submatrix.
				if (Sel.get()[i] == 0 || Sel.get()[j] == 0) continue;
				q += y.get()[i] * Rs.V(i, j) * y.get()[j], qa += std::fabs(y.get()[i] * Rs.V(i, j) * y.get()[j]);
				b += y.get()[i] * Rs.V(i, j) * z.get()[j], ba += std::fabs(y.get()[i] * Rs.V(i, j) * z.get()[j]);
			}
		expectClose(m.qf(y, S), q, qa, 2 * n, "masked y'Sy n=" + std::to_string(n));
		expectClose(m.qf(y, S, z), b, ba, 2 * n, "masked y'Sz n=" + std::to_string(n));
	}
	cSymMatrix  S(3);
	cMaskVector m(3, true);
	cVector     y2(2), y3(3);
	// The first call has a left vector that is too short, the second a right one, so both operands
	// are checked.
	EXPECT_EXIT(m.qf(y2, S), ::testing::ExitedWithCode(1), "ERR");
	EXPECT_EXIT(m.qf(y3, S, y2), ::testing::ExitedWithCode(1), "ERR");
}

// ---------------------------------------------------------------------------
// Vectors without an array
// ---------------------------------------------------------------------------

TEST(VectorNoArray, UnitVectorSeenAsPlainVectorIsRefused) {
	cUnitVector* Xp_unit = new cUnitVector(3);
	// Copying through the base class takes over the size and the null array pointer. The unit
	// vector is deleted right after, so the checks below show that V stands on its own.
	cVector      V(*Xp_unit); // a plain vector: size 3, no array
	delete Xp_unit;
	EXPECT_EQ(V.size(), 3u);
	EXPECT_EQ(V.get(), nullptr);
	cVector    b(3);
	cStdMatrix M(3, 3);
	cSymMatrix S(3);
	const char* S_re = "SYSERR : A pointer of data for \\[vector elements\\] should exists, but NULL given";
	// The vector without an array appears as left operand, right operand, matrix operand,
	// assignment source and mask selector. Each of these paths must check the pointer before it
	// reads elements.
	std::vector<std::function<void()>> Xa_call = {
	    [&] { V.sum(); },          [&] { V.mean(); },       [&] { cVector r = V + 1.0; },
	    [&] { cVector r = V * b; }, [&] { b += V; },         [&] { b.sum(V); },
	    [&] { cVector r = V * M; }, [&] { V.qf(S); },        [&] { b.qf(S, V); },
	    [&] { cVector r = M * V; }, [&] { cVector r = S * V; }, [&] { cVector r; r = V; },
	    [&] { cMaskVector m(V, 1); }, [&] { cVector r = V.clone(); }, [&] { V.exportAsMatrix("x"); },
	};
	// The pattern is the same for all calls, so the index is printed to tell which one failed.
	for (size_t i = 0; i < Xa_call.size(); i++) EXPECT_EXIT(Xa_call[i](), ::testing::ExitedWithCode(1), S_re) << i;
}

} // namespace

}  // namespace TESSIR_TEST_FILE
