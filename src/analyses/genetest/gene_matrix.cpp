#include "analyses/genetest/gene_matrix.h"

#include "frame/common.h"

namespace {

// Fills the imputed values and the counts of one variant row.
void _summariseVariant(GeneGenotypes& X, uint32_t N_v) {
	const int8_t* Na_row   = X.codes(N_v);
	double*       Ra_val   = X.Ra_value.data() + (size_t)N_v * X.N_sample;
	double        R_impute = 2.0 * X.Ra_maf[N_v];
	uint32_t      N_mac    = 0;
	for (uint32_t i = 0; i < X.N_sample; i++) {
		int8_t N_code = Na_row[i];
		if (N_code == N_GENO_MISSING) {
			Ra_val[i] = R_impute;
			X.N_imputed++;
			continue;
		}
		if (N_code < 0 || N_code > 2)
			haltMsg("makeGeneGenotypes", "SYSERR: Invalid genotype code %d at variant %u, sample %u", (int)N_code,
			        N_v, i);
		Ra_val[i] = (double)N_code;
		N_mac += (uint32_t)N_code;
	}
	X.Na_mac[N_v] = N_mac;
	X.N_mac += N_mac;
	if (N_mac == 1) X.N_singleton++;
}

} // namespace

GeneGenotypes makeGeneGenotypes(const int8_t* Na_code, const double* Ra_maf, uint32_t N_variant,
                                uint32_t N_sample) {
	GeneGenotypes X;
	X.N_variant = N_variant;
	X.N_sample  = N_sample;
	X.Na_code.assign(Na_code, Na_code + (size_t)N_variant * N_sample);
	X.Ra_value.resize((size_t)N_variant * N_sample);
	X.Ra_maf.assign(Ra_maf, Ra_maf + N_variant);
	X.Na_mac.resize(N_variant);
	for (uint32_t v = 0; v < N_variant; v++) _summariseVariant(X, v);
	return X;
}

std::vector<double> carrierVector(const GeneGenotypes& X_gene) {
	std::vector<double> Ra_carrier(X_gene.N_sample, 0.0);
	for (uint32_t v = 0; v < X_gene.N_variant; v++) {
		const int8_t* Na_row = X_gene.codes(v);
		for (uint32_t i = 0; i < X_gene.N_sample; i++)
			if (Na_row[i] > 0) Ra_carrier[i] = 1.0;
	}
	return Ra_carrier;
}

std::vector<double> burdenVector(const GeneGenotypes& X_gene, const double* Ra_weight) {
	std::vector<double> Ra_burden(X_gene.N_sample, 0.0);
	for (uint32_t v = 0; v < X_gene.N_variant; v++) {
		const double* Ra_row = X_gene.values(v);
		for (uint32_t i = 0; i < X_gene.N_sample; i++)
			if (Ra_row[i] != 0.0) Ra_burden[i] += Ra_row[i] * Ra_weight[v];
	}
	return Ra_burden;
}
