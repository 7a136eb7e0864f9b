// Pieces of row-pointer matrices (by offsets, index lists and byte masks),
// random reordering, and the family-by-family decompositions.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frame/common.h"
#include "dev/memmgr.h"
#include "linalg/decomp.h"
#include "linalg/matrix_kernels.h"
#include "utils/sort.h"

namespace {

// Halts unless the mask selects N_sel rows: the outputs are sized by it.
void _checkSelected(const char* S_func, const char* Ba_mask, uint32_t n, uint32_t N_sel) {
	uint32_t N = 0;
	// Any non-zero byte counts as selected, matching the test in _pick.
	for (uint32_t i = 0; i < n; i++) N += Ba_mask[i] != 0;
	if (N != N_sel) halt(S_func, SYST_INVL_DIM_MSG, "selected rows", (int)N_sel, (int)N);
}

// Indices whose mask byte is (non-zero == B_sel).
std::vector<uint32_t> _pick(const char* Ba_mask, uint32_t n, bool B_sel) {
	// The indices come out ascending, which _tri relies on to stay in the lower triangle.
	std::vector<uint32_t> Na;
	for (uint32_t i = 0; i < n; i++)
		if ((Ba_mask[i] != 0) == B_sel) Na.push_back(i);
	return Na;
}

// Lower triangle of the full A on the given rows and columns.
double** _tri(double** A, const std::vector<uint32_t>& Na) {
	// With ascending indices Na[j] <= Na[i] holds for j <= i, so A is read on or below its
	// diagonal.
	double** R = _sseSymMat(Na.size());
	for (size_t i = 0; i < Na.size(); i++)
		for (size_t j = 0; j <= i; j++) R[i][j] = A[Na[i]][Na[j]];
	return R;
}

// Dense block of A: rows Na_r by columns Na_c.
double** _rect(double** A, const std::vector<uint32_t>& Na_r, const std::vector<uint32_t>& Na_c) {
	// Row and column sets are independent here, so cells on both sides of the diagonal of A are
	// read and A needs full rows.
	double** R = _sseMatrix(Na_r.size(), Na_c.size());
	for (size_t i = 0; i < Na_r.size(); i++)
		for (size_t j = 0; j < Na_c.size(); j++) R[i][j] = A[Na_r[i]][Na_c[j]];
	return R;
}

} // namespace

double** sseMsubset(double** A, uint32_t N_row0, uint32_t N_r, uint32_t N_col0, uint32_t N_c) {
	double** R = _sseMatrix(N_r, N_c);
	// Row pointers need not be contiguous, so the block is copied one row at a time.
	for (uint32_t i = 0; i < N_r; i++) memcpy(R[i], A[N_row0 + i] + N_col0, sizeof(double) * N_c);
	return R;
}

double** subsetMatIdx(double** A, uint32_t N_sz, const uint32_t* Na_idx, int32_t N_k) {
	// A negative N_k means that Na_idx holds N_sz entries. Indices may repeat or come in any
	// order, since A is read as a full matrix.
	uint32_t k = N_k < 0 ? N_sz : (uint32_t)N_k;
	double** R = _sseMatrix(k, k);
	for (uint32_t i = 0; i < k; i++)
		for (uint32_t j = 0; j < k; j++) R[i][j] = A[Na_idx[i]][Na_idx[j]];
	return R;
}

// The unnamed order is not used; the length of the list sets the size of the result.
double** subsetMat(double** A, uint32_t, const std::vector<uint32_t>& Na_idx) {
	return subsetMatIdx(A, (uint32_t)Na_idx.size(), Na_idx.data(), (int32_t)Na_idx.size());
}

double** subsetSym(double** A, uint32_t, const std::vector<uint32_t>& Na_idx) {
	uint32_t k = (uint32_t)Na_idx.size();
	// Cells above the diagonal are not part of the result; they are left 0.
	double** R = _sseEmptyMatrix(k, k);
	for (uint32_t i = 0; i < k; i++)
		for (uint32_t j = 0; j <= i; j++) R[i][j] = A[Na_idx[i]][Na_idx[j]];
	return R;
}

// S is read at (Na_idx[i], Na_idx[j]) with j <= i, so for a lower triangle the indices must not
// decrease; otherwise the read falls above the diagonal.
double** subsetSymIdx(double** S, uint32_t N_sz, const uint32_t* Na_idx, int32_t N_k) {
	uint32_t k = N_k < 0 ? N_sz : (uint32_t)N_k;
	double** R = _sseSymMat(k);
	for (uint32_t i = 0; i < k; i++)
		for (uint32_t j = 0; j <= i; j++) R[i][j] = S[Na_idx[i]][Na_idx[j]];
	return R;
}

double** subsetSymBlock(double** S, uint32_t N_row0, uint32_t N_k) {
	double** R = _sseSymMat(N_k);
	// Starting at column N_row0, the i + 1 cells end exactly on the diagonal of S, so no cell
	// above it is touched.
	for (uint32_t i = 0; i < N_k; i++) memcpy(R[i], S[N_row0 + i] + N_row0, sizeof(double) * (i + 1));
	return R;
}

// Drops rows and columns N_r to N_rEnd, both ends included; a negative N_rEnd drops N_r alone. The
// range must lie within the matrix, as the unsigned sizes below would wrap otherwise.
double** removeRowCol(double** A, uint32_t N_sz, uint32_t N_r, int32_t N_rEnd) {
	uint32_t N_last = N_rEnd < 0 ? N_r : (uint32_t)N_rEnd;
	// With N_sz = 6, N_r = 2 and N_rEnd = 3, two rows go, four remain, and two columns follow the
	// gap.
	uint32_t N_drop = N_last - N_r + 1, N_new = N_sz - N_drop, N_tail = N_sz - N_last - 1;
	double** R      = _sseMatrix(N_new, N_new);
	// o is the output row; it advances only for rows that are kept.
	for (uint32_t i = 0, o = 0; i < N_sz; i++) {
		if (i >= N_r && i <= N_last) continue;
		memcpy(R[o], A[i], sizeof(double) * N_r);
		memcpy(R[o] + N_r, A[i] + N_last + 1, sizeof(double) * N_tail);
		o++;
	}
	return R;
}

// The same drawn index is used for row and column, so the result is A restricted to the drawn
// samples in drawn order. The draws come from rand(), so the sequence follows the seed set by the
// program.
double** sseShuffleMatrix(double** A, uint32_t N_sz, uint32_t N_k, char B_withoutReplacement) {
	std::vector<uint32_t> Na_pool(N_sz), Na_draw(N_k);
	for (uint32_t i = 0; i < N_sz; i++) Na_pool[i] = i;
	for (uint32_t i = 0; i < N_k; i++) {
		if (B_withoutReplacement) {
			// The pool shrinks by one with each draw, so N_k must not exceed N_sz here: one draw
			// more would take the remainder by zero. Drawing with replacement has no such limit.
			uint32_t N_at = (uint32_t)rand() % (N_sz - i);
			Na_draw[i]    = Na_pool[N_at];
			Na_pool.erase(Na_pool.begin() + N_at);
		} else
			Na_draw[i] = Na_pool[(uint32_t)rand() % N_sz];
	}
	return subsetMatIdx(A, N_sz, Na_draw.data(), (int32_t)N_k);
}

// Returns the selected block as a lower triangle. The optional outputs are the cross block,
// selected rows by remaining columns, and the triangle of the remaining rows. The caller owns all
// of them.
double** splitByMask(double** A, uint32_t N_sz, const char* Ba_mask, uint32_t N_sel, double*** Rp_cross,
                     double*** Rp_rest) {
	_checkSelected("splitByMask", Ba_mask, N_sz, N_sel);
	std::vector<uint32_t> Na_sel = _pick(Ba_mask, N_sz, true), Na_rest = _pick(Ba_mask, N_sz, false);
	if (Rp_cross) *Rp_cross = _rect(A, Na_sel, Na_rest);
	if (Rp_rest) *Rp_rest = _tri(A, Na_rest);
	return _tri(A, Na_sel);
}

// Selects as splitByMask does but returns the triangle of the rows whose mask byte is 0. The cross
// block keeps the orientation selected by remaining.
double** splitRestByMask(double** A, uint32_t N_sz, const char* Ba_mask, uint32_t N_sel, double*** Rp_cross) {
	_checkSelected("splitRestByMask", Ba_mask, N_sz, N_sel);
	std::vector<uint32_t> Na_sel = _pick(Ba_mask, N_sz, true), Na_rest = _pick(Ba_mask, N_sz, false);
	if (Rp_cross) *Rp_cross = _rect(A, Na_sel, Na_rest);
	return _tri(A, Na_rest);
}

// The roles are swapped against splitByMask: the unselected triangle is returned, Rp_rest receives
// the selected one, and the cross block has the unselected samples as rows. N_sel still counts the
// non-zero mask bytes.
double** splitByMaskInv(double** A, uint32_t N_sz, const char* Ba_mask, uint32_t N_sel, double*** Rp_cross,
                        double*** Rp_rest) {
	_checkSelected("splitByMaskInv", Ba_mask, N_sz, N_sel);
	std::vector<uint32_t> Na_sel = _pick(Ba_mask, N_sz, true), Na_rest = _pick(Ba_mask, N_sz, false);
	if (Rp_cross) *Rp_cross = _rect(A, Na_rest, Na_sel);
	if (Rp_rest) *Rp_rest = _tri(A, Na_sel);
	return _tri(A, Na_rest);
}

double** randSymMatrix(uint32_t N_sz) {
	double** R = _sseSymMat(N_sz);
	// The values run from 0 to 99.999 in steps of 0.001.
	for (uint32_t i = 0; i < N_sz; i++)
		for (uint32_t j = 0; j <= i; j++) R[i][j] = (double)(rand() % 100000) / 1000.0;
	return R;
}

// --- family blocks --------------------------------------------------------------

namespace {

// Families in the order of their first samples, each as its members'
// indices.  A separate done flag marks the samples taken, so every key value
// (-1 included) is an ordinary family key.
std::vector<std::vector<uint32_t>> _families(const intptr_t* Na_keys, uint32_t n) {
	std::vector<bool>                  Ba_done(n, false);
	std::vector<std::vector<uint32_t>> Xa;
	// The first sample not yet taken opens a family and the inner scan collects the rest. Keys {7,
	// -1, 7, 3} give {0, 2}, {1}, {3}. Members are ascending, as _block needs.
	for (uint32_t i = 0; i < n; i++) {
		if (Ba_done[i]) continue;
		Xa.emplace_back();
		for (uint32_t j = i; j < n; j++)
			if (!Ba_done[j] && Na_keys[j] == Na_keys[i]) {
				Xa.back().push_back(j);
				Ba_done[j] = true;
			}
	}
	return Xa;
}

// Block of the members (ascending) as a lower triangle: the cells
// X_cell(j, l), l <= j, of the members' rows and columns.  Read by index, so
// a family costs its own cells only, not a pass over the whole matrix.
template <typename CELL>
double** _block(CELL X_cell, const std::vector<uint32_t>& Na_mem) {
	uint32_t k = (uint32_t)Na_mem.size();
	double** R = _sseSymMat(k);
	for (uint32_t a = 0; a < k; a++)
		for (uint32_t b = 0; b <= a; b++) R[a][b] = X_cell(Na_mem[a], Na_mem[b]);
	return R;
}

double** _block(double** S, const std::vector<uint32_t>& Na_mem) {
	return _block([S](uint32_t i, uint32_t j) { return S[i][j]; }, Na_mem);
}

// Decomposes each family block by itself, then merges the eigenvalues into one ascending list.
// Cells between families are not read, so they are taken as zero.
template <typename CELL>
double* _famEigen(CELL X_cell, uint32_t N_sz, const intptr_t* Na_keys, FamilyEigenvectors* Xp_vecs,
                  double** Rp_signed) {
	std::vector<std::vector<uint32_t>> Xa_fam = _families(Na_keys, N_sz);
	if (Xp_vecs) {
		Xp_vecs->N_order = N_sz;
		Xp_vecs->Xa_block.assign(Xa_fam.size(), FamilyEigenvectors::Block());
	}
	// Concatenated position -> (family, position within it).
	std::vector<std::pair<uint32_t, uint32_t>> Xa_pos;
	double*             Ra_val = _sseVector(N_sz);
	std::vector<double> Ra_signed(Rp_signed ? N_sz : 0);
	uint32_t            N_at = 0;
	for (size_t b = 0; b < Xa_fam.size(); b++) {
		uint32_t k       = (uint32_t)Xa_fam[b].size();
		double** Ra_bl   = _block(X_cell, Xa_fam[b]);
		double** Ra_vecs = nullptr;
		double*  Ra_ev   = signedEIGENDECOMPOSITION(Ra_bl, k, Xp_vecs ? &Ra_vecs : nullptr, false, true);
		deallocMatrix(Ra_bl, k, true);
		// Copied before the next call edits Ra_ev, so the signed output keeps the values that are
		// about to be zeroed.
		if (Rp_signed) std::copy(Ra_ev, Ra_ev + k, Ra_signed.begin() + N_at);
		// The values as EIGENDECOMPOSITION gives them.
		zeroNegligibleEigenvalues(Ra_ev, k);
		memcpy(Ra_val + N_at, Ra_ev, sizeof(double) * k);
		free(Ra_ev);
		if (Xp_vecs) {
			FamilyEigenvectors::Block& X_b = Xp_vecs->Xa_block[b];
			X_b.Na_member                  = Xa_fam[b];
			// The final row numbers are unknown until all families have been sorted together; the
			// last loop fills them in.
			X_b.Na_row.assign(k, 0);
			X_b.Ra_vec.resize((size_t)k * k);
			// Vector q of the family occupies cells q * k to q * k + k - 1, the layout that rows()
			// reads.
			for (uint32_t q = 0; q < k; q++) std::copy(Ra_vecs[q], Ra_vecs[q] + k, X_b.Ra_vec.begin() + (size_t)q * k);
		}
		if (Ra_vecs) deallocMatrix(Ra_vecs, k, true);
		for (uint32_t p = 0; p < k; p++) Xa_pos.push_back({(uint32_t)b, p});
		N_at += k;
	}
	RealSort* Xa_sort = buildRealSort(Ra_val, N_sz);
	// A stable sort keeps equal values, such as several zeroed ones, in family order, so the
	// pairing of values and vectors is repeatable.
	stableSort(Xa_sort, N_sz, sizeof(RealSort), cmpRealSortAsc);
	if (Rp_signed) {
		*Rp_signed = _sseVector(N_sz);
		// The signed values follow the order of the adjusted ones, so entry j belongs to Ra_val[j]
		// and to eigenvector row j. They need not be ascending themselves.
		for (uint32_t j = 0; j < N_sz; j++) (*Rp_signed)[j] = Ra_signed[Xa_sort[j].N_idx];
	}
	for (uint32_t j = 0; j < N_sz; j++) {
		// Overwriting Ra_val in place works because the sort records carry the values. If family
		// {0, 2} has values 1 and 5 and family {1} has 3, the merged list is 1, 3, 5 and the
		// families get rows {0, 2} and {1}.
		Ra_val[j] = Xa_sort[j].R_val;
		// Row j: the eigenvector of sorted value j.
		if (Xp_vecs) {
			auto X_at                                          = Xa_pos[Xa_sort[j].N_idx];
			Xp_vecs->Xa_block[X_at.first].Na_row[X_at.second] = j;
		}
	}
	free(Xa_sort);
	return Ra_val;
}

} // namespace

double* famEIGENDECOMPOSITION(double** S, uint32_t N_sz, const intptr_t* Na_keys, FamilyEigenvectors* Xp_vecs) {
	return famSignedEIGENDECOMPOSITION(S, N_sz, Na_keys, Xp_vecs, nullptr);
}

double* famEIGENDECOMPOSITION(const FamilyBlockMatrix& X_S, const intptr_t* Na_keys, FamilyEigenvectors* Xp_vecs) {
	return famSignedEIGENDECOMPOSITION(X_S, Na_keys, Xp_vecs, nullptr);
}

double* famSignedEIGENDECOMPOSITION(double** S, uint32_t N_sz, const intptr_t* Na_keys, FamilyEigenvectors* Xp_vecs,
                                    double** Rp_signed) {
	// _block asks for cells with j <= i only, so the lower triangle of S is enough.
	return _famEigen([S](uint32_t i, uint32_t j) { return S[i][j]; }, N_sz, Na_keys, Xp_vecs, Rp_signed);
}

double* famSignedEIGENDECOMPOSITION(const FamilyBlockMatrix& X_S, const intptr_t* Na_keys,
                                    FamilyEigenvectors* Xp_vecs, double** Rp_signed) {
	return _famEigen([&X_S](uint32_t i, uint32_t j) { return X_S.cell(i, j); }, X_S.order(), Na_keys, Xp_vecs,
	                 Rp_signed);
}

double* famEIGENDECOMPOSITION(double** S, uint32_t N_sz, const intptr_t* Na_keys, double*** Rp_vecs,
                              char B_transpose) {
	// The typed null picks the overload with per-family vectors, which then skips computing them.
	if (!Rp_vecs) return famEIGENDECOMPOSITION(S, N_sz, Na_keys, (FamilyEigenvectors*)nullptr);
	FamilyEigenvectors X_vecs;
	double*            Ra_val = famEIGENDECOMPOSITION(S, N_sz, Na_keys, &X_vecs);
	double**           Z      = X_vecs.rows();
	// rows() has one eigenvector per row; transposing puts them in columns.
	if (B_transpose) transposeSelf(Z, N_sz, N_sz);
	*Rp_vecs = Z;
	return Ra_val;
}

// Expands the blocks to a dense N_order square matrix with one eigenvector per row. Components at
// samples outside the vector's family stay 0.
double** FamilyEigenvectors::rows() const {
	// Each family's components at the members' own sample positions.
	double** Z = _sseEmptyMatrix(N_order, N_order);
	for (const Block& X_b : Xa_block) {
		size_t k = X_b.Na_member.size();
		for (size_t q = 0; q < k; q++)
			for (size_t a = 0; a < k; a++) Z[X_b.Na_row[q]][X_b.Na_member[a]] = X_b.Ra_vec[q * k + a];
	}
	return Z;
}

// Applies X_transform to each group of samples sharing a code and writes the result back at their
// positions. Samples coded -1 belong to no group; their rows and columns stay 0, as do cells
// between groups.
double** sseSwalk(double** S, uint32_t N_sz, const int16_t* Na_codes, symTransform X_transform) {
	double**          R = _sseEmptySymMat(N_sz);
	std::vector<bool> Ba_done(N_sz, false);
	for (uint32_t i = 0; i < N_sz; i++) {
		if (Ba_done[i] || Na_codes[i] == -1) continue;
		std::vector<uint32_t> Na_mem;
		for (uint32_t j = i; j < N_sz; j++)
			if (!Ba_done[j] && Na_codes[j] == Na_codes[i]) {
				Na_mem.push_back(j);
				Ba_done[j] = true;
			}
		uint32_t k     = (uint32_t)Na_mem.size();
		double** Ra_bl = _block(S, Na_mem);
		// The transform must return a new k-row matrix and not its argument, since both are
		// released below.
		double** Ra_tr = X_transform(Ra_bl, k);
		for (uint32_t a = 0; a < k; a++)
			for (uint32_t b = 0; b <= a; b++) R[Na_mem[a]][Na_mem[b]] = Ra_tr[a][b];
		deallocMatrix(Ra_bl, k, true);
		deallocMatrix(Ra_tr, k, true);
	}
	return R;
}
