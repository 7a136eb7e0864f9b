// The whole-dataset writers in PLINK layouts: PED, TPED, BED, RAW and LGEN.
#include <algorithm>
#include <vector>

#include "dataset/dataset.h"
#include "frame/common.h"
#include "io/dataset_writer.h"

namespace {

// The genotype row of a sample in the writers that read it at its N_idx.
uint32_t _row(const cIO* X_io, const SampleRecord* Xp_samp, const char* S_func) {
	if (Xp_samp->N_idx < 0 || (uint32_t)Xp_samp->N_idx >= X_io->N_sample)
		haltMsg(S_func, "Sample [%s:%s] marked as nonmissing but do not have data", Xp_samp->S_FID.c_str(),
		        Xp_samp->S_IID.c_str());
	return (uint32_t)Xp_samp->N_idx;
}

// The PED allele of --out1234: A C G T as 1 2 3 4, an absent allele as 0.
char _digitAllele(char C_al) {
	switch (C_al) {
	case 'A': case 'a': return '1';
	case 'C': case 'c': return '2';
	case 'G': case 'g': return '3';
	case 'T': case 't': return '4';
	case '0': return '0';
	default:
		haltMsg("exportPED", "Invalid character [%c] found, this dataset can't be converted with --out1234!", C_al);
	}
}

// The allele pair of one genotype, blank-separated; invalid codes halt with
// the text writers' error.  The heterozygote of a dosage is allele 2 first.
std::string _pair(const cDatasetWriter& X_w, const VariantRecord& X_vrt, const SampleRecord* Xp_samp,
                  int N_geno, bool B_a2First) {
	const DatasetWriterSettings& X_set = X_w.X_set;
	std::string                  S_a, S_b;
	if (!genotypeAlleles(X_vrt, N_geno, B_a2First || X_w.X_geno.fromDosage(), X_set.B_indel, S_a, S_b))
		haltInvalidGenotype(X_w.S_func, X_vrt, Xp_samp, N_geno);
	if (X_set.B_out1234 && !X_set.B_indel) {
		S_a[0] = _digitAllele(S_a[0]);
		S_b[0] = _digitAllele(S_b[0]);
	}
	return S_a + " " + S_b;
}

std::string _mapLine(const VariantRecord& X_vrt) {
	return strFormat("%d %s %g %u\n", (int)plinkChrCode(X_vrt.N_chr), exportText(X_vrt.S_name),
	                 writtenDistance(X_vrt.R_gdist), X_vrt.N_pos);
}

void _writeMap(const cIO* X_io, cWriterSlots& X_slots, size_t N_kind) {
	for (uint32_t v = 0; v < X_io->Xa_vrt.size(); v++)
		X_slots.fileOf(N_kind, v).put(_mapLine(X_io->Xa_vrt[v]).c_str());
}

// One text line per open slot, filled variant by variant and written at once.
class cSlotLines {
public:
	explicit cSlotLines(const cWriterSlots& X_slots) : Sa_line(X_slots.slotCount()) {}
	std::string& operator[](uint32_t N_slot) { return Sa_line[N_slot]; }
	void flush(cWriterSlots& X_slots, size_t N_kind) {
		for (uint32_t s = 0; s < Sa_line.size(); s++) {
			if (!X_slots.isOpen(s)) continue;
			X_slots.file(N_kind, s).put(Sa_line[s].c_str());
			Sa_line[s].clear();
		}
	}

private:
	std::vector<std::string> Sa_line;
};

} // namespace

// --- PED -------------------------------------------------------------------------------

void exportPED(cIO* X_io) {
	const char* S_FUNC = "exportPED";
	enum { PED, MAP };
	cDatasetWriter X_w(X_io, S_FUNC, {{"ped", false}, {"map", false}});
	cSlotLines X_line(X_w.X_slots);
	for (size_t j = 0; j < X_io->Xa_sample.size(); j++) {
		const SampleRecord* Xp_samp = X_io->Xa_sample[j];
		uint32_t            N_row   = _row(X_io, Xp_samp, S_FUNC);
		// Lines are separated, not ended: the last one has no line feed.
		if (j) X_w.X_slots.putAll(PED, "\n");
		X_w.X_slots.putAll(PED, pedigreeColumns(Xp_samp) + " " + X_w.X_pheno.text(0, N_row));
		for (uint32_t v = 0; v < X_io->Xa_vrt.size(); v++) {
			const VariantRecord& X_vrt = X_io->Xa_vrt[v];
			X_line[X_w.X_slots.slotOf(v)] += "  " + _pair(X_w, X_vrt, Xp_samp, X_w.X_geno.call(N_row, v), true);
		}
		X_line.flush(X_w.X_slots, PED);
	}
	_writeMap(X_io, X_w.X_slots, MAP);
}

// --- TPED ------------------------------------------------------------------------------

void exportTPED(cIO* X_io) {
	const char* S_FUNC = "exportTPED";
	enum { TPED, TFAM };
	cDatasetWriter X_w(X_io, S_FUNC, {{"tped", false}, {"tfam", false}});
	for (size_t j = 0; j < X_io->Xa_sample.size(); j++)
		X_w.X_slots.putAll(TFAM, pedigreeColumns(X_io->Xa_sample[j]) + " " + X_w.X_pheno.text(0, (uint32_t)j) + "\n");
	std::vector<uint32_t> Na_row;
	for (const SampleRecord* Xp_samp : X_io->Xa_sample) Na_row.push_back(_row(X_io, Xp_samp, S_FUNC));
	for (uint32_t v = 0; v < X_io->Xa_vrt.size(); v++) {
		const VariantRecord& X_vrt = X_io->Xa_vrt[v];
		std::string          S_line = strFormat("%s\t%s\t%g\t%u", plinkChrName(X_vrt.N_chr), exportText(X_vrt.S_name),
		                                        writtenDistance(X_vrt.R_gdist), X_vrt.N_pos);
		for (size_t j = 0; j < Na_row.size(); j++)
			S_line += "  " + _pair(X_w, X_vrt, X_io->Xa_sample[j], X_w.X_geno.call(Na_row[j], v), false);
		S_line += "\n";
		X_w.X_slots.fileOf(TPED, v).put(S_line.c_str());
	}
}

// --- LGEN ------------------------------------------------------------------------------

void exportLGEN(cIO* X_io) {
	const char* S_FUNC = "exportLGEN";
	enum { LGEN, MAP, FAM };
	cDatasetWriter X_w(X_io, S_FUNC, {{"lgen", false}, {"map", false}, {"fam", false}});
	cSlotLines X_line(X_w.X_slots);
	for (const SampleRecord* Xp_samp : X_io->Xa_sample) {
		uint32_t N_row = _row(X_io, Xp_samp, S_FUNC);
		X_w.X_slots.putAll(FAM, pedigreeColumns(Xp_samp) + " " + X_w.X_pheno.text(0, N_row) + "\n");
		std::string S_ids = Xp_samp->S_FID + "\t" + Xp_samp->S_IID + "\t";
		for (uint32_t v = 0; v < X_io->Xa_vrt.size(); v++) {
			const VariantRecord& X_vrt = X_io->Xa_vrt[v];
			X_line[X_w.X_slots.slotOf(v)] +=
			    S_ids + exportText(X_vrt.S_name) + "\t" + _pair(X_w, X_vrt, Xp_samp, X_w.X_geno.call(N_row, v), false) + "\n";
		}
		X_line.flush(X_w.X_slots, LGEN);
	}
	_writeMap(X_io, X_w.X_slots, MAP);
}

// --- BED -------------------------------------------------------------------------------

namespace {

// The BED code of one genotype source value; invalid ones halt with the BED texts.
uint8_t _bedCode(const cIO* X_io, const cGenotypeSource& X_geno, uint32_t N_row, uint32_t N_vrt) {
	if (X_geno.fromDosage()) {
		float R_d = X_io->Ra_dosage[N_row][N_vrt];
		int   N_g = dosageCall(R_d);
		if (N_g == DOSAGE_INVALID) haltMsg("exportBED", "Invalid genotype [%g] found", (double)R_d);
		return bedCode(N_g);
	}
	int     N_g    = X_io->Na_data[N_row][N_vrt];
	uint8_t N_code = bedCode(N_g);
	if (N_code == BED_INVALID) haltMsg("exportBED", "Invalid genotype [%d] found", N_g);
	return N_code;
}

// Variants are coded a band at a time: the band's bytes of each sample's
// row are contiguous, so the genotype matrix is read row by row rather than
// one scattered byte per sample and variant, and the band's blocks stay in
// cache while they are filled.
const uint32_t N_BED_BAND = 256;

// BED codes of the genotype bytes; 4 marks an invalid code.
struct BedCodeTable {
	uint8_t Na[256];
	BedCodeTable() {
		for (int i = 0; i < 256; i++) {
			uint8_t N_code = bedCode((int8_t)i);
			Na[i]          = N_code == BED_INVALID ? 4 : N_code;
		}
	}
};

// The blocks of variants v0 .. v0 + N_band - 1 from the genotype matrix,
// four samples to a byte; false when a code is invalid.
bool _packGenotypeBand(const cIO* X_io, uint32_t v0, uint32_t N_band, size_t N_blk, uint8_t* Na_band) {
	static const BedCodeTable X_table;
	const uint8_t*            T = X_table.Na;
	const uint32_t            N = (uint32_t)X_io->Xa_sample.size();
	uint8_t                   N_bad = 0;
	// Past the last sample the bits stay 0: the code of genotype 2.
	static const std::vector<int8_t> Na_pad(N_BED_BAND, 2);
	for (uint32_t j = 0; j < N; j += 4) {
		const int8_t* Na_r[4];
		for (uint32_t k = 0; k < 4; k++) Na_r[k] = j + k < N ? X_io->Na_data[j + k] + v0 : Na_pad.data();
		uint8_t* Na_out = Na_band + j / 4;
		for (uint32_t b = 0; b < N_band; b++) {
			uint8_t N_c0 = T[(uint8_t)Na_r[0][b]], N_c1 = T[(uint8_t)Na_r[1][b]];
			uint8_t N_c2 = T[(uint8_t)Na_r[2][b]], N_c3 = T[(uint8_t)Na_r[3][b]];
			N_bad |= N_c0 | N_c1 | N_c2 | N_c3;
			Na_out[(size_t)b * N_blk] = (uint8_t)((N_c0 & 3) | (N_c1 & 3) << 2 | (N_c2 & 3) << 4 | (N_c3 & 3) << 6);
		}
	}
	return !(N_bad & 4);
}

void _writeVariantMajor(const cIO* X_io, const cGenotypeSource& X_geno, cWriterSlots& X_slots, size_t N_kind) {
	const uint32_t       N     = (uint32_t)X_io->Xa_sample.size();
	const uint32_t       V     = (uint32_t)X_io->Xa_vrt.size();
	const size_t         N_blk = (N + 3) / 4;
	// Without samples every block is empty: nothing to pack or write.
	if (!N_blk) return;
	std::vector<uint8_t> Na_band((size_t)N_BED_BAND * N_blk), Na_code(N);
	for (uint32_t v0 = 0; v0 < V; v0 += N_BED_BAND) {
		uint32_t N_band = std::min(N_BED_BAND, V - v0);
		if (X_geno.fromDosage() || !_packGenotypeBand(X_io, v0, N_band, N_blk, Na_band.data())) {
			// Dosages, or a band with an invalid code (which halts naming it).
			for (uint32_t b = 0; b < N_band; b++) {
				for (uint32_t j = 0; j < N; j++) Na_code[j] = _bedCode(X_io, X_geno, j, v0 + b);
				packBedBlock(Na_code.data(), N, &Na_band[(size_t)b * N_blk]);
			}
		}
		for (uint32_t b = 0; b < N_band; b++) X_slots.fileOf(N_kind, v0 + b).write(&Na_band[(size_t)b * N_blk], N_blk);
	}
}

void _writeSampleMajor(const cIO* X_io, const cGenotypeSource& X_geno, cExporter& X_bed) {
	const uint32_t       V = (uint32_t)X_io->Xa_vrt.size();
	// Without variants every sample's block is empty: nothing to write.
	if (!V) return;
	std::vector<uint8_t> Na_code(V), Na_block((V + 3) / 4);
	for (uint32_t j = 0; j < X_io->Xa_sample.size(); j++) {
		for (uint32_t v = 0; v < V; v++) Na_code[v] = _bedCode(X_io, X_geno, j, v);
		packBedBlock(Na_code.data(), V, Na_block.data());
		X_bed.write(Na_block.data(), Na_block.size());
	}
}

// What the BED writer checks and notes before its files open.
void _checkBedRecords(cIO* X_io, const DatasetWriterSettings&) { checkVariantRecords(X_io, "exportBED"); }
void _checkSampleMajorBed(cIO* X_io, const DatasetWriterSettings& X_set) {
	_checkBedRecords(X_io, X_set);
	if (X_set.B_split) logPrint(1, "exportBED", "Sample-wise BED export does not support --split, will be ignored\n");
}
} // namespace

void exportBED(cIO* X_io, bool B_variantMajor) {
	const char* S_FUNC = "exportBED";
	enum { BED, FAM, BIM };
	cDatasetWriter X_w(X_io, S_FUNC, {{"bed", true}, {"fam", false}, {"bim", false}},
	                   {B_variantMajor ? _checkBedRecords : _checkSampleMajorBed, B_variantMajor});
	for (const SampleRecord* Xp_samp : X_io->Xa_sample)
		X_w.X_slots.putAll(FAM, pedigreeColumns(Xp_samp) + " " + X_w.X_pheno.text(0, _row(X_io, Xp_samp, S_FUNC)) + "\n");
	for (uint32_t v = 0; v < X_io->Xa_vrt.size(); v++)
		X_w.X_slots.fileOf(BIM, v).put(bimLine(X_io->Xa_vrt[v], X_w.X_set.B_indel).c_str());
	const uint8_t Na_head[3] = {0x6C, 0x1B, (uint8_t)(B_variantMajor ? 1 : 0)};
	X_w.X_slots.writeAll(BED, Na_head, 3);
	if (B_variantMajor)
		_writeVariantMajor(X_io, X_w.X_geno, X_w.X_slots, BED);
	else
		_writeSampleMajor(X_io, X_w.X_geno, X_w.X_slots.file(BED, 0));
}

// --- RAW -------------------------------------------------------------------------------

namespace {

enum { RAW_ADDITIVE = 0, RAW_DOMINANT = 1, RAW_RECESSIVE = 2, RAW_MDR = 3 };

// The RAW value of a genotype in a coding.
int _rawCoded(int N_geno, int N_mode) {
	switch (N_mode) {
	case RAW_DOMINANT: return (N_geno + 1) / 2;
	case RAW_RECESSIVE: return N_geno / 2;
	default: return N_geno;
	}
}

void _rawHeader(const cIO* X_io, cWriterSlots& X_slots, int N_mode, bool B_phenoOnly) {
	for (uint32_t s = 0; s < X_slots.slotCount(); s++) {
		if (!X_slots.isOpen(s)) continue;
		std::string S_head = N_mode == RAW_MDR ? "" : B_phenoOnly ? "PHENOTYPE" : "FID IID PAT MAT SEX PHENOTYPE";
		for (uint32_t v : X_slots.variantsOf(s)) {
			const char* S_name = exportText(X_io->Xa_vrt[v].S_name);
			S_head += N_mode == RAW_MDR ? strFormat("%s\t", S_name) : strFormat(" %s", S_name);
		}
		S_head += N_mode == RAW_MDR ? "Class\n" : "\n";
		X_slots.file(0, s).put(S_head.c_str());
	}
}

// The value of one genotype (or dosage) in the coding.
std::string _rawValue(const cIO* X_io, const SampleRecord* Xp_samp, uint32_t N_row, uint32_t v, int N_mode) {
	const VariantRecord& X_vrt = X_io->Xa_vrt[v];
	if (X_io->Na_data) {
		int N_g = X_io->Na_data[N_row][v];
		if (N_g == -9) return N_mode == RAW_MDR ? "NA\t" : " NA";
		if (N_g < 0 || N_g > 2)
			haltMsg("exportRAW", "Invalid genotype [%d] found in variant [%s] for sample [%s::%s]", N_g,
			        exportText(X_vrt.S_name), Xp_samp->S_FID.c_str(), Xp_samp->S_IID.c_str());
		return N_mode == RAW_MDR ? strFormat("%d\t", N_g) : strFormat(" %d", _rawCoded(N_g, N_mode));
	}
	float R_d = X_io->Ra_dosage[N_row][v];
	if (R_d == -9.0f) return " NA";
	if (N_mode == RAW_ADDITIVE) return strFormat(" %g", (double)R_d);
	// The dominant and recessive codings take the dosage's genotype.
	int N_g = dosageCall(R_d);
	if (N_g == DOSAGE_INVALID)
		haltMsg("exportRAW", "Dosage [%s] of sample [%s] have invalid value [%g]", exportText(X_vrt.S_name),
		        Xp_samp->S_IID.c_str(), (double)R_d);
	return strFormat(" %d", _rawCoded(N_g, N_mode));
}

} // namespace

void exportRAW(cIO* X_io, int N_mode) {
	const char*                  S_FUNC = "exportRAW";
	const DatasetWriterSettings& X_set  = datasetWriterSettings();
	if (N_mode < RAW_ADDITIVE || N_mode > RAW_MDR) haltMsg(S_FUNC, "SYSERR : Invalid RAW coding [%d]", N_mode);
	if (N_mode == RAW_MDR && !X_io->Na_data) haltMsg(S_FUNC, "--makemdr cannot be used to export non-genotype data!");
	if (!X_io->Na_data && !X_io->Ra_dosage && X_io->N_variant && X_io->N_sample)
		haltMsg(S_FUNC, "SYSERR : The dataset holds no genotypes to export");
	cPhenotypeText X_pheno(X_io, X_set);
	cWriterSlots   X_slots(X_io, {{"raw", false}}, X_set.B_split);
	X_slots.logOutput(S_FUNC);
	if (!X_set.B_rawNoHeader) _rawHeader(X_io, X_slots, N_mode, X_set.B_phenoOnly);
	const double* Ra_first = X_io->N_pheno && X_io->Ra_pheno ? X_io->Ra_pheno[0] : nullptr;
	cSlotLines    X_line(X_slots);
	uint32_t      N_written = 0;
	for (const SampleRecord* Xp_samp : X_io->Xa_sample) {
		uint32_t N_row   = _row(X_io, Xp_samp, S_FUNC);
		double   R_first = Ra_first ? Ra_first[N_row] : R_MISSING_VALUE;
		if (N_mode == RAW_MDR && isMissingValue(R_first)) continue;
		if (N_mode != RAW_MDR) {
			std::string S_pheno = X_pheno.text(0, N_row);
			X_slots.putAll(0, X_set.B_phenoOnly ? S_pheno : pedigreeColumns(Xp_samp) + " " + S_pheno);
		}
		for (uint32_t v = 0; v < X_io->Xa_vrt.size(); v++)
			X_line[X_slots.slotOf(v)] += _rawValue(X_io, Xp_samp, N_row, v, N_mode);
		X_line.flush(X_slots, 0);
		X_slots.putAll(0, N_mode == RAW_MDR ? strFormat("%d\n", R_first == 1.0 ? 1 : 0) : std::string("\n"));
		if (++N_written % 10 == 0) logPrint(0, S_FUNC, " %d samples exported\r", (int)N_written);
	}
	logPrint(1, S_FUNC, "[%d] samples exported\n", (int)X_io->Xa_sample.size());
}
