// The gene annotation of the dataset's variants, as the dataset's
// finalisation asks for it, and the genic filters that read it.  No option of
// the table sets these settings.  The annotation itself lives with the
// analyses: start-up installs its run as F_annotate.
#pragma once
#include <cstdint>
#include <string>

class cIO;

struct AnnotSettings {
	std::string S_geneFile;        // the gene annotation file; empty: none
	int64_t     N_range   = -1;    // genes within N_range bp annotate too; -1: no range
	bool        B_variant = false; // variant-level annotation, which is not built
	// The gene-annotation setting: the dataset's finalisation annotates every
	// variant.
	bool B_annotate = false;
	// The genic filters of the finalisation, which annotate first: leave out
	// the variants annotated with a gene (genic) or those annotated with none
	// (intergenic, "<NA>").  They exclude each other.
	bool B_filGenic      = false;
	bool B_filIntergenic = false;
	// Annotates the dataset's variants, once per run.
	void (*F_annotate)(cIO* X_io) = nullptr;
};
void                 setAnnotSettings(const AnnotSettings& X_set);
const AnnotSettings& annotSettings();

// True when the annotation text names a gene (neither absent nor "<NA>").
bool isGenicAnnotation(const char* S_annot);

// The finalisation's annotation step: annotates under the gene-annotation
// setting.  Halts when no annotation is installed.
void annotateDataset(cIO& X_io);
// The finalisation's genic filters: annotates (once per run), then flags
// every variant not yet flagged whose annotation the filter leaves out
// (reason GENE_REGION) and returns their number.  Both filters at once halt
// (CANT_EXCL_OPT).
uint32_t filterGeneRegion(cIO& X_io);
