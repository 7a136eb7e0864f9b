// The gene loop of the gene-level test and its result table "gene.res".
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "analyses/genetest/gene_loop.h"
#include "analyses/genetest/gene_result_table.h"
#include "analyses/genetest/gene_test_setup.h"
#include "analyses/genetest/gstest.h"
#include "analyses/genetest/setmgr.h"
#include "analyses/genetest/torvelx.h"
#include "frame/common.h"
#include "dataset/dataset.h"
#include "frame/exporter.h"
#include "utils/chromosome.h"
#include "utils/lists.h"
#include "linalg/matrix_export.h"
#include "frame/timer.h"
#include "frame/worker.h"

namespace {

const char* S_FUNC = "run";

// Genes handed to the pool at a time: the work of a batch is held in memory
// until its rows are written.  A gene's results depend neither on its batch
// nor on the thread count.
const uint32_t N_GENE_BATCH = 64;

// Longest file name the file systems take.
const size_t N_NAME_MAX = 255;

GeneTableLayout _layout(const GeneTestSettings& X) {
	GeneTableLayout X_l;
	X_l.B_time       = X.B_time;
	X_l.B_kbac       = X.B_kbac;
	X_l.B_wsum       = X.B_wsum;
	X_l.B_asum       = X.B_asum;
	X_l.B_famvt      = X.B_famvt && !X.B_torvelx;
	X_l.B_ggemma     = X.B_ggemma && !X.B_torvelx;
	X_l.B_vt         = X.B_vt && !X.B_torvelx;
	X_l.B_pedgene    = X.B_pedgene;
	X_l.B_skat       = X.B_skat;
	X_l.B_pedcmc     = X.B_pedcmc;
	X_l.B_skato      = X.B_skato;
	X_l.B_maketorvel = X.B_maketorvel;
	X_l.B_torvelx    = X.B_torvelx;
	if (X.B_torvelx) X_l.Ra_xGrid = xFormGrid(X.N_xDiv);
	return X_l;
}

// The longest gene part that keeps "<out>.<part>.geno" (N_fixed = 6 the
// length of "." and ".geno") or "<out>.gs.EValue.<part>" (N_fixed = 11) a
// valid file name.
size_t _stemLimit(const std::string& S_out, size_t N_fixed) {
	size_t N_slash = S_out.rfind('/');
	size_t N_base  = N_slash == std::string::npos ? S_out.size() : S_out.size() - N_slash - 1;
	N_fixed += N_base;
	return N_fixed + 16 < N_NAME_MAX ? N_NAME_MAX - N_fixed : 16;
}

} // namespace

void cGSTestAnalysis::_countCasesAndControls() {
	N_case = N_ctrl = 0;
	for (double R_s : Ra_status) {
		N_case += R_s == 1.0;
		N_ctrl += R_s == 0.0;
	}
	if (N_case + N_ctrl != N_phenotyped) {
		LOGWARN(S_FUNC, "Counted sample size [case %d+control %d=%d] does not match with expected number of samples [%d]\n",
		        (int)N_case, (int)N_ctrl, (int)(N_case + N_ctrl), (int)N_phenotyped);
		logPrint(1, S_FUNC, "Thus, PEDCMC will not performed\n");
	}
	if (!N_case && !N_ctrl) haltMsg(S_FUNC, "No control nor case sample is available, can't test!");
}

void cGSTestAnalysis::_logTestSettings() {
	if (X_set.B_vt) logPrint(1, S_FUNC, "Variable-threshold test will performed\n");
	if (X_set.B_famvt) logPrint(1, S_FUNC, "Variable-threshold test for family will performed\n");
	if (X_set.B_ggemma) logPrint(1, S_FUNC, "Gene-level GEMMA test will performed\n");
	if (X_set.B_asum) {
		logPrint(1, S_FUNC, "Adaptive-sum test will performed\n");
		LOGWARN(S_FUNC, "No adaptive-sum statistic is computed: the P_ASUM column holds NA\n");
	}
	if (X_set.B_wsum) logPrint(1, S_FUNC, "Weighted-sum test will performed\n");
	if (X_set.B_kbac)
		logPrint(1, S_FUNC, "KBAC test will performed [%s-sided, alpha=%g, kernel=%s%s]\n",
		         X_set.X_kbac.B_twoSided ? "two" : "one", X_set.X_kbac.R_alpha, X_set.S_kbacKernel.c_str(),
		         X_set.X_kbac.R_alpha < 1.0 ? ", adaptive" : "");
}

// What tells that the kept samples are related: the non-founders among them
// and a relatedness X_rel that is not the identity; empty when neither does.
std::string cGSTestAnalysis::_keptRelatives(const SymmetricOperator& X_rel) const {
	uint32_t N_nonFounder = 0;
	for (uint32_t s : Na_kept) N_nonFounder += !(X_io->Na_isFounder && X_io->Na_isFounder[s]);
	// Fewer groups of relatives than samples: some pair is related.
	std::vector<uint32_t> Na_group  = relatednessGroups(X_rel);
	bool                  B_related =
	    !Na_group.empty() && *std::max_element(Na_group.begin(), Na_group.end()) + 1 < Na_group.size();
	std::string S_why;
	if (N_nonFounder) S_why = strFormat("[%u] of them are non-founders", N_nonFounder);
	if (B_related) S_why += std::string(N_nonFounder ? " and " : "") + "their relatedness is not the identity";
	return S_why;
}

// KBAC and the weighted sum draw their case sets over the kept samples as if
// they were exchangeable: among relatives the case labels are not, and the
// permutation p-values come out too small.
void cGSTestAnalysis::_warnRelatedPermutations() const {
	if (!X_set.B_kbac && !X_set.B_wsum) return;
	std::string S_why = _keptRelatives(X_phi);
	if (S_why.empty()) return;
	const char* S_tests = X_set.B_kbac && X_set.B_wsum ? "--kbac and --wsum" : X_set.B_kbac ? "--kbac" : "--wsum";
	LOGWARN(S_FUNC,
	        "The permutations of %s take the [%u] kept samples as unrelated, but %s: among related samples those "
	        "p-values are anti-conservative (too many small ones); run the tests on founders or unrelated samples\n",
	        S_tests, (uint32_t)Na_kept.size(), S_why.c_str());
}

// The logistic fit's residuals are tested with the identity in the place of
// the relatedness: among relatives their variance is understated, and every
// test's p-values come out too small.
void cGSTestAnalysis::_warnLogisticIndependence(const SymmetricOperator& X_rel) const {
	std::string S_why = _keptRelatives(X_rel);
	if (S_why.empty()) return;
	LOGWARN(S_FUNC,
	        "--logistic takes the [%u] kept samples as independent and does not use their relatedness, but %s: among "
	        "related samples its p-values are anti-conservative (too many small ones); in families leave out "
	        "--logistic, so that the polygenic null model takes the relatedness\n",
	        (uint32_t)Na_kept.size(), S_why.c_str());
}

std::vector<std::string> cGSTestAnalysis::_genoFileNames(size_t N_fixed) const {
	std::vector<std::string> Sa_gene;
	for (const auto& X_gene : X_setMgr->getGeneDef()) Sa_gene.push_back(X_gene.first);
	return geneFileStems(Sa_gene, _stemLimit(X_set.S_out, N_fixed));
}

// What every gene reads, fixed for the run; the pedgene terms go to X_pedgene.
GeneLoopContext cGSTestAnalysis::_geneLoopContext(const MafRecord* Xa_maf, PedgeneSetup& X_pedgene) const {
	GeneLoopContext X;
	X.Na_data        = X_io->Na_data;
	X.Xa_vrt         = X_io->Xa_vrt.data();
	X.Xa_maf         = Xa_maf;
	X.Na_kept        = &Na_kept;
	X.Ra_weight      = Ra_weight;
	X.N_lastAutosome = X_set.N_maxAutoChr;
	X.N_onlyChr      = X_set.B_torvelx ? chrXCode() : 0;
	X.Ra_status      = &Ra_status;
	X.Ba_keptMale    = Ba_keptMale.data();
	X.X_burden = {(uint32_t)Na_kept.size(), X_terms.Ra_meanW.data(), X_terms.Ra_centred.data(), X_terms.R_scale, nullptr,
	              X_constant.weighted(), X_constant.R_weightRounding, R_carrierGap,
	              X_pedigreeWeight.Ra_w.empty() ? nullptr : X_pedigreeWeight.Ra_w.data(),
	              X_pedigreeWeight.R_weightRounding, X_pedigreeWeight.R_gapVariance, R_cellNoise};
	X.S_centringFault = X_terms.S_centringFault;
	X.Xp_xModel = X_kernel.Xp_xModel;
	if (!Na_xRowOf.empty()) {
		X.Na_xRowOf = Na_xRowOf.data();
		X.N_xSample = (uint32_t)Na_xRow.size();
	}
	if (X_set.B_pedgene) {
		X_pedgene    = pedgeneSetupFor(X_phi, X_terms.Ra_centred);
		_pedgeneXForm(X_pedgene);
		X.Xp_pedgene = &X_pedgene;
	}
	X.B_pedcmc      = X_set.B_pedcmc;
	X.R_pedcmcScale = X_set.B_pedcmc ? pedcmcScaleFor(X_phi, Ra_status) : 0.0;
	X.R_rareMaf     = X_set.R_rareMaf;
	X.B_kbac        = X_set.B_kbac;
	X.B_wsum        = X_set.B_wsum;
	X.X_kbac        = X_set.X_kbac;
	X.N_seed        = X_set.N_seed;
	X.B_verbose     = X_set.B_verbose;
	if (X_kernel.B_skat || X_kernel.B_skato || X_kernel.B_torvelx) X.Xp_kernel = &X_kernel;
	X.B_famvt        = X_set.B_famvt && !X_set.B_torvelx;
	X.Xp_famvtCont   = X.B_famvt && X_cont.B_ok ? &X_cont : nullptr;
	X.B_ggemma       = X_set.B_ggemma && !X_set.B_torvelx;
	X.Xp_vt          = X_set.B_vt && !X_set.B_torvelx ? &X_vtPerm : nullptr;
	X.B_macThreshold = X_set.B_macThreshold;
	X.N_macThreshold = X_set.N_macThreshold;
	return X;
}

// The genes [N_first, N_first + count) of Xa_gene: their variants and tests
// on the pool (runGeneBatch), then their rows in gene order.
void cGSTestAnalysis::_runBatch(const GeneLoopContext& X_ctx, const std::vector<GeneDefMap::const_iterator>& Xa_gene,
                                uint32_t N_first, GeneLoopBuffers& X_buf, GeneRunFiles& X_files) {
	uint32_t N_count = std::min(N_GENE_BATCH, (uint32_t)Xa_gene.size() - N_first);
	for (uint32_t b = 0; b < N_count; b++)
		startGene(X_buf.Xa_work[b], Xa_gene[N_first + b]->first, Xa_gene[N_first + b]->second);
	runGeneBatch(X_ctx, X_buf, N_count);
	for (uint32_t b = 0; b < N_count; b++) {
		GeneWork& X_w = X_buf.Xa_work[b];
		logPrint(0, S_FUNC, "%d/%d geneset processing...(%d->%d variants)\r", (int)(N_first + b + 1),
		         (int)Xa_gene.size(), (int)X_w.Na_listed.size(), (int)X_w.Na_selected.size());
		_writeGene(X_w, N_first + b, X_files);
	}
}

void cGSTestAnalysis::_writeFailure(GeneRunFiles& X_files, const std::string& S_gene, const std::string& S_why) const {
	if (!X_files.X_fail) X_files.X_fail.reset(createGeneFailureList());
	X_files.X_fail->fmt("%s\t%s\n", S_gene.c_str(), S_why.c_str());
}

void cGSTestAnalysis::_writeEmptiedBefore(GeneRunFiles& X_files, const std::string* Sp_gene) const {
	for (; X_files.X_emptied != X_files.X_emptiedEnd && (!Sp_gene || X_files.X_emptied->first < *Sp_gene);
	     ++X_files.X_emptied)
		_writeFailure(X_files, X_files.X_emptied->first, X_files.X_emptied->second);
}

void cGSTestAnalysis::_writeGene(GeneWork& X_w, uint32_t N_gene, GeneRunFiles& X_files) {
	_writeEmptiedBefore(X_files, &X_w.S_gene);
	// The genotypes of a gene with selected variants, also when --gsmacthr
	// then leaves it without a row.
	if (X_set.B_makegeno && !X_w.Na_selected.empty()) {
		GeneGenotypes& X_gene = X_files.X_genoScratch;
		fillSelectedGenotypes(X_w, X_gene, true);
		std::vector<double*> Ra_rows(X_gene.N_variant);
		for (uint32_t v = 0; v < X_gene.N_variant; v++) Ra_rows[v] = X_gene.X_value.row(v);
		exportMatrix((X_files.Sa_genoFile[N_gene] + ".geno").c_str(), Ra_rows.data(), X_gene.N_variant,
		             X_gene.N_sample, &X_files.Sa_iid);
	}
	if (X_set.B_torvelx && X_w.Na_selected.empty() && !X_w.Na_listed.empty()) X_files.N_notX++;
	X_files.N_pedgeneNoX += X_w.B_pedgeneNoX;
	if (X_w.Na_selected.empty()) {
		X_files.N_unselected++;
		_writeFailure(X_files, X_w.S_gene,
		              X_set.B_torvelx ? "no variant on the X chromosome"
		                              : "no variant on an autosome, and no kept sample carries a minor allele at "
		                                "the others");
	} else if (!X_w.B_row) {
		X_files.N_belowMac++;
	}
	if (!X_w.B_row) return;
	X_files.N_row++;
	for (const TwinDiscordance& X : X_w.Xa_twinDiscordance) {
		X_files.Xs_twinDiscordant.insert({X.N_variant, X.N_group});
		X_files.Xs_twinGroupDiscordant.insert(X.N_group);
	}
	X_files.N_twinDiscordantGenes += !X_w.Xa_twinDiscordance.empty();
	X_files.N_twinDiscordantXGenes += X_w.B_xModel && !X_w.Xa_twinDiscordance.empty();
	for (size_t j = 0; j < X_w.Na_twinCompared.size(); j++) {
		uint8_t& B_seen = X_files.Ba_twinVariantSeen[X_w.Na_selected[j]];
		if (!B_seen) {
			X_files.N_twinCompared += X_w.Na_twinCompared[j];
			if (X_w.B_xModel) X_files.N_twinComparedX += X_w.Na_twinCompared[j];
		}
		B_seen = 1;
	}
	if (!X_w.S_weightFault.empty() && !X_files.N_weightFault++)
		X_files.S_weightFault = X_w.S_gene + ": " + X_w.S_weightFault;
	logTrace(X_w.X_trace);
	if (!X_w.Ra_lambda.empty()) _writeEigenvalues(X_w, N_gene, X_files);
	X_w.X_row.S_gene = X_w.S_gene;
	X_w.X_row.S_chr  = X_w.Na_listed.empty() ? "NA" : getChrStr(X_io->Xa_vrt[X_w.Na_listed[0]].N_chr);
	if (X_set.B_time) {
		char S_time[64];
		cTimer::formatReadable(X_w.R_msec, S_time, sizeof(S_time));
		X_w.X_row.S_time = S_time;
	}
	const std::string S_row = geneResultRow(X_files.X_layout, X_w.X_row);
	X_files.X_res->put(S_row.c_str());
	if (rowHasPValue(S_row, X_files.Na_pColumn))
		X_files.N_rowWithP++;
	else
		_countNoResult(X_w, X_files);
	if (X_w.Sa_failure.empty()) return;
	std::string S_why;
	for (const std::string& S : X_w.Sa_failure) S_why += (S_why.empty() ? "" : "; ") + S;
	_writeFailure(X_files, X_w.S_gene, S_why);
}

// --- declared MZ twins whose calls differ ------------------------------------------------------

std::vector<std::string> cGSTestAnalysis::_genotypeModelColumns() const {
	if (X_set.B_torvelx) return {"P_TORVELXB_<d>", "P_TORVELXC_<d>", "P_TORVELXO_<d>", "P_TORVEL_R1", "P_TORVEL_R2"};
	std::vector<std::string> Sa;
	if (X_kernel.B_skat) Sa.push_back("P_SKAT");
	if (X_kernel.B_skato && X_kernel.N_form != SKATO_CONTINUOUS) Sa.insert(Sa.end(), {"P_CALPHA", "P_BURDEN", "P_SKATO"});
	if (X_set.B_pedgene) Sa.insert(Sa.end(), {"P_BDPG", "P_KNPG"});
	Sa.insert(Sa.end(), {"P_CMC", "P_CLP"});
	return Sa;
}

std::vector<std::string> cGSTestAnalysis::_xWrongCallColumns(bool B_tooMany) const {
	if (X_set.B_torvelx)
		return B_tooMany ? std::vector<std::string>()
		                 : std::vector<std::string>{"P_TORVELXB_<d>", "P_TORVELXC_<d>", "P_TORVELXO_<d>", "P_TORVEL_R1",
		                                            "P_TORVEL_R2"};
	std::vector<std::string> Sa;
	if (B_tooMany) {
		Sa.push_back("P_CMC");
		if (X_set.B_pedgene) Sa.insert(Sa.end(), {"P_BDPG", "P_KNPG"});
		return Sa;
	}
	if (X_kernel.B_skat) Sa.push_back("P_SKAT");
	if (X_kernel.B_skato) Sa.insert(Sa.end(), {"P_CALPHA", "P_BURDEN", "P_SKATO"});
	Sa.push_back("P_CLP");
	return Sa;
}

// Under --indep and --logistic the relatedness is the identity: a wrong call
// is then noise of one sample, as the model has it.  The continuous SKAT-O
// takes the calls as they are, but on X it takes the own test's variance.
bool cGSTestAnalysis::_genotypeModelKernels(bool B_x) const {
	if (X_set.B_indep || X_set.B_logistic) return false;
	return X_set.B_torvelx || X_kernel.B_skat || X_set.B_pedgene ||
	       (X_kernel.B_skato && (B_x || X_kernel.N_form != SKATO_CONTINUOUS));
}

void cGSTestAnalysis::_findTwinGroups() {
	std::map<int32_t, std::vector<uint32_t>> Xm_group; // twin group number -> kept positions
	for (uint32_t k = 0; k < Na_kept.size(); k++) {
		const int32_t N_twin = X_io->Xa_sample[Na_kept[k]]->N_twinIdx;
		if (N_twin > 0) Xm_group[N_twin].push_back(k);
	}
	Xa_twinGroups.clear();
	Xa_xTwinGroups.clear();
	for (const auto& X : Xm_group) {
		if (X.second.size() < 2) continue;
		Xa_twinGroups.push_back(X.second);
		std::vector<uint32_t> Na_x;
		if (!Na_xRowOf.empty())
			for (uint32_t k : X.second)
				if (Na_xRowOf[k] >= 0) Na_x.push_back((uint32_t)Na_xRowOf[k]);
		Xa_xTwinGroups.push_back(Na_x);
	}
}

namespace {

// Every name of the list, joined by ", ".
std::string _joined(const std::vector<std::string>& Sa) { return firstNames(Sa, Sa.size()); }

} // namespace

// Outside X the continuous SKAT-O takes the calls as they are.
std::string cGSTestAnalysis::_otherGenesAdvice(bool B_xToo) const {
	const char* S_outsideX = B_xToo ? " outside the X chromosome" : "";
	std::string S = "The columns " + _joined(_genotypeModelColumns()) +
	                (B_xToo ? " of genes outside the X chromosome" : "") +
	                " take the genotypes of relatives to vary together as the relatedness says, which wrong calls do "
	                "not: they then give too many small p-values, the more so the rarer the variants and the more "
	                "calls are wrong, in the twins and the other samples alike.  ";
	if (X_kernel.B_skato && X_kernel.N_form == SKATO_CONTINUOUS)
		return S + strFormat("This run's SKAT-O columns (--skato without --torvel on a quantitative trait) take the "
		                     "trait's covariance from the relatedness and the calls as they are, which such errors do "
		                     "not disturb: read those%s",
		                     S_outsideX);
	if (B_binaryData && !X_set.B_mthom && !X_set.B_mthet)
		return S + strFormat("For a binary trait --skato runs this model too; written 0/1 without --1case the trait "
		                     "is read as quantitative, and the SKAT-O columns of --skato without --torvel then take "
		                     "its covariance from the relatedness and the calls as they are%s",
		                     S_outsideX);
	return S + strFormat("Read the SKAT-O columns of a run with --skato without --torvel%s%s, which take the trait's "
	                     "covariance from the relatedness and the calls as they are",
	                     X_set.B_mthom || X_set.B_mthet ? " on each trait" : "", S_outsideX);
}

// On X no column takes the calls as they are.  The variance of the copies is
// estimated from the calls by generalised least squares on the X-chromosome
// relatedness, which weighs the noise of a wrong call more than the scores
// do: those columns lose power, while CMC and pedgene gain small p-values.
std::string cGSTestAnalysis::_xGenesAdvice() const {
	const std::vector<std::string> Sa_many = _xWrongCallColumns(true);
	std::string S = "On X-chromosome genes every SKAT-O form, --skato without --torvel too, takes the genotypes of "
	                "relatives to vary together as the X-chromosome relatedness says, as the own test does, and no "
	                "column takes the calls as they are; there the variance of the X copies is estimated from the "
	                "calls, wrong ones included, so that wrong calls leave " +
	                _joined(_xWrongCallColumns(false)) + " with too few small p-values (they cost power), not too many";
	if (Sa_many.empty()) return S;
	return S + ", while " + _joined(Sa_many) + (Sa_many.size() > 1 ? " give" : " gives") +
	       " too many: read the former there";
}

// The advice of the genes whose calls were compared, each kind its own.
std::string cGSTestAnalysis::_twinDiscordanceAdvice(const GeneRunFiles& X_files) const {
	const bool  B_x = X_files.N_twinComparedX > 0, B_other = X_files.N_twinCompared > X_files.N_twinComparedX;
	std::string S = B_other ? _otherGenesAdvice(B_x) : std::string();
	if (B_x) S += (B_other ? ".  " : "") + _xGenesAdvice();
	return S;
}

void cGSTestAnalysis::_warnTwinDiscordance(const GeneRunFiles& X_files) const {
	if (X_files.Xs_twinDiscordant.empty()) return;
	const double R_share = 100.0 * (double)X_files.Xs_twinDiscordant.size() / (double)X_files.N_twinCompared;
	const std::string S_xGenes =
		X_files.N_twinComparedX ? strFormat(", [%u] of them X-chromosome genes", X_files.N_twinDiscordantXGenes) : "";
	LOGWARN(S_FUNC,
	        "[%u] calls of the tested variants differ between declared MZ co-twins ([%.2g%%] of the [%llu] co-twin "
	        "calls compared; [%u] of the [%u] MZ twin groups, in [%u] genes%s): identical twins carry the same "
	        "genotypes, so these are genotyping errors (a pair differs at about twice the rate of wrong calls), or "
	        "the twins are not identical.  %s (see docs/choosing-the-test.md)\n",
	        (uint32_t)X_files.Xs_twinDiscordant.size(), R_share, (unsigned long long)X_files.N_twinCompared,
	        (uint32_t)X_files.Xs_twinGroupDiscordant.size(), (uint32_t)Xa_twinGroups.size(),
	        X_files.N_twinDiscordantGenes, S_xGenes.c_str(), _twinDiscordanceAdvice(X_files).c_str());
}

namespace {

// A reason without the values in its brackets ("is [-0.38], outside 0 to 1"
// as "is [], outside 0 to 1").
std::string _withoutValues(const std::string& S) {
	std::string S_key;
	bool        B_inside = false;
	for (char c : S) {
		if (c == ']') B_inside = false;
		if (!B_inside) S_key += c;
		if (c == '[') B_inside = true;
	}
	return S_key;
}

} // namespace

void cGSTestAnalysis::_countNoResult(const GeneWork& X_work, GeneRunFiles& X_files) {
	std::set<std::string> Xs_cause; // each cause counts a gene once
	for (const std::string& S : X_work.Sa_failure) {
		const size_t      N_colon = S.find(": ");
		const std::string S_cause = N_colon == std::string::npos ? S : S.substr(N_colon + 2);
		const std::string S_key   = _withoutValues(S_cause);
		GeneRunFiles::NoResultCause& X = X_files.Xm_noResult[S_key];
		if (X.S_text.empty()) X.S_text = S_cause;
		if (N_colon != std::string::npos) X.Xs_test.insert(S.substr(0, N_colon));
		if (Xs_cause.insert(S_key).second) X.N_gene++;
	}
}

namespace {

// The causes of the rows without a p-value, those of the most genes first
// (at most three), each with its tests and its count of genes.
std::string _noResultCauses(const GeneRunFiles& X_files) {
	std::vector<const GeneRunFiles::NoResultCause*> Xa;
	for (const auto& X : X_files.Xm_noResult) Xa.push_back(&X.second);
	std::stable_sort(Xa.begin(), Xa.end(), [](auto* a, auto* b) { return a->N_gene > b->N_gene; });
	if (Xa.empty()) return "no test gave a reason";
	std::string  S;
	const size_t N_shown = std::min<size_t>(3, Xa.size());
	for (size_t k = 0; k < N_shown; k++) {
		const std::vector<std::string> Sa_test(Xa[k]->Xs_test.begin(), Xa[k]->Xs_test.end());
		S += (k ? "; " : "") + Xa[k]->S_text + " (" +
		     (Sa_test.empty() ? "" : firstNames(Sa_test, Sa_test.size()) + ": ") + strFormat("[%u] genes)", Xa[k]->N_gene);
	}
	if (Xa.size() > N_shown) S += strFormat("; and [%u] other reasons", (uint32_t)(Xa.size() - N_shown));
	return S;
}

} // namespace

// The list of failures, when written, names the genes without a selected
// variant; the genes below --gsmacthr get no line there, as in a run that
// tests other genes.  A gene whose row holds no p-value is listed there
// with the reason of each test.
void cGSTestAnalysis::_haltNoGeneTested(const GeneRunFiles& X_files) const {
	std::vector<std::string> Sa_why;
	if (X_files.N_row)
		Sa_why.push_back(strFormat("[%u] were tested and every p-value of their rows is NA: %s", X_files.N_row,
		                           _noResultCauses(X_files).c_str()));
	if (X_files.N_belowMac)
		Sa_why.push_back(strFormat("[%u] have a MAC below --gsmacthr [%d] (lower it, or leave it out)",
		                           X_files.N_belowMac, (int)X_set.N_macThreshold));
	if (X_files.N_notX)
		Sa_why.push_back(strFormat("[%u] have no variant on the X chromosome, the only one --torvelx tests",
		                           X_files.N_notX));
	if (X_files.N_unselected > X_files.N_notX)
		Sa_why.push_back(strFormat("[%u] have no variant on an autosome, and no kept sample carries a minor allele at "
		                           "the others",
		                           X_files.N_unselected - X_files.N_notX));
	std::string S_why = strFormat(X_files.N_row ? ": no gene got a p-value, of the [%u] genes left after matching: "
	                                            : ": no gene was tested, of the [%u] genes left after matching: ",
	                              X_files.N_row + X_files.N_belowMac + X_files.N_unselected);
	for (size_t i = 0; i < Sa_why.size(); i++) S_why += (i ? "; " : "") + Sa_why[i];
	if (X_files.N_row)
		S_why += strFormat(" (each gene's reasons are listed in [%s.gene.fail.lst])", X_set.S_out.c_str());
	else if (X_files.N_unselected)
		S_why += strFormat(" (each gene without a variant is listed in [%s.gene.fail.lst])", X_set.S_out.c_str());
	haltExplained(S_FUNC, S_why, NULL_GENEDEF);
}

// SKAT's eigenvalues as a one-row matrix "<out>.gs.EValue.<gene>" (--verbose).
void cGSTestAnalysis::_writeEigenvalues(const GeneWork& X_w, uint32_t N_gene, const GeneRunFiles& X_files) const {
	std::vector<double> Ra_lambda = X_w.Ra_lambda;
	double*             Ra_row    = Ra_lambda.data();
	exportMatrix(("gs.EValue." + X_files.Sa_evalueFile[N_gene]).c_str(), &Ra_row, 1, (uint32_t)Ra_lambda.size());
}

void cGSTestAnalysis::run() {
	if (X_set.B_pedcmc && X_set.B_imputepheno)
		logPrint(1, S_FUNC,
		         "--imputepheno is enabled, but --pedcmc cannot include missing individual, they will be excluded\n");
	if (Na_kept.empty()) haltMsg(S_FUNC, "SYSERR: the gene-level test runs without samples");
	if (X_set.B_kbac && X_set.S_kbacKernel != "hypergeometric")
		haltMsg(S_FUNC, "Only 'hypergeometric' kernel is currently supported");
	MafRecord* Xa_maf = X_io->getMAF();
	if (X_set.B_pedcmc || X_set.B_wsum || X_set.B_kbac) _countCasesAndControls();
	logPrint(1, S_FUNC, "qlsUinv vars = %g\n", X_terms.R_scale);
	_logTestSettings();
	_warnRelatedPermutations();
	Ba_keptMale.clear();
	for (uint32_t s : Na_kept) Ba_keptMale.push_back(X_io->Xa_sample[s]->N_sex == 1);
	PedgeneSetup    X_pedgene;
	GeneLoopContext X_ctx = _geneLoopContext(Xa_maf, X_pedgene);
	X_ctx.B_twinsX     = _genotypeModelKernels(true);
	X_ctx.B_twinsOther = _genotypeModelKernels(false);
	if (X_ctx.B_twinsX || X_ctx.B_twinsOther) _findTwinGroups();
	if (!Xa_twinGroups.empty()) {
		X_ctx.Xp_twinGroups  = &Xa_twinGroups;
		X_ctx.Xp_xTwinGroups = Na_xRowOf.empty() ? nullptr : &Xa_xTwinGroups;
	}

	GeneRunFiles X_files;
	X_files.X_layout = _layout(X_set);
	X_files.X_res.reset(createExporter("gene.res"));
	LOGOUTPUT(S_FUNC, "Result of gene-level test is exported to [%s.gene.res]\n", X_set.S_out.c_str());
	const std::string S_header = geneResultHeader(X_files.X_layout);
	X_files.X_res->put(S_header.c_str());
	X_files.Na_pColumn = pValueColumns(S_header);
	if (X_set.B_makegeno) {
		for (uint32_t s : Na_kept) X_files.Sa_iid.push_back(X_io->Xa_sample[s]->S_IID);
		X_files.Sa_genoFile = _genoFileNames(6);
	}
	if (X_kernel.B_keepLambda) X_files.Sa_evalueFile = _genoFileNames(11);

	if (X_ctx.Xp_twinGroups) X_files.Ba_twinVariantSeen.assign(X_io->Xa_vrt.size(), 0);
	X_files.X_emptied    = X_setMgr->getEmptiedGenes().begin();
	X_files.X_emptiedEnd = X_setMgr->getEmptiedGenes().end();

	std::vector<GeneDefMap::const_iterator> Xa_gene;
	const GeneDefMap&                       Xm_gene = X_setMgr->getGeneDef();
	for (auto it = Xm_gene.begin(); it != Xm_gene.end(); ++it) Xa_gene.push_back(it);
	logPrint(1, S_FUNC, "Testing [%d] gene-sets...\n", (int)Xa_gene.size());
	cTimer X_timer;
	// Reused from batch to batch and gene to gene.
	GeneLoopBuffers X_buf;
	X_buf.Xa_work.resize(N_GENE_BATCH);
	for (uint32_t N_first = 0; N_first < Xa_gene.size(); N_first += N_GENE_BATCH)
		_runBatch(X_ctx, Xa_gene, N_first, X_buf, X_files);
	_writeEmptiedBefore(X_files, nullptr);
	X_files.X_fail.reset();
	// The halt removes the unfinished table: a header alone is no result,
	// nor are rows whose every p-value is NA.
	if (!X_files.N_rowWithP) _haltNoGeneTested(X_files);
	X_files.X_res.reset();
	if (X_files.N_notX)
		LOGNOTE(S_FUNC, "[%d] genes without a variant on the X chromosome were not tested under --torvelx\n",
		        (int)X_files.N_notX);
	if (X_files.N_pedgeneNoX)
		LOGNOTE(S_FUNC, "[%d] X-chromosome genes have no pedgene result (NA): %s%s%s\n", (int)X_files.N_pedgeneNoX,
		        X_ctx.Xp_pedgene->S_noXForm.c_str(), X_ctx.Xp_pedgene->S_noXFormSource.empty() ? "" : "; this run's is ",
		        X_ctx.Xp_pedgene->S_noXFormSource.c_str());
	_warnTwinDiscordance(X_files);
	if (X_files.N_weightFault && !X_set.B_torvelx)
		LOGWARN(S_FUNC,
		        "[%d] genes hold a variant whose weight is not a finite number (the first, %s): their weighted tests "
		        "(collapsing, SKAT, SKAT-O, pedgene) are NA, with the reason in [%s.gene.fail.lst]\n",
		        (int)X_files.N_weightFault, X_files.S_weightFault.c_str(), X_set.S_out.c_str());
	logPrint(1, S_FUNC, "%d/%d geneset processed...\n", (int)Xa_gene.size(), (int)Xa_gene.size());
	logPrint(1, S_FUNC, "[%s] Gene-sets tested\n", X_timer.getReadable());
}
