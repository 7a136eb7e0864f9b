// Mendelian errors of the dataset's trios and the filter that removes the
// families, samples and variants whose error rate a range selects.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "frame/option.h"

class cIO;

// Errors and the count they are divided by; a count of 0 means nothing was
// tested, and such an entry is never flagged.
struct MendelCount {
	uint32_t N_error  = 0;
	uint32_t N_tested = 0;
};

// Tallies over the trios of the dataset: a child with genotype data whose
// father and mother both have genotype data, on the autosomal variants.
//   family (by FID)           errors of its trios / autosomal variants
//   sample (by N_idx)         errors in which it is the child / autosomal variants
//   variant (by Xa_vrt order) errors / trios
// A family without a trio, a sample that is no trio's child and a variant
// off the autosomes keep a count of 0.
struct MendelTallies {
	std::map<std::string, MendelCount> Xm_family;
	std::vector<MendelCount>           Xa_sample;
	std::vector<MendelCount>           Xa_variant;
};

// True when the child's genotype cannot come from the parents' (codes 0, 1,
// 2 copies of allele 2, -9 missing).  A missing child is no error; a parent
// homozygous for the other allele is one even when the other parent is missing.
bool isMendelError(int8_t N_father, int8_t N_mother, int8_t N_child);

// The calls of a trio that a Mendel error puts in doubt.
enum eMendelSuspect : uint8_t { MENDEL_FATHER = 1, MENDEL_MOTHER = 2, MENDEL_CHILD = 4 };

// The calls (eMendelSuspect bits) in doubt when the child's genotype cannot
// come from the parents' (codes as above); 0 when it can.  A heterozygous
// child of parents homozygous for the same allele puts all three in doubt;
// a homozygous child, each parent homozygous for the other allele with
// itself, or itself alone when both parents are.  A hemizygous son
// (B_hemizygousSon: a male on X, his 0 or 2 his one allele) has his
// mother's allele alone: against a mother homozygous for the other allele
// both are in doubt; his heterozygous call, which counts as missing, puts
// nothing in doubt.
uint8_t mendelSuspects(int8_t N_father, int8_t N_mother, int8_t N_child, bool B_hemizygousSon = false);

MendelTallies countMendelErrors(const cIO& X_io);

// The ranges of the filter, per level a fil form (removes what lies inside)
// and an inc form (removes what lies outside); null where not given.  The
// fil form wins when both of a level are given.
struct MendelRanges {
	const RangeValue* Xp_filFam  = nullptr;
	const RangeValue* Xp_incFam  = nullptr;
	const RangeValue* Xp_filSamp = nullptr;
	const RangeValue* Xp_incSamp = nullptr;
	const RangeValue* Xp_filVar  = nullptr;
	const RangeValue* Xp_incVar  = nullptr;
};
