// The per-gene work of the gene-level test.
#include "analyses/genetest/gene_loop.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include "analyses/genetest/family_vt.h"
#include "frame/common.h"
#include "frame/timer.h"
#include "frame/worker.h"
#include "dataset/dataset.h"
#include "dataset/hemizygous.h"
#include "utils/chromosome.h"

namespace {

bool _usable(double R_status) { return R_status == 0.0 || R_status == 1.0; }

bool _keptChromosome(const GeneLoopContext& X_ctx, int32_t N_chr) {
	if (X_ctx.N_onlyChr) return N_chr == X_ctx.N_onlyChr;
	return N_chr >= 1 && N_chr <= X_ctx.N_lastAutosome;
}

struct StatusCounts {
	uint32_t N_case = 0, N_ctrl = 0;
	bool     B_carrier = false; // a usable sample carries a minor allele
};

StatusCounts _statusCounts(const GeneWork& X_work, const std::vector<double>& Ra_status) {
	StatusCounts X;
	for (double R_s : Ra_status) {
		if (!_usable(R_s)) continue;
		(R_s == 1.0 ? X.N_case : X.N_ctrl)++;
	}
	X.B_carrier = X_work.B_usableCarrier;
	return X;
}

// Bits of Ba_listedCarrier: a kept sample carries a minor allele at the
// variant; a case or control does.
const uint8_t B_KEPT_CARRIER = 1, B_USABLE_CARRIER = 2;

// A male's heterozygous call on X or Y, which one chromosome cannot carry:
// every test takes it as missing (imputed as any missing call), the rule
// the log states for such calls, and so MAC and NIMP count it and it marks
// no carrier in the selection.
bool _maleHeterozygote(const GeneLoopContext& X_ctx, uint32_t N_kept, uint32_t N_variant, int8_t N_code) {
	return N_code == 1 && X_ctx.Ba_keptMale && X_ctx.Ba_keptMale[N_kept] &&
	       isHemizygousInMales(X_ctx.Xa_vrt[N_variant].N_chr);
}

// A call of a sample of unknown sex on X, which the X-chromosome model
// leaves out: it counts nowhere in the selection.  (Where the model has no
// sample at all, its tests give no result and the others count every call.)
bool _outOfXModel(const GeneLoopContext& X_ctx, uint32_t N_kept, uint32_t N_variant) {
	return X_ctx.Na_xRowOf && X_ctx.N_xSample && X_ctx.Na_xRowOf[N_kept] < 0 &&
	       isChrX(X_ctx.Xa_vrt[N_variant].N_chr);
}

// The copies of the minor allele that the X-chromosome model counts in a
// non-missing call: a male's call on X (a coded 2, his heterozygous calls
// being missing by now) is his one X's copy.
int8_t _xModelCopies(const GeneLoopContext& X_ctx, uint32_t N_kept, uint32_t N_variant, int8_t N_code) {
	const bool B_male = X_ctx.Ba_keptMale && X_ctx.Ba_keptMale[N_kept];
	return B_male && isChrX(X_ctx.Xa_vrt[N_variant].N_chr) ? hemizygousCopies(N_code) : N_code;
}

// The gene's one read of the dataset: the non-zero codes of its listed
// variants over the kept samples (a male's heterozygous call on X or Y made
// missing), and per listed variant its minor-allele count, its missing
// genotypes and its carrier bits.
void _readListed(const GeneLoopContext& X_ctx, GeneWork& X) {
	const std::vector<uint32_t>& Na_kept = *X_ctx.Na_kept;
	const size_t                 k       = X.Na_listed.size();
	const double* Ra_status = X_ctx.Ra_status && !X_ctx.Ra_status->empty() ? X_ctx.Ra_status->data() : nullptr;
	gatherGenotypeCells(X.X_cells, X_ctx.Na_data, Na_kept.data(), (uint32_t)Na_kept.size(), X.Na_listed.data(),
	                    (uint32_t)k);
	X.Na_listedMac.assign(k, 0);
	X.Na_listedMacX.assign(k, 0);
	X.Na_listedMissing.assign(k, 0);
	X.Ba_listedCarrier.assign(k, 0);
	GenotypeCells& C = X.X_cells;
	for (size_t c = 0; c < C.Na_cellSample.size(); c++) {
		uint32_t i = C.Na_cellSample[c], j = C.Na_cellColumn[c];
		int8_t   N_code = C.Na_cellCode[c];
		if (_maleHeterozygote(X_ctx, i, X.Na_listed[j], N_code)) N_code = C.Na_cellCode[c] = N_GENO_MISSING;
		if (_outOfXModel(X_ctx, i, X.Na_listed[j])) continue;
		if (N_code > 0) {
			X.Na_listedMac[j] += (uint32_t)N_code;
			X.Na_listedMacX[j] += (uint32_t)_xModelCopies(X_ctx, i, X.Na_listed[j], N_code);
			X.Ba_listedCarrier[j] |= B_KEPT_CARRIER | (Ra_status && _usable(Ra_status[i]) ? B_USABLE_CARRIER : 0);
		} else if (N_code == N_GENO_MISSING) {
			X.Na_listedMissing[j]++;
		}
	}
}

// --- why a test gave no result ------------------------------------------------------------

// A phenotype variance beyond the range of a number leaves no statistic either.
const char* S_HUGE_PHENOTYPE = "the variance of the test phenotype is beyond the range of a number";

std::string _cmcFailure(const std::vector<double>& Ra_carrier, double R_scoreVar) {
	if (!(R_scoreVar > 0.0)) return "CMC: the test phenotype does not vary";
	if (!std::isfinite(R_scoreVar)) return std::string("CMC: ") + S_HUGE_PHENOTYPE;
	size_t N_carrier = std::count(Ra_carrier.begin(), Ra_carrier.end(), 1.0);
	if (N_carrier == 0) return "CMC: no sample carries a minor allele";
	if (N_carrier == Ra_carrier.size()) return "CMC: every sample carries a minor allele";
	return "CMC: no statistic";
}

std::string _collapsingFailure(const std::vector<double>& Ra_burden, double R_scoreVar) {
	if (!(R_scoreVar > 0.0)) return "collapsing: the test phenotype does not vary";
	if (!std::isfinite(R_scoreVar)) return std::string("collapsing: ") + S_HUGE_PHENOTYPE;
	bool B_constant = std::all_of(Ra_burden.begin(), Ra_burden.end(), [&](double x) { return x == Ra_burden[0]; });
	return B_constant ? "collapsing: the burden does not vary" : "collapsing: no statistic";
}

std::string _permutationFailure(const char* S_test, const StatusCounts& X) {
	if (!X.N_case || !X.N_ctrl) return std::string(S_test) + ": no case or no control";
	if (!X.B_carrier) return std::string(S_test) + ": no case or control carries a minor allele";
	return std::string(S_test) + ": the permuted statistics do not vary";
}

// The gene's X-chromosome variants take the X form's scale; where the run
// has none, a gene with such a variant has no pedgene result.
void _pedgene(const GeneLoopContext& X_ctx, const GeneGenotypes& X_gene, const RealMatrix& H, GeneWork& X_work) {
	// Its phenotype is the centred one of every gene, X genes too.
	const std::string& S_fault = !X_ctx.S_centringFault.empty() ? X_ctx.S_centringFault : X_work.S_weightFault;
	if (!S_fault.empty()) {
		X_work.X_row.X_pedgene = PedgeneResult();
		X_work.Sa_failure.push_back("pedgene: " + S_fault);
		return;
	}
	const PedgeneSetup&  X_setup = *X_ctx.Xp_pedgene;
	std::vector<uint8_t> Ba_x(X_work.Na_selected.size());
	bool                 B_x = false;
	for (size_t j = 0; j < Ba_x.size(); j++) B_x |= Ba_x[j] = isChrX(X_ctx.Xa_vrt[X_work.Na_selected[j]].N_chr);
	if (B_x && std::isnan(X_setup.R_scaleX)) {
		X_work.X_row.X_pedgene = PedgeneResult();
		X_work.B_pedgeneNoX    = true;
		X_work.Sa_failure.push_back("pedgene: " + X_setup.S_noXForm);
		return;
	}
	PedgeneResult& X = X_work.X_row.X_pedgene =
		pedgeneTest(X_gene, X_work.Ra_weight.data(), X_setup, H, B_x ? Ba_x.data() : nullptr);
	if (std::isnan(X.R_burdenPval)) X_work.Sa_failure.push_back("pedgene: the burden has no variance");
	else if (std::isnan(X.R_kernelPval)) X_work.Sa_failure.push_back("pedgene: no kernel p-value");
	else if (std::isnan(X.R_kernelStat)) X_work.Sa_failure.push_back("pedgene: " + std::string(S_STAT_BEYOND_RANGE));
}

void _pedcmc(const GeneLoopContext& X_ctx, const GeneGenotypes& X_gene, GeneWork& X_work) {
	PedcmcResult& X = X_work.X_row.X_pedcmc =
		pedcmcTest(X_gene, X_ctx.Ra_status->data(), X_ctx.R_rareMaf, X_ctx.R_pedcmcScale);
	if (X.N_kind == PEDCMC_NOT_FORMED) X_work.Sa_failure.push_back("PEDCMC: fewer than two cases or controls");
	else if (std::isnan(X.R_pval)) X_work.Sa_failure.push_back("PEDCMC: no statistic");
}

// SKAT, SKAT-O, CMC and collapsing take a gene of X variants in the
// X-chromosome model, which needs samples of known sex.
eGeneChromosomes _geneChromosomes(const GeneLoopContext& X_ctx, const GeneWork& X_work) {
	size_t N_x = 0;
	for (uint32_t v : X_work.Na_selected) N_x += isChrX(X_ctx.Xa_vrt[v].N_chr);
	if (N_x && N_x == X_work.Na_selected.size()) return X_ctx.Na_xRowOf && !X_ctx.N_xSample ? GENE_X_NO_SEX : GENE_X;
	return !N_x ? GENE_NOT_X : GENE_X_AND_OTHERS;
}

// The gene over the samples of the X-chromosome model: X_gene itself when
// they are every kept sample, else the gene's cells of those samples.
const GeneGenotypes& _xModelGene(const GeneLoopContext& X_ctx, const GeneWork& X_work, GeneScratch& X_s) {
	if (!X_ctx.Na_xRowOf) return X_s.X_gene;
	keepCellSamples(X_work.X_cells, X_ctx.Na_xRowOf, X_ctx.N_xSample, X_s.X_xCells);
	fillGeneGenotypes(X_s.X_xGene, X_s.X_xCells, X_work.Na_keep.data(), X_work.Ra_maf.data(),
	                  (uint32_t)X_work.Na_keep.size(), false);
	return X_s.X_xGene;
}

void _kernelTests(const GeneLoopContext& X_ctx, const GeneGenotypes& X_gene, GeneWork& X_work,
                  KernelScratch& X_scratch, eGeneChromosomes N_chr) {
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
	// The X form of the own test takes weights of its own.
	KernelTexts X_t = !X_work.S_weightFault.empty() && !X_k.B_torvelx
	                      ? kernelTestsWithoutResult(X_k, X_work.S_weightFault)
	                      : kernelTests(X_k, X_gene, X_work.Ra_weight.data(), Xa_meta, X_scratch.X_H, X_scratch, N_chr);
	GeneRow&    X_r = X_work.X_row;
	X_r.S_skat      = X_t.S_skat;
	X_r.S_skato     = X_t.S_skato;
	X_r.S_meta      = X_t.S_meta;
	X_r.S_xform     = X_t.S_xform;
	X_work.Ra_lambda = X_t.Ra_lambda;
	X_work.X_trace.insert(X_work.X_trace.end(), X_t.X_trace.begin(), X_t.X_trace.end());
	X_work.Sa_failure.insert(X_work.Sa_failure.end(), X_t.Sa_failure.begin(), X_t.Sa_failure.end());
}

// The permutation tests, each with its case sets from the gene's generator.
// A gene without a carrier, a case or a control is not permuted: no
// permutation can change its answer.
void _permutationTests(const GeneLoopContext& X_ctx, const GeneGenotypes& X_gene, GeneWork& X_work, GeneScratch& X_s) {
	const double*  Ra_status = X_ctx.Ra_status->data();
	StatusCounts   X_counts  = _statusCounts(X_work, *X_ctx.Ra_status);
	GeneRow&       X_row     = X_work.X_row;
	const uint32_t N_perm    = X_counts.B_carrier && X_counts.N_case && X_counts.N_ctrl ? N_GENE_PERMUTATIONS : 0;
	// The weighted sum's case sets first, then KBAC's, from the gene's generator.
	std::mt19937 X_gen = geneCaseSetGenerator(X_ctx.N_seed, X_work.S_gene);
	if (X_ctx.B_wsum) drawCaseSets(Ra_status, X_gene.N_sample, N_perm, X_gen, X_s.X_wsumSets);
	if (X_ctx.B_kbac) drawCaseSets(Ra_status, X_gene.N_sample, N_perm, X_gen, X_s.X_kbacSets);
	if (X_ctx.B_kbac) {
		X_row.R_kbacP =
			kbacTest(X_gene, Ra_status, X_ctx.X_kbac, X_s.X_kbacSets, X_ctx.B_verbose ? &X_work.X_trace : nullptr).R_pval;
		if (std::isnan(X_row.R_kbacP)) X_work.Sa_failure.push_back(_permutationFailure("KBAC", X_counts));
	}
	if (X_ctx.B_wsum) {
		X_row.X_wsum = weightedSumTest(X_gene, Ra_status, X_s.X_wsumSets);
		if (std::isnan(X_row.X_wsum.R_pval)) X_work.Sa_failure.push_back(_permutationFailure("weighted sum", X_counts));
	}
}

void _variableThreshold(const GeneLoopContext& X_ctx, const GeneGenotypes& X_gene, GeneWork& X_work, GeneScratch& X_s) {
	X_work.X_row.X_vt = vtGene(X_gene, *X_ctx.Xp_vt, X_s.X_vt);
	if (std::isnan(X_work.X_row.X_vt.R_pval)) X_work.Sa_failure.push_back("VT: no variant varies over the kept samples");
}

// CMC and collapsing; a gene of X-chromosome variants in the X-chromosome
// model (X_gene over its samples), one that the model does not take without
// a result, collapsing without one on a weight that is not a finite number.
void _burdenTests(const GeneLoopContext& X_ctx, const GeneGenotypes& X_gene, GeneWork& X_work, GeneScratch& X_s,
                  eGeneChromosomes N_chr) {
	GeneRow& X_row = X_work.X_row;
	if (const char* S_refusal = xModelRefusal(N_chr)) {
		X_row.X_cmc = X_row.X_clp = BurdenResult();
		X_work.Sa_failure.push_back(std::string("CMC: ") + S_refusal);
		X_work.Sa_failure.push_back(std::string("collapsing: ") + S_refusal);
		return;
	}
	const XModelTerms* Xp_x = N_chr == GENE_X ? X_ctx.Xp_xModel : nullptr;
	if (N_chr == GENE_X && !Xp_x)
		haltMsg("runGeneTests", "SYSERR: a gene of X-chromosome variants without the X-chromosome terms");
	const double R_scoreVar = Xp_x ? Xp_x->X_single.R_sigmaTotal : X_ctx.X_burden.R_scoreVar;
	std::string  S_why;
	if (Xp_x) {
		fillXCarrierVector(X_gene, Xp_x->Ba_female, X_s.Ra_carrier);
		X_row.X_cmc = xCmcTest(*Xp_x, X_s.Ra_carrier.data(), &S_why);
	} else {
		fillCarrierVector(X_gene, X_s.Ra_carrier);
		X_row.X_cmc = cmcTest(X_s.Ra_carrier.data(), X_ctx.X_burden, &S_why);
	}
	if (std::isnan(X_row.X_cmc.R_pval))
		X_work.Sa_failure.push_back(S_why.empty() ? _cmcFailure(X_s.Ra_carrier, R_scoreVar) : "CMC: " + S_why);
	// CMC counts carriers; collapsing weighs them.
	if (!X_work.S_weightFault.empty()) {
		X_row.X_clp = BurdenResult();
		X_work.Sa_failure.push_back("collapsing: " + X_work.S_weightFault);
		return;
	}
	if (!Xp_x && !X_ctx.S_centringFault.empty()) {
		X_row.X_clp = BurdenResult();
		X_work.Sa_failure.push_back("collapsing: " + X_ctx.S_centringFault);
		return;
	}
	const GeneWeights X_w = geneWeightsOfUsableScale(X_work.Ra_weight.data(), X_gene.N_variant);
	S_why.clear();
	if (Xp_x) {
		fillXBurdenVector(*Xp_x, X_gene, X_w.Ra_w.data(), X_s.Ra_burden);
		X_row.X_clp = xCollapsingTest(*Xp_x, X_s.Ra_burden.data(), &S_why);
	} else {
		fillBurdenVector(X_gene, X_w.Ra_w.data(), X_s.Ra_burden);
		X_row.X_clp = collapsingTest(X_s.Ra_burden.data(), X_ctx.X_burden);
	}
	if (std::isnan(X_row.X_clp.R_pval))
		X_work.Sa_failure.push_back(S_why.empty() ? _collapsingFailure(X_s.Ra_burden, R_scoreVar) : "collapsing: " + S_why);
}

// The calls on which declared MZ co-twins differ, over the samples the
// gene's tests take (X_gene).
void _compareTwins(const GeneLoopContext& X_ctx, const GeneGenotypes& X_gene, eGeneChromosomes N_chr, GeneWork& X_work) {
	// X_gene is over the samples of the X-chromosome model in an X gene.
	const TwinGroups* Xp = N_chr == GENE_X && X_ctx.Na_xRowOf ? X_ctx.Xp_xTwinGroups : X_ctx.Xp_twinGroups;
	if (!Xp) return;
	TwinComparison X_cmp      = compareTwinCalls(X_gene, *Xp);
	X_work.Na_twinCompared    = std::move(X_cmp.Na_compared);
	X_work.Xa_twinDiscordance = std::move(X_cmp.Xa_discordant);
	for (TwinDiscordance& X : X_work.Xa_twinDiscordance) X.N_variant = X_work.Na_selected[X.N_variant];
}

// The first selected variant whose weight is not a finite number (an "inf"
// or "nan" of a --weight file, the inverse of a standard deviation of 0
// under --mafweight), as the reason its gene's weighted statistics are
// undefined; empty when there is none.
std::string _weightFault(const GeneLoopContext& X_ctx, const GeneWork& X) {
	for (size_t j = 0; j < X.Ra_weight.size(); j++) {
		const double R_w = X.Ra_weight[j];
		if (std::isfinite(R_w)) continue;
		const char* S_name = X_ctx.Xa_vrt[X.Na_selected[j]].S_name;
		return strFormat("the weight of variant [%s] is %s, not a finite number", S_name ? S_name : "",
		                 std::isnan(R_w) ? "nan" : R_w > 0.0 ? "inf" : "-inf");
	}
	return std::string();
}

} // namespace

bool needsDenseRows(const GeneLoopContext& X_ctx) {
	return X_ctx.B_kbac || X_ctx.B_wsum || X_ctx.B_pedcmc;
}

void startGene(GeneWork& X, const std::string& S_gene, const std::vector<uint32_t>& Na_listed) {
	X.S_gene = S_gene;
	X.Na_listed.assign(Na_listed.begin(), Na_listed.end());
	X.Na_selected.clear();
	X.Na_keep.clear();
	X.Ra_maf.clear();
	X.Ra_weight.clear();
	X.N_start = X.N_end = 0;
	X.N_mac = X.N_singleton = X.N_imputed = 0;
	X.B_usableCarrier = X.B_row = false;
	X.B_pedgeneNoX    = false;
	X.S_weightFault.clear();
	X.R_msec         = 0.0;
	X.X_row          = GeneRow();
	X.Sa_failure.clear();
	X.Ra_lambda.clear();
	X.X_trace.clear();
	X.Xa_twinDiscordance.clear();
	X.Na_twinCompared.clear();
	X.B_xModel = false;
}

void selectGeneVariants(const GeneLoopContext& X_ctx, GeneWork& X) {
	_readListed(X_ctx, X);
	X.Na_selected.clear();
	X.Na_keep.clear();
	X.Ra_maf.clear();
	X.Ra_weight.clear();
	X.N_mac = X.N_singleton = X.N_imputed = 0;
	X.B_usableCarrier = false;
	for (uint32_t j = 0; j < X.Na_listed.size(); j++) {
		uint32_t v = X.Na_listed[j];
		// The X-chromosome model holds for X-chromosome variants only.
		if (X_ctx.N_onlyChr && X_ctx.Xa_vrt[v].N_chr != X_ctx.N_onlyChr) continue;
		if (!(X.Ba_listedCarrier[j] & B_KEPT_CARRIER) && !_keptChromosome(X_ctx, X_ctx.Xa_vrt[v].N_chr)) continue;
		uint32_t N_pos = X_ctx.Xa_vrt[v].N_pos;
		if (X.Na_selected.empty()) X.N_start = X.N_end = N_pos;
		X.N_start = std::min(X.N_start, N_pos);
		X.N_end   = std::max(X.N_end, N_pos);
		X.Na_selected.push_back(v);
		X.Na_keep.push_back(j);
		X.Ra_maf.push_back(X_ctx.Xa_maf[v].R_founderMaf);
		X.Ra_weight.push_back(X_ctx.Ra_weight ? X_ctx.Ra_weight[v] : 1.0);
		X.N_imputed += X.Na_listedMissing[j];
		X.B_usableCarrier |= (X.Ba_listedCarrier[j] & B_USABLE_CARRIER) != 0;
	}
	// MAC and NSINGLETON count the copies that the gene's tests count: a
	// male's X call as one copy in a gene of the X-chromosome model, which
	// counts the samples of known sex alone; where no kept sample has a
	// sex, it counts none, and NIMP no missing call.
	const eGeneChromosomes       N_chr  = _geneChromosomes(X_ctx, X);
	const std::vector<uint32_t>& Na_mac = N_chr == GENE_X ? X.Na_listedMacX : X.Na_listedMac;
	if (N_chr == GENE_X_NO_SEX)
		X.N_imputed = 0;
	else
		for (uint32_t j : X.Na_keep) {
			X.N_mac += Na_mac[j];
			X.N_singleton += Na_mac[j] == 1;
		}
	X.S_weightFault = _weightFault(X_ctx, X);
}

void fillSelectedGenotypes(const GeneWork& X_work, GeneGenotypes& X_gene, bool B_dense) {
	fillGeneGenotypes(X_gene, X_work.X_cells, X_work.Na_keep.data(), X_work.Ra_maf.data(),
	                  (uint32_t)X_work.Na_keep.size(), B_dense);
}

void runGeneTests(const GeneLoopContext& X_ctx, GeneWork& X_work, GeneScratch& X_s) {
	GeneGenotypes& X_gene = X_s.X_gene;
	fillSelectedGenotypes(X_work, X_gene, needsDenseRows(X_ctx));
	const eGeneChromosomes N_chr = _geneChromosomes(X_ctx, X_work);
	// The tests of the X-chromosome model take an X gene over their own samples.
	const GeneGenotypes& X_modelGene = N_chr == GENE_X ? _xModelGene(X_ctx, X_work, X_s) : X_gene;
	GeneRow& X_row    = X_work.X_row;
	// NSAMP of an X gene counts the samples of known sex: none here.
	X_row.N_sample    = N_chr == GENE_X_NO_SEX ? 0 : X_modelGene.N_sample;
	X_row.N_listed    = (uint32_t)X_work.Na_listed.size();
	X_row.N_selected  = X_gene.N_variant;
	// The selection's counts, which take a male's heterozygous call on X or Y as missing.
	X_row.N_singleton = X_work.N_singleton;
	X_row.N_mac       = X_work.N_mac;
	X_row.N_imputed   = X_work.N_imputed;
	X_row.N_start     = X_work.N_start;
	X_row.N_end       = X_work.N_end;
	X_work.B_xModel = N_chr == GENE_X;
	if (X_ctx.Xp_twinGroups && (N_chr == GENE_X ? X_ctx.B_twinsX : X_ctx.B_twinsOther))
		_compareTwins(X_ctx, X_modelGene, N_chr, X_work);
	// The covariance of the gene's rows, shared by the kernel tests and pedgene.
	bool B_kernel = X_ctx.Xp_kernel && kernelTestsNeedCovariance(*X_ctx.Xp_kernel);
	if (B_kernel || X_ctx.Xp_pedgene) genotypeCovariance(X_gene, X_s.X_kernel.X_cov, X_s.X_kernel.X_H);
	if (X_ctx.Xp_kernel) _kernelTests(X_ctx, X_modelGene, X_work, X_s.X_kernel, N_chr);
	if (X_ctx.Xp_kernel && X_ctx.Xp_kernel->B_torvelx) return;

	_burdenTests(X_ctx, X_modelGene, X_work, X_s, N_chr);
	if (X_ctx.B_kbac || X_ctx.B_wsum) _permutationTests(X_ctx, X_gene, X_work, X_s);
	if (X_ctx.Xp_vt) _variableThreshold(X_ctx, X_gene, X_work, X_s);
	if (X_ctx.Xp_pedgene) _pedgene(X_ctx, X_gene, X_s.X_kernel.X_H, X_work);
	if (X_ctx.B_pedcmc) _pedcmc(X_ctx, X_gene, X_work);
}

void runOrderedGeneTests(const GeneLoopContext& X_ctx, GeneWork& X_work, GeneGenotypes& X_gene) {
	if (X_ctx.B_ggemma) {
		GeneGemmaResult X = geneGemma(RealMatrix(), {});
		X_work.X_row.Ra_gemmaP[0] = X.R_lrt, X_work.X_row.Ra_gemmaP[1] = X.R_score, X_work.X_row.Ra_gemmaP[2] = X.R_wald;
	}
	if (!X_ctx.B_famvt) return;
	if (!X_ctx.Xp_famvtCont) {
		X_work.X_row.R_famvtP = std::numeric_limits<double>::quiet_NaN();
		X_work.Sa_failure.push_back("FAMVT: the test needs a continuous phenotype");
		return;
	}
	if (!X_work.S_weightFault.empty()) {
		X_work.X_row.R_famvtP = std::numeric_limits<double>::quiet_NaN();
		X_work.Sa_failure.push_back("FAMVT: " + X_work.S_weightFault);
		return;
	}
	fillSelectedGenotypes(X_work, X_gene, true);
	FamilyVTResult X = familyVTGene(X_gene, X_work.Ra_weight.data(), *X_ctx.Xp_famvtCont);
	X_work.X_row.R_famvtP = X.R_pval;
	if (!X.S_fail.empty()) X_work.Sa_failure.push_back("FAMVT: " + X.S_fail);
}

void runGeneBatch(const GeneLoopContext& X_ctx, GeneLoopBuffers& X_buf, uint32_t N_count) {
	std::vector<GeneWork>& Xa_work = X_buf.Xa_work;
	if (X_buf.Xa_scratch.size() < (size_t)parallelSlots()) X_buf.Xa_scratch.resize(parallelSlots());
	parallelRanges(N_count, 1, [&](uint32_t N_begin, uint32_t N_end, int) {
		for (uint32_t b = N_begin; b < N_end; b++) {
			cTimer    X_timer;
			GeneWork& X_w = Xa_work[b];
			selectGeneVariants(X_ctx, X_w);
			X_w.B_row = !X_w.Na_selected.empty() &&
			            !(X_ctx.B_macThreshold && (int64_t)X_w.N_mac < (int64_t)X_ctx.N_macThreshold);
			X_w.R_msec = X_timer.get();
		}
	});
	parallelRanges(N_count, 1, [&](uint32_t N_begin, uint32_t N_end, int N_slot) {
		for (uint32_t b = N_begin; b < N_end; b++) {
			if (!Xa_work[b].B_row) continue;
			cTimer X_timer;
			runGeneTests(X_ctx, Xa_work[b], X_buf.Xa_scratch[N_slot]);
			Xa_work[b].R_msec += X_timer.get();
		}
	});
	if (!X_ctx.B_famvt && !X_ctx.B_ggemma) return;
	for (uint32_t b = 0; b < N_count; b++) {
		if (!Xa_work[b].B_row) continue;
		cTimer X_timer;
		runOrderedGeneTests(X_ctx, Xa_work[b], X_buf.X_orderedGene);
		Xa_work[b].R_msec += X_timer.get();
	}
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
