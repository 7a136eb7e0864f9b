// The empirical relatedness object on hand-made pedigrees: its entries and
// pair counts against the defining sums, its binary files (GRM trio,
// EMMA_KIN) against the matrix and read back, and the founders-only rows.
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

#include "analyses/relatedness/corr.h"
#include "analyses/relatedness/ppp.h"
#include "test_console.h"
#include "test_famstr_fixture.h"

namespace TESSIR_TEST_FILE {

namespace {

// Two families and a singleton; the children come after their parents' lines
// except for C3, which is listed first.
const std::vector<std::string> FAM = {"F2 C3 P2 M2 2", "F1 P1 0 0 1", "F1 M1 0 0 2", "F1 C1 P1 M1 1",
                                      "F1 C2 P1 M1 2", "F2 P2 0 0 1", "F2 M2 0 0 2", "U U 0 0 1"};
// Per sample in line order; 12 autosomal variants and one on chromosome 23.
const std::vector<std::string> GENO = {"0121012.01221", "1120021100120", "0211.01220111", "1021120021010",
                                       "2110220.10220", "0120110201121", "1.01200120011", "2210011021002"};

struct cRun {
	std::unique_ptr<cFamStrAnalysis> X_fam;
	std::unique_ptr<cPPPAnalysisV2>  X_ppp;
	std::unique_ptr<cCorrAnalysis>   X_corr;
	explicit cRun(cIO& X_io) {
		testing::internal::CaptureStderr();
		X_fam.reset(new cFamStrAnalysis(&X_io));
		X_fam->run();
		X_ppp.reset(new cPPPAnalysisV2(&X_io, X_fam.get(), 1));
		X_ppp->run();
		X_corr.reset(new cCorrAnalysis(&X_io, X_ppp.get(), X_ppp->standardisedValues()));
		X_corr->run();
		testing::internal::GetCapturedStderr();
	}
};

// The inbreeding-type term of the diagonal, written out from its definition.
double diagonalTermOf(int g, double p) {
	return g == 0 ? p / (1 - p) : (g * g - (1 + 2 * p) * g + 2 * p * p) / (2 * p * (1 - p));
}

std::vector<char> readBytes(const std::string& S_path) {
	std::ifstream X_in(S_path, std::ios::binary);
	return std::vector<char>(std::istreambuf_iterator<char>(X_in), std::istreambuf_iterator<char>());
}

class Relatedness : public PedigreeTest {
protected:
	void build(cTestIO& X_io) {
		std::vector<int32_t> Na_chr(12, 1);
		Na_chr.push_back(23);
		buildPedigree(X_io, FAM, GENO, Na_chr);
		setRangeOption("cormaf", "[0,1]", OPT.X_cormaf);
	}
};

// The cells and the diagonal rest on the same variants, those of the
// --cormaf selection: every autosomal one, and those above a frequency.
TEST_F(Relatedness, EntriesAreTheStandardisedSumsOverSharedVariants) {
	for (const char* S_range : {"[0,1]", "(0.4,1]"}) {
		cTestIO X_io;
		build(X_io);
		setRangeOption("cormaf", S_range, OPT.X_cormaf);
		cRun           X(X_io);
		const double*  Ra_p = X.X_ppp->getPPP();
		double**       R    = X.X_corr->getMatrixData();
		const uint32_t n    = X_io.N_sample;
		ASSERT_TRUE(X.X_corr->hasPairCounts());
		ASSERT_EQ(X.X_corr->size(), n);
		auto z = [&](uint32_t i, uint32_t j) {
			double p = Ra_p[j];
			return (X_io.Na_data[i][j] - 2 * p) / std::sqrt(2 * p * (1 - p));
		};
		// Chromosome 23 is left out, and under the narrower range the
		// variants of a frequency up to 0.4.
		std::vector<uint32_t> Na_used;
		for (uint32_t j = 0; j < 12; j++)
			if (isInRange(OPT.X_cormaf, Ra_p[j])) Na_used.push_back(j);
		if (S_range[0] == '(') { ASSERT_TRUE(Na_used.size() > 1 && Na_used.size() < 12) << Na_used.size(); }
		for (uint32_t a = 0; a < n; a++)
			for (uint32_t b = 0; b < n; b++) {
				double   R_sum = 0.0, R_diag = 0.0;
				uint32_t N_both = 0, N_own = 0;
				for (uint32_t j : Na_used) {
					bool B_a = X_io.Na_data[a][j] != -9, B_b = X_io.Na_data[b][j] != -9;
					if (B_a && B_b) R_sum += (double)(float)z(a, j) * (double)(float)z(b, j), N_both++;
					if (a == b && B_a) R_diag += diagonalTermOf(X_io.Na_data[a][j], Ra_p[j]), N_own++;
				}
				EXPECT_EQ(X.X_corr->pairCount(a, b), N_both) << S_range << " " << a << "," << b;
				double R_expect = a == b ? 1.0 + R_diag / N_own : R_sum / N_both;
				EXPECT_NEAR(R[a][b], R_expect, 1e-6) << S_range << " " << a << "," << b;
			}
	}
}

TEST_F(Relatedness, GrmAndEmmaFilesHoldTheMatrixAndReadBack) {
	cTestIO X_io;
	build(X_io);
	OPT.B_makecor = OPT.B_corgrm = 1;
	cRun           X(X_io);
	const uint32_t n = X_io.N_sample;
	double**       R = X.X_corr->getMatrixData();
	// Lower triangles by rows: the values as floats, the counts as 32-bit integers.
	std::vector<char> Ca_bin = readBytes(out("grm.bin")), Ca_n = readBytes(out("grm.N"));
	ASSERT_EQ(Ca_bin.size(), 4u * n * (n + 1) / 2);
	ASSERT_EQ(Ca_n.size(), Ca_bin.size());
	size_t k = 0;
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j <= i; j++, k++) {
			float   R_f;
			int32_t N_i;
			memcpy(&R_f, &Ca_bin[4 * k], 4);
			memcpy(&N_i, &Ca_n[4 * k], 4);
			EXPECT_EQ(R_f, (float)R[i][j]);
			EXPECT_EQ((uint64_t)N_i, X.X_corr->pairCount(i, j));
		}
	EXPECT_EQ(readText(out("grm.id")).substr(0, 9), "F2\tC3\nF1\t");

	OPT.B_corgrm = 0, OPT.B_corepacts = 1;
	cRun X_kin(X_io);
	OPT.B_makecor = OPT.B_corepacts = 0;
	// Read back, the EMMA_KIN doubles are the matrix itself; the GRM floats are its float image.
	testing::internal::CaptureStderr();
	cCorrAnalysis X_emma(&X_io, out("kin").c_str());
	cCorrAnalysis X_grm(&X_io, out("grm").c_str());
	testing::internal::GetCapturedStderr();
	double** K = X_kin.X_corr->getMatrixData();
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < n; j++) {
			EXPECT_EQ(X_emma.getMatrixData()[i][j], K[i][j]) << i << "," << j;
			EXPECT_EQ(X_grm.getMatrixData()[i][j], (double)(float)R[i][j]) << i << "," << j;
		}
}

TEST_F(Relatedness, FoundersOnlyRowsAreTheFoundersInSampleOrder) {
	cTestIO X_io;
	build(X_io);
	cRun X_all(X_io);
	OPT.B_founderonly = 1;
	// The run ends with its halt after the export; the rows are set at construction.
	testing::internal::CaptureStderr();
	cCorrAnalysis X_fo(&X_io, X_all.X_ppp.get(), X_all.X_ppp->standardisedValues());
	testing::internal::GetCapturedStderr();
	std::vector<std::string> Sa_id;
	for (uint32_t r : X_fo.rowSamples()) Sa_id.push_back(X_io.Xa_sample[r]->S_IID);
	EXPECT_EQ(Sa_id, std::vector<std::string>({"P1", "M1", "P2", "M2", "U"}));
	EXPECT_EXIT(X_fo.run(), ::testing::ExitedWithCode(1), "Cannot perform subsequent analysis due to --founderonly");
}

} // namespace

// Kendall's tau on codes with missing calls over more variants than make 2^32
// variant pairs: the pair counts are whole, and the taus of a copy and of a
// mirror (codes 2 - g) of the first sample are 1 and -1.
TEST_F(Relatedness, KendallWithMissingCallsTakesMorePairsThanThirtyTwoBitsHold) {
	const uint32_t V = 92690;
	std::string    S_a(V, '0'), S_b(V, '0'), S_c(V, '0');
	for (uint32_t j = 0; j < V; j++) {
		S_a[j] = S_b[j] = (char)('0' + j % 3);
		S_c[j]          = (char)('2' - j % 3);
	}
	S_a[7] = '.'; // one missing call: the complete-data path is not taken
	cTestIO X_io;
	buildPedigree(X_io, {"A a 0 0 1", "B b 0 0 2", "C c 0 0 1"}, {S_a, S_b, S_c});
	setRangeOption("cormaf", "[0,1]", OPT.X_cormaf);
	ASSERT_FALSE(X_io.B_fullGeno);
	OPT.B_ktau = 1;
	cRun      X(X_io);
	double** R = X.X_corr->getMatrixData();
	ASSERT_TRUE(R && X.X_corr->hasPairCounts());
	const uint64_t N_all = (uint64_t)V * (V - 1) / 2, N_less = (uint64_t)(V - 1) * (V - 2) / 2;
	ASSERT_GT(N_less, (uint64_t)UINT32_MAX);
	const uint64_t Na_want[3][3] = {{N_less, N_less, N_less}, {N_less, N_all, N_all}, {N_less, N_all, N_all}};
	const double   Ra_want[3][3] = {{1, 1, -1}, {1, 1, -1}, {-1, -1, 1}};
	for (uint32_t i = 0; i < 3; i++)
		for (uint32_t j = 0; j < 3; j++) {
			EXPECT_EQ(X.X_corr->pairCount(i, j), Na_want[i][j]) << i << "," << j;
			EXPECT_NEAR(R[i][j], Ra_want[i][j], 1e-12) << i << "," << j;
		}
}

// Enough samples for several blocks of every step (tiles of 16 rows, the
// division's blocks of 64, the counts' chunks of 256 rows missing calls):
// the whole matrix, both triangles, and the pair counts are the same bits
// without a pool and on four threads, the matrix is exactly symmetric, and
// its entries are the defining sums.
TEST_F(Relatedness, ManySamplesGiveTheSameBitsOnAnyThreadCount) {
	const uint32_t           N_fam = 70, V = 120;
	std::vector<std::string> Sa_fam, Sa_geno;
	std::mt19937             X_rng(17);
	for (uint32_t f = 0; f < N_fam; f++) {
		std::string F = "F" + std::to_string(f);
		std::string P = F + "_P", M = F + "_M";
		// The parents' calls follow Hardy-Weinberg proportions and the
		// children inherit an allele of each parent, so that the relatedness
		// follows the pedigree (the run compares them).
		std::vector<std::string> Sa_call(4, std::string(V, '0'));
		for (uint32_t j = 0; j < V; j++) {
			const uint32_t N_p     = 10 + (j * 37) % 81; // the allele's frequency in percent, 10 to 90
			auto           F_draw  = [&] { return (int)(X_rng() % 100 < N_p) + (int)(X_rng() % 100 < N_p); };
			int            g_p = F_draw(), g_m = F_draw();
			auto F_allele = [&](int g) { return g == 1 ? (int)(X_rng() % 2) : g / 2; };
			Sa_call[0][j] = (char)('0' + g_p);
			Sa_call[1][j] = (char)('0' + g_m);
			for (int c = 2; c < 4; c++) Sa_call[c][j] = (char)('0' + F_allele(g_p) + F_allele(g_m));
		}
		int N_member = 0;
		for (const std::string& S : {F + " " + P + " 0 0 1", F + " " + M + " 0 0 2", F + " " + F + "_C1 " + P + " " + M + " 1",
		                             F + " " + F + "_C2 " + P + " " + M + " 2"}) {
			Sa_fam.push_back(S);
			std::string S_g = Sa_call[N_member++];
			// A sample in ten misses a third of its calls, the others one in fifty.
			uint32_t N_missOne = Sa_geno.size() % 10 == 3 ? 3 : 50;
			for (char& C : S_g)
				if (X_rng() % N_missOne == 0) C = '.';
			Sa_geno.push_back(S_g);
		}
	}
	// A dataset for each run: a run recodes the genotypes to the minor allele.
	cTestIO X_io, X_io4;
	buildPedigree(X_io, Sa_fam, Sa_geno);
	buildPedigree(X_io4, Sa_fam, Sa_geno);
	setRangeOption("cormaf", "[0,1]", OPT.X_cormaf);
	const uint32_t n = X_io.N_sample;
	ASSERT_EQ(n, 4 * N_fam);
	cRun X_four(X_io4);
	X_pool.stop();
	cRun X_one(X_io);
	double **     R = X_one.X_corr->getMatrixData(), **R4 = X_four.X_corr->getMatrixData();
	const double* Ra_p = X_one.X_ppp->getPPP();
	for (uint32_t a = 0; a < n; a++) {
		ASSERT_EQ(memcmp(R[a], R4[a], sizeof(double) * n), 0) << "row " << a;
		for (uint32_t b = 0; b < a; b++) {
			ASSERT_EQ(memcmp(&R[a][b], &R[b][a], sizeof(double)), 0) << a << "," << b;
			ASSERT_EQ(X_one.X_corr->pairCount(a, b), X_four.X_corr->pairCount(a, b)) << a << "," << b;
			ASSERT_EQ(X_one.X_corr->pairCount(a, b), X_one.X_corr->pairCount(b, a)) << a << "," << b;
			double   R_sum  = 0.0;
			uint32_t N_both = 0;
			for (uint32_t j = 0; j < V; j++) {
				int8_t g = X_io.Na_data[a][j], h = X_io.Na_data[b][j];
				if (g == -9 || h == -9) continue;
				double p = Ra_p[j], R_sd = std::sqrt(2 * p * (1 - p));
				R_sum += (double)(float)((g - 2 * p) / R_sd) * (double)(float)((h - 2 * p) / R_sd), N_both++;
			}
			ASSERT_EQ(X_one.X_corr->pairCount(a, b), N_both) << a << "," << b;
			ASSERT_NEAR(R[a][b], R_sum / N_both, 1e-6) << a << "," << b;
		}
	}
}

// The product, pair-count and division steps each show the rows done on a
// terminal console (row 0 of 8 is the only multiple of 10), and the products
// the variants done after each panel of them (one panel of the 12 selected);
// elsewhere nothing.
TEST_F(Relatedness, ProductCountAndDivisionStepsShowProgressOnATerminalOnly) {
	for (bool B_terminal : {true, false}) {
		cTestIO     X_io;
		std::string S_console = consoleText(B_terminal, [&] {
			build(X_io);
			cRun X(X_io);
		});
		size_t N_rows = 0;
		for (size_t N_at = S_console.find("[0/8] samples processed...\r"); N_at != std::string::npos;
		     N_at       = S_console.find("[0/8] samples processed...\r", N_at + 1))
			N_rows++;
		EXPECT_EQ(N_rows, B_terminal ? 3u : 0u) << S_console;
		EXPECT_EQ(S_console.find("[12/12] variants processed...\r") != std::string::npos, B_terminal) << S_console;
	}
}

}  // namespace TESSIR_TEST_FILE
