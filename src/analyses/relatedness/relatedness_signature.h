// What a fit's BLUP file says of the relatedness it was fitted on, so that a
// later run refuses the BLUPs of another fit.  The files of one fit go
// together: the BLUPs of a fit on one relatedness, taken with another (a
// --cor file of another run, a relatedness estimated anew from other
// variants), give a table that differs in every row without a sign.
//
// The record is a signature of the relatedness over the fit's samples: their
// number, the trace and quadratic forms in a few probe vectors whose values
// for each sample are fixed functions of its IID, which a change of any cell
// moves.  The BLUP file's lines are found by IID, in any order: the record
// is the same whatever the order of the samples, taken with their cells, and
// changes when two samples trade their rows (each probe tells them apart
// unless the two samples' values happen to be close; the probes together
// leave that to chance far less than one).  A later run computes the same
// over its own relatedness and the same samples: the relatedness file is
// identified by its content, so a file of an earlier version, a GRM of
// single-precision cells or a matrix of another program is checked too, and
// the relatedness forms keep their layout.  The two agree within the
// rounding of a relatedness stored in single precision or printed to six
// significant digits.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class cIO;
class cRelatednessSource;

// The probe vectors of a record by IID.
const uint32_t N_RELATEDNESS_PROBES = 4;

struct RelatednessSignature {
	uint32_t N_samples    = 0;
	double   R_trace      = 0.0; // sum of the diagonal
	double   R_traceScale = 0.0; // sum of the diagonal's magnitudes (not recorded)
	// Per probe vector z: the sum over k, l of z_k z_l K_kl, and of its
	// terms' magnitudes (not recorded).
	std::vector<double> Ra_probe, Ra_probeScale;
	// A record written before the probes were the samples': one probe, the
	// value of a sample that of its line, so that the record holds only for
	// the lines in the order they were written.
	bool B_byLine = false;
};

// The probe values of the sample of this IID, one per probe vector: fixed
// functions of it, of magnitude from 1/2 to 1.
std::vector<double> relatednessProbes(const std::string& S_iid);
// The probe value of the k-th line of a record written before (B_byLine).
double relatednessLineProbe(uint32_t k);

// The signature of the n x n relatedness whose cell (k, l) F_cell gives (the
// lower triangle is read), sample k taking the m probe values Ra_z[k].
template <typename CELL>
RelatednessSignature relatednessSignatureOf(size_t m, const std::vector<std::vector<double>>& Ra_z, CELL F_cell) {
	RelatednessSignature X;
	const uint32_t       n = (uint32_t)Ra_z.size();
	X.N_samples            = n;
	X.Ra_probe.assign(m, 0.0);
	X.Ra_probeScale.assign(m, 0.0);
	auto X_add = [&X, m](const std::vector<double>& Ra_a, const std::vector<double>& Ra_b, double R_weight) {
		for (size_t p = 0; p < m; p++) {
			const double R_term = R_weight * Ra_a[p] * Ra_b[p];
			X.Ra_probe[p] += R_term;
			X.Ra_probeScale[p] += R_term < 0 ? -R_term : R_term;
		}
	};
	for (uint32_t k = 0; k < n; k++) {
		const double R_kk = F_cell(k, k);
		X.R_trace += R_kk;
		X.R_traceScale += R_kk < 0 ? -R_kk : R_kk;
		X_add(Ra_z[k], Ra_z[k], R_kk);
		for (uint32_t l = 0; l < k; l++) X_add(Ra_z[k], Ra_z[l], 2.0 * F_cell(k, l));
	}
	return X;
}

// The signature over the samples of these IIDs, cell (k, l) of F_cell
// relating the k-th and the l-th.
template <typename CELL>
RelatednessSignature relatednessSignature(const std::vector<std::string>& Sa_iid, CELL F_cell) {
	std::vector<std::vector<double>> Ra_z;
	for (const std::string& S : Sa_iid) Ra_z.push_back(relatednessProbes(S));
	return relatednessSignatureOf(N_RELATEDNESS_PROBES, Ra_z, F_cell);
}

// The signature of a record written before, over n lines in file order.
template <typename CELL>
RelatednessSignature relatednessLineSignature(uint32_t n, CELL F_cell) {
	std::vector<std::vector<double>> Ra_z;
	for (uint32_t k = 0; k < n; k++) Ra_z.push_back({relatednessLineProbe(k)});
	RelatednessSignature X = relatednessSignatureOf(1, Ra_z, F_cell);
	X.B_byLine             = true;
	return X;
}

// The record as the BLUP file holds it after "#RELATEDNESS" and a tab:
// "samples=<n>;trace=<value>;probe_by_iid=<value>,<value>,<value>,<value>",
// every digit of the values ("probe=<value>" for a record by line).
std::string relatednessRecord(const RelatednessSignature& X);
// The record read back into X; empty, or why the text is not a record.
std::string parseRelatednessRecord(const std::string& S_text, RelatednessSignature& X);
// True when X_recorded (read from a file) and X_run (of the run's
// relatedness, with its scales) are the signatures of one relatedness of the
// same samples, within the rounding of its cells.
bool sameRelatedness(const RelatednessSignature& X_recorded, const RelatednessSignature& X_run);

// Under --blup (S_blup the file): compares the relatedness that the BLUP
// file's fit recorded with the run's relatedness over the file's samples,
// and halts when they differ, naming both.  A file without the record (of an
// earlier version), or with samples that the run does not have, cannot be
// checked: a NOTE says so.  A record by line is checked over the file's
// lines in their order, then in the run's sample order (the fit's, when
// the run has the fit's samples in its order and only the file's lines were
// reordered).
void checkBlupRelatedness(const cIO& X_io, cRelatednessSource& X_corr, const std::string& S_blup);
