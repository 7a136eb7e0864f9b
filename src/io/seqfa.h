// The reference sequence: FASTA files (plain or gzip-compressed) indexed by
// their chromosome entries, one chromosome's sequence loaded at a time.
//
// A header line begins with ">" and its first word is the chromosome label
// (a leading "chr" dropped); the lines up to the next header hold the
// sequence, read as whole lines of any length.  Letters are stored in upper
// case.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frame/stream.h"

class cSeqFa {
public:
	struct Entry {
		size_t      N_file = 0; // index of its FASTA file
		std::string S_name;     // text after ">" on its header line
		std::string S_seq;      // empty until loaded
		int64_t     N_pos = 0;  // file position of the line after its header
		int64_t     N_line = 0; // line number of its header (from 1)
	};

	// Indexes S_ref: one FASTA file, or when no such file opens, a comma-separated
	// list of them (files that do not open are passed over).  A chromosome named
	// twice halts; a label that names no chromosome of the species is warned of.
	explicit cSeqFa(const char* S_ref);
	cSeqFa(const cSeqFa&)            = delete;
	cSeqFa& operator=(const cSeqFa&) = delete;

	// The entry of chromosome code N_chr, null when none.
	Entry* entryOf(int32_t N_chr);
	// The chromosome codes that have an entry, in the order of the files and
	// of the entries within each file (so a compressed file is read forward).
	std::vector<int32_t> codesInFileOrder() const;
	// Reads the entry's sequence (upper-cased) into it.
	void load(Entry& X_entry);
	static void release(Entry& X_entry) { std::string().swap(X_entry.S_seq); }

private:
	void _index(size_t N_file);

	std::vector<std::string>               Sa_path;
	std::vector<std::unique_ptr<cStrFile>> Xa_file;
	std::vector<Entry>                     Xa_entry;
	std::vector<int32_t>                   Na_chrEntry; // per code 1..m (slot code-1): entry index, -1 none
};
