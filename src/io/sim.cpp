// Family simulation: template, replication, propagation path and variants.
#include "io/sim.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "dataset/genorows.h"
#include "dev/memmgr.h"
#include "frame/common.h"
#include "frame/exporter.h"
#include "frame/option.h"
#include "frame/stream.h"
#include "frame/text.h"
#include "frame/worker.h"
#include "linalg/matrices/sym.h"
#include "linalg/matrix_export.h"
#include "linalg/vector.h"
#include "stat/specfunc.h"

namespace {

const char* S_FUNC = "cSimFamIO";

// Created on first use. The cSimFamIO constructor reads these settings while it runs, so
// setSimulationSettings() has to be called before the object is built.
SimulationSettings& _settings() {
	static SimulationSettings X_set;
	return X_set;
}

// The built-in templates go through the same loader as file lines: family, sample, father, mother,
// sex and phenotype, with 0 for an absent parent.
const char* const Sa_INDEP[] = {"FAM\tSAMP\t0\t0\t1\t-9"};
const char* const Sa_TRIO[]  = {"FAM\tSAMP1\t0\t0\t1\t-9", "FAM\tSAMP2\t0\t0\t2\t-9", "FAM\tSAMP3\tSAMP1\tSAMP2\t1\t-9"};
const char* const Sa_EXTFAM[] = {"FAM\tSAMP1\t0\t0\t1\t-9",         "FAM\tSAMP2\t0\t0\t2\t-9",
                                 "FAM\tSAMP3\tSAMP1\tSAMP2\t1\t-9", "FAM\tSAMP4\t0\t0\t1\t-9",
                                 "FAM\tSAMP5\t0\t0\t2\t-9",         "FAM\tSAMP6\tSAMP4\tSAMP5\t2\t-9",
                                 "FAM\tSAMP7\tSAMP3\tSAMP6\t1\t-9", "FAM\tSAMP8\tSAMP3\tSAMP6\t2\t-9",
                                 "FAM\tSAMP9\tSAMP3\tSAMP6\t1\t-9", "FAM\tSAMP10\tSAMP3\tSAMP6\t2\t-9"};

const int N_LINE_BUF = 8192;

// A standard normal draw from the C library generator.
double _normalDraw(const char* S_func) {
	// The remainder is 0 to 2147483644, so R_u runs from 1/2147483647 to 2147483645/2147483647. It
	// never reaches 0 or 1, where the normal quantile is infinite.
	double R_u = ((double)(rand() % 2147483645) + 1.0) / 2147483647.0;
	double R_z = qnorm(R_u, 0.0, 1.0, 1, 0);
	if (std::isnan(R_z)) haltMsg(S_func, "Invalid pheno");
	return R_z;
}

bool _hasRow(const SampleRecord* Xp) { return Xp && Xp->N_idx >= 0; }

// Samples of each family, in IID order.
std::map<std::string, std::vector<SampleRecord*>> _membersByFamily(std::map<std::string, SampleRecord>& Xm_sample) {
	std::map<std::string, std::vector<SampleRecord*>> Xm;
	// The map is keyed by IID, which gives the order within each family. The pointers stay good as
	// long as the records remain in the map.
	for (auto& X_pair : Xm_sample) Xm[X_pair.second.S_FID].push_back(&X_pair.second);
	return Xm;
}

} // namespace

void                      setSimulationSettings(const SimulationSettings& X_set) { _settings() = X_set; }
const SimulationSettings& simulationSettings() { return _settings(); }

void appendSimulatedVariants(cIO& X_io, uint32_t N_count) {
	X_io.Xa_vrt.reserve(X_io.Xa_vrt.size() + N_count);
	char S_name[32];
	for (uint32_t v = 0; v < N_count; v++) {
		VariantRecord X_vrt;
		// Names and positions count from 1 in each call, whatever Xa_vrt already holds: the first
		// is SNP1 at position 1.
		snprintf(S_name, sizeof(S_name), "SNP%u", v + 1);
		X_vrt.N_chr   = 1;
		X_vrt.S_name  = dupText(S_name);
		X_vrt.C_al1   = '1';
		X_vrt.C_al2   = '2';
		X_vrt.N_pos   = v + 1;
		X_vrt.R_gdist = std::nan("");
		X_io.Xa_vrt.push_back(X_vrt);
	}
}

cVariantDraws::cVariantDraws(uint32_t N_seed, uint64_t N_variant) {
	// The variant number enters as its low and high 32 bits beside the run's seed. Each variant
	// thus has its own stream, and its draws do not depend on which thread runs it or on what ran
	// before.
	std::seed_seq X_seq{N_seed, (uint32_t)N_variant, (uint32_t)(N_variant >> 32)};
	X_gen.seed(X_seq);
}

// --- Construction ---------------------------------------------------------------------

cSimFamIO::cSimFamIO(const char* S_path, uint8_t B_dry) : cIO(), R_beta(std::nan("")) {
	if (B_dry) haltMsg(S_FUNC, "Simulation cannot be [[DRY]]");
	const SimulationSettings& X_set = simulationSettings();
	// A negative count stands for an option that was not given; zero variants is accepted.
	if (X_set.N_variant < 0) halt(S_FUNC, NULL_ESSENTIALOPT, "--szvar");
	if (X_set.N_variant > INT32_MAX) haltMsg(S_FUNC, "Invalid value of --szvar [%lld]", (long long)X_set.N_variant);
	// No copy of the template would leave a dataset without samples.
	if (X_set.N_copy == 0)
		haltMsg(S_FUNC, "Invalid value of --szfam [0], the pedigree template needs at least one copy");
	N_seed = (uint32_t)OPT.N_seed;

	std::vector<std::string> Sa_line;
	std::string              S_desc;
	_readTemplate(S_path, Sa_line, S_desc);
	S_sampleFile = S_desc;

	// Registration of every template line.
	_clearCounters();
	_initFilterings();
	N_sampleLine = N_sample = 0;
	std::vector<char> Ca_buf(N_LINE_BUF);
	for (const std::string& S : Sa_line) {
		// The loader takes a writable buffer, so it gets a copy and Sa_line stays intact. Nothing
		// is cut off, because _readTemplate() halts on lines that would not fit.
		snprintf(Ca_buf.data(), Ca_buf.size(), "%s", S.c_str());
		_loadRealTimeFamData(Ca_buf.data(), (int32_t)N_sampleLine++);
	}
	_registMissingFounder();
	_initMemories(true);
	// _procFAM() and _insertMissingFounders() count the founders afresh, but only those that
	// receive a row.
	N_founder = 0;

	// The record of each line, as the loader named it (--nofid, --dupnaming...).
	std::vector<SampleRecord*> Xa_byLine(N_sampleLine, nullptr);
	for (auto& X_pair : Xm_sample)
		if (X_pair.second.B_hasLine && X_pair.second.N_line >= 0 && X_pair.second.N_line < (int32_t)N_sampleLine)
			Xa_byLine[X_pair.second.N_line] = &X_pair.second;
	// Advanced only for samples that are kept, so the rows have no gaps. Walking by line makes
	// them follow the template's order and not the IID order of Xm_sample.
	int32_t N_row = 0;
	for (uint32_t N_line = 0; N_line < N_sampleLine; N_line++) _procFAM(Xa_byLine[N_line], N_line, N_row);
	if (X_set.B_useMissingFounder) _insertMissingFounders();
	// Taken after the missing founders are inserted, since they add rows.
	N_sample = (uint32_t)Xa_sample.size();

	// A founder that a family lists but that received no row makes N_listed larger than N_founder.
	// This halts before replication, so the copies do not repeat the gap.
	size_t N_listed = 0;
	for (const auto& X_fam : Xm_family) N_listed += X_fam.second.Xa_founder.size();
	if (N_listed != N_founder)
		haltMsg(S_FUNC, "Pedigree file [%s] contains missing founders, redo this with --usemf or --filmf",
		        S_pedPath.c_str());
	// A negative N_copy keeps the template's own names; even a single copy would add the suffix
	// "_1".
	if (X_set.N_copy > 0) _replicate(X_set.N_copy);
	if (OPT.B_verbose) _logFamilies();

	_buildPropagatePath();
	if (OPT.B_verbose) _exportPath();

	// Memory of the dataset.
	N_variant = (uint32_t)X_set.N_variant;
	_clearCounters();
	_initMemories();
	// Counted again over the final rows, after replication, while the flags are set by row.
	N_founder = 0;
	for (const auto& X_fam : Xm_family)
		for (SampleRecord* Xp : X_fam.second.Xa_founder)
			if (_hasRow(Xp)) {
				Na_isFounder[Xp->N_idx] = 1;
				N_founder++;
			}

	// Both this step and the phenotype draw in _prepareSignificant() can take from rand(), so
	// swapping them would change the values a given seed leads to.
	_chooseFrequencies();
	_prepareSignificant();
	logPrint(1, S_FUNC, "[%d] variants will be simulated with [%d] significant variant(s)\n", (int)N_variant,
	         (int)N_sig);
	// This allocates the Xa_maf records that the simulation writes to, so it has to come first.
	_makeVariants();
	_simulateAll();

	Na_vrtFilter.assign(N_variant, 0);
	Na_sampFilter.assign(N_sample, 0);
	logPrint(1, S_FUNC, "Simulation data generated, [%d] samples with [%d] variants\n", (int)N_sample,
	         (int)N_variant);
	// Must follow the whole simulation: _transmit() and _storeCounts() take Na_data as 0, 1 or 2
	// copies, and a -9 would be passed on to children or added to the counts.
	if (X_set.B_nageno) _setMissing();
	// The levels were kept in the records' visit field; later pedigree walks
	// expect it clear.
	for (auto& X_pair : Xm_sample) X_pair.second.N_visit = 0;
}

// The inverse made in _prepareSignificant() belongs to this object; without significant variants
// there is none to delete.
cSimFamIO::~cSimFamIO() { delete X_invCov; }

void cSimFamIO::_readTemplate(const char* S_path, std::vector<std::string>& Sa_line, std::string& S_desc) {
	const SimulationSettings& X_set = simulationSettings();
	auto X_builtIn = [&](const char* const* Sa, size_t N, const char* S_name) {
		Sa_line.assign(Sa, Sa + N);
		S_desc = S_name;
	};
	// A given path wins over the built-in templates, which are then tried in the order --indep,
	// --trio, --extfam.
	if (S_path) {
		S_pedPath = S_path;
		S_desc    = S_path;
		cStrFile          X_file(S_path, "Pedigree base file");
		std::vector<char> Ca_buf(N_LINE_BUF);
		int32_t           N_lineNo = 0;
		while (X_file.getLine(Ca_buf.data(), N_LINE_BUF)) {
			N_lineNo++;
			std::string S_line(Ca_buf.data());
			while (!S_line.empty() && (S_line.back() == '\n' || S_line.back() == '\r')) S_line.pop_back();
			// 8191 characters fill the buffer, so the line may have been cut; the longest one
			// accepted has 8190 after its line end is stripped.
			if (S_line.size() >= (size_t)N_LINE_BUF - 1)
				haltMsg(S_FUNC, "Line [%d] of pedigree file [%s] is longer than %d bytes", N_lineNo, S_path,
				        N_LINE_BUF - 2);
			// A blank line halts wherever it stands, even at the end of the file.
			if (S_line.find_first_not_of(" \t") == std::string::npos)
				haltMsg(S_FUNC, "Unexpected end of file found at line %d", N_lineNo);
			Sa_line.push_back(S_line);
		}
		if (Sa_line.empty()) haltMsg(S_FUNC, "Unexpected end of file found at line %d", 1);
	} else if (OPT.B_indep)
		X_builtIn(Sa_INDEP, 1, "--indep template");
	else if (X_set.B_trioTemplate)
		X_builtIn(Sa_TRIO, 3, "--trio template");
	else if (X_set.B_extFamTemplate)
		X_builtIn(Sa_EXTFAM, 10, "--extfam template");
	else
		haltMsg(S_FUNC, "Either of --fam, --indep, --trio or --extfam must be assigned for --simfam");
	// Later messages name the pedigree by S_pedPath, so a built-in template puts its description
	// there.
	if (S_pedPath.empty()) S_pedPath = S_desc;
}

void cSimFamIO::_procFAM(SampleRecord* Xp_rec, uint32_t N_line, int32_t& N_row) {
	if (!Xp_rec) haltMsg(S_FUNC, "SYSERR : Non-mapped sample at line [%u]", N_line + 1);
	SampleRecord& X_rec = *Xp_rec;
	if (X_rec.B_removed != 0) return;
	// N_row and Xa_sample grow together, so Xa_sample[N_idx] is the record itself. Later steps
	// index samples by row on the strength of this.
	X_rec.N_idx = N_row++;
	if (!X_rec.Xp_father && !X_rec.Xp_mother) N_founder++;
	Xa_sample.push_back(&X_rec);
	if (Xa_sample.size() % 100 == 0) logPrint(0, S_FUNC, "%d samples retrieved\r", (int)Xa_sample.size());
}

void cSimFamIO::_insertMissingFounders() {
	int32_t N_inserted = 0;
	// The new rows follow those already given, which keeps N_idx equal to the position in
	// Xa_sample.
	int32_t N_row      = (int32_t)Xa_sample.size();
	for (auto& X_fam : Xm_family)
		for (SampleRecord* Xp : X_fam.second.Xa_founder) {
			if (Xp->N_idx >= 0) continue;
			Xp->B_removed = 0;
			Xp->N_idx     = N_row++;
			Xa_sample.push_back(Xp);
			// Counting them here is what lets the constructor's comparison of listed and counted
			// founders succeed.
			N_founder++;
			N_inserted++;
		}
	logPrint(1, S_FUNC, "%d missing founders inserted newly\n", N_inserted);
}

// k copies of the template: copy j names its families and samples "<name>_j"
// and takes rows i + (j - 1) T.
void cSimFamIO::_replicate(int64_t N_copy) {
	// Rows are held as int32_t, so the total over all copies must fit one.
	if (N_copy * (int64_t)N_sample > INT32_MAX) haltMsg(S_FUNC, "Invalid value of --szfam [%lld]", (long long)N_copy);
	const uint32_t                      N_tmpl = N_sample;
	std::map<std::string, SampleRecord> Xm_tmpl;
	// swap() leaves the records at their addresses, so the parent, child and spouse pointers
	// between template records still hold and can serve as keys of Xm_copy.
	Xm_tmpl.swap(Xm_sample);
	std::map<std::string, FamilyRecord> Xm_tmplFam;
	Xm_tmplFam.swap(Xm_family);
	// The copies are made in IID order, not row order, so the places exist beforehand and each
	// record goes to its own. With a template of 3 samples, row 1 of copy 2 is 1 + (2 - 1) * 3 =
	// 4.
	Xa_sample.assign(N_tmpl * N_copy, nullptr);

	for (int64_t j = 1; j <= N_copy; j++) {
		const std::string                S_suf = "_" + std::to_string(j);
		std::map<const SampleRecord*, SampleRecord*> Xm_copy;
		for (const auto& X_pair : Xm_tmpl) {
			const SampleRecord& X_src = X_pair.second;
			SampleRecord&       X_dst = Xm_sample[X_src.S_IID + S_suf];
			// The assignment also copies pointers to template records. The lists are emptied here,
			// and the second pass points parents, children and spouses at this copy's records.
			X_dst                     = X_src;
			X_dst.S_FID               = X_src.S_FID + S_suf;
			X_dst.S_IID               = X_src.S_IID + S_suf;
			X_dst.Xa_child.clear();
			X_dst.Xa_spouse.clear();
			X_dst.Xa_coTwin.clear();
			if (X_src.N_idx >= 0) {
				X_dst.N_idx                = X_src.N_idx + (int32_t)((j - 1) * N_tmpl);
				Xa_sample[X_dst.N_idx]     = &X_dst;
			}
			Xm_copy[&X_src] = &X_dst;
		}
		// An absent parent stays null. A pointer to a record outside the template would make at()
		// throw.
		auto X_map = [&](const SampleRecord* Xp) { return Xp ? Xm_copy.at(Xp) : nullptr; };
		// A second pass is needed because a relative may come later in IID order than the sample
		// that refers to it, so all records of the copy must exist first.
		for (const auto& X_pair : Xm_tmpl) {
			const SampleRecord& X_src = X_pair.second;
			SampleRecord*       Xp    = Xm_copy[&X_src];
			Xp->Xp_father             = X_map(X_src.Xp_father);
			Xp->Xp_mother             = X_map(X_src.Xp_mother);
			for (SampleRecord* Xp_c : X_src.Xa_child) Xp->Xa_child.push_back(X_map(Xp_c));
			for (SampleRecord* Xp_s : X_src.Xa_spouse) Xp->Xa_spouse.push_back(X_map(Xp_s));
		}
		for (const auto& X_pair : Xm_tmplFam) {
			FamilyRecord& X_dst = Xm_family[X_pair.first + S_suf];
			X_dst.S_FID         = X_pair.first + S_suf;
			X_dst.N_member      = X_pair.second.N_member;
			for (SampleRecord* Xp : X_pair.second.Xa_founder) X_dst.Xa_founder.push_back(X_map(Xp));
			for (SampleRecord* Xp : X_pair.second.Xa_member) X_dst.Xa_member.push_back(X_map(Xp));
		}
	}
	N_sample *= (uint32_t)N_copy;
	N_founder *= (uint32_t)N_copy;
}

void cSimFamIO::_logFamilies() {
	auto Xm_members = _membersByFamily(Xm_sample);
	for (const auto& X_fam : Xm_family) {
		logPrint(1, S_FUNC, "Family [%s]\n", X_fam.first.c_str());
		for (const SampleRecord* Xp : X_fam.second.Xa_founder)
			logPrint(1, S_FUNC, "Founder [%s::%s] idx %d\n", Xp->S_FID.c_str(), Xp->S_IID.c_str(), Xp->N_idx);
		for (const SampleRecord* Xp : Xm_members[X_fam.first])
			logPrint(1, S_FUNC, "Member [%s::%s] idx %d\n", Xp->S_FID.c_str(), Xp->S_IID.c_str(), Xp->N_idx);
	}
}

// --- Propagation path -----------------------------------------------------------------

void cSimFamIO::_buildPropagatePath() {
	// Founders form level 0, and each pass p places on level p - 1 the samples whose parents were
	// both placed in earlier passes. N_visit holds the pass, with 1 for founders and 0 for not yet
	// placed. In the --extfam template SAMP1, 2, 4 and 5 are founders, pass 2 places SAMP3 and
	// SAMP6, and pass 3 places SAMP7 to SAMP10.
	const char*       S_fn = "_buildPropagatePath";
	// As many records as rows, each with a distinct index in range, means that every row belongs
	// to exactly one sample.
	std::vector<char> Ba_seen(N_sample, 0);
	for (const SampleRecord* Xp : Xa_sample) {
		if (!Xp || Xp->N_idx < 0 || Xp->N_idx >= (int32_t)N_sample || Ba_seen[Xp->N_idx])
			haltMsg(S_fn, "SYSERR : Duplicated N_idx[%d] found", Xp ? Xp->N_idx : -1);
		Ba_seen[Xp->N_idx] = 1;
	}
	Xa_level.assign(1, std::vector<int32_t>());
	Na_fatherRow.assign(N_sample, -1);
	Na_motherRow.assign(N_sample, -1);
	Na_rowLevel.assign(N_sample, 0);

	auto Xm_members = _membersByFamily(Xm_sample);
	for (auto& X_fam : Xm_family) {
		std::vector<SampleRecord*>& Xa_mem = Xm_members[X_fam.first];
		for (SampleRecord* Xp : Xa_mem) Xp->N_visit = 0;
		for (SampleRecord* Xp : X_fam.second.Xa_founder) {
			// A founder listed twice is placed once; a second place would draw its genotypes twice
			// and count its alleles twice.
			if (Xp->N_visit == 1) continue;
			if (!_hasRow(Xp)) {
				if (simulationSettings().B_useMissingFounder) haltMsg(S_fn, "SYSERR : Should not be NULL");
				continue;
			}
			Xa_level[0].push_back(Xp->N_idx);
			Xp->N_visit = 1;
			if (OPT.B_verbose) logPrint(1, S_fn, "Step %d : %s [%d]\n", 0, Xp->S_IID.c_str(), Xp->N_idx);
		}
		for (uint16_t p = 2;; p++) {
			bool B_placed = false;
			for (SampleRecord* Xp : Xa_mem) {
				if (Xp->N_visit != 0) continue;
				if (Xp->B_removed != 0 || !_hasRow(Xp)) {
					// A sample without data is marked so that it is not taken for an orphan below.
					// It joins no level, and a child with data that names a rowless parent halts
					// further down.
					Xp->N_visit = p;
					continue;
				}
				if (!Xp->Xp_father || !Xp->Xp_mother)
					haltMsg(S_fn, "Sample [%s::%s] have non-full parent [%s father, %s mother], which is not permitted!",
					        Xp->S_FID.c_str(), Xp->S_IID.c_str(), Xp->Xp_father ? "HAVE" : "NO",
					        Xp->Xp_mother ? "HAVE" : "NO");
				if (!_hasRow(Xp->Xp_father) || !_hasRow(Xp->Xp_mother))
					haltMsg(S_fn,
					        "At least one parent of sample [%s::%s] is missing, no missing founder is allowed in --simfam!",
					        Xp->S_FID.c_str(), Xp->S_IID.c_str());
				uint16_t N_fl = Xp->Xp_father->N_visit, N_ml = Xp->Xp_mother->N_visit;
				// A parent placed in this same pass has N_visit equal to p, so the child waits for
				// the next pass. Otherwise both would share a level, and the child could be drawn
				// before its parent.
				if (!N_fl || !N_ml || N_fl >= p || N_ml >= p) continue;
				if (OPT.B_verbose) logPrint(1, S_fn, "Step %d : %s [%d,%d]\n", p, Xp->S_IID.c_str(), N_fl, N_ml);
				// Levels are shared by all families, so one is added only when this family is the
				// first to get that deep. Each earlier pass placed someone, so at most one level
				// is lacking.
				if (Xa_level.size() == (size_t)p - 1) Xa_level.emplace_back();
				Xa_level[p - 1].push_back(Xp->N_idx);
				Na_fatherRow[Xp->N_idx] = Xp->Xp_father->N_idx;
				Na_motherRow[Xp->N_idx] = Xp->Xp_mother->N_idx;
				Xp->N_visit             = p;
				B_placed                = true;
			}
			// A pass that places nobody cannot unlock anyone later. Samples still at 0, such as
			// those in a loop of descent, are reported as orphans below.
			if (!B_placed) break;
			if (p == UINT16_MAX) haltMsg(S_fn, "Pedigree of family [%s] is too deep", X_fam.first.c_str());
		}
		for (SampleRecord* Xp : Xa_mem)
			if (Xp->N_visit == 0) haltMsg(S_fn, "[%s::%s] is orphan, cannot continue simulation", Xp->S_FID.c_str(), Xp->S_IID.c_str());
	}
	// The level is stored counting from 1 so that _transmit() can check it; 0 means that the row
	// was never placed.
	for (size_t l = 0; l < Xa_level.size(); l++)
		for (int32_t N_row : Xa_level[l]) Na_rowLevel[N_row] = (uint16_t)(l + 1);
}

void cSimFamIO::_exportPath() const {
	std::unique_ptr<cExporter> X_out(createExporter("simfam.prop.seq"));
	for (size_t l = 0; l < Xa_level.size(); l++) {
		X_out->fmt("Level[%d]", (int)l + 1);
		for (int32_t N_row : Xa_level[l]) X_out->fmt("\t%s", Xa_sample[N_row]->S_IID.c_str());
		X_out->put("\n");
	}
}

// --- Frequencies ------------------------------------------------------------------------

void cSimFamIO::_chooseFrequencies() {
	// A background file takes precedence over a list of frequencies, and the random default
	// applies only without either.
	const SimulationSettings& X_set = simulationSettings();
	Ra_freq.assign(N_variant, 0.0);
	if (!X_set.S_background.empty())
		_backgroundFrequencies(X_set.S_background);
	else if (!X_set.S_mafFile.empty())
		_listedFrequencies(X_set.S_mafFile);
	else {
		// (r mod (N - 1) + 1) / (2N) needs N - 1 above 0.
		if (N_sample < 2)
			haltMsg(S_FUNC,
			        "The default allele frequencies need at least two samples, but the pedigree template gives [%d]; "
			        "replicate it with --szfam or give the frequencies with --mafvar or --simfreq",
			        (int)N_sample);
		// The numerator runs from 1 to N_sample - 1, so with 10 samples the frequencies are 1/20
		// to 9/20, always above 0 and below 0.5.
		for (uint32_t v = 0; v < N_variant; v++)
			Ra_freq[v] = (double)(rand() % (N_sample - 1) + 1) / (2.0 * N_sample);
	}
}

void cSimFamIO::_backgroundFrequencies(const std::string& S_path) {
	cStrFile            X_file(S_path.c_str(), "Frequency background file for MAF values");
	std::vector<char>   Ca_buf(1024);
	std::vector<double> Ra_kept;
	// One allele copy among all samples. With 10 samples this is 0.05, and values at or below it
	// are dropped.
	const double        R_low   = 1.0 / (2.0 * N_sample);
	int32_t             N_drop  = 0;
	int32_t             N_lineNo = 0;
	while (X_file.getLine(Ca_buf.data(), (int)Ca_buf.size())) {
		N_lineNo++;
		std::string S_line(Ca_buf.data());
		// The frequency is the last word of the line, so leading columns are ignored: "rs1 0.7"
		// gives 0.7, which is folded to 0.3. Blank lines are skipped.
		size_t      N_end = S_line.find_last_not_of(" \t\r\n");
		if (N_end == std::string::npos) continue;
		size_t      N_start = S_line.find_last_of(" \t", N_end);
		std::string S_tok   = S_line.substr(N_start == std::string::npos ? 0 : N_start + 1, N_end - (N_start == std::string::npos ? 0 : N_start + 1) + 1);
		double      R_v     = 0.0;
		if (readNumber(S_tok.c_str(), R_v) != NUMBER_OK || R_v < 0.0 || R_v > 1.0)
			haltMsg(S_FUNC, "Invalid MAF [%s] at line [%d] of file [%s]", S_tok.c_str(), N_lineNo, S_path.c_str());
		if (R_v > 0.5) R_v = 1.0 - R_v;
		if (R_v <= R_low) {
			N_drop++;
			continue;
		}
		Ra_kept.push_back(R_v);
	}
	if (N_drop) LOGWARN(S_FUNC, "[%d] MAFs dropped due to the lowest possible MAF [%g]\n", N_drop, R_low);
	if (Ra_kept.empty()) haltMsg(S_FUNC, "No available MAFs found in [%s]", S_path.c_str());
	// Drawn with replacement, so the file may hold fewer values than there are variants, and one
	// value may serve several.
	for (uint32_t v = 0; v < N_variant; v++) Ra_freq[v] = Ra_kept[(size_t)rand() % Ra_kept.size()];
	logPrint(1, S_FUNC, "[%d] MAFs chosen from [%d] background MAFs\n", (int)N_variant, (int)Ra_kept.size());
}

void cSimFamIO::_listedFrequencies(const std::string& S_path) {
	cStrFile            X_file(S_path.c_str(), "MAF values file for SNVs simulated");
	std::vector<char>   Ca_buf(N_LINE_BUF);
	std::vector<double> Ra_val;
	int32_t             N_lineNo = 0;
	while (X_file.getLine(Ca_buf.data(), N_LINE_BUF)) {
		N_lineNo++;
		std::string S_line(Ca_buf.data());
		size_t      N_a = S_line.find_first_not_of(" \t\r\n");
		// The first blank line ends the list, unlike in the background file, where it is skipped.
		if (N_a == std::string::npos) break;
		size_t      N_b  = S_line.find_last_not_of(" \t\r\n");
		std::string S_tok = S_line.substr(N_a, N_b - N_a + 1);
		double      R_v    = 0.0;
		// Text that is no number becomes NaN, which fails the negated range test below, so both
		// errors end in the same halt.
		if (readNumber(S_tok.c_str(), R_v) != NUMBER_OK) R_v = std::nan("");
		if (!(R_v > 0.0 && R_v <= 0.5))
			haltMsg(S_FUNC, "Invalid MAF range [%g] assigned at line [%d] of file [%s]", R_v, N_lineNo, S_path.c_str());
		Ra_val.push_back(R_v);
	}
	if (Ra_val.size() != N_variant)
		haltMsg(S_FUNC, "Number of MAFs [%d] in file [%s] does not match with --szvar [%d]", (int)Ra_val.size(),
		        S_path.c_str(), (int)N_variant);
	// Line k gives the frequency of variant k. The first N_sig values must be present and valid,
	// but those variants are drawn with --maf instead.
	Ra_freq = Ra_val;
}

// --- Significant variants -----------------------------------------------------------------

void cSimFamIO::_prepareSignificant() {
	const SimulationSettings& X_set = simulationSettings();
	// With none requested, R_beta stays NaN and no covariance is built; _runVariant() then sends
	// no variant to _simsig().
	if (X_set.N_sig <= 0) return;
	if (!X_set.B_maf) halt(S_FUNC, NULL_ESSENTIALOPT, "--maf");
	if (X_set.S_heri.empty()) halt(S_FUNC, NULL_ESSENTIALOPT, "--heri");
	if (!X_set.B_randPheno) halt(S_FUNC, NULL_ESSENTIALOPT, "--randpheno");
	// Variants 0 to N_sig - 1 are the significant ones, so there cannot be more of them than
	// variants.
	if (X_set.N_sig > (int64_t)N_variant)
		haltMsg(S_FUNC, "Number of significant variants [%lld] exceeds --szvar [%d]", (long long)X_set.N_sig,
		        (int)N_variant);
	if (!X_set.F_kinship) haltMsg(S_FUNC, "SYSERR : No pedigree relatedness given for the significant variants");
	const double R_f = X_set.R_maf;
	if (!(R_f > 0.0 && R_f <= 0.5)) haltMsg(S_FUNC, "Invalid value of --maf [%g]", R_f);
	double R_h = 0.0;
	if (readNumber(X_set.S_heri.c_str(), R_h) != NUMBER_OK || !(R_h >= 0.0 && R_h <= 1.0))
		haltMsg(S_FUNC, "Invalid value of --heri [%s]", X_set.S_heri.c_str());
	N_sig    = (uint32_t)X_set.N_sig;
	R_sigMaf = R_f;

	std::vector<double> Ra_kin;
	X_set.F_kinship(this, Ra_kin);
	if (Ra_kin.size() != (size_t)N_sample * N_sample)
		haltMsg(S_FUNC, "SYSERR : Pedigree relatedness of [%zu] values for [%d] samples", Ra_kin.size(), (int)N_sample);
	// Without a given beta, a --maf of 0.25 leads to sqrt(0.005 / (0.25 * 0.75 * 1.99)), about
	// 0.116.
	R_beta = X_set.B_beta ? X_set.R_beta : std::sqrt(0.005 / (R_f * (1.0 - R_f) * 1.99));
	logPrint(1, S_FUNC, "Desired beta is [%g]\n", R_beta);
	// The variant's own variance, 2 f (1 - f) beta^2, is taken out of the heritability, and the
	// rest goes to relatedness. With f = 0.25, beta about 0.116 and --heri 0.5, that leaves about
	// 0.495.
	const double        R_g = R_h - 2.0 * R_beta * R_beta * R_f * (1.0 - R_f);
	std::vector<double> Ra_packed;
	Ra_packed.reserve((size_t)N_sample * (N_sample + 1) / 2);
	// The lower triangle is stored row by row, N (N + 1) / 2 values. The covariance is R_g times
	// the relatedness, with 1 - R_h added on the diagonal for the unshared part.
	for (uint32_t i = 0; i < N_sample; i++)
		for (uint32_t j = 0; j <= i; j++)
			Ra_packed.push_back(R_g * Ra_kin[(size_t)i * N_sample + j] + (i == j ? 1.0 - R_h : 0.0));
	cSymMatrix X_cov(Ra_packed.data(), N_sample);
	// Inverted once and kept, since each trial of _simsig() weights by it.
	X_invCov = X_cov.inv();
	_drawPhenotype();
}

// The phenotype that the significant variants are tested against: standard
// normal draws, kept as the dataset's phenotype.
void cSimFamIO::_drawPhenotype() {
	for (uint32_t i = 0; i < N_sample; i++) Ra_pheno[0][i] = _normalDraw("_simsig");
	Ba_contPheno[0] = 1;
}

void cSimFamIO::_makeVariants() {
	appendSimulatedVariants(*this, N_variant);
	if (OPT.B_verbose) logPrint(1, S_FUNC, "Variant info made\n");
	delete[] Xa_maf;
	// The records start out zeroed, and at least one is allocated even without variants.
	Xa_maf        = new MafRecord[N_variant ? N_variant : 1]();
	B_mafComputed = 0;
}

// --- Variants ----------------------------------------------------------------------------

void cSimFamIO::_transmit(uint32_t N_vrt, cVariantDraws& X_draw) {
	// Founders on level 0 are drawn beforehand by _founders(). The levels must run in ascending
	// order, because a child reads both parents' genotypes for this variant.
	for (size_t l = 1; l < Xa_level.size(); l++)
		for (int32_t N_row : Xa_level[l]) {
			if (Na_rowLevel[N_row] != l + 1)
				haltMsg("doMendelianTransmission", "SYSERR: Sample [%s] leveled as [%d] but visited at level [%d]",
				        Xa_sample[N_row]->S_IID.c_str(), (int)Na_rowLevel[N_row], (int)l + 1);
			Na_data[N_row][N_vrt] = transmitGenotype(Na_data[Na_fatherRow[N_row]][N_vrt],
			                                         Na_data[Na_motherRow[N_row]][N_vrt], [&] { return X_draw.coin(); });
		}
}

bool cSimFamIO::_storeCounts(uint32_t N_vrt, uint32_t N_founderMac) {
	uint32_t N_mac = 0;
	// Genotypes are summed as allele copies: 0, 1, 2 and 1 over four samples give 4 of 8, a
	// frequency of 0.5. A sum of 0 makes the caller draw again, so no accepted variant lacks the
	// allele.
	for (uint32_t i = 0; i < N_sample; i++) N_mac += (uint32_t)Na_data[i][N_vrt];
	MafRecord& X_maf   = Xa_maf[N_vrt];
	X_maf.N_founderMac = N_founderMac;
	X_maf.N_mac        = N_mac;
	X_maf.N_allele     = 2 * N_sample;
	X_maf.R_allMaf     = (double)N_mac / (2.0 * N_sample);
	return N_mac != 0;
}

// Founder genotypes; false when their allele-2 frequency is above 0.5.
static bool _founders(cIO& X_io, const std::vector<int32_t>& Na_founder, uint32_t N_vrt, double R_q,
                      cVariantDraws& X_draw, uint32_t& N_mac) {
	N_mac = 0;
	for (int32_t N_row : Na_founder) {
		X_io.Na_data[N_row][N_vrt] = X_draw.twoCopies(R_q);
		N_mac += (uint32_t)X_io.Na_data[N_row][N_vrt];
	}
	// Two founders with 1 and 2 copies give 3/4, so the draw is refused before any child is filled
	// in. The guard avoids 0/0 when there are no founders.
	double R_freq                        = Na_founder.empty() ? 0.0 : (double)N_mac / (2.0 * Na_founder.size());
	X_io.Xa_maf[N_vrt].R_founderMaf = R_freq;
	return R_freq <= 0.5;
}

int cSimFamIO::_sim(uint32_t N_vrt, double R_q, cVariantDraws& X_draw) {
	// The limit counts only draws in which no sample carries the allele. A founder frequency above
	// 0.5 returns 0, and _runVariant() calls again with the count back at 1.
	for (int N_try = 1; N_try < 1000; N_try++) {
		uint32_t N_fmac = 0;
		if (!_founders(*this, Xa_level[0], N_vrt, R_q, X_draw, N_fmac)) return 0;
		_transmit(N_vrt, X_draw);
		if (_storeCounts(N_vrt, N_fmac)) return 1;
	}
	haltMsg("_sim", "SYSERR : Too much tries in --simfam, maybe error?");
}

int cSimFamIO::_simsig(uint32_t N_vrt, double R_f, cVariantDraws& X_draw) {
	const char* S_fn = "_simsig";
	// A redraw below writes to Ra_pheno[0] and multiplies X_y again without building it anew, so
	// X_y has to refer to that row and not hold a copy of it.
	cVector     X_y(Ra_pheno[0], N_sample, true);
	cVector     X_my = *X_invCov * X_y;
	for (int N_round = 1;; N_round++) {
		// After 999 failed rounds the run halts, unless --nostop replaces the phenotype and starts
		// the count again.
		if (N_round == 1000) {
			if (!OPT.B_nostop) haltMsg(S_fn, "SYSERR : Too much tries in --simfam, maybe too strict beta[%g]?", R_beta);
			for (uint32_t i = 0; i < N_sample; i++) Ra_pheno[0][i] = _normalDraw(S_fn);
			// Tells _simulateAll() that variants accepted earlier were tested against a phenotype
			// that no longer exists.
			N_phenoDraw++;
			X_my = *X_invCov * X_y;
			if (OPT.B_verbose) logPrint(1, S_fn, "Retry....\n");
			N_round = 1;
		}
		uint32_t N_fmac = 0;
		if (!_founders(*this, Xa_level[0], N_vrt, R_f, X_draw, N_fmac)) return 0;
		_transmit(N_vrt, X_draw);
		if (!_storeCounts(N_vrt, N_fmac)) continue;
		cVector X_x((uint32_t)N_sample);
		for (uint32_t i = 0; i < N_sample; i++) X_x.get()[i] = Na_data[i][N_vrt];
		cVector X_mx = *X_invCov * X_x;
		// With V the covariance, R_xy is x'V^-1y and R_xx is x'V^-1x. Their ratio is the
		// generalized least squares slope of phenotype on genotype, without an intercept. At least
		// one genotype is above 0 here, because _storeCounts() turned away an all-zero draw.
		double  R_xy = 0.0, R_xx = 0.0;
		for (uint32_t i = 0; i < N_sample; i++) {
			R_xy += X_x.get()[i] * X_my.get()[i];
			R_xx += X_x.get()[i] * X_mx.get()[i];
		}
		double R_bHat = R_xy / R_xx;
		if (std::isnan(R_bHat)) haltMsg(S_fn, "Error bHat");
		// Only the size counts, not the direction: with a desired beta of 0.116, an estimate of
		// -0.2 is accepted.
		if (std::fabs(R_bHat) >= std::fabs(R_beta)) {
			if (OPT.B_verbose)
				logPrint(1, S_fn, "Variant generated with beta[%g > %g] with [%d] tries\n", R_bHat, R_beta, N_round);
			return 1;
		}
	}
}

void cSimFamIO::_runVariant(uint32_t N_vrt) {
	// One generator serves all attempts at the variant, so a repeated call goes on in the stream
	// instead of repeating the refused draw. Running the variant anew starts the same stream from
	// its beginning.
	cVariantDraws X_draw(N_seed, N_vrt);
	if (N_vrt < N_sig)
		while (!_simsig(N_vrt, R_sigMaf, X_draw)) {
		}
	else
		while (!_sim(N_vrt, Ra_freq[N_vrt], X_draw)) {
		}
}

namespace {
// Shared by the pool's threads, hence atomic; it only feeds the progress message.
struct MarkerJob {
	std::atomic<int64_t> N_done{0};
};
} // namespace

int cSimFamIO::genMarker(int N_thread, void* Vp_shared, void* Vp_item, void* Vp_user) {
	// The pool hands over the cIO pointer passed in _simulateAll() as void*, so it must be cast
	// back to cIO first and only then to the derived class.
	cSimFamIO*       X_io  = static_cast<cSimFamIO*>(static_cast<cIO*>(Vp_shared));
	const WorkRange* X_rng = static_cast<const WorkRange*>(Vp_item);
	MarkerJob*       X_job = static_cast<MarkerJob*>(Vp_user);
	for (int32_t v = X_rng->N_start; v < X_rng->N_end; v++) {
		if ((uint32_t)v < X_io->N_sig) continue; // simulated before the pool ran
		X_io->_runVariant((uint32_t)v);
		int64_t N_done = ++X_job->N_done;
		// Only thread 0 reports, so that progress lines do not mix; the count covers the variants
		// done by all threads.
		if (N_thread == 0 && v % 1000 == 0)
			logPrint(0, "genMarker", "%d/%d SNPs processed...\r", (int)N_done, (int)X_io->N_variant);
	}
	return 0;
}

void cSimFamIO::_simulateAll() {
	// The significant variants share the phenotype, which --nostop may redraw:
	// they run here, in order, before any other variant.  Those accepted
	// before a redraw were tested against the phenotype that was replaced, so
	// a redraw starts them again from the first.
	for (uint32_t v = 0; v < N_sig && v < N_variant;) {
		const uint64_t N_draw = N_phenoDraw;
		_runVariant(v);
		// A redraw while variant 2 runs sends the loop back to 0, so 0 and 1 are tested against
		// the new phenotype. At variant 0 nothing was accepted earlier, and 0 itself already
		// passed with the new values, so the loop moves on.
		v = (N_phenoDraw != N_draw && v > 0) ? 0 : v + 1;
	}
	if (OPT.N_thread <= 1 || cWorker::getThreadCount() <= 1) {
		// Gives the same genotypes as the pool would, since each variant seeds its own generator.
		for (uint32_t v = N_sig; v < N_variant; v++) {
			if (v % 1000 == 0) logPrint(0, S_FUNC, "[%d/%d] variants simulated...\r", (int)v, (int)N_variant);
			_runVariant(v);
		}
		return;
	}
	MarkerJob X_job;
	cWorker::run(genMarker, forAllVariant_equal, static_cast<cIO*>(this), &X_job, sizeof(WorkRange));
}

// --- Missing genotypes ------------------------------------------------------------------

void cSimFamIO::_setMissing() {
	const double R_x   = simulationSettings().R_nageno;
	const double R_all = (double)N_sample * N_variant;
	logPrint(1, S_FUNC, "Export complete simulated data to [%s.sim.ori.res]\n", outputSettings().S_prefix.c_str());
	// Written before any genotype is replaced, so the file keeps the complete data.
	exportMatrix("sim.ori.res", Na_data, N_sample, N_variant);
	double R_m;
	// A value below 1 is a share and one from 1 up is a count. With 10 samples and 100 variants,
	// 0.05 and 50 both mark 50 genotypes, while 1 marks a single one. Zero, negative values and
	// 2.5 halt.
	if (R_x > 0.0 && R_x < 1.0)
		R_m = std::floor(R_x * R_all);
	else if (R_x >= 1.0 && R_x == std::floor(R_x)) {
		R_m = R_x;
		// The cap is needed for the loop below to end, as it needs that many distinct cells.
		// Without variants it gives 0, so the remainder by N_variant is never taken.
		if (R_m > R_all) {
			LOGWARN(S_FUNC, "Too large number of missing[%g] assigned, adjusted to [%g]\n", R_m, R_all);
			R_m = R_all;
		}
	} else
		haltMsg(S_FUNC, "Invalid value of --nageno [%g]", R_x);
	const long long N_m = (long long)R_m;
	logPrint(1, S_FUNC, "[%lld] genotypes are marked as missing\n", N_m);
	for (long long N_set = 0; N_set < N_m;) {
		uint32_t v = (uint32_t)rand() % N_variant;
		uint32_t i = (uint32_t)rand() % N_sample;
		// A cell already marked is drawn again without being counted, so exactly N_m distinct
		// genotypes end up missing and the counters below grow once for each. Draws repeat more
		// often as N_m nears the whole matrix.
		if (Na_data[i][v] == -9) continue;
		if (N_set % 1000 == 0) logPrint(0, S_FUNC, "[%lld] genotypes remained...\r", N_set);
		Na_data[i][v] = -9;
		Xa_vrt[v].N_missGeno++;
		Xa_sample[i]->N_missGeno++;
		Xa_sample[i]->B_fullGenoSample = -1;
		N_missGeno++;
		N_set++;
	}
}
