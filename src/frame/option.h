// The option object: one static table of every option, and one member per option.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include "frame/logic.h"

enum eOptionType : int32_t {
	OPT_BOOL  = 1,
	OPT_INT   = 2,
	OPT_RANGE = 3,
	OPT_STR   = 4,
	OPT_REAL  = 5,
	OPT_EXPR  = 6,
};

// A parsed range.  A bound of +inf (low or high) marks an open side; equal
// bounds make an equality test.
struct RangeValue {
	bool   B_lowIncl;
	bool   B_highIncl;
	double R_low;
	double R_high;
};

struct OptionValue {
	int32_t        N_val;   // ON/OFF and integer
	double         R_val;   // real
	char*          S_val;   // string (owned heap copy); for expressions, the owned expression text
	RangeValue     X_range; // range
	LogicOperation X_expr;  // expression: copy of the parsed root
};

struct OptionRecord {
	bool        B_forced;
	bool        B_assigned;
	const char* S_longName;  // with two dashes
	const char* S_alias;     // deprecated second long form, or null
	const char* S_shortName; // with one dash
	const char* S_default;   // never null; empty when the option has no default
	int32_t     N_type;      // eOptionType
	int32_t     N_rangeCode; // 0 to 7
	OptionValue X_value;
};

const int N_OPTIONS = 196;

// Member types per option type; the *_NOMEMBER options have none.
#define TS_OPTMEMBER_BOOL(m)  int32_t B_##m = 0;
#define TS_OPTMEMBER_INT(m)   int32_t N_##m = 0;
#define TS_OPTMEMBER_RANGE(m) RangeValue X_##m{};
#define TS_OPTMEMBER_STR(m)   char* S_##m = nullptr;
#define TS_OPTMEMBER_REAL(m)  double R_##m = 0.0;
#define TS_OPTMEMBER_EXPR(m)  LogicOperation X_##m{};
#define TS_OPTMEMBER_BOOL_NOMEMBER(m)
#define TS_OPTMEMBER_REAL_NOMEMBER(m)

class cOption {
public:
	// The single object; it exists for the whole run.
	static cOption& getInstance();
	// The program never constructs an option object: both constructors halt
	// (SYST_INVL_OPTCLASSINIT) because the single object already exists.
	cOption();
	cOption(int N_argc, char* Sa_argv[]);
	~cOption();

	// Runs every configuration source (command line, TORVEL.cnf, --data
	// default, --runas file, forced defaults) and copies the values into the
	// members; returns 0.  Any invalid input halts.
	int init(int N_argc, char* Sa_argv[]);

	// Name-based operations: the long name without dashes, any letter case.
	// Index of the option; -1 (B_quiet) or halt INVL_OPTNAME when unknown.
	int         findOption(const char* S_name, bool B_quiet = false);
	bool        isAssigned(const char* S_name);
	void        unassign(const char* S_name);
	const char* getDefault(const char* S_name);
	// Converts and stores S_value (the default text when null) through
	// __procValue; the member is NOT refreshed, the caller copies it:
	//   OPT.assign("indep", "1", true); OPT.B_indep = OPT.getRecord(OPT.findOption("indep")).X_value.N_val;
	// Only start-up assigns: every later step reads the options as settled.
	int assign(const char* S_name, const char* S_value = nullptr, bool B_reassign = false);
	// Exact-case lookups that halt when the option is unassigned or unknown.
	void assertOption(const char* S_name);
	void assertOptionAnd(const char* S_name1, const char* S_name2);
	// Frees the string values (end of run); the string members become null.
	void clearValues();

	OptionRecord& getRecord(int N_idx) { return Xa_option[N_idx]; }
	const char*   getDescription(int N_idx);
	int           getCount() const { return N_count; }

	// One member per option, named by type prefix and the long name without dashes.
#define TS_OPTION(type, m, forced, lname, alias, sname, dflt, range, desc) TS_OPTMEMBER_##type(m)
#include "frame/option_table.h"
#undef TS_OPTION

	// Settings derived at start-up.
	int32_t     N_phenoCase = 2, N_phenoCtrl = 1;
	int32_t     N_sexMale = '1', N_sexFemale = '2';
	int32_t     N_maxChr = 0, N_maxAutoChr = 0;
	const char* S_extraChr = "";

	// Lowest steps of the parser.  __procOption: 0 when S_token was an ON/OFF
	// option (now set), the index + 1 of an option that waits for its value.
	// __procValue: 1 when S_value named another option and the default text
	// was taken instead (the caller must then treat S_value as an option).
	int __procOption(const char* S_token, const char* S_prev);
	int __procValue(int N_idx, const char* S_value, bool B_reassign);

	// Test support only: restores the table to its state at program load
	// (freeing held texts) and zeroes every member.
	void resetForTesting();
	// Test support only: reads TORVEL.cnf from S_dir (ending with '/') instead
	// of the program's directory; null restores the normal behaviour.
	void setConfDirForTesting(const char* S_dir);

private:
	struct cSingletonTag {};
	explicit cOption(cSingletonTag);
	cOption(const cOption&)            = delete;
	cOption& operator=(const cOption&) = delete;

	void  _loadTable();
	void  _checkOptionIntegrity();
	void  _logCommandLine(int N_argc, char* Sa_argv[]);
	void  _procCommandLine(int N_argc, char* Sa_argv[]);
	void  _procToken(int& N_pending, const char* S_token, const char* S_prev);
	int   _procPieceTokens(char* S_piece, int N_pending, std::string& S_prev);
	void  _loadConf();
	void  _runAs(const char* S_path);
	char* _isTessirLog(FILE* H_file);
	void  _applyForcedDefaults();
	void  _copyMembers();
	void  _procInteger(OptionRecord& X_rec, const char* S_value);
	void  _procReal(OptionRecord& X_rec, const char* S_value);
	void  _procRangeOption(OptionRecord& X_rec, const char* S_value);
	void  _procString(OptionRecord& X_rec, const char* S_value);
	void  _procExpression(OptionRecord& X_rec, const char* S_value);
	void  _freeValueTexts();

	OptionRecord Xa_option[N_OPTIONS];
	int          N_count = 0;
	std::string  S_confDirForTesting;
	// Texts replaced by a reassignment: members may still point to them.
	std::vector<char*> Sa_retired;
};

#define OPT (cOption::getInstance())

// Parses a range text into X_rec.X_value.X_range: 1 for a single value, 2 for
// a range; invalid text halts naming X_rec.S_longName.
int  procRange(cOption& X_opt, OptionRecord& X_rec, const char* S_text);
bool isInRange(const RangeValue& X_range, double R_x);
bool isAnyInRange(const RangeValue& X_range, const double* Ra_x, int N_len);
// True when every one of the N_len values lies in the range (true for none).
bool isAllInRange(const RangeValue& X_range, const double* Ra_x, int N_len);
// A real number as a whole text (readNumber), optionally followed by one K or
// k (x1000) or M or m (x1000000); NaN for any other text.
double readRealWithSuffix(const char* S_text);
// The WARNING of an option given where it has no effect: "Option [--name]
// changes nothing in this run: why" (S_name without its dashes).
void warnIdleOption(const char* S_func, const char* S_name, const char* S_why);
