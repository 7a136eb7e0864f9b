// Dataset merging: the merge list, the allele table, the genotype rule of
// each merge mode and the sample records of the merged dataset.
#include "dataset/merge.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "dataset/dataset.h"
#include "dataset/genorows.h"
#include "dataset/sample_missing_rate.h"
#include "dev/memmgr.h"
#include "frame/common.h"
#include "frame/option.h"
#include "frame/result.h"
#include "frame/stream.h"
#include "utils/chromosome.h"

namespace {

const char* S_MERGE = "merge";

MergeSettings X_settings;

// --- Merge list --------------------------------------------------------------------

struct ListFormat {
	const char* S_ext;
	int32_t     N_format;
	const char* S_second; // option that field 2 assigns
	const char* S_third;  // option that field 3 assigns, or null
};

const ListFormat Xa_FORMATS[] = {
	{"bed", cIO::FMT_BED, "bim", "fam"}, {"ped", cIO::FMT_PED, "map", nullptr},
	{"raw", cIO::FMT_PED, "map", nullptr}, {"lgen", cIO::FMT_LGEN, "map", nullptr},
	{"tped", cIO::FMT_TPED, "fam", nullptr}, {"vcf", cIO::FMT_VCF, "fam", nullptr},
};
const char* const Sa_COMPANIONS[] = {"fam", "bim", "map"};

bool _isSeparator(char C) { return C == '\t' || C == ' ' || C == ','; }
bool _isLineEnd(char C) { return C == '\0' || C == '\r' || C == '\n'; }

// Up to three fields of a list line: a separator ends a field, blanks after
// it are skipped, a line end ends the line.
std::vector<std::string> _listFields(const std::string& S_line) {
	std::vector<std::string> Sa_field(3);
	const char*              p = S_line.c_str();
	for (int f = 0; f < 3; f++) {
		const char* S_start = p;
		while (!_isLineEnd(*p) && !_isSeparator(*p)) p++;
		Sa_field[f].assign(S_start, p);
		if (_isLineEnd(*p)) break;
		p++;
		while (*p == ' ' || *p == '\t') p++;
	}
	return Sa_field;
}

// --- Allele table --------------------------------------------------------------------

bool _hasAllele1(const VariantRecord& X, bool B_indel) { return B_indel ? X.S_al1 && *X.S_al1 : X.C_al1 != 0; }
bool _hasAllele2(const VariantRecord& X, bool B_indel) { return B_indel ? X.S_al2 && *X.S_al2 : X.C_al2 != 0; }

// An absent current allele becomes the new variant's allele N_which, when known.
void _takeAllele(char& C_al, char*& S_al, const VariantRecord& X_new, int N_which, bool B_indel) {
	if (B_indel) {
		const char* S_take = N_which == 1 ? X_new.S_al1 : X_new.S_al2;
		if (!S_take || !*S_take) return;
		delete[] S_al;
		S_al = dupText(S_take);
	} else {
		char C_take = N_which == 1 ? X_new.C_al1 : X_new.C_al2;
		if (C_take) C_al = C_take;
	}
}

// The current variant learns the alleles it lacks from a compatible new one:
// the new allele that stands where the current one is absent (allele 1 is
// absent for a BIM line "x 0", which knows only allele 2).
void _completeAlleles(VariantRecord& X_cur, const VariantRecord& X_new, bool B_flip, bool B_indel) {
	if (!_hasAllele2(X_cur, B_indel)) _takeAllele(X_cur.C_al2, X_cur.S_al2, X_new, B_flip ? 1 : 2, B_indel);
	if (!_hasAllele1(X_cur, B_indel)) _takeAllele(X_cur.C_al1, X_cur.S_al1, X_new, B_flip ? 2 : 1, B_indel);
}

VariantRecord _copyVariant(const VariantRecord& X_src) {
	VariantRecord X_copy = X_src;
	X_copy.S_name        = dupText(X_src.S_name);
	X_copy.S_al1         = dupText(X_src.S_al1);
	X_copy.S_al2         = dupText(X_src.S_al2);
	X_copy.S_annot       = dupText(X_src.S_annot);
	return X_copy;
}

// Where the variants of the new dataset go: their merged column and whether
// their genotypes count the other allele.
struct VariantPlacement {
	std::vector<uint32_t> Na_col;
	std::vector<uint8_t>  Ba_flip;
	uint32_t              N_merged = 0;
};

// A row of the error list: the variant, the alleles of both sides, the kind.
std::vector<std::string> _errorRow(const VariantRecord& X_c, const VariantRecord& X_n, bool B_indel,
                                   const char* S_type) {
	char S_b1[2], S_b2[2], S_b3[2], S_b4[2];
	// alleleText spells a character allele out; under --indel it takes the strings.
	const char* S_c1 = alleleText(X_c.C_al1, B_indel ? X_c.S_al1 : nullptr, S_b1);
	const char* S_c2 = alleleText(X_c.C_al2, B_indel ? X_c.S_al2 : nullptr, S_b2);
	const char* S_n1 = alleleText(X_n.C_al1, B_indel ? X_n.S_al1 : nullptr, S_b3);
	const char* S_n2 = alleleText(X_n.C_al2, B_indel ? X_n.S_al2 : nullptr, S_b4);
	return {exportText(X_n.S_name), exportText(S_c1), exportText(S_c2), exportText(S_n1), exportText(S_n2), S_type};
}

// The error list holds the rows of every dataset merged so far, so that a
// later dataset does not erase what an earlier one listed.
void _writeErrorList(const MergeLedger& X_ledger) {
	cTableExporter X_table("variant.err.lst", "ssssss", "List of erroneous variants", false, 6, "VARIANT", "ORIG_AL1",
	                       "ORIG_AL2", "ALT_AL1", "ALT_AL2", "TYPE");
	for (const std::vector<std::string>& Sa : X_ledger.Sa_errorRow)
		X_table.write(6, Sa[0].c_str(), Sa[1].c_str(), Sa[2].c_str(), Sa[3].c_str(), Sa[4].c_str(), Sa[5].c_str());
}

void _logIncompatible(const VariantRecord& X_c, const VariantRecord& X_n, size_t N_found) {
	if (N_found <= 4)
		LOGWARN(S_MERGE, "Allele definition is not compatible! src[%c,%c] new[%c,%c]\n", X_c.C_al1 ? X_c.C_al1 : '0',
		        X_c.C_al2 ? X_c.C_al2 : '0', X_n.C_al1 ? X_n.C_al1 : '0', X_n.C_al2 ? X_n.C_al2 : '0');
	else if (N_found == 5)
		LOGWARN(S_MERGE, "More than five errors found in allele matching...\n");
}

// One name on two chromosomes names two variants: nothing can merge them.
// An unplaced side (a RAW file, a contig) tells nothing against the other.
void _checkChromosome(const VariantRecord& X_c, const VariantRecord& X_n, const std::string& S_source) {
	if (X_c.N_chr < 1 || X_n.N_chr < 1 || X_c.N_chr == X_n.N_chr) return;
	std::string S_cur = getChrStr(X_c.N_chr);
	haltMsg(S_MERGE, "Variant [%s] is on chromosome [%s] in the merged dataset but on chromosome [%s] in [%s], cannot merge",
	        exportText(X_n.S_name), S_cur.c_str(), getChrStr(X_n.N_chr), S_source.c_str());
}

// Positions that both sides know and that differ.
bool _positionsDiffer(const VariantRecord& X_c, const VariantRecord& X_n) {
	return X_c.N_pos && X_n.N_pos && X_c.N_pos != X_n.N_pos;
}

// Variant names that occur more than once in one dataset.  Only the first
// variant of a name is matched by name; a later one of the same dataset is
// kept as a variant of its own.  Ba_dup flags the later ones.
struct DuplicateNames {
	std::vector<uint8_t> Ba_dup;
	uint32_t             N_dup = 0;
	std::string          S_first;
};

DuplicateNames _duplicateNames(const cIO* X_io) {
	DuplicateNames                  X;
	std::unordered_set<std::string> Xs_seen;
	X.Ba_dup.assign(X_io->N_variant, 0);
	for (uint32_t v = 0; v < X_io->N_variant; v++) {
		const char* S_name = exportText(X_io->Xa_vrt[v].S_name);
		if (Xs_seen.insert(S_name).second) continue;
		X.Ba_dup[v] = 1;
		if (!X.N_dup++) X.S_first = S_name;
	}
	return X;
}

void _warnDuplicateNames(const DuplicateNames& X, const std::string& S_source) {
	if (X.N_dup)
		LOGWARN(S_MERGE,
		        "[%s] contains [%u] duplicate variant names (first [%s]): only the first variant of a name is merged "
		        "with the variants of that name in other datasets, the others are kept as variants of their own\n",
		        S_source.c_str(), X.N_dup, X.S_first.c_str());
}

// Steps 2 to 4: merged columns of the new variants; the current variant list
// grows by the new names and learns missing alleles.  A name on another
// chromosome halts; one at another position keeps the current place and is
// listed; incompatible alleles write the error list and halt.
VariantPlacement _placeVariants(cIO* X_cur, const cIO* X_new, bool B_indel, MergeLedger& X_ledger,
                                const std::string& S_source) {
	// A name stands for its first variant (emplace keeps the first).
	std::unordered_map<std::string, uint32_t> Xm_col;
	for (uint32_t v = 0; v < X_cur->N_variant; v++) Xm_col.emplace(exportText(X_cur->Xa_vrt[v].S_name), v);
	DuplicateNames X_dupNew = _duplicateNames(X_new);
	_warnDuplicateNames(X_dupNew, S_source);

	VariantPlacement      X_place;
	size_t                N_bad = 0, N_moved = 0;
	std::string           S_moved;
	uint32_t              N_next = X_cur->N_variant;
	std::vector<uint32_t> Na_added;
	for (uint32_t v = 0; v < X_new->N_variant; v++) {
		const VariantRecord& X_n  = X_new->Xa_vrt[v];
		auto                 X_it = X_dupNew.Ba_dup[v] ? Xm_col.end() : Xm_col.find(exportText(X_n.S_name));
		if (X_it == Xm_col.end()) {
			X_place.Na_col.push_back(N_next++);
			X_place.Ba_flip.push_back(0);
			Na_added.push_back(v);
			continue;
		}
		VariantRecord& X_c = X_cur->Xa_vrt[X_it->second];
		_checkChromosome(X_c, X_n, S_source);
		if (_positionsDiffer(X_c, X_n)) {
			X_ledger.Sa_errorRow.push_back(_errorRow(X_c, X_n, B_indel, "POSITION"));
			if (!N_moved++)
				S_moved = strFormat("%s at %u, there at %u", exportText(X_n.S_name), X_c.N_pos, X_n.N_pos);
		}
		eAlleleMatch N_match = matchAlleles(X_c, X_n, B_indel);
		X_place.Na_col.push_back(X_it->second);
		X_place.Ba_flip.push_back(N_match == ALLELES_FLIPPED);
		if (N_match == ALLELES_INCOMPATIBLE) {
			X_ledger.Sa_errorRow.push_back(_errorRow(X_c, X_n, B_indel, incompatibilityType(X_c, X_n, B_indel)));
			_logIncompatible(X_c, X_n, ++N_bad);
			continue;
		}
		_completeAlleles(X_c, X_n, N_match == ALLELES_FLIPPED, B_indel);
	}
	if (N_bad || N_moved) _writeErrorList(X_ledger);
	if (N_bad) haltMsg(S_MERGE, "Found that [%d] variants have incompatible alleles, stop!", (int)N_bad);
	if (N_moved)
		LOGWARN(S_MERGE,
		        "[%d] variants of [%s] have the name of a merged variant at another position (first [%s]), they keep "
		        "the merged variant's position and are listed in [%s]\n",
		        (int)N_moved, S_source.c_str(), S_moved.c_str(), exportPath("variant.err.lst").c_str());
	for (uint32_t v : Na_added) X_cur->Xa_vrt.push_back(_copyVariant(X_new->Xa_vrt[v]));
	X_place.N_merged = N_next;
	return X_place;
}

// --- Samples and genotypes --------------------------------------------------------------

// Step 5: the merged row of each sample of the new dataset's list.  Samples
// known with a genotype row keep it; the others get new rows in list order.
std::vector<uint32_t> _placeSamples(const cIO* X_cur, const cIO* X_new, uint32_t* Np_merged) {
	std::vector<uint32_t> Na_row;
	uint32_t              N_next = X_cur->N_sample;
	for (const SampleRecord* Xp_new : X_new->Xa_sample) {
		auto X_it = X_cur->Xm_sample.find(Xp_new->S_IID);
		if (X_it != X_cur->Xm_sample.end() && X_it->second.N_idx >= 0)
			Na_row.push_back((uint32_t)X_it->second.N_idx);
		else
			Na_row.push_back(N_next++);
	}
	*Np_merged = N_next;
	return Na_row;
}

bool _knownSex(int8_t N_sex) { return N_sex == 1 || N_sex == 2; }

// Samples matched by IID are one sample only by their IID: a family ID or a
// known sex that differs may well be another person of the same name.
void _warnDifferingSamples(const cIO* X_cur, const cIO* X_new, const std::vector<uint32_t>& Na_row,
                           const std::string& S_source) {
	uint32_t    N_differ = 0;
	std::string S_first;
	for (size_t s = 0; s < X_new->Xa_sample.size(); s++) {
		if (Na_row[s] >= X_cur->N_sample) continue;
		const SampleRecord* Xp_new = X_new->Xa_sample[s];
		const SampleRecord* Xp_cur = X_cur->Xa_sample[Na_row[s]];
		bool B_sex = _knownSex(Xp_cur->N_sex) && _knownSex(Xp_new->N_sex) && Xp_cur->N_sex != Xp_new->N_sex;
		if (Xp_cur->S_FID == Xp_new->S_FID && !B_sex) continue;
		if (!N_differ++)
			S_first = strFormat("%s: family [%s] against [%s], sex %d against %d", Xp_new->S_IID.c_str(),
			                    Xp_cur->S_FID.c_str(), Xp_new->S_FID.c_str(), (int)Xp_cur->N_sex, (int)Xp_new->N_sex);
	}
	if (N_differ)
		LOGWARN(S_MERGE,
		        "[%u] samples of [%s] have the IID of a merged sample but another family ID or sex (first [%s]), each "
		        "is merged into the sample of its IID\n",
		        N_differ, S_source.c_str(), S_first.c_str());
}

void _checkGenotype(int8_t N_geno) {
	if (N_geno != 0 && N_geno != 1 && N_geno != 2 && N_geno != -9) haltMsg(S_MERGE, "Invalid genotype [%d] found", N_geno);
}

// Steps 7 and 8: the merged genotype matrix.  Ba_conflictRow receives the
// current rows in which this dataset's calls conflicted.
int8_t** _mergeGenotypes(const cIO* X_cur, const cIO* X_new, const VariantPlacement& X_place,
                         const std::vector<uint32_t>& Na_row, uint32_t N_merged, MergeLedger& X_ledger,
                         int32_t N_mode, std::vector<uint8_t>& Ba_conflictRow) {
	const uint32_t N = X_cur->N_sample, V = X_cur->N_variant, V2 = X_place.N_merged;
	int8_t**       Na_out = allocGenoRows(N_merged, V2);
	for (uint32_t i = 0; i < N_merged; i++) {
		if (i < N) memcpy(Na_out[i], X_cur->Na_data[i], V);
		memset(Na_out[i] + (i < N ? V : 0), -9, i < N ? V2 - V : V2);
	}
	Ba_conflictRow.assign(N, 0);
	for (uint32_t s = 0; s < X_new->N_sample; s++) {
		const int8_t* Na_src = X_new->Na_data[s];
		int8_t*       Na_dst = Na_out[Na_row[s]];
		for (uint32_t v = 0; v < X_new->N_variant; v++) {
			int8_t N_geno = Na_src[v];
			_checkGenotype(N_geno);
			if (X_place.Ba_flip[v] && N_geno != -9) N_geno = (int8_t)(2 - N_geno);
			uint32_t c = X_place.Na_col[v];
			// A row of the current dataset meets the new call in a column both datasets have.
			if (Na_row[s] >= N || c >= V) {
				Na_dst[c] = N_geno;
				continue;
			}
			std::set<uint32_t>& Xs_flag    = X_ledger.Xa_conflict[Na_row[s]];
			bool                B_conflict = Xs_flag.count(c) != 0;
			// Only a missing cell asks whether a dataset held it.
			bool B_held = Na_dst[c] != -9 || X_ledger.X_held.held(Na_row[s], c);
			Na_dst[c]   = mergeCall(N_mode, Na_dst[c], N_geno, B_held, &B_conflict);
			if (B_conflict && Xs_flag.insert(c).second) Ba_conflictRow[Na_row[s]] = 1;
		}
	}
	return Na_out;
}

// Samples of the current dataset left without any call by the conflicts of
// this dataset (in consensus mode): likely another person of the same IID.
void _noteBlankedSamples(const cIO* X_io, const std::vector<uint8_t>& Ba_conflictRow, const std::string& S_source) {
	uint32_t    N_blank = 0;
	std::string S_first;
	for (uint32_t i = 0; i < Ba_conflictRow.size(); i++) {
		if (!Ba_conflictRow[i] || X_io->Xa_sample[i]->N_missGeno < X_io->N_variant) continue;
		if (!N_blank++) S_first = X_io->Xa_sample[i]->S_IID;
	}
	if (N_blank)
		LOGNOTE(S_MERGE, "[%u] samples have no call left after their calls conflicting with [%s] were set missing (first [%s])\n",
		        N_blank, S_source.c_str(), S_first.c_str());
}

// Step 6, 9 and 10: one phenotype, the current value for a current row.  A
// new dataset without phenotype gives its new samples a missing one.
void _mergePhenotypes(cIO* X_cur, const cIO* X_new, const std::vector<uint32_t>& Na_row, uint32_t N_merged) {
	if (!X_cur->N_pheno) return;
	const bool B_newPheno = X_new->N_pheno && X_new->Ra_pheno;
	double* Ra_merged = (double*)_sseAlloc(S_MERGE, sizeof(double) * (N_merged ? N_merged : 1), __FILE__, __LINE__);
	std::vector<uint8_t> Ba_filled(N_merged, 0);
	for (uint32_t i = 0; i < X_cur->N_sample; i++) Ra_merged[i] = X_cur->Ra_pheno[0][i], Ba_filled[i] = 1;
	for (uint32_t s = 0; s < X_new->N_sample; s++)
		if (Na_row[s] >= X_cur->N_sample) {
			Ra_merged[Na_row[s]] = B_newPheno ? X_new->Ra_pheno[0][s] : R_MISSING_VALUE;
			Ba_filled[Na_row[s]] = 1;
		}
	for (uint32_t i = 0; i < N_merged; i++)
		if (!Ba_filled[i]) haltMsg(S_MERGE, "SYSERR: [%d]th phenotype is incomplete!", (int)i);
	uint8_t B_cont = X_cur->Ba_contPheno[0];
	deallocMatrix(X_cur->Ra_pheno, X_cur->N_pheno, true);
	X_cur->Ra_pheno    = new double*[1];
	X_cur->Ra_pheno[0] = Ra_merged;
	X_cur->N_pheno     = 1;
	delete[] X_cur->Ba_contPheno;
	X_cur->Ba_contPheno    = new uint8_t[1];
	X_cur->Ba_contPheno[0] = B_cont;
}

// The load-time variant flags: a current column keeps its own, a new one
// takes the new dataset's.  The sample flags are the genotyping-rate rule's,
// set again once the merged calls are counted (_refilterSamples).
void _mergeFilters(cIO* X_cur, const cIO* X_new, const VariantPlacement& X_place) {
	X_cur->Na_vrtFilter.resize(X_place.N_merged, 0);
	for (uint32_t v = 0; v < X_new->N_variant; v++)
		if (X_place.Na_col[v] >= X_cur->N_variant && v < X_new->Na_vrtFilter.size())
			X_cur->Na_vrtFilter[X_place.Na_col[v]] = X_new->Na_vrtFilter[v];
	X_cur->N_vrtRemove = 0;
	for (uint8_t B : X_cur->Na_vrtFilter) X_cur->N_vrtRemove += B != 0;
	for (int c = 0; c < N_CHR_SLOTS; c++) X_cur->Ba_chrFound[c] |= X_new->Ba_chrFound[c];
	X_cur->B_unplacedFound |= X_new->B_unplacedFound;
}

void _mergeFounderFlags(cIO* X_cur, const cIO* X_new, const std::vector<uint32_t>& Na_row, uint32_t N_merged) {
	uint8_t* Na_flag = new uint8_t[N_merged ? N_merged : 1]();
	if (X_cur->Na_isFounder) memcpy(Na_flag, X_cur->Na_isFounder, X_cur->N_sample);
	for (uint32_t s = 0; s < X_new->N_sample; s++)
		if (Na_row[s] >= X_cur->N_sample) Na_flag[Na_row[s]] = X_new->Na_isFounder ? X_new->Na_isFounder[s] : 0;
	delete[] X_cur->Na_isFounder;
	X_cur->Na_isFounder = Na_flag;
	X_cur->N_founder    = 0;
	for (uint32_t i = 0; i < N_merged; i++) X_cur->N_founder += Na_flag[i];
}

// The missing genotypes counted again: in total, per sample and per variant.
void _recountMissing(cIO* X_io) {
	for (VariantRecord& X_vrt : X_io->Xa_vrt) X_vrt.N_missGeno = 0;
	uint32_t N_total = 0;
	for (uint32_t i = 0; i < X_io->N_sample; i++) {
		uint32_t      N_miss = 0;
		const int8_t* Na_g   = X_io->Na_data[i];
		for (uint32_t v = 0; v < X_io->N_variant; v++)
			if (Na_g[v] == -9) N_miss++, X_io->Xa_vrt[v].N_missGeno++;
		SampleRecord* Xp_rec    = X_io->Xa_sample[i];
		Xp_rec->N_missGeno      = N_miss;
		Xp_rec->B_fullGenoSample = N_miss ? -1 : 0;
		N_total += N_miss;
	}
	X_io->N_missGeno = N_total;
}

// Before the post-load pipeline the only sample flags are the genotyping-rate
// rule's, which each reader applied to its own calls: applied again to the
// merged ones, a sample whose calls were all missing in one dataset stays
// when another dataset calls it, and one that the new variants leave
// without calls goes.
void _refilterSamples(cIO* X_io) {
	X_io->Na_sampFilter.assign(X_io->N_sample, 0);
	X_io->N_sampRemove = 0;
	for (uint32_t i = 0; i < X_io->N_sample; i++) applyGenotypingRate(X_io, i, X_io->Xa_sample[i]->N_missGeno);
}

// --- Sample records -----------------------------------------------------------------------

SampleRecord* _inMerged(cIO* X_cur, const SampleRecord* Xp_new) {
	if (!Xp_new) return nullptr;
	auto X_it = X_cur->Xm_sample.find(Xp_new->S_IID);
	return X_it == X_cur->Xm_sample.end() ? nullptr : &X_it->second;
}

void _appendUnique(std::vector<SampleRecord*>& Xa_list, SampleRecord* Xp_rec) {
	if (Xp_rec && std::find(Xa_list.begin(), Xa_list.end(), Xp_rec) == Xa_list.end()) Xa_list.push_back(Xp_rec);
}

// The parents of a record that came from the new dataset, found by key in
// the merged registry.  Its children and spouses are entered again from the
// parent links (_linkParents), as the loader enters them.
void _relink(cIO* X_cur, SampleRecord& X_rec, const SampleRecord& X_src) {
	X_rec.Xp_father = _inMerged(X_cur, X_src.Xp_father);
	X_rec.Xp_mother = _inMerged(X_cur, X_src.Xp_mother);
	X_rec.Xa_child.clear();
	X_rec.Xa_spouse.clear();
	X_rec.Xa_coTwin.clear();
}

// The parents list the record as their child, and each other as spouses.
void _linkParents(SampleRecord& X_rec) {
	if (X_rec.Xp_father) _appendUnique(X_rec.Xp_father->Xa_child, &X_rec);
	if (X_rec.Xp_mother) _appendUnique(X_rec.Xp_mother->Xa_child, &X_rec);
	if (X_rec.Xp_father && X_rec.Xp_mother) {
		_appendUnique(X_rec.Xp_father->Xa_spouse, X_rec.Xp_mother);
		_appendUnique(X_rec.Xp_mother->Xa_spouse, X_rec.Xp_father);
	}
}

// A record entered from the new dataset joins its family: a member when it
// has a sample line, a founder while it has no parents.
void _enterFamily(cIO* X_cur, SampleRecord& X_rec, bool B_newLine) {
	auto X_fam = X_cur->Xm_family.find(X_rec.S_FID);
	if (X_fam == X_cur->Xm_family.end()) {
		X_fam                  = X_cur->Xm_family.emplace(X_rec.S_FID, FamilyRecord()).first;
		X_fam->second.S_FID    = X_rec.S_FID;
		X_fam->second.N_member = 0;
	}
	if (B_newLine) X_fam->second.N_member++;
	std::vector<SampleRecord*>& Xa_founder = X_fam->second.Xa_founder;
	if (!X_rec.Xp_father && !X_rec.Xp_mother)
		_appendUnique(Xa_founder, &X_rec);
	else
		Xa_founder.erase(std::remove(Xa_founder.begin(), Xa_founder.end(), &X_rec), Xa_founder.end());
}

} // namespace

// --- Public pieces ----------------------------------------------------------------------------

void                 setMergeSettings(const MergeSettings& X_set) { X_settings = X_set; }
const MergeSettings& mergeSettings() { return X_settings; }

const char* mergeModeName(int32_t N_mode) {
	switch (N_mode) {
	case MERGE_CONSENSUS: return "Consensus call";
	case MERGE_FILL_MISSING: return "Overwrite missing only";
	case MERGE_OVERWRITE_CALLED: return "Overwrite all non-missing";
	case MERGE_KEEP: return "Do not overwrite";
	case MERGE_OVERWRITE: return "Always overwrite";
	default: return "Invalid merge mode";
	}
}

namespace {

// One side's alleles in a form both modes share: characters as texts of one.
struct AllelePair {
	std::string S_al[2]; // empty when absent
	explicit AllelePair(const VariantRecord& X, bool B_indel) {
		for (int i = 0; i < 2; i++) {
			const char* S = i ? X.S_al2 : X.S_al1;
			char        C = i ? X.C_al2 : X.C_al1;
			if (B_indel && S) S_al[i] = S;
			if (!B_indel && C) S_al[i] = std::string(1, C);
		}
	}
};

// Whether the new alleles fit the current ones with the new allele k taken
// as the current allele k (B_flip false) or as the other one: no known
// allele meets a different known one, and the two alleles the merged
// variant then knows differ.  An absent allele fits anything.
bool _allelesFit(const AllelePair& X_cur, const AllelePair& X_new, bool B_flip) {
	std::string S_merged[2];
	for (int i = 0; i < 2; i++) {
		const std::string &S_c = X_cur.S_al[i], &S_n = X_new.S_al[B_flip ? 1 - i : i];
		if (!S_c.empty() && !S_n.empty() && S_c != S_n) return false;
		S_merged[i] = S_c.empty() ? S_n : S_c;
	}
	return S_merged[0].empty() || S_merged[0] != S_merged[1];
}

} // namespace

eAlleleMatch matchAlleles(const VariantRecord& X_cur, const VariantRecord& X_new, bool B_indel) {
	AllelePair X_c(X_cur, B_indel), X_n(X_new, B_indel);
	// The same orientation first: a side that knows too little to tell keeps it.
	if (_allelesFit(X_c, X_n, false)) return ALLELES_SAME;
	if (_allelesFit(X_c, X_n, true)) return ALLELES_FLIPPED;
	return ALLELES_INCOMPATIBLE;
}

const char* incompatibilityType(const VariantRecord& X_cur, const VariantRecord& X_new, bool B_indel) {
	if (B_indel) {
		bool B_same1 = X_cur.S_al1 && X_new.S_al1 && !strcmp(X_cur.S_al1, X_new.S_al1);
		return B_same1 ? "TRIALLELIC" : "UNMATCH";
	}
	if (X_cur.C_al1 != X_new.C_al1) return "UNMATCH";
	int N_xor = ((unsigned char)X_cur.C_al2 ^ (unsigned char)X_new.C_al2) & 0x0F;
	return N_xor == 4 || N_xor == 5 ? "FILPPED" : "TRIALLELIC";
}

int8_t mergeCall(int32_t N_mode, int8_t N_cur, int8_t N_new, bool B_held, bool* Bp_conflict) {
	switch (N_mode) {
	case MERGE_CONSENSUS:
		if (N_cur == -9) return *Bp_conflict ? N_cur : N_new;
		if (N_new == -9 || N_new == N_cur) return N_cur;
		*Bp_conflict = true;
		return -9;
	case MERGE_FILL_MISSING: return N_cur == -9 ? N_new : N_cur;
	case MERGE_OVERWRITE_CALLED: return N_new != -9 ? N_new : N_cur;
	case MERGE_KEEP: return N_cur == -9 && !B_held ? N_new : N_cur;
	case MERGE_OVERWRITE: return N_new;
	default: haltMsg(S_MERGE, "Invalid merge mode [%d] assigned\n", N_mode);
	}
}

void cHeldCells::addAll(uint32_t N_row, uint32_t N_col) {
	Xa_extent.push_back(Extent{std::vector<uint8_t>(N_row, 1), std::vector<uint8_t>(N_col, 1)});
}

void cHeldCells::add(const std::vector<uint32_t>& Na_row, const std::vector<uint32_t>& Na_col) {
	Extent X;
	for (uint32_t r : Na_row) {
		if (X.Ba_row.size() <= r) X.Ba_row.resize((size_t)r + 1, 0);
		X.Ba_row[r] = 1;
	}
	for (uint32_t c : Na_col) {
		if (X.Ba_col.size() <= c) X.Ba_col.resize((size_t)c + 1, 0);
		X.Ba_col[c] = 1;
	}
	Xa_extent.push_back(std::move(X));
}

bool cHeldCells::held(uint32_t N_row, uint32_t N_col) const {
	for (const Extent& X : Xa_extent)
		if (N_row < X.Ba_row.size() && X.Ba_row[N_row] && N_col < X.Ba_col.size() && X.Ba_col[N_col]) return true;
	return false;
}

void cMergeIO::merge(cIO* X_cur, cIO* X_new, MergeLedger& X_ledger, const MergeSettings& X_set,
                     const std::string& S_source) {
	if (X_set.N_mode < MERGE_CONSENSUS || X_set.N_mode > MERGE_OVERWRITE)
		haltMsg(S_MERGE, "Invalid merge mode [%d] assigned\n", X_set.N_mode);
	// Merging works on genotype calls: a dosage dataset has none.
	for (const cIO* X_io : {X_cur, X_new})
		if (X_io->Ra_dosage || (!X_io->Na_data && X_io->N_sample && X_io->N_variant))
			haltMsg(S_MERGE, "Only genotype datasets can be merged, [%s] holds no genotype calls", X_io->getType());
	// The merged dataset keeps one phenotype: the kinds of the first ones must agree.
	if (X_cur->N_pheno && X_new->N_pheno && X_cur->Ba_contPheno[0] != X_new->Ba_contPheno[0])
		haltMsg(S_MERGE, "Phenotype type is different each other, cannot proceed!");
	// The first dataset holds all of its cells.
	if (X_ledger.X_held.empty()) {
		X_ledger.X_held.addAll(X_cur->N_sample, X_cur->N_variant);
		_warnDuplicateNames(_duplicateNames(X_cur), "the first dataset");
	}

	VariantPlacement      X_place  = _placeVariants(X_cur, X_new, X_set.B_indel, X_ledger, S_source);
	uint32_t              N_merged = 0;
	std::vector<uint32_t> Na_row   = _placeSamples(X_cur, X_new, &N_merged);
	_warnDifferingSamples(X_cur, X_new, Na_row, S_source);
	logPrint(1, S_MERGE, "Dataset is resized to [%d * %d] to [%d * %d]\n", (int)X_cur->N_sample,
	         (int)X_cur->N_variant, (int)N_merged, (int)X_place.N_merged);
	if (X_ledger.Xa_conflict.size() < N_merged) X_ledger.Xa_conflict.resize(N_merged);

	std::vector<uint8_t> Ba_conflictRow;
	int8_t** Na_merged = _mergeGenotypes(X_cur, X_new, X_place, Na_row, N_merged, X_ledger, X_set.N_mode, Ba_conflictRow);
	X_ledger.X_held.add(Na_row, X_place.Na_col);
	_mergePhenotypes(X_cur, X_new, Na_row, N_merged);
	_mergeFilters(X_cur, X_new, X_place);
	_mergeFounderFlags(X_cur, X_new, Na_row, N_merged);
	freeGenoRows(X_cur->Na_data);
	X_cur->Na_data = Na_merged;
	freeGenoRows(X_new->Na_data);
	X_new->Na_data = nullptr;
	mergeSampleRecords(X_cur, X_new, Na_row);
	X_cur->N_sample  = N_merged;
	X_cur->N_variant = X_place.N_merged;
	_recountMissing(X_cur);
	_noteBlankedSamples(X_cur, Ba_conflictRow, S_source);
	_refilterSamples(X_cur);
}

void cMergeIO::mergeSampleRecords(cIO* X_cur, cIO* X_new, const std::vector<uint32_t>& Na_row) {
	// Entered first, linked afterwards: a link may name a record entered later.
	struct Entered {
		SampleRecord*       Xp_rec;
		const SampleRecord* Xp_src;
		bool                B_copy;    // a copy of a record the merged registry lacked
		bool                B_newLine; // the record gained its sample line here
	};
	std::vector<Entered> Xa_entered;
	for (const auto& X_pair : X_new->Xm_sample) {
		const SampleRecord& X_src = X_pair.second;
		auto                X_it  = X_cur->Xm_sample.find(X_pair.first);
		if (X_it == X_cur->Xm_sample.end()) {
			SampleRecord& X_rec = X_cur->Xm_sample[X_pair.first];
			X_rec               = X_src;
			X_rec.N_idx         = -1;
			Xa_entered.push_back({&X_rec, &X_src, true, X_src.B_hasLine != 0});
			continue;
		}
		// A sample known only as a parent, or without a row, takes the new sample's line.
		SampleRecord& X_rec = X_it->second;
		if (X_rec.N_idx >= 0 || X_src.N_idx < 0) continue;
		bool B_newLine  = !X_rec.B_hasLine;
		X_rec.B_hasLine = 1;
		X_rec.B_removed = 0;
		X_rec.N_line    = X_src.N_line;
		if (X_rec.N_sex == -9) X_rec.N_sex = X_src.N_sex;
		Xa_entered.push_back({&X_rec, &X_src, false, B_newLine});
	}
	for (Entered& X_e : Xa_entered) {
		if (X_e.B_copy)
			_relink(X_cur, *X_e.Xp_rec, *X_e.Xp_src);
		else if (!X_e.Xp_rec->Xp_father && !X_e.Xp_rec->Xp_mother) {
			X_e.Xp_rec->Xp_father = _inMerged(X_cur, X_e.Xp_src->Xp_father);
			X_e.Xp_rec->Xp_mother = _inMerged(X_cur, X_e.Xp_src->Xp_mother);
		}
	}
	for (Entered& X_e : Xa_entered) {
		_linkParents(*X_e.Xp_rec);
		_enterFamily(X_cur, *X_e.Xp_rec, X_e.B_newLine);
	}
	// Rows: the numbering of the genotype matrix, so N_idx is the genotype
	// row and the phenotype column.
	uint32_t N_rows = X_cur->N_sample;
	for (uint32_t r : Na_row) N_rows = std::max(N_rows, r + 1);
	X_cur->Xa_sample.resize(N_rows, nullptr);
	for (size_t s = 0; s < X_new->Xa_sample.size(); s++) {
		if (Na_row[s] < X_cur->N_sample) continue;
		SampleRecord& X_rec             = X_cur->Xm_sample[X_new->Xa_sample[s]->S_IID];
		X_rec.N_idx                     = (int32_t)Na_row[s];
		X_cur->Xa_sample[Na_row[s]]     = &X_rec;
	}
}

// --- The merger -------------------------------------------------------------------------------

cMergeIO::cMergeIO(cIO* X_io, const char* S_list, const MergeSettings& X_set, CompanionAssigner F_assign)
	: X_io(X_io), S_list(S_list ? S_list : "") {
	if (!F_assign) haltMsg("cMergeIO", "SYSERR : No way to assign the companion files of the merge list");
	_readList(S_list);
	// The list's companions replace those of the first dataset while it is read.
	std::vector<std::pair<const char*, std::unique_ptr<std::string>>> Xa_saved;
	for (const char* S_opt : Sa_COMPANIONS) {
		int                          N_idx = OPT.findOption(S_opt);
		const OptionRecord&          X_rec = OPT.getRecord(N_idx);
		std::unique_ptr<std::string> S_val;
		if (X_rec.B_assigned && X_rec.X_value.S_val) S_val.reset(new std::string(X_rec.X_value.S_val));
		Xa_saved.emplace_back(S_opt, std::move(S_val));
		F_assign(S_opt, nullptr);
	}
	MergeLedger X_ledger;
	X_ledger.Xa_conflict.resize(X_io->N_sample);
	for (const ListLine& X_line : Xa_line) _mergeLine(X_line, X_ledger, X_set, F_assign);
	for (const auto& X_saved : Xa_saved) F_assign(X_saved.first, X_saved.second ? X_saved.second->c_str() : nullptr);
}

void cMergeIO::_readList(const char* S_list) {
	cStrFile X_file(S_list, "Merge list", true, false);
	if (X_file.failed()) {
		logPrint(1, "cMergeIO", "[%s] seems to not a valid path, try to interpret as a file set...\n", S_list);
		Xa_line.push_back(ListLine{S_list, 1});
		return;
	}
	for (;;) {
		char* S_line = X_file.readLine();
		if (!S_line) {
			// An empty line ends the list unless --passemptyline passes it.
			if (!streamSettings().B_passEmptyLine || X_file.eof()) break;
			continue;
		}
		Xa_line.push_back(ListLine{S_line, X_file.lineNumber()});
		free(S_line);
	}
}

void cMergeIO::_mergeLine(const ListLine& X_line, MergeLedger& X_ledger, const MergeSettings& X_set,
                          CompanionAssigner F_assign) {
	const int                N_line   = (int)X_line.N_line;
	std::vector<std::string> Sa_field = _listFields(X_line.S_text);
	if (Sa_field[0].empty()) {
		// A line of blanks only is an empty line.
		if (streamSettings().B_passEmptyLine) return;
		haltMsg("cMergeIO", "Empty line found on line [%d]", N_line);
	}
	size_t N_dot = Sa_field[0].rfind('.');
	if (N_dot == std::string::npos) haltMsg("cMergeIO", "Extension must be assigned on line [%d]!", N_line);
	std::string       S_ext     = Sa_field[0].substr(N_dot + 1);
	const ListFormat* Xp_format = nullptr;
	for (const ListFormat& X_f : Xa_FORMATS)
		if (S_ext == X_f.S_ext) Xp_format = &X_f;
	if (!Xp_format) {
		logPrint(1, "cMergeIO", "Unsupported file extension [%s] on line [%d]\n", S_ext.c_str(), N_line);
		std::string  S_kinds;
		const size_t N_kinds = sizeof(Xa_FORMATS) / sizeof(Xa_FORMATS[0]);
		for (size_t k = 0; k < N_kinds; k++)
			S_kinds += std::string(!k ? "" : k + 1 < N_kinds ? ", " : " or ") + "." + Xa_FORMATS[k].S_ext;
		haltMsg("cMergeIO", "[%s] on line [%d] of merge list [%s] cannot be merged: a merge list takes datasets "
		        "ending in %s", Sa_field[0].c_str(), N_line, S_list.c_str(), S_kinds.c_str());
	}
	// The readers would try other names for a file that is not there (the PED
	// reader appends ".ped"): the list's own name is the one to report.
	if (cStrFile(Sa_field[0].c_str(), "Merge list entry", true, true).failed())
		haltMsg("cMergeIO", "Failed to open [%s] named on line [%d] of merge list [%s]", Sa_field[0].c_str(), N_line,
		        S_list.c_str());
	if (!Sa_field[1].empty()) F_assign(Xp_format->S_second, Sa_field[1].c_str());
	if (!Sa_field[2].empty() && Xp_format->S_third) F_assign(Xp_format->S_third, Sa_field[2].c_str());
	std::unique_ptr<cIO> X_new(cIO::summon(Xp_format->N_format, Sa_field[0].c_str(), 0));
	merge(X_io, X_new.get(), X_ledger, X_set, Sa_field[0]);
}
