// Relatedness-based genotype imputation: a missing value of sample a at a
// variant becomes its best linear prediction from the samples observed there,
// e_a + C S^-1 (y - e_O), with y the observed values, e the expected values
// (expectedCopies, dataset/impute.h), S the relatedness among the observed
// samples and C that of a to each of them.  Also the step that chooses the
// dataset's imputer.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "dataset/impute.h"
#include "dev/buffers.h"

class cIO;
class cRelatednessSource;

struct ImputeSettings {
	bool    B_famInv = false; // --kinship: S^-1 family block by family block (cIO::getFamInv)
	int32_t N_thread = 1;     // --thread: from 2 on the variants are imputed on the worker pool
	bool    B_indep  = false; // --indep: the relatedness holds no rows
	// Invert S variant by variant even where the whole relatedness R has an
	// inverse A; otherwise the prediction takes the equal form
	// e_M - (A_MM)^-1 A_MO (y - e_O), of the order of the missing samples.
	bool    B_direct = false;
	// Switch no option sets.
	bool B_impute = false; // the dispatch imputes the genotypes after the family structure
};
void                  setImputeSettings(const ImputeSettings& X_set);
const ImputeSettings& imputeSettings();

// What one thread of the imputer reuses from variant to variant: the missing
// flags, the index and value vectors and the rows of the o x o inverse (N_sample
// rows of N_sample doubles, allocated on first use).  Under --kinship the
// family-block inverse is written straight into those rows, so no variant
// allocates a matrix of its own.  Otherwise each variant still builds the
// observed samples' o x o triangle and its generalised inverse (the symmetric
// inverse returns a matrix of its own) before copying it into the rows, or,
// from the whole inverse, the m x m triangle of its missing samples and its
// inverse.
struct CorImputeWork {
	// N rows of N doubles, the same ones on every call.
	double** inverseRows(uint32_t N);

	std::vector<uint8_t>  Na_missing; // per genotype row
	std::vector<uint32_t> Na_obs, Na_mis;
	std::vector<double>   Ra_dev, Ra_w;
	cRowMatrix            X_inv;
};

class cCorImpute : public cImpute {
public:
	// Ra_rel: N_sample full rows of N_sample doubles over the genotype rows
	// (borrowed, never freed).
	cCorImpute(cIO* X_io, double** Ra_rel, const ImputeSettings& X_set);
	void impute() override;
	// Imputes the missing values of variant v; false when it has none.
	// X_work is the calling thread's, reused between variants.
	bool imputeVariant(uint32_t v, CorImputeWork& X_work, const char* S_func);

private:
	// Inverts the whole relatedness once, unless the settings ask for the
	// direct form, --kinship inverts by family, or it is singular.
	void _wholeInverse();
	// The prediction of the missing samples from the whole inverse.
	void _predictFromWhole(uint32_t v, const std::vector<uint32_t>& Na_obs, const std::vector<uint32_t>& Na_mis,
	                       const char* S_func);
	// S^-1 over the observed samples (X_work.Na_obs, genotype-row order) as
	// full rows, in X_work's inverse rows (returned).
	double** _observedInverse(CorImputeWork& X_work, const char* S_func) const;

	double**                         Ra_rel;
	ImputeSettings                   X_set;
	std::vector<std::vector<double>> Ra_whole; // A = R^-1 as full rows; empty when not used
};

// Pool job of cCorImpute::impute (forVariant_equal): the variants of its
// WorkRange, counting the imputed ones in the item's N_aux.  The shared
// argument is a CorImputeJob.
struct CorImputeJob {
	cIO*                  X_io; // first member, as forVariant_equal reads it
	cCorImpute*           X_imputer;
	std::atomic<int32_t>  N_imputed{0}; // over all threads, for the progress line
};
int doCorImpute(int N_thread, void* Vp_shared, void* Vp_item, void* Vp_user);

// Chooses, keeps in the dataset and runs its imputer: from frequencies when
// every sample is a founder or when the relatedness holds no rows (--indep),
// else from the relatedness rows of X_corr.
void imputeGenotypes(cIO* X_io, cRelatednessSource* X_corr, const ImputeSettings& X_set);
