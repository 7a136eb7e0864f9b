// The BLUP file of --blup, subtracted from the phenotypes, and the
// null-model estimate file of --est.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/common.h"
#include "dataset/dataset.h"
#include "frame/stream.h"
#include "dataset/auxfile.h"
#include "frame/option.h"
#include "frame/text.h"
#include "utils/printed_digits.h"
#include "dataset/sample_ids.h"

namespace {

const int N_BLUP_LINE = 4096;
const int N_EST_LINE  = 4096;

const char* const S_BLUP_RECORD      = "#FIXED_EFFECTS";
const char* const S_BLUP_RELATEDNESS = "#RELATEDNESS";

// The header line into S_line, after the records of the fit that a BLUP
// file of this version holds before it: the fixed effects in its first line
// (into *Sp_record, empty for a file without it), and the relatedness in the
// next (into *Sp_relatedness, its line into *Np_relatedness, read by a
// separate check).  Each record is given once, the fixed effects first.
// Returns the file line of the header, 0 when there is none.
int _blupHeaderLine(cStrFile& X_file, std::string& S_line, cAuxLineBuffer& X_buf, std::string* Sp_record,
                    std::string* Sp_relatedness, uint32_t* Np_relatedness) {
	int N_line = 0, N_fixedLine = 0, N_relatedLine = 0;
	for (;;) {
		if (!readAuxLine(X_file, S_line, X_buf)) return 0;
		N_line++;
		std::string        S_first = S_line;
		std::vector<char*> Sa_tok  = auxTokens(S_first);
		const bool         B_fixed = !Sa_tok.empty() && !strcmp(Sa_tok[0], S_BLUP_RECORD);
		const bool         B_related = !Sa_tok.empty() && !strcmp(Sa_tok[0], S_BLUP_RELATEDNESS);
		if (!B_fixed && !B_related) return N_line;
		int& N_seen = B_fixed ? N_fixedLine : N_relatedLine;
		if (N_seen)
			haltMsg("_loadBlup", "Line %d of BLUP file [%s] repeats the record %s of line %d: a fit is recorded once",
			        N_line, OPT.S_blup, Sa_tok[0], N_seen);
		if (B_fixed && N_relatedLine)
			haltMsg("_loadBlup",
			        "Line %d of BLUP file [%s] holds the record %s before the record %s of line %d: the fixed effects "
			        "of the fit come first, in line 1, and its relatedness next",
			        N_relatedLine, OPT.S_blup, S_BLUP_RELATEDNESS, S_BLUP_RECORD, N_line);
		if (Sa_tok.size() != 2)
			haltMsg("_loadBlup", "Line %d of BLUP file [%s] must hold %s and %s, separated by a tab", N_line, OPT.S_blup,
			        Sa_tok[0], B_fixed ? "the fixed effects of the fit, joined by commas" : "the record of its relatedness");
		N_seen           = N_line;
		std::string* Sp = B_fixed ? Sp_record : Sp_relatedness;
		if (Sp) *Sp = Sa_tok[1];
		if (B_related && Np_relatedness) *Np_relatedness = (uint32_t)N_line;
	}
}

// A fit of other fixed effects would leave the run's covariates out of the
// residual it tests, or put others in, with no sign in the tables.
void _checkBlupFixedEffects(const cIO& X_io, const std::string& S_record) {
	std::string S_run = fixedEffectRecord(fixedEffectNames(X_io));
	if (S_record.empty())
		LOGWARN("_loadBlup",
		        "BLUP file [%s] does not record the fixed effects of its fit (a file of an earlier version): the run "
		        "cannot check that it was fitted with this run's [%s]; write it again with --makeblup to have that "
		        "checked\n",
		        OPT.S_blup, S_run.c_str());
	else if (S_record != S_run)
		haltMsg("_loadBlup",
		        "BLUP file [%s] holds a fit of the fixed effects [%s], but the null model of this run has [%s] (the "
		        "intercept and the covariates of --cname and --fname): give the BLUP file of a fit with this run's "
		        "covariates, or this run the covariates of that fit",
		        OPT.S_blup, S_record.c_str(), S_run.c_str());
}

// Steps 2 to 4: the header; returns, per pair of value columns, the phenotype it takes.
std::vector<uint32_t> _blupHeader(cIO& X_io, cStrFile& X_file, cAuxLineBuffer& X_buf) {
	const char* S_func = "_loadBlup";
	std::string S_line, S_record;
	if (!_blupHeaderLine(X_file, S_line, X_buf, &S_record, &X_io.S_blupRelatedness, &X_io.N_blupRelatednessLine))
		haltMsg(S_func, "Can't read blup file header!");
	// Quoted names, as R's write.table writes them, are read without their quotes.
	std::vector<std::string> Sa_tok = sampleLineFields(S_line.c_str());
	if (Sa_tok.size() < 2) haltMsg(S_func, "Given blup file have less two columns in the first row");
	if (Sa_tok.size() == 2) haltMsg(S_func, "Given blup file have no field");
	if (Sa_tok[0] != "FID" || Sa_tok[1] != "IID")
		haltMsg(S_func, "First two columns of BLUP file should be 'FID' and 'IID'");
	int N_field = (int)Sa_tok.size() - 2;
	if (N_field % 2) haltMsg(S_func, "# of BLUP fields[%d] cannot be odd", N_field);
	logPrint(1, S_func, "%d fields were found in blup file\n", N_field / 2);
	if ((uint32_t)(N_field / 2) != X_io.N_pheno)
		haltMsg(S_func, "# of fields[%d] does not match with # of phenotypes[%d]", N_field / 2, (int)X_io.N_pheno);

	const uint32_t        N_none = (uint32_t)-1;
	std::vector<uint32_t> Na_pairPheno((size_t)N_field / 2, N_none);
	for (uint32_t p = 0; p < X_io.N_pheno; p++) {
		std::string S_want = "BLUP_" + (p < X_io.Xa_phenoInfo.size() ? X_io.Xa_phenoInfo[p].S_name : std::string());
		for (size_t j = 0; j < Na_pairPheno.size(); j++)
			if (Na_pairPheno[j] == N_none && S_want == Sa_tok[2 + 2 * j]) {
				Na_pairPheno[j] = p;
				break;
			}
	}
	for (size_t j = 0; j < Na_pairPheno.size(); j++)
		if (Na_pairPheno[j] == N_none)
			haltMsg(S_func, "BLUP column [%s] failed to matching, is there proper phenotype?", Sa_tok[2 + 2 * j].c_str());
	_checkBlupFixedEffects(X_io, S_record);
	return Na_pairPheno;
}

// One data line: its fields (quoted ones without their quotes) and its line
// in the file.
struct BlupLine {
	std::vector<std::string> Sa_field;
	int                      N_fileLine = 0;
};

// Step 6 for one data line, whose sample X_match names:
// subtracts the pairs from the sample's phenotypes.
void _blupLine(cIO& X_io, const BlupLine& X_line, const SampleMatch& X_match, const std::vector<uint32_t>& Na_pairPheno,
               std::vector<uint8_t>& Ba_hasBlup) {
	const char*                     S_func = "_loadBlup";
	const std::vector<std::string>& Sa     = X_line.Sa_field;
	const int                       N_fileLine = X_line.N_fileLine;
	const int32_t                   N_row      = X_match.row();
	// Samples left out of the run, parents that --filmf erased and samples
	// that the dataset lacks are skipped, as every reader of samples skips them.
	X_io.Na_blupSample.push_back(N_row);
	if (N_row < 0) return;
	const SampleRecord& X_rec = *X_match.Xp_sample;
	// Subtracting a second set of BLUPs from an already adjusted phenotype would go unnoticed.
	if (Ba_hasBlup[(size_t)N_row])
		haltMsg(S_func, "Sample [%s::%s] is listed more than once in BLUP file [%s]", Sa[0].c_str(), Sa[1].c_str(),
		        OPT.S_blup);
	if (Sa.size() < 2 + 2 * Na_pairPheno.size())
		haltMsg(S_func, "Line %d of BLUP file [%s] holds fewer than the [%d] values that its header names", N_fileLine,
		        OPT.S_blup, (int)(2 * Na_pairPheno.size()));

	int N_col = 2; // the pairs follow FID and IID
	for (uint32_t p : Na_pairPheno) {
		double& R_pheno = X_io.Ra_pheno[p][N_row];
		if (isMissingValue(R_pheno))
			haltMsg(S_func, "BLUP for sample [%s] assigned, but its phenotype [%s] seems to NA", X_rec.S_IID.c_str(),
			        X_io.Xa_phenoInfo[p].S_name.c_str());
		double R_blup = auxReal(S_func, Sa[N_col].c_str(), OPT.S_blup, N_fileLine, N_col + 1);
		N_col++;
		double R_pred = auxReal(S_func, Sa[N_col].c_str(), OPT.S_blup, N_fileLine, N_col + 1);
		N_col++;
		// The gene-level test takes y - fixed fit - BLUP in this order: the
		// phenotype read back is the residual of the run that wrote the file.
		double R_adjusted = R_pheno - R_pred - R_blup;
		if (squareOverflows(R_blup) || squareOverflows(R_pred) || squareOverflows(R_adjusted))
			haltMsg(S_func,
			        "Line %d of BLUP file [%s] holds a value too large for phenotype [%s]: its square is beyond the "
			        "range of a number",
			        N_fileLine, OPT.S_blup, X_io.Xa_phenoInfo[p].S_name.c_str());
		R_pheno = R_adjusted;
	}
	Ba_hasBlup[(size_t)N_row] = 1;
}

// Step 7: samples without a BLUP lose their phenotypes; returns how many of
// them have every covariate.  The fit that wrote the file left out the
// samples without one, as every analysis that reads covariates does: their
// missing lines take nothing from the run, so they are not counted.
int _excludeWithoutBlup(cIO& X_io, const std::vector<uint8_t>& Ba_hasBlup) {
	int N_excl = 0;
	for (uint32_t i = 0; i < X_io.N_sample; i++) {
		if (Ba_hasBlup[i]) continue;
		bool B_anyMissing = false;
		for (uint32_t p = 0; p < X_io.N_pheno; p++) B_anyMissing |= isMissingValue(X_io.Ra_pheno[p][i]);
		if (B_anyMissing) continue;
		logPrint(1, "_loadBlup", "Sample [%s:%s] excluded from the subsequent analyses\n", X_io.Xa_sample[i]->S_FID.c_str(),
		         X_io.Xa_sample[i]->S_IID.c_str());
		for (uint32_t p = 0; p < X_io.N_pheno; p++) X_io.Ra_pheno[p][i] = X_io.Ra_phenoBeforeBlup[p][i] = R_MISSING_VALUE;
		X_io.N_blupLostPheno++;
		bool B_covMissing = false;
		for (uint32_t c = 0; c < X_io.N_cov && X_io.Ra_cov; c++) B_covMissing |= isMissingValue(X_io.Ra_cov[c][i]);
		if (B_covMissing) continue;
		N_excl++;
		X_io.Na_blupLacked.push_back((int32_t)i);
	}
	return N_excl;
}

// The estimate rows of a record, in record order (the writer's row names).
std::vector<std::string> _estimateRowNames(uint32_t N_fixed) {
	std::vector<std::string> Sa_row = {"sig2",    "sig2g", "logL",     "Var(sig2)",
	                                   "Var(sig2g)", "h^2",  "Var(h^2)", "Var(sig2+sig2g)"};
	for (uint32_t k = 0; k < N_fixed; k++) {
		Sa_row.push_back("beta_" + std::to_string(k));
		Sa_row.push_back("Var(beta_" + std::to_string(k) + ")");
	}
	return Sa_row;
}

// Line 1: the phenotype each value column holds, matched by name, so that a
// file written for other phenotypes or in another order is never read by position.
std::vector<uint32_t> _estimateColumns(char* S_next, const std::vector<std::string>& Sa_pheno, const char* S_path) {
	const uint32_t        N_none = (uint32_t)-1;
	std::vector<uint32_t> Na_col;
	std::vector<uint8_t>  Ba_seen(Sa_pheno.size(), 0);
	while (S_next) {
		char*    S_tok = _getString(S_next, &S_next);
		uint32_t N_p   = N_none;
		for (uint32_t p = 0; p < Sa_pheno.size(); p++)
			if (Sa_pheno[p] == S_tok) N_p = p;
		if (N_p == N_none)
			haltMsg("loadEstimates", "Column [%s] in line 1 of [%s] names no phenotype of this analysis", S_tok, S_path);
		if (Ba_seen[N_p]) haltMsg("loadEstimates", "Phenotype [%s] has two columns in line 1 of [%s]", S_tok, S_path);
		Ba_seen[N_p] = 1;
		Na_col.push_back(N_p);
	}
	for (uint32_t p = 0; p < Sa_pheno.size(); p++)
		if (!Ba_seen[p])
			haltMsg("loadEstimates", "Phenotype [%s] has no column in line 1 of [%s]", Sa_pheno[p].c_str(), S_path);
	return Na_col;
}

// True for an entry that nothing reads back and that the program writes
// "NA" when it could not compute it: the log-likelihood, the variances of
// the estimates and h^2 (sig2, sig2g and the fixed effects are read).
bool _mayBeUndefined(uint32_t N_entry) { return (N_entry >= 2 && N_entry <= 7) || (N_entry >= 9 && N_entry % 2); }

const char* const S_FIXED_EFFECTS_ROW = "FIXED_EFFECTS";

// The row of the fixed effects of the fit: one record per phenotype column,
// each that of the run's, or the run halts naming both.
void _checkEstimateFixedEffects(char* S_next, size_t N_col, const std::string& S_run, int N_line, const char* S_path) {
	size_t N_value = 0;
	while (S_next) {
		char* S_tok = _getString(S_next, &S_next);
		if (N_value < N_col && S_run != S_tok)
			haltMsg("loadEstimates",
			        "Estimate file [%s] holds at line %d a fit of the fixed effects [%s], but the null model of this "
			        "run has [%s] (the intercept and the covariates of --cname and --fname): give the estimates of a "
			        "fit with this run's covariates, or this run the covariates of that fit",
			        S_path, N_line, S_tok, S_run.c_str());
		N_value++;
	}
	if (N_value != N_col)
		haltMsg("loadEstimates", "Line %d of [%s] holds [%d] values, but line 1 names [%d] phenotypes", N_line, S_path,
		        (int)N_value, (int)N_col);
}

// The values after the row name of file line N_line into entry N_entry of
// each phenotype's record.  Only the log-likelihood may be "nan" (as the
// program wrote it before it wrote "NA").
void _estimateValues(char* S_next, double** Ra_est, double** Ra_halfUnit, const std::vector<uint32_t>& Na_col,
                     uint32_t N_entry, int N_line, const char* S_path) {
	size_t N_value = 0;
	while (S_next) {
		char* S_tok = _getString(S_next, &S_next);
		if (N_value < Na_col.size()) {
			const bool B_na                  = !strcmp(S_tok, "NA") && _mayBeUndefined(N_entry);
			Ra_est[Na_col[N_value]][N_entry] = B_na ? NAN
			                                        : auxReal("loadEstimates", S_tok, S_path, N_line, (int)N_value + 2,
			                                                  N_entry == 2);
			if (Ra_halfUnit) Ra_halfUnit[Na_col[N_value]][N_entry] = B_na ? 0.0 : printedDigits(S_tok).halfUnit();
		}
		N_value++;
	}
	if (N_value != Na_col.size())
		haltMsg("loadEstimates", "Line %d of [%s] holds [%d] values, but line 1 names [%d] phenotypes", N_line, S_path,
		        (int)N_value, (int)Na_col.size());
}

// sig2 must be a positive variance and sig2g one that is not negative; a
// sig2 that vanishes against sig2g makes every residual of the null model
// vanish with it, and the tests would read rounding noise.
void _checkVariances(double** Ra_est, const std::vector<std::string>& Sa_pheno, const int* Na_line, const char* S_path) {
	for (uint32_t p = 0; p < Sa_pheno.size(); p++) {
		double R_sig2 = Ra_est[p][0], R_sig2g = Ra_est[p][1];
		if (!(R_sig2g >= 0.0) || std::isinf(R_sig2g))
			haltMsg("loadEstimates", "sig2g [%g] of phenotype [%s] in line %d of [%s] is not a variance", R_sig2g,
			        Sa_pheno[p].c_str(), Na_line[1], S_path);
		if (!(R_sig2 > R_sig2g * DBL_EPSILON) || R_sig2 <= 0.0 || std::isinf(R_sig2))
			haltMsg("loadEstimates",
			        "sig2 [%g] of phenotype [%s] in line %d of [%s] is not a positive variance (sig2g is [%g])", R_sig2,
			        Sa_pheno[p].c_str(), Na_line[0], S_path, R_sig2g);
	}
}

} // namespace

void cIO::_loadBlup() {
	const char* S_func = "_loadBlup";
	cStrFile    X_file(OPT.S_blup, "Phenotype BLUP file");
	X_file.requireLineEnd(); // a file cut inside its last line would give a cut BLUP
	cAuxLineBuffer        X_buf(N_BLUP_LINE);
	std::vector<uint32_t> Na_pairPheno = _blupHeader(*this, X_file, X_buf);

	std::string S_line;
	X_file.rewind();
	const int N_header = _blupHeaderLine(X_file, S_line, X_buf, nullptr, nullptr, nullptr);
	if (!N_header) haltMsg(S_func, "Can't read phenotype header!");
	// The data lines, and who each names.
	std::vector<BlupLine>       Xa_line;
	std::vector<FileSampleLine> Xa_id;
	// Read whole, so that a NUL byte, which would cut an ID short, is seen.
	X_file.refuseNulBytes();
	while (char* S_read = X_file.readLine()) {
		S_line = S_read;
		free(S_read);
		const int N_line = (int)Xa_line.size() + 1;
		BlupLine  X_line{sampleLineFields(S_line.c_str()), (int)X_file.lineNumber()};
		if (X_line.Sa_field.size() < 2) haltMsg(S_func, "%d th line have insufficient data", N_line);
		if (X_line.Sa_field.size() < 3) haltMsg(S_func, "%d th line have no phenotype data", N_line);
		Xa_id.push_back(FileSampleLine{X_line.Sa_field[0], X_line.Sa_field[1], X_line.N_fileLine});
		Xa_line.push_back(std::move(X_line));
	}
	logPrint(1, S_func, "%d samples were found at BLUP file\n", (int)Xa_line.size());
	cFileSamples X_samples(*this, "BLUP file", OPT.S_blup, std::move(Xa_id));
	X_samples.judge(S_func);
	X_samples.logAbsent(S_func);

	Ra_phenoBeforeBlup.clear();
	Na_blupLacked.clear();
	for (uint32_t p = 0; p < N_pheno; p++) Ra_phenoBeforeBlup.emplace_back(Ra_pheno[p], Ra_pheno[p] + N_sample);
	std::vector<uint8_t> Ba_hasBlup(N_sample, 0);
	for (size_t k = 0; k < Xa_line.size(); k++)
		_blupLine(*this, Xa_line[k], X_samples.match(k), Na_pairPheno, Ba_hasBlup);
	const int N_line = (int)Xa_line.size();

	// A file written for another sample set: the samples it lacks lose their
	// phenotypes, and the sample count of every test falls with them.
	int N_excl = _excludeWithoutBlup(*this, Ba_hasBlup);
	if (N_excl)
		LOGWARN(S_func,
		        "[%d] samples with a phenotype and every covariate have no line in BLUP file [%s]: their phenotypes "
		        "are taken as missing, and the analyses leave them out\n",
		        N_excl, OPT.S_blup);
	S_blupFile  = OPT.S_blup;
	N_blupLines = (uint32_t)N_line;
	logPrint(1, S_func, "BLUP for [%d] phenotypes with [%d] samples retrieved\n", (int)N_pheno, N_line);
	for (PhenotypeInfo& X_info : Xa_phenoInfo) X_info.S_name += "-BLUP";
	B_blupLoaded = 1;
	X_file.close();
}

std::string blupLostSamples(const cIO& X_io) {
	if (!X_io.B_blupLoaded || !X_io.N_blupLostPheno) return std::string();
	return strFormat(". The BLUP file [%s] holds [%u] sample lines, and the [%u] samples with a phenotype that it has "
	                 "no line for lost their phenotype: give the BLUP file that --makeblup wrote for the samples of this "
	                 "run",
	                 X_io.S_blupFile.c_str(), X_io.N_blupLines, X_io.N_blupLostPheno);
}

std::vector<std::string> estimatePhenotypeNames(const cIO& X_io) {
	const std::string        S_suffix = "-BLUP";
	std::vector<std::string> Sa_name;
	for (const PhenotypeInfo& X_info : X_io.Xa_phenoInfo) {
		const std::string& S = X_info.S_name;
		bool B_suffixed = X_io.B_blupLoaded && S.size() > S_suffix.size() &&
		                  !S.compare(S.size() - S_suffix.size(), S_suffix.size(), S_suffix);
		Sa_name.push_back(B_suffixed ? S.substr(0, S.size() - S_suffix.size()) : S);
	}
	return Sa_name;
}

std::vector<std::string> fixedEffectNames(const cIO& X_io) {
	std::vector<std::string> Sa_fixed = {"intercept"};
	for (const std::string& S : X_io.getCovNames()) Sa_fixed.push_back(S);
	return Sa_fixed;
}

std::string fixedEffectRecord(const std::vector<std::string>& Sa_fixed) {
	std::string S_record;
	for (const std::string& S : Sa_fixed) S_record += (S_record.empty() ? "" : ",") + S;
	return S_record;
}

bool loadEstimates(const char* S_path, double** Ra_est, const std::vector<std::string>& Sa_pheno,
                   const std::vector<std::string>& Sa_fixed, double** Ra_halfUnit) {
	const char*              S_func  = "loadEstimates";
	const uint32_t           N_fixed = (uint32_t)Sa_fixed.size();
	std::vector<std::string> Sa_row = _estimateRowNames(N_fixed);
	cStrFile                 X_file(S_path, "Null-model estimate file");
	X_file.requireLineEnd(); // a file cut inside its last line would give a cut estimate
	cAuxLineBuffer           X_buf(N_EST_LINE);
	std::string              S_line;
	if (!readAuxLine(X_file, S_line, X_buf)) haltMsg(S_func, "Invalid poly.est, must start with 'ESTNAME'!");
	char* S_next = &S_line[0];
	if (strcmp(_getString(S_next, &S_next), "ESTNAME")) haltMsg(S_func, "Invalid poly.est, must start with 'ESTNAME'!");
	std::vector<uint32_t> Na_col = _estimateColumns(S_next, Sa_pheno, S_path);
	readAuxLine(X_file, S_line, X_buf); // the method row is not examined

	std::vector<int> Na_line(Sa_row.size(), 0); // the file line of each row, 0 while unread
	int              N_recordLine = 0;
	for (int N_line = 3; readAuxLine(X_file, S_line, X_buf); N_line++) {
		S_next            = &S_line[0];
		const char* S_row = _getString(S_next, &S_next);
		if (!*S_row) continue; // a line of blanks
		if (!strcmp(S_row, S_FIXED_EFFECTS_ROW)) {
			if (N_recordLine)
				haltMsg(S_func, "Line %d of [%s] repeats the estimate [%s] of line %d", N_line, S_path, S_row,
				        N_recordLine);
			N_recordLine = N_line;
			_checkEstimateFixedEffects(S_next, Na_col.size(), fixedEffectRecord(Sa_fixed), N_line, S_path);
			continue;
		}
		size_t      r     = std::find(Sa_row.begin(), Sa_row.end(), S_row) - Sa_row.begin();
		if (r == Sa_row.size())
			haltMsg(S_func,
			        "Line %d of [%s] holds the estimate [%s], which a null model of [%d] fixed effects does not have; "
			        "maybe the covariates are different?",
			        N_line, S_path, S_row, (int)N_fixed);
		if (Na_line[r])
			haltMsg(S_func, "Line %d of [%s] repeats the estimate [%s] of line %d", N_line, S_path, S_row, Na_line[r]);
		Na_line[r] = N_line;
		_estimateValues(S_next, Ra_est, Ra_halfUnit, Na_col, (uint32_t)r, N_line, S_path);
	}
	for (size_t r = 0; r < Sa_row.size(); r++)
		if (!Na_line[r]) haltMsg(S_func, "Estimate file [%s] has no line for [%s]", S_path, Sa_row[r].c_str());
	_checkVariances(Ra_est, Sa_pheno, Na_line.data(), S_path);
	return N_recordLine != 0;
}

void cIO::_phenoSdFromEstimates(std::vector<double>& Ra_sd) {
	std::vector<std::string>         Sa_fixed = fixedEffectNames(*this);
	std::vector<std::vector<double>> Ra_row(N_pheno, std::vector<double>(2 * Sa_fixed.size() + 8, 0.0));
	std::vector<double*>             Rp_row(N_pheno);
	for (uint32_t p = 0; p < N_pheno; p++) Rp_row[p] = Ra_row[p].data();
	// Only sig2 is read here: a file of an earlier version, without the
	// record of its fixed effects, cannot be checked against the covariates.
	if (!loadEstimates(OPT.S_est, Rp_row.data(), estimatePhenotypeNames(*this), Sa_fixed))
		LOGWARN("_phenoSdFromEstimates",
		        "Estimate file [%s] does not record the fixed effects of its fit (a file of an earlier version): the "
		        "run cannot check that its sig2 is that of a fit with this run's [%s]\n",
		        OPT.S_est, fixedEffectRecord(Sa_fixed).c_str());
	Ra_sd.assign(N_pheno, 0.0);
	// The first row holds sig2, the residual variance.
	for (uint32_t p = 0; p < N_pheno; p++) Ra_sd[p] = std::sqrt(Ra_row[p][0]);
}
