// The all-zero n x n matrix and the all-ones rows x cols matrix: value kinds
// that keep only their size and answer every operation in closed form, like
// the identity.  Neither has storage until `materialize` builds a dense copy,
// which it keeps and releases in its destructor and `rem`; operations of
// other kinds that read an operand's rows must only be given a materialised
// matrix of these kinds.
//
// An all-ones matrix that is not square answers as a dense matrix of its
// shape would: trace, diagonal, eigen, square root and subset refuse it, and
// the constant forms return dense matrices instead of symmetric ones.
#pragma once
#include <cstdint>

#include "linalg/matrices/sym.h"

class cZroMatrix : public cMatrix {
public:
	cZroMatrix();
	explicit cZroMatrix(uint32_t N_sz);
	// The zero matrix of X's row count.
	explicit cZroMatrix(const cMatrix& X);
	// Only the order travels: a dense copy stays with its builder.
	cZroMatrix(const cZroMatrix& Z_src);
	~cZroMatrix() override;

	void        init(uint32_t N_sz);
	cZroMatrix& operator=(const cZroMatrix& Z_other);

	using cMatrix::file;
	double      sum() override;
	bool        isSym() override { return true; }
	void        rem() override;
	[[noreturn]] cZroMatrix* inv() override;
	cVector     sumR(double* Rp_total = nullptr, double R_f = R_NOFACTOR) override;
	cVector     sumC(double* Rp_total = nullptr, double R_f = R_NOFACTOR) override;
	void        file(const char* S_name, int N_prec) override;
	void        file(const char* S_name, const NameList* Sa_colNames, int N_prec) override;
	// -c and +c in every cell: symmetric matrices.
	cSymMatrix* operator-(double R_c) override;
	cSymMatrix* operator+(double R_c) override;
	cZroMatrix* operator*(double R_c) override;
	cVector     operator*(const cVector& X_v) override;
	[[noreturn]] cZroMatrix& addDiag(double R_c) override;
	[[noreturn]] void setR(void* P_unused) override;
	double      tr() override;
	cVector     diag() override;
	cZroMatrix* clone() override;
	cZroMatrix* sqrt() override;
	// 0, also at order 0.
	double      mean() override;
	// The eigenvectors are the columns of the identity.
	cVector     eigen(cStdMatrix& M_vecs) override;
	cVector     eigen() override;
	// The rows and columns whose mask byte equals C_flag.
	cZroMatrix* subset(const char* Ba_mask, char C_flag) override;
	// Zero-filled dense n x n storage, built on the first call.
	virtual double** materialize();

private:
	void _release();
};

class cOneMatrix : public cMatrix {
public:
	cOneMatrix();
	cOneMatrix(uint32_t N_r, uint32_t N_c);
	// The all-ones matrix of X's shape.
	explicit cOneMatrix(const cMatrix& X);
	cOneMatrix(const cOneMatrix& J_src);
	~cOneMatrix() override;

	void        init(uint32_t N_r, uint32_t N_c);
	cOneMatrix& operator=(const cOneMatrix& J_other);

	using cMatrix::file;
	double      sum() override;
	bool        isSym() override { return isSquare(); }
	void        rem() override;
	[[noreturn]] cOneMatrix* inv() override;
	cVector     sumR(double* Rp_total = nullptr, double R_f = R_NOFACTOR) override;
	cVector     sumC(double* Rp_total = nullptr, double R_f = R_NOFACTOR) override;
	void        file(const char* S_name, int N_prec) override;
	void        file(const char* S_name, const NameList* Sa_colNames, int N_prec) override;
	// 1 - c, 1 + c and c in every cell: symmetric when square, else dense.
	cMatrix*    operator-(double R_c) override;
	cMatrix*    operator+(double R_c) override;
	cMatrix*    operator*(double R_c) override;
	// Every row sums v.
	cVector     operator*(const cVector& X_v) override;
	[[noreturn]] cOneMatrix& addDiag(double R_c) override;
	[[noreturn]] void setR(void* P_unused) override;
	double      tr() override;
	cVector     diag() override;
	cOneMatrix* clone() override;
	// J / sqrt(n), the symmetric square root of the n x n J.
	cSymMatrix* sqrt() override;
	// 1, also with no cells.
	double      mean() override;
	// n, then n - 1 zeros; the first eigenvector is 1/sqrt(n) in every cell,
	// the others (columns of M_vecs) an orthonormal basis of its complement.
	cVector     eigen(cStdMatrix& M_vecs) override;
	cVector     eigen() override;
	cOneMatrix* subset(const char* Ba_mask, char C_flag) override;
	// Dense storage with every cell 1, built on the first call.
	virtual double** materialize();

private:
	void _release();
	void _needSquare() const;
	// Every cell R_val, symmetric when square.
	cMatrix* _filled(double R_val) const;
};
