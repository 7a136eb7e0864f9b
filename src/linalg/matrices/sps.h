// Sparse rows x cols matrix in compressed-row form: the non-zero cells row
// by row, with their column indices.
//
// Storage: the row array holds one aligned row of the nnz stored values (null
// when nnz is 0); row end i is the number of cells stored in rows 0 to i, so
// row i holds the positions from the previous row's end (0 for row 0) up to
// its own end; one column index per stored value.  The matrix owns all three
// arrays; copies are deep.
//
// The structure is checked once, when it is set: row ends non-decreasing and
// ending at nnz, every column index below cols and none twice in one row.
// The constructors from a dense, symmetric or diagonal matrix build a valid
// one; a matrix sized by (rows, cols, nnz) receives its structure through
// `setStructure`, and every member that walks the rows halts until it has one.
#pragma once
#include <cstdint>

#include "linalg/matrices/std.h"

class cSymMatrix;
class cDiagMatrix;

class cSpsMatrix : public cMatrix {
public:
	cSpsMatrix();
	// Every cell that is not 0 (NaN included); warns when over 10% filled.
	explicit cSpsMatrix(const cStdMatrix& M);
	// The stored lower triangle's non-zero cells: a lower-triangular matrix.
	explicit cSpsMatrix(const cSymMatrix& S);
	// The non-zero diagonal cells.
	explicit cSpsMatrix(const cDiagMatrix& D);
	// Arrays allocated, values zero, structure still to be set.
	cSpsMatrix(uint32_t N_r, uint32_t N_c, uint32_t N_nnz);
	// P's structure with a copy of the nnz values Ra_val.
	cSpsMatrix(const cSpsMatrix& P, const double* Ra_val);
	cSpsMatrix(const cSpsMatrix& P_src);
	~cSpsMatrix() override;

	cSpsMatrix& operator=(const cSpsMatrix& P_other);
	// Releases the arrays held before and allocates new ones (structure unset).
	void        init(uint32_t N_r, uint32_t N_c, uint32_t N_nnz);
	// Copies rows row ends and nnz column indices after checking them; halts
	// naming the row or the stored cell that breaks the structure (a column
	// given twice in a row included).
	void        setStructure(const uint32_t* Na_rowEnd, const uint32_t* Na_colIdx);
	bool        hasStructure() const { return B_structured; }
	// Share of filled cells, counted in doubles so that large orders cannot
	// wrap: nnz over rows * cols, and over the n (n + 1) / 2 cells of a
	// triangle.  The constructors warn above 0.1.
	static double fillRatio(uint32_t N_cells, uint32_t N_r, uint32_t N_c);
	static double triangleFillRatio(uint32_t N_cells, uint32_t N_n);

	// For the products of the other kinds; the index accessors halt while the
	// structure is unset.
	const uint32_t* rowEnds() const;
	const uint32_t* colIndices() const;
	uint32_t        count() const { return N_nnz; }
	double*         values() const { return Ra_data ? Ra_data[0] : nullptr; }

	using cMatrix::file;
	double      sum() override;
	bool        isSym() override { return false; }
	void        rem() override;
	[[noreturn]] cSpsMatrix* inv() override;
	// The total is the sum of the (scaled) row or column sums.
	cVector     sumR(double* Rp_total = nullptr, double R_f = R_NOFACTOR) override;
	cVector     sumC(double* Rp_total = nullptr, double R_f = R_NOFACTOR) override;
	void        file(const char* S_name, int N_prec) override;
	void        file(const char* S_name, const NameList* Sa_colNames, int N_prec) override;
	[[noreturn]] cSpsMatrix* operator-(double R_c) override;
	[[noreturn]] cSpsMatrix* operator+(double R_c) override;
	cSpsMatrix* operator*(double R_c) override;
	// P v, rows values.
	cVector     operator*(const cVector& X_v) override;
	[[noreturn]] cSpsMatrix& addDiag(double R_c) override;
	[[noreturn]] void setR(void* P_unused) override;
	// Square only, as the dense kind.
	double      tr() override;
	cVector     diag() override;
	cSpsMatrix* clone() override;
	[[noreturn]] cSpsMatrix* sqrt() override;
	// The mean of the stored values: sum / nnz.
	double      mean() override;
	[[noreturn]] cVector eigen(cStdMatrix& M_vecs) override;
	[[noreturn]] cVector eigen() override;
	// Square only: the rows and columns whose mask byte equals C_flag.
	cSpsMatrix* subset(const char* Ba_mask, char C_flag) override;

	cStdMatrix  toStd() const;
	// Every stored value times v at its column; v has cols elements.
	cSpsMatrix  scaleCols(const cVector& X_v) const;
	cSpsMatrix  copy() const { return cSpsMatrix(*this); }
	// P M, dense rows x M's columns.
	cStdMatrix  operator*(const cStdMatrix& M) const;

private:
	void _release();
	void _copyFrom(const cSpsMatrix& P, const double* Ra_val);
	// The compressed arrays of a scan, adopted as this matrix's storage.
	void _adopt(uint32_t N_r, uint32_t N_c, size_t N_cells, const double* Ra_val, const uint32_t* Na_colIdx,
	            const uint32_t* Na_rowEnd);
	// Halts when a row names one column twice.
	void _refuseRepeatedCells(const uint32_t* Na_rowEnd, const uint32_t* Na_colIdx) const;
	void _needStructure(const char* S_func) const;
	void _needSquare(const char* S_func) const;

	uint32_t* Na_rowEnd;
	uint32_t* Na_colIdx;
	uint32_t  N_nnz;
	bool      B_structured;
};
