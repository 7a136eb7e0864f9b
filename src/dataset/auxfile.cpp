// Line reading and the variant look-up shared by the auxiliary-file readers.
#include "dataset/auxfile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "frame/common.h"
#include "dataset/dataset.h"
#include "frame/stream.h"
#include "frame/option.h"
#include "frame/text.h"

cAuxLineBuffer::cAuxLineBuffer(int N_bytes) : S_buf((char*)malloc((size_t)N_bytes)), N_size(N_bytes) {
	if (!S_buf) halt("readAuxLine", FAIL_MEMALLOC_W_SYSMSG, N_bytes, "io", __LINE__, strerror(errno ? errno : ENOMEM));
}
cAuxLineBuffer::~cAuxLineBuffer() { free(S_buf); }

bool readAuxLine(cStrFile& X_file, std::string& S_line, cAuxLineBuffer& X_buf) {
	S_line.clear();
	if (!X_file.getLine(X_buf.S_buf, X_buf.N_size)) return false;
	S_line = X_buf.S_buf;
	// A line longer than the buffer arrives in several reads; join them so that its
	// tail is never taken for a line of its own.
	while (X_file.isLineCut() && X_file.getLine(X_buf.S_buf, X_buf.N_size)) S_line += X_buf.S_buf;
	// The stream keeps the line feed (and a DOS carriage return) in the text it returns.
	while (!S_line.empty() && (S_line.back() == '\r' || S_line.back() == '\n')) S_line.pop_back();
	return true;
}

std::vector<char*> auxTokens(std::string& S_line) {
	std::vector<char*> Sa_tok;
	char*              S_next = &S_line[0];
	while (S_next) Sa_tok.push_back(_getString(S_next, &S_next));
	// A line of blanks only gives one empty token, which names nothing.
	if (Sa_tok.size() == 1 && !*Sa_tok[0]) Sa_tok.clear();
	return Sa_tok;
}

double auxReal(const char* S_func, const char* S_token, const char* S_path, int N_line, int N_col,
               bool B_nonFiniteOk) {
	double      R_val  = 0.0;
	const char* S_text = S_token ? S_token : "";
	const char* S_file = S_path ? S_path : "";
	// Blanks never reach here inside a token; a leading one would be no token at all.
	int N_read = *S_text == ' ' || *S_text == '\t' ? NUMBER_INVALID : readNumber(S_text, R_val);
	if (N_read == NUMBER_OK) return R_val;
	if (N_read == NUMBER_NONFINITE) {
		// A number beyond the range of a double is the infinity of its sign
		// (readNumber gives it so), as "inf" is: one rule for both.
		if (B_nonFiniteOk) return R_val;
		haltMsg(S_func, "Non-finite number [%s] in line %d of [%s], column %d", S_text, N_line, S_file, N_col);
	}
	haltMsg(S_func, "Invalid number [%s] in line %d of [%s], column %d", S_text, N_line, S_file, N_col);
}

VariantSlots buildVariantSlots(const cIO& X_io) {
	int32_t      N_max = OPT.N_maxChr > 0 ? OPT.N_maxChr : 0;
	VariantSlots Xa_slot((size_t)N_max + 1);
	for (size_t i = 0; i < X_io.Xa_vrt.size(); i++) {
		const VariantRecord& X_vrt = X_io.Xa_vrt[i];
		if (!X_vrt.S_name) continue;
		int32_t N_slot = (X_vrt.N_chr >= 1 && X_vrt.N_chr <= N_max) ? X_vrt.N_chr : 0;
		Xa_slot[(size_t)N_slot].emplace(X_vrt.S_name, (uint32_t)i); // emplace keeps the first one
	}
	return Xa_slot;
}

int64_t findVariantInSlots(const VariantSlots& Xa_slot, const std::string& S_name) {
	for (const auto& Xm_slot : Xa_slot) {
		auto X_it = Xm_slot.find(S_name);
		if (X_it != Xm_slot.end()) return X_it->second;
	}
	return -1;
}
