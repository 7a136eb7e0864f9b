// The LGEN reader: one line per genotype naming the sample, the variant and
// the two alleles; variants from the MAP file, samples from the FAM file.
// The pairs go through the PED reader's coding detection and conversion.
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frame/common.h"
#include "io/plink.h"
#include "frame/stream.h"
#include "frame/option.h"
#include "dataset/sample_missing_rate.h"

namespace {

const char* S_FUNC = "_loadLGEN";
const char* S_DESC = "LGEN file";

struct LgenPass {
	cIO*                            Xp_io;
	std::string                     S_path;
	std::map<std::string, uint32_t> Xm_vrtIdx;
	AllelePresence                  Ba_present;
	char                            C_sep; // alleleSeparator(), looked up once per file
};

// The family check of a line: under --nofid the FAM file has no family to compare with.
void _checkFamily(const std::string& S_registered, const char* S_fid, const char* S_iid, uint32_t N_line) {
	if (!OPT.B_nofid && S_registered != S_fid)
		haltMsg(S_FUNC, "Sample [%s] registered at family [%s] but marked family [%s] in genotype data, at line [%d]\n",
		        S_iid, S_registered.c_str(), S_fid, (int)N_line - 1);
}

// The kept row of the line's sample, or -1 for a sample excluded at load
// (also one whose line the missing-founder step erased).
int32_t _sampleRow(LgenPass& X_p, const char* S_fid, const char* S_iid, uint32_t N_line) {
	auto X_it = X_p.Xp_io->Xm_sample.find(S_iid);
	if (X_it == X_p.Xp_io->Xm_sample.end() || !X_it->second.B_hasLine) {
		const std::string* Sp_fid = X_p.Xp_io->erasedSampleFamily(S_iid);
		if (!Sp_fid) halt(S_FUNC, INVL_SAMPNAME, S_fid, S_iid, N_line);
		_checkFamily(*Sp_fid, S_fid, S_iid, N_line);
		return -1;
	}
	const SampleRecord& X_rec = X_it->second;
	_checkFamily(X_rec.S_FID, S_fid, S_iid, N_line);
	return X_rec.N_idx;
}

// The pair of one non-indel genotype, upper-cased and flagged as present.
uint16_t _snvPair(LgenPass& X_p, const char* S_a1, const char* S_a2, uint32_t N_line) {
	if (strlen(S_a1) != 1 || strlen(S_a2) != 1) haltMsg(S_FUNC, "Variant at line [%d] is invalid", (int)N_line - 1);
	return markAlleles(X_p.Ba_present, S_a1, S_a2);
}

void _genotypeLine(LgenPass& X_p, char* S_line, uint32_t N_line) {
	const char* p      = X_p.S_path.c_str();
	char*       S_next = S_line;
	const char* S_fid  = nextSampleField(S_next, S_DESC, p, N_line);
	const char* S_iid  = nextSampleField(S_next, S_DESC, p, N_line);
	const char* S_vrt = nextField(S_next, S_DESC, p, N_line);
	if (!S_next || !*S_vrt) halt(S_FUNC, INVL_FILE_INCMPL, S_DESC, X_p.S_path, N_line);
	int32_t N_row = _sampleRow(X_p, S_fid, S_iid, N_line);
	auto    X_vit = X_p.Xm_vrtIdx.find(S_vrt);
	// A variant absent from the MAP file (or dropped) and an excluded sample
	// leave the line unused.
	if (X_vit == X_p.Xm_vrtIdx.end() || N_row < 0) return;

	char  Ca_joined[4];
	char *S_a1 = nullptr, *S_a2 = nullptr;
	bool  B_bad = false;
	if (!cutAllelePair(S_next, X_p.C_sep, Ca_joined, S_a1, S_a2, B_bad))
		halt(S_FUNC, INVL_FILE_INCMPL, S_DESC, X_p.S_path, N_line);
	if (B_bad) halt(S_FUNC, INVL_FILE_INVALID_DESC, S_DESC, X_p.S_path, "variant data", S_a1, N_line);

	uint32_t       v     = X_vit->second;
	VariantRecord& X_vrt = X_p.Xp_io->Xa_vrt[v];
	uint16_t       N_pair;
	if (OPT.B_indel) {
		N_pair = _indelSub(X_p.Xp_io, X_vrt, S_a1, S_a2, N_line);
		markIndelAlleles(X_p.Ba_present, S_a1, S_a2, N_pair);
	} else
		N_pair = _snvPair(X_p, S_a1, S_a2, N_line);
	// A repeated sample and variant pair: the later line wins.
	X_p.Xp_io->Na_rawGeno[N_row][v] = N_pair;
}

uint32_t _genotypePass(LgenPass& X_p, cStrFile& X_file) {
	uint32_t N_line = 0;
	while (char* S_line = readWholeLine(X_file)) {
		N_line++;
		_genotypeLine(X_p, S_line, N_line);
		free(S_line);
		if (N_line % 10000 == 0) logPrint(0, S_FUNC, "%u genotypes retrieved\r", N_line);
	}
	return N_line;
}

} // namespace

void _loadLGEN(cPlinkIO* Xp_io, const char* S_given) {
	LgenPass X_p;
	X_p.Xp_io  = Xp_io;
	X_p.S_path = S_given ? S_given : "";
	if (OPT.B_nomap) halt(S_FUNC, CANT_OPT_W_OTHEROPT, "--nomap", "--lgen");
	cStrFile X_file(X_p.S_path.c_str(), S_DESC, false, false);

	_loadPED_countVariant(Xp_io, X_p.S_path.c_str(), false, nullptr);
	Xp_io->S_sampleFile = OPT.isAssigned("fam") && OPT.S_fam ? OPT.S_fam : companionPath(X_p.S_path.c_str(), "fam");
	_loadBED_FAM(Xp_io, X_p.S_path.c_str());
	logPrint(1, S_FUNC, "%u samples detected before filtering\n", Xp_io->N_sampleLine);
	logPrint(1, S_FUNC, "%u samples detected after filtering\n", Xp_io->N_sample);
	Xp_io->_registMissingFounder();

	for (uint32_t v = 0; v < Xp_io->N_variant; v++) X_p.Xm_vrtIdx[Xp_io->Xa_vrt[v].S_name] = v;
	Xp_io->resetFilters();
	cRawAlleles X_raw(Xp_io);
	X_p.Ba_present.assign(256, 0);
	X_p.C_sep = alleleSeparator();
	uint32_t N_lines = _genotypePass(X_p, X_file);
	X_file.close();
	logPrint(1, S_FUNC, "%u genotype lines read\n", N_lines);

	Xp_io->C_missing = _loadPED_asAdditive(Xp_io, X_p.Ba_present, X_p.S_path.c_str(), true, "LGEN file");
	X_raw.release();
	uint32_t N_excl = _excludeMultiAllelic(Xp_io, "alleleic.excl");
	if (N_excl) logPrint(1, S_FUNC, "[%u] variants will be excluded because they have more than two alleles\n", N_excl);
	// The variants the kind leaves out join the list of those with a third allele.
	_excludeByClass(Xp_io, S_FUNC, "alleleic.excl", N_excl != 0);
	_removeFlaggedVariants(Xp_io);
	logPrint(1, S_FUNC, "%u samples filtered by genotyping rate filtering\n", applyGenotypingRateOverKept(Xp_io));
	logPrint(1, S_FUNC, "%u samples were retrieved\n", Xp_io->N_sample);
}
