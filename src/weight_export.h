// The variant-weight export of --makeweight ("weight.lst").
#pragma once

class cIO;
class cPPPAnalysisV2;

// Writes "<out>.weight.lst": one line per variant with the weight the
// gene-level tests would use.
void _exportWeight(cIO* X_io, cPPPAnalysisV2* X_ppp);
