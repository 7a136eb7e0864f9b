// The option object: table, value conversion and configuration sources.
#include "frame/option.h"
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include "frame/common.h"
#include "frame/run_record.h"
#include "frame/stream.h"
#include "frame/text.h"

namespace {

const char* const S_UNIT = "option";
// Longest piece of a token file, its end included.
const size_t N_RUNAS_PIECE = 4096;

#define TS_TYPE_BOOL          OPT_BOOL
#define TS_TYPE_BOOL_NOMEMBER OPT_BOOL
#define TS_TYPE_INT           OPT_INT
#define TS_TYPE_RANGE         OPT_RANGE
#define TS_TYPE_STR           OPT_STR
#define TS_TYPE_REAL          OPT_REAL
#define TS_TYPE_REAL_NOMEMBER OPT_REAL
#define TS_TYPE_EXPR          OPT_EXPR

// Row index of every option, named after its member.
enum eOptionIndex : int {
#define TS_OPTION(type, m, forced, lname, alias, sname, dflt, range, desc) OI_##m,
#include "frame/option_table.h"
#undef TS_OPTION
	OI_COUNT
};
static_assert(OI_COUNT == N_OPTIONS, "option table must hold N_OPTIONS rows");

// The table as it stands at program load: nothing assigned, every value zero.
const OptionRecord Xa_initialTable[N_OPTIONS] = {
#define TS_OPTION(type, m, forced, lname, alias, sname, dflt, range, desc) \
	{forced != 0, false, lname, alias, sname, dflt, TS_TYPE_##type, range, OptionValue{}},
#include "frame/option_table.h"
#undef TS_OPTION
};

const char* const Sa_description[N_OPTIONS] = {
#define TS_OPTION(type, m, forced, lname, alias, sname, dflt, range, desc) desc,
#include "frame/option_table.h"
#undef TS_OPTION
};

char* _dupText(const char* S_func, const char* S_src) {
	size_t N_len = strlen(S_src) + 1;
	errno        = 0;
	char* S_ret  = (char*)malloc(N_len);
	if (!S_ret) halt(S_func, FAIL_MEMALLOC_W_SYSMSG, (long long)N_len, S_UNIT, __LINE__, strerror(errno ? errno : ENOMEM));
	memcpy(S_ret, S_src, N_len);
	return S_ret;
}

// Wording of a range code in the range messages.
const char* _rangeText(int N_code) {
	switch (N_code) {
	case 0: return "(0, inf)";
	case 1: return "[0, inf)";
	case 2: return "(0, 1]";
	case 3: return "[0, 1]";
	case 6: return "[-1, 1]";
	default: return "";
	}
}

} // namespace

// ---------------------------------------------------------------------------
// The single object

cOption& cOption::getInstance() {
	static cOption X_opt{cSingletonTag{}};
	return X_opt;
}

// Builds the single object during static initialisation, so that it exists
// from program load and its destructor runs at exit.
static cOption& X_optionAtLoad = cOption::getInstance();

cOption::cOption(cSingletonTag) { _loadTable(); }

cOption::cOption() {
	(void)getInstance();
	halt("cOption", SYST_INVL_OPTCLASSINIT);
}

// The form that would also read the command line; it halts before doing so.
cOption::cOption(int N_argc, char* Sa_argv[]) {
	(void)N_argc, (void)Sa_argv;
	(void)getInstance();
	halt("cOption", SYST_INVL_OPTCLASSINIT);
}

cOption::~cOption() {
	clearValues();
	_freeValueTexts();
}

void cOption::_loadTable() {
	for (int i = 0; i < N_OPTIONS; i++) Xa_option[i] = Xa_initialTable[i];
	N_count = N_OPTIONS;
}

const char* cOption::getDescription(int N_idx) { return Sa_description[N_idx]; }

void cOption::_freeValueTexts() {
	for (int i = 0; i < N_OPTIONS; i++) {
		OptionValue& X_val = Xa_option[i].X_value;
		if (Xa_option[i].N_type != OPT_STR && Xa_option[i].N_type != OPT_EXPR) continue;
		free(X_val.S_val);
		X_val.S_val = nullptr;
	}
	for (char* S_old : Sa_retired) free(S_old);
	Sa_retired.clear();
}

void cOption::clearValues() {
	for (int i = 0; i < N_OPTIONS; i++) {
		if (Xa_option[i].N_type != OPT_STR) continue;
		free(Xa_option[i].X_value.S_val);
		Xa_option[i].X_value.S_val = nullptr;
	}
	for (char* S_old : Sa_retired) free(S_old);
	Sa_retired.clear();
	// The members shared those texts; leave none dangling.
#define TS_CLEAR_BOOL(m)
#define TS_CLEAR_BOOL_NOMEMBER(m)
#define TS_CLEAR_INT(m)
#define TS_CLEAR_RANGE(m)
#define TS_CLEAR_STR(m) S_##m = nullptr;
#define TS_CLEAR_REAL(m)
#define TS_CLEAR_REAL_NOMEMBER(m)
#define TS_CLEAR_EXPR(m)
#define TS_OPTION(type, m, forced, lname, alias, sname, dflt, range, desc) TS_CLEAR_##type(m)
#include "frame/option_table.h"
#undef TS_OPTION
}

void cOption::_copyMembers() {
#define TS_COPY_BOOL(m)  B_##m = Xa_option[OI_##m].X_value.N_val;
#define TS_COPY_INT(m)   N_##m = Xa_option[OI_##m].X_value.N_val;
#define TS_COPY_RANGE(m) X_##m = Xa_option[OI_##m].X_value.X_range;
#define TS_COPY_STR(m)   S_##m = Xa_option[OI_##m].X_value.S_val;
#define TS_COPY_REAL(m)  R_##m = Xa_option[OI_##m].X_value.R_val;
#define TS_COPY_EXPR(m)  X_##m = Xa_option[OI_##m].X_value.X_expr;
#define TS_COPY_BOOL_NOMEMBER(m)
#define TS_COPY_REAL_NOMEMBER(m)
#define TS_OPTION(type, m, forced, lname, alias, sname, dflt, range, desc) TS_COPY_##type(m)
#include "frame/option_table.h"
#undef TS_OPTION
}

void cOption::resetForTesting() {
	// The run itself keeps its expression trees until exit; a reset must not leak them.
	for (int i = 0; i < N_OPTIONS; i++)
		if (Xa_option[i].N_type == OPT_EXPR) clearOperation(Xa_option[i].X_value.X_expr);
	_freeValueTexts();
	_loadTable();
#define TS_ZERO_BOOL(m)  B_##m = 0;
#define TS_ZERO_INT(m)   N_##m = 0;
#define TS_ZERO_RANGE(m) X_##m = RangeValue{};
#define TS_ZERO_STR(m)   S_##m = nullptr;
#define TS_ZERO_REAL(m)  R_##m = 0.0;
#define TS_ZERO_EXPR(m)  X_##m = LogicOperation{};
#define TS_ZERO_BOOL_NOMEMBER(m)
#define TS_ZERO_REAL_NOMEMBER(m)
#define TS_OPTION(type, m, forced, lname, alias, sname, dflt, range, desc) TS_ZERO_##type(m)
#include "frame/option_table.h"
#undef TS_OPTION
	N_phenoCase = 2, N_phenoCtrl = 1;
	N_sexMale = '1', N_sexFemale = '2';
	N_maxChr = 0, N_maxAutoChr = 0;
	S_extraChr = "";
	S_confDirForTesting.clear();
}

void cOption::setConfDirForTesting(const char* S_dir) { S_confDirForTesting = S_dir ? S_dir : ""; }

// ---------------------------------------------------------------------------
// Name-based operations

namespace {

std::string _lowerCase(const char* S_text) {
	std::string S_out(S_text);
	for (char& C : S_out) C = (char)tolower((unsigned char)C);
	return S_out;
}

} // namespace

// Readers ask isAssigned once per sample or genotype line, so the names are
// looked up in a map rather than compared one by one.
int cOption::findOption(const char* S_name, bool B_quiet) {
	static const std::map<std::string, int> Xm_index = [] {
		std::map<std::string, int> Xm;
		for (int i = 0; i < N_OPTIONS; i++) Xm.emplace(_lowerCase(Xa_initialTable[i].S_longName + 2), i);
		return Xm;
	}();
	if (S_name) {
		auto X_it = Xm_index.find(_lowerCase(S_name));
		if (X_it != Xm_index.end()) return X_it->second;
	}
	if (B_quiet) return -1;
	halt("findOption", INVL_OPTNAME, S_name ? S_name : "");
}

bool cOption::isAssigned(const char* S_name) {
	int N_idx = findOption(S_name, true);
	return N_idx >= 0 && Xa_option[N_idx].B_assigned;
}

void cOption::unassign(const char* S_name) {
	int N_idx = findOption(S_name, true);
	if (N_idx >= 0) Xa_option[N_idx].B_assigned = false;
}

const char* cOption::getDefault(const char* S_name) { return Xa_option[findOption(S_name)].S_default; }

int cOption::assign(const char* S_name, const char* S_value, bool B_reassign) {
	int N_idx = findOption(S_name);
	return __procValue(N_idx, S_value ? S_value : Xa_option[N_idx].S_default, B_reassign);
}

namespace {
int _findExact(OptionRecord* Xa_opt, const char* S_name) {
	for (int i = 0; S_name && i < N_OPTIONS; i++)
		if (!strcmp(S_name, Xa_opt[i].S_longName + 2)) return i;
	return -1;
}
} // namespace

void cOption::assertOption(const char* S_name) {
	int N_idx = _findExact(Xa_option, S_name);
	if (N_idx < 0) halt("assertOption", SYST_INVL_NOSUCHOPT, S_name ? S_name : "");
	if (!Xa_option[N_idx].B_assigned) halt("assertOption", NULL_ESSENTIALOPT, S_name);
}

void cOption::assertOptionAnd(const char* S_name1, const char* S_name2) {
	int N_idx1 = _findExact(Xa_option, S_name1);
	if (N_idx1 < 0) halt("assertOptionAnd", SYST_INVL_NOSUCHOPT, S_name1 ? S_name1 : "");
	int N_idx2 = _findExact(Xa_option, S_name2);
	if (N_idx2 < 0) halt("assertOptionAnd", SYST_INVL_NOSUCHOPT, S_name2 ? S_name2 : "");
	if (!Xa_option[N_idx1].B_assigned && !Xa_option[N_idx2].B_assigned)
		halt("assertOptionAnd", NULL_ESSENTIALOPT, S_name1);
}

// ---------------------------------------------------------------------------
// Start-up

int cOption::init(int N_argc, char* Sa_argv[]) {
	N_count = N_OPTIONS;
	_checkOptionIntegrity();
	_logCommandLine(N_argc, Sa_argv);
	_procCommandLine(N_argc, Sa_argv);
	_loadConf();
	S_runas = Xa_option[OI_runas].X_value.S_val;
	if (Xa_option[OI_runas].B_assigned) _runAs(S_runas);
	_applyForcedDefaults();
	_copyMembers();
	return 0;
}

void cOption::_checkOptionIntegrity() {
	for (int i = 0; i < N_OPTIONS; i++)
		for (int j = 0; j < i; j++) {
			if (!strcmp(Xa_option[i].S_longName, Xa_option[j].S_longName))
				halt("_checkOptionIntegrity", SYST_DUPL_LONGOPT, Xa_option[i].S_longName);
			if (!strcmp(Xa_option[i].S_shortName, Xa_option[j].S_shortName))
				halt("_checkOptionIntegrity", SYST_DUPL_SHORTOPT, Xa_option[i].S_shortName);
		}
}

// The last line written here is what _isTessirLog of a later run looks for.
void cOption::_logCommandLine(int N_argc, char* Sa_argv[]) {
	// The folder of any length (a path may be longer than PATH_MAX, made a folder at a time).
	if (char* S_cwd = getcwd(nullptr, 0)) {
		logPrint(1, "init", "Working dir : %s\n", S_cwd);
		free(S_cwd);
	}

	const char* S_path  = (N_argc > 0 && Sa_argv[0]) ? Sa_argv[0] : "";
	const char* S_slash = strrchr(S_path, '/');
	logPrint(1, "init", "Run %s as :", (S_slash && S_slash != S_path) ? S_slash + 1 : S_path);
	if (N_argc <= 1) logPrint(1, nullptr, " <NO ARGUMENT>");
	for (int i = 1; i < N_argc; i++) logPrint(1, nullptr, " %s", Sa_argv[i]);
	logPrint(1, nullptr, "\n\n");
}

void cOption::_procCommandLine(int N_argc, char* Sa_argv[]) {
	std::vector<std::string> Sa_arg;
	for (int i = 1; i < N_argc; i++) {
		std::string S_arg = Sa_argv[i];
		while (!S_arg.empty() && (S_arg.back() == '\n' || S_arg.back() == '\r')) S_arg.pop_back();
		Sa_arg.push_back(S_arg);
	}
	int         N_pending = 0;
	const char* S_prev    = N_argc > 0 ? Sa_argv[0] : nullptr;
	for (const std::string& S_arg : Sa_arg) {
		_procToken(N_pending, S_arg.c_str(), S_prev);
		S_prev = S_arg.c_str();
	}
	if (!N_pending) return;

	const OptionRecord& X_rec = Xa_option[N_pending - 1];
	if (!*X_rec.S_default) halt("init", NULL_OPTVALUE, Sa_argv[N_argc - 1]);
	__procValue(N_pending - 1, X_rec.S_default, false);
}

// One step of the token machine: N_pending is 0 or the index + 1 of the
// option waiting for its value.
void cOption::_procToken(int& N_pending, const char* S_token, const char* S_prev) {
	if (!N_pending) {
		N_pending = __procOption(S_token, S_prev);
		return;
	}
	int N_ret = __procValue(N_pending - 1, S_token, false);
	N_pending = 0;
	if (N_ret == 1) N_pending = __procOption(S_token, S_prev);
}

// Runs the token machine over the tokens of one piece of text; S_prev keeps
// the last token across pieces.
int cOption::_procPieceTokens(char* S_piece, int N_pending, std::string& S_prev) {
	for (char* p = S_piece; p;) {
		char* S_tok = _getString(p, &p);
		if (!*S_tok) break;
		_procToken(N_pending, S_tok, S_prev.empty() ? nullptr : S_prev.c_str());
		S_prev = S_tok;
	}
	return N_pending;
}

void cOption::_loadConf() {
	char S_dir[BINARY_DIR_MAX];
	if (!getBinaryDir(S_dir)) haltMsg("_loadConf", "Failed to get the path of binary!");
	std::string S_confDir = S_confDirForTesting.empty() ? std::string(S_dir) : S_confDirForTesting;

	std::string S_path = strFormat("%s/%s.cnf", S_confDir.c_str(), "TORVEL");
	cStrFile    X_test(S_path.c_str(), "Configuration file", true, false);
	if (!X_test.failed()) _runAs(S_path.c_str());

	if (!Xa_option[OI_data].B_assigned) {
		__procValue(OI_data, S_dir, true);
		S_data = Xa_option[OI_data].X_value.S_val;
	}
	X_test.close();
}

namespace {

// Next line of H_file, of any length, without its line end: a line feed, a
// carriage return alone (old Mac text) or both.  *Bp_ended tells whether a
// line end closed it.  False at the end of the file.
bool _readTextLine(FILE* H_file, std::string& S_line, bool* Bp_ended = nullptr) {
	S_line.clear();
	if (Bp_ended) *Bp_ended = true;
	int N_ch;
	while ((N_ch = getc(H_file)) != EOF) {
		if (N_ch == '\n') return true;
		if (N_ch == '\r') {
			int N_next = getc(H_file);
			if (N_next != '\n' && N_next != EOF) ungetc(N_next, H_file);
			return true;
		}
		S_line += (char)N_ch;
	}
	if (Bp_ended) *Bp_ended = false;
	return !S_line.empty();
}

} // namespace

void cOption::_runAs(const char* S_path) {
	// A folder holds no text, and would be skipped without a word: the
	// recorded open refuses it, as a file that cannot be opened.
	FILE* H_file = openRecordedFile(S_path, "r");
	if (!H_file) halt("_runAs", FAIL_OPEN_RUNAS, S_path);

	int         N_pending = 0;
	std::string S_prev;
	char*       S_inherit = _isTessirLog(H_file);
	if (S_inherit) {
		N_pending = _procPieceTokens(S_inherit, 0, S_prev);
		free(S_inherit);
	} else {
		// One pending state for the whole file: an option at the end of a line takes its value from the next.
		// A line is read in pieces of at most N_RUNAS_PIECE - 1 characters.
		std::string S_line;
		while (_readTextLine(H_file, S_line))
			for (size_t N_at = 0; N_at < S_line.size(); N_at += N_RUNAS_PIECE - 1) {
				std::string S_piece = S_line.substr(N_at, N_RUNAS_PIECE - 1);
				N_pending           = _procPieceTokens(&S_piece[0], N_pending, S_prev);
			}
	}
	fclose(H_file);
	if (N_pending)
		LOGWARN("_runAs", "Option [%s] at the end of [%s] has no value and is not assigned\n",
		        Xa_option[N_pending - 1].S_longName, S_path);
}

// An earlier framework run's log names the framework in characters 2 to 7 of
// its second line and holds its command line after "as : ".  Returns a heap
// copy of that command line, or null (file rewound) for any other file.
char* cOption::_isTessirLog(FILE* H_file) {
	std::string S_line;
	if (!_readTextLine(H_file, S_line) || !_readTextLine(H_file, S_line) || S_line.size() < 7 ||
	    S_line.compare(1, 6, "TESSIR") != 0) {
		rewind(H_file);
		return nullptr;
	}
	logPrint(1, "_isTessirLog", "TESSIR log file given, options will be inherited\n");
	bool B_ended = true;
	while (_readTextLine(H_file, S_line, &B_ended)) {
		size_t N_as = S_line.find("as : ");
		if (N_as == std::string::npos) continue;
		// The text keeps its line end, as the log line shows it.
		std::string S_opts = S_line.substr(N_as + 5) + (B_ended ? "\n" : "");
		logPrint(1, "_isTessirLog", "Following options will inherited : %s\n", S_opts.c_str());
		return _dupText("_isTessirLog", S_opts.c_str());
	}
	rewind(H_file);
	return nullptr;
}

void cOption::_applyForcedDefaults() {
	for (int i = 0; i < N_OPTIONS; i++) {
		OptionRecord& X_rec = Xa_option[i];
		if (X_rec.B_assigned || !X_rec.B_forced) continue;
		logPrint(1, "init", "[%s(`%s`)] allocated default value `%s`\n", Sa_description[i], X_rec.S_longName,
		         X_rec.S_default);
		__procValue(i, X_rec.S_default, false);
	}
}

// ---------------------------------------------------------------------------
// Argument matching and value conversion

int cOption::__procOption(const char* S_token, const char* S_prev) {
	for (int i = 0; i < N_OPTIONS; i++) {
		OptionRecord& X_rec = Xa_option[i];
		if (strcmp(S_token, X_rec.S_longName) && strcmp(S_token, X_rec.S_shortName)) {
			if (!X_rec.S_alias || strcmp(S_token, X_rec.S_alias)) continue;
			LOGWARN("__procOption", "Option [%s] is deprecated, use [%s] instead\n", S_token, X_rec.S_longName);
		}
		if (X_rec.N_type != OPT_BOOL) return i + 1;
		__procValue(i, "1", false);
		return 0;
	}
	size_t N_prev = S_prev ? strlen(S_prev) : 0;
	if (N_prev && S_prev[N_prev - 1] == ',') halt("__procOption", INVL_OPTVAL_SC, S_token, S_prev, S_token);
	halt("__procOption", INVL_OPTNAME, S_token);
}

int cOption::__procValue(int N_idx, const char* S_value, bool B_reassign) {
	OptionRecord& X_rec = Xa_option[N_idx];
	if (!B_reassign && X_rec.B_assigned) halt("__procValue", DUPL_OPTION, X_rec.S_longName);
	if (!S_value) halt("__procValue", NULL_OPTVALUE, X_rec.S_longName);

	int N_ret = 0;
	if (S_value[0] == '-' && S_value[1] == '-' && S_value[2]) {
		// The option was directly followed by another one: take the default.
		if (!*X_rec.S_default) halt("__procValue", NULL_OPTVALUE, X_rec.S_longName);
		S_value = X_rec.S_default;
		N_ret   = 1;
	}
	switch (X_rec.N_type) {
	case OPT_BOOL:
		if (strcmp(S_value, "0") && strcmp(S_value, "1"))
			halt("__procValue", SYST_INVL_BOOLOPTVAL, S_value, X_rec.S_longName);
		_procInteger(X_rec, S_value);
		break;
	case OPT_INT: _procInteger(X_rec, S_value); break;
	case OPT_RANGE: _procRangeOption(X_rec, S_value); break;
	case OPT_STR: _procString(X_rec, S_value); break;
	case OPT_REAL: _procReal(X_rec, S_value); break;
	case OPT_EXPR: _procExpression(X_rec, S_value); break;
	default: halt("__procValue", SYST_INVL_OPTTYPE, X_rec.N_type, X_rec.S_longName);
	}
	X_rec.B_assigned = true;
	return N_ret;
}

namespace {

// Integer text in base 10, as a whole real number (1e3) or with a K, M or G
// suffix.  Every form must fit a signed 32-bit integer.
int32_t _readInteger(const char* S_value, const char* S_name) {
	char* S_end = nullptr;
	errno       = 0;
	long long N_val = strtoll(S_value, &S_end, 10);
	bool      B_bad = errno == ERANGE || N_val < INT32_MIN || N_val > INT32_MAX;
	// An empty text holds no digit: it is no number, not 0.
	if (S_end != S_value && !*S_end) {
		if (B_bad) halt("__procValue", INVL_OPTVAL_GENERAL_STR, S_value, S_name);
		return (int32_t)N_val;
	}

	double R_val = 0.0;
	if (readNumber(S_value, R_val) == NUMBER_OK && R_val >= INT32_MIN && R_val <= INT32_MAX && R_val == trunc(R_val))
		return (int32_t)R_val;

	const char* p = S_value;
	if (*p == '-') p++;
	const char* S_digit = p;
	while (*p >= '0' && *p <= '9') p++;
	long long N_mult = 0;
	if (p > S_digit && p[0] && !p[1]) switch (*p) {
		case 'K': case 'k': N_mult = 1000LL; break;
		case 'M': case 'm': N_mult = 1000000LL; break;
		case 'G': case 'g': N_mult = 1000000000LL; break;
		}
	if (!N_mult || B_bad) halt("__procValue", INVL_OPTVAL_GENERAL_STR, S_value, S_name);
	N_val *= N_mult;
	// The product must still fit: 5G is no valid 32-bit value.
	if (N_val < INT32_MIN || N_val > INT32_MAX) halt("__procValue", INVL_OPTVAL_GENERAL_STR, S_value, S_name);
	return (int32_t)N_val;
}

} // namespace

void cOption::_procInteger(OptionRecord& X_rec, const char* S_value) {
	int32_t N_val = _readInteger(S_value, X_rec.S_longName);
	bool    B_ok  = true;
	switch (X_rec.N_rangeCode) {
	case 0: B_ok = N_val > 0; break;
	case 1: B_ok = N_val >= 0; break;
	case 4: case 5: break;
	case 6: B_ok = N_val >= -1 && N_val <= 1; break;
	default: halt("__procValue", SYST_INVL_RANGEDEF, X_rec.S_longName, X_rec.N_rangeCode);
	}
	if (!B_ok) halt("__procValue", INVL_RANGE_NUMBER, X_rec.S_longName, _rangeText(X_rec.N_rangeCode), N_val);
	X_rec.X_value.N_val = N_val;
}

void cOption::_procReal(OptionRecord& X_rec, const char* S_value) {
	double R_val = 0.0;
	if (readNumber(S_value, R_val) != NUMBER_OK) halt("__procValue", SYST_INVL_REALOPTVAL, S_value, X_rec.S_longName);
	bool B_ok = true;
	switch (X_rec.N_rangeCode) {
	case 0: B_ok = R_val > 0; break;
	case 1: B_ok = R_val >= 0; break;
	case 2: B_ok = R_val > 0 && R_val <= 1; break;
	case 3: B_ok = R_val >= 0 && R_val <= 1; break;
	case 5: break;
	case 6: B_ok = R_val >= -1 && R_val <= 1; break;
	default: halt("__procValue", SYST_INVL_RANGEDEF, X_rec.S_longName, X_rec.N_rangeCode);
	}
	if (!B_ok) halt("__procValue", INVL_RANGE_REAL, X_rec.S_longName, _rangeText(X_rec.N_rangeCode), R_val);
	X_rec.X_value.R_val = R_val;
}

void cOption::_procRangeOption(OptionRecord& X_rec, const char* S_value) {
	procRange(*this, X_rec, S_value);
	const RangeValue& X_r = X_rec.X_value.X_range;
	if (X_rec.N_rangeCode == 0 && ((X_r.B_lowIncl && X_r.R_low <= 0) || (X_r.B_highIncl && X_r.R_high <= 0)))
		halt("__procValue", INVL_RANGE_STRING, X_rec.S_longName, "(0, inf)", S_value);
}

void cOption::_procString(OptionRecord& X_rec, const char* S_value) {
	// A member may still share the old text, so it is kept until clearValues.
	if (X_rec.X_value.S_val) Sa_retired.push_back(X_rec.X_value.S_val);
	X_rec.X_value.S_val = _dupText("__procValue", S_value);
}

void cOption::_procExpression(OptionRecord& X_rec, const char* S_value) {
	_procString(X_rec, S_value);
	// The root is copied by value; deleting the returned root alone hands its tree to the copy.
	LogicOperation* X_root = parse(S_value);
	X_rec.X_value.X_expr   = *X_root;
	delete X_root;
}

// ---------------------------------------------------------------------------
// Ranges

namespace {

// A range number: the suffixed reader's number; what it refuses halts.
double _rangeNumber(const std::string& S_num, const char* S_text, const char* S_name) {
	double R_val = readRealWithSuffix(S_num.c_str());
	if (std::isnan(R_val)) haltMsg("procRange", "Invalid range value [%s] of option [%s]", S_text, S_name);
	return R_val;
}

int _tildeRange(const std::string& S_part, const char* S_text, const char* S_name, RangeValue& X_r) {
	size_t N_tilde = S_part.find('~');
	X_r.R_low      = _rangeNumber(S_part.substr(0, N_tilde), S_text, S_name);
	X_r.R_high     = _rangeNumber(S_part.substr(N_tilde + 1), S_text, S_name);
	X_r.B_lowIncl = X_r.B_highIncl = true;
	return 2;
}

// The forms >x, >=x, <x and <=x; the other side is open (+inf).
int _halfRange(const char* S_text, const char* S_name, RangeValue& X_r) {
	bool        B_incl = S_text[1] == '=';
	double      R_val  = _rangeNumber(S_text + (B_incl ? 2 : 1), S_text, S_name);
	if (S_text[0] == '>') {
		X_r = RangeValue{B_incl, false, R_val, INFINITY};
	} else {
		X_r = RangeValue{false, B_incl, INFINITY, R_val};
	}
	return 2;
}

} // namespace

int procRange(cOption& X_opt, OptionRecord& X_rec, const char* S_text) {
	(void)X_opt;
	const char* S_name = X_rec.S_longName;
	if (strchr(S_text, '\\')) haltMsg("procRange", "Bogus backslash found in value [%s] of option [%s]!", S_text, S_name);

	RangeValue& X_r     = X_rec.X_value.X_range;
	const char* S_comma = strchr(S_text, ',');
	if (S_comma) {
		std::string S_a(S_text, S_comma), S_b(S_comma + 1);
		bool B_open  = !S_a.empty() && (S_a[0] == '(' || S_a[0] == '[');
		bool B_close = !S_b.empty() && (S_b.back() == ')' || S_b.back() == ']');
		if (B_open && B_close) {
			X_r.R_low      = _rangeNumber(S_a.substr(1), S_text, S_name);
			X_r.R_high     = _rangeNumber(S_b.substr(0, S_b.size() - 1), S_text, S_name);
			X_r.B_lowIncl  = S_a[0] == '[';
			X_r.B_highIncl = S_b.back() == ']';
			return 2;
		}
		// Text after the comma is ignored in the a~b form.
		if (S_a.find('~') != std::string::npos) return _tildeRange(S_a, S_text, S_name, X_r);
		haltMsg("procRange", "Invalid range definition [%s], maybe bogus character or invalid expression?", S_text);
	}
	if (S_text[0] == '>' || S_text[0] == '<') return _halfRange(S_text, S_name, X_r);
	if (strchr(S_text, '~')) return _tildeRange(S_text, S_text, S_name, X_r);

	double R_val = _rangeNumber(S_text, S_text, S_name);
	X_r          = RangeValue{true, true, R_val, R_val};
	return 1;
}

bool isInRange(const RangeValue& X_r, double R_x) {
	if (std::isnan(R_x)) return false;
	if (X_r.R_low == X_r.R_high) return R_x == X_r.R_low;
	if (X_r.R_high == INFINITY) return X_r.B_lowIncl ? R_x >= X_r.R_low : R_x > X_r.R_low;
	if (X_r.R_low == INFINITY) return X_r.B_highIncl ? R_x <= X_r.R_high : R_x < X_r.R_high;
	bool B_low  = X_r.B_lowIncl ? R_x >= X_r.R_low : R_x > X_r.R_low;
	bool B_high = X_r.B_highIncl ? R_x <= X_r.R_high : R_x < X_r.R_high;
	return B_low && B_high;
}

bool isAnyInRange(const RangeValue& X_r, const double* Ra_x, int N_len) {
	for (int i = 0; i < N_len; i++)
		if (isInRange(X_r, Ra_x[i])) return true;
	return false;
}

bool isAllInRange(const RangeValue& X_r, const double* Ra_x, int N_len) {
	for (int i = 0; i < N_len; i++)
		if (!isInRange(X_r, Ra_x[i])) return false;
	return true;
}

double readRealWithSuffix(const char* S_text) {
	if (!S_text) return NAN;
	std::string S_digits = S_text;
	long double R_mult   = 1.0L;
	char        C_last   = S_digits.empty() ? '\0' : S_digits.back();
	if (C_last == 'K' || C_last == 'k') R_mult = 1000.0L;
	if (C_last == 'M' || C_last == 'm') R_mult = 1000000.0L;
	if (R_mult != 1.0L) S_digits.pop_back();
	double R_val = 0.0;
	if (readNumber(S_digits.c_str(), R_val) != NUMBER_OK) return NAN;
	return (double)(R_val * R_mult);
}

void warnIdleOption(const char* S_func, const char* S_name, const char* S_why) {
	LOGWARN(S_func, "Option [--%s] changes nothing in this run: %s\n", S_name, S_why);
}
