// Relatedness helpers of the dataset: per-family inverses and conditional
// variances against R (tests/data/dormant), family blocks against direct
// extraction, inbreeding coefficients against their formula, and the
// phenotype, covariate and index helpers on a small dataset.
#include "test_paths.h"
#include <cmath>
#include <fstream>

#include "dataset/relatedness_helpers.h"
#include "dev/memmgr.h"
#include "io/test_plink_fixture.h"
#include "test_dataset_fixture.h"
#include "test_geno_fixture.h"

namespace TESSIR_TEST_FILE {

namespace {

std::string dormantFixture(const std::string& S_name) { return std::string(testDataDir()) + "/dormant/" + S_name; }

std::vector<std::vector<double>> numbers(const std::string& S_name) {
	std::vector<std::vector<double>> Ra;
	for (const auto& Sa : plinktest::splitTable(readText(dormantFixture(S_name)))) {
		if (!isdigit((unsigned char)Sa[0][0]) && Sa[0][0] != '-') continue; // header
		std::vector<double> Ra_row;
		for (const auto& S : Sa) Ra_row.push_back(std::stod(S));
		Ra.push_back(Ra_row);
	}
	return Ra;
}

// Nine samples, families interleaved in data order, and the R relatedness
// matrix as lower-triangle rows (a read above the diagonal is out of bounds).
class RelatednessHelpers : public DatasetTest {
protected:
	void SetUp() override {
		DatasetTest::SetUp();
		const char* Sa_fam[] = {"F1", "F2", "F1", "F3", "F2", "F1", "F2", "F3", "F2"};
		std::vector<std::string> Sa_line;
		for (int i = 0; i < 9; i++) Sa_line.push_back(std::string(Sa_fam[i]) + " s" + std::to_string(i) + " 0 0 1");
		buildPedigree(X_io, Sa_line, {});
		K = numbers("rel.tsv");
		ASSERT_EQ(K.size(), 9u);
		Ra_rel = _sseSymMat(9);
		for (uint32_t i = 0; i < 9; i++)
			for (uint32_t j = 0; j <= i; j++) Ra_rel[i][j] = K[i][j];
	}
	void TearDown() override {
		deallocMatrix(Ra_rel, 9, true);
		DatasetTest::TearDown();
	}
	void expectMatrix(double** Ra, const std::vector<std::vector<double>>& Ra_want) {
		for (size_t i = 0; i < Ra_want.size(); i++)
			for (size_t j = 0; j < Ra_want.size(); j++) EXPECT_NEAR(Ra[i][j], Ra_want[i][j], 1e-9) << i << "," << j;
	}
	cTestIO                          X_io;
	std::vector<std::vector<double>> K;
	double**                         Ra_rel = nullptr;
};

TEST_F(RelatednessHelpers, FamilyInverseMatchesSolveOfEachBlock) {
	struct Case {
		const char*          S_table;
		std::vector<uint8_t> Na_left; // data indices left out
	} Xa[] = {{"faminv.none.tsv", {}}, {"faminv.without4.tsv", {4}}, {"faminv.withoutF3.tsv", {3, 7}}};
	// One matrix given to every call, the smaller inverses written over the
	// larger ones: each reads as the new matrix would.
	double** Ra_into = _sseMatrix(9, 9);
	for (uint32_t i = 0; i < 9; i++)
		for (uint32_t j = 0; j < 9; j++) Ra_into[i][j] = 5.0;
	for (const Case& X : Xa) {
		SCOPED_TRACE(X.S_table);
		auto Ra_want = numbers(X.S_table);
		// The mask byte that equals the flag leaves a sample out, whichever the flag.
		for (uint8_t B_flag : {1, 0}) {
			std::vector<uint8_t> Na_mask(9, !B_flag);
			for (uint8_t i : X.Na_left) Na_mask[i] = B_flag;
			uint32_t T      = 0;
			bool     B_ginv = true;
			double** Ra_inv = X_io.getFamInv(X.Na_left.empty() && B_flag ? nullptr : Na_mask.data(), Ra_rel, B_flag, &T, &B_ginv);
			ASSERT_EQ(T, 9 - X.Na_left.size());
			ASSERT_EQ(Ra_want.size(), T);
			expectMatrix(Ra_inv, Ra_want);
			EXPECT_FALSE(B_ginv);
			uint32_t T_into = 0;
			EXPECT_EQ(X_io.getFamInv(Na_mask.data(), Ra_rel, B_flag, &T_into, nullptr, Ra_into), Ra_into);
			EXPECT_EQ(T_into, T);
			for (uint32_t i = 0; i < T; i++)
				for (uint32_t j = 0; j < T; j++) EXPECT_EQ(Ra_into[i][j], Ra_inv[i][j]) << i << "," << j;
			deallocMatrix(Ra_inv, T, true);
		}
	}
	deallocMatrix(Ra_into, 9, true);
}

TEST_F(RelatednessHelpers, SingularFamilyBlockTakesTheGeneralizedInverse) {
	// s7 a copy of s3 (F3, two members): the F3 block is singular.
	auto cell = [&](uint32_t u, uint32_t v) -> double& { return u >= v ? Ra_rel[u][v] : Ra_rel[v][u]; };
	for (uint32_t j = 0; j < 9; j++) cell(7, j) = j == 7 || j == 3 ? K[3][3] : K[3][j];
	uint32_t T      = 0;
	bool     B_ginv = false;
	double** G      = X_io.getFamInv(nullptr, Ra_rel, 1, &T, &B_ginv);
	EXPECT_TRUE(B_ginv);
	// A G A = A on the block of F3 (data indices 3, 7).
	const uint32_t Na_f3[] = {3, 7};
	for (uint32_t a : Na_f3)
		for (uint32_t b : Na_f3) {
			double R_sum = 0.0;
			for (uint32_t u : Na_f3)
				for (uint32_t v : Na_f3) R_sum += cell(a, u) * G[u][v] * cell(v, b);
			EXPECT_NEAR(R_sum, cell(a, b), 1e-9);
		}
	// The other families keep their inverses.
	auto Ra_want = numbers("faminv.none.tsv");
	EXPECT_NEAR(G[0][2], Ra_want[0][2], 1e-9);
	EXPECT_NEAR(G[8][1], Ra_want[8][1], 1e-9);
	deallocMatrix(G, T, true);
}

TEST_F(RelatednessHelpers, FamilyBlocksEqualDirectExtraction) {
	FamilyMembers Xm = {{"F1", {0, 2, 5}}, {"F2", {1, 4, 6, 8}}, {"F3", {3, 7}}};
	for (int32_t N_leave : {-1, 4, 3}) {
		SCOPED_TRACE(N_leave);
		std::vector<uint32_t> Na_idx;
		std::vector<int>      Na_fam;
		int                   N_f = 0;
		for (const auto& X : Xm) {
			for (uint32_t i : X.second)
				if ((int32_t)i != N_leave) Na_idx.push_back(i), Na_fam.push_back(N_f);
			N_f++;
		}
		uint32_t n      = 0;
		double*  Ra_out = nullptr;
		double** Ra_blk = extractFamBlock(Ra_rel, Xm, N_leave, &n, &Ra_out);
		ASSERT_EQ(n, Na_idx.size());
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j <= i; j++)
				EXPECT_EQ(Ra_blk[i][j], Na_fam[i] == Na_fam[j] ? K[Na_idx[i]][Na_idx[j]] : 0.0) << i << "," << j;
		if (N_leave < 0) EXPECT_EQ(Ra_out, nullptr);
		else {
			ASSERT_NE(Ra_out, nullptr);
			int N_leaveFam = N_leave == 4 ? 1 : 2;
			for (uint32_t i = 0; i < n; i++) EXPECT_EQ(Ra_out[i], Na_fam[i] == N_leaveFam ? K[(size_t)N_leave][Na_idx[i]] : 0.0);
			free(Ra_out);
		}
		deallocMatrix(Ra_blk, n, true);
	}
}

TEST_F(RelatednessHelpers, ConditionalVariancesMatchR) {
	auto     Ra_want = numbers("condvar.tsv");
	double** Ra_cond = nullptr;
	double*  Ra_cv   = getCondVar(X_io.Xa_sample, Ra_rel, 9, &Ra_cond);
	double*  Ra_cv2  = getCondVar2(X_io.Xa_sample, Ra_rel, 9);
	for (uint32_t a = 0; a < 9; a++) {
		EXPECT_NEAR(Ra_cv[a], Ra_want[a][1], 1e-9) << a;
		EXPECT_NEAR(Ra_cv2[a], Ra_want[a][2], 1e-9) << a;
		for (uint32_t b = 0; b < 9; b++) {
			if (a == b) EXPECT_TRUE(std::isnan(Ra_cond[a][b]));
			else EXPECT_NEAR(Ra_cond[a][b], K[b][b] - K[a][b] * K[a][b] / K[a][a], 1e-12);
		}
	}
	free(Ra_cv);
	free(Ra_cv2);
	deallocMatrix(Ra_cond, 9, true);
	EXPECT_EXIT(getCondVar(X_io.Xa_sample, Ra_rel, 8, nullptr), ::testing::ExitedWithCode(1),
	            "Sample size\\[9\\] and corr matrix\\[8\\] is unmatch");
	EXPECT_EXIT(getCondVar2(X_io.Xa_sample, Ra_rel, 10), ::testing::ExitedWithCode(1),
	            "Sample size\\[9\\] and corr matrix\\[10\\] is unmatch");
}

// --- inbreeding ------------------------------------------------------------------------

// The coefficient straight from its definition, with the MAF records built here.
double directF(const std::vector<std::string>& Sa_geno, const std::vector<int32_t>& Na_chr, size_t s, bool B_x) {
	double O = 0, E = 0, N = 0;
	for (size_t v = 0; v < Na_chr.size(); v++) {
		bool B_auto = Na_chr[v] >= 1 && Na_chr[v] <= 22;
		if (B_auto == B_x) continue;
		double n = 0, a2 = 0;
		for (const auto& S : Sa_geno)
			if (S[v] != '.') n++, a2 += S[v] - '0';
		if (n < 2 || Sa_geno[s][v] == '.') continue;
		double p = a2 / (2 * n);
		O += Sa_geno[s][v] != '1';
		E += 1 - 2 * p * (1 - p) * n / (n - 1);
		N++;
	}
	return (O - E) / (N - E);
}

TEST_F(DatasetTest, InbreedingCoefficientFollowsItsFormula) {
	// Six founders, four autosomal variants, one variant typed in one sample
	// only (skipped: n / (n - 1) would divide by zero) and one on X.
	std::vector<std::string> Sa_geno = {"0120..1", "1111.2.", "2201..2", "0.02..0", "12210.1", "......."};
	std::vector<int32_t>     Na_chr  = {1, 2, 3, 4, 5, 23, 23};
	cTestIO                  X_io;
	std::vector<std::string> Sa_line;
	for (int i = 0; i < 6; i++) Sa_line.push_back("F" + std::to_string(i) + " s" + std::to_string(i) + " 0 0 1");
	buildPedigree(X_io, Sa_line, Sa_geno, Na_chr);
	std::vector<MafRecord> Xa_maf(Na_chr.size());
	for (size_t v = 0; v < Na_chr.size(); v++) {
		double n = 0, a2 = 0;
		for (const auto& S : Sa_geno)
			if (S[v] != '.') n++, a2 += S[v] - '0';
		Xa_maf[v].N_allele     = (uint32_t)(2 * n);
		Xa_maf[v].R_founderMaf = n ? a2 / (2 * n) : 0.0;
	}
	for (size_t s = 0; s < 5; s++)
		for (bool B_x : {false, true}) {
			uint32_t O = 9, N = 9;
			double   E = 9;
			double   F = getInbreedCoef((uint32_t)s, X_io.Xa_vrt, Xa_maf.data(), X_io.Na_data, 22, B_x, O, E, N);
			double R_want = directF(Sa_geno, Na_chr, s, B_x);
			if (std::isnan(R_want)) EXPECT_TRUE(std::isnan(F)) << s << (B_x ? " X" : ""); // nothing counted
			else EXPECT_NEAR(F, R_want, 1e-12) << s << (B_x ? " X" : "");
		}
	// Sample 0 on the autosomes: homozygous at three of four variants.
	uint32_t O = 0, N = 0;
	double   E = 0;
	getInbreedCoef(0, X_io.Xa_vrt, Xa_maf.data(), X_io.Na_data, 22, false, O, E, N);
	EXPECT_EQ(O, 3u);
	EXPECT_EQ(N, 4u);
	// Sample 5 has no counted autosomal variant: F is not a number.
	EXPECT_TRUE(std::isnan(getInbreedCoef(5, X_io.Xa_vrt, Xa_maf.data(), X_io.Na_data, 22, false, O, E, N)));
	EXPECT_EQ(N, 0u);
	// Fewer than three counted alleles: the correction n / (n - 1) is not
	// positive, the variant is skipped; at three it counts (n = 1.5, factor 3).
	for (uint32_t N_allele : {1u, 2u, 3u}) {
		std::vector<MafRecord> Xa_few = Xa_maf;
		Xa_few[0].N_allele            = N_allele;
		getInbreedCoef(0, X_io.Xa_vrt, Xa_few.data(), X_io.Na_data, 22, false, O, E, N);
		EXPECT_EQ(N, N_allele < 3 ? 3u : 4u) << N_allele;
		EXPECT_EQ(O, N_allele < 3 ? 2u : 3u) << N_allele;
	}
}

// --- phenotypes, covariates and index lists ---------------------------------------------

class PhenoHelpers : public DatasetTest {
protected:
	void SetUp() override {
		DatasetTest::SetUp();
		buildPedigree(X_io, {"A s0 0 0 1", "B s1 0 0 1", "C s2 0 0 2", "D s3 0 0 2", "E s4 0 0 1", "F s5 0 0 2"}, {});
		const double Ra_y[] = {1.5, -9, 2, 0.5, -9, 3};
		for (int i = 0; i < 6; i++) X_io.Ra_pheno[0][i] = fileValue(Ra_y[i]);
		X_io.N_cov  = 2;
		X_io.Ra_cov = _sseMatrix(2, 6);
		for (int i = 0; i < 6; i++) X_io.Ra_cov[0][i] = 10 + i, X_io.Ra_cov[1][i] = 20 + i;
	}
	cTestIO X_io;
};

TEST_F(PhenoHelpers, AvailablePhenotypes) {
	uint32_t N     = 0;
	double*  Ra_v  = nullptr;
	uint8_t* Ba_av = getAvailPheno(X_io, &N, &Ra_v);
	EXPECT_EQ(std::vector<uint8_t>(Ba_av, Ba_av + 6), std::vector<uint8_t>({1, 0, 1, 1, 0, 1}));
	ASSERT_EQ(N, 4u);
	EXPECT_EQ(std::vector<double>(Ra_v, Ra_v + 4), std::vector<double>({1.5, 2, 0.5, 3}));
	delete[] Ba_av;
	free(Ra_v);
	EXPECT_EXIT(getAvailPheno(X_io, nullptr, nullptr), ::testing::ExitedWithCode(1),
	            "SYSERR: Pointer to store # of available sample is empty");
}

TEST_F(PhenoHelpers, FilteredPhenotypeWithCovariatesAndDesign) {
	const uint8_t Na_mask[] = {0, 1, 0, 0, 2, 0};
	// Flag set: mask byte 0 selects (s0, s2, s3, s5); flag clear: nonzero (s1, s4).
	struct Case {
		uint8_t               B_flag;
		std::vector<uint32_t> Na_sel;
	} Xa[] = {{1, {0, 2, 3, 5}}, {0, {1, 4}}};
	for (const Case& X : Xa) {
		SCOPED_TRACE((int)X.B_flag);
		uint32_t n      = (uint32_t)X.Na_sel.size();
		double** Ra_cov = nullptr;
		double** Ra_des = nullptr;
		uint32_t N_rows = 0;
		double*  Ra_y1  = getFiltPhenoCov(X_io, Na_mask, X.B_flag, n, &Ra_cov);
		double*  Ra_y2  = getFiltPhenoDesign(X_io, Na_mask, X.B_flag, n, &Ra_des, &N_rows);
		EXPECT_EQ(N_rows, 3u);
		for (uint32_t k = 0; k < n; k++) {
			uint32_t i = X.Na_sel[k];
			EXPECT_EQ(asFileValues(&Ra_y1[k], 1), asFileValues(&X_io.Ra_pheno[0][i], 1));
			EXPECT_EQ(asFileValues(&Ra_y2[k], 1), asFileValues(&X_io.Ra_pheno[0][i], 1));
			EXPECT_EQ(Ra_cov[0][k], 10.0 + i);
			EXPECT_EQ(Ra_cov[1][k], 20.0 + i);
			EXPECT_EQ(Ra_des[0][k], 1.0);
			EXPECT_EQ(Ra_des[1][k], 10.0 + i);
			EXPECT_EQ(Ra_des[2][k], 20.0 + i);
		}
		free(Ra_y1);
		free(Ra_y2);
		deallocMatrix(Ra_cov, 2, true);
		deallocMatrix(Ra_des, 3, true);
	}
	// A size other than the number selected halts instead of writing past the vector.
	EXPECT_EXIT(getFiltPhenoCov(X_io, Na_mask, 1, 3, nullptr), ::testing::ExitedWithCode(1),
	            haltedWith("SYST_INVL_EXPCOUNT") + ".*Selected samples\\[4\\] must equal to the given size\\[3\\]");
	EXPECT_EXIT(getFiltPhenoDesign(X_io, Na_mask, 0, 5, nullptr, nullptr), ::testing::ExitedWithCode(1),
	            "Selected samples\\[2\\] must equal to the given size\\[5\\]");
}

TEST_F(PhenoHelpers, CollectIndices) {
	X_io.rec("s3").B_removed = 1; // not in the dataset: never collected
	std::vector<int32_t> Na_map = {5, -1, 7, 8, 9, -1}, Na_list;
	MappedIdxContext     X_m{Na_map, Na_list};
	for (SampleRecord* Xp : X_io.Xa_sample) EXPECT_EQ(collectMappedIdx(*Xp, X_m), 0);
	EXPECT_EQ(Na_list, std::vector<int32_t>({5, 7, 9}));

	const uint8_t Na_mask[] = {0, 1, 0, 1, 1, 0};
	struct Case {
		const uint8_t*       Na_mask;
		bool                 B_wanted;
		std::vector<int32_t> Na_want;
	} Xa[] = {{nullptr, true, {0, 1, 2, 4, 5}}, {Na_mask, true, {0, 2, 5}}, {Na_mask, false, {1, 4}}};
	for (const Case& X : Xa) {
		std::vector<int32_t> Na_got;
		SampleIdxContext     X_s{X.Na_mask, X.B_wanted, Na_got};
		for (SampleRecord* Xp : X_io.Xa_sample) EXPECT_EQ(collectSampleIdx(*Xp, X_s), 0);
		EXPECT_EQ(Na_got, X.Na_want);
	}
}

} // namespace

}  // namespace TESSIR_TEST_FILE
