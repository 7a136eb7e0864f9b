// Writers of the whole final dataset (samples, pedigree columns, phenotypes
// and every genotype) in the layouts of other tools, and the frame they share:
// the per-chromosome file slots of the split form, the phenotype text, the
// allele text of a genotype, the reading of genotypes or dosages, and the
// BED block and BIM line encoders (also used by the per-gene BED export).
//
//   exportPED     "ped" + "map"                 exportTPED   "tped" + "tfam"
//   exportBED     "bed" + "fam" + "bim"         exportRAW    "raw" (four codings)
//   exportLGEN    "lgen" + "map" + "fam"        exportGEN    "gen" + "sample"
//   exportBGEN    "bgen" + "sample"             exportBeagle "bgl" + "markers"
//   exportMerlin  "ped" + "map" + "dat"
//
// Under the split setting each writer makes one file set per chromosome that
// holds a variant ("chr1.ped", ..., "chrUn.ped" for the unplaced ones).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frame/exporter.h"

class cIO;
struct VariantRecord;
struct SampleRecord;

// What the writers take from the options; start-up hands them in once.
// No option of the table sets the request switches: only tests and the
// dispatch turn them on.
struct DatasetWriterSettings {
	// Request switches, in the order the dataset build calls the writers.
	bool B_ped       = false;
	bool B_bed       = false;
	bool Ba_raw[4]   = {false, false, false, false}; // additive, dominant, recessive, MDR
	bool B_tped      = false;
	bool B_lgen      = false;
	bool B_gen       = false;
	bool B_bgen      = false;
	bool B_bgenZip   = false; // BGEN probabilities compressed
	bool B_beagle    = false;
	bool B_merlin    = false;
	bool B_geneSplit = false; // one BED set per gene

	bool B_split     = false; // one file set per chromosome
	bool B_phenoOnly = false; // RAW: only the phenotype before the genotypes
	bool B_rawNoHeader = false;
	bool B_zeroOneCoding = false; // case/control written 1/0 instead of 2/1
	bool B_out1234   = false;  // PED alleles A C G T written 1 2 3 4
	bool B_outCaCt   = false;  // S_outCaCt gives "case,control"
	std::string S_outCaCt;
	bool B_missingPheno = false; // --outmispheno assigned: S_missingPheno
	std::string S_missingPheno = "-9";
	bool B_indel  = false; // allele strings instead of characters
	bool B_dosage = false; // the dataset came from --dosage

	// VCF export (after LGEN): the VCF switch, and the BCF switch, which also
	// writes VCF text.
	bool        B_vcf = false;
	bool        B_bcf = false;
	std::string S_reference;        // FASTA file or comma-separated files; empty: no reference
	bool        B_annoGene = false; // annotation column in "anno.error.lst"
	std::string S_command;          // the run's command line, for the VCF header
};
void                         setDatasetWriterSettings(const DatasetWriterSettings& X_settings);
const DatasetWriterSettings& datasetWriterSettings();

// --- The writers -------------------------------------------------------------------

void exportPED(cIO* X_io);
void exportTPED(cIO* X_io);
void exportLGEN(cIO* X_io);
void exportBED(cIO* X_io, bool B_variantMajor);
// N_mode 0 additive, 1 dominant, 2 recessive, 3 MDR.
void exportRAW(cIO* X_io, int N_mode);
void exportGEN(cIO* X_io);
void exportBGEN(cIO* X_io, bool B_compressed);
void exportBeagle(cIO* X_io);
void exportMerlin(cIO* X_io);

// Refuses, before anything is written, requests of two writers that would
// write the same file with different contents (PED and Merlin, LGEN and
// Merlin, any two RAW codings, GEN and BGEN), naming both.  Writers whose
// shared files are written alike (the FAM of BED, LGEN and VCF; the MAP of
// PED and LGEN) may run together.
void checkWriterRequests(const DatasetWriterSettings& X_set);

// Code of a genetic-model text: "additive" 0, "dominant" 1, "recessive" 2,
// "multiplicative" 3 (letter case ignored); any other text halts.
int32_t _getModel(const char* S_model);

// --- The frame ---------------------------------------------------------------------

// Case and control texts of a dichotomous phenotype in the PLINK layouts:
// "2"/"1", "1"/"0" under the 0/1 coding, or the two texts of --outcact
// (halts unless it holds exactly two comma-separated texts).
struct CaseControlTexts {
	std::string S_case;
	std::string S_control;
};
CaseControlTexts getOutCaCt(const DatasetWriterSettings& X_set);

// The phenotype text of one value of phenotype N_pheno (the frame's rule):
// "-9" without that phenotype, the missing text for a missing value, "%g" for a
// continuous phenotype, else the case text for 1 and the control text.
class cPhenotypeText {
public:
	cPhenotypeText(const cIO* X_io, const DatasetWriterSettings& X_set);
	// The text of phenotype N_pheno at entry N_at of its array.
	std::string text(uint32_t N_pheno, uint32_t N_at) const;
	// The text of a value of a phenotype of the given kind (the rule without the dataset).
	std::string valueText(double R_value, bool B_continuous) const;

private:
	const cIO*       X_io;
	CaseControlTexts X_texts;
	std::string      S_missing;
};

// The SAMPLE-file text (GEN, BGEN) of phenotype N_pheno at entry N_at: a
// binary phenotype 1/0, a continuous one "%g", NA when missing.
std::string sampleFileValue(double R_value, bool B_continuous);

// Genotype of a dosage: -9 missing, 0 below 0.5, 1 below 1.5, 2 up to 2;
// DOSAGE_INVALID for a value below 0, above 2 or not a number.
const int DOSAGE_INVALID = -1;
int dosageCall(float R_dosage);

// Genotype codes of the final dataset's rows, from the genotype matrix or,
// for a dosage dataset, by the dosage rule (an invalid dosage halts in the
// name of S_func).
class cGenotypeSource {
public:
	cGenotypeSource(const cIO* X_io, const DatasetWriterSettings& X_set, const char* S_func);
	// The code (0, 1, 2, -9, or an invalid code as stored) of row N_row at variant N_vrt.
	int call(uint32_t N_row, uint32_t N_vrt) const;
	// True when the codes come from dosages (their heterozygote is written
	// allele 2 then allele 1 in every layout).
	bool fromDosage() const { return B_dosage; }

private:
	const cIO*  X_io;
	bool        B_dosage;
	const char* S_func;
};

// The two allele texts of a genotype code: allele 1 twice for 0, allele 2
// twice for 2, both for 1 (allele 2 first when B_a2First), "0" twice when
// missing; false for any other code.  Under B_indel the allele strings, else
// the characters; an absent allele is "0".
bool genotypeAlleles(const VariantRecord& X_vrt, int N_geno, bool B_a2First, bool B_indel, std::string& S_first,
                     std::string& S_second);
// Halts with the invalid-genotype error of the text writers.
[[noreturn]] void haltInvalidGenotype(const char* S_func, const VariantRecord& X_vrt, const SampleRecord* Xp_samp,
                                      int N_geno);

// The chromosome code of the PLINK layouts: 0 for an unplaced variant.
int32_t plinkChrCode(int32_t N_chr);
// The chromosome name of the text layouts: "0" for an unplaced variant.
const char* plinkChrName(int32_t N_chr);
// A genetic distance as written: 0 when it is not a finite number.
double writtenDistance(double R_gdist);

// The BIM line of a variant (with its line feed): chromosome code, name,
// genetic distance, position, allele 2 then allele 1 ("0" when absent).
// Allele strings when B_strings, else characters.
std::string bimLine(const VariantRecord& X_vrt, bool B_strings);

// The 2-bit BED code of a genotype: 0 as 3, 1 as 2, 2 as 0, missing as 1;
// BED_INVALID for any other code.
const uint8_t BED_INVALID = 0xFF;
inline uint8_t bedCode(int N_geno) {
	switch (N_geno) {
	case 0: return 3;
	case 1: return 2;
	case 2: return 0;
	case -9: return 1;
	default: return BED_INVALID;
	}
}
// Packs N codes (one per item, values 0..3) into ceil(N/4) bytes, the first
// item in the lowest bits; unused bits are 0.
void packBedBlock(const uint8_t* Na_code, size_t N_item, uint8_t* Na_out);

// File names of the writers: one file per kind in every slot.
struct WriterFileKind {
	const char* S_ext;
	bool        B_binary;
	bool        B_gzipWhenSplit = false; // the per-chromosome files always gzip-compressed
};

// The files of one writer: one array of m + 1 slots per file kind (m the
// species' largest chromosome code).  Without split, slot 0 holds every
// variant; with it, slot c-1 holds chromosome c and slot m the unplaced
// variants, and only slots that hold a variant are opened, or with
// B_everySelected also every slot that the chromosome selection allows.
class cWriterSlots {
public:
	cWriterSlots(const cIO* X_io, const std::vector<WriterFileKind>& Xa_kind, bool B_split,
	             bool B_everySelected = false);
	~cWriterSlots();
	cWriterSlots(const cWriterSlots&)            = delete;
	cWriterSlots& operator=(const cWriterSlots&) = delete;

	// The slot of variant N_vrt.
	uint32_t slotOf(uint32_t N_vrt) const { return Na_slotOf[N_vrt]; }
	uint32_t slotCount() const { return (uint32_t)Na_open.size(); }
	bool     isOpen(uint32_t N_slot) const { return Na_open[N_slot] != 0; }
	// The file of kind N_kind in slot N_slot (the slot must be open).
	cExporter& file(size_t N_kind, uint32_t N_slot) { return *Xa_file[N_kind][N_slot]; }
	// The file of kind N_kind that holds variant N_vrt.
	cExporter& fileOf(size_t N_kind, uint32_t N_vrt) { return file(N_kind, slotOf(N_vrt)); }
	// Writes the text to the file of kind N_kind of every open slot.
	void putAll(size_t N_kind, const std::string& S_text);
	void writeAll(size_t N_kind, const void* Vp_data, size_t N_size);
	// The OUTPUT line of the writer ("Final dataset is exported with [...]").
	void logOutput(const char* S_func, const char* S_suffix = "") const;
	// The variants of each open slot, in order.
	std::vector<uint32_t> variantsOf(uint32_t N_slot) const;

private:
	std::vector<WriterFileKind>                          Xa_kind;
	bool                                                 B_split;
	std::vector<uint8_t>                                 Na_open;
	std::vector<uint32_t>                                Na_slotOf;
	std::vector<std::vector<std::unique_ptr<cExporter>>> Xa_file;
};

// The warning of a writer that cannot honour the phenotype-only switch.
void warnPhenoOnly(const char* S_func, const DatasetWriterSettings& X_set);

// The start that every whole-dataset writer shares, done in this order: the
// settings taken, the phenotype-only warning, the writer's own checks and
// notes (F_prepare, when given), the phenotype text and the genotype source
// set up (either may halt before a file exists), the files opened and the
// OUTPUT line logged.
struct DatasetWriterStart {
	// The writer's own checks and notes before its files open.
	void (*F_prepare)(cIO* X_io, const DatasetWriterSettings& X_set) = nullptr;
	// One file set per chromosome under the split setting, unless false.
	bool B_splitAllowed = true;
	// Under the split, also a file set for every chromosome that the
	// dataset's chromosome selection allows.
	bool B_everySelected = false;
};
class cDatasetWriter {
public:
	cDatasetWriter(cIO* X_io, const char* S_func, const std::vector<WriterFileKind>& Xa_kind,
	               const DatasetWriterStart& X_start = DatasetWriterStart());
	cDatasetWriter(const cDatasetWriter&)            = delete;
	cDatasetWriter& operator=(const cDatasetWriter&) = delete;

	const char* const            S_func;
	const DatasetWriterSettings& X_set;

private:
	// Set once the warning and the writer's own checks are done; keeps them
	// before the members below in the order of construction.
	bool B_started;

public:
	cPhenotypeText  X_pheno;
	cGenotypeSource X_geno;
	cWriterSlots    X_slots;
};
// The pedigree columns of a sample: FID, IID, father, mother ("0" when none), sex.
std::string pedigreeColumns(const SampleRecord* Xp_samp);
// The output prefix for the log lines.
const char* writerPrefix();
// Halts when the variant records do not match the variant count.
void checkVariantRecords(const cIO* X_io, const char* S_func);
