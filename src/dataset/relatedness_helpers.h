// Helpers that join the dataset to a sample-relatedness matrix: inbreeding
// coefficients, phenotype vectors with covariate or design matrices over a
// sample mask, sample index lists, family blocks and conditional variances.
// cIO::getFamInv (dataset.h) belongs here too.
//
// Relatedness rows are a row-pointer matrix over the samples in data order
// (N_idx); only the lower triangle is read (cell (u, v) from the row of the
// larger index), so full rows serve as well.  Vectors returned are aligned
// blocks released with free(); matrices are released with
// deallocMatrix(rows, rowCount, true).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dataset/dataset.h"

// Inbreeding coefficient F = (O - E) / (N - E) of the sample in row
// N_sample of Na_data, over the autosomal variants (codes 1..N_autosome), or
// with B_chrX over those with a code above N_autosome.  A variant counts when
// its N_allele exceeds 2 and the sample's genotype is not missing: N counts
// it, O counts it when homozygous, and E adds 1 - 2p(1 - p) n / (n - 1),
// p its R_founderMaf and n its N_allele / 2 (n samples).  The counts are
// written to N_O, R_E, N_N; F is not a number when N - E is 0.
double getInbreedCoef(uint32_t N_sample, const std::vector<VariantRecord>& Xa_vrt, const MafRecord* Xa_maf,
                      int8_t** Na_data, int32_t N_autosome, bool B_chrX, uint32_t& N_O, double& R_E, uint32_t& N_N);

// Byte mask over the samples: 1 where the first phenotype is not -9.  Their
// count goes to *Np_count (null halts) and, when Rp_values is given, their
// first-phenotype values in sample order to *Rp_values.  A new[] mask.
uint8_t* getAvailPheno(const cIO& X_io, uint32_t* Np_count, double** Rp_values);

// The first phenotype of the selected samples, in sample order: with B_flag
// set the samples whose Na_mask byte is 0, else those whose byte is nonzero
// (no mask selects every sample).  N_size must equal their number, else the
// call halts.  getFiltPhenoCov also gives the N_cov x N_size covariates of
// the selected samples (row = covariate; null without covariates);
// getFiltPhenoDesign the (N_cov + 1) x N_size design matrix whose row 0 is
// the intercept, with N_cov + 1 written to *Np_rows when given.
double* getFiltPhenoCov(const cIO& X_io, const uint8_t* Na_mask, uint8_t B_flag, uint32_t N_size, double*** Rp_cov);
double* getFiltPhenoDesign(const cIO& X_io, const uint8_t* Na_mask, uint8_t B_flag, uint32_t N_size,
                           double*** Rp_design, uint32_t* Np_rows);

// Per-sample visitors; both return 0.
// A sample in the dataset (B_removed 0) whose N_idx maps to a value other
// than -1 in Na_map has that value appended to Na_list.
struct MappedIdxContext {
	const std::vector<int32_t>& Na_map;
	std::vector<int32_t>&       Na_list;
};
int collectMappedIdx(const SampleRecord& X_sample, MappedIdxContext& X_ctx);
// A sample in the dataset is appended by its N_idx when there is no mask, or
// when its mask byte is 0 and B_wanted is set, or nonzero and B_wanted clear.
struct SampleIdxContext {
	const uint8_t*        Na_mask;
	bool                  B_wanted;
	std::vector<int32_t>& Na_list;
};
int collectSampleIdx(const SampleRecord& X_sample, SampleIdxContext& X_ctx);

// Family -> the data indices of its members.
typedef std::map<std::string, std::vector<uint32_t>> FamilyMembers;

// The family blocks of the relatedness rows as one block-diagonal lower
// triangle over the members of Xm_member (families in map order, members in
// list order; cells between families 0), without the member of data index
// N_leave (-1 leaves none out).  Its order goes to *Np_size.  When N_leave is
// given and Rp_out is not null, *Rp_out receives the relatedness of that
// member to each member of the result in the same order (0 outside its
// family).
double** extractFamBlock(double** Ra_rel, const FamilyMembers& Xm_member, int32_t N_leave, uint32_t* Np_size,
                         double** Rp_out);

// Conditional variances over the relatedness matrix of the samples Xa_sample
// (N_rel rows, which must equal their number, else the call halts).  For
// sample a (its N_idx) with c its relatedness to the others and S the matrix
// without it, element a of getCondVar is R[a][a] - c' S^-1 c and element a of
// getCondVar2 is c' S^-1 c.  getCondVar first checks that every family block
// has an inverse (halts otherwise); when Rp_cond is given it receives an n x n
// matrix whose row i (the i-th sample) holds at every other sample b
// R[b][b] - R[a][b]^2 / R[a][a], the variance of b given a, and not-a-number at
// position i.  One inversion of order n - 1 per sample: meant for small n.
double* getCondVar(const std::vector<SampleRecord*>& Xa_sample, double** Ra_rel, uint32_t N_rel, double*** Rp_cond);
double* getCondVar2(const std::vector<SampleRecord*>& Xa_sample, double** Ra_rel, uint32_t N_rel);
