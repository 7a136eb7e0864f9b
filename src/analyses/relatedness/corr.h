// The sample relatedness of a run: estimated from the genotypes (the
// standardised-genotype product, a genomic relationship matrix) or read from
// a relatedness file (--cor), written in the file forms under --makecor.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analyses/relatedness/pair_counts.h"
#include "analyses/relatedness/printed_digits.h"
#include "analyses/relatedness/relatedness_source.h"
#include "analyses/relatedness/sample_values.h"

class cMatrix;
class cPPPAnalysisV2;

// A sample that a line of a relatedness file's ID file names.
struct IdLine {
	std::string S_fid, S_iid; // S_fid empty: the line gives the IID alone
	int64_t     N_line = 0;   // its line in the ID file, from 1
	std::string key() const { return S_fid.empty() ? S_iid : S_fid + "::" + S_iid; }
};

class cCorrAnalysis : public cRelatednessSource {
public:
	// Relatedness methods, the first whose option is on.
	enum eMethod { METHOD_IBS, METHOD_PEARSON, METHOD_KTAU, METHOD_MEDIAN, METHOD_PRODUCT };

	// Empirical relatedness of the dataset's samples (its founders under
	// --founderonly) over X_values, the dosages or the standardised genotypes
	// of X_ppp's selection; run() computes it.
	cCorrAnalysis(cIO* X_io, cPPPAnalysisV2* X_ppp, const SampleValues& X_values);
	// Relatedness read from S_path in any of the file forms and matched to the
	// dataset's samples; complete on return (no run).  Every failure halts.
	// Without a dataset the file is only opened and its form recognised.
	cCorrAnalysis(cIO* X_io, const char* S_path);
	~cCorrAnalysis() override;

	void     run() override;
	double** getCorr() override { return getMatrixData(); }
	std::string describe() const override;
	std::string indefiniteRemedy(const IndefiniteShape& X) const override;
	// The matrix rows, or null for the identity.
	double** getMatrixData() const;
	cMatrix* getMatrix() const { return X_matrix.get(); }
	bool     isIdentity() const;
	// Order of the matrix.
	uint32_t size() const { return N_order; }
	// True when the matrix rests on pair counts: an estimated matrix, not a
	// file-built one or the identity.
	bool hasPairCounts() const { return !X_counts.empty(); }
	// N_ij, the number of variants behind entry (i, j), or of pairs of
	// variants for Kendall's tau (which may pass 32 bits); only when
	// hasPairCounts().
	uint64_t pairCount(uint32_t i, uint32_t j) const;
	// The counts serve only the written relatedness files: once run() has
	// written them, the run lets them go (hasPairCounts() is false after).
	void releasePairCounts() { X_counts = cPairCounts(); }
	// The dataset sample of every matrix row.
	const std::vector<uint32_t>& rowSamples() const { return Na_rowSample; }

	static eMethod method();
	// Name of the written matrix and paired files for the method.
	static const char* exportName();

private:
	// --- empirical (corr.cpp) ----------------------------------------------------
	void _setRows();
	std::vector<uint8_t> _frequencyRows() const;
	std::string          _pairsBeyondDiagonalsCause(const IndefiniteShape& X) const;
	void _checkVariantCount(uint32_t N_used, uint32_t N_sexChr);
	uint32_t N_estimateVariants = 0; // the variants an estimate rests on
	void _makeIdentity();
	void _exportInclusion() const;
	void _product();
	void _products(const std::vector<const float*>& Ra_rows, uint32_t N_col);
	void _divide();
	void _replaceDiagonal(bool B_median);
	void _exportCounts() const;
	void _diagonalToOne();
	void _checkDefined(const char* S_option) const;

	// --- other methods (corr_methods.cpp) -------------------------------------------
	static void _checkMethodOptions(eMethod X_method);
	std::vector<const int8_t*> _genotypeRows() const;
	std::vector<const float*>  _valueRows() const;
	void _ibs();
	void _pearson();
	void _kendall();
	void _kendallValues(uint32_t N_col);
	void _kendallCodes();
	void _median();
	void _logPairsDone() const;

	// --- files (corr_files.cpp) ----------------------------------------------------
	static void _checkExportForms();
	void _export();
	void _exportPaired(const char* S_name);
	void _exportGrm();
	void _exportEmma();
	std::vector<std::string> _rowNames() const;

	void _loadText(const char* S_path);
	void _loadMatrixText(const char* S_path, class cStrFile& X_in, char* S_first);
	void _loadPaired(const char* S_path, class cStrFile& X_in);
	void _loadEmma(const char* S_path, class cStrFile& X_in);
	void _loadGrm(const char* S_path);
	void _afterLoad();
	// Where cell (i, j) of the matrix sits in the file, for messages.
	using CellPlace = std::function<std::string(uint32_t i, uint32_t j)>;
	// How far cells (i, j) and (j, i) may differ: the rounding of their printed digits.
	using CellTolerance = std::function<double(uint32_t i, uint32_t j)>;
	void        _checkLoaded(const char* S_path, const CellPlace& X_place, const CellTolerance* Xp_tol) const;
	// The rounding of the cells read, from the printed digits of each
	// (textRounding), told in the log.
	void        _setPrintedRounding(const char*                                               S_path,
	                                const std::function<PrintedDigits(uint32_t i, uint32_t j)>& F_digits);
	// The matrix row of each line of an ID file (-1 for a sample the dataset
	// lacks), matched by FID and IID, or by the IID alone where the FIDs
	// differ; halts, listing them, when dataset samples have no line.
	std::vector<int32_t> _rowsOfFileSamples(const std::string& S_ids, const std::vector<IdLine>& Xa_line) const;
	void _refuseHeaderlessPairs(const char* S_path, const char* S_first) const;
	// Halts naming the dataset samples (matrix rows) that a relatedness file
	// lacks; S_head is the first part of the message.  Xa_other: the file's
	// IDs that name no sample of the input, which may name the lacked ones
	// by other IDs (their IIDs carry them, or they carry the IIDs, by one
	// rule): those are not lacked, and the message says so.  The others,
	// unless they are every sample, are left out by a list (_lackedList).
	// The words that leave the samples the file lacks (matrix rows) out of
	// the run: a list written beside the output prefix that takes the place
	// of the run's own (--remsamp: the samples it removes and those; under
	// --selsamp: the run's samples but those), checked to read back as
	// written, each sample once; or why there is none.
	std::string _lackedList(const std::vector<uint32_t>& Na_absent) const;
	[[noreturn]] void _refuseLacked(const std::string& S_head, const char* S_path,
	                                const std::vector<uint32_t>& Na_lacked,
	                                const std::vector<IdLine>& Xa_other = {}) const;
	void        _placeByIds(const char* S_path, const std::string& S_ids,
	                        const std::vector<std::vector<double>>& Ra_line,
	                        const std::vector<std::vector<PrintedDigits>>& Ra_digits, bool B_triangle);
	std::string _samplePair(uint32_t i, uint32_t j) const;
	void _recogniseOnly(const char* S_path);

	std::unique_ptr<cMatrix>  X_matrix;
	// The variants both samples of a pair observe (the lower triangle), from
	// which pairCount gives N_ij.
	cPairCounts               X_counts;
	bool                      B_variantPairs = false; // N_ij counts pairs of variants (Kendall's tau)
	uint32_t                  N_order = 0;
	std::string               S_file; // the file a loaded matrix was read from
	cPPPAnalysisV2*           X_ppp   = nullptr;
	SampleValues              X_values;
	std::vector<uint32_t>     Na_rowSample;
};
