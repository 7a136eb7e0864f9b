// The variant-level score tests: the Rao statistic against R's sample-space
// value and GEMMA's score test, blocks against single variants and thread
// counts, calibration under a null phenotype in simulated families, and the
// family statistic against the grouping of rotated components.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "analyses/nullmodel/polygenic.h"
#include "analyses/nullmodel/variant_score.h"
#include "test_polygenic_fixture.h"
#include "test_pool.h"
#include "utils/random.h"

namespace TESSIR_TEST_FILE {

using namespace polyfix;

namespace {

PolygenicSettings settings(bool B_reml, bool B_spectral) {
	PolygenicSettings X_set;
	X_set.B_reml     = B_reml;
	X_set.B_spectral = B_spectral;
	return X_set;
}

// The null model of a fixture phenotype on a fixture relatedness.
ScoreNullModel nullOf(const std::string& S_case, eKinship X_kin, bool B_reml, PolygenicFit* Xp_fit = nullptr) {
	const cPolyFixture&  F = cPolyFixture::get();
	const cRotatedModel& M = model(X_kin);
	std::vector<double>  yRot;
	PolygenicData        X_d = M.data(F.pheno(S_case), yRot);
	PolygenicStart       X_st;
	EXPECT_TRUE(momentStart(M.K.R, F.pheno(S_case).data(), F.X.R, F.n, F.p, B_reml, X_st));
	PolygenicFit X_fit = fitPolygenic(X_d, X_st, settings(B_reml, false));
	EXPECT_TRUE(X_fit.ok());
	ScoreNullModel X_null;
	EXPECT_TRUE(prepareScoreNull(X_d, X_fit.R_sig2, X_fit.R_sig2g, X_null));
	if (Xp_fit) *Xp_fit = X_fit;
	return X_null;
}

std::vector<VariantScore> scoreFixtureVariants(const ScoreNullModel& X_null, eKinship X_kin) {
	const cPolyFixture&       F = cPolyFixture::get();
	std::vector<VariantScore> Xa_out(F.N_variant);
	scoreVariantBlock(X_null, model(X_kin).E.U.R, F.Variants.R, F.N_variant, Xa_out.data());
	return Xa_out;
}

// Standard normal draws from the program's generator.
double normal() {
	double u = cTessirRandom::genRealOO(), v = cTessirRandom::genRealOO();
	return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
}

// Nuclear families (two unrelated parents, two children) with genotypes
// dropped from parents to children and a null phenotype with h2 = 0.5.
struct cFamilySim {
	uint32_t              N_fam, n, p = 2, N_var;
	std::vector<uint32_t> Na_family;
	cOwned                K, X, G;
	std::vector<double>   y;
	cFamilySim(uint32_t N_families, uint32_t N_variants, uint32_t N_seed)
	    : N_fam(N_families), n(4 * N_families), N_var(N_variants) {
		cTessirRandom::setSeed(N_seed);
		K = cOwned(_sseMatrix(n, n), n);
		X = cOwned(_sseMatrix(p, n), p);
		G = cOwned(_sseMatrix(N_var, n), N_var);
		for (uint32_t i = 0; i < n; i++) {
			std::fill(K[i], K[i] + n, 0.0);
			Na_family.push_back(i / 4);
		}
		for (uint32_t f = 0; f < N_fam; f++)
			for (uint32_t a = 0; a < 4; a++)
				for (uint32_t b = 0; b < 4; b++) K[4 * f + a][4 * f + b] = a == b ? 1.0 : (a < 2 && b < 2 ? 0.0 : 0.5);
		for (uint32_t j = 0; j < N_var; j++) {
			double R_f = 0.05 + 0.45 * cTessirRandom::genRealCO();
			for (uint32_t f = 0; f < N_fam; f++) {
				int N_al[2][2];
				for (auto& Na_par : N_al)
					for (int& a : Na_par) a = cTessirRandom::genRealCO() < R_f;
				G[j][4 * f]     = N_al[0][0] + N_al[0][1];
				G[j][4 * f + 1] = N_al[1][0] + N_al[1][1];
				for (uint32_t c = 2; c < 4; c++)
					G[j][4 * f + c] = N_al[0][cTessirRandom::genInt(2)] + N_al[1][cTessirRandom::genInt(2)];
			}
		}
		// g with Var(g) = 0.5 K: parents N(0, 0.5), a child the parents' mean
		// plus N(0, 0.25); e ~ N(0, 0.5).
		for (uint32_t f = 0; f < N_fam; f++) {
			double R_g[4];
			R_g[0] = std::sqrt(0.5) * normal(), R_g[1] = std::sqrt(0.5) * normal();
			for (int c = 2; c < 4; c++) R_g[c] = 0.5 * (R_g[0] + R_g[1]) + 0.5 * normal();
			for (int a = 0; a < 4; a++) {
				uint32_t i = 4 * f + a;
				X[0][i]    = 1.0;
				X[1][i]    = normal();
				y.push_back(1.0 + 0.3 * X[1][i] + R_g[a] + std::sqrt(0.5) * normal());
			}
		}
	}
};

double quantile(std::vector<double> Ra_v, double q) {
	std::sort(Ra_v.begin(), Ra_v.end());
	return Ra_v[(size_t)(q * (Ra_v.size() - 1) + 0.5)];
}

} // namespace

// U = x'V^-1 (y - X'b) and I = x'Px at R's REML null equal R's dense
// sample-space statistic; the constant and the all-zero variants get none.
TEST(VariantScore, RaoMatchesSampleSpaceStatistic) {
	const cPolyFixture& F = cPolyFixture::get();
	const cReference&   R = F.Ref;
	for (const char* S_case : {"h05", "h08"}) {
		SCOPED_TRACE(S_case);
		std::vector<double> yRot;
		PolygenicData       X_d = model(KIN_GRM).data(F.pheno(S_case), yRot);
		ScoreNullModel      X_null;
		std::string         S_r = std::string("reml.") + S_case + ".";
		ASSERT_TRUE(prepareScoreNull(X_d, R(S_r + "sig2"), R(S_r + "sig2g"), X_null));
		for (int k = 0; k < 3; k++) EXPECT_NEAR(X_null.Ra_beta[k], R(S_r + "beta" + std::to_string(k)), 1e-10);
		std::vector<VariantScore> Xa = scoreFixtureVariants(X_null, KIN_GRM);
		for (uint32_t j = 0; j < Xa.size(); j++) {
			std::string S_key = std::string("rao.") + S_case + ".stat" + std::to_string(j);
			if (!R.has(S_key)) {
				EXPECT_TRUE(std::isnan(Xa[j].R_stat)) << j;
				EXPECT_TRUE(std::isnan(Xa[j].R_pval)) << j;
				continue;
			}
			EXPECT_LT(relDiff(Xa[j].R_stat, R(S_key)), 1e-9) << j;
			EXPECT_NEAR(Xa[j].R_pval, std::erfc(std::sqrt(Xa[j].R_stat / 2.0)), 1e-12) << j;
		}
		EXPECT_TRUE(std::isnan(Xa[58].R_stat)); // constant: in the span of the intercept
		EXPECT_TRUE(std::isnan(Xa[59].R_stat)); // all zero
	}
}

// GEMMA's score test (gemma -lmm 4, p_score) is F = n (x'Py)^2 / (y'Py
// x'Px) at the ML null of its centred relatedness: with the ML null model
// on that relatedness, U^2 / I is the same number.
TEST(VariantScore, MatchesGemmaScoreStatistic) {
	const cReference& R = cPolyFixture::get().Ref;
	for (const char* S_case : {"h02", "h05", "h08"}) {
		SCOPED_TRACE(S_case);
		std::vector<VariantScore> Xa = scoreFixtureVariants(nullOf(S_case, KIN_CENTRED, false), KIN_CENTRED);
		uint32_t                  N_compared = 0;
		for (uint32_t j = 0; j < Xa.size(); j++) {
			std::string S_key = std::string("gemma.") + S_case + ".fscore" + std::to_string(j);
			if (!R.has(S_key)) continue; // GEMMA drops variants below its frequency filter
			N_compared++;
			EXPECT_NEAR(Xa[j].R_stat, R(S_key), 1e-5 + 2e-4 * R(S_key)) << j;
		}
		EXPECT_GE(N_compared, 55u);
	}
}

// A block gives the same bits as variant-by-variant scoring, wherever the
// all-zero rows sit, and for any thread count.
TEST(VariantScore, BlocksAndThreadsGiveIdenticalResults) {
	const cPolyFixture& F      = cPolyFixture::get();
	ScoreNullModel      X_null = nullOf("h05", KIN_GRM, true);
	double**            U      = model(KIN_GRM).E.U.R;
	std::vector<VariantScore> Xa_single(F.N_variant);
	for (uint32_t j = 0; j < F.N_variant; j++) {
		std::vector<double> Ra_rot = rotateVector(U, F.n, F.Variants[j]);
		scoreVariant(X_null, Ra_rot.data(), F.Variants[j], Xa_single[j]);
	}
	// Interleave all-zero rows.
	cOwned Z(_sseMatrix(1, F.n), 1);
	std::fill(Z[0], Z[0] + F.n, 0.0);
	std::vector<double*> Ra_rows;
	for (uint32_t j = 0; j < F.N_variant; j++) {
		Ra_rows.push_back(F.Variants[j]);
		if (j % 7 == 0) Ra_rows.push_back(Z[0]);
	}
	auto run = [&]() {
		std::vector<VariantScore> Xa(Ra_rows.size());
		scoreVariantBlock(X_null, U, Ra_rows.data(), (uint32_t)Ra_rows.size(), Xa.data());
		return Xa;
	};
	std::vector<VariantScore> Xa_serial = run();
	cTestPool                 X_pool;
	X_pool.start(4);
	std::vector<VariantScore> Xa_pool = run();
	X_pool.stop();
	for (size_t k = 0, j = 0; k < Ra_rows.size(); k++) {
		if (Ra_rows[k] == Z[0]) {
			EXPECT_TRUE(std::isnan(Xa_serial[k].R_stat));
			EXPECT_TRUE(std::isnan(Xa_pool[k].R_stat));
			continue;
		}
		for (const VariantScore& X : {Xa_serial[k], Xa_pool[k]}) {
			if (std::isnan(Xa_single[j].R_stat)) {
				EXPECT_TRUE(std::isnan(X.R_stat)) << j;
				continue;
			}
			EXPECT_EQ(X.R_stat, Xa_single[j].R_stat) << j;
			EXPECT_EQ(X.R_pval, Xa_single[j].R_pval) << j;
		}
		j++;
	}
}

// A null phenotype (h2 = 0.5) in 150 simulated families: the Rao p-values
// of 3000 unlinked variants are uniform, and so are the family statistic's.
// Weighting the residual twice would shrink the statistic by about
// (1 - h2)^2 and lift the median well above 0.55.
TEST(VariantScore, CalibratedUnderNullInFamilies) {
	cFamilySim          S(150, 3000, 20240611);
	cEigen              E(S.K.R, S.n);
	cOwned              XRot(rotateRows(E.U.R, S.n, S.X.R, S.p), S.p);
	std::vector<double> yRot = rotateVector(E.U.R, S.n, S.y.data());
	PolygenicData       X_d;
	X_d.N_sample = S.n, X_d.N_fixed = S.p, X_d.Ra_lambda = E.Ra_val, X_d.Ra_xRot = XRot.R, X_d.Ra_yRot = yRot.data();
	PolygenicStart X_st;
	ASSERT_TRUE(momentStart(S.K.R, S.y.data(), S.X.R, S.n, S.p, true, X_st));
	PolygenicFit X_fit = fitPolygenic(X_d, X_st, settings(true, false));
	ASSERT_TRUE(X_fit.ok());
	double R_h2 = X_fit.R_sig2g / (X_fit.R_sig2 + X_fit.R_sig2g);
	EXPECT_GT(R_h2, 0.3);
	EXPECT_LT(R_h2, 0.7);
	ScoreNullModel X_null;
	ASSERT_TRUE(prepareScoreNull(X_d, X_fit.R_sig2, X_fit.R_sig2g, X_null));
	ASSERT_TRUE(addFamilyGrouping(X_null, E.U.R, S.X.R, S.Na_family.data(), S.N_fam));
	std::vector<VariantScore> Xa(S.N_var);
	for (uint32_t j0 = 0; j0 < S.N_var; j0 += 500)
		scoreVariantBlock(X_null, E.U.R, S.G.R + j0, std::min(500u, S.N_var - j0), Xa.data() + j0);
	std::vector<double> Ra_rao, Ra_fam;
	for (const VariantScore& X : Xa) {
		if (!std::isnan(X.R_pval)) Ra_rao.push_back(X.R_pval);
		if (!std::isnan(X.R_pvalFam)) Ra_fam.push_back(X.R_pvalFam);
	}
	ASSERT_GT(Ra_rao.size(), 2990u);
	ASSERT_GT(Ra_fam.size(), 2990u);
	for (const std::vector<double>* Ra : {&Ra_rao, &Ra_fam}) {
		SCOPED_TRACE(Ra == &Ra_rao ? "Rao" : "family");
		double R_below = std::count_if(Ra->begin(), Ra->end(), [](double v) { return v < 0.05; }) / (double)Ra->size();
		EXPECT_NEAR(quantile(*Ra, 0.5), 0.5, 0.05);
		EXPECT_NEAR(R_below, 0.05, 0.015);
	}
}

// With the relatedness decomposed family by family, the family statistic
// equals the one that groups each rotated component with the family owning
// its eigenvector (and not with the family of the sample at that index).
TEST(VariantScore, FamilyStatisticGroupsComponentsByOwningFamily) {
	cFamilySim            S(40, 20, 99);
	std::vector<intptr_t> Na_key(S.Na_family.begin(), S.Na_family.end());
	double**              Ra_vec = nullptr;
	double*               Ra_val = famEIGENDECOMPOSITION(S.K.R, S.n, Na_key.data(), &Ra_vec, 0);
	cOwned                U(Ra_vec, S.n);
	cOwned                XRot(rotateRows(U.R, S.n, S.X.R, S.p), S.p);
	std::vector<double>   yRot = rotateVector(U.R, S.n, S.y.data());
	PolygenicData         X_d;
	X_d.N_sample = S.n, X_d.N_fixed = S.p, X_d.Ra_lambda = Ra_val, X_d.Ra_xRot = XRot.R, X_d.Ra_yRot = yRot.data();
	PolygenicFit X_fit = fitSpectral(X_d, settings(true, true));
	ASSERT_TRUE(X_fit.ok());
	ScoreNullModel X_null;
	ASSERT_TRUE(prepareScoreNull(X_d, X_fit.R_sig2, X_fit.R_sig2g, X_null));
	ASSERT_TRUE(addFamilyGrouping(X_null, U.R, S.X.R, S.Na_family.data(), S.N_fam));
	// The owner of component j: the family of the samples its eigenvector touches.
	std::vector<uint32_t> Na_owner(S.n);
	bool                  B_orderDiffers = false;
	for (uint32_t j = 0; j < S.n; j++) {
		uint32_t N_at = 0;
		for (uint32_t i = 0; i < S.n; i++)
			if (std::fabs(U[j][i]) > std::fabs(U[j][N_at])) N_at = i;
		Na_owner[j] = S.Na_family[N_at];
		B_orderDiffers |= Na_owner[j] != S.Na_family[j];
	}
	EXPECT_TRUE(B_orderDiffers); // the eigenvalue order mixes the families
	uint32_t                   p        = S.p;
	const std::vector<double>& Ra_pyRot = X_null.Ra_pyRot;
	for (uint32_t v = 0; v < S.N_var; v++) {
		std::vector<double> x = rotateVector(U.R, S.n, S.G[v]);
		VariantScore        X_ours;
		scoreVariant(X_null, x.data(), S.G[v], X_ours);
		// Grouping in the rotated space.
		std::vector<double> s(S.N_fam, 0.0), g(S.N_fam * p, 0.0), a(p, 0.0);
		for (uint32_t j = 0; j < S.n; j++) {
			s[Na_owner[j]] += x[j] * Ra_pyRot[j];
			for (uint32_t k = 0; k < p; k++) {
				g[Na_owner[j] * p + k] += XRot[k][j] * Ra_pyRot[j];
				a[k] += XRot[k][j] * X_null.Ra_vinv[j] * x[j];
			}
		}
		double              T1 = 0, T2 = 0;
		std::vector<double> b(p, 0.0), Ma(p, 0.0), Sm(p * p, 0.0);
		for (uint32_t f = 0; f < S.N_fam; f++) {
			T1 += s[f], T2 += s[f] * s[f];
			for (uint32_t k = 0; k < p; k++) {
				b[k] += s[f] * g[f * p + k];
				for (uint32_t l = 0; l < p; l++) Sm[k * p + l] += g[f * p + k] * g[f * p + l];
			}
		}
		for (uint32_t k = 0; k < p; k++)
			for (uint32_t l = 0; l < p; l++) Ma[k] += X_null.Ra_infoInv[k * p + l] * a[l];
		double R_den = T2;
		for (uint32_t k = 0; k < p; k++) {
			R_den -= 2.0 * Ma[k] * b[k];
			for (uint32_t l = 0; l < p; l++) R_den += Ma[k] * Sm[k * p + l] * Ma[l];
		}
		EXPECT_LT(relDiff(X_ours.R_statFam, T1 * T1 / R_den), 1e-8) << v;
	}
	free(Ra_val);
}

TEST(VariantScore, InvalidNullModels) {
	const cPolyFixture&  F = cPolyFixture::get();
	const cRotatedModel& M = model(KIN_TWINS);
	std::vector<double>  yRot;
	PolygenicData        X_d = M.data(F.pheno("twins"), yRot);
	ScoreNullModel       X_null;
	EXPECT_FALSE(prepareScoreNull(X_d, -1.0, 0.5, X_null));
	EXPECT_FALSE(prepareScoreNull(X_d, NAN, 0.5, X_null));
	EXPECT_FALSE(prepareScoreNull(X_d, 0.0, 0.5, X_null)); // zero eigenvalues: V singular
	ASSERT_TRUE(prepareScoreNull(X_d, 0.5, 0.0, X_null));  // sig2g = 0: least squares
	std::vector<uint32_t> Na_fam(F.n, 0);
	Na_fam[7] = 3;
	EXPECT_FALSE(addFamilyGrouping(X_null, M.E.U.R, F.X.R, Na_fam.data(), 3));
	EXPECT_EQ(X_null.N_family, 0u);
}

}  // namespace TESSIR_TEST_FILE
