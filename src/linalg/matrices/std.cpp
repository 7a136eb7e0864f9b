// Dense matrix: storage modes, construction, hand-over and the slot
// operations of the matrix interface.
#include "linalg/matrices/std.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "frame/common.h"
#include "dev/memmgr.h"
#include "linalg/decomp.h"
#include "linalg/matrices/sym_inv.h"
#include "linalg/matrix_kernels.h"
#include "linalg/vector_kernels.h"

// ---------------------------------------------------------------------------
// cMatrix members that need no kind
// ---------------------------------------------------------------------------

void cMatrix::raise(int N_code) {
	// No case needs a break, because haltMsg does not return; code 2, like every code other than 0
	// and 1, lands in the default.
	switch (N_code) {
	case 0: haltMsg("raise", "Incorrect dimension");
	case 1: haltMsg("raise", "Incorrect matrix type");
	default: haltMsg("raise", "Invalid error code");
	}
}

// Stores the pointer and the sizes only: rows held before are not released, and no ownership mode
// is set here.
void cMatrix::__init(double** Ra_rows, uint32_t N_r, uint32_t N_c, bool B_allowNull) {
	if (!Ra_rows && !B_allowNull) halt("__init", SYST_NULL_DATA, "Matrix data");
	Ra_data = Ra_rows;
	N_row   = N_r;
	N_col   = N_c;
}

void cMatrix::file(const char* S_fmt, ...) {
	char    S_name[256];
	va_list X_args;
	va_start(X_args, S_fmt);
	vsnprintf(S_name, sizeof(S_name), S_fmt, X_args);
	va_end(X_args);
	// The int argument selects the (name, precision) overload, which is what keeps this variadic
	// one from calling itself. The formatted name is cut at 255 characters.
	file((const char*)S_name, 0);
}

void cMatrix::init(uint32_t N_r, uint32_t N_c, double** Ra_rows) { init(0, N_r, N_c, 0.0, Ra_rows); }

// The dense re-initialisation.  New storage is always owned (mode 0): a view
// or borrowed mode over rows made here would leak them.  The old storage is
// released after the new one is ready, so a matrix may be re-initialised over
// (or transposed from) its own rows.
void cMatrix::init(uint32_t N_flags, uint32_t N_r, uint32_t N_c, double R_val, double** Ra_rows) {
	// The cast below is valid only for the dense kind, so any other kind halts first.
	if (N_kind != MATRIX_STD) raise(1);
	cStdMatrix* M_self = static_cast<cStdMatrix*>(this);
	bool        B_tr   = N_flags & MATINIT_TRANSPOSE;
	// The caller passes the shape of the source rows, and the swap turns it into the shape of the
	// result: 2 x 3 rows give a 3 x 2 matrix. From here on N_r and N_c describe the new storage.
	if (B_tr) {
		if (!Ra_rows) halt("init", SYST_NULL_DATA, "matrix to be transposed");
		uint32_t N_t = N_r;
		N_r          = N_c;
		N_c          = N_t;
	}
	// With both flags given, the view wins over the borrow.
	int32_t N_mode = (N_flags & MATINIT_VIEW) ? STD_VIEW : (N_flags & MATINIT_BORROW) ? STD_BORROW : STD_OWN;
	// Random filling would overwrite the caller's rows, so the combination halts; code 2 reports
	// it as an invalid error code.
	if ((N_flags & MATINIT_RANDOM) && Ra_rows) raise(2);

	double** Ra_new = Ra_rows;
	// Rows handed in are adopted as they are; fresh storage is needed only when there are none or
	// when they must be transposed. Ra_rows may be this matrix's current rows, still intact while
	// they are read here.
	if (!Ra_rows || B_tr) {
		Ra_new = _sseEmptyMatrix(N_r, N_c);
		N_mode = STD_OWN;
		if (B_tr)
			for (uint32_t i = 0; i < N_r; i++)
				for (uint32_t j = 0; j < N_c; j++) Ra_new[i][j] = Ra_rows[j][i];
	}
	// Passing the row array already held skips the release, so its rows stay usable and just the
	// mode and sizes change. The release must come before N_row is overwritten, since it frees by
	// the old row count.
	if (Ra_data != Ra_new) M_self->_release();
	M_self->N_mode = N_mode;
	Ra_data        = Ra_new;
	N_row          = N_r;
	N_col          = N_c;

	// Random values are whole numbers from -500 to 499, and this flag takes precedence over the
	// fill. The fill also writes into rows the caller handed in.
	if (N_flags & MATINIT_RANDOM) {
		for (uint32_t i = 0; i < N_r; i++)
			for (uint32_t j = 0; j < N_c; j++) Ra_data[i][j] = (double)(rand() % 1000 - 500);
	} else if (N_flags & MATINIT_FILL)
		for (uint32_t i = 0; i < N_r; i++) sseFill(Ra_data[i], N_c, R_val);
}

// ---------------------------------------------------------------------------
// Construction and hand-over
// ---------------------------------------------------------------------------

cStdMatrix::cStdMatrix() : N_mode(STD_OWN) { N_kind = MATRIX_STD; }

cStdMatrix::cStdMatrix(uint32_t N_r, uint32_t N_c, bool B_rand) : N_mode(STD_OWN) {
	N_kind = MATRIX_STD;
	init(B_rand ? (uint32_t)MATINIT_RANDOM : 0u, N_r, N_c, 0.0, nullptr);
}

cStdMatrix::cStdMatrix(uint32_t N_r, uint32_t N_c, double R_val) : N_mode(STD_OWN) {
	N_kind = MATRIX_STD;
	init(MATINIT_FILL, N_r, N_c, R_val, nullptr);
}

cStdMatrix::cStdMatrix(uint32_t N_r, uint32_t N_c, double** Ra_rows, int N_type) : N_mode(STD_OWN) {
	N_kind = MATRIX_STD;
	// The mode asked for matters only if Ra_rows is not null; with null rows init allocates
	// storage and owns it.
	init(N_type == 1 ? (uint32_t)MATINIT_VIEW : N_type == 2 ? (uint32_t)MATINIT_BORROW : 0u, N_r, N_c, 0.0, Ra_rows);
}

cStdMatrix::cStdMatrix(uint32_t N_flags, uint32_t N_r, uint32_t N_c, double** Ra_rows) : N_mode(STD_OWN) {
	N_kind = MATRIX_STD;
	init(N_flags, N_r, N_c, 0.0, Ra_rows);
}

// The copy keeps the source's mode: taking a view's or a borrowed matrix's
// rows as owner would release rows that belong to somebody else.
cStdMatrix::cStdMatrix(const cStdMatrix& M_src) : N_mode(M_src.N_mode) {
	N_kind  = MATRIX_STD;
	Ra_data = M_src.Ra_data;
	N_row   = M_src.N_row;
	N_col   = M_src.N_col;
	// N_mode is mutable so that a const source can give up ownership. The source still points at
	// the same rows, and so must not be used after this matrix has freed them.
	M_src.N_mode = STD_BORROW;
}

cStdMatrix::~cStdMatrix() { _release(); }

// Frees according to the mode: rows and row array for an owner, the row array alone for a view,
// nothing for a borrower. Clearing the pointer makes a second call harmless, which the destructor
// relies on after rem.
void cStdMatrix::_release() {
	if (Ra_data) {
		if (N_mode == STD_OWN)
			deallocMatrix(Ra_data, N_row, true);
		else if (N_mode == STD_VIEW)
			delete[] Ra_data;
	}
	Ra_data = nullptr;
	N_row = N_col = 0;
}

cStdMatrix& cStdMatrix::operator=(const cStdMatrix& M_other) {
	// Without this test rem would drop the very rows about to be taken over.
	if (&M_other == this) return *this;
	rem();
	N_mode         = M_other.N_mode;
	Ra_data        = M_other.Ra_data;
	N_row          = M_other.N_row;
	N_col          = M_other.N_col;
	M_other.N_mode = STD_BORROW;
	return *this;
}

void cStdMatrix::set(const cStdMatrix& M_other) {
	if (&M_other == this) return; // adopting its own rows would make a borrower their owner
	init(0, M_other.N_row, M_other.N_col, 0.0, M_other.Ra_data);
}

// ---------------------------------------------------------------------------
// Slot operations
// ---------------------------------------------------------------------------

double cStdMatrix::sum() { return sseMsum(Ra_data, N_col, N_row); }

void cStdMatrix::rem() { _release(); }

cStdMatrix* cStdMatrix::inv() {
	if (!isSquare()) raise(0);
	double** Ra_inv = SO_invMatrix(Ra_data, N_row);
	// The inverse's rows are wrapped as owned, so deleting the returned matrix frees them.
	if (Ra_inv) return new cStdMatrix(N_row, N_row, Ra_inv);
	// A singular matrix gives a matrix of zeros.
	logPrint(1, "SO_invMatrix", "This matrix is singular\n");
	return new cStdMatrix(N_row, N_row, 0.0);
}

static cVector _scaledSums(double* Ra_sums, uint32_t N, double* Rp_total, double R_f) {
	// NaN stands for no factor and has to be tested with isnan, as it compares unequal even to
	// itself. A factor of 0 is a real one and zeroes the sums.
	if (!std::isnan(R_f)) {
		sseMulC(N, Ra_sums, R_f);
		if (Rp_total) *Rp_total *= R_f;
	}
	return cVector(Ra_sums, N);
}

cVector cStdMatrix::sumR(double* Rp_total, double R_f) {
	// The kernel gets a local total, so the caller may pass null. Row sums 3 and 7 with factor 0.5
	// come back as 1.5 and 3.5, and the total as 5.
	double R_total = 0.0;
	double* Ra     = sseMsumR(Ra_data, N_row, N_col, &R_total);
	if (Rp_total) *Rp_total = R_total;
	return _scaledSums(Ra, N_row, Rp_total, R_f);
}

cVector cStdMatrix::sumC(double* Rp_total, double R_f) {
	double R_total = 0.0;
	double* Ra     = sseMsumC(Ra_data, N_row, N_col, &R_total);
	if (Rp_total) *Rp_total = R_total;
	return _scaledSums(Ra, N_col, Rp_total, R_f);
}

void cStdMatrix::file(const char* S_name, int N_prec) {
	exportMatrix(S_name, Ra_data, N_row, N_col, nullptr, nullptr, N_prec, nullptr);
}

void cStdMatrix::file(const char* S_name, const NameList* Sa_colNames, int N_prec) {
	exportMatrix(S_name, Ra_data, N_row, N_col, Sa_colNames, nullptr, N_prec, nullptr);
}

cStdMatrix* cStdMatrix::operator-(double R_c) {
	cStdMatrix* M_ret = new cStdMatrix(N_row, N_col);
	// sseMaC adds its constant, hence the negated R_c. The result goes to a new matrix that the
	// caller must delete.
	sseMaC(Ra_data, N_row, N_col, -R_c, M_ret->Ra_data);
	return M_ret;
}

cStdMatrix* cStdMatrix::operator+(double R_c) {
	cStdMatrix* M_ret = new cStdMatrix(N_row, N_col);
	sseMaC(Ra_data, N_row, N_col, R_c, M_ret->Ra_data);
	return M_ret;
}

cStdMatrix* cStdMatrix::operator*(double R_c) {
	cStdMatrix* M_ret = new cStdMatrix(N_row, N_col);
	sseMpC(Ra_data, R_c, M_ret->Ra_data, N_row, N_col);
	return M_ret;
}

cVector cStdMatrix::operator*(const cVector& X_v) {
	// The vector needs one value per column; the product has one per row.
	if (X_v.size() != N_col) raise(0);
	return cVector(sseMpV(Ra_data, N_row, N_col, X_v.elems("operator*")), N_row);
}

cStdMatrix& cStdMatrix::addDiag(double R_c) {
	// A non-square matrix is accepted: a 2 x 3 one changes at (0,0) and (1,1). The change is in
	// place, so a view or borrower alters the rows it shares.
	uint32_t N_end = N_row < N_col ? N_row : N_col;
	for (uint32_t i = 0; i < N_end; i++) Ra_data[i][i] += R_c;
	return *this;
}

void cStdMatrix::setR(void*) { haltMsg("setR", "USE_R is required"); }

double cStdMatrix::tr() {
	if (!isSquare()) haltMsg("tr", "Cannot get trace of non-square matrix");
	double R_tr = 0.0;
	for (uint32_t i = 0; i < N_row; i++) R_tr += Ra_data[i][i];
	return R_tr;
}

cVector cStdMatrix::diag() {
	if (!isSquare()) haltMsg("diag", "Cannot get trace of non-square matrix");
	cVector X_ret(N_row);
	for (uint32_t i = 0; i < N_row; i++) X_ret.get()[i] = Ra_data[i][i];
	return X_ret;
}

cStdMatrix* cStdMatrix::clone() {
	// Unlike the copy constructor, this duplicates the rows, and the source keeps its ownership.
	return new cStdMatrix(N_row, N_col, _sseMatrix(N_row, N_col, Ra_data));
}

cStdMatrix* cStdMatrix::sqrt() { haltMsg("sqrt", "SYSERR : Unsupported feature [Square root of normal matrix] called"); }

// The cell count is formed in 64 bits: 70000 x 70000 is 4.9e9, which would wrap in 32.
double cStdMatrix::mean() { return sum() / (double)((uint64_t)N_row * N_col); }

// A dense matrix is not known to be symmetric, so its decomposition is never
// accepted: a copy of the rows goes through the symmetric eigendecomposition
// (which halts there when it does not converge), then the slot halts.  The
// vectors argument is not changed.
cVector cStdMatrix::eigen(cStdMatrix&) { _eigenRefused(true); }

cVector cStdMatrix::eigen() { _eigenRefused(false); }

void cStdMatrix::_eigenRefused(bool B_vecs) const {
	if (!isSquare()) haltMsg("eigen", "SYSERR: Non-square matrix eigen() called");
	// An empty matrix has nothing to decompose.
	if (N_row) {
		double** Ra_copy = _sseMatrix(N_row, N_col, Ra_data);
		double** Ra_vecs = nullptr;
		// Vectors are requested only for the overload that takes a matrix; Ra_vecs otherwise stays
		// null and is not freed.
		double*  Ra_vals = EIGENDECOMPOSITION(Ra_copy, N_row, B_vecs ? &Ra_vecs : nullptr, false, false);
		free(Ra_vals);
		if (Ra_vecs) deallocMatrix(Ra_vecs, N_row, true);
		deallocMatrix(Ra_copy, N_row, true);
	}
	// Reached after a successful decomposition too, so callers never get a result.
	haltMsg("eigen", "Eigendecomposition failed");
}

cStdMatrix* cStdMatrix::subset(const char* Ba_mask, char C_flag) {
	if (!isSquare()) raise(0);
	// Flag 1 keeps every non-zero mask byte, and any other flag keeps the zero bytes. Mask {1, 0,
	// 2} with flag 1 keeps indices 0 and 2.
	auto     B_keep = [&](uint32_t i) { return C_flag == 1 ? Ba_mask[i] != 0 : Ba_mask[i] == 0; };
	uint32_t N_keep = 0;
	for (uint32_t i = 0; i < N_row; i++) N_keep += B_keep(i);
	cStdMatrix* M_ret = new cStdMatrix(N_keep, N_keep);
	// p and q are the row and column in the result and advance only on kept indices, so the order
	// is preserved: in that example source cell (2, 0) lands at (1, 0).
	for (uint32_t i = 0, p = 0; i < N_row; i++) {
		if (!B_keep(i)) continue;
		for (uint32_t j = 0, q = 0; j < N_row; j++)
			if (B_keep(j)) M_ret->Ra_data[p][q++] = Ra_data[i][j];
		p++;
	}
	return M_ret;
}
