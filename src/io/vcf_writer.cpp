// The VCF writer and its annotation against the reference sequence.
#include "io/vcf_writer.h"

#include <cstring>
#include <ctime>
#include <memory>
#include <set>

#include "dataset/dataset.h"
#include "frame/common.h"
#include "frame/exporter.h"
#include "frame/option.h"
#include "frame/timer.h"
#include "io/dataset_writer.h"
#include "io/seqfa.h"
#include "utils/chromosome.h"

namespace {

const char* const S_FUNC = "exportVCF";

// Tells whether a second allele exists: indel datasets hold alleles as text, where null and ""
// both mean absent, the others as one character, where 0 means absent.
bool _hasAllele2(const VariantRecord& X_vrt, bool B_indel) {
	return B_indel ? X_vrt.S_al2 && *X_vrt.S_al2 : X_vrt.C_al2 != 0;
}

// An allele as a VCF column shows it; S_absent when the dataset has none.
std::string _alleleText(const VariantRecord& X_vrt, int N_which, bool B_indel, const char* S_absent) {
	if (B_indel) {
		const char* S = N_which == 1 ? X_vrt.S_al1 : X_vrt.S_al2;
		return S && *S ? std::string(S) : std::string(S_absent);
	}
	char C = N_which == 1 ? X_vrt.C_al1 : X_vrt.C_al2;
	return C ? std::string(1, C) : std::string(S_absent);
}

// The error row of a variant that does not fit the reference.
std::string _errorRow(const VariantRecord& X_vrt, uint8_t N_reason, bool B_indel, bool B_annoGene) {
	// The ALT column of the table is allele 2 of the dataset, since no allele has been matched to
	// REF for a variant that ends up here.
	std::string S_row = strFormat("%s\t%s\t%u\t%s", getChrStr(X_vrt.N_chr), exportText(X_vrt.S_name), X_vrt.N_pos,
	                              _alleleText(X_vrt, 2, B_indel, "<NA>").c_str());
	if (B_annoGene) S_row += std::string("\t") + exportText(X_vrt.S_annot);
	return S_row + (N_reason == ANNOT_INVALID_POSITION ? "\tINVALID_POSITION\n" : "\tREFALLELE_NOTEXIST\n");
}

// The variants of each chromosome code 1..m (index code - 1), in dataset order.
std::vector<std::vector<uint32_t>> _variantsByChr(const cIO* X_io) {
	std::vector<std::vector<uint32_t>> Na_by((size_t)OPT.N_maxChr);
	for (uint32_t v = 0; v < X_io->Xa_vrt.size(); v++) {
		int32_t N_chr = X_io->Xa_vrt[v].N_chr;
		// Variants with a code outside 1..m land in no list, so annotateByReference never visits
		// them: they keep byte 0 and the reason ANNOT_FITS, and get no error row.
		if (N_chr >= 1 && N_chr <= OPT.N_maxChr) Na_by[(size_t)N_chr - 1].push_back(v);
	}
	return Na_by;
}

// Lists the variants whose reason is not ANNOT_FITS, by chromosome code and then dataset order,
// whatever order the reference file had.
void _writeErrorTable(const cIO* X_io, const VcfAnnotation& X_anno,
                      const std::vector<std::vector<uint32_t>>& Na_byChr, bool B_indel, bool B_annoGene) {
	std::unique_ptr<cExporter> X_out;
	for (const std::vector<uint32_t>& Na_vrt : Na_byChr)
		for (uint32_t v : Na_vrt) {
			if (X_anno.Na_reason[v] == ANNOT_FITS) continue;
			// The exporter is made at the first misfit, so a run in which every variant fits
			// creates no table here; the header has the ANNOT column under the same flag as
			// _errorRow.
			if (!X_out) {
				X_out.reset(createExporter("anno.error.lst"));
				X_out->put(B_annoGene ? "CHR\tVARIANT\tPOS\tALT\tANNOT\tREASON\n" : "CHR\tVARIANT\tPOS\tALT\tREASON\n");
			}
			X_out->put(_errorRow(X_io->Xa_vrt[v], X_anno.Na_reason[v], B_indel, B_annoGene).c_str());
		}
}

// The ID of a structured meta line ("contig=<ID=1,length=9>" gives "1").
std::string _idOf(const std::string& S_line) {
	size_t N_at = S_line.find("<ID=");
	// A line without "<ID=" gives an empty ID. If neither "," nor ">" follows the ID, the length
	// becomes huge and substr takes the rest of the line.
	if (N_at == std::string::npos) return "";
	N_at += 4;
	return S_line.substr(N_at, S_line.find_first_of(",>", N_at) - N_at);
}

// What a meta line defines: its key, and for structured lines also its ID.
std::string _metaKey(const std::string& S_line) {
	// "fileDate=20200101" gives "fileDate", while "FORMAT=<ID=GT,Number=1>" gives "FORMAT:GT", so
	// that definitions of different FORMAT keys do not hide each other. A line without "=" is its
	// own key.
	std::string S_key = S_line.substr(0, S_line.find('='));
	return S_line.compare(S_key.size(), 2, "=<") == 0 ? S_key + ":" + _idOf(S_line) : S_key;
}

bool _startsWith(const std::string& S, const char* S_prefix) { return S.compare(0, strlen(S_prefix), S_prefix) == 0; }

// The local date as YYYYMMDD; tm_year counts from 1900 and tm_mon from 0, hence the two additions.
std::string _today() {
	time_t N_now = time(nullptr);
	tm     X_tm;
	localtime_r(&N_now, &X_tm);
	return strFormat("%04d%02d%02d", X_tm.tm_year + 1900, X_tm.tm_mon + 1, X_tm.tm_mday);
}

// The chromosome names of the rows that each open slot holds, code order,
// the unplaced ones ("0", as the PLINK layouts write them) last.
std::vector<std::vector<std::string>> _contigsOfSlots(const cIO* X_io, const cWriterSlots& X_slots) {
	const size_t                       N_codes = (size_t)OPT.N_maxChr + 1; // the last: unplaced
	std::vector<std::vector<uint8_t>>  Na_seen(X_slots.slotCount(), std::vector<uint8_t>(N_codes, 0));
	for (uint32_t v = 0; v < X_io->Xa_vrt.size(); v++) {
		int32_t N_chr = X_io->Xa_vrt[v].N_chr;
		// Code 3 goes to index 2; any code outside 1..N_maxChr shares the last index, N_maxChr.
		size_t  N_at  = N_chr >= 1 && N_chr <= OPT.N_maxChr ? (size_t)N_chr - 1 : N_codes - 1;
		Na_seen[X_slots.slotOf(v)][N_at] = 1;
	}
	// Flags become names by walking the codes upwards, which gives code order and names each
	// chromosome once per slot; the last index is turned back into -1 for plinkChrName.
	std::vector<std::vector<std::string>> Sa_contig(X_slots.slotCount());
	for (uint32_t s = 0; s < X_slots.slotCount(); s++)
		for (size_t c = 0; c < N_codes; c++)
			if (Na_seen[s][c]) Sa_contig[s].push_back(plinkChrName(c + 1 < N_codes ? (int32_t)c + 1 : -1));
	return Sa_contig;
}

// A file without samples has no FORMAT column (readers refuse one followed by
// no sample), and its rows then carry no FORMAT key either.
std::string _columnLine(const cIO* X_io) {
	// The sample names follow the order of Xa_sample, the same order in which exportVCF fills
	// Na_row and writes the calls, so columns and calls stay aligned.
	std::string S = "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO";
	if (!X_io->Xa_sample.empty()) S += "\tFORMAT";
	for (const SampleRecord* Xp_samp : X_io->Xa_sample) S += "\t" + Xp_samp->S_IID;
	return S + "\n";
}

// Gives the genotype row of a sample and halts when its index is outside 0..N_sample-1. The sign
// is tested first because the cast would turn a negative index into a large unsigned one.
uint32_t _row(const cIO* X_io, const SampleRecord* Xp_samp) {
	if (Xp_samp->N_idx < 0 || (uint32_t)Xp_samp->N_idx >= X_io->N_sample)
		haltMsg(S_FUNC, "Sample [%s:%s] marked as nonmissing but do not have data", Xp_samp->S_FID.c_str(),
		        Xp_samp->S_IID.c_str());
	return (uint32_t)Xp_samp->N_idx;
}

} // namespace

// --- Annotation --------------------------------------------------------------------

uint8_t annotateVariant(const VariantRecord& X_vrt, char C_base, bool B_indel, uint8_t* Np_reason) {
	// Packs the reference base and the way the alleles fit it into one byte that vcfRowForm
	// unpacks. It relies on ASCII letters having bit 0x40 set and bit 0x80 clear. For base A
	// (0x41) the result is 0xC1 when allele 2 is the base, 0x41 when allele 1 is, and 0x01 when
	// neither is.
	bool B_a1, B_a2;
	if (B_indel) {
		// The base is made a one-character string, so an indel allele of several characters never
		// equals it. Letter case counts in both branches.
		const char S_base[2] = {C_base, 0};
		B_a1 = X_vrt.S_al1 && strcmp(X_vrt.S_al1, S_base) == 0;
		B_a2 = X_vrt.S_al2 && strcmp(X_vrt.S_al2, S_base) == 0;
	} else {
		B_a1 = X_vrt.C_al1 == C_base;
		B_a2 = X_vrt.C_al2 == C_base;
	}
	*Np_reason = B_a1 || B_a2 ? ANNOT_FITS : ANNOT_REFALLELE_NOTEXIST;
	// Allele 2 is tested first, so it becomes REF when both alleles equal the base.
	if (B_a2) return (uint8_t)(C_base | 0x80);
	if (B_a1) return (uint8_t)C_base;
	// Clearing 0x40 marks that neither allele fits but keeps the other bits, from which the base
	// can be restored.
	return (uint8_t)(C_base & ~0x40);
}

// Compares each placed variant with the base at its position, one chromosome at a time, and
// returns a byte and a reason per variant, both indexed like Xa_vrt. Misfits are counted, listed
// in the error table and warned about, but they do not stop the export.
VcfAnnotation annotateByReference(const cIO* X_io, const char* S_ref, bool B_indel, bool B_annoGene) {
	cTimer        X_timer;
	VcfAnnotation X_anno;
	// Byte 0 means no annotation and is what variants on chromosomes without a sequence keep;
	// vcfRowForm then writes them with allele 1 as REF.
	X_anno.Na_byte.assign(X_io->Xa_vrt.size(), 0);
	X_anno.Na_reason.assign(X_io->Xa_vrt.size(), ANNOT_FITS);
	logPrint(1, S_FUNC, "Reference sequence assigned, VCF annotation now based on this....\n");
	cSeqFa X_ref(S_ref);

	std::vector<std::vector<uint32_t>> Na_byChr = _variantsByChr(X_io);
	for (int32_t c = 1; c <= OPT.N_maxChr; c++)
		if (!X_ref.entryOf(c)) logPrint(1, S_FUNC, "Chromosome [%s] does not have sequence, skip...\n", getChrStr(c));
	// Chromosomes in the order of their files: a compressed file is read forward only.
	for (int32_t c : X_ref.codesInFileOrder()) {
		// A sequence is read only for the variants that need it.
		if (Na_byChr[(size_t)c - 1].empty()) continue;
		cSeqFa::Entry& X_entry = *X_ref.entryOf(c);
		X_ref.load(X_entry);
		const std::string& S_seq = X_entry.S_seq;
		logPrint(0, S_FUNC, "Annotating chromosome [%s] (ref. size %d)...\r", getChrStr(c), (int)S_seq.size());
		for (uint32_t v : Na_byChr[(size_t)c - 1]) {
			const VariantRecord& X_vrt = X_io->Xa_vrt[v];
			// Positions count from 1, so position 1 reads S_seq[0] and the last valid position
			// equals the sequence length. Zero must be caught here, as subtracting 1 from it would
			// index far outside the sequence.
			if (X_vrt.N_pos == 0 || X_vrt.N_pos > S_seq.size()) {
				X_anno.Na_byte[v]   = ANNOT_OUTSIDE;
				X_anno.Na_reason[v] = ANNOT_INVALID_POSITION;
			} else
				X_anno.Na_byte[v] = annotateVariant(X_vrt, S_seq[X_vrt.N_pos - 1], B_indel, &X_anno.Na_reason[v]);
			if (X_anno.Na_reason[v] != ANNOT_FITS) X_anno.N_error++;
		}
		// Releasing before the next load keeps just one chromosome's sequence in use at a time;
		// S_seq refers into the entry and must not be read after this.
		cSeqFa::release(X_entry);
	}
	_writeErrorTable(X_io, X_anno, Na_byChr, B_indel, B_annoGene);
	logPrint(1, S_FUNC, "Annotation took [%s]\n", X_timer.getReadable());
	if (X_anno.N_error) LOGWARN(S_FUNC, "[%d] erroneous variants found during annotation\n", (int)X_anno.N_error);
	return X_anno;
}

// --- Rows ----------------------------------------------------------------------------

VcfRowForm vcfRowForm(const VariantRecord& X_vrt, uint8_t N_annot, bool B_indel) {
	// Decides REF, ALT and the three call texts together, because the allele numbers in a call
	// depend on the order of REF and ALT. Genotype g counts copies of allele 2: 0 is two copies of
	// allele 1, and 2 is two of allele 2.
	VcfRowForm  X_form;
	std::string S_ref, S_alt;
	if (N_annot == 0 || (N_annot & 0x40)) {
		// No annotation (also a chromosome the reference lacks), or one allele is the base.
		bool B_flip = (N_annot & 0x80) != 0;
		// When allele 2 is the reference base the columns swap, and g = 0 must then read "1/1",
		// since allele 1 has become the ALT.
		S_ref       = _alleleText(X_vrt, B_flip ? 2 : 1, B_indel, "N");
		S_alt       = _alleleText(X_vrt, B_flip ? 1 : 2, B_indel, ".");
		static const char* const Sa_plain[3] = {"0/0", "0/1", "1/1"};
		static const char* const Sa_flip[3]  = {"1/1", "1/0", "0/0"};
		for (int g = 0; g < 3; g++) X_form.Sa_call[g] = B_flip ? Sa_flip[g] : Sa_plain[g];
	} else {
		// Neither allele is the base, or the position is outside the sequence.
		S_ref = std::string(1, (char)(N_annot | 0x40));
		// The base itself is REF and both alleles are ALTs, numbered 1 and 2: with base A and
		// alleles C and G the row has REF A, ALT "C,G", and g = 1 reads "1/2".
		S_alt = _alleleText(X_vrt, 1, B_indel, "N");
		if (_hasAllele2(X_vrt, B_indel)) S_alt += "," + _alleleText(X_vrt, 2, B_indel, ".");
		static const char* const Sa_both[3] = {"1/1", "1/2", "2/2"};
		for (int g = 0; g < 3; g++) X_form.Sa_call[g] = Sa_both[g];
	}
	// An unplaced variant is on "0", which the PLINK tools read without
	// being told of extra contigs.
	X_form.S_head = strFormat("%s\t%u\t%s\t%s\t%s\t.\tPASS\t.\tGT", plinkChrName(X_vrt.N_chr), X_vrt.N_pos,
	                          exportText(X_vrt.S_name), S_ref.c_str(), S_alt.c_str());
	// The head must end in the tab and "GT", because exportVCF cuts exactly those three characters
	// when there are no samples.
	return X_form;
}

// --- Header --------------------------------------------------------------------------

bool insertTessirSource(std::vector<std::string>& Sa_meta) {
	// Walks backwards to the last "source=" line. If that names TESSIR already, nothing is added;
	// otherwise a TESSIR line goes right after it. True means a line was inserted, which exportVCF
	// takes as the sign to leave out the standard lines. The caller's list itself is changed, so a
	// second call on it returns false.
	for (size_t i = Sa_meta.size(); i-- > 0;) {
		if (!_startsWith(Sa_meta[i], "source=")) continue;
		if (Sa_meta[i].compare(7, 6, "TESSIR") == 0) return false;
		Sa_meta.insert(Sa_meta.begin() + (long)i + 1, "source=TESSIR");
		return true;
	}
	return false;
}

// Builds the "##" lines in order: the file format, the kept input lines, the standard lines unless
// B_noStandard is set, then contig lines for chromosomes still undefined.
std::string vcfMetaText(const std::vector<std::string>* Sap_meta, bool B_noStandard,
                        const std::vector<std::string>& Sa_contig, const std::string& S_date,
                        const std::string& S_command) {
	static const std::vector<std::string> Sa_none;
	const std::vector<std::string>&       Sa_meta = Sap_meta ? *Sap_meta : Sa_none;
	std::string                           S_format = "fileformat=VCFv4.1";
	// The first "fileformat=" line wins and is moved to the top wherever it stood; the copy loop
	// below skips them all, so exactly one is written.
	for (const std::string& S_line : Sa_meta)
		if (_startsWith(S_line, "fileformat=")) {
			S_format = S_line;
			break;
		}
	std::string           S_text = "##" + S_format + "\n";
	std::set<std::string> Sa_key, Sa_named;
	const std::set<std::string> Sa_held(Sa_contig.begin(), Sa_contig.end());
	for (const std::string& S_line : Sa_meta) {
		if (_startsWith(S_line, "fileformat=")) continue;
		if (_startsWith(S_line, "contig=")) {
			// A contig that no row names would define a chromosome the file lacks.
			std::string S_id = _idOf(S_line);
			if (!Sa_held.count(S_id) || !Sa_named.insert(S_id).second) continue;
		}
		Sa_key.insert(_metaKey(S_line));
		S_text += "##" + S_line + "\n";
	}
	if (!B_noStandard) {
		// The command is wrapped in double quotes below, so double quotes inside it become single
		// ones to keep the value from ending early.
		std::string S_quoted = S_command;
		for (char& C : S_quoted)
			if (C == '"') C = '\'';
		const std::string Sa_standard[] = {
		    "fileDate=" + S_date, "source=TESSIR", "TESSIRversion=\"1.1.2.1\"", "TESSIRcommand=\"" + S_quoted + "\"",
		    "FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">"};
		// A standard line is added only when no input line defines the same key, so an input
		// "fileDate" or GT definition is kept rather than doubled.
		for (const std::string& S_line : Sa_standard)
			if (!Sa_key.count(_metaKey(S_line))) S_text += "##" + S_line + "\n";
	}
	// These are written even with B_noStandard, so that each chromosome in the slot has a contig
	// line.
	for (const std::string& S_chr : Sa_contig)
		if (!Sa_named.count(S_chr)) S_text += "##contig=<ID=" + S_chr + ">\n";
	return S_text;
}

// --- The writer ----------------------------------------------------------------------

void exportVCF(cIO* X_io, bool B_bcf, std::vector<std::string>* Sap_meta) {
	// Writes the dataset as VCF text plus a FAM file, split over the writer's slots: annotation
	// first, then the pedigree rows, a header per open slot, and the variants in dataset order.
	// Sap_meta may be null and can gain a source line.
	const DatasetWriterSettings& X_set = datasetWriterSettings();
	VcfAnnotation                X_anno;
	if (!X_set.S_reference.empty())
		X_anno = annotateByReference(X_io, X_set.S_reference.c_str(), X_set.B_indel, X_set.B_annoGene);
	if (B_bcf) LOGNOTE(S_FUNC, "BCF output is written as VCF text\n");

	// The values index the list of files given to X_w, so both must keep the same order.
	enum { VCF, FAM };
	cDatasetWriter X_w(X_io, S_FUNC, {{"vcf", false, true}, {"fam", false}}, {nullptr, true, true});
	cWriterSlots&  X_slots = X_w.X_slots;

	std::vector<uint32_t> Na_row;
	for (const SampleRecord* Xp_samp : X_io->Xa_sample) {
		Na_row.push_back(_row(X_io, Xp_samp));
		X_slots.putAll(FAM, pedigreeColumns(Xp_samp) + " " + X_w.X_pheno.text(0, Na_row.back()) + "\n");
	}

	std::string S_type = X_io->getType();
	// Meta lines are carried over only from a dataset read as VCF or BCF; for other types the list
	// is neither used nor changed.
	if (S_type != "io.vcf" && S_type != "io.bcf") Sap_meta = nullptr;
	// Has to run before vcfMetaText, which must see the inserted source line.
	bool                                  B_noStandard = Sap_meta && insertTessirSource(*Sap_meta);
	std::vector<std::vector<std::string>> Sa_contig    = _contigsOfSlots(X_io, X_slots);
	std::string                           S_date = _today(), S_columns = _columnLine(X_io);
	for (uint32_t s = 0; s < X_slots.slotCount(); s++)
		if (X_slots.isOpen(s))
			X_slots.file(VCF, s).put(
			    (vcfMetaText(Sap_meta, B_noStandard, Sa_contig[s], S_date, X_set.S_command) + S_columns).c_str());

	const int   N_vrt = (int)X_io->Xa_vrt.size();
	std::string S_line;
	for (int v = 0; v < N_vrt; v++) {
		const VariantRecord& X_vrt = X_io->Xa_vrt[v];
		// Without a reference Na_byte is empty, and 0 asks for the plain form with allele 1 as
		// REF.
		VcfRowForm X_form = vcfRowForm(X_vrt, X_anno.Na_byte.empty() ? 0 : X_anno.Na_byte[v], X_set.B_indel);
		S_line = X_form.S_head;
		// Matches _columnLine, which leaves out the FORMAT column under the same condition.
		if (Na_row.empty()) S_line.resize(S_line.size() - 3); // "\tGT"
		for (size_t j = 0; j < Na_row.size(); j++) {
			// The code -9 is a missing call and 0 to 2 pick a text from Sa_call; any other value
			// halts the export, as it would index outside the three texts.
			int N_g = X_w.X_geno.call(Na_row[j], (uint32_t)v);
			if (N_g == -9)
				S_line += "\t./.";
			else if (N_g >= 0 && N_g <= 2)
				S_line += std::string("\t") + X_form.Sa_call[N_g];
			else
				haltInvalidGenotype(S_FUNC, X_vrt, X_io->Xa_sample[j], N_g);
		}
		S_line += "\n";
		X_slots.fileOf(VCF, (uint32_t)v).put(S_line.c_str());
		if (v % 100 == 0) logPrint(0, S_FUNC, "[%d/%d] variants exported...\r", v, N_vrt);
	}
	logPrint(1, S_FUNC, "[%d/%d] variants exported\n", N_vrt, N_vrt);
}
