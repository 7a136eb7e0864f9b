// The transmission disequilibrium test (TDT) and the sibship disequilibrium
// test (SDT), per variant and per phenotype, over the nuclear families of the
// family structure; tables "tdt.res" and "sdt.res".
//
// TDT: in each family whose two parents are typed and at least one is
// heterozygous, every typed child that is affected for a phenotype adds the
// parents' transmissions of allele 2 (T) and of allele 1 (U); STAT =
// (T - U)^2 / (T + U), chi-square with 1 degree of freedom.  A child whose
// genotype cannot descend from its parents' puts in doubt its own call and
// the call of each parent homozygous for the allele it lacks (or only its
// own when both are); a call in doubt counts as missing in every family the
// sample belongs to, as child or as parent, and every trio is judged on the
// calls as given.  A family with a parent who has no genotype row is not
// judged.  On the chromosomes a male carries once (X, Y) a male's
// heterozygous call counts as missing; his 0 and 2 are the one allele he
// has, so a son counts his mother's transmission and is judged against his
// mother alone.
//
// SDT: in each sibship (the children of one couple, parents not consulted)
// with affected and unaffected typed children, the carrier rates a (affected)
// and u (unaffected) are compared; E counts sibships with a > u, F those with
// a < u; STAT = (E - F)^2 / (E + F), chi-square with 1 degree of freedom.
//
// A phenotype counts a sample as affected when its value is exactly 1.  With
// no informative family the statistic and the p-value are NaN, written NA.
//
// Beside each table, on request, the multiple-test corrected p-values of each
// phenotype's statistics ("tdt.adjust.res", or "tdt.<phenotype>.adjust.res"
// with several phenotypes; the same for the SDT).
//
// A parental form of the TDT (transmissions together with the discordance of
// the parents) is not provided: what its discordance counts and its two
// further statistics are is not settled.
#pragma once
#include <cstdint>
#include <limits>
#include <vector>

#include "analyses/analysis.h"
#include "frame/option.h"

class cFamStrAnalysis;

// One couple and their common children as sample rows (-1: no genotype row).
struct FamilyRows {
	int32_t              N_father = -1;
	int32_t              N_mother = -1;
	std::vector<int32_t> Na_child;
};

// What both tests read of one variant: a genotype code per sample row (0, 1,
// 2 copies of allele 2, -9 missing), already with a male's heterozygous call
// on X or Y set missing (familyGenotypes), and the phenotype rows.
struct FamilyTestInput {
	const std::vector<FamilyRows>* Xa_family = nullptr;
	const int8_t*                  Na_geno   = nullptr; // per sample row
	const double* const*           Ra_pheno  = nullptr; // N_pheno rows, one value per sample row
	uint32_t                       N_pheno   = 0;
	const int8_t*                  Na_sex    = nullptr; // per sample row (1 male); read on X and Y only
	bool                           B_hemizygousChr = false; // the variant lies on X or Y
};

struct TransmissionCount {
	uint32_t N_T = 0; // transmissions of allele 2
	uint32_t N_U = 0; // transmissions of allele 1
};

struct SibshipCount {
	uint32_t N_E = 0; // sibships whose affected children carry allele 2 more often
	uint32_t N_F = 0; // sibships whose unaffected children do
};

struct TestStatistic {
	double R_stat = std::numeric_limits<double>::quiet_NaN();
	double R_pval = std::numeric_limits<double>::quiet_NaN();
};

// The genotype codes of variant v (dataset rows Na_data, one per sample) with
// a male's (Na_sex 1) heterozygous call set missing when B_hemizygousChr.
void familyGenotypes(int8_t** Na_data, uint32_t N_sample, uint32_t v, const int8_t* Na_sex, bool B_hemizygousChr,
                     std::vector<int8_t>& Na_out);

// The sample rows whose calls a Mendel error (mendelSuspects; a male on X
// or Y judged as a hemizygous son) of some family puts in doubt, sorted and
// without repeats; every trio is judged on the calls as given, whatever
// another trio puts in doubt.  A family without a genotype row for either
// parent is not judged.
std::vector<int32_t> mendelSuspectRows(const FamilyTestInput& X_in);

// The TDT counts of one variant, one per phenotype (Xa_count: N_pheno),
// with the calls of mendelSuspectRows counted as missing.  Np_cleared (when
// given) receives the number of those calls.  False for a genotype code of a
// family member other than 0, 1, 2 and -9.
bool transmissionCounts(const FamilyTestInput& X_in, TransmissionCount* Xa_count, uint32_t* Np_cleared = nullptr);
// The SDT counts of one variant, one per phenotype.  False for an unknown code.
bool sibshipCounts(const FamilyTestInput& X_in, SibshipCount* Xa_count);

// (a - b)^2 / (a + b) and its chi-square p-value (1 degree of freedom); NaN
// for both when a + b is 0.
TestStatistic signTest(uint32_t N_a, uint32_t N_b);

// Two tests of a 3 x 3 table of counts (rows and columns: genotypes 0, 1, 2)
// that no table of this program writes.  Pearson's chi-square statistic with
// expected counts row sum x column sum / total; the p-value of Bowker's
// symmetry test, the chi-square tail (3 degrees of freedom) of the sum over
// the off-diagonal pairs of (n_ab - n_ba)^2 / (n_ab + n_ba).  An empty row,
// column or pair makes the result NaN.
double pearsonChisq3x3(const uint32_t (&Na_table)[3][3]);
double bowkerSymmetryPval(const uint32_t (&Na_table)[3][3]);

// What the tests take from the options, filled once by the caller.
struct FamilyTestSettings {
	bool       B_blup      = false; // --blup assigned: the tests refuse it
	bool       B_indel     = false; // --indel: allele texts
	bool       B_pvalRange = false; // --pvalrange assigned
	RangeValue X_pvalRange{};
	int32_t    N_thread    = 1;     // --thread: above 1 the variants are tested on the worker pool
	// Switches no option sets.
	bool B_tdt      = false; // the dispatch runs the TDT
	bool B_sdt      = false; // the dispatch runs the SDT (after the TDT)
	bool B_adjusted = false; // multiple-test corrected tables of each phenotype's statistics
	bool B_annot    = false; // an ANNOT column: the variant's annotation after ALT
	bool B_skipNaN  = false; // a line whose p-value is NaN is left out
};

// The settings of the dispatch's runs, filled once at start-up.
void                      setFamilyTestSettings(const FamilyTestSettings& X_set);
const FamilyTestSettings& familyTestSettings();

// The families of the family structure as sample rows, in the map's order.
std::vector<FamilyRows> familyRows(const cFamStrAnalysis& X_famStr);

// The results of one test: per variant the statistic and p-value of each
// phenotype (variant v, phenotype j at v * N_pheno + j); Np_cleared as for
// transmissionCounts, summed over the variants (the TDT only).  With B_pool
// the variants are tested on the worker pool (when one runs), else one after
// another on the calling thread; the results are the same.  Halts "Errornous case" for
// a genotype code other than 0, 1, 2 and -9.
enum eFamilyTest { FAMILY_TDT, FAMILY_SDT };
std::vector<TestStatistic> familyTestTable(cIO* X_io, const std::vector<FamilyRows>& Xa_family, eFamilyTest N_test,
                                           bool B_pool, uint64_t* Np_cleared = nullptr);

class cTDTanalysis : public cAnalysis {
public:
	// Halts for --blup, a continuous phenotype or a dataset without genotype calls.
	cTDTanalysis(cIO* X_io, cFamStrAnalysis* X_famStr, const FamilyTestSettings& X_set);
	// Writes "tdt.res".
	void run() override;

private:
	cFamStrAnalysis*   X_famStr;
	FamilyTestSettings X_set;
};

class cSDTanalysis : public cAnalysis {
public:
	cSDTanalysis(cIO* X_io, cFamStrAnalysis* X_famStr, const FamilyTestSettings& X_set);
	// Writes "sdt.res".
	void run() override;

private:
	cFamStrAnalysis*   X_famStr;
	FamilyTestSettings X_set;
};
