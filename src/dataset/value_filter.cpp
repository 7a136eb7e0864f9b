// Value filters on phenotypes and covariates: the item parser, the condition
// test and the flagging of samples.
#include "dataset/value_filter.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "frame/common.h"
#include "frame/text.h"

namespace {

const char* S_FUNC = "_filtVar";

bool _isNumber(const std::string& S_text, double& R_val) { return readNumber(S_text.c_str(), R_val) == NUMBER_OK; }

// The positions of C in S_text, at most two.
std::vector<size_t> _signs(const std::string& S_text, char C) {
	// Stopping at two positions is enough: _parseItem has already halted on an item with more than
	// two signs.
	std::vector<size_t> Na_at;
	for (size_t i = 0; i < S_text.size() && Na_at.size() < 2; i++)
		if (S_text[i] == C) Na_at.push_back(i);
	return Na_at;
}

// NAME=v or NAME!=v.
ValueCondition _equality(const std::string& S_item, bool B_remove, bool B_cov) {
	// The split is at the first '=', and the text after it must read as a number, so "A=1=2"
	// relies on the number reader to turn down "1=2".
	size_t N_eq = S_item.find('=');
	if (N_eq == std::string::npos) haltMsg(S_FUNC, "Invalid phenotype filtering format [%s]", S_item.c_str());
	ValueCondition X_cond;
	X_cond.S_name   = S_item.substr(0, N_eq);
	X_cond.B_remove = B_remove;
	if (!X_cond.S_name.empty() && X_cond.S_name.back() == '!') {
		X_cond.S_name.pop_back();
		// Flipping the direction replaces a separate not-equal test. With B_remove true, "AGE!=30"
		// is stored as AGE equal to 30 with B_remove false, so _removesSample drops the samples
		// whose value is not 30.
		X_cond.B_remove = !B_remove;
	}
	double R_val = 0.0;
	if (!_isNumber(S_item.substr(N_eq + 1), R_val)) {
		if (B_cov) haltMsg(S_FUNC, "Currently, filters for factor covariates are not supported");
		haltMsg(S_FUNC, "[%s] including factor-type, and it can be only applied to the covariates", S_item.c_str());
	}
	// Equal bounds are what mark an equality: _attach and evalCondition both recognise it by R_low
	// == R_high.
	X_cond.R_low = X_cond.R_high = R_val;
	X_cond.B_lowIncl = X_cond.B_highIncl = 1;
	return X_cond;
}

// Items without '<' or '>' go to _equality, the others to process. S_item is taken by value
// because process cuts characters out of it. Mixed directions such as "1<AGE>0" halt, as do more
// than two signs.
ValueCondition _parseItem(std::string S_item, bool B_remove, bool B_cov) {
	size_t N_lt = 0, N_gt = 0;
	for (char C : S_item) N_lt += C == '<', N_gt += C == '>';
	if ((N_lt && N_gt) || N_lt + N_gt > 2) haltMsg(S_FUNC, "Invalid format [%s]", S_item.c_str());
	if (!N_lt && !N_gt) return _equality(S_item, B_remove, B_cov);
	char                C_sign = N_lt ? '<' : '>';
	std::vector<size_t> Na_at  = _signs(S_item, C_sign);
	ValueCondition      X_cond;
	X_cond.B_remove = B_remove;
	process(X_cond, S_item, Na_at[0], Na_at.size() > 1 ? Na_at[1] : std::string::npos, C_sign);
	return X_cond;
}

// Attaches X_cond to its variable; equality conditions, and every condition
// given while the dataset has no phenotype, are also listed in the dataset's
// condition list.
void _attach(cIO& X_io, const ValueCondition& X_cond, bool B_cov) {
	// A closed range with equal ends, such as "5<=AGE<=5", also counts as an equality here.
	bool B_equal = X_cond.R_low == X_cond.R_high;
	if (B_cov) {
		for (CovariateInfo& X_info : X_io.Xa_covInfo)
			if (X_info.S_name && X_cond.S_name == X_info.S_name) {
				X_info.Xa_record.push_back(X_cond);
				if (B_equal) X_io.Xa_covCond.push_back(X_cond);
				return;
			}
		haltMsg(S_FUNC, "Covariate [%s] was not found on the available covariates list", X_cond.S_name.c_str());
	}
	// With no phenotype to hold a record, the condition is kept in Xa_phenoCond alone, and the
	// flagging loop of _filtVar, which walks Xa_phenoInfo, has nothing to test.
	if (X_io.Xa_phenoInfo.empty()) {
		if (X_cond.S_name != "PHENOTYPE") haltMsg(S_FUNC, "Default phenotype name must be `PHENOTYPE`");
		X_io.Xa_phenoCond.push_back(X_cond);
		return;
	}
	for (PhenotypeInfo& X_info : X_io.Xa_phenoInfo)
		if (X_cond.S_name == X_info.S_name) {
			X_info.Xa_record.push_back(X_cond);
			if (B_equal) X_io.Xa_phenoCond.push_back(X_cond);
			return;
		}
	haltMsg(S_FUNC, "Phenotype [%s] was not found on the available phenotype list", X_cond.S_name.c_str());
}

// Name of the variable of row N_row, for the log.
const char* _rowName(const cIO& X_io, int32_t N_row, bool B_cov) {
	if (B_cov) {
		const char* S_name = N_row < (int32_t)X_io.Xa_covInfo.size() ? X_io.Xa_covInfo[(size_t)N_row].S_name : nullptr;
		return S_name ? S_name : "";
	}
	return N_row < (int32_t)X_io.Xa_phenoInfo.size() ? X_io.Xa_phenoInfo[(size_t)N_row].S_name.c_str() : "";
}

void _logCondition(const cIO& X_io, const ValueCondition& X_c, bool B_cov) {
	char S_low[64], S_high[64];
	// A non-negative N_lowVar or N_highVar means that the bound is another variable's value for
	// the same sample, so the log shows that variable's name instead of a number.
	if (X_c.N_lowVar >= 0) snprintf(S_low, sizeof(S_low), "[%s]", _rowName(X_io, X_c.N_lowVar, B_cov));
	else snprintf(S_low, sizeof(S_low), "[%g]", X_c.R_low);
	if (X_c.N_highVar >= 0) snprintf(S_high, sizeof(S_high), "[%s]", _rowName(X_io, X_c.N_highVar, B_cov));
	else snprintf(S_high, sizeof(S_high), "[%g]", X_c.R_high);
	logPrint(1, S_FUNC, "%s [%s] filtered with %s%s VAL %s%s\n", B_cov ? "Covariate" : "Phenotype", X_c.S_name.c_str(),
	         S_low, X_c.B_lowIncl ? "<=" : "<", X_c.B_highIncl ? "<=" : "<", S_high);
}

// The first condition of the list that asks for the sample's removal.
bool _removesSample(const std::vector<ValueCondition>& Xa_cond, double** Ra_rows, uint32_t N_row, uint32_t N_sample) {
	// A removing condition drops the samples that match it, a keeping one those that do not. With
	// several conditions on one variable, a sample must therefore meet every keeping condition and
	// no removing one.
	for (const ValueCondition& X_c : Xa_cond)
		if (evalCondition(X_c, Ra_rows, N_row, N_sample) == (X_c.B_remove != 0)) return true;
	return false;
}

void _flagVariable(cIO& X_io, const std::vector<ValueCondition>& Xa_cond, double** Ra_rows, uint32_t N_row) {
	if (Xa_cond.empty()) return;
	for (uint32_t i = 0; i < X_io.N_sample; i++) {
		// Skipping samples already flagged keeps N_sampRemove a count of distinct samples, even
		// when several variables or repeated calls reject the same one.
		if (X_io.Na_sampFilter[i] || !_removesSample(Xa_cond, Ra_rows, N_row, i)) continue;
		X_io.Na_sampFilter[i] = 1;
		X_io.N_sampRemove++;
	}
}

} // namespace

// Accepts the '=' on either side of the sign, so "<=" and "=<" mean the same, and removes it from
// S_item. Cutting one before the sign moves the sign itself one place left.
bool findEqualSign(std::string& S_item, size_t N_sign) {
	bool B_before = N_sign > 0 && S_item[N_sign - 1] == '=';
	bool B_after  = N_sign + 1 < S_item.size() && S_item[N_sign + 1] == '=';
	if (B_before && B_after) haltMsg("findEqualSign", "Double equal sign found at [%s]", S_item.c_str());
	if (B_after) S_item.erase(N_sign + 1, 1);
	if (B_before) S_item.erase(N_sign - 1, 1);
	return B_before || B_after;
}

// Fills X_cond from an item with one or two signs. For "10<=AGE<20" the signs are at 2 and 7;
// cutting the '=' gives "10<AGE<20", with R_low 10 inclusive and R_high 20 exclusive.
void process(ValueCondition& X_cond, std::string& S_item, size_t N_sign1, size_t N_sign2, char C_sign) {
	const std::string S_shown = S_item;
	bool B_two  = N_sign2 != std::string::npos;
	// The later sign first: cutting its '=' leaves the earlier position as it is.
	bool B_eq2  = B_two && findEqualSign(S_item, N_sign2);
	bool B_eq1  = findEqualSign(S_item, N_sign1);
	// The positions passed in may be stale once an '=' has been cut, so the signs are located
	// again.
	std::vector<size_t> Na_at = _signs(S_item, C_sign);
	X_cond.N_lowVar = X_cond.N_highVar = -1;
	X_cond.B_lowIncl = X_cond.B_highIncl = 0;
	// INFINITY marks an open end on both sides, the lower one included; evalCondition skips a
	// bound with this value.
	X_cond.R_low = X_cond.R_high = INFINITY;
	std::string S_first = S_item.substr(0, Na_at[0]);
	if (B_two) {
		std::string S_name = S_item.substr(Na_at[0] + 1, Na_at[1] - Na_at[0] - 1), S_last = S_item.substr(Na_at[1] + 1);
		double      A = 0.0, B = 0.0;
		if (!_isNumber(S_first, A))
			haltMsg("process", "Invalid format, first element of %s should be real number!", S_shown.c_str());
		if (!_isNumber(S_last, B))
			haltMsg("process", "Invalid format, second element of %s should be real number!", S_shown.c_str());
		// Equal ends leave a value to match only if both are inclusive: "5<=AGE<=5" passes,
		// "5<AGE<=5" halts.
		if (A == B && !(B_eq1 && B_eq2)) haltMsg("process", "Invalid range, cannot include anything!");
		if ((C_sign == '<' && A > B) || (C_sign == '>' && A < B) || (C_sign != '<' && C_sign != '>'))
			haltMsg("process", "Invalid sign of %s found", S_shown.c_str());
		X_cond.S_name = S_name;
		bool B_lt     = C_sign == '<';
		// With '>' the larger number comes first, so ends and flags swap: "20>=AGE>10" gives R_low
		// 10 exclusive and R_high 20 inclusive.
		X_cond.R_low      = B_lt ? A : B;
		X_cond.R_high     = B_lt ? B : A;
		X_cond.B_lowIncl  = B_lt ? B_eq1 : B_eq2;
		X_cond.B_highIncl = B_lt ? B_eq2 : B_eq1;
		return;
	}
	if (C_sign != '<' && C_sign != '>') haltMsg("process", "SYSERR: Should not reach to here");
	std::string S_second = S_item.substr(Na_at[0] + 1);
	double      R_val    = 0.0;
	// NAME < v bounds from above; v < NAME from below ('>' mirrors both).
	bool B_upper;
	// The side that is not a number is the name. If both are numbers, as in "10<20", the second is
	// taken as the name and left for _attach to look up.
	if (!_isNumber(S_first, R_val)) {
		X_cond.S_name = S_first;
		if (!_isNumber(S_second, R_val)) haltMsg("process", "Cannot found any value");
		B_upper = C_sign == '<';
	} else {
		X_cond.S_name = S_second;
		B_upper       = C_sign == '>';
	}
	if (B_upper) X_cond.R_high = R_val, X_cond.B_highIncl = B_eq1;
	else X_cond.R_low = R_val, X_cond.B_lowIncl = B_eq1;
}

bool evalCondition(const ValueCondition& X_c, double** Ra_rows, uint32_t N_row, uint32_t N_sample) {
	double R_low = X_c.R_low, R_high = X_c.R_high;
	if (X_c.N_lowVar >= 0) {
		R_low = Ra_rows[X_c.N_lowVar][N_sample];
		if (isMissingValue(R_low)) return true;
	}
	if (X_c.N_highVar >= 0) {
		R_high = Ra_rows[X_c.N_highVar][N_sample];
		if (isMissingValue(R_high)) return true;
	}
	double R_v = Ra_rows[N_row][N_sample];
	// Equal bounds are decided by exact comparison, before the inclusive flags are looked at.
	if (R_low == R_high) return R_v == R_low;
	// Without the INFINITY check, "AGE<30" would reject every finite value at its open lower end.
	if (R_low != INFINITY && !(X_c.B_lowIncl ? R_v >= R_low : R_v > R_low)) return false;
	if (R_high != INFINITY && !(X_c.B_highIncl ? R_v <= R_high : R_v < R_high)) return false;
	return true;
}

// All items are parsed and attached before any sample is flagged. An empty item, from a null or
// empty S_exprs or a doubled comma, halts in _equality for want of '='.
void _filtVar(cIO& X_io, const char* S_exprs, bool B_remove, bool B_cov) {
	if (B_cov && X_io.N_cov == 0) halt(S_FUNC, CANT_OPT_W_SOMESTATE, "--filcov/--inccov", "no covariate was assigned");
	std::string S_all(S_exprs ? S_exprs : "");
	for (size_t N_from = 0;;) {
		size_t N_comma = S_all.find(',', N_from);
		// For the last item N_comma is npos, and the oversized length makes substr run to the end
		// of the text.
		_attach(X_io, _parseItem(S_all.substr(N_from, N_comma - N_from), B_remove, B_cov), B_cov);
		if (N_comma == std::string::npos) break;
		N_from = N_comma + 1;
	}
	for (const ValueCondition& X_c : B_cov ? X_io.Xa_covCond : X_io.Xa_phenoCond) _logCondition(X_io, X_c, B_cov);
	if (B_cov) {
		// Index c addresses both the description and the row of Ra_cov, so the two must stay in
		// the same order.
		for (uint32_t c = 0; c < X_io.N_cov && c < X_io.Xa_covInfo.size(); c++)
			if (X_io.Xa_covInfo[c].N_type != 2) _flagVariable(X_io, X_io.Xa_covInfo[c].Xa_record, X_io.Ra_cov, c);
		return;
	}
	for (uint32_t p = 0; p < X_io.N_pheno && p < X_io.Xa_phenoInfo.size(); p++)
		_flagVariable(X_io, X_io.Xa_phenoInfo[p].Xa_record, X_io.Ra_pheno, p);
}
