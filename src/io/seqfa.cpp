// The reference sequence of the VCF writer.
#include "io/seqfa.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "frame/common.h"
#include "frame/option.h"
#include "utils/chromosome.h"
#include "utils/lists.h"

namespace {

// The chromosome label of a header's text: its first word without a leading "chr".
std::string _label(const std::string& S_name) {
	// Without a blank or tab, find_first_of gives npos and the whole text is the word. The prefix
	// test is case-sensitive: "chr7 some text" gives "7", while "Chr7" stays as it is.
	std::string S_word = S_name.substr(0, S_name.find_first_of(" \t"));
	return S_word.compare(0, 3, "chr") == 0 ? S_word.substr(3) : S_word;
}

// The reader's lines are released with free(), so a unique_ptr with its default delete would not
// fit them.
struct LineFree {
	void operator()(char* S) const { free(S); }
};
using LinePtr = std::unique_ptr<char, LineFree>;

} // namespace

cSeqFa::cSeqFa(const char* S_ref) : Na_chrEntry((size_t)OPT.N_maxChr, -1) {
	// This open only decides whether S_ref is one path or a list; the files that get indexed are
	// opened again below.
	cStrFile X_single(S_ref, "Reference FASTA path file", true);
	if (!X_single.failed()) {
		Sa_path.push_back(S_ref);
	} else {
		int    N_count = 0;
		char** Sa_list = loadStringValues(S_ref, N_count);
		for (int i = 0; i < N_count; i++) Sa_path.push_back(Sa_list[i]);
		freeStringValues(Sa_list, N_count);
	}
	X_single.close();
	for (size_t f = 0; f < Sa_path.size(); f++) {
		// A file that failed to open still takes its place, so that one index fits Sa_path,
		// Xa_file and Entry::N_file.
		Xa_file.emplace_back(new cStrFile(Sa_path[f].c_str(), "Reference FASTA file", true));
		if (!Xa_file[f]->failed()) _index(f);
	}
}

void cSeqFa::_index(size_t N_file) {
	cStrFile& X_file = *Xa_file[N_file];
	const std::string& S_path = Sa_path[N_file];
	for (LinePtr S_line(X_file.readLine()); S_line; S_line.reset(X_file.readLine())) {
		if (S_line.get()[0] != '>') continue;
		Entry X_entry;
		X_entry.N_file = N_file;
		X_entry.S_name = S_line.get() + 1;
		// The header has just been read, so this is where load() seeks to; it then counts lines on
		// from the header's number.
		X_entry.N_pos  = X_file.tell();
		X_entry.N_line = X_file.lineNumber();
		std::string S_word = X_entry.S_name.substr(0, X_entry.S_name.find_first_of(" \t"));
		logPrint(1, "cSeqFa", "Chromosome [%s] found in FASTA\n", S_word.c_str());

		std::string S_label = _label(X_entry.S_name);
		int32_t     N_chr   = getChr(S_label.c_str());
		// An entry with an unknown label is still added to Xa_entry, but no slot points at it, so
		// entryOf() and codesInFileOrder() pass it by.
		if (N_chr < 1 || N_chr > OPT.N_maxChr) {
			LOGWARN("cSeqFa", "Unrecognized chromosome label [%s] in file [%s]\n", S_label.c_str(), S_path.c_str());
		} else if (Na_chrEntry[N_chr - 1] >= 0) {
			haltMsg("cSeqFa", "Reference FASTA file [%s] found for chromosome [%s] but it is duplicated",
			        S_path.c_str(), getChrStr(N_chr));
		} else
			Na_chrEntry[N_chr - 1] = (int32_t)Xa_entry.size();
		Xa_entry.push_back(X_entry);
	}
}

cSeqFa::Entry* cSeqFa::entryOf(int32_t N_chr) {
	if (N_chr < 1 || N_chr > (int32_t)Na_chrEntry.size() || Na_chrEntry[N_chr - 1] < 0) return nullptr;
	// Xa_entry grows only while the constructor indexes the files, so the pointer holds for the
	// object's life.
	return &Xa_entry[(size_t)Na_chrEntry[N_chr - 1]];
}

std::vector<int32_t> cSeqFa::codesInFileOrder() const {
	std::vector<int32_t> Na_code;
	for (size_t c = 0; c < Na_chrEntry.size(); c++)
		if (Na_chrEntry[c] >= 0) Na_code.push_back((int32_t)c + 1);
	// Entries are indexed file by file, each file from its start.
	std::sort(Na_code.begin(), Na_code.end(),
	          [this](int32_t a, int32_t b) { return Na_chrEntry[a - 1] < Na_chrEntry[b - 1]; });
	return Na_code;
}

void cSeqFa::load(Entry& X_entry) {
	cStrFile& X_file = *Xa_file[X_entry.N_file];
	X_entry.S_seq.clear();
	X_file.seek(X_entry.N_pos, SEEK_SET);
	int64_t N_line = X_entry.N_line;
	for (LinePtr S_line(X_file.readLine()); S_line && S_line.get()[0] != '>'; S_line.reset(X_file.readLine())) {
		// Counted before the bases are checked, so the error names the line being read.
		N_line++;
		char*  S   = S_line.get();
		size_t N_n = strlen(S);
		while (N_n && strchr("\n\r \t", S[N_n - 1])) N_n--;
		// Only trailing blanks were trimmed; one inside the line halts here.
		for (size_t i = 0; i < N_n; i++) {
			// A base that is no letter would turn into a control character
			// in the written REF column.
			if (!isalpha((unsigned char)S[i]))
				haltMsg("cSeqFa", "Invalid base [%c] in the sequence of [%s], line %lld of reference FASTA file [%s]",
				        S[i], X_entry.S_name.c_str(), (long long)N_line, Sa_path[X_entry.N_file].c_str());
			// Clearing bit 0x20 turns 'a' (0x61) into 'A' (0x41) and leaves capitals alone, which
			// holds only for the letters let through above.
			S[i] = (char)(S[i] & ~0x20);
		}
		X_entry.S_seq.append(S, N_n);
	}
}
