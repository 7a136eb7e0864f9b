// The option object: one static table of every option, and one member per option.
#pragma once
#include <cstdint>
#include "utils/logic.h"

enum eOptionType : int32_t {
	OPT_BOOL  = 1,
	OPT_INT   = 2,
	OPT_RANGE = 3,
	OPT_STR   = 4,
	OPT_REAL  = 5,
	OPT_EXPR  = 6,
};

struct RangeValue {
	bool   B_lowIncl;
	bool   B_highIncl;
	double R_low;
	double R_high;
};

struct OptionValue {
	int32_t        N_val; // ON/OFF and integer
	double         R_val; // real
	char*          S_val; // string (owned heap copy) and the text of an expression
	RangeValue     X_range;
	LogicOperation X_expr;
};

struct OptionRecord {
	bool        B_forced;
	bool        B_assigned;
	const char* S_longName;
	const char* S_alias;
	const char* S_shortName;
	const char* S_default;
	int32_t     N_type;
	int32_t     N_rangeCode;
	OptionValue X_value;
};

const int N_OPTIONS = 196;

// Member types per option type.
#define TS_OPTMEMBER_BOOL(m)  int32_t B_##m;
#define TS_OPTMEMBER_INT(m)   int32_t N_##m;
#define TS_OPTMEMBER_RANGE(m) RangeValue X_##m;
#define TS_OPTMEMBER_STR(m)   char* S_##m;
#define TS_OPTMEMBER_REAL(m)  double R_##m;
#define TS_OPTMEMBER_EXPR(m)  LogicOperation X_##m;

class cOption {
public:
	static cOption& getInstance();

	// Runs every configuration source and copies the values into the members.
	int  init(int N_argc, char* Sa_argv[]);
	int  findOption(const char* S_name, bool B_quiet = false);
	bool isAssigned(const char* S_name);
	void unassign(const char* S_name);
	const char* getDefault(const char* S_name);
	int  assign(const char* S_name, const char* S_value = nullptr, bool B_reassign = false);
	void assertOption(const char* S_name);
	void assertOptionAnd(const char* S_name1, const char* S_name2);
	void clearValues();

	OptionRecord&       getRecord(int N_idx);
	const char*         getDescription(int N_idx);
	int                 getCount() const { return N_count; }

	// One member per option, named by type prefix and the long name without dashes.
#define TS_OPTION(type, m, forced, lname, alias, sname, dflt, range, desc) TS_OPTMEMBER_##type(m)
#include "option_table.def"
#undef TS_OPTION

	// Settings derived at start-up.
	int32_t     N_phenoCase = 2, N_phenoCtrl = 1;
	int32_t     N_sexMale = '1', N_sexFemale = '2';
	int32_t     N_maxChr = 0, N_maxAutoChr = 0;
	const char* S_extraChr = "";

	int  __procOption(const char* S_token, const char* S_prev);
	int  __procValue(int N_idx, const char* S_value, bool B_reassign);

private:
	cOption();
	cOption(const cOption&) = delete;
	cOption& operator=(const cOption&) = delete;
	void _runAs(const char* S_path);
	void _loadConf();
	void _checkOptionIntegrity();
	void _copyMembers();
	int  N_count = 0;
};

#define OPT (cOption::getInstance())

int  procRange(cOption& X_opt, OptionRecord& X_rec, const char* S_text);
bool isInRange(const RangeValue& X_range, double R_x);
bool isAnyInRange(const RangeValue& X_range, const double* Ra_x, int N_len);
