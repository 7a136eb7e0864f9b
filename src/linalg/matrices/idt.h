// Identity n x n matrix: keeps only its order and answers every operation in
// closed form.  It has no storage until `materialize` builds a dense copy,
// which it keeps and releases in its destructor; operations of other kinds
// that read an operand's rows must only be given a materialised identity.
#pragma once
#include <cstdint>

#include "linalg/matrices/diag.h"

class cZroMatrix;

class cIdtMatrix : public cMatrix {
public:
	explicit cIdtMatrix(uint32_t N_sz = 0);
	// The identity of X's row count.
	explicit cIdtMatrix(const cMatrix& X);
	cIdtMatrix(const cIdtMatrix& I_src);
	~cIdtMatrix() override;

	void        init(uint32_t N_sz);
	cIdtMatrix& operator=(const cIdtMatrix& I_other);
	cIdtMatrix& take(cIdtMatrix& I_other);

	using cMatrix::file;
	double      sum() override;
	bool        isSym() override { return true; }
	void        rem() override;
	cIdtMatrix* inv() override;
	cVector     sumR(double* Rp_total = nullptr, double R_f = R_NOFACTOR) override;
	cVector     sumC(double* Rp_total = nullptr, double R_f = R_NOFACTOR) override;
	void        file(const char* S_name, int N_prec) override;
	void        file(const char* S_name, const NameList* Sa_colNames, int N_prec) override;
	// I - c and I + c: symmetric matrices.
	cSymMatrix* operator-(double R_c) override;
	cSymMatrix* operator+(double R_c) override;
	// c I: a diagonal matrix.
	cDiagMatrix* operator*(double R_c) override;
	cVector     operator*(const cVector& X_v) override;
	[[noreturn]] cIdtMatrix& addDiag(double R_c) override;
	[[noreturn]] void setR(void* P_unused) override;
	double      tr() override;
	cVector     diag() override;
	cIdtMatrix* clone() override;
	cIdtMatrix* sqrt() override;
	double      mean() override;
	cVector     eigen(cStdMatrix& M_vecs) override;
	cVector     eigen() override;
	cIdtMatrix* subset(const char* Ba_mask, char C_flag) override;
	// Dense n x n storage of the identity, built on the first call.
	virtual double** materialize();

	// I - S
	cSymMatrix  operator-(const cSymMatrix& S) const;
	// I - I: the zero matrix.
	cZroMatrix  operator-(const cIdtMatrix& I) const;
	// Copies of the operand (I M and I X).
	cStdMatrix* operator*(const cStdMatrix& M) const;
	cMatrix*    operator*(cMatrix& X) const;
	// I (x) D: D's diagonal repeated n times.
	cDiagMatrix krnk(const cDiagMatrix& D) const;
	// Sum of squared differences between M (or S) and the identity.
	double      compFrobenius(const cStdMatrix& M) const;
	double      compFrobenius(const cSymMatrix& S) const;

private:
	void _release();
	void _checkOrder(uint32_t N_other) const;
};
