// The program's own family-based kernel test and the other forms of SKAT-O.
#include "analyses/genetest/skato_forms.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
const double R_NaN = std::numeric_limits<double>::quiet_NaN();
} // namespace

PhenotypeTerms makePhenotypeTerms(const std::vector<double>& Ra_Y, const SymmetricOperator& X_phi,
                                  const SymmetricOperator& X_phiInv) {
	PhenotypeTerms X;
	uint32_t       n = X.N_n = (uint32_t)Ra_Y.size();
	X.Ra_Y               = Ra_Y;
	std::vector<double> Ra_pi1 = symRowSums(X_phiInv);
	double              R_tot  = 0.0, R_sumY = 0.0;
	for (uint32_t i = 0; i < n; i++) {
		R_tot += Ra_pi1[i];
		R_sumY += Ra_Y[i];
	}
	X.R_c = (R_tot != 0.0 && std::isfinite(R_tot)) ? 1.0 / R_tot : R_NaN;
	X.Ra_meanW.resize(n);
	X.Ra_centred.resize(n);
	for (uint32_t i = 0; i < n; i++) {
		X.Ra_meanW[i]   = X.R_c * Ra_pi1[i];
		X.Ra_centred[i] = Ra_Y[i] - X.Ra_meanW[i] * R_sumY;
	}
	X.R_scale = symQuadForm(X_phi, Ra_Y.data(), Ra_Y.data()) - X.R_c * R_sumY * R_sumY;
	return X;
}

std::vector<double> metaScoreWeights(const std::vector<double>& Ra_Y, const std::vector<double>& Ra_phiInvY, double R_c,
                                     double R_scale) {
	const size_t        n      = Ra_Y.size();
	const double        R_root = std::sqrt(R_scale);
	std::vector<double> Ra_m(n);
	double              R_max = 0.0;
	for (size_t i = 0; i < n; i++) {
		Ra_m[i] = (Ra_Y[i] - R_c * Ra_phiInvY[i]) / R_root;
		R_max   = std::max(R_max, std::fabs(Ra_m[i]));
	}
	const double R_round = (double)n * std::numeric_limits<double>::epsilon() * R_max;
	for (double& R : Ra_m)
		if (std::fabs(R) <= R_round) R = 0.0;
	return Ra_m;
}

std::vector<double> geneScores(const RealMatrix& X_G, const std::vector<double>& Ra_r) {
	std::vector<double> Ra_S(X_G.N_row);
	for (uint32_t v = 0; v < X_G.N_row; v++) Ra_S[v] = dot(X_G.row(v), Ra_r.data(), X_G.N_col);
	return Ra_S;
}

namespace {
// W H W.
RealMatrix _weighted(const RealMatrix& X_H, const double* Ra_w) {
	RealMatrix K = X_H;
	for (uint32_t i = 0; i < K.N_row; i++)
		for (uint32_t j = 0; j < K.N_col; j++) K.at(i, j) *= Ra_w[i] * Ra_w[j];
	return K;
}
} // namespace

SkatoInput ownTestInput(const std::vector<double>& Ra_S, const RealMatrix& X_H, const double* Ra_w, double R_scale) {
	SkatoInput X;
	X.Ra_score.resize(Ra_S.size());
	for (size_t v = 0; v < Ra_S.size(); v++) X.Ra_score[v] = Ra_w[v] * Ra_S[v];
	X.X_kernel = _weighted(X_H, Ra_w);
	X.R_scale  = R_scale;
	return X;
}

// ---- continuous form ---------------------------------------------------------------------

ContinuousTerms makeContinuousTerms(const SymmetricOperator& X_vInv, const RealMatrix& X_Z,
                                    const std::vector<double>& Ra_y, bool B_residualIsScore) {
	ContinuousTerms X;
	X.X_vInv     = X_vInv;
	X.X_vInvZ    = symApplyRows(X_vInv, X_Z);
	RealMatrix A = matMulT(X_Z, X.X_vInvZ);
	X.B_ok       = choleskyInverse(A, X.X_zvzInv);
	X.Ra_b       = B_residualIsScore ? Ra_y : projectPhenotype(X, Ra_y);
	return X;
}

std::vector<double> projectPhenotype(const ContinuousTerms& X_t, const std::vector<double>& Ra_y) {
	uint32_t            n = X_t.X_vInv.N_n, q = X_t.X_vInvZ.N_row;
	std::vector<double> Ra_out(n, R_NaN);
	if (!X_t.B_ok) return Ra_out;
	symApply(X_t.X_vInv, Ra_y.data(), Ra_out.data());
	// P y = V^-1 y - (V^-1 Z') (Z V^-1 Z')^-1 (Z V^-1 y).
	std::vector<double> Ra_zy(q), Ra_c(q, 0.0);
	for (uint32_t a = 0; a < q; a++) Ra_zy[a] = dot(X_t.X_vInvZ.row(a), Ra_y.data(), n);
	for (uint32_t a = 0; a < q; a++)
		for (uint32_t b = 0; b < q; b++) Ra_c[a] += X_t.X_zvzInv.at(a, b) * Ra_zy[b];
	for (uint32_t a = 0; a < q; a++)
		for (uint32_t i = 0; i < n; i++) Ra_out[i] -= X_t.X_vInvZ.at(a, i) * Ra_c[a];
	return Ra_out;
}

std::vector<double> polygenicResidual(const ContinuousTerms& X_t, const std::vector<double>& Ra_y, double R_sig2) {
	std::vector<double> Ra_r = projectPhenotype(X_t, Ra_y);
	for (double& r : Ra_r) r *= R_sig2;
	return Ra_r;
}

bool polygenicInverse(const SymmetricOperator& X_phi, double R_sig2, double R_sig2g, SymmetricOperator& X_out) {
	uint32_t   n = X_phi.N_n;
	RealMatrix V = symDense(X_phi);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j < n; j++) V.at(i, j) = R_sig2g * V.at(i, j) + (i == j ? R_sig2 : 0.0);
	RealMatrix X_inv;
	if (!choleskyInverse(V, X_inv)) return false;
	X_out = symmetricFromDense(X_inv);
	return true;
}

SkatoInput continuousInput(const ContinuousTerms& X_t, const RealMatrix& X_weighted) {
	uint32_t   k = X_weighted.N_row, q = X_t.X_vInvZ.N_row;
	SkatoInput X;
	X.Ra_score = geneScores(X_weighted, X_t.Ra_b);
	// X P X' = X V^-1 X' - (X V^-1 Z')(Z V^-1 Z')^-1 (Z V^-1 X').
	RealMatrix X_vx = symApplyRows(X_t.X_vInv, X_weighted);
	RealMatrix K    = matMulT(X_weighted, X_vx);
	RealMatrix B    = matMulT(X_weighted, X_t.X_vInvZ); // k x (q+1)
	RealMatrix BA   = matMul(B, X_t.X_zvzInv);
	for (uint32_t i = 0; i < k; i++)
		for (uint32_t j = 0; j < k; j++) K.at(i, j) -= dot(BA.row(i), B.row(j), q);
	for (uint32_t i = 0; i < k; i++) // symmetric up to rounding: make it exactly so
		for (uint32_t j = 0; j < i; j++) K.at(i, j) = K.at(j, i) = 0.5 * (K.at(i, j) + K.at(j, i));
	X.X_kernel = K;
	X.R_scale  = 1.0;
	return X;
}

namespace {

// V^-1 X' (k rows of n): sample j with non-zero cells adds x_vj times column
// j of V^-1 to row v; summed over j ascending, as V^-1 x_v sums its terms.
void _projectCells(const SymmetricOperator& X_vInv, const GeneGenotypes& X_gene, const double* Ra_w, RealMatrix& Y) {
	Y.N_row = X_gene.N_variant;
	Y.N_col = X_gene.N_sample;
	Y.Ra_val.assign((size_t)Y.N_row * Y.N_col, 0.0);
	for (uint32_t j = 0; j < X_gene.N_sample; j++)
		for (size_t c = X_gene.Na_start[j]; c < X_gene.Na_start[j + 1]; c++) {
			uint32_t v = X_gene.Na_cellVariant[c];
			symAddColumn(X_vInv, j, X_gene.cellValue(c) * Ra_w[v], Y.row(v));
		}
}

// X A' for the rows A (r x n): [v][a] = sum_i x_vi A_ai over the cells of X.
void _cellProducts(const GeneGenotypes& X_gene, const double* Ra_w, const RealMatrix& A, RealMatrix& X_out) {
	uint32_t k = X_gene.N_variant, r = A.N_row;
	X_out.N_row = k;
	X_out.N_col = r;
	X_out.Ra_val.assign((size_t)k * r, 0.0);
	for (uint32_t i = 0; i < X_gene.N_sample; i++)
		for (size_t c = X_gene.Na_start[i]; c < X_gene.Na_start[i + 1]; c++) {
			uint32_t v   = X_gene.Na_cellVariant[c];
			double   x   = X_gene.cellValue(c) * Ra_w[v];
			double*  out = X_out.row(v);
			for (uint32_t a = 0; a < r; a++) out[a] += x * A.at(a, i);
		}
}

} // namespace

SkatoInput continuousGeneInput(const ContinuousTerms& X_t, const GeneGenotypes& X_gene, const double* Ra_w,
                               ContinuousScratch& X_s) {
	uint32_t   k = X_gene.N_variant, q = X_t.X_vInvZ.N_row;
	SkatoInput X;
	X.Ra_score.assign(k, 0.0);
	for (uint32_t i = 0; i < X_gene.N_sample; i++)
		for (size_t c = X_gene.Na_start[i]; c < X_gene.Na_start[i + 1]; c++) {
			uint32_t v = X_gene.Na_cellVariant[c];
			X.Ra_score[v] += X_gene.cellValue(c) * Ra_w[v] * X_t.Ra_b[i];
		}
	// X P X' = X V^-1 X' - (X V^-1 Z')(Z V^-1 Z')^-1 (Z V^-1 X'), as continuousInput.
	_projectCells(X_t.X_vInv, X_gene, Ra_w, X_s.X_vx);
	RealMatrix K;
	_cellProducts(X_gene, Ra_w, X_s.X_vx, K);
	_cellProducts(X_gene, Ra_w, X_t.X_vInvZ, X_s.X_b);
	RealMatrix BA = matMul(X_s.X_b, X_t.X_zvzInv);
	for (uint32_t i = 0; i < k; i++)
		for (uint32_t j = 0; j < k; j++) K.at(i, j) -= dot(BA.row(i), X_s.X_b.row(j), q);
	for (uint32_t i = 0; i < k; i++) // symmetric up to rounding: make it exactly so
		for (uint32_t j = 0; j < i; j++) K.at(i, j) = K.at(j, i) = 0.5 * (K.at(i, j) + K.at(j, i));
	X.X_kernel = K;
	X.R_scale  = 1.0;
	return X;
}

RealMatrix squaredProjectedKernel(const RealMatrix& X_weighted, const RealMatrix& X_proj, double R_rho) {
	uint32_t   k = X_weighted.N_row, n = X_weighted.N_col;
	RealMatrix X_xp = matMul(X_weighted, X_proj); // X P (k x n)
	RealMatrix K    = matMulT(X_xp, X_weighted);  // X P X' (k x k)
	RealMatrix R(k, k, R_rho);
	for (uint32_t v = 0; v < k; v++) R.at(v, v) = 1.0;
	RealMatrix A = matMul(matMul(matMul(R, K), R), X_xp); // R K R X P (k x n)
	// X'A, row i summing x_vi times row v of A over the non-zero x_vi.
	RealMatrix M(n, n);
	for (uint32_t v = 0; v < k; v++)
		for (uint32_t i = 0; i < n; i++) {
			double x = X_weighted.at(v, i);
			if (x == 0.0) continue;
			double*       Ra_out = M.row(i);
			const double* Ra_a   = A.row(v);
			for (uint32_t j = 0; j < n; j++) Ra_out[j] += x * Ra_a[j];
		}
	return M;
}

// ---- several phenotypes -----------------------------------------------------------------------

MultiPhenotypeTerms makeMultiPhenotypeTerms(const RealMatrix& X_R, const SymmetricOperator& X_phi,
                                            const PhenotypeTerms& X_pheno) {
	return centredMultiPhenotypeTerms(X_R, X_phi, std::vector<double>(X_R.N_col, 1.0), X_pheno.Ra_meanW);
}

MultiPhenotypeTerms centredMultiPhenotypeTerms(const RealMatrix& X_R, const SymmetricOperator& X_phi,
                                               const std::vector<double>& Ra_u, const std::vector<double>& Ra_m) {
	MultiPhenotypeTerms X;
	uint32_t            m = X.N_m = X_R.N_row, n = X.N_n = X_R.N_col;
	X.X_centred = X_R;
	for (uint32_t a = 0; a < m; a++) {
		double R_sum = 0.0;
		for (uint32_t i = 0; i < n; i++) R_sum += X_R.at(a, i) * Ra_u[i];
		for (uint32_t i = 0; i < n; i++) X.X_centred.at(a, i) -= R_sum * Ra_m[i];
	}
	// Sigma = R (Phi - cJ) R' = Rc Phi Rc' (Phi m = c 1 makes the two equal;
	// for another u, R (Phi - u u' / u'Phi^-1 u) R').
	RealMatrix X_rPhi = symApplyRows(X_phi, X.X_centred);
	X.X_sigma         = matMulT(X.X_centred, X_rPhi);
	for (uint32_t a = 0; a < m; a++)
		for (uint32_t b = 0; b < a; b++) X.X_sigma.at(a, b) = X.X_sigma.at(b, a);
	X.R_sigmaTotal = 0.0;
	for (double s : X.X_sigma.Ra_val) X.R_sigmaTotal += s;
	X.Ra_colSums.assign(n, 0.0);
	for (uint32_t a = 0; a < m; a++)
		for (uint32_t i = 0; i < n; i++) X.Ra_colSums[i] += X.X_centred.at(a, i);
	return X;
}

SkatoInput mthomInput(const MultiPhenotypeTerms& X_t, const RealMatrix& X_G, const RealMatrix& X_H,
                      const double* Ra_w) {
	return ownTestInput(geneScores(X_G, X_t.Ra_colSums), X_H, Ra_w, X_t.R_sigmaTotal);
}

SkatoInput mthomInput(const MultiPhenotypeTerms& X_t, const GeneGenotypes& X_gene, const RealMatrix& X_H,
                      const double* Ra_w) {
	std::vector<double> Ra_S(X_gene.N_variant);
	variantScores(X_gene, X_t.Ra_colSums.data(), Ra_S.data());
	return ownTestInput(Ra_S, X_H, Ra_w, X_t.R_sigmaTotal);
}

SkatoInput mthomInput(const MultiPhenotypeTerms& X_t, const CellMatrix& X_G, const RealMatrix& X_H,
                      const double* Ra_w) {
	std::vector<double> Ra_S(X_G.N_row);
	cellRowProducts(X_G, X_t.Ra_colSums.data(), Ra_S.data());
	return ownTestInput(Ra_S, X_H, Ra_w, X_t.R_sigmaTotal);
}

namespace {

// Rc G' (m x k) given, the scores, weights and kernel of --mthet.
SkatoInput _mthetInput(const MultiPhenotypeTerms& X_t, const RealMatrix& X_xr, const RealMatrix& X_H,
                       const double* Ra_w) {
	uint32_t   k = X_xr.N_col, m = X_t.N_m, p = k * m;
	SkatoInput X;
	X.Ra_score.resize(p);
	X.X_kernel = RealMatrix(p, p);
	// Index j m + a: phenotype fastest, in the scores, the weights and the
	// kernel alike, so that every score meets its own variant's weight.
	for (uint32_t j = 0; j < k; j++)
		for (uint32_t a = 0; a < m; a++) {
			X.Ra_score[j * m + a] = Ra_w[j] * X_xr.at(a, j);
			for (uint32_t l = 0; l < k; l++)
				for (uint32_t b = 0; b < m; b++)
					X.X_kernel.at(j * m + a, l * m + b) = Ra_w[j] * Ra_w[l] * X_H.at(j, l) * X_t.X_sigma.at(a, b);
		}
	X.R_scale = 1.0;
	return X;
}

} // namespace

SkatoInput mthetInput(const MultiPhenotypeTerms& X_t, const RealMatrix& X_G, const RealMatrix& X_H,
                      const double* Ra_w) {
	return _mthetInput(X_t, matMulT(X_t.X_centred, X_G), X_H, Ra_w);
}

SkatoInput mthetInput(const MultiPhenotypeTerms& X_t, const GeneGenotypes& X_gene, const RealMatrix& X_H,
                      const double* Ra_w) {
	// Row a of Rc G' is the scores of the gene against phenotype a's residuals.
	RealMatrix X_xr(X_t.N_m, X_gene.N_variant);
	for (uint32_t a = 0; a < X_t.N_m; a++) variantScores(X_gene, X_t.X_centred.row(a), X_xr.row(a));
	return _mthetInput(X_t, X_xr, X_H, Ra_w);
}

SkatoInput mthetInput(const MultiPhenotypeTerms& X_t, const CellMatrix& X_G, const RealMatrix& X_H,
                      const double* Ra_w) {
	RealMatrix X_xr(X_t.N_m, X_G.N_row);
	for (uint32_t a = 0; a < X_t.N_m; a++) cellRowProducts(X_G, X_t.X_centred.row(a), X_xr.row(a));
	return _mthetInput(X_t, X_xr, X_H, Ra_w);
}
