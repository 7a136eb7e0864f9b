// Sparse matrix: construction and structure checks, the slot operations of
// the matrix interface and the conversions and products with dense matrices.
#include "linalg/matrices/sps.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "frame/common.h"
#include "dev/memmgr.h"
#include "linalg/matrices/diag.h"
#include "linalg/matrices/sym.h"
#include "linalg/matrix_kernels.h"
#include "linalg/vector_kernels.h"

namespace {

const char* const S_UNIT = "utils/matrices/sparse";

// Share of filled cells above which a sparse form is worth a warning.
const double R_FILL_WARN = 0.1;

// Aligned block for the final arrays of a scan; a failure halts with the
// system's message.
void* _finalBlock(size_t N_count, size_t N_size, int N_line) {
	size_t N_bytes = _checkedBytes("cSpsMatrix", N_count, N_size);
	void*  P_ret   = nullptr;
	// posix_memalign reports failure through its return value and not through errno, so the
	// message is built from N_err. A null block without an error code is reported as out of
	// memory.
	int    N_err   = posix_memalign(&P_ret, SSE_ALIGN, sseBlockSize(N_bytes));
	if (N_err || !P_ret)
		halt("cSpsMatrix", FAIL_MEMALLOC_W_SYSMSG, (long long)N_bytes, S_UNIT, N_line, strerror(N_err ? N_err : ENOMEM));
	return P_ret;
}

// One-slot row array over an aligned value row.
double** _valueRow(const char* S_func, double* Ra_val, int N_line) {
	// The nothrow form returns null on failure, which lets the code halt with its own message
	// instead of throwing.
	double** Ra_rows = new (std::nothrow) double*[1];
	if (!Ra_rows) halt(S_func, FAIL_MEMALLOC_W_SYSMSG, (long long)sizeof(double*), S_UNIT, N_line, strerror(ENOMEM));
	Ra_rows[0] = Ra_val;
	return Ra_rows;
}

// Compressed rows gathered during a scan; counts in 64 bits, so that only
// the final count has to fit the 32-bit nnz.
struct cScan {
	// Values and column indices run in parallel, one entry per stored cell. Na_rowEnd holds the
	// running cell count after each row, so an empty row repeats the previous end. Rows (0, 5),
	// (0, 0) and (7, 8) give values 5, 7, 8, columns 1, 0, 1 and row ends 1, 1, 3.
	std::vector<double>   Ra_val;
	std::vector<uint32_t> Na_col;
	std::vector<uint32_t> Na_rowEnd;
	void add(double x, uint32_t j) {
		// The test comes before the insertion, so the count never passes 0xFFFFFFFF and the 32-bit
		// cast in endRow loses nothing.
		if (Ra_val.size() >= 0xFFFFFFFFu)
			haltMsg("cSpsMatrix", "A sparse matrix cannot hold more than [%u] stored cells", 0xFFFFFFFFu);
		Ra_val.push_back(x);
		Na_col.push_back(j);
	}
	void endRow() { Na_rowEnd.push_back((uint32_t)Ra_val.size()); }
};

// Calls H(i, e) for every stored cell e of every row i, in order.
template <class F>
void _walk(uint32_t N_row, const uint32_t* Na_rowEnd, F H) {
	// Row i covers the cells from the previous row's end up to, but not including, its own end. No
	// row starts are stored, so rows have to be visited in order from 0.
	uint32_t N_from = 0;
	for (uint32_t i = 0; i < N_row; i++) {
		for (uint32_t e = N_from; e < Na_rowEnd[i]; e++) H(i, e);
		N_from = Na_rowEnd[i];
	}
}

} // namespace

// ---------------------------------------------------------------------------
// Construction and structure
// ---------------------------------------------------------------------------

cSpsMatrix::cSpsMatrix() : Na_rowEnd(nullptr), Na_colIdx(nullptr), N_nnz(0), B_structured(true) {
	N_kind = MATRIX_SPS;
}

// Delegating to the default constructor first sets the pointers to null, which _adopt needs
// because it releases the old contents before it stores the new ones.
cSpsMatrix::cSpsMatrix(const cStdMatrix& M) : cSpsMatrix() {
	cScan    X;
	double** Ra = M.getRowArray();
	for (uint32_t i = 0; i < M.row(); i++) {
		for (uint32_t j = 0; j < M.col(); j++)
			if (Ra[i][j] != 0.0) X.add(Ra[i][j], j); // NaN != 0 holds: a NaN is stored
		// Has to run for every row, even one without stored cells, or the later row ends would
		// shift to the wrong rows.
		X.endRow();
	}
	_adopt(M.row(), M.col(), X.Ra_val.size(), X.Ra_val.data(), X.Na_col.data(), X.Na_rowEnd.data());
	// An empty matrix yields 0 / 0, a NaN, which fails the comparison and gives no warning.
	if (fillRatio(N_nnz, N_row, N_col) > R_FILL_WARN)
		LOGWARN("cSpsMatrix", "A sparse matrix over 10%% filled was made\n");
}

// Only the lower triangle is scanned, so each off-diagonal pair is stored once, below the
// diagonal. The walks in the methods below visit just these cells and do not mirror them.
cSpsMatrix::cSpsMatrix(const cSymMatrix& S) : cSpsMatrix() {
	cScan    X;
	double** Ra = S.getRowArray();
	uint32_t n  = S.row();
	for (uint32_t i = 0; i < n; i++) {
		for (uint32_t j = 0; j <= i; j++)
			if (Ra[i][j] != 0.0) X.add(Ra[i][j], j);
		X.endRow();
	}
	_adopt(n, n, X.Ra_val.size(), X.Ra_val.data(), X.Na_col.data(), X.Na_rowEnd.data());
	if (triangleFillRatio(N_nnz, n) > R_FILL_WARN)
		LOGWARN("cSpsMatrix", "A symmetric sparse matrix over 10%% filled was made\n");
}

// Each row holds at most one cell, and a zero on the diagonal leaves its row empty.
cSpsMatrix::cSpsMatrix(const cDiagMatrix& D) : cSpsMatrix() {
	cScan         X;
	const double* d = D.get();
	for (uint32_t i = 0; i < D.row(); i++) {
		if (d[i] != 0.0) X.add(d[i], i);
		X.endRow();
	}
	_adopt(D.row(), D.row(), X.Ra_val.size(), X.Ra_val.data(), X.Na_col.data(), X.Na_rowEnd.data());
}

// Allocates room for N_cells cells but does not place them. setStructure has to follow before a
// method that needs the structure may run.
cSpsMatrix::cSpsMatrix(uint32_t N_r, uint32_t N_c, uint32_t N_cells) : cSpsMatrix() { init(N_r, N_c, N_cells); }

// Takes the cell layout from P and the numbers from Ra_val, which must hold one value per stored
// cell of P, in the same order.
cSpsMatrix::cSpsMatrix(const cSpsMatrix& P, const double* Ra_val) : cSpsMatrix() { _copyFrom(P, Ra_val); }

cSpsMatrix::cSpsMatrix(const cSpsMatrix& P_src) : cSpsMatrix() { _copyFrom(P_src, P_src.values()); }

cSpsMatrix::~cSpsMatrix() { _release(); }

cSpsMatrix& cSpsMatrix::operator=(const cSpsMatrix& P_other) {
	// _copyFrom releases this matrix's arrays before it reads the source, so a self-assignment
	// must not get that far.
	if (&P_other != this) _copyFrom(P_other, P_other.values());
	return *this;
}

// rows * cols in 32 bits wraps from order 65,536 on.
double cSpsMatrix::fillRatio(uint32_t N_cells, uint32_t N_r, uint32_t N_c) {
	return (double)N_cells / ((double)N_r * (double)N_c);
}

// A triangle with its diagonal has n (n + 1) / 2 cells. For order 4 that is 10, so 3 stored cells
// give 0.3.
double cSpsMatrix::triangleFillRatio(uint32_t N_cells, uint32_t n) {
	return (double)N_cells / ((double)n * ((double)n + 1.0) / 2.0);
}

// Leaves an empty 0 x 0 matrix with null arrays. That state counts as structured, since there is
// no cell whose place could be unknown.
void cSpsMatrix::_release() {
	deallocMatrix(Ra_data, 1, true);
	free(Na_rowEnd);
	free(Na_colIdx);
	Ra_data   = nullptr;
	Na_rowEnd = Na_colIdx = nullptr;
	N_row = N_col = N_nnz = 0;
	B_structured          = true;
}

// Drops the old contents and allocates zero-filled arrays for the new shape. The byte counts are
// formed in size_t, because four or eight times a 32-bit count can exceed 32 bits. With no cells
// there is no value row.
void cSpsMatrix::init(uint32_t N_r, uint32_t N_c, uint32_t N_cells) {
	_release();
	size_t N_endBytes = sizeof(uint32_t) * (size_t)N_r, N_colBytes = sizeof(uint32_t) * (size_t)N_cells;
	Na_rowEnd         = (uint32_t*)_sseAlloc("init", N_endBytes, S_UNIT, __LINE__);
	Na_colIdx         = (uint32_t*)_sseAlloc("init", N_colBytes, S_UNIT, __LINE__);
	memset(Na_rowEnd, 0, N_endBytes);
	memset(Na_colIdx, 0, N_colBytes);
	double** Ra_rows = nullptr;
	if (N_cells) {
		double* Ra_val = (double*)_sseAlloc("init", sizeof(double) * (size_t)N_cells, S_UNIT, __LINE__);
		memset(Ra_val, 0, sizeof(double) * (size_t)N_cells);
		Ra_rows = _valueRow("init", Ra_val, __LINE__);
	}
	__init(Ra_rows, N_r, N_c, true);
	N_nnz        = N_cells;
	// The zeroed row ends do not describe where the cells belong, so reads of the structure halt
	// until setStructure has filled it. This holds for a matrix with no cells too.
	B_structured = false;
}

// Checks the whole layout before copying any of it. With 3 stored cells in 3 rows, the ends 1, 1,
// 3 pass, 2, 1, 3 fail because an end falls, and 1, 2, 2 fail because the last end is not 3.
void cSpsMatrix::setStructure(const uint32_t* Na_end, const uint32_t* Na_col) {
	// Every walk trusts these arrays: a row end past nnz or a column index past
	// cols would make it read or write past the value and index arrays.
	uint32_t N_prev = 0;
	for (uint32_t i = 0; i < N_row; i++) {
		if (Na_end[i] < N_prev)
			haltMsg("setStructure", "SYSERR : Row end [%u] of row [%u] of a sparse matrix is below the previous row end [%u]",
			        Na_end[i], i, N_prev);
		if (Na_end[i] > N_nnz)
			haltMsg("setStructure", "SYSERR : Row end [%u] of row [%u] of a sparse matrix exceeds its [%u] stored cells",
			        Na_end[i], i, N_nnz);
		N_prev = Na_end[i];
	}
	// Without rows N_prev is still 0, so such a matrix passes only if it has no stored cells.
	if (N_prev != N_nnz)
		haltMsg("setStructure", "SYSERR : The last row end [%u] of a sparse matrix differs from its [%u] stored cells",
		        N_prev, N_nnz);
	// This walk uses the row ends as positions in Na_col, so it may run only after they have been
	// checked against nnz.
	_walk(N_row, Na_end, [&](uint32_t i, uint32_t e) {
		if (Na_col[e] >= N_col)
			haltMsg("setStructure",
			        "SYSERR : Column index [%u] of stored cell [%u] in row [%u] of a sparse matrix exceeds its [%u] columns",
			        Na_col[e], e, i, N_col);
	});
	// Needs row ends that are already known to rise within nnz, because it turns them into copy
	// ranges.
	_refuseRepeatedCells(Na_end, Na_col);
	// The size tests keep memcpy from being called with a null pointer, which is undefined even
	// for zero bytes.
	if (N_row) memcpy(Na_rowEnd, Na_end, sizeof(uint32_t) * (size_t)N_row);
	if (N_nnz) memcpy(Na_colIdx, Na_col, sizeof(uint32_t) * (size_t)N_nnz);
	B_structured = true;
}

// A cell stored twice would be one cell for the dense copy (the later value
// wins) and two for the products (the values add): the two would disagree.
// Each row's columns are sorted in a copy, so that the check needs no array
// over all columns.
void cSpsMatrix::_refuseRepeatedCells(const uint32_t* Na_end, const uint32_t* Na_col) const {
	std::vector<uint32_t> Na_row;
	// The step takes the end of the row just finished as the next start and then advances i, all
	// in one expression.
	for (uint32_t i = 0, N_begin = 0; i < N_row; N_begin = Na_end[i++]) {
		Na_row.assign(Na_col + N_begin, Na_col + Na_end[i]);
		std::sort(Na_row.begin(), Na_row.end());
		// Sorting brings equal indices next to each other, so one look at neighbours finds a
		// repeat. As only the copy is sorted, the columns of a row may be given in any order.
		auto X_twice = std::adjacent_find(Na_row.begin(), Na_row.end());
		if (X_twice != Na_row.end())
			haltMsg("setStructure", "SYSERR : Column index [%u] is stored twice in row [%u] of a sparse matrix", *X_twice, i);
	}
}

// Makes an independent copy of P's layout with the values from Ra_val. init frees the current
// arrays first, so neither P nor Ra_val may belong to this matrix.
void cSpsMatrix::_copyFrom(const cSpsMatrix& P, const double* Ra_val) {
	init(P.N_row, P.N_col, P.N_nnz);
	if (N_row) memcpy(Na_rowEnd, P.Na_rowEnd, sizeof(uint32_t) * (size_t)N_row);
	if (N_nnz) {
		memcpy(Na_colIdx, P.Na_colIdx, sizeof(uint32_t) * (size_t)N_nnz);
		memcpy(values(), Ra_val, sizeof(double) * (size_t)N_nnz);
	}
	// Must come after init, which clears the flag. A copy of a matrix whose structure is still
	// unset stays unset as well.
	B_structured = P.B_structured;
}

// Copies the gathered arrays into aligned blocks of their final size, so the caller's vectors may
// go out of scope afterwards. Nothing is checked here: the row ends must rise to N_cells, the
// column indices must lie below N_c, and N_cells must fit 32 bits.
void cSpsMatrix::_adopt(uint32_t N_r, uint32_t N_c, size_t N_cells, const double* Ra_val, const uint32_t* Na_col,
                        const uint32_t* Na_end) {
	_release();
	Na_rowEnd = (uint32_t*)_finalBlock(N_r, sizeof(uint32_t), __LINE__);
	Na_colIdx = (uint32_t*)_finalBlock(N_cells, sizeof(uint32_t), __LINE__);
	if (N_r) memcpy(Na_rowEnd, Na_end, sizeof(uint32_t) * (size_t)N_r);
	if (N_cells) memcpy(Na_colIdx, Na_col, sizeof(uint32_t) * N_cells);
	double** Ra_rows = nullptr;
	if (N_cells) {
		double* Ra_vals = (double*)_finalBlock(N_cells, sizeof(double), __LINE__);
		memcpy(Ra_vals, Ra_val, sizeof(double) * N_cells);
		Ra_rows = _valueRow("cSpsMatrix", Ra_vals, __LINE__);
	}
	__init(Ra_rows, N_r, N_c, true);
	N_nnz        = (uint32_t)N_cells;
	B_structured = true;
}

// Guards the methods that read row ends or column indices. Between init and setStructure those
// arrays hold only zeros, and a walk would find no cells and return a plausible but empty result.
void cSpsMatrix::_needStructure(const char* S_func) const {
	if (!B_structured) haltMsg(S_func, "SYSERR : The structure of a sparse matrix was read before it was set");
}

void cSpsMatrix::_needSquare(const char* S_func) const {
	if (N_row != N_col) haltMsg(S_func, "Cannot get trace of non-square matrix");
}

// The returned array still belongs to the matrix and is valid only until the next init, assignment
// or rem, or until the matrix is destroyed. Entry i is the position just past the last cell of row
// i.
const uint32_t* cSpsMatrix::rowEnds() const {
	_needStructure("rowEnds");
	return Na_rowEnd;
}

const uint32_t* cSpsMatrix::colIndices() const {
	_needStructure("colIndices");
	return Na_colIdx;
}

// ---------------------------------------------------------------------------
// Slot operations
// ---------------------------------------------------------------------------

double cSpsMatrix::sum() { return N_nnz ? sseSum(values(), N_nnz) : 0.0; }

void cSpsMatrix::rem() { _release(); }

cSpsMatrix* cSpsMatrix::inv() { haltMsg("inv", "This operation is not supported!"); }

// The sums are scaled first and the total taken over the scaled sums.
static void _scaleAndTotal(cVector& X_sums, double* Rp_total, double R_f) {
	// Since scaling comes first, sums 2 and 4 with factor 0.5 give a total of 3. The diagonal and
	// identity kinds return the unscaled total instead, so callers must not mix the two
	// conventions. A NaN factor means no scaling.
	if (!std::isnan(R_f)) sseMulC(X_sums.size(), X_sums.get(), R_f);
	if (!Rp_total) return;
	double R_tot = 0.0;
	for (uint32_t i = 0; i < X_sums.size(); i++) R_tot += X_sums.get()[i];
	*Rp_total = R_tot;
}

// The walk only adds to s, so rows without stored cells keep the zero that the result vector has
// to start with.
cVector cSpsMatrix::sumR(double* Rp_total, double R_f) {
	_needStructure("sumR");
	cVector X_ret(N_row);
	double *s = X_ret.get(), *v = values();
	_walk(N_row, Na_rowEnd, [&](uint32_t i, uint32_t e) { s[i] += v[e]; });
	_scaleAndTotal(X_ret, Rp_total, R_f);
	return X_ret;
}

cVector cSpsMatrix::sumC(double* Rp_total, double R_f) {
	_needStructure("sumC");
	cVector X_ret(N_col);
	double *s = X_ret.get(), *v = values();
	// One pass in row order is enough: each value is added to the slot named by its column index,
	// so no access by column is needed.
	_walk(N_row, Na_rowEnd, [&](uint32_t, uint32_t e) { s[Na_colIdx[e]] += v[e]; });
	_scaleAndTotal(X_ret, Rp_total, R_f);
	return X_ret;
}

void cSpsMatrix::file(const char* S_name, int N_prec) { file(S_name, nullptr, N_prec); }

void cSpsMatrix::file(const char* S_name, const NameList* Sa_colNames, int N_prec) {
	_needStructure("file");
	exportSpsMat(S_name, values(), N_row, N_col, Na_rowEnd, Na_colIdx, Sa_colNames, N_prec);
}

cSpsMatrix* cSpsMatrix::operator-(double) { haltMsg("operator-", "This operation is not supported!"); }

cSpsMatrix* cSpsMatrix::operator+(double) { haltMsg("operator+", "This operation is not supported!"); }

// Scales the stored values in a new matrix and leaves the layout alone. A factor of 0 therefore
// keeps all cells stored, now with the value 0, and nnz does not change.
cSpsMatrix* cSpsMatrix::operator*(double R_c) {
	cSpsMatrix* P_ret = new cSpsMatrix(*this);
	if (N_nnz) sseMulC(N_nnz, P_ret->values(), R_c);
	return P_ret;
}

// Each row sums its stored values times the matching elements of v. A row holding 2 in column 0
// and 3 in column 2 gives 2 v[0] + 3 v[2], and a row without cells gives 0.
cVector cSpsMatrix::operator*(const cVector& X_v) {
	if (X_v.size() != N_col) raise(0);
	_needStructure("operator*");
	const double* x = X_v.elems("operator*");
	cVector       X_ret(N_row);
	double *      s = X_ret.get(), *v = values();
	_walk(N_row, Na_rowEnd, [&](uint32_t i, uint32_t e) { s[i] += v[e] * x[Na_colIdx[e]]; });
	return X_ret;
}

cSpsMatrix& cSpsMatrix::addDiag(double) { haltMsg("addDiag", "This function is still not supported!"); }

void cSpsMatrix::setR(void*) { haltMsg("setR", "This operation is not supported!"); }

double cSpsMatrix::tr() {
	_needSquare("tr");
	_needStructure("tr");
	double R_tr = 0.0, *v = values();
	// Column indices need not be sorted within a row, so every stored cell is tested rather than
	// stopping at the diagonal position.
	_walk(N_row, Na_rowEnd, [&](uint32_t i, uint32_t e) {
		if (Na_colIdx[e] == i) R_tr += v[e];
	});
	return R_tr;
}

cVector cSpsMatrix::diag() {
	_needSquare("diag");
	_needStructure("diag");
	cVector X_ret(N_row);
	double *d = X_ret.get(), *v = values();
	// A diagonal cell that is not stored stays at 0 in the result.
	_walk(N_row, Na_rowEnd, [&](uint32_t i, uint32_t e) {
		if (Na_colIdx[e] == i) d[i] += v[e];
	});
	return X_ret;
}

cSpsMatrix* cSpsMatrix::clone() { return new cSpsMatrix(*this); }

cSpsMatrix* cSpsMatrix::sqrt() { haltMsg("sqrt", "This operation is not supported!"); }

// Divides by the number of stored cells, not by rows times columns: 2 and 4 stored in a 10 x 10
// matrix give 3. The diagonal and identity kinds count their zeros. Without stored cells the
// result is 0 / 0, a NaN.
double cSpsMatrix::mean() { return sum() / (double)N_nnz; }

cVector cSpsMatrix::eigen(cStdMatrix&) { haltMsg("eigen", "This operation is not supported!"); }

cVector cSpsMatrix::eigen() { haltMsg("eigen", "This operation is not supported!"); }

// Keeps the rows and columns whose mask entry equals C_flag and closes the gaps. The mask needs
// one entry per row, and the same mask serves the columns, hence the square shape.
cSpsMatrix* cSpsMatrix::subset(const char* Ba_mask, char C_flag) {
	if (N_row != N_col) haltMsg("subset", "subset() requires square matrix");
	_needStructure("subset");
	// New index of every kept row and column.
	const uint32_t        N_DROPPED = 0xFFFFFFFFu;
	// Keeping rows 0 and 2 of three gives 0, dropped, 1. The marker cannot clash with a real
	// index, because a new index is always below N_row and so at most 0xFFFFFFFE.
	std::vector<uint32_t> Na_new(N_row, N_DROPPED);
	uint32_t              N_keep = 0;
	for (uint32_t i = 0; i < N_row; i++)
		if (Ba_mask[i] == C_flag) Na_new[i] = N_keep++;
	cScan X;
	uint32_t N_from = 0;
	for (uint32_t i = 0; i < N_row; i++) {
		if (Na_new[i] != N_DROPPED) {
			for (uint32_t e = N_from; e < Na_rowEnd[i]; e++)
				if (Na_new[Na_colIdx[e]] != N_DROPPED) X.add(values()[e], Na_new[Na_colIdx[e]]);
			X.endRow();
		}
		// Has to advance past dropped rows too, or the next kept row would also take in their
		// cells.
		N_from = Na_rowEnd[i];
	}
	cSpsMatrix* P_ret = new cSpsMatrix();
	// One row end was recorded for each kept row, so the scan matches the order N_keep.
	P_ret->_adopt(N_keep, N_keep, X.Ra_val.size(), X.Ra_val.data(), X.Na_col.data(), X.Na_rowEnd.data());
	return P_ret;
}

// ---------------------------------------------------------------------------
// Conversions and products
// ---------------------------------------------------------------------------

cStdMatrix cSpsMatrix::toStd() const {
	_needStructure("toStd");
	double** Ra = _sseEmptyMatrix(N_row, N_col);
	double*  v  = values();
	// Each cell is written at most once, since setStructure refuses repeated cells, so plain
	// assignment is enough and the order within a row does not matter.
	_walk(N_row, Na_rowEnd, [&](uint32_t i, uint32_t e) { Ra[i][Na_colIdx[e]] = v[e]; });
	return cStdMatrix(N_row, N_col, Ra);
}

// Returns A diag(x): every stored value is multiplied by the vector element of its column. The
// copy has the same layout as this matrix, so walking this matrix's row ends addresses the copy's
// values correctly.
cSpsMatrix cSpsMatrix::scaleCols(const cVector& X_v) const {
	if (X_v.size() != N_col) raise(0);
	_needStructure("scaleCols");
	const double* x = X_v.elems("scaleCols");
	cSpsMatrix    P_ret(*this);
	double*       v = P_ret.values();
	_walk(N_row, Na_rowEnd, [&](uint32_t, uint32_t e) { v[e] *= x[Na_colIdx[e]]; });
	return P_ret;
}

cStdMatrix cSpsMatrix::operator*(const cStdMatrix& M) const {
	if (N_col != M.row()) raise(0);
	_needStructure("operator*");
	uint32_t N_c = M.col();
	double** Ra  = _sseEmptyMatrix(N_row, N_c);
	double** m   = M.getRowArray();
	double*  v   = values();
	// Builds each result row as a weighted sum of whole rows of M, so M is never read by column. A
	// row holding 2 in column 0 and 3 in column 2 becomes twice row 0 of M plus three times row 2.
	// The result must start at zero, because the kernel accumulates into it.
	_walk(N_row, Na_rowEnd, [&](uint32_t i, uint32_t e) { sseAxpy(m[Na_colIdx[e]], v[e], Ra[i], N_c); });
	return cStdMatrix(N_row, N_c, Ra);
}
