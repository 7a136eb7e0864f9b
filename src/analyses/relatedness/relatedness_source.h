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
	// True when the source found the samples to be independent while it
	// ran (an empirical relatedness without a usable variant): later steps
	// then treat them as under --indep.
	virtual bool foundIndependent() const { return false; }
};
