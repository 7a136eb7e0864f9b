// Hardy-Weinberg equilibrium of every variant: the exact test, the
// asymptotic chi-square test, the --hwe reports and the HWE filters.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common.h"
#include "exporter.h"
#include "io.h"
#include "option.h"
#include "stat.h"
#include "utils/chromosome.h"

// Walks through each heterozygote count possible with the same allele counts, weights it relative
// to a starting count, and sums the weights no larger than the observed one. Counts (0, 2, 2) and
// (2, 1, 1) share one table, 4 rarer alleles among 4 genotypes: weights 0.125, 1 and 0.333 for 0,
// 2 and 4 heterozygotes. The first gives 0.125 / 1.458 = 0.086, the second 1.
double variantHWE(int32_t N_hets, int32_t N_hom1, int32_t N_hom2) {
	if ((int64_t)N_hets + N_hom1 + N_hom2 == 0) return 1.0;
	if (N_hets < 0 || N_hom1 < 0 || N_hom2 < 0)
		haltMsg("variantHWE", "SYSERR: negative count in HWE test (%d/%d/%d)", N_hets, N_hom1, N_hom2);
	// 64-bit counts: the midpoint product r (2g - r) overflows 32 bits above
	// about 46,000 genotypes.
	int64_t N_homr = std::min(N_hom1, N_hom2);
	int64_t N_rare = 2 * N_homr + N_hets, N_geno = (int64_t)N_hets + N_hom1 + N_hom2;
	std::vector<double> Ra_prob((size_t)N_rare + 1, 0.0);
	int64_t N_mid = N_rare * (2 * N_geno - N_rare) / (2 * N_geno);
	// A heterozygote holds one rarer allele and a rare homozygote two, so only counts with the
	// parity of N_rare can occur. A start of the other parity would make both loops step past
	// Ra_prob[N_hets].
	if ((N_mid & 1) != (N_rare & 1)) N_mid++;
	Ra_prob[N_mid] = 1.0;
	double R_sum   = 1.0;
	int64_t N_r = (N_rare - N_mid) / 2, N_c = N_geno - N_mid - N_r;
	for (int64_t h = N_mid; h > 1; h -= 2, N_r++, N_c++) {
		Ra_prob[h - 2] = Ra_prob[h] * h * (h - 1) / (4.0 * (N_r + 1) * (N_c + 1));
		R_sum += Ra_prob[h - 2];
	}
	// The downward walk moved both homozygote counts, so the upward one needs them back at the
	// starting point.
	N_r = (N_rare - N_mid) / 2;
	N_c = N_geno - N_mid - N_r;
	for (int64_t h = N_mid; h <= N_rare - 2; h += 2, N_r--, N_c--) {
		Ra_prob[h + 2] = Ra_prob[h] * 4.0 * N_r * N_c / ((h + 2.0) * (h + 1.0));
		R_sum += Ra_prob[h + 2];
	}
	double R_obs = Ra_prob[N_hets], R_p = 0.0;
	for (double R : Ra_prob)
		if (R <= R_obs) R_p += R / R_sum;
	return R_p > 1.0 ? 1.0 : R_p;
}

namespace {

struct HweCounts {
	uint32_t Na_cnt[3] = {0, 0, 0};
	uint32_t n() const { return Na_cnt[0] + Na_cnt[1] + Na_cnt[2]; }
};

HweCounts _countVariant(const cIO* X_io, uint32_t N_vrt, bool B_all) {
	HweCounts X_cnt;
	for (uint32_t s = 0; s < X_io->N_sample; s++) {
		if (!B_all && !(X_io->Na_isFounder && X_io->Na_isFounder[s])) continue;
		int8_t N_geno = X_io->Na_data[s][N_vrt];
		// -9 marks a missing genotype. Under B_fullGeno that test is skipped and the genotype
		// indexes the three counts directly, so the flag may be set only when no -9 is present.
		if (X_io->B_fullGeno || N_geno != -9) X_cnt.Na_cnt[N_geno]++;
	}
	return X_cnt;
}

// The result may point into S_buf, which needs two characters and must live as long as the result
// is used.
const char* _alt(const VariantRecord& X_vrt, char* S_buf) {
	if (OPT.B_indel) return X_vrt.S_al2 ? X_vrt.S_al2 : "<NA>";
	if (!X_vrt.C_al2) return "<NA>";
	S_buf[0] = X_vrt.C_al2;
	S_buf[1] = 0;
	return S_buf;
}

// Writes "\t%g" for a number, "\tNA" for not-a-number.
void _putValue(cExporter* X_out, double R_val) {
	if (std::isnan(R_val)) X_out->put("\tNA");
	else X_out->fmt("\t%g", R_val);
}

void _testVariant(cIO* X_io, uint32_t N_vrt, bool B_all, cExporter* X_out) {
	VariantRecord& X_vrt = X_io->Xa_vrt[N_vrt];
	HweCounts      X_cnt = _countVariant(X_io, N_vrt, B_all);
	double n = X_cnt.n(), c0 = X_cnt.Na_cnt[0], c1 = X_cnt.Na_cnt[1], c2 = X_cnt.Na_cnt[2];
	double p = (c1 + 2.0 * c2) / (2.0 * n), q = 1.0 - p;
	double E0 = n * q * q, E1 = 2.0 * n * p * q, E2 = n * p * p;
	double R_stat  = (c0 - E0) * (c0 - E0) / E0 + (c1 - E1) * (c1 - E1) / E1 + (c2 - E2) * (c2 - E2) / E2;
	double R_exact = variantHWE((int32_t)c1, (int32_t)c0, (int32_t)c2);
	double R_asym;
	// When one allele is absent, expected counts of 0 make the statistic 0/0. Over all samples
	// that is reported as NA; over founders a variant without allele 2 gets 1.
	if (B_all) R_asym = std::isnan(R_stat) ? NAN : chisqPval(R_stat, 1);
	else R_asym = E2 == 0.0 ? 1.0 : chisqPval(R_stat, 1);
	char S_buf[2];
	X_out->fmt("%s\t%s\t%d\t%s\t%d/%d/%d", getChrStr(X_vrt.N_chr), exportText(X_vrt.S_name), (int)X_vrt.N_pos,
	           _alt(X_vrt, S_buf), (int)c2, (int)c1, (int)c0);
	X_out->fmt("\t%g\t%g\t%g", c1 / n, 2.0 * p * q, R_stat);
	_putValue(X_out, R_exact);
	_putValue(X_out, R_asym);
	X_out->fmt("\t%d\n", (int)n);
	// _filterHwe reads this value afterwards, so the filters act on the exact test over the
	// samples the mode selected.
	X_vrt.R_hweP = R_exact;
}

} // namespace

void cIO::_hwe() {
	// The filters need the P-values, so either one forces the tests and the report even without
	// --hwe, over founders.
	bool B_filter = OPT.isAssigned("filhwe") || OPT.isAssigned("inchwe");
	if (!B_filter && !OPT.isAssigned("hwe")) return;
	std::string S_mode = OPT.isAssigned("hwe") && OPT.S_hwe ? OPT.S_hwe : "";
	if (S_mode.empty()) {
		if (!B_filter) return;
		S_mode = "founder";
		LOGWARN("_hwe", "--hwe is not defined, assumed to be 'founder'\n");
	}
	bool B_all = S_mode == "all";
	if (!B_all && S_mode != "founder") haltMsg("_hwe", "Invalid option parameter [%s] for --hwe", S_mode.c_str());
	std::unique_ptr<cExporter> X_out(createExporter(B_all ? "all.hwe" : "founders.hwe"));
	if (B_all) LOGOUTPUT("_hwe", "Computed HWEs from all samples are exported to [%s.all.hwe]\n", OPT.S_out);
	else LOGOUTPUT("_hwe", "Computed HWEs from only founder samples are exported to [%s.founders.hwe]\n", OPT.S_out);
	X_out->put("CHR\tVARIANT\tPOS\tALT\tGENO\tO(HET)\tE(HET)\tSTAT_HWE\tP_EXACTHWE\tP_ASYMHWE\tNIND\n");
	for (uint32_t v = 0; v < N_variant; v++) {
		if (Na_data) _testVariant(this, v, B_all, X_out.get());
	}
	X_out.reset();
	_filterHwe();
}

void cIO::_filterHwe() {
	bool B_fil = OPT.isAssigned("filhwe");
	if (!B_fil && !OPT.isAssigned("inchwe")) return;
	const RangeValue& X_range = B_fil ? OPT.X_filhwe : OPT.X_inchwe;
	for (uint32_t v = 0; v < N_variant; v++) {
		// --filhwe removes variants inside its range, --inchwe those outside; --filhwe wins when
		// both are given. Skipping variants already flagged keeps N_vrtRemove from counting one
		// twice.
		if (Na_vrtFilter[v] || isInRange(X_range, Xa_vrt[v].R_hweP) != B_fil) continue;
		Na_vrtFilter[v] = 13;
		N_vrtRemove++;
	}
}
