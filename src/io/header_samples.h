// Samples named by the column header of a dataset file (dosage, VCF): either
// registered from the names themselves, or matched by name to the samples of
// an alternative FAM file, so that each value column goes to the sample its
// name stands for whatever the order of the two files.
#pragma once
#include <string>
#include <vector>

#include "dataset/dataset.h"

class cStrFile;

// Registers one sample per header name through the dataset's sample service
// (the name as family and individual ID, no parents, unknown sex, missing
// phenotype), so that --remsamp/--selsamp and a repeated name (a halt, or a
// renamed sample under --dupnaming) are treated as in a FAM file.  Returns
// the record of each column.
std::vector<SampleRecord*> registerHeaderSamples(cIO* Xp_io, const std::vector<std::string>& Sa_name,
                                                 const char* S_path);
// Kept rows of the registered header samples in column order: N_idx,
// Xa_sample, every kept sample a founder.  Halts in S_func when the count
// differs from N_sample.
void headerSampleRows(cIO* Xp_io, const std::vector<SampleRecord*>& Xa_col, const char* S_func);

// Matches the header names to the samples that the first pass of the FAM
// file registered, by the rule of every file of samples (sample_ids.h).  FAM
// samples that the header does not name are removed (with one note of the
// counts); N_sample becomes the matched count and the kept rows follow the
// FAM order.  A name that the FAM file lacks is logged and gets a null
// column, as every reader skips a sample that the dataset lacks; names
// numbered within families or prefixed otherwise than the FAM file's IIDs
// halt, as does a name given twice (S_kind names the file in the messages).
// Returns the record of each column.
std::vector<SampleRecord*> matchFamSamples(cIO* Xp_io, const std::vector<std::string>& Sa_name, const char* S_path,
                                           const char* S_kind, const char* S_func);
// After the missing-founder step: the columns whose record it erased (a
// removed parent under --filmf) become null, so that no column keeps hold
// of a record that no longer exists; their values are not read.
void dropErasedColumns(const cIO* Xp_io, std::vector<SampleRecord*>& Xa_col);
// Second pass of the FAM file (from its start): rows, founder flags and
// phenotypes of the kept samples.  Halts in S_func when the count differs
// from N_sample.
void famSampleRows(cIO* Xp_io, cStrFile& X_fam, const std::string& S_famPath, const char* S_func);
