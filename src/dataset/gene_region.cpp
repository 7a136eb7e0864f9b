/*
 * Keeps one shared copy of the annotation settings and runs the installed callback before the
 * genic filters read the annotation texts. Settings must be stored first: with the defaults, both
 * finalisation steps return without doing anything.
 */
#include "dataset/gene_region.h"

#include <cstring>

#include "dataset/dataset.h"
#include "frame/common.h"

namespace {

AnnotSettings X_annotSettings;

void _annotate(cIO& X_io, const char* S_func) {
	if (!X_annotSettings.F_annotate) haltMsg(S_func, "SYSERR : No gene annotation is installed");
	X_annotSettings.F_annotate(&X_io);
}

} // namespace

void setAnnotSettings(const AnnotSettings& X_set) { X_annotSettings = X_set; }

const AnnotSettings& annotSettings() { return X_annotSettings; }

bool isGenicAnnotation(const char* S_annot) { return S_annot && *S_annot && strcmp(S_annot, "<NA>"); }

void annotateDataset(cIO& X_io) {
	if (X_annotSettings.B_annotate) _annotate(X_io, "annotateDataset");
}

uint32_t filterGeneRegion(cIO& X_io) {
	const char*          S_func = "filterGeneRegion";
	const AnnotSettings& X_set  = X_annotSettings;
	if (!X_set.B_filGenic && !X_set.B_filIntergenic) return 0;
	if (X_set.B_filGenic && X_set.B_filIntergenic) halt(S_func, CANT_EXCL_OPT, "--filgenic", "--filintergenic");
	_annotate(X_io, S_func);
	uint32_t N_flagged = 0;
	for (uint32_t v = 0; v < X_io.N_variant; v++) {
		// A variant flagged earlier keeps its reason and is not added to N_vrtRemove twice.
		if (X_io.Na_vrtFilter[v]) continue;
		// Exactly one filter is on here, so B_filGenic alone picks the side: under --filintergenic
		// it is false, so "<NA>" (false) is flagged and a gene name (true) skipped.
		if (isGenicAnnotation(X_io.Xa_vrt[v].S_annot) != X_set.B_filGenic) continue;
		X_io.Na_vrtFilter[v] = VRTFILT_GENE_REGION;
		X_io.N_vrtRemove++;
		N_flagged++;
	}
	logPrint(1, S_func, "[%u] %s variants will be removed\n", (unsigned)N_flagged,
	         X_set.B_filGenic ? "genic" : "intergenic");
	return N_flagged;
}
