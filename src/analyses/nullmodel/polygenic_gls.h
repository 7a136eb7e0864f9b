// Generalised least squares in the rotated space of the polygenic model and
// the small p x p algebra around it, shared by the fits (polygenic*.cpp) and
// the variant score test (variant_score.cpp).  Internal to those units.
//
// With diagonal weights w (the rotated inverse variance, up to a factor):
//   C = X* W X*' (p x p), beta = C^-1 X* W y*, r* = y* - X*' beta,
//   W r* = P y* and Q = r*' W r* = y*' P y*,
// where P = W - W X*' C^-1 X* W and X* is the p x n rotated design.  Every
// trace of P with a diagonal matrix is a sum over the n components minus the
// trace of a p x p product, so nothing is O(n^2).
#pragma once
#include <cstdint>
#include <vector>

#include "analyses/nullmodel/polygenic.h"

namespace polygenic {

// An eigenvalue as the model uses it: negative values count as 0.
inline double effLambda(double R_lambda) { return R_lambda > 0.0 ? R_lambda : 0.0; }
// True when every eigenvalue is finite.
bool finiteEigenvalues(const PolygenicData& X_data);
// True when some eigenvalue is (or counts as) zero.
bool hasZeroEigenvalue(const PolygenicData& X_data);

// Small symmetric p x p matrices, full row-major storage.
typedef std::vector<double> SmallMatrix;

// A replaced by its inverse; *Rp_logDet (optional) log|A|.  False when A is
// not numerically positive definite: a Cholesky pivot not above 1e-12 times
// its diagonal element (columns collinear to that precision) or not finite.
bool   choleskyInverse(SmallMatrix& A, uint32_t p, double* Rp_logDet = nullptr);
// X* diag(v) X*' into A (p x p).
void   weightedCross(const PolygenicData& X_data, const double* Ra_v, SmallMatrix& A);
// X* (v .* z) into Ra_out (p).
void   weightedProject(const PolygenicData& X_data, const double* Ra_v, const double* Ra_z, double* Ra_out);
// tr(A B) of two p x p matrices.
double traceProduct(const SmallMatrix& A, const SmallMatrix& B, uint32_t p);
// A B of two p x p matrices.
SmallMatrix matrixProduct(const SmallMatrix& A, const SmallMatrix& B, uint32_t p);
// log|X X'| of the rotated (or plain) design; false when it is singular.
bool   logDetDesign(const PolygenicData& X_data, double& R_logDet);

// The least-squares state at one set of weights.
struct GlsState {
	std::vector<double> Ra_w;      // the weights (n)
	SmallMatrix         Ra_cInv;   // C^-1
	double              R_logDetC = 0.0;
	std::vector<double> Ra_beta;   // p
	std::vector<double> Ra_res;    // r* (n)
	std::vector<double> Ra_wRes;   // W r* = P y* (n)
	double              R_quad = 0.0; // r*' W r*
};
// Fills X_gls for the weights already in X_gls.Ra_w.  False when C is not
// positive definite (a singular design).
bool   gls(const PolygenicData& X_data, GlsState& X_gls);
// Ra_out = P z for the weights and C of X_gls (Ra_out may not alias z).
void   applyP(const PolygenicData& X_data, const GlsState& X_gls, const double* Ra_z, double* Ra_out);
// tr(P diag(v)) = sum w_i v_i - tr(C^-1 X* diag(w^2 v) X*').
double traceP(const PolygenicData& X_data, const GlsState& X_gls, const double* Ra_v);

} // namespace polygenic
