// The frame of the whole-dataset writers.
#include "io/dataset_writer.h"

#include <strings.h>
#include <cmath>
#include <cstring>

#include "dataset/dataset.h"
#include "frame/common.h"
#include "frame/option.h"
#include "io/export.h"
#include "utils/chromosome.h"

namespace {
// One copy serves every writer. cDatasetWriter keeps a reference to it, not a copy, so a later
// setDatasetWriterSettings also changes what an existing writer sees through X_set.
DatasetWriterSettings X_writerSettings;
}

void setDatasetWriterSettings(const DatasetWriterSettings& X_settings) { X_writerSettings = X_settings; }
const DatasetWriterSettings& datasetWriterSettings() { return X_writerSettings; }

// --- Phenotype text ----------------------------------------------------------------------

CaseControlTexts getOutCaCt(const DatasetWriterSettings& X_set) {
	// The case text comes first in each pair. The 0/1 coding counts only here, so the texts of
	// --outcact override it.
	if (!X_set.B_outCaCt) return X_set.B_zeroOneCoding ? CaseControlTexts{"1", "0"} : CaseControlTexts{"2", "1"};
	const std::string& S = X_set.S_outCaCt;
	size_t             N_comma = S.find(',');
	// Asks for exactly one comma, text on both sides of it and no whitespace, which would break
	// the space-separated columns. "A,U" passes with the comma at 1; "A," fails because 1 + 1 is
	// not below its size of 2.
	bool B_ok = N_comma != std::string::npos && N_comma > 0 && N_comma + 1 < S.size() &&
	            S.find(',', N_comma + 1) == std::string::npos && S.find_first_of(" \t\r\n") == std::string::npos;
	if (!B_ok)
		haltMsg("getOutCaCt", "Parameter of --outcact must be two strings divided by comma without whitespace!");
	return CaseControlTexts{S.substr(0, N_comma), S.substr(N_comma + 1)};
}

// The texts are worked out once here, so a malformed --outcact halts when the object is built and
// not at the first sample.
cPhenotypeText::cPhenotypeText(const cIO* X_io, const DatasetWriterSettings& X_set)
	: X_io(X_io), X_texts(getOutCaCt(X_set)), S_missing(X_set.B_missingPheno ? X_set.S_missingPheno : "-9") {}

std::string cPhenotypeText::valueText(double R_value, bool B_continuous) const {
	// The missing test must come first: a missing value would otherwise be printed as a number, or
	// fall through to the control text, which takes every value other than 1.
	if (isMissingValue(R_value)) return S_missing;
	if (B_continuous) return strFormat("%g", R_value);
	return R_value == 1.0 ? X_texts.S_case : X_texts.S_control;
}

std::string cPhenotypeText::text(uint32_t N_pheno, uint32_t N_at) const {
	// The tests run from the array of phenotypes down to the single column, so nothing is indexed
	// before it is known to exist. N_at is not checked; the caller must keep it within the column.
	if (!X_io->N_pheno || !X_io->Ra_pheno || N_pheno >= X_io->N_pheno || !X_io->Ra_pheno[N_pheno]) return "-9";
	// Without the array of kinds, the phenotype is taken as dichotomous.
	bool B_cont = X_io->Ba_contPheno && X_io->Ba_contPheno[N_pheno];
	return valueText(X_io->Ra_pheno[N_pheno][N_at], B_cont);
}

// Unlike cPhenotypeText::valueText, this ignores the settings: --outcact, the 0/1 coding and the
// chosen missing text have no effect on SAMPLE files.
std::string sampleFileValue(double R_value, bool B_continuous) {
	if (isMissingValue(R_value)) return "NA";
	if (B_continuous) return strFormat("%g", R_value);
	return R_value == 1.0 ? "1" : "0";
}

// --- Genotypes -----------------------------------------------------------------------

int dosageCall(float R_dosage) {
	// Missing has to be caught before the range test, which would call -9 invalid.
	if (R_dosage == -9.0f) return -9;
	// Written as a negated range so that NaN, which fails both comparisons, also ends up invalid.
	if (!(R_dosage >= 0.0f && R_dosage <= 2.0f)) return DOSAGE_INVALID;
	// The bounds belong to the upper class: 0.49 gives 0, 0.5 gives 1 and 1.5 gives 2.
	return R_dosage < 0.5f ? 0 : R_dosage < 1.5f ? 1 : 2;
}

// Dosages are used when the settings ask for them or when they are the only matrix present. With
// both matrices and no dosage setting, the genotypes win. A dataset without variants or samples
// may lack the genotype matrix, since no cell of it would be read.
cGenotypeSource::cGenotypeSource(const cIO* X_io, const DatasetWriterSettings& X_set, const char* S_func)
	: X_io(X_io), B_dosage(X_set.B_dosage || (!X_io->Na_data && X_io->Ra_dosage)), S_func(S_func) {
	// A dataset without the matrix it is read from would be read past its end.
	if (B_dosage ? !X_io->Ra_dosage : !X_io->Na_data && X_io->N_variant && X_io->N_sample)
		haltMsg(S_func, "SYSERR : The dataset holds no %s to export", B_dosage ? "dosages" : "genotypes");
}

// Stored genotypes are returned unchecked, so callers must handle a code other than 0, 1, 2 and
// -9. An invalid dosage never reaches them, as it halts here.
int cGenotypeSource::call(uint32_t N_row, uint32_t N_vrt) const {
	if (!B_dosage) return X_io->Na_data[N_row][N_vrt];
	float R_d = X_io->Ra_dosage[N_row][N_vrt];
	int   N_g = dosageCall(R_d);
	if (N_g == DOSAGE_INVALID) {
		const char* S_iid = "";
		// The row is matched to N_idx, not to the position in Xa_sample. The sample name stays
		// empty in the message if no record has that index.
		for (const SampleRecord* Xp : X_io->Xa_sample)
			if (Xp->N_idx == (int32_t)N_row) S_iid = Xp->S_IID.c_str();
		haltMsg(S_func, "Dosage [%s] of sample [%s] have invalid value [%g]",
		        exportText(X_io->Xa_vrt[N_vrt].S_name), S_iid, (double)R_d);
	}
	return N_g;
}

namespace {
std::string _allele(char C_al) { return C_al ? std::string(1, C_al) : std::string("0"); }
std::string _allele(const char* S_al) { return S_al && *S_al ? std::string(S_al) : std::string("0"); }
} // namespace

// With A as allele 1 and G as allele 2, code 1 gives "A" and "G", or "G" and "A" when B_a2First is
// set. On an unknown code the function returns false and leaves both texts as they were, so the
// caller must test the result before using them.
bool genotypeAlleles(const VariantRecord& X_vrt, int N_geno, bool B_a2First, bool B_indel, std::string& S_first,
                     std::string& S_second) {
	std::string S_a1 = B_indel ? _allele(X_vrt.S_al1) : _allele(X_vrt.C_al1);
	std::string S_a2 = B_indel ? _allele(X_vrt.S_al2) : _allele(X_vrt.C_al2);
	switch (N_geno) {
	case 0: S_first = S_second = S_a1; return true;
	case 2: S_first = S_second = S_a2; return true;
	case 1:
		S_first  = B_a2First ? S_a2 : S_a1;
		S_second = B_a2First ? S_a1 : S_a2;
		return true;
	case -9: S_first = S_second = "0"; return true;
	default: return false;
	}
}

void haltInvalidGenotype(const char* S_func, const VariantRecord& X_vrt, const SampleRecord* Xp_samp, int N_geno) {
	halt(S_func, SYST_INVL_SNPDATA, exportText(X_vrt.S_name), Xp_samp->S_FID, Xp_samp->S_IID, N_geno);
}

// --- Variant lines ----------------------------------------------------------------------

int32_t plinkChrCode(int32_t N_chr) { return N_chr >= 1 ? N_chr : 0; }
const char* plinkChrName(int32_t N_chr) { return N_chr >= 1 ? getChrStr(N_chr) : "0"; }
// Catches NaN and both infinities, which "%g" would otherwise write as words into a numeric
// column.
double      writtenDistance(double R_gdist) { return std::isfinite(R_gdist) ? R_gdist : 0.0; }

std::string bimLine(const VariantRecord& X_vrt, bool B_strings) {
	// A variant rs1 on chromosome 1 at distance 0 and position 100, with A as allele 1 and G as
	// allele 2, gives "1 rs1 0 100 G A".
	std::string S_head = strFormat("%d %s %g %u ", (int)plinkChrCode(X_vrt.N_chr), exportText(X_vrt.S_name),
	                               writtenDistance(X_vrt.R_gdist), X_vrt.N_pos);
	// Column 5 is allele 2, whose copies the codes count, even when allele 1 is absent.
	std::string S_a1 = B_strings ? _allele(X_vrt.S_al1) : _allele(X_vrt.C_al1);
	std::string S_a2 = B_strings ? _allele(X_vrt.S_al2) : _allele(X_vrt.C_al2);
	return S_head + S_a2 + " " + S_a1 + "\n";
}

// Codes must be 0 to 3: nothing is masked, so BED_INVALID would spill over the other items of its
// byte. Callers have to catch it first.
void packBedBlock(const uint8_t* Na_code, size_t N_item, uint8_t* Na_out) {
	size_t N_full = N_item / 4;
	for (size_t b = 0; b < N_full; b++) {
		const uint8_t* N = Na_code + 4 * b;
		// Codes 3, 2, 0, 1 give 3 + 8 + 0 + 64 = 75.
		Na_out[b]        = (uint8_t)(N[0] | (N[1] << 2) | (N[2] << 4) | (N[3] << 6));
	}
	// Handles the last one to three items. With 5 items, item 4 goes to the lowest bits of byte 1.
	// When the count divides by four, no further byte is touched, so the output needs no spare
	// room.
	if (N_item % 4) {
		uint8_t N_last = 0;
		for (size_t i = 4 * N_full; i < N_item; i++) N_last |= (uint8_t)(Na_code[i] << (2 * (i % 4)));
		Na_out[N_full] = N_last;
	}
}

// --- File slots ---------------------------------------------------------------------------

namespace {
// Whether the dataset's chromosome selection lets variants of slot N_slot in
// (slot m: the unplaced ones, which --chr and --autoonly leave out).
bool _slotSelected(const cIO* X_io, uint32_t N_slot, uint32_t N_max) {
	// The bound is tested before Ba_chrSel is read, so a slot past the end of that array counts as
	// not selected.
	if (N_slot < N_max) return N_slot < (uint32_t)N_CHR_SLOTS && X_io->Ba_chrSel[N_slot];
	return !OPT.isAssigned("chr") && !OPT.B_autoonly;
}
} // namespace

cWriterSlots::cWriterSlots(const cIO* X_io, const std::vector<WriterFileKind>& Xa_kind, bool B_split,
                           bool B_everySelected)
	: Xa_kind(Xa_kind), B_split(B_split) {
	const uint32_t N_max = (uint32_t)OPT.N_maxChr;
	Na_open.assign(N_max + 1, 0);
	Xa_file.resize(Xa_kind.size());
	for (auto& Xa : Xa_file) Xa.resize(N_max + 1);
	// Without the split these zeros stay, which sends every variant to slot 0, the only one
	// opened.
	Na_slotOf.assign(X_io->Xa_vrt.size(), 0);
	if (!B_split) {
		Na_open[0] = 1;
	} else {
		std::vector<uint32_t> Na_count(N_max + 1);
		countVariantByChr(X_io, Na_count.data());
		// A slot is opened from its count, while variants are sent to slots by Na_slotOf below.
		// Both must number the slots alike, or fileOf would dereference the null pointer of a
		// closed slot.
		for (uint32_t s = 0; s <= N_max; s++)
			Na_open[s] = Na_count[s] != 0 || (B_everySelected && _slotSelected(X_io, s, N_max));
		for (size_t v = 0; v < X_io->Xa_vrt.size(); v++) {
			int32_t N_chr = X_io->Xa_vrt[v].N_chr;
			// Chromosome 1 goes to slot 0. Codes below 1 and codes above N_max share the last
			// slot, so no variant is left without one.
			Na_slotOf[v]  = N_chr >= 1 && (uint32_t)N_chr <= N_max ? (uint32_t)N_chr - 1 : N_max;
		}
	}
	for (uint32_t s = 0; s <= N_max; s++) {
		if (!Na_open[s]) continue;
		for (size_t k = 0; k < Xa_kind.size(); k++) {
			// The slot number is one less than the chromosome code, hence the + 1: slot 0 of kind
			// "ped" becomes "chr1.ped".
			std::string S_ext = !B_split    ? std::string(Xa_kind[k].S_ext)
			                    : s < N_max ? strFormat("chr%s.%s", getChrStr((int32_t)s + 1), Xa_kind[k].S_ext)
			                                : strFormat("chrUn.%s", Xa_kind[k].S_ext);
			int N_gzMode = B_split && Xa_kind[k].B_gzipWhenSplit ? 1 : 255;
			Xa_file[k][s].reset(createExporter(S_ext.c_str(), false, Xa_kind[k].B_binary, N_gzMode));
		}
	}
}

cWriterSlots::~cWriterSlots() = default;

void cWriterSlots::putAll(size_t N_kind, const std::string& S_text) {
	// Closed slots hold null pointers, so they must be skipped. The text is passed on as a C
	// string and ends at its first zero byte; binary content needs writeAll, which is given a
	// size.
	for (uint32_t s = 0; s < Na_open.size(); s++)
		if (Na_open[s]) Xa_file[N_kind][s]->put(S_text.c_str());
}

void cWriterSlots::writeAll(size_t N_kind, const void* Vp_data, size_t N_size) {
	for (uint32_t s = 0; s < Na_open.size(); s++)
		if (Na_open[s]) Xa_file[N_kind][s]->write(Vp_data, N_size);
}

void cWriterSlots::logOutput(const char* S_func, const char* S_suffix) const {
	std::string S_line = "Final dataset is exported with";
	// Under the split, one pattern with "chr***." stands for all the files of a kind, opened or
	// not.
	for (const WriterFileKind& X_kind : Xa_kind)
		S_line += strFormat(" [%s.%s%s]", writerPrefix(), B_split ? "chr***." : "", X_kind.S_ext);
	LOGOUTPUT(S_func, "%s%s\n", S_line.c_str(), S_suffix);
}

std::vector<uint32_t> cWriterSlots::variantsOf(uint32_t N_slot) const {
	std::vector<uint32_t> Na;
	// Each call scans all the variants and returns them in ascending order. Without the split,
	// slot 0 returns the whole dataset.
	for (uint32_t v = 0; v < Na_slotOf.size(); v++)
		if (Na_slotOf[v] == N_slot) Na.push_back(v);
	return Na;
}

// --- Shared pieces ------------------------------------------------------------------------

void warnPhenoOnly(const char* S_func, const DatasetWriterSettings& X_set) {
	if (X_set.B_phenoOnly) LOGWARN(S_func, "BED file does not support --outphenoonly, will be ignored\n");
}

namespace {
bool _startWriter(cIO* X_io, const char* S_func, const DatasetWriterSettings& X_set,
                  void (*F_prepare)(cIO*, const DatasetWriterSettings&)) {
	warnPhenoOnly(S_func, X_set);
	// F_prepare receives the dataset as non-const and may change it, so it has to run before the
	// phenotype text, the genotype source and the slots look at it.
	if (F_prepare) F_prepare(X_io, X_set);
	// The result is there only to initialise B_started, which lets this step run in the middle of
	// the constructor's member list.
	return true;
}
} // namespace

// Members are built in the order the class declares them, not the order of this list. X_slots must
// stay last there, because it creates the files, and a bad --outcact or an absent matrix has to
// halt before that. The split needs both the setting and the writer's consent.
cDatasetWriter::cDatasetWriter(cIO* X_io, const char* S_func, const std::vector<WriterFileKind>& Xa_kind,
                               const DatasetWriterStart& X_start)
	: S_func(S_func), X_set(datasetWriterSettings()),
	  B_started(_startWriter(X_io, S_func, X_set, X_start.F_prepare)), X_pheno(X_io, X_set),
	  X_geno(X_io, X_set, S_func),
	  X_slots(X_io, Xa_kind, X_set.B_split && X_start.B_splitAllowed, X_start.B_everySelected) {
	X_slots.logOutput(S_func);
}

std::string pedigreeColumns(const SampleRecord* Xp_samp) {
	return strFormat("%s %s %s %s %d", Xp_samp->S_FID.c_str(), Xp_samp->S_IID.c_str(),
	                 Xp_samp->Xp_father ? Xp_samp->Xp_father->S_IID.c_str() : "0",
	                 Xp_samp->Xp_mother ? Xp_samp->Xp_mother->S_IID.c_str() : "0", (int)Xp_samp->N_sex);
}

const char* writerPrefix() { return outputSettings().S_prefix.c_str(); }

// --- Requests that would overwrite each other ------------------------------------------

namespace {

// A file a writer makes: its extension and the form of its content; two
// writers may share a file only when they write it in the same form.
struct WriterFile {
	const char* S_ext;
	// Compared as text to decide whether two files are alike, so writers that share a file must
	// give the same wording here.
	const char* S_form;
};
struct WriterRequest {
	const char*             S_what;
	bool                    B_on;
	std::vector<WriterFile> Xa_file;
};

std::vector<WriterRequest> _writerRequests(const DatasetWriterSettings& X) {
	// The FAM lines of BED, LGEN and VCF are the same pedigree columns and
	// first-phenotype text; the MAP lines of PED and LGEN are the same.
	const WriterFile X_fam{"fam", "fam"}, X_map{"map", "plink map"};
	// Each row must name every file its writer opens, since a clash can be found only between
	// listed files. BCF has the form "vcf" but its own extension, so it can run beside VCF, with
	// which it shares the FAM lines.
	return {{"PED", X.B_ped, {{"ped", "plink ped"}, X_map}},
	        {"BED", X.B_bed, {{"bed", "bed"}, X_fam, {"bim", "bim"}}},
	        {"RAW additive", X.Ba_raw[0], {{"raw", "raw additive"}}},
	        {"RAW dominant", X.Ba_raw[1], {{"raw", "raw dominant"}}},
	        {"RAW recessive", X.Ba_raw[2], {{"raw", "raw recessive"}}},
	        {"RAW MDR", X.Ba_raw[3], {{"raw", "raw MDR"}}},
	        {"TPED", X.B_tped, {{"tped", "tped"}, {"tfam", "tfam"}}},
	        {"LGEN", X.B_lgen, {{"lgen", "lgen"}, X_map, X_fam}},
	        {"VCF", X.B_vcf, {{"vcf", "vcf"}, X_fam}},
	        {"BCF", X.B_bcf, {{"bcf", "vcf"}, X_fam}},
	        {"GEN", X.B_gen, {{"gen", "gen"}, {"sample", "gen sample"}}},
	        {"BGEN", X.B_bgen, {{"bgen", "bgen"}, {"sample", "bgen sample"}}},
	        {"Beagle", X.B_beagle, {{"bgl", "bgl"}, {"markers", "markers"}}},
	        {"Merlin", X.B_merlin, {{"ped", "merlin ped"}, {"map", "merlin map"}, {"dat", "dat"}}}};
}

} // namespace

void checkWriterRequests(const DatasetWriterSettings& X_set) {
	const std::vector<WriterRequest> Xa_req = _writerRequests(X_set);
	for (size_t a = 0; a < Xa_req.size(); a++) {
		if (!Xa_req[a].B_on) continue;
		// Starting at a + 1 tests each pair once and never a writer against itself.
		for (size_t b = a + 1; b < Xa_req.size(); b++) {
			if (!Xa_req[b].B_on) continue;
			// PED and Merlin clash on "ped", where "plink ped" meets "merlin ped". BED and VCF
			// pass, because their common "fam" has the same form in both.
			for (const WriterFile& X_fa : Xa_req[a].Xa_file)
				for (const WriterFile& X_fb : Xa_req[b].Xa_file)
					if (!strcmp(X_fa.S_ext, X_fb.S_ext) && strcmp(X_fa.S_form, X_fb.S_form))
						haltMsg("tsInitData",
						        "The %s export and the %s export would both write [%s.%s%s]: request one of them per run",
						        Xa_req[a].S_what, Xa_req[b].S_what, writerPrefix(), X_set.B_split ? "chr***." : "",
						        X_fa.S_ext);
		}
	}
}

void checkVariantRecords(const cIO* X_io, const char* S_func) {
	// The same variant number indexes Xa_vrt and the matrix columns, and the slot table is sized
	// by Xa_vrt. With unequal counts, a loop over one would run past the end of the other or miss
	// variants.
	if (X_io->Xa_vrt.size() != X_io->N_variant) haltMsg(S_func, "SYSERR : Variant info array size != # variants");
}
