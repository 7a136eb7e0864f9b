// Relatedness-based helpers of the dataset: per-family inverses, inbreeding
// coefficients, phenotype vectors over masks, index lists, family blocks and
// conditional variances.
#include "dataset/relatedness_helpers.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "dev/memmgr.h"
#include "frame/common.h"
#include "linalg/matrices/sym.h"
#include "linalg/matrix_kernels.h"

namespace {

// Cell (u, v) of lower-triangle rows.
inline double _cell(double** Ra_rel, uint32_t u, uint32_t v) { return u >= v ? Ra_rel[u][v] : Ra_rel[v][u]; }

// The block of Ra_rel over the indices (in their order) as a new triangle.
double** _block(double** Ra_rel, const std::vector<uint32_t>& Na_idx) {
	double** Ra_tri = _sseSymMat(Na_idx.size());
	for (size_t i = 0; i < Na_idx.size(); i++)
		for (size_t j = 0; j <= i; j++) Ra_tri[i][j] = _cell(Ra_rel, Na_idx[i], Na_idx[j]);
	return Ra_tri;
}

// The inverse of the block over the indices; N_status tells how it ended.
std::unique_ptr<cSymMatrix> _blockInverse(double** Ra_rel, const std::vector<uint32_t>& Na_idx, eInvStatus& N_status) {
	cSymMatrix S_block(_block(Ra_rel, Na_idx), (uint32_t)Na_idx.size());
	return std::unique_ptr<cSymMatrix>(S_block.inv(&N_status));
}

// The data indices of the samples by family, in FID order and sample order.
FamilyMembers _membersByFamily(const std::vector<SampleRecord*>& Xa_sample, const uint8_t* Na_mask, uint8_t B_flag) {
	FamilyMembers Xm_member;
	for (const SampleRecord* Xp : Xa_sample) {
		if (Xp->N_idx < 0) continue;
		if (Na_mask && Na_mask[Xp->N_idx] == B_flag) continue;
		Xm_member[Xp->S_FID].push_back((uint32_t)Xp->N_idx);
	}
	return Xm_member;
}

// Whether the mask selects sample i (see getFiltPhenoCov).
inline bool _selected(const uint8_t* Na_mask, uint8_t B_flag, uint32_t i) {
	if (!Na_mask) return true;
	return B_flag ? Na_mask[i] == 0 : Na_mask[i] != 0;
}

// The selected samples' indices; their number must be N_size.
std::vector<uint32_t> _selection(const cIO& X_io, const uint8_t* Na_mask, uint8_t B_flag, uint32_t N_size,
                                 const char* S_func) {
	std::vector<uint32_t> Na_sel;
	for (uint32_t i = 0; i < X_io.N_sample; i++)
		if (_selected(Na_mask, B_flag, i)) Na_sel.push_back(i);
	if (Na_sel.size() != N_size)
		halt(S_func, SYST_INVL_EXPCOUNT, "Selected samples", (int)Na_sel.size(), "the given size", (int)N_size);
	return Na_sel;
}

double* _selectedPheno(const cIO& X_io, const std::vector<uint32_t>& Na_sel) {
	double* Ra_y = _sseVector(Na_sel.size());
	for (size_t k = 0; k < Na_sel.size(); k++) Ra_y[k] = X_io.Ra_pheno[0][Na_sel[k]];
	return Ra_y;
}

// Rows N_first.. of Ra_out hold the covariates of the selected samples.
void _selectedCov(const cIO& X_io, const std::vector<uint32_t>& Na_sel, double** Ra_out, uint32_t N_first) {
	for (uint32_t c = 0; c < X_io.N_cov; c++)
		for (size_t k = 0; k < Na_sel.size(); k++) Ra_out[N_first + c][k] = X_io.Ra_cov[c][Na_sel[k]];
}

void _checkSize(size_t N_sample, uint32_t N_rel, const char* S_func) {
	if (N_sample != N_rel) haltMsg(S_func, "Sample size[%d] and corr matrix[%d] is unmatch", (int)N_sample, (int)N_rel);
}

// c' S^-1 c for sample a against the others (their data indices in Na_other);
// not a number when S has no inverse.
double _explained(double** Ra_rel, uint32_t a, const std::vector<uint32_t>& Na_other) {
	uint32_t n = (uint32_t)Na_other.size();
	if (n == 0) return 0.0;
	eInvStatus                  N_status = INV_INVERTED;
	std::unique_ptr<cSymMatrix> S_inv    = _blockInverse(Ra_rel, Na_other, N_status);
	if (N_status == INV_FAILED) return NAN;
	double* Ra_c = _sseVector(n);
	for (uint32_t k = 0; k < n; k++) Ra_c[k] = _cell(Ra_rel, a, Na_other[k]);
	double R_q = quadFormS(Ra_c, S_inv->getRowArray(), n);
	free(Ra_c);
	return R_q;
}

// Element N_idx of the result for every sample: H_value(a, others of a).
template <class F>
double* _perSample(const std::vector<SampleRecord*>& Xa_sample, const char* S_func, F H_value) {
	size_t  n    = Xa_sample.size();
	double* Ra_r = _sseEmptyVec(n);
	for (size_t i = 0; i < n; i++) {
		uint32_t              a = (uint32_t)Xa_sample[i]->N_idx;
		std::vector<uint32_t> Na_other;
		for (const SampleRecord* Xp : Xa_sample)
			if (Xp->N_idx != (int32_t)a) Na_other.push_back((uint32_t)Xp->N_idx);
		Ra_r[a] = H_value(a, Na_other);
		logPrint(0, S_func, "%d samples processed...\r", (int)i + 1);
	}
	return Ra_r;
}

// Data indices must be 0..n-1 to index the rows and the result.
void _checkIndices(const std::vector<SampleRecord*>& Xa_sample, const char* S_func) {
	for (const SampleRecord* Xp : Xa_sample)
		if (Xp->N_idx < 0 || (size_t)Xp->N_idx >= Xa_sample.size())
			haltMsg(S_func, "SYSERR: Sample [%s] has no data index within [%d] samples", Xp->S_IID.c_str(),
			        (int)Xa_sample.size());
}

} // namespace

double** cIO::getFamInv(const uint8_t* Na_mask, double** Ra_rel, uint8_t B_flag, uint32_t* Np_size, bool* Bp_ginv,
                        double** Ra_into) {
	// Compact index: the number of kept samples before it in data order.
	std::vector<uint32_t> Na_compact(N_sample, 0);
	uint32_t              T = 0;
	for (uint32_t i = 0; i < N_sample; i++) {
		Na_compact[i] = T;
		if (!Na_mask || Na_mask[i] != B_flag) T++;
	}
	double** Ra_inv = Ra_into ? Ra_into : _sseMatrix(T, T);
	for (uint32_t i = 0; i < T; i++) memset(Ra_inv[i], 0, sizeof(double) * T);
	if (Bp_ginv) *Bp_ginv = false;
	for (const auto& X_fam : _membersByFamily(Xa_sample, Na_mask, B_flag)) {
		const std::vector<uint32_t>& Na_idx   = X_fam.second;
		eInvStatus                   N_status = INV_INVERTED;
		std::unique_ptr<cSymMatrix>  S_inv    = _blockInverse(Ra_rel, Na_idx, N_status);
		if (N_status == INV_FAILED) {
			if (!Ra_into) deallocMatrix(Ra_inv, T, true);
			haltMsg("getFamInv", "Generalized inverse with SVD failed");
		}
		if (N_status == INV_GENERALIZED && Bp_ginv) *Bp_ginv = true;
		double** Ra_s = S_inv->getRowArray();
		for (size_t u = 0; u < Na_idx.size(); u++)
			for (size_t v = 0; v <= u; v++) {
				uint32_t r = Na_compact[Na_idx[u]], c = Na_compact[Na_idx[v]];
				Ra_inv[r][c] = Ra_inv[c][r] = Ra_s[u][v];
			}
	}
	if (Np_size) *Np_size = T;
	return Ra_inv;
}

double getInbreedCoef(uint32_t N_sample, const std::vector<VariantRecord>& Xa_vrt, const MafRecord* Xa_maf,
                      int8_t** Na_data, int32_t N_autosome, bool B_chrX, uint32_t& N_O, double& R_E, uint32_t& N_N) {
	N_O = 0, R_E = 0.0, N_N = 0;
	for (size_t v = 0; v < Xa_vrt.size(); v++) {
		int32_t N_chr = Xa_vrt[v].N_chr;
		if (B_chrX ? N_chr <= N_autosome : (N_chr < 1 || N_chr > N_autosome)) continue;
		int8_t N_geno = Na_data[N_sample][v];
		// n / (n - 1) turns the 2p(1 - p) of the n samples p was counted in
		// into its unbiased value; it is finite and positive only for n > 1,
		// that is more than two counted alleles.  At N_allele 2 (one sample) it
		// divides by zero, and at 1 (a lone allele) it is -1, which would put
		// the expected homozygosity 1 + 2p(1 - p) above 1.  Such a variant
		// gives no population to compare the sample with, so it is skipped as
		// one with no allele is.
		if (Xa_maf[v].N_allele <= 2 || N_geno == -9) continue;
		if (N_geno != 1) N_O++;
		double p = Xa_maf[v].R_founderMaf, n = Xa_maf[v].N_allele / 2.0;
		R_E += 1.0 - 2.0 * p * (1.0 - p) * (n / (n - 1.0));
		N_N++;
	}
	double R_den = N_N - R_E;
	return R_den == 0.0 ? NAN : ((double)N_O - R_E) / R_den;
}

uint8_t* getAvailPheno(const cIO& X_io, uint32_t* Np_count, double** Rp_values) {
	if (!Np_count) haltMsg("getAvailPheno", "SYSERR: Pointer to store # of available sample is empty");
	uint8_t* Ba_mask = new uint8_t[X_io.N_sample ? X_io.N_sample : 1]();
	std::vector<double> Ra_val;
	for (uint32_t i = 0; i < X_io.N_sample; i++)
		if (X_io.N_pheno && !isMissingValue(X_io.Ra_pheno[0][i])) Ba_mask[i] = 1, Ra_val.push_back(X_io.Ra_pheno[0][i]);
	*Np_count = 0;
	for (uint32_t i = 0; i < X_io.N_sample; i++) *Np_count += Ba_mask[i];
	if (*Np_count != Ra_val.size()) haltMsg("getAvailPheno", "SYSERR: Available phenotype buffer is not properly constructed");
	if (Rp_values) *Rp_values = _sseVector(Ra_val.size(), Ra_val.data());
	return Ba_mask;
}

double* getFiltPhenoCov(const cIO& X_io, const uint8_t* Na_mask, uint8_t B_flag, uint32_t N_size, double*** Rp_cov) {
	std::vector<uint32_t> Na_sel = _selection(X_io, Na_mask, B_flag, N_size, "getFiltPhenoCov");
	if (Rp_cov) {
		*Rp_cov = X_io.N_cov ? _sseMatrix(X_io.N_cov, N_size) : nullptr;
		if (*Rp_cov) _selectedCov(X_io, Na_sel, *Rp_cov, 0);
	}
	return _selectedPheno(X_io, Na_sel);
}

double* getFiltPhenoDesign(const cIO& X_io, const uint8_t* Na_mask, uint8_t B_flag, uint32_t N_size,
                           double*** Rp_design, uint32_t* Np_rows) {
	std::vector<uint32_t> Na_sel = _selection(X_io, Na_mask, B_flag, N_size, "getFiltPhenoDesign");
	if (Rp_design) {
		*Rp_design = _sseMatrix(X_io.N_cov + 1, N_size);
		for (uint32_t k = 0; k < N_size; k++) (*Rp_design)[0][k] = 1.0;
		_selectedCov(X_io, Na_sel, *Rp_design, 1);
	}
	if (Np_rows) *Np_rows = X_io.N_cov + 1;
	return _selectedPheno(X_io, Na_sel);
}

int collectMappedIdx(const SampleRecord& X_sample, MappedIdxContext& X_ctx) {
	if (X_sample.B_removed || X_sample.N_idx < 0 || (size_t)X_sample.N_idx >= X_ctx.Na_map.size()) return 0;
	int32_t N_mapped = X_ctx.Na_map[(size_t)X_sample.N_idx];
	if (N_mapped != -1) X_ctx.Na_list.push_back(N_mapped);
	return 0;
}

int collectSampleIdx(const SampleRecord& X_sample, SampleIdxContext& X_ctx) {
	if (X_sample.B_removed) return 0;
	bool B_take = !X_ctx.Na_mask || (X_sample.N_idx >= 0 && (X_ctx.Na_mask[X_sample.N_idx] == 0) == X_ctx.B_wanted);
	if (B_take) X_ctx.Na_list.push_back(X_sample.N_idx);
	return 0;
}

double** extractFamBlock(double** Ra_rel, const FamilyMembers& Xm_member, int32_t N_leave, uint32_t* Np_size,
                         double** Rp_out) {
	// The kept members in result order, with the family each belongs to.
	std::vector<uint32_t> Na_idx;
	std::vector<size_t>   Na_fam;
	size_t                N_fam = 0, N_leaveFam = SIZE_MAX;
	for (const auto& X_fam : Xm_member) {
		for (uint32_t N_idx : X_fam.second) {
			if ((int64_t)N_idx == N_leave) {
				N_leaveFam = N_fam;
				continue;
			}
			Na_idx.push_back(N_idx);
			Na_fam.push_back(N_fam);
		}
		N_fam++;
	}
	uint32_t n      = (uint32_t)Na_idx.size();
	double** Ra_tri = _sseSymMat(n);
	for (uint32_t i = 0; i < n; i++)
		for (uint32_t j = 0; j <= i; j++) Ra_tri[i][j] = Na_fam[i] == Na_fam[j] ? _cell(Ra_rel, Na_idx[i], Na_idx[j]) : 0.0;
	if (Np_size) *Np_size = n;
	if (Rp_out && N_leave >= 0) {
		*Rp_out = _sseEmptyVec(n);
		for (uint32_t i = 0; i < n; i++)
			if (Na_fam[i] == N_leaveFam) (*Rp_out)[i] = _cell(Ra_rel, (uint32_t)N_leave, Na_idx[i]);
	}
	return Ra_tri;
}

double* getCondVar2(const std::vector<SampleRecord*>& Xa_sample, double** Ra_rel, uint32_t N_rel) {
	_checkSize(Xa_sample.size(), N_rel, "getCondVar2");
	_checkIndices(Xa_sample, "getCondVar2");
	return _perSample(Xa_sample, "getCondVar2",
	                  [&](uint32_t a, const std::vector<uint32_t>& Na_other) { return _explained(Ra_rel, a, Na_other); });
}

double* getCondVar(const std::vector<SampleRecord*>& Xa_sample, double** Ra_rel, uint32_t N_rel, double*** Rp_cond) {
	_checkSize(Xa_sample.size(), N_rel, "getCondVar");
	_checkIndices(Xa_sample, "getCondVar");
	for (const auto& X_fam : _membersByFamily(Xa_sample, nullptr, 0)) {
		eInvStatus N_status = INV_INVERTED;
		_blockInverse(Ra_rel, X_fam.second, N_status);
		if (N_status == INV_FAILED)
			haltMsg("getCondVar", "Failed to get an inverse of sample relatedness for FID [%s]", X_fam.first.c_str());
	}
	double* Ra_r = _perSample(Xa_sample, "getCondVar", [&](uint32_t a, const std::vector<uint32_t>& Na_other) {
		return Ra_rel[a][a] - _explained(Ra_rel, a, Na_other);
	});
	if (!Rp_cond) return Ra_r;
	size_t n = Xa_sample.size();
	*Rp_cond = _sseMatrix(n, n);
	for (size_t i = 0; i < n; i++) {
		uint32_t a = (uint32_t)Xa_sample[i]->N_idx;
		for (size_t j = 0; j < n; j++) {
			uint32_t b = (uint32_t)Xa_sample[j]->N_idx;
			double   R_ab = _cell(Ra_rel, a, b);
			(*Rp_cond)[i][j] = i == j ? NAN : Ra_rel[b][b] - R_ab * R_ab / Ra_rel[a][a];
		}
	}
	return Ra_r;
}
