// Variant weights of the gene-level tests: the --weight file, the Beta
// density of the founder MAF (--betaweight), the inverse genotype standard
// deviation (--mafweight) or none (--noweight).
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "frame/common.h"
#include "dataset/dataset.h"
#include "frame/stream.h"
#include "dataset/auxfile.h"
#include "frame/option.h"
#include "stat/specfunc.h"
#include "utils/lists.h"

namespace {

const int N_WEIGHT_LINE = 2048;

double* _allocWeights(uint32_t N_variant, const char* S_func) {
	size_t N_bytes = sizeof(double) * (N_variant ? N_variant : 1);
	void*  P_block = nullptr;
	if (posix_memalign(&P_block, 16, N_bytes)) halt(S_func, FAIL_MEMALLOC, (long long)N_bytes, "io", __LINE__);
	// Every weight is set before it is read; zeros keep a vector that a
	// halt leaves half-filled free of garbage.
	memset(P_block, 0, N_bytes);
	return (double*)P_block;
}

// Step 2 of getWeight: at most one way of weighting may be chosen.
void _checkWeightOptions() {
	const bool B_no = OPT.B_noweight != 0, B_maf = OPT.B_mafweight != 0;
	const bool B_beta = OPT.isAssigned("betaweight"), B_file = OPT.isAssigned("weight");
	if (B_no + B_maf + B_beta + B_file < 2) return;
	haltMsg("getWeight", "Only one weight-related option can be applied! [%s%s%s%sassigned]", B_no ? "--noweight " : "",
	        B_maf ? "--mafweight " : "", B_beta ? "--betaweight " : "", B_file ? "--weight " : "");
}

// Where the variant name and the weight stand on a line of a weight file,
// and, in the table --makeweight writes, the chromosome, position and
// allele 2 that tell apart variants of one name (-1: no such column).
struct WeightLayout {
	size_t N_name = 0, N_weight = 1;
	int    N_chr = -1, N_pos = -1, N_alt = -1;
	bool   B_header = false; // the first line names the columns
	bool   placed() const { return N_chr >= 0 && N_pos >= 0 && N_alt >= 0; }
};

// The layout --makeweight writes, a header "CHR VARIANT POS ALT WEIGHT",
// taken by its column names; any other first line is a variant of the
// two-column layout (name, weight).
WeightLayout _weightLayout(const std::vector<char*>& Sa_first) {
	WeightLayout X;
	if (Sa_first.empty() || strcmp(Sa_first[0], "CHR")) return X;
	int N_name = -1, N_weight = -1;
	for (size_t k = 0; k < Sa_first.size(); k++) {
		if (!strcmp(Sa_first[k], "VARIANT")) N_name = (int)k;
		if (!strcmp(Sa_first[k], "WEIGHT")) N_weight = (int)k;
		if (!strcmp(Sa_first[k], "CHR")) X.N_chr = (int)k;
		if (!strcmp(Sa_first[k], "POS")) X.N_pos = (int)k;
		if (!strcmp(Sa_first[k], "ALT")) X.N_alt = (int)k;
	}
	if (N_name < 0 || N_weight < 0) return WeightLayout();
	X.N_name   = (size_t)N_name;
	X.N_weight = (size_t)N_weight;
	X.B_header = true;
	return X;
}

// Whether a line of the table --makeweight writes describes variant X_vrt:
// its chromosome (as the table names it, or any name of the same code), its
// position and its allele 2.
bool _lineDescribes(const std::vector<char*>& Sa_tok, const WeightLayout& X_layout, const VariantRecord& X_vrt) {
	if (Sa_tok.size() <= (size_t)std::max({X_layout.N_chr, X_layout.N_pos, X_layout.N_alt})) return false;
	const char* S_chr = Sa_tok[(size_t)X_layout.N_chr];
	if (strcmp(S_chr, getChrStr(X_vrt.N_chr)) && getChr(S_chr) != X_vrt.N_chr) return false;
	if (std::to_string(X_vrt.N_pos) != Sa_tok[(size_t)X_layout.N_pos]) return false;
	char S_buf[2];
	return !strcmp(Sa_tok[(size_t)X_layout.N_alt], alleleText(X_vrt.C_al2, X_vrt.S_al2, S_buf));
}

// What is wrong with a weight file, or empty: the variants given a weight
// twice ("name (lines a and b)") and those given none.
std::string _weightProblems(const std::vector<std::string>& Sa_twice, const std::vector<std::string>& Sa_missing,
                            uint32_t N_variant, bool B_sharedName) {
	std::string S_problem;
	if (!Sa_twice.empty())
		S_problem = strFormat("gives [%d] variants more than one weight: %s", (int)Sa_twice.size(),
		                      firstNames(Sa_twice).c_str());
	if (!Sa_missing.empty())
		S_problem += strFormat("%shas no weight for [%d] of the [%d] variants of the dataset: %s%s",
		                       S_problem.empty() ? "" : "; it ", (int)Sa_missing.size(), (int)N_variant,
		                       firstNames(Sa_missing).c_str(),
		                       B_sharedName ? " (a name that several variants share weighs the first of them, unless "
		                                      "the file is the table --makeweight writes, whose CHR, POS and ALT "
		                                      "tell them apart)"
		                                    : "");
	return S_problem;
}

} // namespace

// A variant left without a weight, or named twice, would silently weigh 0
// or take whichever line came last: both halt, naming the variants.
void cIO::_loadVariantWeight() {
	const char* S_func = "_loadVariantWeight";
	if (!OPT.isAssigned("weight")) return;
	const char* S_path = OPT.S_weight;
	cStrFile    X_file(S_path, "Variant-wise weight file");
	X_file.requireLineEnd(); // a file cut inside its last line would give a cut weight
	free(Ra_weight);
	Ra_weight = _allocWeights(N_variant, S_func);

	// A name that several variants share takes the first of them, unless the
	// line's chromosome, position and allele 2 tell which one it is.
	std::map<std::string, std::vector<uint32_t>> Xm_column;
	std::set<std::string>                        Xs_shared;
	for (uint32_t v = 0; v < N_variant && v < Xa_vrt.size(); v++) {
		if (!Xa_vrt[v].S_name) continue;
		std::vector<uint32_t>& Na_col = Xm_column[Xa_vrt[v].S_name];
		Na_col.push_back(v);
		if (Na_col.size() > 1) Xs_shared.insert(Xa_vrt[v].S_name);
	}

	cAuxLineBuffer           X_buf(N_WEIGHT_LINE);
	std::string              S_line;
	std::vector<int>         Na_givenAt(N_variant, 0); // line of each variant's weight, 0 for none
	std::vector<std::string> Sa_twice;                  // "name (lines a and b)", once per variant
	std::vector<uint8_t>     Ba_twice(N_variant, 0);
	WeightLayout             X_layout;
	int                      N_line = 0;
	while (readAuxLine(X_file, S_line, X_buf)) {
		if (++N_line % 10000 == 0) logPrint(0, S_func, "%d lines retrieved\r", N_line);
		std::vector<char*> Sa_tok = auxTokens(S_line);
		if (N_line == 1 && (X_layout = _weightLayout(Sa_tok)).B_header) {
			logPrint(1, S_func, "Weight file [%s] has a header: weights taken from its columns VARIANT and WEIGHT\n",
			         S_path);
			continue;
		}
		if (Sa_tok.size() <= std::max(X_layout.N_name, X_layout.N_weight))
			haltMsg(S_func,
			        "Invalid line formatting in line %d of weight file [%s]: a weight file holds a variant name and "
			        "its weight on each line, or is the table that --makeweight writes (a header CHR VARIANT POS ALT "
			        "WEIGHT)",
			        N_line, S_path);
		auto X_it = Xm_column.find(Sa_tok[X_layout.N_name]);
		if (X_it == Xm_column.end()) continue;
		uint32_t v = X_it->second[0];
		if (X_it->second.size() > 1 && X_layout.placed()) {
			// The first variant of the name the line describes that has no
			// weight yet (variants alike in every column take the lines in turn).
			int N_pick = -1, N_any = -1;
			for (uint32_t c : X_it->second) {
				if (!_lineDescribes(Sa_tok, X_layout, Xa_vrt[c])) continue;
				if (N_any < 0) N_any = (int)c;
				if (!Na_givenAt[c]) {
					N_pick = (int)c;
					break;
				}
			}
			// A line that describes none of them names no variant of the dataset.
			if (N_any < 0) continue;
			v = (uint32_t)(N_pick >= 0 ? N_pick : N_any);
		}
		int& N_at = Na_givenAt[v];
		if (N_at) {
			if (!Ba_twice[v]++)
				Sa_twice.push_back(strFormat("%s (lines %d and %d)", Sa_tok[X_layout.N_name], N_at, N_line));
			continue;
		}
		N_at = N_line;
		// The weight writers print "inf" and "nan" for the weights they cannot
		// give a value; a number beyond the range of a double is taken as inf.
		Ra_weight[v] = auxReal(S_func, Sa_tok[X_layout.N_weight], S_path, N_line, (int)X_layout.N_weight + 1, true);
	}
	logPrint(1, S_func, "%d lines retrieved from weight definition file\n", N_line);
	std::vector<std::string> Sa_missing;
	bool                     B_shared = false;
	for (uint32_t v = 0; v < N_variant; v++) {
		if (Na_givenAt[v]) continue;
		const char* S_name = Xa_vrt[v].S_name ? Xa_vrt[v].S_name : "";
		Sa_missing.push_back(S_name);
		B_shared |= Xs_shared.count(S_name) != 0;
	}
	std::string S_problem = _weightProblems(Sa_twice, Sa_missing, N_variant, B_shared);
	if (!S_problem.empty()) haltMsg(S_func, "Weight file [%s] %s", S_path, S_problem.c_str());
}

double* cIO::getWeight(const double* Ra_genoSd) {
	if (Ra_weight) return Ra_weight;
	_checkWeightOptions();
	if (OPT.isAssigned("weight")) {
		_loadVariantWeight();
		return Ra_weight;
	}
	if (OPT.B_mafweight) return _mafWeights(Ra_genoSd);
	if (OPT.B_noweight) return nullptr;
	return _betaWeights();
}

double* cIO::_mafWeights(const double* Ra_genoSd) {
	// Without the PPP standard deviations there is nothing to weight by.
	if (!Ra_genoSd) haltMsg("getWeight", "SYSERR: PPP analysis required priorly!");
	Ra_weight = _allocWeights(N_variant, "getWeight");
	for (uint32_t v = 0; v < N_variant; v++) Ra_weight[v] = 1.0 / Ra_genoSd[v];
	return Ra_weight;
}

double* cIO::_betaWeights() {
	// Without --betaweight its default shape applies.
	const char* S_shape  = OPT.isAssigned("betaweight") ? OPT.S_betaweight : OPT.getDefault("betaweight");
	MafRecord*  Xa_mafs  = getMAF();
	int         N_shape  = 0;
	double*     Ra_shape = loadRealValues(S_shape, N_shape);
	if (N_shape != 2) {
		free(Ra_shape);
		haltMsg("getWeight", "--betaweight should take 2 real values!");
	}
	Ra_weight = _allocWeights(N_variant, "getWeight");
	for (uint32_t v = 0; v < N_variant; v++) Ra_weight[v] = dbeta(Xa_mafs[v].R_founderMaf, Ra_shape[0], Ra_shape[1], 0);
	free(Ra_shape);
	return Ra_weight;
}
