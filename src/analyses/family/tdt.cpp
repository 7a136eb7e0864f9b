// The transmission and sibship disequilibrium tests (see tdt.h).
#include "analyses/family/tdt.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "analyses/family/famstr.h"
#include "analyses/multcomp.h"
#include "dataset/dataset.h"
#include "dataset/hemizygous.h"
#include "dataset/mendel.h"
#include "frame/common.h"
#include "frame/exporter.h"
#include "frame/ftp.h"
#include "frame/worker.h"
#include "stat/hypothesis_tests.h"
#include "utils/chromosome.h"

namespace {

// Tests each variant for association within nuclear families, by what heterozygous parents
// transmit to affected children or by how affected and unaffected siblings differ, and writes the
// results as tables. A run turns the family structure into sample rows, then takes the variants
// one at a time: genotypes are copied with impossible male calls blanked, counted per phenotype
// over the families, and reduced to one statistic and p-value. The results land in one array
// ordered by variant, then phenotype, from which both the main and the corrected tables are
// written. The settings kept here are a shared default; each analysis works on its own copy taken
// at construction.
FamilyTestSettings X_familyTestSettings;

// Variants per chunk of the pool: each one's work is a pass over the families.
const uint32_t N_TEST_GRAIN = 64;

// Exact equality is deliberate: a NaN phenotype compares false and so never counts as affected.
bool _isAffected(const FamilyTestInput& X_in, uint32_t j, int32_t N_row) { return X_in.Ra_pheno[j][N_row] == 1.0; }

bool _validCode(int8_t N_geno) { return N_geno == 0 || N_geno == 1 || N_geno == 2 || N_geno == -9; }

// Transmissions of allele 2 and allele 1 to a child with genotype N_child
// from parents of whom N_het are heterozygous and the other, when N_het is 1,
// has N_other.
void _transmit(int N_het, int8_t N_other, int8_t N_child, TransmissionCount& X) {
	// With two heterozygous parents the child's genotype is itself the number of allele 2
	// transmissions, whichever parent gave which. A child of genotype 1 adds one to T and one to
	// U; a child of genotype 2 adds two to T and none to U.
	if (N_het == 2) {
		X.N_T += (uint32_t)N_child;
		X.N_U += (uint32_t)(2 - N_child);
		return;
	}
	// One heterozygous parent: what the child has beyond the other parent's
	// allele came from it.
	bool B_allele2 = N_other == 0 ? N_child >= 1 : N_child == 2;
	(B_allele2 ? X.N_T : X.N_U)++;
}

// A call as the TDT counts it: missing when a Mendel error puts it in doubt.
int8_t _countedCall(const FamilyTestInput& X_in, const std::vector<int32_t>& Na_suspect, int32_t N_row) {
	// The binary search relies on Na_suspect being sorted, as mendelSuspectRows returns it.
	if (std::binary_search(Na_suspect.begin(), Na_suspect.end(), N_row)) return -9;
	return X_in.Na_geno[N_row];
}

// Checks parents and children alike before any Mendel judgement or counting, so the later steps
// meet only 0, 1, 2 and -9. Members without a row (-1) are passed over, since they must not be
// used as an index.
bool _validCodes(const FamilyTestInput& X_in) {
	for (const FamilyRows& X_fam : *X_in.Xa_family) {
		if (X_fam.N_father >= 0 && !_validCode(X_in.Na_geno[X_fam.N_father])) return false;
		if (X_fam.N_mother >= 0 && !_validCode(X_in.Na_geno[X_fam.N_mother])) return false;
		for (int32_t N_row : X_fam.Na_child)
			if (N_row >= 0 && !_validCode(X_in.Na_geno[N_row])) return false;
	}
	return true;
}

void _familyTransmissions(const FamilyTestInput& X_in, const FamilyRows& X_fam,
                          const std::vector<int32_t>& Na_suspect, TransmissionCount* Xa_count) {
	// Both parents need a row and a counted call. With one parent unknown, the allele that came
	// from the heterozygous one could not be told from the child's genotype.
	if (X_fam.N_father < 0 || X_fam.N_mother < 0) return;
	int8_t N_fa = _countedCall(X_in, Na_suspect, X_fam.N_father);
	int8_t N_mo = _countedCall(X_in, Na_suspect, X_fam.N_mother);
	if (N_fa == -9 || N_mo == -9) return;
	int N_het = (N_fa == 1) + (N_mo == 1);
	// Two homozygous parents can transmit in one way only, so the family carries no information.
	if (!N_het) return;
	// With one heterozygous parent this picks the other one's genotype. With two it holds 1, which
	// _transmit does not read.
	int8_t N_other = N_fa == 1 ? N_mo : N_fa;
	for (int32_t N_row : X_fam.Na_child) {
		if (N_row < 0) continue;
		int8_t N_ch = _countedCall(X_in, Na_suspect, N_row);
		if (N_ch == -9) continue;
		for (uint32_t j = 0; j < X_in.N_pheno; j++)
			if (_isAffected(X_in, j, N_row)) _transmit(N_het, N_other, N_ch, Xa_count[j]);
	}
}

// Adds one sibship to the E or F count of each phenotype. A false return leaves the counts of the
// earlier families in Xa_count, so the caller must discard them.
bool _sibshipCounts(const FamilyTestInput& X_in, const FamilyRows& X_fam, SibshipCount* Xa_count,
                    std::vector<uint32_t>& Na_work) {
	// Per phenotype: affected carriers, unaffected carriers, affected, unaffected.
	const uint32_t P = X_in.N_pheno;
	// The buffer is shared by successive families and has to be zeroed for each one, or the
	// siblings of one couple would be added to the next.
	Na_work.assign(4 * (size_t)P, 0);
	for (int32_t N_row : X_fam.Na_child) {
		if (N_row < 0) continue;
		int8_t N_ch = X_in.Na_geno[N_row];
		if (!_validCode(N_ch)) return false;
		if (N_ch == -9) continue;
		// One copy of allele 2 weighs as much as two: the test compares shares of carriers, not
		// allele counts.
		uint32_t N_carrier = N_ch != 0;
		for (uint32_t j = 0; j < P; j++) {
			bool B_aff = _isAffected(X_in, j, N_row);
			// Slots 0 and 1 of a phenotype hold carriers and slots 2 and 3 hold totals, the
			// affected first in each pair. The comparison below depends on this layout.
			Na_work[4 * j + (B_aff ? 0 : 1)] += N_carrier;
			Na_work[4 * j + (B_aff ? 2 : 3)]++;
		}
	}
	for (uint32_t j = 0; j < P; j++) {
		const uint32_t* N = &Na_work[4 * (size_t)j];
		// Without both an affected and an unaffected typed child there are no two rates to
		// compare, and the sibship counts for neither side.
		if (!N[2] || !N[3]) continue;
		// a > u and a < u compared without division: N0/N2 against N1/N3.
		uint64_t N_a = (uint64_t)N[0] * N[3], N_u = (uint64_t)N[1] * N[2];
		// With 2 carriers among 3 affected and 1 among 2 unaffected, N_a is 2 * 2 = 4 and N_u is 1
		// * 3 = 3, so E grows by one. Equal rates give equal products and add to neither count,
		// which a rounded division might not guarantee.
		if (N_a > N_u) Xa_count[j].N_E++;
		if (N_a < N_u) Xa_count[j].N_F++;
	}
	return true;
}

// The variant columns of a table line: allele 2 as a character, or its text
// under --indel; the annotation appended under the annotation switch.
void _writeVariantColumns(cExporter& X_out, const FamilyTestSettings& X_set, const VariantRecord& X_v) {
	const char* S_chr = getChrStr(X_v.N_chr);
	if (X_set.B_indel)
		X_out.fmt("%s\t%s\t%d\t%s", S_chr, X_v.S_name, (int)X_v.N_pos, X_v.S_al2 ? X_v.S_al2 : "<NA>");
	else if (X_v.C_al2)
		X_out.fmt("%s\t%s\t%d\t%c", S_chr, X_v.S_name, (int)X_v.N_pos, X_v.C_al2);
	else
		X_out.fmt("%s\t%s\t%d\t<NA>", S_chr, X_v.S_name, (int)X_v.N_pos);
	// Each column after the first brings its own leading tab, so optional columns can be left out
	// without leaving an empty field.
	if (X_set.B_annot) X_out.fmt("\t%s", exportText(X_v.S_annot));
}

// NaN is settled first because it lies in no range: an undefined result is dropped as soon as a
// p-value range is set, even when B_skipNaN is off.
bool _keepLine(const FamilyTestSettings& X_set, double R_pval) {
	if (std::isnan(R_pval)) return !X_set.B_pvalRange && !X_set.B_skipNaN;
	return !X_set.B_pvalRange || isInRange(X_set.X_pvalRange, R_pval);
}

// The header, then one line per variant and phenotype.
void _writeTable(cIO* X_io, const FamilyTestSettings& X_set, eFamilyTest N_test,
                 const std::vector<TestStatistic>& Xa_res) {
	const bool  B_tdt = N_test == FAMILY_TDT;
	const char* S_ext = B_tdt ? "tdt.res" : "sdt.res";
	std::unique_ptr<cExporter> X_out(createExporter(S_ext));
	if (B_tdt)
		LOGOUTPUT("run", "Result of Transmission Disequilibrium Test is exported to [%s.tdt.res]\n",
		          outputSettings().S_prefix.c_str());
	else
		LOGOUTPUT("run", "Result of Sibship Disequilibrium Test is exported to [%s.sdt.res]\n",
		          outputSettings().S_prefix.c_str());
	const uint32_t P      = X_io->N_pheno;
	// The TDT table names the phenotype even when there is just one, the SDT table from two on.
	// The header and the lines both test this flag, which keeps their columns aligned.
	const bool     B_name = B_tdt || P >= 2;
	X_out->put(X_set.B_annot ? "CHR\tVARIANT\tPOS\tALT\tANNOT" : "CHR\tVARIANT\tPOS\tALT");
	X_out->put(B_name ? "\tPHENO" : "");
	X_out->put(B_tdt ? "\tSTAT\tP_TDT\n" : "\tSTAT\tP_SDT\n");
	for (uint32_t v = 0; v < X_io->N_variant; v++) {
		const VariantRecord& X_v = X_io->Xa_vrt[v];
		for (uint32_t j = 0; j < P; j++) {
			const TestStatistic& X_r = Xa_res[(size_t)v * P + j];
			if (!_keepLine(X_set, X_r.R_pval)) continue;
			_writeVariantColumns(*X_out, X_set, X_v);
			if (B_name) X_out->fmt("\t%s", X_io->Xa_phenoInfo[j].S_name.c_str());
			if (std::isnan(X_r.R_pval))
				X_out->put("\tNA\tNA\n");
			else
				X_out->fmt("\t%g\t%g\n", X_r.R_stat, X_r.R_pval);
		}
	}
}

// Per phenotype, the multiple-test corrected table of its statistics.
void _writeAdjustedTables(cIO* X_io, eFamilyTest N_test, const std::vector<TestStatistic>& Xa_res) {
	const uint32_t      P = X_io->N_pheno, V = X_io->N_variant;
	const char*         S_test = N_test == FAMILY_TDT ? "tdt" : "sdt";
	std::vector<double> Ra_stat(V);
	for (uint32_t j = 0; j < P; j++) {
		// Gathers one phenotype's column from the variant-major results. Every variant goes in,
		// NaN included: the line filters of the main table do not apply here.
		for (uint32_t v = 0; v < V; v++) Ra_stat[v] = Xa_res[(size_t)v * P + j].R_stat;
		std::string S_ext = P == 1 ? strFormat("%s.adjust.res", S_test)
		                           : strFormat("%s.%s.adjust.res", S_test, X_io->Xa_phenoInfo[j].S_name.c_str());
		multcomp(X_io, Ra_stat, S_ext.c_str());
	}
}

// The constructors' checks, shared by both tests.
void _checkDataset(cIO* X_io, const FamilyTestSettings& X_set, const char* S_func, const char* S_test) {
	if (X_set.B_blup) halt(S_func, CANT_EXCL_OPT, "--blup", "--tdt");
	// Ba_contPheno may be null, in which case no phenotype is taken as continuous. The message
	// numbers phenotypes from 1.
	for (uint32_t j = 0; j < X_io->N_pheno; j++)
		if (X_io->Ba_contPheno && X_io->Ba_contPheno[j])
			haltMsg(S_func, "[%d]th phenotype is continuous, TDT cannot be applied", (int)j + 1);
	// familyGenotypes reads Na_data without a null check, so a dataset without calls has to stop
	// here.
	if (!X_io->Na_data)
		haltMsg(S_func, "The %s needs genotype calls: a dosage dataset has none", S_test);
}

void _run(cIO* X_io, cFamStrAnalysis* X_famStr, const FamilyTestSettings& X_set, eFamilyTest N_test) {
	const bool                 B_pool    = X_set.N_thread > 1;
	uint64_t                   N_cleared = 0;
	std::vector<TestStatistic> Xa_res    = familyTestTable(X_io, familyRows(*X_famStr), N_test, B_pool, &N_cleared);
	// The threaded run corrects before it writes its table, the single-thread run after.
	if (X_set.B_adjusted && B_pool) _writeAdjustedTables(X_io, N_test, Xa_res);
	_writeTable(X_io, X_set, N_test, Xa_res);
	if (X_set.B_adjusted && !B_pool) _writeAdjustedTables(X_io, N_test, Xa_res);
	// The number is a sum over variants, so a sample in doubt at two variants counts twice. It
	// stays 0 for the SDT, which does not look for Mendel errors.
	if (N_cleared)
		LOGNOTE("run", "[%llu] genotypes put in doubt by Mendel errors count as missing in the TDT\n",
		        (unsigned long long)N_cleared);
}

} // namespace

void setFamilyTestSettings(const FamilyTestSettings& X_set) { X_familyTestSettings = X_set; }

const FamilyTestSettings& familyTestSettings() { return X_familyTestSettings; }

// Copies one variant out of the per-sample rows, leaving the dataset untouched. Na_sex is read
// only when B_hemizygousChr is set. Na_out is resized, not reallocated for each variant, so a
// caller can reuse it.
void familyGenotypes(int8_t** Na_data, uint32_t N_sample, uint32_t v, const int8_t* Na_sex, bool B_hemizygousChr,
                     std::vector<int8_t>& Na_out) {
	Na_out.resize(N_sample);
	for (uint32_t i = 0; i < N_sample; i++) {
		int8_t N_geno = Na_data[i][v];
		Na_out[i]     = B_hemizygousChr && Na_sex[i] == 1 && N_geno == 1 ? (int8_t)-9 : N_geno;
	}
}

// Collects suspects without altering a genotype, so the outcome does not depend on the order of
// families or children.
std::vector<int32_t> mendelSuspectRows(const FamilyTestInput& X_in) {
	std::vector<int32_t> Na_suspect;
	for (const FamilyRows& X_fam : *X_in.Xa_family) {
		if (X_fam.N_father < 0 || X_fam.N_mother < 0) continue;
		int8_t N_fa = X_in.Na_geno[X_fam.N_father], N_mo = X_in.Na_geno[X_fam.N_mother];
		for (int32_t N_row : X_fam.Na_child) {
			if (N_row < 0) continue;
			bool    B_son   = X_in.B_hemizygousChr && X_in.Na_sex[N_row] == 1;
			uint8_t N_which = mendelSuspects(N_fa, N_mo, X_in.Na_geno[N_row], B_son);
			if (N_which & MENDEL_FATHER) Na_suspect.push_back(X_fam.N_father);
			if (N_which & MENDEL_MOTHER) Na_suspect.push_back(X_fam.N_mother);
			if (N_which & MENDEL_CHILD) Na_suspect.push_back(N_row);
		}
	}
	// A parent with two inconsistent children is pushed twice. Sorting and removing repeats makes
	// the size a count of distinct calls and allows the binary search in _countedCall.
	std::sort(Na_suspect.begin(), Na_suspect.end());
	Na_suspect.erase(std::unique(Na_suspect.begin(), Na_suspect.end()), Na_suspect.end());
	return Na_suspect;
}

// The counts are reset before the check, so a false return leaves zeros. Suspects are gathered
// over all families before any is counted, because a sample in doubt as a child in one family may
// be a parent in another.
bool transmissionCounts(const FamilyTestInput& X_in, TransmissionCount* Xa_count, uint32_t* Np_cleared) {
	for (uint32_t j = 0; j < X_in.N_pheno; j++) Xa_count[j] = TransmissionCount();
	if (!_validCodes(X_in)) return false;
	std::vector<int32_t> Na_suspect = mendelSuspectRows(X_in);
	for (const FamilyRows& X_fam : *X_in.Xa_family) _familyTransmissions(X_in, X_fam, Na_suspect, Xa_count);
	if (Np_cleared) *Np_cleared = (uint32_t)Na_suspect.size();
	return true;
}

// Codes are checked while counting, and only those of children: an unknown code of a parent goes
// unnoticed unless that parent is also a child in some family.
bool sibshipCounts(const FamilyTestInput& X_in, SibshipCount* Xa_count) {
	for (uint32_t j = 0; j < X_in.N_pheno; j++) Xa_count[j] = SibshipCount();
	std::vector<uint32_t> Na_work;
	for (const FamilyRows& X_fam : *X_in.Xa_family)
		if (!_sibshipCounts(X_in, X_fam, Xa_count, Na_work)) return false;
	return true;
}

// Counts of 15 and 5 give 10 * 10 / 20 = 5. The difference is taken in double because unsigned
// subtraction would wrap when N_b is the larger.
TestStatistic signTest(uint32_t N_a, uint32_t N_b) {
	TestStatistic X;
	if (!N_a && !N_b) return X;
	double R_diff = (double)N_a - (double)N_b;
	X.R_stat      = R_diff * R_diff / ((double)N_a + (double)N_b);
	X.R_pval      = chisqPval(X.R_stat, 1.0);
	return X;
}

double pearsonChisq3x3(const uint32_t (&Na_table)[3][3]) {
	double Ra_row[3] = {0, 0, 0}, Ra_col[3] = {0, 0, 0}, R_total = 0;
	for (int a = 0; a < 3; a++)
		for (int b = 0; b < 3; b++) {
			Ra_row[a] += Na_table[a][b];
			Ra_col[b] += Na_table[a][b];
			R_total += Na_table[a][b];
		}
	double R_stat = 0;
	for (int a = 0; a < 3; a++)
		for (int b = 0; b < 3; b++) {
			// An empty row or column makes the expected count 0 and the term 0 / 0, and that NaN
			// carries through the sum to the result.
			double R_exp = Ra_row[a] * Ra_col[b] / R_total, R_diff = Na_table[a][b] - R_exp;
			R_stat += R_diff * R_diff / R_exp;
		}
	return R_stat;
}

// The three pairs above the diagonal give the three degrees of freedom. A pair with both cells 0
// yields 0 / 0, and the NaN is returned without asking for a tail probability.
double bowkerSymmetryPval(const uint32_t (&Na_table)[3][3]) {
	double R_stat = 0;
	for (int a = 0; a < 3; a++)
		for (int b = a + 1; b < 3; b++) {
			double R_diff = (double)Na_table[a][b] - (double)Na_table[b][a];
			R_stat += R_diff * R_diff / ((double)Na_table[a][b] + (double)Na_table[b][a]);
		}
	return std::isnan(R_stat) ? R_stat : chisqPval(R_stat, 3.0);
}

// Children keep whatever row index they have, -1 included; the counting functions skip negative
// rows.
std::vector<FamilyRows> familyRows(const cFamStrAnalysis& X_famStr) {
	std::vector<FamilyRows> Xa_rows;
	for (const auto& X_pair : X_famStr.getNuclearFamilyMap()) {
		const NuclearFamily& X_nf = X_pair.second;
		FamilyRows           X_rows;
		X_rows.N_father = X_nf.Xp_father ? X_nf.Xp_father->N_idx : -1;
		X_rows.N_mother = X_nf.Xp_mother ? X_nf.Xp_mother->N_idx : -1;
		for (const SampleRecord* Xp_child : X_nf.Xa_child) X_rows.Na_child.push_back(Xp_child->N_idx);
		Xa_rows.push_back(std::move(X_rows));
	}
	return Xa_rows;
}

std::vector<TestStatistic> familyTestTable(cIO* X_io, const std::vector<FamilyRows>& Xa_family, eFamilyTest N_test,
                                           bool B_pool, uint64_t* Np_cleared) {
	const uint32_t N = X_io->N_sample, V = X_io->N_variant, P = X_io->N_pheno;
	std::vector<int8_t> Na_sex(N);
	for (uint32_t i = 0; i < N; i++) Na_sex[i] = X_io->Xa_sample[i]->N_sex;
	std::vector<TestStatistic> Xa_res((size_t)V * P);
	std::vector<uint32_t>      Na_cleared(V, 0);
	// Bytes rather than vector<bool>, whose packed bits would let threads working on neighbouring
	// variants write to the same memory.
	std::vector<uint8_t>       Ba_bad(V, 0);
	// Each call has its own buffers and writes only to the slots of its own variants, so ranges
	// can run at the same time without locks and the schedule cannot change the results.
	auto _testRange = [&](uint32_t N_begin, uint32_t N_end, int) {
		std::vector<int8_t>            Na_geno;
		std::vector<TransmissionCount> Xa_tdt(P);
		std::vector<SibshipCount>      Xa_sdt(P);
		for (uint32_t v = N_begin; v < N_end; v++) {
			bool B_hemi = isHemizygousInMales(X_io->Xa_vrt[v].N_chr);
			familyGenotypes(X_io->Na_data, N, v, Na_sex.data(), B_hemi, Na_geno);
			FamilyTestInput X_in{&Xa_family, Na_geno.data(), X_io->Ra_pheno, P, Na_sex.data(), B_hemi};
			bool B_ok = N_test == FAMILY_TDT ? transmissionCounts(X_in, Xa_tdt.data(), &Na_cleared[v])
			                                 : sibshipCounts(X_in, Xa_sdt.data());
			if (!B_ok) {
				// A bad code is only flagged here; the halt waits until all ranges are done and is
				// raised on the calling thread.
				Ba_bad[v] = 1;
				continue;
			}
			for (uint32_t j = 0; j < P; j++)
				Xa_res[(size_t)v * P + j] = N_test == FAMILY_TDT ? signTest(Xa_tdt[j].N_T, Xa_tdt[j].N_U)
				                                                 : signTest(Xa_sdt[j].N_E, Xa_sdt[j].N_F);
		}
	};
	if (B_pool)
		parallelRanges(V, N_TEST_GRAIN, _testRange);
	else
		_testRange(0, V, 0);
	uint64_t N_cleared = 0;
	for (uint32_t v = 0; v < V; v++) {
		if (Ba_bad[v]) haltMsg("_test", "Errornous case");
		N_cleared += Na_cleared[v];
	}
	if (Np_cleared) *Np_cleared = N_cleared;
	return Xa_res;
}

// The settings are copied but the family structure is held by pointer, so it must still exist when
// run() is called.
cTDTanalysis::cTDTanalysis(cIO* X_io, cFamStrAnalysis* X_famStr, const FamilyTestSettings& X_set)
    : cAnalysis(X_io), X_famStr(X_famStr), X_set(X_set) {
	_checkDataset(X_io, X_set, "cTDTanalysis", "TDT");
}

void cTDTanalysis::run() {
	ftpNoteAnalysis("TDT analysis");
	_run(X_io, X_famStr, X_set, FAMILY_TDT);
}

cSDTanalysis::cSDTanalysis(cIO* X_io, cFamStrAnalysis* X_famStr, const FamilyTestSettings& X_set)
    : cAnalysis(X_io), X_famStr(X_famStr), X_set(X_set) {
	_checkDataset(X_io, X_set, "cSDTanalysis", "SDT");
}

void cSDTanalysis::run() { _run(X_io, X_famStr, X_set, FAMILY_SDT); }
