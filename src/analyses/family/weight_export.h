// The variant-weight export of --makeweight ("weight.lst").
#pragma once

class cIO;
class cGenotypeStandardiser;

// Writes "<out>.weight.lst": one line per variant with the weight the
// gene-level tests would use.
void _exportWeight(cIO* X_io, cGenotypeStandardiser* X_ppp);
