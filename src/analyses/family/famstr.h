// Nuclear-family structure of a loaded dataset: the members of every family
// that have a genotype row, the family of every sample row, the founders
// without data and the couples with their common children.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "analyses/analysis.h"

struct SampleRecord;
struct FamilyRecord;

// A couple and the children both partners share.  The records belong to the dataset.
struct NuclearFamily {
	SampleRecord*              Xp_father = nullptr;
	SampleRecord*              Xp_mother = nullptr;
	std::vector<SampleRecord*> Xa_child;
};

// Keyed by father's IID, ",", mother's IID.
typedef std::map<std::string, NuclearFamily> NuclearFamilyMap;
// Keyed by IID; the records belong to the dataset.
typedef std::map<std::string, SampleRecord*> MissingFounderMap;

class cFamStrAnalysis : public cAnalysis {
public:
	explicit cFamStrAnalysis(cIO* X_io);
	~cFamStrAnalysis() override;
	// Fills the member-index lists of the dataset's families, the family
	// index of every sample row and both maps; called once per dataset.
	void run() override;

	// Per sample row, the position of its family in FID order; -1 for a row
	// that no walk from a founder reaches.  Null before run().
	const int32_t*           getNuclearFamilies() const { return Na_famIdx; }
	const NuclearFamilyMap&  getNuclearFamilyMap() const { return Xm_nuclear; }
	const MissingFounderMap& getMissingFounderMap() const { return Xm_missFounder; }
	// 1 when every family with members has the same size and link count.
	uint8_t                  isIdentical() const { return B_identical; }

	// Registers the couple once; the children are the father's children that
	// the mother's child list also holds, in the father's order.
	void _addNuclearFamily(SampleRecord* Xp_father, SampleRecord* Xp_mother);

private:
	void _collectMembers(FamilyRecord& X_fam);
	void _compareStructure(const FamilyRecord& X_fam);
	void _findMissingFounders(std::vector<SampleRecord*>& Xa_work);
	void _walkGenerations(std::vector<SampleRecord*> Xa_work);
	void _resetAll();
	void _exportSummary() const;

	NuclearFamilyMap  Xm_nuclear;
	MissingFounderMap Xm_missFounder;
	int32_t*          Na_famIdx   = nullptr; // new[], one per sample row
	uint8_t           B_identical = 0;
	// Structure comparison state of run(): the member count of the reference
	// family (0 = none yet) and the first non-zero link sum.
	size_t            N_refSize   = 0;
	int64_t           N_refLinks  = 0;
};
