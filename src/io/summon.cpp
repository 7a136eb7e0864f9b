// The dataset factory: one reader per input format.
#include "frame/common.h"
#include "dataset/dataset.h"
#include "io/dosage.h"
#include "io/plink.h"
#include "io/sim.h"
#include "io/vcf.h"

cIO* cIO::summon(int32_t N_format, const char* S_path, uint8_t B_flag) {
	switch (N_format) {
	case FMT_PED:
	case FMT_BED:
	case FMT_LGEN:
	case FMT_TPED:
	case FMT_PLINK_BAD: // the PLINK reader refuses any file type it does not know
		return new cPlinkIO(S_path, N_format, B_flag);
	case FMT_VCF: return new cVcfIO(S_path, B_flag);
	case FMT_DOSAGE: return new cDosageIO(S_path, B_flag);
	case FMT_SIMFAM: return new cSimFamIO(S_path, B_flag);
	case FMT_META: return new cMetaIO();
	default: haltMsg("summon", "SYSERR : Invalid format requested to make I/O object");
	}
}
