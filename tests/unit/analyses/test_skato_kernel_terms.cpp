// SKAT-O from the kernel's traces and burden moments against the same test
// written out with one explicit matrix C(rho) K per rho and plain products,
// over a table of kernels; the moments against closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "analyses/genetest/skat.h"

namespace TESSIR_TEST_FILE {

namespace {

// ---- the explicit-matrix algebra ---------------------------------------------------

RealMatrix plainProduct(const RealMatrix& A, const RealMatrix& B) {
	RealMatrix C(A.N_row, B.N_col);
	for (uint32_t i = 0; i < A.N_row; i++)
		for (uint32_t m = 0; m < A.N_col; m++)
			for (uint32_t j = 0; j < B.N_col; j++) C.at(i, j) += A.at(i, m) * B.at(m, j);
	return C;
}

// The symmetric 2 x 2 matrix of diagonal R_diag and off-diagonal R_off.
RealMatrix sym2(double R_diag, double R_off) {
	RealMatrix A(2, 2);
	A.at(0, 0) = A.at(1, 1) = R_diag;
	A.at(0, 1) = A.at(1, 0) = R_off;
	return A;
}

LiuParams plainLiu(const RealMatrix& A) {
	RealMatrix A2 = plainProduct(A, A);
	return liuMatch(trace(A), trace(A2), traceOfProduct(A2, A), traceOfProduct(A2, A2));
}

// SKAT-O with A = C(rho) K = (1 - rho) K + rho 1 (K 1)' formed for every
// rho, K2 = K - k1 k1'/b and K1 = K - K2 formed, their traces from plain
// products; the integral is the program's.
struct Reference {
	std::vector<double>    Ra_rho;
	std::vector<LiuParams> Xa_rho;     // per rho, without statistic and p-value
	SkatoKernelTerms       X_terms;    // s1, s2, the remainder and the cross term
	bool                   B_sameTest = false;
};

Reference referenceTerms(const RealMatrix& K, const std::vector<double>& Ra_rho) {
	uint32_t            p = K.N_row;
	Reference           X;
	std::vector<double> k1(p, 0.0);
	double              b = 0.0;
	for (uint32_t i = 0; i < p; i++) {
		for (uint32_t j = 0; j < p; j++) k1[i] += K.at(i, j);
		b += k1[i];
	}
	X.Ra_rho = Ra_rho;
	for (double rho : Ra_rho) {
		RealMatrix A(p, p);
		for (uint32_t i = 0; i < p; i++)
			for (uint32_t j = 0; j < p; j++) A.at(i, j) = (1.0 - rho) * K.at(i, j) + rho * k1[j];
		X.Xa_rho.push_back(plainLiu(A));
	}
	RealMatrix K2 = K, K1 = K;
	if (b > 0.0)
		for (uint32_t i = 0; i < p; i++)
			for (uint32_t j = 0; j < p; j++) K2.at(i, j) -= k1[i] * k1[j] / b;
	for (size_t c = 0; c < K1.Ra_val.size(); c++) K1.Ra_val[c] -= K2.Ra_val[c];
	X.B_sameTest = !(b > R_KERNEL_RANK_TOL * p * trace(K)) || !(trace(K2) > R_KERNEL_RANK_TOL * trace(K));
	X.X_terms.Ra_moment[0] = b;
	X.X_terms.Ra_moment[1] = dot(k1.data(), k1.data(), p);
	X.X_terms.X_remainder  = plainLiu(K2);
	X.X_terms.R_cross      = traceOfProduct(K1, K2);
	return X;
}

// The per-rho statistics and p-values (filled into a copy of the matches)
// and P_SKATO of the scores s.
double referencePval(const Reference& X, const std::vector<double>& Ra_s, double R_scale,
                     std::vector<LiuParams>* Xp_rho) {
	double QS = 0.0, QB = 0.0, R_pmin = 2.0;
	for (double s : Ra_s) QS += s * s, QB += s;
	QB *= QB;
	*Xp_rho = X.Xa_rho;
	for (size_t k = 0; k < X.Ra_rho.size(); k++) {
		LiuParams& L = (*Xp_rho)[k];
		double     rho = X.Ra_rho[k];
		L.R_stat       = ((1.0 - rho) * QS + rho * QB) / R_scale;
		L.R_pval       = liuUpper(L, L.R_stat);
		if (L.R_pval < R_pmin) R_pmin = L.R_pval;
	}
	int32_t N_code = 0;
	return X.B_sameTest ? R_pmin : skatoOptimalPval(*Xp_rho, X.Ra_rho, R_pmin, X.X_terms, &N_code);
}

// ---- the kernels ----------------------------------------------------------------

typedef std::mt19937_64 Random;
double uniform(Random& g) { return (double)(g() >> 11) * 0x1.0p-53; }
double gaussian(Random& g) {
	double u = uniform(g);
	return std::sqrt(-2.0 * std::log(1.0 - u)) * std::cos(6.283185307179586 * uniform(g));
}

// K = B B' (p x p, both halves from one dot product): a factor B gives the
// scores s = B z with Var(s) = K.
struct KernelCase {
	std::string S_name;
	RealMatrix  B;
	RealMatrix  K;
};

RealMatrix gram(const RealMatrix& B) {
	RealMatrix K(B.N_row, B.N_row);
	for (uint32_t i = 0; i < B.N_row; i++)
		for (uint32_t j = 0; j <= i; j++) K.at(i, j) = K.at(j, i) = dot(B.row(i), B.row(j), B.N_col);
	return K;
}

KernelCase makeCase(const std::string& S_name, const RealMatrix& B) { return {S_name, B, gram(B)}; }

RealMatrix gaussianFactor(Random& g, uint32_t p, uint32_t m, double R_sd) {
	RealMatrix B(p, m);
	for (double& v : B.Ra_val) v = R_sd * gaussian(g);
	return B;
}

// Weighted, centred rare-variant genotypes of n samples (Beta(1, 25)
// weights at the frequencies), divided by sqrt(n - 1): K is then W cov(G) W.
RealMatrix genotypeFactor(Random& g, uint32_t p, uint32_t n) {
	RealMatrix B(p, n);
	for (uint32_t v = 0; v < p; v++) {
		double q = 0.01 + 0.19 * uniform(g), w = 25.0 * std::pow(1.0 - q, 24.0), m = 0.0;
		for (uint32_t i = 0; i < n; i++) {
			B.at(v, i) = (uniform(g) < q) + (uniform(g) < q);
			m += B.at(v, i) / n;
		}
		for (uint32_t i = 0; i < n; i++) B.at(v, i) = w * (B.at(v, i) - m) / std::sqrt(n - 1.0);
	}
	return B;
}

// Integer columns that sum to zero: K = B B' has K 1 = 0 exactly.
RealMatrix zeroBurdenFactor(Random& g, uint32_t p, uint32_t m) {
	RealMatrix B(p, m);
	for (uint32_t j = 0; j < m; j++) {
		double R_sum = 0.0;
		for (uint32_t i = 0; i + 1 < p; i++) {
			B.at(i, j) = (double)((int)(uniform(g) * 7.0) - 3);
			R_sum += B.at(i, j);
		}
		B.at(p - 1, j) = -R_sum;
	}
	return B;
}

const std::vector<KernelCase>& kernelCases() {
	static std::vector<KernelCase> Xa = [] {
		std::vector<KernelCase> X;
		Random                  g(20240917);
		X.push_back(makeCase("random 2", gaussianFactor(g, 2, 5, 1.0)));
		X.push_back(makeCase("random 5", gaussianFactor(g, 5, 8, 0.7)));
		X.push_back(makeCase("genotypes 50 x 120", genotypeFactor(g, 50, 120)));
		X.push_back(makeCase("genotypes 300 x 120", genotypeFactor(g, 300, 120)));
		RealMatrix v(6, 1);
		double     Ra_v[6] = {1, 3, 2, 4, 1, 2};
		for (uint32_t i = 0; i < 6; i++) v.at(i, 0) = Ra_v[i];
		X.push_back(makeCase("rank one", v));
		// v v' plus directions of relative size about 1e-7: far above the
		// rank tolerance, so the remainder is a difference of nearly equal
		// terms.
		RealMatrix B = gaussianFactor(g, 6, 7, 1e-3 / std::sqrt(7.0));
		RealMatrix V(6, 8);
		for (uint32_t i = 0; i < 6; i++) {
			V.at(i, 0) = Ra_v[i] * 0.1;
			for (uint32_t j = 0; j < 7; j++) V.at(i, j + 1) = B.at(i, j) * 0.1;
		}
		X.push_back(makeCase("near rank one", V));
		X.push_back(makeCase("zero burden direction", zeroBurdenFactor(g, 6, 4)));
		return X;
	}();
	return Xa;
}

// Scores s = B z, z of standard deviation R_signal, from a generator of their own.
std::vector<double> scoresOf(const RealMatrix& B, double R_signal, uint64_t N_seed) {
	Random              g(N_seed);
	std::vector<double> z(B.N_col), s(B.N_row);
	for (double& v : z) v = gaussian(g) * R_signal;
	for (uint32_t i = 0; i < B.N_row; i++) s[i] = dot(B.row(i), z.data(), B.N_col);
	return s;
}

double relDiff(double a, double b) {
	if (a == b) return 0.0;
	return std::fabs(a - b) / std::fmax(std::fabs(a), std::fabs(b));
}

const double R_SCALE = 1.7;

} // namespace

TEST(SkatoKernelTerms, MomentsFollowTheirClosedForms) {
	// diag(d): t_j = s_j = sum d^j.  The all-ones J of order p: t_j = p^j,
	// s_j = p^(j+1).
	RealMatrix D(3, 3), J(4, 4, 1.0);
	double     d[3] = {0.5, 2.0, 3.0};
	for (int i = 0; i < 3; i++) D.at(i, i) = d[i];
	SkatoKernelTerms TD = skatoKernelTerms(D), TJ = skatoKernelTerms(J);
	for (int j = 1; j <= 4; j++) {
		double R_sum = 0.0;
		for (double v : d) R_sum += std::pow(v, j);
		EXPECT_NEAR(TD.Ra_trace[j - 1], R_sum, 1e-14 * R_sum) << j;
		EXPECT_DOUBLE_EQ(TD.Ra_moment[j - 1], R_sum) << j;
		EXPECT_EQ(TJ.Ra_trace[j - 1], std::pow(4.0, j)) << j;
		EXPECT_EQ(TJ.Ra_moment[j - 1], std::pow(4.0, j + 1)) << j;
	}
	// diag(d): K2 = D - d d'/sum d; J is rank one.
	EXPECT_FALSE(TD.B_sameTest);
	EXPECT_TRUE(TJ.B_sameTest);
	EXPECT_NEAR(TD.X_remainder.R_muQ, 5.5 - (0.25 + 4.0 + 9.0) / 5.5, 1e-14);
	// tr(K1 K2) = s3/s1 - (s2/s1)^2.
	EXPECT_NEAR(TD.R_cross, 35.125 / 5.5 - std::pow(13.25 / 5.5, 2), 1e-13);
	// C(rho) J = (1 + rho (p - 1)) J: eigenvalue p (1 + rho (p - 1)) alone.
	for (double rho : {0.0, 0.3, 1.0}) {
		LiuParams L = skatoRhoMatch(TJ, rho);
		double    e = 4.0 * (1.0 + 3.0 * rho);
		EXPECT_NEAR(L.R_muQ, e, 1e-14 * e) << rho;
		EXPECT_NEAR(L.R_c4, std::pow(e, 4), 1e-14 * std::pow(e, 4)) << rho;
		EXPECT_NEAR(L.R_l, 1.0, 1e-7) << rho;
	}
}

TEST(SkatoKernelTerms, PerRhoMatchesEqualTheExplicitMatrices) {
	std::vector<double> Ra_rho = defaultRhoGrid();
	for (double r : rhoGridDivisions(11)) Ra_rho.push_back(r);
	for (const KernelCase& C : kernelCases()) {
		SCOPED_TRACE(C.S_name);
		SkatoKernelTerms T   = skatoKernelTerms(C.K);
		Reference        Ref = referenceTerms(C.K, Ra_rho);
		for (double R_signal : {1.0, 4.0}) {
			std::vector<double>    s = scoresOf(C.B, R_signal, 7);
			std::vector<LiuParams> Xa_ref;
			referencePval(Ref, s, R_SCALE, &Xa_ref);
			SkatoResult X = skatoTest(s, R_SCALE, T, Ra_rho);
			ASSERT_EQ(X.Xa_rho.size(), Ra_rho.size());
			for (size_t k = 0; k < Ra_rho.size(); k++) {
				const LiuParams &N = X.Xa_rho[k], &E = Xa_ref[k];
				SCOPED_TRACE("rho " + std::to_string(Ra_rho[k]));
				EXPECT_LE(relDiff(N.R_muQ, E.R_muQ), 1e-10);
				EXPECT_LE(relDiff(N.R_c2, E.R_c2), 1e-10);
				EXPECT_LE(relDiff(N.R_c3, E.R_c3), 1e-10);
				EXPECT_LE(relDiff(N.R_c4, E.R_c4), 1e-10);
				// l and delta pass through sqrt(s1^2 - s2) of the skewness s1
				// and kurtosis s2: at a C(rho) K of rank one (any kernel at
				// rho = 1) that is the square root of a rounding error, and
				// both algebras agree only to about sqrt(eps) there.
				double R_skew = E.R_c3 / std::pow(E.R_c2, 1.5), R_kurt = E.R_c4 / (E.R_c2 * E.R_c2);
				double R_tolL = std::fabs(R_skew * R_skew - R_kurt) > 1e-6 * R_kurt ? 1e-10 : 1e-6;
				EXPECT_LE(relDiff(N.R_l, E.R_l), R_tolL);
				EXPECT_LE(relDiff(N.R_l + N.R_delta, E.R_l + E.R_delta), R_tolL);
				EXPECT_EQ(N.R_stat, E.R_stat);
				if (std::isnan(E.R_pval))
					EXPECT_TRUE(std::isnan(N.R_pval));
				else
					EXPECT_LE(relDiff(N.R_pval, E.R_pval), 1e-10) << N.R_pval << " vs " << E.R_pval;
			}
		}
	}
}

TEST(SkatoKernelTerms, OptimalPValueEqualsTheExplicitAlgebra) {
	// What each case must take: the rank one and zero-burden kernels are one
	// test at every rho, the others go through the integral.
	for (const KernelCase& C : kernelCases()) {
		SCOPED_TRACE(C.S_name);
		SkatoKernelTerms T = skatoKernelTerms(C.K);
		bool B_same = C.S_name == "rank one" || C.S_name == "zero burden direction";
		EXPECT_EQ(T.B_sameTest, B_same);
		for (const std::vector<double>& Ra_rho : {defaultRhoGrid(), rhoGridDivisions(30)}) {
			Reference R = referenceTerms(C.K, Ra_rho);
			EXPECT_EQ(R.B_sameTest, B_same);
			if (!B_same) {
				const LiuParams &N = T.X_remainder, &E = R.X_terms.X_remainder;
				EXPECT_LE(relDiff(N.R_muQ, E.R_muQ), 1e-10);
				EXPECT_LE(relDiff(N.R_c2, E.R_c2), 1e-10);
				EXPECT_LE(relDiff(N.R_c3, E.R_c3), 1e-10);
				EXPECT_LE(relDiff(N.R_c4, E.R_c4), 1e-10);
				EXPECT_LE(relDiff(T.R_cross, R.X_terms.R_cross), 1e-10);
			}
			for (double R_signal : {1.0, 3.0, 6.0}) {
				std::vector<double>    s = scoresOf(C.B, R_signal, 11);
				std::vector<LiuParams> Xa_ref;
				double                 P = referencePval(R, s, R_SCALE, &Xa_ref);
				SkatoResult            X = skatoTest(s, R_SCALE, T, Ra_rho);
				EXPECT_EQ(X.B_sameTest, B_same);
				ASSERT_FALSE(std::isnan(P)) << R_signal;
				EXPECT_LE(relDiff(X.R_pval, P), 1e-10)
				    << "signal " << R_signal << ", " << Ra_rho.size() << " rho: " << X.R_pval << " vs " << P;
			}
		}
	}
}

TEST(SkatoKernelTerms, TheBurdenVarianceIsSignedAgainstTheRoundingOfTheCells) {
	// Every kernel of the table is a covariance: 1'K1 above 0, or exactly 0
	// where the factor's columns sum to zero.
	for (const KernelCase& C : kernelCases())
		EXPECT_EQ(skatoKernelTerms(C.K).N_burden, C.S_name == "zero burden direction" ? BURDEN_ZERO : BURDEN_POSITIVE)
		    << C.S_name;
	// K = [[2, -3], [-3, 2]]: eigenvalues 5 and -1, 1'K1 = -2, no covariance.
	RealMatrix N = sym2(2.0, -3.0);
	EXPECT_EQ(skatoKernelTerms(N).N_burden, BURDEN_NEGATIVE);
	// 1'K1 of the size of rounding, either sign, is 0.
	for (double R_eps : {1e-14, -1e-14}) {
		RealMatrix Z = sym2(1.0, -1.0 + R_eps);
		EXPECT_EQ(skatoKernelTerms(Z).N_burden, BURDEN_ZERO) << R_eps;
	}
}

TEST(SkatoKernelTerms, ANegativeBurdenVarianceLeavesTheKernelTestAlone) {
	// The indefinite K above: rho = 0 is the kernel test of K as it stands,
	// every rho above 0 and the optimum have no p-value.
	RealMatrix K = sym2(2.0, -3.0);
	std::vector<double> s = {1.5, -0.5}, Ra_rho = defaultRhoGrid();
	SkatoKernelTerms    T = skatoKernelTerms(K);
	SkatoResult         X = skatoTest(s, R_SCALE, T, Ra_rho);
	EXPECT_TRUE(X.B_negativeBurden);
	ASSERT_EQ(X.Xa_rho.size(), Ra_rho.size());
	LiuParams L0 = skatoRhoMatch(T, 0.0);
	EXPECT_EQ(X.Xa_rho[0].R_stat, (1.5 * 1.5 + 0.5 * 0.5) / R_SCALE);
	EXPECT_EQ(X.Xa_rho[0].R_pval, liuUpper(L0, X.Xa_rho[0].R_stat));
	for (size_t k = 1; k < Ra_rho.size(); k++) {
		EXPECT_TRUE(std::isnan(X.Xa_rho[k].R_pval)) << Ra_rho[k];
		EXPECT_TRUE(std::isnan(X.Xa_rho[k].R_stat)) << Ra_rho[k];
	}
	EXPECT_TRUE(std::isnan(X.R_pval));
	EXPECT_TRUE(std::isnan(X.R_rho));
	// A covariance of the same order goes through as before.
	RealMatrix P = sym2(2.0, 0.5);
	SkatoResult Y = skatoTest(s, R_SCALE, skatoKernelTerms(P), Ra_rho);
	EXPECT_FALSE(Y.B_negativeBurden);
	EXPECT_FALSE(std::isnan(Y.R_pval));
}

}  // namespace TESSIR_TEST_FILE
