// Gene annotation of variants: every variant gets the names of the genes that
// cover it (or lie within a range of it) from a gene annotation file, in the
// annotation field of its record, which the genic filters read.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "analyses/analysis.h"
#include "dataset/dataset.h"
#include "dataset/gene_region.h"

// One gene of the annotation file.  Positions are signed 64-bit so that a
// range reaching before the chromosome start stays negative, not wrapped.
struct AnnotEntry {
	int64_t     N_start = 0;
	int64_t     N_end   = 0;
	std::string S_name;
};

// Per chromosome code (0 to the species' largest code) the genes in file order.
typedef std::vector<std::vector<AnnotEntry>> AnnotTable;

// What a gene annotation file gave.
struct AnnotLoadCount {
	uint32_t N_loaded  = 0; // entries stored in the table
	uint32_t N_skipped = 0; // lines whose chromosome the species does not have
};

// An empty table for the current species: one list per code 0..N_maxChr.
AnnotTable emptyAnnotTable();
// Appends the genes of the annotation file S_path (chromosome, start, end,
// then the rest of the line as the gene name) to X_table.  A line of fewer
// than four fields halts (INVL_ANNOGENE_FORMAT), an empty name too
// (NULL_ANNOGENENAME), a start or end that is not an integer with a message
// naming the file and line.  A line whose chromosome has no list in the table
// is skipped and counted.  Reading stops at the end or at the first empty line.
AnnotLoadCount loadAnnotTable(const char* S_path, AnnotTable& X_table);

// The distance text of an annotation: the sign, then d as "bp" up to 999, as
// rounded kilobases "Kbp" up to 999999, else as rounded megabases "Mbp".
std::string annotDistance(uint64_t N_dist, char C_sign);
// The annotation of a variant on chromosome code N_chr at N_pos: the names of
// the genes covering it, comma-joined in list order, and with a range
// (N_range >= 0) also those within N_range bp, each followed by its distance
// in brackets.  "<NA>" when nothing contributes or the code has no list.
std::string annotateVariant(const AnnotTable& X_table, int32_t N_chr, uint32_t N_pos, int64_t N_range);

class cAnnotAnalysis : public cAnalysis {
public:
	// Loads the gene file of the settings; variant-level annotation halts
	// (SYST_NULL_IMPLEMENT).
	cAnnotAnalysis(cIO* X_io, const AnnotSettings& X_settings);
	// Annotates every variant of the dataset, in dataset order.
	void run() override;
	// Sets the annotation text of one variant record.
	void annorange(VariantRecord& X_vrt) const;
	const AnnotTable& table() const { return X_table; }

private:
	AnnotTable    X_table;
	AnnotSettings X_settings;
};

// The run's annotation object, built and run on first call from the
// annotation settings (annotSettings); a null dataset halts (SYST_NULL_IO).
cAnnotAnalysis* tsAnnot(cIO* X_io);
// Deletes the annotation object when one was created.
void releaseAnnot();
