/*
 * Frees the text buffer and empties the containers of cPcaAnalysisV2.
 */
#include "analyses/analysis.h"

cPcaAnalysisV2::~cPcaAnalysisV2() {
	delete[] S_buf;
	Sa_first.clear();
	Sa_second.clear();
	Xm_name.clear();
}
