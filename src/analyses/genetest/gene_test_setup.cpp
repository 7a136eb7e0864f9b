// The per-run mathematics of the gene-level test set-up.
#include "analyses/genetest/gene_test_setup.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>

#include "dataset/missing_value.h"
#include "frame/common.h"
#include "dev/memmgr.h"
#include "linalg/decomp.h"
#include "linalg/matrices/sym.h"
#include "linalg/matrix_kernels.h"

double prevalenceCoded(double R_pheno, double R_prevalence) {
	if (R_pheno == 0.0) return -R_prevalence;
	if (R_pheno == 1.0) return 1.0 - R_prevalence;
	return 0.0;
}

PhenotypeSpread phenotypeSpread(const double* Ra_pheno, const std::vector<uint32_t>& Na_kept) {
	PhenotypeSpread X;
	double          R_first = 0.0;
	for (uint32_t s : Na_kept) {
		double R_y = Ra_pheno[s];
		if (isMissingValue(R_y)) continue;
		if (!X.N_value++) R_first = R_y;
		X.B_varies |= R_y != R_first;
		X.N_case += R_y == 1.0;
		X.N_control += R_y == 0.0;
	}
	return X;
}

// --- logistic fit ------------------------------------------------------------------------

namespace {

double _binomialDeviance(const std::vector<double>& Ra_y, const std::vector<double>& Ra_mu) {
	double R_dev = 0.0;
	for (size_t i = 0; i < Ra_y.size(); i++) R_dev -= 2.0 * (Ra_y[i] > 0.5 ? std::log(Ra_mu[i]) : std::log1p(-Ra_mu[i]));
	return R_dev;
}

// The logistic function, kept inside (eps, 1 - eps) as R's binomial family
// keeps its fitted values.
double _expit(double R_eta) {
	const double R_eps = 2.220446049250313e-16;
	double       R_mu  = 1.0 / (1.0 + std::exp(-R_eta));
	return std::min(std::max(R_mu, R_eps), 1.0 - R_eps);
}

} // namespace

LogisticFit fitLogistic(const RealMatrix& X_Z, const std::vector<double>& Ra_y) {
	const uint32_t p = X_Z.N_row, n = X_Z.N_col;
	LogisticFit    X;
	std::vector<double> Ra_mu(n), Ra_eta(n), Ra_w(n), Ra_z(n);
	for (uint32_t i = 0; i < n; i++) {
		Ra_mu[i]  = (Ra_y[i] + 0.5) / 2.0;
		Ra_eta[i] = std::log(Ra_mu[i] / (1.0 - Ra_mu[i]));
	}
	double R_devOld = _binomialDeviance(Ra_y, Ra_mu);
	for (X.N_iter = 1; X.N_iter <= 25; X.N_iter++) {
		// Working response and weights of the current fit.
		for (uint32_t i = 0; i < n; i++) {
			double R_var = Ra_mu[i] * (1.0 - Ra_mu[i]);
			Ra_w[i]      = R_var;
			Ra_z[i]      = Ra_eta[i] + (Ra_y[i] - Ra_mu[i]) / R_var;
		}
		RealMatrix          X_zwz(p, p);
		std::vector<double> Ra_zwy(p, 0.0);
		for (uint32_t a = 0; a < p; a++) {
			const double* za = X_Z.row(a);
			for (uint32_t i = 0; i < n; i++) Ra_zwy[a] += za[i] * Ra_w[i] * Ra_z[i];
			for (uint32_t b = 0; b <= a; b++) {
				const double* zb = X_Z.row(b);
				double        s  = 0.0;
				for (uint32_t i = 0; i < n; i++) s += za[i] * Ra_w[i] * zb[i];
				X_zwz.at(a, b) = X_zwz.at(b, a) = s;
			}
		}
		RealMatrix X_inv;
		if (!choleskyInverse(X_zwz, X_inv)) return X; // a singular design: not converged
		X.Ra_beta.assign(p, 0.0);
		for (uint32_t a = 0; a < p; a++) X.Ra_beta[a] = dot(X_inv.row(a), Ra_zwy.data(), p);
		for (uint32_t i = 0; i < n; i++) {
			double R_eta = 0.0;
			for (uint32_t a = 0; a < p; a++) R_eta += X_Z.at(a, i) * X.Ra_beta[a];
			Ra_eta[i] = R_eta;
			Ra_mu[i]  = _expit(R_eta);
		}
		double R_dev = _binomialDeviance(Ra_y, Ra_mu);
		if (std::fabs(R_dev - R_devOld) / (std::fabs(R_dev) + 0.1) < 1e-8) {
			X.B_converged = true;
			break;
		}
		R_devOld = R_dev;
	}
	X.Ra_fitted = Ra_mu;
	X.Ra_weight.resize(n);
	for (uint32_t i = 0; i < n; i++) X.Ra_weight[i] = Ra_mu[i] * (1.0 - Ra_mu[i]);
	return X;
}

// --- relatedness ---------------------------------------------------------------------------

namespace {


// Calls X_visit(i, j, value) for every stored off-diagonal non-zero cell.
template <typename VISIT>
void _offDiagonal(const SymmetricOperator& X_m, VISIT X_visit) {
	if (X_m.N_kind == SymmetricOperator::DENSE) {
		for (uint32_t i = 0; i < X_m.N_n; i++)
			for (uint32_t j = 0; j < X_m.N_n; j++)
				if (i != j && X_m.denseAt(i, j) != 0.0) X_visit(i, j, X_m.denseAt(i, j));
	} else if (X_m.N_kind == SymmetricOperator::SPARSE) {
		for (uint32_t i = 0; i < X_m.N_n; i++)
			for (size_t c = X_m.Na_start[i]; c < X_m.Na_start[i + 1]; c++)
				if (X_m.Na_col[c] != i && X_m.Ra_cell[c] != 0.0) X_visit(i, X_m.Na_col[c], X_m.Ra_cell[c]);
	}
}

uint32_t _root(std::vector<uint32_t>& Na_parent, uint32_t i) {
	while (Na_parent[i] != i) i = Na_parent[i] = Na_parent[Na_parent[i]];
	return i;
}

// An operator over the full n x n matrix: sparse rows when at most a quarter
// of the cells are non-zero (the inverse of a block-diagonal matrix), else
// the matrix itself.
SymmetricOperator _fromFull(RealMatrix&& X_full) {
	size_t N_nnz = 0;
	for (double R_v : X_full.Ra_val) N_nnz += R_v != 0.0;
	if (!denseByCount(N_nnz, X_full.N_row))
		return symmetricFromCells(X_full.N_row, N_nnz, [&](uint32_t i, uint32_t j) { return X_full.at(i, j); });
	SymmetricOperator X;
	X.N_kind  = SymmetricOperator::DENSE;
	X.N_n     = X_full.N_row;
	X.X_dense = std::move(X_full);
	return X;
}

// Row pointers into a full matrix, as the decompositions take them (they
// write only into the matrices they are given to fill).
std::vector<double*> _rowsOf(const RealMatrix& X_m) {
	std::vector<double*> Ra(X_m.N_row);
	for (uint32_t i = 0; i < X_m.N_row; i++) Ra[i] = const_cast<double*>(X_m.row(i));
	return Ra;
}

// The generalized inverse of the symmetric s x s matrix whose rows are
// Ra_rows (only cells j <= i are read), from its eigendecomposition with the
// eigenvalues' signs.  The result is made once the decomposition is done, so
// that it never sits beside the decomposition's own work.
RealMatrix _inverseByEigen(double** Ra_rows, uint32_t s, RelatednessInverseSummary* Xp_summary, double R_floor,
                           const uint32_t* Na_at = nullptr) {
	double** Ra_vecs = nullptr;
	double*  Ra_val  = signedEIGENDECOMPOSITION(Ra_rows, s, &Ra_vecs, false);
	RealMatrix           X_out(s, s);
	std::vector<double*> Ra_out = _rowsOf(X_out);
	Xp_summary->add(eigenpairsPseudoInverse(Ra_vecs, Ra_val, s, Ra_out.data(), R_floor), s, Ra_vecs, Ra_val, Na_at);
	deallocMatrix(Ra_vecs, s, true);
	free(Ra_val);
	return X_out;
}

// The Frobenius norm of the symmetric s x s matrix whose lower triangle is Ra_tri.
double _frobeniusOfTriangle(double** Ra_tri, uint32_t s) {
	double R_sum = 0.0;
	for (uint32_t a = 0; a < s; a++)
		for (uint32_t b = 0; b <= a; b++) R_sum += (a == b ? 1.0 : 2.0) * Ra_tri[a][b] * Ra_tri[a][b];
	return std::sqrt(R_sum);
}

// The inverse of the block of the samples Na_member by its Cholesky factor,
// as a lower triangle; null when the block is not positive definite, or
// when it may have an eigenvalue that the generalized inverse would count as
// 0 (below rankTolerance of the largest, or within R_floor, the rounding of
// the cells, of 0): one rule of regularity for every route, so that a block
// within its cells' precision of singular is singular whichever inverse
// meets it.  The least eigenvalue is at least 1 / ||inverse||_F and the
// largest at most ||block||_F: a block that passes has no eigenvalue that the
// rule drops, and one that does not is judged by its eigenvalues.
std::unique_ptr<cSymMatrix> _choleskyInverse(const SymmetricOperator& X_phi, const std::vector<uint32_t>& Na_member,
                                             double R_floor) {
	uint32_t   s = (uint32_t)Na_member.size();
	cSymMatrix X_block(s);
	double**   Ra_tri = X_block.getRowArray();
	for (uint32_t a = 0; a < s; a++)
		for (uint32_t b = 0; b <= a; b++) Ra_tri[a][b] = X_phi.cellAt(Na_member[a], Na_member[b]);
	const double R_zero = std::max(R_floor, rankTolerance(_frobeniusOfTriangle(Ra_tri, s), s));
	std::unique_ptr<cSymMatrix> X_inv(X_block.invChol());
	if (X_inv->row() != s) return nullptr;
	if (!(_frobeniusOfTriangle(X_inv->getRowArray(), s) * R_zero < 1.0)) return nullptr;
	return X_inv;
}

// The inverse of one group's block as a lower triangle: by its Cholesky
// factor, else (or always, B_byEigenvalues) from its eigendecomposition.
std::unique_ptr<cSymMatrix> _invertBlock(const SymmetricOperator& X_phi, const std::vector<uint32_t>& Na_member,
                                         RelatednessInverseSummary* Xp_summary, double R_floor, bool B_byEigenvalues) {
	std::unique_ptr<cSymMatrix> X_inv = B_byEigenvalues ? nullptr : _choleskyInverse(X_phi, Na_member, R_floor);
	if (X_inv) return X_inv;
	uint32_t   s = (uint32_t)Na_member.size();
	RealMatrix X_block(s, s);
	for (uint32_t a = 0; a < s; a++)
		for (uint32_t b = 0; b <= a; b++) X_block.at(a, b) = X_phi.cellAt(Na_member[a], Na_member[b]);
	RealMatrix X_blockInv = _inverseByEigen(_rowsOf(X_block).data(), s, Xp_summary, R_floor, Na_member.data());
	X_inv.reset(new cSymMatrix(s));
	double** Ra_tri = X_inv->getRowArray();
	for (uint32_t a = 0; a < s; a++)
		for (uint32_t b = 0; b <= a; b++) Ra_tri[a][b] = X_blockInv.at(a, b);
	return X_inv;
}

// The inverse of a relatedness that is one group: by its Cholesky factor,
// else (or always, B_byEigenvalues) from its eigendecomposition, taken on the
// relatedness' own rows when it keeps them.
SymmetricOperator _invertWhole(const SymmetricOperator& X_phi, RelatednessInverseSummary* Xp_summary,
                               const BlockFloor& X_floor, bool B_byEigenvalues) {
	uint32_t              n = X_phi.N_n;
	std::vector<uint32_t> Na_all(n);
	std::iota(Na_all.begin(), Na_all.end(), 0u);
	const double                R_floor = X_floor.of(X_phi, Na_all);
	std::unique_ptr<cSymMatrix> X_chol  = B_byEigenvalues ? nullptr : _choleskyInverse(X_phi, Na_all, R_floor);
	if (X_chol) {
		double** Ra_tri = X_chol->getRowArray();
		return symmetricFromCells(n, [&](uint32_t i, uint32_t j) { return Ra_tri[std::max(i, j)][std::min(i, j)]; });
	}
	if (X_phi.N_kind == SymmetricOperator::DENSE) {
		// The decomposition reads its input without changing it.
		std::vector<double*> Ra_rows(n);
		for (uint32_t i = 0; i < n; i++) Ra_rows[i] = const_cast<double*>(X_phi.denseRow(i));
		return _fromFull(_inverseByEigen(Ra_rows.data(), n, Xp_summary, R_floor));
	}
	RealMatrix X_full(n, n);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j <= i; j++) X_full.at(i, j) = X_phi.cellAt(i, j);
	return _fromFull(_inverseByEigen(_rowsOf(X_full).data(), n, Xp_summary, R_floor));
}

} // namespace

SymmetricOperator keptRelatedness(const double* const* Ra_rows, const std::vector<uint32_t>& Na_kept) {
	bool B_all = true;
	for (size_t k = 0; k < Na_kept.size() && B_all; k++) B_all = Na_kept[k] == k;
	if (B_all) return symmetricViewOfRows(Ra_rows, (uint32_t)Na_kept.size());
	return symmetricFromCells((uint32_t)Na_kept.size(),
	                  [&](uint32_t i, uint32_t j) { return Ra_rows[Na_kept[i]][Na_kept[j]]; });
}

SymmetricOperator keptRelatedness(const FamilyBlockMatrix& X_blocks, const std::vector<uint32_t>& Na_kept) {
	return symmetricFromBlocks(X_blocks.subset(Na_kept));
}

std::vector<uint32_t> relatednessGroups(const SymmetricOperator& X_phi) {
	uint32_t              n = X_phi.N_n;
	std::vector<uint32_t> Na_parent(n);
	std::iota(Na_parent.begin(), Na_parent.end(), 0u);
	_offDiagonal(X_phi, [&](uint32_t i, uint32_t j, double) {
		uint32_t a = _root(Na_parent, i), b = _root(Na_parent, j);
		if (a != b) Na_parent[std::max(a, b)] = std::min(a, b);
	});
	// Every root is its group's first sample, so numbering roots in sample
	// order numbers the groups by their first samples.
	std::vector<uint32_t> Na_group(n), Na_number(n, UINT32_MAX);
	uint32_t              N_groups = 0;
	for (uint32_t i = 0; i < n; i++) {
		uint32_t r = _root(Na_parent, i);
		if (Na_number[r] == UINT32_MAX) Na_number[r] = N_groups++;
		Na_group[i] = Na_number[r];
	}
	return Na_group;
}

void RelatednessInverseSummary::add(const EigenInverseCounts& X_counts, uint32_t N_samples,
                                    const double* const* Ra_vecRows, const double* Ra_val, const uint32_t* Na_at) {
	// The smallest value met; once negative ones were inverted, the smallest
	// of those, as each block's counts give it, with its eigenvector.
	const bool B_take = !N_decomposed || (X_counts.N_negative && !N_negative) ||
	                    ((X_counts.N_negative || !N_negative) && X_counts.R_smallest < R_smallest);
	if (B_take) R_smallest = X_counts.R_smallest;
	const double* Rp_at = Ra_val + N_samples;
	if (B_take && N_samples) Rp_at = std::find(Ra_val, Ra_val + N_samples, X_counts.R_smallest);
	if (Rp_at != Ra_val + N_samples) {
		const uint32_t k = (uint32_t)(Rp_at - Ra_val);
		Ra_smallestVector.assign(Ra_vecRows[k], Ra_vecRows[k] + N_samples);
		Na_smallestAt.resize(N_samples);
		for (uint32_t a = 0; a < N_samples; a++) Na_smallestAt[a] = Na_at ? Na_at[a] : a;
	}
	N_decomposed += N_samples;
	N_negative += X_counts.N_negative;
	N_zero += X_counts.N_zero;
}

double BlockFloor::of(const SymmetricOperator& X_phi, const std::vector<uint32_t>& Na_member) const {
	return std::max(R_uniform, X_cells.blockBound(X_phi, Na_member));
}

namespace {

// The members of each group of X_phi, groups in relatednessGroups' order.
std::vector<std::vector<uint32_t>> _groupMembers(const std::vector<uint32_t>& Na_group) {
	uint32_t N_groups = Na_group.empty() ? 0 : *std::max_element(Na_group.begin(), Na_group.end()) + 1;
	std::vector<std::vector<uint32_t>> Na_member(N_groups);
	for (uint32_t i = 0; i < Na_group.size(); i++) Na_member[Na_group[i]].push_back(i);
	return Na_member;
}

} // namespace

double largestBlockFloor(const SymmetricOperator& X_phi, const BlockFloor& X_floor) {
	if (X_floor.X_cells.exact() || X_phi.N_kind == SymmetricOperator::IDENTITY) return X_floor.R_uniform;
	double R_largest = 0.0;
	for (const auto& Na_g : _groupMembers(relatednessGroups(X_phi)))
		R_largest = std::max(R_largest, X_floor.of(X_phi, Na_g));
	return R_largest;
}

SymmetricOperator invertRelatedness(const SymmetricOperator& X_phi, RelatednessInverseSummary* Xp_summary,
                                    const BlockFloor& X_floor, bool B_byEigenvalues) {
	*Xp_summary = RelatednessInverseSummary();
	uint32_t n  = X_phi.N_n;
	if (X_phi.N_kind == SymmetricOperator::IDENTITY) return symmetricIdentity(n);
	std::vector<uint32_t>              Na_group  = relatednessGroups(X_phi);
	std::vector<std::vector<uint32_t>> Na_member = _groupMembers(Na_group);
	if (Na_member.size() == 1) return _invertWhole(X_phi, Xp_summary, X_floor, B_byEigenvalues);

	std::vector<std::unique_ptr<cSymMatrix>> Xa_inv;
	std::vector<uint32_t>                    Na_pos(n); // position of each sample in its group
	size_t                                   N_cells = 0;
	for (const auto& Na_g : Na_member) {
		for (uint32_t a = 0; a < Na_g.size(); a++) Na_pos[Na_g[a]] = a;
		Xa_inv.push_back(_invertBlock(X_phi, Na_g, Xp_summary, X_floor.of(X_phi, Na_g), B_byEigenvalues));
		N_cells += Na_g.size() * Na_g.size();
	}
	auto X_inverse = [&](uint32_t i, uint32_t j) {
		if (Na_group[i] != Na_group[j]) return 0.0;
		uint32_t a = Na_pos[i], b = Na_pos[j];
		return Xa_inv[Na_group[i]]->getRowArray()[std::max(a, b)][std::min(a, b)];
	};
	if (denseByCount(N_cells, n)) return symmetricFromCells(n, X_inverse);
	// Only the cells inside each group can be non-zero.
	return symmetricSparseRows(n, N_cells, [&](uint32_t i, auto& X_put) {
		for (uint32_t j : Na_member[Na_group[i]]) {
			double R_v = X_inverse(i, j);
			if (R_v != 0.0) X_put(j, R_v);
		}
	});
}

SymmetricOperator polygenicCovarianceInverse(const SymmetricOperator& X_phi, double R_sig2, double R_sig2g) {
	uint32_t n = X_phi.N_n;
	if (X_phi.N_kind == SymmetricOperator::IDENTITY || X_phi.N_kind == SymmetricOperator::DIAGONAL) {
		std::vector<double> Ra_d(n);
		for (uint32_t i = 0; i < n; i++) Ra_d[i] = 1.0 / (R_sig2g * X_phi.cellAt(i, i) + R_sig2);
		return symmetricDiagonal(Ra_d);
	}
	SymmetricOperator V = symmetricOwned(X_phi);
	bool              B_diagonalStored = true;
	if (V.N_kind == SymmetricOperator::DENSE) {
		for (double& R : V.X_dense.Ra_val) R *= R_sig2g;
		for (uint32_t i = 0; i < n; i++) V.X_dense.at(i, i) += R_sig2;
	} else {
		for (double& R : V.Ra_cell) R *= R_sig2g;
		for (uint32_t i = 0; i < n && B_diagonalStored; i++) {
			size_t c = V.Na_start[i];
			while (c < V.Na_start[i + 1] && V.Na_col[c] != i) c++;
			if (c == V.Na_start[i + 1]) B_diagonalStored = false;
			else V.Ra_cell[c] += R_sig2;
		}
	}
	// A sparse relatedness without some diagonal cell: rebuild with every cell.
	if (!B_diagonalStored)
		V = symmetricFromCells(n, [&](uint32_t i, uint32_t j) { return R_sig2g * X_phi.cellAt(i, j) + (i == j ? R_sig2 : 0.0); });
	RelatednessInverseSummary X_summary;
	return invertRelatedness(V, &X_summary);
}

// --- inverse from eigenpairs ---------------------------------------------------------------

bool eigenpairsReproduce(const double* const* Ra_vecRows, const double* Ra_val, uint32_t n,
                         const SymmetricOperator& X_phi, double R_tol) {
	if (X_phi.N_n != n) return false;
	// Phi x against U' Lambda U x for two fixed vectors: all ones, and one
	// that no structure of a relatedness matrix lines up with.
	std::vector<double> Ra_x(n), Ra_ux(n);
	std::vector<double> Ra_phiX[2] = {std::vector<double>(n), std::vector<double>(n)};
	std::vector<double> Ra_back[2] = {std::vector<double>(n, 0.0), std::vector<double>(n, 0.0)};
	// The scale is Phi's own, the largest cell of both products (a centred
	// relatedness takes the ones to 0): a pair of another matrix fails at
	// any scale of the cells.
	double R_scale = 0.0;
	for (int N_probe = 0; N_probe < 2; N_probe++) {
		for (uint32_t i = 0; i < n; i++) Ra_x[i] = N_probe ? std::sin(1.0 + i) : 1.0;
		symApply(X_phi, Ra_x.data(), Ra_phiX[N_probe].data());
		for (uint32_t k = 0; k < n; k++) Ra_ux[k] = Ra_val[k] * dot(Ra_vecRows[k], Ra_x.data(), n);
		for (uint32_t k = 0; k < n; k++) {
			const double* u = Ra_vecRows[k];
			for (uint32_t i = 0; i < n; i++) Ra_back[N_probe][i] += u[i] * Ra_ux[k];
		}
		for (double R_v : Ra_phiX[N_probe]) R_scale = std::max(R_scale, std::fabs(R_v));
	}
	for (int N_probe = 0; N_probe < 2; N_probe++)
		for (uint32_t i = 0; i < n; i++)
			if (!(std::fabs(Ra_back[N_probe][i] - Ra_phiX[N_probe][i]) <= R_tol * R_scale)) return false;
	return true;
}

bool eigenvalueFloors(const double* const* Ra_vecRows, const double* Ra_val, uint32_t n, const SymmetricOperator& X_phi,
                      const BlockFloor& X_floor, std::vector<double>* Rp_floor) {
	Rp_floor->assign(n, X_floor.R_uniform);
	if (X_floor.X_cells.exact() || X_phi.N_kind == SymmetricOperator::IDENTITY) return true;
	std::vector<uint32_t>              Na_group  = relatednessGroups(X_phi);
	std::vector<std::vector<uint32_t>> Na_member = _groupMembers(Na_group);
	std::vector<double>                Ra_block(Na_member.size());
	for (size_t g = 0; g < Na_member.size(); g++) Ra_block[g] = X_floor.of(X_phi, Na_member[g]);
	const double R_largest = Ra_block.empty() ? 0.0 : *std::max_element(Ra_block.begin(), Ra_block.end());
	bool         B_own     = true;
	std::vector<double> Ra_share(Na_member.size());
	for (uint32_t k = 0; k < n; k++) {
		const double R_abs = std::fabs(Ra_val[k]);
		// Every floor keeps it: which block it lies in does not matter.
		if (!(R_abs < R_largest)) {
			(*Rp_floor)[k] = 0.0;
			continue;
		}
		std::fill(Ra_share.begin(), Ra_share.end(), 0.0);
		for (uint32_t i = 0; i < n; i++) Ra_share[Na_group[i]] += Ra_vecRows[k][i] * Ra_vecRows[k][i];
		double R_low = INFINITY, R_high = 0.0;
		for (size_t g = 0; g < Na_member.size(); g++) {
			if (!(Ra_share[g] > R_EIGEN_EPS)) continue;
			R_low  = std::min(R_low, Ra_block[g]);
			R_high = std::max(R_high, Ra_block[g]);
		}
		// A vector in no block (not a number) takes the largest.
		(*Rp_floor)[k] = R_low == INFINITY ? R_largest : R_high;
		if (R_abs < R_high && !(R_abs < R_low)) B_own = false;
	}
	return B_own;
}

bool inverseFromEigenpairs(const double* const* Ra_vecRows, const double* Ra_val, uint32_t n,
                           const SymmetricOperator& X_phi, const BlockFloor& X_floor, SymmetricOperator* Xp_inv,
                           RelatednessInverseSummary* Xp_summary) {
	*Xp_summary = RelatednessInverseSummary();
	std::vector<double> Ra_floor;
	if (!eigenvalueFloors(Ra_vecRows, Ra_val, n, X_phi, X_floor, &Ra_floor)) return false;
	RealMatrix           X_inv(n, n);
	std::vector<double*> Ra_out = _rowsOf(X_inv);
	Xp_summary->add(eigenpairsPseudoInverse(Ra_vecRows, Ra_val, n, Ra_out.data(), Ra_floor.data()), n, Ra_vecRows,
	                Ra_val);
	*Xp_inv = _fromFull(std::move(X_inv));
	return true;
}

// --- the weight of the constant vector ------------------------------------------------------

namespace {

const double R_EPS = std::numeric_limits<double>::epsilon();

double _norm(const std::vector<double>& Ra_v) { return std::sqrt(dot(Ra_v.data(), Ra_v.data(), (uint32_t)Ra_v.size())); }

// The Frobenius norm of the operator's matrix.
double _frobenius(const SymmetricOperator& X_m) {
	double R_sum = 0.0;
	switch (X_m.N_kind) {
	case SymmetricOperator::IDENTITY: R_sum = X_m.N_n; break;
	case SymmetricOperator::DIAGONAL:
		for (double R : X_m.Ra_diag) R_sum += R * R;
		break;
	case SymmetricOperator::DENSE:
		for (uint32_t i = 0; i < X_m.N_n; i++) R_sum += dot(X_m.denseRow(i), X_m.denseRow(i), X_m.N_n);
		break;
	case SymmetricOperator::SPARSE:
		for (double R : X_m.Ra_cell) R_sum += R * R;
		break;
	}
	return std::sqrt(R_sum);
}

} // namespace

ConstantWeight constantWeight(const SymmetricOperator& X_phi, const SymmetricOperator& X_phiInv, double R_cellRounding,
                              bool B_generalized) {
	ConstantWeight      X;
	const uint32_t      n = X_phi.N_n;
	std::vector<double> x = symRowSums(X_phiInv), Ra_phiX(n), y(n), r(n), Ra_d = symDiagonal(X_phiInv);
	for (uint32_t i = 0; i < n; i++) X.R_total += x[i];
	symApply(X_phi, x.data(), Ra_phiX.data());
	symApply(X_phiInv, x.data(), y.data());
	for (uint32_t i = 0; i < n; i++) r[i] = 1.0 - Ra_phiX[i];
	// The rounding of the inverse's cells as they were summed: cell (i, j)
	// within n 2^-52 sqrt(d_i d_j), d the diagonal of the inverse.
	double R_rootSum = 0.0, R_diagSum = 0.0;
	for (double R_d : Ra_d) {
		R_rootSum += std::sqrt(std::fabs(R_d));
		R_diagSum += std::fabs(R_d);
	}
	const double R_cellsTotal = n * R_EPS * R_rootSum * R_rootSum;           // of 1'Phi^-1 1
	const double R_cellsX     = n * R_EPS * std::sqrt(R_diagSum) * R_rootSum; // of |x|
	// The weights as computed: the decomposition's rounding.  The total also
	// takes that of the cells, which decides whether 1 lies in the null space.
	const double R_computed   = n * R_EPS * _frobenius(X_phi);
	const double R_delta      = std::max(R_cellRounding, R_computed);
	const double R_x = _norm(x), R_y = _norm(y), R_r = _norm(r), R_inv = _frobenius(X_phiInv);
	X.R_rounding = R_delta * (R_x * R_x + 2.0 * R_y * R_r) + R_cellsTotal;
	if (!(X.R_total != 0.0)) {
		X.R_weightRounding = INFINITY;
		return X;
	}
	// |w|, w'y = x'Phi^-1 x / total, and |M|_F^2 = |Phi^-1|_F^2 - 2 w'y + |w|^2 |x|^2.
	const double R_w          = R_x / std::fabs(X.R_total);
	const double R_wy         = dot(x.data(), y.data(), n) / X.R_total;
	const double R_m          = std::sqrt(std::max(0.0, R_inv * R_inv - 2.0 * R_wy + R_w * R_w * R_x * R_x));
	const double R_projection = 1.0 + std::sqrt((double)n) * R_w; // |I - w 1'|
	X.R_weightRounding =
		(R_computed * (R_m * (R_x + R_inv * R_r) + (B_generalized ? R_projection * R_y : 0.0)) + R_projection * R_cellsX) /
		std::fabs(X.R_total);
	return X;
}

bool sumsToZero(const std::vector<double>& Ra_Y) {
	double R_sum = 0.0, R_abs = 0.0;
	for (double R : Ra_Y) {
		R_sum += R;
		R_abs += std::fabs(R);
	}
	return std::fabs(R_sum) <= Ra_Y.size() * R_EPS * R_abs;
}

std::vector<double> carrierGapDirection(const std::vector<double>& Ra_w, double R_weightRounding) {
	const size_t        n = Ra_w.size();
	std::vector<double> Ra_u(n);
	for (size_t i = 0; i < n; i++) Ra_u[i] = 1.0 / n - Ra_w[i];
	if (!n || !(_norm(Ra_u) > R_weightRounding)) Ra_u.clear();
	return Ra_u;
}

double carrierGapVariance(const SymmetricOperator& X_phi, const std::vector<double>& Ra_w, double R_weightRounding) {
	const std::vector<double> Ra_u = carrierGapDirection(Ra_w, R_weightRounding);
	if (Ra_u.empty()) return 0.0;
	const double R_var = symQuadForm(X_phi, Ra_u.data(), Ra_u.data());
	return R_var > 0.0 ? R_var : 0.0;
}

PedigreeWeight pedigreeWeight(const SymmetricOperator& X_K) {
	PedigreeWeight            X;
	RelatednessInverseSummary X_summary;
	const SymmetricOperator   X_inv    = invertRelatedness(X_K, &X_summary);
	const ConstantWeight      X_weight = constantWeight(X_K, X_inv, 0.0, X_summary.N_zero > 0);
	if (!X_weight.weighted()) return X;
	X.Ra_w = symRowSums(X_inv);
	for (double& R : X.Ra_w) R /= X_weight.R_total;
	X.R_weightRounding = X_weight.R_weightRounding;
	X.R_gapVariance    = carrierGapVariance(X_K, X.Ra_w, X.R_weightRounding);
	return X;
}

// --- per-run terms of the tests -------------------------------------------------------------

PedgeneSetup pedgeneSetupFor(const SymmetricOperator& X_phi, const std::vector<double>& Ra_centred) {
	PedgeneSetup        X;
	std::vector<double> Ra_diag = symDiagonal(X_phi), Ra_u(Ra_centred.size());
	X.Ra_t = Ra_centred;
	for (size_t i = 0; i < Ra_u.size(); i++) Ra_u[i] = Ra_centred[i] / std::sqrt(Ra_diag[i]);
	X.R_scale = 2.0 * symQuadForm(X_phi, Ra_u.data(), Ra_u.data());
	return X;
}

double pedcmcScaleFor(const SymmetricOperator& X_phi, const std::vector<double>& Ra_status) {
	size_t N_case = 0, N_used = 0;
	for (double R_s : Ra_status)
		if (R_s == 0.0 || R_s == 1.0) {
			N_used++;
			N_case += R_s == 1.0;
		}
	if (!N_used) return 0.0;
	double              R_p = (double)N_case / N_used;
	std::vector<double> Ra_e(Ra_status.size(), 0.0);
	for (size_t i = 0; i < Ra_e.size(); i++)
		if (Ra_status[i] == 0.0 || Ra_status[i] == 1.0) Ra_e[i] = Ra_status[i] - R_p;
	return symQuadForm(X_phi, Ra_e.data(), Ra_e.data());
}
