// Sample-variable files: header check, column registry, phenotypes, special
// columns, sample filter expressions, covariates with factor levels, GxE
// covariates; and the twin links built from the twin column.
#include "frame/common.h"
#include "frame/exporter.h"
#include "dev/memmgr.h"
#include "dataset/dataset.h"
#include "frame/stream.h"
#include "frame/option.h"
#include "frame/table_copy.h"
#include "frame/text.h"
#include "utils/lists.h"
#include "frame/logic.h"
#include "linalg/matrix_export.h"
#include "dataset/sample_ids.h"
#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <strings.h>
#include <vector>

namespace {
const char* S_FUNC      = "_loadSampVar";
// Column code = file index * code step + position.  The step is 10000 unless a
// file has more columns: then it is the widest file's column count, so that
// the codes of two files never meet.
const int32_t N_CODE_STEP = 10000;
const char* S_DESC      = "Sample variable file";

enum { SPECIAL_PROBAND = 0, SPECIAL_TWIN = 1, SPECIAL_POPGROUP = 2, SPECIAL_WEIGHT = 3, N_SPECIAL = 4 };

bool _assigned(const char* S_opt) { return OPT.isAssigned(S_opt); }

// The column of MZ twin groups: --twincol, else the column named TWIN.
std::string _twinColumnName() { return _assigned("twincol") ? OPT.S_twincol : "TWIN"; }

// Next line of any length, or empty at the end; empty lines end the file
// unless --passemptyline.  Its fields as R and pandas write them (quoted
// fields read without their quotes); Sp_raw, when given, receives its text.
bool _nextLine(cStrFile* X_file, std::vector<std::string>& Sa_tok, std::string* Sp_raw = nullptr) {
	for (;;) {
		char* S_line = X_file->readLine();
		if (S_line) {
			Sa_tok = splitFields(S_line);
			if (Sp_raw) *Sp_raw = S_line;
			free(S_line);
			return true;
		}
		if (!streamSettings().B_passEmptyLine || X_file->eof()) return false;
	}
}

// How a value token reads (readNumber): a number only when the whole token is
// one, so ".", "-" or "e5" are no numbers, and "inf", "nan" or 1e400 non-finite.
int _readToken(const std::string& S_text, double& R_val) { return readNumber(S_text.c_str(), R_val); }

bool _isMissing(const std::string& S_text) { return isMissingCode(S_text.c_str(), true); }

// A number written with a comma ("42,5", "1,234"), as a spreadsheet saves
// numbers in a locale that writes a decimal comma: a comma between digits,
// and with a point in its place a number.
bool _decimalComma(const std::string& S_text) {
	const size_t N_comma = S_text.find(',');
	if (N_comma == std::string::npos || !N_comma || N_comma + 1 >= S_text.size() ||
	    S_text.find(',', N_comma + 1) != std::string::npos || !isdigit((unsigned char)S_text[N_comma - 1]) ||
	    !isdigit((unsigned char)S_text[N_comma + 1]))
		return false;
	std::string S_point = S_text;
	S_point[N_comma]    = '.';
	double R_v          = 0.0;
	return _readToken(S_point, R_v) == NUMBER_OK;
}

// What a number written with a comma (_decimalComma) reads as, and how to
// write it: "42,5" is 42.5, but "1,234" may be 1.234 or, where the comma
// separates thousands, 1234, and both readings are named.
std::string _commaNumber(const std::string& S_text) {
	const size_t N_comma = S_text.find(',');
	std::string  S_point = S_text, S_whole = S_text;
	S_point[N_comma]     = '.';
	S_whole.erase(N_comma, 1);
	const bool B_thousands = S_text.size() - N_comma - 1 == 3 &&
	                         S_text.find_first_not_of("0123456789", N_comma + 1) == std::string::npos;
	if (!B_thousands)
		return "a number written with a decimal comma (" + S_point +
		       "), as a spreadsheet saves numbers where a comma marks the decimals: write numbers with a decimal point";
	return "a number written with a decimal comma (" + S_point + ") or with a comma between its thousands (" + S_whole +
	       "), as a spreadsheet saves numbers: write numbers with a decimal point and no separator";
}

// What a value refused as no number may be: a missing value written NA, a
// number written with a comma.  Empty for any other text.
std::string _notNumberHint(const std::string& S_text) {
	if (!strcasecmp(S_text.c_str(), "NA")) return "; if NA marks a missing value, give --mispheno NA";
	if (_decimalComma(S_text)) return "; [" + S_text + "] is " + _commaNumber(S_text);
	return std::string();
}

std::vector<std::string> _split(const char* S_text) {
	std::vector<std::string> Sa_out;
	int                      N_cnt = 0;
	char**                   Sa_v  = loadStringValues(S_text, N_cnt);
	for (int i = 0; i < N_cnt; i++) Sa_out.emplace_back(Sa_v[i]);
	freeStringValues(Sa_v, N_cnt);
	return Sa_out;
}

// Working state of one load.
struct SampVarLoad {
	std::vector<std::string>       Sa_path;
	std::vector<cStrFile*>         Xa_file;
	std::map<std::string, int32_t> Xm_code;
	std::vector<std::string>       Sa_col;
	std::vector<int32_t>           Na_colCode;
	std::vector<int32_t>           Na_special;
	std::vector<int>               Na_phenoMark; // phenotype number from 1, else 0
	std::vector<std::string>       Sa_phenoName;
	std::vector<int>               Na_covMark;   // request number from 1, else 0
	std::vector<CovariateInfo>     Xa_req;       // owns its names and baselines
	std::vector<std::map<std::string, int>> Xa_level;
	std::vector<std::string>       Sa_typedBy;   // per request: the first value, which typed it
	// Value token of each sample (data row) and column; flag 0 when none.
	std::vector<std::vector<std::string>> Sa_value;
	std::vector<std::vector<uint8_t>>     Ba_hasValue;
	// Data line (from 1) of each sample (data row) in each file; 0 when none.
	std::vector<std::vector<int>>         Na_line;
	int32_t                               N_codeStep = N_CODE_STEP;

	~SampVarLoad() {
		for (auto& X_req : Xa_req) {
			delete[] X_req.S_name;
			delete[] X_req.S_baseline;
		}
		for (cStrFile* X_file : Xa_file) delete X_file;
	}
	int  colIdx(const std::string& S_name) const {
		auto it = Xm_code.find(S_name);
		if (it == Xm_code.end()) return -1;
		for (size_t i = 0; i < Na_colCode.size(); i++)
			if (Na_colCode[i] == it->second) return (int)i;
		return -1;
	}
	int  fileOf(int N_col) const { return Na_colCode[N_col] / N_codeStep; }
	const char* pathOf(int N_col) const { return Sa_path[fileOf(N_col)].c_str(); }
	int  lineOf(uint32_t N_row, int N_col) const { return Na_line[N_row][fileOf(N_col)]; }
	// The columns of file f, by their indices, in column order.
	std::vector<int> columnsOf(size_t f) const {
		std::vector<int> Na_col;
		for (size_t c = 0; c < Na_colCode.size(); c++)
			if (Na_colCode[c] / N_codeStep == (int32_t)f) Na_col.push_back((int)c);
		return Na_col;
	}
	// "file [a]" or "files [a, b]": where a column was looked for.
	std::string files() const {
		std::string S;
		for (const std::string& S_path : Sa_path) S += (S.empty() ? "" : ", ") + S_path;
		return (Sa_path.size() == 1 ? "file [" : "files [") + S + "]";
	}
	int  specialOf(int N_col) const {
		for (int k = 0; k < N_SPECIAL; k++)
			if (Na_special[k] && Na_special[k] - 1 == Na_colCode[N_col]) return k;
		return -1;
	}
};

CovariateInfo _newRequest(const std::string& S_name, int32_t N_type) {
	CovariateInfo X_req;
	X_req.N_type = N_type;
	X_req.S_name = dupText(S_name.c_str());
	return X_req;
}

// Copy whose texts are its own, so that every record owns its strings once.
CovariateInfo _copyRequest(const CovariateInfo& X_src, const char* S_name, int32_t N_row) {
	CovariateInfo X_out = X_src;
	X_out.S_name        = dupText(S_name ? S_name : X_src.S_name);
	X_out.S_baseline    = dupText(X_src.S_baseline);
	X_out.N_covRow      = N_row;
	return X_out;
}

bool _isPlain(const CovariateInfo& X_req) { return X_req.R_power == 1.0 && X_req.N_partner == -1; }

const char* const Sa_specialDisp[N_SPECIAL] = {"proband", "twin", "population group", "sample-wise weight"};

// A special column is read only as such: as a phenotype or a covariate it
// would never receive a value.
void _refuseSpecial(const SampVarLoad& X_ld, int N_col, const char* S_option) {
	int N_kind = X_ld.specialOf(N_col);
	if (N_kind >= 0)
		haltMsg(S_FUNC, "Column [%s] is the %s column and cannot be selected by %s", X_ld.Sa_col[N_col].c_str(),
		        Sa_specialDisp[N_kind], S_option);
}

// --- Phenotype selection --------------------------------------------------------------
void _markPheno(SampVarLoad& X_ld, int N_col, const std::string& S_name, int& N_next) {
	_refuseSpecial(X_ld, N_col, "--pname");
	if (X_ld.Na_phenoMark[N_col])
		haltMsg(S_FUNC, "Column [%s] in [%s] assigned twice in --pname!", X_ld.Sa_col[N_col].c_str(), X_ld.pathOf(N_col));
	X_ld.Na_phenoMark[N_col] = ++N_next;
	X_ld.Sa_phenoName.push_back(S_name);
}

// Both ends of a range A-B, checked; the walk order is from A to B.
void _rangeEnds(SampVarLoad& X_ld, const std::string& S_ent, const char* S_kind, int& N_a, int& N_b) {
	size_t      N_dash = S_ent.find('-');
	std::string A = S_ent.substr(0, N_dash), B = S_ent.substr(N_dash + 1);
	if (A.empty() || B.empty())
		haltMsg(S_FUNC, "%s [%s-%s] was not found in the header of the sample variable %s (--sampvar)", S_kind,
		        A.c_str(), B.c_str(), X_ld.files().c_str());
	N_a = X_ld.colIdx(A);
	N_b = X_ld.colIdx(B);
	if (N_a < 0) haltMsg(S_FUNC, "%s [%s-%s] recognized ranged type, but first one is does not exists", S_kind, A.c_str(), B.c_str());
	if (N_b < 0) haltMsg(S_FUNC, "%s [%s-%s] recognized ranged type, but second one is does not exists", S_kind, A.c_str(), B.c_str());
	if (X_ld.fileOf(N_a) != X_ld.fileOf(N_b))
		haltMsg(S_FUNC, "Phenotype [%s] in [%s] but [%s] in [%s], both file must be match!", A.c_str(), X_ld.pathOf(N_a),
		        B.c_str(), X_ld.pathOf(N_b));
	logPrint(1, S_FUNC, "%s [%s-%s] will include [", S_kind, A.c_str(), B.c_str());
}

void _selectPhenotypes(SampVarLoad& X_ld, const std::vector<PhenotypeInfo>& Xa_req) {
	int N_next = 0;
	if (!_assigned("pname")) return;
	if (!strcmp(OPT.S_pname, "*")) {
		for (size_t c = 0; c < X_ld.Sa_col.size(); c++)
			if (X_ld.specialOf((int)c) < 0) _markPheno(X_ld, (int)c, X_ld.Sa_col[c], N_next);
		return;
	}
	for (const PhenotypeInfo& X_req : Xa_req) {
		const std::string& E = X_req.S_name;
		int                N_col = X_ld.colIdx(E);
		if (N_col >= 0) {
			_markPheno(X_ld, N_col, E, N_next);
		} else if (E.find('-') != std::string::npos) {
			int N_a, N_b;
			_rangeEnds(X_ld, E, "Phenotype", N_a, N_b);
			int N_step = N_a <= N_b ? 1 : -1;
			for (int c = N_a;; c += N_step) {
				// A column reached twice is refused like an explicit one.
				_markPheno(X_ld, c, X_ld.Sa_col[c], N_next);
				logPrint(1, nullptr, c == N_b ? "%s]\n" : "%s,", X_ld.Sa_col[c].c_str());
				if (c == N_b) break;
			}
		} else if (E.find('+') != std::string::npos && X_ld.colIdx(E.substr(0, E.find('+'))) >= 0) {
			_markPheno(X_ld, X_ld.colIdx(E.substr(0, E.find('+'))), E, N_next);
		} else {
			haltMsg(S_FUNC,
			        "Phenotype [%s] was not found in the header of the sample variable %s (--sampvar): --pname "
			        "takes column names of that header",
			        E.c_str(), X_ld.files().c_str());
		}
	}
}

// --- Covariate request resolution -------------------------------------------------------
void _feedCovariate(SampVarLoad& X_ld, CovariateInfo& X_req, int N_col, int N_reqNo, int32_t& N_row) {
	_refuseSpecial(X_ld, N_col, "--cname or --fname");
	// A column is read either as a phenotype or as a covariate, never both.
	if (X_ld.Na_phenoMark[N_col])
		haltMsg(S_FUNC, "Column [%s] is selected both as a phenotype by --pname and as a covariate", X_ld.Sa_col[N_col].c_str());
	if (X_ld.Na_covMark[N_col])
		haltMsg(S_FUNC, "Column [%s] in alternative phenotype assigned twice in --cname!", X_ld.Sa_col[N_col].c_str());
	X_ld.Na_covMark[N_col] = N_reqNo;
	X_req.N_colIdx         = N_col;
	X_req.N_covRow         = N_row++;
	X_req.S_file           = X_ld.pathOf(N_col);
}

// Resolves one request (not a range); false when E names nothing.
bool _resolveTerm(SampVarLoad& X_ld, CovariateInfo& X_req, int N_reqNo, int32_t& N_row) {
	std::string E = X_req.S_name;
	size_t      N_pos;
	if ((N_pos = E.find('^')) != std::string::npos) {
		int N_col = X_ld.colIdx(E.substr(0, N_pos));
		// A base that is no column stays unresolved and halts now rather than later.
		if (N_col < 0) return false;
		// The exponent must be a finite number as a whole: "x" or "2abc" would become 0 or 2.
		double R_power = 0.0;
		if (_readToken(E.substr(N_pos + 1), R_power) != NUMBER_OK)
			haltMsg(S_FUNC, "Covariate [%s] has an invalid exponent [%s]", E.c_str(), E.c_str() + N_pos + 1);
		X_req.N_type   = 1;
		X_req.R_power  = R_power;
		X_req.N_colIdx = N_col;
		X_req.S_file   = X_ld.pathOf(N_col);
		if (X_req.R_power == 1.0) X_req.N_partner = -3; // keeps X^1 a derived term
		return true;
	}
	if ((N_pos = E.find('*')) != std::string::npos) {
		int N_a = X_ld.colIdx(E.substr(0, N_pos)), N_b = X_ld.colIdx(E.substr(N_pos + 1));
		if (N_a >= 0 && N_b >= 0) {
			X_req.N_type    = 1;
			X_req.N_colIdx  = N_a;
			X_req.N_partner = N_b;
			X_req.S_file    = X_ld.pathOf(N_a);
			return true;
		}
	} else if (E[0] == '!') {
		int N_col = X_ld.colIdx(E.substr(1));
		if (N_col >= 0) {
			X_req.N_type    = 1;
			X_req.N_colIdx  = N_col;
			X_req.N_partner = -2;
			X_req.S_file    = X_ld.pathOf(N_col);
			return true;
		}
	}
	if (strcasecmp(E.c_str(), "SEX")) return false;
	X_req.N_covRow = N_row++;
	return true;
}

void _resolveCovariates(SampVarLoad& X_ld, std::vector<CovariateInfo>& Xa_in) {
	std::vector<CovariateInfo>& Xa_out = X_ld.Xa_req;
	int32_t                     N_row  = 0;
	bool                        B_all  = _assigned("cname") && !strcmp(OPT.S_cname, "*");
	if (B_all) {
		// "*" takes the columns that no --fname entry names: those stay factors.
		// Phenotype columns are no covariates.
		for (size_t c = 0; c < X_ld.Sa_col.size(); c++) {
			bool B_factor = false;
			for (auto& X_r : Xa_in) B_factor |= X_ld.Sa_col[c] == X_r.S_name;
			if (X_ld.specialOf((int)c) >= 0 || B_factor || X_ld.Na_phenoMark[c]) continue;
			Xa_out.push_back(_newRequest(X_ld.Sa_col[c], 0));
			_feedCovariate(X_ld, Xa_out.back(), (int)c, (int)Xa_out.size(), N_row);
		}
	}
	for (CovariateInfo& X_in : Xa_in) {
		std::string E     = X_in.S_name;
		int         N_col = X_ld.colIdx(E);
		if (N_col >= 0) {
			Xa_out.push_back(X_in);
			X_in.S_name = X_in.S_baseline = nullptr; // ownership moved
			_feedCovariate(X_ld, Xa_out.back(), N_col, (int)Xa_out.size(), N_row);
		} else if (E.find('-') != std::string::npos) {
			int N_a, N_b;
			_rangeEnds(X_ld, E, "Covariate", N_a, N_b);
			int N_step = N_a <= N_b ? 1 : -1;
			for (int c = N_a;; c += N_step) {
				Xa_out.push_back(_newRequest(X_ld.Sa_col[c], 0));
				_feedCovariate(X_ld, Xa_out.back(), c, (int)Xa_out.size(), N_row);
				logPrint(1, nullptr, c == N_b ? "%s]\n" : "%s,", X_ld.Sa_col[c].c_str());
				if (c == N_b) break;
			}
		} else {
			Xa_out.push_back(X_in);
			X_in.S_name = X_in.S_baseline = nullptr;
			if (!_resolveTerm(X_ld, Xa_out.back(), (int)Xa_out.size(), N_row))
				haltMsg(S_FUNC,
				        "Covariate [%s] was not found in the header of the sample variable %s (--sampvar): --cname "
				        "takes column names of that header, SEX, or the terms X^p, X*Y and !X of its columns",
				        E.c_str(), X_ld.files().c_str());
		}
	}
	// Derived terms take the rows after the plain requests (the columns are
	// logged once the factors are expanded, _logCovariateColumns).
	for (auto& X_r : Xa_out)
		if (!_isPlain(X_r)) X_r.N_covRow = N_row++;
	X_ld.Xa_level.resize(Xa_out.size());
	X_ld.Sa_typedBy.resize(Xa_out.size());
}

} // namespace

// --- Header check and column resolution ----------------------------------------------------
namespace {

// The fields of a line, each without its outer blanks: read by runs of
// blanks and tabs, or (B_eachTab) between tabs alone, where the empty fields
// that trail past the first N_named are left out (a sheet's stray column to
// the right of its named ones).
std::vector<std::string> _trimmedFields(const std::string& S_raw, bool B_eachTab, size_t N_named) {
	std::vector<std::string> Sa = splitFields(S_raw.c_str(), B_eachTab);
	for (std::string& S : Sa) {
		size_t N_from = S.find_first_not_of(' '), N_to = S.find_last_not_of(' ');
		S             = N_from == std::string::npos ? std::string() : S.substr(N_from, N_to - N_from + 1);
	}
	while (B_eachTab && Sa.size() > N_named && Sa.back().empty()) Sa.pop_back();
	return Sa;
}

// A line of a file whose first line separates its fields by tabs, read
// between its tabs as a spreadsheet saves a sheet: an empty cell as nothing
// between two tabs, a text cell as it stands, blanks included.  Read by
// runs of blanks and tabs, the empty field vanishes and the blank splits a
// value, and the two together leave the count of fields right with every
// value between them in another column.  Where the readings differ, the
// fields cannot be told apart.
struct TabReading {
	bool                     B_agree = true;
	std::vector<std::string> Sa_field;  // between tabs
	std::vector<size_t>      Na_empty;  // fields (from 0) empty between tabs
	size_t                   N_blank = std::string::npos; // the first that blanks would split
};

TabReading _readBetweenTabs(const std::string& S_raw, size_t N_named) {
	TabReading X;
	if (S_raw.find('\t') == std::string::npos) return X;
	const std::vector<std::string> Sa_blank = _trimmedFields(S_raw, false, N_named);
	X.Sa_field                              = _trimmedFields(S_raw, true, N_named);
	X.B_agree                               = X.Sa_field == Sa_blank;
	if (X.B_agree) return X;
	for (size_t k = 0; k < X.Sa_field.size(); k++) {
		const std::string& S = X.Sa_field[k];
		if (S.empty()) X.Na_empty.push_back(k);
		// A value in quotes is read whole either way.
		else if (X.N_blank == std::string::npos && S.find(' ') != std::string::npos &&
		         std::find(Sa_blank.begin(), Sa_blank.end(), S) == Sa_blank.end())
			X.N_blank = k;
	}
	return X;
}

// What R, pandas and spreadsheets write, by default, that a first line
// refused shows: semicolons between the fields (a CSV file where a comma
// marks the decimals), commas (write.csv, to_csv without sep), or an empty
// first name before FID and IID (the header that write.table writes over row
// names with col.names = NA).  Empty when none.
std::string _firstLineCause(const std::vector<std::string>& Sa_tok) {
	for (const std::string& S_tok : Sa_tok)
		if (S_tok.find(';') != std::string::npos)
			return ": the first line holds semicolons, as a spreadsheet saves a CSV file where a comma marks the "
			       "decimals (R's write.csv2 too), and fields are separated by blanks or tabs here: save the sheet as "
			       "tab-delimited text with a decimal point, or write it with write.table(..., sep = \"\\t\", "
			       "row.names = FALSE)";
	for (const std::string& S_tok : Sa_tok)
		if (S_tok.find(',') != std::string::npos)
			return ": the first line holds commas, as a comma-separated file (R's write.csv, pandas' to_csv without "
			       "sep) has them, and fields are separated by blanks or tabs here: write the file with "
			       "write.table(..., sep = \"\\t\", row.names = FALSE) or to_csv(sep=\"\\t\", index=False)";
	if (!OPT.B_nosampvarhdr && Sa_tok.size() >= 3 && Sa_tok[0].empty() && !strcasecmp(Sa_tok[1].c_str(), "FID") &&
	    !strcasecmp(Sa_tok[2].c_str(), "IID"))
		return ": the first name is empty and FID and IID follow it, as R's write.table(..., col.names = NA) names "
		       "a column of row names: write the file with row.names = FALSE, so that each line begins with its "
		       "FID and IID";
	return std::string();
}

// Why a header whose names are separated by tabs cannot be read name by
// name: an empty name, or a name with a blank, which blanks would split.
// Empty when its names read alike either way.
std::string _untoldHeaderCause(const std::string& S_raw, size_t N_named) {
	const TabReading X = _readBetweenTabs(S_raw, N_named);
	if (X.B_agree) return std::string();
	if (!X.Na_empty.empty())
		return strFormat("its header separates the names by tabs, and the name of its column [%zu] is empty (a tab "
		                 "beside a tab): every column needs a name",
		                 X.Na_empty[0] + 1);
	if (X.N_blank != std::string::npos)
		return strFormat("its header separates the names by tabs, and the name [%s] holds a blank, which separates "
		                 "names as a tab does (read so, the names after it move by a column): write the name without "
		                 "blanks",
		                 X.Sa_field[X.N_blank].c_str());
	return strFormat("its header reads as [%zu] names between its tabs but as [%zu] between blanks and tabs",
	                 X.Sa_field.size(), N_named);
}

} // namespace

cStrFile** cIO::_loadSampVar_check(std::vector<PhenotypeInfo>& Xa_phenoReq, std::vector<CovariateInfo>& Xa_covReq,
                                   std::map<std::string, int32_t>& Xm_colCode, std::vector<std::string>& Sa_colName,
                                   std::vector<int32_t>& Na_special, int32_t* Np_codeStep) {
	const char*              S_F     = "_loadSampVar_check";
	std::vector<std::string> Sa_path = _split(OPT.S_sampvar);
	if (Sa_path.empty()) haltMsg(S_F, "There is no file to load for sample variable!");
	const std::string Sa_specName[N_SPECIAL] = {_assigned("probandcol") ? OPT.S_probandcol : "PROBAND",
	                                            _twinColumnName(), "POP_GROUP", ""};
	const char*       Sa_specDisp[N_SPECIAL] = {"Proband", "Twin", "Population group", "Sample-wise weight"};

	if (_assigned("pname") && strcmp(OPT.S_pname, "*")) {
		for (auto& S_e : _split(OPT.S_pname)) {
			PhenotypeInfo X_p;
			X_p.S_name = S_e;
			Xa_phenoReq.push_back(X_p);
		}
		// Selected but none named: the dataset's phenotype would stay without a name.
		if (Xa_phenoReq.empty()) haltMsg(S_F, "--pname is given but names no phenotype");
	}
	if (_assigned("cname") && strcmp(OPT.S_cname, "*"))
		for (auto& S_e : _split(OPT.S_cname)) Xa_covReq.push_back(_newRequest(S_e, 0));
	if (_assigned("fname") && strcmp(OPT.S_fname, "*"))
		for (auto& S_e : _split(OPT.S_fname)) Xa_covReq.push_back(_newRequest(S_e, 2));

	// The first lines of all files fix the code step before any code is given.
	cStrFile**                            Xa_file = new cStrFile*[Sa_path.size()];
	std::vector<std::vector<std::string>> Saa_first(Sa_path.size());
	std::vector<std::string>              Sa_firstRaw(Sa_path.size());
	size_t                                N_widest = 0;
	for (size_t f = 0; f < Sa_path.size(); f++) {
		const char* S_path = Sa_path[f].c_str();
		Xa_file[f]         = new cStrFile(S_path, "Sample-wise variable file");
		Xa_file[f]->refuseNulBytes();
		if (!_nextLine(Xa_file[f], Saa_first[f], &Sa_firstRaw[f])) halt(S_F, INVL_FILE_GENERAL, S_DESC, S_path, "Failed to read the first line, maybe file is empty?");
		if (Saa_first[f].size() > N_widest + 2) N_widest = Saa_first[f].size() - 2;
	}
	int64_t N_step = N_widest > (size_t)N_CODE_STEP ? (int64_t)N_widest : N_CODE_STEP;
	if ((int64_t)Sa_path.size() * N_step > INT32_MAX)
		haltMsg(S_F, "Sample variable files hold too many columns: [%lld] columns in [%d] files", (long long)N_widest,
		        (int)Sa_path.size());
	if (Np_codeStep) *Np_codeStep = (int32_t)N_step;

	int N_total = 0;
	for (size_t f = 0; f < Sa_path.size(); f++) {
		const char*               S_path = Sa_path[f].c_str();
		std::vector<std::string>& Sa_tok = Saa_first[f];
		if (OPT.B_nosampvarhdr) logPrint(1, S_F, "--nosampvarhdr found, assume there is no header...\n");
		if (Sa_tok.size() < 2)
			halt(S_F, INVL_FILE_GENERAL, S_DESC, S_path,
			     ("At least three columns are required at the first row" + _firstLineCause(Sa_tok)).c_str());
		if (Sa_tok.size() < 3)
			halt(S_F, INVL_FILE_GENERAL, S_DESC, S_path,
			     ("No sample variable found in this file" + _firstLineCause(Sa_tok)).c_str());
		int32_t N_base = (int32_t)(f * N_step);
		int     N_col  = (int)Sa_tok.size() - 2;
		if (!OPT.B_nosampvarhdr) {
			if (strcasecmp(Sa_tok[0].c_str(), "FID") || strcasecmp(Sa_tok[1].c_str(), "IID"))
				halt(S_F, INVL_FILE_GENERAL, S_DESC, S_path,
				     ("First two column names must be 'FID' and 'IID'" + _firstLineCause(Sa_tok)).c_str());
			std::string S_untold = _untoldHeaderCause(Sa_firstRaw[f], Sa_tok.size());
			if (!S_untold.empty()) halt(S_F, INVL_FILE_GENERAL, S_DESC, S_path, S_untold);
			for (int j = 0; j < N_col; j++) {
				const std::string& S_name = Sa_tok[j + 2];
				if (Xm_colCode.count(S_name)) haltMsg(S_F, "Column [%s] is duplicated: Existing in [%s]", S_name.c_str(), S_path);
				Xm_colCode[S_name] = N_base + j;
				Sa_colName.push_back(S_name);
			}
		} else {
			for (int j = 0; j < N_col; j++) {
				std::string S_name = "V" + std::to_string(N_total + 1 + j);
				Xm_colCode[S_name] = N_base + j;
				Sa_colName.push_back(S_name);
			}
			Xa_file[f]->rewind();
			if (N_col == 1)
				logPrint(1, S_F, "In sample variable file [%s], [V%d] found\n", S_path, N_total + 1);
			else
				logPrint(1, S_F, "In sample variable file [%s], [V%d] to [V%d] found\n", S_path, N_total + 1, N_total + N_col);
			N_total += N_col;
		}
		logPrint(1, S_F, "Sample variable file [%s] loaded\n", S_path);
	}

	Na_special.assign(N_SPECIAL, 0);
	for (int k = 0; k < N_SPECIAL; k++) {
		auto it = Sa_specName[k].empty() ? Xm_colCode.end() : Xm_colCode.find(Sa_specName[k]);
		if (it == Xm_colCode.end()) continue;
		Na_special[k] = it->second + 1;
		// The dataset tells its consumers (FQLS-II) that every sample's proband flag is read.
		if (k == SPECIAL_PROBAND) B_probandCol = 1;
		// Where a user finds it: its file, and its place on the file's lines.
		logPrint(1, S_F, "%s column '%s' found in column [%d] of the sample variable file [%s]\n", Sa_specDisp[k],
		         Sa_specName[k].c_str(), (int)(it->second % N_step) + 3, Sa_path[it->second / N_step].c_str());
		if (k == SPECIAL_TWIN && !_assigned("twincol"))
			LOGNOTE(S_F,
			        "Column [TWIN] is taken by its name as the twin column: the numbers of the MZ twin groups, 0 for "
			        "a sample that is no MZ twin (--twincol names another column)\n");
	}

	// A twin column that is not there would declare no twin, silently.
	if (_assigned("twincol") && !Na_special[SPECIAL_TWIN])
		haltMsg(S_F, "--twincol [%s] names no column of the sample variable file(s) [%s]", OPT.S_twincol, OPT.S_sampvar);

	if (_assigned("baseline"))
		for (auto& S_e : _split(OPT.S_baseline)) {
			if (S_e.empty()) continue; // runs of commas count as one separator
			size_t N_eq = S_e.find('=');
			if (N_eq == std::string::npos) haltMsg(S_F, "--baseline error, should formatted as column=baseline_value");
			std::string    S_col   = S_e.substr(0, N_eq);
			CovariateInfo* X_match = nullptr;
			for (auto& X_r : Xa_covReq)
				if (S_col == X_r.S_name) X_match = &X_r;
			if (!X_match) haltMsg(S_F, "--baseline error, column [%s] is not assigned in --cname", S_col.c_str());
			delete[] X_match->S_baseline;
			X_match->S_baseline = dupText(S_e.c_str() + N_eq + 1);
		}
	return Xa_file;
}

namespace {

// --- First pass: every dataset sample must have a line ------------------------------------

// The missing-value advice for an empty field of column S_name (N_more
// further fields of the line empty too): the code to write, one other than
// the default -9, else NA with the option that reads it.
std::string _emptyFieldCause(const std::string& S_name, size_t N_more, bool B_idField) {
	std::string S_more = N_more ? strFormat(" (and [%zu] more fields of the line)", N_more) : "";
	if (B_idField)
		return strFormat(": the field of column [%s]%s is empty (a tab beside a tab or at an end of the line): every "
		                 "line names its sample by its FID and IID",
		                 S_name.c_str(), S_more.c_str());
	bool        B_given = strcmp(OPT.S_mispheno, "-9") != 0;
	std::string S_code  = B_given ? OPT.S_mispheno : "NA";
	return strFormat(": the field of column [%s]%s is empty (a tab beside a tab or at an end of the line), as pandas' "
	                 "to_csv writes a missing value and a spreadsheet saves an empty cell: write every missing value "
	                 "as the missing code, as to_csv(sep=\"\\t\", na_rep=\"%s\") does%s",
	                 S_name.c_str(), S_more.c_str(), S_code.c_str(), B_given ? " (--mispheno)" : ", and give --mispheno NA");
}

// The column of field k of a data line of file f, where the line's fields
// between tabs are as many as the header names; empty where they are not.
std::string _columnOfField(const SampVarLoad& X_ld, size_t f, size_t k, size_t N_fields) {
	std::vector<int> Na_col = X_ld.columnsOf(f);
	if (N_fields != 2 + Na_col.size()) return std::string();
	return k == 0 ? "FID" : k == 1 ? "IID" : X_ld.Sa_col[Na_col[k - 2]];
}

// Why a value with a blank cannot be read in a file separated by tabs; S_where
// names its field.
std::string _blankCause(const std::string& S_value, const std::string& S_where) {
	return strFormat("the field [%s] of %s holds a blank, which separates fields as a tab does (read so, the values "
	                 "after it move by a column): write the value without blanks, or in double quotes as R's "
	                 "write.table writes a text",
	                 S_value.c_str(), S_where.c_str());
}

// Halts when a data line of file f, whose first line separates its fields
// by tabs, reads otherwise between its tabs than by blanks and tabs.
void _refuseUntoldFields(const SampVarLoad& X_ld, size_t f, const std::string& S_raw, int N_line) {
	const size_t     N_named = 2 + X_ld.columnsOf(f).size();
	const TabReading X       = _readBetweenTabs(S_raw, N_named);
	if (X.B_agree) return;
	const size_t N_fields = X.Sa_field.size();
	const char*  S_path   = X_ld.Sa_path[f].c_str();
	std::string  S_blank;
	if (X.N_blank != std::string::npos) {
		std::string S_col = _columnOfField(X_ld, f, X.N_blank, N_fields);
		S_blank = _blankCause(X.Sa_field[X.N_blank], S_col.empty() ? strFormat("field [%zu] of the line", X.N_blank + 1)
		                                                            : "column [" + S_col + "]");
	}
	if (!X.Na_empty.empty()) {
		const size_t k     = X.Na_empty[0];
		std::string  S_col = _columnOfField(X_ld, f, k, N_fields);
		std::string  S_cause =
			!S_col.empty() ? _emptyFieldCause(S_col, X.Na_empty.size() - 1, k < 2)
			               : strFormat(": the field [%zu] of the line (and [%zu] more) is empty (a tab beside a tab or at "
			                           "an end of the line)",
			                           k + 1, X.Na_empty.size() - 1);
		if (!S_blank.empty()) S_cause += "; and " + S_blank;
		haltExplained(S_FUNC, S_cause, INVL_FILE_INCMPL, S_DESC, S_path, N_line);
	}
	if (!S_blank.empty())
		haltMsg(S_FUNC,
		        "Sample variable file [%s] line [%d] cannot be read field by field: its first line separates the "
		        "fields by tabs, and %s",
		        S_path, N_line, S_blank.c_str());
	haltMsg(S_FUNC,
	        "Sample variable file [%s] line [%d] cannot be read field by field: its first line separates the fields "
	        "by tabs, and the line reads as [%zu] fields between its tabs but as [%zu] between blanks and tabs",
	        S_path, N_line, N_fields, _trimmedFields(S_raw, false, N_named).size());
}

// Why a data line of file f holds fewer fields than the file's columns need
// (N_have by blanks and tabs): a field left empty, as pandas' to_csv writes a
// missing value (two tabs in a row, a tab at an end of the line), or the
// counts of fields.
std::string _incompleteCause(const SampVarLoad& X_ld, size_t f, const std::string& S_raw, size_t N_have) {
	std::vector<int>         Na_col = X_ld.columnsOf(f);
	size_t                   N_want = 2 + Na_col.size();
	std::vector<std::string> Sa_tab = splitFields(S_raw.c_str(), true);
	std::vector<size_t>      Na_empty;
	for (size_t k = 0; Sa_tab.size() == N_want && k < N_want; k++)
		if (Sa_tab[k].find_first_not_of(" ") == std::string::npos) Na_empty.push_back(k);
	const char* S_from = OPT.B_nosampvarhdr ? "its first line" : "its header";
	if (Na_empty.empty())
		return strFormat(": the line holds [%zu] fields, where %s gives FID, IID and [%zu] columns", N_have, S_from,
		                 Na_col.size());
	size_t      k      = Na_empty[0];
	std::string S_name = k == 0 ? "FID" : k == 1 ? "IID" : X_ld.Sa_col[Na_col[k - 2]];
	return _emptyFieldCause(S_name, Na_empty.size() - 1, k < 2);
}

// R's write.table and pandas' to_csv begin each line with a row name or an
// index by default, which their header does not name: the file's first data
// line then holds one field more than the header names.  Halts saying so.
void _refuseRowNames(const SampVarLoad& X_ld, size_t f, size_t N_have, int N_line) {
	size_t N_cols = X_ld.columnsOf(f).size();
	if (OPT.B_nosampvarhdr || N_have != N_cols + 3) return;
	haltMsg(S_FUNC,
	        "Sample variable file [%s] line [%d] holds [%zu] fields, one more than its header names (FID, IID and "
	        "[%zu] columns), as when each line begins with a row name: R's write.table writes row names unless "
	        "row.names = FALSE, pandas' to_csv its index unless index=False. Write the file without them, so that "
	        "each line begins with its FID and IID",
	        X_ld.Sa_path[f].c_str(), N_line, N_have, N_cols);
}

// Where a remedy writes a sample-variable file anew: "<out>.sampvar.<tag>.txt",
// with the file's place in --sampvar after "sampvar" when it gives several.
std::string _copyName(const SampVarLoad& X_ld, size_t f, const char* S_tag) {
	std::string S_place = X_ld.Sa_path.size() > 1 ? std::to_string(f + 1) : std::string();
	return "sampvar" + S_place + "." + S_tag + ".txt";
}

// Why a copy written as "<out>.<S_ext>" cannot be given to --sampvar,
// which reads its value as file names separated by commas: the comma of an
// output prefix (--out res,1); empty when it can.
std::string _unoffered(const std::string& S_ext) {
	const std::string S_path = exportPath(S_ext.c_str());
	if (S_path.find(',') == std::string::npos) return "";
	return strFormat("its name [%s] would hold the comma of the output prefix, and --sampvar reads a comma as the end "
	                 "of a file name: give --out a prefix without a comma for a copy",
	                 S_path.c_str());
}

// The --sampvar value with the files of Sa_copy (empty: the file as given)
// in place of those given, as a shell word.
std::string _sampvarWith(const SampVarLoad& X_ld, const std::vector<std::string>& Sa_copy) {
	std::string S;
	for (size_t f = 0; f < X_ld.Sa_path.size(); f++)
		S += (f ? "," : "") + (Sa_copy[f].empty() ? X_ld.Sa_path[f] : Sa_copy[f]);
	return shellWord(S);
}

// File f of the sample-variable files written anew beside the output prefix
// (as _copyName names it) with each data line (the header line aside)
// through F_line.
std::string _sampvarCopy(const SampVarLoad& X_ld, size_t f, const char* S_tag,
                         const std::function<void(TableLine&)>& F_line) {
	return copyTableRepaired(X_ld.Sa_path[f], S_DESC, _copyName(X_ld, f, S_tag).c_str(),
	                         [&](size_t N_line, TableLine& Sa) {
		                         if (Sa.size() >= 2 && (N_line > 1 || OPT.B_nosampvarhdr)) F_line(Sa);
		                         return true;
	                         });
}

// Whether the first line of file f separates its fields by tabs; the file is
// left at its first data line.
bool _firstLineTabbed(SampVarLoad& X_ld, size_t f) {
	cStrFile*                X_file = X_ld.Xa_file[f];
	std::vector<std::string> Sa_tok;
	std::string              S_raw;
	X_file->rewind();
	const bool B_tab = _nextLine(X_file, Sa_tok, &S_raw) && S_raw.find('\t') != std::string::npos;
	if (OPT.B_nosampvarhdr) X_file->rewind();
	return B_tab;
}

// The data lines of file f: their FIDs and IIDs, and their texts.  Every
// line of a file separated by tabs is read between its tabs too.
void _readIdLines(SampVarLoad& X_ld, size_t f, std::vector<FileSampleLine>& Xa_id, std::vector<std::string>& Sa_raw) {
	const char*              S_path   = X_ld.Sa_path[f].c_str();
	const bool               B_tabbed = _firstLineTabbed(X_ld, f);
	std::vector<std::string> Sa_tok;
	std::string              S_raw;
	for (bool B_first = true; _nextLine(X_ld.Xa_file[f], Sa_tok, &S_raw); B_first = false) {
		// Messages name the line of the file, the header and skipped empty lines counted.
		int N_line = (int)X_ld.Xa_file[f]->lineNumber();
		if (B_tabbed) _refuseUntoldFields(X_ld, f, S_raw, N_line);
		if (Sa_tok.size() < 3)
			haltExplained(S_FUNC, _incompleteCause(X_ld, f, S_raw, Sa_tok.size()), INVL_FILE_INCMPL, S_DESC, S_path,
			              N_line);
		if (B_first) _refuseRowNames(X_ld, f, Sa_tok.size(), N_line);
		Xa_id.push_back(FileSampleLine{Sa_tok[0], Sa_tok[1], N_line});
		Sa_raw.push_back(S_raw);
	}
}

void _matchSamples(cIO& X_io, SampVarLoad& X_ld) {
	std::vector<uint8_t> Ba_found(X_io.N_sample, 0);
	uint32_t             N_found = 0;
	std::string          S_fileFirst; // the IDs of the first line, for a file of other samples
	for (size_t f = 0; f < X_ld.Xa_file.size(); f++) {
		const char*                 S_path = X_ld.Sa_path[f].c_str();
		std::vector<uint8_t>        Ba_inFile(X_io.N_sample, 0);
		std::vector<FileSampleLine> Xa_id;
		std::vector<std::string>    Sa_raw;
		_readIdLines(X_ld, f, Xa_id, Sa_raw);
		cFileSamples X_file(X_io, "sample variable file", S_path, std::move(Xa_id));
		for (size_t k = 0; k < X_file.size(); k++) {
			const SampleMatch& X = X_file.match(k);
			if (!X.named()) {
				// An empty FID or IID field moves the fields after it: the IID looked up is another field.
				std::vector<std::string> Sa_tab = splitFields(Sa_raw[k].c_str(), true);
				if (X.N_how != SAMPLE_OTHER_FAMILY && Sa_tab.size() == 2 + X_ld.columnsOf(f).size() &&
				    (Sa_tab[0].empty() || Sa_tab[1].empty()))
					haltExplained(S_FUNC, _incompleteCause(X_ld, f, Sa_raw[k], splitFields(Sa_raw[k].c_str()).size()),
					              INVL_FILE_INCMPL, S_DESC, S_path, (int)X_file.line(k).N_line);
				continue;
			}
			const int32_t N_row = X.row();
			if (N_row < 0 || (uint32_t)N_row >= X_io.N_sample) continue;
			if (Ba_inFile[N_row])
				haltMsg(S_FUNC, "Sample [%s::%s] in [%s] is duplicated!", X_file.line(k).S_FID.c_str(),
				        X_file.line(k).S_IID.c_str(), S_path);
			Ba_inFile[N_row] = 1;
			if (!Ba_found[N_row]++) N_found++;
		}
		// Refused for its IDs, the file is written mended, in its place in
		// --sampvar, where --sampvar can take it.
		MendedCopy        X_copy;
		const std::string S_unoffered = _unoffered(_copyName(X_ld, f, "mended"));
		if (S_unoffered.empty()) {
			X_copy.S_ext  = _copyName(X_ld, f, "mended");
			X_copy.F_give = [&X_ld, f](const std::string& S_copy) {
				std::vector<std::string> Sa_copy(X_ld.Sa_path.size());
				Sa_copy[f] = S_copy;
				return "--sampvar " + _sampvarWith(X_ld, Sa_copy);
			};
		} else {
			for (size_t k = 0; k < X_file.size(); k++)
				if (X_file.match(k).N_how == SAMPLE_OTHER_FAMILY || X_file.match(k).N_how == SAMPLE_PREFIXED) {
					LOGWARN(S_FUNC, "No copy of [%s] with the dataset's IDs is written: %s\n", S_path,
					        S_unoffered.c_str());
					break;
				}
		}
		X_file.judge(S_FUNC, X_copy);
		X_file.logAbsent(S_FUNC);
		if (S_fileFirst.empty() && X_file.size())
			S_fileFirst = X_file.line(0).S_FID + "::" + X_file.line(0).S_IID;
	}
	if (N_found >= X_io.N_sample) return;
	// A file of other samples: leaving out every sample of the dataset is no remedy.
	if (!N_found && X_io.N_sample)
		haltMsg(S_FUNC,
		        "Sample variable file(s) [%s] name none of the dataset's [%u] samples by their IDs (the first line "
		        "gives [%s], where the dataset's first sample is [%s::%s]): they hold other samples, or these samples "
		        "under other IDs; give a sample variable file that names the dataset's samples by their FID and IID",
		        OPT.S_sampvar, X_io.N_sample, S_fileFirst.c_str(), X_io.Xa_sample[0]->S_FID.c_str(),
		        X_io.Xa_sample[0]->S_IID.c_str());
	// The first few by name in the message; every one in the log.
	const uint32_t N_named = 5;
	std::string    S_first;
	uint32_t       N_listed = 0;
	for (uint32_t i = 0; i < X_io.N_sample; i++) {
		if (Ba_found[i]) continue;
		const SampleRecord* Xp = X_io.Xa_sample[i];
		logPrint(1, S_FUNC, "Sample [%s::%s] does not exists in sample variable file\n", Xp->S_FID.c_str(),
		         Xp->S_IID.c_str());
		if (N_listed++ < N_named)
			S_first += strFormat("%s[%s::%s]", S_first.empty() ? "" : ", ", Xp->S_FID.c_str(), Xp->S_IID.c_str());
	}
	uint32_t N_lacked = X_io.N_sample - N_found;
	haltMsg(S_FUNC,
	        "[%d] samples are lacked in sample variable file: %s%s (every one is listed in the log). Each sample of "
	        "the dataset needs a line in a sample variable file: leave them out with --remsamp and a file listing their "
	        "FID and IID, or give them lines with the missing value [%s]",
	        (int)N_lacked, S_first.c_str(), N_lacked > N_named ? ", ..." : "", OPT.S_mispheno);
}

void _readSpecial(cIO& X_io, SampleRecord& X_s, int N_kind, bool B_has, const std::string& t);

// A sample left out of the dataset (by a selection list, or for its calls)
// stays in the pedigree, a parent or an MZ twin of samples that are kept: its
// twin group is read, so that the pedigree takes it as one individual with
// its co-twins, whichever way it left the run.  Sa_tok: its line of the
// file whose columns begin at N_offset.
void _readLeftOutTwin(cIO& X_io, const SampVarLoad& X_ld, SampleRecord& X_s, const std::vector<std::string>& Sa_tok,
                      size_t N_offset, size_t N_cnt) {
	for (size_t j = 0; j < N_cnt && 2 + j < Sa_tok.size(); j++)
		if (X_ld.specialOf((int)(N_offset + j)) == SPECIAL_TWIN) _readSpecial(X_io, X_s, SPECIAL_TWIN, true, Sa_tok[2 + j]);
}

// The twin group number a line gives a sample that is not in the dataset,
// read without a word (0 for none, or for text that is no number): it only
// tells why a co-twin in the dataset stands alone.
int32_t _outsideTwinNumber(const SampVarLoad& X_ld, const std::vector<std::string>& Sa_tok, size_t N_offset,
                           size_t N_cnt) {
	for (size_t j = 0; j < N_cnt && 2 + j < Sa_tok.size(); j++) {
		if (X_ld.specialOf((int)(N_offset + j)) != SPECIAL_TWIN) continue;
		const std::string t = wholeNumberDigits(Sa_tok[2 + j]);
		if (_isMissing(t) || t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos)
			return 0;
		return (int32_t)atol(t.c_str());
	}
	return 0;
}

// --- Second pass: value tokens ------------------------------------------------------------
void _readValues(cIO& X_io, SampVarLoad& X_ld) {
	size_t N_colAll = X_ld.Sa_col.size();
	X_ld.Sa_value.assign(X_io.N_sample, std::vector<std::string>(N_colAll));
	X_ld.Ba_hasValue.assign(X_io.N_sample, std::vector<uint8_t>(N_colAll, 0));
	X_ld.Na_line.assign(X_io.N_sample, std::vector<int>(X_ld.Xa_file.size(), 0));
	size_t N_offset = 0;
	for (size_t f = 0; f < X_ld.Xa_file.size(); f++) {
		size_t N_cnt = 0;
		for (int32_t N_code : X_ld.Na_colCode) N_cnt += N_code / X_ld.N_codeStep == (int32_t)f;
		const char*              S_path = X_ld.Sa_path[f].c_str();
		cStrFile*                X_file = X_ld.Xa_file[f];
		std::vector<std::string> Sa_tok;
		std::string              S_raw;
		X_file->rewind();
		if (!OPT.B_nosampvarhdr) _nextLine(X_file, Sa_tok);
		while (_nextLine(X_file, Sa_tok, &S_raw)) {
			int  N_line = (int)X_file->lineNumber();
			auto it = X_io.Xm_sample.find(Sa_tok.size() > 1 ? Sa_tok[1] : std::string());
			if (it == X_io.Xm_sample.end()) {
				const bool    B_erased = X_io.erasedSampleFamily(Sa_tok[1]) != nullptr;
				const int32_t N_twin   = _outsideTwinNumber(X_ld, Sa_tok, N_offset, N_cnt);
				// The first pass logged the lines of samples that the dataset lacks.
				if (N_twin > 0) (B_erased ? X_io.Xs_twinErased : X_io.Xs_twinAbsent).insert(N_twin);
				continue;
			}
			SampleRecord& X_s = it->second;
			if (X_s.B_removed || X_s.N_idx < 0) {
				_readLeftOutTwin(X_io, X_ld, X_s, Sa_tok, N_offset, N_cnt);
				continue;
			}
			if (Sa_tok.size() < 2 + N_cnt)
				haltExplained(S_FUNC, _incompleteCause(X_ld, f, S_raw, Sa_tok.size()), INVL_FILE_INCMPL, S_DESC, S_path,
				              N_line);
			if (Sa_tok.size() > 2 + N_cnt)
				haltMsg(S_FUNC, "[%s::%s] have invalid number of phenotypes in [%s] at line [%d]", X_s.S_FID.c_str(),
				        X_s.S_IID.c_str(), S_path, N_line);
			for (size_t j = 0; j < N_cnt; j++) {
				X_ld.Sa_value[X_s.N_idx][N_offset + j]    = Sa_tok[2 + j];
				X_ld.Ba_hasValue[X_s.N_idx][N_offset + j] = 1;
			}
			X_ld.Na_line[X_s.N_idx][f] = N_line;
		}
		X_file->close();
		delete X_file;
		X_ld.Xa_file[f] = nullptr;
		N_offset += N_cnt;
	}
}

void _flagSample(cIO& X_io, uint32_t N_row) {
	if (X_io.Na_sampFilter[N_row]) return;
	X_io.Na_sampFilter[N_row] = 1;
	X_io.N_sampRemove++;
}

// --- --filsample / --incsample --------------------------------------------------------------
// The words of an operand's tree: the names that a binding may match.
void _collectWords(const LogicOperand* X, std::vector<std::string>& Sa_word) {
	if (!X) return;
	if (X->N_type == LOGIC_STRING) Sa_word.emplace_back(X->S_val);
	if (X->N_type != LOGIC_OPERATION) return;
	_collectWords(X->X_op->X_left, Sa_word);
	_collectWords(X->X_op->X_right, Sa_word);
}

// A word that names no column stays a text, so a comparison with no column on
// either side (a misspelt name, a name in the wrong case, FID) would compare
// constants and keep or remove every sample alike: refused, naming its words.
void _requireColumnInComparisons(const LogicOperation* X_op, const SampVarLoad& X_ld, const char* S_opt) {
	for (const LogicOperand* X : {X_op->X_left, X_op->X_right})
		if (X && X->N_type == LOGIC_OPERATION) _requireColumnInComparisons(X->X_op, X_ld, S_opt);
	if (X_op->N_op < LOGIC_OP_EQ || X_op->N_op > LOGIC_OP_LE) return;
	std::vector<std::string> Sa_word;
	_collectWords(X_op->X_left, Sa_word);
	_collectWords(X_op->X_right, Sa_word);
	std::string S_words;
	for (size_t i = 0; i < Sa_word.size(); i++) {
		if (std::find(X_ld.Sa_col.begin(), X_ld.Sa_col.end(), Sa_word[i]) != X_ld.Sa_col.end()) return;
		S_words += (i == 0 ? ": [" : i + 1 < Sa_word.size() ? ", [" : " and [") + Sa_word[i] + "]";
	}
	if (!S_words.empty()) S_words += Sa_word.size() == 1 ? " is no column name" : " are no column names";
	haltMsg(S_FUNC,
	        "Comparison [%s] of %s names no column of the sample variable file(s)%s (column names are "
	        "case-sensitive; FID and IID are not columns)",
	        expressionText(X_op).c_str(), S_opt, S_words.c_str());
}

void _applySampleFilter(cIO& X_io, SampVarLoad& X_ld) {
	bool B_fil = _assigned("filsample");
	if (!B_fil && !_assigned("incsample")) return;
	const LogicOperation& X_expr = B_fil ? OPT.X_filsample : OPT.X_incsample;
	_requireColumnInComparisons(&X_expr, X_ld, B_fil ? "--filsample" : "--incsample");
	for (uint32_t i = 0; i < X_io.N_sample; i++) {
		LogicOperation* X_copy = LogicOperation::clone(&X_expr);
		for (size_t c = 0; c < X_ld.Sa_col.size(); c++)
			// A sample without a line in the column's file binds the NA operand.
			bindVariable(X_copy, X_ld.Sa_col[c].c_str(),
			             X_ld.Ba_hasValue[i][c] ? newOperand(X_ld.Sa_value[i][c].c_str()) : getLogicNA());
		LogicOperand* X_res = understand(X_copy);
		if (!X_res || X_res->N_type != LOGIC_LOGICAL)
			haltMsg(S_FUNC, "Result of [%s] is not logical for sample [%s::%s]", B_fil ? "--filsample" : "--incsample",
			        X_io.Xa_sample[i]->S_FID.c_str(), X_io.Xa_sample[i]->S_IID.c_str());
		bool B_true = X_res->B_val;
		deleteOperand(X_res);
		deleteOperation(X_copy);
		if (B_true == B_fil) _flagSample(X_io, i);
	}
}

// --- Negated terms: their column must hold 0 and 1 only -----------------------------------
void _checkNegations(cIO& X_io, SampVarLoad& X_ld) {
	for (auto& X_r : X_ld.Xa_req) {
		if (X_r.N_partner != -2) continue;
		std::map<double, int> Xm_seen;
		for (uint32_t i = 0; i < X_io.N_sample; i++) {
			if (!X_ld.Ba_hasValue[i][X_r.N_colIdx]) continue;
			const std::string& t = X_ld.Sa_value[i][X_r.N_colIdx];
			if (_isMissing(t)) continue;
			// Any text that is no number ("1e", "e5") is a value other than 0 and 1.
			double R_v = 0.0;
			Xm_seen[_readToken(t, R_v) == NUMBER_OK ? R_v : HUGE_VAL] = 1;
		}
		if (Xm_seen.size() > 2)
			haltMsg(S_FUNC, "More than two value found for column [%s] in [%s], ! operator cannot be applied", X_r.S_name,
			        X_r.S_file);
		if (Xm_seen.size() != 2 || !Xm_seen.count(0.0) || !Xm_seen.count(1.0))
			haltMsg(S_FUNC, "Column for [%s] in [%s] must hold the values 0 and 1, ! operator cannot be applied", X_r.S_name,
			        X_r.S_file);
	}
}

// --- Values of one sample ---------------------------------------------------------------------
void _readSpecial(cIO& X_io, SampleRecord& X_s, int N_kind, bool B_has, const std::string& S_given) {
	// The twin group and the proband status are whole numbers, "1.0" as "1".
	const std::string t     = N_kind == SPECIAL_POPGROUP ? S_given : wholeNumberDigits(S_given);
	const char*       S_fid = X_s.S_FID.c_str();
	const char* S_iid = X_s.S_IID.c_str();
	if (N_kind == SPECIAL_TWIN) {
		if (!B_has) haltMsg(S_FUNC, "Sample [%s::%s] does not have twin information!", S_fid, S_iid);
		// 0 or a missing value: no MZ twin; otherwise the number of its group.
		if (_isMissing(t)) return;
		for (char C : t)
			if (C < '0' || C > '9')
				haltMsg(S_FUNC,
				        "Sample [%s::%s] has [%s] in the twin column [%s]: the column holds 0 (or a missing value) for a "
				        "sample that is no MZ twin and, for an MZ twin, the number (1, 2, ...) of its group%s",
				        S_fid, S_iid, S_given.c_str(), _twinColumnName().c_str(), _notNumberHint(S_given).c_str());
		size_t N_lead = t.find_first_not_of('0');
		if (N_lead != std::string::npos && t.size() - N_lead > 9)
			haltMsg(S_FUNC, "Sample [%s::%s] has the twin group number [%s] in the twin column [%s]: at most 999999999",
			        S_fid, S_iid, S_given.c_str(), _twinColumnName().c_str());
		X_s.N_twinIdx = N_lead == std::string::npos ? 0 : (int32_t)atol(t.c_str() + N_lead);
	} else if (N_kind == SPECIAL_PROBAND) {
		if (!B_has) haltMsg(S_FUNC, "Sample [%s::%s] does not have proband information!", S_fid, S_iid);
		if (t != "0" && t != "1")
			haltMsg(S_FUNC, "Sample [%s::%s] have invalid proband status [%s] : should be 0 or 1", S_fid, S_iid,
			        S_given.c_str());
		X_s.B_proband = (uint8_t)(t[0] - '0');
	} else if (N_kind == SPECIAL_POPGROUP) {
		if (!B_has) haltMsg(S_FUNC, "Sample [%s::%s] does not have sample group information!", S_fid, S_iid);
		size_t g = 0;
		while (g < X_io.Xa_popGroup.size() && X_io.Xa_popGroup[g] != t) g++;
		if (g == X_io.Xa_popGroup.size()) X_io.Xa_popGroup.push_back(t);
		logVerbose(1, S_FUNC, "Group [%s] found\n", t.c_str());
		X_s.N_popGroup = (int32_t)g;
	}
}

void _readPheno(cIO& X_io, SampVarLoad& X_ld, uint32_t i, int N_col, bool B_has, const std::string& t) {
	int     p     = X_ld.Na_phenoMark[N_col] - 1;
	double& R_out = X_io.Ra_pheno[p][i];
	if (!B_has || _isMissing(t)) {
		R_out = R_MISSING_VALUE;
		if (OPT.B_filmispheno) _flagSample(X_io, i);
		return;
	}
	double R_v   = 0.0;
	int    N_how = _readToken(t, R_v);
	if (N_how == NUMBER_INVALID)
		haltMsg(S_FUNC, "Phenotype [%s] have invalid value [%s] in [%s] at line [%d]%s", X_ld.Sa_col[N_col].c_str(),
		        t.c_str(), X_ld.pathOf(N_col), X_ld.lineOf(i, N_col), _notNumberHint(t).c_str());
	if (N_how == NUMBER_NONFINITE)
		haltMsg(S_FUNC, "Phenotype [%s] have non-finite value [%s] in [%s] at line [%d]", X_ld.Sa_col[N_col].c_str(),
		        t.c_str(), X_ld.pathOf(N_col), X_ld.lineOf(i, N_col));
	if (squareOverflows(R_v))
		haltMsg(S_FUNC, "Phenotype [%s] value [%s] in [%s] at line [%d] is too large: its square is beyond the range of a number",
		        X_ld.Sa_col[N_col].c_str(), t.c_str(), X_ld.pathOf(N_col), X_ld.lineOf(i, N_col));
	// Whether the phenotype is a case/control status is known only once every
	// value is read: --filcase and --filcontrol act in the finalisation.
	if (R_v != (double)OPT.N_phenoCase && R_v != (double)OPT.N_phenoCtrl) X_io.Ba_contPheno[p] = 1;
	R_out = R_v;
}

void _readCovariate(cIO& X_io, SampVarLoad& X_ld, uint32_t i, int N_col, bool B_has, const std::string& t) {
	int            n     = X_ld.Na_covMark[N_col] - 1;
	CovariateInfo& X_r   = X_ld.Xa_req[n];
	double&        R_out = X_io.Ra_cov[X_r.N_covRow][i];
	if (!B_has || _isMissing(t)) {
		R_out = R_MISSING_VALUE;
		return;
	}
	double R_v   = 0.0;
	int    N_how = _readToken(t, R_v);
	bool   B_num = N_how == NUMBER_OK;
	// A non-finite value is no number to use, nor a level of a column of numbers.
	if (N_how == NUMBER_NONFINITE && X_r.N_type != 2)
		haltMsg(S_FUNC, "Covariate [%s] have non-finite value [%s] in [%s] at line [%d]", X_r.S_name, t.c_str(),
		        X_ld.pathOf(N_col), X_ld.lineOf(i, N_col));
	if (X_r.N_type == 0) {
		// The first value types the column, but a number with a decimal comma
		// would make a column of numbers a factor of as many levels as values.
		if (_decimalComma(t))
			haltMsg(S_FUNC,
			        "Covariate [%s] has the value [%s] for sample [%s::%s] in [%s] at line [%d], %s (a column of "
			        "factor levels that look so is given to --fname)",
			        X_r.S_name, t.c_str(), X_io.Xa_sample[i]->S_FID.c_str(), X_io.Xa_sample[i]->S_IID.c_str(),
			        X_ld.pathOf(N_col), X_ld.lineOf(i, N_col), _commaNumber(t).c_str());
		X_r.N_type         = B_num ? 1 : 2;
		X_ld.Sa_typedBy[n] = t;
		if (!strcasecmp(t.c_str(), "NA"))
			LOGWARN(S_FUNC,
			        "Value [NA] found for covariate [%s] in [%s], it will considered as `FACTOR` but is it true? If NA "
			        "marks a missing value, give --mispheno NA\n",
			        X_r.S_name, X_r.S_file);
		logVerbose(1, S_FUNC, "Covariate [%s] recognized as [%s]\n", X_r.S_name, B_num ? "REAL NUMBER" : "FACTOR");
	}
	if (X_r.N_type == 1) {
		if (X_r.S_baseline)
			haltMsg(S_FUNC, "Covariate [%s] recognized as real number, but --baseline has assigned to determine baseline value", X_r.S_name);
		if (!B_num)
			haltMsg(S_FUNC,
			        "Covariate [%s] recognized as real number, but factor-like [%s] found for sample [%s::%s] in [%s] at "
			        "line [%d]%s",
			        X_r.S_name, t.c_str(), X_io.Xa_sample[i]->S_FID.c_str(), X_io.Xa_sample[i]->S_IID.c_str(),
			        X_ld.pathOf(N_col), X_ld.lineOf(i, N_col), _notNumberHint(t).c_str());
		R_out = R_v;
	} else if (X_r.N_type == 2) {
		auto& Xm_lv = X_ld.Xa_level[n];
		auto  it    = Xm_lv.find(t);
		if (it == Xm_lv.end()) {
			it = Xm_lv.emplace(t, (int)Xm_lv.size()).first;
			X_r.N_level++;
		}
		R_out = (double)it->second;
	} else {
		haltMsg(S_FUNC, "SYSERR: Covariate [%s] have invalid status %d", X_r.S_name, X_r.N_type);
	}
}

// Numeric value of a derived term's column; false when missing.
bool _derivedOperand(cIO& X_io, SampVarLoad& X_ld, const CovariateInfo& X_term, uint32_t i, int N_col, double& R_v) {
	int N_feed = X_ld.Na_covMark[N_col];
	if (N_feed && X_ld.Xa_req[N_feed - 1].N_type == 2)
		haltMsg(S_FUNC, "Covariate [%s] is factor, so [%s] cannot be applied", X_ld.Xa_req[N_feed - 1].S_name, X_term.S_name);
	if (!X_ld.Ba_hasValue[i][N_col]) return false;
	const std::string& t = X_ld.Sa_value[i][N_col];
	if (_isMissing(t)) return false;
	// Text in the column cannot enter a power, product or negation.
	int N_how = _readToken(t, R_v);
	if (N_how == NUMBER_INVALID)
		haltMsg(S_FUNC, "Covariate [%s] cannot be applied: column [%s] holds text [%s] for sample [%s::%s] in [%s] at line [%d]",
		        X_term.S_name, X_ld.Sa_col[N_col].c_str(), t.c_str(), X_io.Xa_sample[i]->S_FID.c_str(),
		        X_io.Xa_sample[i]->S_IID.c_str(), X_ld.pathOf(N_col), X_ld.lineOf(i, N_col));
	if (N_how == NUMBER_NONFINITE)
		haltMsg(S_FUNC, "Covariate [%s] cannot be applied: column [%s] holds non-finite value [%s] in [%s] at line [%d]",
		        X_term.S_name, X_ld.Sa_col[N_col].c_str(), t.c_str(), X_ld.pathOf(N_col), X_ld.lineOf(i, N_col));
	return true;
}

void _computeDerived(cIO& X_io, SampVarLoad& X_ld, uint32_t i) {
	for (auto& X_r : X_ld.Xa_req) {
		if (_isPlain(X_r)) continue;
		double  R_a = 0.0, R_b = 0.0;
		double& R_out = X_io.Ra_cov[X_r.N_covRow][i];
		bool    B_ok  = _derivedOperand(X_io, X_ld, X_r, i, X_r.N_colIdx, R_a);
		if (X_r.N_partner >= 0) B_ok = _derivedOperand(X_io, X_ld, X_r, i, X_r.N_partner, R_b) && B_ok;
		if (!B_ok) {
			R_out = R_MISSING_VALUE;
			continue;
		}
		R_out = X_r.N_partner >= 0 ? R_a * R_b : X_r.N_partner == -2 ? 1.0 - R_a : pow(R_a, X_r.R_power);
		// A power of a negative value, or one too large, has no finite value to
		// use (and not-a-number is no missing value here).
		if (!std::isfinite(R_out))
			haltMsg(S_FUNC, "Covariate [%s] has no finite value for sample [%s::%s]", X_r.S_name,
			        X_io.Xa_sample[i]->S_FID.c_str(), X_io.Xa_sample[i]->S_IID.c_str());
	}
}

// The name a column's values go under: its phenotype's or its covariate's.
std::string _valueName(const SampVarLoad& X_ld, size_t N_col) {
	if (X_ld.Na_phenoMark[N_col]) return X_ld.Sa_phenoName[X_ld.Na_phenoMark[N_col] - 1];
	return X_ld.Xa_req[X_ld.Na_covMark[N_col] - 1].S_name;
}

// Under a missing code other than -9 (--mispheno NA), a -9 of a phenotype or
// covariate column is a value like any other: a file merged from one that
// writes NA and one that writes -9 then holds ages of -9 and statuses of -9
// without a word.  Each column that holds them gets a WARNING with their
// count; each file that holds such columns is written anew with the -9s of
// those columns alone written as the missing code, for the run that takes
// them as missing.
void _warnMinusNineValues(const cIO& X_io, const SampVarLoad& X_ld) {
	if (isMissingCode("-9", true)) return;
	// The columns that hold -9 values, and their counts, file by file.
	std::vector<std::vector<std::pair<size_t, uint32_t>>> Xa_held(X_ld.Sa_path.size());
	for (size_t c = 0; c < X_ld.Sa_col.size(); c++) {
		if (X_ld.specialOf((int)c) >= 0 || (!X_ld.Na_phenoMark[c] && !X_ld.Na_covMark[c])) continue;
		uint32_t N_minus9 = 0;
		for (uint32_t i = 0; i < X_io.N_sample; i++) {
			double R_v = 0.0;
			if (X_ld.Ba_hasValue[i][c] && _readToken(X_ld.Sa_value[i][c], R_v) == NUMBER_OK && R_v == -9.0) N_minus9++;
		}
		if (N_minus9) Xa_held[X_ld.fileOf((int)c)].emplace_back(c, N_minus9);
	}
	const char* S_code = OPT.S_mispheno;
	for (size_t f = 0; f < Xa_held.size(); f++) {
		if (Xa_held[f].empty()) continue;
		// The fields of the columns, FID and IID first.
		std::vector<int> Na_file = X_ld.columnsOf(f);
		std::set<size_t> Na_field;
		for (const auto& X : Xa_held[f])
			Na_field.insert(2 + (std::find(Na_file.begin(), Na_file.end(), (int)X.first) - Na_file.begin()));
		std::vector<std::string> Sa_copy(X_ld.Sa_path.size());
		const std::string        S_unoffered = _unoffered(_copyName(X_ld, f, "recoded"));
		if (S_unoffered.empty())
			Sa_copy[f] = _sampvarCopy(X_ld, f, "recoded", [&](TableLine& Sa) {
				for (size_t k : Na_field) {
					double R_v = 0.0;
					if (k < Sa.size() && _readToken(Sa[k], R_v) == NUMBER_OK && R_v == -9.0) Sa[k] = S_code;
				}
			});
		const std::string S_copy =
		    S_unoffered.empty()
		        ? strFormat("[%s] holds the file with the -9s of its phenotype and covariate columns that hold them "
		                    "written as %s, every other field as it is (give --sampvar %s)",
		                    Sa_copy[f].c_str(), S_code, _sampvarWith(X_ld, Sa_copy).c_str())
		        : strFormat("write them as %s in the file; no copy is written so: %s", S_code, S_unoffered.c_str());
		for (const auto& X : Xa_held[f])
			LOGWARN(S_FUNC,
			        "[%u] values of %s [%s] in [%s] are exactly -9 and are taken as values: the missing code of the "
			        "sample-variable file is [%s] (--mispheno), so -9 is no missing value there. If -9 marks a "
			        "missing value, %s\n",
			        X.second, X_ld.Na_phenoMark[X.first] ? "phenotype" : "covariate", _valueName(X_ld, X.first).c_str(),
			        X_ld.Sa_path[f].c_str(), S_code, S_copy.c_str());
	}
}

void _readSample(cIO& X_io, SampVarLoad& X_ld, uint32_t i) {
	SampleRecord& X_s = *X_io.Xa_sample[i];
	for (size_t c = 0; c < X_ld.Sa_col.size(); c++) {
		bool               B_has  = X_ld.Ba_hasValue[i][c];
		const std::string& t      = X_ld.Sa_value[i][c];
		int                N_kind = X_ld.specialOf((int)c);
		if (N_kind >= 0)
			_readSpecial(X_io, X_s, N_kind, B_has, t);
		else if (X_ld.Na_phenoMark[c])
			_readPheno(X_io, X_ld, i, (int)c, B_has, t);
		else if (X_ld.Na_covMark[c])
			_readCovariate(X_io, X_ld, i, (int)c, B_has, t);
	}
	_computeDerived(X_io, X_ld, i);
}

// --- Typing, factor expansion, export and GxE -----------------------------------------------
std::string _baselineOf(const CovariateInfo& X_r, const std::map<std::string, int>& Xm_lv) {
	if (X_r.S_baseline) return X_r.S_baseline;
	return Xm_lv.empty() ? std::string() : Xm_lv.begin()->first;
}

// A factor of more than half as many levels as samples with a value: on
// average fewer than two samples share a level, and the indicator of a level
// fits its samples' values by itself, the factor all but the whole trait.  A
// column of numbers whose first value is no number is read so, and so is a
// column of IDs.
void _warnSaturatingFactor(const cIO& X_io, const SampVarLoad& X_ld, size_t n) {
	const CovariateInfo& X_r    = X_ld.Xa_req[n];
	uint32_t             N_have = 0;
	for (uint32_t i = 0; i < X_io.N_sample; i++) N_have += !isMissingValue(X_io.Ra_cov[X_r.N_covRow][i]);
	if (X_r.N_level < 2 || 2 * (uint64_t)X_r.N_level <= N_have) return;
	const std::string& S_first = X_ld.Sa_typedBy[n];
	std::string        S_why   = S_first.empty()
	                                 ? "given to --fname"
	                                 : "read as levels because its first value [" + S_first + "] is no number";
	LOGWARN(S_FUNC,
	        "Covariate [%s] is a factor (%s) of [%u] levels over the [%u] samples that have a value, fewer than two "
	        "samples a level: each level but its baseline becomes a covariate of its own, which fits its samples' "
	        "values by itself. If the column holds numbers, write every value as a number; a column of IDs is no "
	        "covariate\n",
	        X_r.S_name, S_why.c_str(), X_r.N_level, N_have);
}

void _typeCovariates(cIO& X_io, SampVarLoad& X_ld) {
	for (size_t n = 0; n < X_ld.Xa_req.size(); n++) {
		CovariateInfo& X_r = X_ld.Xa_req[n];
		// A column named SEX comes before the dataset's sex; the other
		// letter case of the request names the dataset's.
		if (X_r.N_colIdx >= 0 && !strcasecmp(X_r.S_name, "SEX"))
			LOGNOTE(S_FUNC,
			        "Covariate [%s] is the column [%s] of [%s], not the dataset's sex (--cname %s, in another letter "
			        "case than the column's, takes the dataset's sex)\n",
			        X_r.S_name, X_r.S_name, X_r.S_file ? X_r.S_file : "", strcmp(X_r.S_name, "sex") ? "sex" : "SEX");
		if (X_r.N_type == 1) {
			logPrint(1, S_FUNC, "Covariate [%s] have type [REAL NUMBER]\n", X_r.S_name);
		} else if (X_r.N_type == 2) {
			logPrint(1, S_FUNC, "Covariate [%s] have type [FACTOR] with %d levels (Baseline %s)\n", X_r.S_name, X_r.N_level,
			         _baselineOf(X_r, X_ld.Xa_level[n]).c_str());
			_warnSaturatingFactor(X_io, X_ld, n);
		} else if (X_r.N_colIdx < 0 && !strcasecmp(X_r.S_name, "SEX")) {
			LOGNOTE(S_FUNC, "Covariate [SEX] is the dataset's sex: 0 for a male, 1 for a female and missing for an "
			                "unknown sex\n");
			X_r.N_type = 1;
			for (uint32_t i = 0; i < X_io.N_sample; i++) {
				int N_sex                     = X_io.Xa_sample[i]->N_sex;
				X_io.Ra_cov[X_r.N_covRow][i] = N_sex == 1 ? 0.0 : N_sex == 2 ? 1.0 : R_MISSING_VALUE;
			}
		} else if (X_r.N_colIdx >= 0) {
			// Every value missing: nothing tells a number from a level.
			haltMsg(S_FUNC, "Covariate [%s] has no value other than missing in [%s], its type cannot be determined",
			        X_r.S_name, X_r.S_file ? X_r.S_file : "");
		} else {
			haltMsg(S_FUNC, "SYSERR: Covariate type [%d] for [%s] should be fixed at this point, retrieved data [%d] samples",
			        X_r.N_type, X_r.S_name, (int)X_io.N_sample);
		}
	}
	X_io.N_sampVarSample = X_io.N_sample;
}

double* _indicatorRow(uint32_t N_sample) {
	double* Ra_row = _sseEmptyVec(N_sample);
	if (!Ra_row) halt(S_FUNC, FAIL_MEMALLOC, (long long)(N_sample * sizeof(double)), __FILE__, __LINE__);
	return Ra_row;
}

// The covariate of every column as the analyses take them (a factor as one
// column per level but its baseline): column k is beta_k of the null model.
void _logCovariateColumns(const cIO& X_io) {
	for (const CovariateInfo& X_c : X_io.Xa_covInfo)
		logPrint(1, S_FUNC, "Covariate [%s] stored in [%d]th column\n", X_c.S_name, X_c.N_covRow + 1);
}

void _formCovariates(cIO& X_io, SampVarLoad& X_ld) {
	bool B_factor = false;
	for (auto& X_r : X_ld.Xa_req) B_factor |= X_r.N_type == 2;
	if (!B_factor) {
		for (int B_derived = 0; B_derived < 2; B_derived++)
			for (auto& X_r : X_ld.Xa_req)
				if (_isPlain(X_r) == !B_derived) X_io.Xa_covInfo.push_back(_copyRequest(X_r, nullptr, X_r.N_covRow));
		return;
	}
	std::vector<double*> Ra_rows;
	for (size_t n = 0; n < X_ld.Xa_req.size(); n++) {
		CovariateInfo& X_r = X_ld.Xa_req[n];
		if (X_r.N_type != 2) {
			X_io.Xa_covInfo.push_back(_copyRequest(X_r, nullptr, (int32_t)Ra_rows.size()));
			Ra_rows.push_back(X_io.Ra_cov[X_r.N_covRow]);
			X_io.Ra_cov[X_r.N_covRow] = nullptr;
			continue;
		}
		const auto& Xm_lv = X_ld.Xa_level[n];
		if (X_r.S_baseline && !Xm_lv.count(X_r.S_baseline))
			haltMsg(S_FUNC, "--baseline value [%s] for covariate column [%s] not found in the possible values of covariates",
			        X_r.S_baseline, X_r.S_name);
		std::string   S_base = _baselineOf(X_r, Xm_lv);
		const double* Ra_src = X_io.Ra_cov[X_r.N_covRow];
		for (auto& X_lv : Xm_lv) {
			if (X_lv.first == S_base) continue;
			double* Ra_row = _indicatorRow(X_io.N_sample);
			for (uint32_t i = 0; i < X_io.N_sample; i++)
				Ra_row[i] = isMissingValue(Ra_src[i]) ? R_MISSING_VALUE : Ra_src[i] == (double)X_lv.second ? 1.0 : 0.0;
			std::string S_name = std::string(X_r.S_name) + "=" + X_lv.first;
			X_io.Xa_covInfo.push_back(_copyRequest(X_r, S_name.c_str(), (int32_t)Ra_rows.size()));
			Ra_rows.push_back(Ra_row);
		}
	}
	deallocMatrix(X_io.Ra_cov, X_io.N_cov, true);
	X_io.N_cov  = (uint32_t)Ra_rows.size();
	X_io.Ra_cov = new double*[X_io.N_cov ? X_io.N_cov : 1];
	for (uint32_t k = 0; k < X_io.N_cov; k++) X_io.Ra_cov[k] = Ra_rows[k];
}

void _exportFinalCov(cIO& X_io) {
	if (!OPT.B_verbose || !X_io.N_cov) return;
	NameList Sa_name = X_io.getCovNames();
	double** Ra_t = _sseMatrix(X_io.N_sample, X_io.N_cov);
	for (uint32_t c = 0; c < X_io.N_cov; c++)
		for (uint32_t i = 0; i < X_io.N_sample; i++) Ra_t[i][c] = X_io.Ra_cov[c][i];
	exportMatrix("final.cov", Ra_t, X_io.N_sample, X_io.N_cov, &Sa_name, nullptr, &R_MISSING_VALUE);
	deallocMatrix(Ra_t, X_io.N_sample, true);
	logPrint(1, S_FUNC, "Final covariates matrix exported\n");
}

int _finalCovByName(cIO& X_io, const std::string& S_name) {
	for (uint32_t c = 0; c < X_io.N_cov; c++)
		if (!strcasecmp(S_name.c_str(), X_io.Xa_covInfo[c].S_name)) return (int)c;
	return -1;
}

void _gxeCovariates(cIO& X_io) {
	if (!_assigned("gxecovs")) return;
	for (auto& S_e : _split(OPT.S_gxecovs)) {
		int N_c = _finalCovByName(X_io, S_e);
		if (N_c >= 0) {
			X_io.Na_gxeCovIdx.push_back((uint32_t)N_c);
			continue;
		}
		size_t N_dash = S_e.find('-');
		int    N_a = -1, N_b = -1;
		if (N_dash != std::string::npos) {
			N_a = _finalCovByName(X_io, S_e.substr(0, N_dash));
			N_b = _finalCovByName(X_io, S_e.substr(N_dash + 1));
		}
		// A range whose ends name no covariate is refused like an unknown name.
		if (N_a < 0 || N_b < 0) haltMsg(S_FUNC, "Column name [%s] in --gxecovs does not exists in the column names from --cname", S_e.c_str());
		for (int c = N_a;; c += N_a <= N_b ? 1 : -1) {
			X_io.Na_gxeCovIdx.push_back((uint32_t)c);
			if (c == N_b) break;
		}
	}
	X_io.N_gxeCov = (uint32_t)X_io.Na_gxeCovIdx.size();
	delete[] X_io.Ra_gxeCov;
	X_io.Ra_gxeCov = new double*[X_io.N_gxeCov ? X_io.N_gxeCov : 1];
	for (uint32_t k = 0; k < X_io.N_gxeCov; k++) X_io.Ra_gxeCov[k] = X_io.Ra_cov[X_io.Na_gxeCovIdx[k]];
}

} // namespace

// --- The whole load -------------------------------------------------------------------------------
void cIO::_loadSampVar() {
	SampVarLoad                X_ld;
	std::vector<PhenotypeInfo> Xa_phenoReq;
	std::vector<CovariateInfo> Xa_covIn;
	X_ld.Sa_path      = _split(OPT.S_sampvar);
	cStrFile** Xa_str = _loadSampVar_check(Xa_phenoReq, Xa_covIn, X_ld.Xm_code, X_ld.Sa_col, X_ld.Na_special, &X_ld.N_codeStep);
	X_ld.Xa_file.assign(Xa_str, Xa_str + X_ld.Sa_path.size());
	delete[] Xa_str;
	for (auto& S_c : X_ld.Sa_col) X_ld.Na_colCode.push_back(X_ld.Xm_code[S_c]);
	logPrint(1, S_FUNC, "[%d] columns were found from sample variable file(s)\n", (int)X_ld.Sa_col.size());

	X_ld.Na_phenoMark.assign(X_ld.Sa_col.size(), 0);
	X_ld.Na_covMark.assign(X_ld.Sa_col.size(), 0);
	_selectPhenotypes(X_ld, Xa_phenoReq);
	_resolveCovariates(X_ld, Xa_covIn);
	for (auto& X_in : Xa_covIn) { // requests that were not moved
		delete[] X_in.S_name;
		delete[] X_in.S_baseline;
	}
	uint32_t N_p = (uint32_t)X_ld.Sa_phenoName.size();
	logPrint(1, S_FUNC, "%d phenotype(s) and %d covariate(s) selected\n", (int)N_p, (int)X_ld.Xa_req.size());
	if (!N_p) logPrint(1, S_FUNC, "No phenotypes were selected, original phenotype will be used\n");

	_matchSamples(*this, X_ld);
	if (N_p) {
		deallocMatrix(Ra_pheno, N_pheno, true);
		delete[] Ba_contPheno;
		Ra_pheno     = _sseMatrix(N_p, N_sample);
		Ba_contPheno = new uint8_t[N_p]();
		N_pheno      = N_p;
	}
	deallocMatrix(Ra_cov, N_cov, true);
	N_cov  = (uint32_t)X_ld.Xa_req.size();
	Ra_cov = N_cov ? _sseMatrix(N_cov, N_sample) : nullptr;
	for (uint32_t k = 0; k < N_cov; k++)
		for (uint32_t i = 0; i < N_sample; i++) Ra_cov[k][i] = R_MISSING_VALUE;
	logVerbose(1, S_FUNC, "Covariate buffer size [%d * %d]\n", (int)N_cov, (int)N_sample);

	_readValues(*this, X_ld);
	_applySampleFilter(*this, X_ld);
	_checkNegations(*this, X_ld);
	for (uint32_t i = 0; i < N_sample; i++) _readSample(*this, X_ld, i);
	_warnMinusNineValues(*this, X_ld);
	X_ld.Sa_value.clear();
	X_ld.Ba_hasValue.clear();

	if (N_p) {
		for (auto& S_n : X_ld.Sa_phenoName) {
			PhenotypeInfo X_info;
			X_info.S_name = S_n;
			Xa_phenoInfo.push_back(X_info);
		}
		logPrint(1, S_FUNC, "%d*%d alternative phenotypes were retrieved\n", (int)N_sample, (int)N_p);
		for (size_t c = 0; c < X_ld.Sa_col.size(); c++)
			if (X_ld.Na_phenoMark[c])
				logPrint(1, S_FUNC, "Phenotype [%s] have type `REAL NUMBER`\n", X_ld.Sa_phenoName[X_ld.Na_phenoMark[c] - 1].c_str());
	}
	_typeCovariates(*this, X_ld);
	_formCovariates(*this, X_ld);
	_logCovariateColumns(*this);
	_exportFinalCov(*this);
	_gxeCovariates(*this);
}

// --- Twin groups ------------------------------------------------------------------------------------
namespace {

std::string _sampleName(const SampleRecord& X_s) { return X_s.S_FID + "::" + X_s.S_IID; }

std::string _parentName(const SampleRecord* Xp) { return Xp ? Xp->S_IID : "0"; }

const char* _sexName(int8_t N_sex) { return N_sex == 1 ? "male" : N_sex == 2 ? "female" : "unknown"; }

// What an MZ group must be: samples of one family, of the same parents and
// of one sex (a sample of unknown sex passes).  A column whose numbers are
// all 1 or 2, with a group of more than two spread over families, reads as
// zygosity codes.
void _checkTwinGroup(int32_t N_group, const std::vector<SampleRecord*>& Xa_group, bool B_zygosityLike) {
	const char*         S_F     = "_buildTwin";
	const std::string   S_col   = _twinColumnName();
	const SampleRecord& X_first = *Xa_group[0];
	for (const SampleRecord* Xp : Xa_group) {
		if (Xp->S_FID != X_first.S_FID) {
			std::set<std::string> Xs_fid;
			for (const SampleRecord* Xq : Xa_group) Xs_fid.insert(Xq->S_FID);
			const uint32_t N_fam = (uint32_t)Xs_fid.size();
			if (B_zygosityLike && Xa_group.size() > 2)
				haltMsg(S_F,
				        "The twin column [%s] holds only 0, 1 and 2, and group [%d] has [%zu] samples in [%u] families: it "
				        "looks like zygosity codes.  The twin column numbers the MZ twin groups: both members of an MZ "
				        "pair carry a number of their own (1 for the first pair, 2 for the next, ...), every other "
				        "sample (a DZ twin too) 0",
				        S_col.c_str(), (int)N_group, Xa_group.size(), N_fam);
			haltMsg(S_F,
			        "Twin group [%d] of the twin column [%s] holds samples of [%u] families ([%s] and [%s]): an MZ group "
			        "lies within one family, and each group has a number of its own",
			        (int)N_group, S_col.c_str(), N_fam, _sampleName(X_first).c_str(), _sampleName(*Xp).c_str());
		}
	}
	for (const SampleRecord* Xp : Xa_group) {
		if (Xp->Xp_father != X_first.Xp_father || Xp->Xp_mother != X_first.Xp_mother)
			haltMsg(S_F,
			        "Twin group [%d] of the twin column [%s]: [%s] (father [%s], mother [%s]) and [%s] (father [%s], "
			        "mother [%s]) have different parents, and MZ twins share both",
			        (int)N_group, S_col.c_str(), _sampleName(X_first).c_str(), _parentName(X_first.Xp_father).c_str(),
			        _parentName(X_first.Xp_mother).c_str(), _sampleName(*Xp).c_str(), _parentName(Xp->Xp_father).c_str(),
			        _parentName(Xp->Xp_mother).c_str());
	}
	for (const SampleRecord* Xp : Xa_group) {
		for (const SampleRecord* Xq : Xa_group)
			if (Xp->N_sex == 1 && Xq->N_sex == 2)
				haltMsg(S_F,
				        "Twin group [%d] of the twin column [%s]: [%s] is %s and [%s] %s, so they are no MZ twins (give a "
				        "DZ pair 0)",
				        (int)N_group, S_col.c_str(), _sampleName(*Xp).c_str(), _sexName(Xp->N_sex),
				        _sampleName(*Xq).c_str(), _sexName(Xq->N_sex));
	}
}

} // namespace

void cIO::_buildTwin() {
	// Groups by number, each in the order of the registry (IID).
	std::map<int32_t, std::vector<SampleRecord*>> Xm_group;
	bool                                          B_zygosityLike = true;
	for (auto& X_it : Xm_sample) {
		SampleRecord& X_s = X_it.second;
		if (X_s.N_twinIdx <= 0) continue;
		Xm_group[X_s.N_twinIdx].push_back(&X_s);
		if (X_s.N_twinIdx > 2) B_zygosityLike = false;
	}
	for (auto& X_g : Xm_group) {
		_checkTwinGroup(X_g.first, X_g.second, B_zygosityLike);
		for (SampleRecord* X_a : X_g.second)
			for (SampleRecord* X_b : X_g.second)
				if (X_a != X_b) X_a->Xa_coTwin.push_back(X_b);
	}
}

namespace {

bool _inDataset(const SampleRecord* Xp) { return !Xp->B_removed && Xp->N_idx >= 0; }

// One NOTE, whichever way the other members of MZ groups left the samples of
// S_where: the groups (the first ten, each as "number (FID::IID)") that keep
// one sample there.
void _noteLoneTwins(const char* S_func, const std::vector<const SampleRecord*>& Xa_lone, const std::string& S_where,
                    const char* S_why) {
	if (Xa_lone.empty()) return;
	const size_t N_named = 10;
	std::string  S_lone;
	for (size_t k = 0; k < Xa_lone.size() && k < N_named; k++)
		S_lone += (k ? ", " : "") + std::to_string(Xa_lone[k]->N_twinIdx) + " (" + _sampleName(*Xa_lone[k]) + ")";
	LOGNOTE(S_func, "[%zu] MZ twin group(s) of the twin column [%s] have one sample %s, and are no twin groups there "
	                "(%s): %s%s\n",
	        Xa_lone.size(), _twinColumnName().c_str(), S_where.c_str(), S_why, S_lone.c_str(),
	        Xa_lone.size() > N_named ? ", ..." : "");
}

} // namespace

// A group with one sample in the dataset is no MZ twin group of it: its
// other members left the dataset (a selection list, a filter, --sampresize),
// are named by the sample-variable file but not in the dataset, or were
// never declared (the twin column gives no other sample the number).  One
// NOTE for each cause there is.  The links stay: the pedigree kinship takes
// the co-twins left out as one individual with it, for the relatedness of
// their relatives.
void cIO::_settleTwinGroups() {
	std::set<int32_t>                Xs_group;
	std::vector<const SampleRecord*> Xa_left, Xa_absent, Xa_alone;
	std::vector<SampleRecord*>       Xa_lone;
	for (SampleRecord* Xp : Xa_sample) {
		if (Xp->N_twinIdx <= 0) continue;
		if (std::any_of(Xp->Xa_coTwin.begin(), Xp->Xa_coTwin.end(), _inDataset)) {
			Xs_group.insert(Xp->N_twinIdx);
			continue;
		}
		Xa_lone.push_back(Xp);
		if (!Xp->Xa_coTwin.empty() || Xs_twinErased.count(Xp->N_twinIdx))
			Xa_left.push_back(Xp);
		else if (Xs_twinAbsent.count(Xp->N_twinIdx))
			Xa_absent.push_back(Xp);
		else
			Xa_alone.push_back(Xp);
	}
	const char* S_func = "_settleTwinGroups";
	_noteLoneTwins(S_func, Xa_left, "in the dataset",
	               "their other members are left out of it by a selection list, a filter or --sampresize");
	_noteLoneTwins(S_func, Xa_absent, "in the dataset",
	               "their other members are named by the sample-variable file but are not in the dataset");
	_noteLoneTwins(S_func, Xa_alone, "in the dataset",
	               "each is declared with one member: the twin column gives its number to no other sample; a sample "
	               "that is no MZ twin takes 0, and an MZ co-twin the number of its group");
	for (SampleRecord* Xp : Xa_lone) Xp->N_twinIdx = 0;
	N_twin = (uint32_t)Xs_group.size();
}

void cIO::noteLoneTwins(const char* S_func, const std::vector<uint32_t>& Na_kept, const std::string& S_where,
                        const char* S_why) const {
	if (!N_twin) return;
	std::vector<uint8_t> Ba_kept(N_sample, 0);
	for (uint32_t i : Na_kept)
		if (i < N_sample) Ba_kept[i] = 1;
	auto B_kept = [&](const SampleRecord* Xp) { return _inDataset(Xp) && Ba_kept[(uint32_t)Xp->N_idx]; };
	std::vector<const SampleRecord*> Xa_lone;
	for (uint32_t i : Na_kept) {
		const SampleRecord* Xp = i < N_sample ? Xa_sample[i] : nullptr;
		if (!Xp || Xp->N_twinIdx <= 0) continue;
		// Its group has members in the dataset (the dataset settled the others).
		if (!std::any_of(Xp->Xa_coTwin.begin(), Xp->Xa_coTwin.end(), B_kept)) Xa_lone.push_back(Xp);
	}
	_noteLoneTwins(S_func, Xa_lone, S_where, S_why);
}

std::vector<std::string> cIO::getCovNames() const {
	if (Xa_covInfo.size() < N_cov)
		haltMsg("getCovNames", "SYSERR : [%u] covariates but [%zu] covariate names", N_cov, Xa_covInfo.size());
	std::vector<std::string> Sa_name;
	for (uint32_t c = 0; c < N_cov; c++) {
		if (Xa_covInfo[c].N_type == 0) halt("getCovNames", SYST_INVL_COVTYPE, Xa_covInfo[c].S_name);
		Sa_name.emplace_back(Xa_covInfo[c].S_name ? Xa_covInfo[c].S_name : "");
	}
	return Sa_name;
}
