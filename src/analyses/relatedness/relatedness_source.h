// What every source of the run's relatedness hands to later analyses: the
// empirical or file-loaded matrix (corr.h) or the pedigree kinship
// (pedigree_kinship.h).
#pragma once
#include "analyses/analysis.h"

class cRelatednessSource : public cAnalysis {
public:
	explicit cRelatednessSource(cIO* X_io) : cAnalysis(X_io) {}
	// The n rows of n doubles (both halves, on the scale of twice the kinship
	// coefficient), row i the i-th sample; null when the relatedness is the
	// identity (--indep), which callers then build themselves.
	virtual double** getCorr() = 0;
};
