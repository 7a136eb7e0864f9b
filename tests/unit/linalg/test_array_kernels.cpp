// Array kernels: element formulas, the two-lane reduction order, factors,
// in-place forms, fills and the arrays they make.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "test_kernel_util.h"
#include "linalg/vector_kernels.h"

namespace TESSIR_TEST_FILE {

using namespace latest;

namespace {

// Passed as a factor, this value means that no factor is applied; it is not multiplied into the
// result.
const double NaN = std::numeric_limits<double>::quiet_NaN();
// The sizes cover the empty array, a lone element, even counts made of whole pairs and odd counts
// that leave one element over.
const std::vector<uint32_t> Na_sizes = {0, 1, 2, 3, 4, 5, 8, 9, 31, 100};

// Any two NaNs count as equal here, because the sign and payload bits of a NaN, such as the one
// from the square root of a negative number, are not part of the formula under test.
bool sameValue(double a, double b) { return sameBits(a, b) || (std::isnan(a) && std::isnan(b)); }

// Inputs of the element tests: a random, b strictly positive (for the square
// roots and divisions), output with sentinels past the end.
struct Inputs {
	// Each array has two cells more than the n the kernel is told about. In out, those two cells
	// show writes past the end.
	cOwnedVec a, b, out;
	uint32_t  n;
	// The initialisers use the parameter N because members are built in declaration order, and n,
	// declared last, has no value yet when the arrays are made. Seeds that depend on N give each
	// size its own data, and the different offsets keep a and b apart.
	explicit Inputs(uint32_t N) : a(randVec(N + 2, 11 + N)), b(randVec(N + 2, 97 + N)), out(_sseVector(N + 2)), n(N) {
		// After this b is at least 0.5, so divisions by b and roots of b stay finite. The sentinel
		// fills all of out, so a cell below n that the kernel skipped would still hold -12345 and
		// fail the comparison too.
		for (uint32_t i = 0; i < N + 2; i++) b[i] = std::fabs(b[i]) + 0.5, out[i] = -12345.0;
	}
};

// Pairs a kernel call with the scalar formula for one cell. Kernels with a single input ignore the
// second one on both sides.
struct ElemCase {
	const char*                                                           S_name;
	std::function<void(const double*, const double*, double*, uint32_t)> H_kernel;
	// Must round in the same order as the kernel, since results are compared bit for bit: (a + b)
	// * 2.5 and a * 2.5 + b * 2.5 can differ in the last bit.
	std::function<double(double, double)>                                 H_formula;
};

// A constant appears twice in an entry, in the kernel call and in the formula, and both must be
// changed together. With a = 1 and b = 3, "sseAddVec f" must give (1 + 3) * 2.5 = 10. The casts to
// double* are there because those kernels can also write into their input; here they are handed a
// separate output.
std::vector<ElemCase> elemCases() {
	return {
	    {"sseScaleTo", [](auto a, auto, auto o, auto n) { sseScaleTo(a, o, n, 1.7); }, [](double a, double) { return 1.7 * a; }},
	    {"sseAddTo", [](auto a, auto b, auto o, auto n) { sseAddTo(a, b, o, n); }, [](double a, double b) { return a + b; }},
	    {"sseSubTo", [](auto a, auto b, auto o, auto n) { sseSubTo(a, b, o, n); }, [](double a, double b) { return a - b; }},
	    {"sseMulTo", [](auto a, auto b, auto o, auto n) { sseMulTo(a, b, o, n); }, [](double a, double b) { return a * b; }},
	    {"sseAddVec", [](auto a, auto b, auto o, auto n) { sseAddVec(a, b, o, n); }, [](double a, double b) { return a + b; }},
	    {"sseAddVec f", [](auto a, auto b, auto o, auto n) { sseAddVec(a, b, o, n, 2.5); },
	     [](double a, double b) { return (a + b) * 2.5; }},
	    {"sseSubVec f", [](auto a, auto b, auto o, auto n) { sseSubVec(a, b, o, n, -0.3); },
	     [](double a, double b) { return (a - b) * -0.3; }},
	    {"sseMulVec f", [](auto a, auto b, auto o, auto n) { sseMulVec(a, b, o, n, 3.0); },
	     [](double a, double b) { return a * b * 3.0; }},
	    {"sseDivVec", [](auto a, auto b, auto o, auto n) { sseDivVec(a, b, o, n); }, [](double a, double b) { return a / b; }},
	    {"sseDivVec f", [](auto a, auto b, auto o, auto n) { sseDivVec(a, b, o, n, 0.7); },
	     [](double a, double b) { return (a / b) * 0.7; }},
	    {"sseAbsAddVec f", [](auto a, auto b, auto o, auto n) { sseAbsAddVec(a, b, o, n, 1.5); },
	     [](double a, double b) { return (std::fabs(a) + b) * 1.5; }},
	    {"sseAbsDivVec", [](auto a, auto b, auto o, auto n) { sseAbsDivVec(a, b, o, n); },
	     [](double a, double b) { return std::fabs(a) / b; }},
	    {"sseSubScaledVec", [](auto a, auto b, auto o, auto n) { sseSubScaledVec(a, b, o, n, 0.3); },
	     [](double a, double b) { return a - 0.3 * b; }},
	    {"sseMulSqrtVec", [](auto a, auto b, auto o, auto n) { sseMulSqrtVec(a, b, o, n); },
	     [](double a, double b) { return a * std::sqrt(b); }},
	    {"sseAddScalar", [](auto a, auto, auto o, auto n) { sseAddScalar(a, 0.25, o, n); },
	     [](double a, double) { return a + 0.25; }},
	    {"sseCenterScale", [](auto a, auto, auto o, auto n) { sseCenterScale(a, 0.1, o, n, 3.0); },
	     [](double a, double) { return (a - 0.1) * 3.0; }},
	    {"sseCenterScale none", [](auto a, auto, auto o, auto n) { sseCenterScale(a, 0.1, o, n); },
	     [](double a, double) { return a - 0.1; }},
	    {"sseAffine", [](auto a, auto, auto o, auto n) { sseAffine(a, 2.0, o, n, 0.5); },
	     [](double a, double) { return 2.0 * a + 0.5; }},
	    {"sseAffine none", [](auto a, auto, auto o, auto n) { sseAffine(a, 2.0, o, n); },
	     [](double a, double) { return 2.0 * a; }},
	    {"sseScaleSS", [](auto a, auto, auto o, auto n) { sseScaleSS(a, -1.1, o, n); },
	     [](double a, double) { return -1.1 * a; }},
	    {"sseSquare f", [](auto a, auto, auto o, auto n) { sseSquare(a, n, o, 0.5); },
	     [](double a, double) { return a * a * 0.5; }},
	    {"sseCube", [](auto a, auto, auto o, auto n) { sseCube(a, n, o); }, [](double a, double) { return a * a * a; }},
	    {"sseP1p", [](auto a, auto, auto o, auto n) { sseP1p(a, n, o); }, [](double a, double) { return a * (1 - a); }},
	    {"sseP1p squared", [](auto a, auto, auto o, auto n) { sseP1p(a, n, o, true); },
	     [](double a, double) { return a * (1 - a) * (a * (1 - a)); }},
	    {"sseSqrt", [](auto a, auto, auto o, auto n) { sseSqrt((double*)a, n, o); },
	     [](double a, double) { return std::sqrt(a); }},
	    {"sseSqrtAbs", [](auto a, auto, auto o, auto n) { sseSqrtAbs((double*)a, n, o); },
	     [](double a, double) { return std::sqrt(std::fabs(a)); }},
	    {"sseRecip", [](auto a, auto, auto o, auto n) { sseRecip((double*)a, n, o); },
	     [](double a, double) { return 1.0 / a; }},
	    {"sseSubV", [](auto a, auto b, auto o, auto n) { sseSubV(n, (double*)a, b, o); },
	     [](double a, double b) { return a - b; }},
	    {"sseSubC", [](auto a, auto, auto o, auto n) { sseSubC(n, (double*)a, 0.75, o); },
	     [](double a, double) { return a - 0.75; }},
	    {"sseMulV", [](auto a, auto b, auto o, auto n) { sseMulV(n, (double*)a, b, o); },
	     [](double a, double b) { return a * b; }},
	    {"sseMulC", [](auto a, auto, auto o, auto n) { sseMulC(n, (double*)a, -2.0, o); },
	     [](double a, double) { return -2.0 * a; }},
	    {"sseDivV", [](auto a, auto b, auto o, auto n) { sseDivV(n, (double*)a, b, o); },
	     [](double a, double b) { return a / b; }},
	};
}

} // namespace

TEST(LaArrayKernels, ElementFormulasOverSizes) {
	// The temporary vector lives until the loop ends, so the reference to its element stays valid.
	for (const ElemCase& X_case : elemCases())
		for (uint32_t n : Na_sizes) {
			SCOPED_TRACE(std::string(X_case.S_name) + " n=" + std::to_string(n));
			Inputs X(n);
			// The formula below reads a and b after this call, so a kernel that altered its inputs
			// would normally fail the comparison as well.
			X_case.H_kernel(X.a.P, X.b.P, X.out.P, n);
			for (uint32_t i = 0; i < n; i++)
				ASSERT_TRUE(sameValue(X.out[i], X_case.H_formula(X.a[i], X.b[i]))) << "cell " << i;
			// Nothing past the count is written.
			EXPECT_EQ(X.out[n], -12345.0);
			// A two-lane store can overrun by one or two cells. With n = 3, a pair stored from
			// cell 2 would spoil only cell 3, while with n = 4 an extra pair would spoil cells 4
			// and 5.
			EXPECT_EQ(X.out[n + 1], -12345.0);
		}
}

TEST(LaArrayKernels, InPlaceFormsEqualOutputForms) {
	// Nine elements make four pairs and one left over, so both parts of a kernel run. As a
	// constant, n can be used in the lambdas without being captured.
	const uint32_t n = 9;
	using Kernel     = std::function<void(double*, const double*, double*)>;
	// sseDivC can be checked here although it has no entry in elemCases: its pairs and its tail
	// round differently, but both forms must do so in the same way.
	std::vector<std::pair<const char*, Kernel>> Xa_case = {
	    {"sseSubV", [](double* a, const double* b, double* o) { sseSubV(n, a, b, o); }},
	    {"sseSubC", [](double* a, const double*, double* o) { sseSubC(n, a, 3.0, o); }},
	    {"sseMulV", [](double* a, const double* b, double* o) { sseMulV(n, a, b, o); }},
	    {"sseMulC", [](double* a, const double*, double* o) { sseMulC(n, a, 0.1, o); }},
	    {"sseDivV", [](double* a, const double* b, double* o) { sseDivV(n, a, b, o); }},
	    {"sseDivC", [](double* a, const double*, double* o) { sseDivC(n, a, 7.0, o); }},
	    {"sseSqrt", [](double* a, const double*, double* o) { sseSqrt(a, n, o); }},
	    {"sseSqrtAbs", [](double* a, const double*, double* o) { sseSqrtAbs(a, n, o); }},
	    {"sseRecip", [](double* a, const double*, double* o) { sseRecip(a, n, o); }},
	};
	for (auto& X_case : Xa_case) {
		SCOPED_TRACE(X_case.first);
		Inputs    X(n);
		// The copy must be taken before the kernels run, so that both forms start from the same
		// values.
		cOwnedVec Ra_copy(_sseVector(n, X.a.P));
		X_case.second(X.a.P, X.b.P, X.out.P);
		// A null output makes the kernel write its result over its first argument.
		X_case.second(Ra_copy.P, X.b.P, nullptr);
		for (uint32_t i = 0; i < n; i++) EXPECT_TRUE(sameValue(Ra_copy[i], X.out[i])) << i;
	}
}

// With n = 5, cells 0 to 3 form two pairs and are multiplied by the rounded value of 1/3, which
// rounds twice. Cell 4 is divided directly and rounds once. The last bits can differ, so each part
// has its own expected formula.
TEST(LaArrayKernels, DivCMultipliesPairsByReciprocalAndDividesTheTail) {
	cOwnedVec a = randVec(5, 3), o(_sseVector(5));
	sseDivC(5, a.P, 3.0, o.P);
	for (uint32_t i = 0; i < 4; i++) EXPECT_TRUE(sameBits(o[i], a[i] * (1.0 / 3.0)));
	EXPECT_TRUE(sameBits(o[4], a[4] / 3.0));
	// Division by zero gives IEEE results, no halt.
	sseDivC(5, a.P, 0.0, o.P);
	// A nonzero cell gives an infinity, both as a * (1 / 0) and as a / 0. A zero cell gives NaN
	// either way, so both outcomes are accepted.
	for (uint32_t i = 0; i < 5; i++) EXPECT_TRUE(std::isinf(o[i]) || std::isnan(o[i]));
}

TEST(LaArrayKernels, AxpyWithAndWithoutConstant) {
	for (uint32_t n : Na_sizes) {
		// The kernel updates y in place, so y0 keeps the starting values for the expected result.
		cOwnedVec x = randVec(n, 5), y = randVec(n, 6), y2(_sseVector(n, y.P)), y0(_sseVector(n, y.P));
		sseAxpy(x.P, 1.5, y.P, n, 0.25);
		sseAxpy(x.P, 1.5, y2.P, n);
		for (uint32_t i = 0; i < n; i++) {
			// The sum runs left to right, with the constant added before the old y. For x = 2 and
			// y0 = 4 that is 3 + 0.25 + 4 = 7.25.
			EXPECT_TRUE(sameBits(y[i], 1.5 * x[i] + 0.25 + y0[i]));
			EXPECT_TRUE(sameBits(y2[i], 1.5 * x[i] + y0[i]));
		}
	}
}

TEST(LaArrayKernels, FactorNanMeansNoneAndOneChangesNothing) {
	Inputs X(7);
	cOwnedVec o1(_sseVector(7)), o2(_sseVector(7)), o3(_sseVector(7));
	// Multiplying by NaN would make every cell NaN, so equality with the plain product in o3 shows
	// that the factor was skipped.
	sseMulVec(X.a.P, X.b.P, o1.P, 7, NaN);
	sseMulVec(X.a.P, X.b.P, o2.P, 7, 1.0);
	sseMulTo(X.a.P, X.b.P, o3.P, 7);
	for (uint32_t i = 0; i < 7; i++) {
		EXPECT_TRUE(sameBits(o1[i], o3[i]));
		EXPECT_TRUE(sameBits(o2[i], o3[i]));
	}
	EXPECT_TRUE(sameBits(sseDot(X.a.P, 7, X.b.P, NaN), sseDot(X.a.P, 7, X.b.P)));
	EXPECT_TRUE(sameBits(sseSumAdd(X.a.P, X.b.P, 7, NaN), sseSumAdd(X.a.P, X.b.P, 7, 1.0)));
}

// Every reduction equals the scalar two-lane model bit for bit.
TEST(LaArrayKernels, ReductionsFollowTheTwoLaneOrder) {
	for (uint32_t n : Na_sizes) {
		SCOPED_TRACE("n=" + std::to_string(n));
		cOwnedVec           a = randVec(n, 21 + n), b = randVec(n, 41 + n), c = randVec(n, 61 + n);
		std::vector<double> t(n);
		// Stores the terms in index order and adds them with twoLane. The order matters because
		// floating-point addition is not associative: (1e16 + 1) - 1e16 is 0, but (1e16 - 1e16) +
		// 1 is 1.
		auto                model = [&](std::function<double(uint32_t)> H_term) {
			                 for (uint32_t i = 0; i < n; i++) t[i] = H_term(i);
			                 return twoLane(t);
		};
		// No sum of squares is negative, so the first check of R_sq fails if sseSum leaves it
		// unwritten.
		double R_sq = -1;
		EXPECT_TRUE(sameBits(sseSum(a.P, n, &R_sq), model([&](uint32_t i) { return a[i]; })));
		EXPECT_TRUE(sameBits(R_sq, model([&](uint32_t i) { return a[i] * a[i]; })));
		EXPECT_TRUE(sameBits(sseSumAbs(a.P, n, &R_sq), model([&](uint32_t i) { return std::fabs(a[i]); })));
		EXPECT_TRUE(sameBits(R_sq, model([&](uint32_t i) { return a[i] * a[i]; })));
		// The shift is added before squaring, whereas sseSumDiffScalar below subtracts its scalar.
		EXPECT_TRUE(sameBits(sseSumSqShift(a.P, n, 0.3), model([&](uint32_t i) { return (a[i] + 0.3) * (a[i] + 0.3); })));
		EXPECT_TRUE(sameBits(sseSumSqShift(a.P, n), model([&](uint32_t i) { return a[i] * a[i]; })));
		EXPECT_TRUE(sameBits(sseSumDiffScalar(a.P, 0.2, n), model([&](uint32_t i) { return a[i] - 0.2; })));
		// The final true sums the squared differences instead of the plain ones.
		EXPECT_TRUE(sameBits(sseSumDiffScalar(a.P, 0.2, n, true),
		                     model([&](uint32_t i) { return (a[i] - 0.2) * (a[i] - 0.2); })));
		// The factor multiplies the finished sum once. In sseDot below it goes into each term
		// instead, and the two ways can round differently.
		EXPECT_TRUE(sameBits(sseSumAdd(a.P, b.P, n, 2.0), 2.0 * model([&](uint32_t i) { return a[i] + b[i]; })));
		EXPECT_TRUE(sameBits(sseSumDiff(a.P, b.P, n), model([&](uint32_t i) { return a[i] - b[i]; })));
		EXPECT_TRUE(sameBits(sseSumDiff(a.P, b.P, n, true, 0.5),
		                     0.5 * model([&](uint32_t i) { return (a[i] - b[i]) * (a[i] - b[i]); })));
		EXPECT_TRUE(sameBits(sseDot(a.P, n, b.P), model([&](uint32_t i) { return a[i] * b[i]; })));
		EXPECT_TRUE(sameBits(sseDot(a.P, n, b.P, 3.0), model([&](uint32_t i) { return 3.0 * a[i] * b[i]; })));
		// A null second vector stands for the first one, giving a scaled sum of squares.
		EXPECT_TRUE(sameBits(sseDot(a.P, n, nullptr, 3.0), model([&](uint32_t i) { return 3.0 * a[i] * a[i]; })));
		EXPECT_TRUE(sameBits(sseDot3(a.P, b.P, c.P, n), model([&](uint32_t i) { return a[i] * b[i] * c[i]; })));
		cOwnedVec o(_sseVector(n ? n : 1));
		sseScaleSS(a.P, 1.3, o.P, n, &R_sq);
		// The squares are those of the scaled output, not of the input, so the factor 1.3 enters
		// twice.
		EXPECT_TRUE(sameBits(R_sq, model([&](uint32_t i) { return (1.3 * a[i]) * (1.3 * a[i]); })));
		// Lane products from 1, lanes multiplied, then the odd last element.
		double p0 = 1, p1 = 1, e = n & ~1u;
		// e is n rounded down to an even number. For n = 5 it is 4, so p0 = a[0] * a[2], p1 = a[1]
		// * a[3], and a[4] is multiplied in last.
		for (uint32_t i = 0; i < e; i += 2) p0 *= a[i], p1 *= a[i + 1];
		double R_prod = p0 * p1;
		if (e < n) R_prod *= a[n - 1];
		EXPECT_TRUE(sameBits(sseProd(a.P, n), R_prod));
	}
}

TEST(LaArrayKernels, ReductionsOfEmptyAndSmallArrays) {
	cOwnedVec a(_sseVector(4));
	a[0] = 1, a[1] = 2, a[2] = 3;
	double R_sq = -1;
	// An empty array must still overwrite the -1 in R_sq with 0.
	EXPECT_EQ(sseSum(a.P, 0, &R_sq), 0.0);
	EXPECT_EQ(R_sq, 0.0);
	EXPECT_EQ(sseProd(a.P, 0), 1.0);
	EXPECT_EQ(sseDot(a.P, 0), 0.0);
	EXPECT_EQ(sseSum(a.P, 3), 6.0);
	EXPECT_EQ(sseProd(a.P, 3), 6.0);
	double R_mean = 0;
	// The variance divides by n - 1: the mean is 2 and the squared deviations are 1, 0 and 1, so
	// the result is 2 / 2 = 1.
	EXPECT_EQ(sseVariance(a.P, 3, &R_mean), 1.0);
	EXPECT_EQ(R_mean, 2.0);
	EXPECT_TRUE(std::isnan(sseVariance(a.P, 1)));
	// An empty array has no variance (not 0 from a wrapped n - 1).
	EXPECT_TRUE(std::isnan(sseVariance(a.P, 0, &R_mean)));
	// The mean is written for the empty case too: R_mean held 2 from the call above and must now
	// be NaN.
	EXPECT_TRUE(std::isnan(R_mean));
	// The logarithms are rounded, so this allows a few units in the last place; log 1 + log 2 +
	// log 3 equals log 6 only up to rounding.
	EXPECT_DOUBLE_EQ(sseSumLog(a.P, 3), std::log(6.0));
	// One negative cell separates the variants: sseSumLogAbs and sseSumAbs keep their results,
	// while sseSumLog meets the log of -2 and returns NaN.
	a[1] = -2;
	EXPECT_DOUBLE_EQ(sseSumLogAbs(a.P, 3), std::log(6.0));
	EXPECT_TRUE(std::isnan(sseSumLog(a.P, 3)));
	EXPECT_EQ(sseSumAbs(a.P, 3), 6.0);
}

TEST(LaArrayKernels, FillsTilesAndDiagonals) {
	cOwnedVec a(_sseVector(6));
	// Cell 5 lies just past the five cells filled next and must keep its 42.
	a[5] = 42;
	sseFill(a.P, 5, 2.5);
	for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(a[i], 2.5);
	EXPECT_EQ(a[5], 42.0);
	sseZero(a.P, 3);
	EXPECT_EQ(a[2], 0.0);
	EXPECT_EQ(a[3], 2.5);

	double    Ra_blk[2] = {1, 2};
	// Two cells repeated three times give 1, 2, 1, 2, 1, 2.
	cOwnedVec t(sseTile(Ra_blk, 2, 3));
	for (uint32_t i = 0; i < 6; i++) EXPECT_EQ(t[i], Ra_blk[i % 2]);

	cOwned M = randDense(2, 3, 7);
	// The diagonal of a 2 x 3 matrix has min(2, 3) = 2 cells, so only d[0] and d[1] are read.
	cOwnedVec d(diagOfRect(M.R, 2, 3));
	EXPECT_EQ(d[0], M[0][0]);
	EXPECT_EQ(d[1], M[1][1]);
	cOwned    S = randSym(3, 8);
	cOwnedVec ds(diagOf(S.R, 3));
	for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(ds[i], S[i][i]);

	sseFillRows(M.R, 2, 3, -1.0);
	for (uint32_t i = 0; i < 2; i++)
		for (uint32_t j = 0; j < 3; j++) EXPECT_EQ(M[i][j], -1.0);
}

TEST(LaArrayKernels, OuterProducts) {
	cOwnedVec a = randVec(3, 1), b = randVec(4, 2);
	cOwned    M(outerMatrix(a.P, 3, b.P, 4, 2.0), 3);
	cOwned    Q(outerSelfMatrix(a.P, 3), 3);
	// The result is 3 x 3, so only the first three of b's four cells are used. NaN again means no
	// factor.
	cOwned    P(outerMatrixSq(a.P, 3, b.P, NaN), 3);
	for (uint32_t i = 0; i < 3; i++) {
		for (uint32_t j = 0; j < 4; j++) EXPECT_TRUE(sameBits(M[i][j], 2.0 * a[i] * b[j]));
		for (uint32_t j = 0; j < 3; j++) {
			EXPECT_TRUE(sameBits(Q[i][j], a[i] * a[j]));
			EXPECT_TRUE(sameBits(P[i][j], a[i] * b[j]));
		}
	}
}

TEST(LaArrayKernels, RandomMatricesStayInRange) {
	// A fixed seed makes the draws repeat from run to run with the same C library.
	srand(5);
	cOwned R(randomMatrix(3, 5), 3), B(randomBinaryMatrix(4, 3, 1.0), 4), Z(randomBinaryMatrix(4, 3, -1.0), 4);
	for (uint32_t i = 0; i < 3; i++)
		for (uint32_t j = 0; j < 5; j++) EXPECT_TRUE(R[i][j] >= 0 && R[i][j] < 100.0);
	for (uint32_t i = 0; i < 4; i++)
		for (uint32_t j = 0; j < 3; j++) {
			EXPECT_EQ(B[i][j], 1.0); // p = 1 never falls below (rand() % 1000) / 999
			// p = -1 lies below 0, the smallest value the ratio can take, so no draw can produce a
			// 1.
			EXPECT_EQ(Z[i][j], 0.0);
		}
}

TEST(LaArrayKernels, VectorRepeat) {
	double    Ra_val[2] = {5, 7};
	// The counts {2, 1} expand 5 and 7 to 5, 5, 7. The last argument is the expected total and
	// must equal the sum of the counts, here 3.
	cOwnedVec v(vectorRepeat(Ra_val, {2, 1}, 3));
	EXPECT_EQ(v[0], 5.0);
	EXPECT_EQ(v[1], 5.0);
	EXPECT_EQ(v[2], 7.0);
	// The call ends the process, so EXPECT_EXIT runs it in a child process and checks the exit
	// code and the message there.
	EXPECT_EXIT(vectorRepeat(Ra_val, {2, 1}, 4), ::testing::ExitedWithCode(1),
	            "Repeated size\\[3\\] != expected size\\[4\\]");
	// A total smaller than the sum of the counts, 2 against 3, also exits with code 1 but with a
	// different message.
	EXPECT_EXIT(vectorRepeat(Ra_val, {2, 1}, 2), ::testing::ExitedWithCode(1), "This function have an error");
}

}  // namespace TESSIR_TEST_FILE
