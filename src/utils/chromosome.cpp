#include "utils/chromosome.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "frame/common.h"
#include "frame/option.h"

namespace {
const SpeciesInfo Xa_species[] = {
	// PLINK's numbering: 23 X, 24 Y, 25 XY (pseudo-autosomal), 26 MT.
	{"human", 22, 26, "XYZM"},
	{"rice", 12, 14, "MC"},
	{"mouse", 19, 22, "XYM"},
	{"rat", 20, 23, "XYM"},
	{"rabbit", 21, 24, "XYM"},
	{"sheep", 26, 29, "XYM"},
	{"cow", 29, 32, "XYM"},
	{"horse", 31, 34, "XYM"},
	{"dog", 38, 41, "XYM"},
	{"pig", 18, 21, "XYM"},
};
const size_t N_SPECIES = sizeof(Xa_species) / sizeof(Xa_species[0]);

// Names of codes 0..42; every species' autosomes fit in it.
const char* const Sa_chrNum[] = {"Un", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14",
	"15", "16", "17", "18", "19", "20", "21", "22", "23", "24", "25", "26", "27", "28", "29", "30", "31", "32", "33",
	"34", "35", "36", "37", "38", "39", "40", "41", "42"};
const int32_t N_CHRNUM = (int32_t)(sizeof(Sa_chrNum) / sizeof(Sa_chrNum[0]));

// The settings the conversions work on.  Until start-up has applied a
// species the option object holds none, and the human settings stand in so
// that no conversion ever runs on an empty species.
SpeciesInfo _current() {
	const cOption& X_opt = OPT;
	if (X_opt.N_maxChr <= 0 || !X_opt.S_extraChr) return defaultSpecies();
	return SpeciesInfo{nullptr, X_opt.N_maxAutoChr, X_opt.N_maxChr, X_opt.S_extraChr};
}

const char* _letterName(char C_letter) {
	switch (C_letter) {
	case 'Z': return "XY";
	case 'X': return "X";
	case 'Y': return "Y";
	case 'M': return "MT";
	case 'C': return "CH";
	default: return "";
	}
}

// Letter of a non-numeric chromosome name; 0 when it names none.  The whole
// name counts: "XY" is the pseudo-autosomal letter Z, "X" the letter X, "Y"
// the letter Y, "M" and "MT" the letter M, "C" and "CH" the letter C; any
// other text (a contig such as "Y_random") names nothing.
char _textLetter(const char* S_chr) {
	static const struct {
		const char* S_name;
		char        C_letter;
	} Xa_names[] = {{"X", 'X'}, {"Y", 'Y'}, {"XY", 'Z'}, {"M", 'M'}, {"MT", 'M'}, {"C", 'C'}, {"CH", 'C'}};
	for (const auto& X : Xa_names)
		if (!strcmp(S_chr, X.S_name)) return X.C_letter;
	return 0;
}

const char* _skipChrPrefix(const char* S_chr) {
	if ((S_chr[0] == 'c' && S_chr[1] == 'h' && S_chr[2] == 'r') ||
		(S_chr[0] == 'C' && ((S_chr[1] == 'H' && S_chr[2] == 'R') || (S_chr[1] == 'h' && S_chr[2] == 'r'))))
		return S_chr + 3;
	return S_chr;
}

char _complement(char C_base) {
	switch (C_base) {
	case 'A': return 'T';
	case 'T': return 'A';
	case 'C': return 'G';
	case 'G': return 'C';
	case 'N': return 'N';
	default: return '\0';
	}
}
} // namespace

const SpeciesInfo& defaultSpecies() {
	return Xa_species[0];
}

const SpeciesInfo* findSpecies(const char* S_name) {
	if (!S_name) return nullptr;
	for (size_t i = 0; i < N_SPECIES; i++)
		if (!strcasecmp(S_name, Xa_species[i].S_name)) return &Xa_species[i];
	return nullptr;
}

int32_t getChr(const char* S_chr) {
	if (!S_chr) return -1;
	SpeciesInfo X_sp   = _current();
	const char* S_rest = _skipChrPrefix(S_chr);
	char*       S_end  = nullptr;
	long        N_val  = strtol(S_rest, &S_end, 10);
	if (S_end != S_rest) {
		// A number names a chromosome only as the whole name: "17_ctg5_hap1"
		// is a contig, not chromosome 17.
		if (*S_end || N_val <= 0 || N_val > X_sp.N_maxChr) return -1;
		return (int32_t)N_val;
	}
	char C_letter = _textLetter(S_rest);
	if (!C_letter) return -1;
	const char* S_pos = strchr(X_sp.S_extraChr, C_letter);
	if (!S_pos) return -1;
	return X_sp.N_maxAutoChr + 1 + (int32_t)(S_pos - X_sp.S_extraChr);
}

bool isUnplacedName(const char* S_chr) {
	if (!S_chr) return false;
	const char* S_rest = _skipChrPrefix(S_chr);
	return !strcmp(S_rest, "0") || !strcmp(S_rest, "Un");
}

const char* getChrStr(int32_t N_chr) {
	SpeciesInfo X_sp = _current();
	if (N_chr < 0 || N_chr > X_sp.N_maxChr) return "Un";
	if (N_chr <= X_sp.N_maxAutoChr) return N_chr < N_CHRNUM ? Sa_chrNum[N_chr] : "Un";
	return _letterName(X_sp.S_extraChr[N_chr - X_sp.N_maxAutoChr - 1]);
}

int32_t getChrAuto(const char* S_chr) {
	if (!S_chr) return -1;
	if (strlen(S_chr) >= 3) {
		// Ends without the halt banner, but the log still gets the reason.
		logPrint(1, "getChrAuto", "Invalid chromosome definition [%s]\n", S_chr);
		logClose();
		exit(1);
	}
	// getChr's whole-name rule: "1_" and "1p" name no chromosome, X, Y and MT no autosome.
	return checkAutosome(getChr(S_chr));
}

int32_t checkAutosome(int32_t N_chr) {
	// Negative codes are never autosomes: -1 is the unplaced code, and any
	// other negative value would index outside per-chromosome arrays.
	if (N_chr <= 0 || N_chr > _current().N_maxAutoChr) return -1;
	return N_chr;
}

int32_t chrXCode() {
	// Every species with an X numbers it right after the autosomes; rice's
	// code there is its mitochondrion, which must not be counted as an X.
	SpeciesInfo X_sp = _current();
	return X_sp.S_extraChr[0] == 'X' ? X_sp.N_maxAutoChr + 1 : -1;
}

bool isChrX(int32_t N_chr) {
	return N_chr >= 1 && N_chr == chrXCode();
}

int getSeqStrand(const char* S_seq, int32_t N_from, int32_t N_to, char* S_out) {
	if (N_from < N_to) {
		size_t N_len = (size_t)(N_to - N_from + 1);
		memcpy(S_out, S_seq + N_from, N_len);
		S_out[N_len] = '\0';
		return 1;
	}
	int32_t N_out = 0;
	for (int32_t i = N_from; i >= N_to; i--) S_out[N_out++] = _complement(S_seq[i]);
	S_out[N_out] = '\0';
	return 1;
}
