// The symmetric inverses and the Cholesky factor as the analyses take them.
// The linear algebra only tells how it ended; here that becomes the program's
// log lines, its diagnostic files and its halts.
#pragma once
#include <cstdint>

// invSymMat with its reports.  A singular matrix of order 1 or 2 logs
// "Matrix is singular" and gives null.  A larger one logs "This matrix is
// singular" (when the elimination met an exact zero pivot) and "Matrix is not
// invertible so --ginv is used instead", and gets its pseudo-inverse, which is
// also written to "SVD.inv.cor"; a pseudo-inverse that fails halts ("Generalized
// inverse with SVD failed").  A solve of a second or more logs its time under
// --verbose.  *Bp_ginv, when given, tells whether the pseudo-inverse took the
// inverse's place.
double** invertSymmetric(double** A, uint32_t N_sz, bool B_threaded, bool* Bp_ginv = nullptr);
// SinvSymMat with the same reports, but no file, and every solve of order 3
// or more logs its time under --verbose.
double** invertSymmetricLower(double** S, uint32_t N_sz, bool B_threaded, bool* Bp_ginv = nullptr);
// chol, halting "choldc failed" when A is not positive definite, after writing
// A as it stood to "chol.fail.mat".
void cholOrHalt(double** A, uint32_t N_sz);
