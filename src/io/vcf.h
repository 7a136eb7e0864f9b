// The VCF dataset reader: meta lines, the column header with its samples and
// the data lines into a dataset of genotype codes, with the load-time
// variant and sample filters, the record filters on QUAL and INFO and the
// genotype filter on GQ and DP.  BCF files are recognised and refused.
//
// The file is read twice, one line at a time: the scan pass registers the
// samples and decides which data lines are loaded, so that the genotype
// matrix is allocated once at its final size; the load pass writes the
// codes straight into it.  Standard input cannot be read twice and is refused.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dataset/dataset.h"
#include "io/plink.h"

struct LogicOperation;
struct RangeValue;

// The ALT alleles of a data line.  Sa_kept points into the text given to
// loadVCFalleles; Na_slot holds, per ALT allele in file order, its place in
// Sa_kept or -1 when it was dropped as equal to REF.
struct VcfAlleles {
	std::vector<const char*> Sa_kept;
	std::vector<int8_t>      Na_slot;
	size_t                   size() const { return Sa_kept.size(); }
};

// Splits the ALT text S_alt in place at commas.  With a REF of several
// characters an ALT equal to it without regard to letter case is dropped;
// with a REF of one character an ALT of exactly that character.  An ALT of
// "." stands for no allele.  Dropped alleles are noted under --verbose.
VcfAlleles loadVCFalleles(char* S_alt, const char* S_ref);

// What the reader takes beyond the option table; no option sets these, so
// they stay off unless start-up or a caller turns them on.
struct VcfReaderSettings {
	// Only records whose FILTER is "PASS" (any letter case) are loaded; a
	// FILTER of "." (no filters applied) is not PASS and is dropped too.
	bool B_passOnly = false;
	// Diploid calls written phased ("0|1") are read as missing.
	bool B_hidePhased = false;
	// Diploid calls written unphased ("0/1") are read as missing.
	bool B_hideUnphased = false;
};
void                     setVcfReaderSettings(const VcfReaderSettings& X_settings);
const VcfReaderSettings& vcfReaderSettings();

class cVcfIO : public cIO {
public:
	// Loads the whole dataset before it returns; every failure halts.
	cVcfIO(const char* S_path, uint8_t B_flag = 0);
	~cVcfIO() override;
	const char* getType() const override { return B_bcf ? "io.bcf" : "io.vcf"; }

	// Line states.
	enum { STATE_META = 0, STATE_HEADER = 1, STATE_SCAN = 2, STATE_LOAD = 3 };

	// The two passes over the file.
	void init(const char* S_path);
	// One line by the line state (cut in place); 2 when it was the column
	// header, else 0.  N_line counts the file's lines (scan) or its data lines
	// (load), from 1.
	int procVcfLine(char* S_line, int64_t N_line);

	// Text of every "##" line after the two sharps, trailing blanks removed.
	std::vector<std::string> Sa_meta;
	int32_t                  N_state   = STATE_META;
	int32_t                  N_gtPos   = -1; // GT among the FORMAT keys of the current line
	int64_t                  N_dataPos = -1; // line number of the column header
	uint8_t                  B_bcf     = 0;
	uint8_t                  N_bcfVersion = 0; // major in the high four bits, minor in the low

private:
	struct Filters {
		const LogicOperation* X_info      = nullptr; // --filvariant, else --incvariant
		bool                  B_infoInc   = false;
		const char*           S_infoOpt   = nullptr;
		const LogicOperation* X_geno      = nullptr; // --filgeno, else --incgeno
		bool                  B_genoInc   = false;
		const RangeValue*     Xp_filQual  = nullptr;
		const RangeValue*     Xp_incQual  = nullptr;
	};

	void _procVcfLine_header(char* S_line);
	void _procVcfLine_meta(char* S_line, int64_t N_line);
	void _scanLine(char* S_line, int64_t N_line);
	void _loadLine(char* S_line, int64_t N_line);
	void _setFilters();
	void _logIgnoredOptions();
	void _readBcfSignature(const char* S_path);
	void _scanPass();
	void _loadPass();
	void _assignRows();
	void _finishCounts();

	std::string                S_path;
	Filters                    X_filter;
	bool                       B_fam = false;
	std::vector<SampleRecord*> Xa_col;      // record of each sample column, null when passed over
	std::vector<int32_t>       Na_colRow;   // row of each sample column, -1 when passed over
	std::vector<uint8_t>       Na_verdict;  // per data line: 1 when the scan pass filtered it
	std::vector<uint32_t>      Na_sampMiss; // missing calls per row
	uint32_t                   N_V         = 0; // data lines kept by the scan pass
	uint32_t                   N_dataLines = 0;
	uint64_t                   N_haploidXNotMale = 0;
	uint64_t                   N_polyploid       = 0; // calls of more than two alleles, read as missing
	UnknownContigTally         X_contig;
	int32_t                    N_chrY = -1, N_chrMT = -1;
};
