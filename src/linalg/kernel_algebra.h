// Plain matrices of the gene-level kernel tests: a dense row-major matrix of
// doubles, a symmetric n x n operator (identity, diagonal, dense or sparse
// rows) for the sample-by-sample matrices that every gene multiplies by, and
// the small dense steps (products, traces, eigenvalues, Cholesky inverse)
// that the tests take on variant-by-variant matrices.
//
// Sample-by-sample matrices (the relatedness, its inverse, the inverse
// phenotype covariance) are built once per run; a pedigree relatedness is
// block-diagonal by family, and so is its inverse, so an operator whose rows
// are mostly exact zeros keeps only the non-zero cells and a product with k
// genotype rows costs O(k * non-zeros) instead of O(k n^2).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dev/memmgr.h"
#include "linalg/family_blocks.h"

// Dense matrix, rows stored one after the other.
struct RealMatrix {
	uint32_t            N_row = 0;
	uint32_t            N_col = 0;
	std::vector<double> Ra_val;

	RealMatrix() {}
	// Halts with the byte count when the system refuses the cells.
	RealMatrix(uint32_t N_r, uint32_t N_c, double R_fill = 0.0) : N_row(N_r), N_col(N_c) {
		_checkedAssign("RealMatrix", Ra_val, (size_t)N_r * N_c, R_fill, "linalg/kernel_algebra", __LINE__);
	}
	double*       row(uint32_t i) { return Ra_val.data() + (size_t)i * N_col; }
	const double* row(uint32_t i) const { return Ra_val.data() + (size_t)i * N_col; }
	double&       at(uint32_t i, uint32_t j) { return Ra_val[(size_t)i * N_col + j]; }
	double        at(uint32_t i, uint32_t j) const { return Ra_val[(size_t)i * N_col + j]; }
};

// Symmetric n x n matrix kept for products.
struct SymmetricOperator {
	enum eKind : uint8_t { IDENTITY, DIAGONAL, DENSE, SPARSE };
	eKind               N_kind = IDENTITY;
	uint32_t            N_n    = 0;
	std::vector<double> Ra_diag;   // DIAGONAL
	RealMatrix          X_dense;   // DENSE: both halves
	// DENSE, when not empty: the n rows read in place where they are kept
	// (the run's relatedness), instead of a copy in X_dense.  Their owner
	// keeps them unchanged for as long as the operator is used.
	std::vector<const double*> Ra_rowView;
	std::vector<size_t> Na_start;  // SPARSE: row i holds cells Na_start[i] .. Na_start[i+1]-1
	std::vector<uint32_t> Na_col;  // SPARSE
	std::vector<double> Ra_cell;   // SPARSE

	// Row i of a DENSE operator, wherever it is kept.
	const double* denseRow(uint32_t i) const { return Ra_rowView.empty() ? X_dense.row(i) : Ra_rowView[i]; }
	double        denseAt(uint32_t i, uint32_t j) const { return denseRow(i)[j]; }
	// Cell (i, j) of any kind (a search of row i for SPARSE).
	double        cellAt(uint32_t i, uint32_t j) const {
		switch (N_kind) {
		case IDENTITY: return i == j ? 1.0 : 0.0;
		case DIAGONAL: return i == j ? Ra_diag[i] : 0.0;
		case DENSE: return denseAt(i, j);
		case SPARSE:
			for (size_t c = Na_start[i]; c < Na_start[i + 1]; c++)
				if (Na_col[c] == j) return Ra_cell[c];
			return 0.0;
		}
		return 0.0;
	}
};

SymmetricOperator symmetricIdentity(uint32_t N_n);
SymmetricOperator symmetricDiagonal(const std::vector<double>& Ra_diag);
// From a full symmetric matrix (both halves read as given): sparse rows when
// at most a quarter of the cells are non-zero, else dense.
SymmetricOperator symmetricFromDense(const RealMatrix& X_full);
// Rows given as pointers to n doubles each (the relatedness rows of the dataset).
SymmetricOperator symmetricFromRows(const double* const* Ra_rows, uint32_t N_n);
// The same operator as symmetricFromRows, but a dense one reads the rows in
// place rather than copying them (n^2 doubles less): the rows must stay
// unchanged while it is used.
SymmetricOperator symmetricViewOfRows(const double* const* Ra_rows, uint32_t N_n);
// A DENSE operator that reads rows in place as one that holds its own copy.
SymmetricOperator symmetricOwned(const SymmetricOperator& X_m);
// From family blocks, without a pass over all n^2 cells: the operator that
// symmetricFromCells gives for the same cells (the same kind, the same
// non-zero cells in the same order).
SymmetricOperator symmetricFromBlocks(const FamilyBlockMatrix& X_blocks);
// Sparse rows of an n x n symmetric matrix: X_row(i, X_put) calls X_put(j,
// value) for the non-zero cells of row i, columns ascending; N_nnz, their
// number over all rows, is what the cells reserve.
template <typename ROW>
SymmetricOperator symmetricSparseRows(uint32_t n, size_t N_nnz, ROW X_row) {
	SymmetricOperator X;
	X.N_n    = n;
	X.N_kind = SymmetricOperator::SPARSE;
	X.Na_start.reserve(n + 1);
	X.Na_col.reserve(N_nnz);
	X.Ra_cell.reserve(N_nnz);
	X.Na_start.push_back(0);
	auto X_put = [&X](uint32_t j, double R_v) {
		X.Na_col.push_back(j);
		X.Ra_cell.push_back(R_v);
	};
	for (uint32_t i = 0; i < n; i++) {
		X_row(i, X_put);
		X.Na_start.push_back(X.Na_col.size());
	}
	return X;
}
// The rule of every operator built from cells: dense when more than a
// quarter of the n x n cells are non-zero, else sparse rows.
inline bool denseByCount(size_t N_nnz, uint32_t n) { return N_nnz * 4 > (size_t)n * n; }
// The non-zero cells X_cell(i, j) of an n x n matrix.
template <typename CELL>
size_t nonZeroCells(uint32_t n, CELL X_cell) {
	size_t N_nnz = 0;
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < n; j++) N_nnz += X_cell(i, j) != 0.0;
	return N_nnz;
}
// From the cells X_cell(i, j) of an n x n symmetric matrix with N_nnz
// non-zero cells (nonZeroCells): the kind that denseByCount chooses.
template <typename CELL>
SymmetricOperator symmetricFromCells(uint32_t n, size_t N_nnz, CELL X_cell) {
	if (denseByCount(N_nnz, n)) {
		SymmetricOperator X;
		X.N_n     = n;
		X.N_kind  = SymmetricOperator::DENSE;
		X.X_dense = RealMatrix(n, n);
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j < n; j++) X.X_dense.at(i, j) = X_cell(i, j);
		return X;
	}
	return symmetricSparseRows(n, N_nnz, [&](uint32_t i, auto& X_put) {
		for (uint32_t j = 0; j < n; j++) {
			double R_v = X_cell(i, j);
			if (R_v != 0.0) X_put(j, R_v);
		}
	});
}
// The same, counting the non-zero cells first.
template <typename CELL>
SymmetricOperator symmetricFromCells(uint32_t n, CELL X_cell) {
	return symmetricFromCells(n, nonZeroCells(n, X_cell), X_cell);
}

// F M F for F = diag(f): every cell (i, j) times f_i f_j, in a new operator
// of the same kind (a dense one read in place becomes a copy).
SymmetricOperator symScaled(const SymmetricOperator& X_m, const std::vector<double>& Ra_f);

// The principal submatrix of the rows and columns Na_rows (ascending): the
// same kind, but a dense one read in place, or one that the submatrix
// leaves mostly zeros, becomes what symmetricFromCells gives for its cells.
SymmetricOperator symSubset(const SymmetricOperator& X_m, const std::vector<uint32_t>& Na_rows);

// y = M x (x and y of length n, distinct).
void   symApply(const SymmetricOperator& X_m, const double* Ra_x, double* Ra_y);
// X M for the k x n matrix X (rows of samples): a new k x n matrix.
RealMatrix symApplyRows(const SymmetricOperator& X_m, const RealMatrix& X_rows);
// M as a dense n x n matrix, column j being M e_j.
RealMatrix symDense(const SymmetricOperator& X_m);
// y += a (column j of M), for a sparse x = sum_j a_j e_j: M x is then summed
// column by column, each cell meeting the same terms in the same order as
// symApply when M is stored exactly symmetric.
void   symAddColumn(const SymmetricOperator& X_m, uint32_t N_j, double R_a, double* Ra_y);
// x' M y.
double symQuadForm(const SymmetricOperator& X_m, const double* Ra_x, const double* Ra_y);
// M 1.
std::vector<double> symRowSums(const SymmetricOperator& X_m);
// Diagonal of M.
std::vector<double> symDiagonal(const SymmetricOperator& X_m);

// --- mostly-zero rows -----------------------------------------------------------
// A k x n matrix of which most cells are 0 (a gene's copies of an allele
// over the samples), held by its non-zero cells column by column: column j
// holds the cells Na_start[j] .. Na_start[j + 1] - 1, rows ascending.  Its
// products run over those cells and add their terms in the order of the
// dense products, which add nothing else but exact zeros: they give the
// dense products' bits.
struct CellMatrix {
	uint32_t              N_row = 0, N_col = 0;
	std::vector<uint32_t> Na_start; // N_col + 1
	std::vector<uint32_t> Na_row;   // the row of each cell
	std::vector<double>   Ra_value; // its value
};
// The non-zero cells of dense rows, and the dense rows of the cells.
CellMatrix cellsOfRows(const RealMatrix& X_rows);
RealMatrix denseRows(const CellMatrix& X_cells);
// y = X x (x of N_col values, y of N_row): y_u sums x_uj x_j over j
// ascending, as dot(row u, x) does.
void cellRowProducts(const CellMatrix& X_cells, const double* Ra_x, double* Ra_y);
// X M X' (k x k, each cell as summed: not made exactly symmetric) for the
// symmetric n x n M, with the bits of matMulT(X, symApplyRows(M, X)).  Column
// by column of X: (M X')_j from the cells of the columns in row j of M, then
// its products with column j's cells.  For a block-diagonal M (families)
// that costs the products of the cells within each family instead of
// O(k n^2 + k^2 n), and for a dense M O(columns with cells x cells).  An
// empty matrix when M is not of order n.
RealMatrix cellQuadraticForm(const CellMatrix& X_cells, const SymmetricOperator& X_m);

// --- small dense steps ----------------------------------------------------------
// A B (A r x m, B m x c) by the blocked product: each cell sums its terms in
// index order, as a plain row-accumulation loop would.
RealMatrix matMul(const RealMatrix& A, const RealMatrix& B);
// tr(A^2), tr(A^3), tr(A^4) of the symmetric A into Ra_trace[0..2], from
// A^2 = A A' by the blocked dot-product kernel (half the cells, mirrored),
// which is not kept: half a product's work and no matrix of the caller's.
void symPowerTraces(const RealMatrix& A, double* Ra_trace);
// A B' (A r x m, B c x m): dot products of rows.
RealMatrix matMulT(const RealMatrix& A, const RealMatrix& B);
double     dot(const double* Ra_a, const double* Ra_b, uint32_t N_n);
double     trace(const RealMatrix& A);
// tr(A B) for square A, B of one order.
double     traceOfProduct(const RealMatrix& A, const RealMatrix& B);
// Sample covariance between the rows of X (divisor columns - 1): k x k.
RealMatrix rowCovariance(const RealMatrix& X);
// Eigenvalues of the symmetric A, largest first, values below
// rankTolerance(max|lambda|, n) set to 0.  Empty when the decomposition
// failed (a cell that is not finite, or no convergence).
std::vector<double> symEigenvalues(const RealMatrix& A);
// The lower Cholesky factor L of a symmetric positive-definite A, A = L L'
// (zeros above the diagonal); false at a pivot that is not positive or that
// counts as 0 against A's largest cell (negligiblePivot of linalg/decomp.h:
// A singular to its precision).
bool choleskyFactor(const RealMatrix& A, RealMatrix& L);
// Inverse of a symmetric positive-definite A by its Cholesky factor; false
// (and A untouched) when choleskyFactor fails.
bool choleskyInverse(const RealMatrix& A, RealMatrix& X_inv);
