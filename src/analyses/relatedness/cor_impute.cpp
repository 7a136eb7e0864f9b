/*
 * Fills missing genotypes with their conditional expectation given the observed samples of the
 * same variant: the expected value plus relatedness-weighted deviations of the observed ones.
 * imputeGenotypes chooses between this and plain allele frequencies. impute() first tries to
 * invert the whole relatedness matrix once, then handles the variants serially or on the worker
 * threads, writing predictions in place into the variant's row. Without that inverse, each
 * incomplete variant inverts the block of its own observed samples. Threads share the inverse
 * read-only and keep their scratch space in a CorImputeWork.
 */
#include "analyses/relatedness/cor_impute.h"

#include <cmath>
#include <memory>

#include "analyses/relatedness/relatedness_source.h"
#include "dataset/dataset.h"
#include "dev/memmgr.h"
#include "frame/common.h"
#include "frame/worker.h"
#include "linalg/matrices/sym.h"

namespace {

ImputeSettings X_imputeSettings;

// Imputed values this close to 0 are rounding of an exact 0.
const double R_IMPUTE_ZERO = 1e-10;

} // namespace

void setImputeSettings(const ImputeSettings& X_set) { X_imputeSettings = X_set; }

const ImputeSettings& imputeSettings() { return X_imputeSettings; }

cCorImpute::cCorImpute(cIO* X_io, double** Ra_rel, const ImputeSettings& X_set)
	: cImpute(X_io), Ra_rel(Ra_rel), X_set(X_set) {
	if (!Ra_rel) haltMsg("cCorImpute", "SYSERR: No sample relatedness to impute from");
}

// The matrix is kept between variants and not cleared, so values of an earlier variant may remain
// outside the block that the caller fills.
double** CorImputeWork::inverseRows(uint32_t N) {
	if (X_inv.rowCount() != N || X_inv.colCount() != N || !X_inv.rows()) X_inv = cRowMatrix(N, N);
	return X_inv.rows();
}

// Inverse of the relatedness among the observed samples, indexed by position in Na_obs, not by
// sample. Only the leading o x o block is meaningful, and the rows belong to X_work, so the next
// call overwrites them.
double** cCorImpute::_observedInverse(CorImputeWork& X_work, const char* S_func) const {
	const std::vector<uint32_t>& Na_obs = X_work.Na_obs;
	uint32_t                     o      = (uint32_t)Na_obs.size();
	// o never exceeds N_col: one matrix of N_col rows serves every variant.
	double** Ra_inv = X_work.inverseRows(N_col);
	// With nothing observed the caller's sums over o are empty, and the prediction is the expected
	// value alone.
	if (!o) return Ra_inv;
	if (X_set.B_famInv) {
		uint32_t N_size = 0;
		X_io->getFamInv(X_work.Na_missing.data(), Ra_rel, 1, &N_size, nullptr, Ra_inv);
		if (N_size != o) haltMsg(S_func, "STOP");
		return Ra_inv;
	}
	double** Ra_tri = _sseSymMat(o);
	for (uint32_t i = 0; i < o; i++)
		for (uint32_t j = 0; j <= i; j++) Ra_tri[i][j] = Ra_rel[Na_obs[i]][Na_obs[j]];
	cSymMatrix                  S_obs(Ra_tri, o);
	eInvStatus                  N_status = INV_INVERTED;
	std::unique_ptr<cSymMatrix> S_inv(S_obs.inv(&N_status));
	if (N_status == INV_FAILED) haltMsg(S_func, "Generalized inverse with SVD failed");
	double** Ra_w = S_inv->getRowArray();
	// Only the lower triangle of the inverse is read; it is mirrored because the caller walks full
	// rows.
	for (uint32_t i = 0; i < o; i++)
		for (uint32_t j = 0; j <= i; j++) Ra_inv[i][j] = Ra_inv[j][i] = Ra_w[i][j];
	return Ra_inv;
}

// Returns false, leaving the row untouched, when nothing is missing. The samples are split into
// observed and missing before any value is written, so an imputed value does not feed another
// prediction of the variant. Concurrent calls need different variants and separate work objects.
bool cCorImpute::imputeVariant(uint32_t v, CorImputeWork& X_work, const char* S_func) {
	double*                Ra_row = Ra_matrix[v];
	std::vector<uint8_t>&  Na_missing = X_work.Na_missing;
	std::vector<uint32_t>& Na_obs = X_work.Na_obs;
	std::vector<uint32_t>& Na_mis = X_work.Na_mis;
	Na_missing.assign(N_col, 0);
	Na_obs.clear();
	Na_mis.clear();
	for (uint32_t i = 0; i < N_col; i++) {
		Na_missing[i] = Ra_row[i] == R_IMPUTE_MISSING;
		(Na_missing[i] ? Na_mis : Na_obs).push_back(i);
	}
	if (Na_mis.empty()) return false;
	if (!Ra_whole.empty()) {
		_predictFromWhole(v, Na_obs, Na_mis, S_func);
		return true;
	}
	uint32_t             o      = (uint32_t)Na_obs.size();
	std::vector<double>& Ra_dev = X_work.Ra_dev;
	std::vector<double>& Ra_w   = X_work.Ra_w;
	Ra_dev.resize(o);
	Ra_w.assign(o, 0.0);
	for (uint32_t k = 0; k < o; k++) Ra_dev[k] = Ra_row[Na_obs[k]] - _expected(v, Na_obs[k]);
	double** Ra_inv = _observedInverse(X_work, S_func);
	// The weights S^-1 dev do not depend on the missing sample, so they are formed once per
	// variant. Example: one observed sample with value 2, expected 1 and self-relatedness 1 gives
	// weight 1; a missing relative with relatedness 0.5 and expected 1 becomes 1 + 0.5 * 1 = 1.5.
	for (uint32_t k = 0; k < o; k++)
		for (uint32_t l = 0; l < o; l++) Ra_w[k] += Ra_inv[k][l] * Ra_dev[l];
	for (uint32_t a : Na_mis) {
		double R_val = _expected(v, a);
		for (uint32_t k = 0; k < o; k++) R_val += Ra_rel[a][Na_obs[k]] * Ra_w[k];
		Ra_row[a] = std::fabs(R_val) < R_IMPUTE_ZERO ? 0.0 : R_val;
	}
	return true;
}

// An empty Ra_whole is the signal for imputeVariant to take the per-variant path, so it is cleared
// first and filled only once the inversion has succeeded.
void cCorImpute::_wholeInverse() {
	Ra_whole.clear();
	if (X_set.B_direct || X_set.B_famInv || !N_col) return;
	double** Ra_tri = _sseSymMat(N_col);
	for (uint32_t i = 0; i < N_col; i++)
		for (uint32_t j = 0; j <= i; j++) Ra_tri[i][j] = Ra_rel[i][j];
	// A singular R keeps the per-variant path with its generalized inverse.
	cSymMatrix                  S_all(Ra_tri, N_col);
	std::unique_ptr<cSymMatrix> S_inv(S_all.invChol());
	if (S_inv->row() != N_col) return;
	double** Ra_a = S_inv->getRowArray();
	Ra_whole.assign(N_col, std::vector<double>(N_col));
	for (uint32_t i = 0; i < N_col; i++)
		for (uint32_t j = 0; j <= i; j++) Ra_whole[i][j] = Ra_whole[j][i] = Ra_a[i][j];
}

// With A = R^-1, S^-1 = A_OO - A_OM (A_MM)^-1 A_MO, and C S^-1 = -(A_MM)^-1 A_MO,
// so the prediction needs only the m x m block of the missing samples.
void cCorImpute::_predictFromWhole(uint32_t v, const std::vector<uint32_t>& Na_obs,
                                   const std::vector<uint32_t>& Na_mis, const char* S_func) {
	double*  Ra_row = Ra_matrix[v];
	uint32_t m      = (uint32_t)Na_mis.size();
	std::vector<double> Ra_dev(Na_obs.size()), Ra_b(m, 0.0);
	for (size_t k = 0; k < Na_obs.size(); k++) Ra_dev[k] = Ra_row[Na_obs[k]] - _expected(v, Na_obs[k]);
	for (uint32_t a = 0; a < m; a++) {
		const std::vector<double>& Ra_a = Ra_whole[Na_mis[a]];
		// Ra_b = A_MO dev, the observed deviations carried over to the missing samples.
		for (size_t k = 0; k < Na_obs.size(); k++) Ra_b[a] += Ra_a[Na_obs[k]] * Ra_dev[k];
	}
	double** Ra_tri = _sseSymMat(m);
	for (uint32_t a = 0; a < m; a++)
		for (uint32_t b = 0; b <= a; b++) Ra_tri[a][b] = Ra_whole[Na_mis[a]][Na_mis[b]];
	cSymMatrix                  S_mm(Ra_tri, m);
	eInvStatus                  N_status = INV_INVERTED;
	std::unique_ptr<cSymMatrix> S_inv(S_mm.inv(&N_status));
	if (N_status == INV_FAILED) haltMsg(S_func, "Generalized inverse with SVD failed");
	double** Ra_w = S_inv->getRowArray();
	for (uint32_t a = 0; a < m; a++) {
		double R_val = _expected(v, Na_mis[a]);
		// The minus sign comes from C S^-1 = -(A_MM)^-1 A_MO. For two samples with relatedness
		// 0.5, A has 4/3 on the diagonal and -2/3 off it; a deviation of 1 gives b = -2/3, and
		// -(3/4)(-2/3) = 0.5 is added, as on the per-variant path.
		for (uint32_t b = 0; b < m; b++) R_val -= (b <= a ? Ra_w[a][b] : Ra_w[b][a]) * Ra_b[b];
		Ra_row[Na_mis[a]] = std::fabs(R_val) < R_IMPUTE_ZERO ? 0.0 : R_val;
	}
}

// Worker body for the half-open variant range N_start to N_end. X_work is local to the call, so
// threads share no scratch space.
int doCorImpute(int N_thread, void* Vp_shared, void* Vp_item, void*) {
	CorImputeJob*  X_job   = (CorImputeJob*)Vp_shared;
	WorkRange*     X_range = (WorkRange*)Vp_item;
	CorImputeWork X_work;
	for (int32_t v = X_range->N_start; v < X_range->N_end; v++) {
		if (!X_job->X_imputer->imputeVariant((uint32_t)v, X_work, "doCorImpute")) continue;
		X_range->N_aux++;
		// The shared counter serves only the progress message, so relaxed ordering is enough;
		// thread 0 alone prints.
		int32_t N_done = X_job->N_imputed.fetch_add(1, std::memory_order_relaxed) + 1;
		if (N_thread == 0 && v % 10 == 0)
			logPrint(0, "doCorImpute", "%d/%d variants processed...\r", (int)N_done, (int)X_job->X_io->N_variant);
	}
	return 0;
}

void cCorImpute::impute() {
	// Must precede the workers, which read Ra_whole without locking.
	_wholeInverse();
	if (X_set.N_thread < 2 || cWorker::getThreadCount() < 2) {
		CorImputeWork X_work;
		for (uint32_t v = 0; v < N_row; v++)
			if (imputeVariant(v, X_work, "impute"))
				logPrint(0, "impute", "%d/%d variants imputed\r", (int)v, (int)N_row);
	} else {
		CorImputeJob X_job;
		X_job.X_io      = X_io;
		X_job.X_imputer = this;
		cWorker::run(doCorImpute, forVariant_equal, &X_job, nullptr, sizeof(WorkRange));
	}
	// Swapping with an empty vector also releases the outer array, which clear() would keep.
	std::vector<std::vector<double>>().swap(Ra_whole);
	_logDone();
}

void imputeGenotypes(cIO* X_io, cRelatednessSource* X_corr, const ImputeSettings& X_set) {
	double** Ra_rel = X_set.B_indep || !X_corr ? nullptr : X_corr->getCorr();
	// Under --indep the relatedness is the identity, stored without rows:
	// relatives have nothing to add to the frequencies.
	if (X_io->N_sample == X_io->N_founder || !Ra_rel) {
		logPrint(1, "impute", "Impute with minor allele frequency\n");
		X_io->impute(new cMAFimpute(X_io));
		return;
	}
	logPrint(1, "impute", "Impute with family structure\n");
	X_io->impute(new cCorImpute(X_io, Ra_rel, X_set));
}
