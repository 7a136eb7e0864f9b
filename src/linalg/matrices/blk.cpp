// Block-diagonal matrix: every operation works on the one b x b block and
// scales or tiles its figures over the r copies.
#include "linalg/matrices/blk.h"

#include <cmath>
#include <cstdlib>

#include "frame/common.h"
#include "dev/memmgr.h"
#include "linalg/decomp.h"
#include "linalg/matrices/sym_inv.h"
#include "linalg/matrix_kernels.h"
#include "linalg/vector_kernels.h"

namespace {

// Shape check shared by the matrix and vector products and by the subtraction below: each calls it
// before handing cells to a kernel or loop, and a mismatch is reported through cMatrix::raise with
// code 0.
inline void _need(bool B_ok) {
	if (!B_ok) cMatrix::raise(0);
}

// b r, halting when the order does not fit the 32-bit size fields.
uint32_t _orderOf(uint32_t N_bs, uint32_t N_rep) {
	// One factor is widened first, so the product cannot wrap in 32 bits: 70000 * 70000 gives
	// 4900000000 and halts, where a 32-bit product would give 605032704 and pass as an order.
	uint64_t N = (uint64_t)N_bs * N_rep;
	if (N > 0xFFFFFFFFu) haltMsg("init", "Block matrix of [%u*%u] is too large", N_bs, N_rep);
	return (uint32_t)N;
}

} // namespace

// ---------------------------------------------------------------------------
// Construction and hand-over
// ---------------------------------------------------------------------------

cBlkMatrix::cBlkMatrix() : B_sym(false), N_bs(0), N_rep(0) { N_kind = MATRIX_BLK; }

// Delegating to the default constructor sets N_bs and N_rep to 0 before init runs, because init
// calls _release, which reads them.
cBlkMatrix::cBlkMatrix(double** Ra_block, uint32_t N_b, uint32_t N_r, bool B_s) : cBlkMatrix() {
	init(Ra_block, N_b, N_r, B_s, false);
}

// Without B_rand this only makes room for a b x b block; the scalar operators below construct
// their result this way and then let a kernel fill it.
cBlkMatrix::cBlkMatrix(uint32_t N_b, uint32_t N_r, bool B_s, bool B_rand) : cBlkMatrix() {
	init(nullptr, N_b, N_r, B_s, B_rand);
}

cBlkMatrix::cBlkMatrix(const cBlkMatrix& B_src) : cBlkMatrix() { set(B_src); }

cBlkMatrix::~cBlkMatrix() { _release(); }

// The matrix stores b rows, not n, so deallocMatrix needs N_bs and must run before the sizes are
// zeroed. Clearing the pointer as well lets the destructor follow rem() without freeing the block
// twice.
void cBlkMatrix::_release() {
	deallocMatrix(Ra_data, N_bs, true);
	Ra_data = nullptr;
	N_row = N_col = 0;
	N_bs = N_rep = 0;
}

// Random filling and a given block exclude each other. The order check also precedes the release,
// so the old block is still held when an oversized request halts.
void cBlkMatrix::init(double** Ra_block, uint32_t N_b, uint32_t N_r, bool B_s, bool B_rand) {
	if (B_rand && Ra_block) raise(2);
	uint32_t N = _orderOf(N_b, N_r);
	// The copy is made before the old block goes, so a block may be
	// re-initialised from its own cells.
	double** Ra_new = Ra_block ? _sseMatrix(N_b, N_b, Ra_block) : _sseEmptyMatrix(N_b, N_b);
	_release();
	B_sym = B_s;
	N_rep = N_r;
	N_bs  = N_b;
	// The base receives the full order N although Ra_new has only N_b rows: loops over Ra_data
	// must stop at N_bs, not at N_row.
	__init(Ra_new, N, N, true);
	if (!B_rand) return;
	// Draws whole numbers from -500 to 499. For a symmetric block only the lower triangle is
	// drawn, and the next step mirrors it upwards.
	for (uint32_t i = 0; i < N_b; i++)
		for (uint32_t j = 0; j <= (B_s ? i : N_b - 1); j++) Ra_new[i][j] = (double)(rand() % 1000 - 500);
	if (B_s)
		for (uint32_t i = 0; i < N_b; i++)
			for (uint32_t j = i + 1; j < N_b; j++) Ra_new[i][j] = Ra_new[j][i];
}

cBlkMatrix& cBlkMatrix::operator=(const cBlkMatrix& B_other) {
	set(B_other);
	return *this;
}

void cBlkMatrix::set(const cBlkMatrix& B_other) {
	if (&B_other != this) init(B_other.Ra_data, B_other.N_bs, B_other.N_rep, B_other.B_sym, false);
}

// ---------------------------------------------------------------------------
// Slot operations
// ---------------------------------------------------------------------------

double cBlkMatrix::sum() { return sseBsum(Ra_data, N_bs, N_rep); }

void cBlkMatrix::rem() { _release(); }

// The inverse of a block-diagonal matrix repeats the inverse of its block, so one b x b inversion
// serves all r copies. The constructor copies Ra_inv, which is why it is freed here; the caller
// owns the returned matrix.
cBlkMatrix* cBlkMatrix::inv() {
	double** Ra_inv = nullptr;
	if (B_sym)
		Ra_inv = invSymMat(Ra_data, N_bs, false).Ra_inv;
	else
		Ra_inv = SO_invMatrix(Ra_data, N_bs);
	if (!Ra_inv) haltMsg("inv", "The block of order [%u] is singular and cannot be inverted", N_bs);
	cBlkMatrix* B_ret = new cBlkMatrix(Ra_inv, N_bs, N_rep, B_sym);
	deallocMatrix(Ra_inv, N_bs, true);
	return B_ret;
}

// NaN stands for "no factor". The sums are scaled in place, while a total written through Rp_total
// stays as the kernel left it.
static cVector _scaled(double* Ra_sums, uint32_t N, double R_f) {
	if (!std::isnan(R_f)) sseMulC(N, Ra_sums, R_f);
	return cVector(Ra_sums, N);
}

cVector cBlkMatrix::sumR(double* Rp_total, double R_f) {
	return _scaled(sseBsumR(Ra_data, N_bs, N_row, Rp_total), N_row, R_f);
}

cVector cBlkMatrix::sumC(double* Rp_total, double R_f) {
	return _scaled(sseBsumC(Ra_data, N_bs, N_col, Rp_total), N_col, R_f);
}

void cBlkMatrix::file(const char* S_name, int N_prec) { exportBlkMat(S_name, Ra_data, N_bs, N_rep, N_prec); }

void cBlkMatrix::file(const char* S_name, const NameList* Sa_colNames, int N_prec) {
	exportBlkMat(S_name, Ra_data, N_bs, N_rep, Sa_colNames, N_prec);
}

cBlkMatrix* cBlkMatrix::operator-(double R_c) {
	cBlkMatrix* B_ret = new cBlkMatrix(N_bs, N_rep, B_sym);
	sseMaC(Ra_data, N_bs, N_bs, -R_c, B_ret->Ra_data);
	return B_ret;
}

cBlkMatrix* cBlkMatrix::operator+(double R_c) {
	cBlkMatrix* B_ret = new cBlkMatrix(N_bs, N_rep, B_sym);
	sseMaC(Ra_data, N_bs, N_bs, R_c, B_ret->Ra_data);
	return B_ret;
}

// A factor leaves the zeros outside the blocks at zero, so scaling the one block scales the whole
// matrix.
cBlkMatrix* cBlkMatrix::operator*(double R_c) {
	cBlkMatrix* B_ret = new cBlkMatrix(N_bs, N_rep, B_sym);
	sseMpC(Ra_data, R_c, B_ret->Ra_data, N_bs, N_bs);
	return B_ret;
}

// Takes v in collapsed form, one value per block copy, each standing for b equal entries. Every
// stretch of the result is then v[t] times the block's row sums. With block rows (1, 2) and (3, 4)
// and v = (1, 10, 100), the sums are 3 and 7 and the result is 3, 7, 30, 70, 300, 700.
cVector cBlkMatrix::operator*(const cVector& X_v) {
	uint32_t N_v = X_v.size();
	// An empty v would divide by zero; a v of n values is not the collapsed form.
	_need(N_v && N_row % N_v == 0 && N_row / N_v == N_bs);
	const double* v      = X_v.elems("operator*");
	double*       Ra_row = sseMsumR(Ra_data, N_bs, N_bs);
	cVector       X_ret(N_row);
	// The stretch of copy t starts on a 16-byte boundary only for an even b.
	for (uint32_t t = 0; t < N_rep; t++)
		for (uint32_t j = 0; j < N_bs; j++) X_ret.get()[(size_t)t * N_bs + j] = v[t] * Ra_row[j];
	free(Ra_row);
	return X_ret;
}

// There is no return statement, so the body relies on haltMsg not returning; the other unsupported
// operations rely on their halting call likewise.
cBlkMatrix& cBlkMatrix::addDiag(double) { haltMsg("addDiag", "This function is still not supported!"); }

void cBlkMatrix::setR(void*) { haltMsg("setR", "USE_R is required"); }

double cBlkMatrix::tr() {
	double R_tr = 0.0;
	for (uint32_t i = 0; i < N_bs; i++) R_tr += Ra_data[i][i];
	return R_tr * (double)N_rep;
}

cVector cBlkMatrix::diag() {
	cVector X_ret(N_row);
	// Diagonal cell i of the block recurs every b places: with b = 2 and r = 3, i = 1 fills
	// positions 1, 3 and 5.
	for (uint32_t i = 0; i < N_bs; i++)
		for (uint32_t p = i; p < N_row; p += N_bs) X_ret.get()[p] = Ra_data[i][i];
	return X_ret;
}

cBlkMatrix* cBlkMatrix::clone() { return new cBlkMatrix(*this); }

cBlkMatrix* cBlkMatrix::sqrt() {
	if (!B_sym)
		haltMsg("sqrt", "SYSERR : Unsupported feature [Square root of block matrix with nonsymmetric matrix] called");
	// An order of 0 is answered here, so sqrtMatrix is not called on an empty block.
	if (!N_bs) return new cBlkMatrix(0, N_rep, true);
	double**    Ra_root = sqrtMatrix(Ra_data, N_bs);
	cBlkMatrix* B_ret   = new cBlkMatrix(Ra_root, N_bs, N_rep, true);
	deallocMatrix(Ra_root, N_bs, true);
	return B_ret;
}

// n n in a double: from order 65,536 on it no longer fits 32 bits.
double cBlkMatrix::mean() { return sum() / ((double)N_row * (double)N_row); }

cVector cBlkMatrix::eigen(cStdMatrix&) {
	halt("eigen", SYST_NULL_IMPLEMENT, "Eigendecomposition of block-diagonal matrix");
}

cVector cBlkMatrix::eigen() { halt("eigen", SYST_NULL_IMPLEMENT, "Eigendecomposition of block-diagonal matrix"); }

cBlkMatrix* cBlkMatrix::subset(const char*, char) {
	halt("subset", SYST_NULL_IMPLEMENT, "Subsetting of block-diagonal matrix");
}

// ---------------------------------------------------------------------------
// Named operations
// ---------------------------------------------------------------------------

cSymMatrix* cBlkMatrix::operator-(const cSymMatrix& S) const {
	// Only cells with j <= i are computed for the result, which can represent the difference only
	// if the block is symmetric too.
	if (!B_sym) haltMsg("operator-", "Still not supported");
	_need(S.row() == N_row);
	double** Ra_s = S.getRowArray();
	double** Ra   = _sseSymMat(N_row);
	for (uint32_t i = 0; i < N_row; i++) {
		// Columns of row i that fall in its own block copy start at i0.
		uint32_t i0 = i - i % N_bs;
		// With b = 3 and i = 7, i0 is 6: columns 6 and 7 read block cells (1, 0) and (1, 1), while
		// columns 0 to 5 lie outside the blocks and give 0 minus the cell of S.
		for (uint32_t j = 0; j <= i; j++) Ra[i][j] = (j >= i0 ? Ra_data[i - i0][j - i0] : 0.0) - Ra_s[i][j];
	}
	return new cSymMatrix(Ra, N_row);
}

cStdMatrix* cBlkMatrix::operator*(const cStdMatrix& M) const {
	_need(M.row() == N_row);
	return new cStdMatrix(N_row, M.col(), sseBpM(Ra_data, N_bs, N_rep, M.getRowArray(), M.row(), M.col()));
}

cStdMatrix cBlkMatrix::Mt(const cStdMatrix& M) const {
	// M may have full rows of n values or rows of r values, the one-per-copy length that the
	// vector product takes. The kernel is given M.col() along with the block sizes, and the result
	// is n x M.row() in both cases.
	_need(M.col() == N_row || M.col() == N_rep);
	return cStdMatrix(N_row, M.row(), sseBpMt(Ra_data, N_bs, N_rep, M.getRowArray(), M.row(), M.col()));
}

cBlkMatrix& cBlkMatrix::operator*=(const cStdMatrix&) { haltMsg("operator*=", "Still not supported"); }
