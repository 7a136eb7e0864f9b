// Missingness test by a dichotomous trait, its report and its filter.
#include "dataset/mistest.h"

#include <cmath>
#include <memory>
#include <vector>

#include "dataset/dataset.h"
#include "frame/common.h"
#include "frame/exporter.h"
#include "stat/hypothesis_tests.h"
#include "utils/chromosome.h"

// Na_data has one row per sample but Ra_pheno one row per phenotype, so i picks the row of the
// first and the column of the second. Ra_p needs room for N_pheno values.
void _mistest_sub(uint32_t N_sample, uint32_t N_vrt, int8_t** Na_data, uint32_t N_pheno, double** Ra_pheno,
                  double R_case, double* Ra_p) {
	for (uint32_t p = 0; p < N_pheno; p++) {
		int32_t Na_cell[4] = {0, 0, 0, 0}; // a, b, c, d
		for (uint32_t i = 0; i < N_sample; i++) {
			double R_y = Ra_pheno[p][i];
			// Not-a-number equals nothing, so without this skip the sample would be counted among
			// the non-cases.
			if (isMissingValue(R_y)) continue;
			bool B_miss = Na_data[i][N_vrt] == -9;
			// The genotype picks 0 or 2 and the phenotype adds 0 or 1: a present genotype in a
			// non-case gives 2 + 1 = 3, cell d.
			Na_cell[(B_miss ? 0 : 2) + (R_y == R_case ? 0 : 1)]++;
		}
		Ra_p[p] = fisher(Na_cell[0], Na_cell[1], Na_cell[2], Na_cell[3]);
	}
}

namespace {

const char* S_FUNC = "_mistest";

void _putVariant(cExporter& X_out, const VariantRecord& X_vrt) {
	char S_buf[2];
	X_out.fmt("%s\t%s\t%d\t%s", getChrStr(X_vrt.N_chr), exportText(X_vrt.S_name), (int)X_vrt.N_pos,
	          alleleText(X_vrt.C_al2, X_vrt.S_al2, S_buf));
}

// Writes the row of one variant when it belongs in the report; false when
// it is left out.
bool _writeRow(cExporter& X_out, const VariantRecord& X_vrt, const std::vector<double>& Ra_p, bool B_skipAllMissing) {
	const bool        B_range = OPT.isAssigned("pvalrange");
	const RangeValue& X_range = OPT.X_pvalrange;
	if (Ra_p.size() == 1) {
		double R_p = Ra_p[0];
		if (std::isnan(R_p)) {
			_putVariant(X_out, X_vrt);
			X_out.put("\tNA\n");
		} else if (!B_range || isInRange(X_range, R_p)) {
			_putVariant(X_out, X_vrt);
			X_out.fmt("\t%g\n", R_p);
		}
		// True even when the range kept the row out; the caller looks at the result only with
		// several phenotypes.
		return true;
	}
	bool B_anyNumber = false;
	for (double R_p : Ra_p) B_anyNumber |= !std::isnan(R_p);
	if (B_skipAllMissing && !B_anyNumber) return false;
	// One p-value in range keeps the whole row, including its values outside the range.
	if (B_range && !isAnyInRange(X_range, Ra_p.data(), (int)Ra_p.size())) return false;
	_putVariant(X_out, X_vrt);
	for (double R_p : Ra_p) {
		if (std::isnan(R_p)) X_out.put("\tNA");
		else X_out.fmt("\t%g", R_p);
	}
	X_out.put("\n");
	return true;
}

} // namespace

void cIO::_mistest(const MisTestSettings* Xp_settings) {
	if (!Xp_settings) return;
	const MisTestSettings& X_set = *Xp_settings;
	if (!X_set.B_run && !X_set.Xp_fil && !X_set.Xp_inc) return;
	if (!N_pheno) {
		LOGWARN(S_FUNC, "--mistest is not performed because there is no phenotype\n");
		return;
	}
	// A single continuous phenotype stops the test for all of them, before the report is created.
	for (uint32_t p = 0; p < N_pheno; p++)
		if (Ba_contPheno[p]) {
			const char* S_name = p < Xa_phenoInfo.size() ? Xa_phenoInfo[p].S_name.c_str() : "";
			LOGWARN(S_FUNC, "[%d]th phenotype [%s] is not dichotomous, --mistest is not performed\n", (int)p + 1, S_name);
			return;
		}
	std::unique_ptr<cExporter> X_out(createExporter("mistest.res"));
	LOGOUTPUT(S_FUNC, "Result of variant-level missingness test by dichotomous trait is exported to [%s.mistest.res]\n",
	          OPT.S_out ? OPT.S_out : "");
	X_out->put("CHR\tVARIANT\tPOS\tALT");
	for (uint32_t p = 0; p < N_pheno; p++)
		X_out->fmt("\t%s", p < Xa_phenoInfo.size() ? Xa_phenoInfo[p].S_name.c_str() : "");
	X_out->put("\n");
	std::vector<double> Ra_p(N_pheno);
	// Without genotype rows the loop is skipped and the report holds just its header.
	for (uint32_t v = 0; v < N_variant && Na_data; v++) {
		_mistest_sub(N_sample, v, Na_data, N_pheno, Ra_pheno, (double)OPT.N_phenoCase, Ra_p.data());
		bool B_written = _writeRow(*X_out, Xa_vrt[v], Ra_p, X_set.B_skipAllMissing);
		// A variant flagged earlier is still tested and reported, but keeps its first reason and
		// is not counted twice. With several phenotypes, a variant left out of the report is not
		// filtered either.
		if (Na_vrtFilter[v] || (N_pheno > 1 && !B_written)) continue;
		// Several phenotypes: inside when any p-value is, outside when none is.
		bool B_flag = X_set.Xp_fil ? isAnyInRange(*X_set.Xp_fil, Ra_p.data(), (int)N_pheno)
		                           : X_set.Xp_inc && !isAnyInRange(*X_set.Xp_inc, Ra_p.data(), (int)N_pheno);
		if (!B_flag) continue;
		Na_vrtFilter[v] = VRTFILT_MISSING_TEST;
		// Must rise once per newly flagged variant: _resizeData halts when N_variant - N_vrtRemove
		// differs from the number of unflagged variants.
		N_vrtRemove++;
	}
	X_out.reset();
}
