// The per-gene work of the gene-level test.
#include "analyses/genetest/gene_loop.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "frame/common.h"
#include "dataset/dataset.h"
#include "utils/chromosome.h"

namespace {

bool _usable(double R_status) { return R_status == 0.0 || R_status == 1.0; }

// The codes of the listed variants over the kept samples, variant by
// variant; read sample by sample, as the dataset keeps them.
std::vector<int8_t> _listedCodes(const GeneLoopContext& X_ctx, const std::vector<uint32_t>& Na_listed) {
	const std::vector<uint32_t>& Na_kept = *X_ctx.Na_kept;
	size_t                       n       = Na_kept.size();
	std::vector<int8_t>          Na_code(Na_listed.size() * n);
	for (size_t i = 0; i < n; i++) {
		const int8_t* Na_row = X_ctx.Na_data[Na_kept[i]];
		for (size_t j = 0; j < Na_listed.size(); j++) Na_code[j * n + i] = Na_row[Na_listed[j]];
	}
	return Na_code;
}

bool _keptChromosome(const GeneLoopContext& X_ctx, int32_t N_chr) {
	if (X_ctx.N_onlyChr) return N_chr == X_ctx.N_onlyChr;
	return N_chr >= 1 && N_chr <= X_ctx.N_lastAutosome;
}

struct StatusCounts {
	uint32_t N_case = 0, N_ctrl = 0;
	bool     B_carrier = false; // a usable sample carries a minor allele
};

StatusCounts _statusCounts(const GeneWork& X_work, const std::vector<double>& Ra_status) {
	StatusCounts         X;
	const GeneGenotypes& X_g = X_work.X_gene;
	for (uint32_t i = 0; i < X_g.N_sample; i++) {
		if (!_usable(Ra_status[i])) continue;
		(Ra_status[i] == 1.0 ? X.N_case : X.N_ctrl)++;
		for (uint32_t v = 0; v < X_g.N_variant && !X.B_carrier; v++) X.B_carrier = X_g.codes(v)[i] > 0;
	}
	return X;
}

// --- why a test gave no result ------------------------------------------------------------

std::string _cmcFailure(const std::vector<double>& Ra_carrier, double R_scoreVar) {
	if (!(R_scoreVar > 0.0)) return "CMC: the test phenotype does not vary";
	size_t N_carrier = std::count(Ra_carrier.begin(), Ra_carrier.end(), 1.0);
	if (N_carrier == 0) return "CMC: no sample carries a minor allele";
	if (N_carrier == Ra_carrier.size()) return "CMC: every sample carries a minor allele";
	return "CMC: no statistic";
}

std::string _collapsingFailure(const std::vector<double>& Ra_burden, double R_scoreVar) {
	if (!(R_scoreVar > 0.0)) return "collapsing: the test phenotype does not vary";
	bool B_constant = std::all_of(Ra_burden.begin(), Ra_burden.end(), [&](double x) { return x == Ra_burden[0]; });
	return B_constant ? "collapsing: the burden does not vary" : "collapsing: no statistic";
}

std::string _permutationFailure(const char* S_test, const StatusCounts& X) {
	if (!X.N_case || !X.N_ctrl) return std::string(S_test) + ": no case or no control";
	if (!X.B_carrier) return std::string(S_test) + ": no case or control carries a minor allele";
	return std::string(S_test) + ": the permuted statistics do not vary";
}

void _pedgene(const GeneLoopContext& X_ctx, GeneWork& X_work) {
	PedgeneResult& X = X_work.X_row.X_pedgene = pedgeneTest(X_work.X_gene, X_work.Ra_weight.data(), *X_ctx.Xp_pedgene);
	if (std::isnan(X.R_burdenPval)) X_work.Sa_failure.push_back("pedgene: the burden has no variance");
	else if (std::isnan(X.R_kernelPval)) X_work.Sa_failure.push_back("pedgene: no kernel p-value");
}

void _pedcmc(const GeneLoopContext& X_ctx, GeneWork& X_work) {
	PedcmcResult& X = X_work.X_row.X_pedcmc =
		pedcmcTest(X_work.X_gene, X_ctx.Ra_status->data(), X_ctx.R_rareMaf, X_ctx.R_pedcmcScale);
	if (X.N_kind == PEDCMC_NOT_FORMED) X_work.Sa_failure.push_back("PEDCMC: fewer than two cases or controls");
	else if (std::isnan(X.R_pval)) X_work.Sa_failure.push_back("PEDCMC: no statistic");
}

void _kernelTests(const GeneLoopContext& X_ctx, GeneWork& X_work) {
	const KernelTestContext& X_k = *X_ctx.Xp_kernel;
	std::vector<MetaVariant> Xa_meta;
	if (X_k.B_maketorvel)
		for (uint32_t v : X_work.Na_selected) {
			MetaVariant X;
			X.S_name       = X_ctx.Xa_vrt[v].S_name ? X_ctx.Xa_vrt[v].S_name : "";
			X.N_founderMac = X_ctx.Xa_maf[v].N_founderMac;
			X.N_allele     = X_ctx.Xa_maf[v].N_allele;
			Xa_meta.push_back(X);
		}
	KernelTexts X_t = kernelTests(X_k, X_work.X_gene, X_work.Ra_weight.data(), Xa_meta);
	GeneRow&    X_r = X_work.X_row;
	X_r.S_skat      = X_t.S_skat;
	X_r.S_skato     = X_t.S_skato;
	X_r.S_meta      = X_t.S_meta;
	X_r.S_xform     = X_t.S_xform;
	X_work.Ra_lambda = X_t.Ra_lambda;
	X_work.Sa_failure.insert(X_work.Sa_failure.end(), X_t.Sa_failure.begin(), X_t.Sa_failure.end());
}

} // namespace

void selectGeneVariants(const GeneLoopContext& X_ctx, GeneWork& X_work) {
	const size_t        n       = X_ctx.Na_kept->size();
	std::vector<int8_t> Na_all  = _listedCodes(X_ctx, X_work.Na_listed);
	std::vector<int8_t> Na_code;
	std::vector<double> Ra_maf;
	X_work.Na_selected.clear();
	X_work.Ra_weight.clear();
	for (size_t j = 0; j < X_work.Na_listed.size(); j++) {
		uint32_t      v       = X_work.Na_listed[j];
		const int8_t* Na_row  = Na_all.data() + j * n;
		bool          B_carry = std::any_of(Na_row, Na_row + n, [](int8_t c) { return c > 0; });
		// The X-chromosome model holds for X-chromosome variants only.
		if (X_ctx.N_onlyChr && X_ctx.Xa_vrt[v].N_chr != X_ctx.N_onlyChr) continue;
		if (!B_carry && !_keptChromosome(X_ctx, X_ctx.Xa_vrt[v].N_chr)) continue;
		uint32_t N_pos = X_ctx.Xa_vrt[v].N_pos;
		if (X_work.Na_selected.empty()) X_work.N_start = X_work.N_end = N_pos;
		X_work.N_start = std::min(X_work.N_start, N_pos);
		X_work.N_end   = std::max(X_work.N_end, N_pos);
		X_work.Na_selected.push_back(v);
		Na_code.insert(Na_code.end(), Na_row, Na_row + n);
		Ra_maf.push_back(X_ctx.Xa_maf[v].R_founderMaf);
		X_work.Ra_weight.push_back(X_ctx.Ra_weight ? X_ctx.Ra_weight[v] : 1.0);
	}
	X_work.X_gene = makeGeneGenotypes(Na_code.data(), Ra_maf.data(), (uint32_t)Ra_maf.size(), (uint32_t)n);
}

void drawPermutationSeed(const GeneLoopContext& X_ctx, GeneWork& X_work) {
	if (!(X_ctx.B_kbac || X_ctx.B_wsum) || X_ctx.Ra_status->empty()) return;
	StatusCounts X         = _statusCounts(X_work, *X_ctx.Ra_status);
	X_work.N_permutations = X.B_carrier && X.N_case && X.N_ctrl ? N_GENE_PERMUTATIONS : 0;
	if (X_work.N_permutations) X_work.N_seed = (uint32_t)rand();
}

void runGeneTests(const GeneLoopContext& X_ctx, GeneWork& X_work) {
	const GeneGenotypes& X_gene = X_work.X_gene;
	GeneRow&             X_row  = X_work.X_row;
	X_row.N_sample    = X_gene.N_sample;
	X_row.N_listed    = (uint32_t)X_work.Na_listed.size();
	X_row.N_selected  = X_gene.N_variant;
	X_row.N_singleton = X_gene.N_singleton;
	X_row.N_mac       = X_gene.N_mac;
	X_row.N_imputed   = X_gene.N_imputed;
	X_row.N_start     = X_work.N_start;
	X_row.N_end       = X_work.N_end;
	if (X_ctx.Xp_kernel) _kernelTests(X_ctx, X_work);
	if (X_ctx.Xp_kernel && X_ctx.Xp_kernel->B_torvelx) return;

	std::vector<double> Ra_carrier = carrierVector(X_gene);
	X_row.X_cmc                    = cmcTest(Ra_carrier.data(), X_ctx.X_burden);
	if (std::isnan(X_row.X_cmc.R_pval)) X_work.Sa_failure.push_back(_cmcFailure(Ra_carrier, X_ctx.X_burden.R_scoreVar));
	std::vector<double> Ra_burden = burdenVector(X_gene, X_work.Ra_weight.data());
	X_row.X_clp                   = collapsingTest(Ra_burden.data(), X_ctx.X_burden);
	if (std::isnan(X_row.X_clp.R_pval)) X_work.Sa_failure.push_back(_collapsingFailure(Ra_burden, X_ctx.X_burden.R_scoreVar));

	if (X_ctx.B_kbac || X_ctx.B_wsum) {
		const double* Ra_status = X_ctx.Ra_status->data();
		StatusCounts  X_counts  = _statusCounts(X_work, *X_ctx.Ra_status);
		// The weighted sum's case sets first, then KBAC's, from the gene's generator.
		std::mt19937 X_gen(X_work.N_seed);
		CaseSets     X_wsumSets, X_kbacSets;
		if (X_ctx.B_wsum) X_wsumSets = drawCaseSets(Ra_status, X_gene.N_sample, X_work.N_permutations, X_gen);
		if (X_ctx.B_kbac) X_kbacSets = drawCaseSets(Ra_status, X_gene.N_sample, X_work.N_permutations, X_gen);
		if (X_ctx.B_kbac) {
			X_row.R_kbacP = kbacTest(X_gene, Ra_status, X_ctx.X_kbac, X_kbacSets).R_pval;
			if (std::isnan(X_row.R_kbacP)) X_work.Sa_failure.push_back(_permutationFailure("KBAC", X_counts));
		}
		if (X_ctx.B_wsum) {
			X_row.X_wsum = weightedSumTest(X_gene, Ra_status, X_wsumSets);
			if (std::isnan(X_row.X_wsum.R_pval))
				X_work.Sa_failure.push_back(_permutationFailure("weighted sum", X_counts));
		}
	}
	if (X_ctx.Xp_pedgene) _pedgene(X_ctx, X_work);
	if (X_ctx.B_pedcmc) _pedcmc(X_ctx, X_work);
}

// --- file names -------------------------------------------------------------------------------

namespace {

bool _safeFileChar(char c) {
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
	       c == '_';
}

// The name with unsafe characters replaced, cut to N_max with a hash of the
// whole name at its end.
std::string _stem(const std::string& S_name, size_t N_max) {
	std::string S = S_name.empty() ? "_" : S_name;
	for (char& c : S)
		if (!_safeFileChar(c)) c = '_';
	if (S.size() <= N_max) return S;
	uint32_t N_hash = 2166136261u; // FNV-1a
	for (unsigned char c : S_name) N_hash = (N_hash ^ c) * 16777619u;
	return S.substr(0, N_max > 9 ? N_max - 9 : 0) + strFormat("_%08x", N_hash);
}

} // namespace

std::vector<std::string> geneFileStems(const std::vector<std::string>& Sa_gene, size_t N_max) {
	std::vector<std::string> Sa_stem(Sa_gene.size());
	std::set<std::string>    Xs_used;
	for (size_t i = 0; i < Sa_gene.size(); i++) {
		Sa_stem[i] = _stem(Sa_gene[i], N_max);
		if (Sa_stem[i] == Sa_gene[i]) Xs_used.insert(Sa_stem[i]);
	}
	for (size_t i = 0; i < Sa_gene.size(); i++) {
		if (Sa_stem[i] == Sa_gene[i]) continue;
		std::string S_base = Sa_stem[i], S = S_base;
		for (uint32_t k = 2; Xs_used.count(S); k++) {
			std::string S_suffix = strFormat("_%u", k);
			S = S_base.substr(0, std::min(S_base.size(), N_max > S_suffix.size() ? N_max - S_suffix.size() : 0)) + S_suffix;
		}
		Xs_used.insert(S);
		Sa_stem[i] = S;
	}
	return Sa_stem;
}
