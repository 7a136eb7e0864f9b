// Plain matrices of the gene-level kernel tests.
#include "linalg/kernel_algebra.h"

#include <algorithm>
#include <cmath>

#include "dev/memmgr.h"
#include "linalg/decomp.h"
#include "linalg/matrix_kernels.h"

// Builds symmetric matrices in one of four forms (identity, diagonal, dense, sparse rows) and
// computes with them and with plain matrices. Builders that read cells count the non-zero ones to
// choose between dense and sparse, and the sym functions then switch on N_kind, so callers need
// not know the form. symApply is the central product: symDense, symQuadForm, symRowSums and
// symApplyRows are all built on it. CellMatrix holds mostly-zero rows column by column for
// cellQuadraticForm. The dense helpers at the end copy into aligned rows where a kernel needs
// them, and the Cholesky routines report failure by their return value.
SymmetricOperator symmetricIdentity(uint32_t N_n) {
	SymmetricOperator X;
	X.N_kind = SymmetricOperator::IDENTITY;
	X.N_n    = N_n;
	return X;
}

SymmetricOperator symmetricDiagonal(const std::vector<double>& Ra_diag) {
	SymmetricOperator X;
	X.N_kind  = SymmetricOperator::DIAGONAL;
	X.N_n     = (uint32_t)Ra_diag.size();
	X.Ra_diag = Ra_diag;
	return X;
}


SymmetricOperator symmetricFromDense(const RealMatrix& X_full) {
	return symmetricFromCells(X_full.N_row, [&](uint32_t i, uint32_t j) { return X_full.row(i)[j]; });
}

SymmetricOperator symmetricFromRows(const double* const* Ra_rows, uint32_t N_n) {
	return symmetricFromCells(N_n, [&](uint32_t i, uint32_t j) { return Ra_rows[i][j]; });
}

// In the dense case only the row pointers are kept, so the caller's rows must outlive the operator
// and its copies; symmetricOwned gives one with cells of its own.
SymmetricOperator symmetricViewOfRows(const double* const* Ra_rows, uint32_t N_n) {
	auto   X_cell = [&](uint32_t i, uint32_t j) { return Ra_rows[i][j]; };
	size_t N_nnz  = nonZeroCells(N_n, X_cell);
	if (!denseByCount(N_nnz, N_n)) return symmetricFromCells(N_n, N_nnz, X_cell);
	SymmetricOperator X;
	X.N_n    = N_n;
	X.N_kind = SymmetricOperator::DENSE;
	X.Ra_rowView.assign(Ra_rows, Ra_rows + N_n);
	return X;
}

// An empty Ra_rowView means that nothing is borrowed, and a plain copy is enough. Otherwise the
// cells are read through X_m, whose view is still in place after the copy's view is cleared.
SymmetricOperator symmetricOwned(const SymmetricOperator& X_m) {
	if (X_m.Ra_rowView.empty()) return X_m;
	SymmetricOperator X = X_m;
	X.Ra_rowView.clear();
	X.X_dense = RealMatrix(X.N_n, X.N_n);
	for (uint32_t i = 0; i < X.N_n; i++) std::copy(X_m.denseRow(i), X_m.denseRow(i) + X.N_n, X.X_dense.row(i));
	return X;
}

SymmetricOperator symmetricFromBlocks(const FamilyBlockMatrix& X_blocks) {
	const uint32_t n     = X_blocks.order();
	size_t         N_nnz = 0;
	for (const FamilyBlockMatrix::Block& X_b : X_blocks.blocks())
		for (double R_v : X_b.Ra_cell) N_nnz += R_v != 0.0;
	// Family members were counted with their blocks, so only samples of no family add a diagonal
	// cell here.
	for (uint32_t i = 0; i < n; i++) N_nnz += X_blocks.blockOf(i) < 0 && X_blocks.cell(i, i) != 0.0;
	// Dense only for a few samples: the cells are then read one by one.
	if (denseByCount(N_nnz, n))
		return symmetricFromCells(n, N_nnz, [&](uint32_t i, uint32_t j) { return X_blocks.cell(i, j); });
	// The tests against 0 below are the same as in the count above, so the cells put add up to
	// N_nnz; change both together.
	return symmetricSparseRows(n, N_nnz, [&](uint32_t i, auto& X_put) {
		int32_t b = X_blocks.blockOf(i);
		if (b < 0) {
			if (X_blocks.cell(i, i) != 0.0) X_put(i, X_blocks.cell(i, i));
			return;
		}
		// A family's members ascend, so the row's columns do.
		const FamilyBlockMatrix::Block& X_b = X_blocks.blocks()[b];
		uint32_t                        a   = X_blocks.positionOf(i);
		for (uint32_t c = 0; c < X_b.size(); c++)
			if (X_b.at(a, c) != 0.0) X_put(X_b.Na_member[c], X_b.at(a, c));
	});
}

// Computes D M D with D the diagonal matrix of Ra_f: cell (i, j) is multiplied by f_i f_j, which
// keeps the symmetry. For factors {2, 3} the identity becomes the diagonal {4, 9}, and an
// off-diagonal cell is multiplied by 6. Ra_f needs a factor for each of the N_n rows.
SymmetricOperator symScaled(const SymmetricOperator& X_m, const std::vector<double>& Ra_f) {
	const uint32_t n = X_m.N_n;
	switch (X_m.N_kind) {
	case SymmetricOperator::IDENTITY:
	case SymmetricOperator::DIAGONAL: {
		std::vector<double> Ra_d(n);
		for (uint32_t i = 0; i < n; i++)
			Ra_d[i] = (X_m.N_kind == SymmetricOperator::IDENTITY ? 1.0 : X_m.Ra_diag[i]) * (Ra_f[i] * Ra_f[i]);
		return symmetricDiagonal(Ra_d);
	}
	case SymmetricOperator::DENSE: {
		// The cells are scaled in place, so borrowed rows must first become the operator's own or
		// the caller's matrix would change.
		SymmetricOperator X = symmetricOwned(X_m);
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j < n; j++) X.X_dense.at(i, j) *= Ra_f[i] * Ra_f[j];
		return X;
	}
	case SymmetricOperator::SPARSE: {
		SymmetricOperator X = X_m;
		// The sparse pattern is kept, so a factor of 0 leaves stored cells with value 0; symSubset
		// leaves such cells out by testing the value as well as the column.
		for (uint32_t i = 0; i < n; i++)
			for (size_t c = X.Na_start[i]; c < X.Na_start[i + 1]; c++) X.Ra_cell[c] *= Ra_f[i] * Ra_f[X.Na_col[c]];
		return X;
	}
	}
	return X_m;
}

// Takes rows and columns Na_rows of M. The positions must be distinct: a repeated one would need
// off-diagonal cells that the identity and diagonal results can't hold, and in the sparse case it
// would overwrite its own entry in Na_at.
SymmetricOperator symSubset(const SymmetricOperator& X_m, const std::vector<uint32_t>& Na_rows) {
	const uint32_t m = (uint32_t)Na_rows.size();
	switch (X_m.N_kind) {
	case SymmetricOperator::IDENTITY: return symmetricIdentity(m);
	case SymmetricOperator::DIAGONAL: {
		std::vector<double> Ra_d(m);
		for (uint32_t i = 0; i < m; i++) Ra_d[i] = X_m.Ra_diag[Na_rows[i]];
		return symmetricDiagonal(Ra_d);
	}
	case SymmetricOperator::DENSE:
		return symmetricFromCells(m, [&](uint32_t i, uint32_t j) { return X_m.denseAt(Na_rows[i], Na_rows[j]); });
	case SymmetricOperator::SPARSE: {
		// Ascending rows keep each row's columns ascending.
		std::vector<int32_t> Na_at(X_m.N_n, -1);
		// Na_at maps an old column to its new one, -1 if dropped. With rows {1, 4}, a cell in old
		// column 4 lands in column 1, and one in old column 2 is left out.
		for (uint32_t i = 0; i < m; i++) Na_at[Na_rows[i]] = (int32_t)i;
		size_t N_nnz = 0;
		for (uint32_t i = 0; i < m; i++)
			for (size_t c = X_m.Na_start[Na_rows[i]]; c < X_m.Na_start[Na_rows[i] + 1]; c++)
				N_nnz += Na_at[X_m.Na_col[c]] >= 0 && X_m.Ra_cell[c] != 0.0;
		auto X_row = [&](uint32_t i, auto& X_put) {
			for (size_t c = X_m.Na_start[Na_rows[i]]; c < X_m.Na_start[Na_rows[i] + 1]; c++)
				if (Na_at[X_m.Na_col[c]] >= 0 && X_m.Ra_cell[c] != 0.0) X_put((uint32_t)Na_at[X_m.Na_col[c]], X_m.Ra_cell[c]);
		};
		// The share of non-zero cells can differ from that of the whole matrix, so the form is
		// chosen anew from the subset's own count.
		if (!denseByCount(N_nnz, m)) return symmetricSparseRows(m, N_nnz, X_row);
		RealMatrix X_full(m, m);
		for (uint32_t i = 0; i < m; i++) {
			auto X_put = [&](uint32_t j, double R_v) { X_full.at(i, j) = R_v; };
			X_row(i, X_put);
		}
		return symmetricFromDense(X_full);
	}
	}
	return X_m;
}

// Writes y = M x. Ra_y must not overlap Ra_x, because the dense and sparse forms read all of x
// again for later rows after the first results are written.
void symApply(const SymmetricOperator& X_m, const double* Ra_x, double* Ra_y) {
	uint32_t n = X_m.N_n;
	switch (X_m.N_kind) {
	case SymmetricOperator::IDENTITY:
		for (uint32_t i = 0; i < n; i++) Ra_y[i] = Ra_x[i];
		break;
	case SymmetricOperator::DIAGONAL:
		for (uint32_t i = 0; i < n; i++) Ra_y[i] = X_m.Ra_diag[i] * Ra_x[i];
		break;
	case SymmetricOperator::DENSE:
		for (uint32_t i = 0; i < n; i++) Ra_y[i] = dot(X_m.denseRow(i), Ra_x, n);
		break;
	case SymmetricOperator::SPARSE:
		for (uint32_t i = 0; i < n; i++) {
			double s = 0.0;
			for (size_t c = X_m.Na_start[i]; c < X_m.Na_start[i + 1]; c++) s += X_m.Ra_cell[c] * Ra_x[X_m.Na_col[c]];
			Ra_y[i] = s;
		}
		break;
	}
}

// Adds a times column j of M to Ra_y, which is not cleared first. The stored rows serve as columns
// by symmetry, so one row is read instead of a full product being formed.
void symAddColumn(const SymmetricOperator& X_m, uint32_t j, double a, double* Ra_y) {
	switch (X_m.N_kind) {
	case SymmetricOperator::IDENTITY: Ra_y[j] += a; break;
	case SymmetricOperator::DIAGONAL: Ra_y[j] += a * X_m.Ra_diag[j]; break;
	case SymmetricOperator::DENSE: {
		const double* Ra_col = X_m.denseRow(j); // the column, by symmetry
		for (uint32_t i = 0; i < X_m.N_n; i++) Ra_y[i] += a * Ra_col[i];
		break;
	}
	case SymmetricOperator::SPARSE:
		for (size_t c = X_m.Na_start[j]; c < X_m.Na_start[j + 1]; c++) Ra_y[X_m.Na_col[c]] += a * X_m.Ra_cell[c];
		break;
	}
}

// Each row x of X_rows is replaced by M x, which by symmetry is the row x' M, so the result is the
// product X_rows M. X_rows must have N_n columns.
RealMatrix symApplyRows(const SymmetricOperator& X_m, const RealMatrix& X_rows) {
	RealMatrix X_out(X_rows.N_row, X_m.N_n);
	for (uint32_t u = 0; u < X_rows.N_row; u++) symApply(X_m, X_rows.row(u), X_out.row(u));
	return X_out;
}

// Applies M to each unit vector in turn, which yields column j whatever the form. This costs n
// applications of M.
RealMatrix symDense(const SymmetricOperator& X_m) {
	const uint32_t      n = X_m.N_n;
	RealMatrix          X_full(n, n);
	std::vector<double> Ra_e(n, 0.0), Ra_col(n);
	for (uint32_t j = 0; j < n; j++) {
		Ra_e[j] = 1.0;
		symApply(X_m, Ra_e.data(), Ra_col.data());
		// Back to 0 so that the next unit vector again has a single 1.
		Ra_e[j] = 0.0;
		for (uint32_t i = 0; i < n; i++) X_full.at(i, j) = Ra_col[i];
	}
	return X_full;
}

// --- mostly-zero rows -----------------------------------------------------------

CellMatrix cellsOfRows(const RealMatrix& X_rows) {
	CellMatrix X;
	X.N_row = X_rows.N_row;
	X.N_col = X_rows.N_col;
	// Column j owns the cells from Na_start[j] up to Na_start[j + 1], hence the one extra entry.
	// Columns with 2, 0 and 1 cells give the starts 0, 2, 2, 3, and equal neighbours mark an empty
	// column.
	X.Na_start.assign((size_t)X.N_col + 1, 0);
	for (uint32_t j = 0; j < X.N_col; j++) {
		for (uint32_t u = 0; u < X.N_row; u++)
			if (X_rows.at(u, j) != 0.0) {
				X.Na_row.push_back(u);
				X.Ra_value.push_back(X_rows.at(u, j));
			}
		X.Na_start[j + 1] = (uint32_t)X.Na_row.size();
	}
	return X;
}

RealMatrix denseRows(const CellMatrix& X_cells) {
	RealMatrix X(X_cells.N_row, X_cells.N_col);
	for (uint32_t j = 0; j < X_cells.N_col; j++)
		for (uint32_t c = X_cells.Na_start[j]; c < X_cells.Na_start[j + 1]; c++)
			X.at(X_cells.Na_row[c], j) = X_cells.Ra_value[c];
	return X;
}

// Computes y = X x. The cells lie by column, so each column adds to several results and Ra_y has
// to be cleared before the first one.
void cellRowProducts(const CellMatrix& X, const double* Ra_x, double* Ra_y) {
	std::fill(Ra_y, Ra_y + X.N_row, 0.0);
	for (uint32_t j = 0; j < X.N_col; j++)
		for (uint32_t c = X.Na_start[j]; c < X.Na_start[j + 1]; c++) Ra_y[X.Na_row[c]] += X.Ra_value[c] * Ra_x[j];
}

namespace {

// Calls X_visit(l, M_jl) for the cells of row j of M in the order symApply
// sums them, skipping the columns l of X without a cell (their terms are
// exact zeros).  Na_occupied: those columns of X with cells, ascending.
template <typename VISIT>
void _rowCellsOver(const SymmetricOperator& X_m, uint32_t j, const CellMatrix& X,
                   const std::vector<uint32_t>& Na_occupied, VISIT X_visit) {
	switch (X_m.N_kind) {
	// Visited without a look at column j's cells: cellQuadraticForm passes only columns j that
	// have some.
	case SymmetricOperator::IDENTITY: X_visit(j, 1.0); break;
	case SymmetricOperator::DIAGONAL: X_visit(j, X_m.Ra_diag[j]); break;
	case SymmetricOperator::DENSE: {
		const double* Ra_row = X_m.denseRow(j);
		for (uint32_t l : Na_occupied) X_visit(l, Ra_row[l]);
		break;
	}
	case SymmetricOperator::SPARSE:
		for (size_t c = X_m.Na_start[j]; c < X_m.Na_start[j + 1]; c++) {
			uint32_t l = X_m.Na_col[c];
			// The row of M may reach columns where X is empty; they would add nothing.
			if (X.Na_start[l + 1] > X.Na_start[l]) X_visit(l, X_m.Ra_cell[c]);
		}
		break;
	}
}

} // namespace

// Computes X M X', of size k x k, one occupied column j at a time: row j of M times X' gives t,
// and each cell x of column j in row u adds x t to row u of the result. For the single row {2, 0,
// 3} and the identity, column 0 adds 2 * 2 and column 2 adds 3 * 3, giving 13. A size mismatch
// returns an empty matrix.
RealMatrix cellQuadraticForm(const CellMatrix& X, const SymmetricOperator& X_m) {
	if (X_m.N_n != X.N_col) return RealMatrix();
	const uint32_t k = X.N_row;
	RealMatrix     S(k, k);
	std::vector<uint32_t> Na_occupied;
	for (uint32_t j = 0; j < X.N_col; j++)
		if (X.Na_start[j + 1] > X.Na_start[j]) Na_occupied.push_back(j);
	// t = (M X')_j over the rows it reaches (Na_reached), the others 0.
	std::vector<double>   Ra_t(k, 0.0);
	std::vector<uint8_t>  Ba_reached(k, 0);
	std::vector<uint32_t> Na_reached;
	for (uint32_t j : Na_occupied) {
		_rowCellsOver(X_m, j, X, Na_occupied, [&](uint32_t l, double R_m) {
			for (uint32_t c = X.Na_start[l]; c < X.Na_start[l + 1]; c++) {
				uint32_t b = X.Na_row[c];
				// A flag, not a test of Ra_t[b] against 0, marks a row as listed: the sum can
				// cancel to 0 midway, and a second listing would add its term twice.
				if (!Ba_reached[b]) {
					Ba_reached[b] = 1;
					Na_reached.push_back(b);
				}
				Ra_t[b] += R_m * X.Ra_value[c];
			}
		});
		for (uint32_t c = X.Na_start[j]; c < X.Na_start[j + 1]; c++) {
			double* Ra_s = S.row(X.Na_row[c]);
			double  R_x  = X.Ra_value[c];
			for (uint32_t b : Na_reached) Ra_s[b] += R_x * Ra_t[b];
		}
		// Only the reached entries are reset, so the work per column follows the cells met rather
		// than k.
		for (uint32_t b : Na_reached) {
			Ra_t[b]       = 0.0;
			Ba_reached[b] = 0;
		}
		Na_reached.clear();
	}
	return S;
}

// Computes x' M y by forming M y first; both vectors need N_n entries.
double symQuadForm(const SymmetricOperator& X_m, const double* Ra_x, const double* Ra_y) {
	std::vector<double> Ra_my(X_m.N_n);
	symApply(X_m, Ra_y, Ra_my.data());
	return dot(Ra_x, Ra_my.data(), X_m.N_n);
}

// Row sums are M applied to a vector of ones, which works for each form.
std::vector<double> symRowSums(const SymmetricOperator& X_m) {
	std::vector<double> Ra_one(X_m.N_n, 1.0), Ra_sum(X_m.N_n);
	symApply(X_m, Ra_one.data(), Ra_sum.data());
	return Ra_sum;
}

std::vector<double> symDiagonal(const SymmetricOperator& X_m) {
	// Starting at 1 already gives the identity's diagonal; the other forms overwrite it.
	std::vector<double> Ra_d(X_m.N_n, 1.0);
	for (uint32_t i = 0; i < X_m.N_n; i++) {
		switch (X_m.N_kind) {
		case SymmetricOperator::IDENTITY: break;
		case SymmetricOperator::DIAGONAL: Ra_d[i] = X_m.Ra_diag[i]; break;
		case SymmetricOperator::DENSE: Ra_d[i] = X_m.denseAt(i, i); break;
		case SymmetricOperator::SPARSE:
			// A sparse row may hold no diagonal cell, and then its value is 0, not the starting 1.
			Ra_d[i] = 0.0;
			for (size_t c = X_m.Na_start[i]; c < X_m.Na_start[i + 1]; c++)
				if (X_m.Na_col[c] == i) Ra_d[i] = X_m.Ra_cell[c];
			break;
		}
	}
	return Ra_d;
}

double dot(const double* Ra_a, const double* Ra_b, uint32_t N_n) {
	double s = 0.0;
	for (uint32_t i = 0; i < N_n; i++) s += Ra_a[i] * Ra_b[i];
	return s;
}

namespace {
// The blocked kernels take rows of their own, each 16-byte aligned.
double** _alignedCopy(const RealMatrix& A) {
	// The caller owns these rows and releases them with deallocMatrix, passing the row count and
	// true.
	double** Ra_rows = _sseEmptyMatrix(A.N_row, A.N_col);
	for (uint32_t i = 0; i < A.N_row; i++) std::copy(A.row(i), A.row(i) + A.N_col, Ra_rows[i]);
	return Ra_rows;
}

// Takes over the aligned rows: copied into a new matrix, then released.
RealMatrix _fromAligned(double** Ra_rows, uint32_t N_row, uint32_t N_col) {
	RealMatrix C(N_row, N_col);
	for (uint32_t i = 0; i < N_row; i++) std::copy(Ra_rows[i], Ra_rows[i] + N_col, C.row(i));
	deallocMatrix(Ra_rows, N_row, true);
	return C;
}
} // namespace

// Computes A B; A.N_col must equal B.N_row.
RealMatrix matMul(const RealMatrix& A, const RealMatrix& B) {
	// An empty operand never reaches the kernel, but the result keeps its shape: 3 x 0 times 0 x 2
	// gives a 3 x 2 matrix.
	if (!A.N_row || !A.N_col || !B.N_col) return RealMatrix(A.N_row, B.N_col);
	double** Ra_a = _alignedCopy(A);
	double** Ra_b = _alignedCopy(B);
	double** Ra_c = sseMpM(Ra_a, A.N_row, A.N_col, Ra_b, B.N_row, B.N_col, nullptr);
	deallocMatrix(Ra_a, A.N_row, true);
	deallocMatrix(Ra_b, B.N_row, true);
	return _fromAligned(Ra_c, A.N_row, B.N_col);
}

// Puts the traces of A^2, A^3 and A^4 into the three cells of Ra_trace for a symmetric A. Symmetry
// makes P = A A' equal to A^2, so one matrix product serves all three, the last two as sums over
// cell pairs. For the diagonal matrix {1, 2} they are 5, 9 and 17. An empty A gives three zeros.
void symPowerTraces(const RealMatrix& A, double* Ra_trace) {
	uint32_t n  = A.N_row;
	Ra_trace[0] = Ra_trace[1] = Ra_trace[2] = 0.0;
	if (!n) return;
	double** Ra_a = _alignedCopy(A);
	double** P    = sseMMt(Ra_a, n, n);
	deallocMatrix(Ra_a, n, true);
	// tr(P), tr(P A) and tr(P P) in the order of trace and traceOfProduct.
	for (uint32_t i = 0; i < n; i++) Ra_trace[0] += P[i][i];
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < n; j++) Ra_trace[1] += P[i][j] * A.at(j, i);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < n; j++) Ra_trace[2] += P[i][j] * P[j][i];
	deallocMatrix(P, n, true);
}

// Computes A B' from dot products of rows, so B needs no transposing; both must have the same
// number of columns.
RealMatrix matMulT(const RealMatrix& A, const RealMatrix& B) {
	RealMatrix C(A.N_row, B.N_row);
	for (uint32_t i = 0; i < A.N_row; i++)
		for (uint32_t j = 0; j < B.N_row; j++) C.at(i, j) = dot(A.row(i), B.row(j), A.N_col);
	return C;
}

double trace(const RealMatrix& A) {
	double s = 0.0;
	for (uint32_t i = 0; i < A.N_row; i++) s += A.at(i, i);
	return s;
}

// Sums only the cells that reach the diagonal of A B, so the product itself is never formed. B
// must have the transposed shape of A.
double traceOfProduct(const RealMatrix& A, const RealMatrix& B) {
	double s = 0.0;
	for (uint32_t i = 0; i < A.N_row; i++)
		for (uint32_t j = 0; j < A.N_col; j++) s += A.at(i, j) * B.at(j, i);
	return s;
}

// Treats rows as variables and columns as observations. The row {1, 2, 3} is centred to {-1, 0, 1}
// and gets the variance 2 / 2 = 1. At least two columns are needed, since a single one leads to 0
// / 0.
RealMatrix rowCovariance(const RealMatrix& X) {
	RealMatrix X_c = X;
	uint32_t   n   = X.N_col;
	for (uint32_t u = 0; u < X.N_row; u++) {
		double* r = X_c.row(u);
		double  m = 0.0;
		for (uint32_t i = 0; i < n; i++) m += r[i];
		m /= n;
		for (uint32_t i = 0; i < n; i++) r[i] -= m;
	}
	RealMatrix C(X.N_row, X.N_row);
	for (uint32_t u = 0; u < X.N_row; u++)
		for (uint32_t v = 0; v <= u; v++) C.at(u, v) = C.at(v, u) = dot(X_c.row(u), X_c.row(v), n) / (n - 1.0);
	return C;
}

// An empty result means either a 0 x 0 matrix or a failed decomposition; a caller tells them apart
// by the size of A.
std::vector<double> symEigenvalues(const RealMatrix& A) {
	uint32_t n = A.N_row;
	if (n == 0) return {};
	// The decomposition takes aligned rows of its own.
	double** Ra_rows = _sseEmptyMatrix(n, n);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < n; j++) Ra_rows[i][j] = A.at(i, j);
	bool    B_failed = false;
	double* Ra_val   = EIGENDECOMPOSITION(Ra_rows, n, &B_failed, nullptr, false, false);
	deallocMatrix(Ra_rows, n, true);
	if (B_failed || !Ra_val) return {};
	std::vector<double> Ra_out(Ra_val, Ra_val + n);
	free(Ra_val);
	return Ra_out;
}

// Finds the lower triangular L with A = L L', column by column, reading only the lower half of A.
// For rows {4, 2} and {2, 3}, the first column is 2 and 1, and the second pivot is 3 - 1 = 2, so
// L(1, 1) is the root of 2. L must not be the same matrix as A, because it is replaced before the
// factoring reads A. On false, L is left partly filled.
bool choleskyFactor(const RealMatrix& A, RealMatrix& L) {
	uint32_t n         = A.N_row;
	double   R_maxCell = 0.0;
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j <= i; j++) R_maxCell = std::max(R_maxCell, std::fabs(A.at(i, j)));
	L = RealMatrix(n, n);
	for (uint32_t j = 0; j < n; j++) {
		double d = A.at(j, j);
		for (uint32_t m = 0; m < j; m++) d -= L.at(j, m) * L.at(j, m);
		// Written as !(d > 0.0) so that a NaN pivot is refused as well as a zero or negative one.
		// A matrix of four ones stops here at its second pivot, 1 - 1 = 0.
		if (!(d > 0.0) || negligiblePivot(d, R_maxCell, n)) return false;
		L.at(j, j) = std::sqrt(d);
		for (uint32_t i = j + 1; i < n; i++) {
			double s = A.at(i, j);
			// Takes off what the finished columns before j already explain; these must be
			// complete, which fixes the column order.
			for (uint32_t m = 0; m < j; m++) s -= L.at(i, m) * L.at(j, m);
			L.at(i, j) = s / L.at(j, j);
		}
	}
	return true;
}

// Inverts a symmetric positive definite A through its Cholesky factor. On failure X_inv keeps its
// old contents, because the factor goes into a local matrix first.
bool choleskyInverse(const RealMatrix& A, RealMatrix& X_inv) {
	uint32_t   n = A.N_row;
	RealMatrix L;
	if (!choleskyFactor(A, L)) return false;
	// L^-1 by forward substitution, then A^-1 = L^-T L^-1.
	RealMatrix Li(n, n);
	for (uint32_t j = 0; j < n; j++) {
		Li.at(j, j) = 1.0 / L.at(j, j);
		for (uint32_t i = j + 1; i < n; i++) {
			double s = 0.0;
			// The sum starts at m = j because Li is lower triangular too: its cells above row j in
			// this column are 0. Rows must go downwards, since each uses the ones above it.
			for (uint32_t m = j; m < i; m++) s -= L.at(i, m) * Li.at(m, j);
			Li.at(i, j) = s / L.at(i, i);
		}
	}
	X_inv = RealMatrix(n, n);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j <= i; j++) {
			double s = 0.0;
			// With j <= i, Li(m, i) is 0 for every m < i, so the sum can start at i. The result is
			// written to both halves, which makes the inverse exactly symmetric.
			for (uint32_t m = i; m < n; m++) s += Li.at(m, i) * Li.at(m, j);
			X_inv.at(i, j) = X_inv.at(j, i) = s;
		}
	return true;
}
