// Rotation, starting values, the independent fit, the fallback rule, the
// estimate record and the BLUP of the polygenic model (see polygenic.h).
#include "analyses/nullmodel/polygenic.h"

#include <cmath>
#include <cstdlib>

#include "analyses/nullmodel/polygenic_gls.h"
#include "dev/buffers.h"
#include "dev/memmgr.h"
#include "linalg/decomp.h"
#include "linalg/threaded_products.h"
#include "linalg/eigen_kernels.h"
#include "linalg/matrix_kernels.h"

using namespace polygenic;

namespace {

const double R_NAN = std::numeric_limits<double>::quiet_NaN();
// det(I) / (I11 I22) at or below this: the information of (sig2, gamma) is singular.
const double R_INFO_SINGULAR = 1e-12;

bool _validVariances(double R_sig2, double R_sig2g) {
	return std::isfinite(R_sig2) && std::isfinite(R_sig2g) && R_sig2 >= 0.0 && R_sig2g >= 0.0 &&
	       (R_sig2 > 0.0 || R_sig2g > 0.0);
}

// Weights 1 / (lambda_i + delta) of H = K + delta I, scaled to
// 1 / (gamma lambda_i + 1) with gamma = sig2g / sig2 where that is finite:
// the least squares do not depend on the scale.  False when a weight is
// infinite (sig2 = 0 at a zero eigenvalue).
bool _weights(const PolygenicData& X_data, double R_sig2, double R_sig2g, std::vector<double>& Ra_w) {
	Ra_w.resize(X_data.N_sample);
	for (uint32_t i = 0; i < X_data.N_sample; i++) {
		double R_v = R_sig2g * effLambda(X_data.Ra_lambda[i]) + R_sig2;
		if (!(R_v > 0.0)) return false;
		Ra_w[i] = 1.0 / R_v;
	}
	return true;
}

// The 2 x 2 symmetric pseudo-inverse of [a b; b d], eigenvalues below the
// matrix's precision dropped (rankTolerance, the rule of the program's SVD
// inverse).
void _pinv2(double a, double b, double d, double& Ra_00, double& Ra_01, double& Ra_11) {
	double R_m = 0.5 * (a + d), R_r = std::hypot(0.5 * (a - d), b);
	double R_l[2] = {R_m + R_r, R_m - R_r};
	// Unit eigenvectors (c, s) of the two eigenvalues.
	double R_c[2], R_s[2];
	for (int k = 0; k < 2; k++) {
		double R_x = b, R_y = R_l[k] - a;
		if (R_x == 0.0 && R_y == 0.0) R_x = R_l[k] - d, R_y = b;
		if (R_x == 0.0 && R_y == 0.0) R_x = (k == 0), R_y = (k == 1);
		double R_n = std::hypot(R_x, R_y);
		R_c[k] = R_x / R_n, R_s[k] = R_y / R_n;
	}
	double R_t = rankTolerance(R_l[0] > 0.0 ? R_l[0] : 0.0, 2);
	Ra_00 = Ra_01 = Ra_11 = 0.0;
	for (int k = 0; k < 2; k++) {
		if (!(R_l[k] > 0.0) || R_l[k] < R_t) continue;
		Ra_00 += R_c[k] * R_c[k] / R_l[k];
		Ra_01 += R_c[k] * R_s[k] / R_l[k];
		Ra_11 += R_s[k] * R_s[k] / R_l[k];
	}
}

} // namespace

EigenRotation::EigenRotation(const FamilyEigenvectors& X_family) : N_order(X_family.N_order), Xp_family(&X_family) {}

namespace {

// Row j of the result, for each of the r rows a of A: (U a)_j, block by
// block: the block's eigenvector rows times a's cells at its members.
void _rotateByBlocks(const FamilyEigenvectors& X_f, double** Ra_rows, uint32_t N_rows, double** Ra_out) {
	for (const FamilyEigenvectors::Block& X_b : X_f.Xa_block) {
		size_t k = X_b.Na_member.size();
		for (uint32_t r = 0; r < N_rows; r++)
			for (size_t q = 0; q < k; q++) {
				const double* Ra_u = X_b.Ra_vec.data() + q * k;
				double        R_s  = 0.0;
				for (size_t a = 0; a < k; a++) R_s += Ra_u[a] * Ra_rows[r][X_b.Na_member[a]];
				Ra_out[r][X_b.Na_row[q]] = R_s;
			}
	}
}

} // namespace

double** rotateRows(const EigenRotation& X_U, double** Ra_rows, uint32_t N_rows) {
	const uint32_t n = X_U.N_order;
	if (X_U.Xp_family) {
		double** Ra_out = _sseMatrix(N_rows, n);
		_rotateByBlocks(*X_U.Xp_family, Ra_rows, N_rows, Ra_out);
		return Ra_out;
	}
	// U A' through the packed product of the eigendecomposition (its wider
	// vector path where the processor has one; the same bits for any thread
	// count): A' is n x r, so the product streams U once per block of rows.
	cRowMatrix X_at(n, N_rows), X_prod(n, N_rows);
	for (uint32_t r = 0; r < N_rows; r++)
		for (uint32_t k = 0; k < n; k++) X_at[k][r] = Ra_rows[r][k];
	eigenGemm(eigenKernels(eEigenKernel::AUTOMATIC), n, N_rows, n, GemmOperand{X_U.Ra_rows, 0},
	          GemmOperand{X_at.rows(), 0}, GemmTarget{X_prod.rows(), 0}, eGemmMode::SET, false, true);
	double** Ra_out = _sseMatrix(N_rows, n);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t r = 0; r < N_rows; r++) Ra_out[r][i] = X_prod[i][r];
	return Ra_out;
}

double** rotateRows(double** Ra_U, uint32_t N_sample, double** Ra_rows, uint32_t N_rows) {
	return rotateRows(EigenRotation(Ra_U, N_sample), Ra_rows, N_rows);
}

std::vector<double> rotateVector(const EigenRotation& X_U, const double* Ra_v) {
	uint32_t n       = X_U.N_order;
	double*  Ra_row  = _sseVector(n, Ra_v);
	double*  Ra_in[] = {Ra_row};
	double** Ra_out  = rotateRows(X_U, Ra_in, 1);
	std::vector<double> Ra_ret(Ra_out[0], Ra_out[0] + n);
	deallocMatrix(Ra_out, 1, true);
	free(Ra_row);
	return Ra_ret;
}

std::vector<double> rotateVector(double** Ra_U, uint32_t N_sample, const double* Ra_v) {
	return rotateVector(EigenRotation(Ra_U, N_sample), Ra_v);
}

std::vector<double> rotateBack(const EigenRotation& X_U, const double* Ra_v) {
	uint32_t n = X_U.N_order;
	if (X_U.Xp_family) {
		// Sample i takes its own family's eigenvectors only.
		std::vector<double> Ra_ret(n, 0.0);
		for (const FamilyEigenvectors::Block& X_b : X_U.Xp_family->Xa_block) {
			size_t k = X_b.Na_member.size();
			for (size_t a = 0; a < k; a++) {
				double R_s = 0.0;
				for (size_t q = 0; q < k; q++) R_s += X_b.Ra_vec[q * k + a] * Ra_v[X_b.Na_row[q]];
				Ra_ret[X_b.Na_member[a]] = R_s;
			}
		}
		return Ra_ret;
	}
	double* Ra_out = sseVpM(Ra_v, n, X_U.Ra_rows, n, n);
	std::vector<double> Ra_ret(Ra_out, Ra_out + n);
	free(Ra_out);
	return Ra_ret;
}

std::vector<double> rotateBack(double** Ra_U, uint32_t N_sample, const double* Ra_v) {
	return rotateBack(EigenRotation(Ra_U, N_sample), Ra_v);
}

namespace {

// The least-squares part of the moment start: the residuals E of y on X and
// v = E'E / (n - 1).  False when XX' is singular or n <= p.
bool _leastSquaresStart(const double* Ra_y, double** Ra_X, uint32_t n, uint32_t N_fixed, bool B_reml,
                        PolygenicStart& X_start, std::vector<double>& Ra_e, double& R_v) {
	X_start           = PolygenicStart();
	PolygenicFit X_ls = fitIndependent(Ra_y, Ra_X, n, N_fixed, B_reml);
	if (!X_ls.ok()) return false;
	Ra_e.assign(Ra_y, Ra_y + n);
	for (uint32_t k = 0; k < N_fixed; k++)
		for (uint32_t i = 0; i < n; i++) Ra_e[i] -= Ra_X[k][i] * X_ls.Ra_beta[k];
	double R_ee = 0.0;
	for (uint32_t i = 0; i < n; i++) R_ee += Ra_e[i] * Ra_e[i];
	R_v            = R_ee / (n - 1.0);
	X_start.R_sig2 = X_ls.R_sig2; // the independent start, unless the moments give another
	return true;
}

// The start from the moment proportion z'Az / sum(A^2), bounded.
void _proportionStart(double R_zAz, double R_ss, double R_v, PolygenicStart& X_start) {
	double R_prop  = R_zAz / R_ss;
	X_start.R_prop = R_prop;
	if (R_prop <= 0.01) R_prop = 0.01, X_start.B_adjusted = true;
	else if (R_prop >= 0.99) R_prop = 0.99, X_start.B_adjusted = true;
	X_start.R_sig2g = R_prop * R_v;
	X_start.R_sig2  = R_v - X_start.R_sig2g;
}

} // namespace

bool momentStart(double** Ra_K, const double* Ra_y, double** Ra_X, uint32_t N_sample, uint32_t N_fixed, bool B_reml,
                 PolygenicStart& X_start) {
	uint32_t            n = N_sample;
	std::vector<double> Ra_e;
	double              R_v = 0.0;
	if (!_leastSquaresStart(Ra_y, Ra_X, n, N_fixed, B_reml, X_start, Ra_e, R_v)) return false;

	double R_t = 0.0;
	if (Ra_K) {
		for (uint32_t i = 0; i < n; i++)
			for (uint32_t j = 0; j < n; j++) R_t += Ra_K[i][j] - (i == j ? 1.0 : 0.0);
		R_t /= (double)n * (double)n;
	}
	if (!Ra_K || R_t == 0.0) {
		X_start.B_independent = true;
		return true;
	}
	// z'Az and sum(A^2) with A = K - I - t, cell by cell.
	double R_sd = std::sqrt(R_v), R_zAz = 0.0, R_ss = 0.0;
	for (uint32_t i = 0; i < n; i++) {
		double R_zi = Ra_e[i] / R_sd, R_row = 0.0;
		for (uint32_t j = 0; j < n; j++) {
			double R_a = Ra_K[i][j] - (i == j ? 1.0 : 0.0) - R_t;
			R_row += R_a * (Ra_e[j] / R_sd);
			R_ss += R_a * R_a;
		}
		R_zAz += R_zi * R_row;
	}
	_proportionStart(R_zAz, R_ss, R_v, X_start);
	return true;
}

bool momentStart(const FamilyBlockMatrix& X_K, const double* Ra_y, double** Ra_X, uint32_t N_fixed, bool B_reml,
                 PolygenicStart& X_start) {
	const uint32_t      n = X_K.order();
	std::vector<double> Ra_e;
	double              R_v = 0.0;
	if (!_leastSquaresStart(Ra_y, Ra_X, n, N_fixed, B_reml, X_start, Ra_e, R_v)) return false;

	// Every cell outside the families and the lone diagonals is 0: K - I
	// sums over the stored cells alone, and A = K - I - t is -t there.
	const std::vector<FamilyBlockMatrix::Block>& Xa_block = X_K.blocks();
	double                                       R_t      = 0.0;
	for (const FamilyBlockMatrix::Block& X_b : Xa_block)
		for (uint32_t a = 0; a < X_b.size(); a++)
			for (uint32_t c = 0; c < X_b.size(); c++) R_t += X_b.at(a, c) - (a == c ? 1.0 : 0.0);
	for (uint32_t i = 0; i < n; i++)
		if (X_K.blockOf(i) < 0) R_t += X_K.cell(i, i) - 1.0;
	R_t /= (double)n * (double)n;
	if (R_t == 0.0) {
		X_start.B_independent = true;
		return true;
	}
	// z'Az = sum_i z_i (sum over i's stored cells of A_ij z_j - t (sum of the
	// other z_j)); sum(A^2) = the stored cells' A^2 + t^2 for every other cell.
	const double        R_sd = std::sqrt(R_v);
	std::vector<double> Ra_z(n);
	double              R_zSum = 0.0, R_zAz = 0.0, R_ss = 0.0;
	for (uint32_t i = 0; i < n; i++) R_zSum += Ra_z[i] = Ra_e[i] / R_sd;
	for (const FamilyBlockMatrix::Block& X_b : Xa_block)
		for (uint32_t a = 0; a < X_b.size(); a++) {
			double R_row = 0.0, R_inside = 0.0;
			for (uint32_t c = 0; c < X_b.size(); c++) {
				double R_a = X_b.at(a, c) - (a == c ? 1.0 : 0.0) - R_t;
				R_row += R_a * Ra_z[X_b.Na_member[c]];
				R_inside += Ra_z[X_b.Na_member[c]];
				R_ss += R_a * R_a;
			}
			R_zAz += Ra_z[X_b.Na_member[a]] * (R_row - R_t * (R_zSum - R_inside));
		}
	for (uint32_t i = 0; i < n; i++) {
		if (X_K.blockOf(i) >= 0) continue;
		double R_a = X_K.cell(i, i) - 1.0 - R_t;
		R_zAz += Ra_z[i] * (R_a * Ra_z[i] - R_t * (R_zSum - Ra_z[i]));
		R_ss += R_a * R_a;
	}
	R_ss += ((double)n * (double)n - (double)X_K.storedCells()) * R_t * R_t;
	_proportionStart(R_zAz, R_ss, R_v, X_start);
	return true;
}

PolygenicFit fitIndependent(const double* Ra_y, double** Ra_X, uint32_t N_sample, uint32_t N_fixed, bool B_reml) {
	PolygenicFit X_fit;
	X_fit.X_method = POLY_INDEPENDENT;
	if (N_sample <= N_fixed) {
		X_fit.X_failure = POLYFAIL_INPUT;
		return X_fit;
	}
	std::vector<double> Ra_one(N_sample, 1.0);
	PolygenicData       X_data;
	X_data.N_sample  = N_sample;
	X_data.N_fixed   = N_fixed;
	X_data.Ra_lambda = Ra_one.data(); // unused: sig2g is 0
	X_data.Ra_xRot   = Ra_X;
	X_data.Ra_yRot   = Ra_y;
	GlsState X_gls;
	X_gls.Ra_w = Ra_one;
	if (!gls(X_data, X_gls)) {
		X_fit.X_failure = POLYFAIL_SINGULAR_DESIGN;
		return X_fit;
	}
	X_fit.R_sig2  = X_gls.R_quad / (B_reml ? (double)(N_sample - N_fixed) : (double)N_sample);
	X_fit.R_sig2g = 0.0;
	X_fit.R_logL  = 0.0;
	X_fit.R_delta = std::numeric_limits<double>::infinity();
	X_fit.Ra_beta = X_gls.Ra_beta;
	return X_fit;
}

PolygenicFit fitPolygenic(const PolygenicData& X_data, const PolygenicStart& X_start, const PolygenicSettings& X_set) {
	if (X_start.B_independent)
		return fitIndependent(X_data.Ra_yRot, X_data.Ra_xRot, X_data.N_sample, X_data.N_fixed, X_set.B_reml);
	if (X_set.B_spectral) return fitSpectral(X_data, X_set);
	PolygenicFit X_iter = fitIterative(X_data, X_start.R_sig2, X_start.R_sig2g, X_set);
	if (X_iter.ok() || X_iter.X_failure == POLYFAIL_INPUT) return X_iter;
	PolygenicFit X_fit  = fitSpectral(X_data, X_set);
	X_fit.X_iterFailure = X_iter.X_failure;
	X_fit.B_emSkipped   = X_iter.B_emSkipped;
	X_fit.N_emSteps     = X_iter.N_emSteps;
	X_fit.N_updates     = X_iter.N_updates;
	X_fit.Xa_trace      = std::move(X_iter.Xa_trace);
	return X_fit;
}

bool estimateRecord(const PolygenicData& X_data, double R_sig2, double R_sig2g, double R_logL, const double* Ra_beta,
                    double* Ra_record, std::vector<double>* Ra_betaCov) {
	uint32_t n = X_data.N_sample, p = X_data.N_fixed;
	if (Ra_betaCov) Ra_betaCov->clear();
	for (uint32_t k = 3; k < estimateRecordLength(p); k++) Ra_record[k] = R_NAN;
	Ra_record[0] = R_sig2, Ra_record[1] = R_sig2g, Ra_record[2] = R_logL;
	for (uint32_t k = 0; k < p; k++) Ra_record[8 + 2 * k] = Ra_beta[k];
	if (!(R_sig2 > 0.0) || !std::isfinite(R_sig2) || !(R_sig2g >= 0.0) || !std::isfinite(R_sig2g)) return false;

	double   R_gamma = R_sig2g / R_sig2;
	GlsState X_gls;
	X_gls.Ra_w.resize(n);
	for (uint32_t i = 0; i < n; i++) X_gls.Ra_w[i] = 1.0 / (R_gamma * effLambda(X_data.Ra_lambda[i]) + 1.0);
	if (!gls(X_data, X_gls)) return false;

	// t1 = tr(P K) and t2 = tr((P K)^2) with P the projection of H_gamma:
	// P K = W L - W X*' C^-1 X* W L (L the eigenvalues), expanded into sums
	// over the components and traces of p x p products.
	std::vector<double> Ra_l(n), Ra_w2l(n), Ra_w3l2(n);
	double              R_t1 = 0.0, R_t2 = 0.0;
	for (uint32_t i = 0; i < n; i++) {
		double R_wl = X_gls.Ra_w[i] * (Ra_l[i] = effLambda(X_data.Ra_lambda[i]));
		R_t1 += R_wl;
		R_t2 += R_wl * R_wl;
		Ra_w2l[i]  = X_gls.Ra_w[i] * R_wl;
		Ra_w3l2[i] = Ra_w2l[i] * R_wl;
	}
	SmallMatrix A2, A3;
	weightedCross(X_data, Ra_w2l.data(), A2);
	weightedCross(X_data, Ra_w3l2.data(), A3);
	SmallMatrix M2 = matrixProduct(X_gls.Ra_cInv, A2, p);
	R_t1 -= traceProduct(X_gls.Ra_cInv, A2, p);
	R_t2 += traceProduct(M2, M2, p) - 2.0 * traceProduct(X_gls.Ra_cInv, A3, p);

	double R_i11 = (n - p) / (2.0 * R_sig2 * R_sig2), R_i12 = R_t1 / (2.0 * R_sig2), R_i22 = R_t2 / 2.0;
	double R_u   = R_i11 * R_i22 - R_i12 * R_i12;
	double R_vs, R_vg, R_c;
	// Singular up to rounding (K = I: t1 = t2 = n - p and u is 0 in exact
	// arithmetic) counts as singular: the inverse would be rounding noise.
	if (R_u > R_INFO_SINGULAR * R_i11 * R_i22)
		R_vs = R_i22 / R_u, R_vg = R_i11 / R_u, R_c = -R_i12 / R_u;
	else
		_pinv2(R_i11, R_i12, R_i22, R_vs, R_c, R_vg);
	double R_share = R_sig2 / (R_sig2 + R_sig2g);
	Ra_record[3] = R_vs;
	Ra_record[4] = R_vs * R_gamma * R_gamma + 2.0 * R_sig2g * R_c + R_sig2 * R_sig2 * R_vg;
	Ra_record[5] = R_sig2g / (R_sig2g + R_sig2);
	Ra_record[6] = R_share * R_share * R_share * R_share * R_vg;
	Ra_record[7] = Ra_record[3] + Ra_record[4] + 2.0 * (R_vs * R_gamma + R_sig2 * R_c);
	for (uint32_t k = 0; k < p; k++) Ra_record[9 + 2 * k] = R_sig2 * X_gls.Ra_cInv[k * p + k];
	if (Ra_betaCov)
		for (double R_c : X_gls.Ra_cInv) Ra_betaCov->push_back(R_sig2 * R_c);
	return true;
}

bool polygenicPrediction(const PolygenicData& X_data, double** Ra_U, double** Ra_X, double R_sig2, double R_sig2g,
                         std::vector<double>& Ra_beta, std::vector<double>& Ra_fixed, std::vector<double>& Ra_blup) {
	return polygenicPrediction(X_data, EigenRotation(Ra_U, X_data.N_sample), Ra_X, R_sig2, R_sig2g, Ra_beta, Ra_fixed,
	                           Ra_blup);
}

bool polygenicPrediction(const PolygenicData& X_data, const EigenRotation& X_U, double** Ra_X, double R_sig2,
                         double R_sig2g, std::vector<double>& Ra_beta, std::vector<double>& Ra_fixed,
                         std::vector<double>& Ra_blup) {
	uint32_t n = X_data.N_sample, p = X_data.N_fixed;
	if (!_validVariances(R_sig2, R_sig2g) || (R_sig2g > 0.0 && X_U.empty())) return false;
	GlsState X_gls;
	if (!_weights(X_data, R_sig2, R_sig2g, X_gls.Ra_w) || !gls(X_data, X_gls)) return false;
	Ra_beta = X_gls.Ra_beta;
	Ra_fixed.assign(n, 0.0);
	for (uint32_t k = 0; k < p; k++)
		for (uint32_t i = 0; i < n; i++) Ra_fixed[i] += Ra_X[k][i] * Ra_beta[k];
	if (R_sig2g == 0.0) {
		Ra_blup.assign(n, 0.0);
		return true;
	}
	// s_i r*_i = sig2g lambda_i / V_i r*_i: zero where lambda_i is zero.
	std::vector<double> Ra_sr(n);
	for (uint32_t i = 0; i < n; i++)
		Ra_sr[i] = R_sig2g * effLambda(X_data.Ra_lambda[i]) * X_gls.Ra_w[i] * X_gls.Ra_res[i];
	Ra_blup = rotateBack(X_U, Ra_sr.data());
	return true;
}
