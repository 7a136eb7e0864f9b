// Hardy-Weinberg equilibrium of every variant: the exact test, the
// asymptotic chi-square test, the --hwe reports and the HWE filters.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frame/common.h"
#include "frame/exporter.h"
#include "dataset/dataset.h"
#include "frame/option.h"
#include "stat/hypothesis_tests.h"
#include "utils/chromosome.h"
#include "dataset/genorows.h"
#include "dataset/hemizygous.h"
#include "frame/worker.h"

namespace {

// The exact test of one table, in steps.  Only the heterozygote counts of
// N_rare's parity have a probability, and once one underflows to zero so do
// all further out: they are left out, which changes no sum (adding +0.0 is
// exact).  The probabilities below and above the midpoint are two chains of
// dependent multiplications and divisions; the chains of several tables are
// stepped together so that the processor overlaps them.  Each value is
// computed exactly as by a loop of its own.  The upper chain stops (at
// N_high) past N_hets once a value is below 2^-53; see _finishTable.
struct HweTable {
	int32_t  N_hets;
	int64_t  N_rare, N_mid, N_low, N_high; // the probabilities kept: N_low to N_high
	int64_t  N_rDown, N_cDown, N_rUp, N_cUp;
	double   R_down, R_up;
	bool     B_down, B_up;
	double*  Ra_prob;
};

const double R_HWE_TINY = 0x1p-53;

// A table as likely as the observed one counts in the p-value, but the two
// chains reach equal probabilities by different roundings (188 genotypes
// 3/30/155: P(30 heterozygotes) = P(36) exactly, yet the upper chain's value
// came out above the lower one's, and the p-value was 0.227, not 0.384).  So a
// probability counts when it is at most the observed one times 1 + 1e-7, the
// relative tolerance of R's fisher.test.  A step of a chain rounds at most
// four times, by at most 2^-53 each, so the two values of a tie k steps apart
// differ by less than 4.5e-16 k relatively: below 1e-7 for k up to 2 x 10^8,
// while a chain underflows to zero within a few hundred thousand steps of
// its midpoint even at 2^31 genotypes.
const double R_HWE_TIE = 1.0 + 1e-7;

// False for a table without genotypes, whose p-value is 1.
bool _startTable(HweTable& X, int32_t N_hets, int32_t N_hom1, int32_t N_hom2, std::vector<double>& Ra_buf) {
	if ((int64_t)N_hets + N_hom1 + N_hom2 == 0) return false;
	if (N_hets < 0 || N_hom1 < 0 || N_hom2 < 0)
		haltMsg("variantHWE", "SYSERR: negative count in HWE test (%d/%d/%d)", N_hets, N_hom1, N_hom2);
	// 64-bit counts: the midpoint product r (2g - r) overflows 32 bits above
	// about 46,000 genotypes.
	int64_t N_homr = std::min(N_hom1, N_hom2);
	int64_t N_geno = (int64_t)N_hets + N_hom1 + N_hom2;
	X.N_hets       = N_hets;
	X.N_rare       = 2 * N_homr + N_hets;
	if (Ra_buf.size() < (size_t)X.N_rare + 1) Ra_buf.resize((size_t)X.N_rare + 1);
	X.Ra_prob = Ra_buf.data();
	X.N_mid   = X.N_rare * (2 * N_geno - X.N_rare) / (2 * N_geno);
	if ((X.N_mid & 1) != (X.N_rare & 1)) X.N_mid++;
	X.Ra_prob[X.N_mid] = 1.0;
	X.N_low = X.N_high = X.N_mid;
	X.N_rDown = X.N_rUp = (X.N_rare - X.N_mid) / 2;
	X.N_cDown = X.N_cUp = N_geno - X.N_mid - X.N_rDown;
	X.R_down = X.R_up = 1.0;
	X.B_down          = X.N_low > 1;
	X.B_up            = X.N_high <= X.N_rare - 2;
	return true;
}

inline void _stepDown(HweTable& X) {
	int64_t h = X.N_low;
	X.R_down  = X.R_down * h * (h - 1) / (4.0 * (X.N_rDown + 1) * (X.N_cDown + 1));
	X.B_down  = X.R_down != 0.0;
	if (!X.B_down) return;
	X.Ra_prob[h - 2] = X.R_down;
	X.N_low          = h - 2;
	X.N_rDown++, X.N_cDown++;
	X.B_down = X.N_low > 1;
}

inline void _stepUp(HweTable& X) {
	int64_t h = X.N_high;
	X.R_up    = X.R_up * 4.0 * X.N_rUp * X.N_cUp / ((h + 2.0) * (h + 1.0));
	X.B_up    = X.R_up != 0.0;
	if (!X.B_up) return;
	X.Ra_prob[h + 2] = X.R_up;
	X.N_high         = h + 2;
	X.N_rUp--, X.N_cUp--;
	X.B_up = X.N_high <= X.N_rare - 2 && (X.R_up >= R_HWE_TINY || X.N_high < X.N_hets);
}

// The p-value once both chains have stopped.
double _finishTable(HweTable& X) {
	const double* Ra_prob = X.Ra_prob;
	// The sum in the order of the two chains: downwards, then upwards.  The
	// upper values left out are below 2^-53: the distribution has one mode,
	// every value from the midpoint to the mode is at least 1, so below 2^-53
	// they only fall.  Added to a sum of at least 1.0 they would change nothing.
	double R_sum = 1.0;
	for (int64_t h = X.N_mid - 2; h >= X.N_low; h -= 2) R_sum += Ra_prob[h];
	for (int64_t h = X.N_mid + 2; h <= X.N_high; h += 2) R_sum += Ra_prob[h];
	// N_hets has N_rare's parity; outside the range its probability is zero.
	int64_t N_hets = X.N_hets;
	double  R_obs  = N_hets >= X.N_low && N_hets <= X.N_high ? Ra_prob[N_hets] : 0.0, R_p = 0.0;
	double  R_tied = R_obs * R_HWE_TIE;
	for (int64_t h = X.N_low; h <= X.N_high; h += 2)
		if (Ra_prob[h] <= R_tied) R_p += Ra_prob[h] / R_sum;
	// The upper tail left out, computed on: its terms only fall, so once one
	// added to R_p would leave it as it is (whether it qualifies or not), so
	// would every later one, and the sum is complete.
	if (X.N_high > X.N_mid && Ra_prob[X.N_high] < R_HWE_TINY)
		for (int64_t h = X.N_high; h <= X.N_rare - 2; h += 2, X.N_rUp--, X.N_cUp--) {
			X.R_up        = X.R_up * 4.0 * X.N_rUp * X.N_cUp / ((h + 2.0) * (h + 1.0));
			double R_term = X.R_up / R_sum;
			if (X.R_up == 0.0 || R_p + R_term == R_p) break;
			if (X.R_up <= R_tied) R_p += R_term;
		}
	return R_p > 1.0 ? 1.0 : R_p;
}

// Tables stepped together.
const size_t HWE_LANES = 4;

} // namespace

void variantHWEs(size_t N_table, const int32_t* Na_hets, const int32_t* Na_hom1, const int32_t* Na_hom2,
                 double* Ra_p) {
	// One buffer per lane and thread, reused.
	static thread_local std::vector<double> Ra_buf[HWE_LANES];
	for (size_t N_first = 0; N_first < N_table; N_first += HWE_LANES) {
		size_t   N_lanes = std::min(HWE_LANES, N_table - N_first);
		HweTable Xa[HWE_LANES] = {};
		bool     Ba_live[HWE_LANES] = {false, false, false, false};
		for (size_t k = 0; k < N_lanes; k++) {
			size_t i   = N_first + k;
			Ba_live[k] = _startTable(Xa[k], Na_hets[i], Na_hom1[i], Na_hom2[i], Ra_buf[k]);
			if (!Ba_live[k]) Ra_p[i] = 1.0;
		}
		for (bool B_more = true; B_more;) {
			B_more = false;
			for (size_t k = 0; k < N_lanes; k++) {
				if (!Ba_live[k]) continue;
				if (Xa[k].B_down) _stepDown(Xa[k]);
				if (Xa[k].B_up) _stepUp(Xa[k]);
				B_more = B_more || Xa[k].B_down || Xa[k].B_up;
			}
		}
		for (size_t k = 0; k < N_lanes; k++)
			if (Ba_live[k]) Ra_p[N_first + k] = _finishTable(Xa[k]);
	}
}

double variantHWE(int32_t N_hets, int32_t N_hom1, int32_t N_hom2) {
	double R_p;
	variantHWEs(1, &N_hets, &N_hom1, &N_hom2, &R_p);
	return R_p;
}

namespace {

// The test of one variant, as reported.
struct HweResult {
	uint32_t Na_cnt[3]; // genotypes with 0, 1 and 2 copies of allele 2
	double   R_oHet, R_eHet, R_stat, R_exact, R_asym;
};

// The tests of all variants: the pool threads take pieces of HWE_GRAIN
// variants until none is left, counting each piece a tile of columns at a
// time over the tested rows.  Each variant's result has its own slot, so who
// takes which piece changes nothing.
struct HweJob {
	cIO*                   X_io;
	bool                   B_all;
	std::vector<uint32_t>  Na_row; // the tested samples' rows
	std::vector<HweResult> Xa_res;
};

// Many more pieces than threads: a thread that the machine's other work
// slows down leaves the rest of its share to the others.
const uint32_t HWE_GRAIN = 2048;

// The result from the counts and the exact p-value.
HweResult _testCounts(uint32_t N_c0, uint32_t N_c1, uint32_t N_c2, double R_exact, bool B_all) {
	HweResult X_r{{N_c0, N_c1, N_c2}, 0, 0, 0, 0, 0};
	double n = N_c0 + N_c1 + N_c2, c0 = N_c0, c1 = N_c1, c2 = N_c2;
	double p = (c1 + 2.0 * c2) / (2.0 * n), q = 1.0 - p;
	double E0 = n * q * q, E1 = 2.0 * n * p * q, E2 = n * p * p;
	X_r.R_stat  = (c0 - E0) * (c0 - E0) / E0 + (c1 - E1) * (c1 - E1) / E1 + (c2 - E2) * (c2 - E2) / E2;
	X_r.R_exact = R_exact;
	if (B_all) X_r.R_asym = std::isnan(X_r.R_stat) ? NAN : chisqPval(X_r.R_stat, 1);
	else X_r.R_asym = E2 == 0.0 ? 1.0 : chisqPval(X_r.R_stat, 1);
	X_r.R_oHet = c1 / n;
	X_r.R_eHet = 2.0 * p * q;
	return X_r;
}

void _testPiece(HweJob& X_job, uint32_t N_first, uint32_t N_end) {
	size_t           N_len = N_end - N_first;
	GenoColumnCounts X_cnt(N_len);
	countGenoColumns(X_job.X_io->Na_data, X_job.Na_row.data(), X_job.Na_row.size(), N_first, N_end, X_cnt);
	uint32_t             N_rows = (uint32_t)X_job.Na_row.size();
	std::vector<int32_t> Na_het(N_len), Na_hom1(N_len), Na_hom2(N_len); // as variantHWE takes them
	std::vector<double>  Ra_exact(N_len);
	for (size_t i = 0; i < N_len; i++) {
		Na_het[i]  = (int32_t)X_cnt.Na_one[i];
		Na_hom1[i] = (int32_t)(N_rows - X_cnt.Na_miss[i] - X_cnt.Na_one[i] - X_cnt.Na_two[i]);
		Na_hom2[i] = (int32_t)X_cnt.Na_two[i];
	}
	variantHWEs(N_len, Na_het.data(), Na_hom1.data(), Na_hom2.data(), Ra_exact.data());
	for (size_t i = 0; i < N_len; i++)
		X_job.Xa_res[N_first + i] = _testCounts((uint32_t)Na_hom1[i], (uint32_t)Na_het[i], (uint32_t)Na_hom2[i],
		                                        Ra_exact[i], X_job.B_all);
}

// Where the test's model of two copies per sample holds: on X only for
// females (a male carries one X, written as a homozygote), on Y and MT for
// nobody.  The pseudo-autosomal XY is diploid in both sexes.
enum eHweScope { HWE_EVERY_SAMPLE, HWE_FEMALES, HWE_UNTESTED };

eHweScope _hweScope(int32_t N_chr) {
	if (isChrX(N_chr)) return HWE_FEMALES;
	if (isHemizygousInMales(N_chr) || !strcmp(getChrStr(N_chr), "MT")) return HWE_UNTESTED;
	return HWE_EVERY_SAMPLE;
}

// Every variant's test over the counted founders, or over all counted samples
// with B_all; on X over the females among them.  Variants on Y and MT keep
// their genotype counts, and every statistic is not a number.
std::vector<HweResult> _testAll(cIO* X_io, bool B_all, const SampleFates& X_fates) {
	HweJob X_job;
	X_job.X_io  = X_io;
	X_job.B_all = B_all;
	X_job.Xa_res.resize(X_io->N_variant);
	std::vector<uint32_t> Na_every, Na_female;
	for (uint32_t s = 0; s < X_io->N_sample; s++) {
		if (!X_fates.counted(s) || !(B_all || (X_io->Na_isFounder && X_io->Na_isFounder[s]))) continue;
		Na_every.push_back(s);
		if (X_io->Xa_sample[s]->N_sex == 2) Na_female.push_back(s);
	}
	// One pool run per stretch of consecutive variants that count the same
	// rows: X over the females, the others over every counted row.
	auto _femalesOnly = [X_io](uint32_t v) { return _hweScope(X_io->Xa_vrt[v].N_chr) == HWE_FEMALES; };
	for (uint32_t v = 0; v < X_io->N_variant;) {
		const bool B_females = _femalesOnly(v);
		uint32_t   N_end     = v + 1;
		while (N_end < X_io->N_variant && _femalesOnly(N_end) == B_females) N_end++;
		X_job.Na_row = B_females ? Na_female : Na_every;
		parallelRanges(N_end - v, HWE_GRAIN,
		               [&](uint32_t N_first, uint32_t N_last, int) { _testPiece(X_job, v + N_first, v + N_last); });
		v = N_end;
	}
	for (uint32_t v = 0; v < X_io->N_variant; v++) {
		if (_hweScope(X_io->Xa_vrt[v].N_chr) != HWE_UNTESTED) continue;
		HweResult& X_r = X_job.Xa_res[v];
		X_r.R_exact = X_r.R_asym = NAN;
	}
	return std::move(X_job.Xa_res);
}

// Writes "\t%g" for a number, "\tNA" for not-a-number.
void _putValue(cExporter* X_out, double R_val) {
	if (std::isnan(R_val)) X_out->put("\tNA");
	else X_out->fmt("\t%g", R_val);
}

void _writeVariant(cExporter* X_out, const VariantRecord& X_vrt, const HweResult& X_r) {
	char S_buf[2];
	X_out->fmt("%s\t%s\t%d\t%s\t%d/%d/%d", getChrStr(X_vrt.N_chr), exportText(X_vrt.S_name), (int)X_vrt.N_pos,
	           alleleText(X_vrt.C_al2, X_vrt.S_al2, S_buf), (int)X_r.Na_cnt[2], (int)X_r.Na_cnt[1], (int)X_r.Na_cnt[0]);
	// An untested variant (Y, MT) has no statistic: NA throughout.  Nor has a
	// monomorphic one (its expected counts of the other genotypes are 0) or
	// one without genotypes (no heterozygosity either).
	if (std::isnan(X_r.R_exact)) X_out->put("\tNA\tNA\tNA");
	else {
		_putValue(X_out, X_r.R_oHet);
		_putValue(X_out, X_r.R_eHet);
		_putValue(X_out, X_r.R_stat);
	}
	_putValue(X_out, X_r.R_exact);
	_putValue(X_out, X_r.R_asym);
	X_out->fmt("\t%d\n", (int)(X_r.Na_cnt[0] + X_r.Na_cnt[1] + X_r.Na_cnt[2]));
}

} // namespace

namespace {

// The value of --hwe, empty when it is not given.
std::string _hweMode() { return OPT.isAssigned("hwe") && OPT.S_hwe ? OPT.S_hwe : ""; }

// True for "all", false for "founder"; another value halts in S_func.
bool _hweAllSamples(const std::string& S_mode, const char* S_func) {
	bool B_all = S_mode == "all";
	if (!B_all && S_mode != "founder") haltMsg(S_func, "Invalid option parameter [%s] for --hwe", S_mode.c_str());
	return B_all;
}

} // namespace

int hweCalc(int N_thread, void* Vp_io, void* Vp_range, void*) {
	cIO*             X_io    = (cIO*)Vp_io;
	const WorkRange* X_range = (const WorkRange*)Vp_range;
	std::string      S_mode  = _hweMode();
	bool             B_all   = _hweAllSamples(S_mode.empty() ? "founder" : S_mode, "hweCalc");
	if (!X_io || !X_range) halt("hweCalc", SYST_NULL_IO);
	if (!X_io->Na_data) return 0; // no genotypes: nothing to test, as in _hwe
	for (int32_t v = X_range->N_start; v < X_range->N_end; v++) {
		eHweScope N_scope = _hweScope(X_io->Xa_vrt[v].N_chr);
		int32_t   Na_cnt[3] = {0, 0, 0};
		for (uint32_t s = 0; s < X_io->N_sample; s++) {
			if (!B_all && !(X_io->Na_isFounder && X_io->Na_isFounder[s])) continue;
			if (N_scope == HWE_FEMALES && X_io->Xa_sample[s]->N_sex != 2) continue;
			int8_t N_geno = X_io->Na_data[s][v];
			if (N_geno >= 0 && N_geno <= 2) Na_cnt[N_geno]++;
		}
		X_io->Xa_vrt[v].R_hweP = N_scope == HWE_UNTESTED ? NAN : variantHWE(Na_cnt[1], Na_cnt[0], Na_cnt[2]);
		if (N_thread == 0 && v % 1000 == 0)
			logPrint(0, "hweCalc", "%d/%d variants processed...\r", v, (int)X_io->N_variant);
	}
	return 0;
}

void cIO::_hwe(const SampleFates& X_fates) {
	bool B_filter = OPT.isAssigned("filhwe") || OPT.isAssigned("inchwe");
	if (!B_filter && !OPT.isAssigned("hwe")) return;
	std::string S_mode = _hweMode();
	if (S_mode.empty()) {
		if (!B_filter) return;
		S_mode = "founder";
		// A filter alone needs no report of its own: it tests the founders.
		logPrint(1, "_hwe", "The Hardy-Weinberg filter tests the founders (--hwe founder)\n");
	}
	bool B_all = _hweAllSamples(S_mode, "_hwe");
	std::unique_ptr<cExporter> X_out(createExporter(B_all ? "all.hwe" : "founders.hwe"));
	if (B_all) LOGOUTPUT("_hwe", "Computed HWEs from all samples are exported to [%s.all.hwe]\n", OPT.S_out);
	else LOGOUTPUT("_hwe", "Computed HWEs from only founder samples are exported to [%s.founders.hwe]\n", OPT.S_out);
	X_out->put("CHR\tVARIANT\tPOS\tALT\tGENO\tO(HET)\tE(HET)\tSTAT_HWE\tP_EXACTHWE\tP_ASYMHWE\tNIND\n");
	if (Na_data) {
		std::vector<HweResult> Xa_res = _testAll(this, B_all, X_fates);
		for (uint32_t v = 0; v < N_variant; v++) {
			_writeVariant(X_out.get(), Xa_vrt[v], Xa_res[v]);
			Xa_vrt[v].R_hweP = Xa_res[v].R_exact;
		}
	}
	X_out.reset();
	_filterHwe();
}

void cIO::_filterHwe() {
	bool B_fil = OPT.isAssigned("filhwe");
	if (!B_fil && !OPT.isAssigned("inchwe")) return;
	const RangeValue& X_range = B_fil ? OPT.X_filhwe : OPT.X_inchwe;
	for (uint32_t v = 0; v < N_variant; v++) {
		// A variant without a test (Y, MT) is never removed by it.
		if (Na_vrtFilter[v] || std::isnan(Xa_vrt[v].R_hweP) || isInRange(X_range, Xa_vrt[v].R_hweP) != B_fil)
			continue;
		Na_vrtFilter[v] = 13;
		N_vrtRemove++;
	}
}
