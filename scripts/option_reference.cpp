// Prints the reference of every option, in Markdown, from the option table
// itself (src/frame/option_table.h), so that the reference cannot drift from
// the program: docs/options.md is this tool's output, and the test
// docs.option_reference fails when the two differ.
//   ./build/torvel_options > docs/options.md
#include <cstdio>
#include <cstdlib>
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

// Options that the table does not force whose default the run takes also
// when they are not given: settings of an analysis, which reads the table's
// default where the option is not assigned (the gene tests' settings, the
// weights' Beta shape, the relatedness estimate's frequency range, the
// species) or starts from the same value (the null model fit's EM steps and
// threshold).  The test cli.option_defaults gives each at its default and
// finds every output as without it.
const char* const Sa_DEFAULT_WHEN_NOT_GIVEN[] = {"emcount",    "aithr",   "cormaf",     "betaweight",
                                                 "species",    "raremaf", "genemiss",   "kbacalpha",
                                                 "kbackernel", "torvelxndiv", "torvelxd"};

// What the manual says of an option beside its description, where the
// option does less than its description says, or something the table does
// not show.
const char* const Sa_NOTES[][2] = {
    {"version", "Ends the run with exit status 1 after its line, as `--citation` does"},
    {"citation", "Ends the run with exit status 1 after its line, as `--version` does"},
    {"filrange", "A file of one range a line, three fields: the chromosome, the first and the last position (both "
                 "kept out); or inline, `1[1000,2000]2[500,900]` (see [selection lists](selection.md))"},
    {"incrange", "A file of one range a line, three fields: the chromosome, the first and the last position (both "
                 "kept); or inline, `1[1000,2000]2[500,900]` (see [selection lists](selection.md))"},
    {"pvalrange", "Filters the rows of the score test's table (`scoretest.res`, `--scoretest`) alone: `gene.res` and "
                  "every other table keep all their rows.  Without `--scoretest` it changes nothing, as a WARNING says"},
    {"asum", "No adaptive-sum test is computed: its column P_ASUM is always NA"},
    {"adjf1", "Stops every run of the gene tests: it needs `--heri` beside `--prevalence`, an option the program "
              "does not have"},
    {"adjf2", "Stops every run of the gene tests: it needs `--heri` beside `--prevalence`, an option the program "
              "does not have"},
};

bool _listed(const char* const* Sa_names, size_t N_names, const char* S_long) {
	for (size_t k = 0; k < N_names; k++)
		if (std::string("--") + Sa_names[k] == S_long) return true;
	return false;
}

// Whether the table's default of a number lies outside the values the
// option takes: given without a value, it is refused.
bool _defaultRefused(const OptionRow& X) {
	std::string S_type = X.S_type.substr(0, X.S_type.find('_'));
	if ((S_type != "INT" && S_type != "REAL") || !X.S_default || !*X.S_default) return false;
	const double R = atof(X.S_default);
	switch (X.N_range) {
	case 0: return !(R > 0);
	case 1: return !(R >= 0);
	case 2: return S_type == "REAL" && !(R > 0 && R <= 1);
	case 3: return S_type == "REAL" && !(R >= 0 && R <= 1);
	case 6: return !(R >= -1 && R <= 1);
	default: return false;
	}
}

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
	for (const auto& Sa : Sa_NOTES)
		if (std::string("--") + Sa[0] == X.S_long) S += ".  " + _cell(Sa[1]);
	if (_defaultRefused(X))
		S += ".  Takes no default: given without a value, it stops the run (`" + _cell(X.S_default) +
		     "` lies outside its values)";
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
	       "  also when it is not given at all (a setting of an analysis takes it where that analysis runs), and\n"
	       "  an unmarked one that is not given asks for nothing.\n");
	printf("- Options may also be given in the configuration file `TORVEL.cnf` beside the binary and in a\n"
	       "  `--runas` file.  An option given twice, on the command line or in two of these places, stops the\n"
	       "  run (\"Option [--thread] allocated twice, check the command line!\").\n\n");
	printf("| option | short | old name | takes | default | description |\n");
	printf("| --- | --- | --- | --- | --- | --- |\n");
	for (const OptionRow& X : Xa_OPTIONS) {
		bool        B_switch  = _takes(X) == "switch";
		std::string S_default = B_switch || _defaultRefused(X) ? "" : _code(X.S_default);
		const bool  B_always  = X.B_forced || _listed(Sa_DEFAULT_WHEN_NOT_GIVEN,
		                                              sizeof(Sa_DEFAULT_WHEN_NOT_GIVEN) / sizeof(Sa_DEFAULT_WHEN_NOT_GIVEN[0]),
		                                              X.S_long);
		if (B_always && !S_default.empty()) S_default += " \\*";
		printf("| `%s` | `%s` | %s | %s | %s | %s |\n", X.S_long, X.S_short, _code(X.S_alias).c_str(), _takes(X).c_str(),
		       S_default.c_str(), _description(X).c_str());
	}
	return 0;
}
