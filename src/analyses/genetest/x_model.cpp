// The X-chromosome model of the gene-level tests.
#include "analyses/genetest/x_model.h"

#include <cmath>

#include "analyses/relatedness/pedigree_kinship.h"
#include "dataset/dataset.h"
#include "frame/common.h"

RealMatrix xChromosomeCopies(const GeneGenotypes& X_gene, const std::vector<uint8_t>& Ba_twoX) {
	const uint32_t k = X_gene.N_variant, n = X_gene.N_sample;
	if (Ba_twoX.size() != n)
		haltMsg("xChromosomeCopies", "SYSERR: [%u] sexes for a gene of [%u] samples", (uint32_t)Ba_twoX.size(), n);
	// A code 0 is no cell: those values stay 0.
	RealMatrix G(k, n);
	for (uint32_t i = 0; i < n; i++)
		for (size_t c = X_gene.Na_start[i]; c < X_gene.Na_start[i + 1]; c++) {
			const uint32_t v      = X_gene.Na_cellVariant[c];
			const int8_t   N_code = X_gene.Na_cellCode[c];
			const double   q      = X_gene.Ra_maf[v];
			if (Ba_twoX[i])
				G.at(v, i) = N_code == N_GENO_MISSING ? 2.0 * q : (double)N_code;
			else
				G.at(v, i) = N_code == 2 ? 1.0 : q; // a heterozygous call is missing too
		}
	return G;
}

RealMatrix xGenotypeCovariance(const RealMatrix& X_G, const SymmetricOperator& X_phiInv,
                               const std::vector<double>& Ra_phiInvV, double R_xScale) {
	const uint32_t      k = X_G.N_row, n = X_G.N_col;
	std::vector<double> Ra_gpv(k);
	for (uint32_t u = 0; u < k; u++) Ra_gpv[u] = dot(X_G.row(u), Ra_phiInvV.data(), n);
	RealMatrix S = matMulT(X_G, symApplyRows(X_phiInv, X_G));
	for (uint32_t a = 0; a < k; a++)
		for (uint32_t b = 0; b < k; b++) S.at(a, b) = (S.at(a, b) - R_xScale * Ra_gpv[a] * Ra_gpv[b]) / (n - 1.0);
	for (uint32_t a = 0; a < k; a++)
		for (uint32_t b = 0; b < a; b++) S.at(a, b) = S.at(b, a) = 0.5 * (S.at(a, b) + S.at(b, a));
	return S;
}

// --- the X-chromosome relatedness ---------------------------------------------------------

namespace {

// Cell (i, j) of a symmetric operator.
double _cell(const SymmetricOperator& X_m, uint32_t i, uint32_t j) {
	switch (X_m.N_kind) {
	case SymmetricOperator::IDENTITY: return i == j ? 1.0 : 0.0;
	case SymmetricOperator::DIAGONAL: return i == j ? X_m.Ra_diag[i] : 0.0;
	case SymmetricOperator::DENSE: return X_m.denseAt(i, j);
	case SymmetricOperator::SPARSE:
		for (size_t c = X_m.Na_start[i]; c < X_m.Na_start[i + 1]; c++)
			if (X_m.Na_col[c] == j) return X_m.Ra_cell[c];
		return 0.0;
	}
	return 0.0;
}

} // namespace

SymmetricOperator xLinkedRelatedness(const SymmetricOperator& X_phi, const cIO* X_io,
                                     const std::vector<uint32_t>& Na_kept) {
	const uint32_t      n      = (uint32_t)Na_kept.size();
	std::vector<double> Ra_one = symDiagonal(X_phi);
	for (uint32_t k = 0; k < n; k++)
		if (X_io->Xa_sample[Na_kept[k]]->N_sex == 2) Ra_one[k] *= 2.0;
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
		for (uint32_t a = 0; a < X_b.size(); a++)
			for (uint32_t b = 0; b <= a; b++)
				X_b.at(a, b) = X_b.at(b, a) = _cell(X_phi, X_fam.Na_row[a], X_fam.Na_row[b]) *
				                              xOneCopyCoefficient(X_auto, X_link, X_fam.X_ped, Na_m[a], Na_m[b]);
	}
	return symmetricFromBlocks(X_x);
}

std::vector<double> xOneCopyFactors(const std::vector<int8_t>& Na_sex) {
	std::vector<double> Ra_f(Na_sex.size());
	for (size_t i = 0; i < Na_sex.size(); i++)
		Ra_f[i] = Na_sex[i] == 1 ? std::sqrt(0.5) : Na_sex[i] == 2 ? std::sqrt(2.0) : 1.0;
	return Ra_f;
}

// --- the multi-phenotype tests on X genes --------------------------------------------------

XMultiPhenotypeTerms makeXMultiPhenotypeTerms(const RealMatrix& X_R, const SymmetricOperator& X_phiX,
                                              const SymmetricOperator& X_phiXInv,
                                              const std::vector<uint8_t>& Ba_female) {
	XMultiPhenotypeTerms X;
	const uint32_t       n = X_R.N_col;
	X.Ba_female            = Ba_female;
	X.X_phiInv             = X_phiXInv;
	std::vector<double> Ra_v(n), Ra_m(n);
	for (uint32_t i = 0; i < n; i++) Ra_v[i] = Ba_female[i] ? 2.0 : 1.0;
	X.Ra_phiInvV.resize(n);
	symApply(X_phiXInv, Ra_v.data(), X.Ra_phiInvV.data());
	X.R_xScale = 1.0 / dot(Ra_v.data(), X.Ra_phiInvV.data(), n);
	for (uint32_t i = 0; i < n; i++) Ra_m[i] = X.R_xScale * X.Ra_phiInvV[i];
	X.X_multi = centredMultiPhenotypeTerms(X_R, X_phiX, Ra_v, Ra_m);
	return X;
}

SkatoInput xMultiPhenotypeInput(const XMultiPhenotypeTerms& X_t, const GeneGenotypes& X_gene, const double* Ra_w,
                                bool B_heterogeneous) {
	RealMatrix G = xChromosomeCopies(X_gene, X_t.Ba_female);
	RealMatrix S = xGenotypeCovariance(G, X_t.X_phiInv, X_t.Ra_phiInvV, X_t.R_xScale);
	return B_heterogeneous ? mthetInput(X_t.X_multi, G, S, Ra_w) : mthomInput(X_t.X_multi, G, S, Ra_w);
}
