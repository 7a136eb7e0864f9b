// Text genotypes: one genotype token of a text reader into the number of
// copies of the variant's allele 2, learning the variant's alleles in the
// order they first appear.
#include <cstring>
#include <string>

#include "frame/common.h"
#include "dataset/dataset.h"
#include "frame/option.h"
#include "frame/text.h"

namespace {

// The translation of one allele character; a character the table lacks halts.
char _translate(const char* Na_table, char C_allele, const char* S_func, const VariantRecord& X_vrt) {
	if (!Na_table) return C_allele;
	unsigned char N_idx = (unsigned char)C_allele;
	char          C_out = N_idx < 128 ? Na_table[N_idx] : 0;
	if (!C_out)
		haltMsg(S_func, "Character [%c] in variant [%s] is not in --acgt", C_allele, X_vrt.S_name ? X_vrt.S_name : "");
	return C_out;
}

// The table for this variant: --acgt/--1234 apply only to a listed subset
// when a subset is given.
const char* _tableFor(const cIO& X_io, const VariantRecord& X_vrt) {
	if (!X_io.Na_acgt) return nullptr;
	if (X_io.Xa_varSubset.empty()) return X_io.Na_acgt;
	return X_vrt.S_name && X_io.Xa_varSubset.count(X_vrt.S_name) ? X_io.Na_acgt : nullptr;
}

inline bool _isBlank(char C) { return C == ' ' || C == '\t'; }
inline bool _isLineEnd(char C) { return C == '\0' || C == '\r' || C == '\n'; }

// Separate mode: cuts the two allele texts out of the line.  Returns false
// when the line ends before the second allele.
bool _cutSeparate(char* S_pos, char C_sep, char*& S_a1, char*& S_a2, char** Sp_next) {
	while (_isBlank(*S_pos)) S_pos++;
	char* p = S_pos;
	while (!_isBlank(*p) && !_isLineEnd(*p) && !(C_sep && *p == C_sep)) p++;
	if (_isLineEnd(*p)) return false;
	*p++ = '\0';
	while (_isBlank(*p) || *p == '\r' || *p == '\n') p++;
	if (!*p) return false;
	S_a1 = S_pos;
	S_a2 = _getString(p, Sp_next);
	return true;
}

} // namespace

int cIO::_getVariant(VariantRecord& X_vrt, char C_allele, const char* Na_table) {
	char C = _translate(Na_table, C_allele, "_getVariant", X_vrt);
	if (!X_vrt.C_al1) {
		X_vrt.C_al1 = C;
		return 0;
	}
	if (C == X_vrt.C_al1) return 0;
	if (!X_vrt.C_al2) {
		X_vrt.C_al2 = C;
		return 1;
	}
	return C == X_vrt.C_al2 ? 1 : -1;
}

int cIO::_getIndel(VariantRecord& X_vrt, const char* S_allele, const char* Na_table) {
	std::string S_text(S_allele);
	for (char& C : S_text) C = _translate(Na_table, C, "_getIndel", X_vrt);
	if (!X_vrt.S_al1) {
		X_vrt.S_al1 = dupText(S_text.c_str());
		return 0;
	}
	if (S_text == X_vrt.S_al1) return 0;
	if (!X_vrt.S_al2) {
		X_vrt.S_al2 = dupText(S_text.c_str());
		return 1;
	}
	return S_text == X_vrt.S_al2 ? 1 : -1;
}

int cIO::_parseGenotypeToken(VariantRecord& X_vrt, char* S_pos, char** Sp_next, std::string* Sp_third) {
	if (Sp_next) *Sp_next = nullptr;
	if (!S_pos) return -1;
	char* S_dummy = nullptr;
	if (!Sp_next) Sp_next = &S_dummy;
	const bool  B_indel = OPT.B_indel != 0;
	const char* S_mis   = OPT.S_misgeno ? OPT.S_misgeno : "0";
	char        C_sep   = OPT.isAssigned("sepallele") && OPT.S_sepallele ? OPT.S_sepallele[0] : '\0';

	char  Ca_joined[4] = {0, 0, 0, 0};
	char *S_a1 = nullptr, *S_a2 = nullptr;
	if (OPT.B_consecallele) {
		char* S_tok = _getString(S_pos, Sp_next);
		if (strlen(S_tok) != 2) return -2;
		// Each character of the joined token is an allele text of its own.
		Ca_joined[0] = S_tok[0];
		Ca_joined[2] = S_tok[1];
		S_a1 = Ca_joined, S_a2 = Ca_joined + 2;
	} else if (!_cutSeparate(S_pos, C_sep, S_a1, S_a2, Sp_next)) {
		*Sp_next = nullptr;
		return -1;
	}

	bool B_mis1, B_mis2;
	if (B_indel) {
		B_mis1 = !strcmp(S_a1, S_mis);
		B_mis2 = !strcmp(S_a2, S_mis);
	} else {
		if (strlen(S_a1) != 1 || strlen(S_a2) != 1) return -2;
		B_mis1 = S_a1[0] == S_mis[0];
		B_mis2 = S_a2[0] == S_mis[0];
	}
	if (B_mis1 != B_mis2) return -3;
	if (B_mis1) return -9;

	const char* Na_table = _tableFor(*this, X_vrt);
	int N_c1 = B_indel ? _getIndel(X_vrt, S_a1, Na_table) : _getVariant(X_vrt, S_a1[0], Na_table);
	int N_c2 = B_indel ? _getIndel(X_vrt, S_a2, Na_table) : _getVariant(X_vrt, S_a2[0], Na_table);
	if (N_c1 < 0 || N_c2 < 0) {
		X_vrt.B_multiAllele = 1;
		if (Sp_third) *Sp_third = N_c1 < 0 ? S_a1 : S_a2;
		return -4;
	}
	return N_c1 + N_c2;
}
