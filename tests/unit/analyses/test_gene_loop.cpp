// The gene loop of the gene-level test: the header of "gene.res" for the
// column groups, rows with "NA", the selection of a gene's variants and its
// counts, the per-run terms of pedgene and PEDCMC, file names of --makegeno,
// and whole runs on the set-up fixture against make_setup.R.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <algorithm>
#include <string>
#include <vector>

#include "analyses/genetest/gene_loop.h"
#include "analyses/genetest/gene_result_table.h"
#include "analyses/genetest/gene_test_setup.h"
#include "frame/log.h"
#include "frame/worker.h"
#include "gene_test_dataset_fixture.h"

namespace TESSIR_TEST_FILE {

using genetest::near;

namespace {

const double R_NAN = std::numeric_limits<double>::quiet_NaN();

// --- the result table --------------------------------------------------------------------

TEST(GeneResultTable, HeaderOfEachColumnGroup) {
	const std::string S_fixed = "CHR\tGENE\tNSAMP\tSZSET\tNVARIANT\tNSINGLETON\tMAC\tNIMP\tSTART\tEND\t";
	const std::string S_burden = "STAT_CMC\tP_CMC\tSTAT_CLP\tP_CLP\tClpAVY";
	struct Case {
		const char*     S_options;
		GeneTableLayout X_layout;
		std::string     S_header;
	};
	auto layout = [](auto X_set) {
		GeneTableLayout X;
		X_set(X);
		return X;
	};
	const Case Xa_case[] = {
		{"(none)", GeneTableLayout(), S_fixed + S_burden + "\n"},
		{"--time", layout([](GeneTableLayout& X) { X.B_time = true; }), S_fixed + "TIME\t" + S_burden + "\n"},
		{"--kbac --wsum", layout([](GeneTableLayout& X) { X.B_kbac = X.B_wsum = true; }),
		 S_fixed + S_burden + "\tP_KBAC\tSTAT_WSUM\tP_WSUM\n"},
		{"--pedgene", layout([](GeneTableLayout& X) { X.B_pedgene = true; }),
		 S_fixed + S_burden + "\tSTAT_BDPG\tP_BDPG\tSTAT_KNPG\tP_KNPG\n"},
		{"--pedcmc", layout([](GeneTableLayout& X) { X.B_pedcmc = true; }),
		 S_fixed + S_burden +
		     "\tPEDcaMa\tPEDctMa\tPEDcaMi\tPEDctMi\tPEDtest\tPEDdf\tPEDcommon\tPEDrare\tSTAT_PEDCMC\tP_PEDCMC\n"},
		{"--asum", layout([](GeneTableLayout& X) { X.B_asum = true; }), S_fixed + S_burden + "\tP_ASUM\n"},
		// The family VT, the VT and the GEMMA groups, in that order after the adaptive sum.
		{"VT, family VT, GEMMA, --asum, --pedgene",
		 layout([](GeneTableLayout& X) { X.B_vt = X.B_famvt = X.B_ggemma = X.B_asum = X.B_pedgene = true; }),
		 S_fixed + S_burden +
		     "\tP_ASUM\tP_FAMVT\tSTAT_VT\tVTthr\tP_VT\tP_GGEMMA_LRT\tP_GGEMMA_SCORE\tP_GGEMMA_WALD\tSTAT_BDPG\tP_BDPG"
		     "\tSTAT_KNPG\tP_KNPG\n"},
		// Every group at once keeps the groups' order.
		{"--time --kbac --wsum --asum --pedgene --pedcmc",
		 layout([](GeneTableLayout& X) { X.B_time = X.B_kbac = X.B_wsum = X.B_asum = X.B_pedgene = X.B_pedcmc = true; }),
		 S_fixed + "TIME\t" + S_burden +
		     "\tP_KBAC\tSTAT_WSUM\tP_WSUM\tP_ASUM\tSTAT_BDPG\tP_BDPG\tSTAT_KNPG\tP_KNPG\tPEDcaMa\tPEDctMa\tPEDcaMi"
		     "\tPEDctMi\tPEDtest\tPEDdf\tPEDcommon\tPEDrare\tSTAT_PEDCMC\tP_PEDCMC\n"},
		{"--skato --maketorvel", layout([](GeneTableLayout& X) { X.B_skato = X.B_maketorvel = true; }),
		 S_fixed + S_burden +
		     "\tP_CALPHA\tSTAT_CALPHA\tcAlphaDf\tP_BURDEN\tSTAT_BURDEN\tBurden_df\tRHO_SKATO\tP_SKATO\tTV_VARIANTS"
		     "\tTV_MACS\tTV_NALLELES\tTV_STATS\tTV_COVAR\n"},
		{"--torvelx --time", layout([](GeneTableLayout& X) { X.B_torvelx = X.B_time = true, X.Ra_xGrid = {0, 1}; }),
		 S_fixed + "TIME\tP_TORVELXB_0\tP_TORVELXC_0\tP_TORVELXO_0\tP_TORVELXB_1\tP_TORVELXC_1\tP_TORVELXO_1\t"
		           "P_TORVEL_R1\tP_TORVEL_R2\n"},
	};
	for (const Case& X : Xa_case) EXPECT_EQ(geneResultHeader(X.X_layout), X.S_header) << X.S_options;
}

TEST(GeneResultTable, RowsWriteNaNAsNA) {
	GeneTableLayout X_layout;
	X_layout.B_time = X_layout.B_kbac = X_layout.B_wsum = X_layout.B_asum = true;
	X_layout.B_pedgene = X_layout.B_pedcmc = true;
	GeneRow X;
	X.S_chr = "2", X.S_gene = "G";
	X.N_sample = 10, X.N_listed = 3, X.N_selected = 2, X.N_singleton = 1, X.N_mac = 4, X.N_imputed = 1;
	X.N_start = 100, X.N_end = 250;
	X.S_time  = "1.5msec.";
	X.X_cmc.R_stat = 2.5, X.X_cmc.R_pval = 0.11;
	X.R_kbacP      = 1.0 / 1001;
	X.X_pedgene.R_burdenStat = -1.25, X.X_pedgene.R_burdenPval = 0.2;
	X.X_pedcmc.N_caseMajor = 3, X.X_pedcmc.N_ctrlMajor = 4, X.X_pedcmc.N_caseMinor = 1, X.X_pedcmc.N_ctrlMinor = 0;
	X.X_pedcmc.N_rare = 2;
	EXPECT_EQ(geneResultRow(X_layout, X),
	          "2\tG\t10\t3\t2\t1\t4\t1\t100\t250\t1.5msec.\t2.5\t0.11\tNA\tNA\tNA\t0.000999001\tNA\tNA\tNA"
	          "\t-1.25\t0.2\tNA\tNA\t3\t4\t1\t0\tNA\tNA\t0\t2\tNA\tNA\n");
	// A formed 2 x 2 PEDCMC.
	X.X_pedcmc.N_kind = PEDCMC_FISHER_2X2, X.X_pedcmc.N_df = 1, X.X_pedcmc.R_stat = 0.5, X.X_pedcmc.R_pval = R_NAN;
	std::string S_row = geneResultRow(X_layout, X);
	EXPECT_NE(S_row.find("\t3\t4\t1\t0\t2x2fisher\t1\t0\t2\t0.5\tNA\n"), std::string::npos) << S_row;
	EXPECT_EQ(S_row.find("nan"), std::string::npos);
	// The VT group: statistic, threshold and p-value, NA when not a number.
	GeneTableLayout X_vtLayout;
	X_vtLayout.B_vt = X_vtLayout.B_famvt = true;
	GeneRow X_vt;
	X_vt.S_chr = "1", X_vt.S_gene = "V";
	X_vt.R_famvtP = 0.25;
	X_vt.X_vt.R_stat = 2.125, X_vt.X_vt.R_threshold = 0.0125, X_vt.X_vt.R_pval = 3.0 / 1001;
	EXPECT_EQ(geneResultRow(X_vtLayout, X_vt),
	          "1\tV\t0\t0\t0\t0\t0\t0\t0\t0\tNA\tNA\tNA\tNA\tNA\t0.25\t2.125\t0.0125\t0.002997\n");
	X_vt.X_vt = VTResult();
	S_row     = geneResultRow(X_vtLayout, X_vt);
	EXPECT_EQ(S_row.substr(S_row.size() - 15), "\t0.25\tNA\tNA\tNA\n");
}

// A row holds a p-value when one of the header's P_ columns is not NA;
// statistics, counts and the gene's name do not count.
TEST(GeneResultTable, RowsWithAPValue) {
	const std::string S_header = "CHR\tGENE\tNSAMP\tSTAT_CMC\tP_CMC\tSTAT_SKAT\tP_SKAT\tSKATliu\tRHO_SKATO\tP_SKATO\n";
	const std::vector<size_t> Na = pValueColumns(S_header);
	EXPECT_EQ(Na, (std::vector<size_t>{4, 6, 9}));
	const struct {
		const char* S_row;
		bool        B_p;
	} Xa_case[] = {
	    {"1\tP_CMC\t10\t2.5\tNA\t3\tNA\t0\t0.5\tNA\n", false}, // a gene named like a column
	    {"1\tG\t10\tNA\tNA\tNA\tNA\t0\tNA\t0.04\n", true},
	    {"1\tG\t10\tNA\t0.5\tNA\tNA\t0\tNA\tNA", true}, // without its line end
	    {"1\tG\t10\tNA\tNA\tNA\tNA\t0\tNA\tNA\r\n", false},
	    {"1\tG\t10\n", false}, // a row shorter than the header
	};
	for (const auto& X : Xa_case) EXPECT_EQ(rowHasPValue(X.S_row, Na), X.B_p) << X.S_row;
	GeneTableLayout X_x;
	X_x.B_torvelx = true;
	X_x.Ra_xGrid  = {0.0, 1.0};
	EXPECT_EQ(pValueColumns(geneResultHeader(X_x)).size(), 8u);
}

// --- selection and counts ------------------------------------------------------------------

TEST(GeneLoop, SelectionCountsAndWeights) {
	// Five kept samples out of six (sample 2 left out); variants on
	// chromosomes 1, 1, 23 (X), 23 and 2, listed in the gene as 1, 0, 2, 3, 4.
	const int8_t Na_rows[6][5] = {
		{0, 1, 0, 0, -9}, {1, 0, 0, 0, 0}, {0, 0, 0, 1, 0}, // sample 2 carries the fourth
		{2, 0, 1, 0, 0},  {-9, 0, 0, 0, 0}, {1, 1, 0, 0, 0},
	};
	std::vector<const int8_t*> Na_data;
	for (auto& r : Na_rows) Na_data.push_back(r);
	std::vector<VariantRecord> Xa_vrt(5);
	const int32_t              Na_chr[] = {1, 1, 23, 23, 2};
	const uint32_t             Na_pos[] = {500, 100, 300, 700, 50};
	for (int v = 0; v < 5; v++) Xa_vrt[v].N_chr = Na_chr[v], Xa_vrt[v].N_pos = Na_pos[v];
	std::vector<MafRecord> Xa_maf(5);
	for (int v = 0; v < 5; v++) Xa_maf[v].R_founderMaf = 0.1 * (v + 1);
	std::vector<uint32_t> Na_kept = {0, 1, 3, 4, 5};
	std::vector<double>   Ra_w    = {2, 3, 4, 5, 6};
	GeneLoopContext       X_ctx;
	X_ctx.Na_data        = Na_data.data();
	X_ctx.Xa_vrt         = Xa_vrt.data();
	X_ctx.Xa_maf         = Xa_maf.data();
	X_ctx.Na_kept        = &Na_kept;
	X_ctx.Ra_weight      = Ra_w.data();
	X_ctx.N_lastAutosome = 22;
	GeneWork X;
	X.Na_listed = {1, 0, 2, 3, 4};
	selectGeneVariants(X_ctx, X);
	// Variant 3 (X, carried only by the sample left out) is not selected;
	// variant 4 (autosome, no carrier, one missing) is.
	EXPECT_EQ(X.Na_selected, (std::vector<uint32_t>{1, 0, 2, 4}));
	EXPECT_EQ(X.Ra_weight, (std::vector<double>{3, 2, 4, 6}));
	EXPECT_EQ(X.N_start, 50u);
	EXPECT_EQ(X.N_end, 500u);
	EXPECT_EQ(X.N_mac, 7u);
	EXPECT_EQ(X.N_singleton, 1u);
	EXPECT_EQ(X.N_imputed, 2u);
	GeneGenotypes X_gene;
	fillSelectedGenotypes(X, X_gene, true);
	EXPECT_EQ(X_gene.N_variant, 4u);
	EXPECT_EQ(X_gene.N_sample, 5u);
	EXPECT_EQ(X_gene.Na_mac, (std::vector<uint32_t>{2, 4, 1, 0}));
	EXPECT_EQ(X_gene.Na_missing, (std::vector<uint32_t>{0, 1, 0, 1}));
	EXPECT_DOUBLE_EQ(X_gene.values(1)[3], 2 * 0.1); // a missing code becomes 2 q
	// The X-chromosome form keeps the variants on chromosome X, with or
	// without a carrier, and none of the autosomal ones, carried or not.
	X_ctx.N_onlyChr = 23;
	GeneWork X2;
	X2.Na_listed = {1, 0, 2, 3, 4};
	selectGeneVariants(X_ctx, X2);
	EXPECT_EQ(X2.Na_selected, (std::vector<uint32_t>{2, 3}));
	EXPECT_EQ(X2.N_start, 300u);
	EXPECT_EQ(X2.N_end, 700u);
	// Without weights every weight is 1.
	X_ctx.Ra_weight = nullptr;
	selectGeneVariants(X_ctx, X2);
	EXPECT_EQ(X2.Ra_weight, std::vector<double>(2, 1.0));
	// A gene of autosomal variants only has nothing to test there.
	GeneWork X3;
	X3.Na_listed = {1, 0, 4};
	selectGeneVariants(X_ctx, X3);
	EXPECT_TRUE(X3.Na_selected.empty());
}

// A male carries one X: his heterozygous call there counts as missing in MAC,
// NSINGLETON and NIMP (a female's, or his on an autosome, as one allele), and
// so it marks no carrier either: an X variant that only such a call carries
// is not selected.
TEST(GeneLoop, MaleHeterozygousCallsOnXCountAsMissing) {
	// Samples: male, female, male, female; variants on chromosome 1 and two on
	// X (23), the second carried by the first male's heterozygous call alone.
	const int8_t Na_rows[4][3] = {{1, 1, 1}, {0, 1, 0}, {0, 0, 0}, {1, -9, 0}};
	std::vector<const int8_t*> Na_data;
	for (auto& r : Na_rows) Na_data.push_back(r);
	std::vector<VariantRecord> Xa_vrt(3);
	Xa_vrt[0].N_chr = 1, Xa_vrt[1].N_chr = Xa_vrt[2].N_chr = 23;
	std::vector<MafRecord> Xa_maf(3);
	for (MafRecord& X_m : Xa_maf) X_m.R_founderMaf = 0.25;
	std::vector<uint32_t> Na_kept = {0, 1, 2, 3};
	const uint8_t         Ba_male[] = {1, 0, 1, 0};
	GeneLoopContext       X_ctx;
	X_ctx.Na_data        = Na_data.data();
	X_ctx.Xa_vrt         = Xa_vrt.data();
	X_ctx.Xa_maf         = Xa_maf.data();
	X_ctx.Na_kept        = &Na_kept;
	X_ctx.N_lastAutosome = 22;
	struct Case {
		const uint8_t*        Ba_keptMale;
		std::vector<uint32_t> Na_selected;
		uint32_t              N_mac, N_singleton, N_imputed;
	};
	for (const Case& C : {Case{nullptr, {0, 1, 2}, 5, 1, 1}, Case{Ba_male, {0, 1}, 3, 1, 2}}) {
		GeneWork X;
		X.Na_listed       = {0, 1, 2};
		X_ctx.Ba_keptMale = C.Ba_keptMale;
		selectGeneVariants(X_ctx, X);
		SCOPED_TRACE(C.Ba_keptMale ? "with the males" : "without sexes");
		EXPECT_EQ(X.Na_selected, C.Na_selected);
		EXPECT_EQ(X.N_mac, C.N_mac);
		EXPECT_EQ(X.N_singleton, C.N_singleton);
		EXPECT_EQ(X.N_imputed, C.N_imputed);
	}
}

TEST(GeneLoop, FileNamesStayInTheOutputFolderAndDistinct) {
	std::vector<std::string> Sa_gene = {"../etc/passwd", "A", "a b", "a_b", "a/b", "a_b_2", std::string(300, 'x'),
	                                    std::string(300, 'x') + "y", "\xc3\xa9t\xc3\xa9"};
	std::vector<std::string> Sa     = geneFileStems(Sa_gene, 40);
	ASSERT_EQ(Sa.size(), Sa_gene.size());
	EXPECT_EQ(Sa[0], ".._etc_passwd");
	EXPECT_EQ(Sa[1], "A");
	EXPECT_EQ(Sa[3], "a_b");   // needs no change: keeps its name
	EXPECT_EQ(Sa[5], "a_b_2"); // likewise
	EXPECT_EQ(Sa[2], "a_b_3"); // "a b" and "a/b" both came out as "a_b"
	EXPECT_EQ(Sa[4], "a_b_4");
	EXPECT_EQ(Sa[8], "__t__");
	std::set<std::string> Xs(Sa.begin(), Sa.end());
	EXPECT_EQ(Xs.size(), Sa.size());
	for (const std::string& S : Sa) {
		EXPECT_LE(S.size(), 40u) << S;
		EXPECT_EQ(S.find('/'), std::string::npos) << S;
	}
	// Two long names that share their first characters still differ.
	EXPECT_NE(Sa[6], Sa[7]);
	EXPECT_EQ(Sa[6].substr(0, 31), std::string(31, 'x'));
}

// --- the loop's scratch -------------------------------------------------------------------

// A dataset of 240 samples (every seventh left out of the test) and 400
// variants, mostly rare, 1% of the calls missing, and genes of 1 to 60
// variants, some listing their variants out of order; every test of the loop
// enabled, the permutation tests with a seed of the run.
class cScratchDataset {
public:
	cScratchDataset() {
		const uint32_t N_all = 240, N_var = 400;
		Na_code.resize((size_t)N_all * N_var);
		uint32_t N_state = 3;
		auto     draw    = [&] {
            N_state = N_state * 1103515245u + 12345u;
            return (N_state >> 8) / 16777216.0;
		};
		Xa_vrt.resize(N_var);
		Xa_maf.resize(N_var);
		for (uint32_t v = 0; v < N_var; v++) {
			double q = v % 17 == 0 ? 0.3 : 0.003 + 0.0005 * (v % 60);
			Xa_vrt[v].N_chr = 1, Xa_vrt[v].N_pos = 100 * (v + 1);
			Xa_maf[v].R_founderMaf = q;
			for (uint32_t s = 0; s < N_all; s++) {
				double u = draw();
				Na_code[(size_t)s * N_var + v] = u < 0.01 ? N_GENO_MISSING : u < 0.01 + 2 * q * (1 - q) ? 1 : u > 1 - q * q ? 2 : 0;
			}
		}
		for (uint32_t s = 0; s < N_all; s++) {
			Na_row.push_back(Na_code.data() + (size_t)s * N_var);
			if (s % 7) Na_kept.push_back(s);
		}
		uint32_t n = (uint32_t)Na_kept.size();
		std::vector<double> Ra_y(n);
		for (uint32_t i = 0; i < n; i++) {
			Ra_y[i] = std::sin(0.9 * i) + 0.3 * draw();
			Ra_status.push_back(i % 23 == 0 ? -9.0 : Ra_y[i] > 0.2 ? 1.0 : 0.0);
		}
		for (uint32_t v = 0; v < N_var; v++) Ra_weight.push_back(1.0 + 0.01 * v);
		SymmetricOperator X_id = symmetricIdentity(n);
		X_pheno                = makePhenotypeTerms(Ra_y, X_id, X_id);
		X_pedgene              = pedgeneSetupFor(X_id, X_pheno.Ra_centred);
		// Genes of 1 .. 60 variants, consecutive or scattered.
		uint32_t N_next = 0;
		for (uint32_t N_size : {1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u, 60u, 4u, 9u}) {
			std::vector<uint32_t> Na_listed;
			for (uint32_t j = 0; j < N_size; j++) Na_listed.push_back((N_next + (N_size % 2 ? j : 7 * j)) % N_var);
			if (N_size == 9) std::reverse(Na_listed.begin(), Na_listed.end());
			N_next += N_size * 3;
			Xa_gene.push_back({"G" + std::to_string(Xa_gene.size()), Na_listed});
		}
		X_kernel.B_skat = X_kernel.B_skato = true;
		X_kernel.N_form   = SKATO_OWN;
		X_kernel.Ra_rho   = defaultRhoGrid();
		X_kernel.Xp_pheno = &X_pheno;
		// The continuous form's terms, with a dense inverse.
		RealMatrix Z(1, n, 1.0), X_phi(n, n);
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j < n; j++) X_phi.at(i, j) = i == j ? 1.0 : 0.05;
		SymmetricOperator X_vInv;
		EXPECT_TRUE(polygenicInverse(symmetricFromDense(X_phi), 0.8, 0.6, X_vInv));
		X_cont = makeContinuousTerms(X_vInv, Z, Ra_y, false);
		// The variable-threshold test's permutations, fixed before the loop.
		std::mt19937 X_vtGen(17);
		X_vt = makeVTPermutations(Ra_y, 300, [&] { return (uint32_t)X_vtGen(); });
		X_layout.B_kbac = X_layout.B_wsum = X_layout.B_pedgene = X_layout.B_skat = X_layout.B_pedcmc = true;
		X_layout.B_skato = X_layout.B_vt = true;
	}

	GeneLoopContext context(bool B_permutation, eSkatoForm N_form) {
		GeneLoopContext X;
		X.Na_data       = Na_row.data();
		X.Xa_vrt        = Xa_vrt.data();
		X.Xa_maf        = Xa_maf.data();
		X.Na_kept       = &Na_kept;
		X.Ra_weight     = Ra_weight.data();
		X.Ra_status     = &Ra_status;
		X.X_burden      = {(uint32_t)Na_kept.size(), X_pheno.Ra_meanW.data(), X_pheno.Ra_centred.data(), X_pheno.R_scale, nullptr};
		X.Xp_pedgene    = &X_pedgene;
		X.B_pedcmc      = true;
		X.R_pedcmcScale = pedcmcScaleFor(symmetricIdentity((uint32_t)Na_kept.size()), Ra_status);
		X.B_kbac = X.B_wsum = B_permutation;
		X.N_seed            = 7;
		// Its permutations are fixed before the loop: they follow no gene order.
		X.Xp_vt             = &X_vt;
		X_kernel.N_form     = N_form;
		X_kernel.Xp_cont    = N_form == SKATO_CONTINUOUS ? &X_cont : nullptr;
		X.Xp_kernel         = &X_kernel;
		return X;
	}

	// Each gene's row, failures and eigenvalues, running the genes in the
	// given order, N_batch at a time; with B_fresh every gene gets buffers of
	// its own.
	std::map<std::string, std::string> run(const GeneLoopContext& X_ctx, const std::vector<uint32_t>& Na_order,
	                                       uint32_t N_batch, bool B_fresh = false) {
		std::map<std::string, std::string> Xm;
		GeneLoopBuffers                    X_buf;
		for (size_t N_first = 0; N_first < Na_order.size(); N_first += N_batch) {
			uint32_t N_count = (uint32_t)std::min<size_t>(N_batch, Na_order.size() - N_first);
			if (B_fresh) X_buf = GeneLoopBuffers();
			X_buf.Xa_work.resize(N_batch);
			for (uint32_t b = 0; b < N_count; b++) {
				const auto& X_g = Xa_gene[Na_order[N_first + b]];
				startGene(X_buf.Xa_work[b], X_g.first, X_g.second);
			}
			runGeneBatch(X_ctx, X_buf, N_count);
			for (uint32_t b = 0; b < N_count; b++) {
				GeneWork& X_w = X_buf.Xa_work[b];
				EXPECT_TRUE(X_w.B_row) << X_w.S_gene;
				X_w.X_row.S_gene = X_w.S_gene, X_w.X_row.S_chr = "1";
				std::string S = geneResultRow(X_layout, X_w.X_row);
				for (const std::string& S_f : X_w.Sa_failure) S += S_f + ";";
				for (double R : X_w.Ra_lambda) S += strFormat("%.17g,", R);
				Xm[X_w.S_gene] = S;
			}
		}
		return Xm;
	}

	std::vector<std::pair<std::string, std::vector<uint32_t>>> Xa_gene;

private:
	std::vector<int8_t>        Na_code;
	std::vector<const int8_t*> Na_row;
	std::vector<VariantRecord> Xa_vrt;
	std::vector<MafRecord>     Xa_maf;
	std::vector<uint32_t>      Na_kept;
	std::vector<double>        Ra_weight, Ra_status;
	PhenotypeTerms             X_pheno;
	PedgeneSetup               X_pedgene;
	ContinuousTerms            X_cont;
	VTPermutations             X_vt;
	KernelTestContext          X_kernel;
	GeneTableLayout            X_layout;
};

// A pool of N threads for one run (none for 0), ended on scope exit.
class cLoopPool {
public:
	explicit cLoopPool(int N) : B_own(N > 0) {
		EXPECT_EQ(cWorker::getThreadCount(), 0);
		if (B_own) {
			clearReport();
			cWorker::init(N);
		}
	}
	~cLoopPool() {
		if (B_own) cWorker::terminate();
	}

private:
	bool B_own;
};

TEST(GeneLoopScratch, RowsDoNotDependOnTheThreadCount) {
	cScratchDataset       X;
	std::vector<uint32_t> Na_order(X.Xa_gene.size());
	for (uint32_t g = 0; g < Na_order.size(); g++) Na_order[g] = g;
	for (eSkatoForm N_form : {SKATO_OWN, SKATO_CONTINUOUS}) {
		GeneLoopContext                    X_ctx = X.context(true, N_form);
		std::map<std::string, std::string> Xm_one;
		for (int N_thread : {1, 2, 4}) {
			cLoopPool X_pool(N_thread);
			std::map<std::string, std::string> Xm = X.run(X_ctx, Na_order, 4);
			ASSERT_EQ(Xm.size(), X.Xa_gene.size());
			if (N_thread == 1) Xm_one = Xm;
			else EXPECT_EQ(Xm, Xm_one) << N_thread << " threads, form " << N_form;
		}
		// The largest gene has every statistic.
		EXPECT_EQ(Xm_one["G8"].find("NA"), std::string::npos) << Xm_one["G8"];
	}
}

TEST(GeneLoopScratch, RowsDoNotDependOnTheGenesRunBefore) {
	// Without the permutation tests (their own test follows).
	cScratchDataset       X;
	std::vector<uint32_t> Na_up(X.Xa_gene.size());
	for (uint32_t g = 0; g < Na_up.size(); g++) Na_up[g] = g;
	std::sort(Na_up.begin(), Na_up.end(),
	          [&](uint32_t a, uint32_t b) { return X.Xa_gene[a].second.size() < X.Xa_gene[b].second.size(); });
	std::vector<uint32_t> Na_down(Na_up.rbegin(), Na_up.rend());
	for (eSkatoForm N_form : {SKATO_OWN, SKATO_CONTINUOUS}) {
		GeneLoopContext X_ctx = X.context(false, N_form);
		cLoopPool       X_pool(2);
		// Each gene alone in fresh buffers, then after smaller and after
		// larger genes in buffers that grew with them.
		std::map<std::string, std::string> Xm_fresh = X.run(X_ctx, Na_up, 1, true);
		EXPECT_EQ(X.run(X_ctx, Na_up, 3), Xm_fresh) << "genes by growing size, form " << N_form;
		EXPECT_EQ(X.run(X_ctx, Na_down, 3), Xm_fresh) << "genes by shrinking size, form " << N_form;
		EXPECT_EQ(X.run(X_ctx, Na_down, 1), Xm_fresh) << "one gene a batch, form " << N_form;
	}
}

// A gene's permutation tests draw from a stream of the seed and the gene's
// name: its P_KBAC, STAT_WSUM and P_WSUM are those of the whole list when it
// runs alone, in a part of the list (every third gene, or the list's second
// half) or in another order, at one thread and at three.
TEST(GeneLoopScratch, PermutationRowsDoNotDependOnTheOtherGenes) {
	cScratchDataset       X;
	GeneLoopContext       X_ctx = X.context(true, SKATO_OWN);
	std::vector<uint32_t> Na_all(X.Xa_gene.size());
	for (uint32_t g = 0; g < Na_all.size(); g++) Na_all[g] = g;
	std::vector<uint32_t> Na_third, Na_half(Na_all.begin() + Na_all.size() / 2, Na_all.end());
	for (uint32_t g = 1; g < Na_all.size(); g += 3) Na_third.push_back(g);
	std::vector<uint32_t> Na_reversed(Na_all.rbegin(), Na_all.rend());
	std::map<std::string, std::string> Xm_whole;
	{
		cLoopPool X_pool(1);
		Xm_whole = X.run(X_ctx, Na_all, 4);
	}
	// The permutation columns are in the rows: the largest gene has every statistic.
	ASSERT_EQ(Xm_whole.size(), X.Xa_gene.size());
	EXPECT_EQ(Xm_whole["G8"].find("NA"), std::string::npos) << Xm_whole["G8"];
	for (int N_thread : {1, 3}) {
		cLoopPool X_pool(N_thread);
		for (const std::vector<uint32_t>* Np_part : {&Na_third, &Na_half, &Na_reversed}) {
			for (const auto& X_row : X.run(X_ctx, *Np_part, 4))
				EXPECT_EQ(X_row.second, Xm_whole.at(X_row.first)) << X_row.first << " in a part, " << N_thread << " threads";
		}
		for (uint32_t g : {0u, 5u, 8u}) {
			for (const auto& X_row : X.run(X_ctx, {g}, 1, true))
				EXPECT_EQ(X_row.second, Xm_whole.at(X_row.first)) << X_row.first << " alone, " << N_thread << " threads";
		}
	}
}

// --- per-run terms -------------------------------------------------------------------------

TEST(GeneLoop, OperatorTermsEqualTheDenseOnes) {
	genetest::Dataset X = genetest::loadDataset("family");
	SymmetricOperator X_phi = symmetricFromRows(X.phi(), X.N_sample);
	ASSERT_EQ(X_phi.N_kind, SymmetricOperator::SPARSE);
	PedgeneSetup X_dense = pedgeneSetup(X.phi(), X.Ra_y.data(), X.Ra_w.data(), X.N_sample);
	PedgeneSetup X_op    = pedgeneSetupFor(X_phi, X_dense.Ra_t);
	EXPECT_TRUE(near(X_op.R_scale, X_dense.R_scale, 1e-13));
	EXPECT_TRUE(near(pedcmcScaleFor(X_phi, X.Ra_status), pedcmcScale(X.phi(), X.Ra_status.data(), X.N_sample), 1e-13));
	// Under independence the scale of PEDCMC is n_A n_U / (n_A + n_U).
	std::vector<double> Ra_status = {1, 0, 0, 1, 1, -9};
	EXPECT_DOUBLE_EQ(pedcmcScaleFor(symmetricIdentity(6), Ra_status), 3.0 * 2 / 5);
}

// --- whole runs on the set-up fixture --------------------------------------------------------

class GeneLoopRun : public GeneTestDataset {};

TEST_F(GeneLoopRun, NullModelRowAgainstR) {
	X_set.B_pedgene = true;
	NullModelView X_null   = nullModel();
	make(&X_null);
	runTest();
	auto Xa = geneRes();
	ASSERT_EQ(Xa.size(), 1u) << S_log;
	auto& R = Xa[0];
	EXPECT_EQ(R["CHR"], "1");
	EXPECT_EQ(R["GENE"], "G");
	EXPECT_EQ(R["NSAMP"], "14");
	EXPECT_EQ(R["SZSET"], "4");
	EXPECT_EQ(R["NVARIANT"], "4");
	// Counted over the kept samples from setup.geno.tsv.
	uint32_t N_mac = 0, N_singleton = 0, N_missing = 0;
	for (const auto& r : genetest::readTable("setup.geno.tsv", false)) {
		uint32_t N_v = 0;
		for (uint32_t i = 0; i < 16; i++) {
			if (!Xa_sample[i].B_model) continue;
			if (r[1 + i] == "-9") N_missing++;
			else N_v += std::stoi(r[1 + i]);
		}
		N_mac += N_v;
		N_singleton += N_v == 1;
	}
	EXPECT_EQ(R["MAC"], std::to_string(N_mac));
	EXPECT_EQ(R["NSINGLETON"], std::to_string(N_singleton));
	EXPECT_EQ(R["NIMP"], std::to_string(N_missing));
	EXPECT_EQ(R["START"], "100");
	EXPECT_EQ(R["END"], "103");
	// %g keeps six digits.
	const struct {
		const char* S_col;
		const char* S_key;
	} Xa_num[] = {{"STAT_CMC", "cmc_stat"},     {"P_CMC", "cmc_p"},          {"STAT_CLP", "clp_stat"},
	              {"P_CLP", "clp_p"},           {"ClpAVY", "clp_score"},     {"STAT_BDPG", "pedgene_bstat"},
	              {"P_BDPG", "pedgene_bp"},     {"STAT_KNPG", "pedgene_kstat"}, {"P_KNPG", "pedgene_kp"}};
	for (const auto& X : Xa_num)
		EXPECT_TRUE(near(genetest::num(R[X.S_col]), Xm_expect.at(X.S_key), 1e-5)) << X.S_col << " " << R[X.S_col];
	EXPECT_TRUE(logHas("Result of gene-level test is exported to")) << S_log;
	EXPECT_TRUE(logHas("1/1 geneset processed...")) << S_log;
	EXPECT_FALSE(fileThere(out("gene.fail.lst")));
}

TEST_F(GeneLoopRun, PermutationTestsAreReproducibleWithTheSeed) {
	binaryPhenotype();
	X_set.B_nolmm = X_set.B_kbac = X_set.B_wsum = X_set.B_pedcmc = true;
	// A second gene that no kept sample carries: KBAC 1, the weighted sum NA.
	writeGenes("G\tv1\tv2\tv3\tv4\nH\tv3\n");
	// v3 carried by U2 alone, a founder without a phenotype: it enters the
	// genes, but no kept sample carries it.
	for (const char* S : {"M1", "D1", "U4"}) X_io.Na_data[sampleIndex(S)][2] = 0;
	X_io.Na_data[sampleIndex("U2")][2] = 1;
	std::string S_first;
	for (int N_run = 0; N_run < 2; N_run++) {
		X_set.N_seed = 42;
		make();
		runTest();
		std::string S_res = readText(out("gene.res"));
		if (N_run == 0) S_first = S_res;
		EXPECT_EQ(S_res, S_first);
	}
	auto Xa = geneRes();
	ASSERT_EQ(Xa.size(), 2u);
	double R_p = genetest::num(Xa[0]["P_KBAC"]);
	EXPECT_NEAR(R_p * 1001, std::round(R_p * 1001), 1e-3 * R_p * 1001) << R_p;
	EXPECT_GE(R_p, 1.0 / 1001);
	EXPECT_EQ(Xa[1]["MAC"], "0");
	EXPECT_EQ(Xa[1]["P_KBAC"], "1");
	EXPECT_EQ(Xa[1]["STAT_WSUM"], "NA");
	EXPECT_EQ(Xa[1]["P_CMC"], "NA");
	// Fisher's test of a table without carriers is a valid p-value of 1.
	EXPECT_EQ(Xa[1]["PEDtest"], "2x2fisher");
	EXPECT_EQ(Xa[1]["P_PEDCMC"], "1");
	EXPECT_EQ(readText(out("gene.fail.lst")),
	          "GENE\tREASON\n"
	          "H\tCMC: no sample carries a minor allele; collapsing: the burden does not vary; weighted sum: no case or "
	          "control carries a minor allele\n");
	// Another seed draws other case sets.
	X_set.N_seed = 43;
	make();
	runTest();
	EXPECT_NE(readText(out("gene.res")), S_first);
}

// A binary phenotype without a case, or with a single one, would give KBAC,
// the burden tests and the kernel tests nothing to compare: refused before
// the gene loop, or warned about.
TEST_F(GeneLoopRun, PhenotypesWithoutCasesHaltAndFewCasesWarn) {
	binaryPhenotype();
	std::vector<double> Ra_status(X_io.Ra_pheno[0], X_io.Ra_pheno[0] + 16);
	for (uint32_t i = 0; i < 16; i++)
		if (X_io.Ra_pheno[0][i] == 1.0) X_io.Ra_pheno[0][i] = 0.0;
	X_set.B_nolmm = X_set.B_kbac = true;
	EXPECT_EXIT(build(), ::testing::ExitedWithCode(1), "has \\[0\\] cases and \\[[0-9]+\\] controls among the kept samples: it needs both");
	X_io.Ra_pheno[0][3] = 1.0;
	make();
	EXPECT_TRUE(logHas("has only [1] cases and [")) << S_log;
	std::copy(Ra_status.begin(), Ra_status.end(), X_io.Ra_pheno[0]);
}

TEST_F(GeneLoopRun, GsmacthrDropsAGene) {
	X_set.B_nolmm = true;
	// H's only variant has three minor alleles among the kept samples.
	writeGenes("G\tv1\tv2\tv3\tv4\nH\tv2\n");
	X_set.B_macThreshold = true;
	X_set.N_macThreshold = 4;
	make();
	runTest();
	auto Xa = geneRes();
	ASSERT_EQ(Xa.size(), 1u);
	EXPECT_EQ(Xa[0]["GENE"], "G");
}

TEST_F(GeneLoopRun, MakegenoWritesTheGenotypesUnderSafeNames) {
	X_set.B_nolmm = true;
	X_set.B_makegeno = true;
	writeGenes("../up\tv1\tv2\nG\tv4\n");
	make();
	runTest();
	EXPECT_FALSE(fileThere(S_dir + "/../up.geno"));
	ASSERT_TRUE(fileThere(out(".._up.geno"))) << S_log;
	std::string S_geno = readText(out("G.geno"));
	// A header of the kept samples' IIDs, then one row per selected variant.
	std::string S_head;
	for (const SetupSample& X : Xa_sample)
		if (X.R_y != -9.0) S_head += X.S_iid + "\t";
	EXPECT_EQ(S_geno.substr(0, S_geno.find('\n')), S_head);
	EXPECT_EQ(std::count(S_geno.begin(), S_geno.end(), '\n'), 2);
}

} // namespace

}  // namespace TESSIR_TEST_FILE
