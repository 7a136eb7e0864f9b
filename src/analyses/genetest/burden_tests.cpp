#include "analyses/genetest/burden_tests.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dev/memmgr.h"
#include "frame/common.h"
#include "stat/specfunc.h"
#include "stat/hypothesis_tests.h"
#include "linalg/decomp.h"
#include "linalg/matrix_kernels.h"

namespace {

bool _usable(const BurdenSetup& X, uint32_t i) { return X.Ba_usable == nullptr || X.Ba_usable[i] != 0; }

bool _isCase(double R_status) { return R_status == 1.0; }
bool _isControl(double R_status) { return R_status == 0.0; }

} // namespace

BurdenResult burdenScoreTest(double R_T, double R_scoreVar) {
	// An infinite variance would give a confident 0.
	BurdenResult X_res;
	if (!(R_scoreVar > 0.0) || !std::isfinite(R_scoreVar)) return X_res;
	double R_stat = R_T * R_T / R_scoreVar;
	if (!std::isfinite(R_stat)) return X_res;
	X_res.R_stat = R_stat;
	X_res.R_pval = chisqPval(R_stat, 1.0);
	return X_res;
}

const char* const S_CMC_NO_CONSTANT_WEIGHT =
	"the relatedness gives the constant vector no weight beyond rounding (1'Phi^-1 1 is rounding, as in a GRM centred "
	"on the analysed samples), so the carriers' frequency weighted by Phi^-1 1 is undefined";
const char* const S_CMC_EVERY_WEIGHTED_CARRIES =
	"every founder carries a minor allele (every sample that Phi^-1 1 weighs in the carriers' frequency; it gives "
	"children no weight), so the weighted carrier frequency is 1 but for rounding";
const char* const S_CMC_NO_WEIGHTED_CARRIES =
	"no founder carries a minor allele (no sample that Phi^-1 1 weighs in the carriers' frequency; it gives children "
	"no weight), so the weighted carrier frequency is 0 but for rounding";

namespace {

// The sum of the weights w of k samples, and how far rounding can move it.
struct WeightSum {
	double   R_sum = 0.0, R_abs = 0.0;
	uint32_t N     = 0;
	void     add(double R_w) {
		R_sum += R_w;
		R_abs += std::fabs(R_w);
		N++;
	}
	double rounding(double R_weightRounding) const {
		return std::sqrt((double)N) * R_weightRounding + N * std::numeric_limits<double>::epsilon() * R_abs;
	}
	bool beyondRounding(double R_weightRounding) const { return std::fabs(R_sum) > rounding(R_weightRounding); }
};

// a outside (0, 1): the samples that w weighs below 0.
std::string _outsideReason(double R_a, const BurdenSetup& X_setup) {
	uint32_t N_negative = 0;
	double   R_negative = 0.0;
	for (uint32_t i = 0; i < X_setup.N_sample; i++)
		if (_usable(X_setup, i) && X_setup.Ra_w[i] < 0.0) {
			N_negative++;
			R_negative += X_setup.Ra_w[i];
		}
	return strFormat("the carriers' frequency weighted by Phi^-1 1 / 1'Phi^-1 1 is [%.6g], outside 0 to 1: the "
	                 "relatedness weighs [%u] samples below 0 (their weights sum to [%.3g]), as one estimated from "
	                 "genotypes can, so a is no frequency and a (1 - a) no variance",
	                 R_a, N_negative, R_negative);
}

// The gap in standard deviations of a (1 - a) times a variance per unit
// (infinite for a variance not above 0, which gives the gap none).
double _gapSds(double R_gap, double R_a, double R_variance) {
	return R_variance > 0.0 ? R_gap / std::sqrt(R_a * (1.0 - R_a) * R_variance) : INFINITY;
}

std::string _gapReason(double R_a, double R_share, double R_sds) {
	return strFormat("the carriers' frequency weighted by Phi^-1 1 / 1'Phi^-1 1 is [%.6g] while [%.6g] of the samples "
	                 "carry a minor allele, [%.3g] standard deviations apart by CMC's null variance a (1 - a) Phi (more "
	                 "than %g): the samples that Phi^-1 1 weighs (in a pedigree the founders) carry otherwise than the "
	                 "others, so the carriers vary far more than a (1 - a) says",
	                 R_a, R_share, R_sds, R_CMC_GAP_SD);
}

// a, and a_K by the pedigree's relatedness, about which the cells scatter:
// the start of each reason of a relatedness with sampling noise.
std::string _pedigreeFrequencies(double R_a, double R_aK, const BurdenSetup& X_setup) {
	return strFormat("the carriers' frequency weighted by Phi^-1 1 / 1'Phi^-1 1 is [%.6g], and [%.6g] weighted by the "
	                 "pedigree's relatedness K (the identity between unrelated samples), K^-1 1 / 1'K^-1 1, about which "
	                 "the relatedness' cells scatter by [%.3g]",
	                 R_a, R_aK, X_setup.R_cellNoise);
}

// A relatedness with sampling noise about the pedigree: the carriers must be
// as the pedigree's weights would have them (within R_CMC_GAP_SD of its
// gap), and a (1 - a), for every a within the rounding R_aRounding, within
// R_CMC_VARIANCE_RATIO of a_K (1 - a_K).  The reason, or empty.
std::string _judgedByPedigree(const double* Ra_carrier, const BurdenSetup& X_setup, double R_a, double R_aRounding,
                              double R_share) {
	WeightSum X_with, X_without;
	for (uint32_t i = 0; i < X_setup.N_sample; i++)
		if (_usable(X_setup, i)) (Ra_carrier[i] != 0.0 ? X_with : X_without).add(X_setup.Ra_pedigreeW[i]);
	const double R_aK = X_with.R_sum;
	const double R_rounding = X_setup.R_pedigreeWeightRounding;
	if (!X_with.beyondRounding(R_rounding) || !X_without.beyondRounding(R_rounding))
		return _pedigreeFrequencies(R_a, R_aK, X_setup) +
		       strFormat(": %s of the samples that K^-1 1 weighs (in a pedigree the founders) carries a minor allele, "
		                 "so that a_K (1 - a_K) is 0 but for rounding and the pedigree's relatedness gives CMC no "
		                 "result; a (1 - a) holds only the weight that this relatedness' noise gives the others, and P_CLP "
		                 "tests the gene",
		                 X_with.beyondRounding(R_rounding) ? "every one" : "none");
	const double R_fK = R_aK * (1.0 - R_aK);
	// The identity weighs as the share does: no gap to judge.
	const double R_sds =
	    X_setup.R_pedigreeGapVariance > 0.0
	        ? _gapSds(std::max(0.0, std::fabs(R_share - R_aK) - X_with.rounding(R_rounding)), R_aK,
	              X_setup.R_pedigreeGapVariance)
	        : 0.0;
	if (R_sds > R_CMC_GAP_SD)
		return _pedigreeFrequencies(R_a, R_aK, X_setup) +
		       strFormat(", while [%.6g] of the samples carry a minor allele, [%.3g] standard deviations apart by "
		                 "a_K (1 - a_K) K (more than %g): the samples that K^-1 1 weighs (in a pedigree the founders) "
		                 "carry otherwise than the others, so the carriers vary far more than CMC's null variance says, and "
		                 "P_CLP tests the gene",
		                 R_share, R_sds, R_CMC_GAP_SD);
	// a (1 - a) over [a - r, a + r]: its ends, and 1/4 where a 1/2 lies within.
	double R_low = INFINITY, R_high = 0.0;
	for (double R_end : {R_a - R_aRounding, R_a + R_aRounding}) {
		R_low  = std::min(R_low, R_end * (1.0 - R_end));
		R_high = std::max(R_high, R_end * (1.0 - R_end));
	}
	if (std::fabs(R_a - 0.5) <= R_aRounding) R_high = 0.25;
	if (R_low >= R_fK / R_CMC_VARIANCE_RATIO && R_high <= R_fK * R_CMC_VARIANCE_RATIO) return std::string();
	const double      R_f    = R_a * (1.0 - R_a);
	const std::string S_span = strFormat("a factor of %g either way (%.3g to %g)", R_CMC_VARIANCE_RATIO,
	                                     1.0 / R_CMC_VARIANCE_RATIO, R_CMC_VARIANCE_RATIO);
	const std::string S_ratio =
	    _pedigreeFrequencies(R_a, R_aK, X_setup) +
	    strFormat(": CMC's null variance a (1 - a) is [%.3g] times a_K (1 - a_K)", R_f / R_fK);
	if (R_f >= R_fK / R_CMC_VARIANCE_RATIO && R_f <= R_fK * R_CMC_VARIANCE_RATIO)
		return S_ratio + strFormat(", and the rounding of the relatedness, which moves a by [%.3g], can take it beyond "
		                           "%s: its digits do not tell P_CMC, and P_CLP tests the gene",
		                           R_aRounding, S_span.c_str());
	return S_ratio + strFormat(", beyond %s, and its statistic with it: P_CMC would rest on the relatedness' noise, and "
	                           "P_CLP tests the gene",
	                           S_span.c_str());
}

} // namespace

BurdenResult cmcTest(const double* Ra_carrier, const BurdenSetup& X_setup, std::string* Sp_why) {
	double    R_a = 0.0;
	WeightSum X_with, X_without;
	for (uint32_t i = 0; i < X_setup.N_sample; i++)
		if (_usable(X_setup, i)) {
			R_a += X_setup.Ra_w[i] * Ra_carrier[i];
			(Ra_carrier[i] != 0.0 ? X_with : X_without).add(X_setup.Ra_w[i]);
		}
	// The indicator must vary, and its weighted frequency leave it a variance
	// to divide by: the weights of the carriers and of the others each sum
	// to more than rounding (children weigh 0 in a pedigree, and a sum of
	// weights may miss 1 by rounding).
	if (!X_with.N || !X_without.N) return BurdenResult();
	const char* S_why = !X_setup.B_constantWeighted                           ? S_CMC_NO_CONSTANT_WEIGHT
	                    : !X_with.beyondRounding(X_setup.R_weightRounding)    ? S_CMC_NO_WEIGHTED_CARRIES
	                    : !X_without.beyondRounding(X_setup.R_weightRounding) ? S_CMC_EVERY_WEIGHTED_CARRIES
	                                                                          : nullptr;
	if (S_why) {
		if (Sp_why) *Sp_why = S_why;
		return BurdenResult();
	}
	const double R_share = (double)X_with.N / (X_with.N + X_without.N);
	if (!(R_a > 0.0 && R_a < 1.0)) {
		if (Sp_why) *Sp_why = _outsideReason(R_a, X_setup);
		return BurdenResult();
	}
	const double R_aRounding = X_with.rounding(X_setup.R_weightRounding);
	if (X_setup.Ra_pedigreeW) {
		std::string S_fault = _judgedByPedigree(Ra_carrier, X_setup, R_a, R_aRounding, R_share);
		if (!S_fault.empty()) {
			if (Sp_why) *Sp_why = std::move(S_fault);
			return BurdenResult();
		}
	} else if (X_setup.R_gapVariance > 0.0) {
		// The gap beyond what rounding can make of it, in the model's
		// standard deviations.
		const double R_sds = _gapSds(std::max(0.0, std::fabs(R_share - R_a) - R_aRounding), R_a, X_setup.R_gapVariance);
		if (R_sds > R_CMC_GAP_SD) {
			if (Sp_why) *Sp_why = _gapReason(R_a, R_share, R_sds);
			return BurdenResult();
		}
	}
	double R_sd = std::sqrt(R_a * (1.0 - R_a));
	double R_T  = 0.0;
	for (uint32_t i = 0; i < X_setup.N_sample; i++)
		if (_usable(X_setup, i)) R_T += X_setup.Ra_yCentred[i] * (Ra_carrier[i] / R_sd);
	return burdenScoreTest(R_T, X_setup.R_scoreVar);
}

BurdenResult collapsingTest(const double* Ra_burden, const BurdenSetup& X_setup) {
	// x / sd(x) does not depend on the scale of x: the burden is divided by the
	// power of two 2^k near its largest value before it is squared, so that a
	// burden of huge or tiny weights neither overflows nor underflows (a power
	// of two divides exactly: the result is the same bits as unscaled).
	uint32_t N_used = 0;
	double   R_max  = 0.0;
	for (uint32_t i = 0; i < X_setup.N_sample; i++)
		if (_usable(X_setup, i)) {
			N_used++;
			R_max = std::max(R_max, std::fabs(Ra_burden[i]));
		}
	if (N_used < 2 || !(R_max > 0.0) || !std::isfinite(R_max)) return BurdenResult();
	const int           N_exp = std::ilogb(R_max);
	std::vector<double> Ra_x(X_setup.N_sample, 0.0);
	double              R_sum = 0.0;
	for (uint32_t i = 0; i < X_setup.N_sample; i++)
		if (_usable(X_setup, i)) {
			Ra_x[i] = std::ldexp(Ra_burden[i], -N_exp);
			R_sum += Ra_x[i];
		}
	double R_mean = R_sum / N_used, R_ss = 0.0;
	for (uint32_t i = 0; i < X_setup.N_sample; i++)
		if (_usable(X_setup, i)) R_ss += (Ra_x[i] - R_mean) * (Ra_x[i] - R_mean);
	double R_sd = std::sqrt(R_ss / (N_used - 1));
	if (!(R_sd > 0.0)) return BurdenResult();
	double R_T = 0.0;
	for (uint32_t i = 0; i < X_setup.N_sample; i++)
		if (_usable(X_setup, i)) R_T += X_setup.Ra_yCentred[i] * (Ra_x[i] / R_sd);
	BurdenResult X_res = burdenScoreTest(R_T, X_setup.R_scoreVar);
	if (!std::isnan(X_res.R_stat)) X_res.R_score = R_T;
	return X_res;
}

// ---- PEDCMC ------------------------------------------------------------------------------

double pedcmcScale(const double* const* Ra_phi, const double* Ra_status, uint32_t N_sample) {
	uint32_t N_case = 0, N_used = 0;
	for (uint32_t i = 0; i < N_sample; i++)
		if (_isCase(Ra_status[i]) || _isControl(Ra_status[i])) {
			N_used++;
			N_case += _isCase(Ra_status[i]);
		}
	if (N_used == 0) return 0.0;
	double              R_p = (double)N_case / N_used;
	std::vector<double> Ra_e(N_sample, 0.0);
	for (uint32_t i = 0; i < N_sample; i++)
		if (_isCase(Ra_status[i]) || _isControl(Ra_status[i])) Ra_e[i] = Ra_status[i] - R_p;
	double R_h = 0.0;
	for (uint32_t i = 0; i < N_sample; i++) {
		if (Ra_e[i] == 0.0) continue;
		if (Ra_phi == nullptr) {
			R_h += Ra_e[i] * Ra_e[i];
			continue;
		}
		double R_row = 0.0;
		for (uint32_t j = 0; j < N_sample; j++) R_row += Ra_phi[i][j] * Ra_e[j];
		R_h += Ra_e[i] * R_row;
	}
	return R_h;
}

const char* pedcmcKindName(ePedcmcKind N_kind) {
	switch (N_kind) {
	case PEDCMC_CHISQ_2X2: return "2x2chisq";
	case PEDCMC_FISHER_2X2: return "2x2fisher";
	case PEDCMC_NON2X2: return "non2x2";
	default: return "NA";
	}
}

namespace {

// Design rows of the usable cases and of the usable controls, K values each.
struct PedcmcDesign {
	uint32_t              N_col = 0;
	std::vector<uint32_t> Na_colOf; // per variant: its column; rare variants share the last
	std::vector<bool>     Ba_rare;
	std::vector<double>   Ra_case, Ra_ctrl;
	uint32_t              N_case = 0, N_ctrl = 0;
};

void _assignColumns(const GeneGenotypes& X_gene, double R_rareMaf, PedcmcDesign& X_d, PedcmcResult& X_res) {
	X_d.Na_colOf.resize(X_gene.N_variant);
	X_d.Ba_rare.resize(X_gene.N_variant);
	for (uint32_t v = 0; v < X_gene.N_variant; v++) {
		X_d.Ba_rare[v] = X_gene.Ra_maf[v] < R_rareMaf;
		if (!X_d.Ba_rare[v]) X_d.Na_colOf[v] = X_res.N_common++;
		else X_res.N_rare++;
	}
	for (uint32_t v = 0; v < X_gene.N_variant; v++)
		if (X_d.Ba_rare[v]) X_d.Na_colOf[v] = X_res.N_common;
	X_d.N_col = X_res.N_common + (X_res.N_rare > 0 ? 1u : 0u);
}

// Fills the design row of sample i; true when the sample is a carrier.  A
// missing genotype at a common variant enters as 2 q and so marks a carrier;
// at a rare variant only an observed minor allele counts.
bool _designRow(const GeneGenotypes& X_gene, const PedcmcDesign& X_d, uint32_t i, double* Ra_row) {
	bool B_carrier = false;
	for (uint32_t v = 0; v < X_gene.N_variant; v++) {
		uint32_t N_col = X_d.Na_colOf[v];
		if (X_d.Ba_rare[v]) {
			if (X_gene.codes(v)[i] > 0) {
				Ra_row[N_col] = 1.0;
				B_carrier     = true;
			}
		} else {
			double R_g    = X_gene.values(v)[i];
			Ra_row[N_col] = R_g;
			if (R_g > 0.0) B_carrier = true;
		}
	}
	return B_carrier;
}

void _fillDesign(const GeneGenotypes& X_gene, const double* Ra_status, PedcmcDesign& X_d, PedcmcResult& X_res) {
	std::vector<double> Ra_row(X_d.N_col);
	for (uint32_t i = 0; i < X_gene.N_sample; i++) {
		bool B_case = _isCase(Ra_status[i]);
		if (!B_case && !_isControl(Ra_status[i])) continue;
		std::fill(Ra_row.begin(), Ra_row.end(), 0.0);
		bool                 B_carrier = _designRow(X_gene, X_d, i, Ra_row.data());
		std::vector<double>& Ra_dest   = B_case ? X_d.Ra_case : X_d.Ra_ctrl;
		Ra_dest.insert(Ra_dest.end(), Ra_row.begin(), Ra_row.end());
		if (B_case) {
			X_d.N_case++;
			(B_carrier ? X_res.N_caseMinor : X_res.N_caseMajor)++;
		} else {
			X_d.N_ctrl++;
			(B_carrier ? X_res.N_ctrlMinor : X_res.N_ctrlMajor)++;
		}
	}
}

// One design column: the 2 x 2 table of carriers by status.
void _pedcmc2x2(const PedcmcDesign& X_d, double R_f, double R_scale, PedcmcResult& X_res) {
	int32_t  B_fisher = 0;
	uint32_t a = X_res.N_caseMinor, b = X_res.N_ctrlMinor;
	double   R_v = chisq2x2(a, b, X_d.N_case - a, X_d.N_ctrl - b, true, &B_fisher);
	// Fisher's p-value turned into the one-df chi-square that has it as its tail.
	double R_X = R_v;
	if (B_fisher) {
		double R_z = qnorm(R_v / 2.0, 0.0, 1.0, 0, 0);
		R_X        = R_z * R_z;
	}
	X_res.N_kind = B_fisher ? PEDCMC_FISHER_2X2 : PEDCMC_CHISQ_2X2;
	X_res.N_df   = 1;
	X_res.R_stat = R_f * R_X / R_scale;
	X_res.R_pval = chisqPval(X_res.R_stat, 1.0);
}

// Column means of N rows of K values.
std::vector<double> _means(const std::vector<double>& Ra_rows, uint32_t N_row, uint32_t K) {
	std::vector<double> Ra_m(K, 0.0);
	for (uint32_t r = 0; r < N_row; r++)
		for (uint32_t c = 0; c < K; c++) Ra_m[c] += Ra_rows[(size_t)r * K + c];
	for (uint32_t c = 0; c < K; c++) Ra_m[c] /= N_row;
	return Ra_m;
}

// Adds the centred cross-products of the rows to S (lower triangle and mirror).
void _addCrossProducts(double** S, const std::vector<double>& Ra_rows, uint32_t N_row, uint32_t K,
                       const std::vector<double>& Ra_m) {
	for (uint32_t r = 0; r < N_row; r++) {
		const double* x = Ra_rows.data() + (size_t)r * K;
		for (uint32_t a = 0; a < K; a++)
			for (uint32_t b = 0; b <= a; b++) S[a][b] += (x[a] - Ra_m[a]) * (x[b] - Ra_m[b]);
	}
}

// Several design columns: Hotelling's statistic with the pooled covariance.
void _pedcmcHotelling(const PedcmcDesign& X_d, double R_f, double R_scale, PedcmcResult& X_res) {
	uint32_t            K     = X_d.N_col;
	std::vector<double> Ra_mA = _means(X_d.Ra_case, X_d.N_case, K);
	std::vector<double> Ra_mU = _means(X_d.Ra_ctrl, X_d.N_ctrl, K);
	double**            S     = _sseEmptyMatrix(K, K);
	_addCrossProducts(S, X_d.Ra_case, X_d.N_case, K, Ra_mA);
	_addCrossProducts(S, X_d.Ra_ctrl, X_d.N_ctrl, K, Ra_mU);
	double R_div = (double)(X_d.N_case + X_d.N_ctrl - 2);
	for (uint32_t a = 0; a < K; a++)
		for (uint32_t b = 0; b <= a; b++) S[b][a] = S[a][b] = S[a][b] / R_div;
	double** Sp     = nullptr;
	uint32_t N_rank = 0;
	bool     B_conv = SVDinverse(S, K, &Sp, &N_rank);
	double R_q = 0.0;
	for (uint32_t a = 0; a < K; a++) {
		double R_row = 0.0;
		for (uint32_t b = 0; b < K; b++) R_row += Sp[a][b] * (Ra_mA[b] - Ra_mU[b]);
		R_q += (Ra_mA[a] - Ra_mU[a]) * R_row;
	}
	deallocMatrix(S, K, true);
	deallocMatrix(Sp, K, true);
	X_res.N_kind = PEDCMC_NON2X2;
	X_res.N_df   = (int32_t)N_rank;
	// No direction varies, or the decomposition failed: nothing to test.
	if (N_rank == 0 || !B_conv) return;
	X_res.R_stat = R_q * R_f * R_f / R_scale;
	X_res.R_pval = chisqPval(X_res.R_stat, (double)N_rank);
}

} // namespace

PedcmcResult pedcmcTest(const GeneGenotypes& X_gene, const double* Ra_status, double R_rareMaf, double R_scale) {
	PedcmcResult X_res;
	PedcmcDesign X_d;
	_assignColumns(X_gene, R_rareMaf, X_d, X_res);
	_fillDesign(X_gene, Ra_status, X_d, X_res);
	if (X_d.N_case < 2 || X_d.N_ctrl < 2 || X_d.N_col == 0 || !(R_scale > 0.0)) return X_res;
	double R_f = (double)X_d.N_case * X_d.N_ctrl / (X_d.N_case + X_d.N_ctrl);
	if (X_d.N_col == 1) _pedcmc2x2(X_d, R_f, R_scale, X_res);
	else _pedcmcHotelling(X_d, R_f, R_scale, X_res);
	return X_res;
}
