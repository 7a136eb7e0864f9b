// The whole-dataset writers for the Beagle and Merlin tools, and the reader
// of the genetic-model text.
#include <strings.h>

#include "dataset/dataset.h"
#include "frame/common.h"
#include "io/dataset_writer.h"

namespace {

// Accepted rows run from 0 to N_sample - 1. A sample whose N_idx is -1, the mark of a filtered
// one, halts here, so the writers index by the result without another check.
uint32_t _row(const cIO* X_io, const SampleRecord* Xp_samp, const char* S_func) {
	if (Xp_samp->N_idx < 0 || (uint32_t)Xp_samp->N_idx >= X_io->N_sample)
		haltMsg(S_func, "Sample [%s:%s] marked as nonmissing but do not have data", Xp_samp->S_FID.c_str(),
		        Xp_samp->S_IID.c_str());
	return (uint32_t)Xp_samp->N_idx;
}

// The allele pair of a genotype; an invalid code halts with the text writers' error.
std::string _pair(const char* S_func, const VariantRecord& X_vrt, const SampleRecord* Xp_samp, int N_geno,
                  bool B_a2First, bool B_indel) {
	std::string S_a, S_b;
	if (!genotypeAlleles(X_vrt, N_geno, B_a2First, B_indel, S_a, S_b))
		haltInvalidGenotype(S_func, X_vrt, Xp_samp, N_geno);
	return S_a + " " + S_b;
}

// Any N_which other than 1 means allele 2. A null or empty string, or a zero character, becomes
// "0", so that a marker line keeps all its columns.
std::string _allele(const VariantRecord& X_vrt, int N_which, bool B_indel) {
	if (B_indel) {
		const char* S = N_which == 1 ? X_vrt.S_al1 : X_vrt.S_al2;
		return S && *S ? std::string(S) : std::string("0");
	}
	char C = N_which == 1 ? X_vrt.C_al1 : X_vrt.C_al2;
	return C ? std::string(1, C) : std::string("0");
}

} // namespace

// --- Beagle ----------------------------------------------------------------------------

void exportBeagle(cIO* X_io) {
	const char* S_FUNC = "exportBeagle";
	// These values pick a file by its place in the list given to X_w, so the two must stay in the
	// same order; the same holds in exportMerlin.
	enum { BGL, MARKERS };
	cDatasetWriter X_w(X_io, S_FUNC, {{"bgl", false}, {"markers", false}});
	const bool     B_indel = X_w.X_set.B_indel;
	std::string S_head = "I id", S_pheno = "\nA phenotype";
	for (uint32_t j = 0; j < X_io->Xa_sample.size(); j++) {
		const std::string& S_iid  = X_io->Xa_sample[j]->S_IID;
		std::string        S_text = X_w.X_pheno.text(0, j);
		S_head += " " + S_iid + " " + S_iid;
		S_pheno += " " + S_text + " " + S_text;
	}
	X_w.X_slots.putAll(BGL, S_head + S_pheno + "\n");
	// Rows are resolved once, ahead of the variant loop, so a sample without data halts before a
	// marker line is written.
	std::vector<uint32_t> Na_row;
	for (const SampleRecord* Xp_samp : X_io->Xa_sample) Na_row.push_back(_row(X_io, Xp_samp, S_FUNC));
	for (uint32_t v = 0; v < X_io->Xa_vrt.size(); v++) {
		const VariantRecord& X_vrt  = X_io->Xa_vrt[v];
		std::string          S_line = std::string("M ") + exportText(X_vrt.S_name);
		// Samples follow the order of the header line, which puts each allele pair under the two
		// columns of its sample.
		for (size_t j = 0; j < Na_row.size(); j++)
			S_line += " " + _pair(S_FUNC, X_vrt, X_io->Xa_sample[j], X_w.X_geno.call(Na_row[j], v),
			                      X_w.X_geno.fromDosage(), B_indel);
		S_line += "\n";
		X_w.X_slots.fileOf(BGL, v).put(S_line.c_str());
		X_w.X_slots.fileOf(MARKERS, v)
		    .put(strFormat("%s %u %s %s\n", exportText(X_vrt.S_name), X_vrt.N_pos, _allele(X_vrt, 1, B_indel).c_str(),
		                   _allele(X_vrt, 2, B_indel).c_str())
		             .c_str());
	}
}

// --- Merlin ----------------------------------------------------------------------------

void exportMerlin(cIO* X_io) {
	const char* S_FUNC = "exportMerlin";
	enum { PED, MAP, DAT };
	cDatasetWriter X_w(X_io, S_FUNC, {{"ped", false}, {"map", false}, {"dat", false}});

	// The DAT lines describe the PED columns after the pedigree fields, so their order must match
	// the sample loop below: phenotypes, covariates, then markers.
	std::string S_dat;
	for (uint32_t p = 0; p < X_io->N_pheno; p++) {
		// Without Ba_contPheno every phenotype is written as 'A'.
		bool B_cont = X_io->Ba_contPheno && X_io->Ba_contPheno[p];
		S_dat += strFormat("%c\t%s\n", B_cont ? 'T' : 'A',
		                   p < X_io->Xa_phenoInfo.size() ? X_io->Xa_phenoInfo[p].S_name.c_str() : "");
	}
	for (uint32_t c = 0; c < X_io->N_cov; c++)
		S_dat += strFormat("C\t%s\n", c < X_io->Xa_covInfo.size() ? exportText(X_io->Xa_covInfo[c].S_name) : "");
	X_w.X_slots.putAll(DAT, S_dat);
	for (uint32_t v = 0; v < X_io->Xa_vrt.size(); v++)
		X_w.X_slots.fileOf(DAT, v).put(strFormat("M\t%s\n", exportText(X_io->Xa_vrt[v].S_name)).c_str());
	X_w.X_slots.putAll(MAP, "CHROMOSOME\tMARKER\tPOSITION\n");

	// One genotype buffer per slot: if variants 0, 1 and 2 belong to slots 0, 1 and 0, the first
	// buffer collects variants 0 and 2, the second variant 1.
	std::vector<std::string> Sa_line(X_w.X_slots.slotCount());
	for (size_t j = 0; j < X_io->Xa_sample.size(); j++) {
		const SampleRecord* Xp_samp = X_io->Xa_sample[j];
		uint32_t            N_row   = _row(X_io, Xp_samp, S_FUNC);
		// The break comes before each sample but the first, since the genotypes that end a row are
		// put later, slot by slot.
		if (j) X_w.X_slots.putAll(PED, "\n");
		std::string S_prefix = pedigreeColumns(Xp_samp);
		for (uint32_t p = 0; p < X_io->N_pheno; p++) S_prefix += " " + X_w.X_pheno.text(p, N_row);
		// A missing covariate array still yields a column per covariate, in step with the C lines
		// of DAT.
		for (uint32_t c = 0; c < X_io->N_cov; c++)
			S_prefix += " " + X_w.X_pheno.valueText(X_io->Ra_cov ? X_io->Ra_cov[c][N_row] : R_MISSING_VALUE, true);
		X_w.X_slots.putAll(PED, S_prefix);
		for (uint32_t v = 0; v < X_io->Xa_vrt.size(); v++) {
			// Characters: allele 2 first in a heterozygote; strings: allele 1 first.
			bool B_a2First = !X_w.X_set.B_indel || X_w.X_geno.fromDosage();
			Sa_line[X_w.X_slots.slotOf(v)] += "  " + _pair(S_FUNC, X_io->Xa_vrt[v], Xp_samp, X_w.X_geno.call(N_row, v),
			                                               B_a2First, X_w.X_set.B_indel);
		}
		for (uint32_t s = 0; s < Sa_line.size(); s++) {
			if (!X_w.X_slots.isOpen(s)) continue;
			X_w.X_slots.file(PED, s).put(Sa_line[s].c_str());
			// Without this, the next sample's row would repeat the genotypes of the samples before
			// it.
			Sa_line[s].clear();
		}
	}
	// MAP needs one line per variant, so it has its own pass outside the sample loop, in the
	// variant order of DAT and PED.
	for (uint32_t v = 0; v < X_io->Xa_vrt.size(); v++) {
		const VariantRecord& X_vrt = X_io->Xa_vrt[v];
		X_w.X_slots.fileOf(MAP, v).put(
		    strFormat("%d\t%s\t%u\n", (int)plinkChrCode(X_vrt.N_chr), exportText(X_vrt.S_name), X_vrt.N_pos).c_str());
	}
}

// --- Genetic model ---------------------------------------------------------------------

int32_t _getModel(const char* S_model) {
	static const struct {
		const char* S_name;
		int32_t     N_code;
	} Xa_model[] = {{"additive", 0}, {"recessive", 2}, {"dominant", 1}, {"multiplicative", 3}};
	// Whole names are compared without regard to case: "Dominant" gives 1, while "dom" halts. A
	// null name skips the comparison and halts as an empty one.
	for (const auto& X : Xa_model)
		if (S_model && strcasecmp(S_model, X.S_name) == 0) return X.N_code;
	haltMsg("_getModel", "Genetic model [%s] is incorrect!", S_model ? S_model : "");
}
