/*
 * Tallies two samples' heterozygous calls, then turns the two counts into a verdict on whether
 * they are one genome.
 */
#include "analyses/relatedness/twin_calls.h"

PairCalls pairCalls(const int8_t* Na_a, const int8_t* Na_b, const uint8_t* Ba_used, uint32_t V) {
	PairCalls X;
	for (uint32_t v = 0; v < V; v++) {
		if (Ba_used && !Ba_used[v]) continue;
		const int8_t a = Na_a[v], b = Na_b[v];
		if (a < 0 || b < 0 || a > 2 || b > 2) continue;
		if (a != 1 && b != 1) continue;
		X.N_eitherHet++;
		if (a == 1 && b == 1) X.N_bothHet++;
	}
	return X;
}

bool callsAgreeAsMz(const PairCalls& X) {
	// Of 40 such variants, 30 shared pass and 29 fail.
	return X.N_eitherHet >= N_MZ_MIN_HET && (double)X.N_bothHet >= R_MZ_HET_AGREEMENT * (double)X.N_eitherHet;
}
