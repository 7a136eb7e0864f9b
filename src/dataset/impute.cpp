/*
 * Copies the dataset's sample-by-variant genotypes or dosages into a variant-by-sample matrix of
 * doubles and fills the missing cells with values expected from founder frequencies. Construction
 * gathers frequencies, sizes and sexes before filling the matrix, and impute() then changes only
 * that copy. The dataset owns the current imputer and runs it on handover.
 */
#include "dataset/impute.h"

#include "dataset/dataset.h"
#include "dev/memmgr.h"
#include "frame/common.h"
#include "utils/chromosome.h"

namespace {

bool _isChrY(int32_t N_chr) { return N_chr > 0 && !isChrX(N_chr) && getChrStr(N_chr)[0] == 'Y'; }

} // namespace

double expectedCopies(double R_p, int8_t N_sex, int32_t N_chr) {
	if (_isChrY(N_chr)) return N_sex == 1 ? 2.0 * R_p : 0.0;
	return 2.0 * R_p;
}

// A null dataset gives B_dosage false here and halts in the constructor delegated to.
cImpute::cImpute(cIO* X_io) : cImpute(X_io, X_io && !X_io->Na_data && X_io->Ra_dosage) {}

cImpute::cImpute(cIO* X_io, bool B_dosage) : X_io(X_io), B_dosage(B_dosage) {
	if (!X_io) halt("cImpute", SYST_NULL_IO);
	if (B_dosage ? !X_io->Ra_dosage : !X_io->Na_data)
		haltMsg("cImpute", "SYSERR: The dataset holds no %s to impute", B_dosage ? "dosages" : "genotypes");
	// The frequencies first: computing them may flip variants, and the matrix
	// must hold the genotypes as the frequencies count them.
	Xa_maf = X_io->getMAF();
	N_row  = X_io->N_variant;
	N_col  = X_io->N_sample;
	// A row that no sample record claims keeps sex -9, so its expected value on Y is 0.
	Na_sex.assign(N_col, -9);
	for (const SampleRecord* Xp : X_io->Xa_sample)
		if (Xp->N_idx >= 0 && (uint32_t)Xp->N_idx < N_col) Na_sex[Xp->N_idx] = Xp->N_sex;
	_fill();
}

cImpute::~cImpute() { deallocMatrix(Ra_matrix, N_row, true); }

void cImpute::_fill() {
	Ra_matrix = _sseMatrix(N_row, N_col);
	for (uint32_t i = 0; i < N_col; i++)
		for (uint32_t v = 0; v < N_row; v++) {
			double R_val = B_dosage ? (double)X_io->Ra_dosage[i][v] : (double)X_io->Na_data[i][v];
			// -9 converts to double exactly, so an equality test is enough.
			Ra_matrix[v][i] = R_val == -9.0 ? R_IMPUTE_MISSING : R_val;
		}
}

double cImpute::_expected(uint32_t v, uint32_t i) const {
	return expectedCopies(Xa_maf[v].R_founderMaf, Na_sex[i], X_io->Xa_vrt[v].N_chr);
}

void cImpute::_logDone() const { logPrint(1, "impute", "%d/%d variants imputed\n", (int)N_row, (int)N_row); }

void cMAFimpute::impute() {
	for (uint32_t v = 0; v < N_row; v++) {
		double* Ra_row = Ra_matrix[v];
		for (uint32_t i = 0; i < N_col; i++)
			if (Ra_row[i] == R_IMPUTE_MISSING) Ra_row[i] = _expected(v, i);
		logPrint(0, "impute", "%d/%d variants imputed\r", (int)v, (int)N_row);
	}
	_logDone();
}

void cIO::impute(cImpute* X_imputer) {
	// The old matrix is freed with its imputer, ending pointers from getImputedData; passing null
	// only clears.
	delete X_impute;
	X_impute = X_imputer;
	if (X_impute) X_impute->impute();
}

double** cIO::getImputedData() { return X_impute ? X_impute->getMatrix() : nullptr; }
