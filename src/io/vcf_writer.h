// The VCF writer: the final dataset as VCF 4.1 text ("vcf") with a FAM file
// ("fam"), or one pair per chromosome under the split setting ("chr1.vcf",
// always gzip-compressed, "chr1.fam", ..., "chrUn.vcf" for the unplaced
// variants).  With a reference sequence the variants are first annotated
// against the base at their position: the allele that is the reference base
// becomes REF, and variants whose position or alleles do not fit the
// reference are listed in "anno.error.lst".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class cIO;
struct VariantRecord;

// --- Annotation --------------------------------------------------------------------
// One byte per variant: 0 not annotated; the reference base (an upper-case
// letter) when allele 1 is that base; the base with bit 7 set when allele 2
// is; the base with bit 6 cleared when neither is; ANNOT_OUTSIDE for a
// position outside the sequence.
const uint8_t ANNOT_OUTSIDE = 14; // its bit-6 form is "N"

enum eAnnotReason : uint8_t { ANNOT_FITS = 0, ANNOT_INVALID_POSITION = 1, ANNOT_REFALLELE_NOTEXIST = 2 };

// The annotation byte of a variant whose reference base is C_base (allele 2
// wins when both alleles are the base); *Np_reason tells whether it fits.
uint8_t annotateVariant(const VariantRecord& X_vrt, char C_base, bool B_indel, uint8_t* Np_reason);

struct VcfAnnotation {
	std::vector<uint8_t> Na_byte;   // one per variant of Xa_vrt
	std::vector<uint8_t> Na_reason; // eAnnotReason per variant
	uint32_t             N_error = 0;
};
// Annotates every variant against the FASTA reference S_ref (cSeqFa) and
// writes "anno.error.lst" when any variant does not fit.
VcfAnnotation annotateByReference(const cIO* X_io, const char* S_ref, bool B_indel, bool B_annoGene);

// --- Rows ----------------------------------------------------------------------------
// The fixed columns of a variant's row (CHROM to FORMAT, no line end) and
// the texts of genotypes 0, 1 and 2 ("/" form) by its annotation byte.
struct VcfRowForm {
	std::string S_head;
	const char* Sa_call[3];
};
VcfRowForm vcfRowForm(const VariantRecord& X_vrt, uint8_t N_annot, bool B_indel);

// --- Header --------------------------------------------------------------------------
// Stored meta lines of a dataset read from VCF: when the last "source=" line
// names another program, "source=TESSIR" is inserted after it and true is
// returned (the standard lines are then left out).
bool insertTessirSource(std::vector<std::string>& Sa_meta);
// The meta lines ("##" lines) of one file: the fileformat line once and first
// (the stored one, else VCFv4.1), the stored lines (a contig line only when
// it names a chromosome of Sa_contig), the standard lines unless
// B_noStandard (one already among the stored lines is not repeated), and a
// contig line for each chromosome of Sa_contig not named yet.
std::string vcfMetaText(const std::vector<std::string>* Sap_meta, bool B_noStandard,
                        const std::vector<std::string>& Sa_contig, const std::string& S_date,
                        const std::string& S_command);

// Writes the files.  B_bcf (the BCF switch) still writes VCF text, under
// "vcf", with a note.  Sap_meta: the stored meta lines of a dataset read
// from VCF (its getType "io.vcf" or "io.bcf"), or null.
void exportVCF(cIO* X_io, bool B_bcf, std::vector<std::string>* Sap_meta = nullptr);
