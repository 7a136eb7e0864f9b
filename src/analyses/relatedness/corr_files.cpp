// Relatedness files: the forms --makecor writes (matrix text, paired text,
// GRM trio, EMMA_KIN binary) and the forms --cor reads (matrix text with or
// without a header of IIDs, paired text with the header "SAMP1 SAMP2 ..." or
// "IID1 IID2 ...", GRM trio, EMMA_KIN), matched to the dataset's samples.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "analyses/relatedness/corr.h"
#include "analyses/relatedness/pedigree_agreement.h"
#include "analyses/relatedness/printed_digits.h"
#include "frame/table_copy.h"
#include "io/plink.h"
#include "frame/common.h"
#include "dataset/dataset.h"
#include "dataset/sample_ids.h"
#include "frame/exporter.h"
#include "frame/stream.h"
#include "frame/text.h"
#include "frame/option.h"
#include "linalg/matrices/idt.h"
#include "linalg/matrices/std.h"
#include "linalg/matrix_export.h"

namespace {

const char EMMA_MAGIC[] = "EMMA_KIN";

// The blank-separated tokens of a line, a quoted one (as R's write.table
// writes sample IDs) without its quotes.
std::vector<std::string> _tokens(const char* S_line) { return sampleLineFields(S_line); }

// A token is a number only when all of it is one by readNumber's rule
// ("0.5", "1e-3", "nan", "inf"); "NA", "0,5", "1e", "e5" or the hexadecimal
// "0x1p-1" is not.
bool _wholeNumber(const std::string& S_tok, double* Rp_val) {
	double R_val = 0.0;
	if (readNumber(S_tok.c_str(), R_val) == NUMBER_INVALID) return false;
	*Rp_val = R_val;
	return true;
}

// A token of an input file as a message may show it: bytes that are not
// printable text are written as \xNN, so that no escape code of a binary
// file reaches the terminal.
std::string _printable(const std::string& S_tok) {
	std::string S;
	for (unsigned char c : S_tok) {
		if (c >= 0x20 && c != 0x7f) {
			S += (char)c;
			continue;
		}
		char S_hex[8];
		snprintf(S_hex, sizeof(S_hex), "\\x%02X", c);
		S += S_hex;
	}
	return S;
}

// The first byte of a line that text does not hold (a control code other
// than tab and carriage return), or -1.
int _binaryAt(const char* S_line, size_t N_len) {
	for (size_t k = 0; k < N_len; k++) {
		unsigned char c = (unsigned char)S_line[k];
		if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7f) return (int)k;
	}
	return -1;
}

// How far the two printed values of one pair may lie apart (units of
// PrintedDigits::unit): one unit of the more precise, since two values equal
// in the computation that made them may round apart by one unit; against a whole
// number, its sixth significant digit.  The coarser side's unit is not
// allowed otherwise: "0.5" against "0.45" is two values, not one printed
// twice, and "0" against "0.45" too.
double _agreementUnit(double R_unitA, double R_unitB) {
	bool B_wholeA = R_unitA < 0, B_wholeB = R_unitB < 0;
	if (B_wholeA != B_wholeB) return B_wholeA ? -R_unitA : -R_unitB;
	return std::min(std::fabs(R_unitA), std::fabs(R_unitB));
}

// The header of a pair list: the pedigree kinship's "SAMP1 SAMP2 KINSHIP2"
// (any first field of five characters beginning with "SAMP"), or the
// empirical relatedness's "IID1 IID2 CORR N", so that --cor reads every pair
// list that --makecor writes.
bool _pairedHeader(const char* S_first) {
	// Its fields as read, quoted ones (R's write.table) without their quotes.
	std::vector<std::string> Sa = _tokens(S_first);
	if (Sa.size() >= 2 && Sa[0].size() == 5 && !Sa[0].compare(0, 4, "SAMP")) return true;
	return Sa.size() >= 3 && Sa[0] == "IID1" && Sa[1] == "IID2";
}

bool _endsWith(const char* S, const char* S_tail) {
	size_t N = strlen(S), M = strlen(S_tail);
	return N >= M && !strcmp(S + N - M, S_tail);
}

// A GRM in text form, one pair a line: it is not read, and the run says which form to give.
[[noreturn]] void _refuseTextGrm(const std::string& S_path, const std::string& S_prefix) {
	haltMsg("cCorrAnalysis",
	        "Sample relatedness matrix file [%s] is a GRM in text form (one pair a line, as --make-grm-list or "
	        "--make-grm-gz write it), which --cor does not read: give the GRM in binary form (as --make-grm-bin "
	        "writes it) by its prefix [%s] or by any of its files [%s.grm.bin], [%s.grm.id] and [%s.grm.N.bin], or "
	        "the relatedness as a matrix or a pair list",
	        S_path.c_str(), S_prefix.c_str(), S_prefix.c_str(), S_prefix.c_str(), S_prefix.c_str());
}

// The binary GRM that a --cor path names, as "<prefix>.grm" (its files are
// that followed by ".bin", ".id" and ".N.bin", or ".N" as --corgrm writes
// it): the path of any of those files, "<prefix>.grm" itself, or the prefix
// alone when no file has that name but "<prefix>.grm.bin" exists.  Empty
// when the path names no GRM, so that it is read as a text or EMMA_KIN file.
// A GRM in text form ("<prefix>.grm" without its ".bin", or "<prefix>.grm.gz"
// beside "<prefix>.grm.id") halts naming the form to give.
std::string _binaryGrm(const std::string& S_path) {
	static const char* const Sa_tail[] = {".grm.bin", ".grm.id", ".grm.N.bin", ".grm.N"};
	for (const char* S_tail : Sa_tail)
		if (_endsWith(S_path.c_str(), S_tail)) return S_path.substr(0, S_path.size() - strlen(S_tail)) + ".grm";
	if (_endsWith(S_path.c_str(), ".grm")) {
		if (!fileExists((S_path + ".bin").c_str()) && fileExists(S_path.c_str()))
			_refuseTextGrm(S_path, S_path.substr(0, S_path.size() - 4));
		return S_path;
	}
	if (_endsWith(S_path.c_str(), ".grm.gz")) {
		std::string S_grm = S_path.substr(0, S_path.size() - 3);
		if (fileExists((S_grm + ".id").c_str())) _refuseTextGrm(S_path, S_grm.substr(0, S_grm.size() - 4));
	}
	if (!fileExists(S_path.c_str()) && fileExists((S_path + ".grm.bin").c_str())) return S_path + ".grm";
	return std::string();
}

// The binary matrix file that a --cor path names: the path itself when it
// ends in ".bin"; the matrix of an ID file "<name>.rel.id"; or, when no file
// has the name given, "<path>.bin" or "<path>.rel.bin", as plink2 names the
// files of its --out prefix (a GRM is found by its prefix alike).  Empty
// when it names none.
std::string _binaryMatrixNamed(const std::string& S_path) {
	if (_endsWith(S_path.c_str(), ".bin")) return S_path;
	if (_endsWith(S_path.c_str(), ".rel.id")) return S_path.substr(0, S_path.size() - 3) + ".bin";
	if (fileExists(S_path.c_str())) return std::string();
	for (const char* S_tail : {".bin", ".rel.bin"})
		if (fileExists((S_path + S_tail).c_str())) return S_path + S_tail;
	return std::string();
}

// A binary matrix beside its ID file, as plink2 --make-rel bin or bin4 writes
// it ("<name>.rel.bin" and "<name>.rel.id": doubles or floats, square or a
// triangle, no header): not one of the forms read.  S_path names it by one
// of its files or its prefix (_binaryMatrixNamed).  Halts naming the form
// and the plink2 commands that write a form that is read; returns for any
// other file.
void _refuseBinaryMatrix(const std::string& S_path) {
	std::string S_bin = _binaryMatrixNamed(S_path);
	if (S_bin.empty()) return;
	std::string S_stem = S_bin.substr(0, S_bin.size() - 4), S_ids = S_stem + ".id";
	if (!fileExists(S_ids.c_str())) return;
	// A text matrix named ".bin" is read as text; EMMA_KIN is read as itself.
	cStrFile X_in(S_bin.c_str(), nullptr, true, true);
	if (X_in.failed()) return;
	char   S_head[4096];
	size_t N_got = X_in.read(S_head, sizeof(S_head));
	if ((N_got >= 8 && !memcmp(S_head, EMMA_MAGIC, 8)) || _binaryAt(S_head, N_got) < 0) return;
	haltMsg("cCorrAnalysis",
	        "Sample relatedness matrix file [%s] is a binary matrix beside its ID file [%s], as plink2 --make-rel bin "
	        "or bin4 writes it, which --cor does not read: write the relatedness with plink2 --make-grm-bin (a GRM "
	        "of single-precision values, given by its prefix) or plink2 --make-rel square (a text matrix of six "
	        "digits, given as [%s] with its ID file beside it)",
	        S_bin.c_str(), S_ids.c_str(), S_stem.c_str());
}

// The ID file beside a matrix file without header, as plink --make-rel
// writes it: "<name>.id" ("<name without .gz>.id" for a compressed one).
// Empty when there is none.
std::string _idFileBeside(const std::string& S_path) {
	if (fileExists((S_path + ".id").c_str())) return S_path + ".id";
	if (_endsWith(S_path.c_str(), ".gz")) {
		std::string S_plain = S_path.substr(0, S_path.size() - 3) + ".id";
		if (fileExists(S_plain.c_str())) return S_plain;
	}
	return std::string();
}

// A header line of an ID file, as plink2 writes them: "#FID IID" or "#IID".
bool _isIdHeader(const std::vector<std::string>& Sa) { return !Sa.empty() && (Sa[0] == "#FID" || Sa[0] == "#IID"); }

// A header line below the first: the line names no sample, and read as one
// it would shift every row after it.
void _refuseInnerHeader(const std::vector<std::string>& Sa, const std::string& S_ids, int N_line) {
	if (!_isIdHeader(Sa)) return;
	haltMsg("cCorrAnalysis",
	        "Line [%d] of ID file [%s] is a header line ([%s ...], as plink2 writes one at the top of its ID files), "
	        "which names no sample: an ID file holds its header, if any, on its first line only (were two ID files "
	        "joined?)",
	        N_line, S_ids.c_str(), Sa[0].c_str());
}

// The samples an ID file names, one a line: FID and IID where the lines give
// both (plink1.9 writes "FID IID" without header, plink2 a header "#FID IID"
// or "#IID"), else the IID alone.  The file is one that a run writes whole:
// a last line without its line end is a cut file.
std::vector<IdLine> _idLines(const std::string& S_ids) {
	cStrFile X_in(S_ids.c_str(), "Sample ID file of the relatedness matrix");
	X_in.requireLineEnd();
	X_in.refuseNulBytes();
	std::vector<IdLine> Xa;
	int                 N_line = 0, N_cols = 0;
	bool                B_first = true; // the first line read
	while (char* S_line = X_in.readLine()) {
		std::unique_ptr<char, decltype(&free)> X_line(S_line, &free);
		N_line                      = (int)X_in.lineNumber();
		std::vector<std::string> Sa = _tokens(S_line);
		const bool B_firstLine      = B_first;
		B_first                     = false;
		if (!B_firstLine) _refuseInnerHeader(Sa, S_ids, N_line);
		if (B_firstLine && !Sa.empty() && Sa[0][0] == '#') {
			N_cols = Sa[0] == "#IID" ? 1 : 2;
			continue;
		}
		if (!N_cols) N_cols = Sa.size() >= 2 ? 2 : 1;
		if ((int)Sa.size() < N_cols)
			haltMsg("cCorrAnalysis", "Line [%d] in sample relatedness matrix file [%s] is invalid", N_line, S_ids.c_str());
		Xa.push_back(N_cols == 2 ? IdLine{Sa[0], Sa[1], N_line} : IdLine{std::string(), Sa[0], N_line});
	}
	return Xa;
}

template <typename T>
void _writeBinary(cExporter& X_out, const T& X_val) {
	X_out.write(&X_val, sizeof(T));
}

} // namespace

// --- Writing ------------------------------------------------------------------------

std::vector<std::string> cCorrAnalysis::_rowNames() const {
	std::vector<std::string> Sa;
	for (uint32_t r : Na_rowSample) Sa.push_back(X_io->Xa_sample[r]->S_IID);
	return Sa;
}

// The forms of the written file exclude each other: refused before any work.
void cCorrAnalysis::_checkExportForms() {
	if (OPT.B_makecor && OPT.B_corpair && (OPT.B_corgrm || OPT.B_corepacts))
		halt("_export", CANT_EXCL_OPT, "--corpair", "--corgrm/--corepacts");
}

// The text forms hold every digit of a value, so that --cor of a written file
// gives the run's own relatedness; the GRM holds single-precision floats.
void cCorrAnalysis::_export() {
	if (!OPT.B_makecor) return;
	const char* S_name = exportName();
	if (OPT.B_corpair)
		_exportPaired(S_name);
	else if (OPT.B_corepacts)
		_exportEmma();
	else if (OPT.B_corgrm)
		_exportGrm();
	else {
		std::vector<std::string> Sa_names = _rowNames();
		if (isIdentity())
			exportIdtMat(S_name, N_order, &Sa_names);
		else
			exportMatrix(S_name, X_matrix->getRowArray(), N_order, N_order, &Sa_names, nullptr, EXPORT_EVERY_DIGIT,
			             nullptr);
	}
}

// The lower triangle with the diagonal, one pair a line.  The identity
// (--indep) has no pair counts: its lines carry the number of samples.
void cCorrAnalysis::_exportPaired(const char* S_name) {
	std::unique_ptr<cExporter> X_out(openRelatednessFile(S_name, "Sample relatedness as pairs"));
	std::vector<std::string>   Sa_id = _rowNames();
	double**                   R     = getMatrixData();
	X_out->put("IID1\tIID2\tCORR\tN\n");
	for (uint32_t i = 0; i < N_order; i++)
		for (uint32_t j = 0; j <= i; j++) {
			const char *a = Sa_id[i].c_str(), *b = Sa_id[j].c_str();
			if (!R)
				X_out->fmt("%s\t%s\t%s\t%d\n", a, b, i == j ? "1.0" : "0.0", (int)X_io->N_sample);
			else if (std::isnan(R[i][j]))
				X_out->fmt("%s\t%s\tNA\t%llu\n", a, b, (unsigned long long)pairCount(i, j));
			else
				X_out->fmt("%s\t%s\t%.17g\t%llu\n", a, b, R[i][j], (unsigned long long)pairCount(i, j));
		}
}

// "grm.bin" (values as floats), "grm.N" (pair counts; 0 for the identity,
// which rests on no variant) and "grm.id", lower triangles by rows.
void cCorrAnalysis::_exportGrm() {
	double** R = getMatrixData();
	{
		std::unique_ptr<cExporter> X_out(openRelatednessFile("grm.bin", "Sample relatedness of the GRM", true));
		std::vector<float>         Ra_row;
		for (uint32_t i = 0; i < N_order; i++) {
			Ra_row.assign(i + 1, 0.0f);
			for (uint32_t j = 0; j <= i; j++) Ra_row[j] = R ? (float)R[i][j] : (i == j ? 1.0f : 0.0f);
			X_out->write(Ra_row.data(), sizeof(float) * (i + 1));
		}
	}
	{
		std::unique_ptr<cExporter> X_out(openRelatednessFile("grm.N", "Pair count file of the GRM", true));
		std::vector<int32_t>       Na_row;
		for (uint32_t i = 0; i < N_order; i++) {
			Na_row.assign(i + 1, 0);
			// The file holds 32-bit counts: a larger one (Kendall's tau counts
			// variant pairs) is written as the largest it can hold, not wrapped.
			for (uint32_t j = 0; j <= i && R; j++)
				Na_row[j] = (int32_t)std::min<uint64_t>(pairCount(i, j), (uint64_t)INT32_MAX);
			X_out->write(Na_row.data(), sizeof(int32_t) * (i + 1));
		}
	}
	std::unique_ptr<cExporter> X_out(openRelatednessFile("grm.id", "Sample ID file of the GRM"));
	for (uint32_t r : Na_rowSample)
		X_out->fmt("%s\t%s\n", X_io->Xa_sample[r]->S_FID.c_str(), X_io->Xa_sample[r]->S_IID.c_str());
}

// "kin": magic, count, 0, the lower triangle by rows from the diagonal down
// to column 0 as doubles, 1.0, then each IID as its length and its bytes.
void cCorrAnalysis::_exportEmma() {
	double**                   R = getMatrixData();
	std::unique_ptr<cExporter> X_out(openRelatednessFile("kin", "Sample relatedness in the EMMA kinship form", true));
	X_out->write(EMMA_MAGIC, 8);
	_writeBinary(*X_out, (int32_t)N_order);
	_writeBinary(*X_out, (int32_t)0);
	std::vector<double> Ra_row;
	for (uint32_t i = 0; i < N_order; i++) {
		Ra_row.assign(i + 1, 0.0);
		for (uint32_t k = 0; k <= i; k++) {
			uint32_t j = i - k;
			Ra_row[k]  = R ? R[i][j] : (i == j ? 1.0 : 0.0);
		}
		X_out->write(Ra_row.data(), sizeof(double) * (i + 1));
	}
	_writeBinary(*X_out, 1.0);
	for (const std::string& S_id : _rowNames()) {
		_writeBinary(*X_out, (int32_t)S_id.size());
		X_out->write(S_id.data(), S_id.size());
	}
}

// --- Reading ------------------------------------------------------------------------

cCorrAnalysis::cCorrAnalysis(cIO* X_io, const char* S_path) : cRelatednessSource(X_io) {
	const char* S_func = "cCorrAnalysis";
	const struct {
		int32_t     B_on;
		const char* S_name;
	} Xa_refused[] = {{OPT.B_corpearson, "--corpearson"}, {OPT.B_ibs, "--ibs"},   {OPT.B_hybrid, "--hybrid"},
	                  {OPT.B_medcor, "--medcor"},         {OPT.B_ktau, "--ktau"}, {OPT.B_empktau, "--empktau"}};
	for (const auto& X : Xa_refused)
		if (X.B_on) halt(S_func, CANT_DO_W_SOMEOPT, "Computation of sample relatedness", "--cor");
	S_file = S_path;
	if (!X_io) {
		_recogniseOnly(S_path);
		return;
	}
	// The file's matrix covers every sample: --cor with --founderonly is refused by the caller.
	for (uint32_t i = 0; i < X_io->N_sample; i++) Na_rowSample.push_back(i);
	N_order = X_io->N_sample;
	X_matrix.reset(new cStdMatrix(N_order, N_order, 0.0));
	std::string S_grm = _binaryGrm(S_path);
	if (!S_grm.empty()) {
		S_file = S_grm + ".bin";
		_loadGrm(S_grm.c_str());
	} else
		_loadText(S_path);
	_afterLoad();
}

void cCorrAnalysis::_afterLoad() {
	// The scale of the file's own values, before --cordiag1 changes them.
	double** R = X_matrix->getRowArray();
	double   R_sum = 0.0;
	for (uint32_t i = 0; i < N_order; i++) R_sum += R[i][i];
	if (N_order) checkRelatednessScale(describe(), R_sum / N_order);
	reportPedigreeAgreement(describe(), comparedWithPedigree(R, X_io, Na_rowSample), false);
	if (OPT.B_cordiag1) _diagonalToOne();
	if (OPT.B_makecor) {
		std::vector<std::string> Sa_names = _rowNames();
		exportMatrix("alt.cor", X_matrix->getRowArray(), N_order, N_order, &Sa_names, nullptr, EXPORT_EVERY_DIGIT,
		             nullptr);
	}
}

std::string cCorrAnalysis::_samplePair(uint32_t i, uint32_t j) const {
	const SampleRecord *a = X_io->Xa_sample[Na_rowSample[i]], *b = X_io->Xa_sample[Na_rowSample[j]];
	return "samples [" + a->S_FID + "::" + a->S_IID + "] and [" + b->S_FID + "::" + b->S_IID + "]";
}

std::vector<int32_t> cCorrAnalysis::_rowsOfFileSamples(const std::string&         S_ids,
                                                       const std::vector<IdLine>& Xa_line) const {
	// Who each line names, by the rule of every file of samples: a file whose
	// every FID is its IID (plink --double-id) is matched by IID.
	std::vector<FileSampleLine> Xa_id;
	for (const IdLine& X : Xa_line) Xa_id.push_back(FileSampleLine{X.S_fid, X.S_iid, X.N_line});
	cFileSamples X_file(*X_io, "sample ID file", S_ids, std::move(Xa_id));
	X_file.judge("cCorrAnalysis");
	X_file.logAbsent("cCorrAnalysis");
	// The file's matrix covers every sample, so the rows are the samples' own.
	std::vector<int32_t> Na_rowOf(Xa_line.size(), -1), Na_lineOf(N_order, -1);
	for (size_t r = 0; r < Xa_line.size(); r++) {
		const int32_t N_row = X_file.match(r).row();
		if (N_row < 0 || (uint32_t)N_row >= N_order || Na_lineOf[N_row] >= 0) continue;
		Na_lineOf[N_row] = (int32_t)r;
		Na_rowOf[r]      = N_row;
	}
	std::vector<uint32_t> Na_lacked;
	for (uint32_t i = 0; i < N_order; i++)
		if (Na_lineOf[i] < 0) Na_lacked.push_back(i);
	if (!Na_lacked.empty()) {
		const SampleRecord* Xp = X_io->Xa_sample[Na_rowSample[Na_lacked[0]]];
		std::vector<IdLine> Xa_other;
		for (size_t r = 0; r < Xa_line.size(); r++)
			if (!X_file.match(r).named()) Xa_other.push_back(Xa_line[r]);
		_refuseLacked(strFormat("Sample [%s::%s] not exists in the altcor file (ID file [%s] does not name it)",
		                        Xp->S_FID.c_str(), Xp->S_IID.c_str(), S_ids.c_str()),
		              S_file.c_str(), Na_lacked, Xa_other);
	}
	return Na_rowOf;
}

std::string cCorrAnalysis::_lackedList(const std::vector<uint32_t>& Na_absent) const {
	auto F_sample = [&](uint32_t i) { return X_io->Xa_sample[Na_rowSample[i]]; };
	std::set<const SampleRecord*> Xs_lacked;
	for (uint32_t i : Na_absent) Xs_lacked.insert(F_sample(i));
	const bool B_select = OPT.isAssigned("selsamp") || OPT.isAssigned("selfam");
	// The run's own selection stays whole only as a --selsamp list: --selfam
	// keeps whole families, which hold the lacked samples.
	if (B_select && OPT.isAssigned("selfam"))
		return "--selfam selects whole families, which hold them: select the samples without them (--selsamp), or "
		       "give a relatedness of every sample of those families";
	std::vector<TableLine> Xa_line{{"FID", "IID"}};
	std::string            S_also;
	if (B_select) {
		// The run's samples but the lacked ones, as the --selsamp list in place of the run's.
		for (const SampleRecord* Xp : X_io->Xa_sample)
			if (!Xs_lacked.count(Xp)) Xa_line.push_back({Xp->S_FID, Xp->S_IID});
	} else {
		// The samples that the run's --remsamp removes stay removed: the list
		// takes its place.
		std::vector<const SampleRecord*> Xa_removed;
		if (OPT.isAssigned("remsamp"))
			for (auto& X_pair : X_io->Xm_sample) {
				const SampleRecord& X = X_pair.second;
				if (X.B_hasLine && !Xs_lacked.count(&X) && X_io->isSampleFiltered(X.S_FID, X.S_IID, true))
					Xa_removed.push_back(&X);
			}
		std::sort(Xa_removed.begin(), Xa_removed.end(),
		          [](const SampleRecord* a, const SampleRecord* b) { return a->N_line < b->N_line; });
		for (const SampleRecord* Xp : Xa_removed) Xa_line.push_back({Xp->S_FID, Xp->S_IID});
		if (!Xa_removed.empty())
			S_also = strFormat(", with the [%zu] samples that --remsamp [%s] removes", Xa_removed.size(),
			                   OPT.S_remsamp ? OPT.S_remsamp : "");
		for (uint32_t i : Na_absent) Xa_line.push_back({F_sample(i)->S_FID, F_sample(i)->S_IID});
	}
	// The list is offered only where it reads back as written, each sample once.
	size_t                N_bad = 0;
	std::set<std::string> Ss_ids;
	for (size_t k = 1; k < Xa_line.size(); k++)
		if (!Ss_ids.insert(Xa_line[k][0] + "\t" + Xa_line[k][1]).second)
			return strFormat("no list of them is written: the sample [%s::%s] would stand in it twice",
			                 Xa_line[k][0].c_str(), Xa_line[k][1].c_str());
	if (!tableCopyReadsBack(Xa_line, N_bad))
		return strFormat("no list of them is written: its line [%zu] would not read back as written", N_bad + 1);
	const std::string S_list = writeTableCopy(B_select ? "altcor.selsamp.lst" : "altcor.lacked.lst", Xa_line);
	LOGOUTPUT("cCorrAnalysis", "Samples of the dataset that the sample relatedness matrix file lacks are exported "
	          "to [%s]\n", S_list.c_str());
	const std::string S_use = "(those without a phenotype, say, when the relatedness was made for the phenotyped "
	                          "samples only)";
	if (B_select)
		return strFormat("[%s] lists the run's samples but them: give --selsamp %s in place of --selsamp [%s] to "
		                 "leave them out of the run %s.",
		                 S_list.c_str(), shellWord(S_list).c_str(), OPT.S_selsamp ? OPT.S_selsamp : "",
		                 S_use.c_str());
	return strFormat("they are listed in [%s]%s: give --remsamp %s%s to leave them out of the run %s.", S_list.c_str(),
	                 S_also.c_str(), shellWord(S_list).c_str(), S_also.empty() ? "" : " in its place", S_use.c_str());
}

void cCorrAnalysis::_refuseLacked(const std::string& S_head, const char* S_path,
                                  const std::vector<uint32_t>& Na_lacked, const std::vector<IdLine>& Xa_other) const {
	auto F_sample = [&](uint32_t i) { return X_io->Xa_sample[Na_rowSample[i]]; };
	// The lacked samples that the file names by other IDs.
	std::vector<FamSample> Xa_lackedIds, Xa_otherIds;
	for (uint32_t i : Na_lacked) {
		FamSample X;
		X.S_fid = F_sample(i)->S_FID, X.S_iid = F_sample(i)->S_IID;
		Xa_lackedIds.push_back(X);
	}
	for (const IdLine& X_line : Xa_other) {
		FamSample X;
		X.S_fid = X_line.S_fid, X.S_iid = X_line.S_iid;
		Xa_otherIds.push_back(X);
	}
	FamCorrespondence X_by;
	if (!Xa_otherIds.empty()) {
		X_by = correspondFamSamples(Xa_lackedIds, Xa_otherIds, true);
		if (!X_by.B_found || X_by.X_rule.S_template.empty()) X_by = correspondFamSamples(Xa_lackedIds, Xa_otherIds, false);
	}
	if (!X_by.B_found || X_by.X_rule.S_template.empty()) X_by.Na_given.assign(Na_lacked.size(), -1);
	std::vector<uint32_t> Na_absent;
	std::string           S_renamed;
	size_t                N_renamed = 0;
	for (size_t k = 0; k < Na_lacked.size(); k++) {
		if (X_by.Na_given[k] < 0) {
			Na_absent.push_back(Na_lacked[k]);
			continue;
		}
		if (!N_renamed++)
			S_renamed = strFormat(
			    "[%s] for [%s::%s]", _printable(Xa_otherIds[X_by.Na_given[k]].S_iid).c_str(),
			    F_sample(Na_lacked[k])->S_FID.c_str(), F_sample(Na_lacked[k])->S_IID.c_str());
	}
	const size_t N_NAMED = 3;
	std::string  S_names;
	for (size_t k = 0; k < Na_lacked.size() && k < N_NAMED; k++)
		S_names += strFormat("%s[%s::%s]", k ? ", " : "", F_sample(Na_lacked[k])->S_FID.c_str(),
		                     F_sample(Na_lacked[k])->S_IID.c_str());
	if (Na_lacked.size() > N_NAMED) S_names += strFormat(" and [%zu] more", Na_lacked.size() - N_NAMED);
	std::string S_why;
	if (N_renamed)
		S_why += strFormat(" [%zu] of them it names by other IDs, which %s ([%s], such as %s): a relatedness file "
		                   "names the dataset's samples by their IDs, so give one that does.",
		                   N_renamed,
		                   X_by.X_rule.B_reverse ? "their IIDs carry" : "carry their IIDs",
		                   X_by.X_rule.text().c_str(), S_renamed.c_str());
	if (!Na_absent.empty() && Na_absent.size() < N_order) {
		S_why += strFormat(" %s[%zu] %s not in it at all; %s", N_renamed ? "The other " : "", Na_absent.size(),
		                   Na_absent.size() == 1 ? "is" : "are", _lackedList(Na_absent).c_str());
	} else if (Na_absent.size() == N_order)
		S_why += " It names none of them by their IDs: it is a relatedness of other samples, or of these samples "
		         "under other IDs; give one that names the dataset's samples by their FID and IID.";
	haltMsg("cCorrAnalysis",
	        "%s: sample relatedness matrix file [%s] lacks [%zu] of the dataset's [%u] samples (%s), and a relatedness "
	        "must cover every sample of the run.%s",
	        S_head.c_str(), S_path, Na_lacked.size(), N_order, S_names.c_str(), S_why.c_str());
}

// A relatedness is finite, symmetric and has a positive diagonal (a sample's
// relatedness with itself): a matrix that is not would be used as it is and
// give a confident result, or fail much later far from its cause.  Halts at
// the first cell, in row order, that breaks one of these.  A pair's
// relatedness beyond twice the geometric mean of the two samples' own is
// none a pedigree gives (a positive semi-definite matrix keeps within it),
// but an estimate from few variants holds one: its cells are means of
// standardised genotype products, each of which stays below 4n for an
// allele that n samples carry at least once.  Beyond 4n no estimate holds
// the cell (1e300 would halt the null model on the covariates, or leave NA
// p-values), and the run halts.  Within it, such a cell is judged against
// the sampling noise that the file's other cells show about the pedigree
// (relatednessNoise): one that it explains gets a WARNING, as the run that
// estimated it gets none, and the run goes on as that one did; one that it
// does not (0.5 of a pedigree's file typed 5.0, where every other cell is
// the pedigree's) halts, naming the cell.
void cCorrAnalysis::_checkLoaded(const char* S_path, const CellPlace& X_place, const CellTolerance* Xp_tol) const {
	const char* S_func = "cCorrAnalysis";
	double**    R      = X_matrix->getRowArray();
	for (uint32_t i = 0; i < N_order; i++) {
		for (uint32_t j = 0; j <= i; j++) {
			for (uint32_t k = 0; k < 2; k++) {
				uint32_t a = k ? j : i, b = k ? i : j;
				if (!std::isfinite(R[a][b]))
					haltMsg(S_func, "Sample relatedness matrix file [%s] holds [%g] at %s: a relatedness must be finite",
					        S_path, R[a][b], X_place(a, b).c_str());
			}
			if (j < i && Xp_tol && std::fabs(R[i][j] - R[j][i]) > (*Xp_tol)(i, j))
				haltMsg(S_func, "Sample relatedness matrix file [%s] is not symmetric: [%s] at %s but [%s] at %s", S_path,
				        roundTripText(R[i][j]).c_str(), X_place(i, j).c_str(), roundTripText(R[j][i]).c_str(),
				        X_place(j, i).c_str());
		}
		if (!(R[i][i] > 0.0))
			haltMsg(S_func,
			        "Sample relatedness matrix file [%s] holds [%g] on its diagonal at %s: a sample's relatedness with "
			        "itself must be positive",
			        S_path, R[i][i], X_place(i, i).c_str());
	}
	const double R_estimateBound = 4.0 * N_order;
	// The cells beyond twice the geometric mean of their diagonals, a pair
	// once whichever of its two cells the file holds, in row order.
	std::vector<std::pair<uint32_t, uint32_t>> Xa_beyond;
	for (uint32_t i = 0; i < N_order; i++)
		for (uint32_t j = 0; j < i; j++)
			for (uint32_t k = 0; k < 2; k++) {
				uint32_t a = k ? j : i, b = k ? i : j;
				double   R_mean = std::sqrt(R[i][i] * R[j][j]);
				if (!(std::fabs(R[a][b]) > 2.0 * R_mean)) continue;
				if (std::fabs(R[a][b]) > R_estimateBound)
					haltMsg(S_func,
					        "Sample relatedness matrix file [%s] holds [%g] at %s, which no relatedness can hold: a "
					        "pair's relatedness lies within the geometric mean of the two samples' own ([%g] and [%g] "
					        "on the diagonal), and this is beyond twice it; nor can an estimate from the genotypes of "
					        "[%u] samples hold it, whose cells stay below [%g]",
					        S_path, R[a][b], X_place(a, b).c_str(), R[i][i], R[j][j], N_order, R_estimateBound);
				if (k && std::fabs(R[i][j]) > 2.0 * R_mean) continue;
				Xa_beyond.emplace_back(a, b);
			}
	if (Xa_beyond.empty()) return;
	const cPedigreeCells   X_pedigree(X_io, Na_rowSample);
	const RelatednessNoise X_noise = relatednessNoise(R, N_order, X_pedigree);
	const double           R_noise = X_noise.bound(N_order);
	for (const auto& X_cell : Xa_beyond) {
		const uint32_t a = X_cell.first, b = X_cell.second;
		const double   R_pedigree = X_pedigree.value(a, b);
		if (!(std::fabs(R[a][b] - R_pedigree) > R_noise)) continue;
		const std::string S_noise =
		    X_noise.R_spread > 0.0
		        ? strFormat("the file's other cells lie about the pedigree's relatedness with a spread of [%g] over [%u] "
		                    "pairs, and such noise moves a cell at most [%g] from the pedigree's value, here [%g] (a "
		                    "rare variant that two samples share included)",
		                    X_noise.R_spread, X_noise.N_pairs, R_noise, R_pedigree)
		        : strFormat("the file's other cells lie about the pedigree's relatedness with a spread of [0] over [%u] "
		                    "pairs: they show no sampling noise (the pedigree's value of this pair is [%g])",
		                    X_noise.N_pairs, R_pedigree);
		haltMsg(S_func,
		        "Sample relatedness matrix file [%s] holds [%g] at %s, which no relatedness can hold: a pair's "
		        "relatedness lies within the geometric mean of the two samples' own ([%g] and [%g] on the diagonal), "
		        "and this is beyond twice it.  Nor is it the sampling noise of an estimate: %s.  A typing error, or a "
		        "matrix of other samples, gives such a cell",
		        S_path, R[a][b], X_place(a, b).c_str(), R[a][a], R[b][b], S_noise.c_str());
	}
	const size_t      N_beyond = Xa_beyond.size();
	const uint32_t    a0 = Xa_beyond[0].first, b0 = Xa_beyond[0].second;
	const std::string S_first  = strFormat("[%g] at %s, beside [%g] and [%g] on the diagonal", R[a0][b0],
	                                       X_place(a0, b0).c_str(), R[a0][a0], R[b0][b0]);
	if (N_beyond)
		LOGWARN(S_func,
		        "Sample relatedness matrix file [%s] holds [%zu] pairs beyond twice the geometric mean of their two "
		        "samples' own (the first %s): no pedigree gives such a value, but an estimate from few variants "
		        "does, through its sampling noise.  The matrix is then not positive semi-definite, and the tests "
		        "take that noise into their results: give a relatedness estimated from more variants, or --kinship "
		        "where the pedigree is known\n",
		        S_path, N_beyond, S_first.c_str());
}

// Without a dataset there are no samples to match: the file is opened and its
// form recognised, nothing more.
void cCorrAnalysis::_recogniseOnly(const char* S_path) {
	X_matrix.reset(new cIdtMatrix(0));
	std::string S_grm = _binaryGrm(S_path);
	if (!S_grm.empty()) {
		LOGNOTE("cCorrAnalysis", "Given sample relatedness matrix is GRM format\n");
		cStrFile X_id((S_grm + ".id").c_str(), "GRM id file");
		return;
	}
	_refuseBinaryMatrix(S_path);
	cStrFile X_in(S_path, "Alternative correlation file", true, true);
	if (X_in.failed()) halt("cCorrAnalysis", FAIL_OPEN_FILEWITHDESC, "Sample relatedness matrix file", S_path);
}

namespace {

// An ID file that names a sample twice: where the rule of every file of
// samples tells why (IIDs numbered within families, given without the
// family ID and as their own FIDs, repeat across families), that halts
// first, naming the cause.
void _judgeRepeatedIds(cIO& X_io, const std::string& S_ids, const std::vector<IdLine>& Xa_line) {
	std::vector<FileSampleLine> Xa_id;
	for (const IdLine& X : Xa_line) Xa_id.push_back(FileSampleLine{X.S_fid, X.S_iid, X.N_line});
	cFileSamples(X_io, "sample ID file", S_ids, std::move(Xa_id)).judge("cCorrAnalysis");
}

void _checkTextLine(const char* S_path, const char* S_line, int N_line) {
	int N_at = _binaryAt(S_line, strlen(S_line));
	if (N_at >= 0)
		haltMsg("cCorrAnalysis", "Sample relatedness matrix file [%s] is not text: line [%d] holds the byte 0x%02X at "
		        "character [%d]", S_path, N_line, (unsigned char)S_line[N_at], N_at + 1);
}

} // namespace

// A first line of two sample IDs and a value (and a pair count) is the
// first pair of a pair list that lacks its header: read as a matrix it would
// be a header of IDs and values.  Refused, saying what to add.
void cCorrAnalysis::_refuseHeaderlessPairs(const char* S_path, const char* S_first) const {
	std::vector<std::string> Sa = _tokens(S_first);
	double                   R_val;
	if ((Sa.size() != 3 && Sa.size() != 4) || _wholeNumber(Sa[0], &R_val) || _wholeNumber(Sa[1], &R_val) ||
	    !_wholeNumber(Sa[2], &R_val))
		return;
	cFileSamples X_ids(*X_io, "pair list", S_path);
	if (!X_ids.match(X_ids.add(FileSampleLine{std::string(), Sa[0], 1})).named() ||
	    !X_ids.match(X_ids.add(FileSampleLine{std::string(), Sa[1], 1})).named())
		return;
	haltMsg("cCorrAnalysis",
	        "Sample relatedness matrix file [%s] begins with [%s %s %s], two sample IDs and a value, as a line of a "
	        "pair list does, but a pair list begins with its header line (SAMP1 SAMP2 followed by the names of its "
	        "value columns, or IID1 IID2 CORR N as --corpair writes it), and a matrix with a header of IIDs: give "
	        "the pair list its header line",
	        S_path, _printable(Sa[0]).c_str(), _printable(Sa[1]).c_str(), _printable(Sa[2]).c_str());
}

void cCorrAnalysis::_loadText(const char* S_path) {
	const char* S_func = "cCorrAnalysis";
	_refuseBinaryMatrix(S_path);
	cStrFile    X_in(S_path, "Alternative correlation file", true, true);
	if (X_in.failed()) halt(S_func, FAIL_OPEN_FILEWITHDESC, "Sample relatedness matrix file", S_path);
	// A text form is written whole by the run that made it: a last line
	// without its line end is a file cut short, whose last value is cut.
	X_in.requireLineEnd();
	X_in.refuseNulBytes();
	char   S_magic[8];
	size_t N_got = X_in.read(S_magic, 8);
	if (N_got == 8 && !memcmp(S_magic, EMMA_MAGIC, 8)) {
		_loadEmma(S_path, X_in);
		return;
	}
	// Neither form: the bytes of a binary file would otherwise be taken for
	// IDs and values, and echoed.  Text in UTF-16 is named so.
	refuseUtf16Text(S_magic, N_got, "Sample relatedness matrix file", S_path);
	int N_bin = _binaryAt(S_magic, N_got);
	if (N_bin >= 0)
		haltMsg(S_func, "Sample relatedness matrix file [%s] is neither text nor an EMMA_KIN file: byte [%d] is 0x%02X",
		        S_path, N_bin + 1, (unsigned char)S_magic[N_bin]);
	X_in.rewind();
	char* S_first = X_in.readLine();
	if (!S_first) halt(S_func, NULL_FILEWITHDESC, "Sample relatedness matrix", S_path);
	std::unique_ptr<char, decltype(&free)> X_first(S_first, &free);
	if (_pairedHeader(S_first))
		_loadPaired(S_path, X_in);
	else {
		_refuseHeaderlessPairs(S_path, S_first);
		_loadMatrixText(S_path, X_in, S_first);
	}
}

void cCorrAnalysis::_loadMatrixText(const char* S_path, cStrFile& X_in, char* S_first) {
	const char* S_func = "cCorrAnalysis";
	_checkTextLine(S_path, S_first, 1);
	std::vector<std::string> Sa_head = _tokens(S_first);
	bool                     B_named = false;
	for (const std::string& S_tok : Sa_head) {
		double R_val;
		if (_wholeNumber(S_tok, &R_val)) continue;
		if (!B_named)
			logPrint(1, S_func,
			         "Non-numerical element[%s->%g] found in 1st line of alternative correlation file, it will be "
			         "regarded as the header\n",
			         _printable(S_tok).c_str(), (double)str2dbl(S_tok.c_str()));
		B_named = true;
	}
	const uint32_t                   N_width = (uint32_t)Sa_head.size();
	std::vector<std::vector<double>> Ra_line;
	// The printed digits of every value: the tolerance of the symmetry check
	// and the rounding of the cells.
	std::vector<std::vector<PrintedDigits>> Ra_digits;
	int                                     N_line = 1;
	// One value on the first line and two on the second begin a lower
	// triangle without header (as plink --make-rel triangle writes it): line
	// k holds k values.
	bool B_triangle = false;
	while (char* S_line = X_in.readLine()) {
		std::unique_ptr<char, decltype(&free)> X_line(S_line, &free);
		// N_line counts the matrix's rows; the messages name the file's line
		// (which differs where --passemptyline passed empty lines over).
		N_line++;
		const int N_at = (int)X_in.lineNumber();
		_checkTextLine(S_path, S_line, N_at);
		std::vector<std::string> Sa_tok = _tokens(S_line);
		if (N_line == 2) B_triangle = !B_named && N_width == 1 && Sa_tok.size() == 2;
		const uint32_t N_want = B_triangle ? (uint32_t)N_line : N_width;
		if (B_triangle && Sa_tok.size() != N_want)
			haltMsg(S_func,
			        "Line [%d] of sample relatedness matrix file [%s] holds [%d] values, but the file is a lower "
			        "triangle (one value on line 1, two on line 2, as plink --make-rel triangle writes it), whose line "
			        "[%d] holds [%d]",
			        N_at, S_path, (int)Sa_tok.size(), N_line, (int)N_want);
		if (Sa_tok.size() > N_want) halt(S_func, INVL_CORFILE_MORESZSAMP, N_at, (int)N_want);
		if (Sa_tok.size() < N_want) halt(S_func, INVL_CORFILE_LESSSZSAMP, N_at, (int)N_want);
		std::vector<double>        Ra(N_want);
		std::vector<PrintedDigits> Ra_d(N_want);
		for (uint32_t k = 0; k < N_want; k++) {
			if (!_wholeNumber(Sa_tok[k], &Ra[k]))
				haltMsg(S_func, "Line [%d] of sample relatedness matrix file [%s] holds [%s] at column [%d], which is not a "
				        "number", N_at, S_path, _printable(Sa_tok[k]).c_str(), (int)k + 1);
			if (!std::isfinite(Ra[k]))
				haltMsg(S_func, "Line [%d] of sample relatedness matrix file [%s] holds [%s] at column [%d]: a "
				        "relatedness must be finite", N_at, S_path, Sa_tok[k].c_str(), (int)k + 1);
			Ra_d[k] = printedDigits(Sa_tok[k]);
		}
		Ra_line.push_back(std::move(Ra));
		Ra_digits.push_back(std::move(Ra_d));
	}
	// A matrix without header whose samples an ID file beside it names, as
	// plink --make-rel writes it ("<name>.id"): its rows are placed by ID.
	std::string S_ids = B_named ? std::string() : _idFileBeside(S_path);
	if (B_triangle || !S_ids.empty()) {
		std::vector<double>        Ra_first(N_width);
		std::vector<PrintedDigits> Ra_firstDigits(N_width);
		for (uint32_t k = 0; k < N_width; k++) {
			_wholeNumber(Sa_head[k], &Ra_first[k]);
			Ra_firstDigits[k] = printedDigits(Sa_head[k]);
		}
		Ra_line.insert(Ra_line.begin(), std::move(Ra_first));
		Ra_digits.insert(Ra_digits.begin(), std::move(Ra_firstDigits));
		if (S_ids.empty())
			haltMsg(S_func,
			        "Sample relatedness matrix file [%s] is a lower triangle without sample IDs, as plink --make-rel "
			        "triangle writes it, but its ID file [%s.id] is not there: give the triangle with that ID file "
			        "beside it (plink writes it as <name>.rel.id), or the matrix with a header of IIDs",
			        S_path, S_path);
		_placeByIds(S_path, S_ids, Ra_line, Ra_digits, B_triangle);
		return;
	}
	double** R = X_matrix->getRowArray();
	// The printed precision of the two sides, and the rounding of the
	// computation that made them on the scale of the two samples' diagonal.
	auto X_tolerance = [&](uint32_t i, uint32_t j, const PrintedDigits& D_a, const PrintedDigits& D_b) {
		double R_scale = std::max({std::fabs(R[i][j]), std::fabs(R[j][i]), std::sqrt(std::fabs(R[i][i] * R[j][j]))});
		return _agreementUnit(D_a.unit(), D_b.unit()) + 1e-9 * R_scale;
	};
	if (Ra_line.size() + 1 == N_order) {
		// No header: the first line is row 0, in the dataset's sample order.
		if (B_named) haltMsg(S_func, "This alternative correlation file have header, but # of samples are less");
		if (N_width != N_order)
			haltMsg(S_func, "Line [1] of sample relatedness matrix file [%s] holds [%d] values but the dataset has [%d] samples",
			        S_path, (int)N_width, (int)N_order);
		std::vector<PrintedDigits> Ra_d0(N_order);
		for (uint32_t j = 0; j < N_order; j++) {
			_wholeNumber(Sa_head[j], &R[0][j]);
			Ra_d0[j] = printedDigits(Sa_head[j]);
		}
		Ra_digits.insert(Ra_digits.begin(), std::move(Ra_d0));
		for (uint32_t i = 1; i < N_order; i++) memcpy(R[i], Ra_line[i - 1].data(), sizeof(double) * N_order);
		logPrint(1, S_func, "AltCor format : No header, matrix format\n");
		CellPlace X_place = [&](uint32_t i, uint32_t j) {
			return "line [" + std::to_string(i + 1) + "], column [" + std::to_string(j + 1) + "] (" + _samplePair(i, j) +
			       ")";
		};
		CellTolerance X_tol = [&](uint32_t i, uint32_t j) {
			return X_tolerance(i, j, Ra_digits[i][j], Ra_digits[j][i]);
		};
		_checkLoaded(S_path, X_place, &X_tol);
		_setPrintedRounding(S_path, [&](uint32_t i, uint32_t j) { return Ra_digits[i][j]; });
		return;
	}
	// Without a header of IDs the file can only be a matrix in the dataset's
	// order, which needs one line per sample.
	if (!B_named && Ra_line.size() < N_order)
		haltMsg(S_func,
		        "Sample relatedness matrix file [%s] has [%d] lines and no header of sample IDs, but a matrix without "
		        "header needs one line per sample of the dataset ([%d])",
		        S_path, (int)Ra_line.size() + 1, (int)N_order);
	logPrint(1, S_func, B_named ? "AltCor format : String header, matrix format\n"
	                            : "AltCor format : Non-string header, matrix format\n");
	// Who the header names, by the rule of every file of samples (its IDs are
	// IIDs); then each ID once.
	cFileSamples X_head(*X_io, "header of the sample relatedness matrix file", S_path);
	for (uint32_t k = 0; k < N_width; k++) X_head.add(FileSampleLine{std::string(), Sa_head[k], 1});
	X_head.judge(S_func);
	std::map<std::string, uint32_t> Xm_pos;
	for (uint32_t k = 0; k < N_width; k++)
		if (!Xm_pos.emplace(Sa_head[k], k).second)
			haltMsg(S_func, "Duplicated key found in header of alternative correlation matrix: [%s] is its column [%d] "
			        "and [%d]", _printable(Sa_head[k]).c_str(), (int)Xm_pos[Sa_head[k]] + 1, (int)k + 1);
	if (Ra_line.size() != N_width)
		haltMsg(S_func, "Sample relatedness matrix file [%s] names [%d] samples in its header but holds [%d] data lines",
		        S_path, (int)N_width, (int)Ra_line.size());
	std::vector<uint32_t> Na_pos(N_order);
	std::vector<uint8_t>  Ba_used(N_width, 0), Ba_kept(N_order, 0);
	uint32_t              N_match = 0;
	for (uint32_t k = 0; k < N_width; k++) {
		const int32_t N_row = X_head.match(k).row();
		if (N_row < 0 || (uint32_t)N_row >= N_order || Ba_kept[N_row]) continue;
		Na_pos[N_row]  = k;
		Ba_kept[N_row] = Ba_used[k] = 1;
		N_match++;
	}
	std::vector<uint32_t> Na_lacked;
	for (uint32_t i = 0; i < N_order; i++)
		if (!Ba_kept[i]) Na_lacked.push_back(i);
	logPrint(1, S_func, "[%d/%d] samples matched from alternative correlation matrix\n", (int)N_match, (int)N_width);
	if (N_match < N_order) {
		std::vector<IdLine> Xa_other;
		for (uint32_t k = 0; k < N_width; k++)
			if (!X_head.match(k).named()) Xa_other.push_back(IdLine{"", Sa_head[k], 1});
		_refuseLacked(
		    strFormat("Insufficient number of samples found[%d] in alternative correlation matrix", (int)N_match),
		    S_path, Na_lacked, Xa_other);
	}
	std::unique_ptr<cExporter> X_miss;
	uint32_t                   N_miss = 0;
	for (const auto& X_pair : Xm_pos) { // in IID order
		const uint32_t k = X_pair.second;
		if (Ba_used[k]) continue;
		if (!X_miss) {
			X_miss.reset(createExporter("altcor.miss.lst"));
			X_miss->put("IID\n");
			LOGOUTPUT(S_func, "Samples in alternative correlation but not in dataset are exported to [%s.altcor.miss.lst]\n",
			          outputSettings().S_prefix.c_str());
		}
		logPrint(1, S_func, "Sample [%s] exists in alternative correlation file but not exists in dataset\n",
		         _printable(Sa_head[k]).c_str());
		X_miss->fmt("%s\n", Sa_head[k].c_str());
		N_miss++;
	}
	if (X_miss) {
		X_miss.reset();
		logPrint(1, S_func, "[%d] samples in alternative correlation are missing in dataset\n", (int)N_miss);
	}
	for (uint32_t i = 0; i < N_order; i++)
		for (uint32_t j = 0; j < N_order; j++) R[i][j] = Ra_line[Na_pos[i]][Na_pos[j]];
	CellPlace X_place = [&](uint32_t i, uint32_t j) {
		return "line [" + std::to_string(Na_pos[i] + 2) + "], column [" + std::to_string(Na_pos[j] + 1) + "] (" +
		       _samplePair(i, j) + ")";
	};
	CellTolerance X_tol = [&](uint32_t i, uint32_t j) {
		return X_tolerance(i, j, Ra_digits[Na_pos[i]][Na_pos[j]], Ra_digits[Na_pos[j]][Na_pos[i]]);
	};
	_checkLoaded(S_path, X_place, &X_tol);
	_setPrintedRounding(S_path, [&](uint32_t i, uint32_t j) { return Ra_digits[Na_pos[i]][Na_pos[j]]; });
}

// A matrix without header (Ra_line: its lines, the first included; a lower
// triangle when B_triangle) whose samples the ID file S_ids names, line by
// line: each cell goes to the samples of its line and column.  Samples of
// the file that the dataset lacks are skipped; a dataset sample the file
// lacks halts.  A square matrix whose cells above the diagonal are all 0 is
// a lower triangle so padded (plink --make-rel square0) and is read as one.
void cCorrAnalysis::_placeByIds(const char* S_path, const std::string& S_ids, const std::vector<std::vector<double>>& Ra_line,
                                const std::vector<std::vector<PrintedDigits>>& Ra_digits, bool B_triangle) {
	const char*         S_func = "cCorrAnalysis";
	std::vector<IdLine> Xa_id  = _idLines(S_ids);
	const uint32_t      L      = (uint32_t)Ra_line.size();
	if (Xa_id.size() != L)
		haltMsg(S_func, "ID file [%s] names [%d] samples, but sample relatedness matrix file [%s] holds [%d] lines",
		        S_ids.c_str(), (int)Xa_id.size(), S_path, (int)L);
	if (!B_triangle && Ra_line[0].size() != L)
		haltMsg(S_func, "Line [1] of sample relatedness matrix file [%s] holds [%d] values but its ID file [%s] names [%d] "
		        "samples", S_path, (int)Ra_line[0].size(), S_ids.c_str(), (int)L);
	// Zeros above the diagonal and some value below it: a padded triangle.
	bool B_padded = !B_triangle && L > 1, B_below = false;
	for (uint32_t r = 0; r < L && B_padded; r++) {
		for (uint32_t c = r + 1; c < L && B_padded; c++) B_padded = Ra_line[r][c] == 0.0;
		for (uint32_t c = 0; c < r && !B_below; c++) B_below = Ra_line[r][c] != 0.0;
	}
	B_padded = B_padded && B_below;
	std::map<std::string, uint32_t> Xm_line;
	for (uint32_t r = 0; r < L; r++) {
		auto X_first = Xm_line.emplace(Xa_id[r].key(), r);
		if (!X_first.second) _judgeRepeatedIds(*X_io, S_ids, Xa_id);
		if (!X_first.second)
			haltMsg(S_func, "ID file [%s] names sample [%s] twice, at lines [%d] and [%d]", S_ids.c_str(),
			        _printable(Xa_id[r].key()).c_str(), (int)X_first.first->second + 1, (int)r + 1);
	}
	std::vector<int32_t> Na_rowOf = _rowsOfFileSamples(S_ids, Xa_id);
	std::vector<int32_t> Na_fileRow(N_order, -1);
	for (uint32_t r = 0; r < L; r++)
		if (Na_rowOf[r] >= 0) Na_fileRow[Na_rowOf[r]] = (int32_t)r;
	logPrint(1, S_func, "AltCor format : No header, %s, samples of [%s]\n",
	         B_triangle ? "lower triangle" : B_padded ? "lower triangle padded with zeros" : "matrix format",
	         S_ids.c_str());
	const bool B_lower = B_triangle || B_padded;
	double**   R       = X_matrix->getRowArray();
	// File line and column of cell (i, j): the lower triangle's where the file holds only it.
	auto X_at = [&](uint32_t i, uint32_t j) {
		uint32_t a = (uint32_t)Na_fileRow[i], b = (uint32_t)Na_fileRow[j];
		return B_lower && b > a ? std::make_pair(b, a) : std::make_pair(a, b);
	};
	for (uint32_t i = 0; i < N_order; i++)
		for (uint32_t j = 0; j < N_order; j++) {
			auto X = X_at(i, j);
			R[i][j] = Ra_line[X.first][X.second];
		}
	CellPlace X_place = [&](uint32_t i, uint32_t j) {
		auto X = X_at(i, j);
		return "line [" + std::to_string(X.first + 1) + "], column [" + std::to_string(X.second + 1) + "] (" +
		       _samplePair(i, j) + ")";
	};
	CellTolerance X_tol = [&](uint32_t i, uint32_t j) {
		auto   a = X_at(i, j), b = X_at(j, i);
		double R_scale = std::max({std::fabs(R[i][j]), std::fabs(R[j][i]), std::sqrt(std::fabs(R[i][i] * R[j][j]))});
		return _agreementUnit(Ra_digits[a.first][a.second].unit(), Ra_digits[b.first][b.second].unit()) +
		       1e-9 * R_scale;
	};
	_checkLoaded(S_path, X_place, B_lower ? nullptr : &X_tol);
	_setPrintedRounding(S_path, [&](uint32_t i, uint32_t j) {
		auto X = X_at(i, j);
		return Ra_digits[X.first][X.second];
	});
}

// The rounding of a matrix of printed cells, from the digits of each cell,
// told in the log with the rule that gave it.
void cCorrAnalysis::_setPrintedRounding(const char*                                               S_path,
                                        const std::function<PrintedDigits(uint32_t i, uint32_t j)>& F_digits) {
	const char*  S_func = "cCorrAnalysis";
	TextRounding X      = textRounding(X_matrix->getRowArray(), N_order, F_digits);
	setCellRounding(std::move(X.X_cells));
	if (!X.N_rounded) {
		logPrint(1, S_func,
		         "Values of sample relatedness matrix file [%s] carry [%d] to [%d] significant digits, and none of "
		         "fewer than 10 but values that a double holds exactly (\"1\", \"0.5\"), as a writer of every digit "
		         "writes them: its cells are taken as exact\n",
		         S_path, X.N_minDigits, X.N_maxDigits);
		return;
	}
	logPrint(1, S_func,
	         "Values of sample relatedness matrix file [%s] carry [%d] to [%d] significant digits: a family (the "
	         "samples its non-zero cells join) with a value of fewer than 10 significant digits that no double holds "
	         "exactly (as \"0.9999999\") is taken as written by a writer that rounds, each of its cells rounded at its "
	         "last digit, or at its sixth significant digit where it prints fewer (as a \"%%g\" writer drops trailing "
	         "zeros), but for cells of 15 digits or more; the cells of the other families are exact; an eigenvalue of "
	         "a family within the bound of its own cells' rounding of 0 counts as 0 ([%u] of [%u] families rounded, "
	         "the largest bound [%g])\n",
	         S_path, X.N_minDigits, X.N_maxDigits, X.N_rounded, X.N_families, X.R_largest);
}

namespace {

// The IDs of a pair list, each matched once, as they are met.
class cPairIds {
public:
	cPairIds(cIO& X_io, const char* S_path) : X_file(X_io, "pair list of sample relatedness", S_path) {}
	// The row of the sample S_id names, or -1.
	int32_t row(const std::string& S_id, int N_line) { return X_file.match(_index(S_id, N_line)).row(); }
	// True when S_id names a sample of the input (whether the run keeps it or not).
	bool named(const std::string& S_id) { return X_file.match(_index(S_id, 0)).named(); }
	cFileSamples& file() { return X_file; }

private:
	size_t _index(const std::string& S_id, int N_line) {
		auto X_it = Xm_index.find(S_id);
		if (X_it != Xm_index.end()) return X_it->second;
		return Xm_index[S_id] = X_file.add(FileSampleLine{std::string(), S_id, N_line});
	}
	cFileSamples                  X_file;
	std::map<std::string, size_t> Xm_index;
};

} // namespace

void cCorrAnalysis::_loadPaired(const char* S_path, cStrFile& X_in) {
	const char* S_func = "_pairedAltCorLoad";
	logPrint(1, S_func, "AltCor format : String header, paired format\n\n");
	cPairIds X_ids(*X_io, S_path);
	double** R = X_matrix->getRowArray();
	for (uint32_t i = 0; i < N_order; i++)
		for (uint32_t j = 0; j < N_order; j++) R[i][j] = NAN;
	int N_line = 1;
	// The printed digits of each pair's value, the lower triangle by rows.
	std::vector<PrintedDigits> Xa_digits((size_t)N_order * (N_order + 1) / 2);
	while (char* S_line = X_in.readLine()) {
		std::unique_ptr<char, decltype(&free)> X_line(S_line, &free);
		N_line = (int)X_in.lineNumber();
		_checkTextLine(S_path, S_line, N_line);
		std::vector<std::string> Sa_tok = _tokens(S_line);
		double                   R_val  = 0.0;
		int N_found = Sa_tok.size() < 3 ? (int)Sa_tok.size() : _wholeNumber(Sa_tok[2], &R_val) ? 3 : 2;
		// A value that starts as a number but goes on ("0.5abc") is a typing
		// error, not a missing field.
		if (N_found == 2 && Sa_tok.size() >= 3) {
			char* S_end = nullptr;
			str2dbl(Sa_tok[2].c_str(), &S_end);
			if (S_end != Sa_tok[2].c_str())
				haltMsg(S_func, "Line [%d] of sample relatedness matrix file [%s] holds [%s] where a relatedness value "
				        "is expected", N_line, S_path, _printable(Sa_tok[2]).c_str());
		}
		if (N_found < 3) halt(S_func, INVL_CORFORMAT, N_line, N_found, 3);
		if (!std::isfinite(R_val))
			haltMsg(S_func, "Line [%d] of sample relatedness matrix file [%s] holds [%s]: a relatedness must be finite",
			        N_line, S_path, Sa_tok[2].c_str());
		// Who each ID names, by the rule of every file of samples: a sample
		// that the dataset lacks is skipped, as are the samples left out.
		const int32_t a = X_ids.row(Sa_tok[0], N_line), b = X_ids.row(Sa_tok[1], N_line);
		if (a < 0 || b < 0) {
			const std::string& S_out = a < 0 ? Sa_tok[0] : Sa_tok[1];
			if (X_ids.named(S_out)) logPrint(1, S_func, "IID [%s] have not its data, will be skipped\n", S_out.c_str());
			continue;
		}
		if (a == b && !(R_val > 0.0))
			haltMsg(S_func, "Line [%d] of sample relatedness matrix file [%s] gives [%g] for sample [%s] with itself: a "
			        "sample's relatedness with itself must be positive", N_line, S_path, R_val, Sa_tok[0].c_str());
		// A pair given twice must be given the same value, to the printed
		// precision of the two lines (the earlier value's is that of its
		// shortest text), give or take the rounding of the computation.
		const PrintedDigits D_val = printedDigits(Sa_tok[2]);
		if (!std::isnan(R[a][b])) {
			std::string S_before = roundTripText(R[a][b]);
			double      R_tol    = _agreementUnit(D_val.unit(), printedDigits(S_before).unit()) +
			                1e-9 * std::max(std::fabs(R[a][b]), std::fabs(R_val));
			if (std::fabs(R[a][b] - R_val) > R_tol)
				haltMsg(S_func, "Line [%d] of sample relatedness matrix file [%s] gives the pair [%s] and [%s] again, "
				        "with [%s] where an earlier line gave [%s]", N_line, S_path, Sa_tok[0].c_str(),
				        Sa_tok[1].c_str(), Sa_tok[2].c_str(), S_before.c_str());
		}
		R[a][b] = R[b][a] = R_val;
		Xa_digits[(size_t)std::max(a, b) * (std::max(a, b) + 1) / 2 + std::min(a, b)] = D_val;
	}
	X_ids.file().judge(S_func);
	X_ids.file().logAbsent(S_func);
	// Samples of no line at all are a file of other samples (a relatedness
	// made for some of them): counted and listed; a pair left out between
	// samples that it gives is a gap in the file.
	std::vector<uint32_t> Na_lacked;
	for (uint32_t i = 0; i < N_order; i++)
		if (std::all_of(R[i], R[i] + N_order, [](double R_v) { return std::isnan(R_v); })) Na_lacked.push_back(i);
	for (uint32_t i = 0; i < N_order; i++)
		for (uint32_t j = 0; j < N_order; j++)
			if (std::isnan(R[i][j])) {
				const SampleRecord *Xa = X_io->Xa_sample[i], *Xb = X_io->Xa_sample[j];
				std::string S_head = strFormat("Correlation for sample pair [%s::%s] and [%s::%s] is lacked!",
				                               Xa->S_FID.c_str(), Xa->S_IID.c_str(), Xb->S_FID.c_str(),
				                               Xb->S_IID.c_str());
				if (!Na_lacked.empty()) _refuseLacked(S_head, S_path, Na_lacked);
				haltMsg(S_func, "%s", S_head.c_str());
			}
	// Each value was checked on its line; what a value can be beside the
	// others (within the two samples' diagonals) is checked once all are in.
	CellPlace X_place = [&](uint32_t i, uint32_t j) { return "the line of " + _samplePair(i, j); };
	_checkLoaded(S_path, X_place, nullptr);
	_setPrintedRounding(S_path, [&](uint32_t i, uint32_t j) {
		return Xa_digits[(size_t)std::max(i, j) * (std::max(i, j) + 1) / 2 + std::min(i, j)];
	});
}

// The whole file is read first and its counts and lengths are checked against
// its size, so that no count from the file sizes an allocation or a seek.
void cCorrAnalysis::_loadEmma(const char* S_path, cStrFile& X_in) {
	const char* S_func = "_emmaxAltCorLoad";
	logPrint(1, S_func, "AltCor format : String header, EMMAX format\n\n");
	std::vector<char> Ca(8);
	memcpy(Ca.data(), EMMA_MAGIC, 8);
	char S_buf[1 << 16];
	for (size_t N_got; (N_got = X_in.read(S_buf, sizeof(S_buf))) > 0;) Ca.insert(Ca.end(), S_buf, S_buf + N_got);
	const uint64_t N_size = Ca.size();
	auto           _bad   = [&](const char* S_what) {
        haltMsg(S_func, "EMMA_KIN file [%s] is invalid: %s (%llu bytes)", S_path, S_what, (unsigned long long)N_size);
	};
	if (N_size < 16) _bad("no sample count");
	int32_t N_file;
	memcpy(&N_file, Ca.data() + 8, 4);
	if (N_file < 0) _bad("negative sample count");
	const uint64_t N_tri  = (uint64_t)N_file * ((uint64_t)N_file + 1) / 2;
	uint64_t       N_next = 16 + 8 * N_tri + 8;
	if (N_next > N_size) _bad("shorter than its sample count needs");
	std::vector<int32_t>           Na_row(N_file, -1);
	std::vector<uint8_t>           Ba_seen(N_order, 0);
	std::map<std::string, int32_t> Xm_fileRow;
	cFileSamples                   X_ids(*X_io, "EMMA_KIN file", S_path);
	for (int32_t r = 0; r < N_file; r++) {
		int32_t N_len;
		if (N_next + 4 > N_size) _bad("sample IDs cut short");
		memcpy(&N_len, Ca.data() + N_next, 4);
		if (N_len < 0 || N_next + 4 + (uint64_t)N_len > N_size) _bad("sample ID length beyond the end");
		std::string S_id(Ca.data() + N_next + 4, (size_t)N_len);
		N_next += 4 + (uint64_t)N_len;
		// A repeated ID would give its row to the later record over the first.
		auto X_first = Xm_fileRow.emplace(S_id, r);
		if (!X_first.second)
			haltMsg(S_func, "EMMA_KIN file [%s] names sample [%s] twice, as its samples [%d] and [%d]", S_path,
			        _printable(S_id).c_str(), (int)X_first.first->second + 1, (int)r + 1);
		X_ids.add(FileSampleLine{std::string(), S_id, r + 1});
	}
	// Who the IDs name, by the rule of every file of samples.
	X_ids.judge(S_func);
	X_ids.logAbsent(S_func);
	for (int32_t r = 0; r < N_file; r++) {
		const int32_t N_row = X_ids.match((size_t)r).row();
		if (N_row < 0 || (uint32_t)N_row >= N_order) continue;
		Na_row[r]      = N_row;
		Ba_seen[N_row] = 1;
	}
	std::vector<uint32_t> Na_lacked;
	for (uint32_t i = 0; i < N_order; i++)
		if (!Ba_seen[i]) Na_lacked.push_back(i);
	if (!Na_lacked.empty()) {
		std::vector<IdLine> Xa_other;
		for (const auto& X_id : Xm_fileRow)
			if (!X_ids.match((size_t)X_id.second).named()) Xa_other.push_back(IdLine{"", X_id.first, X_id.second + 1});
		_refuseLacked(strFormat("Sample [%s::%s] not exists in the altcor file",
		                        X_io->Xa_sample[Na_lacked[0]]->S_FID.c_str(),
		                        X_io->Xa_sample[Na_lacked[0]]->S_IID.c_str()),
		              S_path, Na_lacked, Xa_other);
	}
	double**    R     = X_matrix->getRowArray();
	const char* Ca_tri = Ca.data() + 16;
	for (int32_t i = 0; i < N_file; i++) {
		if (Na_row[i] < 0) continue;
		const char* Ca_row = Ca_tri + 8 * ((uint64_t)i * (i + 1) / 2);
		for (int32_t k = 0; k <= i; k++) {
			int32_t j = i - k;
			if (Na_row[j] < 0) continue;
			double R_val;
			memcpy(&R_val, Ca_row + 8 * (uint64_t)k, 8);
			R[Na_row[i]][Na_row[j]] = R[Na_row[j]][Na_row[i]] = R_val;
		}
	}
	std::vector<int32_t> Na_fileRow(N_order);
	for (int32_t r = 0; r < N_file; r++)
		if (Na_row[r] >= 0) Na_fileRow[Na_row[r]] = r;
	CellPlace X_place = [&](uint32_t i, uint32_t j) {
		int32_t a = std::max(Na_fileRow[i], Na_fileRow[j]), b = std::min(Na_fileRow[i], Na_fileRow[j]);
		return "row [" + std::to_string(a + 1) + "], column [" + std::to_string(b + 1) + "] (" + _samplePair(i, j) + ")";
	};
	_checkLoaded(S_path, X_place, nullptr);
}

void cCorrAnalysis::_loadGrm(const char* S_path) {
	const char* S_func = "cCorrAnalysis";
	LOGNOTE(S_func, "Given sample relationship matrix is GRM format\n");
	std::string         S_id = std::string(S_path) + ".id";
	std::vector<IdLine> Xa_id;
	std::map<std::string, int> Xm_line;
	{
		cStrFile X_ids(S_id.c_str(), "GRM id file");
		X_ids.requireLineEnd(); // a file cut inside its last line would name a cut sample
		X_ids.refuseNulBytes();
		while (char* S_line = X_ids.readLine()) {
			std::unique_ptr<char, decltype(&free)> X_line(S_line, &free);
			std::vector<std::string>               Sa     = _tokens(S_line);
			const int                              N_line = (int)X_ids.lineNumber();
			// A header line, as plink2 writes its ID files ("#FID IID"), names no sample.
			if (Xa_id.empty() && _isIdHeader(Sa)) continue;
			_refuseInnerHeader(Sa, S_id, N_line);
			if (Sa.size() < 2)
				haltMsg(S_func, "Line [%d] in sample relatedness matrix file [%s] is invalid", N_line, S_id.c_str());
			auto X_first = Xm_line.emplace(Sa[0] + "|" + Sa[1], N_line);
			if (!X_first.second) {
				Xa_id.push_back(IdLine{Sa[0], Sa[1], N_line});
				_judgeRepeatedIds(*X_io, S_id, Xa_id);
				Xa_id.pop_back();
			}
			if (!X_first.second)
				haltMsg(S_func, "GRM id file [%s] names sample [%s::%s] twice, at lines [%d] and [%d]", S_id.c_str(),
				        _printable(Sa[0]).c_str(), _printable(Sa[1]).c_str(), X_first.first->second, N_line);
			Xa_id.push_back(IdLine{Sa[0], Sa[1], N_line});
		}
	}
	std::vector<int32_t> Na_row = _rowsOfFileSamples(S_id, Xa_id);
	logPrint(1, S_func, "[%d] samples are available in GRM file\n", (int)Na_row.size());
	std::string        S_bin = std::string(S_path) + ".bin";
	cStrFile           X_bin(S_bin.c_str(), "GRM file", false, true);
	double**           R = X_matrix->getRowArray();
	std::vector<float> Ra_val;
	for (size_t r = 0; r < Na_row.size(); r++) {
		Ra_val.resize(r + 1);
		if (X_bin.read(Ra_val.data(), r + 1) != r + 1)
			haltMsg(S_func, "GRM file [%s] ends in its row [%d]: the [%d] samples of [%s] need %llu values", S_bin.c_str(),
			        (int)r + 1, (int)Na_row.size(), S_id.c_str(),
			        (unsigned long long)Na_row.size() * (Na_row.size() + 1) / 2);
		if (Na_row[r] < 0) continue;
		for (size_t c = 0; c <= r; c++)
			if (Na_row[c] >= 0) R[Na_row[r]][Na_row[c]] = R[Na_row[c]][Na_row[r]] = (double)Ra_val[c];
	}
	// Bytes after the triangle: the file is not the GRM of these IDs (one
	// of more samples, or of doubles), and its cells would be misplaced.
	uint64_t N_extra = 0;
	char     S_buf[1 << 12];
	for (size_t N_got; (N_got = X_bin.read(S_buf, sizeof(S_buf))) > 0;) N_extra += N_got;
	if (N_extra) {
		const uint64_t N_need = 4 * (uint64_t)Na_row.size() * (Na_row.size() + 1) / 2;
		haltMsg(S_func,
		        "GRM file [%s] holds %llu bytes, but the [%d] samples of [%s] need %llu (a lower triangle of "
		        "single-precision values): it was not written for that ID file",
		        S_bin.c_str(), (unsigned long long)(N_need + N_extra), (int)Na_row.size(), S_id.c_str(),
		        (unsigned long long)N_need);
	}
	std::vector<int32_t> Na_fileRow(N_order);
	for (size_t r = 0; r < Na_row.size(); r++)
		if (Na_row[r] >= 0) Na_fileRow[Na_row[r]] = (int32_t)r;
	CellPlace X_place = [&](uint32_t i, uint32_t j) {
		int32_t a = std::max(Na_fileRow[i], Na_fileRow[j]), b = std::min(Na_fileRow[i], Na_fileRow[j]);
		return "row [" + std::to_string(a + 1) + "], column [" + std::to_string(b + 1) + "] (" + _samplePair(i, j) + ")";
	};
	_checkLoaded(S_bin.c_str(), X_place, nullptr);
	// Each cell of single precision is within 2^-24 of its magnitude.
	setCellRounding(cCellRounding::relative(std::ldexp(1.0, -24)));
}
