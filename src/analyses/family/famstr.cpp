// Nuclear-family structure.  The walks over the pedigree use the sample
// records' N_visit field as a visited flag and leave it 0 on every sample
// they reach, so that later walks (and other units) start from a clean state.
#include "analyses/family/famstr.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <utility>

#include "frame/common.h"
#include "frame/exporter.h"
#include "dataset/dataset.h"
#include "frame/option.h"

namespace {

const char* S_UNIT = "analyses/fam";

// One generation of a walk: samples ordered by IID (byte order).
typedef std::map<std::string, SampleRecord*> Generation;

Generation _foundersOf(const FamilyRecord& X_fam) {
	Generation Xm_gen;
	for (SampleRecord* Xp : X_fam.Xa_founder) Xm_gen.emplace(Xp->S_IID, Xp);
	return Xm_gen;
}

// Clears the visited flag from the founders down; a sample whose flag is
// already 0 stops the walk below it.
void _reset(const FamilyRecord& X_fam) {
	Generation Xm_gen = _foundersOf(X_fam);
	while (!Xm_gen.empty()) {
		Generation Xm_next;
		for (auto& X_pair : Xm_gen) {
			X_pair.second->N_visit = 0;
			for (SampleRecord* Xp_child : X_pair.second->Xa_child)
				if (Xp_child->N_visit != 0) Xm_next.emplace(Xp_child->S_IID, Xp_child);
		}
		Xm_gen.swap(Xm_next);
	}
}

// A sample in the final dataset with a genotype row.
bool _hasData(const SampleRecord* Xp) { return Xp->B_removed == 0 && Xp->N_idx != -1; }

// One member step of the collection: a sample with data and a row joins the
// family's list; the sample is then marked visited.
void _collectMember(SampleRecord& X_rec, FamilyRecord& X_fam) {
	if (_hasData(&X_rec)) X_fam.Na_memberIdx.push_back(X_rec.N_idx);
	X_rec.N_visit = 1;
}

} // namespace

cFamStrAnalysis::cFamStrAnalysis(cIO* X_io) : cAnalysis(X_io) {}

cFamStrAnalysis::~cFamStrAnalysis() { delete[] Na_famIdx; }

void cFamStrAnalysis::run() {
	const char* S_func = "run";
	B_identical        = 1;
	N_refSize          = 0;
	N_refLinks         = 0;
	size_t N_sample    = X_io->N_sample;
	Na_famIdx          = new (std::nothrow) int32_t[N_sample ? N_sample : 1];
	if (!Na_famIdx)
		halt(S_func, FAIL_MEMALLOC_W_SYSMSG, (long long)(sizeof(int32_t) * N_sample), S_UNIT, __LINE__,
		     strerror(ENOMEM));
	// A row that no walk reaches (an inconsistent pedigree) belongs to no family.
	for (size_t i = 0; i < N_sample; i++) Na_famIdx[i] = -1;

	int32_t N_famPos = 0;
	for (auto& X_pair : X_io->Xm_family) {
		FamilyRecord& X_fam = X_pair.second;
		int32_t       N_pos = N_famPos++; // families without members take a number too
		_reset(X_fam);
		_collectMembers(X_fam);
		if (X_fam.Na_memberIdx.empty()) continue;
		for (int32_t N_row : X_fam.Na_memberIdx) Na_famIdx[N_row] = N_pos;
		if (B_identical) _compareStructure(X_fam);
	}
	if (B_identical) logPrint(1, S_func, "This dataset have *identical* family structures\n");

	std::vector<SampleRecord*> Xa_work;
	_findMissingFounders(Xa_work);
	_walkGenerations(std::move(Xa_work));
	_resetAll();
	if (OPT.B_ncsummary) _exportSummary();
}

// Members with a row, generation by generation from the founders down and by
// IID within a generation, each once.
void cFamStrAnalysis::_collectMembers(FamilyRecord& X_fam) {
	Generation Xm_gen = _foundersOf(X_fam);
	while (!Xm_gen.empty()) {
		Generation Xm_next;
		for (auto& X_pair : Xm_gen) {
			SampleRecord* Xp = X_pair.second;
			if (Xp->N_visit == 1) continue;
			_collectMember(*Xp, X_fam);
			for (SampleRecord* Xp_child : Xp->Xa_child)
				if (Xp_child->N_visit != 1) Xm_next.emplace(Xp_child->S_IID, Xp_child);
		}
		Xm_gen.swap(Xm_next);
	}
}

// Families are alike when they have the same number of members with a row
// and the same number of parent links among them; the first family with a
// non-zero link count sets the reference.
void cFamStrAnalysis::_compareStructure(const FamilyRecord& X_fam) {
	const std::vector<int32_t>& Na_member = X_fam.Na_memberIdx;
	size_t                      N         = Na_member.size();
	if (N_refSize == 0)
		N_refSize = N;
	else if (N_refSize != N) {
		B_identical = 0;
		N_refSize   = 0;
		return;
	}
	// The link matrix is symmetric with an empty diagonal: one entry per
	// unordered pair, and its element sum counts each pair twice.
	std::set<std::pair<size_t, size_t>> Xs_link;
	for (size_t i = 0; i < N; i++) {
		const SampleRecord* Xp = X_io->Xa_sample[Na_member[i]];
		if (!Xp->Xp_mother) continue;
		bool B_father = false, B_mother = false;
		for (size_t k = 0; k < N && !(B_father && B_mother); k++) {
			const SampleRecord* Xp_k = X_io->Xa_sample[Na_member[k]];
			if (!B_father && Xp_k == Xp->Xp_father) {
				B_father = true;
				Xs_link.emplace(std::min(i, k), std::max(i, k));
			}
			if (!B_mother && Xp_k == Xp->Xp_mother) {
				B_mother = true;
				Xs_link.emplace(std::min(i, k), std::max(i, k));
			}
		}
	}
	int64_t N_links = 2 * (int64_t)Xs_link.size();
	if (N_refLinks == 0)
		N_refLinks = N_links;
	else if (N_links != N_refLinks)
		B_identical = 0;
}

// Founders of all families, family by family, marked visited; those without
// data enter the missing-founder map.
void cFamStrAnalysis::_findMissingFounders(std::vector<SampleRecord*>& Xa_work) {
	for (auto& X_pair : X_io->Xm_family) {
		FamilyRecord& X_fam = X_pair.second;
		_reset(X_fam);
		for (SampleRecord* Xp : X_fam.Xa_founder) {
			if (Xp->B_removed != 0) Xm_missFounder.emplace(Xp->S_IID, Xp);
			Xa_work.push_back(Xp);
			Xp->N_visit = 1;
		}
	}
}

// Generation by generation, every couple that a sample belongs to.
void cFamStrAnalysis::_walkGenerations(std::vector<SampleRecord*> Xa_work) {
	while (!Xa_work.empty()) {
		std::vector<SampleRecord*> Xa_next;
		std::set<std::string>      Xs_next;
		for (SampleRecord* Xp : Xa_work) {
			for (SampleRecord* Xp_spouse : Xp->Xa_spouse) {
				if (Xp->N_sex == 1)
					_addNuclearFamily(Xp, Xp_spouse);
				else
					_addNuclearFamily(Xp_spouse, Xp);
			}
			for (SampleRecord* Xp_child : Xp->Xa_child) {
				if (Xp_child->N_visit != 0 || Xs_next.count(Xp_child->S_IID)) continue;
				Xp_child->N_visit = 1;
				Xs_next.insert(Xp_child->S_IID);
				Xa_next.push_back(Xp_child);
			}
		}
		Xa_work.swap(Xa_next);
	}
}

void cFamStrAnalysis::_addNuclearFamily(SampleRecord* Xp_father, SampleRecord* Xp_mother) {
	std::string S_key = Xp_father->S_IID + "," + Xp_mother->S_IID;
	if (Xm_nuclear.count(S_key)) return;
	std::set<std::string> Xs_motherChild;
	for (const SampleRecord* Xp : Xp_mother->Xa_child) Xs_motherChild.insert(Xp->S_IID);
	NuclearFamily X_nuc;
	X_nuc.Xp_father = Xp_father;
	X_nuc.Xp_mother = Xp_mother;
	for (SampleRecord* Xp : Xp_father->Xa_child)
		if (Xs_motherChild.count(Xp->S_IID)) X_nuc.Xa_child.push_back(Xp);
	Xm_nuclear.emplace(S_key, std::move(X_nuc));
}

void cFamStrAnalysis::_resetAll() {
	for (auto& X_pair : X_io->Xm_family) _reset(X_pair.second);
}

void cFamStrAnalysis::_exportSummary() const {
	std::unique_ptr<cExporter> X_out(createExporter("structure.nucl.fam"));
	for (const auto& X_pair : Xm_nuclear) {
		const NuclearFamily& X_nuc = X_pair.second;
		X_out->fmt("Nuclear family [%s]\n", X_pair.first.c_str());
		bool B_fatherRoot = !X_nuc.Xp_father->Xp_father && !X_nuc.Xp_father->Xp_mother;
		bool B_motherRoot = !X_nuc.Xp_mother->Xp_father && !X_nuc.Xp_mother->Xp_mother;
		if (B_fatherRoot && B_motherRoot) X_out->put("Both-founder\n");
		for (const SampleRecord* Xp : X_nuc.Xa_child) X_out->fmt("\tChild %s\n", Xp->S_IID.c_str());
	}
}
