// What a fit's BLUP file says of the relatedness it was fitted on, so that a
// later run refuses the BLUPs of another fit.  The files of one fit go
// together: the BLUPs of a fit on one relatedness, taken with another (a
// --cor file of another run, a relatedness estimated anew from other
// variants), give a table that differs in every row without a sign.
//
// The record is a signature of the relatedness over the fit's samples, in
// the order of the BLUP file's lines: their number, the trace and a
// quadratic form in a fixed probe vector, which a change of any cell moves.
// A later run computes the same over its own relatedness and the same
// samples: the relatedness file is identified by its content, so a file of
// an earlier version, a GRM of single-precision cells or a matrix of
// another program is checked too, and the relatedness forms keep their
// layout.  The two agree within the rounding of a relatedness stored in
// single precision or printed to six significant digits.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class cIO;
class cRelatednessSource;

struct RelatednessSignature {
	uint32_t N_samples    = 0;
	double   R_trace      = 0.0; // sum of the diagonal
	double   R_probe      = 0.0; // sum over k, l of z_k z_l K_kl
	double   R_traceScale = 0.0; // sum of the diagonal's magnitudes (not recorded)
	double   R_probeScale = 0.0; // sum over k, l of |z_k z_l K_kl| (not recorded)
};

// The probe value of the k-th sample: a fixed sequence in [-1, 1).
double relatednessProbe(uint32_t k);

// The signature of the n x n relatedness whose cell (k, l) F_cell gives (the
// lower triangle is read).
template <typename CELL>
RelatednessSignature relatednessSignature(uint32_t n, CELL F_cell) {
	RelatednessSignature X;
	X.N_samples = n;
	std::vector<double> Ra_z(n);
	for (uint32_t k = 0; k < n; k++) Ra_z[k] = relatednessProbe(k);
	for (uint32_t k = 0; k < n; k++) {
		const double R_kk = F_cell(k, k);
		X.R_trace += R_kk;
		X.R_traceScale += R_kk < 0 ? -R_kk : R_kk;
		X.R_probe += Ra_z[k] * Ra_z[k] * R_kk;
		X.R_probeScale += Ra_z[k] * Ra_z[k] * (R_kk < 0 ? -R_kk : R_kk);
		for (uint32_t l = 0; l < k; l++) {
			const double R_term = 2.0 * Ra_z[k] * Ra_z[l] * F_cell(k, l);
			X.R_probe += R_term;
			X.R_probeScale += R_term < 0 ? -R_term : R_term;
		}
	}
	return X;
}

// The record as the BLUP file holds it after "#RELATEDNESS" and a tab:
// "samples=<n>;trace=<value>;probe=<value>", every digit of the values.
std::string relatednessRecord(const RelatednessSignature& X);
// The record read back; false when the text is not one.
bool parseRelatednessRecord(const std::string& S_text, RelatednessSignature& X);
// True when X_recorded (read from a file) and X_run (of the run's
// relatedness, with its scales) are the signatures of one relatedness of the
// same samples, within the rounding of its cells.
bool sameRelatedness(const RelatednessSignature& X_recorded, const RelatednessSignature& X_run);

// Under --blup (S_blup the file): compares the relatedness that the BLUP
// file's fit recorded with the run's relatedness over the file's samples,
// and halts when they differ, naming both.  A file without the record (of an
// earlier version), or with samples that the run does not have, cannot be
// checked: a NOTE says so.
void checkBlupRelatedness(const cIO& X_io, cRelatednessSource& X_corr, const std::string& S_blup);
