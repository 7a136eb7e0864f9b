// What every source of the run's relatedness hands to later analyses: the
// empirical or file-loaded matrix (corr.h) or the pedigree kinship
// (pedigree_kinship.h).
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "analyses/analysis.h"
#include "linalg/cell_rounding.h"
#include "linalg/decomp.h"
#include "linalg/family_blocks.h"

class cExporter;

// A new writer of the relatedness file of extension S_ext (binary or text),
// announced as the other result files are, in an [OUTPUT] line naming S_what
// and the file.  The caller deletes it when the file is complete.
cExporter* openRelatednessFile(const char* S_ext, const char* S_what, bool B_binary = false);

// What the negative eigenvalues of a relatedness that is not positive
// semi-definite show of their cause.  Many of them are sampling noise (a
// relatedness estimated from too few variants for its samples).  A few come
// from cells that break a covariance at one place, which the eigenvector u of
// the smallest one shows: its share along the constant vector, (u'1)^2 /
// (n u'u) (a GRM centred on about its samples' allele frequencies has the
// constant vector nearly in its null space, and cells that rest on other
// variants pair by pair, as missing calls make them, push that eigenvalue
// below 0), or the number of samples it rests on, (u'u)^2 / sum u^4 (cells
// of a few samples that fit no covariance: a pedigree that does not fit).
// One spread over many samples is noise too.
struct IndefiniteShape {
	enum eCause { UNKNOWN, NOISE, ALONG_CONSTANT, FEW_SAMPLES };
	eCause                N_cause    = UNKNOWN; // UNKNOWN: no eigenvector was given
	uint32_t              N_negative = 0;
	uint32_t              N_order    = 0;   // the samples of the decomposed matrix
	double                R_constant = 0.0; // the eigenvector's share along the constant vector
	double                R_samples  = 0.0; // the number of samples it rests on
	std::vector<uint32_t> Na_top;           // the samples of its largest entries (up to 3)
	double                R_topShare = 0.0; // their share of u'u
	std::vector<uint32_t> Na_sample;        // the eigenvector: entry k for the dataset sample Na_sample[k]
	std::vector<double>   Ra_u;
};
// More negative eigenvalues than this are noise; along the constant vector
// from this share on; on a few samples up to this many.
const uint32_t N_INDEFINITE_FEW_VALUES = 5;
const double   R_INDEFINITE_CONSTANT   = 0.25;
const uint32_t N_INDEFINITE_FEW        = 10;
// The shape of N_negative negative eigenvalues of a matrix of order N_order,
// the eigenvector of the smallest Ra_u, whose entry k belongs to the dataset
// sample Na_sample[k] (entries not given are 0).
IndefiniteShape indefiniteShape(uint32_t N_negative, uint32_t N_order, const std::vector<uint32_t>& Na_sample,
                                const std::vector<double>& Ra_u);

class cRelatednessSource : public cAnalysis {
public:
	explicit cRelatednessSource(cIO* X_io) : cAnalysis(X_io) {}
	// The n rows of n doubles (both halves, on the scale of twice the kinship
	// coefficient), row i the i-th sample; null when the relatedness is the
	// identity (--indep), which callers then build themselves.
	virtual double** getCorr() = 0;
	// The same matrix kept as family blocks, when the source keeps it so
	// (the pedigree kinship): later steps read it instead of the rows, which
	// getCorr() then forms only for a caller that needs them.  Null for a
	// source of dense rows.
	virtual const FamilyBlockMatrix* familyBlocks() const { return nullptr; }
	// What the relatedness is, for messages: its file or how it was made.
	virtual std::string describe() const { return "Sample relatedness matrix"; }
	// The cause that the shape of the negative part shows, and what gives a
	// relatedness of this source that is positive semi-definite, as
	// sentences of the WARNING that this one is not.
	virtual std::string indefiniteRemedy(const IndefiniteShape&) const {
		return "To avoid it, give a positive semi-definite relatedness, or use --kinship in a study with a recorded "
		       "pedigree";
	}
	// An eigenvalue below this is negative beyond the rounding of a
	// decomposition: a small multiple of the largest diagonal element.  The
	// rounding of the cells is judged block by block (cellRounding), by the
	// steps that count the negative eigenvalues.
	double negligibleEigenvalue();
	// How far each cell may lie from the value it stands for, given how it
	// was stored, row and column i those of the rows of getCorr(): exact for
	// cells held in double precision as computed; a file of single-precision
	// values (a GRM) or of cells printed to few digits sets it.  An
	// eigenvalue of a family block within the bound of its own cells'
	// rounding of 0 is rounding, not a sign that the block is indefinite or
	// of full rank.
	const cCellRounding& cellRounding() const { return X_cellRounding; }
	// The WARNING that the relatedness is not positive semi-definite, written
	// once per source whichever step finds it first: N_negative eigenvalues
	// negative beyond the rounding of their blocks' cells, the smallest
	// R_smallest, with the cause that the eigenvector Ra_u of the smallest
	// eigenvalue shows (entry k for the dataset sample Na_sample[k]; N_order
	// the order of the decomposed matrix), when the step has it.  Nothing
	// when the smallest eigenvalue is negligible (negligibleEigenvalue).
	void reportIndefinite(const char* S_func, uint32_t N_negative, double R_smallest, uint32_t N_order = 0,
	                      const std::vector<uint32_t>& Na_sample = {}, const std::vector<double>& Ra_u = {});
	// The NOTE that the relatedness is inverted through its generalized
	// inverse, from what the inverse met: N_negative eigenvalues inverted
	// below 0, the smallest R_smallest (not positive definite), else N_zero
	// taken as 0 (singular); nothing when neither.  Every step that inverts
	// the relatedness (--freq blue, the gene-level tests) tells it in these
	// words, and a NOTE already written for this source is not written again.
	void reportGeneralizedInverse(const char* S_func, uint32_t N_negative, uint32_t N_zero, double R_smallest);

protected:
	void setCellRounding(cCellRounding X_rounding) { X_cellRounding = std::move(X_rounding); }
	// "[FID::IID], [FID::IID] and [FID::IID] hold [0.9] of its eigenvector"
	// for the samples of X.Na_top.
	std::string topSamples(const IndefiniteShape& X) const;

private:
	bool                     B_indefiniteReported = false;
	cCellRounding            X_cellRounding;
	std::vector<std::string> Sa_inverseNoted; // the NOTEs of reportGeneralizedInverse written
};

// Every relatedness is taken on the scale of twice the kinship coefficient:
// 1 + F on the diagonal (1 for a sample that is not inbred, 2 at most).  The
// null model is blind to the scale but the gene-level tests are not, so a
// relatedness given on another scale (kinship coefficients, with 0.5 on the
// diagonal) would give wrong p-values without a sign.  Halts, naming S_what
// and what the matrix likely is, when the mean of its diagonal lies outside
// [0.75, 2.3] (2, fully inbred samples, with room for sampling noise and
// rounding); it is checked before any X-chromosome adjustment.
void checkRelatednessScale(const std::string& S_what, double R_meanDiagonal);

// What a step found of the relatedness's eigen cache, told once in the same
// words by every step that reads it (the null model, the gene-level test's
// inverse): the line that it was loaded (a WARNING when --makeev then writes
// no pair of its own), or the WARNING that it is stale and not used.  A
// cache loaded for a relatedness without an X-chromosome form has its scale
// checked as a file's is.
void reportEigenCache(const char* S_func, const EigenCacheUse& X_use);
