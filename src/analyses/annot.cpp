/*
 * Loads gene ranges from a text file into a table indexed by chromosome number, then labels
 * variants with the genes that contain them or lie within a set distance. Malformed lines stop the
 * run, while lines with an unknown chromosome are counted and skipped. A single shared analysis is
 * built by the first tsAnnot call, which labels the whole dataset, and lives until releaseAnnot.
 * The options must be set before that, since they size the table.
 */
#include "analyses/annot.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "dataset/dataset.h"
#include "frame/common.h"
#include "frame/option.h"
#include "frame/stream.h"
#include "utils/chromosome.h"

namespace {

cAnnotAnalysis* X_annot = nullptr;

const int N_LINE_BUF = 65536;

inline bool _isBlank(char C) { return C == ' ' || C == '\t'; }
inline bool _isLineEnd(char C) { return C == '\0' || C == '\r' || C == '\n'; }

// Cuts the next field at *Sp_cur in place and moves the cursor past it.
// Null when the line has ended before a field; *Bp_more tells whether a blank
// or tab followed the field (so the line may go on).
char* _cutField(char** Sp_cur, bool* Bp_more) {
	char* p = *Sp_cur;
	while (_isBlank(*p)) p++;
	if (_isLineEnd(*p)) return nullptr;
	char* S_field = p;
	while (!_isBlank(*p) && !_isLineEnd(*p)) p++;
	*Bp_more = _isBlank(*p);
	// At the end of the text the cursor stays on the terminator, so a later call cannot run past
	// the buffer.
	if (*p) *p++ = '\0';
	*Sp_cur = p;
	return S_field;
}

// The position field of a line as a signed 64-bit integer.
int64_t _position(const char* S_field, const char* S_path, int N_line) {
	char* S_end = nullptr;
	// strtoll sets errno on overflow but does not clear it, so an old ERANGE would reject a valid
	// number.
	errno       = 0;
	long long N_val = strtoll(S_field, &S_end, 10);
	if (S_end == S_field || *S_end || errno == ERANGE)
		haltMsg("_loadAnnoGene", "Invalid position [%s] at line [%d] of gene annotation file [%s]", S_field, N_line,
		        S_path);
	return (int64_t)N_val;
}

// The gene name: the rest of the line without its trailing blanks and line end.
std::string _geneName(char* S_rest) {
	while (_isBlank(*S_rest)) S_rest++;
	size_t N_len = strlen(S_rest);
	while (N_len && (_isBlank(S_rest[N_len - 1]) || S_rest[N_len - 1] == '\r' || S_rest[N_len - 1] == '\n')) N_len--;
	return std::string(S_rest, N_len);
}

} // namespace

// The extra slot lets a chromosome number index the table directly; annotateVariant does not read
// slot 0.
AnnotTable emptyAnnotTable() { return AnnotTable((size_t)(OPT.N_maxChr > 0 ? OPT.N_maxChr : 0) + 1); }

AnnotLoadCount loadAnnotTable(const char* S_path, AnnotTable& X_table) {
	const char*       S_func = "_loadAnnoGene";
	std::vector<char> S_buf(N_LINE_BUF);
	cStrFile          X_file(S_path, "Gene annotation file");
	AnnotLoadCount    X_count;
	for (int N_line = 1; X_file.getLine(S_buf.data(), N_LINE_BUF); N_line++) {
		char* S_cur = S_buf.data();
		char* S_field[3];
		bool  B_more = false;
		for (int k = 0; k < 3; k++) {
			// The first field has no predecessor, so k = 0 bypasses the B_more test. On failure k
			// equals the number of fields found.
			S_field[k] = k && !B_more ? nullptr : _cutField(&S_cur, &B_more);
			if (!S_field[k]) halt(S_func, INVL_ANNOGENE_FORMAT, N_line, 4, k);
		}
		if (!B_more) halt(S_func, INVL_ANNOGENE_FORMAT, N_line, 4, 3);
		std::string S_name = _geneName(S_cur);
		if (S_name.empty()) halt(S_func, NULL_ANNOGENENAME, N_line);
		int32_t N_chr = getChr(S_field[0]);
		int64_t N_start = _position(S_field[1], S_path, N_line), N_end = _position(S_field[2], S_path, N_line);
		// Positions are parsed before this test, so a bad number stops the run even on a line that
		// would be skipped.
		if (N_chr < 0 || (size_t)N_chr >= X_table.size()) {
			X_count.N_skipped++;
			continue;
		}
		X_table[N_chr].push_back(AnnotEntry{N_start, N_end, S_name});
		X_count.N_loaded++;
	}
	if (X_count.N_skipped)
		LOGWARN(S_func, "[%u] lines of gene annotation file [%s] name a chromosome the species does not have, skipped\n",
		        X_count.N_skipped, S_path);
	LOGNOTE(S_func, "[%d] annotation entries loaded\n", (int)X_count.N_loaded);
	return X_count;
}

std::string annotDistance(uint64_t N_dist, char C_sign) {
	std::string S_text(1, C_sign);
	// Rounds half up within the unit: 1500 gives 2Kbp, and 999999 gives 1000Kbp because the unit
	// is chosen before rounding.
	if (N_dist <= 999) return S_text + std::to_string(N_dist) + "bp";
	if (N_dist <= 999999) return S_text + std::to_string((uint64_t)(N_dist / 1000.0 + 0.5)) + "Kbp";
	return S_text + std::to_string((uint64_t)(N_dist / 1000000.0 + 0.5)) + "Mbp";
}

std::string annotateVariant(const AnnotTable& X_table, int32_t N_chr, uint32_t N_pos, int64_t N_range) {
	std::string S_text;
	if (N_chr >= 1 && (size_t)N_chr < X_table.size() && N_chr <= OPT.N_maxChr) {
		// Signed 64-bit keeps the differences below from wrapping as unsigned 32-bit ones would.
		const int64_t x = N_pos;
		for (const AnnotEntry& X_gene : X_table[N_chr]) {
			std::string S_part;
			// Both ends count as inside. For a gene at 1000 to 2000 and a range of 500, position
			// 700 gives name(-300bp) and 2300 gives name(+300bp); a negative range turns off
			// nearby matches.
			if (X_gene.N_start <= x && x <= X_gene.N_end)
				S_part = X_gene.S_name;
			else if (N_range >= 0 && std::max<int64_t>(X_gene.N_start - N_range, 0) <= x && x <= X_gene.N_end + N_range)
				S_part = X_gene.S_name + "(" +
				         (x < X_gene.N_start ? annotDistance((uint64_t)(X_gene.N_start - x), '-')
				                             : annotDistance((uint64_t)(x - X_gene.N_end), '+')) +
				         ")";
			else
				continue;
			S_text += S_text.empty() ? S_part : "," + S_part;
		}
	}
	return S_text.empty() ? "<NA>" : S_text;
}

cAnnotAnalysis::cAnnotAnalysis(cIO* X_io, const AnnotSettings& X_settings)
	: cAnalysis(X_io), X_table(emptyAnnotTable()), X_settings(X_settings) {
	if (!X_settings.S_geneFile.empty()) loadAnnotTable(X_settings.S_geneFile.c_str(), X_table);
	if (X_settings.B_variant) halt("cAnnotAnalysis", SYST_NULL_IMPLEMENT, "SNP-level annotation");
}

void cAnnotAnalysis::annorange(VariantRecord& X_vrt) const {
	std::string S_text = annotateVariant(X_table, X_vrt.N_chr, X_vrt.N_pos, X_settings.N_range);
	// The previous label is freed before its replacement, so annotating a variant again does not
	// leak.
	delete[] X_vrt.S_annot;
	X_vrt.S_annot = dupText(S_text.c_str());
}

void cAnnotAnalysis::run() {
	for (VariantRecord& X_vrt : X_io->Xa_vrt) annorange(X_vrt);
}

cAnnotAnalysis* tsAnnot(cIO* X_io) {
	// Once the analysis exists, X_io is ignored, so another dataset needs releaseAnnot first.
	if (X_annot) return X_annot;
	if (!X_io) halt("tsAnnot", SYST_NULL_IO);
	X_annot = new cAnnotAnalysis(X_io, annotSettings());
	X_annot->run();
	return X_annot;
}

void releaseAnnot() {
	delete X_annot;
	// Clearing the pointer makes a second release harmless and lets tsAnnot build anew.
	X_annot = nullptr;
}
