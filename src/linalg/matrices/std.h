// Dense rows x cols matrix of doubles (kind 0) and the dense-matrix kernels
// for vector products, row covariances and square subsets.
//
// Ownership modes:
//   0  the matrix owns its rows and its row array;
//   1  a view: it owns the row array only, the rows belong to another matrix;
//   2  borrowed: it owns nothing.
// Copy construction and operator= take the storage and leave the source
// borrowed; `set` adopts the other matrix's storage and leaves it unchanged,
// so that one must never release it afterwards.
#pragma once
#include <cstdint>
#include <vector>

#include "linalg/matrix.h"

enum eStdMode : int32_t { STD_OWN = 0, STD_VIEW = 1, STD_BORROW = 2 };

class cSymMatrix;
class cDiagMatrix;
class cBlkMatrix;
class cSpsMatrix;

class cStdMatrix : public cMatrix {
	friend class cMatrix;

public:
	cStdMatrix();
	cStdMatrix(uint32_t N_r, uint32_t N_c, bool B_rand = false);
	cStdMatrix(uint32_t N_r, uint32_t N_c, double R_val);
	// Wraps the rows without copying: type 1 a view, 2 borrowed, else owned.
	cStdMatrix(uint32_t N_r, uint32_t N_c, double** Ra_rows, int N_type = 0);
	cStdMatrix(uint32_t N_flags, uint32_t N_r, uint32_t N_c, double** Ra_rows);
	// The dense copy of a sparse matrix (std_sparse.cpp).
	explicit cStdMatrix(const cSpsMatrix& P);
	cStdMatrix(const cStdMatrix& M_src);
	~cStdMatrix() override;

	cStdMatrix& operator=(const cStdMatrix& M_other);
	void        set(const cStdMatrix& M_other);
	int32_t     mode() const { return N_mode; }

	using cMatrix::file;
	double      sum() override;
	bool        isSym() override { return false; }
	void        rem() override;
	cStdMatrix* inv() override;
	cVector     sumR(double* Rp_total = nullptr, double R_f = R_NOFACTOR) override;
	cVector     sumC(double* Rp_total = nullptr, double R_f = R_NOFACTOR) override;
	void        file(const char* S_name, int N_prec) override;
	void        file(const char* S_name, const NameList* Sa_colNames, int N_prec) override;
	cStdMatrix* operator-(double R_c) override;
	cStdMatrix* operator+(double R_c) override;
	cStdMatrix* operator*(double R_c) override;
	cVector     operator*(const cVector& X_v) override;
	cStdMatrix& addDiag(double R_c) override;
	[[noreturn]] void setR(void* P_unused) override;
	double      tr() override;
	cVector     diag() override;
	cStdMatrix* clone() override;
	[[noreturn]] cStdMatrix* sqrt() override;
	double      mean() override;
	[[noreturn]] cVector eigen(cStdMatrix& M_vecs) override;
	[[noreturn]] cVector eigen() override;
	cStdMatrix* subset(const char* Ba_mask, char C_flag) override;

	// --- named operators and products (std_ops.cpp) ---------------------------
	// N dense, S symmetric, D diagonal, v a vector.  Shape mismatches halt
	// with "Incorrect dimension".  In-place forms return this matrix.
	cStdMatrix& operator+=(const cStdMatrix& N);
	cStdMatrix& operator+=(const cSymMatrix& S);
	cStdMatrix& operator+=(const cDiagMatrix& D);
	cStdMatrix& operator+=(double R_x);
	cStdMatrix& operator-=(const cStdMatrix& N);
	cStdMatrix& operator-=(const cSymMatrix& S);
	cStdMatrix& operator-=(const cDiagMatrix& D);
	cStdMatrix& operator-=(double R_x);
	cStdMatrix& operator*=(const cStdMatrix& N);
	cStdMatrix& operator*=(const cSymMatrix& S);
	cStdMatrix& operator*=(const cDiagMatrix& D);
	cStdMatrix& operator*=(double R_x);
	// With a block-diagonal B (blk_ops.cpp): its block added to (subtracted
	// from) each diagonal block of the square M, and M B.
	cStdMatrix& operator+=(const cBlkMatrix& B);
	cStdMatrix& operator-=(const cBlkMatrix& B);
	cStdMatrix& operator*=(const cBlkMatrix& B);
	cStdMatrix  operator*(const cBlkMatrix& B) const;
	// M B M'; M has n columns, or one per block copy.
	cSymMatrix  MMt(const cBlkMatrix& B) const;
	// M = I - M (square).
	void        oneMinus();
	void        setRow(uint32_t N_i, double R_x);
	void        setCol(uint32_t N_j, double R_x);
	void        addCol(uint32_t N_j, double R_x);
	// Every row centred on its mean and scaled to standard deviation R_x.
	void        standardizeR(double R_x);

	cStdMatrix  operator-(const cStdMatrix& N) const;
	cStdMatrix  operator*(const cStdMatrix& N) const;
	cStdMatrix  operator*(const cSymMatrix& S) const;
	cStdMatrix  operator*(const cDiagMatrix& D) const;
	// Row i divided by v[i].
	cStdMatrix  operator/(const cVector& X_v) const;
	cStdMatrix  transpose() const;
	cStdMatrix* transposed() const;
	// M N', M' N, M' S, M' D and M D N'.
	cStdMatrix  Mt(const cStdMatrix& N) const;
	cStdMatrix  tM(const cStdMatrix& N) const;
	cStdMatrix  tS(const cSymMatrix& S) const;
	cStdMatrix  tD(const cDiagMatrix& D) const;
	cStdMatrix  MDMt(const cDiagMatrix& D, const cStdMatrix& N) const;
	// M S N' (N square of order c).
	cStdMatrix  MSNt(const cSymMatrix& S, const cStdMatrix& N) const;
	// M X N' (X's rows = c, N's columns = X's columns): r x N's rows.
	cStdMatrix  MXNt(const cStdMatrix& X, const cStdMatrix& N) const;
	// M S v (S of order c, |v| = c) as an r x 1 matrix.
	cStdMatrix  MSv(const cSymMatrix& S, const cVector& X_v) const;
	// M P and M S P with a sparse P (std_sparse.cpp).
	cStdMatrix  operator*(const cSpsMatrix& P) const;
	cStdMatrix  MSP(const cSymMatrix& S, const cSpsMatrix& P) const;
	// Kronecker product M (x) N.
	cStdMatrix  krnk(const cStdMatrix& N) const;
	cStdMatrix  oneMinusCopy() const;
	cStdMatrix  cbind(const cStdMatrix& N) const;
	// |M(i, j)| / v[j]
	cStdMatrix  absDivC(const cVector& X_v) const;
	// The listed columns / rows, in list order.
	cStdMatrix  subset(const std::vector<uint32_t>& Na_cols) const;
	cStdMatrix  ssRow(const std::vector<uint32_t>& Na_rows) const;
	// A view of rows start..end (inclusive) of this matrix.
	cStdMatrix  subsetPtr(uint32_t N_start, uint32_t N_end) const;
	// Form 1: (M'M)^-1 M'N; other forms: (MM')^-1 M N.
	cStdMatrix  leastSquares(const cStdMatrix& N, int N_form) const;
	cVector     leastSquares(const cVector& X_v, int N_form) const;

	// Symmetric results: M M', M S M', M D M', M N M', M X M' by X's kind.
	cSymMatrix  MMt() const;
	cSymMatrix  MMt(const cSymMatrix& S) const;
	cSymMatrix  MMt(const cDiagMatrix& D) const;
	cSymMatrix  MMt(const cStdMatrix& N) const;
	cSymMatrix  MMt(const cMatrix& X) const;
	// M diag(v) M', a new heap matrix.
	cSymMatrix* MDMt(const cVector& X_v) const;
	// M'M, times R_x unless it is 0.
	cSymMatrix  MtM(double R_x = 0.0) const;
	// M N' and M N for products known to be symmetric.
	cSymMatrix  sym_Mt(const cStdMatrix& N) const;
	cSymMatrix  sym_Mp(const cStdMatrix& N) const;
	// I - M'(MM')^-1 M for covariates in rows.
	cSymMatrix  residualProjector() const;
	// Covariance between the rows, -9 cells left out pair by pair.
	cSymMatrix  cov() const;

	// Vector results.
	cVector     MV(const cDiagMatrix& D, const cVector& X_v) const;
	cVector     MV(const cSymMatrix& S, const cVector& X_v) const;
	cVector     tV(const cVector& X_v) const;
	cVector     tV(const double* Ra_v, uint32_t N_len) const;
	// Row i (negative i counts from the end): a copy, or a view.
	cVector     r2v(int N_idx) const;
	cVector     r2v_ptr(int N_idx) const;
	cVector     ssR() const;
	cVector     meanR() const;
	cVector     asumC(double* Rp_total = nullptr, double R_f = R_NOFACTOR) const;
	// Column by column: (i, j) at j r + i.
	cVector     vec() const;
	// The same r c elements into the caller's array.
	void        vec(double* Ra_out) const;
	// m_i' S m_i for every column m_i; the diagonal of M D M'.
	cVector     diagMtSM(const cSymMatrix& S) const;
	cVector     diagMDMt(const cDiagMatrix& D) const;

	// Scalars.
	double      trMM() const;
	double      trMSMt(const cSymMatrix& S) const;
	double      trMtSM(const cSymMatrix& S) const;
	double      ss() const;
	double      compFrobenius(const cStdMatrix& N) const;
	[[noreturn]] void getR() const;

private:
	void _release();
	// The eigen slots: decompose a copy, then halt.
	[[noreturn]] void _eigenRefused(bool B_vecs) const;
	mutable int32_t N_mode;
};

// --- kernels on raw row-pointer matrices --------------------------------------
// Results are new storage owned by the caller: vectors are aligned arrays
// (free), matrices aligned row-pointer matrices (deallocMatrix(.., true)).

// M v (r values), scaled by R_f unless it is NaN.
double*  sseMpV(double** M, uint32_t r, uint32_t c, const double* v, double R_f = R_NOFACTOR);
// M' v (c values).  v holds m values: m = r, or one of m and r a whole
// multiple of the other (each value weights r/m consecutive rows, or each row
// meets m/r consecutive values).
double*  sseMtV(double** M, uint32_t r, uint32_t c, const double* v, uint32_t m);
// Covariance between the r rows over the c columns.  Without B_complete the
// columns where either row of a pair holds -9 are left out of that pair.
// B_triangle gives a lower triangle of order r, else a full r x r matrix.
double** sseMcov(double** M, uint32_t r, uint32_t c, bool B_complete, bool B_triangle);
double** sym_sseMcov(double** M, uint32_t r, uint32_t c, bool B_complete);
// Pearson correlation between the rows, lower triangle with 1 on the diagonal.
double** sseMcor(double** M, uint32_t r, uint32_t c);
// Covariance between the c columns over the r rows, full c x c.
double** sseMcovC(double** M, uint32_t r, uint32_t c);
// The column sums of the first k cells of every row (k = N_SQUARE: r).
double*  sseMsumCol(double** M, uint32_t r, uint32_t k);
// The e x e submatrix of the n x n M on the rows and columns whose mask byte
// equals C_flag; halts when e is not the number selected.
double** sseMsubsetRect(double** M, uint32_t n, const char* Ba_mask, char C_flag, uint32_t e);
double** sseMsubsetRect(double** M, uint32_t n, const std::vector<char>& Ba_mask, char C_flag, uint32_t e);
