// The X-chromosome model of the gene-level tests.
#include "analyses/genetest/x_model.h"

#include <algorithm>
#include <cmath>

#include "analyses/relatedness/pedigree_kinship.h"
#include "dataset/dataset.h"
#include "frame/common.h"

CellMatrix xChromosomeCopyCells(const GeneGenotypes& X_gene, const std::vector<uint8_t>& Ba_twoX) {
	const uint32_t n = X_gene.N_sample;
	if (Ba_twoX.size() != n)
		haltMsg("xChromosomeCopies", "SYSERR: [%u] sexes for a gene of [%u] samples", (uint32_t)Ba_twoX.size(), n);
	// A code 0 is no cell: those values stay 0.
	CellMatrix G;
	G.N_row    = X_gene.N_variant;
	G.N_col    = n;
	G.Na_start = X_gene.Na_start;
	G.Na_row   = X_gene.Na_cellVariant;
	G.Ra_value.resize(G.Na_row.size());
	for (uint32_t i = 0; i < n; i++)
		for (size_t c = X_gene.Na_start[i]; c < X_gene.Na_start[i + 1]; c++) {
			const int8_t N_code = X_gene.Na_cellCode[c];
			const double q      = X_gene.Ra_maf[X_gene.Na_cellVariant[c]];
			if (Ba_twoX[i])
				G.Ra_value[c] = N_code == N_GENO_MISSING ? 2.0 * q : (double)N_code;
			else
				G.Ra_value[c] = N_code == 2 ? 1.0 : q; // a heterozygous call is missing too
		}
	return G;
}

RealMatrix xChromosomeCopies(const GeneGenotypes& X_gene, const std::vector<uint8_t>& Ba_twoX) {
	return denseRows(xChromosomeCopyCells(X_gene, Ba_twoX));
}

RealMatrix xGenotypeCovariance(const CellMatrix& X_G, const SymmetricOperator& X_phiInv,
                               const std::vector<double>& Ra_phiInvV, double R_xScale, uint32_t N_rank) {
	const uint32_t k = X_G.N_row, n = X_G.N_col;
	if (X_phiInv.N_n != n || Ra_phiInvV.size() != n)
		haltMsg("xGenotypeCovariance", "SYSERR: copies of [%u] samples against a relatedness of [%u]", n, X_phiInv.N_n);
	std::vector<double> Ra_gpv(k);
	cellRowProducts(X_G, Ra_phiInvV.data(), Ra_gpv.data());
	RealMatrix S = cellQuadraticForm(X_G, X_phiInv);
	for (uint32_t a = 0; a < k; a++)
		for (uint32_t b = 0; b < k; b++) S.at(a, b) = (S.at(a, b) - R_xScale * Ra_gpv[a] * Ra_gpv[b]) / (N_rank - 1.0);
	for (uint32_t a = 0; a < k; a++)
		for (uint32_t b = 0; b < a; b++) S.at(a, b) = S.at(b, a) = 0.5 * (S.at(a, b) + S.at(b, a));
	return S;
}

RealMatrix xGenotypeCovariance(const RealMatrix& X_G, const SymmetricOperator& X_phiInv,
                               const std::vector<double>& Ra_phiInvV, double R_xScale, uint32_t N_rank) {
	return xGenotypeCovariance(cellsOfRows(X_G), X_phiInv, Ra_phiInvV, R_xScale, N_rank);
}

// --- the X-chromosome relatedness ---------------------------------------------------------

namespace {

// A cell beyond the geometric mean of its diagonals, by more than the
// rounding of the coefficients, is no cell of a relatedness.
bool _beyondDiagonals(double R_cell, double R_bound) { return std::fabs(R_cell) > R_bound * (1.0 + 1e-12); }

// Two samples that the twin column declares MZ twins: the pedigree takes them
// as one individual, and a cell of theirs beyond their diagonals (an empirical
// relatedness, whose diagonal is estimated otherwise than its other cells,
// gives MZ twins a cell a little above their diagonals) is theirs to have.
bool _declaredTwins(const SampleRecord* Xp_a, const SampleRecord* Xp_b) {
	return std::find(Xp_a->Xa_coTwin.begin(), Xp_a->Xa_coTwin.end(), Xp_b) != Xp_a->Xa_coTwin.end();
}

// |E|_F of the departure of row b of the block from proportion to row a,
// e_k = X_bk - s sqrt(X_bb / X_aa) X_ak over the other members k, in row b
// and its column: sqrt(2 sum e_k^2).
double _departureFromProportion(const FamilyBlockMatrix::Block& X_b, uint32_t a, uint32_t b) {
	const double R_ratio = std::copysign(std::sqrt(X_b.at(b, b) / X_b.at(a, a)), X_b.at(a, b));
	double       R_sum   = 0.0;
	for (uint32_t k = 0; k < X_b.size(); k++) {
		if (k == a || k == b) continue;
		const double e = X_b.at(b, k) - R_ratio * X_b.at(a, k);
		R_sum += 2.0 * e * e;
	}
	return std::sqrt(R_sum);
}

} // namespace

SymmetricOperator xLinkedRelatedness(const SymmetricOperator& X_phi, const cIO* X_io,
                                     const std::vector<uint32_t>& Na_kept,
                                     std::vector<std::pair<uint32_t, uint32_t>>* Xp_beyond, double* Rp_factor,
                                     std::vector<double>* Rp_departure) {
	const uint32_t      n      = (uint32_t)Na_kept.size();
	std::vector<double> Ra_one = symDiagonal(X_phi);
	double              R_factor = 1.0;
	for (uint32_t k = 0; k < n; k++)
		if (X_io->Xa_sample[Na_kept[k]]->N_sex == 2) Ra_one[k] *= 2.0, R_factor = 2.0;
	if (Rp_factor) *Rp_factor = R_factor;
	if (Rp_departure) Rp_departure->assign(n, 0.0);
	if (X_phi.N_kind == SymmetricOperator::IDENTITY || X_phi.N_kind == SymmetricOperator::DIAGONAL)
		return symmetricDiagonal(Ra_one);
	std::vector<int32_t> Na_rowOf(X_io->N_sample, -1);
	for (uint32_t k = 0; k < n; k++) Na_rowOf[Na_kept[k]] = (int32_t)k;
	FamilyBlockMatrix X_x(Ra_one);
	// Families of one sample with parents too: an inbred sample's diagonal.
	for (const FamilyPedigree& X_fam : datasetFamilies(X_io, Na_rowOf, true)) {
		int32_t N_block = X_x.addBlock(std::vector<uint32_t>(X_fam.Na_row.begin(), X_fam.Na_row.end()));
		if (N_block < 0) haltMsg("xLinkedRelatedness", "SYSERR: family [%s] cannot take its samples", X_fam.S_FID.c_str());
		cKinshipTable               X_auto(X_fam.X_ped, false), X_link(X_fam.X_ped, true);
		FamilyBlockMatrix::Block&   X_b  = X_x.block((uint32_t)N_block);
		const std::vector<int32_t>& Na_m = X_fam.Na_member;
		auto X_value = [&](uint32_t a, uint32_t b) {
			double R_coef = xOneCopyCoefficient(X_auto, X_link, X_fam.X_ped, Na_m[a], Na_m[b]);
			R_factor      = std::max(R_factor, std::fabs(R_coef));
			return X_phi.cellAt(X_fam.Na_row[a], X_fam.Na_row[b]) * R_coef;
		};
		// The diagonals first: they bound the other cells.
		for (uint32_t a = 0; a < X_b.size(); a++) X_b.at(a, a) = X_value(a, a);
		std::vector<std::pair<uint32_t, uint32_t>> Xa_atBound;
		for (uint32_t a = 0; a < X_b.size(); a++)
			for (uint32_t b = 0; b < a; b++) {
				double R_cell  = X_value(a, b);
				double R_bound = std::sqrt(std::max(0.0, X_b.at(a, a)) * std::max(0.0, X_b.at(b, b)));
				if (_beyondDiagonals(R_cell, R_bound)) {
					R_cell             = std::copysign(R_bound, R_cell);
					const uint32_t N_a = Na_kept[X_fam.Na_row[a]], N_b = Na_kept[X_fam.Na_row[b]];
					if (Xp_beyond && !_declaredTwins(X_io->Xa_sample[N_a], X_io->Xa_sample[N_b]))
						Xp_beyond->emplace_back(N_a, N_b);
					if (R_bound > 0.0) Xa_atBound.emplace_back(b, a);
				}
				X_b.at(a, b) = X_b.at(b, a) = R_cell;
			}
		if (Rp_departure)
			for (const auto& X_pair : Xa_atBound)
				(*Rp_departure)[X_fam.Na_row[X_pair.second]] += _departureFromProportion(X_b, X_pair.first, X_pair.second);
	}
	if (Rp_factor) *Rp_factor = R_factor;
	return symmetricFromBlocks(X_x);
}

namespace {

// Each stored cell of X_m times two.
SymmetricOperator _doubled(SymmetricOperator X_m) {
	switch (X_m.N_kind) {
	case SymmetricOperator::IDENTITY: return symmetricDiagonal(std::vector<double>(X_m.N_n, 2.0));
	case SymmetricOperator::DIAGONAL:
		for (double& R : X_m.Ra_diag) R *= 2.0;
		break;
	case SymmetricOperator::DENSE:
		X_m = symmetricOwned(X_m);
		for (double& R : X_m.X_dense.Ra_val) R *= 2.0;
		break;
	case SymmetricOperator::SPARSE:
		for (double& R : X_m.Ra_cell) R *= 2.0;
		break;
	}
	return X_m;
}

} // namespace

SymmetricOperator xTwiceKinship(const SymmetricOperator& X_phiX, const std::vector<int8_t>& Na_sex) {
	// 2 / (c_a c_b) = 2 (1 / c_a) (1 / c_b), every factor a power of two.
	std::vector<double> Ra_f(Na_sex.size());
	for (size_t i = 0; i < Na_sex.size(); i++) Ra_f[i] = Na_sex[i] == 1 ? 1.0 : Na_sex[i] == 2 ? 0.5 : 0.0;
	return _doubled(symScaled(X_phiX, Ra_f));
}

// --- the tests of X genes ----------------------------------------------------------------

namespace {

// The CMC terms of XModelTerms: with Z the indicators of the sexes present
// (columns of one X and of two X), B = Phi^-1 Z and A = Z'B, r~ = Y - B
// A^-1 Z'Y and the quadratic forms of r~'s parts.
void _sexCentredTerms(XModelTerms& X, const std::vector<double>& Ra_Y, const SymmetricOperator& X_phiX,
                      const SymmetricOperator& X_phiXInv) {
	const uint32_t n = (uint32_t)X.Ba_female.size();
	for (uint32_t i = 0; i < n; i++) X.Na_sexCount[X.Ba_female[i]]++;
	std::vector<int> Na_col; // the sexes present
	for (int s = 0; s < 2; s++)
		if (X.Na_sexCount[s]) Na_col.push_back(s);
	const uint32_t m = (uint32_t)Na_col.size();
	RealMatrix     Z(m, n), A(m, m), X_aInv;
	for (uint32_t c = 0; c < m; c++)
		for (uint32_t i = 0; i < n; i++) Z.at(c, i) = X.Ba_female[i] == Na_col[c];
	RealMatrix B = symApplyRows(X_phiXInv, Z);
	for (uint32_t c = 0; c < m; c++)
		for (uint32_t d = 0; d < m; d++) A.at(c, d) = dot(Z.row(c), B.row(d), n);
	X.Ra_sexCentred = Ra_Y;
	if (!m || !choleskyInverse(A, X_aInv)) return; // no sample, or a relatedness without an inverse
	std::vector<double> Ra_zy(m), Ra_coef(m, 0.0);
	for (uint32_t c = 0; c < m; c++) Ra_zy[c] = dot(Z.row(c), Ra_Y.data(), n);
	for (uint32_t c = 0; c < m; c++)
		for (uint32_t d = 0; d < m; d++) Ra_coef[c] += X_aInv.at(c, d) * Ra_zy[d];
	for (uint32_t c = 0; c < m; c++)
		for (uint32_t i = 0; i < n; i++) X.Ra_sexCentred[i] -= B.at(c, i) * Ra_coef[c];
	std::vector<double> Ra_part[2] = {std::vector<double>(n, 0.0), std::vector<double>(n, 0.0)};
	for (uint32_t i = 0; i < n; i++) Ra_part[X.Ba_female[i]][i] = X.Ra_sexCentred[i];
	for (int s = 0; s < 2; s++)
		for (int t = 0; t < 2; t++) X.Ra_sexScale[s][t] = symQuadForm(X_phiX, Ra_part[s].data(), Ra_part[t].data());
}

} // namespace

double xCentringScale(const SymmetricOperator& X_phiInv, const std::vector<uint8_t>& Ba_female,
                      std::vector<double>& Ra_v, std::vector<double>& Ra_phiInvV) {
	const uint32_t n = (uint32_t)Ba_female.size();
	Ra_v.resize(n);
	for (uint32_t i = 0; i < n; i++) Ra_v[i] = Ba_female[i] ? 2.0 : 1.0;
	Ra_phiInvV.resize(n);
	symApply(X_phiInv, Ra_v.data(), Ra_phiInvV.data());
	return 1.0 / dot(Ra_v.data(), Ra_phiInvV.data(), n);
}

XModelTerms makeXModelTerms(const std::vector<double>& Ra_Y, const RealMatrix& X_R, const SymmetricOperator& X_phiX,
                            const SymmetricOperator& X_phiXInv, uint32_t N_rank,
                            const std::vector<uint8_t>& Ba_female) {
	XModelTerms    X;
	const uint32_t n = (uint32_t)Ba_female.size();
	X.Ba_female      = Ba_female;
	X.X_phiInv       = X_phiXInv;
	X.N_rank         = N_rank;
	std::vector<double> Ra_v;
	X.R_xScale = xCentringScale(X_phiXInv, Ba_female, Ra_v, X.Ra_phiInvV);
	X.Ra_meanW.resize(n);
	for (uint32_t i = 0; i < n; i++) X.Ra_meanW[i] = X.R_xScale * X.Ra_phiInvV[i];
	RealMatrix X_y(1, n);
	std::copy(Ra_Y.begin(), Ra_Y.end(), X_y.row(0));
	X.X_single = centredMultiPhenotypeTerms(X_y, X_phiX, Ra_v, X.Ra_meanW);
	if (X_R.N_row) X.X_multi = centredMultiPhenotypeTerms(X_R, X_phiX, Ra_v, X.Ra_meanW);
	_sexCentredTerms(X, Ra_Y, X_phiX, X_phiXInv);
	return X;
}

XGene xGene(const XModelTerms& X_t, const GeneGenotypes& X_gene) {
	XGene X;
	X.G = xChromosomeCopyCells(X_gene, X_t.Ba_female);
	X.S = xGenotypeCovariance(X.G, X_t.X_phiInv, X_t.Ra_phiInvV, X_t.R_xScale, X_t.N_rank);
	return X;
}

std::vector<double> xScores(const XModelTerms& X_t, const XGene& X_g) {
	std::vector<double> Ra_S(X_g.G.N_row);
	cellRowProducts(X_g.G, X_t.X_single.Ra_colSums.data(), Ra_S.data());
	return Ra_S;
}

SkatoInput xOwnTestInput(const XModelTerms& X_t, const XGene& X_g, const double* Ra_w) {
	return ownTestInput(xScores(X_t, X_g), X_g.S, Ra_w, X_t.X_single.R_sigmaTotal);
}

SkatoInput xMultiPhenotypeInput(const XModelTerms& X_t, const XGene& X_g, const double* Ra_w, bool B_heterogeneous) {
	return B_heterogeneous ? mthetInput(X_t.X_multi, X_g.G, X_g.S, Ra_w) : mthomInput(X_t.X_multi, X_g.G, X_g.S, Ra_w);
}

SkatResult xSkat(const XModelTerms& X_t, const XGene& X_g, const double* Ra_w) {
	return skatFromScores(xScores(X_t, X_g), X_g.S, Ra_w, X_t.X_single.R_sigmaTotal);
}

void fillXCarrierVector(const GeneGenotypes& X_gene, const std::vector<uint8_t>& Ba_female,
                        std::vector<double>& Ra_carrier) {
	Ra_carrier.assign(X_gene.N_sample, 0.0);
	for (uint32_t i = 0; i < X_gene.N_sample; i++)
		for (size_t c = X_gene.Na_start[i]; c < X_gene.Na_start[i + 1]; c++) {
			const int8_t N_code = X_gene.Na_cellCode[c];
			if (N_code == 2 || (N_code == 1 && Ba_female[i])) Ra_carrier[i] = 1.0;
		}
}

void fillXBurdenVector(const XModelTerms& X_t, const GeneGenotypes& X_gene, const double* Ra_weight,
                       std::vector<double>& Ra_burden) {
	// A missing call counts its expected copies: the copies' cells, not the codes.
	const CellMatrix G = xChromosomeCopyCells(X_gene, X_t.Ba_female);
	Ra_burden.assign(G.N_col, 0.0);
	for (uint32_t i = 0; i < G.N_col; i++)
		for (uint32_t c = G.Na_start[i]; c < G.Na_start[i + 1]; c++)
			if (G.Ra_value[c] != 0.0) Ra_burden[i] += G.Ra_value[c] * Ra_weight[G.Na_row[c]];
}

BurdenResult xCmcTest(const XModelTerms& X_t, const double* Ra_carrier, std::string* Sp_why) {
	const uint32_t n = (uint32_t)X_t.Ba_female.size();
	uint32_t       Na_carrier[2] = {0, 0};
	for (uint32_t i = 0; i < n; i++) Na_carrier[X_t.Ba_female[i]] += Ra_carrier[i] != 0.0;
	// The scale of each sex's indicator, 0 where it does not vary.
	double R_scale[2] = {0.0, 0.0};
	bool   B_any      = false;
	for (int s = 0; s < 2; s++) {
		if (!Na_carrier[s] || Na_carrier[s] == X_t.Na_sexCount[s]) continue;
		const double R_a = (double)Na_carrier[s] / X_t.Na_sexCount[s];
		R_scale[s]       = std::sqrt((s ? 2.0 : 1.0) / (R_a * (1.0 - R_a)));
		B_any      = true;
	}
	const uint32_t N_carrier = Na_carrier[0] + Na_carrier[1];
	if (!B_any) {
		if (N_carrier && N_carrier < n) *Sp_why = "the carriers do not vary within either sex";
		return BurdenResult();
	}
	double R_T = 0.0, R_var = 0.0;
	for (uint32_t i = 0; i < n; i++) R_T += X_t.Ra_sexCentred[i] * (R_scale[X_t.Ba_female[i]] * Ra_carrier[i]);
	for (int s = 0; s < 2; s++)
		for (int t = 0; t < 2; t++)
			if (R_scale[s] > 0.0 && R_scale[t] > 0.0) R_var += X_t.Ra_sexScale[s][t];
	if (!(R_var > 0.0)) {
		*Sp_why = "the test phenotype does not vary within the sexes whose carriers vary";
		return BurdenResult();
	}
	return burdenScoreTest(R_T, R_var);
}

BurdenResult xCollapsingTest(const XModelTerms& X_t, const double* Ra_burden, std::string* Sp_why) {
	// x / sqrt(s_x) does not depend on the scale of x: the burden is divided
	// by the power of two near its largest value first, as the collapsing
	// test of other chromosomes does, so that huge or tiny weights neither
	// overflow nor underflow.
	const uint32_t n     = (uint32_t)X_t.Ba_female.size();
	double         R_max = 0.0;
	for (uint32_t i = 0; i < n; i++) R_max = std::max(R_max, std::fabs(Ra_burden[i]));
	if (n < 2 || !(R_max > 0.0) || !std::isfinite(R_max)) return BurdenResult();
	const int  N_exp = std::ilogb(R_max);
	RealMatrix X_x(1, n);
	for (uint32_t i = 0; i < n; i++) X_x.at(0, i) = std::ldexp(Ra_burden[i], -N_exp);
	const double R_var = xGenotypeCovariance(X_x, X_t.X_phiInv, X_t.Ra_phiInvV, X_t.R_xScale, X_t.N_rank).at(0, 0);
	if (!(R_var > 0.0)) {
		// Negative only where the relatedness' inverse is not positive definite.
		if (R_var < 0.0 && Sp_why) *Sp_why = "the burden's variance is negative (the relatedness is not positive definite)";
		return BurdenResult();
	}
	const double R_sd = std::sqrt(R_var);
	double       R_T  = 0.0;
	for (uint32_t i = 0; i < n; i++) R_T += X_t.X_single.Ra_colSums[i] * (X_x.at(0, i) / R_sd);
	BurdenResult X_res = burdenScoreTest(R_T, X_t.X_single.R_sigmaTotal);
	if (!std::isnan(X_res.R_stat)) X_res.R_score = R_T;
	return X_res;
}
