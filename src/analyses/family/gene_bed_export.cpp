// The per-gene dataset export.
#include "analyses/family/gene_bed_export.h"

#include <memory>

#include "analyses/genetest/gene_loop.h"
#include "dataset/dataset.h"
#include "frame/common.h"
#include "frame/exporter.h"
#include "io/dataset_writer.h"

namespace {

const size_t N_FILE_NAME_MAX = 255;

typedef std::unique_ptr<cExporter> cOut;

// Genotype codes of every variant of a gene, one block per variant.
void _writeGeneBlocks(const cIO* X_io, const cGenotypeSource& X_geno, const std::vector<uint32_t>& Na_vrt,
                      cExporter& X_bed) {
	const uint32_t       N = (uint32_t)X_io->Xa_sample.size();
	// Four codes go into a byte, rounded up: 5 samples take (5 + 3) / 4 = 2 bytes. Both buffers
	// are reused for each variant.
	std::vector<uint8_t> Na_code(N), Na_block((N + 3) / 4);
	for (uint32_t v : Na_vrt) {
		for (uint32_t j = 0; j < N; j++) {
			Na_code[j] = bedCode(X_geno.call(j, v));
			if (Na_code[j] == BED_INVALID) haltMsg("exportBEDgene", "Invalid genotype found");
		}
		packBedBlock(Na_code.data(), N, Na_block.data());
		X_bed.write(Na_block.data(), Na_block.size());
	}
}

} // namespace

// Only the part of the prefix after the last slash shares the file name with the stem. For
// "out/run" the base is 3, the fixed part 8 and the limit 255 - 8 = 247. From a base of 234
// characters on, the limit stays at 16.
size_t geneBedStemLimit(const std::string& S_out) {
	size_t N_slash = S_out.rfind('/');
	size_t N_base  = N_slash == std::string::npos ? S_out.size() : S_out.size() - N_slash - 1;
	size_t N_fixed = N_base + 5; // the dots and the extension: ".<stem>.bed"
	return N_fixed + 16 < N_FILE_NAME_MAX ? N_FILE_NAME_MAX - N_fixed : 16;
}

void exportBEDgene(cIO* X_io, bool B_variantMajor, const GeneDefMap& Xm_gene) {
	const char*                  S_FUNC = "exportBEDgene";
	const DatasetWriterSettings& X_set  = datasetWriterSettings();
	warnPhenoOnly(S_FUNC, X_set);
	const char* S_prefix = writerPrefix();
	LOGOUTPUT(S_FUNC, "Final dataset is exported with [%s.***.bed] [%s.***.fam] [%s.***.bim] by gene definition\n",
	          S_prefix, S_prefix, S_prefix);
	checkVariantRecords(X_io, S_FUNC);
	if (!B_variantMajor) haltMsg(S_FUNC, "Still not supported");
	cPhenotypeText  X_pheno(X_io, X_set);
	cGenotypeSource X_geno(X_io, X_set, S_FUNC);

	// The sample lines are the same for every gene, so the text is built once. N_idx is checked
	// first because it selects the phenotype row.
	std::string S_fam;
	for (const SampleRecord* Xp_samp : X_io->Xa_sample) {
		if (Xp_samp->N_idx < 0 || (uint32_t)Xp_samp->N_idx >= X_io->N_sample)
			haltMsg(S_FUNC, "Sample [%s:%s] marked as nonmissing but do not have data", Xp_samp->S_FID.c_str(),
			        Xp_samp->S_IID.c_str());
		S_fam += pedigreeColumns(Xp_samp) + " " + X_pheno.text(0, (uint32_t)Xp_samp->N_idx) + "\n";
	}
	// Names are taken in map order, so the stem at position N_done belongs to the gene the loop
	// below is at.
	std::vector<std::string> Sa_gene;
	for (const auto& X_gene : Xm_gene) Sa_gene.push_back(X_gene.first);
	std::vector<std::string> Sa_stem = geneFileStems(Sa_gene, geneBedStemLimit(outputSettings().S_prefix));

	const int N_gene = (int)Xm_gene.size();
	int       N_done = 0;
	for (const auto& X_gene : Xm_gene) {
		const std::string&           S_stem = Sa_stem[N_done];
		const std::vector<uint32_t>& Na_vrt = X_gene.second;
		// Indices are checked before this gene's files are created; files of earlier genes are
		// already written by then.
		for (uint32_t v : Na_vrt)
			if (v >= X_io->Xa_vrt.size())
				haltMsg(S_FUNC, "SYSERR : Gene [%s] holds variant [%u] of a dataset of [%zu] variants",
				        X_gene.first.c_str(), v, X_io->Xa_vrt.size());
		{
			cOut X_bed(createExporter((S_stem + ".bed").c_str(), false, true, 255));
			cOut X_fam(createExporter((S_stem + ".fam").c_str(), false, false, 255));
			cOut X_bim(createExporter((S_stem + ".bim").c_str(), false, false, 255));
			X_fam->put(S_fam.c_str());
			// The .bim lines and the .bed blocks must both follow the order of Na_vrt, since a
			// block carries no variant name. A gene without variants gets an empty .bim and a .bed
			// of just the three header bytes.
			for (uint32_t v : Na_vrt) {
				const VariantRecord& X_vrt = X_io->Xa_vrt[v];
				X_bim->put(bimLine(X_vrt, X_vrt.S_al1 || X_vrt.S_al2).c_str());
			}
			const uint8_t Na_head[3] = {0x6C, 0x1B, 0x01};
			X_bed->write(Na_head, 3);
			_writeGeneBlocks(X_io, X_geno, Na_vrt, *X_bed);
		}
		// The increment also moves the loop on to the next stem, so it has to happen exactly once
		// per gene.
		logPrint(0, S_FUNC, "[%d/%d] genes written...\r", ++N_done, N_gene);
	}
	logPrint(1, S_FUNC, "[%d/%d] genes written...\n", N_gene, N_gene);
}
