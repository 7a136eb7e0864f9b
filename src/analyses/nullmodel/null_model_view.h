// What the gene-level test reads of a fitted polygenic null model: the
// model's samples and, per phenotype, its estimates, fitted fixed part and
// BLUPs.  The object that fits the model fills it; the gene-level test only
// reads it, and reads it by sample, so a sample the model left out (a missing
// covariate, say) can never shift the values of the samples after it.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "linalg/decomp.h"

// The eigendecomposition of the relatedness of a model's samples, in model
// order: the model rotates its data by it, and the gene-level test may take
// the inverse of the same relatedness from it.  Owns its storage.
struct RelatednessEigen {
	explicit RelatednessEigen(uint32_t N_order) : N_order(N_order) {}
	~RelatednessEigen();
	RelatednessEigen(const RelatednessEigen&)            = delete;
	RelatednessEigen& operator=(const RelatednessEigen&) = delete;

	uint32_t N_order    = 0;
	double** Ra_vecRows = nullptr; // row k: the unit eigenvector of value k; null when kept by family
	FamilyEigenvectors X_family;   // the eigenvectors of a family-by-family decomposition, by block
	double*  Ra_signed  = nullptr; // the eigenvalues with their signs
	double*  Ra_model   = nullptr; // the model's values: negative and negligible ones set to 0
};

struct NullModelView {
	// Dataset indices of the model's samples, in model order.
	std::vector<uint32_t> Na_sample;
	struct Phenotype {
		// The estimate record: sig2, sig2g, logL, Var(sig2), Var(sig2g), h^2,
		// Var(h^2), Var(sig2 + sig2g), then beta_k and Var(beta_k) for the
		// intercept and every covariate.
		std::vector<double> Ra_estimate;
		std::vector<double> Ra_fixed; // fitted X b per model sample, in model order
		std::vector<double> Ra_blup;  // BLUP per model sample, in model order
		bool                B_failed = true;
	};
	// One per phenotype, in the dataset's phenotype order.
	std::vector<Phenotype> Xa_pheno;
	// The model's eigendecomposition, shared with the object that fitted the
	// model; the dispatcher lets go of it once the gene-level test's set-up
	// is done.  Null when there is none (any more).
	std::shared_ptr<const RelatednessEigen> X_eigen;
};
