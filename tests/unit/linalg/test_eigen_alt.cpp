// Further eigen solvers: against R's eigen(symmetric = TRUE) and MASS::ginv
// (tests/data/decomp/make_eigen_alt.R), against each other and closed forms;
// pass limits, console lines, and the orders 0 and 1.
#include "test_paths.h"
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dev/buffers.h"
#include "frame/common.h"
#include "linalg/decomp.h"
#include "linalg/eigen_alt.h"
#include "test_console.h"
#include "test_decomp_fixture.h"

namespace TESSIR_TEST_FILE {

using namespace decomp;
using latest::cOwned;
using latest::cOwnedVec;

namespace {

// Row-major table of doubles. When it holds eigenvectors, row k is vector k, whatever layout the
// solver used; vectorsOf does that conversion.
typedef std::vector<std::vector<double>> Dense;

// Serves two purposes: it pre-fills output arrays so that a cell a reduction leaves unwritten
// shows up (NaN compares unequal even to itself), and it is planted in a matrix to keep the QL
// passes from converging.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// --- reference table -----------------------------------------------------------

// Lines "kind n tag idx values..." of eigen_alt.tsv.
class cAltRef {
public:
	// Joins the first four tab-separated fields with "/" to form the key, e.g. "spd/50/vec/3", and
	// stores the remaining fields as numbers. A file that cannot be opened gives an empty map and
	// no error here; the failure shows at the first get.
	cAltRef() {
		std::ifstream X_in(std::string(testDataDir()) + "/decomp/eigen_alt.tsv");
		std::string   S_line;
		while (std::getline(X_in, S_line)) {
			std::stringstream        X_ss(S_line);
			std::vector<std::string> Sa;
			for (std::string S_tok; std::getline(X_ss, S_tok, '\t');) Sa.push_back(S_tok);
			// Skips blank lines and lines with no value after the four key fields, so a stored
			// vector has at least one element.
			if (Sa.size() < 5) continue;
			std::vector<double> Ra;
			for (size_t i = 4; i < Sa.size(); i++) Ra.push_back(strtod(Sa[i].c_str(), nullptr));
			// If a key occurs twice, the later line replaces the earlier one.
			X_map[Sa[0] + "/" + Sa[1] + "/" + Sa[2] + "/" + Sa[3]] = Ra;
		}
	}
	// Looks up one line of the table; n and N_idx go into the key as plain decimals without
	// padding. A missing key records a non-fatal failure and yields an empty vector, so a caller
	// that indexes the result must expect that case.
	const std::vector<double>& get(const std::string& S_kind, uint32_t n, const std::string& S_tag,
	                               uint32_t N_idx = 0) const {
		auto X = X_map.find(S_kind + "/" + std::to_string(n) + "/" + S_tag + "/" + std::to_string(N_idx));
		if (X != X_map.end()) return X->second;
		ADD_FAILURE() << "no reference " << S_kind << " " << n << " " << S_tag << " " << N_idx;
		// Static, because a reference to it is returned and has to outlive the call.
		static const std::vector<double> Ra_none;
		return Ra_none;
	}
	// Rebuilds a matrix stored one row per line, with the row number as the idx field. A missing
	// row becomes an empty row, with the failure already recorded by get.
	Dense rows(const std::string& S_kind, uint32_t n, const std::string& S_tag) const {
		Dense A;
		for (uint32_t i = 0; i < n; i++) A.push_back(get(S_kind, n, S_tag, i));
		return A;
	}

private:
	std::map<std::string, std::vector<double>> X_map;
};

// The table is read on the first call and then shared by the tests as a read-only object.
const cAltRef& ref() {
	static cAltRef X;
	return X;
}

// The generator's matrix, checked against the sums the R script wrote.
Dense generated(const std::string& S_kind, uint32_t n) {
	// The sum and the sum of squares act as a checksum: if the C++ generator drifts from the R
	// script, this message appears rather than puzzling eigenvalue differences. EXPECT is used
	// because ASSERT cannot return from a function with a result, so the matrix comes back even on
	// a mismatch.
	Dense  A   = makeFull(S_kind, n);
	double R_s = 0, R_ss = 0;
	for (auto& r : A)
		for (double x : r) R_s += x, R_ss += x * x;
	// Read through at() below, so that an empty vector from a missing reference throws instead of
	// being read out of bounds.
	const auto& Chk = ref().get(S_kind, n, "chk");
	EXPECT_NEAR(R_s, Chk.at(0), 1e-9 * std::max(1.0, R_ss)) << "generator differs from the R script";
	EXPECT_NEAR(R_ss, Chk.at(1), 1e-9 * std::max(1.0, R_ss));
	return A;
}

// The test matrices: "spd", "indef" (order 50 or 8) from the generator,
// "rep" and "sep" from the table, "sing" the spd matrix of order 40 padded
// with 10 zero rows and columns.
Dense testMatrix(const std::string& S_kind, uint32_t n) {
	if (S_kind == "rep" || S_kind == "sep") return ref().rows(S_kind, n, "mat");
	if (S_kind != "sing") return generated(S_kind, n);
	// This kind does not look at n: the result has order 50 and holds the order 40 matrix in its
	// leading block. The ten zero rows give ten zero eigenvalues, which
	// GeneralizedInverseFromPairs counts.
	Dense B = generated("spd", 40), A(50, std::vector<double>(50, 0.0));
	for (uint32_t i = 0; i < 40; i++)
		for (uint32_t j = 0; j < 40; j++) A[i][j] = B[i][j];
	return A;
}

// --- eigen pairs -----------------------------------------------------------------

// Values and unit vectors: vec[k] belongs to val[k].
struct cPairs {
	std::vector<double> val;
	// Left empty when a solver is asked for values alone; such pairs must not be handed to
	// expectSameVectors.
	Dense               vec;
};

cPairs refPairs(const std::string& S_kind, uint32_t n) {
	cPairs X;
	X.val = ref().get(S_kind, n, "val");
	for (uint32_t k = 0; k < n; k++) X.vec.push_back(ref().get(S_kind, n, "vec", k));
	return X;
}

// Negative values as 0, as the clamping solvers return them.
cPairs clamped(cPairs X) {
	// Changes the values in place without reordering, so 3, -2, 1 becomes 3, 0, 1, no longer
	// descending. That is harmless here because expectSameValues sorts both sides and
	// expectSameVectors matches by value.
	for (double& x : X.val) x = std::max(x, 0.0);
	return X;
}

// Vectors held as the rows (or columns) of an n x n matrix.
Dense vectorsOf(double** Z, uint32_t n, bool B_cols) {
	// Copies into the vec layout of cPairs: with B_cols vector k is column k of Z, otherwise row
	// k.
	Dense V(n, std::vector<double>(n));
	for (uint32_t k = 0; k < n; k++)
		for (uint32_t i = 0; i < n; i++) V[k][i] = B_cols ? Z[i][k] : Z[k][i];
	return V;
}

// Sum of val_k v_k v_k'.
Dense reconstruct(const cPairs& X) {
	size_t n = X.val.size();
	Dense  A(n, std::vector<double>(n));
	for (size_t i = 0; i < n; i++)
		for (size_t j = 0; j < n; j++) {
			// Summed in long double so that the rounding of the check itself stays small against
			// the 1e-10 tolerance. The same holds for the other long double sums in these tests.
			long double s = 0;
			for (size_t k = 0; k < X.vec.size(); k++) s += (long double)X.val[k] * X.vec[k][i] * X.vec[k][j];
			A[i][j] = (double)s;
		}
	return A;
}

double frobenius(const Dense& A) {
	long double s = 0;
	for (auto& r : A)
		for (double x : r) s += (long double)x * x;
	return (double)std::sqrt(s);
}

// Returns 0 for an empty vector. A NaN is passed over, since the comparison inside std::max is
// false for it.
double maxAbsOf(const std::vector<double>& Ra) {
	double R = 0;
	for (double x : Ra) R = std::max(R, std::fabs(x));
	return R;
}

// The values of X equal R's as multisets within 1e-10 max|lambda|.
void expectSameValues(const std::string& S_what, std::vector<double> Ra_got, std::vector<double> Ra_ref) {
	// Takes both vectors by value since it sorts them, which makes the check independent of a
	// solver's output order. A failing ASSERT leaves this helper alone; the calling test goes on.
	ASSERT_EQ(Ra_got.size(), Ra_ref.size()) << S_what;
	std::sort(Ra_got.begin(), Ra_got.end());
	std::sort(Ra_ref.begin(), Ra_ref.end());
	// The floor of 1e-300 keeps the tolerance positive when the reference values are all zero.
	double R_tol = 1e-10 * std::max(maxAbsOf(Ra_ref), 1e-300);
	for (size_t k = 0; k < Ra_ref.size(); k++) ASSERT_NEAR(Ra_got[k], Ra_ref[k], R_tol) << S_what << " value " << k;
}

// Vectors: V Lambda V' equals R's within 1e-10 |A|, and each cluster of equal
// reference values spans the same space (its projector; a single vector up
// to sign).
void expectSameVectors(const std::string& S_what, const cPairs& X, const cPairs& R, double R_normA) {
	// Expects X to hold as many pairs as R. Two checks complement each other: the reconstruction
	// ties values to vectors but says little about vectors of tiny or zero eigenvalues, and the
	// projectors cover those.
	size_t n   = R.val.size();
	Dense  Got = reconstruct(X), Want = reconstruct(R);
	for (size_t i = 0; i < n; i++)
		for (size_t j = 0; j < n; j++)
			ASSERT_NEAR(Got[i][j], Want[i][j], 1e-10 * R_normA) << S_what << " reconstruction " << i << "," << j;
	// Relative to the largest absolute value: with a maximum of 100, values up to 1e-6 apart fall
	// into one cluster.
	double R_gap = 1e-8 * std::max(maxAbsOf(R.val), 1e-300);
	std::vector<bool> Ba_done(n, false);
	for (size_t k = 0; k < n; k++) {
		if (Ba_done[k]) continue;
		// The cluster of R's values around val[k], and X's values in its range.
		double R_lo = R.val[k], R_hi = R.val[k];
		// Repeats until a pass adds nothing, because an added value widens the range and can bring
		// in one skipped earlier. With gap g and values 1, 1 + 1.6g, 1 + 0.8g, the first pass
		// takes the first and third, the second pass takes the middle one, and the third ends the
		// loop. The first pass also marks k itself as done.
		for (bool B_grew = true; B_grew;) {
			B_grew = false;
			for (size_t l = 0; l < n; l++)
				if (!Ba_done[l] && R.val[l] >= R_lo - R_gap && R.val[l] <= R_hi + R_gap) {
					Ba_done[l] = B_grew = true;
					R_lo       = std::min(R_lo, R.val[l]);
					R_hi       = std::max(R_hi, R.val[l]);
				}
		}
		auto inRange = [&](double x) { return x >= R_lo - R_gap && x <= R_hi + R_gap; };
		// Accumulates the reference projector minus the solver's. A projector does not depend on
		// the signs of the vectors or on which orthonormal basis of the eigenspace was picked, so
		// equal spaces leave P near zero.
		Dense P(n, std::vector<double>(n, 0.0));
		size_t N_ref = 0, N_got = 0;
		for (size_t l = 0; l < n; l++) {
			if (inRange(R.val[l])) {
				N_ref++;
				for (size_t i = 0; i < n; i++)
					for (size_t j = 0; j < n; j++) P[i][j] += R.vec[l][i] * R.vec[l][j];
			}
			if (inRange(X.val[l])) {
				N_got++;
				for (size_t i = 0; i < n; i++)
					for (size_t j = 0; j < n; j++) P[i][j] -= X.vec[l][i] * X.vec[l][j];
			}
		}
		// Checked before the projectors, so that a wrong multiplicity is reported as such rather
		// than as a difference between spaces.
		ASSERT_EQ(N_got, N_ref) << S_what << " multiplicity of " << R_lo;
		for (size_t i = 0; i < n; i++)
			for (size_t j = 0; j < n; j++)
				ASSERT_NEAR(P[i][j], 0.0, 1e-8) << S_what << " space of " << R_lo << " at " << i << "," << j;
	}
}

// Values in non-increasing absolute value.
void expectAbsDescending(const std::string& S_what, const double* Ra, uint32_t n) {
	// Orders 0 and 1 pass without a comparison. A NaN fails, as >= is false for it.
	for (uint32_t k = 1; k < n; k++) ASSERT_GE(std::fabs(Ra[k - 1]), std::fabs(Ra[k])) << S_what << " order at " << k;
}

std::vector<double> values(const double* Ra, uint32_t n) { return std::vector<double>(Ra, Ra + n); }

// Returns a new matrix and leaves Z as it is; tqliTrdg takes the vectors as rows while the
// reductions leave them as columns.
cOwned transposed(double** Z, uint32_t n) {
	cOwned T(_sseMatrix(n, n), n);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < n; j++) T[i][j] = Z[j][i];
	return T;
}

// Stricter than comparing with ==: 0.0 and -0.0 count as different, and NaNs with the same bits
// count as equal.
bool sameBits(double** A, double** B, uint32_t n) {
	for (uint32_t i = 0; i < n; i++)
		if (memcmp(A[i], B[i], sizeof(double) * n)) return false;
	return true;
}

// d and e (n + 1 each) and Q of a backward reduction, e then moved down to
// the forward layout when B_forward.
struct cReduced {
	cOwnedVec d, e;
	// Holds the transformation by columns, which is the form tqliVec and tqli2 rotate into
	// eigenvectors.
	cOwned    Q;
};
// Reduces a copy of A: Q starts as the dense matrix and tred2Plain overwrites it with the
// transformation, so the caller's table stays untouched.
cReduced backward(const Dense& A, bool B_forward) {
	uint32_t n = (uint32_t)A.size();
	cReduced X{cOwnedVec(_sseEmptyVec(n + 1)), cOwnedVec(_sseEmptyVec(n + 1)), toDense(A)};
	tred2Plain(X.Q.R, n, X.d.P, X.e.P);
	if (B_forward) {
		// In the backward layout e[i] couples rows i - 1 and i and e[0] is 0; in the forward
		// layout e[i] couples rows i and i + 1 and the last cell is 0. For n = 3, {0, a, b}
		// becomes {a, b, 0}. Going upwards matters, as each cell is read before it is overwritten.
		for (uint32_t i = 1; i < n; i++) X.e[i - 1] = X.e[i];
		// Guarded because n is unsigned: for n = 0, n - 1 would wrap around to a huge index.
		if (n) X.e[n - 1] = 0.0;
	}
	return X;
}

// --- every solver against R ------------------------------------------------------

class EigenAltR : public ::testing::TestWithParam<std::string> {};

// Runs the solvers one after another on the same matrix, giving each block its own dense copy
// since the reductions work in place. The reference is compared as a multiset of values plus
// eigenspaces, so the order is checked separately for the solvers that promise one.
TEST_P(EigenAltR, SolversMatchR) {
	const std::string S_kind = GetParam();
	const uint32_t    n      = 50;
	Dense             A      = testMatrix(S_kind, n);
	cPairs            R      = refPairs(S_kind, n);
	double            R_norm = frobenius(A);
	// A solver's pairs against R's, clamped or not.
	auto check = [&](const std::string& S_what, const cPairs& X, bool B_clamp, bool B_vectors) {
		SCOPED_TRACE(S_kind + ": " + S_what);
		cPairs Rw = B_clamp ? clamped(R) : R;
		expectSameValues(S_what, X.val, Rw.val);
		if (B_vectors) expectSameVectors(S_what, X, Rw, R_norm);
	};

	{
		cOwned    C = toDense(A);
		// Starts as true, so the expectation below holds only if the solver clears the flag
		// itself.
		bool      B_failed = true;
		cOwnedVec d(eigen(C.R, n, &B_failed));
		EXPECT_FALSE(B_failed);
		expectAbsDescending("eigen", d.P, n);
		check("eigen", cPairs{values(d.P, n), {}}, false, false);
	}
	// Covers the four combinations of clamping and vector layout. With B_rows the vectors are rows
	// of Z, hence the negated flag passed to vectorsOf.
	for (bool B_clamp : {false, true})
		for (bool B_rows : {true, false}) {
			cOwned    C        = toDense(A);
			bool      B_failed = true;
			double**  Z        = nullptr;
			cOwnedVec d(eigenDecomp(C.R, n, &B_failed, &Z, B_rows, B_clamp));
			cOwned    Zo(Z, n);
			EXPECT_FALSE(B_failed);
			expectAbsDescending("eigenDecomp", d.P, n);
			check(std::string("eigenDecomp ") + (B_rows ? "rows" : "columns") + (B_clamp ? " clamped" : ""),
			      cPairs{values(d.P, n), vectorsOf(Z, n, !B_rows)}, B_clamp, true);
			// Exact comparison: eigenDecomp has to leave its input alone, and later tests reuse a
			// matrix on that basis.
			for (uint32_t i = 0; i < n; i++)
				for (uint32_t j = 0; j < n; j++) ASSERT_EQ(C[i][j], A[i][j]) << "input changed";
		}
	for (bool B_clamp : {false, true}) {
		cOwned    C = toDense(A);
		double**  Z = nullptr;
		double**  Zt = nullptr;
		bool      B_failed = true, B_failedT = true;
		// No order check here, because eigenDecomp2 returns its values in QL order. The second
		// call differs only in its transpose argument, so values and vectors must agree bit for
		// bit once one matrix is transposed.
		cOwnedVec d(eigenDecomp2(C.R, n, &B_failed, &Z, false, B_clamp));
		cOwnedVec dt(eigenDecomp2(C.R, n, &B_failedT, &Zt, true, B_clamp));
		cOwned    Zo(Z, n), Zto(Zt, n);
		EXPECT_FALSE(B_failed || B_failedT);
		check(std::string("eigenDecomp2") + (B_clamp ? " clamped" : ""), cPairs{values(d.P, n), vectorsOf(Z, n, false)},
		      B_clamp, true);
		EXPECT_EQ(memcmp(d.P, dt.P, sizeof(double) * n), 0);
		EXPECT_TRUE(sameBits(transposed(Z, n).R, Zt, n)) << "transpose gives the transposed vector matrix";
		// Passes null for both the flag and the vectors. Bitwise equality means that leaving out
		// the vectors must not change the arithmetic on the values.
		cOwnedVec dv(eigenDecomp2(C.R, n, nullptr, nullptr, true, B_clamp));
		EXPECT_EQ(memcmp(d.P, dv.P, sizeof(double) * n), 0) << "values alone";
	}
	// The QL passes on their own, each from a reduction of A; the ones with
	// vectors rotate Q (or Q') into A's eigenvectors.
	{
		// tqliTrdg expects e in the forward layout and the vectors as rows, so e is shifted and Q
		// is transposed first. It returns false on success.
		cReduced X = backward(A, true);
		cOwned   Zr = transposed(X.Q.R, n);
		EXPECT_FALSE(tqliTrdg(Zr.R, X.d.P, X.e.P, n, false, false));
		check("tqliTrdg", cPairs{values(X.d.P, n), vectorsOf(Zr.R, n, false)}, false, true);
	}
	{
		cOwned    C = toDense(A);
		cOwnedVec d(_sseEmptyVec(n + 1)), e(_sseEmptyVec(n + 1));
		// trdg already writes e in the forward layout, so no shift is needed. In the call below,
		// the fifth argument asks for clamping and the sixth for values alone, which is why the
		// vector matrix may be null.
		trdg(C.R, n, d.P, e.P);
		EXPECT_FALSE(tqliTrdg(nullptr, d.P, e.P, n, true, true));
		check("trdg, tqliTrdg clamped", cPairs{values(d.P, n), {}}, true, false);
	}
	{
		// Two identical reductions, because tqliVec overwrites d, e and Q, and the second set is
		// needed for the row-matrix form. Here e stays in the backward layout, and 0 means
		// success.
		cReduced X = backward(A, false), Y = backward(A, false);
		EXPECT_EQ(tqliVec(X.d.P, X.e.P, n, X.Q.R), 0);
		check("tqliVec", cPairs{values(X.d.P, n), vectorsOf(X.Q.R, n, true)}, false, true);
		cRowMatrix Q(n, n);
		for (uint32_t i = 0; i < n; i++) memcpy(Q[i], Y.Q[i], sizeof(double) * n);
		EXPECT_EQ(tqliVec(Y.d.P, Y.e.P, n, Q), 0);
		EXPECT_EQ(memcmp(X.d.P, Y.d.P, sizeof(double) * n), 0) << "the row-matrix form";
		EXPECT_TRUE(sameBits(X.Q.R, Q.rows(), n)) << "the row-matrix form";
	}
	{
		cOwned    C = toDense(A);
		cOwnedVec d(_sseEmptyVec(n + 1)), e(_sseEmptyVec(n + 1));
		// tred2Static takes n first and leaves e in the backward layout that tqliValues reads.
		tred2Static(n, C.R, d.P, e.P);
		EXPECT_EQ(tqliValues(n, d.P, e.P), 0);
		expectAbsDescending("tqliValues", d.P, n);
		check("tqliValues", cPairs{values(d.P, n), {}}, false, false);
	}
	{
		cReduced X = backward(A, true);
		// The return value has the opposite sense to the other passes: tqli2 gives true on
		// success. It needs the forward layout and rotates columns.
		EXPECT_TRUE(tqli2(X.d.P, X.e.P, n, X.Q.R, true));
		check("tqli2", cPairs{values(X.d.P, n), vectorsOf(X.Q.R, n, true)}, false, true);
		cOwned    C = toDense(A);
		cOwnedVec d(_sseEmptyVec(n + 1)), e(_sseEmptyVec(n + 1));
		trdg(C.R, n, d.P, e.P);
		EXPECT_TRUE(tqli2(d.P, e.P, n, nullptr, false));
		check("trdg, tqli2", cPairs{values(d.P, n), {}}, false, false);
	}
}

INSTANTIATE_TEST_SUITE_P(Kinds, EigenAltR, ::testing::Values("spd", "indef", "rep"));

// The four backward reductions give the same tridiagonal form: the three
// with plain division bit for bit, the SSE2 one (scaling by the reciprocal)
// to rounding.  Past a negligible e, as a matrix with repeated eigenvalues
// gives, the rest of the form is fixed by rounding alone: there the SSE2
// form is compared through its eigenvalues.
TEST(EigenAlt, BackwardReductionsAgree) {
	const uint32_t n = 50;
	for (const char* S_kind : {"spd", "indef", "rep"}) {
		SCOPED_TRACE(S_kind);
		Dense                            A = testMatrix(S_kind, n);
		std::vector<std::vector<double>> Ra_d, Ra_e;
		// The position in this list matters: entries 0 to 2 are compared bit for bit below, and
		// entry 3 is the SSE2 form with its looser check.
		std::vector<std::function<void(double**, double*, double*)>> Xa_reduce = {
		    [&](double** M, double* d, double* e) { tred2Plain(M, n, d, e); },
		    [&](double** M, double* d, double* e) { tred2Abs(M, n, d, e); },
		    [&](double** M, double* d, double* e) { tred2Static(n, M, d, e); },
		    [&](double** M, double* d, double* e) { tred2SSE(M, n, d, e); },
		};
		for (auto& X_reduce : Xa_reduce) {
			cOwned              C = toDense(A);
			// Filled with NaN so that a cell left unwritten makes the vector comparisons below
			// fail.
			std::vector<double> d(n, NaN), e(n, NaN);
			X_reduce(C.R, d.data(), e.data());
			EXPECT_EQ(e[0], 0.0) << "backward layout";
			Ra_d.push_back(d);
			Ra_e.push_back(e);
		}
		for (size_t r = 1; r < 3; r++) {
			EXPECT_EQ(Ra_d[r], Ra_d[0]) << "reduction " << r;
			EXPECT_EQ(Ra_e[r], Ra_e[0]) << "reduction " << r;
		}
		if (std::string(S_kind) != "rep") {
			double R_tol = 1e-12 * std::max(1.0, maxAbs(A));
			for (uint32_t i = 0; i < n; i++) {
				ASSERT_NEAR(Ra_d[3][i], Ra_d[0][i], R_tol) << "d " << i;
				ASSERT_NEAR(Ra_e[3][i], Ra_e[0][i], R_tol) << "e " << i;
			}
			continue;
		}
		// tqliValues overwrites these vectors with eigenvalues, so the bitwise comparison with
		// Ra_d[0] and Ra_e[0] has to come first.
		EXPECT_EQ(tqliValues(n, Ra_d[0].data(), Ra_e[0].data()), 0);
		EXPECT_EQ(tqliValues(n, Ra_d[3].data(), Ra_e[3].data()), 0);
		expectSameValues("the SSE2 form", Ra_d[3], Ra_d[0]);
	}
}

// Two reductions on two threads at once give what each gives alone.
TEST(EigenAlt, StaticReductionIsReentrant) {
	const uint32_t n = 40;
	Dense          Aa[2] = {makeFull("spd", n), makeFull("indef", n)};
	std::vector<double> Ra_alone[2];
	// The expected results are computed one at a time before any thread starts, stored as d
	// followed by e.
	for (int t = 0; t < 2; t++) {
		cOwned              C = toDense(Aa[t]);
		std::vector<double> d(n), e(n);
		tred2Static(n, C.R, d.data(), e.data());
		Ra_alone[t] = d;
		Ra_alone[t].insert(Ra_alone[t].end(), e.begin(), e.end());
	}
	// A plain array gives each thread its own bool to write; a std::vector<bool> would pack both
	// into one word and make the writes race. The threads record mismatches here, and the
	// assertion waits until both have joined.
	bool Ba_same[2] = {true, true};
	auto X_run      = [&](int t) {
        // Thirty repetitions make it likely that the two reductions overlap in time. State shared
        // between calls would then mix the two different matrices.
        for (int N_rep = 0; N_rep < 30; N_rep++) {
            cOwned              C = toDense(Aa[t]);
            std::vector<double> d(n), e(n);
            tred2Static(n, C.R, d.data(), e.data());
            d.insert(d.end(), e.begin(), e.end());
            if (d != Ra_alone[t]) Ba_same[t] = false;
        }
	};
	std::thread X_a(X_run, 0), X_b(X_run, 1);
	X_a.join();
	X_b.join();
	EXPECT_TRUE(Ba_same[0] && Ba_same[1]);
}

// --- edge cases of the passes and composite solvers ---------------------------------

TEST(EigenAlt, ClampOrderAndLayouts) {
	// Eigenvalues 3, -2 and 1; the vector of -2 is (1, -1, 0) / sqrt 2.
	Dense A = {{0.5, 2.5, 0.0}, {2.5, 0.5, 0.0}, {0.0, 0.0, 1.0}};
	for (bool B_clamp : {false, true}) {
		cOwned    C = toDense(A);
		double**  Z = nullptr;
		cOwnedVec d(eigenDecomp(C.R, 3, nullptr, &Z, true, B_clamp));
		cOwned    Zo(Z, 3);
		// Clamping comes before sorting: 3, -2, 1 becomes 3, 0, 1 and is then ordered 3, 1, 0.
		// Unclamped, -2 stands second by magnitude. Its vector therefore moves from row 1 to row
		// 2.
		std::vector<double> Ra_want = B_clamp ? std::vector<double>{3, 1, 0} : std::vector<double>{3, -2, 1};
		for (uint32_t k = 0; k < 3; k++) EXPECT_NEAR(d[k], Ra_want[k], 1e-15) << B_clamp << " " << k;
		// The vector of -2 stays (1, -1, 0) / sqrt 2 up to sign, clamped or not.
		uint32_t k = B_clamp ? 2 : 1;
		// For a unit vector the difference of two components reaches sqrt 2 in magnitude only at
		// (1, -1, 0) / sqrt 2 or its negative, so one check covers both signs.
		EXPECT_NEAR(std::fabs(Z[k][0] - Z[k][1]), std::sqrt(2.0), 1e-15);
		EXPECT_NEAR(Z[k][2], 0.0, 1e-15);
	}
	// A diagonal matrix: eigenDecomp2's values in QL order, unsorted.
	Dense     D = {{1.0, 0, 0}, {0, 5.0, 0}, {0, 0, -3.0}};
	cOwned    C = toDense(D);
	cOwnedVec d(eigenDecomp2(C.R, 3, nullptr, nullptr, false, false));
	EXPECT_EQ(values(d.P, 3), (std::vector<double>{1.0, 5.0, -3.0}));
	cOwnedVec dc(eigenDecomp2(C.R, 3, nullptr, nullptr, false, true));
	EXPECT_EQ(values(dc.P, 3), (std::vector<double>{1.0, 5.0, 0.0}));
	// tqliValues on a diagonal tridiagonal matrix only sorts by magnitude.
	std::vector<double> Ra_d = {1.0, -5.0, 3.0, 0.5}, Ra_e = {0, 0, 0, 0};
	EXPECT_EQ(tqliValues(4, Ra_d.data(), Ra_e.data()), 0);
	EXPECT_EQ(Ra_d, (std::vector<double>{-5.0, 3.0, 1.0, 0.5}));
}

// A NaN drives every QL pass to its limit: tqli2 writes d and e and halts,
// the others return their flag.
TEST(EigenAlt, PassLimits) {
	::testing::FLAGS_gtest_death_test_style = "fast";
	Dense A = testMatrix("indef", 8);
	// Set in both mirrored cells so that the matrix stays symmetric apart from the NaN.
	A[5][2] = A[2][5] = NaN;
	const uint32_t n  = 8;
	// d and e of the forward reduction.
	auto forward = [&]() {
		cOwned  C = toDense(A);
		cReduced X{cOwnedVec(_sseEmptyVec(n + 1)), cOwnedVec(_sseEmptyVec(n + 1)), cOwned()};
		trdg(C.R, n, X.d.P, X.e.P);
		return X;
	};
	{
		cTempOut X_out;
		cReduced T = forward();
		cOwned   Z = toDense(A);
		// The call runs in a child process. T and Z therefore keep their values in this process
		// and T can be used again below, while the files the child writes can be read here.
		EXPECT_EXIT(tqli2(T.d.P, T.e.P, n, Z.R, true), ::testing::ExitedWithCode(1), "Too many iterations in tqli\\(\\)");
		for (const char* S_name : {"d.tqli2", "e.tqli2"}) {
			ASSERT_TRUE(X_out.exists(S_name)) << S_name;
			std::string S_text = X_out.read(S_name);
			// Expects a single line with a tab after each of the n values; the matrix's NaN has to
			// show up in the text.
			EXPECT_EQ(std::count(S_text.begin(), S_text.end(), '\n'), 1) << S_text;
			EXPECT_EQ(std::count(S_text.begin(), S_text.end(), '\t'), (long)n) << S_text;
			EXPECT_NE(S_text.find("nan"), std::string::npos) << S_text;
		}
		EXPECT_EXIT(tqli2(T.d.P, T.e.P, n, nullptr, false), ::testing::ExitedWithCode(1), "Too many iterations");
	}
	{
		cReduced T = forward();
		EXPECT_TRUE(tqliTrdg(nullptr, T.d.P, T.e.P, n, false, true));
	}
	{
		cReduced T = forward();
		cOwned   Z = toDense(A);
		EXPECT_TRUE(tqliTrdg(Z.R, T.d.P, T.e.P, n, true, false));
	}
	{
		cReduced X = backward(A, false);
		EXPECT_EQ(tqliVec(X.d.P, X.e.P, n, X.Q.R), 1);
	}
	{
		cReduced   X = backward(A, false);
		cRowMatrix Q(n, n);
		EXPECT_EQ(tqliVec(X.d.P, X.e.P, n, Q), 1);
	}
	{
		cReduced X = backward(A, false);
		EXPECT_EQ(tqliValues(n, X.d.P, X.e.P), 1);
	}
	// The composite solvers hand the flag on.
	bool      B_failed = false;
	cOwned    C        = toDense(A);
	cOwnedVec R1(eigen(C.R, n, &B_failed));
	EXPECT_TRUE(B_failed);
	// A fresh copy, as nothing here establishes that eigen leaves its input intact.
	C               = toDense(A);
	B_failed        = false;
	double** V      = nullptr;
	cOwnedVec R2(eigenDecomp(C.R, n, &B_failed, &V, true, false));
	cOwned    Vo(V, n);
	EXPECT_TRUE(B_failed);
	B_failed = false;
	cOwnedVec R3(eigenDecomp2(C.R, n, &B_failed, nullptr, false, false));
	EXPECT_TRUE(B_failed);
}

// --- matrix functions ------------------------------------------------------------------

TEST(EigenAlt, SquareRootEqualsSqrtMatrix) {
	for (const char* S_kind : {"spd", "sing"}) {
		SCOPED_TRACE(S_kind);
		Dense    A = testMatrix(S_kind, 50);
		cOwned   C = toDense(A);
		// Despite its name, eigenInvMatrix is held to the matrix square root: OrdersZeroAndOne
		// expects 2.5 from 6.25. The "sing" case adds zero eigenvalues. Both functions read the
		// same C, so the comparison relies on the first call not changing it.
		cOwned   R(eigenInvMatrix(C.R, 50), 50);
		cOwned   S(sqrtMatrix(C.R, 50), 50);
		double   R_tol = 1e-10 * std::max(1.0, maxAbs(A));
		for (uint32_t i = 0; i < 50; i++)
			for (uint32_t j = 0; j < 50; j++) ASSERT_NEAR(R[i][j], S[i][j], R_tol) << i << "," << j;
	}
}

TEST(EigenAlt, GeneralizedInverseFromPairs) {
	const uint32_t n = 50;
	// A singular matrix against MASS::ginv.
	{
		Dense     A = testMatrix("sing", n);
		cOwned    C = toDense(A);
		double**  V = nullptr;
		// The vectors are requested as columns, which is the layout eigenInvSymMatrix receives,
		// and clamping turns small negative rounding results into zeros.
		cOwnedVec l(eigenDecomp(C.R, n, nullptr, &V, false, true));
		cOwned    Vo(V, n);
		cOwned    G(eigenInvSymMatrix(V, l.P, n), n);
		Dense     Want = ref().rows("sing", n, "ginv");
		double    R_tol = 1e-10 * std::max(1.0, maxAbs(Want));
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j < n; j++)
				ASSERT_NEAR(G[i][j], j <= i ? Want[i][j] : 0.0, j <= i ? R_tol : 0.0) << i << "," << j;
		// The caller's values became the reciprocals, the zeros stayed 0.
		uint32_t N_zero = 0;
		for (uint32_t k = 0; k < n; k++) N_zero += l[k] == 0.0;
		EXPECT_EQ(N_zero, 10u);
	}
	// A positive definite matrix: the inverse.
	{
		Dense     A = testMatrix("spd", n);
		cOwned    C = toDense(A);
		double**  V = nullptr;
		cOwnedVec l(eigenDecomp(C.R, n, nullptr, &V, false, false));
		cOwned    Vo(V, n);
		cOwned    G(eigenInvSymMatrix(V, l.P, n), n);
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j < n; j++) {
				long double s = 0;
				// Reads G as symmetric through its lower triangle: a cell above the diagonal is
				// taken from its mirror image.
				for (uint32_t k = 0; k < n; k++) s += (long double)(k <= i ? G[i][k] : G[k][i]) * A[k][j];
				ASSERT_NEAR((double)s, i == j ? 1.0 : 0.0, 1e-10) << i << "," << j;
			}
	}
	// Values at the threshold (the precision of a matrix of order 3 whose
	// largest value is 2), at 0 and negative are dropped, not inverted.
	cOwned I(_sseEmptyMatrix(3, 3), 3);
	// Identity vectors make the result diagonal, so G shows the reciprocals directly without
	// rounding from the product.
	for (uint32_t i = 0; i < 3; i++) I[i][i] = 1.0;
	struct Case {
		std::vector<double> Ra_in, Ra_want;
	};
	// Order times largest value times the epsilon. A value equal to t is dropped and gives 0,
	// while 2t is kept and gives 1 / (2t), which pins the comparison as strict.
	double t = 3.0 * 2.0 * R_EIGEN_EPS;
	for (const Case& X : {Case{{2.0, t, 2 * t}, {0.5, 0.0, 1 / (2 * t)}}, Case{{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}},
	                      Case{{-1.0, 0.0, -2.0}, {0.0, 0.0, 0.0}}}) {
		std::vector<double> l = X.Ra_in;
		cOwned              G(eigenInvSymMatrix(I.R, l.data(), 3), 3);
		EXPECT_EQ(l, X.Ra_want);
		for (uint32_t i = 0; i < 3; i++)
			for (uint32_t j = 0; j < 3; j++) EXPECT_EQ(G[i][j], i == j ? X.Ra_want[i] : 0.0) << i << "," << j;
	}
}

// --- Jacobi, power and Lanczos ---------------------------------------------------------

TEST(EigenAlt, JacobiToItsTolerance) {
	const uint32_t n = 8;
	Dense          A = testMatrix("indef", n);
	const auto&    R = ref().get("indef", n, "val");
	// With a tolerance of 0 the loop may end only when the off-diagonal cells are exactly 0, or at
	// the rotation limit, which is set high enough not to decide the result.
	for (double R_tol : {1e-13, 0.0}) {
		SCOPED_TRACE(R_tol);
		cOwned  C = toDense(A);
		double* Ra_val = nullptr;
		// jcbi rotates C in place and allocates the value array, which the caller then owns. The
		// values have to be the final diagonal of C, in that order.
		EXPECT_EQ(jcbi(C.R, &Ra_val, n, R_tol, 100000), 1);
		cOwnedVec v(Ra_val);
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j < n; j++) {
				if (i != j) {
					ASSERT_LE(std::fabs(C[i][j]), R_tol) << i << "," << j;
				}
				ASSERT_EQ(C[i][j], C[j][i]);
			}
		for (uint32_t i = 0; i < n; i++) EXPECT_EQ(v[i], C[i][i]);
		expectSameValues("jcbi", values(v.P, n), R);
	}
	// A tolerance above every off-diagonal value: no rotation at all.
	cOwned  C = toDense(A);
	double* Ra_val = nullptr;
	jcbi(C.R, &Ra_val, n, 10.0, 100000);
	cOwnedVec v(Ra_val);
	for (uint32_t i = 0; i < n; i++) {
		EXPECT_EQ(v[i], A[i][i]);
		for (uint32_t j = 0; j < n; j++) ASSERT_EQ(C[i][j], A[i][j]);
	}
	// A zero off-diagonal part is never rotated, whatever the tolerance.
	Dense I = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
	// With a tolerance of -1, even a zero cell exceeds the tolerance, so a test against the
	// tolerance alone would go on rotating. The exact result 1, 1, 1 shows that a zero part ends
	// the loop.
	for (double R_tol : {0.0, -1.0}) {
		cOwned  Ci = toDense(I);
		double* Ra_i = nullptr;
		jcbi(Ci.R, &Ra_i, 3, R_tol, 1000);
		cOwnedVec vi(Ra_i);
		EXPECT_EQ(values(vi.P, 3), (std::vector<double>{1, 1, 1}));
	}
	// The rotation limit.
	cOwned  Cl = toDense(A);
	double* Ra_l = nullptr;
	jcbi(Cl.R, &Ra_l, n, 0.0, 1);
	cOwnedVec vl(Ra_l);
	uint32_t  N_changed = 0;
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < n; j++) N_changed += Cl[i][j] != A[i][j];
	EXPECT_GT(N_changed, 0u);
	// Two rows and two columns of an 8 x 8 matrix cover 2 * 8 + 2 * 8 - 4 = 28 cells, within the
	// bound of 32.
	EXPECT_LE(N_changed, 4u * n) << "one rotation touches two rows and two columns";
}

TEST(EigenAlt, PowerIterationSeparatedSpectrum) {
	const uint32_t n = 8;
	Dense          A = testMatrix("sep", n);
	cOwned         C = toDense(A);
	cOwnedVec      v(EVpower(C.R, n, n, 1e-10));
	// The expected spectrum halves at each step: 100, 50, 25, down to 100 / 128 = 0.78125. The gap
	// between neighbours is what lets power iteration converge on each value in turn.
	for (uint32_t k = 0; k < n; k++) EXPECT_NEAR(v[k], 100.0 * std::ldexp(1.0, -(int)k), 1e-10 * 100) << k;
	expectSameValues("EVpower", values(v.P, n), ref().get("sep", n, "val"));
	// Fewer values: the dominant ones.
	cOwned    C3 = toDense(A);
	// The third argument is the number of values wanted; a smaller count must still give the same
	// leading values.
	cOwnedVec v3(EVpower(C3.R, n, 3, 1e-10));
	for (uint32_t k = 0; k < 3; k++) EXPECT_NEAR(v3[k], v[k], 1e-8) << k;
}

// Every value the Lanczos iteration reports lies within the tolerance of an
// eigenvalue of A; N_min to N_max values are reported.
void expectLanczosValues(const std::string& S_what, const Dense& A, uint32_t m, double R_tol, int32_t N_room,
                         const std::vector<double>& Ra_eigen, uint32_t N_min, uint32_t N_max) {
	SCOPED_TRACE(S_what);
	// The odd starting count shows whether EVlanczos writes N_count even when it reports nothing.
	uint32_t n = (uint32_t)A.size(), N_count = 12345;
	cOwned   C = toDense(A);
	// The iteration prints progress lines, which are sent here to keep the test output readable.
	// The inner block ends the console scope before the stream is closed.
	FILE*    H_null = fopen("/dev/null", "w");
	ASSERT_NE(H_null, nullptr);
	cOwnedVec v;
	{
		cConsoleScope X_console(H_null, false);
		v.P = EVlanczos(C.R, n, m, &N_count, N_room, R_tol);
	}
	fclose(H_null);
	EXPECT_GE(N_count, N_min);
	EXPECT_LE(N_count, N_max);
	// A negative N_room sets no limit of its own, leaving n as the upper bound.
	EXPECT_LE(N_count, N_room < 0 ? n : (uint32_t)N_room);
	for (uint32_t k = 0; k < N_count; k++) {
		// Each reported value must be close to some eigenvalue. Repeated reports of the same
		// eigenvalue and eigenvalues that are missed are not errors here.
		double R_best = INFINITY;
		for (double x : Ra_eigen) R_best = std::min(R_best, std::fabs(v[k] - x));
		EXPECT_LT(R_best, R_tol) << "value " << v[k];
	}
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < n; j++) ASSERT_EQ(C[i][j], A[i][j]) << "input changed";
}

TEST(EigenAlt, LanczosReportsEigenvalues) {
	for (const char* S_kind : {"spd", "indef"}) {
		Dense A = testMatrix(S_kind, 50);
		auto  R = ref().get(S_kind, 50, "val");
		expectLanczosValues(S_kind, A, 150, 1e-8, -1, R, 3, 50);
		// With room for two and at least three values available, exactly two must be reported.
		expectLanczosValues(std::string(S_kind) + ", 2 at most", A, 150, 1e-8, 2, R, 2, 2);
	}
	// Few steps on an indefinite matrix: no two Ritz values are close, and
	// values of opposite sign are never taken for a pair.
	Dense     A6 = makeFull("indef", 6);
	cOwned    T6 = toTri(A6);
	cOwnedVec l6(signedEIGENDECOMPOSITION(T6.R, 6, nullptr, false));
	// Both bounds are 0: with no close pair of Ritz values, nothing may be reported, even though
	// the matrix has six eigenvalues.
	expectLanczosValues("indef, 4 steps", A6, 4, 1e-6, -1, values(l6.P, 6), 0, 0);
	// Three distinct eigenvalues: the Krylov space ends after three steps,
	// whose three Ritz values are distinct; no step is made past its end.
	Dense A(12, std::vector<double>(12, 0.0));
	// Cycles 5, 2, -1 along the diagonal, so each value occurs four times.
	for (uint32_t i = 0; i < 12; i++) A[i][i] = i % 3 == 0 ? 5.0 : i % 3 == 1 ? 2.0 : -1.0;
	expectLanczosValues("three values", A, 40, 1e-8, -1, {5.0, 2.0, -1.0}, 0, 0);
	Dense I(4, std::vector<double>(4, 0.0));
	for (uint32_t i = 0; i < 4; i++) I[i][i] = 1.0;
	// The identity maps the start vector to itself, so the space ends after one step with a single
	// Ritz value and nothing to report.
	expectLanczosValues("identity", I, 10, 1e-8, -1, {1.0}, 0, 0);
}

// --- console lines -----------------------------------------------------------------------

TEST(EigenAlt, ConsoleLinesGoToTheLog) {
	Dense  A    = testMatrix("indef", 50);
	FILE*  H_cn = tmpfile();
	ASSERT_NE(H_cn, nullptr);
	::testing::internal::CaptureStdout();
	{
		cConsoleScope X_console(H_cn, true);
		cOwned        C = toDense(A);
		double*       Ra = nullptr;
		// With a tolerance of 0 at order 50 the loop runs into its limit of 1000, which produces
		// the "1000 loops" line searched for below.
		jcbi(C.R, &Ra, 50, 0.0, 1000);
		free(Ra);
		uint32_t  N_count = 0;
		cOwned    D = toDense(A);
		cOwnedVec v(EVlanczos(D.R, 50, 150, &N_count, -1, 1e-8));
		ASSERT_GT(N_count, 0u);
	}
	EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
	// The stream was last written to, so it has to be flushed and repositioned before it may be
	// read.
	fflush(H_cn);
	rewind(H_cn);
	std::string S_got;
	for (int c; (c = fgetc(H_cn)) != EOF;) S_got += (char)c;
	fclose(H_cn);
	EXPECT_NE(S_got.find("[jcbi]\033[0m 1000 loops recP/Q "), std::string::npos) << S_got;
	EXPECT_NE(S_got.find("\r"), std::string::npos);
	size_t N_at = S_got.find("[EVlanczos]\033[0m ");
	ASSERT_NE(N_at, std::string::npos) << S_got;
	// The progress text must end with a newline, so that whatever is logged next starts on its own
	// line.
	EXPECT_EQ(S_got.back(), '\n');
}

TEST(EigenAlt, QuietSilencesConsoleLines) {
	::testing::FLAGS_gtest_death_test_style = "fast";
	Dense A = testMatrix("indef", 50);
	// Runs in a child process, and the pattern matches only an empty standard error. The explicit
	// fflush is needed because _exit does not flush buffered output, and lines still in the buffer
	// would go unnoticed.
	EXPECT_EXIT(
	    {
		    dup2(2, 1); // anything on standard output would show too
		    logSetConsole(stderr, true);
		    logSet(LOG_MODE_QUIET, nullptr);
		    cOwned   C  = toDense(A);
		    double*  Ra = nullptr;
		    jcbi(C.R, &Ra, 50, 0.0, 1000);
		    uint32_t N_count = 0;
		    EVlanczos(C.R, 50, 150, &N_count, -1, 1e-8);
		    fflush(stdout);
		    _exit(0);
	    },
	    ::testing::ExitedWithCode(0), "^$");
}

// --- orders 0 and 1 ----------------------------------------------------------------------

TEST(EigenAlt, OrdersZeroAndOne) {
	// Negative on purpose: clamping must turn it into 0, and a solver that loses the sign is
	// caught.
	double   R_a    = -2.5;
	auto     one    = [&]() { return toDense(Dense{{R_a}}); };
	double** Ra_nil = nullptr;
	// Reductions and passes.
	for (uint32_t n : {0u, 1u}) {
		SCOPED_TRACE(n);
		std::vector<std::function<void(double**, double*, double*)>> Xa_reduce = {
		    [&](double** M, double* d, double* e) { trdg(M, n, d, e); },
		    [&](double** M, double* d, double* e) { tred2SSE(M, n, d, e); },
		    [&](double** M, double* d, double* e) { tred2Plain(M, n, d, e); },
		    [&](double** M, double* d, double* e) { tred2Abs(M, n, d, e); },
		    [&](double** M, double* d, double* e) { tred2Static(n, M, d, e); },
		};
		for (auto& X_reduce : Xa_reduce) {
			cOwned              C = n ? one() : cOwned(_sseMatrix(0, 0), 0);
			// The 7.0 cells are guards: order 0 must write nothing, and order 1 must write only
			// the first cell of d and e.
			std::vector<double> d(2, 7.0), e(2, 7.0);
			X_reduce(n ? C.R : Ra_nil, d.data(), e.data());
			EXPECT_EQ(d, n ? (std::vector<double>{R_a, 7.0}) : (std::vector<double>{7.0, 7.0}));
			EXPECT_EQ(e, n ? (std::vector<double>{0.0, 7.0}) : (std::vector<double>{7.0, 7.0}));
		}
		std::vector<double> d = {R_a, 7.0}, e = {0.0, 7.0};
		cOwned              Z = n ? toDense(Dense{{1.0}}) : cOwned(_sseMatrix(0, 0), 0);
		EXPECT_FALSE(tqliTrdg(Z.R, d.data(), e.data(), n, true, false));
		// At order 0 the clamp must not reach into d, so the value stays at -2.5.
		EXPECT_EQ(d[0], n ? 0.0 : R_a) << "clamped";
		d[0] = R_a;
		EXPECT_EQ(tqliVec(d.data(), e.data(), n, Z.R), 0);
		cRowMatrix Zr(n, n);
		EXPECT_EQ(tqliVec(d.data(), e.data(), n, Zr), 0);
		EXPECT_EQ(tqliValues(n, d.data(), e.data()), 0);
		EXPECT_TRUE(tqli2(d.data(), e.data(), n, Z.R, true));
		// The four unclamped passes above must leave the single value as it was.
		EXPECT_EQ(d[0], R_a);
		if (n) {
			EXPECT_EQ(Z[0][0], 1.0);
		}
	}
	// Composite solvers at order 0.
	{
		cOwned    C(_sseMatrix(0, 0), 0);
		bool      B_failed = true;
		cOwnedVec d(eigen(C.R, 0, &B_failed));
		EXPECT_FALSE(B_failed);
		double**  V = nullptr;
		cOwnedVec d2(eigenDecomp(C.R, 0, &B_failed, &V, true, false));
		// At order 0 eigenDecomp still hands out a vector matrix that has to be released, whereas
		// eigenDecomp2 below returns null and sets V to null.
		EXPECT_NE(V, nullptr);
		cOwned Vo(V, 0);
		EXPECT_FALSE(B_failed);
		cOwned(eigenInvMatrix(C.R, 0), 0);
		// V is given a non-null pointer beforehand, so the null check proves that eigenDecomp2
		// wrote it.
		double* Ra_stale[1] = {nullptr};
		V                   = Ra_stale; // replaced by null
		B_failed = true;
		EXPECT_EQ(eigenDecomp2(C.R, 0, &B_failed, &V, true, false), nullptr);
		EXPECT_EQ(V, nullptr);
		EXPECT_FALSE(B_failed);
		// At order 0 the value array may be null. The temporary takes the result and releases it
		// at the end of the statement.
		cOwned(eigenInvSymMatrix(C.R, nullptr, 0), 0);
		double* Ra = nullptr;
		EXPECT_EQ(jcbi(C.R, &Ra, 0, 1e-13, 10), 1);
		free(Ra);
		cOwnedVec p(EVpower(C.R, 0, 0, 1e-10));
		uint32_t  N_count = 9;
		cOwnedVec l(EVlanczos(C.R, 0, 5, &N_count, -1, 1e-8));
		EXPECT_EQ(N_count, 0u);
	}
	// Composite solvers at order 1.
	{
		bool      B_failed = true;
		cOwned    C        = one();
		cOwnedVec d(eigen(C.R, 1, &B_failed));
		EXPECT_EQ(d[0], R_a);
		EXPECT_FALSE(B_failed);
		for (bool B_clamp : {false, true}) {
			double**  V = nullptr;
			cOwned    C1 = one();
			cOwnedVec d1(eigenDecomp(C1.R, 1, &B_failed, &V, true, B_clamp));
			cOwned    Vo(V, 1);
			EXPECT_EQ(d1[0], B_clamp ? 0.0 : R_a);
			EXPECT_EQ(V[0][0], 1.0);
			double**  W = nullptr;
			cOwnedVec d2(eigenDecomp2(C1.R, 1, &B_failed, &W, true, B_clamp));
			cOwned    Wo(W, 1);
			EXPECT_EQ(d2[0], B_clamp ? 0.0 : R_a);
			EXPECT_EQ(W[0][0], 1.0);
		}
		cOwned P = toDense(Dense{{6.25}});
		cOwned S(eigenInvMatrix(P.R, 1), 1);
		EXPECT_EQ(S[0][0], 2.5);
		cOwned              Vi = toDense(Dense{{1.0}});
		std::vector<double> l  = {4.0};
		cOwned              G(eigenInvSymMatrix(Vi.R, l.data(), 1), 1);
		EXPECT_EQ(G[0][0], 0.25);
		double* Ra = nullptr;
		// Each solver that may overwrite its input gets a fresh 1 x 1 matrix.
		C          = one();
		jcbi(C.R, &Ra, 1, 1e-13, 10);
		cOwnedVec j(Ra);
		EXPECT_EQ(j[0], R_a);
		C = one();
		cOwnedVec p(EVpower(C.R, 1, 1, 1e-10));
		// The sign must survive: an estimate taken from the length of the iterated vector alone
		// would give 2.5.
		EXPECT_EQ(p[0], R_a);
		C = one();
		// Multiplying by the zero matrix gives a zero vector, and dividing that by its length
		// would yield NaN; the result must be 0 instead.
		cOwned    Z = toDense(Dense{{0.0}});
		cOwnedVec pz(EVpower(Z.R, 1, 1, 1e-10));
		EXPECT_EQ(pz[0], 0.0) << "the zero matrix";
		uint32_t  N_count = 9;
		cOwnedVec l1(EVlanczos(C.R, 1, 5, &N_count, -1, 1e-8));
		EXPECT_EQ(N_count, 0u) << "a single Ritz value has no neighbour";
	}
}

} // namespace

}  // namespace TESSIR_TEST_FILE
