#include "analyses/relatedness/relatedness_signature.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "analyses/relatedness/corr.h"
#include "analyses/relatedness/relatedness_source.h"
#include "dataset/dataset.h"
#include "frame/common.h"
#include "frame/text.h"
#include "utils/random.h"

namespace {

// Agreement allowed between the two signatures, relative to their scales:
// a cell printed to six significant digits is within 5e-6 of itself, one
// stored in single precision within 6e-8; two estimates of a relatedness
// (other variants, another method) differ by far more.
const double R_SIGNATURE_TOL = 1e-5;

const char* const S_FUNC = "checkBlupRelatedness";

} // namespace

namespace {

// A 64-bit value in [-1, 1).
double _unitProbe(uint64_t x) { return (double)(splitmixFinal(x) >> 11) / 4503599627370496.0 - 1.0; }

// The sample count of a record: decimal digits within 32 bits.
std::string _parseCount(const std::string& S_text, uint32_t& N_count) {
	if (S_text.empty() || S_text.find_first_not_of("0123456789") != std::string::npos)
		return "its sample count [" + S_text + "] is not a whole number";
	uint64_t N = 0;
	for (char c : S_text) {
		N = N * 10 + (uint64_t)(c - '0');
		if (N > UINT32_MAX)
			return strFormat("its sample count [%s] is beyond the largest that a run can have [%u]", S_text.c_str(),
			                 (unsigned)UINT32_MAX);
	}
	N_count = (uint32_t)N;
	return std::string();
}

// The text's fields between the separators.
std::vector<std::string> _split(const std::string& S_text, char C_sep) {
	std::vector<std::string> Sa_field;
	for (size_t N_at = 0;;) {
		size_t N_end = S_text.find(C_sep, N_at);
		Sa_field.push_back(S_text.substr(N_at, N_end == std::string::npos ? std::string::npos : N_end - N_at));
		if (N_end == std::string::npos) return Sa_field;
		N_at = N_end + 1;
	}
}

// A finite number written whole, by the rule of every reader of numbers.
bool _parseValue(const std::string& S_text, double& R_value) {
	return readNumber(S_text.c_str(), R_value) == NUMBER_OK;
}

} // namespace

std::vector<double> relatednessProbes(const std::string& S_iid) {
	// FNV-1a over the bytes of the IID, then mixed, once per probe vector.
	uint64_t x = 0xCBF29CE484222325ull;
	for (unsigned char c : S_iid) {
		x ^= c;
		x *= 0x100000001B3ull;
	}
	std::vector<double> Ra_z;
	for (uint32_t p = 0; p < N_RELATEDNESS_PROBES; p++) {
		// At least 1/2 in magnitude: a cell moves each probe by at least a
		// quarter of its change, whichever two samples it relates.
		const double u = _unitProbe(x + (uint64_t)(p + 1) * 0xD1B54A32D192ED03ull);
		Ra_z.push_back(u < 0 ? -0.5 + 0.5 * u : 0.5 + 0.5 * u);
	}
	return Ra_z;
}

double relatednessLineProbe(uint32_t k) {
	return _unitProbe((uint64_t)k * 0x9E3779B97F4A7C15ull + 0xD1B54A32D192ED03ull);
}

std::string relatednessRecord(const RelatednessSignature& X) {
	std::string S_probes;
	for (double R : X.Ra_probe) S_probes += strFormat("%s%.17g", S_probes.empty() ? "" : ",", R);
	return strFormat("samples=%u;trace=%.17g;%s=%s", X.N_samples, X.R_trace, X.B_byLine ? "probe" : "probe_by_iid",
	                 S_probes.c_str());
}

std::string parseRelatednessRecord(const std::string& S_text, RelatednessSignature& X) {
	const std::string S_form = strFormat("it is not samples=<count>;trace=<value>;probe_by_iid=<%u values joined by "
	                                     "commas>",
	                                     N_RELATEDNESS_PROBES);
	std::vector<std::string> Sa_field = _split(S_text, ';');
	auto X_value = [](const std::string& S_field, const std::string& S_key, std::string& S_value) {
		if (S_field.compare(0, S_key.size() + 1, S_key + "=")) return false;
		S_value = S_field.substr(S_key.size() + 1);
		return true;
	};
	std::string S_count, S_trace, S_probes;
	if (Sa_field.size() != 3 || !X_value(Sa_field[0], "samples", S_count) || !X_value(Sa_field[1], "trace", S_trace))
		return S_form;
	X          = RelatednessSignature();
	X.B_byLine = X_value(Sa_field[2], "probe", S_probes);
	if (!X.B_byLine && !X_value(Sa_field[2], "probe_by_iid", S_probes)) return S_form;
	std::string S_why = _parseCount(S_count, X.N_samples);
	if (!S_why.empty()) return S_why;
	if (!_parseValue(S_trace, X.R_trace)) return "its trace [" + S_trace + "] is not a finite number";
	std::vector<std::string> Sa_probe = _split(S_probes, ',');
	if (Sa_probe.size() != (X.B_byLine ? 1 : N_RELATEDNESS_PROBES))
		return strFormat("it holds [%u] probe values where [%u] are recorded", (unsigned)Sa_probe.size(),
		                 X.B_byLine ? 1u : N_RELATEDNESS_PROBES);
	for (const std::string& S : Sa_probe) {
		X.Ra_probe.push_back(0.0);
		if (!_parseValue(S, X.Ra_probe.back())) return "its probe [" + S + "] is not a finite number";
	}
	return std::string();
}

bool sameRelatedness(const RelatednessSignature& X_recorded, const RelatednessSignature& X_run) {
	if (X_recorded.N_samples != X_run.N_samples || X_recorded.B_byLine != X_run.B_byLine ||
	    X_recorded.Ra_probe.size() != X_run.Ra_probe.size() ||
	    !(std::fabs(X_recorded.R_trace - X_run.R_trace) <= R_SIGNATURE_TOL * X_run.R_traceScale))
		return false;
	for (size_t p = 0; p < X_run.Ra_probe.size(); p++)
		if (!(std::fabs(X_recorded.Ra_probe[p] - X_run.Ra_probe[p]) <= R_SIGNATURE_TOL * X_run.Ra_probeScale[p]))
			return false;
	return true;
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
	const std::string    S_why = parseRelatednessRecord(X_io.S_blupRelatedness, X_recorded);
	if (!S_why.empty())
		haltMsg(S_FUNC, "Line %u of BLUP file [%s] holds [#RELATEDNESS %s], which is not the record of a relatedness: %s",
		        X_io.N_blupRelatednessLine, S_blup.c_str(), X_io.S_blupRelatedness.c_str(), S_why.c_str());
	// The record is of the file's samples: every one of them must be a
	// sample of this run, on the relatedness's rows.
	// The record is of the fit's samples together.  A file of fewer lines is
	// a part of a fit: of this run's, when the samples of the run that it
	// has no line for (those with a phenotype and every covariate, which a
	// fit of the run holds) make up the count, and the relatedness over them
	// and the file's samples is the record's; of another fit otherwise, and
	// refused as that fit's whole file is.
	std::vector<int32_t> Na_row   = X_io.Na_blupSample;
	const bool           B_part   = X_recorded.N_samples != Na_row.size();
	const auto           X_refuse = [&](const char* S_why) {
		haltMsg(S_FUNC,
		        "BLUP file [%s] holds [%u] sample lines but line %u records a fit of [%u] samples, %s: it is a part "
		        "of the BLUPs of another fit (lines taken out or added since the fit wrote it, or its record "
		        "changed), which no null model of this run stands behind.  Give the BLUP file of this run's fit as "
		        "--makeblup wrote it; the samples of a run are chosen with --remsamp or --selsamp",
		        S_blup.c_str(), (unsigned)X_io.Na_blupSample.size(), X_io.N_blupRelatednessLine, X_recorded.N_samples,
		        S_why);
	};
	if (B_part) {
		if (X_recorded.B_byLine)
			X_refuse("and the record in its earlier form holds for the whole file alone");
		if (X_recorded.N_samples != Na_row.size() + X_io.Na_blupLacked.size())
			X_refuse(strFormat("and the [%u] samples of this run with a phenotype that it has no line for do not make "
			                   "up that count",
			                   (unsigned)X_io.Na_blupLacked.size())
			             .c_str());
		Na_row.insert(Na_row.end(), X_io.Na_blupLacked.begin(), X_io.Na_blupLacked.end());
	}
	const cCorrAnalysis* X_mat     = dynamic_cast<const cCorrAnalysis*>(&X_corr);
	bool                 B_checked = X_mat == nullptr || X_mat->size() == X_io.N_sample;
	for (int32_t N_row : Na_row) B_checked = B_checked && N_row >= 0;
	if (!B_checked && B_part) X_refuse("and some of its samples are not analysed by this run, so it cannot be checked");
	if (!B_checked) {
		LOGNOTE(S_FUNC,
		        "BLUP file [%s] names samples that this run does not analyse: the run cannot check that it was fitted "
		        "on this run's relatedness (%s)\n",
		        S_blup.c_str(), S_what.c_str());
		return;
	}
	// The file's samples in the order of its lines, and their cells.
	const FamilyBlockMatrix* Xp_blocks = X_corr.familyBlocks();
	double**                 Ra_rows   = Xp_blocks ? nullptr : X_corr.getCorr();
	auto X_cell = [&](uint32_t k, uint32_t l) {
		const uint32_t a = (uint32_t)Na_row[k], b = (uint32_t)Na_row[l];
		if (Xp_blocks) return Xp_blocks->cell(a, b);
		return Ra_rows ? Ra_rows[a][b] : a == b ? 1.0 : 0.0;
	};
	RelatednessSignature X_run;
	if (X_recorded.B_byLine) {
		// A record by line holds for the lines in the order that the fit
		// wrote them, its samples' order: the file's, or, when its lines
		// were reordered since, the run's when it is the fit's.
		X_run = relatednessLineSignature((uint32_t)Na_row.size(), X_cell);
		if (sameRelatedness(X_recorded, X_run)) return;
		std::sort(Na_row.begin(), Na_row.end());
		X_run = relatednessLineSignature((uint32_t)Na_row.size(), X_cell);
	} else {
		std::vector<std::string> Sa_iid;
		for (int32_t N_row : Na_row) Sa_iid.push_back(X_io.Xa_sample[(size_t)N_row]->S_IID);
		X_run = relatednessSignature(Sa_iid, X_cell);
	}
	if (sameRelatedness(X_recorded, X_run)) return;
	if (B_part)
		X_refuse(strFormat("and over its samples and the [%u] samples of this run with a phenotype that it has no "
		                   "line for, the relatedness of its fit is not this run's (%s)",
		                   (unsigned)X_io.Na_blupLacked.size(), S_what.c_str())
		             .c_str());
	// What the record cannot tell from another relatedness: a record by
	// line, lines put in another order since (when the run's sample order
	// is not the fit's); a record by IID, samples renamed since.
	const char* S_how =
	    X_recorded.B_byLine
	        ? "  (The file records the relatedness in an earlier form, which holds only for its lines in the order "
	          "that the fit wrote them: a file of that form whose lines were put in another order is refused too, "
	          "unless this run has the fit's samples in the fit's order; the BLUP file that --makeblup writes now "
	          "has the record that any order of its lines keeps.)"
	        : "  (The record knows the samples by their IIDs: the fit of samples renamed since is taken for "
	          "another.)";
	// The probe named is the first that differs (the trace alone may).
	size_t N_probe = 0;
	while (N_probe + 1 < X_run.Ra_probe.size() &&
	       std::fabs(X_recorded.Ra_probe[N_probe] - X_run.Ra_probe[N_probe]) <=
	           R_SIGNATURE_TOL * X_run.Ra_probeScale[N_probe])
		N_probe++;
	haltMsg(S_FUNC,
	        "BLUP file [%s] was fitted on another sample relatedness than this run's (%s): over the [%u] samples of "
	        "the file, the relatedness of its fit has trace [%.10g] and probe %u [%.10g], this run's [%.10g] and "
	        "[%.10g].  The files of one fit go together: give the BLUP file that the fit on this relatedness wrote "
	        "(--makeblup with the same --cor, or the same options that estimate it), or the relatedness of that fit "
	        "(--cor of the file its run wrote with --makecor)%s",
	        S_blup.c_str(), S_what.c_str(), X_recorded.N_samples, X_recorded.R_trace, (unsigned)N_probe + 1,
	        X_recorded.Ra_probe[N_probe], X_run.R_trace, X_run.Ra_probe[N_probe], S_how);
}
