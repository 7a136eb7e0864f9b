// The large-order path of the symmetric eigendecomposition (blocked
// reduction, divide and conquer, blocked back-transformation): against R's
// eigen and against the row-by-row path, for each kernel set, at orders
// around the block sizes, on clustered, equal, rank-deficient and indefinite
// spectra, bit-identical for every thread count, and with the same failure
// handling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "test_decomp_fixture.h"
#include "linalg/decomp.h"
#include "linalg/eigen_large.h"
#include "frame/log.h"
#include "linalg/matrix_kernels.h"
#include "frame/worker.h"

namespace TESSIR_TEST_FILE {

using namespace decomp;
using latest::cOwned;
using latest::cOwnedVec;

namespace {

typedef std::vector<std::vector<double>> tFull;

const uint32_t N_OLD_PATH = std::numeric_limits<uint32_t>::max();

// The kernel sets this processor runs.
std::vector<eEigenKernel> kernels() {
	std::vector<eEigenKernel> Xa = {eEigenKernel::SSE2};
	if (eigenAvx2Supported()) Xa.push_back(eEigenKernel::AVX2);
	return Xa;
}

std::string kernelName(eEigenKernel X) { return X == eEigenKernel::AVX2 ? "avx2" : "sse2"; }

struct cResult {
	std::vector<double> Ra_val;
	cOwned              Z;
};

cResult decompose(const tFull& A, bool B_noSort = false) {
	uint32_t  n = (uint32_t)A.size();
	cOwned    S = toTri(A);
	double**  Z = nullptr;
	cOwnedVec d(EIGENDECOMPOSITION(S.R, n, &Z, false, B_noSort));
	return cResult{std::vector<double>(d.P, d.P + n), cOwned(Z, n)};
}

double maxAbsOf(const std::vector<double>& Ra) {
	double R = 0;
	for (double x : Ra) R = std::max(R, std::fabs(x));
	return R;
}

// Projectors of the clusters of (nearly) equal values of Ra_ref agree
// between the two eigenvector sets (rows).
void expectSameSpaces(const std::string& S_what, const std::vector<double>& Ra_ref, double** Za, double** Zb,
                      double R_tol) {
	uint32_t n     = (uint32_t)Ra_ref.size();
	double   R_gap = 1e-8 * std::max(maxAbsOf(Ra_ref), 1e-300);
	for (uint32_t k0 = 0; k0 < n;) {
		uint32_t k1 = k0 + 1;
		while (k1 < n && std::fabs(Ra_ref[k1] - Ra_ref[k1 - 1]) <= R_gap) k1++;
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j <= i; j++) {
				long double Pa = 0, Pb = 0;
				for (uint32_t k = k0; k < k1; k++) {
					Pa += (long double)Za[k][i] * Za[k][j];
					Pb += (long double)Zb[k][i] * Zb[k][j];
				}
				ASSERT_NEAR((double)Pa, (double)Pb, R_tol) << S_what << " cluster [" << k0 << "," << k1 << ") cell " << i
				                                           << "," << j;
			}
		k0 = k1;
	}
}

// The reference values with the final zeroing applied.
std::vector<double> zeroed(std::vector<double> Ra) {
	double R_max = maxAbsOf(Ra);
	for (double& x : Ra)
		if (R_max != 0 && x < rankTolerance(R_max, (uint32_t)Ra.size())) x = 0;
	return Ra;
}

void expectValues(const std::string& S_what, const std::vector<double>& Ra_got, const std::vector<double>& Ra_want,
                  double R_rel) {
	double R_tol = R_rel * maxAbsOf(Ra_want);
	auto   Ra_z  = zeroed(Ra_want);
	for (size_t k = 0; k < Ra_got.size(); k++) {
		ASSERT_NEAR(Ra_got[k], Ra_z[k], R_tol) << S_what << " eigenvalue " << k;
		if (k) {
			ASSERT_GE(Ra_got[k - 1], Ra_got[k]) << S_what << " descending order";
		}
	}
}

// Q diag(lambda) Q' with Q a product of a few random reflections.
tFull withSpectrum(const std::vector<double>& Ra_lambda, double R_seed) {
	uint32_t n = (uint32_t)Ra_lambda.size();
	tFull    Q(n, std::vector<double>(n, 0.0));
	for (uint32_t i = 0; i < n; i++) Q[i][i] = 1.0;
	cPM X(R_seed);
	for (int N_refl = 0; N_refl < 3; N_refl++) {
		std::vector<double> v(n);
		double              R_nn = 0;
		for (double& x : v) x = X.unif(), R_nn += x * x;
		for (auto& Rq : Q) {
			double R_s = 0;
			for (uint32_t j = 0; j < n; j++) R_s += Rq[j] * v[j];
			for (uint32_t j = 0; j < n; j++) Rq[j] -= 2.0 * R_s / R_nn * v[j];
		}
	}
	tFull A(n, std::vector<double>(n, 0.0));
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j <= i; j++) {
			long double s = 0;
			for (uint32_t k = 0; k < n; k++) s += (long double)Q[i][k] * Ra_lambda[k] * Q[j][k];
			A[i][j] = A[j][i] = (double)s;
		}
	return A;
}

std::vector<double> sortedDesc(std::vector<double> Ra) {
	std::sort(Ra.begin(), Ra.end(), std::greater<double>());
	return Ra;
}

// Against R: every kind and order of the reference table, on the large path
// with small blocks (so that every stage has several blocks even at n = 16)
// and with the default blocks, for each kernel set.
TEST(LaEigenBlocked, MatchesReference) {
	const cFixture X_ref("eigen.tsv");
	ASSERT_GT(X_ref.size(), 0u);
	struct Blocks {
		uint32_t N_panel, N_leaf, N_wy;
	};
	for (eEigenKernel X_k : kernels())
		for (Blocks X_b : {Blocks{3, 4, 5}, Blocks{32, 32, 64}}) {
			cPath X_path(1, X_k, X_b.N_panel, X_b.N_leaf, X_b.N_wy);
			for (const std::string& S_kind : Sa_KINDS)
				for (uint32_t n : {1u, 2u, 3u, 4u, 7u, 16u, 33u, 100u, 500u}) {
					if (!X_ref.has(key(S_kind, n, "val"))) continue;
					// Small blocks already give deep trees at n = 100; n = 500 only with the defaults.
					if (n > 100 && X_b.N_panel < 32) continue;
					std::string S_what = kernelName(X_k) + " panel " + std::to_string(X_b.N_panel) + " " + S_kind +
					                     " n=" + std::to_string(n);
					auto        A      = makeFull(S_kind, n);
					cResult     R      = decompose(A);
					const auto& Ref    = X_ref.get(key(S_kind, n, "val"));
					expectValues(S_what, R.Ra_val, Ref, 1e-10);
					expectEigenPairs(A, Ref, R.Z.R, false, S_what);
				}
		}
}

// The large path against the row-by-row one at orders around the panel,
// leaf, back-transformation and product block sizes.
TEST(LaEigenBlocked, AgreesWithRowByRowAroundBlockSizes) {
	for (uint32_t n : {31u, 32u, 33u, 63u, 64u, 65u, 95u, 97u, 129u, 257u}) {
		auto    A = makeFull(n % 2 ? "spd" : "indef", n);
		cResult R_old;
		{
			cPath X_path(N_OLD_PATH, eEigenKernel::SSE2);
			R_old = decompose(A);
		}
		for (eEigenKernel X_k : kernels()) {
			cPath       X_path(1, X_k);
			cResult     R      = decompose(A);
			std::string S_what = kernelName(X_k) + " n=" + std::to_string(n);
			double      R_max  = maxAbsOf(R_old.Ra_val);
			for (uint32_t k = 0; k < n; k++) ASSERT_NEAR(R.Ra_val[k], R_old.Ra_val[k], 1e-12 * R_max) << S_what << " " << k;
			expectSameSpaces(S_what, R_old.Ra_val, R.Z.R, R_old.Z.R, 1e-9);
		}
	}
}

// Known spectra: clusters of equal and nearly equal values (deflation),
// a rank-deficient and an indefinite matrix.  Residuals and orthonormality
// as tight as the row-by-row path's, values within 1e-10 of the largest.
TEST(LaEigenBlocked, ClusteredRankDeficientIndefinite) {
	struct Case {
		std::string                         S_name;
		std::function<double(uint32_t, uint32_t)> X_value; // (index, n)
	};
	std::vector<Case> Xa = {
	    {"three equal clusters", [](uint32_t k, uint32_t) { return 1.0 + (double)(k % 3); }},
	    {"near-equal cluster", [](uint32_t k, uint32_t) { return 2.0 + 1e-13 * k; }},
	    {"one value", [](uint32_t, uint32_t) { return 0.75; }},
	    {"rank deficient", [](uint32_t k, uint32_t n) { return k < n / 3 ? 1.0 + 0.01 * k : 0.0; }},
	    {"indefinite", [](uint32_t k, uint32_t n) { return (double)k - n / 2.0 + 0.5; }},
	    {"graded", [](uint32_t k, uint32_t) { return std::pow(10.0, -(double)(k % 12)); }},
	};
	for (eEigenKernel X_k : kernels()) {
		cPath X_path(1, X_k, 8, 8, 8);
		for (const Case& X_c : Xa)
			for (uint32_t n : {40u, 150u}) {
				std::vector<double> Ra_lambda(n);
				for (uint32_t k = 0; k < n; k++) Ra_lambda[k] = X_c.X_value(k, n);
				auto        A      = withSpectrum(Ra_lambda, 17.0 + n);
				auto        Ra_ref = sortedDesc(Ra_lambda);
				std::string S_what = kernelName(X_k) + " " + X_c.S_name + " n=" + std::to_string(n);
				cResult     R      = decompose(A);
				expectValues(S_what, R.Ra_val, Ra_ref, 1e-10);
				expectEigenPairs(A, Ra_ref, R.Z.R, false, S_what);
			}
	}
}

// A block-structured kinship of many equal values, large enough for the
// default blocks and the pool, and a diagonal input (no reflection, every
// coupling zero): unit vectors in the sorted order, ties in input order.
TEST(LaEigenBlocked, EqualValuesAndDiagonal) {
	cPath   X_path(1, eEigenKernel::AUTOMATIC);
	uint32_t n = 300;
	auto    A  = makeFull("kin", n);
	cResult R  = decompose(A);
	// Each family block of 4 (two unrelated parents, two children) has the
	// values (5 + sqrt(17)) / 4, 1, 1/2 and (5 - sqrt(17)) / 4: 75 of each.
	const double Ra_block[4] = {(5 + std::sqrt(17.0)) / 4, 1.0, 0.5, (5 - std::sqrt(17.0)) / 4};
	for (uint32_t k = 0; k < n; k++) EXPECT_NEAR(R.Ra_val[k], Ra_block[k / 75], 1e-13) << k;
	expectEigenPairs(A, R.Ra_val, R.Z.R, false, "kin n=300");

	std::vector<double> Ra_diag = {2.0, -3.0, 5.0, 2.0, 0.0, 7.0};
	tFull               D(6, std::vector<double>(6, 0.0));
	for (uint32_t i = 0; i < 6; i++) D[i][i] = Ra_diag[i];
	cResult               Rd        = decompose(D);
	std::vector<double>   Ra_want   = {7, 5, 2, 2, 0, 0};
	std::vector<uint32_t> Na_unitAt = {5, 2, 0, 3, 4, 1};
	for (uint32_t k = 0; k < 6; k++) {
		EXPECT_EQ(Rd.Ra_val[k], Ra_want[k]) << k;
		for (uint32_t i = 0; i < 6; i++) EXPECT_EQ(Rd.Z[k][i], i == Na_unitAt[k] ? 1.0 : 0.0) << k << "," << i;
	}
}

// Transposed output, unsorted output and values alone.
TEST(LaEigenBlocked, LayoutsAndValuesAlone) {
	cPath    X_path(1, eEigenKernel::AUTOMATIC, 8, 8, 8);
	uint32_t n = 70;
	auto     A = makeFull("indef", n);
	cOwned   S = toTri(A);
	double **Zr = nullptr, **Zc = nullptr, **Zn = nullptr;
	cOwnedVec dr(EIGENDECOMPOSITION(S.R, n, &Zr, false, false));
	cOwnedVec dc(EIGENDECOMPOSITION(S.R, n, &Zc, true, false));
	cOwnedVec dn(EIGENDECOMPOSITION(S.R, n, &Zn, false, true));
	cOwnedVec dv(EIGENDECOMPOSITION(S.R, n, nullptr, false, false));
	cOwned    o1(Zr, n), o2(Zc, n), o3(Zn, n);
	double    R_max = maxAbsOf(std::vector<double>(dr.P, dr.P + n));
	for (uint32_t k = 0; k < n; k++) {
		EXPECT_EQ(dr[k], dc[k]);
		// Values alone come from QL on the same tridiagonal form.
		EXPECT_NEAR(dr[k], dv[k], 1e-12 * R_max) << "values alone " << k;
		for (uint32_t i = 0; i < n; i++) EXPECT_EQ(Zr[k][i], Zc[i][k]);
	}
	// Unsorted: the same pairs, bit for bit, in ascending order.
	for (uint32_t k = 0; k < n; k++) {
		uint32_t q = n - 1 - k;
		EXPECT_EQ(dn[q] == 0.0 || dn[q] == dr[k], true) << k;
		if (k && dn[k] != 0.0 && dn[k - 1] != 0.0) {
			EXPECT_LE(dn[k - 1], dn[k]);
		}
	}
	for (uint32_t i = 0; i < n; i++) ASSERT_EQ(S[i][i], A[i][i]) << "input unchanged";
}

// Every thread count gives the same bits, for each kernel set, with the
// default blocks (products on the pool) and with small leaves (merges of one
// level side by side on the pool); and at an order with panels of 64 steps,
// where a step's row updates are split into column chunks on the pool too.
TEST(LaEigenBlocked, ThreadCountDoesNotChangeResult) {
	ASSERT_EQ(cWorker::getThreadCount(), 0);
	struct Case {
		uint32_t n, N_panel, N_leaf;
	};
	for (const Case& X_c : {Case{520, 32, 32}, Case{520, 32, 6}, Case{1100, 64, 32}}) {
		uint32_t n = X_c.n;
		auto     A = makeFull("spd", n);
		for (eEigenKernel X_k : kernels()) {
			cPath    X_path(1, X_k, X_c.N_panel, X_c.N_leaf, 64);
			cResult  R1 = decompose(A);
			for (int N_thr : {1, 2, 3, 8}) {
				clearReport();
				cWorker::init(N_thr);
				cResult R2 = decompose(A);
				cWorker::terminate();
				for (uint32_t k = 0; k < n; k++) {
					ASSERT_TRUE(latest::sameBits(R1.Ra_val[k], R2.Ra_val[k])) << n << ": " << N_thr << " threads, value " << k;
					ASSERT_EQ(memcmp(R1.Z[k], R2.Z[k], sizeof(double) * n), 0) << n << ": " << N_thr << " threads, vector " << k;
				}
			}
			if (X_c.N_leaf == 32 && n == 520) expectEigenPairs(A, R1.Ra_val, R1.Z.R, false, kernelName(X_k) + " n=520");
		}
	}
}

// Divide and conquer on its own, on tridiagonal forms that stress deflation
// and the secular equation: residuals and orthonormality of the pairs, and
// the 1-2-1 Toeplitz form's closed-form values 2 - 2 cos(k pi / (n + 1)).
TEST(LaEigenBlocked, DivideAndConquerOnStructuredTridiagonals) {
	struct Kind {
		std::string                                   S_name;
		std::function<void(uint32_t, double&, double&)> X_cell; // (i, d_i, e_i)
	};
	cPM               X_rng(99.0);
	std::vector<Kind> Xa = {
	    {"random", [&](uint32_t, double& d, double& e) { d = X_rng.unif(), e = X_rng.unif(); }},
	    {"Wilkinson", [](uint32_t i, double& d, double& e) { d = std::fabs((double)i - 40.0), e = 1.0; }},
	    {"near identity", [&](uint32_t, double& d, double& e) { d = 1.0, e = 1e-9 * X_rng.unif(); }},
	    {"graded", [](uint32_t i, double& d, double& e) { d = std::pow(10.0, -(double)(i % 15)), e = 0.1 * d; }},
	    {"clusters with splits", [&](uint32_t i, double& d, double& e) { d = i % 3, e = i % 7 ? 1e-6 * X_rng.unif() : 0.0; }},
	    {"nearly equal pairs", [](uint32_t i, double& d, double& e) { d = i % 2 ? 1.0 : 1.0 + 1e-14, e = 1e-8; }},
	    {"wide scales", [&](uint32_t, double& d, double& e) { d = 1e6 * X_rng.unif(), e = 1e-6 * X_rng.unif(); }},
	    {"Toeplitz", [](uint32_t, double& d, double& e) { d = 2.0, e = -1.0; }},
	};
	for (eEigenKernel X_k : kernels())
		for (const Kind& X_kind : Xa)
			for (uint32_t n : {2u, 17u, 64u, 150u})
				for (uint32_t N_leaf : {2u, 5u}) {
					std::string         S_what = kernelName(X_k) + " " + X_kind.S_name + " n=" + std::to_string(n) +
					                             " leaf " + std::to_string(N_leaf);
					std::vector<double> d(n), e(n);
					for (uint32_t i = 0; i < n; i++) X_kind.X_cell(i, d[i], e[i]);
					e[n - 1] = 0.0;
					std::vector<double> d0 = d, e0 = e;
					// Every cell is written: NaN left anywhere breaks the checks below.
					cOwned              Z(_sseMatrix(n, n), n);
					for (uint32_t i = 0; i < n; i++) std::fill(Z[i], Z[i] + n, std::numeric_limits<double>::quiet_NaN());
					ASSERT_TRUE(tridiagonalDC(eigenKernels(X_k), d.data(), e.data(), n, Z.R, N_leaf, false)) << S_what;
					double R_t = 0;
					for (uint32_t i = 0; i < n; i++)
						R_t = std::max(R_t, std::fabs(d0[i]) + std::fabs(e0[i]) + (i ? std::fabs(e0[i - 1]) : 0.0));
					for (uint32_t k = 0; k < n; k++) {
						// Ascending within each unreduced block (blocks end where e is 0).
						if (k && e0[k - 1] != 0.0) {
							ASSERT_LE(d[k - 1], d[k]) << S_what << " ascending";
						}
						for (uint32_t i = 0; i < n; i++) {
							long double s = (long double)d0[i] * Z[k][i] - (long double)d[k] * Z[k][i];
							if (i + 1 < n) s += (long double)e0[i] * Z[k][i + 1];
							if (i) s += (long double)e0[i - 1] * Z[k][i - 1];
							ASSERT_LE((double)std::fabs(s), 1e-14 * R_t) << S_what << " residual " << k;
						}
						for (uint32_t l = 0; l <= k; l++) {
							long double s = 0;
							for (uint32_t i = 0; i < n; i++) s += (long double)Z[k][i] * Z[l][i];
							ASSERT_NEAR((double)s, k == l ? 1.0 : 0.0, 1e-14) << S_what << " orthonormality " << k << "," << l;
						}
						if (X_kind.S_name == "Toeplitz") {
							ASSERT_NEAR(d[k], 2.0 - 2.0 * std::cos((k + 1) * M_PI / (n + 1)), 1e-14) << S_what;
						}
					}
				}
}

// --- scale ------------------------------------------------------------------

// Scales of the matrices below: every decade the issue of scaling can touch,
// from cells among the subnormals to cells near the largest double.
const std::vector<double> Ra_SCALES = {1e-310, 1e-300, 1e-150, 1e-16, 1e-12, 1.0, 1e16, 1e150, 1e300};

// A random symmetric matrix (cells uniform in [-1, 1]) times R_scale.
tFull randomSymmetric(uint32_t n, double R_scale, double R_seed) {
	cPM   X(R_seed);
	tFull A(n, std::vector<double>(n, 0.0));
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j <= i; j++) A[i][j] = A[j][i] = X.unif() * R_scale;
	return A;
}

tFull scaled(tFull A, double R_scale) {
	for (auto& Ra : A)
		for (double& x : Ra) x *= R_scale;
	return A;
}

// The pairs with their signed values (no final zeroing), descending; the
// vectors as rows, or none.
cResult decomposeSigned(const tFull& A, bool B_vectors) {
	uint32_t  n = (uint32_t)A.size();
	cOwned    S = toTri(A);
	double**  Z = nullptr;
	cOwnedVec d(B_vectors ? signedEIGENDECOMPOSITION(S.R, n, &Z, false)
	                      : EIGENDECOMPOSITION(S.R, n, nullptr, false, false));
	return cResult{std::vector<double>(d.P, d.P + n), cOwned(Z, n)};
}

// Largest |A v - lambda v| over the pairs, relative to the largest |lambda|,
// and the largest departure from orthonormality; sums in extended precision,
// whose range holds every product of these scales.
void expectTightPairs(const std::string& S_what, const tFull& A, const cResult& R, double R_tol) {
	uint32_t    n     = (uint32_t)A.size();
	long double R_max = maxAbsOf(R.Ra_val);
	ASSERT_GT((double)R_max, 0.0) << S_what;
	for (uint32_t k = 0; k < n; k++) {
		for (uint32_t i = 0; i < n; i++) {
			long double s = -(long double)R.Ra_val[k] * R.Z[k][i];
			for (uint32_t j = 0; j < n; j++) s += (long double)A[i][j] * R.Z[k][j];
			ASSERT_LE((double)(std::fabs(s) / R_max), R_tol) << S_what << " residual of pair " << k << " row " << i;
		}
		for (uint32_t l = 0; l <= k; l++) {
			long double s = 0;
			for (uint32_t i = 0; i < n; i++) s += (long double)R.Z[k][i] * R.Z[l][i];
			ASSERT_NEAR((double)s, k == l ? 1.0 : 0.0, R_tol) << S_what << " orthonormality " << k << "," << l;
		}
	}
}

// The large path (from 256 on: divide and conquer for the pairs, QL after the
// blocked reduction for values alone) against the row-by-row path at every
// scale: the same values to 1e-12 of the largest, the same eigenvector
// spaces, and residuals as tight as at unit scale.  A matrix of small scale
// once deflated almost every vector of divide and conquer and came out with
// residuals of 1e-5 (at 1e-12) to 40% (at 1e-16) of the largest value.
TEST(LaEigenBlocked, AnyScaleAgreesWithRowByRowPath) {
	const uint32_t n = 256;
	const tFull    A = randomSymmetric(n, 1.0, 4242.0);
	for (double R_scale : Ra_SCALES) {
		std::string S_at = " at scale " + std::to_string(R_scale);
		tFull       As   = scaled(A, R_scale);
		cResult     R_old, R_oldValues;
		{
			cPath X_path(N_OLD_PATH, eEigenKernel::SSE2);
			R_old       = decomposeSigned(As, true);
			R_oldValues = decomposeSigned(As, false);
		}
		expectTightPairs("row by row" + S_at, As, R_old, 1e-13);
		cPath   X_path(256, eEigenKernel::AUTOMATIC);
		cResult R_new       = decomposeSigned(As, true);
		cResult R_newValues = decomposeSigned(As, false);
		expectTightPairs("divide and conquer" + S_at, As, R_new, 1e-13);
		double R_max = maxAbsOf(R_old.Ra_val);
		for (uint32_t k = 0; k < n; k++) {
			ASSERT_NEAR(R_new.Ra_val[k], R_old.Ra_val[k], 1e-12 * R_max) << "pairs" << S_at << " value " << k;
			ASSERT_NEAR(R_newValues.Ra_val[k], zeroed(R_old.Ra_val)[k], 1e-12 * R_max) << "values alone" << S_at << " " << k;
			ASSERT_NEAR(R_oldValues.Ra_val[k], zeroed(R_old.Ra_val)[k], 1e-12 * R_max) << "row-by-row values" << S_at << " " << k;
		}
		expectSameSpaces("spaces" + S_at, R_old.Ra_val, R_new.Z.R, R_old.Z.R, 1e-9);
	}
}

// A power of two scales every cell exactly, and so every result: the same
// bits as at unit scale, the values times the power, on both paths.
TEST(LaEigenBlocked, PowerOfTwoScaleGivesTheSameBits) {
	for (uint32_t N_from : {256u, N_OLD_PATH}) {
		cPath   X_path(N_from, eEigenKernel::AUTOMATIC);
		tFull   A   = randomSymmetric(260, 1.0, 77.0);
		cResult R_1 = decomposeSigned(A, true);
		for (int N_exp : {-900, -300, -40, 40, 300, 1000}) {
			std::string S_what = (N_from == 256 ? "divide and conquer" : "row by row") + std::string(" at 2^") +
			                     std::to_string(N_exp);
			cResult R_s = decomposeSigned(scaled(A, std::ldexp(1.0, N_exp)), true);
			for (uint32_t k = 0; k < A.size(); k++) {
				// Below the normal range the values themselves round.
				double R_want = std::ldexp(R_1.Ra_val[k], N_exp);
				if (std::fabs(R_want) >= DBL_MIN) {
					ASSERT_TRUE(latest::sameBits(R_s.Ra_val[k], R_want)) << S_what << " value " << k;
				} else {
					ASSERT_NEAR(R_s.Ra_val[k], R_want, 1e-14 * std::ldexp(maxAbsOf(R_1.Ra_val), N_exp)) << S_what;
				}
				ASSERT_EQ(memcmp(R_s.Z[k], R_1.Z[k], sizeof(double) * A.size()), 0) << S_what << " vector " << k;
			}
		}
	}
}

// The identity times a constant, and the zero matrix, on both sides of the
// order threshold: the values exactly the constant (or 0), the vectors the
// unit rows in order, the values alone the same.
TEST(LaEigenBlocked, ScaledIdentityAndZeroAtAnyScale) {
	for (uint32_t n : {5u, 255u, 256u, 300u})
		for (double R_c : {0.0, 5e-324, 1e-300, 1e-16, 1.0, 3.5, 1e16, 1e300, DBL_MAX}) {
			tFull A(n, std::vector<double>(n, 0.0));
			for (uint32_t i = 0; i < n; i++) A[i][i] = R_c;
			std::string S_what = "n=" + std::to_string(n) + " c=" + std::to_string(R_c);
			cResult     R      = decompose(A, false);
			cResult     R_v    = decomposeSigned(A, false);
			for (uint32_t k = 0; k < n; k++) {
				ASSERT_EQ(R.Ra_val[k], R_c) << S_what << " " << k;
				ASSERT_EQ(R_v.Ra_val[k], R_c) << S_what << " values alone " << k;
				for (uint32_t i = 0; i < n; i++) ASSERT_EQ(R.Z[k][i], i == k ? 1.0 : 0.0) << S_what << " " << k << "," << i;
			}
		}
}

// Cells from unit size down to the subnormals in one matrix, W B W' with one
// weight 1 and the others tiny (as a kernel of weights of very different
// sizes): the reflection of a row of tiny cells once had a factor beyond the
// range of a double and the run halted.  The one large value is the cell of
// weight 1; the others lie below 1e-180; residuals as tight as usual.
TEST(LaEigenBlocked, CellsFromUnitSizeToTheSubnormals) {
	struct Case {
		uint32_t n;
		double   R_tiny;
	};
	for (const Case& X_c : {Case{8, 1e-140}, Case{8, 1e-160}, Case{8, 1e-200}, Case{40, 1e-160}, Case{70, 1e-200}}) {
		const uint32_t      n      = X_c.n;
		std::string         S_what = "n=" + std::to_string(n) + " tiny " + std::to_string(X_c.R_tiny);
		tFull               B      = makeFull("spd", n);
		std::vector<double> Ra_w(n, X_c.R_tiny);
		Ra_w[n / 3] = 1.0;
		tFull A     = B;
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j < n; j++) A[i][j] = B[i][j] * Ra_w[i] * Ra_w[j];
		// The large path from order 1 on, with blocks of 8 (several panels and merges).
		for (uint32_t N_from : {1u, N_OLD_PATH}) {
			cPath   X_path(N_from, eEigenKernel::AUTOMATIC, 8, 8, 8);
			cResult R = decomposeSigned(A, true);
			ASSERT_NEAR(R.Ra_val[0], B[n / 3][n / 3], 1e-14 * B[n / 3][n / 3]) << S_what;
			for (uint32_t k = 1; k < n; k++) ASSERT_LE(std::fabs(R.Ra_val[k]), 1e-180) << S_what << " " << k;
			expectTightPairs(S_what, A, R, 1e-13);
		}
	}
}

// EVinverse and sqrtMatrix take the scale along: of s A (A = Q diag(lambda)
// Q' with lambda in [1, 2]) they give A^-1 / s and A^(1/2) sqrt(s), so that
// A (s EVinverse(s A)) = I and (sqrtMatrix(s A) / sqrt(s))^2 = A.
TEST(LaEigenBlocked, InverseAndSquareRootAtAnyScale) {
	const uint32_t      n = 256;
	std::vector<double> Ra_lambda(n);
	for (uint32_t k = 0; k < n; k++) Ra_lambda[k] = 1.0 + (double)k / n;
	const tFull A = withSpectrum(Ra_lambda, 31.0);
	for (double R_scale : {1e-300, 1e-200, 1e-16, 1e-12, 1.0, 1e16, 1e200, 1e300}) {
		std::string S_at = " at scale " + std::to_string(R_scale);
		cOwned      S    = toTri(scaled(A, R_scale));
		double**    Ra_inv = nullptr;
		uint32_t    N_rank = 0;
		ASSERT_EQ(EVinverse(S.R, n, &Ra_inv, &N_rank), 1);
		cOwned Inv(Ra_inv, n);
		EXPECT_EQ(N_rank, n) << S_at;
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j < n; j++) {
				long double s = 0;
				for (uint32_t l = 0; l < n; l++)
					s += (long double)A[i][l] * (R_scale * (l >= j ? Inv[l][j] : Inv[j][l]));
				ASSERT_NEAR((double)s, i == j ? 1.0 : 0.0, 1e-12) << "EVinverse" << S_at << " cell " << i << "," << j;
			}
		cOwned Sq(sqrtMatrix(S.R, n), n);
		double R_root = std::sqrt(R_scale);
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j <= i; j++) {
				long double s = 0;
				for (uint32_t l = 0; l < n; l++) s += ((long double)Sq[i][l] / R_root) * ((long double)Sq[l][j] / R_root);
				ASSERT_NEAR((double)s, A[i][j], 1e-12) << "sqrtMatrix" << S_at << " cell " << i << "," << j;
			}
	}
}

// Divide and conquer on its own, on a tridiagonal form at every scale, and
// on one whose two unreduced blocks differ in scale by 1e200: the values
// those of unit scale times the scale, the residuals within 1e-13 of each
// block's own scale (a subnormal value rounds at about 1e-14 of 1e-310).
TEST(LaEigenBlocked, DivideAndConquerAtAnyScale) {
	const uint32_t      n = 120;
	std::vector<double> d0(n), e0(n);
	cPM                 X_rng(5.0);
	for (uint32_t i = 0; i < n; i++) d0[i] = X_rng.unif(), e0[i] = X_rng.unif();
	e0[n - 1] = 0.0;
	auto X_solve = [&](const std::vector<double>& d_in, const std::vector<double>& e_in, std::vector<double>& d,
	                   cOwned& Z) {
		d                = d_in;
		std::vector<double> e = e_in;
		Z                = cOwned(_sseMatrix(n, n), n);
		return tridiagonalDC(eigenKernels(eEigenKernel::AUTOMATIC), d.data(), e.data(), n, Z.R, 8, false);
	};
	// The residuals of the pairs of block [a, b), relative to the block's scale.
	auto X_expect = [&](const std::string& S_what, const std::vector<double>& d_in, const std::vector<double>& e_in,
	                    const std::vector<double>& d, double** Z, uint32_t a, uint32_t b, double R_scale) {
		for (uint32_t k = a; k < b; k++)
			for (uint32_t i = a; i < b; i++) {
				long double s = (long double)d_in[i] * Z[k][i] - (long double)d[k] * Z[k][i];
				if (i + 1 < b) s += (long double)e_in[i] * Z[k][i + 1];
				if (i > a) s += (long double)e_in[i - 1] * Z[k][i - 1];
				ASSERT_LE((double)(std::fabs(s) / R_scale), 1e-13) << S_what << " residual " << k;
			}
	};
	std::vector<double> d_ref;
	cOwned              Z_ref;
	ASSERT_TRUE(X_solve(d0, e0, d_ref, Z_ref));
	for (double R_scale : Ra_SCALES) {
		std::string         S_what = "scale " + std::to_string(R_scale);
		std::vector<double> ds(n), es(n), d;
		for (uint32_t i = 0; i < n; i++) ds[i] = d0[i] * R_scale, es[i] = e0[i] * R_scale;
		cOwned Z;
		ASSERT_TRUE(X_solve(ds, es, d, Z)) << S_what;
		for (uint32_t k = 0; k < n; k++) ASSERT_NEAR(d[k] / R_scale, d_ref[k], 1e-13) << S_what << " value " << k;
		X_expect(S_what, ds, es, d, Z.R, 0, n, R_scale);
	}
	// Two blocks: positions [0, 60) at unit scale, [60, 120) at 1e-200.
	std::vector<double> dm = d0, em = e0, d;
	em[59]                 = 0.0;
	for (uint32_t i = 60; i < n; i++) dm[i] *= 1e-200, em[i] *= 1e-200;
	cOwned Z;
	ASSERT_TRUE(X_solve(dm, em, d, Z));
	X_expect("unit block", dm, em, d, Z.R, 0, 60, 1.0);
	X_expect("block at 1e-200", dm, em, d, Z.R, 60, n, 1e-200);
	// Values beyond the range of a double are a failure, not an infinity.
	std::vector<double> dh(n, DBL_MAX), eh(n, DBL_MAX / 2);
	ASSERT_FALSE(X_solve(dh, eh, d, Z));
}

// A NaN reaches the tridiagonal form: the run fails as the QL path does.
TEST(LaEigenBlocked, FailureWritesMatrixAndHalts) {
	::testing::FLAGS_gtest_death_test_style = "fast";
	cPath    X_path(1, eEigenKernel::AUTOMATIC, 2, 2, 2);
	cTempOut X_out;
	uint32_t n = 6;
	auto     A = makeFull("spd", n);
	A[4][1] = A[1][4] = std::numeric_limits<double>::quiet_NaN();
	cOwned S = toTri(A);
	EXPECT_EXIT(EIGENDECOMPOSITION(S.R, n, nullptr, false, false), ::testing::ExitedWithCode(1),
	            "Eigendecomposition failed of dimension \\[6\\] matrix");
	ASSERT_TRUE(X_out.exists("eigen.failed.mat"));
	unlink(X_out.path("eigen.failed.mat").c_str());
	double** Z = nullptr;
	EXPECT_EXIT(EIGENDECOMPOSITION(S.R, n, &Z, false, false), ::testing::ExitedWithCode(1), "failed of dimension");
	ASSERT_TRUE(X_out.exists("eigen.failed.mat"));
	unlink(X_out.path("eigen.failed.mat").c_str());
	bool B_failed = false;
	EXPECT_EQ(EIGENDECOMPOSITION(S.R, n, &B_failed, &Z, false, false), nullptr);
	EXPECT_TRUE(B_failed);
	EXPECT_EQ(Z, nullptr);
	EXPECT_FALSE(X_out.exists("eigen.failed.mat"));
}

} // namespace

}  // namespace TESSIR_TEST_FILE
