// Lists and matrices of the final dataset.
#include "io/export.h"

#include <memory>
#include <string>

#include "frame/common.h"
#include "frame/exporter.h"
#include "dataset/dataset.h"
#include "frame/option.h"
#include "frame/result.h"

namespace {

// Turns the in-memory dataset into text tables: lists of variants and samples, matrices of
// phenotypes and covariates, and value tables that callers supply. A writer opens its output, puts
// the header and then one row per record; the output is held by a local object, so it is released
// on return. What differs is how a value finds its sample: the lists go through the sample's own
// N_idx, the matrices use the position in Xa_sample, and the masked tables use the running number
// of written samples. An array in one order must not be handed to a writer that expects another.
// The chromosome counter at the end fills an array and writes no file.
typedef std::unique_ptr<cExporter> cOut;

// Used here only for the file names in log messages; the exporter itself is given just the
// extension.
const char* _prefix() { return OPT.S_out ? OPT.S_out : "res"; }

cOut _open(const char* S_ext) { return cOut(createExporter(S_ext, false, false, 255)); }

// The first phenotype array, or null when the dataset has none.
const double* _firstPheno(const cIO* X_io) { return X_io->N_pheno && X_io->Ra_pheno ? X_io->Ra_pheno[0] : nullptr; }

// The entry of a sample in the phenotype arrays; a record pointing outside
// them would make the writer read foreign memory, so it stops instead.
uint32_t _valueIndex(const cIO* X_io, const SampleRecord* Xp_samp, const char* S_func) {
	// With 100 samples the indices 0 to 99 pass, while -1 and 100 stop the run.
	if (Xp_samp->N_idx < 0 || (uint32_t)Xp_samp->N_idx >= X_io->N_sample)
		haltMsg(S_func, "SYSERR : Sample [%s:%s] has invalid index [%d] in a dataset of [%u] samples",
		        Xp_samp->S_FID.c_str(), Xp_samp->S_IID.c_str(), (int)Xp_samp->N_idx, X_io->N_sample);
	return (uint32_t)Xp_samp->N_idx;
}

// Gives the parent's IID without its FID. "0" is the PLINK code for an unknown parent.
const char* _parentId(const SampleRecord* Xp_parent) { return Xp_parent ? Xp_parent->S_IID.c_str() : "0"; }

// An allele as written in the variant list; "<NA>" when it is absent (a
// variant whose BIM line names no allele has neither, and a zero character
// would put a NUL byte into the text).
std::string _alleleText(char C_allele) { return C_allele ? std::string(1, C_allele) : std::string("<NA>"); }
// The type of the allele field picks the overload. Only a null pointer becomes "<NA>"; an empty
// string stays empty.
std::string _alleleText(const char* S_allele) { return S_allele ? std::string(S_allele) : std::string("<NA>"); }

// One linked parent is enough to make a sample a non-founder.
bool _isFounder(const SampleRecord* Xp_samp) { return !Xp_samp->Xp_father && !Xp_samp->Xp_mother; }

// The warnings of the sample and founder lists, which export only the first phenotype.
void _warnPhenotypeColumn(const cIO* X_io, const char* S_func, const char* S_list) {
	// At most one of the two warnings is logged, since this one needs two or more phenotypes and
	// the next fewer than two. The name list may be empty even then, hence the check before its
	// first entry is read.
	if (X_io->N_pheno >= 2)
		LOGWARN(S_func, "Multiple phenotypes assigned, only the first phenotype [%s] is exported in %s list\n",
		        X_io->Xa_phenoInfo.empty() ? "" : X_io->Xa_phenoInfo[0].S_name.c_str(), S_list);
	if (!_firstPheno(X_io) && X_io->N_pheno < 2)
		LOGWARN(S_func, "No phenotype assigned, phenotype column will be miss in exported in %s list\n", S_list);
}

// FID, IID and column j of every row of Ra_row, for the sample at position j.
void _exportValueMatrix(cIO* X_io, cExporter& X_out, uint32_t N_row, double* const* Ra_row,
                        const std::vector<std::string>& Sa_name) {
	X_out.put("FID\tIID");
	// The header takes its columns from Sa_name but the rows take theirs from N_row, so the caller
	// must keep the two counts equal.
	for (const std::string& S_name : Sa_name) X_out.fmt("\t%s", S_name.c_str());
	X_out.put("\n");
	for (uint32_t j = 0; j < X_io->Xa_sample.size(); j++) {
		const SampleRecord* Xp_samp = X_io->Xa_sample[j];
		X_out.fmt("%s\t%s", Xp_samp->S_FID.c_str(), Xp_samp->S_IID.c_str());
		// The arrays are indexed by variable first and sample second, so writing one sample's row
		// reads across all of them. With N_row 0 Ra_row is not touched and may be null.
		for (uint32_t r = 0; r < N_row; r++) X_out.fmt("\t%s", sampleValueText(Ra_row[r][j]).c_str());
		X_out.put("\n");
	}
}

std::vector<std::string> _phenoNames(const cIO* X_io) {
	// Names are matched to phenotypes by position. Surplus names are ignored, but with too few the
	// loop below would read past the end.
	if (X_io->Xa_phenoInfo.size() < X_io->N_pheno)
		haltMsg("exportPhenotypes", "SYSERR : [%u] phenotypes but [%zu] phenotype names", X_io->N_pheno,
		        X_io->Xa_phenoInfo.size());
	std::vector<std::string> Sa_name;
	for (uint32_t p = 0; p < X_io->N_pheno; p++) Sa_name.push_back(X_io->Xa_phenoInfo[p].S_name);
	return Sa_name;
}

std::vector<std::string> _covNames(const cIO* X_io) {
	std::vector<std::string> Sa_name = X_io->getCovNames();
	return Sa_name;
}

// Calls F_row(sample, k) for the k-th sample that the mask lets through.
template <class F>
void _forWrittenSamples(const cIO* X_io, const uint8_t* Ba_mask, int8_t N_maskValue, F F_row) {
	uint32_t N_written = 0;
	for (uint32_t i = 0; i < X_io->Xa_sample.size(); i++) {
		// The byte is compared as a signed value, so 255 in the mask matches an N_maskValue of -1.
		if (Ba_mask && (int8_t)Ba_mask[i] == N_maskValue) continue;
		// The number advances only for written samples. With mask {0, 1, 0} and N_maskValue 1,
		// samples 0 and 2 get k = 0 and k = 1.
		F_row(X_io->Xa_sample[i], N_written++);
	}
}

} // namespace

// --- Lists ---------------------------------------------------------------------------

void exportListVariant(cIO* X_io) {
	cOut X_out = _open("variant.lst");
	X_out->put("NAME\tMAJOR\tMINOR\n");
	LOGOUTPUT("exportListVariant", "List of variants in the final dataset is exported to [%s.variant.lst]\n", _prefix());
	for (const VariantRecord& X_vrt : X_io->Xa_vrt) {
		std::string S_al1, S_al2;
		// The option decides which pair of allele fields is read: strings with it, single
		// characters without it.
		if (OPT.B_indel) {
			S_al1 = _alleleText(X_vrt.S_al1);
			S_al2 = _alleleText(X_vrt.S_al2);
		} else {
			S_al1 = _alleleText(X_vrt.C_al1);
			S_al2 = _alleleText(X_vrt.C_al2);
		}
		X_out->fmt("%s\t%s\t%s\n", exportText(X_vrt.S_name), S_al1.c_str(), S_al2.c_str());
	}
}

void exportListSample(cIO* X_io) {
	const char* S_func = "exportListSample";
	cOut        X_out  = _open("sample.lst");
	LOGOUTPUT(S_func, "List of samples in the final dataset is exported to [%s.sample.lst]\n", _prefix());
	_warnPhenotypeColumn(X_io, S_func, "sample");
	const double* Ra_pheno = _firstPheno(X_io);
	// The header and the rows test the same pointer, so the phenotype column is present in both or
	// in neither.
	X_out->put(Ra_pheno ? "FID\tIID\tPAT\tMAT\tSEX\tPHENOTYPE\n" : "FID\tIID\tPAT\tMAT\tSEX\n");
	// Tab-separated as the header, so that the list reads back with one separator.
	for (const SampleRecord* Xp_samp : X_io->Xa_sample) {
		X_out->fmt("%s\t%s\t%s\t%s\t%d", Xp_samp->S_FID.c_str(), Xp_samp->S_IID.c_str(), _parentId(Xp_samp->Xp_father),
		           _parentId(Xp_samp->Xp_mother), (int)Xp_samp->N_sex);
		// The value is found through the sample's own index, not its place in this loop, and the
		// index is checked before the array is read.
		if (Ra_pheno) X_out->fmt("\t%s", sampleValueText(Ra_pheno[_valueIndex(X_io, Xp_samp, S_func)]).c_str());
		X_out->put("\n");
	}
}

void exportListFounder(cIO* X_io) {
	const char* S_func = "exportListFounder";
	cOut        X_out  = _open("founder.lst");
	LOGOUTPUT(S_func, "List of founders in the final dataset is exported to [%s.founder.lst]\n", _prefix());
	_warnPhenotypeColumn(X_io, S_func, "founder");
	const double* Ra_pheno = _firstPheno(X_io);
	X_out->put(Ra_pheno ? "FID\tIID\tSEX\tPHENOTYPE\n" : "FID\tIID\tSEX\n");
	for (const SampleRecord* Xp_samp : X_io->Xa_sample) {
		// Non-founders are skipped before their index is looked at, so a bad index in one of them
		// does not stop this list.
		if (!_isFounder(Xp_samp)) continue;
		X_out->fmt("%s\t%s\t%d", Xp_samp->S_FID.c_str(), Xp_samp->S_IID.c_str(), (int)Xp_samp->N_sex);
		if (Ra_pheno) X_out->fmt("\t%s", sampleValueText(Ra_pheno[_valueIndex(X_io, Xp_samp, S_func)]).c_str());
		X_out->put("\n");
	}
}

// --- Matrices ------------------------------------------------------------------------

void exportPhenotypes(cIO* X_io) {
	cOut X_out = _open("pheno.mat");
	LOGOUTPUT("exportPhenotypes", "Phenotypes with final dataset are exported to [%s.pheno.mat]\n", _prefix());
	// Without phenotype arrays the count drops to 0, which also bypasses the name check. The file
	// is still written, with FID and IID alone.
	uint32_t N_row = X_io->Ra_pheno ? X_io->N_pheno : 0;
	_exportValueMatrix(X_io, *X_out, N_row, X_io->Ra_pheno, N_row ? _phenoNames(X_io) : std::vector<std::string>());
}

void exportCovariates(cIO* X_io) {
	// Returning before the output is opened means that no covar.mat is created.
	if (!X_io->N_cov || !X_io->Ra_cov) {
		LOGWARN("exportCovariates", "No covariates found, --makecov have NO effect\n");
		return;
	}
	std::vector<std::string> Sa_name = _covNames(X_io);
	cOut                     X_out   = _open("covar.mat");
	LOGOUTPUT("exportCovariates", "Covariates with final dataset are exported to [%s.covar.mat]\n", _prefix());
	_exportValueMatrix(X_io, *X_out, X_io->N_cov, X_io->Ra_cov, Sa_name);
}

// --- Per-sample value tables ----------------------------------------------------------------

void exportSampleMatrix(const char* S_ext, cIO* X_io, const uint8_t* Ba_mask, int8_t N_maskValue, uint32_t N_col,
                        const char* const* Sa_name, const double* const* Ra_value) {
	// An empty first line selects the plain form, so both forms share one layout.
	exportSampleMatrixAfter(std::string(), S_ext, X_io, Ba_mask, N_maskValue, N_col, Sa_name, Ra_value);
}

void exportSampleMatrixAfter(const std::string& S_first, const char* S_ext, cIO* X_io, const uint8_t* Ba_mask,
                             int8_t N_maskValue, uint32_t N_col, const char* const* Sa_name,
                             const double* const* Ra_value) {
	cOut X_out = _open(S_ext);
	// Without this test an empty S_first would put a blank line above the header.
	if (!S_first.empty()) X_out->fmt("%s\n", S_first.c_str());
	X_out->put("FID\tIID");
	for (uint32_t c = 0; c < N_col; c++) X_out->fmt("\t%s", exportText(Sa_name[c]));
	X_out->put("\n");
	// The callback captures by reference, which holds because it runs only during this call. It
	// must index the value arrays with k, as they have no entries for masked samples.
	_forWrittenSamples(X_io, Ba_mask, N_maskValue, [&](const SampleRecord* Xp_samp, uint32_t k) {
		X_out->fmt("%s\t%s", Xp_samp->S_FID.c_str(), Xp_samp->S_IID.c_str());
		// Every digit a double needs: the BLUP file is read back by --blup.
		for (uint32_t c = 0; c < N_col; c++) X_out->fmt("\t%.17g", Ra_value[c][k]);
		X_out->put("\n");
	});
}

void exportSampleMatrix(const char* S_ext, cIO* X_io, const uint8_t* Ba_mask, int8_t N_maskValue,
                        const std::vector<SampleColumn>& Xa_column) {
	cOut X_out = _open(S_ext);
	X_out->put("FID IID");
	for (const SampleColumn& X_col : Xa_column) X_out->fmt(" %s", exportText(X_col.S_name));
	X_out->put("\n");
	_forWrittenSamples(X_io, Ba_mask, N_maskValue, [&](const SampleRecord* Xp_samp, uint32_t k) {
		X_out->fmt("%s %s", Xp_samp->S_FID.c_str(), Xp_samp->S_IID.c_str());
		// "%g" keeps six significant digits, so 0.123456789 is written as 0.123457; a table that
		// must read back exactly needs the tab-separated form.
		for (const SampleColumn& X_col : Xa_column) X_out->fmt(" %g", X_col.Ra_value[k]);
		X_out->put("\n");
	});
}

void exportSampleMatrix(const char* S_ext, cIO* X_io, const uint8_t* Ba_mask, int8_t N_maskValue, uint32_t N_col,
                        const char* const* Sa_name, const double* const* Ra_value, const char* S_desc) {
	std::vector<std::string> Sa_header = {"FID", "IID"};
	for (uint32_t c = 0; c < N_col; c++) Sa_header.push_back(exportText(Sa_name[c]));
	// One type letter per column, in header order: three value columns give "ssrrr".
	std::string    S_types = "ss" + std::string(N_col, 'r');
	cTableExporter X_table(S_ext, Sa_header, S_types.c_str(), S_desc, false);
	_forWrittenSamples(X_io, Ba_mask, N_maskValue, [&](const SampleRecord* Xp_samp, uint32_t k) {
		// The first argument is the number of values that follow. A row is filled in pieces, and
		// next() ends it after N_col + 2 values.
		X_table.put(2, Xp_samp->S_FID, Xp_samp->S_IID);
		for (uint32_t c = 0; c < N_col; c++) X_table.put(1, Ra_value[c][k]);
		X_table.next();
	});
}

// --- Registry dump and variant counts ------------------------------------------------------

void exportSampleMap(cIO* X_io) {
	cOut X_out = _open("all.samp.lst");
	LOGOUTPUT("exportSampleMap", "Detailed status of imported samples is exported to [%s.all.samp.lst]\n", _prefix());
	X_out->put("FID\tIID\tMISSING\tORIIDX\tIDX\tSEX\tMISGENO\n");
	// Walks the registry instead of the final sample list, so removed samples appear too, and the
	// rows follow the container's order.
	for (const auto& X_pair : X_io->Xm_sample) {
		const SampleRecord& X_rec = X_pair.second;
		// A removed sample has no place in the final dataset, so its IDX is written as -1 whatever
		// N_idx holds.
		X_out->fmt("%s\t%s\t%d\t%d\t%d\t%d\t%d\n", X_rec.S_FID.c_str(), X_rec.S_IID.c_str(), (int)X_rec.B_removed,
		           (int)X_rec.N_line, X_rec.B_removed ? -1 : (int)X_rec.N_idx, (int)X_rec.N_sex,
		           (int)X_rec.N_missGeno);
	}
}

void countVariantByChr(const cIO* X_io, uint32_t* Na_count, const uint8_t* Ba_mask) {
	const int32_t N_max = OPT.N_maxChr;
	// The bound is inclusive, so the caller's array needs N_maxChr + 1 slots.
	for (int32_t c = 0; c <= N_max; c++) Na_count[c] = 0;
	for (size_t v = 0; v < X_io->Xa_vrt.size(); v++) {
		// Here a zero byte leaves the variant out, unlike the sample tables, where the caller
		// names the excluded value.
		if (Ba_mask && !Ba_mask[v]) continue;
		int32_t N_chr = X_io->Xa_vrt[v].N_chr;
		// With N_maxChr 26, code 1 goes to slot 0 and code 26 to slot 25, while 0 and 27 both go
		// to slot 26. The range test also keeps an odd code from indexing outside the array.
		Na_count[N_chr >= 1 && N_chr <= N_max ? N_chr - 1 : N_max]++;
	}
}
