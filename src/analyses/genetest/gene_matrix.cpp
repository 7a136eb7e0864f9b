/*
 * Turns the genotype codes of one gene into a sparse, sample-ordered cell list and computes the
 * gene-level sums from it. Data flows one way: the wanted columns are scanned out of the sample
 * rows, optionally cut to a subset of samples, then refilled into per-variant counts, imputed
 * values and sample offsets. Carrier and burden vectors, scores, twin comparison, covariance and
 * permuted scores all walk those offsets, so the fill has to come first. That walk relies on cells
 * ordered by sample and, for the twin lookup and the covariance triangles, by variant within a
 * sample.
 */
#include "analyses/genetest/gene_matrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "frame/common.h"

void GeneGenotypes::_noDenseRows() {
	haltMsg("GeneGenotypes", "SYSERR: The dense genotype rows of the gene were read but not filled");
}

namespace {

// Per variant, which of the values 0, 1, 2 and 2 q occur: a bit each.
const uint8_t B_SEEN_ONE = 1, B_SEEN_TWO = 2, B_SEEN_MISSING = 4;

void _startGene(GeneGenotypes& X, const double* Ra_maf, uint32_t N_variant, uint32_t N_sample) {
	X.N_variant = N_variant;
	X.N_sample  = N_sample;
	// Resized without zeroing: fillGeneGenotypes writes all n + 1 offsets itself, including those
	// of samples with no cells.
	X.Na_start.resize((size_t)N_sample + 1);
	X.Na_cellVariant.clear();
	X.Na_cellCode.clear();
	X.Ra_maf.assign(Ra_maf, Ra_maf + N_variant);
	X.Ra_impute.resize(N_variant);
	for (uint32_t v = 0; v < N_variant; v++) X.Ra_impute[v] = 2.0 * Ra_maf[v];
	X.Na_mac.assign(N_variant, 0);
	X.Na_missing.assign(N_variant, 0);
	X.Na_nonZero.assign(N_variant, 0);
	// Must start at 0, since the fill first uses these bytes to gather the seen bits.
	X.Ba_constant.assign(N_variant, 0);
}

// One cell of variant v at sample i, counted; which values the variant's row
// holds is gathered in Ba_seen.
void _addCell(GeneGenotypes& X, uint32_t v, int8_t N_code, uint32_t i, uint8_t* Ba_seen) {
	if (N_code == N_GENO_MISSING) {
		X.Na_missing[v]++;
		Ba_seen[v] |= B_SEEN_MISSING;
	} else if (N_code == 1 || N_code == 2) {
		X.Na_mac[v] += (uint32_t)N_code;
		Ba_seen[v] |= N_code == 1 ? B_SEEN_ONE : B_SEEN_TWO;
	} else {
		haltMsg("fillGeneGenotypes", "SYSERR: Invalid genotype code %d at variant %u, sample %u", (int)N_code, v, i);
	}
	// Missing genotypes count here too, so N_sample minus this is the number of cells that are
	// truly 0.
	X.Na_nonZero[v]++;
	X.Na_cellVariant.push_back(v);
	X.Na_cellCode.push_back(N_code);
}

// Whether one value is all the row holds: the distinct values among 0 (when
// some cell is 0), 1, 2 and 2 q (when some genotype is missing).
bool _constantRow(const GeneGenotypes& X, uint32_t v, uint8_t B_seen) {
	// Compares values rather than codes, as 2 q can coincide with a code. With q = 0.5 a row of 1s
	// and missing genotypes is constant at 1.0; with q = 0 a row of 0s and missing ones is
	// constant at 0.
	double Ra_value[4];
	int    N_value = 0;
	if (X.Na_nonZero[v] < X.N_sample) Ra_value[N_value++] = 0.0;
	if (B_seen & B_SEEN_ONE) Ra_value[N_value++] = 1.0;
	if (B_seen & B_SEEN_TWO) Ra_value[N_value++] = 2.0;
	if (B_seen & B_SEEN_MISSING) Ra_value[N_value++] = X.Ra_impute[v];
	for (int a = 1; a < N_value; a++)
		if (Ra_value[a] != Ra_value[0]) return false;
	return true;
}

// Whether each row is constant; Ba_constant held its seen values until here.
void _markConstantRows(GeneGenotypes& X) {
	// The seen bits are passed by value before the same byte is overwritten with the answer, so
	// this can run only once per fill.
	for (uint32_t v = 0; v < X.N_variant; v++) X.Ba_constant[v] = _constantRow(X, v, X.Ba_constant[v]);
}

void _fillDense(GeneGenotypes& X) {
	size_t n = X.N_sample;
	// Zeroing both arrays first supplies every cell that is not listed; the loop then writes just
	// the listed ones, at v * n + i.
	X.Na_code.assign((size_t)X.N_variant * n, 0);
	X.X_value.N_row = X.N_variant;
	X.X_value.N_col = X.N_sample;
	X.X_value.Ra_val.assign((size_t)X.N_variant * n, 0.0);
	for (uint32_t i = 0; i < X.N_sample; i++)
		for (size_t c = X.Na_start[i]; c < X.Na_start[i + 1]; c++) {
			size_t N_at            = X.Na_cellVariant[c] * n + i;
			X.Na_code[N_at]        = X.Na_cellCode[c];
			X.X_value.Ra_val[N_at] = X.cellValue(c);
		}
}

// Runs of adjacent columns: (first column, first index, length) triples.
void _columnRuns(const uint32_t* Na_column, uint32_t N_column, std::vector<uint32_t>& Na_run) {
	Na_run.clear();
	for (uint32_t j = 0; j < N_column;) {
		// Columns 3, 4, 5, 9 give the triples (3, 0, 3) and (9, 3, 1). The first index is the
		// position in Na_column, which is what the cells record.
		uint32_t N_len = 1;
		while (j + N_len < N_column && Na_column[j + N_len] == Na_column[j] + N_len) N_len++;
		Na_run.insert(Na_run.end(), {Na_column[j], j, N_len});
		j += N_len;
	}
}

void _addCode(GenotypeCells& X, uint32_t i, uint32_t j, int8_t N_code) {
	X.Na_cellSample.push_back(i);
	X.Na_cellColumn.push_back(j);
	X.Na_cellCode.push_back(N_code);
}

// The non-zero codes of sample i in one run of its row.
void _scanRun(const int8_t* Na_code, uint32_t i, uint32_t N_first, uint32_t N_len, GenotypeCells& X) {
	uint32_t t = 0;
	// One comparison dismisses eight zero codes, and memcpy allows a run to begin at an unaligned
	// address. A run of 11 takes one word for codes 0 to 7 and leaves 8 to 10 to the loop below,
	// so nothing past the run is read.
	for (; t + 8 <= N_len; t += 8) {
		uint64_t N_word;
		memcpy(&N_word, Na_code + t, 8);
		if (!N_word) continue;
		for (uint32_t u = t; u < t + 8; u++)
			if (Na_code[u]) _addCode(X, i, N_first + u, Na_code[u]);
	}
	for (; t < N_len; t++)
		if (Na_code[t]) _addCode(X, i, N_first + t, Na_code[t]);
}

// Samples whose rows are fetched ahead of the one being read.
const uint32_t N_PREFETCH_AHEAD = 8;

} // namespace

void gatherGenotypeCells(GenotypeCells& X, const int8_t* const* Na_data, const uint32_t* Na_rowOf, uint32_t N_sample,
                         const uint32_t* Na_column, uint32_t N_column) {
	X.N_column = N_column;
	X.N_sample = N_sample;
	X.Na_cellSample.clear();
	X.Na_cellColumn.clear();
	X.Na_cellCode.clear();
	_columnRuns(Na_column, N_column, X.Na_run);
	const size_t N_runValues = X.Na_run.size();
	for (uint32_t i = 0; i < N_sample; i++) {
		// A sample adds at most N_column cells, so checking before its scan keeps the total within
		// UINT32_MAX, and the uint32_t offsets in Na_start can hold it.
		if (X.Na_cellColumn.size() > UINT32_MAX - N_column)
			haltMsg("gatherGenotypeCells", "The gene of %u variants over %u samples has too many non-zero genotypes",
			        N_column, N_sample);
		// Without the N_column test an empty column list would be read at Na_column[0].
		if (i + N_PREFETCH_AHEAD < N_sample && N_column)
			__builtin_prefetch(Na_data[Na_rowOf[i + N_PREFETCH_AHEAD]] + Na_column[0]);
		const int8_t* Na_row = Na_data[Na_rowOf[i]];
		// Runs are taken in list order, so the recorded column indices ascend within the sample.
		for (size_t r = 0; r < N_runValues; r += 3)
			_scanRun(Na_row + X.Na_run[r], i, X.Na_run[r + 1], X.Na_run[r + 2], X);
	}
}

void keepCellSamples(const GenotypeCells& X_in, const int32_t* Na_rowOf, uint32_t N_sample, GenotypeCells& X_out) {
	X_out.N_column = X_in.N_column;
	X_out.N_sample = N_sample;
	// The columns stay the same, only samples are dropped, so the runs carry over unchanged.
	X_out.Na_run   = X_in.Na_run;
	X_out.Na_cellSample.clear();
	X_out.Na_cellColumn.clear();
	X_out.Na_cellCode.clear();
	// Cell order is preserved, hence the need for ascending rows: the fill's sample cursor moves
	// only forward. With Na_rowOf = {0, -1, 1}, sample 1 loses its cells and those of sample 2
	// become sample 1. X_out must be a different object from X_in, having just been cleared.
	for (size_t c = 0; c < X_in.Na_cellSample.size(); c++) {
		int32_t N_row = Na_rowOf[X_in.Na_cellSample[c]];
		if (N_row < 0) continue;
		X_out.Na_cellSample.push_back((uint32_t)N_row);
		X_out.Na_cellColumn.push_back(X_in.Na_cellColumn[c]);
		X_out.Na_cellCode.push_back(X_in.Na_cellCode[c]);
	}
}

void fillGeneGenotypes(GeneGenotypes& X, const GenotypeCells& X_cells, const uint32_t* Na_keep, const double* Ra_maf,
                       uint32_t N_variant, bool B_dense) {
	const uint32_t n = X_cells.N_sample;
	_startGene(X, Ra_maf, N_variant, n);
	// Inverts Na_keep: keeping columns {0, 2} of three gives {0, -1, 1}. Because Na_keep ascends,
	// variants also ascend within a sample, as the binary search in compareTwinCalls requires.
	X.Na_variantOf.assign(X_cells.N_column, -1);
	for (uint32_t v = 0; v < N_variant; v++) X.Na_variantOf[Na_keep[v]] = (int32_t)v;
	uint32_t i = 0; // the next sample whose cells begin
	for (size_t c = 0; c < X_cells.Na_cellSample.size(); c++) {
		int32_t v = X.Na_variantOf[X_cells.Na_cellColumn[c]];
		if (v < 0) continue;
		// Opens this sample and any cell-less ones before it at the current cell count. With n = 4
		// and one cell each in samples 1 and 3, the offsets become 0, 0, 1, 1, and the loop after
		// the cells closes with 2.
		uint32_t N_sample = X_cells.Na_cellSample[c];
		while (i <= N_sample) X.Na_start[i++] = (uint32_t)X.Na_cellVariant.size();
		_addCell(X, (uint32_t)v, X_cells.Na_cellCode[c], N_sample, X.Ba_constant.data());
	}
	while (i <= n) X.Na_start[i++] = (uint32_t)X.Na_cellVariant.size();
	// Has to wait for the last cell, since the test for a remaining 0 needs the final Na_nonZero.
	_markConstantRows(X);
	// When false, dense arrays from an earlier gene may still be there; the flag makes the
	// accessors halt instead of returning them.
	X.B_dense = B_dense;
	if (B_dense) _fillDense(X);
}

GeneGenotypes makeGeneGenotypes(const int8_t* Na_code, const double* Ra_maf, uint32_t N_variant, uint32_t N_sample) {
	// The codes sample by sample, as the dataset holds them.
	std::vector<int8_t>        Na_bySample((size_t)N_sample * N_variant);
	std::vector<const int8_t*> Na_row(N_sample);
	std::vector<uint32_t>      Na_rowOf(N_sample), Na_column(N_variant);
	// The identity list serves twice, as the columns to read and as the columns to keep, so
	// variant v is column v throughout.
	for (uint32_t v = 0; v < N_variant; v++) Na_column[v] = v;
	for (uint32_t i = 0; i < N_sample; i++) {
		Na_row[i]   = Na_bySample.data() + (size_t)i * N_variant;
		Na_rowOf[i] = i;
		for (uint32_t v = 0; v < N_variant; v++)
			Na_bySample[(size_t)i * N_variant + v] = Na_code[(size_t)v * N_sample + i];
	}
	GenotypeCells X_cells;
	gatherGenotypeCells(X_cells, Na_row.data(), Na_rowOf.data(), N_sample, Na_column.data(), N_variant);
	GeneGenotypes X;
	fillGeneGenotypes(X, X_cells, Na_column.data(), Ra_maf, N_variant, true);
	return X;
}

// --- per-sample vectors and scores --------------------------------------------------------

void fillCarrierVector(const GeneGenotypes& X, std::vector<double>& Ra_carrier) {
	// Missing genotypes are negative codes, so the test for a code above 0 leaves them out.
	Ra_carrier.assign(X.N_sample, 0.0);
	for (uint32_t i = 0; i < X.N_sample; i++)
		for (size_t c = X.Na_start[i]; c < X.Na_start[i + 1]; c++)
			if (X.Na_cellCode[c] > 0) Ra_carrier[i] = 1.0;
}

std::vector<double> carrierVector(const GeneGenotypes& X_gene) {
	std::vector<double> Ra_carrier;
	fillCarrierVector(X_gene, Ra_carrier);
	return Ra_carrier;
}

void fillBurdenVector(const GeneGenotypes& X, const double* Ra_weight, std::vector<double>& Ra_burden) {
	Ra_burden.assign(X.N_sample, 0.0);
	for (uint32_t i = 0; i < X.N_sample; i++)
		for (size_t c = X.Na_start[i]; c < X.Na_start[i + 1]; c++) {
			double R_g = X.cellValue(c);
			// A missing genotype with q = 0 has value 0; skipping it keeps an infinite weight from
			// turning the sum into NaN. Otherwise code 1 at weight 0.5 plus a missing one with q =
			// 0.01 at weight 2 gives 0.5 + 0.04 = 0.54.
			if (R_g != 0.0) Ra_burden[i] += R_g * Ra_weight[X.Na_cellVariant[c]];
		}
}

std::vector<double> burdenVector(const GeneGenotypes& X_gene, const double* Ra_weight) {
	std::vector<double> Ra_burden;
	fillBurdenVector(X_gene, Ra_weight, Ra_burden);
	return Ra_burden;
}

void variantScores(const GeneGenotypes& X, const double* Ra_r, double* Ra_S) {
	std::fill(Ra_S, Ra_S + X.N_variant, 0.0);
	for (uint32_t i = 0; i < X.N_sample; i++)
		for (size_t c = X.Na_start[i]; c < X.Na_start[i + 1]; c++) Ra_S[X.Na_cellVariant[c]] += X.cellValue(c) * Ra_r[i];
}

// --- identical twins ------------------------------------------------------------------------

TwinComparison compareTwinCalls(const GeneGenotypes& X, const TwinGroups& Xa_group) {
	TwinComparison        X_out;
	std::vector<uint32_t> Na_variant, Na_missing(X.N_variant);
	X_out.Na_compared.assign(X.N_variant, 0);
	for (uint32_t g = 0; g < Xa_group.size(); g++) {
		const std::vector<uint32_t>& Na_member = Xa_group[g];
		if (Na_member.size() < 2) continue;
		// The variants where some member has a non-zero code; elsewhere every
		// member is called 0.
		Na_variant.clear();
		std::fill(Na_missing.begin(), Na_missing.end(), 0);
		for (uint32_t i : Na_member)
			for (size_t c = X.Na_start[i]; c < X.Na_start[i + 1]; c++) {
				Na_variant.push_back(X.Na_cellVariant[c]);
				Na_missing[X.Na_cellVariant[c]] += X.Na_cellCode[c] == N_GENO_MISSING;
			}
		// Runs over all variants, because one without cells is a call of 0 in every member. Three
		// members with one missing leave 2 calls, which counts.
		for (uint32_t v = 0; v < X.N_variant; v++) X_out.Na_compared[v] += Na_member.size() - Na_missing[v] >= 2;
		// Several members may list the same variant; sorting and removing repeats reports it once
		// per group, in ascending order.
		std::sort(Na_variant.begin(), Na_variant.end());
		Na_variant.erase(std::unique(Na_variant.begin(), Na_variant.end()), Na_variant.end());
		for (uint32_t v : Na_variant) {
			bool   B_called = false, B_differ = false;
			int8_t N_first  = 0;
			for (uint32_t i : Na_member) {
				const uint32_t* Np_end = X.Na_cellVariant.data() + X.Na_start[i + 1];
				// Searches only this member's slice of cells; a variant not found there is a call
				// of 0.
				const uint32_t* Np     = std::lower_bound(X.Na_cellVariant.data() + X.Na_start[i], Np_end, v);
				int8_t N_code = Np != Np_end && *Np == v ? X.Na_cellCode[Np - X.Na_cellVariant.data()] : 0;
				if (N_code == N_GENO_MISSING) continue;
				// Comparing with the first call is enough, since calls that all equal it equal one
				// another. Codes 1, missing, 2 differ: the missing one is passed over and 2 is
				// held against 1.
				if (B_called && N_code != N_first) B_differ = true;
				if (!B_called) N_first = N_code;
				B_called = true;
			}
			if (B_differ) X_out.Xa_discordant.push_back({v, g});
		}
	}
	return X_out;
}

// --- covariance of the variant rows ------------------------------------------------------------

namespace {

// The integer sums of one sample's cells: observed pairs (upper triangle),
// missing-by-observed pairs, missing pairs (upper triangle).
void _addSampleProducts(const GeneGenotypes& X, uint32_t i, CovarianceScratch& S) {
	const uint32_t k = X.N_variant;
	S.Na_obsVariant.clear();
	S.Ra_obsCode.clear();
	S.Na_misVariant.clear();
	for (size_t c = X.Na_start[i]; c < X.Na_start[i + 1]; c++) {
		if (X.Na_cellCode[c] == N_GENO_MISSING) {
			S.Na_misVariant.push_back(X.Na_cellVariant[c]);
			continue;
		}
		S.Na_obsVariant.push_back(X.Na_cellVariant[c]);
		S.Ra_obsCode.push_back((double)X.Na_cellCode[c]);
	}
	const size_t N_obs = S.Na_obsVariant.size(), N_mis = S.Na_misVariant.size();
	// Variants ascend within the sample, so starting b at a touches only the upper triangle, which
	// is all that genotypeCovariance reads.
	for (size_t a = 0; a < N_obs; a++) {
		double* Ra_row = S.Ra_observed.data() + (size_t)S.Na_obsVariant[a] * k;
		double  R_g    = S.Ra_obsCode[a];
		for (size_t b = a; b < N_obs; b++) Ra_row[S.Na_obsVariant[b]] += R_g * S.Ra_obsCode[b];
	}
	// The mixed sums are not symmetric: the row is the missing variant and the column the observed
	// one, so the full square is used.
	for (size_t m = 0; m < N_mis; m++) {
		double* Ra_mixed = S.Ra_mixed.data() + (size_t)S.Na_misVariant[m] * k;
		for (size_t b = 0; b < N_obs; b++) Ra_mixed[S.Na_obsVariant[b]] += S.Ra_obsCode[b];
		double* Ra_both = S.Ra_bothMissing.data() + (size_t)S.Na_misVariant[m] * k;
		for (size_t m2 = m; m2 < N_mis; m2++) Ra_both[S.Na_misVariant[m2]] += 1.0;
	}
}

} // namespace

void genotypeCovariance(const GeneGenotypes& X, CovarianceScratch& S, RealMatrix& H) {
	const uint32_t k = X.N_variant;
	const double   n = (double)X.N_sample;
	S.Ra_observed.assign((size_t)k * k, 0.0);
	S.Ra_mixed.assign((size_t)k * k, 0.0);
	S.Ra_bothMissing.assign((size_t)k * k, 0.0);
	for (uint32_t i = 0; i < X.N_sample; i++)
		if (X.Na_start[i + 1] > X.Na_start[i]) _addSampleProducts(X, i, S);

	H.N_row = H.N_col = k;
	H.Ra_val.resize((size_t)k * k);
	const double* c = X.Ra_impute.data();
	for (uint32_t u = 0; u < k; u++) {
		double s_u = X.Na_mac[u] + c[u] * X.Na_missing[u];
		for (uint32_t v = u; v < k; v++) {
			double R_centred = 0.0;
			// Skipping constant rows yields an exact 0, where the subtraction below could leave a
			// rounding residue.
			if (!X.Ba_constant[u] && !X.Ba_constant[v]) {
				size_t uv = (size_t)u * k + v, vu = (size_t)v * k + u;
				double s_v = X.Na_mac[v] + c[v] * X.Na_missing[v];
				// The mixed term is read both ways round, [uv] for u missing and [vu] for v
				// missing. With n = 4, u = (1, missing, 0, 0), c_u = 0.5 and v = (0, 2, 0, 1): P =
				// 0.5 * 2 = 1, the sums are 1.5 and 3, and 1 - 4.5 / 4 = -0.125, which is divided
				// by 3.
				double P   = S.Ra_observed[uv] + c[u] * S.Ra_mixed[uv] + c[v] * S.Ra_mixed[vu] +
				           c[u] * c[v] * S.Ra_bothMissing[uv];
				R_centred = P - s_u * s_v / n;
			}
			H.at(u, v) = H.at(v, u) = R_centred / (n - 1.0);
		}
	}
}

void accumulatePermutedScores(const GeneGenotypes& X, const double* Ra_perm, uint32_t N_column, double R_mean,
                              std::vector<double>& Ra_score, std::vector<double>& Ra_sumSq) {
	Ra_score.assign((size_t)X.N_variant * N_column, 0.0);
	Ra_sumSq.assign(X.N_variant, 0.0);
	for (uint32_t i = 0; i < X.N_sample; i++) {
		const double* Ra_y = Ra_perm + (size_t)i * N_column;
		for (uint32_t c = X.Na_start[i]; c < X.Na_start[i + 1]; c++) {
			uint32_t v = X.Na_cellVariant[c];
			double   g = X.cellValue(c);
			double*  Ra_s = Ra_score.data() + (size_t)v * N_column;
			// One cell updates all columns of its variant at once, over two contiguous rows.
			// R_mean is subtracted only at listed cells, because a value of 0 contributes nothing
			// whatever the phenotype.
			for (uint32_t b = 0; b < N_column; b++) Ra_s[b] += g * (Ra_y[b] - R_mean);
			Ra_sumSq[v] += g * g;
		}
	}
}

GeneWeights geneWeightsOfUsableScale(const double* Ra_weight, uint32_t N_variant) {
	GeneWeights X;
	X.Ra_w.assign(N_variant, 1.0);
	if (!Ra_weight) return X;
	double R_max = 0.0;
	for (uint32_t v = 0; v < N_variant; v++) {
		X.Ra_w[v] = Ra_weight[v];
		R_max     = std::max(R_max, std::fabs(Ra_weight[v]));
	}
	const double R_edge = 18446744073709551616.0; // 2^64
	// Returns early with N_exp 0, so statOfGivenWeights then leaves a finite statistic unchanged.
	// The range test includes both ends.
	if (!(R_max > 0.0) || !std::isfinite(R_max) || (R_max >= 1.0 / R_edge && R_max <= R_edge)) return X;
	// ilogb gives the exponent of the largest size: for 3 * 2^100 it is 101, and that weight
	// becomes 1.5.
	X.N_exp = std::ilogb(R_max);
	for (double& R_w : X.Ra_w) R_w = std::ldexp(R_w, -X.N_exp);
	return X;
}

double statOfGivenWeights(double R_stat, int N_exp) {
	// The exponent is doubled because the statistic grows with the weights squared: 4 at N_exp 101
	// becomes 2^204, while 1 at N_exp 600 would be 2^1200, which overflows to infinity and is
	// returned as NaN.
	double R = std::ldexp(R_stat, 2 * N_exp);
	return std::isinf(R) ? std::numeric_limits<double>::quiet_NaN() : R;
}
