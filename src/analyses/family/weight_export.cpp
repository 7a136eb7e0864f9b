// The variant-weight export of --makeweight.
#include "analyses/family/weight_export.h"

#include <memory>

#include "frame/common.h"
#include "frame/exporter.h"
#include "dataset/dataset.h"
#include "frame/option.h"
#include "utils/chromosome.h"

namespace {

// CHR, VARIANT, POS and ALT of one variant; an absent second allele is "<NA>".
void _variantColumns(cExporter& X_out, const VariantRecord& X_vrt) {
	const char* S_name = X_vrt.S_name ? X_vrt.S_name : "";
	char        S_buf[2];
	X_out.fmt("%s\t%s\t%u\t", getChrStr(X_vrt.N_chr), S_name, X_vrt.N_pos);
	X_out.put(alleleText(X_vrt.C_al2, X_vrt.S_al2, S_buf));
}

} // namespace

void _exportWeight(cIO* X_io, const double* Ra_genoSd) {
	// The weights first: a weighting option that halts leaves no empty file
	// behind.  Only --noweight leaves them null.
	const double*              Ra_weight = X_io->getWeight(Ra_genoSd);
	std::unique_ptr<cExporter> X_out(createExporter("weight.lst", false, false, 255));
	LOGOUTPUT("_exportWeight", "Loaded/computed variant weights are exported to [%s.weight.lst]\n",
	          OPT.S_out ? OPT.S_out : "res");
	X_out->put("CHR\tVARIANT\tPOS\tALT\tWEIGHT\n");
	for (uint32_t v = 0; v < X_io->N_variant; v++) {
		_variantColumns(*X_out, X_io->Xa_vrt[v]);
		if (OPT.B_noweight)
			X_out->put("\t1.0\n");
		else
			// Every digit a double needs: --weight reads the file back to the same weights.
			X_out->fmt("\t%.17g\n", Ra_weight[v]);
	}
}
