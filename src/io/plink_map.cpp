// Variant counting of the PED and RAW readers, the MAP reader, --nomap and
// the --varresize reduction of variants that already exist.
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "frame/common.h"
#include "io/plink.h"
#include "frame/stream.h"
#include "frame/option.h"
#include "frame/text.h"

namespace {

const char* S_FUNC = "_loadPED_countVariant";

// Number of variants of the first line, given the tokens after its first one
// (a PED variant takes two allele columns, a RAW variant one).
int32_t _countColumns(const std::vector<char*>& Sa_tok, bool B_raw, const char* S_path) {
	int32_t N_var = (int32_t)Sa_tok.size() + 1 - sampleColumns();
	if (N_var < 0) halt(S_FUNC, INVL_FILE_INCMPL, "PED/RAW file", S_path, 1);
	if (B_raw) return N_var;
	if (N_var % 2) haltMsg(S_FUNC, "Allele count is not the even!");
	return N_var / 2;
}

std::vector<char*> _tokens(char* S_rest) {
	std::vector<char*> Sa_tok;
	for (char* S_next = S_rest; S_next;) Sa_tok.push_back(_getString(S_next, &S_next));
	// A rest of white space only gives one empty token, which is no column.
	if (Sa_tok.size() == 1 && !*Sa_tok[0]) Sa_tok.clear();
	return Sa_tok;
}

// RAW header: one variant per column after the fixed ones.
void _rawVariants(cIO* Xp_io, const std::vector<char*>& Sa_tok, int32_t N_var) {
	for (size_t i = Sa_tok.size() - (size_t)N_var; i < Sa_tok.size(); i++) {
		VariantRecord X_vrt;
		X_vrt.N_chr  = 0;
		X_vrt.S_name = dupText(Sa_tok[i]);
		X_vrt.C_al1  = '0';
		X_vrt.C_al2  = '1';
		_addVariant(Xp_io, X_vrt, false);
	}
}

void _nomapVariants(cIO* Xp_io) {
	if (OPT.isAssigned("lgen")) halt(S_FUNC, CANT_OPT_W_OTHEROPT, "--nomap", "--lgen");
	LOGWARN(S_FUNC, "--nomap found, [%u] variants will named sequentially, and other will be set to default\n",
	        Xp_io->N_variantLine);
	if (OPT.isAssigned("map")) halt(S_FUNC, CANT_OPT_W_OTHEROPT, "--nomap", "--map");
	for (uint32_t i = 0; i < Xp_io->N_variantLine; i++) {
		VariantRecord X_vrt;
		X_vrt.N_chr  = 0;
		X_vrt.S_name = dupText(("VARIANT_" + std::to_string(i + 1)).c_str());
		X_vrt.C_al1  = '1';
		X_vrt.C_al2  = '2';
		Xp_io->Xa_vrt.push_back(X_vrt);
		Xp_io->Na_vrtFilter.push_back(0);
		Xp_io->N_variant++;
	}
}

// One MAP line into X_vrt; returns true when the chromosome rule or a
// negative position (counted in N_negative) drops it.  A contig that names
// no chromosome is counted in X_contig.
bool _parseMapLine(char* S_line, const std::string& S_path, uint32_t N_line, VariantRecord& X_vrt, uint32_t& N_negative,
                   UnknownContigTally& X_contig) {
	const char* S_eol  = "Unexpected end of line";
	char*       S_next = S_line;
	char*       S_chr  = _getString(S_next, &S_next);
	if (!S_next) halt(S_FUNC, INVL_FILE_GENERAL, "MAP", S_path, S_eol);
	char* S_name = _getString(S_next, &S_next);
	if (!S_next) halt(S_FUNC, INVL_FILE_GENERAL, "MAP", S_path, S_eol);
	char* S_gdist = _getString(S_next, &S_next);
	if (!S_next) halt(S_FUNC, INVL_FILE_GENERAL, "MAP", S_path, S_eol);
	char* S_pos = _getString(S_next, &S_next);

	X_vrt.N_chr   = getChr(S_chr);
	X_contig.count(S_chr, X_vrt.N_chr);
	X_vrt.S_name  = dupText(S_name);
	X_vrt.R_gdist = parseGeneticDistance(S_gdist, "MAP file", S_path, N_line);
	if (!parsePosition(S_name, S_pos, X_vrt.N_pos)) {
		N_negative++;
		return true;
	}
	return chromosomeKindDropped(X_vrt.N_chr);
}

// The LGEN reader finds a genotype's variant by its name alone: a name that
// two MAP lines give cannot tell them apart once one of them is kept (a
// dropped one's genotypes would land on the kept one).  Names of dropped
// lines only are harmless: their genotypes are ignored.
class cNameUse {
public:
	explicit cNameUse(const std::string& S_map) : S_map(S_map) {}
	void note(const std::string& S_name, uint32_t N_line, bool B_kept) {
		auto X_ins = Xm_use.emplace(S_name, Use{N_line, B_kept});
		if (X_ins.second) return;
		Use& X_first = X_ins.first->second;
		if (X_first.B_kept || B_kept)
			haltMsg(S_FUNC,
			        "Variant [%s] is named at lines [%u] and [%u] of MAP file [%s]; the genotypes of an LGEN file name "
			        "their variant, so its names must be unique",
			        S_name.c_str(), X_first.N_line, N_line, S_map.c_str());
	}

private:
	struct Use {
		uint32_t N_line;
		bool     B_kept;
	};
	std::string                          S_map;
	std::unordered_map<std::string, Use> Xm_use;
};

void _readMap(cIO* Xp_io, const char* S_path, bool B_counted) {
	std::string S_map = OPT.isAssigned("map") && OPT.S_map ? std::string(OPT.S_map) : companionPath(S_path, "map");
	cStrFile    X_map(S_map.c_str(), "MAP file", false, false);
	bool                 B_resize = OPT.N_varresize > 0;
	std::vector<uint8_t> Ba_resize;
	if (B_resize) Ba_resize = _lineResizeSelection(X_map, S_FUNC);

	uint32_t           N_lines = 0, N_negative = 0;
	UnknownContigTally X_contig;
	// Only the LGEN reader comes without a counted first line.
	cNameUse X_names(S_map);
	while (char* S_line = readWholeLine(X_map)) {
		VariantRecord X_vrt;
		bool          B_drop = _parseMapLine(S_line, S_map, (uint32_t)X_map.lineNumber(), X_vrt, N_negative, X_contig);
		free(S_line);
		if (B_resize && (N_lines >= Ba_resize.size() || !Ba_resize[N_lines])) B_drop = true;
		std::string S_name = B_counted ? std::string() : X_vrt.S_name;
		bool        B_kept = _addVariant(Xp_io, X_vrt, B_drop);
		if (!B_counted) X_names.note(S_name, (uint32_t)X_map.lineNumber(), B_kept);
		N_lines++;
	}
	noteNegativePositions(S_FUNC, S_map, N_negative);
	X_contig.note(S_FUNC, S_map);
	if (!B_counted)
		Xp_io->N_variantLine = N_lines;
	else if (N_lines != Xp_io->N_variantLine)
		halt(S_FUNC, INVL_NVRTMAP_W_NVRTPED, N_lines, Xp_io->N_variantLine);
}

} // namespace

void _resizeLoadedVariants(cIO* Xp_io) {
	uint32_t N_keep = (uint32_t)OPT.N_varresize;
	if (N_keep == 0) return;
	if (N_keep >= Xp_io->N_variant) {
		logPrint(1, S_FUNC,
		         "# of loaded variants in dataset[%u] is larger than the number of variants to be resized[%u] so the "
		         "dataset will not be resized\n",
		         Xp_io->N_variant, N_keep);
		return;
	}
	std::vector<uint8_t>       Ba_sel = _selectRandomVariants(Xp_io->N_variant, N_keep);
	std::vector<VariantRecord> Xa_kept;
	uint32_t                   N_rec = 0;
	// Records follow the kept lines in order: the k-th zero flag is record k.
	for (auto& N_flag : Xp_io->Na_vrtFilter) {
		if (N_flag) continue;
		VariantRecord& X_vrt = Xp_io->Xa_vrt[N_rec];
		if (Ba_sel[N_rec++])
			Xa_kept.push_back(X_vrt);
		else {
			releaseVariantTexts(X_vrt);
			N_flag = 1;
		}
	}
	Xp_io->Xa_vrt.swap(Xa_kept);
	Xp_io->N_variant = N_keep;
}

void _loadPED_countVariant(cIO* Xp_io, const char* S_path, bool B_raw, char* S_firstRest) {
	Xp_io->N_variantLine = 0;
	Xp_io->N_variant     = 0;
	Xp_io->Na_vrtFilter.clear();
	int32_t N_var = 0;
	if (S_firstRest) {
		std::vector<char*> Sa_tok = _tokens(S_firstRest);
		N_var                     = _countColumns(Sa_tok, B_raw, S_path);
		Xp_io->N_variantLine      = (uint32_t)N_var;
		logPrint(1, S_FUNC, "%d variants detected\n", N_var);
		if (B_raw) _rawVariants(Xp_io, Sa_tok, N_var);
	}
	if (B_raw || (S_firstRest && N_var == 0)) {
		if (B_raw) _resizeLoadedVariants(Xp_io);
	} else if (OPT.B_nomap) {
		_nomapVariants(Xp_io);
		_resizeLoadedVariants(Xp_io);
	} else
		_readMap(Xp_io, S_path, S_firstRest != nullptr);
	logPrint(1, S_FUNC, "%u variants detected before filtering\n", Xp_io->N_variantLine);
	logPrint(1, S_FUNC, "%u variants detected after filtering\n", Xp_io->N_variant);
}
