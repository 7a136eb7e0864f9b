// Calibration of the own family test and SKAT-O on null phenotypes in
// simulated families (tests/data/skat/make_calibration.R): genotypes dropped
// through 100 nuclear families independently of the traits, so every p-value
// is null and the distributions must be uniform.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

#include "analyses/genetest/skat.h"
#include "analyses/genetest/skato_forms.h"
#include "kernel_fixture.h"
#include "stat/specfunc.h"

namespace TESSIR_TEST_FILE {

namespace {

// Sample index is f * N_MEMBER + a: members 0 and 1 of each family are the parents, 2 to 4 the
// children. Relatedness, genotypes and trait values all rely on this order.
const uint32_t N_FAM = 100, N_MEMBER = 5, N_SAMPLE = N_FAM * N_MEMBER;

// One simulated trait: Ra_raw is what the continuous model is fitted to, Ra_Y the reference fit's
// residual that the own test takes, and the two variances are those handed to the polygenic
// inverse.
struct Trait {
	std::string         S_name;
	std::vector<double> Ra_raw, Ra_Y;
	double              R_sig2 = 0, R_sig2g = 0;
};

// The first line holds the covariate, one value per sample. Each later line holds a name, 500 raw
// values, 500 residuals and the two variances.
void loadTraits(std::vector<double>& Ra_x, std::vector<Trait>& Xa) {
	std::ifstream H(kernelDataPath("calibration_traits.txt"));
	std::string   S_line;
	std::getline(H, S_line);
	std::istringstream sx(S_line);
	double             v;
	while (sx >> v) Ra_x.push_back(v);
	while (std::getline(H, S_line)) {
		std::istringstream ss(S_line);
		Trait              T;
		ss >> T.S_name;
		T.Ra_raw.resize(N_SAMPLE);
		T.Ra_Y.resize(N_SAMPLE);
		for (double& r : T.Ra_raw) ss >> r;
		for (double& r : T.Ra_Y) ss >> r;
		ss >> T.R_sig2 >> T.R_sig2g;
		// A short or malformed line leaves the stream failed, so its trait is dropped; the
		// caller's check for 12 traits then stops the test.
		if (ss) Xa.push_back(T);
	}
}

// Relatedness of the families: two parents, three children.
RealMatrix familyPhi() {
	RealMatrix P(N_SAMPLE, N_SAMPLE);
	for (uint32_t f = 0; f < N_FAM; f++)
		for (uint32_t a = 0; a < N_MEMBER; a++)
			for (uint32_t b = 0; b < N_MEMBER; b++) {
				// Parents are unrelated to each other; parent and child, like two siblings, share
				// 0.5. Pairs from different families are never written here.
				double r = a == b ? 1.0 : (a < 2 && b < 2) ? 0.0 : 0.5;
				P.at(f * N_MEMBER + a, f * N_MEMBER + b) = r;
			}
	return P;
}

// Deterministic uniform draws from the standard engine's raw output.
struct Draw {
	std::mt19937_64 X_eng{20240611};
	// The top 53 bits scaled by 2^-53 give a double in [0, 1) without rounding. The standard fixes
	// the engine's output but not that of its distributions, hence the conversion by hand.
	double          uniform() { return (double)(X_eng() >> 11) * 0x1.0p-53; }
	int             allele(double q) { return uniform() < q ? 1 : 0; }
};

// k variants dropped through the families; weights Beta(1, 25) at the
// founders' frequency.
void dropGene(Draw& D, uint32_t k, RealMatrix& G, std::vector<double>& w) {
	G = RealMatrix(k, N_SAMPLE);
	w.assign(k, 0.0);
	for (uint32_t v = 0; v < k; v++) {
		// The allele frequency lies between 0.01 and 0.15. R_cnt counts the alleles of the parents
		// only, as the children's are copies.
		double q = 0.01 + 0.14 * D.uniform(), R_cnt = 0;
		for (uint32_t f = 0; f < N_FAM; f++) {
			int h[2][2];
			// h[parent][copy]; a child later takes one copy from each parent, chosen anew for
			// every variant, so variants are inherited independently.
			for (auto& p : h) p[0] = D.allele(q), p[1] = D.allele(q);
			uint32_t o = f * N_MEMBER;
			G.at(v, o)     = h[0][0] + h[0][1];
			G.at(v, o + 1) = h[1][0] + h[1][1];
			R_cnt += G.at(v, o) + G.at(v, o + 1);
			for (uint32_t c = 2; c < N_MEMBER; c++)
				G.at(v, o + c) = h[0][D.uniform() < 0.5] + h[1][D.uniform() < 0.5];
		}
		// 200 parents carry 400 alleles: a count of 40 gives frequency 0.1 and weight 25 * 0.9^24,
		// about 1.99.
		w[v] = dbeta(R_cnt / (4.0 * N_FAM), 1.0, 25.0, 0);
	}
}

struct Calibration {
	double R_median, R_below05;
};
// Takes its own copy to sort, leaving the caller's order alone. With 900 values the median is the
// one at index 450, and a p-value of exactly 0.05 does not count as below.
Calibration summarise(std::vector<double> Ra_p) {
	std::sort(Ra_p.begin(), Ra_p.end());
	double R_n = (double)Ra_p.size();
	return {Ra_p[Ra_p.size() / 2],
	        (double)(std::lower_bound(Ra_p.begin(), Ra_p.end(), 0.05) - Ra_p.begin()) / R_n};
}

} // namespace

TEST(KernelCalibration, NullPhenotypesInFamiliesGiveUniformPValues) {
	std::vector<double> Ra_x;
	std::vector<Trait>  Xa_trait;
	loadTraits(Ra_x, Xa_trait);
	ASSERT_EQ(Ra_x.size(), N_SAMPLE);
	ASSERT_EQ(Xa_trait.size(), 12u);
	RealMatrix        X_phi = familyPhi(), X_inv;
	ASSERT_TRUE(choleskyInverse(X_phi, X_inv));
	SymmetricOperator phi = symmetricFromDense(X_phi), phiInv = symmetricFromDense(X_inv);
	RealMatrix        Z(2, N_SAMPLE, 1.0);
	for (uint32_t i = 0; i < N_SAMPLE; i++) Z.at(1, i) = Ra_x[i];

	Draw                D;
	std::vector<double> Ra_ownQ, Ra_ownB, Ra_contQ;
	const uint32_t      N_GENE = 150;
	// Traits alternate quantitative and binary, so 12 make 6 pairs; with 150 genes each, every set
	// collects 900 p-values.
	for (size_t t = 0; t < Xa_trait.size(); t += 2) {
		const Trait& Q = Xa_trait[t];
		const Trait& B = Xa_trait[t + 1];
		ASSERT_EQ(Q.S_name[0], 'q');
		ASSERT_EQ(B.S_name[0], 'b');
		PhenotypeTerms    TQ = makePhenotypeTerms(Q.Ra_Y, phi, phiInv);
		PhenotypeTerms    TB = makePhenotypeTerms(B.Ra_Y, phi, phiInv);
		SymmetricOperator V;
		ASSERT_TRUE(polygenicInverse(phi, Q.R_sig2, Q.R_sig2g, V));
		ContinuousTerms TC = makeContinuousTerms(V, Z, Q.Ra_raw, false);
		ASSERT_TRUE(TC.B_ok);
		// The test phenotype y - Z'beta - BLUP of the reference fit is sig2 P y.
		std::vector<double> Ra_res = polygenicResidual(TC, Q.Ra_raw, Q.R_sig2);
		for (uint32_t i = 0; i < N_SAMPLE; i++) ASSERT_NEAR(Ra_res[i], Q.Ra_Y[i], 1e-6) << Q.S_name << " " << i;
		for (uint32_t g = 0; g < N_GENE; g++) {
			RealMatrix          G;
			std::vector<double> w;
			// D runs on across genes and traits, so each gene is a fresh draw; all three tests
			// then see the same one.
			dropGene(D, 8, G, w);
			RealMatrix H = rowCovariance(G);
			Ra_ownQ.push_back(skatoTest(ownTestInput(geneScores(G, TQ.Ra_centred), H, w.data(), TQ.R_scale),
			                            defaultRhoGrid()).R_pval);
			Ra_ownB.push_back(skatoTest(ownTestInput(geneScores(G, TB.Ra_centred), H, w.data(), TB.R_scale),
			                            defaultRhoGrid()).R_pval);
			// The own test gets raw genotypes with the weights apart, whereas the continuous form
			// gets them already multiplied in, on a copy.
			RealMatrix Xw = G;
			for (uint32_t v = 0; v < G.N_row; v++)
				for (uint32_t i = 0; i < N_SAMPLE; i++) Xw.at(v, i) *= w[v];
			Ra_contQ.push_back(skatoTest(continuousInput(TC, Xw), defaultRhoGrid()).R_pval);
		}
	}
	struct {
		const char*          S_name;
		std::vector<double>* Ra;
	} Xa[] = {{"own test, quantitative", &Ra_ownQ}, {"own test, binary", &Ra_ownB},
	          {"SKAT-O continuous, quantitative", &Ra_contQ}};
	for (auto& X : Xa) {
		// Written as a range that must hold, so a NaN fails too, before it could upset the sort.
		for (double p : *X.Ra) ASSERT_TRUE(p >= 0.0 && p <= 1.0) << X.S_name;
		Calibration C = summarise(*X.Ra);
		// 900 null p-values: the median within 0.05 of 0.5, the share below
		// 0.05 within three standard errors (0.007) of 5%.
		EXPECT_NEAR(C.R_median, 0.5, 0.05) << X.S_name;
		EXPECT_NEAR(C.R_below05, 0.05, 0.022) << X.S_name;
		std::printf("%s: median %.3f, below 0.05 %.3f\n", X.S_name, C.R_median, C.R_below05);
	}
}

}  // namespace TESSIR_TEST_FILE
