// The relatedness methods other than the standardised product: identity by
// state (--ibs), Pearson's correlation (--corpearson) and Kendall's tau-b
// (--ktau, --empktau) of the samples' genotype codes over the variants of the
// relatedness selection, and the median of the standardised products
// (--medcor).  Every pair (the self pairs included) gets its value and the
// count it rests on; the kernels are in pair_kernels.h.
#include <climits>
#include <new>
#include <memory>
#include <vector>

#include "analyses/relatedness/corr.h"
#include "analyses/relatedness/pair_kernels.h"
#include "frame/common.h"
#include "dataset/dataset.h"
#include "frame/option.h"
#include "linalg/matrices/std.h"
#include "frame/timer.h"
#include "frame/worker.h"

// --medcor takes the median of standardised products: with a correlation or
// a rank correlation it has no meaning.  IBS is tested first and runs.
void cCorrAnalysis::_checkMethodOptions(eMethod X_method) {
	if (OPT.B_medcor && (X_method == METHOD_PEARSON || X_method == METHOD_KTAU))
		halt("run", CANT_MEDCOR_W_CORPEARSON);
}

std::vector<const int8_t*> cCorrAnalysis::_genotypeRows() const {
	std::vector<const int8_t*> Na_rows(N_order);
	for (uint32_t r = 0; r < N_order; r++) Na_rows[r] = X_io->Na_data[Na_rowSample[r]];
	return Na_rows;
}

std::vector<const float*> cCorrAnalysis::_valueRows() const {
	std::vector<const float*> Ra_rows(N_order);
	for (uint32_t r = 0; r < N_order; r++) Ra_rows[r] = X_values.Ra_row[Na_rowSample[r]];
	return Ra_rows;
}

void cCorrAnalysis::_logPairsDone() const {
	logPrint(1, "run", "%d/%d samples processed\n", (int)N_order, (int)N_order);
}

// The genotype methods read the codes of the selected variants, which are
// the columns of the standardised rows.
void cCorrAnalysis::_ibs() {
	logPrint(1, "run", "IBS will be calculated instead of correlation\n");
	std::vector<const int8_t*> Na_rows = _genotypeRows();
	cGenotypePlanes            X(Na_rows.data(), N_order, X_values.Na_variant, X_values.N_column);
	fillPairs(N_order, X_matrix->getRowArray(), &X_counts,
	          [&](uint32_t i, uint32_t j, int) { return ibsPair(X.row(i), X.row(j), X.words()); });
	_logPairsDone();
}

void cCorrAnalysis::_pearson() {
	logPrint(1, "run", "Pearson correlation will be calculated\n");
	std::vector<const int8_t*> Na_rows = _genotypeRows();
	cGenotypePlanes            X(Na_rows.data(), N_order, X_values.Na_variant, X_values.N_column);
	fillPairs(N_order, X_matrix->getRowArray(), &X_counts,
	          [&](uint32_t i, uint32_t j, int) { return pearsonPair(X.row(i), X.row(j), X.words()); });
	_logPairsDone();
}

// Kendall's tau-b.  With the dataset complete, --empktau alone ranks the
// standardised values and --ktau the genotype codes; with missing calls both
// take the codes over the variants each pair observes.  On codes, a pair's
// tau-b follows from the 3 x 3 table of its code pairs.  The count of a pair
// is its number of variant pairs, m (m - 1) / 2 for the m variants both
// samples observe, which may pass 32 bits: the object keeps m and gives the
// pairs (pairCount).  Only the complete data, whose pair counts are signed
// 32-bit, limit the number of variants.
void cCorrAnalysis::_kendall() {
	const char* S_func = "run";
	logPrint(1, S_func, "Kendall's tau rank correlation will be calculated\n");
	B_variantPairs = true;
	const uint64_t R     = X_values.N_column;
	if (X_io->B_fullGeno) {
		logPrint(1, S_func, "Confirmed that the data have complete genotype, use faster manner\n");
		logPrint(1, S_func, "Use [%d] SNPs to calculate Kendall's tau\n", (int)R);
		if (kendallPairCount(R) > (uint64_t)INT32_MAX)
			haltMsg(S_func, "Too large number of combinations are required, cannot proceed!");
	}
	if (X_io->B_fullGeno && OPT.B_empktau && !OPT.B_ktau)
		_kendallValues((uint32_t)R);
	else
		_kendallCodes();
	_logPairsDone();
}

void cCorrAnalysis::_kendallCodes() {
	std::vector<const int8_t*> Na_rows = _genotypeRows();
	cGenotypePlanes            X(Na_rows.data(), N_order, X_values.Na_variant, X_values.N_column);
	fillPairs(N_order, X_matrix->getRowArray(), &X_counts, [&](uint32_t i, uint32_t j, int) {
		GenotypeTable X_table = genotypeTable(X.row(i), X.row(j), X.words());
		return PairValue{kendallFromTable(X_table).R_value, tableObservations(X_table)};
	});
}

// The ranks (two 32-bit words per sample and variant) and the scratch are
// allocated here, before the pool runs: a size that cannot be had halts with
// a clear message instead of failing inside a job.
void cCorrAnalysis::_kendallValues(uint32_t N_col) {
	std::vector<const float*>   Ra_rows = _valueRows();
	std::vector<RankedRow>      Xa_rank(N_order);
	std::vector<KendallScratch> Xa_work(parallelSlots());
	try {
		for (RankedRow& X : Xa_rank) X.Na_rank.resize(N_col), X.Na_order.resize(N_col);
		for (KendallScratch& X : Xa_work) X.reserveFor(N_col);
	} catch (const std::bad_alloc&) {
		haltMsg("run",
		        "Kendall's tau of [%d] samples over [%d] variants needs [%.0f] bytes of ranks, which cannot be "
		        "allocated; narrow the variants with --cormaf",
		        (int)N_order, (int)N_col, 8.0 * N_order * (double)N_col);
	}
	parallelRanges(N_order, 8, [&](uint32_t N_b, uint32_t N_e, int) {
		for (uint32_t r = N_b; r < N_e; r++) rankRowInto(Ra_rows[r], N_col, Xa_rank[r]);
	});
	fillPairs(N_order, X_matrix->getRowArray(), &X_counts, [&](uint32_t i, uint32_t j, int N_slot) {
		return PairValue{kendallRanked(Xa_rank[i], Xa_rank[j], Xa_work[N_slot]).R_value, N_col};
	});
}

// The lower median of the products over every selected variant; a missing
// genotype standardises to 0 and so contributes the product 0.
void cCorrAnalysis::_median() {
	std::vector<const float*>        Ra_rows = _valueRows();
	const uint32_t                   N_col   = X_values.N_column;
	std::vector<std::vector<double>> Ra_work(parallelSlots(), std::vector<double>(2 * (size_t)N_col + 1));
	fillPairs(N_order, X_matrix->getRowArray(), &X_counts, [&](uint32_t i, uint32_t j, int N_slot) {
		return medianProductPair(Ra_rows[i], Ra_rows[j], N_col, Ra_work[N_slot].data());
	});
	_logPairsDone();
}
