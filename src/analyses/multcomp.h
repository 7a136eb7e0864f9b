// The table of multiple-testing corrected p-values of one chi-square
// statistic (one degree of freedom) per variant of a dataset.
#pragma once
#include <cstdint>
#include <limits>
#include <vector>

class cIO;

// What a caller may ask beyond the plain table; no option sets these.
struct MultipleTestTableSettings {
	bool   B_annot      = false; // an ANNOT column (the variant's annotation) after ALT
	double R_userLambda = std::numeric_limits<double>::quiet_NaN(); // a number replaces the computed lambda
	bool   B_gcFirst    = false; // the genomic-control p-values replace P_ORIG before the corrections
};

// Writes "<out>.<S_ext>": the valid tests (statistic a number >= 0) in
// increasing p-value with P_ORIG, GC, P_BON, P_HOLM, P_SIDAKSS, P_SIDAKSD,
// P_FDRBH and P_FDRBY, and logs the genomic-control factor.  Ra_stat holds
// one statistic per variant in the dataset's order: a dataset without
// variants does nothing, another count halts.  With no valid test only a log
// line is written, no file.
void multcomp(cIO* X_io, const double* Ra_stat, uint32_t N_stat, const char* S_ext,
              const MultipleTestTableSettings& X_set = MultipleTestTableSettings());
void multcomp(cIO* X_io, const std::vector<double>& Ra_stat, const char* S_ext,
              const MultipleTestTableSettings& X_set = MultipleTestTableSettings());
