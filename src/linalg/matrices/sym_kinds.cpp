// Symmetric matrix with the diagonal and identity kinds as operands.
#include <cstring>

#include "dev/memmgr.h"
#include "linalg/matrices/diag.h"
#include "linalg/matrices/idt.h"
#include "linalg/matrix_kernels.h"

// Only the diagonal changes, and it lies in the stored lower triangle, so no other cell is
// touched. The order check must come before the in-place writes.
cSymMatrix& cSymMatrix::operator+=(const cIdtMatrix& I) {
	_checkOrder(I.row());
	for (uint32_t i = 0; i < N_row; i++) Ra_data[i][i] += 1.0;
	return *this;
}

cSymMatrix cSymMatrix::operator+(const cDiagMatrix& D) const {
	_checkOrder(D.row());
	// The sum goes into new storage, so this matrix keeps its cells.
	double** Ra = _sseSymMat(N_row, Ra_data);
	for (uint32_t i = 0; i < N_row; i++) Ra[i][i] += D.get()[i];
	return cSymMatrix(Ra, N_row);
}

cSymMatrix cSymMatrix::operator-(const cIdtMatrix& I) const {
	_checkOrder(I.row());
	double** Ra = _sseSymMat(N_row, Ra_data);
	for (uint32_t i = 0; i < N_row; i++) Ra[i][i] -= 1.0;
	return cSymMatrix(Ra, N_row);
}

cSymMatrix* cSymMatrix::krnkI(const cIdtMatrix& I) const {
	// The orders multiply: 3 and 4 give 12.
	return new cSymMatrix(krnkSI(Ra_data, N_row, I.row()), N_row * I.row());
}

cStdMatrix cSymMatrix::operator*(const cDiagMatrix& D) const {
	_checkOrder(D.row());
	double** Ra = _sseMatrix(N_row, N_row);
	// Cells above the diagonal are read mirrored, so (0,2) comes from Ra_data[2][0]. Scaling
	// column j by D's j-th value generally breaks symmetry, hence the full dense result.
	for (uint32_t i = 0; i < N_row; i++)
		for (uint32_t j = 0; j < N_row; j++) Ra[i][j] = (j <= i ? Ra_data[i][j] : Ra_data[j][i]) * D.get()[j];
	return cStdMatrix(N_row, N_row, Ra);
}
