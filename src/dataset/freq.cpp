// Allele frequencies of every variant, the flip that makes allele 2 the
// founders' minor allele, the --freq reports and the frequency filters.
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frame/common.h"
#include "frame/exporter.h"
#include "dataset/dataset.h"
#include "frame/option.h"
#include "utils/chromosome.h"
#include "dataset/genorows.h"
#include "frame/timer.h"
#include "frame/worker.h"

namespace {

// Per-variant sums of one job's range: copies of allele 2 and genotyped
// samples, among the founders and among all samples.
struct FreqSums {
	std::vector<uint32_t> Na_founderSum, Na_allSum, Na_founderCnt, Na_allCnt;
	explicit FreqSums(size_t N_len) : Na_founderSum(N_len), Na_allSum(N_len), Na_founderCnt(N_len), Na_allCnt(N_len) {}
};

// The rows that the sums count, founders apart from the others.
struct CountedRows {
	std::vector<uint32_t> Na_founder, Na_other;
};

CountedRows _countedRows(const cIO* X_io, const SampleFates& X_fates) {
	CountedRows X_rows;
	for (uint32_t s = 0; s < X_io->N_sample; s++)
		if (X_fates.counted(s))
			(X_io->Na_isFounder && X_io->Na_isFounder[s] ? X_rows.Na_founder : X_rows.Na_other).push_back(s);
	return X_rows;
}

// The sums from the genotype counts of the founders' and the other samples'
// rows, counted a tile of columns at a time over whole rows.  A dataset
// without missing genotypes takes every counted row as genotyped.
void _sumRange(const cIO* X_io, const CountedRows& X_rows, int32_t N_first, int32_t N_end, FreqSums& X_sum) {
	size_t           N_len = (size_t)(N_end - N_first);
	GenoColumnCounts X_f(N_len), X_o(N_len);
	countGenoColumns(X_io->Na_data, X_rows.Na_founder.data(), X_rows.Na_founder.size(), N_first, N_end, X_f);
	countGenoColumns(X_io->Na_data, X_rows.Na_other.data(), X_rows.Na_other.size(), N_first, N_end, X_o);
	bool     B_full     = X_io->B_fullGeno;
	uint32_t N_founders = (uint32_t)X_rows.Na_founder.size();
	uint32_t N_rows     = N_founders + (uint32_t)X_rows.Na_other.size();
	for (size_t i = 0; i < N_len; i++) {
		X_sum.Na_founderSum[i] = X_f.Na_one[i] + 2 * X_f.Na_two[i];
		X_sum.Na_allSum[i]     = X_sum.Na_founderSum[i] + X_o.Na_one[i] + 2 * X_o.Na_two[i];
		X_sum.Na_founderCnt[i] = B_full ? N_founders : N_founders - X_f.Na_miss[i];
		X_sum.Na_allCnt[i]     = B_full ? N_rows : N_rows - X_f.Na_miss[i] - X_o.Na_miss[i];
	}
}

// Flips the genotypes of the variants Na_flip, row by row (each row's cells
// in increasing order rather than one whole column at a time).
void _flipColumns(cIO* X_io, const std::vector<uint32_t>& Na_flip) {
	if (Na_flip.empty()) return;
	for (uint32_t s = 0; s < X_io->N_sample; s++) {
		int8_t* Na_row = X_io->Na_data[s];
		for (uint32_t v : Na_flip)
			if (Na_row[v] != -9) Na_row[v] = (int8_t)(2 - Na_row[v]);
	}
}

void _swapAlleles(cIO* X_io, uint32_t N_vrt) {
	VariantRecord& X_vrt = X_io->Xa_vrt[N_vrt];
	if (OPT.B_indel) std::swap(X_vrt.S_al1, X_vrt.S_al2);
	else std::swap(X_vrt.C_al1, X_vrt.C_al2);
}

void _storeRecord(cIO* X_io, uint32_t N_vrt, uint32_t N_founderSum, uint32_t N_founderCnt, uint32_t N_allSum,
                  uint32_t N_allCnt) {
	MafRecord& X_rec = X_io->Xa_maf[N_vrt];
	double R_founder = N_founderCnt ? (double)N_founderSum / (double)(2 * N_founderCnt) : 0.0;
	double R_all     = N_allCnt ? (double)N_allSum / (double)(2 * N_allCnt) : 0.0;
	X_rec.N_allele        = 2 * N_allCnt;
	X_rec.N_founderAllele = 2 * N_founderCnt;
	X_rec.B_flipped       = 0;
	if (R_founder > 0.5) { // exactly 0.5 stays as it is; the genotypes are flipped by the caller
		_swapAlleles(X_io, N_vrt);
		X_rec.B_flipped = 1;
		R_founder       = 1.0 - R_founder;
		R_all           = 1.0 - R_all;
		N_founderSum    = 2 * N_founderCnt - N_founderSum;
		N_allSum        = 2 * N_allCnt - N_allSum;
	}
	X_rec.R_founderMaf = R_founder;
	X_rec.R_allMaf     = R_all;
	X_rec.N_mac        = N_allSum;
	X_rec.N_founderMac = N_founderSum;
}

// Frequency records and flips of the variants [N_first, N_end).  N_done
// counts the variants of the pieces already finished, for the progress line.
// The piece owns its variants' columns: other pieces write other bytes of the
// rows.
void _freqPiece(cIO* X_io, const CountedRows& X_rows, uint32_t N_first, uint32_t N_end,
                std::atomic<uint32_t>& N_done) {
	FreqSums X_sum((size_t)(N_end - N_first));
	_sumRange(X_io, X_rows, (int32_t)N_first, (int32_t)N_end, X_sum);
	std::vector<uint32_t> Na_flip;
	for (uint32_t v = N_first; v < N_end; v++) {
		size_t i = (size_t)(v - N_first);
		_storeRecord(X_io, v, X_sum.Na_founderSum[i], X_sum.Na_founderCnt[i], X_sum.Na_allSum[i], X_sum.Na_allCnt[i]);
		if (X_io->Xa_maf[v].B_flipped) Na_flip.push_back(v);
		if (v % 1000 == 0)
			logPrint(0, "mafCalc", "%d/%d variants processed...\r",
			         (int)(N_done.load(std::memory_order_relaxed) + i + 1), (int)X_io->N_variant);
	}
	_flipColumns(X_io, Na_flip);
	N_done.fetch_add(N_end - N_first, std::memory_order_relaxed);
}

} // namespace

MafRecord* cIO::getMAFbuffer() {
	if (B_mafComputed || !Xa_maf) haltMsg("getMAFbuffer", "SYSERR: Unmatched calling condition!");
	return Xa_maf;
}

MafRecord* cIO::getMAF() {
	if (B_mafComputed) {
		if (!Xa_maf) haltMsg("getMAF", "SYSERR: MAF computed but the pointer is NULL!");
		return Xa_maf;
	}
	return _computeMAF(SampleFates());
}

MafRecord* cIO::_computeMAF(const SampleFates& X_fates) {
	B_mafComputed = 0;
	delete[] Xa_maf;
	Xa_maf = new MafRecord[N_variant ? N_variant : 1]();
	if (!N_variant) {
		LOGWARN("getMAF", "No MAF recalculation performed due to the lack of variants\n");
		B_mafComputed = 1;
		return Xa_maf;
	}
	logPrint(1, "getMAF", "MAF recalculation start...\n");
	cTimer X_timer;
	getMAFbuffer();
	if (Na_data) {
		std::atomic<uint32_t> N_done{0};
		const CountedRows     X_rows = _countedRows(this, X_fates);
		parallelRanges(N_variant, poolGrain(N_variant), [&](uint32_t N_first, uint32_t N_end, int) {
			_freqPiece(this, X_rows, N_first, N_end, N_done);
		});
	} else if (!OPT.isAssigned("dosage"))
		haltMsg("mafCalc", "SYSERR: Input is not dosage but genotype data is missing!");
	// The closing line keeps the words and tag it has always had in the logs.
	logPrint(1, "forAllVariant_equal", "%d/%d variants processed\n", (int)N_variant, (int)N_variant);
	uint32_t N_flip = 0, N_noMinor = 0;
	for (uint32_t v = 0; v < N_variant; v++) {
		N_flip += Xa_maf[v].B_flipped;
		N_noMinor += Xa_maf[v].R_founderMaf == 0.0;
	}
	if (N_flip) LOGNOTE("getMAF", "[%d] variants were flipped due to flipped MAF\n", (int)N_flip);
	if (OPT.isAssigned("dosage")) {
		logPrint(1, "getMAF", "MAF calculation will not performed due to it is dosage data\n");
		N_noMinor = 0;
	}
	logPrint(1, "getMAF", "[%s] MAF recalculation end, %d variants having no minor allele found\n",
	         X_timer.getReadable(), (int)N_noMinor);
	B_mafComputed = 1;
	return Xa_maf;
}

namespace {

// Dosage data has no calls to count: MAF and the counts are NA.  A variant
// without a genotyped sample among those its frequency takes (founders, or
// every sample with B_all) has no frequency: MAF is NA, the counts 0.
void _writeVariantRows(cIO* X_io, cExporter* X_out, bool B_all) {
	for (uint32_t v = 0; v < X_io->N_variant; v++) {
		const VariantRecord& X_vrt = X_io->Xa_vrt[v];
		MafRecord&           X_rec = X_io->Xa_maf[v];
		char                 S_buf1[2], S_buf2[2];
		if (B_all) X_rec.R_founderMaf = X_rec.R_allMaf; // later readers see the all-sample frequency
		X_out->fmt("%s\t%s\t%s\t%s", getChrStr(X_vrt.N_chr), exportText(X_vrt.S_name),
		           alleleText(X_vrt.C_al1, X_vrt.S_al1, S_buf1), alleleText(X_vrt.C_al2, X_vrt.S_al2, S_buf2));
		if (!X_io->Na_data) {
			X_out->put("\tNA\tNA\tNA\tNA\n");
			continue;
		}
		if (B_all ? X_rec.N_allele : X_rec.N_founderAllele) X_out->fmt("\t%g", X_rec.R_founderMaf);
		else X_out->put("\tNA");
		X_out->fmt("\t%d\t%d\t%d\n", (int)X_rec.N_mac, (int)X_rec.N_founderMac, (int)(X_rec.N_allele / 2));
	}
}

std::unique_ptr<cExporter> _openSampleReport() {
	LOGOUTPUT("_freq", "Sample allele info is exported to [%s.sample.maf]\n", OPT.S_out);
	std::unique_ptr<cExporter> X_out(createExporter("sample.maf"));
	X_out->put("FID\tIID\tN_AA\tN_Aa\tN_aa\tN_miss\n");
	return X_out;
}

// Counted after the flip, so N_aa counts the founders' minor allele.  The
// samples the run keeps, with their calls as it leaves them; dosage data has
// no calls to count (NA).
void _writeSampleRows(cIO* X_io, cExporter* X_out, const SampleFates& X_fates) {
	for (uint32_t s = 0; s < X_io->N_sample; s++) {
		if (X_fates.removed(s)) continue;
		const SampleRecord* Xp = X_io->Xa_sample[s];
		X_out->fmt("%s\t%s", Xp->S_FID.c_str(), Xp->S_IID.c_str());
		if (!X_io->Na_data) {
			X_out->put("\tNA\tNA\tNA\tNA\n");
			continue;
		}
		bool    B_calls   = X_fates.counted(s);
		int32_t Na_cnt[4] = {0, 0, 0, 0};
		for (uint32_t v = 0; v < X_io->N_variant; v++) {
			int8_t N_geno = B_calls ? X_io->Na_data[s][v] : -9;
			Na_cnt[N_geno >= 0 && N_geno <= 2 ? N_geno : 3]++;
		}
		X_out->fmt("\t%d\t%d\t%d\t%d\n", Na_cnt[0], Na_cnt[1], Na_cnt[2], Na_cnt[3]);
	}
}

// Flags with N_reason every unflagged variant inside (B_inside) or outside
// the range; returns the count flagged.
template <class F>
uint32_t _flagVariants(cIO* X_io, const RangeValue& X_range, bool B_inside, uint8_t N_reason, F X_value) {
	uint32_t N_flag = 0;
	for (uint32_t v = 0; v < X_io->N_variant; v++) {
		if (X_io->Na_vrtFilter[v] || isInRange(X_range, X_value(v)) != B_inside) continue;
		X_io->Na_vrtFilter[v] = N_reason;
		N_flag++;
	}
	return N_flag;
}

// Missing calls of every variant among the rows the run keeps: a row whose
// calls the run sets missing misses them all.
std::vector<uint32_t> _keptMissing(const cIO* X_io, const SampleFates& X_fates) {
	std::vector<uint32_t> Na_miss(X_io->N_variant, 0);
	for (uint32_t s = 0; s < X_io->N_sample; s++) {
		if (X_fates.removed(s)) continue;
		bool B_calls = X_fates.counted(s);
		for (uint32_t v = 0; v < X_io->N_variant; v++)
			if (!B_calls || (X_io->Na_data ? X_io->Na_data[s][v] == -9
			                               : X_io->Ra_dosage && X_io->Ra_dosage[s][v] == -9.0f))
				Na_miss[v]++;
	}
	return Na_miss;
}

bool _rateFilterAssigned() { return OPT.isAssigned("filgvar") || OPT.isAssigned("incgvar"); }

uint32_t _applyFreqFilters(cIO* X_io, bool B_blue, const SampleFates& X_fates) {
	const MafRecord* Xa = X_io->Xa_maf;
	auto R_maf  = [Xa](uint32_t v) { return Xa[v].R_founderMaf; };
	auto R_mac  = [Xa](uint32_t v) { return (double)Xa[v].N_mac; };
	// Without a removed or emptied row the variants' own counts hold.
	std::vector<uint32_t> Na_miss;
	if (!X_fates.everyRowKept() && _rateFilterAssigned()) Na_miss = _keptMissing(X_io, X_fates);
	double N_rows = X_fates.everyRowKept() ? (double)X_io->N_sample : (double)X_fates.N_kept;
	auto   R_rate = [&](uint32_t v) {
		uint32_t N_miss = Na_miss.empty() ? X_io->Xa_vrt[v].N_missGeno : Na_miss[v];
		return 1.0 - (double)N_miss / N_rows;
	};
	uint32_t N_flag = 0;
	if (!B_blue && OPT.isAssigned("filfreq")) N_flag += _flagVariants(X_io, OPT.X_filfreq, true, 16, R_maf);
	else if (!B_blue && OPT.isAssigned("incfreq")) N_flag += _flagVariants(X_io, OPT.X_incfreq, false, 16, R_maf);
	if (OPT.isAssigned("filmac")) N_flag += _flagVariants(X_io, OPT.X_filmac, true, 14, R_mac);
	else if (OPT.isAssigned("incmac")) N_flag += _flagVariants(X_io, OPT.X_incmac, false, 14, R_mac);
	if (OPT.isAssigned("filgvar")) N_flag += _flagVariants(X_io, OPT.X_filgvar, true, 15, R_rate);
	else if (OPT.isAssigned("incgvar")) N_flag += _flagVariants(X_io, OPT.X_incgvar, false, 15, R_rate);
	return N_flag;
}

bool _anyFreqFilter() {
	for (const char* S_opt : {"filfreq", "filmac", "incfreq", "incmac", "filgvar", "incgvar"})
		if (OPT.isAssigned(S_opt)) return true;
	return false;
}

} // namespace

void cIO::_freq(const SampleFates& X_fates) {
	bool B_filter = _anyFreqFilter();
	if (!B_filter && !OPT.isAssigned("freq")) return;
	std::string S_mode = OPT.isAssigned("freq") && OPT.S_freq ? OPT.S_freq : "";
	if (S_mode.empty()) {
		if (!B_filter) return;
		S_mode = "all";
	}
	bool B_all = S_mode == "all", B_blue = S_mode == "blue";
	if (!B_all && !B_blue && S_mode != "founder")
		haltMsg("_freq", "Invalid option parameter [%s] for --freq", S_mode.c_str());
	std::unique_ptr<cExporter> X_out(createExporter(B_all ? "all.maf" : "founders.maf"));
	if (B_all) LOGOUTPUT("_freq", "Variant MAF using all samples is exported to [%s.all.maf]\n", OPT.S_out);
	else LOGOUTPUT("_freq", "Variant MAF using founder samples is exported to [%s.founders.maf]\n", OPT.S_out);
	std::unique_ptr<cExporter> X_sample;
	if (B_all) X_sample = _openSampleReport();
	X_out->put("CHR\tVARIANT\tMAJOR\tMINOR\tMAF\tMAC\tFMAC\tNIND\n");
	// Records computed earlier over every row do not describe fewer.
	if (X_fates.everyRowKept()) getMAF();
	else _computeMAF(X_fates);
	if (!B_all) _checkFounderCount();
	_writeVariantRows(this, X_out.get(), B_all);
	if (B_all) _writeSampleRows(this, X_sample.get(), X_fates);
	X_sample.reset();
	X_out.reset();
	uint32_t N_flag = _applyFreqFilters(this, B_blue, X_fates);
	N_vrtRemove += N_flag;
	logPrint(1, "_freq", "[%d/%d] variants will be removed from dataset\n", (int)N_flag, (int)N_variant);
}

void cIO::_checkFounderCount() {
	uint32_t N_count = 0;
	for (uint32_t s = 0; s < N_sample; s++) N_count += Na_isFounder && Na_isFounder[s] ? 1 : 0;
	if (N_count != N_founder)
		haltMsg("_freq", "SYSERR: # of founders from founder indicator[%d] unmatch! Expected [%d]", (int)N_count,
		        (int)N_founder);
}
