// The variant-weight export of --makeweight ("weight.lst").
#pragma once

class cIO;

// Writes "<out>.weight.lst": one line per variant with the weight the
// gene-level tests would use; Ra_genoSd, the genotype standard deviation of
// every variant (null when not computed), gives the weights of --mafweight.
void _exportWeight(cIO* X_io, const double* Ra_genoSd);
