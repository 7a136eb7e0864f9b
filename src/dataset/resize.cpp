// Resizing and reordering: drops every flagged sample and variant, reduces the
// samples at random, sorts samples and variants, nullifies the genotypes of
// chosen samples and rebuilds every per-sample and per-variant array so that
// positions, row numbers and variant columns agree again.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frame/common.h"
#include "dev/memmgr.h"
#include "frame/exporter.h"
#include "dataset/dataset.h"
#include "frame/option.h"
#include "dataset/genorows.h"
#include "dataset/sample_ids.h"
#include "utils/sort.h"
#include "frame/timer.h"

namespace {

const char* S_FUNC = "_resizeData";
const char* S_UNIT = "dataset/resize";

bool _assigned(const char* S_name) { return OPT.isAssigned(S_name); }

// The sample or variant removal counts: samples N0 -> N', variants V0 -> V'.
struct ResizeShape {
	uint32_t N_sample0, N_variant0, N_sampleKept, N_variantKept;
};

// Step 2: --sampresize flags samples at random until the target remains.
void _reduceSamples(cIO& X_io) {
	if (!_assigned("sampresize")) return;
	const uint32_t N0     = X_io.N_sample;
	uint32_t       N_kept = N0 - X_io.N_sampRemove;
	if (OPT.N_sampresize < 0) haltMsg(S_FUNC, "Invalid value [%d] for --sampresize", OPT.N_sampresize);
	uint32_t N_target = (uint32_t)OPT.N_sampresize;
	if (N_kept < N_target) {
		LOGWARN(S_FUNC, "Desired reduced sample size[%d] is larger than effective number of remained samples[%d]\n",
		        (int)N_target, (int)N_kept);
		N_target = N_kept;
	}
	for (uint32_t k = N_target; k < N_kept; k++) {
		uint32_t i;
		do i = (uint32_t)rand() % N0;
		while (X_io.Na_sampFilter[i]);
		X_io.Na_sampFilter[i] = 1;
		X_io.N_sampRemove++;
	}
	logPrint(1, S_FUNC, "Samples reduced from [%d] samples to [%d] samples\n", (int)N_kept, (int)N_target);
}

// Steps 5 and 6: comparison of text keys by the option's value and --natural.
cmpFunc _textOrder(const char* S_value) {
	bool B_asc = S_value && !strcmp(S_value, "asc");
	if (OPT.B_natural) return B_asc ? cmpNatSortAsc : cmpNatSortDesc;
	return B_asc ? cmpStrSortAsc : cmpStrSortDesc;
}

// Positions 0..N-1 sorted by their keys.
std::vector<uint32_t> _sortByText(const std::vector<std::string>& Sa_key, const char* S_value) {
	std::vector<StrSort> Xa_sort(Sa_key.size());
	for (size_t i = 0; i < Sa_key.size(); i++) Xa_sort[i] = StrSort{(int32_t)i, Sa_key[i].c_str()};
	if (!Xa_sort.empty()) stableSort(Xa_sort.data(), Xa_sort.size(), sizeof(StrSort), _textOrder(S_value));
	std::vector<uint32_t> Na_order;
	for (const StrSort& X : Xa_sort) Na_order.push_back((uint32_t)X.N_idx);
	return Na_order;
}

// Step 5: the sample order over all loaded samples, or empty for the loaded order.
std::vector<uint32_t> _sampleOrder(const cIO& X_io) {
	std::vector<std::string> Sa_key;
	if (_assigned("sortsample")) {
		logPrint(1, S_FUNC, "Samples are sorted by its family ID and individual ID\n");
		for (const SampleRecord* Xp : X_io.Xa_sample) Sa_key.push_back(Xp->S_FID + "~" + Xp->S_IID);
		return _sortByText(Sa_key, OPT.S_sortsample);
	}
	if (_assigned("sortiid")) {
		logPrint(1, S_FUNC, "Samples are sorted by its individual ID\n");
		for (const SampleRecord* Xp : X_io.Xa_sample) Sa_key.push_back(Xp->S_IID);
		return _sortByText(Sa_key, OPT.S_sortiid);
	}
	return {};
}

// Step 6, --sortpos: chromosomes 1 to the species' highest code in turn, then
// every other code; positions within a chromosome in the asked direction.
std::vector<uint32_t> _positionOrder(const cIO& X_io) {
	const int32_t                     N_max = OPT.N_maxChr;
	std::vector<std::vector<KeySort>> Xa_bucket(N_max + 1);
	for (size_t j = 0; j < X_io.Xa_vrt.size(); j++) {
		int32_t N_chr = X_io.Xa_vrt[j].N_chr;
		Xa_bucket[N_chr >= 1 && N_chr <= N_max ? N_chr : 0].push_back(KeySort{(int32_t)j, X_io.Xa_vrt[j].N_pos});
	}
	cmpFunc               H_cmp = OPT.S_sortpos && !strcmp(OPT.S_sortpos, "asc") ? cmpKeySortAsc : cmpKeySortDesc;
	std::vector<uint32_t> Na_order;
	for (int32_t c = 1; c <= N_max + 1; c++) {
		std::vector<KeySort>& Xa = Xa_bucket[c <= N_max ? c : 0];
		if (!Xa.empty()) stableSort(Xa.data(), Xa.size(), sizeof(KeySort), H_cmp);
		for (const KeySort& X : Xa) Na_order.push_back((uint32_t)X.N_idx);
	}
	return Na_order;
}

// Step 6: the variant order over all loaded variants, or empty for the loaded order.
std::vector<uint32_t> _variantOrder(const cIO& X_io) {
	if (_assigned("sortvariant")) {
		logPrint(1, S_FUNC, "Variants are sorted by its identifier\n");
		std::vector<std::string> Sa_key;
		for (const VariantRecord& X : X_io.Xa_vrt) Sa_key.push_back(X.S_name ? X.S_name : "");
		return _sortByText(Sa_key, OPT.S_sortvariant);
	}
	if (_assigned("sortpos")) {
		logPrint(1, S_FUNC, "Variants are sorted by its chromosome and position\n");
		return _positionOrder(X_io);
	}
	return {};
}

uint8_t _status(const std::map<std::string, uint8_t>& Xm_list, const std::string& S_key) {
	auto X_it = Xm_list.find(S_key);
	return X_it == Xm_list.end() ? 0 : X_it->second;
}

bool _isInline(const std::map<std::string, uint8_t>& Xm_list) { return _status(Xm_list, "__LIST__") == 127; }

// Step 8: --randnasamp enters randomly drawn samples in Xm_naSamp.
void _nullifyAtRandom(cIO& X_io) {
	if (!_assigned("randnasamp")) return;
	if (_assigned("nasamp")) halt(S_FUNC, CANT_EXCL_OPT, "--nasamp", "--randnasamp");
	const uint32_t N0      = (uint32_t)X_io.Xa_sample.size();
	const double   R_value = OPT.R_randnasamp;
	int            N_count = R_value < 1.0 ? (int)(R_value * N0 + 0.5) : (int)R_value;
	logPrint(1, S_FUNC, "[%d] samples randomly nullified\n", N_count);

	// Samples that an active removal list names are never drawn; when every
	// sample is named that way, no draw could ever settle.
	const bool            B_inline = _isInline(X_io.Xm_sampList);
	std::vector<uint8_t>  Ba_barred(N0, 0);
	uint32_t              N_free   = 0;
	for (uint32_t i = 0; i < N0; i++) {
		const SampleRecord& X_rec = *X_io.Xa_sample[i];
		Ba_barred[i]              = X_io.N_sampListMode == LISTMODE_REMOVE &&
		               (OPT.B_regex ? X_io.samplePatternsName(X_rec.S_FID, X_rec.S_IID)
		                            : _status(X_io.Xm_sampList, sampleListKey(X_rec.S_FID, X_rec.S_IID, B_inline,
		                                                                      X_io.B_sampListByIid)) != 0);
		N_free += !Ba_barred[i];
	}
	if (N_count > 0 && N_free == 0) {
		LOGWARN(S_FUNC, "No sample can be randomly nullified\n");
		return;
	}
	for (int k = 0; k < N_count; k++) {
		uint32_t i;
		do i = (uint32_t)rand() % N0;
		while (Ba_barred[i]);
		X_io.Xm_naSamp[sampleListKey(X_io.Xa_sample[i]->S_FID, X_io.Xa_sample[i]->S_IID, false, false)] = 1;
	}
}

// Step 10 for one sample: whether the nullifying list names it.
bool _isNullified(const cIO& X_io, const SampleRecord& X_rec, bool B_inline) {
	return (B_inline && _status(X_io.Xm_naSamp, X_rec.S_IID) != 0) ||
	       _status(X_io.Xm_naSamp, sampleListKey(X_rec.S_FID, X_rec.S_IID, false, X_io.B_naSampByIid)) != 0;
}

// A kept row of V' cells: the kept columns of the old row in their new order,
// or -9 throughout for a nullified sample.
template <class T>
T* _newRow(const T* Xa_old, const std::vector<uint32_t>& Na_col, bool B_null) {
	size_t N_bytes = sseBlockSize(Na_col.size() * sizeof(T));
	T*     Xa_new  = (T*)_sseAlloc(S_FUNC, N_bytes ? N_bytes : 16, S_UNIT, __LINE__);
	for (size_t k = 0; k < Na_col.size(); k++) Xa_new[k] = B_null ? (T)-9 : Xa_old[Na_col[k]];
	return Xa_new;
}

// Step 10: the genotype rows (and dosage rows, when the dataset holds them)
// in the new sample order; returns the new Xa_sample.
std::vector<SampleRecord*> _rebuildRows(cIO& X_io, const std::vector<uint32_t>& Na_visit,
                                        const std::vector<uint32_t>& Na_col) {
	const bool                 B_inline = _isInline(X_io.Xm_naSamp);
	const uint32_t             N_kept   = X_io.N_sample - X_io.N_sampRemove;
	float**                    Ra_dos   = X_io.Ra_dosage ? (float**)_rowArray(S_FUNC, N_kept, S_UNIT, __LINE__) : nullptr;
	std::vector<SampleRecord*> Xa_new;
	std::vector<uint32_t>      Na_src; // old genotype row of each kept sample
	std::vector<uint8_t>       Ba_null;
	for (uint32_t i : Na_visit) {
		SampleRecord* Xp = X_io.Xa_sample[i];
		if (X_io.Na_sampFilter[i]) {
			Xp->B_removed = 1;
			Xp->N_idx     = -1;
		} else {
			bool B_null = _isNullified(X_io, *Xp, B_inline);
			if (B_null) logVerbose(1, S_FUNC, "Sample [%s::%s] nullified\n", Xp->S_FID.c_str(), Xp->S_IID.c_str());
			Xp->N_idx = (int32_t)Xa_new.size();
			Na_src.push_back(i);
			Ba_null.push_back(B_null);
			if (Ra_dos) Ra_dos[Xa_new.size()] = _newRow(X_io.Ra_dosage[i], Na_col, B_null);
			Xa_new.push_back(Xp);
		}
		// The old rows go as soon as their copies exist.
		if (X_io.Ra_dosage) free(X_io.Ra_dosage[i]), X_io.Ra_dosage[i] = nullptr;
	}
	if (Xa_new.size() != N_kept)
		haltMsg(S_FUNC, "SYSERR: Na_data reconstruction have bug [Expected %d, retrieved %d]", (int)N_kept,
		        (int)Xa_new.size());
	// The genotype rows share one block: they are moved within it when the
	// sample order is kept, else copied to a new one.
	X_io.Na_data = selectGenoRows(X_io.Na_data, Na_src, Ba_null, Na_col);
	// Every old dosage row is already freed: only the row array remains.
	deallocMatrix(X_io.Ra_dosage, 0, true);
	X_io.Ra_dosage = Ra_dos;
	return Xa_new;
}

// Missing genotypes counted afresh over the final matrix: the dataset's total,
// each sample's count and full-genotype flag, and each variant's count.
void _recountMissing(cIO& X_io) {
	X_io.N_missGeno = 0;
	for (VariantRecord& X_vrt : X_io.Xa_vrt) X_vrt.N_missGeno = 0;
	for (uint32_t i = 0; i < X_io.Xa_sample.size(); i++) {
		SampleRecord* Xp     = X_io.Xa_sample[i];
		uint32_t      N_miss = 0;
		for (uint32_t j = 0; X_io.Na_data && j < X_io.Xa_vrt.size(); j++)
			if (X_io.Na_data[i][j] == -9) N_miss++, X_io.Xa_vrt[j].N_missGeno++;
		// A dosage dataset holds its values, -9 missing, in the float rows only.
		for (uint32_t j = 0; !X_io.Na_data && X_io.Ra_dosage && j < X_io.Xa_vrt.size(); j++)
			if (X_io.Ra_dosage[i][j] == -9.0f) N_miss++, X_io.Xa_vrt[j].N_missGeno++;
		Xp->N_missGeno       = N_miss;
		Xp->B_fullGenoSample = N_miss == 0 ? 1 : 0;
		X_io.N_missGeno += N_miss;
	}
	// A reader's "no missing value" flag no longer holds once samples were nullified.
	X_io.B_fullGeno = X_io.N_missGeno == 0 ? 1 : 0;
}

// Step 11: every loaded sample with its fate.
void _exportSampleFate(const cIO& X_io, const std::vector<SampleRecord*>& Xa_loaded) {
	std::unique_ptr<cExporter> X_out(createExporter("filter.sample.lst"));
	for (size_t i = 0; i < Xa_loaded.size(); i++)
		X_out->fmt("%s\t%s\t%s\n", Xa_loaded[i]->S_FID.c_str(), Xa_loaded[i]->S_IID.c_str(),
		           X_io.Na_sampFilter[i] ? "FILTERED" : "REMAINED");
}

// Steps 13 and 15: the kept columns of a row-pointer matrix of doubles, in the
// new sample order; the old matrix is released.
double** _rebuildValues(double** Ra_old, uint32_t N_row, const std::vector<uint32_t>& Na_visit,
                        const std::vector<uint8_t>& Na_filter, uint32_t N_kept, const char* S_bug) {
	double** Ra_new = _sseMatrix(N_row, N_kept);
	for (uint32_t r = 0; r < N_row; r++) {
		uint32_t N_put = 0;
		for (uint32_t i : Na_visit)
			if (!Na_filter[i] && N_put < N_kept) Ra_new[r][N_put++] = Ra_old[r][i];
		if (N_put != N_kept) haltMsg(S_FUNC, "%s", S_bug);
	}
	deallocMatrix(Ra_old, N_row, true);
	return Ra_new;
}

// Step 13: a phenotype is continuous when a kept value is neither missing nor
// the case or control code.
void _rederivePhenotypeKinds(cIO& X_io, uint32_t N_kept) {
	const double R_case = OPT.N_phenoCase, R_ctrl = OPT.N_phenoCtrl;
	for (uint32_t p = 0; p < X_io.N_pheno; p++) {
		X_io.Ba_contPheno[p] = 0;
		for (uint32_t i = 0; i < N_kept; i++) {
			double R_v = X_io.Ra_pheno[p][i];
			if (!(isMissingValue(R_v) || R_v == R_case || R_v == R_ctrl)) X_io.Ba_contPheno[p] = 1;
		}
	}
}

// Step 14: founder bytes of the kept samples in their new order.
void _rebuildFounders(cIO& X_io, const std::vector<uint32_t>& Na_visit, uint32_t N_kept) {
	uint8_t* Na_new = new uint8_t[N_kept ? N_kept : 1]();
	uint32_t N_put = 0, N_founder = 0;
	for (uint32_t i : Na_visit) {
		if (X_io.Na_sampFilter[i]) continue;
		Na_new[N_put] = X_io.Na_isFounder ? X_io.Na_isFounder[i] : 0;
		N_founder += Na_new[N_put++] != 0;
	}
	delete[] X_io.Na_isFounder;
	X_io.Na_isFounder = Na_new;
	X_io.N_founder    = N_founder;
}

// Step 16: the kept variant records in their new order; the others are released.
void _rebuildVariants(cIO& X_io, const std::vector<uint32_t>& Na_col, uint32_t N_kept) {
	std::vector<VariantRecord> Xa_new;
	Xa_new.reserve(Na_col.size());
	for (uint32_t j : Na_col) Xa_new.push_back(X_io.Xa_vrt[j]);
	for (size_t j = 0; j < X_io.Xa_vrt.size(); j++)
		if (X_io.Na_vrtFilter[j]) releaseVariantTexts(X_io.Xa_vrt[j]);
	if (Xa_new.size() != N_kept) haltMsg(S_FUNC, "SYSERR: Xa_vrt reconstruction have bug");
	X_io.Xa_vrt.swap(Xa_new);
}

// The loaded positions 0..N-1, or the given order.
std::vector<uint32_t> _orOrder(std::vector<uint32_t> Na_order, size_t N) {
	if (!Na_order.empty() || N == 0) return Na_order;
	Na_order.resize(N);
	for (size_t i = 0; i < N; i++) Na_order[i] = (uint32_t)i;
	return Na_order;
}

} // namespace

void cIO::_drawSamples() {
	_reduceSamples(*this);
	_nullifyAtRandom(*this);
}

SampleFates cIO::_sampleFates() const {
	SampleFates X_fates;
	const bool  B_inline = _isInline(Xm_naSamp);
	bool        B_every  = true;
	std::vector<uint8_t> Na_fate(N_sample, SAMPLE_KEPT);
	for (uint32_t i = 0; i < N_sample && i < Xa_sample.size(); i++) {
		if (Na_sampFilter[i]) Na_fate[i] = SAMPLE_REMOVED;
		else if (_isNullified(*this, *Xa_sample[i], B_inline)) Na_fate[i] = SAMPLE_NULLIFIED;
		else continue;
		B_every = false;
	}
	if (B_every) return X_fates;
	X_fates.Na_fate.swap(Na_fate);
	X_fates.N_kept = N_sample - N_sampRemove;
	return X_fates;
}

void cIO::_resizeData() {
	if (Na_sampFilter.size() != N_sample || Na_vrtFilter.size() != N_variant || Xa_sample.size() != N_sample ||
	    Xa_vrt.size() != N_variant)
		haltMsg(S_FUNC, "SYSERR : Dataset shape is inconsistent before the resize");
	const uint32_t N_kept = N_sample - N_sampRemove, V_kept = N_variant - N_vrtRemove;
	logPrint(1, S_FUNC, "Post-filtering step, %d variants and %d samples should be removed from analysis\n",
	         (int)N_vrtRemove, (int)N_sampRemove);
	cTimer X_timer;
	B_mafComputed = 0;

	if (_assigned("sortiid") && _assigned("sortsample")) halt(S_FUNC, CANT_EXCL_OPT, "--sortiid", "--sortsample");
	if (_assigned("sortpos") && _assigned("sortvariant")) halt(S_FUNC, CANT_EXCL_OPT, "--sortpos", "--sortvariant");
	const std::vector<uint32_t> Na_visit = _orOrder(_sampleOrder(*this), N_sample);
	std::vector<uint32_t>       Na_col;
	for (uint32_t j : _orOrder(_variantOrder(*this), N_variant))
		if (!Na_vrtFilter[j]) Na_col.push_back(j);
	if (Na_col.size() != V_kept) haltMsg(S_FUNC, "SYSERR: Na_data reconstruction have bug, # of variants unmatch");
	const std::vector<SampleRecord*> Xa_loaded = Xa_sample;

	Xa_sample = _rebuildRows(*this, Na_visit, Na_col);
	_exportSampleFate(*this, Xa_loaded);
	for (uint32_t i = 0; i < Xa_sample.size(); i++)
		if (Xa_sample[i]->N_idx != (int32_t)i)
			haltMsg(S_FUNC, "SYSERR: Sample [%s:%s] have invalid data index %d (Expected %d)", Xa_sample[i]->S_FID.c_str(),
			        Xa_sample[i]->S_IID.c_str(), Xa_sample[i]->N_idx, (int)i);
	logPrint(1, S_FUNC, "Data reconstructed, %s taken\n", X_timer.getReadable());

	X_timer.start();
	if (N_pheno) {
		Ra_pheno = _rebuildValues(Ra_pheno, N_pheno, Na_visit, Na_sampFilter, N_kept,
		                          "SYSERR: Ra_pheno reconstruction have bug");
		_rederivePhenotypeKinds(*this, N_kept);
	}
	logPrint(1, S_FUNC, "Phenotype reconstructed, %s taken\n", X_timer.getReadable());

	X_timer.start();
	_rebuildFounders(*this, Na_visit, N_kept);
	logPrint(1, S_FUNC, "Founder information reconstructed, %s taken\n", X_timer.getReadable());
	logPrint(1, S_FUNC, "Final number of founders is %d\n", (int)N_founder);

	if (N_cov) {
		X_timer.start();
		Ra_cov = _rebuildValues(Ra_cov, N_cov, Na_visit, Na_sampFilter, N_kept,
		                        "SYSERR: Ra_cov reconstruction have bug");
		// The GxE rows point into the covariate rows.
		for (uint32_t k = 0; Ra_gxeCov && k < N_gxeCov && k < Na_gxeCovIdx.size(); k++)
			Ra_gxeCov[k] = Ra_cov[Na_gxeCovIdx[k]];
		logPrint(1, S_FUNC, "Covariate reconstructed, %s taken\n", X_timer.getReadable());
	}

	_rebuildVariants(*this, Na_col, V_kept);
	N_sample  = N_kept;
	N_variant = V_kept;
	if (Xa_sample.size() != N_sample) haltMsg(S_FUNC, "SYSERR: Xa_sample reconstruction have bug");
	// Nullified and removed samples change the missing counts: the full-genotype
	// shortcuts must never meet a -9 they were not told about.
	_recountMissing(*this);
	logPrint(1, S_FUNC, "Post-filtering step complete, data have %d variants and %d samples\n", (int)V_kept,
	         (int)N_kept);
}
