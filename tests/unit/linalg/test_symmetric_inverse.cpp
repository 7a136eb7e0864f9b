// Symmetric inversion: Cholesky inverse and log-determinant against R for
// orders 1 to 1000, the pseudo-inverse fallback and the status that reports
// it, the LU inverse with its threaded column solves, the general
// Gauss-Jordan inverse and the eigen-based inverses.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

#include "dev/memmgr.h"
#include "frame/option.h"
#include "test_inverse_util.h"
#include "test_layer_settings.h"
#include "frame/log.h"
#include "linalg/decomp.h"
#include "linalg/kernel_algebra.h"
#include "linalg/matrices/sym_inv.h"
#include "linalg/matrix_kernels.h"
#include "linalg/vector_kernels.h"
#include "frame/worker.h"
#include "test_temp_folder.h"

namespace TESSIR_TEST_FILE {

namespace {

typedef std::vector<double> Vec;

// Row-pointer matrix released on scope exit.
struct cRows {
	double** R;
	uint32_t N;
	cRows(double** Ra, uint32_t n) : R(Ra), N(n) {}
	cRows(const SymInverse& X, uint32_t n) : R(X.Ra_inv), N(n) {}
	cRows(const cRows&) = delete;
	~cRows() { deallocMatrix(R, N, true); }
};

double** fullOf(uint32_t n, const Vec& Ra) {
	double** R = _sseMatrix(n, n);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < n; j++) R[i][j] = Ra[i * n + j];
	return R;
}

// Full storage of a packed lower triangle.
double** fullOfPacked(uint32_t n, const Vec& Ra) {
	cSymMatrix S = inversion::packed(Ra, n);
	return sym2full(S.getRowArray(), n);
}

double** spdFull(uint32_t n) {
	double** R = _sseMatrix(n, n);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < n; j++) R[i][j] = inversion::spdCell(i, j, n);
	return R;
}

double maxDiff(double** A, double** B, uint32_t n) {
	double R = 0.0;
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < n; j++) R = std::fmax(R, std::fabs(A[i][j] - B[i][j]));
	return R;
}

double maxIdentityErrorFull(double** A, double** B, uint32_t n) {
	cRows  P(sseMpM(A, n, n, B, n, n), n);
	double R = 0.0;
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < n; j++) R = std::fmax(R, std::fabs(P.R[i][j] - (i == j ? 1.0 : 0.0)));
	return R;
}

// Every test starts and ends with the option object at its load state, so
// the checks that an inversion leaves --ginv alone see the option as loaded.
// Files go to a private directory through the output settings.
class SymmetricInverse : public ::testing::Test {
protected:
	void SetUp() override {
		OPT.resetForTesting();
		S_dir     = makeTestFolder("tessir_syminv");
		ASSERT_FALSE(S_dir.empty());
		S_prefix  = S_dir + "/res";
		X_settings.outputPrefix(S_prefix);
		X_settings.gzip(false);
	}
	void TearDown() override {
		OPT.resetForTesting();
		(void)!system(("rm -rf '" + S_dir + "'").c_str());
	}
	bool exists(const char* S_name) { return access((S_prefix + "." + S_name).c_str(), F_OK) == 0; }
	std::string         S_dir, S_prefix;
	cLayerSettingsScope X_settings;
};

} // namespace

// ---------------------------------------------------------------------------
// Cholesky inverse against R
// ---------------------------------------------------------------------------

TEST_F(SymmetricInverse, PositiveDefiniteAgainstR) {
	auto X_tab = inversion::readTable("spd_ref.txt");
	for (uint32_t n : {1u, 2u, 3u, 10u, 101u, 1000u}) {
		SCOPED_TRACE(n);
		cSymMatrix  S      = inversion::spdMatrix(n);
		double      R_ld     = 0;
		eInvStatus  N_status = INV_FAILED;
		cSymMatrix* Si       = S.inv(&N_status, &R_ld);
		ASSERT_EQ(Si->row(), n);
		EXPECT_EQ(N_status, INV_INVERTED);
		EXPECT_LE(inversion::maxIdentityError(S, *Si), 1e-9);
		const Vec& Ra_sum = X_tab["sum" + std::to_string(n)];
		ASSERT_EQ(Ra_sum.size(), 5u);
		EXPECT_NEAR(R_ld, Ra_sum[0], 1e-10 * std::fabs(Ra_sum[0]));
		double R_sum = 0, R_tr = 0;
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j < n; j++) R_sum += inversion::symAt(*Si, i, j);
		for (uint32_t i = 0; i < n; i++) R_tr += inversion::symAt(*Si, i, i);
		EXPECT_NEAR(R_sum, Ra_sum[1], 1e-10 * std::fabs(Ra_sum[1]));
		EXPECT_NEAR(R_tr, Ra_sum[2], 1e-10 * std::fabs(Ra_sum[2]));
		EXPECT_NEAR(inversion::symAt(*Si, n - 1, 0), Ra_sum[3], 1e-12);
		EXPECT_NEAR(inversion::symAt(*Si, n / 2, n / 2), Ra_sum[4], 1e-12);
		if (n <= 10) {
			cSymMatrix W = inversion::packed(X_tab["inv" + std::to_string(n)], n);
			for (uint32_t i = 0; i < n; i++)
				for (uint32_t j = 0; j <= i; j++) EXPECT_NEAR(Si->getRowArray()[i][j], W.getRowArray()[i][j], 1e-13);
		}
		delete Si;
	}
}

// The factorisation column by column, as written down: pivots, then the
// column below, then row j of K = L^-1; S^-1 = K'K.  The blocked form must
// give the same bits, since it keeps every cell's order of summation.
static double** plainCholeskyInverse(double** S, uint32_t n) {
	double** L    = _sseSymMat(n, S);
	double** K    = _sseEmptySymMat(n);
	double*  Ra_s = _sseVector(n);
	for (uint32_t j = 0; j < n; j++) {
		double d = std::sqrt(S[j][j] - sseDot(L[j], j));
		L[j][j]  = d;
		for (uint32_t i = j + 1; i < n; i++) L[i][j] = (S[i][j] - sseDot(L[j], j, L[i])) / d;
		sseZero(Ra_s, j);
		for (uint32_t k = 0; k < j; k++) sseAxpy(K[k], L[j][k], Ra_s, k + 1);
		for (uint32_t c = 0; c < j; c++) K[j][c] = -Ra_s[c] / d;
		K[j][j] = 1.0 / d;
	}
	double** R = sym_sseStS(K, n);
	deallocMatrix(L, n, true);
	deallocMatrix(K, n, true);
	free(Ra_s);
	return R;
}

TEST_F(SymmetricInverse, BlockedFactorisationKeepsTheSummationOrder) {
	for (uint32_t n : {3u, 5u, 17u, 37u, 101u}) {
		cSymMatrix  S = inversion::spdMatrix(n);
		cSymMatrix* Si = S.inv();
		cRows       W(plainCholeskyInverse(S.getRowArray(), n), n);
		for (uint32_t i = 0; i < n; i++)
			EXPECT_EQ(memcmp(Si->getRowArray()[i], W.R[i], sizeof(double) * (i + 1)), 0) << "n " << n << " row " << i;
		delete Si;
	}
}

// From order 512 on the passes spread rows over the pool: still the same
// bits as the column-by-column form, for every thread count.
TEST_F(SymmetricInverse, FactorisationOnThePoolKeepsTheSummationOrder) {
	const uint32_t n = 600;
	cSymMatrix     S = inversion::spdMatrix(n);
	cRows          W(plainCholeskyInverse(S.getRowArray(), n), n);
	for (int N_thr : {1, 2, 3, 8}) {
		clearReport(); // the pool records its core count in the run report
		cWorker::init(N_thr);
		std::unique_ptr<cSymMatrix> Si(S.inv());
		cWorker::terminate();
		for (uint32_t i = 0; i < n; i++)
			ASSERT_EQ(memcmp(Si->getRowArray()[i], W.R[i], sizeof(double) * (i + 1)), 0) << N_thr << " threads, row " << i;
	}
}

TEST_F(SymmetricInverse, SlotFormsAndFactorOnlyAgree) {
	for (uint32_t n : {1u, 2u, 7u}) {
		cSymMatrix  S  = inversion::spdMatrix(n);
		cMatrix&    X  = S;
		cMatrix*    A  = X.inv();
		eInvStatus  N  = INV_FAILED;
		cSymMatrix* Bm = S.inv(&N);
		cSymMatrix* C  = S.invChol();
		EXPECT_EQ(N, INV_INVERTED);
		EXPECT_EQ(A->kind(), MATRIX_SYM);
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j <= i; j++) {
				EXPECT_EQ(A->getRowArray()[i][j], C->getRowArray()[i][j]);
				EXPECT_EQ(Bm->getRowArray()[i][j], C->getRowArray()[i][j]);
			}
		delete A;
		delete Bm;
		delete C;
	}
}

TEST_F(SymmetricInverse, ClosedFormsAcceptAnyNonZeroDeterminant) {
	// A 2 x 2 matrix with a negative determinant is inverted in closed form.
	const double Ra[] = {1, 2, 1};
	cSymMatrix   S(Ra, 2);
	double       R_ld     = 0;
	eInvStatus   N_status = INV_FAILED;
	cSymMatrix*  Si       = S.inv(&N_status, &R_ld);
	EXPECT_EQ(N_status, INV_INVERTED);
	EXPECT_NEAR(R_ld, std::log(3.0), 1e-15);
	EXPECT_NEAR(Si->getRowArray()[0][0], -1.0 / 3, 1e-15);
	EXPECT_NEAR(Si->getRowArray()[1][0], 2.0 / 3, 1e-15);
	delete Si;
	const double Rb[] = {-4};
	cSymMatrix   T(Rb, 1);
	N_status = INV_FAILED;
	Si       = T.inv(&N_status, &R_ld);
	EXPECT_EQ(N_status, INV_INVERTED);
	EXPECT_EQ(Si->getRowArray()[0][0], -0.25);
	EXPECT_NEAR(R_ld, std::log(4.0), 1e-15);
	delete Si;
	cSymMatrix E;
	N_status = INV_FAILED;
	Si       = E.inv(&N_status);
	EXPECT_EQ(Si->row(), 0u);
	EXPECT_EQ(N_status, INV_INVERTED); // nothing to invert is no failure
	delete Si;
}

// ---------------------------------------------------------------------------
// Fallback to the pseudo-inverse
// ---------------------------------------------------------------------------

TEST_F(SymmetricInverse, SingularAndIndefiniteGetTheMoorePenroseInverse) {
	auto X_tab = inversion::readTable("pinv_ref.txt");
	struct {
		const char* S_name;
		uint32_t    n;
	} Xa_case[] = {{"singular3", 3}, {"indefinite3", 3}, {"singular2", 2}, {"rank1of4", 4}};
	for (auto& X : Xa_case) {
		SCOPED_TRACE(X.S_name);
		OPT.resetForTesting();
		std::string S_key(X.S_name);
		cSymMatrix  S      = inversion::packed(X_tab[S_key + ".mat"], X.n);
		cSymMatrix  W      = inversion::packed(X_tab[S_key + ".pinv"], X.n);
		double      R_ld     = 0;
		eInvStatus  N_status = INV_INVERTED;
		testing::internal::CaptureStderr();
		cSymMatrix* Si = S.inv(&N_status, &R_ld);
		EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
		EXPECT_EQ(N_status, INV_GENERALIZED);
		// The status is the report: the option stays as loaded.
		EXPECT_EQ(OPT.B_ginv, 0);
		EXPECT_FALSE(OPT.getRecord(OPT.findOption("ginv")).B_assigned);
		ASSERT_EQ(Si->row(), X.n);
		for (uint32_t i = 0; i < X.n; i++)
			for (uint32_t j = 0; j <= i; j++) EXPECT_NEAR(Si->getRowArray()[i][j], W.getRowArray()[i][j], 1e-10);
		EXPECT_NEAR(R_ld, X_tab[S_key + ".info"][0], 1e-10);
		delete Si;
		// The pseudo-inverse alone gives the same.
		Si = S.invSVD(&R_ld);
		for (uint32_t i = 0; i < X.n; i++)
			for (uint32_t j = 0; j <= i; j++) EXPECT_NEAR(Si->getRowArray()[i][j], W.getRowArray()[i][j], 1e-10);
		delete Si;
		// So does the rank form, which counts the values kept.
		cRows Ra_full(sym2full(S.getRowArray(), X.n), X.n);
		double** Ra_out = nullptr;
		int      N_rank = -1;
		EXPECT_TRUE(symSVDinverse(Ra_full.R, X.n, &Ra_out, &N_rank));
		EXPECT_EQ(N_rank, (int)X_tab[S_key + ".info"][1]);
		cRows Out(Ra_out, X.n);
		for (uint32_t i = 0; i < X.n; i++)
			for (uint32_t j = 0; j <= i; j++) EXPECT_NEAR(Out.R[i][j], W.getRowArray()[i][j], 1e-10);
	}
}

// Singular matrices whose factor meets pivots of rounding size, and regular
// ones of a small least eigenvalue (tests/data/inverse/make_fixtures.R):
// every factorisation decides alike, the singular ones take R's generalized
// inverse (values below n 2^-52 of the largest dropped), the regular ones
// keep their inverse.
TEST_F(SymmetricInverse, PivotsOfRoundingSizeCountAsZero) {
	auto X_tab = inversion::readTable("near_singular_ref.txt");
	struct {
		const char* S_name;
		uint32_t    n;
		bool        B_singular;
	} Xa_case[] = {{"mzSisterFirst", 3, true},  {"mzSisterLast", 3, true}, {"mzBrotherFirst", 3, true},
	               {"mzBrotherLast", 3, true},  {"uuSqrt3", 2, true},      {"lowRank6", 6, true},
	               {"mzScaled", 3, true},       {"closeTwins2", 2, false}, {"closeTwins3", 3, false}};
	for (auto& X : Xa_case) {
		SCOPED_TRACE(X.S_name);
		std::string S_key(X.S_name);
		cSymMatrix  S = inversion::packed(X_tab[S_key + ".mat"], X.n);
		cSymMatrix  W = inversion::packed(X_tab[S_key + (X.B_singular ? ".pinv" : ".inv")], X.n);
		double      R_scale = 0.0;
		for (double R : X_tab[S_key + (X.B_singular ? ".pinv" : ".inv")]) R_scale = std::fmax(R_scale, std::fabs(R));
		// The singular ones' inverses hold no cell near 1e15; the regular
		// ones' are as accurate as their condition allows.
		const double R_tol = (X.B_singular ? 1e-10 : 1e-5) * R_scale;

		eInvStatus  N_status = INV_FAILED;
		cSymMatrix* Si       = S.inv(&N_status);
		EXPECT_EQ(N_status, X.B_singular ? INV_GENERALIZED : INV_INVERTED);
		ASSERT_EQ(Si->row(), X.n);
		for (uint32_t i = 0; i < X.n; i++)
			for (uint32_t j = 0; j <= i; j++) EXPECT_NEAR(Si->getRowArray()[i][j], W.getRowArray()[i][j], R_tol);
		delete Si;

		cRows A(sym2full(S.getRowArray(), X.n), X.n);
		EXPECT_EQ(chol(A.R, X.n), !X.B_singular);
		RealMatrix X_a(X.n, X.n), X_l;
		for (uint32_t i = 0; i < X.n; i++)
			for (uint32_t j = 0; j < X.n; j++) X_a.at(i, j) = inversion::symAt(S, i, j);
		EXPECT_EQ(choleskyFactor(X_a, X_l), !X.B_singular);

		// The elimination: a singular order of 3 or more takes the
		// pseudo-inverse, a singular order 2 fails.
		cRows      B(sym2full(S.getRowArray(), X.n), X.n);
		SymInverse X_lu = invSymMat(B.R, X.n, false);
		cRows      Lu(X_lu, X.n);
		if (!X.B_singular) EXPECT_EQ(X_lu.N_status, INV_INVERTED);
		else EXPECT_EQ(X_lu.N_status, X.n > 2 ? INV_GENERALIZED : INV_FAILED);
		if (X_lu.N_status == INV_FAILED) continue;
		for (uint32_t i = 0; i < X.n; i++)
			for (uint32_t j = 0; j <= i; j++) EXPECT_NEAR(Lu.R[i][j], W.getRowArray()[i][j], R_tol);
	}
	OPT.resetForTesting(); // the elimination's fallback switches --ginv on
}

TEST_F(SymmetricInverse, ZeroOneByOneTakesTheSingularPath) {
	const double Ra[] = {0};
	cSymMatrix   S(Ra, 1);
	eInvStatus  N_status = INV_INVERTED;
	double      R_ld     = 5;
	cSymMatrix* Si       = S.inv(&N_status, &R_ld);
	ASSERT_EQ(Si->row(), 1u);
	EXPECT_EQ(Si->getRowArray()[0][0], 0.0);
	EXPECT_EQ(N_status, INV_GENERALIZED);
	EXPECT_EQ(R_ld, 0.0); // no singular value kept
	delete Si;
	cSymMatrix* C = S.invChol();
	EXPECT_EQ(C->row(), 0u);
	delete C;
}

TEST_F(SymmetricInverse, NoPositiveValueGivesTheZeroMatrix) {
	cRows    Z(_sseEmptyMatrix(3, 3), 3);
	double** Ra_out = nullptr;
	double   R_ld   = 1;
	EXPECT_TRUE(symSVDinverse(Z.R, 3, &Ra_out, &R_ld));
	cRows Out(Ra_out, 3);
	for (uint32_t i = 0; i < 3; i++)
		for (uint32_t j = 0; j <= i; j++) EXPECT_EQ(Out.R[i][j], 0.0);
	EXPECT_EQ(R_ld, 0.0);
	// Eigen pairs: no positive eigenvalue, so every value becomes 0.
	cRows  V(_sseEmptyMatrix(2, 2), 2);
	V.R[0][0] = V.R[1][1] = 1;
	double      Ra_l[] = {0.0, -2.0};
	cSymMatrix  S;
	cSymMatrix* P = S.pinvEV(V.R, Ra_l, 2);
	EXPECT_EQ(Ra_l[0], 0.0);
	EXPECT_EQ(Ra_l[1], 0.0);
	for (uint32_t i = 0; i < 2; i++)
		for (uint32_t j = 0; j <= i; j++) EXPECT_EQ(P->getRowArray()[i][j], 0.0);
	delete P;
}

TEST_F(SymmetricInverse, PseudoInverseFromEigenPairs) {
	// Eigenvectors as columns: a rotation by 30 degrees.
	double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
	cRows  V(_sseMatrix(2, 2), 2);
	V.R[0][0] = c, V.R[0][1] = -s, V.R[1][0] = s, V.R[1][1] = c;
	double      Ra_l[] = {4.0, 1e-20};
	cSymMatrix  S;
	cSymMatrix* P = S.pinvEV(V.R, Ra_l, 2);
	EXPECT_EQ(Ra_l[0], 0.25);
	EXPECT_EQ(Ra_l[1], 0.0); // below 4 * 2^-52
	EXPECT_NEAR(P->getRowArray()[0][0], 0.25 * c * c, 1e-16);
	EXPECT_NEAR(P->getRowArray()[1][0], 0.25 * c * s, 1e-16);
	EXPECT_NEAR(P->getRowArray()[1][1], 0.25 * s * s, 1e-16);
	delete P;
}

TEST_F(SymmetricInverse, InverseAndInverseRootFromTheEigendecomposition) {
	cSymMatrix S = inversion::spdMatrix(6);
	cSymMatrix R;
	cSymMatrix Si = S.invEV(&R);
	EXPECT_LE(inversion::maxIdentityError(S, Si), 1e-12);
	// R R = S^-1.
	cRows RR(sseSpS(R.getRowArray(), 6, R.getRowArray(), 6), 6);
	for (uint32_t i = 0; i < 6; i++)
		for (uint32_t j = 0; j <= i; j++) EXPECT_NEAR(RR.R[i][j], Si.getRowArray()[i][j], 1e-13);
	EXPECT_EQ(OPT.B_ginv, 0);
}

// ---------------------------------------------------------------------------
// LU inverse of full symmetric storage
// ---------------------------------------------------------------------------

TEST_F(SymmetricInverse, LuInverseOfPositiveDefinite) {
	auto X_tab = inversion::readTable("spd_ref.txt");
	for (uint32_t n : {1u, 2u, 3u, 10u, 101u}) {
		SCOPED_TRACE(n);
		cRows      A(spdFull(n), n);
		SymInverse X = invSymMat(A.R, n, false);
		cRows      Ai(X, n);
		ASSERT_NE(Ai.R, nullptr);
		EXPECT_EQ(X.N_status, INV_INVERTED);
		EXPECT_FALSE(X.B_ginv);
		EXPECT_FALSE(X.B_zeroPivot);
		// Orders 1 and 2 take the closed forms, the others the timed solves.
		EXPECT_EQ(X.R_solveMsec >= 0.0, n >= 3);
		EXPECT_LE(maxIdentityErrorFull(A.R, Ai.R, n), 1e-9);
		EXPECT_NEAR(Ai.R[n - 1][0], X_tab["sum" + std::to_string(n)][3], 1e-12);
		// Every row is the column that symLUsolve gives alone.
		cRows   LU(symLUdecomp(A.R, n), n);
		double* Ra_col = _sseVector(n);
		for (uint32_t i = 0; n >= 3 && i < n; i++) {
			ASSERT_EQ(symLUsolve(LU.R, i, Ra_col, n), 0);
			EXPECT_EQ(memcmp(Ra_col, Ai.R[i], sizeof(double) * n), 0) << "row " << i;
		}
		free(Ra_col);
		// The lower-triangle form gives the same bits.
		cSymMatrix S = inversion::spdMatrix(n);
		SymInverse Y = SinvSymMat(S.getRowArray(), n, false);
		cRows      Bi(Y, n);
		EXPECT_EQ(Y.N_status, INV_INVERTED);
		EXPECT_EQ(maxDiff(Ai.R, Bi.R, n), 0.0);
	}
}

TEST_F(SymmetricInverse, IndefiniteIsInvertedByElimination) {
	// Regular but not positive definite: the elimination needs no pivot
	// search here, so no pseudo-inverse is taken.
	auto       X_tab = inversion::readTable("pinv_ref.txt");
	cRows      A(fullOfPacked(3, X_tab["indefinite3.mat"]), 3);
	SymInverse X = invSymMat(A.R, 3, false);
	cRows      Ai(X, 3);
	EXPECT_EQ(X.N_status, INV_INVERTED);
	EXPECT_FALSE(X.B_ginv);
	EXPECT_FALSE(X.B_zeroPivot);
	cRows W(fullOfPacked(3, X_tab["indefinite3.pinv"]), 3);
	EXPECT_LE(maxDiff(Ai.R, W.R, 3), 1e-14);
}

// Doolittle elimination in plain scalar loops, each sum taken in ascending
// order before the subtraction: the fused form must give the same bits.
static double** plainLU(double** A, uint32_t n) {
	double** U = _sseEmptyMatrix(n, n);
	double** M = _sseEmptyMatrix(n, n);
	for (uint32_t g = 0; g < n; g++) U[0][g] = A[0][g];
	for (uint32_t g = 1; g < n; g++) M[0][g] = A[0][g] / U[0][0];
	for (uint32_t j = 1; j < n; j++) {
		for (uint32_t g = j; g < n; g++) {
			double s = 0;
			for (uint32_t l = 0; l < j; l++) s += M[l][j] * U[l][g];
			U[j][g] = A[j][g] - s;
		}
		for (uint32_t k = j + 1; k < n; k++) {
			double s = 0;
			for (uint32_t l = 0; l < j; l++) s += U[l][j] * M[l][k];
			M[j][k] = (A[j][k] - s) / U[j][j];
		}
	}
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t k = i + 1; k < n; k++) U[k][i] = M[i][k];
	deallocMatrix(M, n, true);
	return U;
}

TEST_F(SymmetricInverse, LuDecompositionKeepsTheSummationOrder) {
	for (uint32_t n : {3u, 4u, 9u, 30u, 67u}) {
		cRows A(spdFull(n), n);
		cRows LU(symLUdecomp(A.R, n), n), W(plainLU(A.R, n), n);
		for (uint32_t i = 0; i < n; i++) EXPECT_EQ(memcmp(LU.R[i], W.R[i], sizeof(double) * n), 0) << n << " row " << i;
	}
}

TEST_F(SymmetricInverse, LuDecompositionReproducesTheMatrix) {
	uint32_t n = 6;
	cRows    A(spdFull(n), n);
	cRows    LU(symLUdecomp(A.R, n), n);
	ASSERT_NE(LU.R, nullptr);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < n; j++) {
			double s = 0;
			for (uint32_t k = 0; k <= std::min(i, j); k++) s += (k == i ? 1.0 : LU.R[i][k]) * LU.R[k][j];
			EXPECT_NEAR(s, A.R[i][j], 1e-13);
		}
	// A zero on U's diagonal stops the solve.
	LU.R[2][2] = 0;
	double* Ra_out = _sseVector(n);
	sseFill(Ra_out, n, 7.0);
	EXPECT_EQ(symLUsolve(LU.R, 0, Ra_out, n), -1);
	EXPECT_EQ(Ra_out[2], 7.0);
	EXPECT_NE(Ra_out[3], 7.0);
	free(Ra_out);
}

TEST_F(SymmetricInverse, SingularOrderOneAndTwoFail) {
	cRows Z1(fullOf(1, {0}), 1), Z2(fullOf(2, {1, 2, 2, 4}), 2);
	testing::internal::CaptureStderr();
	for (uint32_t n : {1u, 2u}) {
		SymInverse X = invSymMat((n == 1 ? Z1 : Z2).R, n, false);
		EXPECT_EQ(X.Ra_inv, nullptr);
		EXPECT_EQ(X.N_status, INV_FAILED) << n;
		EXPECT_FALSE(X.B_ginv) << n; // no pseudo-inverse is tried for them
		EXPECT_LT(X.R_solveMsec, 0.0);
	}
	cSymMatrix S = inversion::packed({1, 2, 4}, 2);
	EXPECT_EQ(SinvSymMat(S.getRowArray(), 2, false).N_status, INV_FAILED);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), ""); // the caller reports
	EXPECT_FALSE(exists("SVD.inv.cor"));
}

TEST_F(SymmetricInverse, SingularThreeByThreeFallsBack) {
	auto  X_tab = inversion::readTable("pinv_ref.txt");
	cRows A(fullOfPacked(3, X_tab["singular3.mat"]), 3);
	cRows W(fullOfPacked(3, X_tab["singular3.pinv"]), 3);
	for (bool B_lower : {false, true}) {
		SCOPED_TRACE(B_lower ? "lower" : "full");
		cSymMatrix S = inversion::packed(X_tab["singular3.mat"], 3);
		testing::internal::CaptureStderr();
		SymInverse X = B_lower ? SinvSymMat(S.getRowArray(), 3, false) : invSymMat(A.R, 3, false);
		EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
		cRows Ai(X, 3);
		EXPECT_EQ(X.N_status, INV_GENERALIZED);
		EXPECT_TRUE(X.B_ginv);
		EXPECT_TRUE(X.B_zeroPivot); // the elimination met 1 - 1 = 0
		EXPECT_GE(X.R_solveMsec, 0.0);
		EXPECT_LE(maxDiff(Ai.R, W.R, 3), 1e-10);
	}
	EXPECT_FALSE(exists("SVD.inv.cor"));
	EXPECT_EQ(OPT.B_ginv, 0);
}

TEST_F(SymmetricInverse, ZeroLeadingPivotFallsBackToTheTrueInverse) {
	// Regular, but elimination without pivoting meets 0 first: the NaN
	// multipliers send it to the pseudo-inverse, which is the inverse.
	cRows      A(fullOf(3, {0, 1, 0, 1, 0, 0, 0, 0, 2}), 3);
	SymInverse X = invSymMat(A.R, 3, false);
	cRows      Ai(X, 3);
	EXPECT_EQ(X.N_status, INV_GENERALIZED);
	EXPECT_TRUE(X.B_ginv);
	EXPECT_FALSE(X.B_zeroPivot); // stopped at a NaN multiplier, not at a zero pivot
	EXPECT_LE(maxIdentityErrorFull(A.R, Ai.R, 3), 1e-14);
}

TEST_F(SymmetricInverse, FailedPseudoInverseLeavesNoResult) {
	// A NaN cell: the elimination meets a zero pivot first, then the singular
	// value decomposition never converges.
	cRows      A(fullOf(3, {1, 1, 1, 1, 1, 1, 1, 1, NAN}), 3);
	SymInverse X = invSymMat(A.R, 3, false);
	EXPECT_EQ(X.Ra_inv, nullptr);
	EXPECT_EQ(X.N_status, INV_FAILED);
	EXPECT_TRUE(X.B_ginv); // unlike a singular order 1 or 2, the pseudo-inverse was tried
	EXPECT_TRUE(X.B_zeroPivot);
	cSymMatrix  S = inversion::packed({1, 1, 1, 1, 1, NAN}, 3);
	eInvStatus  N_status = INV_INVERTED;
	cSymMatrix* Si       = S.inv(&N_status);
	EXPECT_EQ(N_status, INV_FAILED);
	EXPECT_EQ(Si->row(), 0u);
	delete Si;
	EXPECT_FALSE(exists("SVD.inv.cor"));
}

// ---------------------------------------------------------------------------
// Threaded column solves
// ---------------------------------------------------------------------------

TEST_F(SymmetricInverse, ThreadedSolvesCoverEveryColumnOnce) {
	// Orders with fewer columns than threads, and splits that leave a thread
	// without work: a column solved twice or not at all would change the bits.
	for (uint32_t n : {3u, 7u, 10u}) {
		cRows A(spdFull(n), n);
		cRows Single(invSymMat(A.R, n, false), n);
		for (int N_req : {2, 4, 8}) {
			clearReport(); // every pool start records its core count
			int   N_got = cWorker::init(N_req);
			cRows Multi(invSymMat(A.R, n, true), n);
			cWorker::terminate();
			for (uint32_t i = 0; i < n; i++)
				EXPECT_EQ(memcmp(Single.R[i], Multi.R[i], sizeof(double) * n), 0)
				    << "order " << n << ", " << N_got << " threads, row " << i;
		}
	}
}

TEST_F(SymmetricInverse, ThreadedSolvesAreBitIdentical) {
	uint32_t n = 157;
	cRows    A(spdFull(n), n);
	cRows    Single(invSymMat(A.R, n, false), n);
	for (int N_req : {2, 3, 4}) {
		clearReport(); // every pool start records its core count
		int   N_got = cWorker::init(N_req);
		cRows Multi(invSymMat(A.R, n, true), n);
		cWorker::terminate();
		EXPECT_EQ(maxDiff(Single.R, Multi.R, n), 0.0) << N_got << " threads";
		EXPECT_EQ(memcmp(Single.R[n - 1], Multi.R[n - 1], sizeof(double) * n), 0);
	}
}

// ---------------------------------------------------------------------------
// General inverse and Kronecker product
// ---------------------------------------------------------------------------

TEST_F(SymmetricInverse, GaussJordanWithPartialPivoting) {
	struct {
		const char* S_what;
		uint32_t    n;
		Vec         Ra_m, Ra_inv;
		double      R_det;
	} Xa_case[] = {
	    {"zero pivot after the first step", 3, {1, 1, 0, 1, 1, 1, 0, 1, 1}, {0, 1, -1, 1, -1, 1, -1, 1, 0}, -1},
	    {"zero first pivot", 2, {0, 2, 4, 0}, {0, 0.25, 0.5, 0}, -8},
	    {"non-symmetric", 3, {2, 0, 1, 1, 3, 0, 0, 1, 4}, {}, 25},
	    {"diagonal", 2, {2, 0, 0, -4}, {0.5, 0, 0, -0.25}, -8},
	};
	for (auto& X : Xa_case) {
		SCOPED_TRACE(X.S_what);
		cRows  M(fullOf(X.n, X.Ra_m), X.n);
		double R_det = 0;
		cRows  Mi(SO_invMatrix(M.R, X.n, &R_det), X.n);
		ASSERT_NE(Mi.R, nullptr);
		EXPECT_NEAR(R_det, X.R_det, 1e-13);
		EXPECT_LE(maxIdentityErrorFull(M.R, Mi.R, X.n), 1e-14);
		for (size_t k = 0; k < X.Ra_inv.size(); k++) EXPECT_NEAR(Mi.R[k / X.n][k % X.n], X.Ra_inv[k], 1e-15);
		for (size_t k = 0; k < X.Ra_m.size(); k++) EXPECT_EQ(M.R[k / X.n][k % X.n], X.Ra_m[k]); // unchanged
	}
	cRows M(spdFull(40), 40);
	M.R[3][7] += 0.25; // not symmetric any more
	cRows Mi(SO_invMatrix(M.R, 40), 40);
	EXPECT_LE(maxIdentityErrorFull(M.R, Mi.R, 40), 1e-12);
}

TEST_F(SymmetricInverse, GaussJordanRefusesSingular) {
	cRows M(fullOf(3, {1, 2, 3, 2, 4, 6, 1, 0, 1}), 3);
	testing::internal::CaptureStderr();
	EXPECT_EQ(SO_invMatrix(M.R, 3), nullptr);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), ""); // its caller reports it
}

TEST_F(SymmetricInverse, KroneckerProduct) {
	cRows A(fullOf(2, {1, 2, 3, 4}), 2);
	double** B = _sseMatrix(1, 2);
	B[0][0] = 0, B[0][1] = 5;
	cRows Bk(B, 1);
	cRows K(krnkMM(A.R, 2, 2, B, 1, 2), 2);
	const double Ra_want[2][4] = {{0, 5, 0, 10}, {0, 15, 0, 20}};
	for (uint32_t i = 0; i < 2; i++)
		for (uint32_t j = 0; j < 4; j++) EXPECT_EQ(K.R[i][j], Ra_want[i][j]);
}

}  // namespace TESSIR_TEST_FILE
