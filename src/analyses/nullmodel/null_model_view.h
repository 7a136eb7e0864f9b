// What the gene-level test reads of a fitted polygenic null model: the
// model's samples and, per phenotype, its estimates, fitted fixed part and
// BLUPs.  The object that fits the model fills it; the gene-level test only
// reads it, and reads it by sample, so a sample the model left out (a missing
// covariate, say) can never shift the values of the samples after it.
#pragma once
#include <cstdint>
#include <vector>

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
};
