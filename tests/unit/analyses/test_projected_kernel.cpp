// The squared projected kernel of the continuous SKAT-O form, M1^2 for
// M1 = X'R(rho)X P, against R (tests/data/skat/make_projected_kernel.R: M1
// formed and squared directly), against its expansion in the sample-by-sample
// products B = s s'P and C = X'X P, and through Liu's match against the
// kernel-trace form the gene loop takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "analyses/genetest/skat.h"
#include "analyses/genetest/skato_forms.h"
#include "kernel_fixture.h"

namespace TESSIR_TEST_FILE {

namespace {

// 3 weighted variants over 7 samples (a family of four and three unrelated)
// and the projection P of V = sig2g Phi + sig2 I with an intercept and a
// covariate, P's columns taken from the continuous form's own projection.
struct ProjectedCase {
	RealMatrix      X; // k x n weighted genotype rows
	RealMatrix      P; // n x n
	ContinuousTerms T;
};

ProjectedCase loadProjectedCase() {
	ProjectedCase       C;
	RealMatrix          G     = loadKernelMatrix("pk_G.mat");
	std::vector<double> w     = loadKernelVector("pk_w.mat");
	std::vector<double> sigma = loadKernelVector("pk_sigma.mat");
	uint32_t            n     = G.N_col;
	SymmetricOperator   X_vInv;
	EXPECT_TRUE(polygenicInverse(symmetricFromDense(loadKernelMatrix("pk_phi.mat")), sigma[0], sigma[1], X_vInv));
	C.T = makeContinuousTerms(X_vInv, loadKernelMatrix("pk_Z.mat"), std::vector<double>(n, 0.0), false);
	EXPECT_TRUE(C.T.B_ok);
	C.P = RealMatrix(n, n);
	for (uint32_t j = 0; j < n; j++) {
		std::vector<double> e(n, 0.0);
		e[j]                  = 1.0;
		std::vector<double> p = projectPhenotype(C.T, e);
		for (uint32_t i = 0; i < n; i++) C.P.at(i, j) = p[i];
	}
	C.X = G;
	for (uint32_t v = 0; v < G.N_row; v++)
		for (uint32_t i = 0; i < n; i++) C.X.at(v, i) *= w[v];
	return C;
}

RealMatrix transposed(const RealMatrix& A) {
	RealMatrix T(A.N_col, A.N_row);
	for (uint32_t i = 0; i < A.N_row; i++)
		for (uint32_t j = 0; j < A.N_col; j++) T.at(j, i) = A.at(i, j);
	return T;
}

RealMatrix combined(double a, const RealMatrix& A, double b, const RealMatrix& B) {
	RealMatrix M = A;
	for (size_t c = 0; c < M.Ra_val.size(); c++) M.Ra_val[c] = a * A.Ra_val[c] + b * B.Ra_val[c];
	return M;
}

// The sample-by-sample products of the gene: B = s s'P, C = X'X P, and what
// the expansion of M1^2 takes of them.
struct SampleProducts {
	RealMatrix B, C, B2, BCCB, C2;
};

SampleProducts sampleProducts(const ProjectedCase& X_c) {
	uint32_t       n = X_c.P.N_row;
	RealMatrix     Xt = transposed(X_c.X);
	RealMatrix     s(n, 1);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t v = 0; v < X_c.X.N_row; v++) s.at(i, 0) += X_c.X.at(v, i);
	SampleProducts S;
	S.B           = matMul(matMul(s, transposed(s)), X_c.P);
	S.C           = matMul(matMul(Xt, X_c.X), X_c.P);
	double R_sPs  = matMul(matMul(transposed(s), X_c.P), s).at(0, 0);
	S.B2          = combined(R_sPs, S.B, 0.0, S.B); // B^2 = (s'Ps) B
	S.BCCB        = combined(1.0, matMul(S.B, S.C), 1.0, matMul(S.C, S.B));
	S.C2          = matMul(S.C, S.C);
	return S;
}

double largestAbs(const RealMatrix& A) {
	double m = 0;
	for (double v : A.Ra_val) m = std::max(m, std::fabs(v));
	return m;
}

const struct {
	double      R_rho;
	const char* S_case;
} Xa_RHO[] = {{0.0, "rho0"}, {0.09, "rho0.09"}, {0.5, "rho0.5"}, {1.0, "rho1"}};

} // namespace

TEST(SquaredProjectedKernel, MatchesRAndTheExpansionInSampleProducts) {
	cKernelExpected X_ref("pk_expected.tsv");
	ProjectedCase   X_c = loadProjectedCase();
	SampleProducts  S   = sampleProducts(X_c);
	uint32_t        n   = X_c.P.N_row;
	ASSERT_EQ(n, 7u);
	ASSERT_EQ(X_c.X.N_row, 3u);
	for (const auto& r : Xa_RHO) {
		double     rho = r.R_rho;
		RealMatrix M2  = squaredProjectedKernel(X_c.X, X_c.P, rho);
		ASSERT_EQ(M2.N_row, n);
		ASSERT_EQ(M2.N_col, n);
		// rho^2 B^2 + rho (1 - rho)(BC + CB) + (1 - rho)^2 C^2.
		RealMatrix X_exp = combined(rho * rho, S.B2, rho * (1.0 - rho), S.BCCB);
		X_exp            = combined(1.0, X_exp, (1.0 - rho) * (1.0 - rho), S.C2);
		double R_tol     = 1e-12 * largestAbs(X_exp);
		ASSERT_GT(largestAbs(X_exp), 0.1) << r.S_case;
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j < n; j++) {
				std::string S_q = "m2_" + std::to_string(i) + "_" + std::to_string(j);
				EXPECT_NEAR(M2.at(i, j), X_ref.get(r.S_case, S_q), R_tol) << r.S_case << " " << S_q;
				EXPECT_NEAR(M2.at(i, j), X_exp.at(i, j), R_tol) << r.S_case << " " << S_q;
			}
	}
}

TEST(SquaredProjectedKernel, LiuMatchEqualsRAndTheKernelTraceForm) {
	// liuCovSS(M1, M1^2) with M1 = rho B + (1 - rho) C: the traces R takes of
	// its own M1, and the match the gene loop forms from the k x k kernel
	// X P X' of the same gene.
	cKernelExpected  X_ref("pk_expected.tsv");
	ProjectedCase    X_c = loadProjectedCase();
	SampleProducts   S   = sampleProducts(X_c);
	SkatoKernelTerms X_k = skatoKernelTerms(continuousInput(X_c.T, X_c.X).X_kernel);
	for (const auto& r : Xa_RHO) {
		RealMatrix   M1 = combined(r.R_rho, S.B, 1.0 - r.R_rho, S.C);
		LiuParams    X  = liuCovSS(M1, squaredProjectedKernel(X_c.X, X_c.P, r.R_rho));
		LiuParams    Y  = skatoRhoMatch(X_k, r.R_rho);
		const double Ra_got[]   = {X.R_muQ, X.R_c2, X.R_c3, X.R_c4};
		const double Ra_trace[] = {Y.R_muQ, Y.R_c2, Y.R_c3, Y.R_c4};
		for (int q = 0; q < 4; q++) {
			double R_want = X_ref.get(r.S_case, "c", q + 1);
			EXPECT_NEAR(Ra_got[q], R_want, 1e-11 * std::fabs(R_want)) << r.S_case << " c" << q + 1;
			EXPECT_NEAR(Ra_trace[q], R_want, 1e-10 * std::fabs(R_want)) << r.S_case << " c" << q + 1;
		}
		EXPECT_NEAR(X.R_l, Y.R_l, 1e-9 * Y.R_l) << r.S_case;
		EXPECT_NEAR(X.R_delta, Y.R_delta, 1e-9 * std::max(1.0, Y.R_delta)) << r.S_case;
	}
}

}  // namespace TESSIR_TEST_FILE
