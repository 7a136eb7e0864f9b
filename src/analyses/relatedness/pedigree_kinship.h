// Pedigree kinship: twice the kinship coefficient of the samples of each
// family from the pedigree alone (--kinship), its X-chromosome form (--x)
// and the hybrid with empirical values between families (--hybrid).  The
// X-chromosome relatedness of the gene tests (x_model.h), which --x2 gives
// every relatedness, takes its coefficients from here.
//
// The coefficients come from the standard kinship recursion over a family's
// pedigree, taken in generation order: for an individual k and anyone l who
// is not k's descendant,
//   phi(k, l) = (phi(father, l) + phi(mother, l)) / 2,  phi(k, k) = (1 + phi(father, mother)) / 2,
// an absent parent contributing 0.  This counts every line of descent through
// every common ancestor, inbred ancestors included, so loops in a pedigree
// (children of cousins) get their full value.  Monozygotic twins are one
// individual: a twin's coefficients are those of its co-twin.  The X-linked
// recursion differs only in the transmission: a male's X comes from his
// mother (phi_X(k, l) = phi_X(mother, l), phi_X(k, k) = 1), a female's from
// either parent as above, and a sample of unknown sex carries none (0).
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "analyses/relatedness/relatedness_source.h"
#include "analyses/relatedness/sample_values.h"
#include "dev/buffers.h"
#include "linalg/family_blocks.h"
#include "utils/disjoint_sets.h"

class cIO;
struct SampleRecord;
struct EstimatedCellNoise;

// --- The plain pedigree and its coefficients ---------------------------------------

// Individuals 0 .. n-1: parents (-1 for none; both or neither), sex (1 male, 2
// female, anything else unknown) and the individual that stands for each
// one's monozygotic twin group (itself when it is no twin).  Parents of a
// twin group are those of the individual standing for it.  The parent links
// must not form a cycle.
struct PlainPedigree {
	std::vector<int32_t> Na_father, Na_mother;
	std::vector<int8_t>  Na_sex;
	std::vector<int32_t> Na_twinOf;
	uint32_t             size() const { return (uint32_t)Na_sex.size(); }
	// Appends an individual without parents; returns its index.
	int32_t add(int8_t N_sex);
};

// Kinship coefficients of every pair of a pedigree's individuals.
class cKinshipTable {
public:
	// B_xLinked: the X-linked recursion instead of the autosomal one.
	cKinshipTable(const PlainPedigree& X_ped, bool B_xLinked);
	// phi(a, b), symmetric.
	double phi(int32_t a, int32_t b) const;

private:
	std::vector<int32_t> Na_slot; // table slot of each individual (its twin group's)
	std::vector<double>  Ra_tri;  // lower triangle over the slots, by rows
};

// Generations: 0 for an individual without parents, else one more than the
// later of its parents.  No recursion, so any depth of pedigree is taken.
std::vector<uint32_t> pedigreeGenerations(const PlainPedigree& X_ped);

// Copies of the X chromosome: 1 for a male, 2 for a female, 0 for unknown sex.
inline double xCopies(int8_t N_sex) { return N_sex == 1 ? 1.0 : N_sex == 2 ? 2.0 : 0.0; }

// The pedigree value of two distinct individuals: 2 phi (autosomal), or for
// the X forms c_a c_b phi_X with c the X copies (the covariance scale of
// allele counts: father and daughter 1, mother and son 1, father and son 0).
double pedigreeValue(const cKinshipTable& X_table, const PlainPedigree& X_ped, int32_t a, int32_t b, bool B_xLinked);

// The factor that takes a relatedness cell of two individuals from the
// autosomal scale (twice the kinship) to the X chromosome's, counted as the
// pedigree's X form counts it (c_a c_b phi_X, one copy for a male): their X
// value over their autosomal value, 0 when they share no ancestry (phi 0);
// for a = b, the X diagonal (2 (1 + F_X) for a female, 1 for others) over
// 1 + F.
double xOneCopyCoefficient(const cKinshipTable& X_auto, const cKinshipTable& X_x, const PlainPedigree& X_ped,
                           int32_t a, int32_t b);

// --- The dataset's families -----------------------------------------------------------

// One family of the dataset as a plain pedigree: its samples with rows (in
// sample order) and every ancestor and co-twin of them, samples outside the
// dataset included.  Na_member[k] is the pedigree index of Na_row[k].
struct FamilyPedigree {
	std::string          S_FID;
	std::vector<int32_t> Na_row;
	std::vector<int32_t> Na_member;
	PlainPedigree        X_ped;
	std::vector<const SampleRecord*> Xa_record; // the sample record of each individual
};

// The connected parts of the pedigree over the records reached from some
// samples: each record joined to its parents and co-twins, and so to every
// relative through any ancestor, records of named parents without data
// included.  Enter the samples, then join.
class cPedigreeParts {
public:
	// The record's index, entered when it is new.
	uint32_t enter(const SampleRecord* Xp);
	// Enters the parents and co-twins of every record entered (and of theirs)
	// and joins each to them.
	void joinRelatives();
	uint32_t root(uint32_t N_index) { return X_sets.root(N_index); }
	uint32_t rootOf(const SampleRecord* Xp) { return X_sets.root(Xm_index.at(Xp)); }
	const std::vector<const SampleRecord*>& records() const { return Xa; }

private:
	std::unordered_map<const SampleRecord*, uint32_t> Xm_index;
	std::vector<const SampleRecord*>                 Xa;
	cDisjointSets                                    X_sets;
};

// The families of the samples that have a row (Na_rowOf[sample index] >=
// 0): the connected parts of the pedigree, in which a sample is joined to
// its parents and co-twins, and so to every relative through any ancestor
// (samples without a row included).  The FID column joins no one: a study
// that gives every sample one FID has the families of one that gives each
// family its own.  Per sample index, its family's number (-1 without a row),
// the families numbered in the order of their first samples.
std::vector<int32_t> pedigreeFamilyOfSamples(const cIO* X_io, const std::vector<int32_t>& Na_rowOf);

// The families of the dataset (pedigreeFamilyOfSamples) with at least two
// samples that have a row, in their order; with B_withParents also a family
// of one such sample that has parents (its inbreeding needs them).  A
// sample of such a family or one of its ancestors with one parent only
// halts (code 108).
std::vector<FamilyPedigree> datasetFamilies(const cIO* X_io, const std::vector<int32_t>& Na_rowOf,
                                            bool B_withParents = false);

// --- The relatedness object --------------------------------------------------------------

// The pedigree kinship is block-diagonal by family: it is kept as the blocks
// of the families (a sample of no family keeps its diagonal alone), filled
// family by family on the worker pool.  Under --hybrid the cells between
// families hold empirical values, and the matrix is kept whole.
class cPDDTAnalysis : public cRelatednessSource {
public:
	// X_values gives the values of the empirical part of --hybrid, read by
	// run() and by nothing else.
	cPDDTAnalysis(cIO* X_io, SampleValueSource X_values);
	void     run() override;
	// Under --hybrid the matrix; else the n x n rows formed from the family
	// blocks at the first call (for the callers that read whole rows), held
	// until the object goes.  Null before run().
	double** getCorr() override;
	// The kinship as family blocks after run(); null under --hybrid.
	const FamilyBlockMatrix* familyBlocks() const override { return B_blocks ? &X_blocks : nullptr; }
	std::string describe() const override;
	std::string indefiniteRemedy(const IndefiniteShape& X) const override;

private:
	void   _checkSamples() const;
	void   _pedigreeBlocks(bool B_xLinked);
	void   _hybridValues();
	EstimatedCellNoise _hybridNoise(const SampleValues& X_val, const int8_t* const* Na_geno) const;
	void   _blocksIntoRows();
	// The NOTE (a WARNING where samples share a family ID) that the pedigree
	// relates no two samples.
	void   _noteUnrelatedPedigree() const;
	double _value(uint32_t i, uint32_t j) const;
	void   _export();

	uint32_t             N_sample = 0;
	FamilyBlockMatrix    X_blocks;
	bool                 B_blocks = false; // the kinship is X_blocks (not --hybrid)
	cRowMatrix           X_kin;            // under --hybrid the matrix; else the rows getCorr() formed
	std::vector<int32_t> Na_famOfRow;      // family of each row, for the hybrid
	SampleValueSource    X_values;
	uint32_t             N_hybridVariants = 0; // the variants of --hybrid's values between families
};
