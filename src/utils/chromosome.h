// Chromosome codes and species settings.
//
// A chromosome code is 1..N_maxAutoChr for the autosomes, then one code per
// letter of the species' other chromosomes (OPT.S_extraChr), -1 for an
// unplaced variant; 0 is "Un".  The species settings live in the option
// object (N_maxAutoChr, N_maxChr, S_extraChr), which start-up fills once from
// the species' settings below.
#pragma once
#include <cstdint>

// Highest chromosome code of any known species (dog).  Arrays indexed by a
// chromosome code need MAX_CHR_ANY_SPECIES + 1 slots.
const int32_t MAX_CHR_ANY_SPECIES = 41;

struct SpeciesInfo {
	const char* S_name;
	int32_t     N_maxAutoChr;
	int32_t     N_maxChr;
	const char* S_extraChr;
};

// Settings of a species named S_name (letter case ignored); null when unknown.
const SpeciesInfo* findSpecies(const char* S_name);
// The human settings, which apply without --species.
const SpeciesInfo& defaultSpecies();

// Chromosome text ("chr1", "22", "X", "XY", "MT", ...) to its code; -1 when
// it names no chromosome of the species.  X, Y, XY, MT and M (with or without
// "chr") name the species' letter codes, whatever its numbering.  The whole
// text must be the name: a contig with trailing text ("chr1_gl000191_random",
// "17_ctg5_hap1") is unplaced.
int32_t getChr(const char* S_chr);
// True for the names that the files use for the unplaced code itself: "0"
// and "Un", with or without "chr".
bool isUnplacedName(const char* S_chr);
// Code to its name; "Un" for a code without one.  The text is static.
const char* getChrStr(int32_t N_chr);
// Autosome text of at most two characters to its code, -1 for anything that
// is not an autosome; a longer text ends the program.
int32_t getChrAuto(const char* S_chr);
// N_chr when it is an autosome code of the species, else -1.
int32_t checkAutosome(int32_t N_chr);
// Code of the species' X chromosome: the one after the autosomes, or -1 for
// a species without an X (rice).
int32_t chrXCode();
// True when N_chr is the species' X chromosome.
bool isChrX(int32_t N_chr);
// Copies S_seq[N_from..N_to] into S_out when N_from < N_to, else writes the
// reverse complement of S_seq[N_to..N_from]; S_out needs |N_to-N_from|+2
// bytes.  A base other than A, C, G, T or N ends the output there.  Returns 1.
int getSeqStrand(const char* S_seq, int32_t N_from, int32_t N_to, char* S_out);
