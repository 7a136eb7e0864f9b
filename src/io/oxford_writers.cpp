// The whole-dataset writers in the Oxford layouts: GEN and BGEN (layout 1)
// with their SAMPLE files.
#include <zlib.h>

#include <vector>

#include "dataset/dataset.h"
#include "frame/common.h"
#include "io/dataset_writer.h"
#include "utils/chromosome.h"

namespace {

// The three genotype probabilities of a code; all zero when missing or invalid.
const char* _genTriple(int N_geno) {
	switch (N_geno) {
	case 0: return " 1 0 0";
	case 1: return " 0 1 0";
	case 2: return " 0 0 1";
	default: return " 0 0 0";
	}
}

// The SAMPLE file header lines and one line per sample (final order).  The
// format's own codes are written whatever the PLINK texts say: a binary
// phenotype 1/0, NA for any missing value, 0 for an unknown sex.
std::string _sampleFile(const cIO* X_io, bool B_sex) {
	std::string S = B_sex ? "ID_1 ID_2 missing sex" : "ID_1 ID_2 missing";
	for (uint32_t p = 0; p < X_io->N_pheno; p++)
		S += " " + (p < X_io->Xa_phenoInfo.size() ? X_io->Xa_phenoInfo[p].S_name : strFormat("PHENO%u", p + 1));
	for (uint32_t c = 0; c < X_io->N_cov; c++)
		S += " " + std::string(c < X_io->Xa_covInfo.size() ? exportText(X_io->Xa_covInfo[c].S_name) : "COV");
	S += B_sex ? "\n0 0 0 D" : "\n0 0 0";
	auto B_cont = [X_io](uint32_t p) { return X_io->Ba_contPheno && X_io->Ba_contPheno[p]; };
	for (uint32_t p = 0; p < X_io->N_pheno; p++) S += B_cont(p) ? " P" : " B";
	for (uint32_t c = 0; c < X_io->N_cov; c++) S += " C";
	S += "\n";
	for (uint32_t j = 0; j < X_io->Xa_sample.size(); j++) {
		const SampleRecord* Xp = X_io->Xa_sample[j];
		S += Xp->S_FID + " " + Xp->S_IID + " 0";
		if (B_sex) S += strFormat(" %d", Xp->N_sex == 1 || Xp->N_sex == 2 ? (int)Xp->N_sex : 0);
		for (uint32_t p = 0; p < X_io->N_pheno; p++)
			S += " " + (X_io->Ra_pheno && X_io->Ra_pheno[p] ? sampleFileValue(X_io->Ra_pheno[p][j], B_cont(p))
			                                                 : std::string("NA"));
		for (uint32_t c = 0; c < X_io->N_cov; c++)
			S += " " + (X_io->Ra_cov ? sampleFileValue(X_io->Ra_cov[c][j], true) : std::string("NA"));
		S += "\n";
	}
	return S;
}

} // namespace

// --- GEN -------------------------------------------------------------------------------

void exportGEN(cIO* X_io) {
	const char* S_FUNC = "exportGEN";
	enum { GEN, SAMPLE };
	cDatasetWriter X_w(X_io, S_FUNC, {{"gen", false}, {"sample", false}});
	const uint32_t N = (uint32_t)X_io->Xa_sample.size();
	for (uint32_t v = 0; v < X_io->Xa_vrt.size(); v++) {
		const VariantRecord& X_vrt = X_io->Xa_vrt[v];
		std::string          S_alleles;
		if (X_w.X_set.B_indel)
			S_alleles = std::string(exportText(X_vrt.S_al1)) + " " + (X_vrt.S_al2 ? X_vrt.S_al2 : "<NA>");
		else {
			char C_a1 = X_vrt.C_al1 ? X_vrt.C_al1 : '0';
			S_alleles = strFormat("%c %c", C_a1, X_vrt.C_al2 ? X_vrt.C_al2 : C_a1);
		}
		std::string S_line = strFormat("0 %s %u %s", exportText(X_vrt.S_name), X_vrt.N_pos, S_alleles.c_str());
		for (uint32_t j = 0; j < N; j++) S_line += _genTriple(X_w.X_geno.call(j, v));
		S_line += "\n";
		X_w.X_slots.fileOf(GEN, v).put(S_line.c_str());
	}
	X_w.X_slots.putAll(SAMPLE, _sampleFile(X_io, true));
}

// --- BGEN ------------------------------------------------------------------------------

namespace {

void _put32(std::vector<uint8_t>& Na, uint32_t N) {
	for (int b = 0; b < 4; b++) Na.push_back((uint8_t)(N >> (8 * b)));
}
void _put16(std::vector<uint8_t>& Na, uint32_t N) {
	Na.push_back((uint8_t)N);
	Na.push_back((uint8_t)(N >> 8));
}

// 32768 stands for a probability of 1 in layout 1.
const uint16_t N_BGEN_ONE = 32768;

std::string _bgenAllele(const VariantRecord& X_vrt, int N_which, bool B_indel) {
	if (B_indel) {
		const char* S = N_which == 1 ? X_vrt.S_al1 : X_vrt.S_al2;
		return S && *S ? std::string(S) : std::string("0");
	}
	char C = N_which == 1 ? X_vrt.C_al1 : X_vrt.C_al2;
	return C ? std::string(1, C) : std::string("0");
}

// One text of a variant block with the width of its length field in bytes.
struct BgenText {
	const char* S_what;
	std::string S_text;
	int         N_width;
};

// The texts of a variant block (layout 1), in their order.
std::vector<BgenText> _bgenTexts(const VariantRecord& X_vrt, uint32_t N_index, bool B_indel) {
	return {{"identifier", strFormat("VARIANT%u", N_index), 2},
	        {"name", exportText(X_vrt.S_name), 2},
	        {"chromosome name", plinkChrName(X_vrt.N_chr), 2},
	        {"allele 1", _bgenAllele(X_vrt, 1, B_indel), 4},
	        {"allele 2", _bgenAllele(X_vrt, 2, B_indel), 4}};
}

// A length field of N_width bytes holds a length up to this.
uint64_t _bgenLengthLimit(int N_width) { return N_width == 2 ? 0xFFFFu : 0xFFFFFFFFu; }

// Every text must fit its length field, else the length would wrap and the
// file be misread: refused before any file opens, naming the variant (a long
// name by its first characters).
void _checkBgenTexts(cIO* X_io, const DatasetWriterSettings& X_set) {
	for (uint32_t v = 0; v < X_io->Xa_vrt.size(); v++) {
		const VariantRecord& X_vrt = X_io->Xa_vrt[v];
		for (const BgenText& X_text : _bgenTexts(X_vrt, v + 1, X_set.B_indel)) {
			uint64_t N_limit = _bgenLengthLimit(X_text.N_width);
			if (X_text.S_text.size() <= N_limit) continue;
			std::string S_name = exportText(X_vrt.S_name);
			if (S_name.size() > 40) S_name = S_name.substr(0, 40) + strFormat("...(%zu characters)", S_name.size());
			haltMsg("exportBGEN",
			        "Variant [%s] at %s:%u cannot be exported to BGEN: its %s has %zu characters, more than the %llu "
			        "that its length field holds",
			        S_name.c_str(), plinkChrName(X_vrt.N_chr), X_vrt.N_pos, X_text.S_what, X_text.S_text.size(),
			        (unsigned long long)N_limit);
		}
	}
}

void _putText(std::vector<uint8_t>& Na, const BgenText& X_text) {
	if (X_text.N_width == 2)
		_put16(Na, (uint32_t)X_text.S_text.size());
	else
		_put32(Na, (uint32_t)X_text.S_text.size());
	Na.insert(Na.end(), X_text.S_text.begin(), X_text.S_text.end());
}

// The identifying fields of a variant block (layout 1); the texts were
// checked against their length fields before the files opened.
std::vector<uint8_t> _bgenVariantHead(const VariantRecord& X_vrt, uint32_t N_index, uint32_t N, bool B_indel) {
	enum { ID, NAME, CHR, AL1, AL2 };
	const std::vector<BgenText> Xa_text = _bgenTexts(X_vrt, N_index, B_indel);
	std::vector<uint8_t>        Na;
	_put32(Na, N);
	_putText(Na, Xa_text[ID]);
	_putText(Na, Xa_text[NAME]);
	_putText(Na, Xa_text[CHR]);
	_put32(Na, X_vrt.N_pos);
	_putText(Na, Xa_text[AL1]);
	_putText(Na, Xa_text[AL2]);
	return Na;
}

std::vector<uint8_t> _bgenProbabilities(const cGenotypeSource& X_geno, uint32_t v, uint32_t N) {
	std::vector<uint8_t> Na(6 * (size_t)N, 0);
	for (uint32_t j = 0; j < N; j++) {
		int N_g = X_geno.call(j, v);
		if (N_g < 0 || N_g > 2) continue;
		Na[6 * (size_t)j + 2 * N_g]     = (uint8_t)(N_BGEN_ONE & 0xFF);
		Na[6 * (size_t)j + 2 * N_g + 1] = (uint8_t)(N_BGEN_ONE >> 8);
	}
	return Na;
}

} // namespace

void exportBGEN(cIO* X_io, bool B_compressed) {
	const char* S_FUNC = "exportBGEN";
	enum { BGEN, SAMPLE };
	const uint32_t N = (uint32_t)X_io->Xa_sample.size();
	// The compressed probabilities of a variant carry a 32-bit length.
	if (B_compressed && compressBound((uLong)6 * N) > 0xFFFFFFFFu)
		haltMsg(S_FUNC, "[%u] samples are too many for the compressed BGEN form", N);
	cDatasetWriter X_w(X_io, S_FUNC, {{"bgen", true}, {"sample", false}}, {_checkBgenTexts});
	for (uint32_t s = 0; s < X_w.X_slots.slotCount(); s++) {
		if (!X_w.X_slots.isOpen(s)) continue;
		std::vector<uint8_t> Na_head;
		_put32(Na_head, 20); // offset of the first variant block after this field
		_put32(Na_head, 20); // header length
		_put32(Na_head, (uint32_t)X_w.X_slots.variantsOf(s).size());
		_put32(Na_head, N);
		_put32(Na_head, 0); // no magic number
		_put32(Na_head, (B_compressed ? 1u : 0u) | 4u); // layout 1
		X_w.X_slots.file(BGEN, s).write(Na_head.data(), Na_head.size());
	}
	for (uint32_t v = 0; v < X_io->Xa_vrt.size(); v++) {
		std::vector<uint8_t> Na_block = _bgenVariantHead(X_io->Xa_vrt[v], v + 1, N, X_w.X_set.B_indel);
		std::vector<uint8_t> Na_prob  = _bgenProbabilities(X_w.X_geno, v, N);
		if (B_compressed) {
			uLongf               N_len = compressBound((uLong)Na_prob.size());
			std::vector<uint8_t> Na_zip(N_len);
			if (compress(Na_zip.data(), &N_len, Na_prob.data(), (uLong)Na_prob.size()) != Z_OK)
				haltMsg(S_FUNC, "SYSERR : Compression of the probabilities of variant [%s] failed",
				        exportText(X_io->Xa_vrt[v].S_name));
			_put32(Na_block, (uint32_t)N_len);
			Na_block.insert(Na_block.end(), Na_zip.begin(), Na_zip.begin() + N_len);
		} else
			Na_block.insert(Na_block.end(), Na_prob.begin(), Na_prob.end());
		X_w.X_slots.fileOf(BGEN, v).write(Na_block.data(), Na_block.size());
	}
	X_w.X_slots.putAll(SAMPLE, _sampleFile(X_io, false));
}
