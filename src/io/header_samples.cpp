// Samples of a column header, with or without an alternative FAM file.
#include "io/header_samples.h"

#include <set>

#include "frame/common.h"
#include "frame/option.h"
#include "frame/stream.h"
#include "io/plink.h"
#include "dataset/sample_ids.h"

namespace {

// The sample line of a header name without a FAM file: the name as family and
// individual ID, no parents, unknown sex, missing phenotype, in the columns
// that the column options expect.
std::string _sampleLineOf(const std::string& S_name) {
	const char* S_misParent = OPT.isAssigned("misparent") && OPT.S_misparent ? OPT.S_misparent : "0";
	std::string S_line      = OPT.B_nofid ? "" : S_name + "\t";
	S_line += S_name;
	if (!OPT.B_noparent) S_line += std::string("\t") + S_misParent + "\t" + S_misParent;
	if (!OPT.B_nosex) S_line += "\t0";
	if (!OPT.B_nopheno) S_line += "\t-9";
	return S_line;
}

} // namespace

std::vector<SampleRecord*> registerHeaderSamples(cIO* Xp_io, const std::vector<std::string>& Sa_name,
                                                 const char* S_path) {
	Xp_io->S_sampleFile = std::string(S_path) + " (header)";
	for (const std::string& S_name : Sa_name) {
		std::string       S_line = _sampleLineOf(S_name);
		std::vector<char> Sa_buf(S_line.begin(), S_line.end());
		Sa_buf.push_back('\0');
		Xp_io->_loadRealTimeFamData(Sa_buf.data(), (int32_t)Xp_io->N_sampleLine++);
	}
	Xp_io->S_sampleFile.clear();
	return _recordsByLine(Xp_io);
}

void headerSampleRows(cIO* Xp_io, const std::vector<SampleRecord*>& Xa_col, const char* S_func) {
	Xp_io->N_founder = 0;
	Xp_io->Xa_sample.clear();
	for (size_t c = 0; c < Xa_col.size(); c++) {
		SampleRecord* Xp = Xa_col[c];
		if (Xp_io->Na_sampFilter[c]) {
			Xp->N_idx = -1;
			continue;
		}
		Xp->N_idx                      = (int32_t)Xp_io->Xa_sample.size();
		Xp_io->Na_isFounder[Xp->N_idx] = 1;
		Xp_io->N_founder++;
		Xp_io->Xa_sample.push_back(Xp);
	}
	if (Xp_io->Xa_sample.size() != Xp_io->N_sample)
		haltMsg(S_func, "SYSERR : Retrieved sample [%d] is not same with expected [%d]", (int)Xp_io->Xa_sample.size(),
		        (int)Xp_io->N_sample);
}

std::vector<SampleRecord*> matchFamSamples(cIO* Xp_io, const std::vector<std::string>& Sa_name, const char* S_path,
                                           const char* S_kind, const char* S_func) {
	std::vector<uint8_t>& Na_filter = Xp_io->Na_sampFilter;
	// Every kept FAM sample is absent until the header names it.
	std::set<SampleRecord*> Xa_absent;
	for (SampleRecord* Xp : _recordsByLine(Xp_io)) {
		if (!Xp || Na_filter[Xp->N_line]) continue;
		Na_filter[Xp->N_line] = 1;
		Xp->N_idx             = -1;
		Xp->B_removed         = 1;
		Xa_absent.insert(Xp);
	}
	// Who the header names, by the rule of every file of samples (its names
	// are IIDs): names numbered within families, or prefixed otherwise than
	// the FAM file's IIDs, halt; a name that the FAM file lacks is skipped.
	cFileSamples X_head(*Xp_io, std::string("header of the ") + S_kind, S_path);
	for (const std::string& S_name : Sa_name) X_head.add(FileSampleLine{std::string(), S_name, 1});
	X_head.judge(S_func);
	std::vector<SampleRecord*> Xa_col;
	std::set<SampleRecord*>    Xa_named;
	uint32_t                   N_matched = 0, N_unknown = 0;
	for (size_t c = 0; c < Sa_name.size(); c++) {
		SampleRecord* Xp = X_head.match(c).named() ? X_head.match(c).Xp_sample : nullptr;
		if (!Xp || !Xp->B_hasLine) {
			if (N_unknown++ < 9)
				logPrint(1, S_func, "[%s] exist in data, but not exist in alternative FAM file, will ignored\n",
				         Sa_name[c].c_str());
			Xa_col.push_back(nullptr);
			continue;
		}
		// Two columns of one sample would leave one of them unused or overwritten.
		if (!Xa_named.insert(Xp).second)
			haltMsg(S_func, "Sample [%s] is named more than once in the header of %s [%s]", Sa_name[c].c_str(), S_kind,
			        S_path);
		if (Xa_absent.erase(Xp)) {
			Na_filter[Xp->N_line] = 0;
			Xp->B_removed         = 0;
			Xp->N_idx             = (int32_t)N_matched++;
		}
		Xa_col.push_back(Xp);
	}
	if (N_unknown)
		logPrint(1, S_func, "[%u] columns of %s [%s] name samples that the FAM file [%s] lacks: they are not read\n",
		         N_unknown, S_kind, S_path, Xp_io->S_sampleFile.c_str());
	logPrint(1, S_func, "FAM have [%d] samples but actual data have [%d] matched samples,so # of samples now adjusted\n",
	         (int)Xp_io->N_sample, (int)N_matched);
	Xp_io->N_sample = N_matched;
	return Xa_col;
}

void dropErasedColumns(const cIO* Xp_io, std::vector<SampleRecord*>& Xa_col) {
	std::set<const SampleRecord*> Xs_live;
	for (const auto& X_pair : Xp_io->Xm_sample) Xs_live.insert(&X_pair.second);
	// Only the address is compared: an erased record is never read.
	for (SampleRecord*& Xp : Xa_col)
		if (Xp && !Xs_live.count(Xp)) Xp = nullptr;
}

void famSampleRows(cIO* Xp_io, cStrFile& X_fam, const std::string& S_famPath, const char* S_func) {
	uint32_t N_zero = 0;
	uint32_t N_kept = _famSecondPass(Xp_io, X_fam, S_famPath, "Alternative FAM file", S_func, N_zero);
	if (N_kept != Xp_io->N_sample)
		haltMsg(S_func, "SYSERR : Retrieved sample [%d] is not same with expected [%d]", (int)N_kept,
		        (int)Xp_io->N_sample);
	warnZeroPhenotypes(Xp_io, N_zero, N_kept, "FAM file", S_famPath, S_func);
	logPrint(1, S_func, "%d samples found in FAM file (%d filtered)\n", (int)Xp_io->N_sample,
	         (int)(Xp_io->N_sampleLine - Xp_io->N_sample));
}
