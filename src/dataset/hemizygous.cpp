/*
 * Tells which chromosomes males carry singly and counts male heterozygous calls there, keeping the
 * total in the dataset so that one scan serves later calls.
 */
#include "dataset/hemizygous.h"

#include <vector>

#include "frame/common.h"
#include "dataset/dataset.h"
#include "utils/chromosome.h"

bool isHemizygousInMales(int32_t N_chr) {
	// Y is recognised by its name's first letter, looked up only for positive numbers.
	return isChrX(N_chr) || (N_chr > 0 && getChrStr(N_chr)[0] == 'Y');
}

uint32_t noteMaleHeterozygousCalls(cIO& X_io) {
	// Negative means not counted yet; 0 is a finished count.
	if (X_io.N_maleHetCalls >= 0) return (uint32_t)X_io.N_maleHetCalls;
	uint32_t N_count = 0;
	if (X_io.Na_data) {
		std::vector<uint32_t> Na_col;
		for (uint32_t j = 0; j < X_io.N_variant; j++)
			if (isHemizygousInMales(X_io.Xa_vrt[j].N_chr)) Na_col.push_back(j);
		for (uint32_t i = 0; i < X_io.N_sample && !Na_col.empty(); i++) {
			if (X_io.Xa_sample[i]->N_sex != 1) continue;
			const int8_t* Na_row = X_io.Na_data[i];
			for (uint32_t j : Na_col) N_count += Na_row[j] == 1;
		}
	}
	X_io.N_maleHetCalls = N_count;
	if (N_count)
		LOGNOTE("noteMaleHeterozygousCalls",
		        "[%u] heterozygous genotypes of males on X or Y count as missing where males carry one copy\n",
		        N_count);
	return N_count;
}
