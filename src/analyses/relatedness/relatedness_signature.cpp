#include "analyses/relatedness/relatedness_signature.h"

#include <cmath>
#include <cstdlib>

#include "analyses/relatedness/corr.h"
#include "analyses/relatedness/relatedness_source.h"
#include "dataset/dataset.h"
#include "frame/common.h"

namespace {

// Agreement allowed between the two signatures, relative to their scales:
// a cell printed to six significant digits is within 5e-6 of itself, one
// stored in single precision within 6e-8; two estimates of a relatedness
// (other variants, another method) differ by far more.
const double R_SIGNATURE_TOL = 1e-5;

const char* const S_FUNC = "checkBlupRelatedness";

} // namespace

double relatednessProbe(uint32_t k) {
	uint64_t x = (uint64_t)k * 0x9E3779B97F4A7C15ull + 0xD1B54A32D192ED03ull;
	x ^= x >> 30;
	x *= 0xBF58476D1CE4E5B9ull;
	x ^= x >> 27;
	x *= 0x94D049BB133111EBull;
	x ^= x >> 31;
	return (double)(x >> 11) / 4503599627370496.0 - 1.0;
}

std::string relatednessRecord(const RelatednessSignature& X) {
	return strFormat("samples=%u;trace=%.17g;probe=%.17g", X.N_samples, X.R_trace, X.R_probe);
}

bool parseRelatednessRecord(const std::string& S_text, RelatednessSignature& X) {
	unsigned N_samples = 0;
	int      N_end     = 0;
	char     S_trace[64], S_probe[64];
	if (sscanf(S_text.c_str(), "samples=%u;trace=%63[^;];probe=%63s%n", &N_samples, S_trace, S_probe, &N_end) != 3 ||
	    (size_t)N_end != S_text.size())
		return false;
	char* S_stop = nullptr;
	X            = RelatednessSignature();
	X.N_samples  = N_samples;
	X.R_trace    = strtod(S_trace, &S_stop);
	if (*S_stop || !std::isfinite(X.R_trace)) return false;
	X.R_probe = strtod(S_probe, &S_stop);
	return !*S_stop && std::isfinite(X.R_probe);
}

bool sameRelatedness(const RelatednessSignature& X_recorded, const RelatednessSignature& X_run) {
	return X_recorded.N_samples == X_run.N_samples &&
	       std::fabs(X_recorded.R_trace - X_run.R_trace) <= R_SIGNATURE_TOL * X_run.R_traceScale &&
	       std::fabs(X_recorded.R_probe - X_run.R_probe) <= R_SIGNATURE_TOL * X_run.R_probeScale;
}

void checkBlupRelatedness(const cIO& X_io, cRelatednessSource& X_corr, const std::string& S_blup) {
	if (!X_io.B_blupLoaded) return;
	const std::string S_what = X_corr.describe();
	if (X_io.S_blupRelatedness.empty()) {
		LOGNOTE(S_FUNC,
		        "BLUP file [%s] does not record the relatedness of its fit (a file of an earlier version): the run "
		        "cannot check that it was fitted on this run's relatedness (%s)\n",
		        S_blup.c_str(), S_what.c_str());
		return;
	}
	RelatednessSignature X_recorded;
	if (!parseRelatednessRecord(X_io.S_blupRelatedness, X_recorded))
		haltMsg(S_FUNC,
		        "BLUP file [%s] holds [#RELATEDNESS %s], which is not the record of a relatedness "
		        "(samples=<count>;trace=<value>;probe=<value>)",
		        S_blup.c_str(), X_io.S_blupRelatedness.c_str());
	// The record is of the file's samples: every one of them must be a
	// sample of this run, on the relatedness's rows.
	if (X_recorded.N_samples != X_io.Na_blupSample.size()) {
		LOGNOTE(S_FUNC,
		        "BLUP file [%s] holds [%u] sample lines but records a fit of [%u] samples (lines were taken out or "
		        "added): the run cannot check that it was fitted on this run's relatedness (%s)\n",
		        S_blup.c_str(), (unsigned)X_io.Na_blupSample.size(), X_recorded.N_samples, S_what.c_str());
		return;
	}
	const cCorrAnalysis* X_mat     = dynamic_cast<const cCorrAnalysis*>(&X_corr);
	bool                 B_checked = X_mat == nullptr || X_mat->size() == X_io.N_sample;
	for (int32_t N_row : X_io.Na_blupSample) B_checked = B_checked && N_row >= 0;
	if (!B_checked) {
		LOGNOTE(S_FUNC,
		        "BLUP file [%s] names samples that this run does not analyse: the run cannot check that it was fitted "
		        "on this run's relatedness (%s)\n",
		        S_blup.c_str(), S_what.c_str());
		return;
	}
	const std::vector<int32_t>& Na_row    = X_io.Na_blupSample;
	const FamilyBlockMatrix*    Xp_blocks = X_corr.familyBlocks();
	double**                    Ra_rows   = Xp_blocks ? nullptr : X_corr.getCorr();
	RelatednessSignature X_run = relatednessSignature((uint32_t)Na_row.size(), [&](uint32_t k, uint32_t l) {
		const uint32_t a = (uint32_t)Na_row[k], b = (uint32_t)Na_row[l];
		if (Xp_blocks) return Xp_blocks->cell(a, b);
		return Ra_rows ? Ra_rows[a][b] : a == b ? 1.0 : 0.0;
	});
	if (sameRelatedness(X_recorded, X_run)) return;
	haltMsg(S_FUNC,
	        "BLUP file [%s] was fitted on another sample relatedness than this run's (%s): over the [%u] samples of "
	        "the file, the relatedness of its fit has trace [%.10g] and probe [%.10g], this run's [%.10g] and "
	        "[%.10g].  The files of one fit go together: give the BLUP file that the fit on this relatedness wrote "
	        "(--makeblup with the same --cor, or the same options that estimate it), or the relatedness of that fit "
	        "(--cor of the file its run wrote with --makecor)",
	        S_blup.c_str(), S_what.c_str(), X_recorded.N_samples, X_recorded.R_trace, X_recorded.R_probe,
	        X_run.R_trace, X_run.R_probe);
}
