// Pedigree kinship: the plain pedigree, its coefficients and the relatedness object.
#include "analyses/relatedness/pedigree_kinship.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <unordered_map>
#include <utility>

#include "analyses/relatedness/pair_kernels.h"
#include "analyses/relatedness/pedigree_agreement.h"
#include "analyses/relatedness/relatedness_kernels.h"
#include "frame/common.h"
#include "utils/disjoint_sets.h"
#include "dataset/dataset.h"
#include "dev/memmgr.h"
#include "frame/exporter.h"
#include "frame/option.h"
#include "linalg/matrix_export.h"
#include "frame/worker.h"

// --- The plain pedigree ----------------------------------------------------------------

int32_t PlainPedigree::add(int8_t N_sex) {
	int32_t k = (int32_t)Na_sex.size();
	Na_father.push_back(-1);
	Na_mother.push_back(-1);
	Na_sex.push_back(N_sex);
	Na_twinOf.push_back(k);
	return k;
}

std::vector<uint32_t> pedigreeGenerations(const PlainPedigree& X_ped) {
	enum : uint8_t { NEW = 0, OPEN = 1, DONE = 2 };
	const uint32_t        n = X_ped.size();
	std::vector<uint32_t> Na_gen(n, 0);
	std::vector<uint8_t>  Na_state(n, NEW);
	std::vector<int32_t>  Na_stack;
	for (uint32_t s = 0; s < n; s++) {
		if (Na_state[s] == DONE) continue;
		Na_stack.push_back((int32_t)s);
		// Everything above an open individual on the stack is its ancestor: a
		// parent found open closes a cycle.
		while (!Na_stack.empty()) {
			int32_t k = Na_stack.back();
			if (Na_state[k] == DONE) {
				Na_stack.pop_back();
				continue;
			}
			Na_state[k]     = OPEN;
			bool     B_wait = false;
			uint32_t N_gen  = 0;
			for (int32_t p : {X_ped.Na_father[k], X_ped.Na_mother[k]}) {
				if (p < 0) continue;
				if (Na_state[p] == OPEN) haltMsg("pedigreeGenerations", "SYSERR: the pedigree has a cycle");
				if (Na_state[p] == NEW) {
					Na_stack.push_back(p);
					B_wait = true;
				} else
					N_gen = std::max(N_gen, Na_gen[p] + 1);
			}
			if (B_wait) continue; // its parents first
			Na_gen[k]   = N_gen;
			Na_state[k] = DONE;
			Na_stack.pop_back();
		}
	}
	return Na_gen;
}

// --- Coefficients ----------------------------------------------------------------------

namespace {

// Lower-triangle access to the table being filled.
struct cTri {
	std::vector<double>& Ra;
	static size_t at(int32_t a, int32_t b) {
		if (a < b) std::swap(a, b);
		return (size_t)a * (a + 1) / 2 + (size_t)b;
	}
	double get(int32_t a, int32_t b) const { return a < 0 || b < 0 ? 0.0 : Ra[at(a, b)]; }
};

} // namespace

cKinshipTable::cKinshipTable(const PlainPedigree& X_ped, bool B_xLinked) {
	const uint32_t        n      = X_ped.size();
	std::vector<uint32_t> Na_gen = pedigreeGenerations(X_ped);
	// One slot per twin group, in generation order: a slot's parents and
	// everyone who may be its ancestor come before it.
	std::vector<int32_t> Na_rep;
	for (uint32_t k = 0; k < n; k++)
		if (X_ped.Na_twinOf[k] == (int32_t)k) Na_rep.push_back((int32_t)k);
	std::stable_sort(Na_rep.begin(), Na_rep.end(), [&](int32_t a, int32_t b) { return Na_gen[a] < Na_gen[b]; });
	Na_slot.assign(n, -1);
	for (size_t s = 0; s < Na_rep.size(); s++) Na_slot[Na_rep[s]] = (int32_t)s;
	for (uint32_t k = 0; k < n; k++) Na_slot[k] = Na_slot[X_ped.Na_twinOf[k]];

	const size_t S = Na_rep.size();
	_checkedAssign("cKinshipTable", Ra_tri, S * (S + 1) / 2, 0.0, "relatedness/pedigree_kinship", __LINE__);
	cTri T{Ra_tri};
	for (size_t s = 0; s < S; s++) {
		int32_t k  = Na_rep[s];
		int32_t f  = X_ped.Na_father[k] < 0 ? -1 : Na_slot[X_ped.Na_father[k]];
		int32_t m  = X_ped.Na_mother[k] < 0 ? -1 : Na_slot[X_ped.Na_mother[k]];
		int8_t  sx = X_ped.Na_sex[k];
		double* Ra_row = Ra_tri.data() + s * (s + 1) / 2;
		for (size_t t = 0; t < s; t++) {
			if (!B_xLinked || sx == 2)
				Ra_row[t] = 0.5 * (T.get(f, (int32_t)t) + T.get(m, (int32_t)t));
			else
				Ra_row[t] = sx == 1 ? T.get(m, (int32_t)t) : 0.0;
		}
		if (!B_xLinked || sx == 2)
			Ra_row[s] = 0.5 * (1.0 + T.get(f, m));
		else
			Ra_row[s] = sx == 1 ? 1.0 : 0.0;
	}
}

double cKinshipTable::phi(int32_t a, int32_t b) const { return Ra_tri[cTri::at(Na_slot[a], Na_slot[b])]; }

double pedigreeValue(const cKinshipTable& X_table, const PlainPedigree& X_ped, int32_t a, int32_t b, bool B_xLinked) {
	if (!B_xLinked) return 2.0 * X_table.phi(a, b);
	return xCopies(X_ped.Na_sex[a]) * xCopies(X_ped.Na_sex[b]) * X_table.phi(a, b);
}

double xOneCopyCoefficient(const cKinshipTable& X_auto, const cKinshipTable& X_x, const PlainPedigree& X_ped,
                           int32_t a, int32_t b) {
	double R_auto = 2.0 * X_auto.phi(a, b);
	if (!(R_auto > 0.0)) return 0.0;
	if (a == b) return (X_ped.Na_sex[a] == 2 ? 4.0 * X_x.phi(a, a) : 1.0) / R_auto;
	return pedigreeValue(X_x, X_ped, a, b, true) / R_auto;
}

// --- The dataset's families ------------------------------------------------------------

namespace {

// A sample with one parent cannot be placed in the recursion's generations
// as a child of a couple; the pedigree reader allows it after --filmf.
void _checkParents(const SampleRecord* Xp) {
	if (Xp->Xp_father && !Xp->Xp_mother) halt("run", SYST_NULL_PARENT, "Mother", Xp->S_FID, Xp->S_IID, "Father");
	if (Xp->Xp_mother && !Xp->Xp_father) halt("run", SYST_NULL_PARENT, "Father", Xp->S_FID, Xp->S_IID, "Mother");
}

// The record that stands for a twin group: the smallest IID.
const SampleRecord* _twinRecord(const SampleRecord* Xp) {
	const SampleRecord* Xp_best = Xp;
	for (const SampleRecord* Xp_t : Xp->Xa_coTwin)
		if (Xp_t->S_IID < Xp_best->S_IID) Xp_best = Xp_t;
	return Xp_best;
}

void _buildFamily(FamilyPedigree& X_fam, const cIO* X_io) {
	std::unordered_map<const SampleRecord*, int32_t> Xm_index;
	std::vector<const SampleRecord*>&                Xa = X_fam.Xa_record;
	auto X_enter = [&](const SampleRecord* Xp) {
		auto X_it = Xm_index.find(Xp);
		if (X_it != Xm_index.end()) return X_it->second;
		int32_t k    = X_fam.X_ped.add(Xp->N_sex);
		Xm_index[Xp] = k;
		Xa.push_back(Xp);
		return k;
	};
	for (int32_t N_sample : X_fam.Na_member) X_enter(X_io->Xa_sample[N_sample]);
	for (size_t k = 0; k < Xa.size(); k++) { // Xa grows while it is walked
		const SampleRecord* Xp = Xa[k];
		_checkParents(Xp);
		if (Xp->Xp_father) {
			int32_t f                      = X_enter(Xp->Xp_father);
			int32_t m                      = X_enter(Xp->Xp_mother);
			X_fam.X_ped.Na_father[(size_t)k] = f;
			X_fam.X_ped.Na_mother[(size_t)k] = m;
		}
		for (const SampleRecord* Xp_t : Xp->Xa_coTwin) X_enter(Xp_t);
	}
	for (size_t k = 0; k < Xa.size(); k++) X_fam.X_ped.Na_twinOf[k] = Xm_index[_twinRecord(Xa[k])];
	// Na_member held sample indices until now: the first entries are theirs.
	for (size_t k = 0; k < X_fam.Na_member.size(); k++) X_fam.Na_member[k] = (int32_t)k;
}

} // namespace

uint32_t cPedigreeParts::enter(const SampleRecord* Xp) {
	auto X_it = Xm_index.emplace(Xp, (uint32_t)Xa.size());
	if (X_it.second) {
		Xa.push_back(Xp);
		X_sets.add();
	}
	return X_it.first->second;
}

void cPedigreeParts::joinRelatives() {
	for (size_t k = 0; k < Xa.size(); k++) { // Xa grows while it is walked
		const SampleRecord* Xp = Xa[k];
		for (const SampleRecord* Xp_parent : {Xp->Xp_father, Xp->Xp_mother})
			if (Xp_parent) X_sets.join((uint32_t)k, enter(Xp_parent));
		for (const SampleRecord* Xp_t : Xp->Xa_coTwin) X_sets.join((uint32_t)k, enter(Xp_t));
	}
}

std::vector<int32_t> pedigreeFamilyOfSamples(const cIO* X_io, const std::vector<int32_t>& Na_rowOf) {
	cPedigreeParts        X_parts;
	std::vector<uint32_t> Na_recordOf(X_io->N_sample, 0);
	for (uint32_t i = 0; i < X_io->N_sample; i++)
		if (Na_rowOf[i] >= 0) Na_recordOf[i] = X_parts.enter(X_io->Xa_sample[i]);
	X_parts.joinRelatives();
	// Numbered as their first samples come.
	std::vector<int32_t> Na_numberOf(X_parts.records().size(), -1), Na_family(X_io->N_sample, -1);
	int32_t              N_families = 0;
	for (uint32_t i = 0; i < X_io->N_sample; i++) {
		if (Na_rowOf[i] < 0) continue;
		int32_t& N_number = Na_numberOf[X_parts.root(Na_recordOf[i])];
		if (N_number < 0) N_number = N_families++;
		Na_family[i] = N_number;
	}
	return Na_family;
}

std::vector<FamilyPedigree> datasetFamilies(const cIO* X_io, const std::vector<int32_t>& Na_rowOf,
                                            bool B_withParents) {
	const std::vector<int32_t> Na_family = pedigreeFamilyOfSamples(X_io, Na_rowOf);
	std::vector<FamilyPedigree> Xa_fam;
	for (uint32_t i = 0; i < X_io->N_sample; i++) {
		if (Na_family[i] < 0) continue;
		if ((size_t)Na_family[i] >= Xa_fam.size()) Xa_fam.resize(Na_family[i] + 1);
		FamilyPedigree& X = Xa_fam[Na_family[i]];
		X.S_FID           = X_io->Xa_sample[i]->S_FID;
		X.Na_row.push_back(Na_rowOf[i]);
		X.Na_member.push_back((int32_t)i);
	}
	std::vector<FamilyPedigree> Xa_out;
	for (FamilyPedigree& X_fam : Xa_fam) {
		bool B_parents = B_withParents && X_io->Xa_sample[X_fam.Na_member[0]]->Xp_father;
		if (X_fam.Na_row.size() < 2 && !B_parents) continue;
		_buildFamily(X_fam, X_io);
		Xa_out.push_back(std::move(X_fam));
	}
	return Xa_out;
}

// --- The relatedness object -----------------------------------------------------------------

cPDDTAnalysis::cPDDTAnalysis(cIO* X_io, SampleValueSource X_values)
    : cRelatednessSource(X_io), N_sample(X_io->N_sample), X_values(std::move(X_values)) {}

std::string cPDDTAnalysis::describe() const {
	return OPT.B_hybrid ? "Hybrid kinship matrix (--hybrid)" : "Pedigree kinship matrix (--kinship)";
}

// Twice the kinship of a pedigree is a covariance, positive semi-definite by
// its making; --hybrid's empirical values between families, and the
// X-chromosome kinship of --x (a male's X counted as two copies), are not.
// The hybrid is indefinite where the sampling noise of its values between
// families spreads over many samples, or where the pedigree does not fit
// those values at a few samples.
std::string cPDDTAnalysis::indefiniteRemedy(const IndefiniteShape& X) const {
	if (OPT.B_hybrid) {
		if (X.N_cause == IndefiniteShape::FEW_SAMPLES)
			return "Its negative eigenvalue rests on a few samples (" + topSamples(X) +
			       "): the pedigree's values of these samples do not fit the values estimated between families from "
			       "the genotypes, as a sample given to another family, or parents that are not its own, in the FAM "
			       "file make them.  To avoid it, mend the FAM file at those samples, or use --kinship (the "
			       "pedigree's values alone)";
		return strFormat("Its values between families rest on [%u] variants for [%u] samples.  To avoid it, use "
		                 "--kinship (the pedigree's values alone), or estimate --hybrid's values between families "
		                 "from more variants, which a wider --cormaf range takes (rare ones, whose terms are the "
		                 "noisiest, help least: a range that adds only rare ones may leave more negative eigenvalues, "
		                 "not fewer)",
		                 N_hybridVariants, N_sample);
	}
	if (OPT.B_x)
		return "Under --x the X-chromosome kinship (a male's X counted as two copies) is so by its making in "
		       "families of a father, a mother and a daughter (the eigenvalue 1 - sqrt(2)): --x2 in place of --x "
		       "gives --torvelx the X-chromosome relatedness of a male's call counted as one copy, a covariance of "
		       "X calls, which is positive semi-definite";
	return "To avoid it, check the pedigree: the parents of the FAM file and the MZ twins of the twin column";
}

void cPDDTAnalysis::run() {
	if (OPT.B_x && OPT.B_x2) halt("run", CANT_EXCL_OPT, "--x", "--x2");
	_checkSamples();
	// Under --hybrid the empirical values between families first; within
	// families the pedigree's, written over them.
	if (OPT.B_hybrid) {
		X_kin = cRowMatrix(N_sample, N_sample);
		_hybridValues();
	}
	// Under --x2 the run's relatedness stays the autosomes': the polygenic
	// model, the score test and the written file take it, and the
	// X-chromosome gene test forms its X-chromosome form itself.  --x makes
	// the pedigree's own X-chromosome form the run's relatedness.
	_pedigreeBlocks(OPT.B_x != 0);
	if (OPT.B_hybrid)
		_blocksIntoRows();
	else {
		B_blocks = true;
		_noteUnrelatedPedigree();
	}
	logPrint(1, "run", "%d/%d kinship coefficient calculated\n", (int)N_sample, (int)N_sample);
	if (OPT.B_makecor) _export();
}

// A FAM file without parents (a cohort, or the samples of a VCF file) makes
// the pedigree kinship the identity: every sample is taken as unrelated,
// which --kinship does not say by itself.  Samples that share a family ID
// without any parent are likely relatives whose pedigree was not given.
void cPDDTAnalysis::_noteUnrelatedPedigree() const {
	for (const FamilyBlockMatrix::Block& X_b : X_blocks.blocks())
		for (uint32_t a = 0; a < X_b.size(); a++)
			for (uint32_t c = 0; c < a; c++)
				if (X_b.at(a, c) != 0.0) return;
	std::map<std::string, uint32_t> Xm_fid;
	for (uint32_t i = 0; i < N_sample; i++) Xm_fid[X_io->Xa_sample[i]->S_FID]++;
	uint32_t N_shared = 0, N_families = 0;
	for (const auto& X : Xm_fid)
		if (X.second > 1) N_shared += X.second, N_families++;
	const char* S_func = "run";
	const std::string S_what = strFormat(
	    "--kinship takes the relatedness from the pedigree of the FAM file, and it relates no two of the [%u] samples "
	    "(no two share an ancestor or an MZ twin group there): the relatedness is the identity, and every test takes "
	    "the samples as unrelated, as --indep does",
	    N_sample);
	const char* S_instead = "give their parents in the FAM file (its third and fourth columns; --fam names another "
	                        "beside a BED file), or leave out --kinship so that the relatedness is estimated from the "
	                        "genotypes";
	if (N_shared)
		LOGWARN(S_func, "%s, although [%u] of them share a family ID with others ([%u] families of several samples, "
		                "none with a parent): if they are relatives, %s\n",
		        S_what.c_str(), N_shared, N_families, S_instead);
	else if (N_sample > 1)
		LOGNOTE(S_func, "%s.  If they are related, %s\n", S_what.c_str(), S_instead);
}

double** cPDDTAnalysis::getCorr() {
	if (B_blocks && !X_kin.rows()) X_kin = cRowMatrix::adopt(X_blocks.denseRows(), N_sample, N_sample);
	return X_kin.rows();
}

void cPDDTAnalysis::_checkSamples() const {
	for (uint32_t i = 0; i < N_sample; i++) {
		const SampleRecord* Xp = X_io->Xa_sample[i];
		if (Xp->B_removed != 0 || Xp->N_idx != (int32_t)i) halt("run", SYST_NULL_PHENOTYPE, Xp->S_FID, Xp->S_IID);
	}
}

namespace {

// One family's block from its pedigree; the console counts the samples done.
void _fillFamily(const FamilyPedigree& X_fam, FamilyBlockMatrix::Block& X_b, bool B_xLinked,
                 std::atomic<uint32_t>& N_done, uint32_t N_sample) {
	cKinshipTable X_table(X_fam.X_ped, B_xLinked);
	for (uint32_t k = 0; k < (uint32_t)X_fam.Na_row.size(); k++) {
		// Twice a sample's kinship with itself is 1 + F, F the kinship of its
		// parents; on the X chromosome the same holds for a female, and a
		// male's single X has no inbreeding.
		int32_t N_k = X_fam.Na_member[k];
		if (!B_xLinked || X_fam.X_ped.Na_sex[N_k] == 2) X_b.at(k, k) *= 2.0 * X_table.phi(N_k, N_k);
		for (uint32_t l = 0; l < k; l++)
			X_b.at(k, l) = X_b.at(l, k) =
			    pedigreeValue(X_table, X_fam.X_ped, X_fam.Na_member[k], X_fam.Na_member[l], B_xLinked);
		logPrint(0, "run", "%d/%d kinship coefficient calculated\r", (int)N_done++, (int)N_sample);
	}
}

} // namespace

// Families of at least two samples (or of one with parents) get their block;
// every other sample keeps its diagonal.  The families are independent, so
// the pool fills them in any order; the --verbose lines of the pairs follow
// in family order once all are filled.
void cPDDTAnalysis::_pedigreeBlocks(bool B_xLinked) {
	std::vector<int32_t> Na_rowOf(N_sample);
	for (uint32_t i = 0; i < N_sample; i++) Na_rowOf[i] = (int32_t)i;
	std::vector<FamilyPedigree> Xa_fam = datasetFamilies(X_io, Na_rowOf, true);
	// The diagonal of a sample whose parents are not related is 1; the
	// pedigree scales it by 1 + F where they are (_fillFamily).
	X_blocks                           = FamilyBlockMatrix(std::vector<double>(N_sample, 1.0));
	for (const FamilyPedigree& X_fam : Xa_fam)
		X_blocks.addBlock(std::vector<uint32_t>(X_fam.Na_row.begin(), X_fam.Na_row.end()));
	std::atomic<uint32_t> N_done{0};
	parallelRanges((uint32_t)Xa_fam.size(), 8, [&](uint32_t N_begin, uint32_t N_end, int) {
		for (uint32_t f = N_begin; f < N_end; f++)
			_fillFamily(Xa_fam[f], X_blocks.block(f), B_xLinked, N_done, N_sample);
	});
	for (size_t f = 0; f < Xa_fam.size(); f++) {
		const FamilyBlockMatrix::Block& X_b = X_blocks.blocks()[f];
		for (uint32_t k = 0; k < X_b.size(); k++)
			for (uint32_t l = 0; l < k; l++)
				logVerbose(1, "run", "[%s] <=> [%s] = %g\n", Xa_fam[f].Xa_record[k]->S_IID.c_str(),
				           Xa_fam[f].Xa_record[l]->S_IID.c_str(), X_b.at(k, l));
	}
}

// Under --hybrid: the diagonal and the families' cells over the empirical values.
void cPDDTAnalysis::_blocksIntoRows() {
	for (uint32_t i = 0; i < N_sample; i++) X_kin[i][i] = X_blocks.cell(i, i);
	for (const FamilyBlockMatrix::Block& X_b : X_blocks.blocks())
		for (uint32_t a = 0; a < X_b.size(); a++)
			for (uint32_t c = 0; c < X_b.size(); c++) X_kin[X_b.Na_member[a]][X_b.Na_member[c]] = X_b.at(a, c);
}

double cPDDTAnalysis::_value(uint32_t i, uint32_t j) const {
	return B_blocks ? X_blocks.cell(i, j) : X_kin[i][j];
}

// The empirical values of the pairs of different families, computed as the
// empirical relatedness computes them (the method that the options select)
// over the selected variants: the mean standardised product over the
// variants both samples observe, the median of the products, or Kendall's
// tau-b of the genotype codes.  The pairs within a family are overwritten.
void cPDDTAnalysis::_hybridValues() {
	const char*     S_func = "run";
	if (!X_values) haltMsg(S_func, "SYSERR: PPP analysis required priorly!");
	const SampleValues X_val  = X_values();
	float**            Ra_z   = X_val.Ra_row;
	const uint32_t     N_col  = X_val.N_column;
	const uint32_t*    Na_var = X_val.Na_variant;
	N_hybridVariants          = N_col;
	if (!N_col) {
		LOGWARN(S_func, "No variants available for correlation computation\n");
		return;
	}
	std::vector<int32_t> Na_rowOf(N_sample);
	for (uint32_t i = 0; i < N_sample; i++) Na_rowOf[i] = (int32_t)i;
	Na_famOfRow = pedigreeFamilyOfSamples(X_io, Na_rowOf);
	auto                       B_sameFamily = [&](uint32_t i, uint32_t j) { return Na_famOfRow[i] == Na_famOfRow[j]; };
	std::vector<const int8_t*> Na_geno(X_io->Na_data, X_io->Na_data + N_sample);
	double**                   K = X_kin.rows();
	if (OPT.B_medcor) {
		std::vector<std::vector<double>> Ra_work(parallelSlots(), std::vector<double>(2 * (size_t)N_col + 1));
		fillPairs(N_sample, K, nullptr, [&](uint32_t i, uint32_t j, int N_slot) {
			return medianProductPair(Ra_z[i], Ra_z[j], N_col, Ra_work[N_slot].data());
		}, B_sameFamily);
		return;
	}
	if (OPT.B_ktau) {
		cGenotypePlanes X(Na_geno.data(), N_sample, Na_var, N_col);
		fillPairs(N_sample, K, nullptr, [&](uint32_t i, uint32_t j, int) {
			return kendallFromTable(genotypeTable(X.row(i), X.row(j), X.words()));
		}, B_sameFamily);
		return;
	}
	symmetricProducts(Ra_z, N_sample, N_col, K);
	cPairCounts X_count(N_sample);
	observedPairCounts(Na_geno.data(), N_sample, Na_var, N_col, X_count);
	for (uint32_t i = 0; i < N_sample; i++)
		for (uint32_t j = 0; j < i; j++) {
			if (B_sameFamily(i, j)) continue;
			uint32_t N = X_count(i, j);
			if (!N) {
				const SampleRecord *a = X_io->Xa_sample[i], *b = X_io->Xa_sample[j];
				haltMsg(S_func,
				        "Samples [%s::%s] and [%s::%s] have no variant of the relatedness selection observed in both, so "
				        "their relatedness cannot be estimated",
				        a->S_FID.c_str(), a->S_IID.c_str(), b->S_FID.c_str(), b->S_IID.c_str());
			}
			K[i][j] = K[j][i] = K[i][j] / (double)N;
		}
	reportEstimatedCellNoise(describe(), _hybridNoise(X_val, Na_geno.data()));
}

// The sampling noise of the values between families, on a fixed sample of
// such pairs (all of them in a small study): enough pairs to measure it to
// a few per cent, whatever the study's size.
EstimatedCellNoise cPDDTAnalysis::_hybridNoise(const SampleValues& X_val, const int8_t* const* Na_geno) const {
	const uint32_t        N_want = 2000;
	std::vector<uint32_t> Na_a, Na_b;
	auto                  X_take = [&](uint32_t i, uint32_t j) {
		if (i == j || Na_famOfRow[i] == Na_famOfRow[j]) return;
		Na_a.push_back(std::max(i, j));
		Na_b.push_back(std::min(i, j));
	};
	if ((uint64_t)N_sample * (N_sample - 1) / 2 <= 4 * (uint64_t)N_want) {
		for (uint32_t i = 0; i < N_sample; i++)
			for (uint32_t j = 0; j < i; j++) X_take(i, j);
	} else {
		std::mt19937 X_gen(20250101u); // a fixed draw: the same pairs in every run
		for (uint32_t t = 0; t < 20 * N_want && Na_a.size() < N_want; t++) {
			uint32_t i = (uint32_t)(X_gen() % N_sample), j = (uint32_t)(X_gen() % N_sample);
			X_take(i, j);
		}
	}
	EstimatedCellNoise X;
	X.N_samples  = N_sample;
	X.N_variants = X_val.N_column;
	X.R_sd       = std::sqrt(productNoiseVariance(X_val.Ra_row, Na_geno, X_val.Na_variant, X_val.N_column, Na_a, Na_b,
	                                              &X.N_pairs));
	return X;
}

void cPDDTAnalysis::_export() {
	const char*              S_name = OPT.B_hybrid ? "hybrid.cor" : "theo.cor";
	std::vector<std::string> Sa_id;
	for (uint32_t i = 0; i < N_sample; i++) Sa_id.push_back(X_io->Xa_sample[i]->S_IID);
	// Every digit of a value, so that --cor of the file gives this relatedness.
	if (!OPT.B_corpair) {
		if (B_blocks)
			exportSymMat(S_name, X_blocks, &Sa_id, EXPORT_EVERY_DIGIT);
		else
			exportSymMat(S_name, X_kin.rows(), N_sample, &Sa_id, EXPORT_EVERY_DIGIT);
		return;
	}
	std::unique_ptr<cExporter> X_out(openRelatednessFile(S_name, "Pedigree kinship as pairs"));
	X_out->put("SAMP1\tSAMP2\tKINSHIP2\n");
	for (uint32_t i = 0; i < N_sample; i++)
		for (uint32_t j = 0; j <= i; j++)
			X_out->fmt("%s\t%s\t%.17g\n", Sa_id[i].c_str(), Sa_id[j].c_str(), _value(i, j));
}
