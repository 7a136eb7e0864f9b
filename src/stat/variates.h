// Random variates from the program's process-wide generator: uniforms, Beta
// (Cheng's algorithms BB and BC) and binomial (inversion for n p < 30, else
// Kachitvichyanukul and Schmeiser's BTPE).
//
// The variates keep no state of their own: their set-up values are computed
// in each call.  Their uniforms come from the one process-wide generator
// (cTessirRandom), which is not locked, so they are for one thread at a time.
#pragma once

// The generator's next value in [0, 1], both ends included.
double unifRand();

// A Beta(a, b) variate.  NaN when a or b is not a number or <= 0, or when
// neither is finite; 1 when only a is infinite, 0 when only b is.
double rbeta(double R_a, double R_b);

// A Binomial(n, p) variate as a double.  NaN when n or p is not finite, n is
// negative or not a whole number, or p is outside [0, 1]; 0 for n = 0 or
// p = 0; n for p = 1.  Halts for n >= 2147483647.
double genBinomial(double R_n, double R_p);

// Test support only: the variates take their uniforms from X_src instead of
// unifRand; null restores the generator.
void setVariateUniformForTesting(double (*X_src)());
