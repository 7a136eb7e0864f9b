/*
 * Tests a gene against a case/control status by comparing an observed statistic with its values
 * under permuted case sets, which must be drawn first from the same statuses. Case sets hold
 * positions among the usable samples, and both tests rebuild that numbering from the statuses
 * before they read a set. KBAC groups samples by genotype pattern and tabulates its weights once,
 * so a permutation costs a recount of cases and table lookups. The weighted sum rebuilds variant
 * weights, scores and ranks for each set, then scales the observed rank sum by the mean and spread
 * of the permuted ones.
 */
#include "analyses/genetest/permutation_tests.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "frame/common.h"
#include "stat/specfunc.h"
#include "stat/hypothesis_tests.h"
#include "utils/random.h"

namespace {

bool _isCase(double R_status) { return R_status == 1.0; }
// Exact comparison, so a NaN status fails both tests and the sample drops out like any other code.
bool _isUsable(double R_status) { return R_status == 1.0 || R_status == 0.0; }

// The sample indices of the usable samples, in order.
std::vector<uint32_t> _usableSamples(const double* Ra_status, uint32_t N_sample) {
	std::vector<uint32_t> Na_idx;
	for (uint32_t i = 0; i < N_sample; i++)
		if (_isUsable(Ra_status[i])) Na_idx.push_back(i);
	return Na_idx;
}

// Positions (among the usable samples) of the observed cases.
std::vector<uint32_t> _observedCases(const double* Ra_status, const std::vector<uint32_t>& Na_usable) {
	std::vector<uint32_t> Na_pos;
	for (uint32_t p = 0; p < Na_usable.size(); p++)
		if (_isCase(Ra_status[Na_usable[p]])) Na_pos.push_back(p);
	return Na_pos;
}

// Positions index per-sample arrays without further checks, so sets drawn from other statuses
// would read out of bounds or score the wrong samples. With no permutations the case count is not
// compared, as there is no set to read.
void _checkSets(const CaseSets& X_sets, size_t N_usable, size_t N_case, const char* S_func) {
	if (X_sets.N_usable != N_usable || (X_sets.N_perm > 0 && X_sets.N_case != N_case) ||
	    X_sets.Na_pos.size() != (size_t)X_sets.N_perm * X_sets.N_case)
		haltMsg(S_func, "SYSERR: Permuted case sets [%u of %u among %u] do not match the gene's samples [%zu among %zu]",
		        X_sets.N_perm, X_sets.N_case, X_sets.N_usable, N_case, N_usable);
}

} // namespace

namespace {

// N_random() gives the next random number.
template <typename RANDOM>
void _drawCaseSets(const double* Ra_status, uint32_t N_sample, uint32_t N_perm, RANDOM N_random, CaseSets& X_sets) {
	// X_sets may still hold another gene's sets, so the counts restart here; the positions need no
	// clearing because the loops below overwrite each cell.
	X_sets.N_usable = X_sets.N_case = 0;
	for (uint32_t i = 0; i < N_sample; i++)
		if (_isUsable(Ra_status[i])) {
			X_sets.N_usable++;
			X_sets.N_case += _isCase(Ra_status[i]);
		}
	X_sets.N_perm = N_perm;
	X_sets.Na_pos.resize((size_t)N_perm * X_sets.N_case);
	std::vector<uint8_t> Ba_case(X_sets.N_usable);
	// With no usable sample there is also no case, so the inner loop does not run and the modulo
	// by N_usable is not reached. Redrawing ends because a set never needs more positions than
	// there are usable samples.
	for (uint32_t b = 0; b < N_perm; b++) {
		uint32_t* Na_set = X_sets.Na_pos.data() + (size_t)b * X_sets.N_case;
		std::fill(Ba_case.begin(), Ba_case.end(), 0);
		for (uint32_t c = 0; c < X_sets.N_case; c++) {
			uint32_t N_pos;
			// Each attempt, including a rejected one, consumes one random number. Changing the
			// number or order of calls would change all later sets for the same seed.
			do N_pos = (uint32_t)N_random() % X_sets.N_usable;
			while (Ba_case[N_pos]);
			Ba_case[N_pos] = 1;
			Na_set[c]      = N_pos;
		}
	}
}

} // namespace

CaseSets drawCaseSets(const double* Ra_status, uint32_t N_sample, uint32_t N_perm) {
	CaseSets X_sets;
	_drawCaseSets(Ra_status, N_sample, N_perm, [] { return (uint32_t)rand(); }, X_sets);
	return X_sets;
}

CaseSets drawCaseSets(const double* Ra_status, uint32_t N_sample, uint32_t N_perm, std::mt19937& X_gen) {
	CaseSets X_sets;
	drawCaseSets(Ra_status, N_sample, N_perm, X_gen, X_sets);
	return X_sets;
}

void drawCaseSets(const double* Ra_status, uint32_t N_sample, uint32_t N_perm, std::mt19937& X_gen, CaseSets& X_sets) {
	_drawCaseSets(Ra_status, N_sample, N_perm, [&] { return (uint32_t)X_gen(); }, X_sets);
}

std::mt19937 geneCaseSetGenerator(uint32_t N_seed, const std::string& S_gene) {
	const uint64_t N_stream = keyedStreamSeed(N_seed, S_gene);
	// The low half goes in first, then the high half; swapping them would give each gene another
	// stream under the same seed.
	std::seed_seq  X_seq{(uint32_t)N_stream, (uint32_t)(N_stream >> 32)};
	return std::mt19937(X_seq);
}

// ---- KBAC --------------------------------------------------------------------------------

namespace {

// A permuted statistic this close to the observed one is the same value
// reached through another summation order.
const double R_KBAC_TIE = 1e-10;

// Pattern number t indexes Na_count, both weight tables and the per-pattern case counts alike.
// N_case, N_ctrl and B_twoSided must be set before the weight tables are built.
struct KbacPatterns {
	std::vector<int32_t>  Na_patOf; // per usable position: its pattern, -1 for the wild type
	std::vector<uint32_t> Na_count; // samples per pattern
	// Hypergeometric distribution functions per pattern at 0..count_t: case
	// model (nCase drawn) and control model (nControl drawn).
	std::vector<std::vector<double>> Ra_wCase, Ra_wCtrl;
	uint32_t                         N_case = 0, N_ctrl = 0;
	bool                             B_twoSided = false;
	std::vector<std::vector<uint32_t>> Xa_key; // per pattern its key, kept for the --verbose lines
};

// Patterns keyed by the list of (variant, code) of the observed minor
// alleles; they are numbered in the keys' ascending order.
void _collectPatterns(const GeneGenotypes& X_gene, const std::vector<uint32_t>& Na_usable, KbacPatterns& X,
                      bool B_keepKeys) {
	std::map<std::vector<uint32_t>, std::vector<uint32_t>> Xm_members;
	std::vector<uint32_t>                                  Na_key;
	for (uint32_t p = 0; p < Na_usable.size(); p++) {
		Na_key.clear();
		for (uint32_t v = 0; v < X_gene.N_variant; v++) {
			int8_t N_code = X_gene.codes(v)[Na_usable[p]];
			// With codes 1 and 2, v * 3 + code is distinct for each variant and code: variant 0
			// with code 2 gives 2, variant 1 with code 1 gives 4. A missing genotype adds nothing,
			// so a sample without observed minor alleles keeps an empty key and counts as wild
			// type.
			if (N_code > 0) Na_key.push_back(v * 3u + (uint32_t)N_code);
		}
		if (!Na_key.empty()) Xm_members[Na_key].push_back(p);
	}
	X.Na_patOf.assign(Na_usable.size(), -1);
	for (const auto& X_pair : Xm_members) {
		int32_t N_t = (int32_t)X.Na_count.size();
		for (uint32_t p : X_pair.second) X.Na_patOf[p] = N_t;
		X.Na_count.push_back((uint32_t)X_pair.second.size());
		if (B_keepKeys) X.Xa_key.push_back(X_pair.first);
	}
}

// Tabulates the lower-tail probability for every case count a pattern can take, which spares the
// permutations any hypergeometric call. For a pattern of 2 samples among 10 usable with 4 cases,
// the case table is 70/210, 182/210 and 1, or about 0.333, 0.867 and 1.
void _weightTables(KbacPatterns& X, uint32_t N_usable) {
	for (uint32_t N_cnt : X.Na_count) {
		std::vector<double> Ra_case(N_cnt + 1), Ra_ctrl;
		for (uint32_t x = 0; x <= N_cnt; x++) Ra_case[x] = phyper(x, N_cnt, N_usable - N_cnt, X.N_case, 1, 0);
		if (X.B_twoSided) {
			Ra_ctrl.resize(N_cnt + 1);
			for (uint32_t x = 0; x <= N_cnt; x++) Ra_ctrl[x] = phyper(x, N_cnt, N_usable - N_cnt, X.N_ctrl, 1, 0);
		}
		X.Ra_wCase.push_back(std::move(Ra_case));
		// Pushed even when one-sided, as an empty table, so that both lists stay indexed by
		// pattern.
		X.Ra_wCtrl.push_back(std::move(Ra_ctrl));
	}
}

// The statistic for the per-pattern case counts x.
double _kbacStatistic(const KbacPatterns& X, const std::vector<uint32_t>& Na_x) {
	double R_k0 = 0.0, R_k1 = 0.0;
	for (size_t t = 0; t < Na_x.size(); t++) {
		uint32_t x = Na_x[t], N_other = X.Na_count[t] - x;
		// A pattern of 2 samples, both cases, with 4 cases and 6 controls adds (2/4 - 0/6) * 1 =
		// 0.5. The control model reads its table at the number of controls, not of cases.
		R_k0 += ((double)x / X.N_case - (double)N_other / X.N_ctrl) * X.Ra_wCase[t][x];
		if (X.B_twoSided) R_k1 += ((double)N_other / X.N_ctrl - (double)x / X.N_case) * X.Ra_wCtrl[t][N_other];
	}
	return X.B_twoSided ? std::max(R_k0, R_k1) : R_k0;
}

// Cases per pattern for a set of case positions.
void _countCases(const KbacPatterns& X, const uint32_t* Na_pos, size_t N_pos, std::vector<uint32_t>& Na_x) {
	// The buffer is reused from set to set, so the counts of the previous one must go first.
	std::fill(Na_x.begin(), Na_x.end(), 0u);
	for (size_t c = 0; c < N_pos; c++) {
		int32_t N_t = X.Na_patOf[Na_pos[c]];
		if (N_t >= 0) Na_x[N_t]++;
	}
}

// The patterns in the order of their base-3 numbers (digit u the code at
// variant u): the number is larger where the highest variant at which two
// patterns differ carries the larger code, so the keys (v * 3 + code,
// ascending in v) compare from their ends.
std::vector<uint32_t> _codeOrder(const KbacPatterns& X) {
	// Needs Xa_key, which is filled only when tracing. The order differs from the pattern
	// numbering: keys {1, 4} and {2} have base-3 numbers 4 and 2, so {2} comes first here,
	// although {1, 4} has the lower pattern number.
	std::vector<uint32_t> Na_order(X.Xa_key.size());
	for (uint32_t t = 0; t < Na_order.size(); t++) Na_order[t] = t;
	std::sort(Na_order.begin(), Na_order.end(), [&](uint32_t a, uint32_t b) {
		const std::vector<uint32_t>&A = X.Xa_key[a], &B = X.Xa_key[b];
		return std::lexicographical_compare(A.rbegin(), A.rend(), B.rbegin(), B.rend());
	});
	return Na_order;
}

const char* S_KBAC_FUNC = "_getKBAC";

void _tracePatterns(const KbacPatterns& X, const std::vector<uint32_t>& Na_order, const double* Ra_status,
                    const std::vector<uint32_t>& Na_usable, VerboseTrace* Xp_trace) {
	bool B_wild = false;
	for (int32_t t : X.Na_patOf) B_wild |= t < 0;
	std::vector<uint32_t> Na_rank(Na_order.size());
	// Inverts the order into a rank per pattern, shifted by one when a wild type sample is
	// present, because that one takes rank 0.
	for (uint32_t r = 0; r < Na_order.size(); r++) Na_rank[Na_order[r]] = r + (B_wild ? 1 : 0);
	std::string S = "Genotype pattern loading ranks: ";
	for (int32_t t : X.Na_patOf) S += strFormat("%g ", t < 0 ? 0.0 : (double)Na_rank[t]);
	traceLine(Xp_trace, S_KBAC_FUNC, "%s\n", S.c_str());
	S = strFormat("Number of each unique individual genotype patterns (totaling %d patterns excluding wildtype): ",
	              (int)Na_order.size());
	for (uint32_t t : Na_order) S += strFormat("%d, ", (int)X.Na_count[t]);
	traceLine(Xp_trace, S_KBAC_FUNC, "%s\n", S.c_str());
	S = "Phenotype pattern : ";
	for (uint32_t i : Na_usable) S += strFormat("%g ", Ra_status[i]);
	traceLine(Xp_trace, S_KBAC_FUNC, "%s\n", S.c_str());
}

// The weights and counts of the observed statistic, model 0 (cases) and,
// two-sided, model 1 (controls).
void _traceWeights(const KbacPatterns& X, const std::vector<uint32_t>& Na_order, const std::vector<uint32_t>& Na_x,
                   VerboseTrace* Xp_trace) {
	for (int N_model = 0; N_model < (X.B_twoSided ? 2 : 1); N_model++) {
		std::string S_w = strFormat("Unique genotype patterns weights (model %d) : ", N_model);
		std::string S_x = strFormat("Unique genotype patterns weights uniq (model %d) : ", N_model);
		for (uint32_t t : Na_order) {
			uint32_t x = N_model == 0 ? Na_x[t] : X.Na_count[t] - Na_x[t];
			S_w += strFormat("%g ", N_model == 0 ? X.Ra_wCase[t][x] : X.Ra_wCtrl[t][x]);
			S_x += strFormat("%d ", (int)x);
		}
		traceLine(Xp_trace, S_KBAC_FUNC, "%s\n", S_w.c_str());
		traceLine(Xp_trace, S_KBAC_FUNC, "%s\n", S_x.c_str());
	}
}

} // namespace

PermutationResult kbacTest(const GeneGenotypes& X_gene, const double* Ra_status, const KbacSettings& X_settings,
                           const CaseSets& X_sets, VerboseTrace* Xp_trace) {
	PermutationResult     X_res;
	std::vector<uint32_t> Na_usable = _usableSamples(Ra_status, X_gene.N_sample);
	std::vector<uint32_t> Na_obs    = _observedCases(Ra_status, Na_usable);
	_checkSets(X_sets, Na_usable.size(), Na_obs.size(), "kbacTest");
	KbacPatterns X;
	X.N_case     = (uint32_t)Na_obs.size();
	X.N_ctrl     = (uint32_t)(Na_usable.size() - Na_obs.size());
	X.B_twoSided = X_settings.B_twoSided;
	// Both counts are divisors in the statistic; returning here leaves the result NaN.
	if (X.N_case == 0 || X.N_ctrl == 0) return X_res;
	_collectPatterns(X_gene, Na_usable, X, Xp_trace != nullptr);
	std::vector<uint32_t> Na_order;
	if (Xp_trace) {
		Na_order = _codeOrder(X);
		_tracePatterns(X, Na_order, Ra_status, Na_usable, Xp_trace);
	}
	if (X.Na_count.empty()) {
		// Na_order is empty too, so the empty count list is not indexed and only the line headings
		// are written.
		if (Xp_trace) _traceWeights(X, Na_order, {}, Xp_trace);
		X_res.R_stat = 0.0;
		X_res.R_pval = 1.0;
		return X_res;
	}
	_weightTables(X, (uint32_t)Na_usable.size());
	std::vector<uint32_t> Na_x(X.Na_count.size());
	_countCases(X, Na_obs.data(), Na_obs.size(), Na_x);
	// Must precede the permutations, which overwrite Na_x with their own counts.
	if (Xp_trace) _traceWeights(X, Na_order, Na_x, Xp_trace);
	double R_obs   = _kbacStatistic(X, Na_x);
	// The tolerance is relative for statistics above 1 in size and absolute below, so a tie that
	// rounding left slightly lower still counts as a hit.
	double R_floor = R_obs - R_KBAC_TIE * std::max(1.0, std::fabs(R_obs));
	X_res.R_stat   = R_obs;
	uint32_t N_hit = 0;
	for (uint32_t i = 1; i <= X_sets.N_perm; i++) {
		_countCases(X, X_sets.set(i - 1), X_sets.N_case, Na_x);
		if (_kbacStatistic(X, Na_x) >= R_floor) N_hit++;
		// Stops early once the p-value lies more than six standard errors above R_alpha. With 499
		// hits after 5000 sets, p is 500/5001 = 0.1 and its error 0.0042, so 0.1 - 0.025 exceeds
		// 0.05 and p is returned as it stands. Fewer than 5000 sets always run to the end.
		if (X_settings.R_alpha < 1.0 && i % 5000 == 0) {
			double R_p  = (N_hit + 1.0) / (i + 1.0);
			double R_se = std::sqrt(R_p * (1.0 - R_p) / i);
			if (R_p - 6.0 * R_se > X_settings.R_alpha) {
				X_res.R_pval = R_p;
				return X_res;
			}
		}
	}
	// Counting the observed assignment as one more permutation keeps the p-value above 0: no hit
	// in 1000 sets gives 1/1001.
	X_res.R_pval = (N_hit + 1.0) / (X_sets.N_perm + 1.0);
	return X_res;
}

// ---- weighted sum --------------------------------------------------------------------------

namespace {

// One variant's genotypes over the usable samples.
struct WsumVariant {
	uint32_t              N_observed = 0; // usable samples with an observed genotype
	uint32_t              N_alleles  = 0; // their minor alleles
	// Parallel lists with one entry per carrier of this variant: the position looks up case flags,
	// the carrier number indexes scores, the code counts alleles.
	std::vector<uint32_t> Na_carrierPos, Na_carrierIdx, Na_code; // observed minor alleles
	std::vector<uint32_t> Na_missingPos;
};

struct WsumData {
	std::vector<WsumVariant> Xa_var;
	std::vector<int32_t>     Na_carrierOf; // per usable position: its carrier number, -1 for none
	uint32_t                 N_carrier = 0;
	uint32_t                 N_usable  = 0;
};

WsumData _wsumData(const GeneGenotypes& X_gene, const std::vector<uint32_t>& Na_usable) {
	WsumData X;
	X.N_usable = (uint32_t)Na_usable.size();
	X.Na_carrierOf.assign(Na_usable.size(), -1);
	// Numbers each sample at its first minor allele and then stops scanning it. This pass must
	// finish before the lists below are filled, since they copy the carrier numbers.
	for (uint32_t p = 0; p < Na_usable.size(); p++)
		for (uint32_t v = 0; v < X_gene.N_variant && X.Na_carrierOf[p] < 0; v++)
			if (X_gene.codes(v)[Na_usable[p]] > 0) X.Na_carrierOf[p] = (int32_t)X.N_carrier++;
	X.Xa_var.resize(X_gene.N_variant);
	for (uint32_t v = 0; v < X_gene.N_variant; v++) {
		WsumVariant&  X_v    = X.Xa_var[v];
		const int8_t* Na_row = X_gene.codes(v);
		for (uint32_t p = 0; p < Na_usable.size(); p++) {
			int8_t N_code = Na_row[Na_usable[p]];
			// Tested before the code is added, so that the missing marker never enters the allele
			// count.
			if (N_code == N_GENO_MISSING) {
				X_v.Na_missingPos.push_back(p);
				continue;
			}
			X_v.N_observed++;
			X_v.N_alleles += (uint32_t)N_code;
			if (N_code == 0) continue;
			X_v.Na_carrierPos.push_back(p);
			X_v.Na_carrierIdx.push_back((uint32_t)X.Na_carrierOf[p]);
			X_v.Na_code.push_back((uint32_t)N_code);
		}
	}
	return X;
}

// Madsen-Browning weight of a variant when the positions flagged in Ba_case
// (N_case of them) are the cases.
double _wsumWeight(const WsumVariant& X_v, const std::vector<uint8_t>& Ba_case, uint32_t N_case) {
	uint32_t N_caseMissing = 0, N_caseAlleles = 0;
	for (uint32_t p : X_v.Na_missingPos) N_caseMissing += Ba_case[p];
	for (size_t e = 0; e < X_v.Na_carrierPos.size(); e++)
		if (Ba_case[X_v.Na_carrierPos[e]]) N_caseAlleles += X_v.Na_code[e];
	// Controls are obtained by subtraction, so only missing and carrier positions are visited.
	// With 10 observed genotypes and 4 cases, one of them missing, 10 - (4 - 1) = 7 controls
	// remain; one minor allele among them gives q = 2/16 = 0.125 and weight sqrt(10 * 0.125 *
	// 0.875) = 1.05. The added 1 and 2 keep q off 0 and 1, so the weight can be divided by.
	double R_ctrl    = (double)X_v.N_observed - (double)(N_case - N_caseMissing);
	double R_alleles = (double)(X_v.N_alleles - N_caseAlleles);
	double R_q       = (R_alleles + 1.0) / (2.0 * R_ctrl + 2.0);
	return std::sqrt(X_v.N_observed * R_q * (1.0 - R_q));
}

// Rank sum of the cases in Na_case for one assignment of cases.  Samples
// without a minor allele score 0, below every carrier, and share the mean
// rank of that block; carriers are ranked by score, ties sharing the mean.
double _wsumRankSum(const WsumData& X, const uint32_t* Na_case, uint32_t N_case, std::vector<uint8_t>& Ba_case,
                    std::vector<double>& Ra_score, std::vector<uint32_t>& Na_order, std::vector<double>& Ra_rank) {
	// Ba_case must be all zero on entry. The flags set here are cleared again after scoring, which
	// costs one step per case instead of one per usable sample.
	for (uint32_t c = 0; c < N_case; c++) Ba_case[Na_case[c]] = 1;
	std::fill(Ra_score.begin(), Ra_score.end(), 0.0);
	for (const WsumVariant& X_v : X.Xa_var) {
		if (X_v.Na_carrierPos.empty()) continue;
		double R_w = _wsumWeight(X_v, Ba_case, N_case);
		for (size_t e = 0; e < X_v.Na_carrierIdx.size(); e++) Ra_score[X_v.Na_carrierIdx[e]] += X_v.Na_code[e] / R_w;
	}
	for (uint32_t c = 0; c < N_case; c++) Ba_case[Na_case[c]] = 0;

	for (uint32_t c = 0; c < X.N_carrier; c++) Na_order[c] = c;
	// The sort need not be stable, since tied carriers get the same rank. Scores are summed in
	// variant order, so carriers with equal codes tie exactly.
	std::sort(Na_order.begin(), Na_order.end(), [&](uint32_t a, uint32_t b) { return Ra_score[a] < Ra_score[b]; });
	uint32_t N_zero = X.N_usable - X.N_carrier;
	for (uint32_t r = 0; r < X.N_carrier;) {
		// With 10 usable samples and 3 carriers, N_zero is 7; if the two lowest carriers tie, they
		// share 7 + (0 + 1 + 2) / 2 = 8.5, the mean of ranks 8 and 9, and the third gets 10.
		uint32_t N_end = r + 1;
		while (N_end < X.N_carrier && Ra_score[Na_order[N_end]] == Ra_score[Na_order[r]]) N_end++;
		// Ranks N_zero + r + 1 .. N_zero + N_end share their mean.
		double R_mean = N_zero + (r + 1 + N_end) / 2.0;
		for (uint32_t s = r; s < N_end; s++) Ra_rank[Na_order[s]] = R_mean;
		r = N_end;
	}
	// The mean of ranks 1 to N_zero, for instance 4 for 7 samples without a minor allele.
	double R_zeroRank = (N_zero + 1) / 2.0, R_T = 0.0;
	for (uint32_t c = 0; c < N_case; c++) {
		int32_t N_c = X.Na_carrierOf[Na_case[c]];
		R_T += N_c < 0 ? R_zeroRank : Ra_rank[N_c];
	}
	return R_T;
}

} // namespace

PermutationResult weightedSumTest(const GeneGenotypes& X_gene, const double* Ra_status, const CaseSets& X_sets) {
	PermutationResult     X_res;
	std::vector<uint32_t> Na_usable = _usableSamples(Ra_status, X_gene.N_sample);
	std::vector<uint32_t> Na_obs    = _observedCases(Ra_status, Na_usable);
	_checkSets(X_sets, Na_usable.size(), Na_obs.size(), "weightedSumTest");
	if (X_sets.N_perm < 2) return X_res;
	WsumData              X = _wsumData(X_gene, Na_usable);
	std::vector<uint8_t>  Ba_case(X.N_usable, 0);
	std::vector<double>   Ra_score(X.N_carrier), Ra_rank(X.N_carrier);
	std::vector<uint32_t> Na_order(X.N_carrier);
	// The buffers are allocated once and shared by all assignments, so the calls must run one
	// after another.
	auto                  rankSum = [&](const uint32_t* Na_case, uint32_t N_case) {
        return _wsumRankSum(X, Na_case, N_case, Ba_case, Ra_score, Na_order, Ra_rank);
	};
	double R_obs = rankSum(Na_obs.data(), (uint32_t)Na_obs.size());
	std::vector<double> Ra_T(X_sets.N_perm);
	for (uint32_t b = 0; b < X_sets.N_perm; b++) Ra_T[b] = rankSum(X_sets.set(b), X_sets.N_case);
	double R_mean = 0.0, R_ss = 0.0;
	for (double R_t : Ra_T) R_mean += R_t;
	R_mean /= X_sets.N_perm;
	for (double R_t : Ra_T) R_ss += (R_t - R_mean) * (R_t - R_mean);
	double R_var = R_ss / (X_sets.N_perm - 1);
	// Written as a negation so that a NaN variance also leaves the result NaN.
	if (!(R_var > 0.0)) return X_res;
	// The sign shows the direction, positive when the cases rank higher than under permutation;
	// squaring it for the p-value makes the test two-sided.
	X_res.R_stat = (R_obs - R_mean) / std::sqrt(R_var);
	X_res.R_pval = chisqPval(X_res.R_stat * X_res.R_stat, 1.0);
	return X_res;
}
