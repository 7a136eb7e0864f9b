// Writers of the final dataset's lists and matrices.  Each one reads the
// finalised dataset, changes nothing in it, writes one result file (plain or
// gzip-compressed as --gz says) and closes it before it returns.
//
//   "variant.lst"  exportListVariant   NAME, MAJOR, MINOR per variant
//   "sample.lst"   exportListSample    pedigree columns and the first phenotype
//   "founder.lst"  exportListFounder   as "sample.lst", founders only, no parents
//   "pheno.mat"    exportPhenotypes    FID, IID and every phenotype
//   "covar.mat"    exportCovariates    FID, IID and every covariate
//   "all.samp.lst" exportSampleMap     every registered sample, kept or not
//
// The missingness lists of --miss ("sample.miss.lst", "variant.miss.lst",
// "family.miss.lst") are written by exportMissingness.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class cIO;

void exportListVariant(cIO* X_io);
void exportListSample(cIO* X_io);
void exportListFounder(cIO* X_io);
void exportPhenotypes(cIO* X_io);
// Writes nothing but a warning when the dataset has no covariate.
void exportCovariates(cIO* X_io);
void exportSampleMap(cIO* X_io);
void exportMissingness(cIO* X_io);

// --- Per-sample value tables --------------------------------------------------------
// All forms walk the final samples in order and leave out every sample whose
// byte in Ba_mask (one per final sample; null keeps everyone) equals
// N_maskValue.  The value arrays are compact: value k of every array belongs
// to the k-th written sample.  None of them logs the file name; the caller does.

// Tab-separated, values with 17 significant digits (every double reads back
// as itself).
void exportSampleMatrix(const char* S_ext, cIO* X_io, const uint8_t* Ba_mask, int8_t N_maskValue, uint32_t N_col,
                        const char* const* Sa_name, const double* const* Ra_value);
// The same after a first line S_first (without its line end), which the
// table's readers take as a comment (it begins with "#").
void exportSampleMatrixAfter(const std::string& S_first, const char* S_ext, cIO* X_io, const uint8_t* Ba_mask,
                             int8_t N_maskValue, uint32_t N_col, const char* const* Sa_name,
                             const double* const* Ra_value);

// One column of the blank-separated form.
struct SampleColumn {
	const char*   S_name;
	const double* Ra_value;
};
// Blank-separated, values in "%g".
void exportSampleMatrix(const char* S_ext, cIO* X_io, const uint8_t* Ba_mask, int8_t N_maskValue,
                        const std::vector<SampleColumn>& Xa_column);

// Through a result table (columns FID, IID and one real column per array);
// S_desc is the table's description line in the log.
void exportSampleMatrix(const char* S_ext, cIO* X_io, const uint8_t* Ba_mask, int8_t N_maskValue, uint32_t N_col,
                        const char* const* Sa_name, const double* const* Ra_value, const char* S_desc);

// Fills Na_count[0..m] (m the species' largest chromosome code): slot c-1
// counts the final variants on code c, slot m those on no code in 1..m.  With
// Ba_mask (one byte per final variant) only variants with a nonzero byte count.
void countVariantByChr(const cIO* X_io, uint32_t* Na_count, const uint8_t* Ba_mask = nullptr);
