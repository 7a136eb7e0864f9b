// The per-gene dataset export: one BED, FAM and BIM file set per gene.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "analyses/genetest/setmgr.h"

class cIO;

// Writes "<out>.<stem>.bed", ".fam" and ".bim" for every gene of Xm_gene in
// name order, the stems being those the gene loop gives its files (a gene
// name that is no safe file name is mended, an over-long one shortened).
// Only variant-major order is written; sample-major order halts.
void exportBEDgene(cIO* X_io, bool B_variantMajor, const GeneDefMap& Xm_gene);

// The longest stem that keeps "<out>.<stem>.bed" within a file-name limit.
size_t geneBedStemLimit(const std::string& S_out);
