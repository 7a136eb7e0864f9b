// Prints the reference of every option, in Markdown, from the option table
// itself (src/frame/option_table.h), so that the reference cannot drift from
// the program: docs/options.md is this tool's output, and the test
// docs.option_reference fails when the two differ.
//   ./build/torvel_options > docs/options.md
#include <cstdio>
#include <string>

namespace {

struct OptionRow {
	std::string S_type;
	int         B_forced;
	const char* S_long;
	const char* S_alias;
	const char* S_short;
	const char* S_default;
	int         N_range;
	const char* S_description;
};

const OptionRow Xa_OPTIONS[] = {
#define TS_OPTION(type, m, forced, lname, alias, sname, dflt, range, desc) \
	{#type, forced, lname, alias, sname, dflt, range, desc},
#include "frame/option_table.h"
#undef TS_OPTION
};

// The values a number may take by the range code of the table.
std::string _bounds(int N_range, bool B_integer) {
	switch (N_range) {
	case 0: return " > 0";
	case 1: return " >= 0";
	case 2: return B_integer ? "" : " in (0, 1]";
	case 3: return B_integer ? "" : " in [0, 1]";
	case 6: return " in [-1, 1]";
	default: return "";
	}
}

std::string _takes(const OptionRow& X) {
	std::string S_type = X.S_type.substr(0, X.S_type.find('_')); // BOOL_NOMEMBER is a BOOL
	if (S_type == "BOOL") return "switch";
	if (S_type == "INT") return "integer" + _bounds(X.N_range, true);
	if (S_type == "REAL") return "number" + _bounds(X.N_range, false);
	if (S_type == "RANGE") return "range";
	if (S_type == "EXPR") return "expression";
	return "text";
}

// A table cell: the pipe would end it.
std::string _cell(const char* S_text) {
	std::string S;
	for (const char* p = S_text ? S_text : ""; *p; p++) S += *p == '|' ? std::string("\\|") : std::string(1, *p);
	return S;
}

std::string _code(const char* S_text) { return S_text && *S_text ? "`" + _cell(S_text) + "`" : ""; }

// The options that are accepted and change nothing, with what the run does
// instead (the run's WARNING says the same).
const char* const Sa_INERT[][2] = {
#define TS_INERT(name, reason) {name, reason},
#include "frame/inert_options.h"
#undef TS_INERT
};

// The options that the X-chromosome form (--torvelx) drops, and when (the
// run's WARNING says the same).
const char* const Sa_XFORM_DROPPED[][2] = {
#define TS_XFORM_DROPS(name, when, why) {name, when},
#include "frame/xform_dropped_options.h"
#undef TS_XFORM_DROPS
};

// "--a, --b (beside --genetest), --c (without --makeweight)".
std::string _xFormDropped() {
	std::string S;
	for (const auto& Sa : Sa_XFORM_DROPPED) {
		S += (S.empty() ? "`--" : ", `--") + std::string(Sa[0]) + "`";
		if (Sa[1][0] == '!') S += " (without `--" + std::string(Sa[1] + 1) + "`)";
		else if (Sa[1][0]) S += " (with `--" + std::string(Sa[1]) + "`)";
	}
	return S;
}

// The description of an option, and for one that changes nothing, that.
std::string _description(const OptionRow& X) {
	std::string S = _cell(X.S_description);
	for (const auto& Sa : Sa_INERT)
		if (std::string("--") + Sa[0] == X.S_long) S += ".  Accepted, changes nothing: " + _cell(Sa[1]);
	if (std::string(X.S_long) == "--torvelx")
		S += ".  Writes its own columns in place of every other group and weighs the variants at its own "
		     "frequencies: beside it " + _xFormDropped() + " change nothing";
	return S;
}

} // namespace

int main() {
	printf("# TORVEL options\n\n");
	printf("Every option of the program, in the order of its option table (`src/frame/option_table.h`), which this\n"
	       "file is generated from by `scripts/option_reference.cpp` (`./build/torvel_options > docs/options.md`);\n"
	       "the test `docs.option_reference` fails when the two differ.  The manual's contents: [README.md](README.md).\n\n");
	printf("- *takes*: a switch takes no value; a range is an interval such as `[0,0.01]` or `(0.05,1]`, `a~b`\n"
	       "  (both ends included), `>x`, `>=x`, `<x`, `<=x` or a single value; an expression is a filter\n"
	       "  expression (see [selecting samples and variants](selection.md)).\n");
	printf("- *default*: the value an option takes when it is given without a value; an option marked \\* takes it\n"
	       "  also when it is not given at all.\n");
	printf("- Options may also be given in the configuration file `TORVEL.cnf` beside the binary and in a\n"
	       "  `--runas` file.\n\n");
	printf("| option | short | old name | takes | default | description |\n");
	printf("| --- | --- | --- | --- | --- | --- |\n");
	for (const OptionRow& X : Xa_OPTIONS) {
		bool        B_switch  = _takes(X) == "switch";
		std::string S_default = B_switch ? "" : _code(X.S_default);
		if (X.B_forced && !S_default.empty()) S_default += " \\*";
		printf("| `%s` | `%s` | %s | %s | %s | %s |\n", X.S_long, X.S_short, _code(X.S_alias).c_str(), _takes(X).c_str(),
		       S_default.c_str(), _description(X).c_str());
	}
	return 0;
}
